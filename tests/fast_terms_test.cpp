// The cheap term path against the exact operations it stands for, bit for
// bit: each rounding on its own (random values, values built to sit on or
// beside a boundary), then every term of whole windows. The exact side is
// the build's own extended layer (software, or the x87 unit's additions with
// TOLMAV_SOFT_EXTENDED=OFF).
#include "fast_terms.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include "binomial.h"
#include "extended.h"
#include "fakes.h"
#include "log_sums.h"
#include "round15.h"

namespace tolmav {
namespace {

using i64 = std::int64_t;

std::string hex(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// Bitwise equality, so that -0.0 and 0.0 differ.
#define EXPECT_SAME_BITS(got, want, what)                                                   \
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))          \
      << what << ": got " << hex(got) << ", want " << hex(want)

double random_double(std::mt19937_64& random, int min_exponent, int max_exponent) {
  std::uniform_int_distribution<int> exponent(min_exponent, max_exponent);
  std::uniform_int_distribution<std::uint64_t> fraction(0, (std::uint64_t{1} << 52) - 1);
  const auto e = static_cast<std::uint64_t>(exponent(random) + 1023);
  return std::bit_cast<double>((e << 52) | fraction(random));
}

// ---- round15 ---------------------------------------------------------------

// Checks fast::round15, round15_if_clear and round15_by_integers_if_clear
// against round15 on one value; returns whether round15_if_clear decided it
// (and counts in by_integers whether the integer path did).
bool check_round15(double x, int* by_integers = nullptr) {
  EXPECT_SAME_BITS(fast::round15(x), round15(x), "round15 of " + hex(x));
  double out = 0.0;
  const bool decided = fast::round15_if_clear(x, out);
  if (decided) {
    EXPECT_SAME_BITS(out, round15(x), "round15_if_clear of " + hex(x));
  }
  double integer_out = 0.0;
  if (fast::round15_by_integers_if_clear(x, integer_out)) {
    EXPECT_SAME_BITS(integer_out, round15(x), "round15_by_integers_if_clear of " + hex(x));
    if (by_integers) ++*by_integers;
  }
  return decided;
}

TEST(FastRound15, RandomDoublesOfEveryMagnitude) {
  std::mt19937_64 random(17);
  int decided = 0;
  const int count = 400'000;
  for (int k = 0; k < count; ++k) {
    const double x = random_double(random, -1022, 1023);
    decided += check_round15((k % 2 == 0) ? x : -x) ? 1 : 0;
  }
  // Only ties and values beyond 10^+-300 may be left to the exact path.
  EXPECT_GT(decided, count * 95 / 100);
}

// The magnitudes of the terms' values: powers y log x (up to 10^12) and
// terms from e^-700 to 1, where the readback leaves the exact powers of ten.
TEST(FastRound15, TermsAndPowersRange) {
  std::mt19937_64 random(18);
  int decided = 0;
  const int count = 400'000;
  int by_integers = 0;
  for (int k = 0; k < count; ++k) {
    const double x = (k % 2 == 0) ? random_double(random, -1021, 0) : -random_double(random, -60, 41);
    decided += check_round15(x, &by_integers) ? 1 : 0;
  }
  EXPECT_GT(decided, count * 999 / 1000);
  EXPECT_GT(by_integers, count * 999 / 1000);
}

// The integer path's table: each entry's 125 bits against 5^k computed
// exactly, within the bound the path relies on (floor, and less than 2^10
// of the last kept bit below the exact power).
TEST(FastRound15, FivePowersWithinTheirBound) {
  using boost::multiprecision::cpp_int;
  cpp_int power = 1;
  for (int k = 0; k <= fast::kFivePowerLimit; ++k, power *= 5) {
    const fast::FivePower f = fast::five_power(k);
    const cpp_int significand = (cpp_int(f.high) << 64) | cpp_int(f.low);
    ASSERT_EQ(significand >> 124, 1) << "k = " << k;
    // significand * 2^exponent <= 5^k < (significand + 2^10) * 2^exponent,
    // compared on the scale of the finer of the two.
    const int finer = std::min(f.exponent, 0);
    const cpp_int exact = power << (-finer);
    const cpp_int low = significand << (f.exponent - finer);
    const cpp_int high = cpp_int(significand + 1024) << (f.exponent - finer);
    EXPECT_LE(low, exact) << "k = " << k;
    EXPECT_LT(exact, high) << "k = " << k;
    if (k <= 53) {
      EXPECT_EQ(low, exact) << "k = " << k;
    }
  }
}

// Doubles on and next to a tie of the sixteenth digit (a seventeenth digit
// 5 and nothing after: exact halves of integers from 10^15 to 2^52, and the
// nearest doubles to such decimals at every scale), and next to a carry
// into a new leading digit, where the exponent of the text changes.
TEST(FastRound15, BesideTiesAndCarries) {
  std::mt19937_64 random(19);
  std::uniform_int_distribution<i64> digits(100'000'000'000'000, 999'999'999'999'999);
  std::uniform_int_distribution<int> exponent(-300, 290);
  for (int k = 0; k < 20'000; ++k) {
    const double half = static_cast<double>(digits(random) * 4 + k % 4) + 0.5;  // below 2^52
    std::vector<double> near{half};
    const std::string text = std::to_string(digits(random)) + std::to_string(k % 10) + "5e" + std::to_string(exponent(random));
    near.push_back(std::strtod(text.c_str(), nullptr));
    const double nines = std::strtod(("9.99999999999999" + std::to_string(k % 10) + "e" + std::to_string(exponent(random))).c_str(), nullptr);
    near.push_back(nines);
    for (double x : near) {
      double y = x;
      for (int step = 0; step < 3; ++step) y = std::nextafter(y, 0.0);
      for (int step = 0; step < 7; ++step, y = std::nextafter(y, HUGE_VAL)) check_round15(y);
    }
  }
}

TEST(FastRound15, SpecialValues) {
  for (double x : {0.0, -0.0, 1e-300, 9.99e-301, 1e300, 1.0000000000000001e300, 0x1p-1022, 0x1p-1074, 1e-310,
                   DBL_MAX, HUGE_VAL, -HUGE_VAL, 1.0, 0.5, 1e15, 1e16, 9999999999999999.0, 999999999999999.5}) {
    check_round15(x);
  }
  EXPECT_TRUE(std::isnan(fast::round15(std::nan(""))));
}

// ---- Additions -------------------------------------------------------------

// Checks the three additions against the extended layer on one triple.
void check_additions(double a, double b, double c) {
  const std::string what = hex(a) + ", " + hex(b) + ", " + hex(c);
  EXPECT_SAME_BITS(fast::difference3(a, b, c), extended::difference3(a, b, c), "difference3 " + what);
  EXPECT_SAME_BITS(fast::sum3(a, b, c), extended::sum3(a, b, c), "sum3 " + what);
  EXPECT_SAME_BITS(fast::add(a, b), extended::add(a, b), "add " + what);
  EXPECT_SAME_BITS(fast::add_inline(a, b), extended::add(a, b), "add_inline " + what);
  double out = 0.0;
  if (fast::sum3_if_clear(b, a, c, out)) {
    EXPECT_SAME_BITS(out, extended::sum3(a, b, c), "sum3_if_clear " + what);
  }
  if (fast::add_if_clear(a, b, out)) {
    EXPECT_SAME_BITS(out, extended::add(a, b), "add_if_clear " + what);
  }
}

// The shapes the terms meet: three running sums (up to 2^37, cancelling to
// log C), fifteen-digit powers, a sum of terms; and random exponents apart.
TEST(FastAdditions, RandomShapes) {
  std::mt19937_64 random(20);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 300'000; ++k) {
    const double s1 = random_double(random, 0, 37);
    const double s2 = s1 * unit(random);
    const double s3 = (s1 - s2) * unit(random) * 1.01;
    check_additions(s1, s2, s3);
    const double power = -round15(random_double(random, -40, 40));
    check_additions(round15(random_double(random, -5, 40)), power, -round15(random_double(random, -5, 40)));
    check_additions(random_double(random, -1020, 1), random_double(random, -1020, 1), 0.0);
    check_additions(random_double(random, -20, 20), -random_double(random, -20, 20), random_double(random, -80, 20));
  }
}

