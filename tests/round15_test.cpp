#include "round15.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "text_references.h"

namespace tolmav {
namespace {

using reference::round15_by_text;

struct Case {
  const char* name;
  double input;
  double expected;
};

TEST(Round15, RoundsHalfUpOnTheSixteenthPrintedDigit) {
  const Case cases[] = {
      {"0.1 -> 0.1 (all fraction zeros cut)", 0.1, 0.1},
      {"1/3 -> 0.333333333333333", 1.0 / 3.0, 0.333333333333333},
      {"2/3 -> 0.666666666666667", 2.0 / 3.0, 0.666666666666667},
      {"0.9999999999999999 -> 1 (carry into a new digit)", 0.9999999999999999, 1.0},
      {"1.0000000000000049 -> 1.00000000000001", 1.0000000000000049, 1.00000000000001},
      {"0.12345678901234548 -> up on printed 5", 0.12345678901234548, 0.123456789012346},
      {"0 -> 0", 0.0, 0.0},
      {"-2.5 -> -2.5", -2.5, -2.5},
      {"-1/3 -> -0.333333333333333", -1.0 / 3.0, -0.333333333333333},
      {"smallest subnormal -> itself", 4.9406564584124654e-324, 4.9406564584124654e-324},
      {"9.5 -> 9.5", 9.5, 9.5},
      {"99999.99999999999 -> 100000", 99999.99999999999, 100000.0},
      {"123456789012345.6 -> 123456789012346", 123456789012345.6, 123456789012346.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(round15(c.input), c.expected);
  }
}

TEST(Round15, MinusZeroGivesPlusZero) {
  EXPECT_FALSE(std::signbit(round15(-0.0)));
}

TEST(Round15, PastTheLargestDoubleReadsBackAsInfinityLikeScanf) {
  EXPECT_EQ(round15(DBL_MAX), round15_by_text(DBL_MAX));
  EXPECT_TRUE(std::isinf(round15(DBL_MAX)));
}

TEST(Round15, LeavesNonFiniteValuesAlone) {
  EXPECT_TRUE(std::isnan(round15(std::nan(""))));
  EXPECT_EQ(round15(-INFINITY), -INFINITY);
}

// Compares round15 with the text algorithm on values, reporting the first
// few differences to the bit.
class TextAlgorithmComparison {
 public:
  void check(double x) {
    if (!std::isfinite(x) || mismatches_ >= 5) return;
    const double got = round15(x);
    const double want = round15_by_text(x);
    if (std::memcmp(&got, &want, sizeof got) != 0) {
      ++mismatches_;
      ADD_FAILURE() << std::hexfloat << x << " gives " << got << ", text algorithm " << want;
    }
  }
  // The decimal written as text, and the doubles on either side of it.
  void check_around(const char* decimal) {
    const double centre = std::strtod(decimal, nullptr);
    for (double x : {std::nextafter(centre, 0.0), centre, std::nextafter(centre, INFINITY)}) check(x);
  }

 private:
  int mismatches_ = 0;
};

// Random bit patterns cover every binade, subnormals included.
TEST(Round15, MatchesTheTextAlgorithmOnRandomDoubles) {
  std::mt19937_64 random(20261214);
  TextAlgorithmComparison compare;
  for (int i = 0; i < 1'000'000; ++i) compare.check(std::bit_cast<double>(random()));
}

std::uniform_int_distribution<std::int64_t> sixteen_digits(1'000'000'000'000'000, 9'999'999'999'999'999);

// Sixteen-digit decimals ending in 5: the printed sixteenth digit decides
// between rounding up and cutting off.
TEST(Round15, MatchesTheTextAlgorithmNearTies) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> exponent(-320, 300);
  TextAlgorithmComparison compare;
  for (int i = 0; i < 200'000; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%llde%d", static_cast<long long>(sixteen_digits(random) / 10 * 10 + 5),
                  exponent(random));
    compare.check_around(text);
  }
}

// Seventeen-digit decimals ending in 5: printf's own rounding to sixteen digits
// is a near-tie there, where the digit arithmetic must hand over to the text.
TEST(Round15, MatchesTheTextAlgorithmNearPrintfTies) {
  std::mt19937_64 random(17);
  std::uniform_int_distribution<int> exponent(-330, 300);
  TextAlgorithmComparison compare;
  for (int i = 0; i < 200'000; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld5e%d", static_cast<long long>(sixteen_digits(random)), exponent(random));
    compare.check_around(text);
  }
}

TEST(Round15, IsIdempotent) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  for (int i = 0; i < 100'000; ++i) {
    const double once = round15(value(random));
    ASSERT_EQ(round15(once), once) << std::hexfloat << once;
  }
}

}  // namespace
}  // namespace tolmav
