// The words of 検出力と抜取検査 with their numbers filled in, written out by
// hand here: the R expressions of the power, the sample size and the plan,
// the regions, the reading of the fields with their messages, the textbook
// normal-approximation n worked by hand, and the points of the charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "plan_texts.h"
#include "probability_text.h"
#include "power.h"

namespace analysis = tolmav::analysis;
using analysis::Alternative;

namespace {

// One case for power_texts. The critical value is an input here, not something the test works out:
// the rejection region is X ≥ critical when p1 lies above p0 and X ≤ critical when it lies below,
// so n + 1 and -1 stand for a region no X can reach. The strings are the R expressions and the
// region text expected for it.
struct PowerCase {
  double p0, p1;
  std::int64_t n;
  double alpha;
  std::int64_t critical;
  const char* critical_r;
  const char* size_r;
  const char* power_r;
  const char* region;
};

class PowerTextsTest : public testing::TestWithParam<PowerCase> {};

TEST_P(PowerTextsTest, NumbersFilledIn) {
  const PowerCase& c = GetParam();
  // The last two arguments are finished texts for the actual size and the power, the same pair for
  // each case. They do not belong to the case's numbers; the summary is only expected to quote the
  // power text.
  const analysis::PowerTexts t = analysis::power_texts(c.p0, c.p1, c.n, c.alpha, c.critical, "0.01", "0.9");
  EXPECT_EQ(t.critical_r, c.critical_r);
  EXPECT_EQ(t.size_r, c.size_r);
  EXPECT_EQ(t.power_r, c.power_r);
  // The side of the test is derived from p0 and p1 alone, because power_region_text is told the
  // alternative while power_texts has to work it out from the same two values.
  const Alternative alternative = c.p1 < c.p0 ? Alternative::kLess : Alternative::kGreater;
  EXPECT_EQ(analysis::power_region_text(alternative, c.n, c.critical), c.region);
  // rfind with position 0 can match only at the start, so this asks whether the region text begins
  // with X, that is, whether there is a region at all.
  if (std::string(c.region).rfind("X", 0) == 0) {
    EXPECT_NE(t.summary.find(c.region), std::string::npos) << t.summary;
    EXPECT_NE(t.summary.find("0.9"), std::string::npos) << t.summary;
  } else {
    // Without a region nothing is ever rejected, so the summary has to state a power of 0 even
    // though the text "0.9" was handed in.
    EXPECT_NE(t.summary.find("検出力は 0"), std::string::npos) << t.summary;
  }
}

// R's lower.tail = FALSE gives P(X > q), so the region X ≥ 32 is written with 31. Below p0, qbinom
// returns the first k whose cumulative probability reaches alpha, and the expression steps back by
// one if that probability exceeds alpha. At n = 3 and p0 = 0.5 even X = 0 has probability 0.125 >
// 0.05, so k goes from 0 to -1, and by symmetry the upper bound is 4. At n = 5 the end points have
// probability 0.03125, which fits, giving 5 and 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerTextsTest,
    testing::Values(
        PowerCase{0.5, 0.7, 50, 0.05, 32, "qbinom(0.05, 50, 0.5, lower.tail = FALSE) + 1",
                  "pbinom(31, 50, 0.5, lower.tail = FALSE)", "pbinom(31, 50, 0.7, lower.tail = FALSE)", "X ≥ 32"},
        PowerCase{0.3, 0.1, 40, 0.025, 5, "{k <- qbinom(0.025, 40, 0.3); k - (pbinom(k, 40, 0.3) > 0.025)}",
                  "pbinom(5, 40, 0.3)", "pbinom(5, 40, 0.1)", "X ≤ 5"},
        // No region: k = n + 1 above, -1 below.
        PowerCase{0.5, 0.9, 3, 0.05, 4, "qbinom(0.05, 3, 0.5, lower.tail = FALSE) + 1",
                  "pbinom(3, 3, 0.5, lower.tail = FALSE)", "pbinom(3, 3, 0.9, lower.tail = FALSE)",
                  "なし（どの X でも棄却しません）"},
        PowerCase{0.5, 0.1, 3, 0.05, -1, "{k <- qbinom(0.05, 3, 0.5); k - (pbinom(k, 3, 0.5) > 0.05)}",
                  "pbinom(-1, 3, 0.5)", "pbinom(-1, 3, 0.1)", "なし（どの X でも棄却しません）"},
        // Region at the ends: X >= n, X <= 0.
        PowerCase{0.5, 0.9, 5, 0.05, 5, "qbinom(0.05, 5, 0.5, lower.tail = FALSE) + 1",
                  "pbinom(4, 5, 0.5, lower.tail = FALSE)", "pbinom(4, 5, 0.9, lower.tail = FALSE)", "X ≥ 5"},
        PowerCase{0.5, 0.1, 5, 0.05, 0, "{k <- qbinom(0.05, 5, 0.5); k - (pbinom(k, 5, 0.5) > 0.05)}",
                  "pbinom(0, 5, 0.5)", "pbinom(0, 5, 0.1)", "X ≤ 0"}));