// Exact sums at a midpoint between doubles (ties to even decide), and exact
// sums a few units of the 64-bit grid from one, on both sides, in both
// orders and signs, and across powers of two.
TEST(FastAdditions, AtAndBesideMidpoints) {
  std::mt19937_64 random(21);
  for (int k = 0; k < 100'000; ++k) {
    const double a = random_double(random, -3, 30);
    const double gap = std::nextafter(a, HUGE_VAL) - a;
    const int units = static_cast<int>(random() % 9) - 4;  // 64-bit units from the midpoint
    const double halfway = gap / 2 + units * (gap / 2048);
    const double power = std::ldexp(1.0, static_cast<int>(random() % 40) - 5);
    for (double b : {halfway, -halfway, gap / 4096 * (units | 1), power - a, -power + gap / 4096}) {
      check_additions(a, b, 0.0);
      check_additions(a, b, gap / 8192);
      check_additions(-a, -b, a);
      check_additions(b, a, -gap / 2);
    }
  }
}

// Just below a power of two the 64-bit unit is half that above it: sums a
// few units of that finer grid from the midpoint below it, as the first
// addition of two and on their own.
TEST(FastAdditions, BelowPowersOfTwo) {
  for (int k = -40; k <= 40; ++k) {
    const double power = std::ldexp(1.0, k);
    const double gap = power * 0x1p-53;  // between power and the double below
    for (int units = -6; units <= 6; ++units) {
      const double b = -(gap / 2 + units * (gap / 2048));
      const double unit = gap / 2048;  // of the 64-bit grid below the power
      for (double c : {0.0, unit / 4, -unit / 4, 0.75 * unit, -0.75 * unit, gap / 2}) {
        check_additions(power, b, c);
        check_additions(b, power, c);
        check_additions(-power, -b, -c);
      }
    }
  }
}

