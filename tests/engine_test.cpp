#include "engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "binomial.h"
#include "calculation.h"
#include "fakes.h"
#include "log_sums.h"
#include "round15.h"
#include "text.h"
#include "watchdog.h"

namespace tolmav {
namespace {

using testing::Recorder;

// ---- The running sum -------------------------------------------------------


TEST(AdvanceLogSum, MatchesThePlainSumFromOne) {
  std::vector<double> fast(200'000);
  advance_log_sum(0.0, 1, static_cast<std::int64_t>(fast.size()), fast.data());
  double sum = 0.0;
  for (std::size_t k = 0; k < fast.size(); ++k) {
    sum = log_sum_step(sum, static_cast<double>(k + 1));
    ASSERT_EQ(fast[k], sum) << "at i = " << k + 1;
  }
}

// Far out the sums are large and the shortcut nearly always taken; start from
// the log-factorial there and compare stretches step by step.
TEST(AdvanceLogSum, MatchesThePlainSumFarOut) {
  for (std::int64_t first : {std::int64_t{1} << 20, std::int64_t{1} << 26, std::int64_t{2147483000},
                             std::int64_t{4294967000}}) {
    SCOPED_TRACE(first);
    const double start = static_cast<double>(smooth_log_factorial(static_cast<long double>(first - 1)));
    std::vector<double> fast(100'000);
    advance_log_sum(start, first, static_cast<std::int64_t>(fast.size()), fast.data());
    double sum = start;
    for (std::size_t k = 0; k < fast.size(); ++k) {
      sum = log_sum_step(sum, static_cast<double>(first + static_cast<std::int64_t>(k)));
      ASSERT_EQ(fast[k], sum) << "at i = " << first + static_cast<std::int64_t>(k);
    }
  }
}

// The shortcut assumes the double log of an integer is within two units in
// its last place of the extended one; check the premise on this platform.
TEST(AdvanceLogSum, DoubleLogIsWithinTheAssumedMargin) {
  std::mt19937_64 random(3);
  std::uniform_int_distribution<std::int64_t> index(2, (std::int64_t{1} << 32) + 4096);
  for (int k = 0; k < 1'000'000; ++k) {
    const std::int64_t i = (k < 100'000) ? k + 2 : index(random);
    const double a = std::log(static_cast<double>(i));
    const long double extended = std::log(static_cast<long double>(i));
    ASSERT_LT(std::fabs(a - extended), a * 0x1p-51) << i;
  }
}

TEST(LogSumTable, ReplaysAnyIndexAndBlock) {
  LogSumTable table;
  ASSERT_TRUE(table.build(300'000, nullptr));
  for (std::int64_t x : {-3, 0, 1, 2, 4095, 4096, 4097, 123'457, 300'000}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(table.at(x), log_factorial_sum(x));
  }
  LogSumReader reader(table);
  for (std::int64_t x = 20'000; x >= 5'000; x -= 7) {  // downwards, across blocks
    ASSERT_EQ(reader.at(x), table.at(x)) << x;
  }
}

TEST(LogSumTable, DriftBoundsTheDistanceToTheLogFactorial) {
  LogSumTable table;
  ASSERT_TRUE(table.build(3'000'000, nullptr));
  EXPECT_LT(table.drift(), 1.0);
  LogSumReader reader(table);
  for (std::int64_t x = 1; x <= 3'000'000; x += 997) {
    ASSERT_LE(std::fabs(reader.at(x) - smooth_log_factorial(static_cast<long double>(x))), table.drift()) << x;
  }
}

TEST(LogSumTable, StopsWhenAsked) {
  LogSumTable table;
  std::vector<std::int64_t> asked;
  EXPECT_FALSE(table.build(10'000'000, [&](std::int64_t x) { asked.push_back(x); return false; }));
  EXPECT_TRUE(table.extend(20'000'000, [&](std::int64_t x) { asked.push_back(x); return true; }));
  EXPECT_TRUE(table.extend(5'000'000, [&](std::int64_t x) { asked.push_back(x); return false; }));
  EXPECT_EQ(asked, (std::vector<std::int64_t>{10'000'000, 20'000'000}));
}

// The parallel window adds the terms without add_term's second round15,
// relying on round15 leaving its own normal results unchanged.
TEST(Round15OnItsOwnResults, LeavesThemUnchanged) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> exponent(-304.0, 304.0), unit(1.0, 10.0);
  auto check = [](double x) {
    const double once = round15(x);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(round15(once)), std::bit_cast<std::uint64_t>(once)) << std::hexfloat << x;
  };
  for (int k = 0; k < 300'000; ++k) check(unit(random) * std::pow(10.0, std::floor(exponent(random))));
  for (int e = -304; e <= 303; ++e) {  // next to powers of ten and to 9.99...
    const double power = std::pow(10.0, e);
    for (double x : {power, std::nextafter(power, 0.0), 9.999999999999995 * power, 9.99999999999999 * power}) {
      check(x);
      check(std::nextafter(x, HUGE_VAL));
    }
  }
}

// ---- The engine against the direct evaluation --------------------------------

struct Inputs3 {
  std::string p, n, r;
};

// Both lines and the messages, and beneath them the two numbers to the bit.
void expect_same_as_direct(const Inputs3& in) {
  SCOPED_TRACE("p=" + in.p + " n=" + in.n + " r=" + in.r);
  Recorder direct(in.p, in.n, in.r), fast(in.p, in.n, in.r);
  calculate_direct(direct, direct);
  EXPECT_TRUE(calculate(fast, fast));
  EXPECT_EQ(fast.events, direct.events);

  const Inputs numbers = read_inputs(direct);
  Recorder ignored;
  double direct_single = -1.0, fast_single = -2.0;
  const double direct_sum = evaluate_direct(numbers, ignored, [&](double b) { direct_single = b; });
  const std::optional<double> fast_sum = evaluate(numbers, ignored, nullptr, [&](double b) { fast_single = b; });
  ASSERT_TRUE(fast_sum.has_value());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(fast_single), std::bit_cast<std::uint64_t>(direct_single));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*fast_sum), std::bit_cast<std::uint64_t>(direct_sum));
}

TEST(EngineAgainstDirect, GivenCases) {
  const Inputs3 cases[] = {
      {"", "", ""},           {"0.5", "10", "5"},       {"0.5", "10", "-1"},
      {"0.1", "5", "10"},     {"0.99999", "0", "80"},   {"0.99999", "0", "100"},
      {"-0.5", "10", "2"},    {"1.5", "3", "4"},        {"nan", "2", "2"},
      {"0", "5", "3"},        {"1", "3", "5"},          {"1", "-3", "5"},
      {"1e-300", "50", "-7"}, {"0.999999999", "-60", "40"}, {"0.5", "2000", "0"},
      {"0.5", "2000", "2000"}, {"1e-5", "-100", "120"}, {"0.7", "-5", "-9"},
  };
  for (const Inputs3& c : cases) expect_same_as_direct(c);
}

std::string random_p(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> kind(0, 9), digits(1, 300);
  char text[64];
  switch (kind(random)) {
    case 0: std::snprintf(text, sizeof text, "%.17g", std::pow(10.0, -digits(random))); break;
    case 1: std::snprintf(text, sizeof text, "%.17g", 1.0 - std::pow(10.0, -digits(random) % 17)); break;
    case 2: std::snprintf(text, sizeof text, "%.17g", unit(random) * 3.0 - 1.0); break;
    case 3: return (unit(random) < 0.5) ? "0" : "1";
    case 4: return "0.99999";
    default: std::snprintf(text, sizeof text, "%.17g", unit(random));
  }
  return text;
}

TEST(EngineAgainstDirect, RandomSmallInputs) {
  std::mt19937_64 random(4);
  std::uniform_int_distribution<int> count(-120, 250);
  for (int k = 0; k < 3000; ++k) {
    expect_same_as_direct({random_p(random), std::to_string(count(random)), std::to_string(count(random))});
    if (HasFailure()) break;
  }
}

// Inputs too large for the direct evaluation in a test; their numbers were
// taken once from evaluate_direct (minutes of running each).
struct Recorded {
  const char* p;
  const char* n;
  const char* r;
  double single;
  double sum;
  const char* messages;  // all messages, joined
};

// The engine gives the recorded numbers to the bit and the recorded messages.
void expect_recorded(const Recorded& c) {
  SCOPED_TRACE(std::string("p=") + c.p + " n=" + c.n + " r=" + c.r);
  Recorder messages;
  double single = -1.0;
  const Inputs in{parse_double(c.p), parse_int32(c.n), parse_int32(c.r)};
  const std::optional<double> sum = evaluate(in, messages, nullptr, [&](double b) { single = b; });
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(single), std::bit_cast<std::uint64_t>(c.single));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*sum), std::bit_cast<std::uint64_t>(c.sum));
  std::string joined;
  for (const std::string& m : messages.messages) joined += m;
  EXPECT_EQ(joined, c.messages);
}

