// The console lines of the mid-p test, the mid-p, Sterne and Blaker
// intervals and McNemar's test.
#include "agreement_options.h"

#include <cstdio>
#include <optional>

#include "distribution.h"
#include "field_reader.h"
#include "inverted_tests.h"
#include "mcnemar.h"

namespace analysis = tolmav::analysis;

namespace {

std::string text(const analysis::Rounded& value, bool& settled) {
  settled = settled && value.settled;
  return analysis::format(value);
}

// One line on standard error for a value without meaning; status 1.
int refuse(const std::string& problem) {
  std::fprintf(stderr, "tolmav-calc: --mcnemar %s\n", problem.c_str());
  return 1;
}

// A count as the fields read it, low..high; the message names it.
std::optional<std::int64_t> count(const std::string& value, const char* name, std::int64_t low, std::int64_t high,
                                  int& status) {
  const std::optional<std::int64_t> v = analysis::read_count_text(value);
  if (!v) {
    status = refuse(std::string("cannot read ") + name + ": " + value);
    return std::nullopt;
  }
  if (*v < low || *v > high) {
    // As the other options say it: "needs b >= 0" unless the top is the
    // point (a digit count, or a value above 2^31 - 1).
    const std::string needs = *v > high || high != 2147483647
                                  ? std::to_string(low) + " <= " + name + " <= " + std::to_string(high)
                                  : std::string(name) + " >= " + std::to_string(low);
    status = refuse("needs " + needs + ": " + name + "=" + value);
    return std::nullopt;
  }
  return v;
}

}  // namespace

std::string mid_p_lines(double p0, std::int32_t n, std::int64_t r, int digits, bool& settled) {
  const analysis::MidPTest test = analysis::mid_p_test(p0, n, r, digits);
  settled = settled && test.settled;
  return "p-mid-less=" + text(test.less, settled) + "\np-mid-greater=" + text(test.greater, settled) +
         "\np-mid-two-sided=" + text(test.two_sided, settled) + "\n";
}

std::string extra_interval_lines(std::int32_t n, std::int64_t r, double level, int digits, bool& settled) {
  std::string lines;
  for (const analysis::InvertedMethod method : analysis::kInvertedMethods) {
    const analysis::InvertedInterval ci = analysis::inverted_interval(method, n, r, level, digits);
    settled = settled && ci.settled;
    const std::string key = analysis::inverted_key(method);
    lines += key + "=" + text(ci.low, settled) + "," + text(ci.high, settled) + "\n";
    if (ci.gap) lines += key + "-gap=" + text(ci.gap_low, settled) + "," + text(ci.gap_high, settled) + "\n";
  }
  return lines;
}

int run_mcnemar(const std::vector<std::string>& rest) {
  std::string digits_text = std::to_string(analysis::kDefaultDigits);
  std::vector<std::string> values = rest;
  if (values.size() == 4 && values[0] == "--digits") {
    digits_text = values[1];
    values.erase(values.begin(), values.begin() + 2);
  }
  if (values.size() != 2) return -1;
  int status = 0;
  const auto digits = count(digits_text, "D", 1, analysis::kMaxDigits, status);
  if (!digits) return status;
  const auto b = count(values[0], "b", 0, 2147483647, status);
  if (!b) return status;
  const auto c = count(values[1], "c", 0, 2147483647, status);
  if (!c) return status;
  if (*b + *c > 2147483647) {
    return refuse("needs b + c <= 2147483647: b=" + values[0] + " c=" + values[1]);
  }
  const analysis::McNemar m = analysis::mcnemar(*b, *c, static_cast<int>(*digits));
  bool settled = m.settled;
  const std::string lines = "p-exact=" + text(m.p_exact, settled) + "\np-mid=" + text(m.p_mid, settled) +
                            "\nchi2=" + text(m.chi2, settled) + "\np-chi2=" + text(m.p_chi2, settled) +
                            "\nchi2-cc=" + text(m.chi2_corrected, settled) +
                            "\np-chi2-cc=" + text(m.p_chi2_corrected, settled) + "\n";
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
  if (!settled) {
    std::fputs("tolmav-calc: --mcnemar: a value lies within about 2^-140 of a rounding and is too large to form "
               "exactly; it follows the best evaluation\n",
               stderr);
  }
  return 0;
}