// The cheap test of the additions takes a + b as a + l when |l| stays below
// a's smaller half-gap less 2^-10 of it, without rounding l to the 64-bit
// grid. Sums just inside and outside that limit: l a whole number of quarter
// 64-bit units from the half-gap (on the grid, at its ties and between), on
// both sides of a, for odd and even last bits of a, at and beside powers of
// two, as the sum of two and as the first two of three.
TEST(FastAdditions, BesideTheHalfGap) {
  std::mt19937_64 random(25);
  std::vector<double> values;
  for (int k = -30; k <= 30; ++k) {
    const double power = std::ldexp(1.0, k);
    for (double v : {power, std::nextafter(power, HUGE_VAL), std::nextafter(power, 0.0)}) values.push_back(v);
  }
  for (int k = 0; k < 2000; ++k) values.push_back(random_double(random, -30, 30));
  // The smallest sums the terms meet (e^-700 is near 2^-1010), where the
  // half-gap and the limit below it come near the subnormal range.
  for (int k = -1012; k <= -990; ++k) values.push_back(std::ldexp(1.0, k));
  for (int k = 0; k < 2000; ++k) values.push_back(random_double(random, -1012, -990));
  for (double a : values) {
    const double gap_above = std::nextafter(a, HUGE_VAL) - a;
    const double gap_below = a - std::nextafter(a, 0.0);
    for (double gap : {gap_above, -gap_below}) {
      const double unit = std::fabs(gap) / 2048;  // of the 64-bit grid on that side
      for (int quarters = 0; quarters <= 12; ++quarters) {
        const double l = gap / 2 - std::copysign(quarters * unit / 4, gap);
        check_additions(a, l, 0.0);
        check_additions(-a, -l, 0.0);
        check_additions(a, l, std::copysign(unit / 4, gap));
      }
    }
  }
}

// ---- Exponential -----------------------------------------------------------

