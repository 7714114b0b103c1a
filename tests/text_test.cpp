/*
 * Checks that text-to-number and number-to-text conversions keep to the C library's rules whatever
 * the process locale is. Tables pair an input with its exact expected value, and a loop runs each
 * row through the conversion with the text as trace, so a failure names its input. Values that
 * equality cannot tell apart get checks of their own. The last fixture repeats a few conversions
 * under a comma-decimal locale and then restores the earlier one.
 */
#include "text.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tolmav {
namespace {

struct IntCase {
  const char* text;
  std::int32_t expected;
};

TEST(ParseInt32, FollowsTheAtolRuleWithA32BitWrap) {
  // The minimum is written -2147483647 - 1 because 2147483648 does not fit an int. Negation comes
  // before the wrap: -2147483649 + 2^32 = 2147483647.
  const IntCase cases[] = {
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {" +7", 7},
      {"\t\n\v\f\r 42", 42},
      {"-", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"3.9", 3},
      {"007", 7},
      {"-15", -15},
      {"4294967297", 1},             // 2^32 + 1 wraps to 1
      {"2147483648", -2147483647 - 1},  // 2^31 wraps to -2^31
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", 2147483647},
      {"99999999999999999999", 1661992959},  // 10^20 - 1 mod 2^32, as signed
      {"１２", 0},                    // full-width digits are not digits
      {"1２", 1},
      {"\xc2\xa0" "5", 0},              // no-break space is not isspace in C
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(parse_int32(c.text), c.expected);
  }
}

TEST(ParseInt32, StopsAtAnEmbeddedNul) {
  // The explicit length 5 carries the NUL and "34" into the string; without it the constructor
  // would stop at "12". Splitting the literal keeps \0 from absorbing the 3 and 4 as octal digits.
  EXPECT_EQ(parse_int32(std::string("12\0" "34", 5)), 12);
}

struct DoubleCase {
  const char* text;
  double expected;
};

TEST(ParseDouble, FollowsTheStrtodRules) {
  const double inf = std::numeric_limits<double>::infinity();
  const DoubleCase cases[] = {
      {"", 0.0},
      {"x", 0.0},
      {"0.5", 0.5},
      {"  +.5e1xyz", 5.0},
      {"0,5", 0.0},  // the comma ends the number
      {"1e", 1.0},
      {"1e+", 1.0},
      {"-2.5E-3", -2.5e-3},
      {"0x1p-2", 0.25},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(parse_double(c.text), c.expected);
  }
  // NaN equals nothing, itself included, and -0.0 == 0.0, so the table's equality check could not
  // verify these results.
  EXPECT_TRUE(std::isnan(parse_double("nan")));
  EXPECT_TRUE(std::signbit(parse_double("-nan")));
  EXPECT_TRUE(std::signbit(parse_double("-0")));
}

TEST(CFormat, FormatsInFullWhateverTheLength) {
  const std::string text = cformat("p=%lf\n", -1e308);
  ASSERT_EQ(text.size(), 2 + 1 + 309 + 7 + 1);  // "p=", "-", digits, ".000000", "\n"
  EXPECT_EQ(text.substr(0, 6), "p=-100");
  EXPECT_EQ(text.substr(text.size() - 8), ".000000\n");
  // 0.0078125 is exactly 2^-7, a true tie at six decimals, which goes to the even digit: 0.007812,
  // not 0.007813.
  EXPECT_EQ(cformat("%d|%lf", -3, 0.0078125), "-3|0.007812");
}

// Qt adopts the user's locale at start-up; the conversions must not follow it.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    previous_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale must be generated (the set-up script does it)";
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

TEST_F(CommaLocale, PointStaysTheDecimalSeparator) {
  EXPECT_EQ(parse_double("0.25"), 0.25);
  EXPECT_EQ(parse_double("0,25"), 0.0);
  EXPECT_EQ(cformat("%lf", 0.25), "0.250000");
}

}  // namespace
}  // namespace tolmav
