// The confidence intervals and their coverage against values worked out here
// by other means. Clopper-Pearson ends for small n by the sign of their
// defining equation, in exact rational arithmetic, at the two rational
// neighbours of the printed digits (half a unit of the last digit each
// side); Jeffreys ends the same way with Boost.Math's incomplete beta
// function in 100 digits; the closed forms from their textbook formulas in
// 100 digits; the coverage by a direct sum over every outcome.
#include "coverage.h"
#include "intervals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <gtest/gtest.h>

#include "exact_binomial.h"

namespace tolmav::analysis {
namespace {

using namespace exact_reference;
using Float = boost::multiprecision::cpp_bin_float_100;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The rational neighbours of a printed value "d.ddde-XX": the value minus
// and plus half a unit of its last digit (the lower one a tenth as far below
// a power of ten, where the digits before it have one more place).
std::pair<Rational, Rational> neighbours(const std::string& text) {
  const auto e = text.find('e');
  std::string digits = text.substr(0, e);
  const std::int64_t exponent = std::stoll(text.substr(e + 1));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const Integer m(digits);
  const auto places = static_cast<std::int64_t>(digits.size()) - 1;
  auto scaled = [](const Rational& v, std::int64_t k) {
    const Integer ten = pow(Integer(10), static_cast<unsigned>(k < 0 ? -k : k));
    return k < 0 ? v / Rational(ten) : v * Rational(ten);
  };
  const Rational unit = scaled(Rational(1), exponent - places);
  const Rational value = Rational(m) * unit;
  const bool power_of_ten = m == pow(Integer(10), static_cast<unsigned>(places));
  // Kept within [0, 1], where the equations are defined (an end printed
  // as 1e+00 has its upper neighbour above 1).
  const Rational low = value - unit / (power_of_ten ? 20 : 2), high = value + unit / 2;
  return {low < 0 ? Rational(0) : low, high > 1 ? Rational(1) : high};
}

Rational power(const Rational& x, int k) {
  return {pow(numerator(x), static_cast<unsigned>(k)), pow(denominator(x), static_cast<unsigned>(k))};
}

// P(X >= r) for X ~ B(n, x), exactly.
Rational exact_at_least(const Rational& x, int n, int r) {
  Rational sum = 0;
  Integer choose = 1;
  for (int i = 0; i <= n; ++i) {
    if (i > 0) choose = choose * (n - i + 1) / i;
    if (i >= r) sum += Rational(choose) * power(x, i) * power(1 - x, n - i);
  }
  return sum;
}

Float to_float(const Rational& v) { return Float(numerator(v)) / Float(denominator(v)); }

// The printed value's last digit.
int last_digit(const std::string& text) { return text[text.find('e') - 1] - '0'; }

// The root of a rising (or falling) f lies between the neighbours, or on one
// of them exactly, with the last digit even then (ties go to even).
void expect_root_between(const std::string& text, const Rational& at_below, const Rational& at_above,
                         const Rational& target, bool rising) {
  const int below = at_below < target ? -1 : (at_below > target ? 1 : 0);
  const int above = at_above < target ? -1 : (at_above > target ? 1 : 0);
  const int want = rising ? 1 : -1;
  if (below == 0 || above == 0) {
    EXPECT_EQ(last_digit(text) % 2, 0) << text << " is a tie";
  } else {
    EXPECT_EQ(below, -want) << text;
    EXPECT_EQ(above, want) << text;
  }
}

TEST(Intervals, ClopperPearsonRootsAgainstExactSigns) {
  for (const double level : {0.95, 0.5, 0.999, 0.01}) {
    const Rational target = (1 - Rational(level)) / 2;
    for (const int n : {1, 2, 5, 12, 30}) {
      for (int r = 0; r <= n; ++r) {
        for (const int d : {1, 10, 30}) {
          SCOPED_TRACE(::testing::Message() << "L=" << level << " n=" << n << " r=" << r << " digits=" << d);
          const ConfidenceInterval ci = confidence_interval(Method::kClopperPearson, n, r, level, d);
          ASSERT_TRUE(ci.low.settled && ci.high.settled);
          if (r == 0) {
            EXPECT_EQ(format(ci.low), "0");
          } else {
            // P(X >= r; p) rises with p through the target.
            const auto [below, above] = neighbours(format(ci.low));
            expect_root_between(format(ci.low), exact_at_least(below, n, r), exact_at_least(above, n, r), target,
                                true);
          }
          if (r == n) {
            EXPECT_EQ(format(ci.high), "1");
          } else {
            // P(X <= r; p) = 1 - P(X >= r + 1; p) falls with p through it.
            const auto [below, above] = neighbours(format(ci.high));
            expect_root_between(format(ci.high), 1 - exact_at_least(below, n, r + 1),
                                1 - exact_at_least(above, n, r + 1), target, false);
          }
        }
      }
    }
  }
}

// I_x(a, b) in 100 digits.
Float beta_at(const Rational& x, double a, double b) { return boost::math::ibeta(Float(a), Float(b), to_float(x)); }

void expect_jeffreys(std::int32_t n, std::int64_t r, double level, int d) {
  SCOPED_TRACE(::testing::Message() << "L=" << level << " n=" << n << " r=" << r << " digits=" << d);
  const Float target = to_float((1 - Rational(level)) / 2);
  const double a = static_cast<double>(r) + 0.5, b = static_cast<double>(n - r) + 0.5;
  const ConfidenceInterval ci = confidence_interval(Method::kJeffreys, n, r, level, d);
  ASSERT_TRUE(ci.low.settled && ci.high.settled);
  if (r == 0) {
    EXPECT_EQ(format(ci.low), "0");
  } else {
    const auto [below, above] = neighbours(format(ci.low));
    EXPECT_LT(beta_at(below, a, b), target);
    EXPECT_GT(beta_at(above, a, b), target);
  }
  if (r == n) {
    EXPECT_EQ(format(ci.high), "1");
  } else {
    const auto [below, above] = neighbours(format(ci.high));
    EXPECT_GT(1 - beta_at(below, a, b), target);
    EXPECT_LT(1 - beta_at(above, a, b), target);
  }
}

TEST(Intervals, JeffreysRootsAgainstAHundredDigits) {
  for (const double level : {0.95, 0.5, 0.999}) {
    for (const int n : {1, 2, 7, 30}) {
      for (int r = 0; r <= n; ++r) {
        for (const int d : {1, 10, 30}) expect_jeffreys(n, r, level, d);
      }
    }
  }
  for (const int d : {10, 30}) {
    expect_jeffreys(1000000, 3, 0.95, d);
    expect_jeffreys(1000000, 999990, 0.99, d);
    // r = 0 and r = n at a level a hair below 1.
    expect_jeffreys(500, 0, 1 - 0.001 / 501, d);
    expect_jeffreys(500, 500, 1 - 0.001 / 501, d);
    expect_jeffreys(20, 7, 1 - 0x1p-52, d);
  }
}

// Large n: the Clopper-Pearson ends by the signs of Boost.Math's incomplete
// beta function in 100 digits (P(X >= r; p) = I_p(r, n - r + 1)).
TEST(Intervals, ClopperPearsonAtLargeN) {
  struct Case {
    std::int32_t n;
    std::int64_t r;
    double level;
  };
  const Case cases[] = {{kMax, 1000000000, 0.95}, {kMax, 3, 0.95},          {kMax, kMax - 1, 0.9},
                        {500, 0, 1 - 0.001 / 501}, {1000, 0, 1 - 1e-7},     {1000, 1000, 1 - 1e-7},
                        {kMax, kMax, 0.95},        {100000, 50000, 0.5},    {7, 3, 1 - 0x1p-52}};
  for (const Case& c : cases) {
    for (const int d : {1, 10, 30}) {
      SCOPED_TRACE(::testing::Message() << "L=" << c.level << " n=" << c.n << " r=" << c.r << " digits=" << d);
      const Float target = to_float((1 - Rational(c.level)) / 2);
      const ConfidenceInterval ci = confidence_interval(Method::kClopperPearson, c.n, c.r, c.level, d);
      ASSERT_TRUE(ci.low.settled && ci.high.settled);
      const double dr = static_cast<double>(c.r), dn = static_cast<double>(c.n);
      if (c.r > 0) {
        const auto [below, above] = neighbours(format(ci.low));
        EXPECT_LT(beta_at(below, dr, dn - dr + 1), target);
        EXPECT_GT(beta_at(above, dr, dn - dr + 1), target);
      }
      if (c.r < c.n) {
        const auto [below, above] = neighbours(format(ci.high));
        EXPECT_GT(1 - beta_at(below, dr + 1, dn - dr), target);
        EXPECT_LT(1 - beta_at(above, dr + 1, dn - dr), target);
      }
    }
  }
  // The cases where well-known tools print an upper end near 1: with r = 0
  // the end is 1 - ((1 - L)/2)^(1/n), here near 0.0273 and 0.0167.
  EXPECT_EQ(format(confidence_interval(Method::kClopperPearson, 500, 0, 1 - 0.001 / 501, 3).high), "2.73e-02");
  EXPECT_EQ(format(confidence_interval(Method::kClopperPearson, 1000, 0, 1 - 1e-7, 3).high), "1.67e-02");
}

// ------------------------------------------------------------ closed forms

// The textbook formulas, in 100 digits.
std::pair<Float, Float> textbook(Method method, std::int64_t n, std::int64_t r, double level) {
  const Float z = boost::math::constants::root_two<Float>() * boost::math::erfc_inv(1 - Float(level));
  const Float zz = z * z, fn = Float(n), fr = Float(r);
  const Float p = fr / fn, q = 1 - p;
  auto cut = [](const Float& v) { return v < 0 ? Float(0) : (v > 1 ? Float(1) : v); };
  switch (method) {
    case Method::kWilson: {
      const Float centre = (fr + zz / 2) / (fn + zz);
      const Float half = z / (fn + zz) * sqrt(fr * (fn - fr) / fn + zz / 4);
      return {r == 0 ? Float(0) : centre - half, r == n ? Float(1) : centre + half};
    }
    case Method::kWilsonCorrected: {
      const Float low =
          (2 * fn * p + zz - 1 - z * sqrt(zz - 2 - 1 / fn + 4 * p * (fn * q + 1))) / (2 * (fn + zz));
      const Float high =
          (2 * fn * p + zz + 1 + z * sqrt(zz + 2 - 1 / fn + 4 * p * (fn * q - 1))) / (2 * (fn + zz));
      return {r == 0 ? Float(0) : cut(low), r == n ? Float(1) : cut(high)};
    }
    case Method::kAgrestiCoull: {
      const Float m = fn + zz, pt = (fr + zz / 2) / m;
      const Float half = z * sqrt(pt * (1 - pt) / m);
      return {cut(pt - half), cut(pt + half)};
    }
    case Method::kWald: {
      const Float half = z * sqrt(p * q / fn);
      return {cut(p - half), cut(p + half)};
    }
    default:
      break;
  }
  return {0, 1};
}

// x as "%.{D-1}e" prints it; "0" and "1" for exactly 0 and 1.
std::string reference_text(const Float& x, int digits) {
  if (x == 0) return "0";
  if (x == 1) return "1";
  const Float e = floor(log10(x));
  Float scaled = x / pow(Float(10), e - (digits - 1));
  Float whole = floor(scaled);
  EXPECT_GT(abs(scaled - whole - Float(0.5)), Float(1e-40)) << "reference too close to a half-way point";
  if (scaled - whole > 0.5) whole += 1;
  std::string text = whole.convert_to<Integer>().str();
  auto exponent = e.convert_to<std::int64_t>();
  if (text.size() > static_cast<std::size_t>(digits)) {
    text.pop_back();
    ++exponent;
  }
  return with_point(text) + exponent_text(exponent);
}

TEST(Intervals, ClosedFormsAgainstTextbookFormulas) {
  struct Case {
    std::int32_t n;
    std::int64_t r;
  };
  const Case cases[] = {{1, 0}, {1, 1}, {10, 0}, {10, 1}, {10, 3}, {10, 10}, {40, 2},
                        {100000, 17}, {kMax, 5}, {kMax, 1073741823}, {kMax, kMax}};
  for (const Method method : {Method::kWilson, Method::kWilsonCorrected, Method::kAgrestiCoull, Method::kWald}) {
    for (const double level : {0.95, 0.5, 0.999999}) {
      for (const Case& c : cases) {
        const auto [low, high] = textbook(method, c.n, c.r, level);
        for (const int d : {1, 10, 30}) {
          SCOPED_TRACE(::testing::Message() << method_key(method) << " L=" << level << " n=" << c.n << " r=" << c.r
                                            << " digits=" << d);
          const ConfidenceInterval ci = confidence_interval(method, c.n, c.r, level, d);
          EXPECT_TRUE(ci.low.settled && ci.high.settled);
          EXPECT_EQ(format(ci.low), reference_text(low, d));
          EXPECT_EQ(format(ci.high), reference_text(high, d));
        }
      }
    }
  }
}

TEST(Intervals, EstimateAndZ) {
  EXPECT_EQ(format(point_estimate(3, 1, 10)), "3.333333333e-01");
  EXPECT_EQ(format(point_estimate(8, 0, 10)), "0");
  EXPECT_EQ(format(point_estimate(8, 8, 10)), "1");
  EXPECT_EQ(format(point_estimate(kMax, 1, 30)), reference_text(Float(1) / Float(kMax), 30));
  // z is the quantile itself: 1.959963985..., not 1.96.
  EXPECT_EQ(format(normal_quantile(0.95, 10)), "1.959963985e+00");
  EXPECT_EQ(format(normal_quantile(0.5, 30)),
            reference_text(boost::math::constants::root_two<Float>() * boost::math::erfc_inv(Float(0.5)), 30));
}

// The double-precision ends agree with the proven ones.
TEST(Intervals, QuickEndsAgreeWithProvenOnes) {
  for (const Method method : kMethods) {
    for (const auto& [n, r] : std::vector<std::pair<std::int32_t, std::int64_t>>{{10, 3}, {1, 0}, {1000, 999}, {kMax, 77}}) {
      SCOPED_TRACE(::testing::Message() << method_key(method) << " n=" << n << " r=" << r);
      const auto [low, high] = interval_ends(method, n, r, 0.95);
      const ConfidenceInterval ci = confidence_interval(method, n, r, 0.95, 17);
      EXPECT_NEAR(low, std::stod(format(ci.low)), 1e-12 * std::max(low, 1e-300));
      EXPECT_NEAR(high, std::stod(format(ci.high)), 1e-12 * high);
    }
  }
}

// ---------------------------------------------------------------- coverage

// The coverage at p by summing P(X = r) over every r whose interval holds p.
double direct_coverage(Method method, int n, double level, double p) {
  const ExactTerms t = exact_terms(p, n);
  Rational sum = 0;
  for (int r = 0; r <= n; ++r) {
    const auto [low, high] = interval_ends(method, n, r, level);
    if (low <= p && p <= high) sum += Rational(t.numerators[static_cast<std::size_t>(r)], t.denominator);
  }
  return static_cast<double>(to_float(sum));
}

TEST(Coverage, AgainstADirectSum) {
  const std::vector<double> ps = {0.001, 0.02, 0.1, 0.25, 0.3, 0.5, 0.77, 0.95, 0.999};
  for (const Method method : kMethods) {
    for (const int n : {1, 5, 30}) {
      SCOPED_TRACE(::testing::Message() << method_key(method) << " n=" << n);
      const std::vector<double> curve = coverage_curve(method, n, 0.95, ps);
      for (std::size_t i = 0; i < ps.size(); ++i) {
        const double direct = direct_coverage(method, n, 0.95, ps[i]);
        EXPECT_NEAR(curve[i], direct, 1e-12) << "p=" << ps[i];
        EXPECT_NEAR(coverage_at(method, n, 0.95, ps[i]), direct, 1e-12) << "p=" << ps[i];
      }
    }
  }
}

// At p = 0 every X is 0 and at p = 1 every X is n; every method's interval
// there holds that p (Wald's at r = n is [1, 1]), so the coverage is 1. An
// end a rounding beyond 1 once made Wald's coverage at p = 1 zero.
TEST(Coverage, AtZeroAndOne) {
  for (const Method method : kMethods) {
    for (const int n : {1, 15, 30, 1000}) {
      for (const double level : {0.5, 0.9, 0.95, 0.999}) {
        SCOPED_TRACE(::testing::Message() << method_key(method) << " n=" << n << " L=" << level);
        const std::vector<double> curve = coverage_curve(method, n, level, {0.0, 1.0});
        EXPECT_EQ(curve[0], 1.0);
        EXPECT_EQ(curve[1], 1.0);
        EXPECT_EQ(coverage_at(method, n, level, 0.0), 1.0);
        EXPECT_EQ(coverage_at(method, n, level, 1.0), 1.0);
        const auto [low, high] = interval_ends(method, n, n, level);
        EXPECT_LE(low, 1.0);
        EXPECT_LE(high, 1.0);
        EXPECT_GE(low, 0.0);
      }
    }
  }
}

// Clopper-Pearson never covers less than the level; the textbook interval
// covers far less for small n·p (Brown, Cai and DasGupta 2001), and never
// holds p = 0 < p at r = 0.
TEST(Coverage, KnownShapes) {
  std::vector<double> ps;
  for (int i = 1; i < 200; ++i) ps.push_back(i / 200.0);
  for (const int n : {10, 50, 30000}) {
    SCOPED_TRACE(n);
    for (const double c : coverage_curve(Method::kClopperPearson, n, 0.95, ps)) EXPECT_GE(c, 0.95);
  }
  const std::vector<double> wald = coverage_curve(Method::kWald, 30, 0.95, {0.01, 0.5});
  EXPECT_LT(wald[0], 0.3);
  EXPECT_GT(wald[1], 0.9);
  // Above the cached size, each point on its own: the same as coverage_at.
  const std::vector<double> big = coverage_curve(Method::kWilson, 100000, 0.9, {0.3});
  EXPECT_DOUBLE_EQ(big[0], coverage_at(Method::kWilson, 100000, 0.9, 0.3));
  EXPECT_NEAR(big[0], 0.9, 0.01);
}

}  // namespace
}  // namespace tolmav::analysis