// Both directions of the sample-size scan. The answer n and its critical value are handed in, and
// the R expression scans from 1 up to that n and takes the smallest one reaching the target, so a
// reader running it can confirm that no smaller n does.
TEST(SampleSizeTexts, ScanExpressionsFilledIn) {
  const analysis::SampleSizeTexts up = analysis::sample_size_texts(0.5, 0.7, 0.05, 0.8, 37, 24);
  EXPECT_EQ(up.r,
            "{n <- 1:37; k <- qbinom(0.05, n, 0.5, lower.tail = FALSE) + 1; "
            "min(n[pbinom(k - 1, n, 0.7, lower.tail = FALSE) >= 0.8])}");
  EXPECT_NE(up.summary.find("n = 37"), std::string::npos);
  EXPECT_NE(up.summary.find("X ≥ 24"), std::string::npos);
  // Toward a smaller p the step back is done for each n of the vector k separately, and the power
  // is pbinom(k, ...) without the k - 1 of the upper side, because the region X ≤ k includes k
  // itself.
  const analysis::SampleSizeTexts down = analysis::sample_size_texts(0.2, 0.05, 0.01, 0.9, 120, 11);
  EXPECT_EQ(down.r,
            "{n <- 1:120; k <- qbinom(0.01, n, 0.2); k <- k - (pbinom(k, n, 0.2) > 0.01); "
            "min(n[pbinom(k, n, 0.05) >= 0.9])}");
  EXPECT_NE(down.summary.find("X ≤ 11"), std::string::npos);
}

TEST(PlanTexts, PlanInWordsAndR) {
  // The arguments are AQL, producer's risk, LTPD, consumer's risk, then the plan n = 132, c = 3,
  // and the two acceptance probabilities as finished texts, which the risks sentence quotes
  // unchanged.
  const analysis::PlanTexts t = analysis::plan_texts(0.01, 0.05, 0.05, 0.1, 132, 3, "0.9553", "0.0987");
  EXPECT_EQ(t.accept_r, "pbinom(3, 132, p)");
  // For each n the expression takes the smallest c with P(X > c) ≤ 0.05 at the AQL, then picks the
  // first n whose acceptance probability at the LTPD is at most 0.1. The name c is both a vector
  // and R's combining function; R tells them apart because a call looks up a function.
  EXPECT_EQ(t.plan_r,
            "{n <- 1:132; c <- qbinom(0.05, n, 0.01, lower.tail = FALSE); "
            "i <- which(pbinom(c, n, 0.05) <= 0.1)[1]; c(n = n[i], c = c[i])}");
  // The rejection number in the sentence is c + 1, here 4, so the two halves leave no count of
  // defectives undecided.
  EXPECT_EQ(t.summary, "ロットから 132 個を抜き取り、不良品が 3 個以下なら合格、4 個以上なら不合格とします。");
  EXPECT_NE(t.risks.find("確率 0.9553 で合格"), std::string::npos) << t.risks;
  EXPECT_NE(t.risks.find("確率 0.0987 で合格"), std::string::npos) << t.risks;
  EXPECT_EQ(analysis::acceptance_r(132, 3, 0.025), "pbinom(3, 132, 0.025)");
}

