// The software extended-precision layer: its rounding rules on their own
// (on every processor), values taken from the x87 unit of an Intel
// processor, and on x86 the software layer against the x87 unit side by
// side: the additions and products bit for bit, the logarithm and the
// exponential as a report on the processor at hand.
#include "extended_soft.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "extended.h"
#include "processor.h"

namespace tolmav {
namespace {

namespace soft = extended::soft;
using soft::Wide;

Wide wide(double d) { return static_cast<Wide>(d); }

// 2^k as a Wide.
Wide pow2(int k) { return soft::wide_math::ldexp(wide(1.0), k); }

// A 64-bit unit in the last place of v.
Wide unit_of(Wide v) {
  int e = 0;
  soft::wide_math::frexp(v, &e);
  return pow2(e - 64);
}

// ln 2 rounded to 64 bits, as the x87 FLDLN2 loads it.
Wide ln2_64() { return soft::wide_math::ldexp(static_cast<Wide>(0xb17217f7d1cf79acULL), -64); }

// The binary128 encoding: sign, exponent and fraction bits.
std::pair<std::uint64_t, std::uint64_t> bits(Wide v) {
  std::uint64_t words[2];
  std::memcpy(words, &v, sizeof words);
  return {words[1], words[0]};  // little-endian: high word second
}

bool negative(Wide v) { return (bits(v).first >> 63) != 0; }

std::string hex(Wide v) {
  char text[48];
  std::snprintf(text, sizeof text, "%016llx:%016llx", static_cast<unsigned long long>(bits(v).first),
                static_cast<unsigned long long>(bits(v).second));
  return text;
}

#define EXPECT_WIDE_EQ(got, expected)                                         \
  do {                                                                        \
    const Wide got_ = (got), expected_ = (expected);                          \
    EXPECT_TRUE(got_ == expected_ && negative(got_) == negative(expected_)) \
        << hex(got_) << " != " << hex(expected_);                             \
  } while (0)

// ---- Rounding to 64 bits -------------------------------------------------------

struct RoundCase {
  const char* name;
  Wide hi, tail, expected;
};

TEST(SoftRound64, NearestTiesToEvenTailBreaksTies) {
  // At 1 a 64-bit unit is 2^-63; half of it is 2^-64.
  const Wide one = wide(1.0), u = pow2(-63), half = pow2(-64);
  const RoundCase cases[] = {
      {"exact 64-bit value -> itself", one + u, 0, one + u},
      {"below half -> down", one + half - pow2(-100), 0, one},
      {"above half -> up", one + half + pow2(-100), 0, one + u},
      {"tie at even -> stays", one + half, 0, one},
      {"tie at odd -> up to even", one + u + half, 0, one + 2 * u},
      {"tie, positive tail -> up", one + half, pow2(-140), one + u},
      {"tie at odd, negative tail -> down", one + u + half, -pow2(-140), one + u},
      {"negative tie at even -> stays", -(one + half), 0, -one},
      {"negative tie, tail away from zero -> away", -(one + half), -pow2(-140), -(one + u)},
      {"negative tie, tail toward zero -> toward", -(one + u + half), pow2(-140), -(one + u)},
      {"carry into the exponent -> 2", wide(2.0) - half, 0, wide(2.0)},
      {"zero -> zero", 0, 0, 0},
      {"minus zero -> minus zero", -wide(0.0), 0, -wide(0.0)},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_WIDE_EQ(soft::round64(c.hi, c.tail), c.expected);
  }
}

TEST(SoftAdd64, RoundsTheExactSumOnce) {
  const Wide one = wide(1.0), u = pow2(-63);
  // The second term's low bits lie beyond binary128 of the sum: only the
  // exact sum shows that 1 + 2^-64 + 2^-130 is above the tie.
  EXPECT_WIDE_EQ(soft::add64(one, pow2(-64) + pow2(-127)), one + u);
  EXPECT_WIDE_EQ(soft::add64(one + pow2(-64), pow2(-130)), one + u);
  EXPECT_WIDE_EQ(soft::add64(one + pow2(-64), -pow2(-130)), one);
  EXPECT_WIDE_EQ(soft::add64(one, -one), wide(0.0));
  EXPECT_FALSE(negative(soft::add64(one, -one)));
  EXPECT_WIDE_EQ(soft::add64(wide(0x1p60), wide(-0x1p-70)), wide(0x1p60));
  EXPECT_WIDE_EQ(soft::add64(wide(0x1p60), wide(-0x1p-3)), wide(0x1p60) - pow2(-3));
}

TEST(SoftMultiply64, RoundsTheExactProductOnce) {
  // (1 + 2^-63)(1 + 2^-63) = 1 + 2^-62 + 2^-126: above nothing, stays at
  // 1 + 2^-62; (1 + 2^-32)^2 = 1 + 2^-31 + 2^-64 is a tie at even.
  const Wide one = wide(1.0);
  EXPECT_WIDE_EQ(soft::multiply64(one + pow2(-63), one + pow2(-63)), one + pow2(-62));
  EXPECT_WIDE_EQ(soft::multiply64(one + pow2(-32), one + pow2(-32)), one + pow2(-31));
  // (1 + 2^-32 + 2^-63)(1 + 2^-32): 1 + 2^-31 + 2^-63 + 2^-64 + 2^-95, just
  // above the tie at odd: up.
  EXPECT_WIDE_EQ(soft::multiply64(one + pow2(-32) + pow2(-63), one + pow2(-32)), one + pow2(-31) + pow2(-62));
  EXPECT_WIDE_EQ(soft::multiply64(wide(-3.0), wide(0.0)), -wide(0.0));
}

// ---- Values of the x87 unit ----------------------------------------------------

// Taken from the x87 unit (glibc's logl and expl on an Intel processor):
// sign, 64-bit significand and the power of two of its last bit.
struct X87Value {
  const char* name;
  double x;
  bool negative;
  std::uint64_t significand;
  int exponent;
};

Wide value_of(const X87Value& v) {
  const Wide magnitude = soft::wide_math::ldexp(static_cast<Wide>(v.significand), v.exponent);
  return v.negative ? -magnitude : magnitude;
}

TEST(SoftLog64, GivesTheX87Logarithm) {
  const X87Value cases[] = {
      {"log 2 -> ln 2 as FLDLN2 loads it", 2.0, false, 0xb17217f7d1cf79acULL, -64},
      {"log 3", 3.0, false, 0x8c9f53d5681854bbULL, -63},
      {"log 1000", 1000.0, false, 0xdd0c54cc7ffd0223ULL, -61},
      {"log 2^32 -> 32 (ln 2 as loaded)", 4294967296.0, false, 0xb17217f7d1cf79acULL, -59},
      {"log (2^32 + 4095)", 4294971391.0, false, 0xb1721877c9cb7a2cULL, -59},
      {"log 1e-300", 1e-300, true, 0xacb1a23fc3fda9abULL, -54},
      {"log 0.3", 0.3, true, 0x9a1bc7e5ed3904c8ULL, -63},
      {"log 0.7 (|x - 1| > 0.29)", 0.7, true, 0xb69e192709fa7f4eULL, -65},
      {"log 0.99999 (near 1)", 0.99999, true, 0xa7c5e340efb8a34dULL, -80},
      {"log (1 - 2^-53) (near 1)", 1.0 - 0x1p-53, true, 0x8000000000000200ULL, -116},
      // The x87 unit is off from the correctly rounded logarithm here; the
      // software layer follows the instruction, not the true value.
      {"log 7 (x87 not correctly rounded)", 7.0, false, 0xf913957192d2baa4ULL, -63},
      {"log 41 (x87 not correctly rounded)", 41.0, false, 0xedab2a2c75626d5eULL, -62},
      {"log 0x1.3edfa43fe5c9p-2 (x87 not correctly rounded)", 0x1.3edfa43fe5c9p-2, true, 0x9555ac2e0cdc3292ULL, -63},
  };
  for (const X87Value& c : cases) {
    SCOPED_TRACE(c.name);
    bool undecided = false;
    EXPECT_WIDE_EQ(soft::log64(c.x, &undecided), value_of(c));
    EXPECT_FALSE(undecided);
  }
  EXPECT_WIDE_EQ(soft::log64(1.0), wide(0.0));
}

// log_times keeps the logarithms of its last two arguments; switching among
// arguments must never give one's logarithm for the other.
TEST(SoftLogTimes, IsTheRoundedProductForEveryArgumentInTurn) {
  const double xs[] = {0.3, 0.3, 0.7, 0.3, 0.7, 1.0 - 0x1p-53, 0.3, 1.0, 0x1p-1074, 0.7, 0.3};
  for (const double x : xs) {
    SCOPED_TRACE(x);
    for (const double y : {1.0, -7.0, 4294967295.0}) {
      EXPECT_EQ(soft::log_times(x, y), static_cast<double>(soft::multiply64(soft::log64(x), wide(y))));
    }
  }
}

TEST(SoftExp64, GivesTheX87Exponential) {
  const X87Value cases[] = {
      {"exp 1", 1.0, false, 0xadf85458a2bb4a9bULL, -62},
      {"exp -700", -700.0, false, 0x8a79587dc983f856ULL, -1073},
      {"exp 700", 700.0, false, 0xeca2efa7c7647118ULL, 946},
      {"exp 648", 648.0, false, 0xe95b0ae75edf0f5cULL, 871},
      {"exp -745", -745.0, false, 0x923d731d392dc6dcULL, -1138},
  };
  for (const X87Value& c : cases) {
    SCOPED_TRACE(c.name);
    bool undecided = false;
    EXPECT_WIDE_EQ(soft::exp64(c.x, &undecided), value_of(c));
    EXPECT_FALSE(undecided);
  }
  EXPECT_WIDE_EQ(soft::exp64(0.0), wide(1.0));
  // The smallest results round to double subnormals once, from 64 bits.
  EXPECT_EQ(soft::exp(-745.0), 0x1p-1074);
  EXPECT_EQ(soft::exp(-746.0), 0.0);
  EXPECT_EQ(soft::exp(710.0), HUGE_VAL);
}

// The double-double logarithm against the 256-bit one, both shaped as
// FYL2X: indices, x < 0.71, x > 1.29, and any positive double.
TEST(SoftLog64, DoubleDoubleMatchesThePreciseEvaluation) {
  std::mt19937_64 random(22);
  auto unit = [&] { return std::ldexp(static_cast<double>(random() >> 11), -53); };
  for (int k = 0; k < 100'000; ++k) {
    double x = 0;
    switch (k % 4) {
      case 0: x = static_cast<double>(random() % ((std::uint64_t{1} << 32) + 4096) + 2); break;
      case 1: x = 0.71 * unit(); break;
      case 2: x = 1.29 + 1e6 * unit(); break;
      default: x = std::fabs(std::bit_cast<double>(random())); break;
    }
    if (!(x > 0.0) || std::isinf(x)) continue;
    bool undecided = false;
    ASSERT_TRUE(soft::log64(x, &undecided) == soft::log64_precise(x)) << std::hexfloat << x;
    ASSERT_FALSE(undecided) << std::hexfloat << x;
  }
}

// The double-double exponential against the 256-bit one, both rounded to
// 64 bits: the whole range, tiny arguments, and arguments near multiples of
// ln 2 / 64 (where the reduction leaves r near 0).
TEST(SoftExp64, DoubleDoubleMatchesThePreciseEvaluation) {
  std::mt19937_64 random(21);
  auto unit = [&] { return std::ldexp(static_cast<double>(random() >> 11), -53); };
  for (int k = 0; k < 100'000; ++k) {
    double x = 0;
    switch (k % 3) {
      case 0: x = -745.5 + 1455.0 * unit(); break;
      case 1: x = (unit() - 0.5) * std::ldexp(1.0, -static_cast<int>(random() % 60)); break;
      default: x = static_cast<double>(static_cast<int>(random() % 68'800) - 34'400) * (0.6931471805599453 / 64) + (unit() - 0.5) * 1e-12;
    }
    bool undecided = false;
    ASSERT_TRUE(soft::exp64(x, &undecided) == soft::exp64_precise(x)) << std::hexfloat << x;
    ASSERT_FALSE(undecided) << std::hexfloat << x;
  }
}

// Arguments whose double-double log2 lies within 2^-94 of a cut boundary of
// 67 bits (found by a search over indices and x < 0.71, about one in 10^8),
// and powers of two, whose log2 is a boundary itself: the precise evaluation
// decides them, and gives what the x87 unit gives.
TEST(SoftLog64, PreciseDecidesWhereTheDoubleDoubleCannot) {
  const X87Value cases[] = {
      {"log 3507112068", 3507112068.0, false, 0xafd310790909c3ecULL, -59},
      {"log 2730591425", 2730591425.0, false, 0xadd280734268cf9eULL, -59},
      {"log 0x1.7b3725d2fe5p-2", 0x1.7b3725d2fe5p-2, true, 0xfe4d52eb3f47b29eULL, -64},
      {"log 0x1.0162a0f6c002p-3", 0x1.0162a0f6c002p-3, true, 0x84bd26ebe42dd8caULL, -62},
  };
  for (const X87Value& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(soft::log64_goes_precise(c.x));
    bool undecided = false;
    EXPECT_WIDE_EQ(soft::log64(c.x, &undecided), value_of(c));
    EXPECT_FALSE(undecided);
  }
  for (const int k : {-1074, -1, 1, 14, 22, 1023}) {
    SCOPED_TRACE(k);
    const double x = std::ldexp(1.0, k);
    EXPECT_TRUE(soft::log64_goes_precise(x));
    EXPECT_WIDE_EQ(soft::log64(x), soft::multiply64(ln2_64(), wide(k)));
  }
}

// e^x for tiny x is 1 + x + x^2/2 + ...: where 1 + x falls exactly on a
// midpoint of the 64-bit grid, x^2/2 (far below the double-double's reach)
// decides, and the precise evaluation must see it.
TEST(SoftExp64, PreciseDecidesTinyArgumentsAtAMidpoint) {
  const Wide one = wide(1.0);
  const struct {
    const char* name;
    double x;
    Wide expected;
  } cases[] = {
      {"1 + 2^-64 + 2^-129 -> up to 1 + 2^-63", 0x1p-64, one + pow2(-63)},
      {"1 + 1.5 units + 9 2^-129 -> up to 1 + 2^-62", 0x3p-64, one + pow2(-62)},
      // Below 1 the grid is 2^-64.
      {"1 - 2^-65 + 2^-131 -> up to 1", -0x1p-65, one},
      {"1 - 1.5 units + 9 2^-131 -> up to 1 - 2^-64", -0x3p-65, one - pow2(-64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(soft::exp64_goes_precise(c.x));
    bool undecided = false;
    EXPECT_WIDE_EQ(soft::exp64(c.x, &undecided), c.expected);
    EXPECT_FALSE(undecided);
  }
}

// The precise evaluations outside the double-double range: the ends of the
// exponential and the arguments without a logarithm.
TEST(SoftPrecise, EdgesOfTheRange) {
  EXPECT_WIDE_EQ(soft::exp64_precise(0.0), wide(1.0));
  EXPECT_WIDE_EQ(soft::exp64_precise(-11356.0), wide(0.0));
  EXPECT_WIDE_EQ(soft::exp64_precise(1e300), wide(HUGE_VAL));
  EXPECT_WIDE_EQ(soft::exp64_precise(-HUGE_VAL), wide(0.0));
  EXPECT_TRUE(std::isnan(static_cast<double>(soft::exp64_precise(std::nan("")))));
  // Just inside the 80-bit range at both ends: finite and nonzero.
  const Wide big = soft::exp64_precise(11356.0), small = soft::exp64_precise(-11354.0);
  EXPECT_TRUE(big > wide(0x1p1023) && big < wide(HUGE_VAL));
  EXPECT_TRUE(small > 0 && small < wide(0x1p-1074));
  EXPECT_WIDE_EQ(soft::log64_precise(0.0), -wide(HUGE_VAL));
  EXPECT_WIDE_EQ(soft::log64_precise(HUGE_VAL), wide(HUGE_VAL));
  EXPECT_TRUE(std::isnan(static_cast<double>(soft::log64_precise(-1.0))));
  EXPECT_TRUE(std::isnan(static_cast<double>(soft::log64_precise(std::nan("")))));
  // Powers of two, whose log2 is exact, and the smallest double.
  EXPECT_WIDE_EQ(soft::log64_precise(0x1p-1074), soft::multiply64(ln2_64(), wide(-1074.0)));
  EXPECT_WIDE_EQ(soft::log64_precise(0x1p1023), soft::multiply64(ln2_64(), wide(1023.0)));
}

// ---- The precise evaluations against glibc's binary128 functions --------------

#if defined(__GLIBC__) && (LDBL_MANT_DIG == 113 || defined(__x86_64__))

// glibc's binary128 logarithms and exponential, within a unit of their 113th
// bit: a second opinion for the test only (the layer itself never calls them).
#if LDBL_MANT_DIG == 113
Wide glibc_log(Wide x) { return logl(x); }
Wide glibc_log2(Wide x) { return log2l(x); }
Wide glibc_exp(Wide x) { return expl(x); }
#else
#if !__HAVE_FLOAT128
extern "C" {
__extension__ __float128 logf128(__float128);
__extension__ __float128 log2f128(__float128);
__extension__ __float128 expf128(__float128);
}
#endif
Wide glibc_log(Wide x) { return logf128(x); }
Wide glibc_log2(Wide x) { return log2f128(x); }
Wide glibc_exp(Wide x) { return expf128(x); }
#endif

// The low `dropped` bits of v's significand, and whether they lie within 8
// binary128 units of `boundary` (or of 0 and the next unit, for a cut).
__extension__ typedef unsigned __int128 u128;
u128 low_bits(Wide v, int dropped) {
  u128 b;
  std::memcpy(&b, &v, sizeof b);
  return b & ((u128{1} << dropped) - 1);
}
bool glibc_cannot_tell(Wide v, int dropped, bool cutting) {
  const u128 low = low_bits(v, dropped), full = u128{1} << dropped, half = full / 2;
  if (cutting) return low < 8 || full - low < 8;
  return (low > half ? low - half : half - low) < 8;
}

// glibc's values shaped as log64 and exp64 shape theirs; false where glibc's
// own error could cross a boundary.
bool glibc_log64(double x, Wide& result) {
  if (std::fabs(x - 1.0) <= 0.29) {
    const Wide v = glibc_log(wide(x));
    result = soft::round64(v, 0);
    return !glibc_cannot_tell(v, 49, false);
  }
  const Wide v = glibc_log2(wide(x));
  int e = 0;
  const bool exact = std::frexp(x, &e) == 0.5;  // a power of two
  if (!exact && glibc_cannot_tell(v, 46, true)) return false;
  u128 b;
  std::memcpy(&b, &v, sizeof b);
  b &= ~((u128{1} << 46) - 1);  // cut to 67 significant bits
  Wide cut;
  std::memcpy(&cut, &b, sizeof cut);
  result = soft::multiply64(ln2_64(), cut);
  return true;
}

bool glibc_exp64(double x, Wide& result) {
  const Wide v = glibc_exp(wide(x));
  result = soft::round64(v, 0);
  return !glibc_cannot_tell(v, 49, false);
}

// Many arguments of every kind: where glibc's value settles the 64 bits, the
// 256-bit evaluation gives the same.
TEST(SoftPrecise, MatchesGlibcBinary128WhereItDecides) {
  std::mt19937_64 random(31);
  auto unit = [&] { return std::ldexp(static_cast<double>(random() >> 11), -53); };
  int decided = 0, tried = 0;
  for (int k = 0; k < 12'000; ++k) {
    double x = 0;
    switch (k % 6) {
      case 0: x = static_cast<double>(random() % ((std::uint64_t{1} << 32) + 4096) + 2); break;
      case 1: x = 0.71 * unit(); break;
      case 2: x = 0.71 + 0.58 * unit(); break;  // near 1: the correctly rounded logarithm
      case 3: x = 1.0 - std::ldexp(unit() + 0.5, -static_cast<int>(random() % 53) - 1); break;
      case 4: x = 1.29 + 1e6 * unit(); break;
      default: x = std::fabs(std::bit_cast<double>(random())); break;
    }
    if (!(x > 0.0) || std::isinf(x)) continue;
    Wide expected;
    ++tried;
    if (!glibc_log64(x, expected)) continue;
    ++decided;
    bool undecided = false;
    const Wide got = soft::log64_precise(x, &undecided);
    ASSERT_TRUE(got == expected) << std::hexfloat << x << ": " << hex(got) << " != " << hex(expected);
    ASSERT_FALSE(undecided) << std::hexfloat << x;
  }
  for (int k = 0; k < 12'000; ++k) {
    double x = 0;
    switch (k % 3) {
      case 0: x = -745.5 + 1491.0 * unit(); break;
      case 1: x = (unit() - 0.5) * std::ldexp(1.0, -static_cast<int>(random() % 70)); break;
      default: x = -11355.0 + 22711.0 * unit(); break;  // the whole 80-bit range
    }
    Wide expected;
    ++tried;
    if (!glibc_exp64(x, expected)) continue;
    ++decided;
    bool undecided = false;
    const Wide got = soft::exp64_precise(x, &undecided);
    ASSERT_TRUE(got == expected) << std::hexfloat << x << ": " << hex(got) << " != " << hex(expected);
    ASSERT_FALSE(undecided) << std::hexfloat << x;
  }
  EXPECT_GT(decided, tried * 99 / 100);
}

#endif

// ---- The software layer against the x87 unit ---------------------------------

#if TOLMAV_HAVE_X87

using extended::x87::hardware_exp;
using extended::x87::hardware_log;

// Doubles to try: raw bit patterns (any sign and size) and values of the
// kinds the arithmetic meets.
class Doubles {
 public:
  explicit Doubles(std::uint64_t seed) : random_(seed) {}
  double any() {
    for (;;) {
      const double d = std::bit_cast<double>(random_());
      if (std::isfinite(d)) return d;
    }
  }
  double unit() { return std::ldexp(static_cast<double>(random_() >> 11), -53); }
  // In (0, 1), often within 2^-k of 0 or 1.
  double probability() {
    switch (random_() % 4) {
      case 0: return std::ldexp(unit() + 0.5, -static_cast<int>(random_() % 1070));
      case 1: return 1.0 - std::ldexp(unit() + 0.5, -static_cast<int>(random_() % 53) - 1);
      default: return unit() * 0.999 + 0x1p-60;
    }
  }
  double index() { return static_cast<double>(random_() % ((std::uint64_t{1} << 32) + 4096) + 1); }
  double count() { return static_cast<double>(static_cast<std::int64_t>(random_() % (std::uint64_t{1} << 33)) - (std::int64_t{1} << 32)); }
  double sum() { return unit() * 9.2e10; }
  std::uint64_t next() { return random_(); }

 private:
  std::mt19937_64 random_;
};

TEST(SoftAgainstX87, AdditionsAndDifferencesBitForBit) {
  Doubles d(11);
  for (int k = 0; k < 250'000; ++k) {
    const bool raw = k % 2 == 0;
    const double a = raw ? d.any() : d.sum(), b = raw ? d.any() : d.sum() - 4.6e10;
    const double c = raw ? d.any() : d.sum() * 1e-3;
    const double p = raw ? d.any() : d.probability();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(soft::add(a, b)), std::bit_cast<std::uint64_t>(extended::x87::add(a, b)))
        << std::hexfloat << a << " + " << b;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(soft::sum3(a, b, c)), std::bit_cast<std::uint64_t>(extended::x87::sum3(a, b, c)))
        << std::hexfloat << a << ", " << b << ", " << c;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(soft::difference3(a, b, c)),
              std::bit_cast<std::uint64_t>(extended::x87::difference3(a, b, c)))
        << std::hexfloat << a << ", " << b << ", " << c;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(soft::one_minus(p)), std::bit_cast<std::uint64_t>(extended::x87::one_minus(p)))
        << std::hexfloat << p;
  }
}

// The additions and the product after the logarithm, and the rounding of
// the exponential to double, match bit for bit, given the same 64-bit
// logarithm or exponential: the model's, or the unit's own.
TEST(SoftAgainstX87, ArithmeticAroundTheLogarithmBitForBit) {
  Doubles d(12);
  for (int k = 0; k < 200'000; ++k) {
    const double x = d.probability(), y = (k % 3 == 0) ? d.any() : d.count();
    for (const Wide log_x : {soft::log64_cached(x), static_cast<Wide>(hardware_log(x))}) {
      const double got = static_cast<double>(soft::multiply64(log_x, wide(y)));
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got),
                std::bit_cast<std::uint64_t>(extended::x87::times(static_cast<long double>(log_x), y)))
          << std::hexfloat << x << " " << y;
    }
    const double i = d.index(), s = (k % 3 == 0) ? d.any() : d.sum();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(soft::log_add(i, s)), std::bit_cast<std::uint64_t>(extended::x87::log_add(i, s)))
        << std::hexfloat << i << " " << s;
    const Wide log_i = static_cast<Wide>(hardware_log(i));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(soft::add64(log_i, wide(s)))),
              std::bit_cast<std::uint64_t>(static_cast<double>(hardware_log(i) + s)))
        << std::hexfloat << i << " " << s;
    const double e = (k % 3 == 0) ? d.any() : -745.0 + 1455.0 * d.unit();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(soft::exp(e)), std::bit_cast<std::uint64_t>(extended::x87::exp(e)))
        << std::hexfloat << e;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(static_cast<Wide>(hardware_exp(e)))),
              std::bit_cast<std::uint64_t>(static_cast<double>(hardware_exp(e))))
        << std::hexfloat << e;
  }
}

