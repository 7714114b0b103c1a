// read_probability against arithmetic that is correctly rounded by other
// means: strtod of an exact decimal (glibc rounds it correctly), IEEE
// division of two doubles that hold the operands exactly, and nextafter.
#include "probability_text.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

namespace {

using tolmav::analysis::read_probability;

double strtod_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Equal as bits: tells 0 from -0.
void expect_same(std::optional<double> got, double expected, const std::string& text) {
  ASSERT_TRUE(got.has_value()) << text;
  EXPECT_EQ(std::signbit(*got), std::signbit(expected)) << text;
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(*got)) << text;
  } else {
    EXPECT_EQ(*got, expected) << text << " gave " << *got;
  }
}

TEST(ReadProbability, OtherTextsAreReadAsTheFormReadsThem) {
  for (const char* text : {"0.02", "  0.5", "0,5", "12abc", "", "abc", "1e-300", "-0.25", "0x1p-3", "inf",
                           "2e", "1.5e+2x"}) {
    expect_same(read_probability(text), strtod_of(text), text);
  }
}

TEST(ReadProbability, FractionAndPercentOfTheSameValue) {
  const double two_percent = strtod_of("0.02");
  for (const char* text : {"1/50", " 1 / 50 ", "2 %", "2%", " 2 % ", "2.0%", "0.2e1 %", "+1/+50", "-1/-50",
                           "0.1/5", "1e-2/0.5", "20/1e3"}) {
    expect_same(read_probability(text), two_percent, text);
  }
}

TEST(ReadProbability, PercentIsTheExactHundredthRounded) {
  // x % is the decimal x shifted two places: strtod of that decimal.
  const std::pair<const char*, const char*> cases[] = {
      {"0.1 %", "0.001"}, {"33.3%", "0.333"}, {"1e2%", "1"}, {"-5%", "-0.05"}, {"100%", "1"},
      {"0%", "0"},        {"-0%", "-0"},      {"12.345678901234567890123%", "0.12345678901234567890123"},
      {"1e-320%", "1e-322"}, {"1e310%", "1e308"}, {"5e310%", "5e308"}};
  for (const auto& [text, decimal] : cases) expect_same(read_probability(text), strtod_of(decimal), text);
}

TEST(ReadProbability, QuotientIsTheExactQuotientRounded) {
  // 0.1 and 0.3 as decimals are exactly 1/3 of each other; as doubles they
  // are not, and their quotient in doubles is a different double.
  expect_same(read_probability("0.1/0.3"), 1.0 / 3.0, "0.1/0.3");
  EXPECT_NE(0.1 / 0.3, 1.0 / 3.0);
  expect_same(read_probability("1/3"), 1.0 / 3.0, "1/3");
  expect_same(read_probability("2/3"), 2.0 / 3.0, "2/3");
  expect_same(read_probability("-7/10"), strtod_of("-0.7"), "-7/10");
  expect_same(read_probability("0/5"), 0.0, "0/5");
  expect_same(read_probability("-0/5"), -0.0, "-0/5");
  expect_same(read_probability("0/-5"), -0.0, "0/-5");
}

TEST(ReadProbability, TiesGoToEven) {
  // (2^53 + 1) / 2^53 lies half-way between 1 and the next double: even is 1.
  // (2^53 + 3) / 2^53 lies half-way between 1 + 2^-52 and 1 + 2^-51: even is
  // the second.
  const double next = std::nextafter(1.0, 2.0);
  expect_same(read_probability("9007199254740993/9007199254740992"), 1.0, "tie down");
  expect_same(read_probability("9007199254740995/9007199254740992"), std::nextafter(next, 2.0), "tie up");
  // Just above and below the half-way point.
  expect_same(read_probability("90071992547409930001/90071992547409920000"), next, "above half");
  expect_same(read_probability("90071992547409929999/90071992547409920000"), 1.0, "below half");
}

TEST(ReadProbability, SubnormalTiesGoToEven) {
  // 2^-1075 is half the least subnormal: even is 0. 3 x 2^-1075 lies
  // half-way between 2^-1074 and 2^-1073: even is 2^-1073; 5 x 2^-1075 even
  // 2^-1073 again, 7 x 2^-1075 even 2^-1072.
  const std::string power = (boost::multiprecision::cpp_int(1) << 1075).str();
  expect_same(read_probability("1/" + power), 0.0, "2^-1075");
  expect_same(read_probability("3/" + power), std::ldexp(1.0, -1073), "3 x 2^-1075");
  expect_same(read_probability("5/" + power), std::ldexp(1.0, -1073), "5 x 2^-1075");
  expect_same(read_probability("7/" + power), std::ldexp(1.0, -1072), "7 x 2^-1075");
}

TEST(ReadProbability, OverflowAndUnderflow) {
  const std::pair<const char*, const char*> cases[] = {
      {"1/1e-309", "1e309"},   {"1e308/0.1", "1e309"},   {"-1/1e-400", "-1e400"}, {"1/2e400", "5e-401"},
      {"-1/2e400", "-5e-401"}, {"1/2e308", "5e-309"},     {"3/1e-308", "3e308"},   {"1/1e323", "1e-323"},
      {"2.4703282292062328e-324/1", "2.4703282292062328e-324"}, {"2.4703282292062327e-324/1", "2.4703282292062327e-324"}};
  for (const auto& [text, decimal] : cases) expect_same(read_probability(text), strtod_of(decimal), text);
}

TEST(ReadProbability, RandomDecimalQuotientsAgainstStrtod) {
  // a / 10^k is the decimal a e-k exactly; over the normal and subnormal range.
  std::mt19937_64 random(20261215);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string digits = std::to_string(random() % 9 + 1);
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + random() % 10);
    const int k = static_cast<int>(random() % 380);
    const std::string text = digits + "/1e" + std::to_string(k);
    expect_same(read_probability(text), strtod_of(digits + "e-" + std::to_string(k)), text);
  }
}

TEST(ReadProbability, RandomIntegerQuotientsAgainstDivision) {
  // Integers below 2^53 are exact doubles, and IEEE division rounds their
  // exact quotient to nearest, ties to even.
  std::mt19937_64 random(50);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::uint64_t a = random() >> (11 + random() % 50);
    const std::uint64_t b = (random() >> (11 + random() % 50)) | 1;
    const std::string text = std::to_string(a) + "/" + std::to_string(b);
    expect_same(read_probability(text), static_cast<double>(a) / static_cast<double>(b), text);
  }
}

TEST(ReadProbability, MalformedFractionsAndPercentsAreNotRead) {
  for (const char* text : {"1/0", "1/0.000", "1/", "/2", "a/b", "1/2/3", "%", "abc %", "1/50%", "1e/2",
                           "1e100001/1", "1/1e-100001", "0x10/2", "１/５０", "2 ％x%", ". %", "1 2/3"}) {
    EXPECT_FALSE(read_probability(text).has_value()) << text;
  }
}

}  // namespace