// ((z(1 - alpha) sqrt(p0 q0) + z(power) sqrt(p1 q1)) / (p1 - p0))^2 by hand:
// 0.5, 0.7, 0.05, 0.8: (1.644854 * 0.5 + 0.841621 * 0.458258) / 0.2 =
// 6.04073, squared 36.49, so 37; 0.1, 0.2, 0.05, 0.9: (1.644854 * 0.3 +
// 1.281552 * 0.4) / 0.1 = 10.0608, squared 101.22, so 102; the other way
// round, 0.2 toward 0.1: (1.644854 * 0.4 + 1.281552 * 0.3) / 0.1 = 10.4241,
// squared 108.66, so 109; 0.01, 0.02, 0.025, 0.8: (1.959964 *
// 0.0994987 + 0.841621 * 0.14) / 0.01 = 31.2842, squared 978.7, so 979.
struct ApproximationCase {
  double p0, p1, alpha, target;
  // The formula's value rounded up to a whole n, or 0 where the formula has no meaning.
  std::int64_t n;
};
class NormalApproximationTest : public testing::TestWithParam<ApproximationCase> {};

TEST_P(NormalApproximationTest, WorkedByHand) {
  const ApproximationCase& c = GetParam();
  EXPECT_EQ(analysis::normal_approximation_n(c.p0, c.p1, c.alpha, c.target), c.n);
}

// Swapping p0 and p1 changes the result, 102 against 109, because the alpha quantile is weighted
// by the spread at p0 and the power quantile by the spread at p1. Equal p0 and p1 would divide by
// zero, and an alpha of 0 or a target of 1 has an infinite quantile. The alpha 1e-320 is still
// greater than 0, so a plain range check would let it through.
INSTANTIATE_TEST_SUITE_P(Cases, NormalApproximationTest,
                         testing::Values(ApproximationCase{0.5, 0.7, 0.05, 0.8, 37},
                                         ApproximationCase{0.1, 0.2, 0.05, 0.9, 102},
                                         ApproximationCase{0.2, 0.1, 0.05, 0.9, 109},
                                         ApproximationCase{0.01, 0.02, 0.025, 0.8, 979},
                                         // No meaning: 0.
                                         ApproximationCase{0.5, 0.5, 0.05, 0.8, 0},
                                         ApproximationCase{0.5, 0.7, 0.0, 0.8, 0},
                                         ApproximationCase{0.5, 0.7, 0.05, 1.0, 0},
                                         // z(1 - 1e-320) overflows a double.
                                         ApproximationCase{0.1, 0.2, 1e-320, 0.8, 0}));

// The note says the normal approximation misses the exact n: a case where
// it does (the exact search is the library's, proven elsewhere): 0.1
// toward 0.2 at 0.05 for 0.9 needs 109, the formula says 102.
TEST(NormalApproximation, MissesTheExactN) {
  const analysis::SampleSize exact = analysis::sample_size(0.1, 0.2, 0.05, 0.9);
  ASSERT_TRUE(exact.found);
  // The direction holds for this case only. The formula is no lower bound in general: 0.1 toward
  // 0.2 at 0.2 for 0.95 gives 83, one more than the exact n.
  EXPECT_LT(analysis::normal_approximation_n(0.1, 0.2, 0.05, 0.9), exact.n);
}

struct InputCase {
  // The order is that of read_plan_inputs, to which the test passes the nine texts by position.
  const char* fields[9];  // p0, p1, n, alpha, target, aql, plan alpha, ltpd, beta
  const char* test_problem;
  const char* n_problem;
  const char* power_problem;
  const char* plan_problem;
  // The key of the field to which the message of the test or of the plan belongs, such as "p1" or
  // "planAlpha". Those two messages can come from several fields; in these cases the n and power
  // messages concern only n and the target, so they carry no key.
  const char* test_field = "";
  const char* plan_field = "";
};
class PlanInputsTest : public testing::TestWithParam<InputCase> {};

