// The distribution's tails, ranges, moments, quantiles, trials and tables
// against values worked out here by other means: exact fractions on the
// binary value of p for small n, closed forms (p^n, (1 - p)^n, n p q^(n-1),
// the symmetric half) and Boost.Math's incomplete beta function evaluated in
// 100 digits for n up to 2^31 - 1, each turned into digits by a rounding
// written here.
#include "distribution.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include "exact_binomial.h"

namespace tolmav::analysis {
namespace {

using namespace exact_reference;

using Float = boost::multiprecision::cpp_bin_float_100;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A value given by its base-10 logarithm in 100 digits (good to about 85
// digits after the point for logarithms up to 10^12) as "%.{D-1}e" prints
// it; the value must not lie within 1e-50 of a rounding half-way point.
std::string text_from_log10(const Float& log10_value, int digits) {
  const Float x = floor(log10_value);
  Float scaled = pow(Float(10), log10_value - x + (digits - 1));
  Float whole = floor(scaled);
  const Float rest = scaled - whole;
  EXPECT_GT(abs(rest - Float(0.5)), Float(1e-50)) << "reference too close to a half-way point";
  if (rest > 0.5) whole += 1;
  std::string text = whole.convert_to<Integer>().str();
  auto exponent = x.convert_to<std::int64_t>();
  if (text.size() > static_cast<std::size_t>(digits)) {
    text.pop_back();
    ++exponent;
  }
  return with_point(text) + exponent_text(exponent);
}

// The printed value, which must have been decided (every case here is far
// from the 2^-140 that could leave a rounding open).
std::string settled_text(const Rounded& value) {
  EXPECT_TRUE(value.settled);
  return format(value);
}

std::string text(double p, std::int32_t n, std::int64_t a, std::int64_t b, int digits) {
  return settled_text(probability_between(p, n, a, b, digits));
}

// ---------------------------------------------------------------- small n

// Every tail of every r from -1 to n + 1 at the given digits.
void expect_tails_exact(double p, int n, const std::vector<int>& digit_counts) {
  const ExactTerms t = exact_terms(p, n);
  const Integer& all = t.denominator;
  for (int r = -1; r <= n + 1; ++r) {
    const Integer equal = exact_between(t, r, r);
    const Integer below = exact_between(t, 0, r - 1);
    const Integer at_most = exact_between(t, 0, r);
    const Integer at_least = exact_between(t, r, n);
    const Integer above = exact_between(t, r + 1, n);
    for (int d : digit_counts) {
      SCOPED_TRACE(::testing::Message() << "p=" << std::hexfloat << p << std::defaultfloat << " n=" << n << " r=" << r
                                        << " digits=" << d);
      EXPECT_EQ(settled_text(tail_probability(p, n, r, Tail::kEqual, d)), exact_text(equal, all, d));
      EXPECT_EQ(settled_text(tail_probability(p, n, r, Tail::kBelow, d)), exact_text(below, all, d));
      EXPECT_EQ(settled_text(tail_probability(p, n, r, Tail::kAtMost, d)), exact_text(at_most, all, d));
      EXPECT_EQ(settled_text(tail_probability(p, n, r, Tail::kAtLeast, d)), exact_text(at_least, all, d));
      EXPECT_EQ(settled_text(tail_probability(p, n, r, Tail::kAbove, d)), exact_text(above, all, d));
    }
  }
}

TEST(SmallN, TailsMatchExactFractionsForChosenP) {
  // Decimal p are their binary doubles (0.1 is not 1/10: a long binary
  // expansion); halves and quarters give sums on exact half-way points; p
  // near 0 and 1, the smallest subnormal.
  const double ps[] = {0.0, 1.0, 0.5, 0.25, 0.75, 0.1, 1.0 / 3, 0.37, 0.999, 1e-5,
                       0x1.fffffffffffffp-1, 0x1p-1074, 0.9125970396844663, 0.02};
  for (double p : ps) {
    for (int n : {0, 1, 2, 3, 7, 12, 25}) expect_tails_exact(p, n, {1, 3, 10, 30});
  }
}

TEST(SmallN, TailsMatchExactFractionsForRandomP) {
  std::mt19937_64 random(20261214);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int k = 0; k < 40; ++k) {
    const double p = k % 3 == 0 ? std::exp(-60.0 * uniform(random)) : uniform(random);
    const int n = static_cast<int>(random() % 60);
    expect_tails_exact(p, n, {10, 30});
  }
}

TEST(SmallN, RangesMatchExactFractions) {
  for (double p : {0.5, 0.3, 0.999}) {
    const int n = 30;
    const ExactTerms t = exact_terms(p, n);
    for (int a = -2; a <= n + 2; a += 3) {
      for (int b = -2; b <= n + 2; b += 2) {
        SCOPED_TRACE(::testing::Message() << "p=" << p << " a=" << a << " b=" << b);
        EXPECT_EQ(text(p, n, a, b, 10), exact_text(exact_between(t, a, b), t.denominator, 10));
      }
    }
  }
  // The tails of r at the limits of int64: those of -1 and n + 1.
  for (std::int64_t r : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    const bool low = r < 0;
    EXPECT_EQ(format(tail_probability(0.3, 10, r, Tail::kEqual, 10)), "0");
    EXPECT_EQ(format(tail_probability(0.3, 10, r, Tail::kBelow, 10)), low ? "0" : "1");
    EXPECT_EQ(format(tail_probability(0.3, 10, r, Tail::kAtMost, 10)), low ? "0" : "1");
    EXPECT_EQ(format(tail_probability(0.3, 10, r, Tail::kAtLeast, 10)), low ? "1" : "0");
    EXPECT_EQ(format(tail_probability(0.3, 10, r, Tail::kAbove, 10)), low ? "1" : "0");
  }
  // Far outside 0..n, and the limits of the types.
  EXPECT_EQ(text(0.3, 10, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 10),
            "1");
  EXPECT_EQ(text(0.3, 10, 11, 1000, 10), "0");
  EXPECT_EQ(text(0.3, 10, 7, 3, 10), "0");
}

TEST(SmallN, HundredsOfTrials) {
  for (double p : {0.5, 0.01}) {
    const int n = 400;
    const ExactTerms t = exact_terms(p, n);
    for (int r = 0; r <= n; r += 7) {
      SCOPED_TRACE(::testing::Message() << "p=" << p << " r=" << r);
      EXPECT_EQ(settled_text(tail_probability(p, n, r, Tail::kAtLeast, 30)), exact_text(exact_between(t, r, n), t.denominator, 30));
      EXPECT_EQ(settled_text(tail_probability(p, n, r, Tail::kBelow, 12)), exact_text(exact_between(t, 0, r - 1), t.denominator, 12));
    }
  }
}

// Values exactly half-way between two roundings, worked out by hand: the
// even digit stays, as printf keeps it for an exact binary value.
TEST(Rounding, ExactTiesGoToTheEvenDigit) {
  struct Case {
    double p;
    std::int32_t n;
    std::int64_t a, b;
    int digits;
    const char* expected;
  };
  const Case cases[] = {
      {0.5, 7, 0, 0, 4, "7.812e-03"},      // 1/128 = 0.0078125
      {0.5, 7, 0, 0, 5, "7.8125e-03"},     // all of it
      {0.5, 7, 0, 2, 6, "2.26562e-01"},    // 29/128 = 0.2265625
      {3.0 / 128, 1, 1, 1, 4, "2.344e-02"},  // 0.0234375: 7 is odd, up
      {0.5, 1, 0, 0, 1, "5e-01"},
      {0.5, 3, 0, 0, 2, "1.2e-01"},        // 1/8 = 0.125
      {0.5, 3, 1, 1, 2, "3.8e-01"},        // 3/8 = 0.375
      {0.5, 2, 1, 2, 1, "8e-01"},          // 3/4
      {0.5, 4, 0, 0, 2, "6.2e-02"},        // 1/16 = 0.0625
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.p, c.n, c.a, c.b, c.digits), c.expected) << c.p << " " << c.n << " " << c.a << ".." << c.b;
  }
}

