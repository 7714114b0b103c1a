// tolmav-calc --approx, --z-test and --margin. Every argument is read by the
// fields' reader (analysis/field_reader.h); the first that cannot be used
// gets one line on standard error: the options first (--level, --p,
// --digits), then the values in their order.
#include "textbook_options.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "approximation.h"
#include "distribution.h"
#include "field_reader.h"
#include "question_texts.h"

namespace {

namespace analysis = tolmav::analysis;

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The mode's options (each "--name VALUE", at most once, before the
// values) and values, or nothing when the arguments are not of its shape.
struct Arguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> values;
};
std::optional<Arguments> split(const std::vector<std::string>& rest, const std::vector<std::string>& names,
                               std::size_t value_count) {
  Arguments out;
  std::size_t i = 0;
  for (; i < rest.size(); i += 2) {
    bool known = false;
    for (const std::string& name : names) known = known || rest[i] == name;
    if (!known) break;
    if (i + 1 >= rest.size() || out.options.count(rest[i]) != 0) return std::nullopt;
    out.options[rest[i]] = rest[i + 1];
  }
  out.values.assign(rest.begin() + static_cast<std::ptrdiff_t>(i), rest.end());
  if (out.values.size() != value_count) return std::nullopt;
  return out;
}

// Takes each value read: the first that cannot be used gets its message as
// the one line on standard error.
class Reader {
 public:
  explicit Reader(std::string mode) : mode_(std::move(mode)) {}
  template <class T>
  std::optional<T> take(const analysis::FieldValue<T>& field) {
    if (field.ok()) return field.value;
    if (!refused_) {
      refused_ = true;
      std::fprintf(stderr, "tolmav-calc: %s %s\n", mode_.c_str(), field.message.c_str());
    }
    return std::nullopt;
  }
  // D from --digits, or the default.
  std::optional<int> digits(const Arguments& args) {
    const auto it = args.options.find("--digits");
    if (it == args.options.end()) return analysis::kDefaultDigits;
    const auto d = take(analysis::read_count_field(it->second, "D", {1, analysis::kMaxDigits, ""}));
    if (!d) return std::nullopt;
    return static_cast<int>(*d);
  }

 private:
  std::string mode_;
  bool refused_ = false;
};

void print(const std::string& lines) {
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
}

void note_unsettled(const std::string& mode) {
  std::fprintf(stderr,
               "tolmav-calc: %s: a value lies within about 2^-140 of a rounding or of alpha and is too large to "
               "form exactly; it follows the best evaluation\n",
               mode.c_str());
}

std::string shown(const analysis::SignedRounded& v, bool available) {
  return available ? analysis::format(v) : "none";
}

// --approx [--digits D] P N R.
int run_approx(const std::string& mode, const Arguments& args) {
  Reader reader(mode);
  const auto digits = reader.digits(args);
  if (!digits) return 1;
  const auto p = reader.take(analysis::read_probability_field(args.values[0], "p", analysis::Bounds::kClosed));
  if (!p) return 1;
  const auto n = reader.take(analysis::read_count_field(args.values[1], "n", {0, kInt32Max, ""}));
  if (!n) return 1;
  const auto r = reader.take(analysis::read_count_field(args.values[2], "r", {0, kInt32Max, ""}));
  if (!r) return 1;
  const auto n32 = static_cast<std::int32_t>(*n);
  const std::pair<analysis::Tail, const char*> tails[] = {{analysis::Tail::kEqual, "="},
                                                         {analysis::Tail::kBelow, "<"},
                                                         {analysis::Tail::kAtMost, "<="},
                                                         {analysis::Tail::kAtLeast, ">="},
                                                         {analysis::Tail::kAbove, ">"}};
  std::string normal, corrected, poisson;
  bool settled = true;
  for (const auto& [tail, symbol] : tails) {
    const analysis::Approximations a = analysis::approximate_tail(*p, n32, *r, tail, *digits);
    settled = settled && a.settled;
    const std::string event = std::string("P(X") + symbol + std::to_string(*r) + ")=";
    normal += "normal:" + event + shown(a.normal.value, a.normal.available) + "\n";
    corrected += "normal-cc:" + event + shown(a.normal_corrected.value, a.normal_corrected.available) + "\n";
    poisson += "poisson:" + event + analysis::format(a.poisson.value) + "\n";
  }
  const analysis::ZScore z = analysis::z_score(*p, n32, *r, *digits);
  print(normal + corrected + poisson + "z=" + shown(z.z, z.available) + "\n");
  if (!settled) note_unsettled(mode);
  return 0;
}

