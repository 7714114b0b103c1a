// The program against the independent reference evaluation of
// reference_binomial.h, which shares no code with it: a table of inputs that
// stress each place where extended precision decides the last bit, random
// small inputs, and inputs placed at the edges of the +-700 window for n up
// to 10^6.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "binomial.h"
#include "calculation.h"
#include "engine.h"
#include "reference_binomial.h"
#include "text.h"

namespace tolmav {
namespace {

namespace ref = tolmav::reference;

std::string hex(double x) { return ref::format("%a", x); }

// What the program computes for one input, in the reference's terms: the
// single term, the sum, and the messages with "single" where the first line
// is written.
struct Outcome {
  double single = -1.0;
  double sum = -1.0;
  std::vector<std::string> events;
};

class EventList : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { events.push_back(text); }
  std::vector<std::string> events;
};

Outcome direct(const Inputs& in) {
  EventList sink;
  Outcome out;
  out.sum = evaluate_direct(in, sink, [&](double b) {
    out.single = b;
    sink.events.push_back("single");
  });
  out.events = sink.events;
  return out;
}

Outcome engine(const Inputs& in) {
  EventList sink;
  Outcome out;
  const std::optional<double> sum = evaluate(in, sink, nullptr, [&](double b) {
    out.single = b;
    sink.events.push_back("single");
  });
  EXPECT_TRUE(sum.has_value());
  out.sum = sum.value_or(-1.0);
  out.events = sink.events;
  return out;
}

void expect_outcome(const Outcome& got, double single, double sum, const std::vector<std::string>& events) {
  EXPECT_EQ(hex(got.single), hex(single));
  EXPECT_EQ(hex(got.sum), hex(sum));
  EXPECT_EQ(got.events, events);
}

void expect_outcome(const Outcome& got, const ref::Evaluation& want) {
  expect_outcome(got, want.single, want.sum, want.events);
}

// ---- A table of inputs, each stressing a place where the extended format ---
// ---- decides the last bit ----------------------------------------------------

struct Row {
  const char* p;
  const char* n;
  const char* r;
  double single;
  double sum;
  std::vector<std::string> events;
};

const std::string kSingle = "single";
const std::string kNegative = "tolmav() error p < 0: p=-0.500000\n";
const std::string kAbove = "tolmav() error p > 1: p=1.500000\n";
const std::string kNan = "tolmav() error p < 0: p=nan\n";

// The numbers were computed by the reference evaluation (tests/tools/
// print_reference_rows.cpp), which the first test below repeats where the
// 80-bit format is at hand.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // p = 0.5: the example everyone checks.
      {"0.5", "10", "5", 0x1.f7fffffffffdcp-3, 0x1.3effffffffff8p-1, {kSingle}},
      // r < 0: the second sum is empty and the third runs to n - r.
      {"0.5", "10", "-1", 0x1.745d1745d1738p-14, 0x0p+0, {kSingle}},
      {"0.3", "25", "-7", 0x1.a2f5ad5926107p-39, 0x0p+0, {kSingle}},
      // r > n: a negative power of 1 - p, B far above 1, the 282-digit line.
      {"0.99999", "0", "80", 0x1.ec3e016aed195p+933, 0x1.86a0000007ab4p+16, {kSingle}},
      {"0.99999", "0", "100", 0x0p+0, 0x1.86a0000007ab4p+16, {"QELM0001 overflow logB=787.552171\n", kSingle}},
      {"0.1", "5", "6", 0x1.8daea1d7f4c33p-23, 0x1.0000031b5d436p+0, {kSingle}},
      {"0.1", "5", "10", 0x1.9389f667df1abp-48, 0x1.0000031b5d436p+0, {kSingle}},
      // Negative n: every sum and power sign in play; the term and the sum
      // change in their last digits when logB is added in double.
      {"0.87142596417153606", "-82", "36", 0x1.f189edcecf599p+203, 0x1.95e4ccb0a753fp+242, {kSingle}},
      {"0.7", "-5", "-9", 0x1.120eaa4578b1ep-7, 0x0p+0, {kSingle}},
      {"1e-5", "-100", "120", 0x0p+0, 0x1.004191b0fdfa7p+0, {kSingle}},
      // p near 0: 1 - p rounds to 1, log p is large.
      {"1e-300", "50", "-7", 0x0p+0, 0x0p+0, {"QELM0001 overflow logB=4807.510614\n", kSingle}},
      {"4.9406564584124654e-324", "3", "-2", 0x0p+0, 0x0p+0, {"QELM0001 overflow logB=1485.884412\n", kSingle}},
      {"1e-10", "1000", "3", 0x1.91c4618931a83p-73, 0x1.fffffffffffb8p-1, {kSingle}},
      // 1 - p formed in extended precision rounds to 1 exactly here (half-way
      // after the first rounding); formed in double it would be 1 - 2^-53.
      {"0x1.0000004p-54", "1000", "1", 0x1.f400007d00264p-45, 0x1.00000000000fap+0, {kSingle}},
      // p near 1: 1 - p has few digits left.
      {"0.9999999999999999", "352", "1301", 0x0p+0, 0x1.734f0c541fbe6p+44,
       {"QELM0001 overflow logB=28546.242548\n", kSingle}},
      {"0.999999999", "-60", "3", 0x0p+0, 0x0p+0,
       {"QELM0001 overflow logB=1303.773990\n", kSingle, "QELM0001 overflow logB=1243.395952\n",
        "QELM0001 overflow logB=1264.119218\n", "QELM0001 overflow logB=1284.149336\n",
        "QELM0001 overflow logB=1303.773990\n"}},
      // logB at -700 (inclusive) and one double of p beyond it.
      {"0.49996106166925919", "1010", "0", 0x1.14f2b0fb9307fp-1010, 0x1.14f2b0fb9307fp-1010, {kSingle}},
      {"0.49996106166925924", "1010", "0", 0x0p+0, 0x0p+0, {kSingle}},
      {"0.53106001257668745", "3000", "600", 0x1.14f2b0fb9a102p-1010, 0x1.14f2b0fb9a102p-1010, {kSingle}},
      {"0.53106001257668756", "3000", "600", 0x0p+0, 0x0p+0, {kSingle}},
      // logB just below and just above +700.
      {"0.99998778467591987", "0", "90", 0x1.d945df49ac15p+1009, 0x1.3fc862b2caabdp+16, {kSingle}},
      {"0.99998778467591998", "0", "90", 0x0p+0, 0x1.3fc862b2d72b3p+16, {"QELM0001 overflow logB=700.000000\n", kSingle}},
      {"0.9988217758268062", "-82", "36", 0x1.d945df4f7f4dbp+1009, 0x1.bb3e91674f05dp+797, {kSingle}},
      {"0.99882177582680631", "-82", "36", 0x0p+0, 0x1.bb3e91675e64p+797,
       {"QELM0001 overflow logB=700.000000\n", kSingle}},
      // Bad p: a message for every call.
      {"-0.5", "10", "2", 0x0p+0, 0x0p+0, {kNegative, kSingle, kNegative, kNegative, kNegative}},
      {"1.5", "3", "4", 0x0p+0, 0x0p+0, {kAbove, kSingle, kAbove, kAbove, kAbove, kAbove, kAbove}},
      {"nan", "2", "2", 0x0p+0, 0x0p+0, {kNan, kSingle, kNan, kNan, kNan}},
      // Many ordinary terms in the sum.
      {"0.37", "200", "90", 0x1.fd84f864165d2p-9, 0x1.fbb483627bc76p-1, {kSingle}},
  };
  return table;
}