TEST(Rounding, NoValueBelowOnePrintsAsOne) {
  // 1 - 2^-70 rounds to ten nines and up: "1.000000000e+00", never "1";
  // thirty digits show the nines.
  EXPECT_EQ(text(0.5, 70, 0, 69, 10), "1.000000000e+00");
  EXPECT_EQ(text(0.5, 70, 0, 69, 30), exact_text(1 - Rational(1, Integer(1) << 70), 30));
  EXPECT_EQ(text(0.5, 70, 0, 70, 10), "1");
  EXPECT_EQ(text(0.5, 70, 70, 70, 10), exact_text(Rational(1, Integer(1) << 70), 10));
}

// ---------------------------------------------------------------- large n

// log10 of p^k (1 - p)^j C(n, i) in 100 digits (lgamma for the coefficient).
Float log10_term(double p, std::int64_t n, std::int64_t i) {
  const Float fp = p;
  const Float log_choose = boost::math::lgamma(Float(n + 1)) - boost::math::lgamma(Float(i + 1)) -
                           boost::math::lgamma(Float(n - i + 1));
  return (log_choose + i * log(fp) + (n - i) * boost::math::log1p(-fp)) / log(Float(10));
}

TEST(LargeN, ClosedFormsAtTheEnds) {
  struct Case {
    double p;
    std::int32_t n;
  };
  // p near 0 (subnormal too) and near 1, n up to 2^31 - 1.
  const Case cases[] = {{0.5, kMax},   {1e-300, kMax},    {0x1p-1074, kMax}, {0.3, kMax},
                        {1 - 0x1p-53, kMax}, {0.999, 1000000007}, {1e-9, 123456789}, {0.02, 228}};
  for (const Case& c : cases) {
    for (int d : {10, 30}) {
      SCOPED_TRACE(::testing::Message() << "p=" << c.p << " n=" << c.n << " digits=" << d);
      const Float fp = c.p;
      const Float log10_all = c.n * log(fp) / log(Float(10));                       // p^n
      const Float log10_none = c.n * boost::math::log1p(-fp) / log(Float(10));      // q^n
      EXPECT_EQ(text(c.p, c.n, c.n, c.n, d), text_from_log10(log10_all, d));
      EXPECT_EQ(settled_text(tail_probability(c.p, c.n, c.n, Tail::kAtLeast, d)), text_from_log10(log10_all, d));
      EXPECT_EQ(settled_text(tail_probability(c.p, c.n, 0, Tail::kAtMost, d)), text_from_log10(log10_none, d));
      // P(X >= 1) = 1 - q^n and P(X < n) = 1 - p^n.
      const Float some = -boost::math::expm1(c.n * boost::math::log1p(-fp));
      EXPECT_EQ(settled_text(tail_probability(c.p, c.n, 1, Tail::kAtLeast, d)), text_from_log10(log10(some), d));
      EXPECT_EQ(settled_text(tail_probability(c.p, c.n, 0, Tail::kAbove, d)), text_from_log10(log10(some), d));
      const Float not_all = -boost::math::expm1(c.n * log(fp));
      EXPECT_EQ(settled_text(tail_probability(c.p, c.n, c.n, Tail::kBelow, d)), text_from_log10(log10(not_all), d));
      // Single terms one and two steps in: n p q^(n-1), C(n,2) p^2 q^(n-2).
      EXPECT_EQ(text(c.p, c.n, 1, 1, d), text_from_log10(log10_term(c.p, c.n, 1), d));
      EXPECT_EQ(text(c.p, c.n, 2, 2, d), text_from_log10(log10_term(c.p, c.n, 2), d));
    }
  }
}