// The exponential in double-double against the exponential in 128-bit
// arithmetic (Boost.Multiprecision, within a few units of its 128th bit), each
// within the bound its callers rely on.
void check_exp_bound(fast::ScaledDD (*exp_of)(double), double bound) {
  using Precise = boost::multiprecision::number<boost::multiprecision::cpp_bin_float<128>>;
  std::mt19937_64 random(22);
  std::uniform_real_distribution<double> anywhere(-707.0, 709.0);
  double worst = 0.0;
  for (int k = 0; k < 200'000; ++k) {
    // Anywhere, and right beside the reduction points k ln2/64.
    const double x = (k % 2 == 0) ? anywhere(random)
                                  : std::nextafter(std::round(anywhere(random) * 92.332482616893657) / 92.332482616893657,
                                                   (k % 4 == 1) ? HUGE_VAL : -HUGE_VAL);
    const fast::ScaledDD y = exp_of(x);
    const Precise got = ldexp(Precise(y.hi) + Precise(y.lo), y.scale);
    const Precise want = exp(Precise(x));
    const double error = static_cast<double>(abs((got - want) / want));
    worst = std::max(worst, error);
    ASSERT_LT(error, bound) << hex(x);
  }
  ::testing::Test::RecordProperty("worst_relative_error_log2", std::to_string(std::log2(worst)));
}

TEST(FastExp, WithinItsErrorBound) { check_exp_bound(fast::exp_dd, 0x1p-75); }
TEST(FastExp, ShortSeriesWithinItsErrorBound) { check_exp_bound(fast::exp_dd_short, 0x1p-67); }

TEST(FastExp, MatchesTheExtendedExponential) {
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> anywhere(-700.0, 700.0);
  std::uniform_real_distribution<double> near_zero(-1.0, 1.0);
  int decided = 0;
  const int count = 400'000;
  for (int k = 0; k < count; ++k) {
    const double x = (k % 4 == 0) ? near_zero(random) * std::ldexp(1.0, -(k % 60)) : anywhere(random);
    EXPECT_SAME_BITS(fast::exp(x), extended::exp(x), "exp of " + hex(x));
    double out = 0.0;
    if (fast::exp_if_clear(x, out)) {
      ++decided;
      EXPECT_SAME_BITS(out, extended::exp(x), "exp_if_clear of " + hex(x));
    }
  }
  for (double x : {0.0, -0.0, 700.0, -700.0, 709.0, -707.0, 709.5, -708.0, 1e-300, -1e-300}) {
    EXPECT_SAME_BITS(fast::exp(x), extended::exp(x), "exp of " + hex(x));
  }
  EXPECT_GT(decided, count * 99 / 100);
}

// ---- Products --------------------------------------------------------------

TEST(FastLogTimes, ExactForEveryBaseAndCount) {
  std::mt19937_64 random(24);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> bases{0.5, 0.3, 0.42, 1e-300, 0x1p-1074, 1e-9, 0.9999999999999999, 0.71, 0.29, 1.0 - 0x1p-53,
                            1.0, 0x1p-1022, 0.7071067811865476};
  for (int k = 0; k < 40; ++k) bases.push_back(unit(random));
  for (int k = 0; k < 20; ++k) bases.push_back(1.0 - unit(random) * std::ldexp(1.0, -(k + 10)));
  for (double x : bases) {
    const extended::Log log_x = extended::log_of(x);
    const extended::LogParts parts = extended::log_parts(x);
    std::vector<i64> counts{0, 1, -1, 2, 3, 2147483647, -2147483648LL, 4294967295LL, -4294967295LL, 1LL << 32};
    for (int k = 0; k < 3000; ++k) counts.push_back(static_cast<i64>(random() % (1ULL << 33)) - (1LL << 32));
    for (int k = 0; k < 1000; ++k) counts.push_back(static_cast<i64>(random() % 100000));
    // Odd multiples of powers of two: the product's dropped bits are then
    // often exactly a half (ties to even) in the 64-bit rounding.
    for (i64 odd : {3, 5, 7, 9, 11, 13, 15, 17, 33, 65, 129, 255}) {
      for (int shift = 0; (odd << shift) < (1LL << 33); ++shift) {
        counts.push_back(odd << shift);
        counts.push_back(-(odd << shift));
      }
    }
    for (i64 y : counts) {
      EXPECT_SAME_BITS(fast::log_times(parts, y), extended::times(log_x, static_cast<double>(y)),
                       "log " + hex(x) + " times " + std::to_string(y));
    }
  }
}

