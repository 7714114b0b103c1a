// tolmav-calc P N R: the calculation command on the console. Each argument is
// one input text, read by the same rules as the window's entry fields. The two
// result lines go to standard output, each as soon as it is known; messages go
// to standard error the moment they are raised. --help prints the usage and
// --version the version, both on standard output with status 0.
//
// tolmav-calc --exact P N R: the same two lines with the exact probabilities.
//
// tolmav-calc --tails, --range, --quantile, --trials, --table: the questions
// that come after, answered from the true distribution with proven digits
// (analysis/distribution.h).
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "binomial_test.h"
#include "distribution.h"
#include "engine.h"
#include "exact.h"
#include "intervals.h"
#include "power.h"
#include "sampling_plan.h"
#include "agreement_options.h"
#include "field_reader.h"
#include "question_texts.h"
#include "text.h"
#include "textbook_options.h"

namespace {

constexpr const char* kUsageHead =
    "usage: tolmav-calc P N R\n"
    "       tolmav-calc --exact P N R\n"
    "       tolmav-calc --tails [--digits D] P N R\n"
    "       tolmav-calc --range [--digits D] P N A B\n"
    "       tolmav-calc --quantile P N ALPHA\n"
    "       tolmav-calc --trials P K TARGET\n"
    "       tolmav-calc --table [--digits D] P N A B\n"
    "       tolmav-calc --test [--mid-p] [--digits D] P0 N R\n"
    "       tolmav-calc --interval [--all] [--level L] [--digits D] N R\n"
    "       tolmav-calc --power [--digits D] P0 P1 N ALPHA\n"
    "       tolmav-calc --sample-size [--digits D] P0 P1 ALPHA POWER\n"
    "       tolmav-calc --plan [--digits D] AQL ALPHA LTPD BETA\n"
    "       tolmav-calc --approx [--digits D] P N R\n"
    "       tolmav-calc --z-test [--digits D] P0 N R\n"
    "       tolmav-calc --margin [--level L] [--p P] [--digits D] E\n"
    "       tolmav-calc --mcnemar [--digits D] B C\n"
    "       tolmav-calc --help | --version\n"
    "  Binomial distribution B(p,n,r) and its cumulative sum up to r.\n"
    "  P is the probability, N the number of trials, R the number of occurrences;\n"
    "  each is read as the TOLMAV window's form reads its fields (any text is\n"
    "  accepted).\n"
    "  --exact P N R: the same two lines with the exact probabilities,\n"
    "  correctly rounded to six decimals (needs 0 <= P <= 1 and N >= 0).\n"
    "  The rest need 0 <= P <= 1 and N >= 0 too, and print exact probabilities\n"
    "  of X ~ B(N,P) rounded to D significant digits (default 10, 1 to 30) as\n"
    "  printf's %.{D-1}e prints them, any exponent; 0 and 1 only when exact.\n"
    "  --tails: P(X=R), P(X<R), P(X<=R), P(X>=R) and P(X>R), one a line.\n"
    "  --range: P(A<=X<=B), 0 when A > B.\n"
    "  --quantile: the smallest k with P(X<=k) >= ALPHA (R's qbinom,\n"
    "    BINOM.INV), 0 < ALPHA <= 1.\n"
    "  --trials: the smallest n with P(X>=K) >= TARGET for X ~ B(n,P), K >= 1,\n"
    "    0 < TARGET < 1; status 1 when no n up to 2147483647 reaches it.\n"
    "  --table: CSV i,P(X=i),P(X<=i),P(X>=i) for i = A..B, rows written as\n"
    "    they are made; at most 1000000 rows (more: status 1, nothing printed).\n"
    "  --test: the exact test of p = P0 for R occurrences in N trials:\n"
    "    p-less=P(X<=R), p-greater=P(X>=R), p-two-sided= the sum of P(X=i)\n"
    "    over every i with P(X=i) <= P(X=R) (compared exactly), and\n"
    "    p-central=min(1, 2 min(p-less, p-greater)).\n"
    "  --interval: the estimate R/N and six confidence intervals for p at\n"
    "    level L (default 0.95), each LO,HI: clopper-pearson, wilson,\n"
    "    wilson-cc, jeffreys, agresti-coull, wald. N >= 1, 0 <= R <= N.\n"
    "  --power: the one-sided exact test of p = P0 toward P1 at level ALPHA\n"
    "    with N >= 1 trials: reject=X>=k (P1 > P0; k the smallest with\n"
    "    P(X>=k) <= ALPHA under P0), reject=X<=k (P1 < P0; the largest with\n"
    "    P(X<=k) <= ALPHA) or reject=none, then size= (under P0), power=\n"
    "    (under P1).\n"
    "  --sample-size: n= the smallest n whose test reaches POWER (the power\n"
    "    is saw-toothed in n: a larger n may fall short), then the three\n"
    "    lines of --power; status 1 when no n up to 2147483647 reaches it.\n"
    "  --plan: the single sampling plan, accept when at most c of n are\n"
    "    defective, with P(X<=c) >= 1-ALPHA at AQL and <= BETA at LTPD: n=\n"
    "    the smallest such n, c= the smallest such c, accept-AQL=P(X<=c) at\n"
    "    AQL, accept-LTPD=P(X<=c) at LTPD; 0 < AQL < LTPD < 1.\n"
    "  Every option but --exact reads its values as the fields beside the\n"
    "  form read them: probabilities and levels as 0.95, .95, 9.5e-1, 19/20\n"
    "  or 95 %, counts as whole numbers (1,000 allowed), full-width digits\n"
    "  too. Any other text, or a value out of range, gets one line on standard\n"
    "  error naming the argument and its text, nothing on standard output and\n"
    "  status 1. N is 0 to 2147483647; R, A and B any 32-bit integer.\n";

// After the options' own lines.
constexpr const char* kUsageTail =
    "  An argument that starts with -- and a letter is an option: unknown, or\n"
    "  with the wrong number of values, it gets this text on standard error\n"
    "  and status 2.\n"
    "  The guide (in Japanese, 使い方): /usr/share/doc/tolmav/guide/index.html\n"
    "  where the Debian package installs it; man -L ja tolmav-calc.\n";

// The whole usage text.
std::string usage() { return std::string(kUsageHead) + kTextbookUsage + kAgreementUsage + kUsageTail; }

// On a terminal, a run that lasts more than half a second shows how far it
// is on standard error; the line is wiped before any message and at the end.
class TerminalProgress : public tolmav::RunControl {
 public:
  TerminalProgress() : enabled_(isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
  ~TerminalProgress() override { clear(); }

  bool keep_going(double fraction_done) override {
    if (!enabled_) return true;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(500) || now - shown_at_ < std::chrono::milliseconds(100)) {
      return true;
    }
    shown_at_ = now;
    std::fprintf(stderr, "\rtolmav-calc: %3d%%", static_cast<int>(fraction_done * 100.0));
    std::fflush(stderr);
    showing_ = true;
    return true;
  }