TEST(LargeN, SymmetricHalvesAndTheCentre) {
  // n = 2m + 1, p = 1/2: P(X <= m) = P(X > m) = 1/2 exactly, and
  // P(X < m) = 1/2 - C(n, m) / 2^n.
  const std::int64_t m = (kMax - 1) / 2;
  EXPECT_EQ(settled_text(tail_probability(0.5, kMax, m, Tail::kAtMost, 10)), "5.000000000e-01");
  EXPECT_EQ(settled_text(tail_probability(0.5, kMax, m, Tail::kAbove, 30)), "5.00000000000000000000000000000e-01");
  const Float centre = pow(Float(10), log10_term(0.5, kMax, m));
  for (int d : {10, 30}) {
    EXPECT_EQ(text(0.5, kMax, m, m, d), text_from_log10(log10(centre), d));
    EXPECT_EQ(settled_text(tail_probability(0.5, kMax, m, Tail::kBelow, d)), text_from_log10(log10(0.5 - centre), d));
    EXPECT_EQ(settled_text(tail_probability(0.5, kMax, m, Tail::kAtLeast, d)), text_from_log10(log10(0.5 + centre), d));
  }
}

// Tails in the body of the distribution against the regularized incomplete
// beta function in 100 digits: P(X >= k) = I_p(k, n - k + 1).
TEST(LargeN, TailsMatchTheIncompleteBetaFunction) {
  struct Case {
    double p;
    std::int32_t n;
    std::int64_t k;
  };
  // n = 10^8, k = 3 10^7, p = 0.3: about 0.500, where double evaluations
  // are known to go astray.
  const Case cases[] = {{0.3, 100000000, 30000000}, {0.5, 100, 80}, {0.3, kMax, 644300000},
                        {1.0 / 319.7, 5000000, 15700}, {0.9125970396844663, 6711586, 6127553}};
  for (const Case& c : cases) {
    const Float upper = boost::math::ibeta(Float(c.k), Float(c.n - c.k + 1), Float(c.p));
    const Float lower = boost::math::ibetac(Float(c.k), Float(c.n - c.k + 1), Float(c.p));
    for (int d : {10, 30}) {
      SCOPED_TRACE(::testing::Message() << "p=" << c.p << " n=" << c.n << " k=" << c.k << " digits=" << d);
      EXPECT_EQ(settled_text(tail_probability(c.p, c.n, c.k, Tail::kAtLeast, d)), text_from_log10(log10(upper), d));
      EXPECT_EQ(settled_text(tail_probability(c.p, c.n, c.k, Tail::kBelow, d)), text_from_log10(log10(lower), d));
    }
  }
  // A published value: P(X >= 80) = 5.579544529e-10 for n = 100, p = 1/2.
  EXPECT_EQ(settled_text(tail_probability(0.5, 100, 80, Tail::kAtLeast, 10)), "5.579544529e-10");
}