TEST_P(PlanInputsTest, MessagesNameTheField) {
  const InputCase& c = GetParam();
  const auto& f = c.fields;
  const analysis::PlanInputs in = analysis::read_plan_inputs(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
  EXPECT_EQ(in.test_problem, c.test_problem);
  EXPECT_EQ(in.n_problem, c.n_problem);
  EXPECT_EQ(in.power_problem, c.power_problem);
  EXPECT_EQ(in.plan_problem, c.plan_problem);
  EXPECT_EQ(in.test_field, c.test_field);
  EXPECT_EQ(in.plan_field, c.plan_field);
}

// The four problems are judged independently: an unreadable p0 still leaves n and the target with
// their own messages. Within a group one message is given, for the first bad field: with p0 = 1/0,
// p1 = 1.5 and alpha = 0, only p0 is named. p0 and p1 may be 0 or 1, while the risks, the target
// and the AQL must lie strictly between. Comparisons come after reading and blame the second
// field, p1 for p0 = p1 and ltpd for an AQL above the LTPD.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanInputsTest,
    testing::Values(
        InputCase{{"0.5", "0.7", "50", "0.05", "0.8", "1 %", "5 %", "5 %", "10 %"}, "", "", "", ""},
        InputCase{{"1/2", "70 %", "1", "1/20", "80%", "0.01", "0.05", "1/20", "0.1"}, "", "", "", ""},
        InputCase{{"0.5", "0.5", "50", "0.05", "0.8", "1 %", "5 %", "5 %", "10 %"},
                  "p1 は p0 と違う値にしてください（p0 = p1 = 0.5）", "", "", "", "p1"},
        InputCase{{"1/0", "1.5", "0", "0", "1", "5 %", "5 %", "1 %", "10 %"},
                  "p0 の「1/0」は 0 で割っています。0 以上 1 以下の数を 0.5、1/6、50 % のように入れてください",
                  "n は 1 以上の整数です（「0」）",
                  "目標の検出力 は 0 より大きく 1 より小さい数です（「1」）",
                  "AQL は LTPD より小さくしてください（AQL = 0.05、LTPD = 0.01）", "p0", "ltpd"},
        InputCase{{"0", "1", "-3", "1", "0.8", "0", "5 %", "5 %", "10 %"},
                  "有意水準 α は 0 より大きく 1 より小さい数です（「1」）",
                  "n は 1 以上の整数です（「-3」）", "",
                  "AQL は 0 より大きく 1 より小さい数です（「0」）", "alpha", "aql"},
        // A text without a number, or an empty field, is not read as 0.
        InputCase{{"0.5", "2", "5", "0.05", "x", "1 %", "", "5 %", "100 %"},
                  "p1 の「2」は 1 より大きい数です。2 % の意味なら 2 % か 0.02 と入れてください", "",
                  "目標の検出力 の「x」は読めません。0 より大きく 1 より小さい数を 0.5、1/6、50 % のように入れてください",
                  "生産者危険 α を入れてください（0.5、1/6、50 % のように）", "p1", "planAlpha"},
        InputCase{{"0.5", "0.7", "5", "0.05", "80 %%", "1/2/3", "5 %", "5 %", "10 %"}, "", "",
                  "目標の検出力 の「80 %%」は読めません。0 より大きく 1 より小さい数を 0.5、1/6、50 % のように入れてください",
                  "AQL の「1/2/3」は読めません。0 より大きく 1 より小さい数を 0.5、1/6、50 % のように入れてください", "", "aql"},
        InputCase{{"0.5", "0.7", "5", "0.05", "0.8", "1 %", "5 %", "5 %", "100 %"}, "", "", "",
                  "消費者危険 β は 0 より大きく 1 より小さい数です（「100 %」）", "", "beta"},
        InputCase{{"０．５", "７０％", "５０", "１／２０", "0.8", "1 %", "5 %", "5 %", "10 %"}, "", "", "", ""}));

