// Hostile input: texts nobody types but anybody can paste (100 000 and
// 1 000 000 characters, control characters, invalid UTF-8, full-width digits,
// embedded NULs), and n and r at the ends of the 32-bit range. Every run must
// give results by the conversion rules and either complete or stop when its
// control asks; the sanitizer build checks that nothing reads or writes out of
// bounds on the way. Every run here has a control that stops it after a
// bounded number of calls, so no case can hang the suite.
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "calculation.h"
#include "engine.h"
#include "fakes.h"
#include "recorded_log_sums.h"
#include "reference_binomial.h"
#include "text.h"

namespace tolmav {
namespace {

using testing::Recorder;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Answers true until the limit-th call; counts the calls.
class StopAfter : public RunControl {
 public:
  explicit StopAfter(int limit) : limit_(limit) {}
  bool keep_going(double) override { return ++calls < limit_; }
  int calls = 0;

 private:
  int limit_;
};

// Far more calls than any completing case here makes (each case that
// completes needs a handful), far fewer than a pass over 2^31 indices makes.
constexpr int kCallLimit = 64;

struct EngineRun {
  bool completed;
  Recorder view;
};

EngineRun run_engine(Recorder view, int call_limit = kCallLimit) {
  StopAfter control(call_limit);
  const bool completed = calculate(view, view, &control);
  return {completed, std::move(view)};
}

std::vector<std::string> direct_events(const std::string& p, const std::string& n, const std::string& r) {
  Recorder view(p, n, r);
  calculate_direct(view, view);
  return view.events;
}

// The expected events, spelt out independently of the program's formatters.
std::string message(const std::string& text) { return "message: " + text; }
std::string single(const char* value) { return std::string("single: Ｂ(p,n,r)=") + value + "\n"; }
std::string cumulative(std::int32_t r, const char* value) {
  return "cumulative: ΣＢ(r<=" + std::to_string(r) + ")=" + value + "\n";
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t k = 0; k < count; ++k) out += piece;
  return out;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// ---- Hostile texts -------------------------------------------------------------

// A text with what the strtod rules make of it as p and what the atol rule
// with 32-bit wrap makes of it as n or r.
struct HostileText {
  std::string name;
  std::string text;
  double p;
  std::int32_t integer;
};

constexpr std::size_t kLong = 100'000;
constexpr std::size_t kMegabyte = 1'000'000;

std::vector<HostileText> hostile_texts() {
  // 1234567890... then 32 digits that are 2^32 + 5: since 10^32 = 2^32 * 5^32,
  // everything before the last 32 digits vanishes modulo 2^32.
  const std::string last32 = "0000000000000000000000" "4294967301";
  std::string wraps_to_5 = repeat("1234567890", kLong / 10).substr(0, kLong - 32) + last32;

  return {
      // Long digit strings: overflow as p, wrap-around as n or r.
      {"100 000 nines -> inf, 10^100000-1 = -1 mod 2^32", repeat("9", kLong), kInf, -1},
      {"1 and 99 999 zeros -> inf, 10^99999 = 0 mod 2^32", "1" + repeat("0", kLong - 1), kInf, 0},
      {"minus and 99 999 nines -> -inf, 1", "-" + repeat("9", kLong - 1), -kInf, 1},
      {"99 998 zeros then 12 -> 12, 12", repeat("0", kLong - 2) + "12", 12.0, 12},
      {"100 000 digits ending in 2^32+5 -> inf, 5", wraps_to_5, kInf, 5},
      // Long fractions and exponents.
      {"0. and 99 998 threes -> 1/3, 0", "0." + repeat("3", kLong - 2), 1.0 / 3.0, 0},
      {"0. 99 997 zeros 1 -> underflow to +0, 0", "0." + repeat("0", kLong - 3) + "1", 0.0, 0},
      {"0.25 and 99 996 zeros -> 0.25, 0", "0.25" + repeat("0", kLong - 4), 0.25, 0},
      {"7. and 99 998 nines -> 8, 7", "7." + repeat("9", kLong - 2), 8.0, 7},
      {"5e- 99 996 zeros 1 -> 0.5, 5", "5e-" + repeat("0", kLong - 4) + "1", 0.5, 5},
      {"1e and 99 998 nines -> inf, 1", "1e" + repeat("9", kLong - 2), kInf, 1},
      {"1e- and 99 997 nines -> 0, 1", "1e-" + repeat("9", kLong - 3), 0.0, 1},
      // Long runs of white space.
      {"100 000 spaces -> 0, 0", repeat(" ", kLong), 0.0, 0},
      {"99 996 spaces then 0.25 -> 0.25, 0", repeat(" ", kLong - 4) + "0.25", 0.25, 0},
      {"99 996 of the six C spaces then 42 -> 42, 42", repeat("\t\n\v\f\r ", kLong / 6) + "42", 42.0, 42},
      {"0.5 then 99 997 spaces -> 0.5, 0", "0.5" + repeat(" ", kLong - 3), 0.5, 0},
      // A megabyte pasted at once.
      {"1 MB: spaces, 0.375, letters -> 0.375, 0",
       repeat(" ", kMegabyte / 2) + "0.375" + repeat("x", kMegabyte / 2 - 5), 0.375, 0},
      {"1 MB: zeros then 3 -> 3, 3", repeat("0", kMegabyte - 1) + "3", 3.0, 3},
      // Control characters: only the six C spaces are skipped.
      {"SOH 5 -> 0, 0", "\x01" "5", 0.0, 0},
      {"0.5 BEL BS -> 0.5, 0", "0.5\x07\x08", 0.5, 0},
      {"ESC [1m 7 -> 0, 0", "\x1b[1m7", 0.0, 0},
      {"DEL 3 -> 0, 0", "\x7f" "3", 0.0, 0},
      {"NEL (U+0085) 3 -> 0, 0", "\xc2\x85" "3", 0.0, 0},
      {"no-break space 3 -> 0, 0", "\xc2\xa0" "3", 0.0, 0},
      {"separators 1C..1F 6 -> 0, 0", "\x1c\x1d\x1e\x1f" "6", 0.0, 0},
      {"the six C spaces then 6 -> 6, 6", "\t\n\v\f\r 6", 6.0, 6},
      // Invalid UTF-8.
      {"FF FE 0.5 -> 0, 0", "\xff\xfe" "0.5", 0.0, 0},
      {"0.75 and a cut sequence -> 0.75, 0", "0.75\xc3", 0.75, 0},
      {"9 and lone continuation bytes -> 9, 9", "9\x80\x80", 9.0, 9},
      {"overlong 1 -> 0, 0", "\xc0\xb1", 0.0, 0},
      {"surrogate then 1 -> 0, 0", "\xed\xa0\x80" "1", 0.0, 0},
      {"2 and a 5-byte sequence -> 2, 2", "2\xf8\x88\x80\x80\x80", 2.0, 2},
      {"a lone high byte in the digits 4\\xb73 -> 4, 4", "4\xb7" "3", 4.0, 4},
      // Full-width characters end a number.
      {"full-width 12 -> 0, 0", "１２", 0.0, 0},
      {"3 and full-width 4 -> 3, 3", "3４", 3.0, 3},
      {"0. and full-width 5 -> 0, 0", "0.５", 0.0, 0},
      {"0.2 and full-width 5 -> 0.2, 0", "0.2５", 0.2, 0},
      {"1, full-width point, 5 -> 1, 1", "1．5", 1.0, 1},
      {"full-width minus 5 -> 0, 0", "－5", 0.0, 0},
      {"ideographic space 5 -> 0, 0", "\u3000" "5", 0.0, 0},
      // Embedded NULs end the text.
      {"0.25 NUL 5 -> 0.25, 0", std::string("0.25\0" "5", 6), 0.25, 0},
      {"NUL 9 -> 0, 0", std::string("\0" "9", 2), 0.0, 0},
      {"3 NUL 3 -> 3, 3", std::string("3\0" "3", 3), 3.0, 3},
      {"50 000 zeros, 4, NUL, 49 998 nines -> 4, 4",
       repeat("0", 50'000) + "4" + std::string(1, '\0') + repeat("9", 49'998), 4.0, 4},
  };
}

// The text in one field, ordinary texts in the others; the run must read
// what the rules say and then show exactly what the direct evaluation shows
// for those numbers typed plainly.
TEST(HostileTexts, ReadByTheRulesInEveryField) {
  for (const HostileText& h : hostile_texts()) {
    SCOPED_TRACE(h.name);
    const std::string p_plain = cformat("%a", h.p);  // strtod reads it back exactly
    const std::string integer_plain = std::to_string(h.integer);

    struct Field {
      const char* name;
      Recorder view;
      Inputs expected;
      std::vector<std::string> plain_events;
    };
    Field fields[] = {
        {"p field", Recorder(h.text, "10", "3"), {h.p, 10, 3}, direct_events(p_plain, "10", "3")},
        {"n field", Recorder("0.3", h.text, "4"), {0.3, h.integer, 4}, direct_events("0.3", integer_plain, "4")},
        {"r field", Recorder("0.3", "12", h.text), {0.3, 12, h.integer}, direct_events("0.3", "12", integer_plain)},
    };
    for (Field& f : fields) {
      SCOPED_TRACE(f.name);
      const Inputs got = read_inputs(f.view);
      EXPECT_EQ(bits(got.p), bits(f.expected.p)) << got.p << " instead of " << f.expected.p;
      EXPECT_EQ(got.n, f.expected.n);
      EXPECT_EQ(got.r, f.expected.r);
      const EngineRun run = run_engine(f.view);
      EXPECT_TRUE(run.completed);
      EXPECT_EQ(run.view.events, f.plain_events);
    }
  }
}

TEST(HostileTexts, EveryFieldLongAtOnce) {
  Recorder view(repeat(" ", kLong - 4) + "0.25", repeat("0", kLong - 2) + "12",
                "4" + repeat("\xff" "x\x01", kLong / 3));
  const EngineRun run = run_engine(view);
  EXPECT_TRUE(run.completed);
  EXPECT_EQ(run.view.events, direct_events("0.25", "12", "4"));
}

// ---- n and r at the 32-bit limits ------------------------------------------------

constexpr std::int32_t kLimits[] = {kMin, -1, 0, 1, kMax};

// What a run must show for p, n and r; empty when the run needs a pass over
// about 2^31 indices or messages and is to be stopped instead.
using Expected = std::optional<std::vector<std::string>>;

// p = 0 and p = 1 need no logarithms: B is 1 for the one r the rule names
// (r = 0, r = n) and 0 elsewhere, and the sum is 1 when that index lies in
// 0..r.
Expected certain_p(bool p_is_one, std::int32_t n, std::int32_t r) {
  const bool single_is_one = p_is_one ? r == n : r == 0;
  const std::int64_t only = p_is_one ? n : 0;
  const bool sum_is_one = only >= 0 && only <= r;
  return std::vector<std::string>{single(single_is_one ? "1.000000" : "0.000000"),
                                  cumulative(r, sum_is_one ? "1.000000" : "0.000000")};
}

// A p outside 0...1: one message for the single term and one per i = 0..r,
// every term 0.
Expected bad_p(const std::string& box, std::int32_t r) {
  if (r == kMax) return std::nullopt;
  std::vector<std::string> events = {message(box), single("0.000000")};
  for (std::int64_t i = 0; i <= r; ++i) events.push_back(message(box));
  events.push_back(cumulative(r, "0.000000"));
  return events;
}

// p = 0.5: logB = logcomb(n, i) + logpow(0.5, i) + logpow(0.5, n - i), the
// log-factorial sums empty below 1 and the count n - i taken in 64 bits.
// With n = -2^31 the powers give about +2^31 ln 2 = 1.49e9: overflow. The
// numbers in those messages: 2^31 ln 2 and its neighbours, each power rounded
// to fifteen digits, summed and printed with six decimals (worked out with
// exact rational arithmetic, outside the program):
//   r = -2^31 or 0:  logpow(.5, -2^31)                        = 1488522235.909790
//   r = -1:          logpow(.5, -2147483647) + logpow(.5, -1) = 1488522235.909787
//   r = 1:           logpow(.5, -2147483649) + logpow(.5, 1)  = 1488522235.909783
// With n = -1 or 0 the first terms are C = 1 times 2^(-n) = 2 or 1; with n = 1,
// 0.5, 0.5 and for i = 2 (C(1,2) = 1/2 by the sums) 0.25. Any term with
// log C(n, i) of order -log(2^31)! or with 2^31 ln 2 below zero is far beyond
// e^-700, so exactly 0.
Expected half_p(std::int32_t n, std::int32_t r) {
  const std::string m0 = message("QELM0001 overflow logB=1488522235.909790\n");
  const std::string m_minus1 = message("QELM0001 overflow logB=1488522235.909787\n");
  const std::string m1 = message("QELM0001 overflow logB=1488522235.909783\n");
  const std::string b0 = single("0.000000");
  struct Row {
    std::int32_t n, r;
    Expected events;
  };
  const Row rows[] = {
      {kMin, kMin, {{m0, b0, cumulative(kMin, "0.000000")}}},
      {kMin, -1, {{m_minus1, b0, cumulative(-1, "0.000000")}}},
      {kMin, 0, {{m0, b0, m0, cumulative(0, "0.000000")}}},
      {kMin, 1, {{m1, b0, m0, m1, cumulative(1, "0.000000")}}},
      {kMin, kMax, std::nullopt},  // some 86 million overflow messages
      {-1, kMin, {{b0, cumulative(kMin, "0.000000")}}},  // n - r = 2^31 - 1
      {-1, -1, {{single("2.000000"), cumulative(-1, "0.000000")}}},
      {-1, 0, {{single("2.000000"), cumulative(0, "2.000000")}}},
      {-1, 1, {{single("2.000000"), cumulative(1, "2.000000")}}},
      {-1, kMax, {{b0, cumulative(kMax, "2.000000")}}},  // the first term passes 1
      {0, kMin, {{b0, cumulative(kMin, "0.000000")}}},  // n - r = 2^31
      {0, -1, {{single("1.000000"), cumulative(-1, "0.000000")}}},
      {0, 0, {{single("1.000000"), cumulative(0, "1.000000")}}},
      {0, 1, {{single("1.000000"), cumulative(1, "2.000000")}}},
      {0, kMax, {{b0, cumulative(kMax, "2.000000")}}},
      {1, kMin, {{b0, cumulative(kMin, "0.000000")}}},  // n - r = 2^31 + 1
      {1, -1, {{single("0.250000"), cumulative(-1, "0.000000")}}},
      {1, 0, {{single("0.500000"), cumulative(0, "0.500000")}}},
      {1, 1, {{single("0.500000"), cumulative(1, "1.000000")}}},
      {1, kMax, {{b0, cumulative(kMax, "1.250000")}}},
      {kMax, kMin, {{b0, cumulative(kMin, "0.000000")}}},  // n - r = 2^32 - 1
      {kMax, -1, {{b0, cumulative(-1, "0.000000")}}},
      {kMax, 0, {{b0, cumulative(0, "0.000000")}}},
      {kMax, 1, {{b0, cumulative(1, "0.000000")}}},
      {kMax, kMax, std::nullopt},  // the one long pass over 2^31 indices
  };
  for (const Row& row : rows) {
    if (row.n == n && row.r == r) return row.events;
  }
  ADD_FAILURE() << "no row for n=" << n << " r=" << r;
  return std::nullopt;
}

struct LimitP {
  const char* text;
  Expected (*expected)(std::int32_t n, std::int32_t r);
  const char* message_start;  // how every message of a stopped run begins
};

const LimitP kLimitPs[] = {
    {"0", [](std::int32_t n, std::int32_t r) { return certain_p(false, n, r); }, ""},
    {"1", [](std::int32_t n, std::int32_t r) { return certain_p(true, n, r); }, ""},
    {"0.5", half_p, "QELM0001 overflow logB=1488522"},
    {"-0.5", [](std::int32_t, std::int32_t r) { return bad_p("tolmav() error p < 0: p=-0.500000\n", r); },
     "tolmav() error p < 0: p=-0.500000\n"},
    {"1.5", [](std::int32_t, std::int32_t r) { return bad_p("tolmav() error p > 1: p=1.500000\n", r); },
     "tolmav() error p > 1: p=1.500000\n"},
};

// The direct evaluation is quick where no loop runs far: r at most 1, and for
// a p strictly inside 0...1 no log-factorial sum past a few steps.
bool direct_is_quick(const std::string& p, std::int32_t n, std::int32_t r) {
  if (r > 1) return false;
  const double value = parse_double(p);
  if (!(value > 0.0 && value < 1.0)) return true;
  const std::int64_t m = std::int64_t{n} - r;
  return n <= 2 && m <= 2;
}

TEST(Limits, EveryCombinationOfSigns) {
  for (const LimitP& p : kLimitPs) {
    for (std::int32_t n : kLimits) {
      for (std::int32_t r : kLimits) {
        SCOPED_TRACE(std::string("p=") + p.text + " n=" + std::to_string(n) + " r=" + std::to_string(r));
        const Expected expected = p.expected(n, r);
        const EngineRun run = run_engine(Recorder(p.text, std::to_string(n), std::to_string(r)));
        if (expected) {
          EXPECT_TRUE(run.completed);
          EXPECT_EQ(run.view.events, *expected);
          if (direct_is_quick(p.text, n, r)) {
            EXPECT_EQ(run.view.events, direct_events(p.text, std::to_string(n), std::to_string(r)));
          }
        } else {
          // Stopped: the cumulative line stays unwritten; whatever was shown
          // is what the direct evaluation would show first.
          EXPECT_FALSE(run.completed);
          EXPECT_TRUE(run.view.cumulative.empty());
          if (!run.view.single.empty()) {
            EXPECT_EQ("single: " + run.view.single, single("0.000000"));
          }
          for (const std::string& m : run.view.messages) {
            EXPECT_EQ(m.rfind(p.message_start, 0), 0u) << m;
          }
        }
      }
    }
  }
}

// ---- Extreme probabilities against the independent reference ----------------

namespace ref = tolmav::reference;

// Enough progress calls for any run here that does not raise a message per
// term (the longest pass makes a few hundred).
constexpr int kExtremeCallLimit = 20'000;

ref::Sums& sums_to_2_32() {
  static ref::RecordedSums sums;
  return sums;
}

// log B(p, n, i) as a smooth function of i, from log Γ: within about 0.6 of
// the program's logB for every n and i of the 32-bit range (the running sums
// drift that far at most by 2^32), and concave in i.
long double smooth_log_b(double p, std::int64_t n, std::int64_t i) {
  auto log_factorial = [](std::int64_t x) { return x <= 1 ? 0.0L : std::lgamma(static_cast<long double>(x) + 1.0L); };
  const long double q = static_cast<long double>(static_cast<double>(1.0L - p));
  return log_factorial(n) - log_factorial(i) - log_factorial(n - i) + std::log(static_cast<long double>(p)) * i +
         std::log(q) * (n - i);
}

// The reference's events for p in (0, 1), in the recorder's words. The terms
// of i outside [first, last] are 0.0 without a message: [first, last] holds
// every i in 0..r whose smooth logB comes within 10 of -700, and the printed
// logB at each end just outside it is checked to be below -701, which by
// concavity holds for everything beyond.
std::vector<std::string> reference_events(double p, std::int32_t n, std::int32_t r) {
  const std::int64_t top = r;
  auto matters = [&](std::int64_t i) { return smooth_log_b(p, n, i) >= -710.0L; };
  std::int64_t peak = 0, high = top;  // the peak of the concave sequence on [0, r]
  while (peak < high) {
    const std::int64_t mid = peak + (high - peak) / 2;
    if (smooth_log_b(p, n, mid + 1) > smooth_log_b(p, n, mid)) peak = mid + 1; else high = mid;
  }
  std::int64_t first = 1, last = 0;  // empty
  if (top >= 0 && matters(peak)) {
    std::int64_t low = 0, hi = peak;
    while (low < hi) {
      const std::int64_t mid = low + (hi - low) / 2;
      if (matters(mid)) hi = mid; else low = mid + 1;
    }
    first = low;
    low = peak, hi = top;
    while (low < hi) {
      const std::int64_t mid = hi - (hi - low) / 2;
      if (matters(mid)) low = mid; else hi = mid - 1;
    }
    last = low;
  }
  ref::Messages ignored;
  for (std::int64_t outside : {first - 1, last + 1}) {
    if (first > last || outside < 0 || outside > top) continue;
    EXPECT_LT(ref::log_b(sums_to_2_32(), p, n, static_cast<std::int32_t>(outside), ignored), -701.0)
        << "i=" << outside;
  }
  if (first > last) {
    first = 0;
    last = -1;
    // Every term is negligible, the one at the peak too.
    if (top >= 0) {
      EXPECT_LT(ref::log_b(sums_to_2_32(), p, n, static_cast<std::int32_t>(peak), ignored), -701.0)
          << "i=" << peak;
    }
  }
  // A storm of overflow messages is followed only as far as a stopped run
  // can have shown it.
  const ref::Evaluation e = ref::evaluate(sums_to_2_32(), p, n, r, first, last, kExtremeCallLimit + 8);
  std::vector<std::string> events;
  for (const std::string& m : e.events) {
    events.push_back(m == "single" ? single(ref::format("%lf", e.single).c_str()) : message(m));
  }
  if (e.complete) events.push_back(cumulative(r, ref::format("%lf", e.sum).c_str()));
  return events;
}

// Probabilities at the ends of their range, with n and r at the 32-bit
// limits: every run completes and shows exactly what the reference shows,
// except the storms of overflow messages (one per term), which are stopped
// by their control after a beginning of it and show no second line.
TEST(Limits, ExtremeProbabilitiesAgainstTheReference) {
  if (!ref::kExtendedLongDouble) GTEST_SKIP() << "the reference evaluation needs the 80-bit long double";
  const char* const ps[] = {"1e-300", "4.9406564584124654e-324", "0.99999", "0.9999999999999999"};
  for (const char* p : ps) {
    for (std::int32_t n : kLimits) {
      for (std::int32_t r : kLimits) {
        SCOPED_TRACE(std::string("p=") + p + " n=" + std::to_string(n) + " r=" + std::to_string(r));
        const std::vector<std::string> want = reference_events(parse_double(p), n, r);
        const EngineRun run = run_engine(Recorder(p, std::to_string(n), std::to_string(r)), kExtremeCallLimit);
        if (want.back().rfind("cumulative: ", 0) == 0) {
          EXPECT_TRUE(run.completed);
          EXPECT_EQ(run.view.events, want);
        } else {
          EXPECT_FALSE(run.completed);
          EXPECT_TRUE(run.view.cumulative.empty());
          ASSERT_LE(run.view.events.size(), want.size());
          EXPECT_EQ(run.view.events,
                    std::vector<std::string>(want.begin(),
                                             want.begin() + static_cast<std::ptrdiff_t>(run.view.events.size())));
        }
      }
    }
  }
}

// A p that is not a probability raises its message for every term: the
// single term's, then one per i = 0..r. Runs with r up to 1 complete; the
// storm of 2^31 boxes is stopped by its control after a beginning of it.
TEST(Limits, NonProbabilitiesRaiseTheirMessageForEveryTerm) {
  struct Bad {
    const char* p;
    std::string box;
  };
  const Bad bads[] = {
      {"nan", "tolmav() error p < 0: p=nan\n"},
      {"-inf", "tolmav() error p < 0: p=-inf\n"},
      {"1e308", ref::format("tolmav() error p > 1: p=%lf\n", 1e308)},
  };
  for (const Bad& bad : bads) {
    for (std::int32_t n : kLimits) {
      for (std::int32_t r : kLimits) {
        SCOPED_TRACE(std::string("p=") + bad.p + " n=" + std::to_string(n) + " r=" + std::to_string(r));
        const EngineRun run = run_engine(Recorder(bad.p, std::to_string(n), std::to_string(r)));
        const Expected want = bad_p(bad.box, r);
        if (want) {
          EXPECT_TRUE(run.completed);
          EXPECT_EQ(run.view.events, *want);
        } else {
          EXPECT_FALSE(run.completed);
          EXPECT_TRUE(run.view.cumulative.empty());
          ASSERT_GE(run.view.events.size(), 2u);
          EXPECT_EQ(run.view.events[0], message(bad.box));
          EXPECT_EQ(run.view.events[1], single("0.000000"));
          for (std::size_t k = 2; k < run.view.events.size(); ++k) EXPECT_EQ(run.view.events[k], message(bad.box));
        }
      }
    }
  }
}

// n = -2^31, r = 2^31 - 1: the first 86 million or so terms overflow, one
// message each, and each can end the run. Stopping after the second shows
// the single term and the messages of i = 0 and i = 1 (see half_p).
TEST(Limits, AStreamOfOverflowMessagesCanBeStopped) {
  class StopAfterMessages : public RunControl {
   public:
    explicit StopAfterMessages(const Recorder& view) : view_(view) {}
    bool keep_going(double) override { return view_.messages.size() < 2 && ++calls_ < 100'000; }

   private:
    const Recorder& view_;
    int calls_ = 0;
  };
  Recorder view("0.5", std::to_string(kMin), std::to_string(kMax));
  StopAfterMessages control(view);
  EXPECT_FALSE(calculate(view, view, &control));
  const std::vector<std::string> expected = {single("0.000000"),
                                             message("QELM0001 overflow logB=1488522235.909790\n"),
                                             message("QELM0001 overflow logB=1488522235.909783\n")};
  EXPECT_EQ(view.events, expected);
}

}  // namespace
}  // namespace tolmav