// A decimal text "d.ddd...e+-x" as an exact fraction.
Rational from_text(const std::string& text) {
  const std::size_t e = text.find('e');
  std::string digits = text.substr(0, e);
  const std::size_t point = digits.find('.');
  std::int64_t exponent = std::stoll(text.substr(e + 1));
  if (point != std::string::npos) {
    exponent -= static_cast<std::int64_t>(digits.size() - point - 1);
    digits.erase(point, 1);
  }
  const Integer ten = pow(Integer(10), static_cast<unsigned>(exponent < 0 ? -exponent : exponent));
  return exponent < 0 ? Rational(Integer(digits), ten) : Rational(Integer(digits) * ten);
}

// The interval each evaluation proves holds the exact value, however early
// its walk stops (the left-out terms' bound is then most of the error), and
// is not much wider than the truncation asked for.
TEST(ErrorBound, IntervalsHoldTheExactValue) {
  for (double p : {0.5, 0.3, 0.001, 0.97}) {
    const int n = 300;
    const ExactTerms t = exact_terms(p, n);
    const std::pair<int, int> ranges[] = {{0, 40}, {0, 150}, {100, 300}, {90, 110}, {0, 299}, {1, 300}, {5, 5}};
    for (const auto& [a, b] : ranges) {
      const Rational exact(exact_between(t, a, b), t.denominator);
      for (int level : {1, 2, 3}) {
        for (double truncation : {0x1p-6, 0x1p-20, 0x1p-60, 0x1p-150}) {
          SCOPED_TRACE(::testing::Message() << "p=" << p << " a=" << a << " b=" << b << " level=" << level
                                            << " truncation=" << truncation);
          const detail::Interval interval = detail::evaluation_interval(p, n, a, b, level, truncation);
          // 60 digits: widen by 1e-55 against the texts' own rounding.
          const Rational slack(1, pow(Integer(10), 55));
          const Rational low = from_text(interval.low) * (1 - slack);
          const Rational high = from_text(interval.high) * (1 + slack);
          EXPECT_LE(low, exact);
          EXPECT_GE(high, exact);
          EXPECT_LT(high / low - 1, Rational(8) * Rational(truncation) + Rational(1, Integer(1) << 70));
        }
      }
    }
  }
}

// ------------------------------------------------------------ the moments