TEST(PlanInputs, ValuesReadAsPIsRead) {
  const analysis::PlanDefaults d;
  const analysis::PlanInputs in =
      analysis::read_plan_inputs(d.p0, d.p1, d.n, d.alpha, d.target, d.aql, d.plan_alpha, d.ltpd, d.beta);
  // EXPECT_EQ compares doubles exactly, so the reader has to return the same double as the
  // literal; a result off in the last bit fails here.
  EXPECT_EQ(in.p0, 0.1);
  EXPECT_EQ(in.p1, 0.2);
  EXPECT_EQ(in.n, 50);
  EXPECT_EQ(in.alpha, 0.05);
  EXPECT_EQ(in.target, 0.8);
  EXPECT_EQ(in.aql, 0.01);
  EXPECT_EQ(in.plan_alpha, 0.05);
  EXPECT_EQ(in.ltpd, 0.05);
  EXPECT_EQ(in.beta, 0.1);
  const analysis::PlanInputs fractions =
      analysis::read_plan_inputs("1/4", "3/4", "7", "1/40", "9/10", "1/200", "1/20", "1/25", "1/10");
  EXPECT_EQ(fractions.p0, 0.25);
  // 1/40 must become the same double as 0.025, so typing a fraction or a decimal cannot lead to
  // different results.
  EXPECT_EQ(fractions.alpha, 0.025);
  EXPECT_EQ(fractions.aql, 0.005);
  EXPECT_EQ(fractions.ltpd, 0.04);
}

// The range of n expected around an answer n, both ends included.
struct WindowCase {
  std::int64_t n, first, last;
};
class NWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(NWindowTest, AroundTheAnswer) {
  const WindowCase& c = GetParam();
  const analysis::NWindow w = analysis::power_n_window(c.n);
  EXPECT_EQ(w.first, c.first);
  EXPECT_EQ(w.last, c.last);
}

// The window reaches 20 to each side at 37, 100 at 500 and 200 at a million. It is cut off at 1
// below, so n = 1 gives 1 to 21, and at 2147483647, the largest signed 32-bit integer, above.
INSTANTIATE_TEST_SUITE_P(Cases, NWindowTest,
                         testing::Values(WindowCase{1, 1, 21}, WindowCase{37, 17, 57}, WindowCase{500, 400, 600},
                                         WindowCase{1000000, 999800, 1000200},
                                         WindowCase{2147483647, 2147483447, 2147483647}));

TEST(ChartPoints, CurvesAndTable) {
  const std::vector<double> ps = analysis::power_curve_ps();
  ASSERT_EQ(ps.size(), 201u);
  EXPECT_EQ(ps.front(), 0.0);
  EXPECT_EQ(ps[100], 0.5);
  EXPECT_EQ(ps.back(), 1.0);
  // The argument is the LTPD and the curve runs to twice that value, here 0.1. For 0.7 that would
  // be 1.4, so the end is held at 1.
  const std::vector<double> oc = analysis::oc_curve_ps(0.05);
  ASSERT_EQ(oc.size(), 201u);
  EXPECT_EQ(oc.front(), 0.0);
  EXPECT_EQ(oc.back(), 0.1);
  EXPECT_TRUE(std::is_sorted(oc.begin(), oc.end()));
  EXPECT_EQ(analysis::oc_curve_ps(0.7).back(), 1.0);
  // Half the AQL, the AQL, the midpoint, the LTPD and twice the LTPD. With 0.4 and 0.6 the last
  // would be 1.2 and is held at 1.
  EXPECT_EQ(analysis::oc_table_ps(0.01, 0.05), (std::vector<double>{0.005, 0.01, 0.03, 0.05, 0.1}));
  EXPECT_EQ(analysis::oc_table_ps(0.4, 0.6), (std::vector<double>{0.2, 0.4, 0.5, 0.6, 1.0}));
}

// The p of the table as typed: each read as p is read, any of the
// separators, sorted without repeats; an empty field the automatic list.
struct TableCase {
  // Only borrowed: the last two rows point into strings built in the test, which must stay alive
  // and unchanged once the table is made.
  const char* text;
  std::vector<double> ps;  // empty: a message
  const char* message;     // its start
};

