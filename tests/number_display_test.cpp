// The display rule against the shared table of values
// (tests/tables/shown_values.tsv), and its short, percent, count and typed
// forms.
#include "number_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "distribution.h"

namespace {

using tolmav::analysis::Rounded;
namespace a = tolmav::analysis;

std::string nbsp(std::string text) {
  for (std::size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, "\u00A0");
  return text;
}

Rounded rounded(const std::string& digits, std::int64_t exponent, bool exact) {
  Rounded r;
  if (digits == "0" || (digits == "1" && exponent == 0 && exact)) {
    r.kind = digits == "0" ? Rounded::Kind::kZero : Rounded::Kind::kOne;
    return r;
  }
  r.kind = Rounded::Kind::kDigits;
  r.digits = digits;
  r.exponent = exponent;
  r.exact = exact;
  return r;
}

TEST(NumberDisplay, ValuesOfTheSharedTable) {
  std::ifstream in(TOLMAV_TABLES_DIR "/shown_values.tsv");
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    char digits[64], shown[256];
    long long exponent = 0;
    int exact = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%63s\t%lld\t%d\t%255[^\n]", digits, &exponent, &exact, shown), 4) << line;
    EXPECT_EQ(a::shown(rounded(digits, exponent, exact != 0)), nbsp(shown)) << line;
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST(NumberDisplay, FromTheLibrarysOwnRounding) {
  // Exact values come out in their shortest exact form, whatever D.
  EXPECT_EQ(a::shown(a::moments(0.5, 100, 10).mean), "50");
  EXPECT_EQ(a::shown(a::moments(0.5, 100, 10).variance), "25");
  EXPECT_EQ(a::shown(a::moments(0.5, 100, 10).standard_deviation), "5");
  EXPECT_EQ(a::shown(a::tail_probability(0.5, 10, 0, a::Tail::kEqual, 10)), "0.0009765625");
  EXPECT_EQ(a::shown(a::tail_probability(0.5, 2, 1, a::Tail::kEqual, 6)), "0.5");
  EXPECT_EQ(a::shown(a::tail_probability(0.5, 10, 5, a::Tail::kEqual, 10)), "0.24609375");
  // Not exact at six digits: six digits, the last one rounded.
  EXPECT_EQ(a::shown(a::tail_probability(0.5, 10, 0, a::Tail::kEqual, 6)), "0.000976562");  // a tie, to even
  EXPECT_EQ(a::shown(a::tail_probability(0.5, 100, 60, a::Tail::kAtLeast, 10)), "0.02844396682");
  // A value that is not exact keeps its zeros: they are digits too.
  const Rounded third = a::tail_probability(1.0 / 3.0, 3, 0, a::Tail::kAtLeast, 4);
  EXPECT_FALSE(third.exact);
}

TEST(NumberDisplay, ShortAndPercentForSentences) {
  const std::pair<Rounded, const char*> short_cases[] = {
      {rounded("2844396682", -2, false), "0.02844"},
      {rounded("9999960000", -1, false), "1.000"},
      {rounded("9999960000", 5, false), "1.000~×~10⁶"},
      {rounded("2500000000", -1, true), "0.25"},
      {rounded("9765625000", -4, true), "0.0009766"},
      {rounded("1", 0, true), "1"},
  };
  for (const auto& [value, text] : short_cases) EXPECT_EQ(a::shown_short(value), nbsp(text)) << text;
  const std::pair<Rounded, const char*> percent_cases[] = {
      {rounded("9557474942", -1, false), "95.57~%"},
      {rounded("9920000000", -2, false), "9.92~%"},
      {rounded("5000000000", -1, true), "50~%"},
      {rounded("2844396682", -2, false), "2.844~%"},
      {rounded("9999999000", -1, false), "99.99~% 超"},
      {rounded("1000000000", -4, false), "0.01~%"},
      {rounded("3093417580", -9, false), "3.093~×~10⁻⁹"},
      {rounded("0", 0, true), "0~%"},
      {rounded("1", 0, true), "100~%"},
  };
  for (const auto& [value, text] : percent_cases) EXPECT_EQ(a::shown_percent(value), nbsp(text)) << text;
}

TEST(NumberDisplay, CountsAndTypedValues) {
  EXPECT_EQ(a::shown_count(0), "0");
  EXPECT_EQ(a::shown_count(999), "999");
  EXPECT_EQ(a::shown_count(1000), "1,000");
  EXPECT_EQ(a::shown_count(2147483647), "2,147,483,647");
  EXPECT_EQ(a::shown_count(-1234567), "-1,234,567");
  EXPECT_EQ(a::shown_count(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
  const std::pair<double, const char*> typed[] = {
      {0.05, "0.05"},         {0.5, "0.5"},       {1e-5, "1~×~10⁻⁵"},   {1e-4, "0.0001"},
      {1.0 / 6, "0.16666666666666666"},           {1e6, "1~×~10⁶"},     {123456.5, "123456.5"},
      {0.0, "0"},             {-0.25, "-0.25"},   {5e-324, "5~×~10⁻³²⁴"}, {1.0, "1"},
  };
  for (const auto& [value, text] : typed) EXPECT_EQ(a::shown_double(value), nbsp(text)) << value;
}

TEST(NumberDisplay, DigitChoices) {
  for (const int d : {4, 6, 10, 15, 30}) EXPECT_EQ(a::view_digits(d), d);
  for (const int d : {0, 1, 5, 31, -6}) EXPECT_EQ(a::view_digits(d), 6);
}

}  // namespace