TEST(Moments, ExactMeanVarianceDeviationAndModes) {
  // 0.1 is 0.1000000000000000055511151231257827021181583404541015625.
  Moments m = moments(0.1, 10, 30);
  EXPECT_EQ(format(m.mean), "1.00000000000000005551115123126e+00");
  EXPECT_EQ(m.mode_low, 1);  // (n + 1) p = 1.1...
  EXPECT_EQ(m.mode_high, 1);
  // n = 9, p = 1/2: variance 9/4, deviation 3/2 exactly, a tie at one
  // digit (to the even 2); (n + 1) p = 5 gives two modes, 4 and 5.
  m = moments(0.5, 9, 1);
  EXPECT_EQ(format(m.mean), "4e+00");  // 4.5: a tie, even
  EXPECT_EQ(format(m.variance), "2e+00");
  EXPECT_EQ(format(m.standard_deviation), "2e+00");
  EXPECT_EQ(m.mode_low, 4);
  EXPECT_EQ(m.mode_high, 5);
  m = moments(0.5, 25, 1);  // deviation 2.5: even 2
  EXPECT_EQ(format(m.standard_deviation), "2e+00");
  m = moments(0.5, 2025, 2);  // deviation 22.5: even 22
  EXPECT_EQ(format(m.standard_deviation), "2.2e+01");
  m = moments(0.5, 2025, 3);
  EXPECT_EQ(format(m.standard_deviation), "2.25e+01");
  // sqrt(2^31 - 1) / 2 = 23170.4749...; 30 digits against 100.
  m = moments(0.5, kMax, 30);
  EXPECT_EQ(format(m.standard_deviation), text_from_log10(log10(sqrt(Float(kMax)) / 2), 30));
  EXPECT_EQ(format(m.mean), "1.07374182350000000000000000000e+09");
  // (n + 1) / 2 = 2^30: two modes, 2^30 - 1 and 2^30.
  EXPECT_EQ(m.mode_low, 1073741823);
  EXPECT_EQ(m.mode_high, 1073741824);
  m = moments(0.0, 10, 10);
  EXPECT_EQ(format(m.mean), "0");
  EXPECT_EQ(format(m.standard_deviation), "0");
  m = moments(1.0, 10, 10);
  EXPECT_EQ(format(m.mean), "1.000000000e+01");
  EXPECT_EQ(m.mode_low, 10);
}

// ------------------------------------------------------------ the questions

// The smallest k with P(X <= k) >= alpha, by walking exact fractions.
std::int64_t exact_quantile(double p, int n, double alpha) {
  const ExactTerms t = exact_terms(p, n);
  Integer sum = 0;
  for (int k = 0; k <= n; ++k) {
    sum += t.numerators[static_cast<std::size_t>(k)];
    if (Rational(sum, t.denominator) >= Rational(alpha)) return k;
  }
  return n;
}

TEST(Quantile, KnownCases) {
  EXPECT_EQ(lower_quantile(0.75, 14, 0.85).value, 12);
  EXPECT_EQ(lower_quantile(0.5, 50, 0.05).value, 19);
  // alpha = 1 needs all of 0..n; p = 0 and 1 put everything at 0 and n.
  EXPECT_EQ(lower_quantile(0.3, 20, 1.0).value, 20);
  EXPECT_EQ(lower_quantile(0.0, 20, 0.5).value, 0);
  EXPECT_EQ(lower_quantile(1.0, 20, 1e-9).value, 20);
  EXPECT_EQ(lower_quantile(0.3, 0, 0.5).value, 0);
}

TEST(Quantile, MatchesExactFractionsOnAndBesideTheSteps) {
  for (double p : {0.5, 0.25, 0.3, 0.9}) {
    for (int n : {1, 5, 16, 40}) {
      const ExactTerms t = exact_terms(p, n);
      Integer sum = 0;
      for (int k = 0; k < n; ++k) {
        sum += t.numerators[static_cast<std::size_t>(k)];
        // alpha on a step (exact for p = 1/2 and 1/4) and on each side of it.
        const double on = static_cast<double>(Rational(sum, t.denominator));
        for (double alpha : {on, std::nextafter(on, 0.0), std::nextafter(on, 2.0)}) {
          if (!(alpha > 0.0 && alpha <= 1.0)) continue;
          SCOPED_TRACE(::testing::Message() << "p=" << p << " n=" << n << " alpha=" << std::hexfloat << alpha);
          const Answer a = lower_quantile(p, n, alpha);
          EXPECT_TRUE(a.found && a.settled);
          EXPECT_EQ(a.value, exact_quantile(p, n, alpha));
        }
      }
    }
  }
}