Inputs inputs_of(const Row& row) { return {parse_double(row.p), parse_int32(row.n), parse_int32(row.r)}; }

std::string name_of(const Row& row) { return std::string("p=") + row.p + " n=" + row.n + " r=" + row.r; }

TEST(ReferenceTable, TheReferenceGivesTheTable) {
  if (!ref::kExtendedLongDouble) GTEST_SKIP() << "the reference evaluation needs the 80-bit long double";
  for (const Row& row : rows()) {
    SCOPED_TRACE(name_of(row));
    const Inputs in = inputs_of(row);
    ref::LoopSums sums;
    const ref::Evaluation e = ref::evaluate(sums, in.p, in.n, in.r);
    EXPECT_EQ(hex(e.single), hex(row.single));
    EXPECT_EQ(hex(e.sum), hex(row.sum));
    EXPECT_EQ(e.events, row.events);
  }
}

TEST(ReferenceTable, TolmavGivesTheSingleTermAndItsMessages) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(name_of(row));
    const Inputs in = inputs_of(row);
    EventList sink;
    EXPECT_EQ(hex(tolmav(in.p, in.n, in.r, sink)), hex(row.single));
    const auto first_line = std::find(row.events.begin(), row.events.end(), kSingle);
    EXPECT_EQ(sink.events, std::vector<std::string>(row.events.begin(), first_line));
  }
}