TEST(EngineAgainstDirect, LargeInputsMatchRecordedDirectResults) {
  const Recorded cases[] = {
      {"1e-5", "1000000", "30", 0x1.6f7d3ebdfda81p-23, 0x1.fffffd55db996p-1, ""},
      {"0.5", "40000", "20000", 0x1.0572fd5f3fa6p-8, 0x1.010572fa9b153p-1, ""},
      {"1e-7", "100000000", "30", 0x1.6f8e8282b72ccp-23, 0x1.000003d897f1ep+0, ""},
      {"1e-300", "100000000", "-5", 0.0, 0.0, "QELM0001 overflow logB=3361.774236\n"},
  };
  for (const Recorded& c : cases) expect_recorded(c);
}

// Inputs whose windows go through the two-thread evaluation and the cut past
// the peak, and sums over every method of the walker, up to the longest pass.
// Their numbers were taken once from the engine as it stood before the
// walker (commit c68d869: the step chain over every index, checked against
// the direct evaluation on the inputs above), at 10 s to 2 min each.
TEST(EngineAgainstDirect, LargeInputsMatchTheStepByStepEngine) {
  const Recorded cases[] = {
      {"0.5", "200000", "200000", 0x0p+0, 0x1.000000002f1b5p+0, ""},
      {"0.5", "300000", "150000", 0x1.7ddf7dc420fddp-10, 0x1.005f76d69928dp-1, ""},
      {"0.3", "3000000", "3000000", 0x0p+0, 0x1.ffffd3deeffe3p-1, ""},
      {"0.7", "5000000", "4000000", 0x0p+0, 0x1.ffffb258fb617p-1, ""},
      {"0.5", "2147483647", "2147483647", 0x0p+0, 0x1.e1a504daf425ap-1, ""},
      {"0.25", "67108864", "16777216", 0x1.d7b402e9f04dap-14, 0x1.00063c003a8d7p-1, ""},
      {"0.9", "123456789", "111111111", 0x1.f5fb5aa4f588cp-14, 0x1.001363de684a7p-1, ""},
      {"1e-300", "2147483647", "-2147483648", 0x0p+0, 0x0p+0, "QELM0001 overflow logB=1436455400463.461182\n"},
      {"0.6", "50000", "100000000", 0x0p+0, 0x1.ffffffe938f58p-1, ""},
      {"0.999", "30000000", "29990000", 0x0p+0, 0x1.fffff9d87a8cep-1, ""},
  };
  for (const Recorded& c : cases) expect_recorded(c);
}