  void clear() {
    if (!showing_) return;
    std::fputs("\r                 \r", stderr);
    showing_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  const bool enabled_;
  const Clock::time_point start_;
  Clock::time_point shown_at_{};
  bool showing_ = false;
};

class StderrMessages : public tolmav::MessageSink {
 public:
  explicit StderrMessages(TerminalProgress& progress) : progress_(progress) {}
  void ShowMessage(const std::string& text) override {
    progress_.clear();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

 private:
  TerminalProgress& progress_;
};

class ArgumentView : public tolmav::ResultView {
 public:
  ArgumentView(const char* p, const char* n, const char* r, TerminalProgress& progress)
      : p_(p), n_(n), r_(r), progress_(progress) {}
  std::string p_text() override { return p_; }
  std::string n_text() override { return n_; }
  std::string r_text() override { return r_; }
  void set_single_line(const std::string& text) override { write(text); }
  void set_cumulative_line(const std::string& text) override { write(text); }

 private:
  void write(const std::string& text) {
    progress_.clear();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  std::string p_, n_, r_;
  TerminalProgress& progress_;
};

// The exact probabilities for the three texts, read as the default mode reads
// them. p and n without probability meaning: one line on standard error,
// nothing on standard output, status 1.
int run_exact(const char* p_text, const char* n_text, const char* r_text) {
  const double p = tolmav::parse_double(p_text);
  const std::int32_t n = tolmav::parse_int32(n_text);
  const std::int32_t r = tolmav::parse_int32(r_text);
  const std::string problem = tolmav::exact_input_problem(p, n);
  if (!problem.empty()) {
    std::fprintf(stderr, "tolmav-calc: --exact %s\n", problem.c_str());
    return 1;
  }
  const tolmav::ExactProbabilities exact = tolmav::exact_probabilities(p, n, r);
  if (std::isnan(exact.single) || std::isnan(exact.cumulative)) {
    std::fputs(tolmav::cformat("tolmav-calc: --exact could not evaluate p=%.17g n=%d r=%d\n", p, n, r).c_str(),
               stderr);
    return 1;
  }
  const std::string lines = tolmav::single_line(exact.single) + tolmav::cumulative_line(r, exact.cumulative);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  if (!exact.settled) {
    std::fputs("tolmav-calc: --exact: a value lies within a relative 1e-30 of a rounding half-way "
               "point; its sixth decimal is that of a 50-digit evaluation\n",
               stderr);
  }
  return 0;
}

namespace analysis = tolmav::analysis;

std::string shortest(double x) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

// One line on standard error for a value without meaning; status 1.
int refuse(const char* mode, const std::string& problem) {
  std::fprintf(stderr, "tolmav-calc: %s %s\n", mode, problem.c_str());
  return 1;
}

// The arguments of the options, read by the field reader (0.05, 1/20, 5 %,
// full-width digits; counts as whole numbers, 1,000 allowed). The first that
// cannot be used gets one line on standard error naming it and its text as
// typed; the caller then ends with status 1.
std::optional<double> probability_argument(const char* mode, const std::string& text, const char* name,
                                           analysis::Bounds bounds) {
  const std::optional<double> value = analysis::read_probability_text(text);
  if (!value) {
    refuse(mode, std::string("cannot read ") + name + ": " + text);
    return std::nullopt;
  }
  const bool open_low = bounds != analysis::Bounds::kClosed;
  const bool open_high = bounds == analysis::Bounds::kOpen;
  if ((open_low ? *value > 0.0 : *value >= 0.0) && (open_high ? *value < 1.0 : *value <= 1.0)) return value;
  std::string line = std::string("needs 0 ") + (open_low ? "< " : "<= ") + name + (open_high ? " < 1: " : " <= 1: ") +
                     name + "=" + text;
  // 95 meant as 95 %.
  if (*value > 1.0 && *value <= 100.0 && text.find('%') == std::string::npos) {
    const std::string typed = analysis::shortest_text(*value);
    line += " (for " + typed + " % write " + typed + "% or " +
            analysis::shortest_text(analysis::read_probability_text(typed + "%").value_or(*value / 100)) + ")";
  }
  refuse(mode, line);
  return std::nullopt;
}

// A count from low to high; high_name names the top when it is another
// argument's value ("n").
std::optional<std::int64_t> count_argument(const char* mode, const std::string& text, const char* name,
                                           std::int64_t low, std::int64_t high = 2147483647,
                                           const char* high_name = nullptr) {
  const std::optional<std::int64_t> value = analysis::read_count_text(text);
  if (!value) {
    refuse(mode, std::string("cannot read ") + name + ": " + text);
    return std::nullopt;
  }
  if (*value >= low && *value <= high) return value;
  std::string needs = std::string(name) + " >= " + std::to_string(low);
  if (high_name != nullptr) {
    needs = std::to_string(low) + " <= " + name + " <= " + high_name;
  } else if (*value > high || high != 2147483647) {
    needs = std::to_string(low) + " <= " + name + " <= " + std::to_string(high);
  }
  std::string line = "needs " + needs + ": " + name + "=" + text;
  if (high_name != nullptr) line += std::string(" ") + high_name + "=" + std::to_string(high);
  refuse(mode, line);
  return std::nullopt;
}

// --digits D: 1 to 30.
std::optional<int> digits_argument(const char* mode, const std::string& text) {
  const auto d = count_argument(mode, text, "D", 1, analysis::kMaxDigits);
  if (!d) return std::nullopt;
  return static_cast<int>(*d);
}

void print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void note_unsettled(const char* mode) {
  std::fprintf(stderr,
               "tolmav-calc: %s: a value lies within about 2^-140 of a rounding or a threshold and is too "
               "large to form exactly; it follows the best evaluation\n",
               mode);
}

constexpr std::int64_t kMaxTableRows = 1000000;

// --tails, --range, --quantile, --trials, --table. values are the texts
// after the mode and its --digits option; their count is already checked.
int run_analysis(const std::string& mode, const std::string& digits_text, const std::vector<std::string>& values) {
  const char* name = mode.c_str();
  const std::optional<int> digits = digits_argument(name, digits_text);
  if (!digits) return 1;
  const std::optional<double> p = probability_argument(name, values[0], "p", analysis::Bounds::kClosed);
  if (!p) return 1;
  if (mode == "--trials") {
    const auto k = count_argument(name, values[1], "k", 1);
    if (!k) return 1;
    const auto target = probability_argument(name, values[2], "target", analysis::Bounds::kOpen);
    if (!target) return 1;
    const analysis::Answer answer = analysis::trials_needed(*p, *k, *target);
    if (!answer.settled) note_unsettled(name);
    if (!answer.found) {
      std::fprintf(stderr, "tolmav-calc: --trials: no n up to 2147483647 gives P(X>=%lld) >= %s for p=%s\n",
                   static_cast<long long>(*k), shortest(*target).c_str(), shortest(*p).c_str());
      return 1;
    }
    print(std::to_string(answer.value) + "\n");
    return 0;
  }
  const auto n_value = count_argument(name, values[1], "n", 0);
  if (!n_value) return 1;
  const auto n = static_cast<std::int32_t>(*n_value);
  if (mode == "--quantile") {
    const auto alpha = probability_argument(name, values[2], "alpha", analysis::Bounds::kOpenClosed);
    if (!alpha) return 1;
    const analysis::Answer answer = analysis::lower_quantile(*p, n, *alpha);
    if (!answer.settled) note_unsettled(name);
    print(std::to_string(answer.value) + "\n");
    return 0;
  }
  bool settled = true;
  auto text = [&](const analysis::Rounded& value) {
    settled = settled && value.settled;
    return analysis::format(value);
  };
  // r, a and b take any 32-bit value: outside 0..n a tail or a range is 0
  // or 1.
  auto outcome = [&](const std::string& value, const char* outcome_name) {
    return count_argument(name, value, outcome_name, -2147483648LL, 2147483647LL);
  };
  if (mode == "--tails") {
    const auto r = outcome(values[2], "r");
    if (!r) return 1;
    const std::string rs = std::to_string(*r);
    std::string lines;
    const std::pair<analysis::Tail, const char*> tails[] = {{analysis::Tail::kEqual, "="},
                                                           {analysis::Tail::kBelow, "<"},
                                                           {analysis::Tail::kAtMost, "<="},
                                                           {analysis::Tail::kAtLeast, ">="},
                                                           {analysis::Tail::kAbove, ">"}};
    for (const auto& [tail, symbol] : tails) {
      lines += std::string("P(X") + symbol + rs + ")=" + text(analysis::tail_probability(*p, n, *r, tail, *digits)) + "\n";
    }
    print(lines);
  } else {
    const auto a = outcome(values[2], "a");
    if (!a) return 1;
    const auto b = outcome(values[3], "b");
    if (!b) return 1;
    if (mode == "--range") {
      print("P(" + std::to_string(*a) + "<=X<=" + std::to_string(*b) +
            ")=" + text(analysis::probability_between(*p, n, *a, *b, *digits)) + "\n");
    } else {
      if (*b - *a + 1 > kMaxTableRows) {
        return refuse(name, "prints at most 1000000 rows: A=" + std::to_string(*a) + " B=" + std::to_string(*b));
      }
      print("i,P(X=i),P(X<=i),P(X>=i)\n");
      analysis::table(*p, n, *a, *b, *digits, [&](const analysis::TableRow& row) {
        print(std::to_string(row.i) + "," + text(row.equal) + "," + text(row.at_most) + "," + text(row.at_least) +
              "\n");
        return true;
      });
    }
  }
  if (!settled) note_unsettled(name);
  return 0;
}

// The mode's value count (after any --digits D), or nothing for a text that
// names no such mode.
std::optional<int> value_count(const std::string& mode) {
  if (mode == "--tails") return 3;
  if (mode == "--range" || mode == "--table") return 4;
  if (mode == "--quantile" || mode == "--trials") return 3;
  return std::nullopt;
}

// --test P0 N R (with --mid-p, the three mid-p values after the four).
int run_test(const std::string& digits_text, bool mid_p, const std::vector<std::string>& values) {
  const char* name = "--test";
  const std::optional<int> digits = digits_argument(name, digits_text);
  if (!digits) return 1;
  const auto p0 = probability_argument(name, values[0], "p0", analysis::Bounds::kClosed);
  if (!p0) return 1;
  const auto n = count_argument(name, values[1], "n", 0);
  if (!n) return 1;
  const auto r = count_argument(name, values[2], "r", 0, *n, "n");
  if (!r) return 1;
  const analysis::BinomialTest test = analysis::binomial_test(*p0, static_cast<std::int32_t>(*n), *r, *digits);
  bool settled = test.settled;
  std::string lines = "p-less=" + analysis::format(test.less) + "\np-greater=" + analysis::format(test.greater) +
                      "\np-two-sided=" + analysis::format(test.two_sided) +
                      "\np-central=" + analysis::format(test.central) + "\n";
  if (mid_p) lines += mid_p_lines(*p0, static_cast<std::int32_t>(*n), *r, *digits, settled);
  print(lines);
  if (!settled) note_unsettled(name);
  return 0;
}

// --interval N R, at the given level text (with --all, the mid-p, Sterne
// and Blaker intervals after the seven lines).
int run_interval(const std::string& level_text, const std::string& digits_text, bool all,
                 const std::vector<std::string>& values) {
  const char* name = "--interval";
  const std::optional<int> digits = digits_argument(name, digits_text);
  if (!digits) return 1;
  const auto level = probability_argument(name, level_text, "L", analysis::Bounds::kOpen);
  if (!level) return 1;
  const auto n_value = count_argument(name, values[0], "n", 1);
  if (!n_value) return 1;
  const auto n = static_cast<std::int32_t>(*n_value);
  const auto r = count_argument(name, values[1], "r", 0, n, "n");
  if (!r) return 1;
  bool settled = true;
  const analysis::Rounded estimate = analysis::point_estimate(n, *r, *digits);
  std::string lines = "estimate=" + analysis::format(estimate) + "\n";
  for (const analysis::Method method : analysis::kMethods) {
    const analysis::ConfidenceInterval ci = analysis::confidence_interval(method, n, *r, *level, *digits);
    settled = settled && ci.low.settled && ci.high.settled;
    lines += std::string(analysis::method_key(method)) + "=" + analysis::format(ci.low) + "," +
             analysis::format(ci.high) + "\n";
  }
  if (all) lines += extra_interval_lines(n, *r, *level, *digits, settled);
  print(lines);
  if (!settled) note_unsettled(name);
  return 0;
}

// --power, --sample-size and --plan: whether the mode is one of them.
bool is_planning_mode(const std::string& mode) {
  return mode == "--power" || mode == "--sample-size" || mode == "--plan";
}

// On a terminal, a search that lasts more than half a second shows the n it
// has reached on standard error; the line is wiped when the search ends.
class SearchLine {
 public:
  SearchLine() : enabled_(isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
  ~SearchLine() {
    if (showing_) std::fputs("\r                                   \r", stderr);
  }
  bool operator()(std::int64_t n) {
    const auto now = Clock::now();
    if (!enabled_ || now - start_ < std::chrono::milliseconds(500) ||
        now - shown_at_ < std::chrono::milliseconds(100)) {
      return true;
    }
    shown_at_ = now;
    std::fprintf(stderr, "\rtolmav-calc: searching n=%lld", static_cast<long long>(n));
    std::fflush(stderr);
    showing_ = true;
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  const bool enabled_;
  const Clock::time_point start_;
  Clock::time_point shown_at_{};
  bool showing_ = false;
};

// The three lines of --power for the test at n.
std::string power_lines(double p0, double p1, std::int32_t n, double alpha, int digits, bool& settled) {
  const analysis::Power result = analysis::power(p0, p1, n, alpha, digits);
  settled = settled && result.settled;
  std::string reject = "none";
  if (result.alternative == analysis::Alternative::kGreater && result.region.high_start <= n) {
    reject = "X>=" + std::to_string(result.region.high_start);
  } else if (result.alternative == analysis::Alternative::kLess && result.region.low_end >= 0) {
    reject = "X<=" + std::to_string(result.region.low_end);
  }
  return "reject=" + reject + "\nsize=" + analysis::format(result.region.size) +
         "\npower=" + analysis::format(result.power) + "\n";
}

// --power P0 P1 N ALPHA, --sample-size P0 P1 ALPHA POWER and --plan AQL
// ALPHA LTPD BETA (values after the options); the usage and status 2 for
// any other count of values. Each value is checked in the order given: one
// line on standard error naming the first without meaning, status 1.
int run_planning(const std::string& mode, const std::string& digits_text, const std::vector<std::string>& values) {
  if (values.size() != 4) {
    std::fputs(usage().c_str(), stderr);
    return 2;
  }
  const char* name = mode.c_str();
  const std::optional<int> digits_read = digits_argument(name, digits_text);
  if (!digits_read) return 1;
  const int digits = *digits_read;
  const auto open = [&](std::size_t i, const char* value_name) {
    return probability_argument(name, values[i], value_name, analysis::Bounds::kOpen);
  };
  bool settled = true;
  if (mode == "--plan") {
    const auto aql = open(0, "AQL");
    if (!aql) return 1;
    const auto alpha = open(1, "alpha");
    if (!alpha) return 1;
    const auto ltpd = open(2, "LTPD");
    if (!ltpd) return 1;
    const auto beta = open(3, "beta");
    if (!beta) return 1;
    if (!(*aql < *ltpd)) {
      return refuse(name, "needs AQL < LTPD: AQL=" + shortest(*aql) + " LTPD=" + shortest(*ltpd));
    }
    analysis::SamplingPlan result;
    {
      SearchLine line;
      result = analysis::sampling_plan(*aql, *alpha, *ltpd, *beta, digits, std::ref(line));
    }
    if (!result.settled) note_unsettled(name);
    if (!result.found) {
      std::fprintf(stderr, "tolmav-calc: --plan: no n up to 2147483647 has a plan for AQL=%s alpha=%s LTPD=%s beta=%s\n",
                   shortest(*aql).c_str(), shortest(*alpha).c_str(), shortest(*ltpd).c_str(), shortest(*beta).c_str());
      return 1;
    }
    print("n=" + std::to_string(result.n) + "\nc=" + std::to_string(result.c) +
          "\naccept-AQL=" + analysis::format(result.accept_at_aql) +
          "\naccept-LTPD=" + analysis::format(result.accept_at_ltpd) + "\n");
    return 0;
  }
  const auto p0 = probability_argument(name, values[0], "p0", analysis::Bounds::kClosed);
  if (!p0) return 1;
  const auto p1 = probability_argument(name, values[1], "p1", analysis::Bounds::kClosed);
  if (!p1) return 1;
  if (*p0 == *p1) return refuse(name, "needs p0 != p1: p0=" + shortest(*p0) + " p1=" + shortest(*p1));
  if (mode == "--power") {
    const auto n = count_argument(name, values[2], "n", 1);
    if (!n) return 1;
    const auto alpha = open(3, "alpha");
    if (!alpha) return 1;
    const std::string lines = power_lines(*p0, *p1, static_cast<std::int32_t>(*n), *alpha, digits, settled);
    print(lines);
    if (!settled) note_unsettled(name);
    return 0;
  }
  const auto alpha = open(2, "alpha");
  if (!alpha) return 1;
  const auto target = open(3, "power");
  if (!target) return 1;
  analysis::SampleSize size;
  {
    SearchLine line;
    size = analysis::sample_size(*p0, *p1, *alpha, *target, std::ref(line));
  }
  settled = size.settled;
  if (!size.found) {
    if (!settled) note_unsettled(name);
    std::fprintf(stderr, "tolmav-calc: --sample-size: no n up to 2147483647 reaches power=%s for p0=%s p1=%s alpha=%s\n",
                 shortest(*target).c_str(), shortest(*p0).c_str(), shortest(*p1).c_str(), shortest(*alpha).c_str());
    return 1;
  }
  const auto n = static_cast<std::int32_t>(size.n);
  const std::string lines = "n=" + std::to_string(n) + "\n" + power_lines(*p0, *p1, n, *alpha, digits, settled);
  print(lines);
  if (!settled) note_unsettled(name);
  return 0;
}

// An option's run from its arguments (argv[1] names it), or the usage text
// on standard error and status 2 when the option is unknown or its values
// are not as it takes them.
int run_option(int argc, char** argv) {
  const std::string mode = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  if (rest.empty() && mode == "--help") {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (rest.empty() && mode == "--version") {
    std::fputs("tolmav-calc " TOLMAV_VERSION "\n", stdout);
    return 0;
  }
  if (mode == "--exact" && rest.size() == 3) return run_exact(argv[2], argv[3], argv[4]);
  if (mode == "--approx" || mode == "--z-test" || mode == "--margin") {
    if (const int status = run_textbook(mode, rest); status >= 0) return status;
    std::fputs(usage().c_str(), stderr);
    return 2;
  }
  if (mode == "--mcnemar") {
    if (const int status = run_mcnemar(rest); status >= 0) return status;
    std::fputs(usage().c_str(), stderr);
    return 2;
  }
  // Leading "--digits D", for --interval "--level L" and "--all", for --test
  // "--mid-p", in any order.
  const bool takes_digits =
      mode == "--tails" || mode == "--range" || mode == "--table" || mode == "--test" || mode == "--interval" ||
      is_planning_mode(mode);
  std::string digits = std::to_string(analysis::kDefaultDigits);
  std::string level = "0.95";
  bool seen_digits = false, seen_level = false, mid_p = false, all = false;
  for (;;) {
    if (takes_digits && !seen_digits && rest.size() >= 2 && rest[0] == "--digits") {
      digits = rest[1];
      seen_digits = true;
    } else if (mode == "--interval" && !seen_level && rest.size() >= 2 && rest[0] == "--level") {
      level = rest[1];
      seen_level = true;
    } else if (mode == "--interval" && !all && !rest.empty() && rest[0] == "--all") {
      all = true;
      rest.erase(rest.begin());
      continue;
    } else if (mode == "--test" && !mid_p && !rest.empty() && rest[0] == "--mid-p") {
      mid_p = true;
      rest.erase(rest.begin());
      continue;
    } else {
      break;
    }
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  if (mode == "--test" && rest.size() == 3) return run_test(digits, mid_p, rest);
  if (mode == "--interval" && rest.size() == 2) return run_interval(level, digits, all, rest);
  if (is_planning_mode(mode)) return run_planning(mode, digits, rest);
  if (const auto count = value_count(mode); count && rest.size() == static_cast<std::size_t>(*count)) {
    return run_analysis(mode, digits, rest);
  }
  std::fputs(usage().c_str(), stderr);
  return 2;
}

// An argument that starts with "--" and a letter names an option; any other
// text ("-0.5", "-.5", "-inf") is a value for the form's calculation.
bool is_option(const char* text) {
  return text[0] == '-' && text[1] == '-' && std::isalpha(static_cast<unsigned char>(text[2])) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && is_option(argv[1])) return run_option(argc, argv);
  if (argc != 4) {
    std::fputs(usage().c_str(), stderr);
    return 2;
  }
  // Ctrl-C keeps its default action: the run ends at once.
  TerminalProgress progress;
  StderrMessages messages(progress);
  ArgumentView view(argv[1], argv[2], argv[3], progress);
  tolmav::calculate(view, messages, &progress);
  return 0;
}