TEST(ReferenceTable, TheDirectEvaluationGivesTheTable) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(name_of(row));
    expect_outcome(direct(inputs_of(row)), row.single, row.sum, row.events);
  }
}

TEST(ReferenceTable, TheEngineGivesTheTable) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(name_of(row));
    expect_outcome(engine(inputs_of(row)), row.single, row.sum, row.events);
  }
}

// The exponential of logB in extended precision, rounded to double, then to
// fifteen digits: at these logB the double exponential lands on the other
// side of a fifteen-digit rounding. With n = r = 0, logB is log C as given.
TEST(ReferenceTable, TheTermIsTheExtendedExponentialRounded) {
  struct ExpCase {
    double log_b;
    double term;  // by the reference
  };
  const ExpCase cases[] = {
      {-0x1.10433ac76917cp+8, 0x1.27b79da69ed59p-393},
      {0x1.459137b9a218p+9, 0x1.4f1ea957bacap+939},
      {0x1.c584da83e3ce8p+8, 0x1.38e6289232c96p+654},
  };
  for (const ExpCase& c : cases) {
    SCOPED_TRACE(hex(c.log_b));
    if (ref::kExtendedLongDouble) {
      EXPECT_EQ(hex(ref::round15(static_cast<double>(ref::exp_ext(c.log_b)))), hex(c.term));
    }
    EventList sink;
    EXPECT_EQ(hex(binomial_from_logcomb(0.5, 0.0, 0.0, c.log_b, sink)), hex(c.term));
  }
}

// ---- Random small inputs -------------------------------------------------------

double random_p(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> kind(0, 7), digits(1, 300);
  switch (kind(random)) {
    case 0: return std::pow(10.0, -digits(random));
    case 1: return 1.0 - std::pow(10.0, -(digits(random) % 17));
    case 2: return unit(random) * 3.0 - 1.0;
    default: return unit(random);
  }
}

TEST(ReferenceRandom, DirectAndEngineAgreeWithTheReference) {
  if (!ref::kExtendedLongDouble) GTEST_SKIP() << "the reference evaluation needs the 80-bit long double";
  ref::TableSums sums(1000);
  std::mt19937_64 random(13);
  std::uniform_int_distribution<int> count(-150, 300);
  for (int k = 0; k < 1500 && !HasFailure(); ++k) {
    const Inputs in{random_p(random), count(random), count(random)};
    SCOPED_TRACE("p=" + hex(in.p) + " n=" + std::to_string(in.n) + " r=" + std::to_string(in.r));
    const ref::Evaluation want = ref::evaluate(sums, in.p, in.n, in.r);
    expect_outcome(direct(in), want);
    expect_outcome(engine(in), want);
  }
}

// ---- The edges of the +-700 window at large n --------------------------------------

// The running sums up to 2.2 * 10^6, built once for the tests below.
ref::Sums& large_sums() {
  static ref::TableSums sums(2'200'000);
  return sums;
}

double reference_log_b(double p, std::int32_t n, std::int32_t r) {
  ref::Messages ignored;
  return ref::log_b(large_sums(), p, n, r, ignored);
}

// The two neighbouring doubles p_in, p_out in (low, high) between which logB
// of (n, r) crosses level: p_in on the side where logB >= level.
std::pair<double, double> p_at_edge(std::int32_t n, std::int32_t r, double low, double high, double level) {
  const bool low_inside = reference_log_b(low, n, r) >= level;
  while (true) {
    const double mid = low + (high - low) / 2;
    if (mid == low || mid == high) break;
    if ((reference_log_b(mid, n, r) >= level) == low_inside) low = mid; else high = mid;
  }
  return low_inside ? std::make_pair(low, high) : std::make_pair(high, low);
}