// Significands built so that the product by 3 * 2^s is a tie of the 64-bit
// rounding whose even neighbour is itself a tie of the rounding to double:
// both ties must go to even. Against the software layer's exact product.
TEST(FastLogTimes, TiesOfBothRoundings) {
  using extended::soft::Wide;
  namespace wm = extended::soft::wide_math;
  std::mt19937_64 random(26);
  // 3 M = 2049 (mod 4096), 3^-1 = 2731: the 64 bits kept end in 0x400, even,
  // so the tie stays down and the rounding to double is a tie too. Or
  // 3 M = 0x17FF (mod 8192): they end in 0xBFF, odd, so the tie goes up to
  // 0xC00, a tie of the rounding to double that goes up as well (the double
  // a unit above the one a tie left down would give).
  const std::uint64_t lows[2] = {(2049u * 2731u) % 4096u, (0x17FFu * 2731u) % 8192u};
  for (int k = 0; k < 4000; ++k) {
    // M in [2^63, 2^65 / 3), so that 3 M has 65 bits and drops one.
    const std::uint64_t high = random() % ((std::uint64_t{1} << 50) / 3);
    const std::uint64_t m = ((std::uint64_t{1} << 63) + (high << 13)) | lows[(k / 2) % 2];
    if (m >= (std::uint64_t{1} << 63) / 3 * 4) continue;
    const int exponent = -60 - static_cast<int>(random() % 60);
    const i64 y = i64{3} << (random() % 30);
    const extended::LogParts parts{k % 2 == 0, m, exponent};
    const Wide log_x = wm::ldexp(static_cast<Wide>(m), exponent) * (k % 2 == 0 ? -1 : 1);
    const double want = static_cast<double>(extended::soft::multiply64(log_x, static_cast<Wide>(y)));
    EXPECT_SAME_BITS(fast::log_times(parts, y), want, "significand " + std::to_string(m) + " times " + std::to_string(y));
  }
}

// The product's two roundings at a tie, worked out outside the program with
// exact integers: log x = M 2^-64 times y has a 65- to 67-bit product whose
// dropped bits are exactly a half. Where the 64 bits kept end in 0xBFF (odd)
// the tie goes up to 0xC00, itself a tie of the rounding to double, which
// goes up too; where they end in 0x400 (even) the tie stays down, and the
// double rounds down from its own tie. A tie always up, always down or to
// odd gives another double in one of each pair.
TEST(FastLogTimes, TiesWorkedOutByHand) {
  struct Case {
    std::uint64_t significand;
    i64 y;
    double expected;  // for the positive product
  };
  const Case cases[] = {
      {0xfb09d0ddecfb7aaaULL, 3, 0x1.788eb94ce3794p+1}, {0xbbf4944653e8c556ULL, 3, 0x1.19eede697ddd2p+1},
      {0xb86d3685371f9666ULL, 5, 0x1.cd11084d09cf0p+1}, {0x801bd3596431299aULL, 5, 0x1.4045905f7a7aep+1},
      {0xd878dbfde25b6924ULL, 7, 0x1.7ad380fc4c200p+2}, {0xed243592d8da96dcULL, 7, 0x1.9eff5dc0fb7e8p+2},
  };
  for (const Case& c : cases) {
    for (const bool negative_log : {false, true}) {
      for (const int shift : {0, 1, 20}) {
        for (const i64 sign : {1, -1}) {
          const i64 y = sign * (c.y << shift);
          const double magnitude = std::ldexp(c.expected, shift);
          const double want = (negative_log != (sign < 0)) ? -magnitude : magnitude;
          EXPECT_SAME_BITS(fast::log_times(extended::LogParts{negative_log, c.significand, -64}, y), want,
                           "significand " + std::to_string(c.significand) + " times " + std::to_string(y));
        }
      }
    }
  }
}