// ---- The two-thread pass --------------------------------------------------------

// The chunks of a window cover it exactly: in order, each starting where the
// one before ended, none empty or longer than kSize, the last ending at the
// window's end. A chunk a term short or long would drop or add a term.
TEST(WindowChunks, CoverTheWindowExactlyInOrder) {
  constexpr std::int64_t size = WindowChunks::kSize;
  const std::pair<std::int64_t, std::int64_t> windows[] = {
      {0, 0}, {5, 5}, {0, size - 1}, {0, size}, {1, size}, {0, 2 * size - 1}, {0, 2 * size}, {-7, 3 * size + 11},
      {1'000'000'000, 1'000'016'384}, {1'073'741'823 - 600'000, 1'073'741'823 + 600'000}, {0, 2'147'483'647}};
  for (const auto& [first, second] : windows) {
    SCOPED_TRACE(std::to_string(first) + " .. " + std::to_string(second));
    const WindowChunks chunks{first, second};
    std::int64_t next = first;
    for (std::int64_t k = 0; k < chunks.count(); ++k) {
      ASSERT_EQ(chunks.first_of(k), next) << "chunk " << k;
      ASSERT_GE(chunks.size_of(k), 1) << "chunk " << k;
      ASSERT_LE(chunks.size_of(k), size) << "chunk " << k;
      if (k + 1 < chunks.count()) {
        ASSERT_EQ(chunks.size_of(k), size) << "chunk " << k;
      }
      next += chunks.size_of(k);
    }
    EXPECT_EQ(next, second + 1);
  }
}

// A view that moves a watchdog on as the lines come, so that a run that
// hangs fails naming its input and the line it was waiting for.
class WatchedView : public Recorder {
 public:
  WatchedView(const Inputs3& in, test::Watchdog& dog) : Recorder(in.p, in.n, in.r), dog_(dog), name_(describe(in)) {
    dog_.at(name_ + ": the first line");
  }
  void set_single_line(const std::string& text) override {
    Recorder::set_single_line(text);
    dog_.at(name_ + ": the second line, after the first");
  }
  static std::string describe(const Inputs3& in) { return std::string("p=") + in.p + " n=" + in.n + " r=" + in.r; }

 private:
  test::Watchdog& dog_;
  std::string name_;
};

// Wide windows take the two-thread pass and keep it to the end: a fallback
// to the term-by-term loop would give the same digits much more slowly, so
// only this count shows it. Each input runs several times (a fault in the
// hand-over between the threads may hang one run in a few), under a
// watchdog that names the input and the line a hung run waits for.
TEST(EnginePass, WideWindowsTakeTheTwoThreadPassWithoutFallback) {
  struct Case {
    Inputs3 in;
    int runs;
  };
  const Case cases[] = {
      {{"0.5", "2147483647", "2147483647"}, 2}, {{"0.3", "1000000000", "300000000"}, 8},
      {{"0.5", "174713330", "87454253"}, 8},    {{"0.25", "67108864", "16777216"}, 2},
      {{"0.9", "123456789", "111111111"}, 2},  {{"0.5", "1000000", "500000"}, 8},
      {{"0.3", "2147483646", "2147483647"}, 2},
  };
  test::Watchdog dog("EnginePass.WideWindowsTakeTheTwoThreadPassWithoutFallback", std::chrono::seconds(60));
  for (const Case& c : cases) {
    SCOPED_TRACE(WatchedView::describe(c.in));
    for (int run = 0; run < c.runs; ++run) {
      reset_pass_counts();
      WatchedView view(c.in, dog);
      ASSERT_TRUE(calculate(view, view));
      const PassCounts counts = pass_counts();
      EXPECT_EQ(counts.parallel_windows, 1u);
      ASSERT_EQ(counts.fallbacks, 0u) << "run " << run;
    }
  }
}

// ---- Stopping ----------------------------------------------------------------

class StopAfter : public RunControl {
 public:
  explicit StopAfter(int calls) : left_(calls) {}
  bool keep_going(double fraction) override {
    EXPECT_GE(fraction, 0.0);
    EXPECT_LE(fraction, 1.0);
    return --left_ > 0;
  }

 private:
  int left_;
};

// log C(n, 0) is exactly 0.0 whatever the running sums are, so a run whose
// only term that matters is i = 0 needs no pass over n: it finishes within a
// few progress calls even for the largest n.
TEST(EngineShortcut, NoPassWhenOnlyIEqualZeroMatters) {
  Recorder view("1e-300", "2147483647", "0");
  StopAfter control(3);
  ASSERT_TRUE(calculate(view, view, &control));
  EXPECT_EQ(view.single, "Ｂ(p,n,r)=1.000000\n");
  EXPECT_EQ(view.cumulative, "ΣＢ(r<=0)=1.000000\n");
}

// A stop asked for while the terms are being summed (after the first line is
// written) ends the run there: the term loop asks the control too.
TEST(EngineStop, StopsWhileSummingTheTerms) {
  class StopAfterFirstLine : public RunControl {
   public:
    bool keep_going(double) override {
      if (first_line_written) ++calls_after;
      return !first_line_written;
    }
    bool first_line_written = false;
    int calls_after = 0;
  };
  // A window of a few thousand terms, summed on the calling thread, and one
  // of hundreds of thousands, evaluated on two.
  for (const Inputs& in : {Inputs{0.5, 10'000, 5'000}, Inputs{0.5, 1'000'000, 500'000}}) {
    SCOPED_TRACE(in.n);
    StopAfterFirstLine control;
    Recorder messages;
    const std::optional<double> sum =
        evaluate(in, messages, &control, [&](double) { control.first_line_written = true; });
    EXPECT_FALSE(sum.has_value());
    EXPECT_EQ(control.calls_after, 1);
  }
}

// Records, in order, each message, each progress call and the moment the
// single term is known; says stop after a number of progress calls.
class OrderRecorder : public RunControl, public MessageSink {
 public:
  explicit OrderRecorder(int calls) : left_(calls) {}
  bool keep_going(double) override {
    events.push_back("progress");
    return --left_ > 0;
  }
  void ShowMessage(const std::string&) override { events.push_back("message"); }
  std::vector<std::string> events;

 private:
  int left_;
};

// The single term is passed on before any work that only the cumulative sum
// needs: at once when it needs no running sums (log C exactly 0 at r = 0 or
// r = n, logB surely below -700, p outside (0, 1)); otherwise right after the
// part of the pass it needs, before the terms of the sum. Progress calls that
// follow a message are the control's chance to stop a storm, not work.
TEST(EngineOrder, SingleTermBeforeTheWorkOnlyTheSumNeeds) {
  struct Case {
    const char* name;
    Inputs in;
    bool needs_sums;
  };
  const Case cases[] = {
      {"r = n, logB far below -700 -> single first", {0.5, 2147483647, 2147483647}, false},
      {"r = 0 with a long window -> single first", {0.999, 2000000000, 0}, false},
      {"logB surely below -700 -> single first", {0.5, 2000000000, 3}, false},
      {"p outside (0, 1) -> single after its message", {1.5, 100, 2147483647}, false},
      {"single needs the sums -> before the terms", {0.5, 40000000, 20000000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRecorder order(c.needs_sums ? 1'000'000 : 40);
    const std::optional<double> sum =
        evaluate(c.in, order, &order, [&](double) { order.events.push_back("single"); });
    const auto single = std::find(order.events.begin(), order.events.end(), "single");
    ASSERT_NE(single, order.events.end());
    if (!c.needs_sums) {
      for (auto e = order.events.begin(); e != single; ++e) {
        EXPECT_TRUE(*e == "message" || (e != order.events.begin() && e[-1] == "message"))
            << "event " << (e - order.events.begin()) << " before the single term: " << *e;
      }
    } else {
      ASSERT_TRUE(sum.has_value());
      // The window of terms comes after it and reports its progress.
      EXPECT_NE(single + 1, order.events.end());
    }
  }
}

TEST(EngineStop, LeavesTheCumulativeLineUnwritten) {
  const Inputs3 cases[] = {
      {"0.5", "2147483647", "2147483647"},  // the widest window
      {"-0.5", "10", "2147483647"},         // a message for every term
  };
  for (const Inputs3& c : cases) {
    Recorder view(c.p, c.n, c.r);
    StopAfter control(5);
    EXPECT_FALSE(calculate(view, view, &control));
    EXPECT_TRUE(view.cumulative.empty());
  }
}

}  // namespace
}  // namespace tolmav
