/*
 * Checks the binomial probability from the outside in: tolmav as a whole, then
 * binomial_from_logcomb with a chosen log coefficient, then the logarithm helpers logpow, logcomb
 * and log_factorial_sum. A Recorder passed as the message sink keeps the texts, so a test can pin
 * a value together with what was reported. Results are compared for equality where the exact
 * double is known or can be rebuilt from the helpers, and within a tolerance against closed forms.
 */
#include "binomial.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "fakes.h"
#include "round15.h"

namespace tolmav {
namespace {

using testing::Recorder;

struct ValueCase {
  const char* name;
  double p;
  std::int32_t n, r;
  double expected;
  // EXPECT_NEAR is for values that pass through logarithms and the exponential; 0 selects
  // EXPECT_EQ.
  double tolerance;  // 0 means exact
};

// Counts outside 0..n are not rejected: an empty factorial sum counts as 0. For n = 5, r = 6 the
// coefficient is 5!/6! = 1/6 and the powers are 0.1^6 * 0.9^-1, giving 1e-6/5.4. For n = 10, r =
// -1 it is 10!/11! = 1/11, times 0.5^-1 * 0.5^11 = 1/1024.
TEST(Tolmav, GivesTheBinomialProbability) {
  const ValueCase cases[] = {
      {"p=0 r=0 -> 1", 0.0, 5, 0, 1.0, 0},
      {"p=0 r=3 -> 0", 0.0, 5, 3, 0.0, 0},
      {"p=0 ignores n", 0.0, -7, 0, 1.0, 0},
      {"p=1 r=n -> 1", 1.0, 3, 3, 1.0, 0},
      {"p=1 r!=n -> 0", 1.0, 3, 2, 0.0, 0},
      {"0.5,10,5 -> 252/1024", 0.5, 10, 5, 252.0 / 1024.0, 1e-14},
      {"0.5,2000,0 -> below the window", 0.5, 2000, 0, 0.0, 0},
      {"r > n: 0.1,5,6 -> 0.1^6/(6*0.9)", 0.1, 5, 6, 1e-6 / 5.4, 1e-19},
      {"r < 0: 0.5,10,-1 -> 1/(11*1024)", 0.5, 10, -1, 1.0 / 11264.0, 1e-17},
      {"0.3,0,0 -> 1", 0.3, 0, 0, 1.0, 0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder messages;
    const double got = tolmav(c.p, c.n, c.r, messages);
    if (c.tolerance == 0) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_NEAR(got, c.expected, c.tolerance);
    }
    // Falling below the window is silent too: 2000 * log(0.5) is about -1386, under -700, and
    // gives plain 0.
    EXPECT_TRUE(messages.messages.empty());
  }
}

TEST(Tolmav, ResultsAreAlreadyRoundedToFifteenDigits) {
  Recorder messages;
  for (int r = 0; r <= 20; ++r) {
    const double b = tolmav(0.37, 20, r, messages);
    EXPECT_EQ(round15(b), b) << "r=" << r;
  }
}

struct MessageCase {
  const char* name;
  double p;
  std::int32_t n, r;
  std::string message;
};

// The sign is judged on the value, not on its printed form: -1e-300 is refused although six
// decimals show it as -0.000000.
TEST(Tolmav, ReportsBadProbabilitiesAndOverflow) {
  const MessageCase cases[] = {
      {"p<0", -0.5, 10, 2, "tolmav() error p < 0: p=-0.500000\n"},
      {"p>1", 1.5, 10, 2, "tolmav() error p > 1: p=1.500000\n"},
      {"NaN counts as p<0", std::nan(""), 10, 2, "tolmav() error p < 0: p=nan\n"},
      {"-inf", -INFINITY, 1, 1, "tolmav() error p < 0: p=-inf\n"},
      {"tiny negative", -1e-300, 1, 1, "tolmav() error p < 0: p=-0.000000\n"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder messages;
    EXPECT_EQ(tolmav(c.p, c.n, c.r, messages), 0.0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], c.message);
  }
}

TEST(Tolmav, HugeNegativePMessageIsNotCut) {
  Recorder messages;
  tolmav(-1e308, 1, 1, messages);
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string& text = messages.messages[0];
  const std::string prefix = "tolmav() error p < 0: p=-1";
  ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0);
  const std::size_t point = text.find('.');
  // 1e308 has 309 integer digits, so a message built in a short fixed buffer would fail here or at
  // the tail check below.
  EXPECT_EQ(point - text.find("-1"), 1u + 309u);  // sign and 309 integer digits
  EXPECT_EQ(text.substr(point), ".000000\n");
}

// With n = 0 the term is (p/q)^r / r!, and p/q is about 10^5. For r = 80 that is 10^400 / 80!,
// about 10^281.15, still inside the window.
TEST(Tolmav, OverflowNearP099999) {
  Recorder messages;
  const double big = tolmav(0.99999, 0, 80, messages);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_NEAR(std::log10(big), 281.15, 0.05);

  // For r = 100 it is 10^500 / 100!, about 10^342, so logB is near 787.5 and passes 700. The same
  // Recorder is used again, so the count of 1 below relies on the first call having added nothing.
  EXPECT_EQ(tolmav(0.99999, 0, 100, messages), 0.0);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].rfind("QELM0001 overflow logB=787.5", 0), 0u)
      << messages.messages[0];
}