// ---- Whole windows ---------------------------------------------------------

struct Window {
  double p;
  i64 n;
  i64 first;
  i64 last;
};

// Every term of the window by both paths, messages included, and the sums
// added both ways; then by the batches of fast::terms (of a size that leaves
// a short last batch) against the terms one by one.
void check_window(const Window& w) {
  SCOPED_TRACE("p = " + hex(w.p) + ", n = " + std::to_string(w.n));
  const i64 top = std::max({w.n, w.last, w.n - w.first});
  LogSumTable table;
  ASSERT_TRUE(table.build(top, nullptr));
  LogSumReader ascending(table), descending(table);
  const PowerBase exact(w.p);
  const fast::TermBase cheap(w.p);
  const double nd = static_cast<double>(w.n);
  const double log_n = table.at(w.n);
  double exact_sum = 0.0, cheap_sum = 0.0;
  int failures = 0;
  std::vector<double> combs, singles, ascendings, descendings;
  std::vector<std::string> single_messages;
  for (i64 i = w.first; i <= w.last && failures < 10; ++i) {
    const bool zero = (i == 0 || i == w.n);
    const double a = ascending.at(i), d = descending.at(w.n - i);
    const double exact_comb = zero ? 0.0 : combine_log_sums(log_n, a, d);
    const double cheap_comb = zero ? 0.0 : fast::difference3(log_n, a, d);
    testing::Recorder exact_messages, cheap_messages;
    const double want = binomial_from_logcomb(exact, nd, static_cast<double>(i), exact_comb, exact_messages);
    const double got = fast::term(cheap, w.n, i, cheap_comb, cheap_messages);
    combs.push_back(cheap_comb);
    ascendings.push_back(a);
    descendings.push_back(d);
    singles.push_back(got);
    single_messages.insert(single_messages.end(), cheap_messages.messages.begin(), cheap_messages.messages.end());
    exact_sum = extended::add(exact_sum, want);
    cheap_sum = fast::add(cheap_sum, got);
    if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want) || exact_comb != cheap_comb ||
        exact_messages.messages != cheap_messages.messages || exact_sum != cheap_sum) {
      ++failures;
      ADD_FAILURE() << "i = " << i << ": term " << hex(got) << " against " << hex(want) << ", log C "
                    << hex(cheap_comb) << " against " << hex(exact_comb) << ", sum " << hex(cheap_sum)
                    << " against " << hex(exact_sum);
    }
  }
  const auto size = static_cast<i64>(combs.size());
  // terms() (on x86-64 the copy for processors with the fused multiply-add,
  // where this one has it) and terms_plain(), the copy for every processor.
  for (auto* batch : {&fast::terms, &fast::terms_plain}) {
    SCOPED_TRACE(batch == &fast::terms ? "terms" : "terms_plain");
    std::vector<double> batched(combs.size()), scratch(1000);
    testing::Recorder batch_messages;
    for (i64 k = 0; k < size; k += 1000) {
      const i64 count = std::min<i64>(1000, size - k);
      batch(cheap, w.n, w.first + k, count, combs.data() + k, batched.data() + k, scratch.data(), batch_messages);
    }
    for (i64 k = 0; k < size; ++k) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(batched[static_cast<std::size_t>(k)]),
                std::bit_cast<std::uint64_t>(singles[static_cast<std::size_t>(k)]))
          << "batched term at i = " << w.first + k;
    }
    EXPECT_EQ(batch_messages.messages, single_messages);
  }
  // log C by batches as the engine forms it: the descending sums in reverse.
  std::vector<double> reversed(1000), batch_combs(1000);
  for (i64 k = 0; k < size; k += 1000) {
    const i64 count = std::min<i64>(1000, size - k);
    for (i64 j = 0; j < count; ++j) {
      reversed[static_cast<std::size_t>(count - 1 - j)] = descendings[static_cast<std::size_t>(k + j)];
    }
    fast::difference3_batch(log_n, ascendings.data() + k, reversed.data(), count, batch_combs.data());
    for (i64 j = 0; j < count; ++j) {
      const i64 i = w.first + k + j;
      if (i == 0 || i == w.n) continue;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(batch_combs[static_cast<std::size_t>(j)]),
                std::bit_cast<std::uint64_t>(combs[static_cast<std::size_t>(k + j)]))
          << "batched log C at i = " << i;
    }
  }
}