TEST(Quantile, HugeN) {
  // The symmetric half: P(X <= m) = 1/2 exactly, so alpha = 1/2 gives m and
  // anything above it m + 1.
  const std::int64_t m = (kMax - 1) / 2;
  EXPECT_EQ(lower_quantile(0.5, kMax, 0.5).value, m);
  EXPECT_EQ(lower_quantile(0.5, kMax, std::nextafter(0.5, 1.0)).value, m + 1);
  // alpha = 1 needs all of 0..n: P(X <= n - 1) = 1 - p^n < 1.
  EXPECT_EQ(lower_quantile(0.3, kMax, 1.0).value, kMax);
  // alpha above 1 - p^n only at n; below q^n at 0 (p = 1e-9: q^n = 0.117).
  EXPECT_EQ(lower_quantile(0.5, 3, 0.875).value, 2);
  EXPECT_EQ(lower_quantile(0.5, 3, std::nextafter(0.875, 1.0)).value, 3);
  EXPECT_EQ(lower_quantile(1e-9, kMax, 0.1).value, 0);
  // Elsewhere against the incomplete beta function in 100 digits:
  // P(X <= k - 1) < alpha <= P(X <= k), with P(X <= k) = I_q(n - k, k + 1).
  const double cases[][2] = {{0.3, 0.975}, {0.5, 1e-300}, {0.3, 0.5}, {1e-6, 0.999}};
  for (const auto& c : cases) {
    const double p = c[0];
    const double alpha = c[1];
    const Answer a = lower_quantile(p, kMax, alpha);
    SCOPED_TRACE(::testing::Message() << "p=" << p << " alpha=" << alpha << " k=" << a.value);
    ASSERT_TRUE(a.found && a.settled);
    ASSERT_GT(a.value, 0);
    const Float below = boost::math::ibetac(Float(a.value), Float(kMax - a.value + 1), Float(p));
    const Float at = boost::math::ibetac(Float(a.value + 1), Float(kMax - a.value), Float(p));
    EXPECT_LT(below, Float(alpha));
    EXPECT_GE(at, Float(alpha));
  }
}

// The smallest n with P(X >= k) >= target, by walking exact fractions.
std::int64_t exact_trials(double p, std::int64_t k, double target) {
  for (int n = static_cast<int>(k);; ++n) {
    const ExactTerms t = exact_terms(p, n);
    if (Rational(exact_between(t, k, n), t.denominator) >= Rational(target)) return n;
  }
}

TEST(Trials, KnownAndExactCases) {
  EXPECT_EQ(trials_needed(0.02, 1, 0.99).value, 228);
  // 1 - (1/2)^2 = 3/4 exactly: n = 2 reaches 0.75, and just above it needs 3.
  EXPECT_EQ(trials_needed(0.5, 1, 0.75).value, 2);
  EXPECT_EQ(trials_needed(0.5, 1, std::nextafter(0.75, 1.0)).value, 3);
  for (double p : {0.3, 0.5, 0.75}) {
    for (std::int64_t k : {1, 2, 5}) {
      for (double target : {0.1, 0.5, 0.9, 0.99}) {
        SCOPED_TRACE(::testing::Message() << "p=" << p << " k=" << k << " target=" << target);
        const Answer a = trials_needed(p, k, target);
        EXPECT_TRUE(a.found && a.settled);
        EXPECT_EQ(a.value, exact_trials(p, k, target));
      }
    }
  }
  // p = 1: k trials; p = 0 never.
  EXPECT_EQ(trials_needed(1.0, 7, 0.5).value, 7);
  EXPECT_FALSE(trials_needed(0.0, 1, 0.5).found);
}