// --z-test [--digits D] P0 N R.
int run_z_test(const std::string& mode, const Arguments& args) {
  Reader reader(mode);
  const auto digits = reader.digits(args);
  if (!digits) return 1;
  const auto p0 = reader.take(analysis::read_probability_field(args.values[0], "p0", analysis::Bounds::kClosed));
  if (!p0) return 1;
  const auto n = reader.take(analysis::read_count_field(args.values[1], "n", {0, kInt32Max, ""}));
  if (!n) return 1;
  const auto r = reader.take(analysis::read_count_field(args.values[2], "r", {0, *n, "n"}));
  if (!r) return 1;
  // alpha only decides the rejections, which these lines do not show.
  const analysis::ZTest z = analysis::z_test(*p0, static_cast<std::int32_t>(*n), *r, 0.05, *digits);
  const bool a = z.available;
  print("z=" + shown(z.z, a) + "\np-less=" + shown(z.less, a) + "\np-greater=" + shown(z.greater, a) +
        "\np-two-sided=" + shown(z.two_sided, a) + "\nz-cc=" + shown(z.z_corrected, a) +
        "\np-less-cc=" + shown(z.less_corrected, a) + "\np-greater-cc=" + shown(z.greater_corrected, a) +
        "\np-two-sided-cc=" + shown(z.two_sided_corrected, a) + "\n");
  bool settled = true;
  for (const analysis::SignedRounded* v : {&z.less, &z.greater, &z.two_sided, &z.less_corrected,
                                           &z.greater_corrected, &z.two_sided_corrected}) {
    settled = settled && v->magnitude.settled;
  }
  if (!settled) note_unsettled(mode);
  return 0;
}

std::string six(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

// --margin [--level L] [--p P] [--digits D] E.
int run_margin(const std::string& mode, const Arguments& args) {
  Reader reader(mode);
  double level = 0.95;
  double p = 0.5;
  const bool planned = args.options.count("--p") != 0;
  if (const auto it = args.options.find("--level"); it != args.options.end()) {
    const auto l = reader.take(analysis::read_probability_field(it->second, "L", analysis::Bounds::kOpen));
    if (!l) return 1;
    level = *l;
  }
  if (planned) {
    const auto v = reader.take(analysis::read_probability_field(args.options.at("--p"), "p", analysis::Bounds::kOpen));
    if (!v) return 1;
    p = *v;
  }
  const auto digits = reader.digits(args);
  if (!digits) return 1;
  const auto e = reader.take(analysis::read_probability_field(args.values[0], "e", analysis::Bounds::kOpen));
  if (!e) return 1;
  const analysis::MarginSize size = analysis::margin_size(*e, level, p, *digits);
  if (size.too_large) {
    std::fprintf(stderr, "tolmav-calc: %s n is beyond 2147483647 for e=%s L=%s p=%s\n", mode.c_str(),
                 analysis::shortest_text(*e).c_str(), analysis::shortest_text(level).c_str(),
                 analysis::shortest_text(p).c_str());
    return 1;
  }
  const auto n = static_cast<std::int32_t>(size.n);
  const analysis::MarginCoverage c = analysis::margin_coverage(n, level, p);
  std::string lines = "n=" + std::to_string(size.n) + "\nz=" + analysis::format(size.z) + "\nn-1.96=" +
                      (size.too_large_textbook ? std::string("too-large") : std::to_string(size.n_textbook)) +
                      "\ncoverage-wald-min=" + six(c.wald_min) + "\ncoverage-wilson-min=" + six(c.wilson_min) +
                      "\ncoverage-clopper-pearson-min=" + six(c.clopper_pearson_min) + "\n";
  if (planned) {
    lines += "coverage-wald-at-p=" + six(c.wald_at_p) + "\ncoverage-wilson-at-p=" + six(c.wilson_at_p) +
             "\ncoverage-clopper-pearson-at-p=" + six(c.clopper_pearson_at_p) + "\n";
  }
  print(lines);
  if (!size.settled) note_unsettled(mode);
  return 0;
}

}  // namespace

int run_textbook(const std::string& mode, const std::vector<std::string>& rest) {
  if (mode == "--approx" || mode == "--z-test") {
    const auto args = split(rest, {"--digits"}, 3);
    if (!args) return -1;
    return mode == "--approx" ? run_approx(mode, *args) : run_z_test(mode, *args);
  }
  if (mode == "--margin") {
    const auto args = split(rest, {"--level", "--p", "--digits"}, 1);
    if (!args) return -1;
    return run_margin(mode, *args);
  }
  return -1;
}