// The x87 logarithm and exponential instructions are not specified to the
// bit, and vendors differ: this compares the model with the processor at
// hand and prints what it finds beside the processor. Everywhere the unit
// lies within one unit of the model's 64-bit value (its documented accuracy
// is about a unit). On Intel processors, whose FYL2X the model follows, the
// logarithm through that instruction (|x - 1| > 0.29: every index of the
// running sums) must also match all but a few in ten thousand; near 1 and
// for the exponential no vendor's rule is known, and only the figures are
// printed. (Measured on an AMD EPYC: 4 % of the indices and 7 % of x < 0.71
// differ in the last bit, and 17 % near 1, 9 % of exponentials.)
TEST(SoftAgainstX87, LogarithmAndExponentialWithinAUnit) {
  const test::Processor processor = test::this_processor();
  std::printf("processor: %s\n", processor.describe().c_str());
  Doubles d(13);
  struct Count {
    const char* name;
    int tried = 0, differ = 0;
  } indices{"log of an index"}, low{"log of x < 0.71 or x > 1.29"}, near_one{"log of x near 1"}, exps{"exp"};
  for (int k = 0; k < 60'000; ++k) {
    const double near = (k % 2 == 0) ? 0.71 + 0.58 * d.unit() : 1.0 - std::ldexp(d.unit() + 0.5, -static_cast<int>(d.next() % 52) - 2);
    const double xs[] = {d.index(), 0.71 * d.unit(), d.probability(), near};
    for (const double x : xs) {
      if (!(x > 0.0) || x == 1.0) continue;
      Count& c = std::fabs(x - 1.0) <= 0.29 ? near_one : (x == std::floor(x) ? indices : low);
      bool undecided = false;
      const Wide s = soft::log64(x, &undecided), h = static_cast<Wide>(hardware_log(x));
      ASSERT_FALSE(undecided) << std::hexfloat << x;
      ASSERT_LE(soft::wide_math::fabs(s - h), unit_of(h))
          << std::hexfloat << x << " " << hex(s) << " " << hex(h) << " on " << processor.describe();
      ++c.tried;
      c.differ += (s != h);
    }
    const double e = -745.0 + 1455.0 * d.unit();
    bool undecided = false;
    const Wide s = soft::exp64(e, &undecided), h = static_cast<Wide>(hardware_exp(e));
    ASSERT_FALSE(undecided) << std::hexfloat << e;
    ASSERT_LE(soft::wide_math::fabs(s - h), unit_of(h)) << std::hexfloat << e << " on " << processor.describe();
    ++exps.tried;
    exps.differ += (s != h);
  }
  for (const Count* c : {&indices, &low, &near_one, &exps}) {
    std::printf("%s: %d of %d differ from the x87 unit in the last bit\n", c->name, c->differ, c->tried);
  }
  if (processor.intel()) {
    EXPECT_LT(indices.differ, indices.tried / 2000);
    EXPECT_LT(low.differ, low.tried / 100);
  }
}

// The running sum from several starting points: the software chain and the
// x87 chain, each on its own, step by step.
TEST(SoftAgainstX87, RunningSumStretches) {
  const std::int64_t starts[] = {1, std::int64_t{1} << 20, std::int64_t{1} << 31, (std::int64_t{1} << 32) - 20'000};
  for (const std::int64_t first : starts) {
    SCOPED_TRACE(first);
    double s = static_cast<double>(std::lgamma(static_cast<double>(first)));
    double h = s;
    for (std::int64_t i = first; i < first + 20'000; ++i) {
      s = soft::log_add(static_cast<double>(i), s);
      h = extended::x87::log_add(static_cast<double>(i), h);
      ASSERT_EQ(s, h) << "at i = " << i;
    }
  }
}

#endif  // TOLMAV_HAVE_X87

}  // namespace
}  // namespace tolmav