TEST(TablePs, ReadAsTyped) {
  const std::vector<double> automatic = analysis::oc_table_ps(0.01, 0.05);
  std::vector<double> twenty;
  std::string twenty_text, twenty_one_text;
  for (int k = 1; k <= 21; ++k) {
    (k <= 20 ? twenty_text : twenty_one_text) += std::to_string(k) + "/100,";
    // The expected values go through read_probability, not k / 100.0, so that they are the same
    // doubles read_table_ps should give.
    if (k <= 20) twenty.push_back(analysis::read_probability(std::to_string(k) + "/100").value());
  }
  // Up to here this string holds only the 21st entry. Joining must follow the loop and precede the
  // table, which takes its c_str(). Each text ends in a comma, and the empty piece after it does
  // not count toward the limit of 20.
  twenty_one_text = twenty_text + twenty_one_text;
  const TableCase cases[] = {
      {"", automatic, ""},
      {" , 、 ", automatic, ""},
      {"0.02", {0.02}, ""},
      {"5 %、1/100, 0.03；0.5 %", {0.005, 0.01, 0.03, 0.05}, ""},
      {"5 %、1/100, 0.03; 0.5 %", {0.005, 0.01, 0.03, 0.05}, ""},
      {"0.1，0.1, 10 %", {0.1}, ""},
      {"0, 1, -0", {0.0, 1.0}, ""},
      // A text without a number is not read as 0.
      {"0.02, abc", {}, "表の p の「abc」は読めません。"},
      {"0.02, 1/0 ,0.03", {}, "表の p の「1/0」は 0 で割っています"},
      {"0.02, 1.5", {}, "表の p の「1.5」は 1 より大きい数です"},
      {"-1 %", {}, "表の p は 0 以上 1 以下の数です（「-1 %」）"},
      {"１％、２％", {0.01, 0.02}, ""},
      {"nan", {}, "表の p"},
      {twenty_text.c_str(), twenty, ""},
      {twenty_one_text.c_str(), {}, "表の p は 20 個までにしてください（21 個）"},
  };
  // One bad entry discards the whole list: "0.02, 1/0 ,0.03" yields no p, not the two good ones.
  // Repeats are found by value, not spelling, so 0.1 and 10 % leave one entry.
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.text);
    const analysis::TablePs got = analysis::read_table_ps(c.text, 0.01, 0.05);
    EXPECT_EQ(got.ps, c.ps);
    EXPECT_EQ(got.problem.rfind(c.message, 0), 0u) << got.problem;
    // The start check above passes for any text when the expected start is empty, so this line is
    // what catches an unexpected message.
    EXPECT_EQ(got.problem.empty(), std::string(c.message).empty()) << got.problem;
    // -0.0 and 0.0 compare equal, so the comparison of the lists would not notice a negative zero
    // from the entry "-0"; the sign bit shows it.
    for (const double p : got.ps) EXPECT_FALSE(std::signbit(p));
  }
}

}  // namespace

namespace {

// Sentences write counts grouped and typed values as the views echo them,
// while the R expressions beside them keep the plain numbers R reads.
TEST(PlanTexts, SentencesWriteNumbersAsPeopleDo) {
  const analysis::SampleSizeTexts size = analysis::sample_size_texts(0.5, 0.51, 0.05, 0.8, 42399, 21400);
  EXPECT_NE(size.summary.find("n = 42,399 です"), std::string::npos) << size.summary;
  // A grouped 1:42,399 would not be the range 1 to 42399 in R, so the expression must keep the
  // plain digits.
  EXPECT_NE(size.r.find("1:42399"), std::string::npos) << size.r;
  const analysis::PlanTexts plan = analysis::plan_texts(0.04, 0.05, 0.045, 0.1, 13928, 580, "95 %", "9.9 %");
  EXPECT_NE(plan.summary.find("13,928 個を抜き取り、不良品が 580 個以下なら合格、581 個以上なら不合格"), std::string::npos)
      << plan.summary;
  EXPECT_NE(plan.plan_r.find("1:13928"), std::string::npos) << plan.plan_r;
  const analysis::PowerTexts tiny = analysis::power_texts(1e-5, 2e-5, 1000000, 0.05, 3, "0.04", "0.3");
  EXPECT_NE(tiny.summary.find("n = 1,000,000 回のうち"), std::string::npos) << tiny.summary;
  // The spaces around the multiplication sign are no-break spaces, which keep the number on one
  // line; ordinary spaces would fail this search.
  EXPECT_NE(tiny.summary.find("p = 1\u00A0×\u00A010⁻⁵ を棄却"), std::string::npos) << tiny.summary;
  // The same p0 in R's own notation, since R cannot read the superscript form used in the
  // sentence.
  EXPECT_NE(tiny.size_r.find("1e-05"), std::string::npos) << tiny.size_r;
}

}  // namespace