// binomial_from_logcomb with n = r = 0 gives logB = log_comb exactly, which
// puts the window's edges under direct control.
TEST(BinomialFromLogcomb, WindowIsInclusiveAtPlusMinus700) {
  // The argument 0.5 has no effect on these results, since both powers have exponent 0.
  Recorder messages;
  EXPECT_EQ(binomial_from_logcomb(0.5, 0, 0, 700.0, messages),
            round15(extended::exp(700.0)));
  EXPECT_GT(binomial_from_logcomb(0.5, 0, 0, -700.0, messages), 0.0);
  EXPECT_TRUE(messages.messages.empty());

  // One double below -700 gives 0 without a message; only the upper edge reports.
  EXPECT_EQ(binomial_from_logcomb(0.5, 0, 0, std::nextafter(-700.0, -1e9), messages), 0.0);
  EXPECT_TRUE(messages.messages.empty());

  // One double above 700 already overflows, though the message still prints 700.000000 because the
  // excess is far below six decimals.
  EXPECT_EQ(binomial_from_logcomb(0.5, 0, 0, std::nextafter(700.0, 1e9), messages), 0.0);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], "QELM0001 overflow logB=700.000000\n");
}

// A zero base gives 0 in both branches; only a nonzero exponent adds a message.
TEST(Logpow, ZeroBaseBranches) {
  Recorder messages;
  EXPECT_EQ(logpow(0.0, 0.0, messages), 0.0);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(logpow(0.0, 2.5, messages), 0.0);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], "logpow(x,y) error\nx=0 y=2.500000\n");
}

TEST(Logpow, RoundsTheExtendedProduct) {
  Recorder messages;
  const double expected = round15(extended::log_times(0.5, 5.0));
  EXPECT_EQ(logpow(0.5, 5.0, messages), expected);
  EXPECT_NEAR(expected, 5 * std::log(0.5), 1e-14);
}

// logcomb is log n! - log r! - log (n - r)!, and a sum with a negative argument is 0. For (5, -3)
// the third runs to 8, leaving 5!/8! = 1/(6 * 7 * 8).
TEST(Logcomb, SumsTheThreeRunningSums) {
  EXPECT_NEAR(logcomb(10, 5), std::log(252.0), 1e-13);
  EXPECT_EQ(logcomb(10, 5), combine_log_sums(log_factorial_sum(10), log_factorial_sum(5),
                                             log_factorial_sum(5)));
  // r > n: the third sum is empty.
  EXPECT_NEAR(logcomb(5, 6), -std::log(6.0), 1e-14);
  // r < 0: the second sum is empty and the third runs to n - r.
  EXPECT_NEAR(logcomb(5, -3), -std::log(6.0 * 7.0 * 8.0), 1e-13);
  EXPECT_EQ(logcomb(0, 0), 0.0);
  EXPECT_EQ(logcomb(-4, -9), combine_log_sums(0, 0, log_factorial_sum(5)));
}

// The sum is rebuilt upwards from 1 with a rounding to double at each step, so equality holds only
// for the same order of additions.
TEST(LogFactorialSum, IsTheRoundedRunningSum) {
  double sum = 0.0;
  for (int i = 1; i <= 1000; ++i) {
    sum = extended::log_add(i, sum);
  }
  EXPECT_EQ(log_factorial_sum(1000), sum);
  EXPECT_EQ(log_factorial_sum(0), 0.0);
  EXPECT_EQ(log_factorial_sum(-5), 0.0);
}

}  // namespace
}  // namespace tolmav