TEST(Trials, LargeAndUnreachable) {
  // k = 1: 1 - (1 - p)^n >= target from n >= log(1 - target) / log(1 - p).
  for (double p : {1e-9, 1.0 / 319.7, 1e-6}) {
    for (double target : {0.5, 0.8}) {
      const Float bound = log(Float(1 - target)) / boost::math::log1p(-Float(p));
      SCOPED_TRACE(::testing::Message() << "p=" << p << " target=" << target);
      const Answer a = trials_needed(p, 1, target);
      ASSERT_TRUE(a.found);
      EXPECT_EQ(a.value, ceil(bound).convert_to<std::int64_t>());
    }
  }
  // 1 - (1 - 1e-9)^(2^31 - 1) = 0.883: 0.99 is out of reach, as is any k
  // beyond 2^31 - 1, and a subnormal p.
  EXPECT_FALSE(trials_needed(1e-9, 1, 0.99).found);
  EXPECT_FALSE(trials_needed(0.5, std::int64_t{kMax} + 1, 0.5).found);
  EXPECT_FALSE(trials_needed(0x1p-1074, 1, 0.5).found);
  // Just reachable at the limit: the target is P(X >= 1) at n = 2^31 - 1 a
  // shade below.
  const double at_limit = static_cast<double>(-boost::math::expm1(kMax * boost::math::log1p(-Float(1e-9))));
  const Answer edge = trials_needed(1e-9, 1, std::nextafter(at_limit, 0.0));
  EXPECT_TRUE(edge.found);
  EXPECT_EQ(edge.value, kMax);
}

// ------------------------------------------------------------------ tables

TEST(Table, RowsMatchExactFractions) {
  const double p = 0.37;
  const int n = 20;
  const ExactTerms t = exact_terms(p, n);
  std::int64_t expected_i = -3;
  table(p, n, -3, 23, 10, [&](const TableRow& row) {
    EXPECT_EQ(row.i, expected_i);
    EXPECT_EQ(format(row.equal), exact_text(exact_between(t, row.i, row.i), t.denominator, 10));
    EXPECT_EQ(format(row.at_most), exact_text(exact_between(t, 0, row.i), t.denominator, 10));
    EXPECT_EQ(format(row.at_least), exact_text(exact_between(t, row.i, n), t.denominator, 10));
    ++expected_i;
    return true;
  });
  EXPECT_EQ(expected_i, 24);
}

TEST(Table, LongTablesCrossBlocksAndStopWhenAsked) {
  // 0..9000 crosses the blocks the rows are made in; every 600th row
  // against the single evaluations (tested above against exact values).
  const double p = 0.3;
  const std::int32_t n = 9000;
  std::int64_t rows = 0;
  table(p, n, 0, n, 10, [&](const TableRow& row) {
    if (row.i % 600 == 0 || row.i == n || row.i == 4096 || row.i == 4095) {
      EXPECT_EQ(format(row.equal), text(p, n, row.i, row.i, 10)) << row.i;
      EXPECT_EQ(format(row.at_most), text(p, n, 0, row.i, 10)) << row.i;
      EXPECT_EQ(format(row.at_least), text(p, n, row.i, n, 10)) << row.i;
    }
    ++rows;
    return true;
  });
  EXPECT_EQ(rows, n + 1);
  // The last rows of int64 end the table (no step past the range).
  rows = 0;
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  table(0.5, 10, top - 2, top, 10, [&](const TableRow& row) {
    EXPECT_EQ(format(row.equal), "0");
    EXPECT_EQ(format(row.at_most), "1");
    EXPECT_EQ(format(row.at_least), "0");
    return ++rows < 10;
  });
  EXPECT_EQ(rows, 3);
  // A table over all of int64 stops at the first row when asked to.
  rows = 0;
  table(0.5, kMax, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 10,
        [&](const TableRow&) { return ++rows < 3; });
  EXPECT_EQ(rows, 3);
}

TEST(Table, HugeNAroundTheMode) {
  const std::int64_t m = (kMax - 1) / 2;
  std::int64_t i = m - 2;
  table(0.5, kMax, m - 2, m + 2, 30, [&](const TableRow& row) {
    EXPECT_EQ(row.i, i);
    EXPECT_EQ(format(row.equal), text_from_log10(log10_term(0.5, kMax, i), 30));
    if (i == m) {
      EXPECT_EQ(format(row.at_most), "5.00000000000000000000000000000e-01");
    }
    if (i == m + 1) {
      EXPECT_EQ(format(row.at_least), "5.00000000000000000000000000000e-01");
    }
    EXPECT_EQ(format(row.at_least), text(0.5, kMax, i, kMax, 30));
    ++i;
    return true;
  });
  EXPECT_EQ(i, m + 3);
}

}  // namespace
}  // namespace tolmav::analysis