// The first r in [0, mode] whose logB reaches -700: logB rises up to the mode.
std::int32_t first_r_in_window(double p, std::int32_t n) {
  std::int32_t low = 0, high = static_cast<std::int32_t>(n * p);
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    if (reference_log_b(p, n, mid) >= -700.0) high = mid; else low = mid + 1;
  }
  return low;
}

// The last r in [mode, n] whose logB reaches -700: logB falls after the mode.
std::int32_t last_r_in_window(double p, std::int32_t n) {
  std::int32_t low = static_cast<std::int32_t>(n * p), high = n;
  while (low < high) {
    const std::int32_t mid = high - (high - low) / 2;
    if (reference_log_b(p, n, mid) >= -700.0) low = mid; else high = mid - 1;
  }
  return low;
}

void expect_engine_as_reference(const Inputs& in) {
  SCOPED_TRACE("p=" + ref::format("%.17g", in.p) + " n=" + std::to_string(in.n) + " r=" + std::to_string(in.r));
  expect_outcome(engine(in), ref::evaluate(large_sums(), in.p, in.n, in.r));
}

// The terms at the window's lower and upper edges, the sum over the whole
// window, and p one double either side of an edge: a window narrowed by a
// hair loses a term, one widened by a hair is harmless, and the engine's
// bound on how far its sums drift is what decides.
TEST(ReferenceEdges, TermsAtMinus700ForNUpTo10To6) {
  if (!ref::kExtendedLongDouble) GTEST_SKIP() << "the reference evaluation needs the 80-bit long double";
  for (std::int32_t n : {10'000, 100'000, 1'000'000}) {
    for (double p : {0.3, 0.50737720938978037, 0.9}) {
      const std::int32_t first = first_r_in_window(p, n);
      const std::int32_t last = last_r_in_window(p, n);
      ASSERT_LT(first, last);
      // Each edge term alone, the sum up to each edge, the whole window.
      for (std::int32_t r : {first - 1, first, first + 1, last - 1, last, last + 1}) {
        expect_engine_as_reference({p, n, r});
      }
      // p moved to where the first term sits exactly at the edge.
      const auto [inside, outside] = p_at_edge(n, first, p * 0.999, p * 1.001, -700.0);
      expect_engine_as_reference({inside, n, first});
      expect_engine_as_reference({outside, n, first});
    }
  }
}

// logB reaching +700 at large n: r beyond n with 1 - p tiny, and r < 0 with p
// tiny, each with p one double either side of the overflow.
TEST(ReferenceEdges, TermsAtPlus700ForNUpTo10To6) {
  if (!ref::kExtendedLongDouble) GTEST_SKIP() << "the reference evaluation needs the 80-bit long double";
  for (std::int32_t n : {10'000, 100'000, 1'000'000}) {
    const std::int32_t beyond = n + n / 10;
    const auto [in_high, out_high] = p_at_edge(n, beyond, 0.5, 1.0 - 0x1p-50, 700.0);
    expect_engine_as_reference({in_high, n, beyond});
    expect_engine_as_reference({out_high, n, beyond});
    const auto [in_low, out_low] = p_at_edge(n, -3, 1e-300, 0.5, 700.0);
    expect_engine_as_reference({in_low, n, -3});
    expect_engine_as_reference({out_low, n, -3});
  }
}

// The sum leaves as soon as it exceeds 1.0, also inside a window wide enough
// (16 384 terms or more) to be evaluated in chunks on two threads. With
// 1 - p = 1/n and r beyond n, the terms past i = n stay near e^-1 for
// thousands of indices: the sum passes 1.0 about 170 terms into the window,
// in the middle of its first chunk, and any term added after that would
// show in the second line.
TEST(ReferenceEdges, TheSumStopsPastOneInsideAWideWindow) {
  if (!ref::kExtendedLongDouble) GTEST_SKIP() << "the reference evaluation needs the 80-bit long double";
  for (const Inputs& in : {Inputs{0.999999, 1'000'000, 2'000'000}, Inputs{0.9999995, 2'000'000, 2'100'000}}) {
    expect_engine_as_reference(in);
  }
}

}  // namespace
}  // namespace tolmav
