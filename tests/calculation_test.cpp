/*
 * Runs calculate_direct from the texts of p, n and r to the two result lines. One Recorder is
 * passed for both arguments: it supplies the input texts and records the lines and messages, with
 * events keeping their order across all three kinds of output.
 */
#include "calculation.h"

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.h"

namespace tolmav {
namespace {

using testing::Recorder;

// Inputs are raw field texts, so parsing is tested along with the arithmetic.
struct Case {
  const char* p;
  const char* n;
  const char* r;
  const char* single;
  const char* cumulative;
};

class DirectCalculation : public ::testing::TestWithParam<Case> {};

TEST_P(DirectCalculation, ShowsBothLines) {
  const Case& c = GetParam();
  Recorder view(c.p, c.n, c.r);
  calculate_direct(view, view);
  EXPECT_EQ(view.single, c.single);
  EXPECT_EQ(view.cumulative, c.cumulative);
  EXPECT_TRUE(view.messages.empty());
}

// Parsing takes the leading number and ignores the rest: empty text is 0, "0,5" is 0 and " +2abc"
// is 2. The last case is thus p = 0.5, n = 2, r = 1, with 2/4 and 3/4.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectCalculation,
    ::testing::Values(
        Case{"", "", "", "Ｂ(p,n,r)=1.000000\n", "ΣＢ(r<=0)=1.000000\n"},
        Case{"0.5", "10", "5", "Ｂ(p,n,r)=0.246094\n", "ΣＢ(r<=5)=0.623047\n"},
        Case{"0.5", "10", "-1", "Ｂ(p,n,r)=0.000089\n", "ΣＢ(r<=-1)=0.000000\n"},
        Case{"0.1", "5", "10", "Ｂ(p,n,r)=0.000000\n", "ΣＢ(r<=10)=1.000000\n"},
        Case{"0,5", "10", "0", "Ｂ(p,n,r)=1.000000\n", "ΣＢ(r<=0)=1.000000\n"},
        Case{"0.5", "10", "10", "Ｂ(p,n,r)=0.000977\n", "ΣＢ(r<=10)=1.000000\n"},
        Case{"1", "3", "5", "Ｂ(p,n,r)=0.000000\n", "ΣＢ(r<=5)=1.000000\n"},
        Case{"0.5", " +2abc", "1x", "Ｂ(p,n,r)=0.500000\n", "ΣＢ(r<=1)=0.750000\n"}));

// The terms for i = 0 and 1 are 1 and 0.99999/0.00001 = 99999. Their sum, 100000, is past one, so
// the far larger later terms are not added.
TEST(DirectCalculationOverflow, PrintsAllDigitsAndStopsPastOne) {
  Recorder view("0.99999", "0", "80");
  calculate_direct(view, view);
  const std::string prefix = "Ｂ(p,n,r)=";
  ASSERT_EQ(view.single.rfind(prefix, 0), 0u);
  const std::string number = view.single.substr(prefix.size());
  EXPECT_EQ(number.find('.'), 282u);
  // 282 integer digits, the point, six decimals and the newline.
  EXPECT_EQ(number.size(), 282u + 1 + 6 + 1);
  EXPECT_EQ(view.cumulative, "ΣＢ(r<=80)=100000.000000\n");
  EXPECT_TRUE(view.messages.empty());
}

// The single value raises the first box; the sum then evaluates i = 0, 1 and 2, one box each,
// before its line is shown.
TEST(DirectCalculationMessages, OneBoxPerTermAndTheSingleLineFirst) {
  Recorder view("-0.5", "10", "2");
  calculate_direct(view, view);
  const std::string box = "message: tolmav() error p < 0: p=-0.500000\n";
  const std::vector<std::string> expected = {
      box, "single: Ｂ(p,n,r)=0.000000\n", box, box, box, "cumulative: ΣＢ(r<=2)=0.000000\n"};
  EXPECT_EQ(view.events, expected);
}

// The sum starts at i = 0, so with r = -4 it has no terms and the one box comes from the single
// value.
TEST(DirectCalculationMessages, NegativeRGivesASingleBox) {
  Recorder view("2", "10", "-4");
  calculate_direct(view, view);
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.cumulative, "ΣＢ(r<=-4)=0.000000\n");
}

TEST(DirectCalculationLocale, CommaLocaleGivesTheSameBytes) {
  Recorder in_c("0.3", "12", "4");
  calculate_direct(in_c, in_c);
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale must be generated (the set-up script does it)";
  Recorder in_de("0.3", "12", "4");
  calculate_direct(in_de, in_de);
  // The locale is process-wide, so it is put back before the comparison, whatever the outcome.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(in_de.events, in_c.events);
}

}  // namespace
}  // namespace tolmav
