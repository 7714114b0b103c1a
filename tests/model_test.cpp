// The model of the logarithm and the exponential against its defining rule,
// worked out with MPFR, whose every operation is correctly rounded in the
// direction asked for: so each value of the rule below is exact, whatever the
// processor.
//   log x, 0 < |x - 1| <= 0.29: log x rounded to nearest, 64 bits.
//   log x elsewhere: log2 x cut toward zero to 67 bits, times ln 2 rounded to
//     nearest at 64 bits, the product rounded once to nearest, 64 bits.
//   e^x: rounded to nearest, 64 bits.
// A value that differs from the rule in its last bit changes printed digits
// for some input, on every processor alike.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "extended_soft.h"

namespace tolmav {
namespace {

namespace soft = extended::soft;
using soft::Wide;

// An MPFR number of the given precision, freed at the end of its scope.
class Mpfr {
 public:
  explicit Mpfr(mpfr_prec_t bits) { mpfr_init2(value_, bits); }
  ~Mpfr() { mpfr_clear(value_); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

// A finite, nonzero MPFR value of at most 64 bits as a Wide, exactly: its
// significand as an integer times a power of two.
Wide to_wide(mpfr_ptr v) {
  if (mpfr_zero_p(v)) return 0;
  Mpfr scaled(64);
  const mpfr_exp_t e = mpfr_get_exp(v);  // v = m 2^e, m in [1/2, 1)
  mpfr_mul_2si(scaled.get(), v, 64 - e, MPFR_RNDN);  // exact
  const bool negative = mpfr_sgn(v) < 0;
  mpfr_abs(scaled.get(), scaled.get(), MPFR_RNDN);
  const std::uint64_t significand = mpfr_get_uj(scaled.get(), MPFR_RNDN);
  const Wide magnitude = soft::wide_math::ldexp(static_cast<Wide>(significand), static_cast<int>(e - 64));
  return negative ? -magnitude : magnitude;
}

// The rule's logarithm of a positive finite x.
Wide rule_log(double x) {
  Mpfr arg(53), result(64);
  mpfr_set_d(arg.get(), x, MPFR_RNDN);
  if (std::fabs(x - 1.0) <= 0.29) {
    mpfr_log(result.get(), arg.get(), MPFR_RNDN);
    return to_wide(result.get());
  }
  Mpfr log2(67), ln2(64);
  mpfr_log2(log2.get(), arg.get(), MPFR_RNDZ);
  mpfr_const_log2(ln2.get(), MPFR_RNDN);
  mpfr_mul(result.get(), ln2.get(), log2.get(), MPFR_RNDN);
  return to_wide(result.get());
}

// The rule's exponential, for |x| small enough that e^x is a normal double
// or nearly so.
Wide rule_exp(double x) {
  Mpfr arg(53), result(64);
  mpfr_set_d(arg.get(), x, MPFR_RNDN);
  mpfr_exp(result.get(), arg.get(), MPFR_RNDN);
  return to_wide(result.get());
}

std::string show(Wide v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
  return text;
}

// Arguments of every kind the arithmetic meets, and those where a rule is
// easiest to get wrong.
std::vector<double> log_arguments() {
  std::vector<double> xs;
  std::mt19937_64 random(41);
  auto unit = [&] { return std::ldexp(static_cast<double>(random() >> 11), -53); };
  for (int k = 0; k < 30'000; ++k) {
    switch (k % 6) {
      case 0: xs.push_back(static_cast<double>(random() % ((std::uint64_t{1} << 32) + 4096) + 2)); break;
      case 1: xs.push_back(0.71 * unit()); break;
      case 2: xs.push_back(0.71 + 0.58 * unit()); break;
      case 3: xs.push_back(1.0 - std::ldexp(unit() + 0.5, -static_cast<int>(random() % 52) - 2)); break;
      case 4: xs.push_back(std::ldexp(unit() + 0.5, -static_cast<int>(random() % 1074))); break;  // down to subnormals
      default: xs.push_back(std::fabs(std::bit_cast<double>(random() >> 1))); break;
    }
  }
  // Powers of two (log2 exact) and their neighbours, the edges of the band
  // near 1, the smallest and largest doubles.
  for (int e = -1074; e <= 1023; e += 7) {
    const double x = std::ldexp(1.0, e);
    xs.insert(xs.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, HUGE_VAL)});
  }
  for (const double edge : {0.71, 1.29}) {
    xs.insert(xs.end(), {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 2.0)});
  }
  xs.insert(xs.end(), {0x1p-1074, 0x1.fffffffffffffp1023, 1.0 - 0x1p-53, 1.0 + 0x1p-52,
                       // Close to a cut of 67 bits, where the fast evaluation
                       // hands over to the precise one.
                       3507112068.0, 2730591425.0, 0x1.7b3725d2fe5p-2, 0x1.0162a0f6c002p-3});
  for (double x = 0x1p-1074; x < 0x1p-1000; x *= 3.0) xs.push_back(x);  // subnormal p
  return xs;
}

TEST(Model, LogarithmFollowsItsRuleExactly) {
  for (const double x : log_arguments()) {
    if (!(x > 0.0) || x == 1.0) continue;
    bool undecided = false;
    const Wide got = soft::log64(x, &undecided);
    ASSERT_FALSE(undecided) << std::hexfloat << x;
    const Wide want = rule_log(x);
    ASSERT_TRUE(got == want) << std::hexfloat << x << ": " << show(got) << " != " << show(want);
  }
  EXPECT_TRUE(soft::log64(1.0) == 0);
}

// log_parts gives the same value as sign, 64-bit significand and the power of
// two of its last bit, for the arguments the cheap term path meets (p and
// 1 - p of every kind, subnormal p, powers of two and neighbours).
TEST(Model, LogPartsAreTheRulesValue) {
  for (const double x : log_arguments()) {
    if (!(x > 0.0) || x == 1.0) continue;
    const soft::LogParts parts = soft::log_parts(x);
    const Wide want = rule_log(x);
    ASSERT_EQ(parts.significand >> 63, 1u) << std::hexfloat << x;
    const Wide magnitude = soft::wide_math::ldexp(static_cast<Wide>(parts.significand), parts.exponent);
    ASSERT_TRUE((parts.negative ? -magnitude : magnitude) == want) << std::hexfloat << x << ": " << show(want);
  }
  const soft::LogParts one = soft::log_parts(1.0);
  EXPECT_EQ(one.significand, 0u);
  EXPECT_FALSE(one.negative);
}

TEST(Model, ExponentialIsCorrectlyRounded) {
  std::mt19937_64 random(42);
  auto unit = [&] { return std::ldexp(static_cast<double>(random() >> 11), -53); };
  for (int k = 0; k < 30'000; ++k) {
    double x = 0;
    switch (k % 3) {
      case 0: x = -745.5 + 1455.0 * unit(); break;  // the whole window of terms and beyond
      case 1: x = (unit() - 0.5) * std::ldexp(1.0, -static_cast<int>(random() % 70)); break;  // near 0
      default:  // near multiples of ln 2 / 64, where the reduction leaves little
        x = static_cast<double>(static_cast<int>(random() % 68'800) - 34'400) * (0.6931471805599453 / 64) +
            (unit() - 0.5) * 1e-12;
    }
    if (x == 0.0) continue;
    bool undecided = false;
    const Wide got = soft::exp64(x, &undecided);
    ASSERT_FALSE(undecided) << std::hexfloat << x;
    const Wide want = rule_exp(x);
    ASSERT_TRUE(got == want) << std::hexfloat << x << ": " << show(got) << " != " << show(want);
  }
  for (const double x : {-700.0, 700.0, 709.0, -745.0, 0x1p-64, -0x1p-65, 0x3p-64, -0x3p-65}) {
    ASSERT_TRUE(soft::exp64(x) == rule_exp(x)) << std::hexfloat << x;
  }
}

}  // namespace
}  // namespace tolmav
