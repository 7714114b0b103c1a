// The exact probabilities against values worked out here by other means:
// exact rational arithmetic on the binary value of p for small n, and closed
// forms or short sums in long double for n = 2^31 - 1.
#include "exact.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include "calculation.h"
#include "designed_lines.h"
#include "text.h"

namespace tolmav {
namespace {

using Rational = boost::multiprecision::cpp_rational;
using Integer = boost::multiprecision::cpp_int;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// num / den (in [0, 1]) as "%lf" would print it if it were exactly
// representable: rounded to six decimals, a tie going to the even last digit.
std::string six_decimals(const Integer& num, const Integer& den) {
  const Integer scaled = num * 1000000;
  Integer k = scaled / den;
  const Integer twice_rest = (scaled - k * den) * 2;
  if (twice_rest > den || (twice_rest == den && k % 2 != 0)) k += 1;
  const auto millionths = k.convert_to<long long>();
  return cformat("%lld.%06lld", millionths / 1000000, millionths % 1000000);
}

// The same for a long double known to about 1e-12, refusing values too close
// to a half-way point to be decided from it.
std::string six_decimals_of_estimate(long double v) {
  const long double scaled = v * 1e6L;
  const long double distance = std::fabs(scaled - std::floor(scaled) - 0.5L);
  EXPECT_GT(distance, 1e-4L) << "reference " << static_cast<double>(v) << " is too close to a half-way point";
  return cformat("%.6Lf", v);
}

std::string printed(double x) { return cformat("%lf", x); }

// Every r from -2 to n + 2 for one p and n, against exact fractions: with
// p = A / D exactly (the double's own binary value), P(X = i) is
// C(n, i) A^i (D - A)^(n - i) / D^n.
void expect_exact_for_all_r(double p, int n) {
  const Rational exact_p(p);
  const Integer a = numerator(exact_p);
  const Integer d = denominator(exact_p);
  const Integer denominator_n = pow(d, static_cast<unsigned>(n));
  std::vector<Integer> terms;
  Integer choose = 1;
  for (int i = 0; i <= n; ++i) {
    if (i > 0) choose = choose * (n - i + 1) / i;
    terms.push_back(choose * pow(a, static_cast<unsigned>(i)) * pow(d - a, static_cast<unsigned>(n - i)));
  }
  Integer sum = 0;
  for (int r = -2; r <= n + 2; ++r) {
    const bool inside = r >= 0 && r <= n;
    const Integer single = inside ? terms[static_cast<std::size_t>(r)] : Integer(0);
    sum += single;
    const Integer cumulative = r >= n ? denominator_n : sum;
    const ExactProbabilities got = exact_probabilities(p, n, r);
    SCOPED_TRACE(cformat("p=%a n=%d r=%d", p, n, r));
    EXPECT_EQ(printed(got.single), six_decimals(single, denominator_n));
    EXPECT_EQ(printed(got.cumulative), six_decimals(cumulative, denominator_n));
    EXPECT_TRUE(got.settled);
  }
}

TEST(ExactSmallN, MatchesExactFractionsForChosenP) {
  // Decimal p are taken as their binary doubles (0.1 is not 1/10); the list
  // has halves and quarters whose sums fall exactly on half-way points,
  // p near 0 and 1, and the smallest subnormal.
  const double ps[] = {0.0, 1.0, 0.5, 0.25, 0.75, 0.1, 0.37, 0.999, 1e-5,
                       0x1.fffffffffffffp-1, 0x1p-1074, 0.9125970396844663};
  for (double p : ps) {
    for (int n = 0; n <= 40; ++n) expect_exact_for_all_r(p, n);
  }
}

TEST(ExactSmallN, MatchesExactFractionsForRandomP) {
  std::mt19937_64 random(20261214);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int k = 0; k < 100; ++k) {
    const double p = k % 3 == 0 ? std::exp(-40.0 * uniform(random)) : uniform(random);
    const int n = static_cast<int>(random() % 81);
    expect_exact_for_all_r(p, n);
  }
}

TEST(ExactSmallN, MatchesExactFractionsForHundredsOfTrials) {
  for (double p : {0.5, 0.37, 0.01}) expect_exact_for_all_r(p, 300);
  expect_exact_for_all_r(0.5, 1000);
}

TEST(ExactHalfWay, ExactTiesRoundToEvenAsPrintfDoes) {
  // p = 0.5, n = 7: P(X <= 0) = 1/128 and P(X <= 2) = 29/128 lie exactly
  // half-way between two six-decimal values; "%lf" of the exact double
  // keeps the even digit.
  ASSERT_EQ(printed(1.0 / 128), "0.007812");
  ASSERT_EQ(printed(29.0 / 128), "0.226562");
  ASSERT_EQ(printed(3.0 / 128), "0.023438");
  EXPECT_EQ(printed(exact_probabilities(0.5, 7, 0).cumulative), "0.007812");
  EXPECT_EQ(printed(exact_probabilities(0.5, 7, 2).cumulative), "0.226562");
  EXPECT_EQ(printed(exact_probabilities(0.5, 7, 0).single), "0.007812");
  // One trial: P(X = 1) = p and P(X <= 0) = 1 - p, both 3/128 here.
  EXPECT_EQ(printed(exact_probabilities(3.0 / 128, 1, 1).single), "0.023438");
  EXPECT_EQ(printed(exact_probabilities(125.0 / 128, 1, 0).cumulative), "0.023438");
}

// n = 2^31 - 1 = 2m + 1 with p = 0.5: the distribution is symmetric about
// m + 1/2, so P(X <= m) = 1/2 exactly.
TEST(ExactHugeN, HalfAtTheLimit) {
  const std::int32_t m = (kMax - 1) / 2;
  // r = 0 and r = n: single terms of 2^-n, far below 0.0000005.
  const ExactProbabilities none = exact_probabilities(0.5, kMax, 0);
  EXPECT_EQ(printed(none.single), "0.000000");
  EXPECT_EQ(printed(none.cumulative), "0.000000");
  const ExactProbabilities all = exact_probabilities(0.5, kMax, kMax);
  EXPECT_EQ(printed(all.single), "0.000000");
  EXPECT_EQ(printed(all.cumulative), "1.000000");
  // P(X = m) = P(X = m + 1) = C(2m+1, m) / 2^(2m+1) = C(2m, m) / 4^m * (2m+1) / (2m+2),
  // with C(2m, m) / 4^m = (1 - 1/(8m) + 1/(128m^2) - ...) / sqrt(pi m).
  const long double mm = m;
  const long double central = (1.0L - 1.0L / (8 * mm) + 1.0L / (128 * mm * mm)) /
                              std::sqrt(3.14159265358979323846264338327950288L * mm);
  const long double mode_term = central * (2 * mm + 1) / (2 * mm + 2);
  const ExactProbabilities lower = exact_probabilities(0.5, kMax, m);
  EXPECT_EQ(printed(lower.single), six_decimals_of_estimate(mode_term));
  EXPECT_EQ(printed(lower.cumulative), "0.500000");
  const ExactProbabilities upper = exact_probabilities(0.5, kMax, m + 1);
  EXPECT_EQ(printed(upper.single), six_decimals_of_estimate(mode_term));
  EXPECT_EQ(printed(upper.cumulative), six_decimals_of_estimate(0.5L + mode_term));
}

// Away from the centre, still p = 0.5: the normal law with the half-step
// correction. By symmetry its 1/sqrt(n) error term vanishes; what is left is
// of order 1/n, about 1e-10 here.
TEST(ExactHugeN, SymmetricSumsFollowTheNormalLaw) {
  const long double n = kMax;
  const long double sigma = std::sqrt(n) / 2;
  for (std::int32_t offset : {1000, 10000, 23170, 40000, 70000, -30000}) {
    const std::int32_t r = (kMax - 1) / 2 + offset;
    const long double z = (static_cast<long double>(r) + 0.5L - n / 2) / sigma;
    const long double normal = 0.5L * std::erfc(-z / std::sqrt(2.0L));
    SCOPED_TRACE(r);
    EXPECT_EQ(printed(exact_probabilities(0.5, kMax, r).cumulative), six_decimals_of_estimate(normal));
  }
}

// P(X = i) = C(n, i) p^i (1 - p)^(n - i) for small i, each factor in long
// double: C(n, i) as a product, (1 - p)^(n - i) as exp((n - i) log1p(-p)).
long double small_count_term(long double n, int i, long double p, long double log_q) {
  long double choose = 1;
  for (int j = 0; j < i; ++j) choose = choose * (n - j) / (j + 1);
  return choose * std::pow(p, static_cast<long double>(i)) * std::exp((n - i) * log_q);
}

TEST(ExactHugeN, TinyPIsNearlyPoisson) {
  // n p = 2.147...: the terms around the mode (r = 2) have six meaningful
  // digits.
  const double p = 1e-9;
  const long double log_q = std::log1p(-static_cast<long double>(p));
  long double sum = 0;
  for (int r = 0; r <= 8; ++r) {
    const long double term = small_count_term(kMax, r, p, log_q);
    sum += term;
    SCOPED_TRACE(r);
    const ExactProbabilities got = exact_probabilities(p, kMax, r);
    EXPECT_EQ(printed(got.single), six_decimals_of_estimate(term));
    EXPECT_EQ(printed(got.cumulative), six_decimals_of_estimate(sum));
    EXPECT_TRUE(got.settled);
  }
}

TEST(ExactHugeN, TinyPWhereOneMinusPIsNoDouble) {
  // p about 2.2e-16, so 1 - p rounded to a double would be off by up to a
  // relative 1e-16, and (1 - p)^n by up to 2e-7: enough to cross the half-way
  // point 0.9999995 that P(X = 0) is placed 3e-8 away from, on either side.
  for (long double target : {0.99999953L, 0.99999947L, 0.99999853L, 0.99999847L}) {
    const double p = static_cast<double>(-std::log(target) / kMax);
    const long double none = std::exp(kMax * std::log1p(-static_cast<long double>(p)));
    SCOPED_TRACE(static_cast<double>(target));
    const ExactProbabilities got = exact_probabilities(p, kMax, 0);
    EXPECT_EQ(printed(got.single), six_decimals_of_estimate(none));
    EXPECT_EQ(printed(got.cumulative), six_decimals_of_estimate(none));
  }
}

TEST(ExactHugeN, PNearOneMirrorsTinyP) {
  // p = 1 - 2^-30 exactly, so 1 - p = 2^-30 and n (1 - p) is about 2: the
  // count of failures k = n - r is nearly Poisson.
  const double p = 1.0 - 0x1p-30;
  const long double q = 0x1p-30L;
  const long double log_p = std::log1p(-q);
  long double failures_up_to = 0;  // P(n - X <= k)
  for (int k = 0; k <= 8; ++k) {
    const long double term = small_count_term(kMax, k, q, log_p);
    const std::int32_t r = kMax - k;
    SCOPED_TRACE(k);
    const ExactProbabilities got = exact_probabilities(p, kMax, r);
    EXPECT_EQ(printed(got.single), six_decimals_of_estimate(term));
    // P(X <= n - k) = 1 - P(n - X <= k - 1)
    EXPECT_EQ(printed(got.cumulative), six_decimals_of_estimate(1.0L - failures_up_to));
    failures_up_to += term;
  }
  // The largest double below 1: p^n = exp(n log1p(-2^-53)) = 1 - 2.4e-7.
  const ExactProbabilities all = exact_probabilities(0x1.fffffffffffffp-1, kMax, kMax);
  EXPECT_EQ(printed(all.single), "1.000000");
  EXPECT_EQ(printed(all.cumulative), "1.000000");
}

TEST(ExactHugeN, ModeTermFromStirling) {
  // log C(n, r) from the Stirling series of log x!, for p = 0.3 at the mode.
  auto log_factorial = [](long double x) {
    return (x + 0.5L) * std::log(x) - x + 0.918938533204672741780329736405617639L + 1 / (12 * x) -
           1 / (360 * x * x * x);
  };
  const double p = 0.3;
  const long double n = kMax;
  const auto r = static_cast<std::int32_t>(std::floor((n + 1) * static_cast<long double>(p)));
  const long double rr = r;
  const long double log_term = log_factorial(n) - log_factorial(rr) - log_factorial(n - rr) +
                               rr * std::log(static_cast<long double>(p)) +
                               (n - rr) * std::log1p(-static_cast<long double>(p));
  EXPECT_EQ(printed(exact_probabilities(p, kMax, r).single), six_decimals_of_estimate(std::exp(log_term)));
}

TEST(ExactEdges, CountsOutsideZeroToN) {
  struct Row {
    double p;
    std::int32_t n, r;
    double single, cumulative;
  };
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  for (const Row& row : {Row{0.3, 10, -1, 0, 0}, Row{0.3, 10, kMin, 0, 0}, Row{0.3, 10, 11, 0, 1},
                         Row{0.3, 10, kMax, 0, 1}, Row{0.3, 0, 0, 1, 1}, Row{0.3, 0, 5, 0, 1},
                         Row{0.0, kMax, 0, 1, 1}, Row{0.0, kMax, 1, 0, 1}, Row{1.0, kMax, kMax - 1, 0, 0},
                         Row{1.0, kMax, kMax, 1, 1}, Row{0.5, kMax, kMin, 0, 0}}) {
    SCOPED_TRACE(cformat("p=%g n=%d r=%d", row.p, row.n, row.r));
    const ExactProbabilities got = exact_probabilities(row.p, row.n, row.r);
    EXPECT_EQ(got.single, row.single);
    EXPECT_EQ(got.cumulative, row.cumulative);
    EXPECT_TRUE(got.settled);
  }
}

TEST(ExactInputProblem, NamesTheFirstBadValue) {
  struct Row {
    double p;
    std::int32_t n;
    const char* expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Row& row : {Row{0.5, 10, ""}, Row{0.0, 0, ""}, Row{1.0, kMax, ""},
                         Row{1.5, 10, "needs 0 <= p <= 1: p=1.5"},
                         Row{-0.5, 10, "needs 0 <= p <= 1: p=-0.5"},
                         Row{-1e-300, 10, "needs 0 <= p <= 1: p=-1e-300"},
                         Row{0x1.0000000000001p0, 10, "needs 0 <= p <= 1: p=1.0000000000000002"},
                         Row{nan, 10, "needs 0 <= p <= 1: p=nan"},
                         Row{inf, 10, "needs 0 <= p <= 1: p=inf"},
                         Row{0.5, -1, "needs n >= 0: n=-1"},
                         Row{0.5, std::numeric_limits<std::int32_t>::min(), "needs n >= 0: n=-2147483648"},
                         Row{2.0, -1, "needs 0 <= p <= 1: p=2"}}) {
    EXPECT_EQ(exact_input_problem(row.p, row.n), row.expected);
  }
}

}  // namespace
}  // namespace tolmav