TEST(FastWindows, EveryTermOfWholeWindows) {
  fast::reset_exact_counts();
  const std::vector<Window> windows{
      {0.5, 2147483647, 1073741823 - 870'000, 1073741823 + 870'000},  // the widest: 1.7 million terms
      {1e-9, 2147483647, 0, 800},                                      // p near 0
      {0.999999999, 2147483647, 2147483647 - 800, 2147483647},         // p near 1
      {0.9999999999999999, 2147483646, 2147483646 - 20, 2147483646},
      {1e-300, 1000, 0, 4},                                            // the -700 edge after a few terms
      {0.3, 1'000'000, 0, 1'000'000},
      {0.42, 3'000'000, 1'260'500 - 40'000, 1'260'500 + 40'000},
      {0.3, 1'000'000'000, 300'000'000 - 300'000, 300'000'000 + 300'000},
      {0.5, -60, 0, 400},      // logB above 700: overflow messages, then huge terms
      {0.999, -7, 0, 3000},
      {1e-6, 1000, 0, 1000},
  };
  for (const Window& w : windows) check_window(w);
  const fast::ExactCounts counts = fast::exact_counts();
  const std::uint64_t doubtful = counts.difference3 + counts.sum3 + counts.add + counts.exp + counts.round15;
  RecordProperty("exact_operations", std::to_string(doubtful));
  std::printf("exact operations over the windows: difference3 %llu, sum3 %llu, add %llu, exp %llu, round15 %llu\n",
              static_cast<unsigned long long>(counts.difference3), static_cast<unsigned long long>(counts.sum3),
              static_cast<unsigned long long>(counts.add), static_cast<unsigned long long>(counts.exp),
              static_cast<unsigned long long>(counts.round15));
}

// Terms near a fifteen-digit tie: log C chosen so that logB lands on values
// whose exponential sits next to a tie of the sixteenth digit or of the
// double grid, and logB itself near 700 and -700.
TEST(FastWindows, TermsNearTiesAndEdges) {
  const fast::TermBase cheap(0.5);
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> anywhere(-700.5, 700.5);
  for (int k = 0; k < 200'000; ++k) {
    const i64 n = 40 + static_cast<i64>(random() % 100);
    const i64 i = static_cast<i64>(random() % static_cast<std::uint64_t>(n + 1));
    // logB = log C + n log 0.5 with log C free: aim at any level.
    const double power = round15(extended::times(cheap.exact.log_p, static_cast<double>(i))) +
                         round15(extended::times(cheap.exact.log_q, static_cast<double>(n - i)));
    double target = anywhere(random);
    if (k % 3 == 0) target = std::log(std::strtod(("1.23456789012345" + std::to_string(k % 10) + "5e-" + std::to_string(k % 300)).c_str(), nullptr));
    if (k % 7 == 0) target = (k % 2 == 0 ? 700.0 : -700.0) + (static_cast<double>(k % 5) - 2.0) * 0x1p-43;
    const double log_comb = target - power;
    testing::Recorder exact_messages, cheap_messages;
    const double want = binomial_from_logcomb(cheap.exact, static_cast<double>(n), static_cast<double>(i), log_comb, exact_messages);
    const double got = fast::term(cheap, n, i, log_comb, cheap_messages);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
        << "n = " << n << ", i = " << i << ", log C = " << hex(log_comb);
    ASSERT_EQ(cheap_messages.messages, exact_messages.messages);
  }
}

}  // namespace
}  // namespace tolmav