// The form's lines beside the truth, with the lines as the calculation
// formats them. The true values are worked out by hand: C(10,5)/2^10 =
// 0.24609375 and 638/2^10 = 0.623046875 print as 0.246094 and 0.623047;
// beyond n every term is 0 and the sum is 1.
namespace tolmav {
namespace {

TEST(LinesAgainstTruth, MarksOnlyTheLinesWhoseNumberIsNotTheTruth) {
  struct Case {
    double p;
    std::int32_t n, r;
    std::string single, cumulative;
    const char* single_truth;
    bool single_differs;
    const char* cumulative_truth;
    bool cumulative_differs;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.5, 10, 5, single_line(0.246094), cumulative_line(5, 0.623047), "0.246094", false, "0.623047", false},
      {0.5, 10, 5, single_line(0.246093), cumulative_line(5, 0.623048), "0.246094", true, "0.623047", true},
      // The designed sum past n carries the term it adds there.
      {0.5, 10, 11, single_line(0.000089), cumulative_line(11, 1.000089), "0.000000", true, "1.000000", true},
      // The drift at the largest n: the sum prints 0.940712, the truth is 1.
      {0.5, 2147483647, 2147483647, single_line(0.0), cumulative_line(2147483647, 0.940712), "0.000000", false,
       "1.000000", true},
      // -0.000000 is the same number as 0.000000.
      {0.5, 10, -1, single_line(-0.0), cumulative_line(-1, -0.0), "0.000000", false, "0.000000", false},
      {0.5, 10, 5, single_line(nan), cumulative_line(5, nan), "0.246094", true, "0.623047", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.single + c.cumulative);
    const LinesAgainstTruth lines = lines_against_truth(c.p, c.n, c.r, c.single, c.cumulative);
    EXPECT_TRUE(lines.settled);
    ASSERT_TRUE(lines.single.compared);
    ASSERT_TRUE(lines.cumulative.compared);
    EXPECT_EQ(lines.single.truth, c.single_truth);
    EXPECT_EQ(lines.single.differs, c.single_differs);
    EXPECT_EQ(lines.cumulative.truth, c.cumulative_truth);
    EXPECT_EQ(lines.cumulative.differs, c.cumulative_differs);
  }
}

TEST(LinesAgainstTruth, ComparesNothingWithoutANumberOrADistribution) {
  // No number after '=' in a line: that line alone is left out.
  LinesAgainstTruth lines = lines_against_truth(0.5, 10, 5, single_line(0.246094), "");
  EXPECT_TRUE(lines.single.compared);
  EXPECT_FALSE(lines.cumulative.compared);
  lines = lines_against_truth(0.5, 10, 5, "Ｂ(p,n,r)=", "ΣＢ(r<=5)=0.623047 x");
  EXPECT_FALSE(lines.single.compared);
  EXPECT_FALSE(lines.cumulative.compared);
  // p or n outside a distribution: nothing, whatever the lines show.
  for (const auto& [p, n] : {std::pair{1.5, 10}, std::pair{-0.5, 10}, std::pair{0.5, -3}}) {
    lines = lines_against_truth(p, n, 2, single_line(4.0), cumulative_line(2, 8.0));
    EXPECT_FALSE(lines.single.compared) << p << " " << n;
    EXPECT_FALSE(lines.cumulative.compared) << p << " " << n;
  }
  EXPECT_EQ(line_number("ΣＢ(r<=5)=0.623047\n"), "0.623047");
  EXPECT_EQ(line_number("no number"), "");
  EXPECT_EQ(line_number("x= 1"), "");
}

}  // namespace
}  // namespace tolmav
