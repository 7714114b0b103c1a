// The words of 検定と推定 with their numbers filled in, written out by hand
// here: each method's R expression and spreadsheet formulas (the ends a
// method fixes at 0 and 1 written so), the p-values' forms, the decisions,
// the regions; and the bars of the test's chart against its region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "estimate_texts.h"
#include "estimate_view.h"

namespace analysis = tolmav::analysis;
using analysis::Method;
using analysis::PValue;

namespace {

// One row of input and the exact strings expected from it. The spreadsheet field holds two
// formulas, lower end first and upper end second, joined by "; ", and an end that is fixed is a
// bare 0 or 1 with no equals sign.
struct MethodCase {
  Method method;
  std::int32_t n;
  std::int64_t r;
  double level;
  const char* r_expression;
  const char* spreadsheet;
};

class MethodTextsTest : public testing::TestWithParam<MethodCase> {};

// The R and spreadsheet strings are compared whole, so a changed space or bracket in either fails
// the row. The names in Japanese and English only have to be present.
TEST_P(MethodTextsTest, NumbersFilledIn) {
  const MethodCase& c = GetParam();
  const analysis::MethodTexts texts = analysis::method_texts(c.method, c.n, c.r, c.level);
  EXPECT_EQ(texts.r, c.r_expression);
  EXPECT_EQ(texts.spreadsheet, c.spreadsheet);
  EXPECT_FALSE(texts.japanese.empty());
  EXPECT_FALSE(texts.english.empty());
}

// The numbers in the rows can be checked by hand. Clopper-Pearson's lower end uses the beta shapes
// r and n − r + 1, its upper end r + 1 and n − r: 25 of 60 gives 25, 36 and 26, 35. Jeffreys adds
// a half to both counts, giving 25.5 and 35.5. At r = 0 the first lower shape would be 0, and at r
// = n the second upper shape would be, which is why just that end turns into a constant while the
// other keeps its formula.
INSTANTIATE_TEST_SUITE_P(
    Rows, MethodTextsTest,
    testing::Values(
        // 25 of 60 at 0.95: every method.
        MethodCase{Method::kClopperPearson, 60, 25, 0.95, "binom.test(25, 60, conf.level = 0.95)$conf.int",
                   "=BETA.INV((1-0.95)/2,25,36); =BETA.INV((1+0.95)/2,26,35)"},
        MethodCase{Method::kWilson, 60, 25, 0.95, "prop.test(25, 60, conf.level = 0.95, correct = FALSE)$conf.int",
                   "=LET(z,NORM.S.INV((1+0.95)/2),(25+z^2/2-z*SQRT(25*35/60+z^2/4))/(60+z^2)); "
                   "=LET(z,NORM.S.INV((1+0.95)/2),(25+z^2/2+z*SQRT(25*35/60+z^2/4))/(60+z^2))"},
        MethodCase{Method::kWilsonCorrected, 60, 25, 0.95, "prop.test(25, 60, conf.level = 0.95)$conf.int",
                   "=LET(z,NORM.S.INV((1+0.95)/2),MAX(0,(2*25+z^2-1-z*SQRT(z^2-2-1/60+4*25*(35+1)/60))/(2*(60+z^2)))); "
                   "=LET(z,NORM.S.INV((1+0.95)/2),MIN(1,(2*25+z^2+1+z*SQRT(z^2+2-1/60+4*25*(35-1)/60))/(2*(60+z^2))))"},
        MethodCase{Method::kJeffreys, 60, 25, 0.95, "qbeta(c((1 - 0.95)/2, (1 + 0.95)/2), 25.5, 35.5)",
                   "=BETA.INV((1-0.95)/2,25.5,35.5); =BETA.INV((1+0.95)/2,25.5,35.5)"},
        MethodCase{Method::kAgrestiCoull, 60, 25, 0.95,
                   "{z <- qnorm((1 + 0.95)/2); m <- 60 + z^2; q <- (25 + z^2/2)/m; "
                   "pmin(1, pmax(0, q + c(-1, 1) * z * sqrt(q * (1 - q)/m)))}",
                   "=LET(z,NORM.S.INV((1+0.95)/2),m,60+z^2,q,(25+z^2/2)/m,MAX(0,q-z*SQRT(q*(1-q)/m))); "
                   "=LET(z,NORM.S.INV((1+0.95)/2),m,60+z^2,q,(25+z^2/2)/m,MIN(1,q+z*SQRT(q*(1-q)/m)))"},
        MethodCase{Method::kWald, 60, 25, 0.95,
                   "pmin(1, pmax(0, 25/60 + c(-1, 1) * qnorm((1 + 0.95)/2) * sqrt(25 * 35/60^3)))",
                   "=MAX(0,25/60-NORM.S.INV((1+0.95)/2)*SQRT(25*35/60^3)); "
                   "=MIN(1,25/60+NORM.S.INV((1+0.95)/2)*SQRT(25*35/60^3))"},
        // r = 0 and r = n: the fixed ends written as 0 and 1 (BETA.INV takes
        // no 0 as a shape); Wald's and Agresti-Coull's computed as ever.
        MethodCase{Method::kClopperPearson, 10, 0, 0.99, "binom.test(0, 10, conf.level = 0.99)$conf.int",
                   "0; =BETA.INV((1+0.99)/2,1,10)"},
        MethodCase{Method::kClopperPearson, 10, 10, 0.99, "binom.test(10, 10, conf.level = 0.99)$conf.int",
                   "=BETA.INV((1-0.99)/2,10,1); 1"},
        MethodCase{Method::kJeffreys, 10, 0, 0.9, "c(0, qbeta((1 + 0.9)/2, 0.5, 10.5))",
                   "0; =BETA.INV((1+0.9)/2,0.5,10.5)"},
        MethodCase{Method::kJeffreys, 10, 10, 0.9, "c(qbeta((1 - 0.9)/2, 10.5, 0.5), 1)",
                   "=BETA.INV((1-0.9)/2,10.5,0.5); 1"},
        MethodCase{Method::kWald, 10, 0, 0.9,
                   "pmin(1, pmax(0, 0/10 + c(-1, 1) * qnorm((1 + 0.9)/2) * sqrt(0 * 10/10^3)))",
                   "=MAX(0,0/10-NORM.S.INV((1+0.9)/2)*SQRT(0*10/10^3)); "
                   "=MIN(1,0/10+NORM.S.INV((1+0.9)/2)*SQRT(0*10/10^3))"},
        // r = n / 2: prop.test would drop its continuity correction at its
        // default p = 0.5, so another p is passed.
        MethodCase{Method::kWilsonCorrected, 10, 5, 0.95, "prop.test(5, 10, p = 0.25, conf.level = 0.95)$conf.int",
                   "=LET(z,NORM.S.INV((1+0.95)/2),MAX(0,(2*5+z^2-1-z*SQRT(z^2-2-1/10+4*5*(5+1)/10))/(2*(10+z^2)))); "
                   "=LET(z,NORM.S.INV((1+0.95)/2),MIN(1,(2*5+z^2+1+z*SQRT(z^2+2-1/10+4*5*(5-1)/10))/(2*(10+z^2))))"},
        // The level as its shortest text; the largest n.
        MethodCase{Method::kClopperPearson, 2147483647, 1, 0.999999,
                   "binom.test(1, 2147483647, conf.level = 0.999999)$conf.int",
                   "=BETA.INV((1-0.999999)/2,1,2147483647); =BETA.INV((1+0.999999)/2,2,2147483646)"}));

// R's correction is min(0.5, |r − n·p|). For 5 of 10 at p = 0.5 that is |5 − 5| = 0, so nothing
// would be corrected; with p = 0.25 it is |5 − 2.5| = 2.5, capped at 0.5, the full correction.
TEST(MethodTexts, WilsonCorrectedNoteSaysWhyAnotherPIsPassedOnlyAtTheMiddle) {
  EXPECT_NE(analysis::method_texts(Method::kWilsonCorrected, 10, 5, 0.95).note.find("p = 0.25"), std::string::npos);
  // 4 of 10 is already 1 away from n·p = 5, so the cap of 0.5 applies at R's default p, and the
  // note must not mention another one.
  EXPECT_EQ(analysis::method_texts(Method::kWilsonCorrected, 10, 4, 0.95).note.find("p = 0.25"), std::string::npos);
  EXPECT_NE(analysis::method_texts(Method::kWilsonCorrected, 10, 4, 0.95).note.find("min(0.5, |r − n·p|)"),
            std::string::npos);
  EXPECT_NE(analysis::method_texts(Method::kWald, 10, 4, 0.95).note.find("被覆確率"), std::string::npos);
}

// Only the kind of p-value and r vary by row; p0 = 0.3 and n = 40 are fixed in the test body, so
// the expected strings have to carry those two numbers.
struct PValueCase {
  PValue which;
  std::int64_t r;
  const char* caption;
  const char* alternative;
  const char* r_expression;
  const char* spreadsheet;
};

class PValueTextsTest : public testing::TestWithParam<PValueCase> {};

// An empty spreadsheet string is an expectation too: the exact two-sided p-value must come back
// without a formula, not with an approximate one.
TEST_P(PValueTextsTest, NumbersFilledIn) {
  const PValueCase& c = GetParam();
  const analysis::PValueTexts texts = analysis::p_value_texts(c.which, 0.3, 40, c.r);
  EXPECT_EQ(texts.caption, c.caption);
  EXPECT_EQ(texts.alternative, c.alternative);
  EXPECT_EQ(texts.r, c.r_expression);
  EXPECT_EQ(texts.spreadsheet, c.spreadsheet);
}

// The upper tail is written through its complement, P(X ≥ 7) = 1 − P(X ≤ 6), hence the 6 in the
// formulas for r = 7. At r = 0 that would ask for P(X ≤ −1). R's pbinom accepts −1 and its upper
// tail is then 1, so the R text keeps it, while the spreadsheet text puts the constant 1 in its
// place.
INSTANTIATE_TEST_SUITE_P(
    Rows, PValueTextsTest,
    testing::Values(
        PValueCase{PValue::kLess, 7, "片側 P(X ≤ 7)", "p < 0.3", "binom.test(7, 40, 0.3, alternative = \"less\")$p.value",
                   "=BINOM.DIST(7,40,0.3,TRUE)"},
        PValueCase{PValue::kGreater, 7, "片側 P(X ≥ 7)", "p > 0.3",
                   "binom.test(7, 40, 0.3, alternative = \"greater\")$p.value", "=1-BINOM.DIST(6,40,0.3,TRUE)"},
        // P(X >= 0) = 1: no BINOM.DIST of -1.
        PValueCase{PValue::kGreater, 0, "片側 P(X ≥ 0)", "p > 0.3",
                   "binom.test(0, 40, 0.3, alternative = \"greater\")$p.value", "=1"},
        PValueCase{PValue::kTwoSided, 7, "両側（P(X = i) ≤ P(X = 7) の i すべての和）", "p ≠ 0.3",
                   "binom.test(7, 40, 0.3)$p.value", ""},
        PValueCase{PValue::kCentral, 7, "両側（片側の小さいほうの 2 倍、1 まで）", "p ≠ 0.3",
                   "min(1, 2 * min(pbinom(7, 40, 0.3), pbinom(6, 40, 0.3, lower.tail = FALSE)))",
                   "=MIN(1,2*MIN(BINOM.DIST(7,40,0.3,TRUE),1-BINOM.DIST(6,40,0.3,TRUE)))"},
        PValueCase{PValue::kCentral, 0, "両側（片側の小さいほうの 2 倍、1 まで）", "p ≠ 0.3",
                   "min(1, 2 * min(pbinom(0, 40, 0.3), pbinom(-1, 40, 0.3, lower.tail = FALSE)))",
                   "=MIN(1,2*MIN(BINOM.DIST(0,40,0.3,TRUE),1))"}));

// The decision is handed in as a flag and no p-value is passed, so the text can only repeat what
// the caller decided. Both two-sided kinds must word the alternative with ≠, the one-sided ones
// with < or >.
TEST(DecisionText, RejectedOrNotWithTheAlternative) {
  struct Row {
    PValue which;
    bool rejected;
    const char* expected;
  };
  const Row rows[] = {
      {PValue::kLess, true, "p 値 ≤ α: 有意水準 0.05 で帰無仮説を棄却し、p < 0.5 と判断します。"},
      {PValue::kGreater, false, "p 値 > α: 有意水準 0.05 では帰無仮説を棄却できません（p > 0.5 とは言えません）。"},
      {PValue::kTwoSided, true, "p 値 ≤ α: 有意水準 0.05 で帰無仮説を棄却し、p ≠ 0.5 と判断します。"},
      {PValue::kCentral, false, "p 値 > α: 有意水準 0.05 では帰無仮説を棄却できません（p ≠ 0.5 とは言えません）。"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(analysis::decision_text(row.which, row.rejected, 0.5, 0.05), row.expected);
  }
  EXPECT_EQ(analysis::null_hypothesis(0.25), "帰無仮説 p = 0.25");
}

// The arguments are n, the last rejected value of the low side and the first of the high side. A
// side that rejects nothing is given as a value just outside 0..n: −1 below, n + 1 = 61 above. So
// 0 and 60 still name real, one-value sides.
TEST(RegionText, BothSidesOneSideOrNone) {
  EXPECT_EQ(analysis::region_text(60, 22, 38), "X ≤ 22 または X ≥ 38");
  EXPECT_EQ(analysis::region_text(60, 22, 61), "X ≤ 22");
  EXPECT_EQ(analysis::region_text(60, -1, 38), "X ≥ 38");
  EXPECT_EQ(analysis::region_text(60, 0, 60), "X ≤ 0 または X ≥ 60");
  EXPECT_EQ(analysis::region_text(60, -1, 61), "なし（どの X でも棄却しません）");
}

// The arguments of null_chart are p0, n, r, the low end and high start of the region, and the
// greatest number of bars. The four charts cover a small n drawn whole, a huge n thinned out, an r
// outside the usual window, and a p0 with no spread.
TEST(NullChart, BarsMarkedByTheRegionAroundTheBulk) {
  // B(60, 0.5): every i of 0..60 (the window is wider than n).
  const analysis::NullChart small = analysis::null_chart(0.5, 60, 25, 21, 39, 121);
  ASSERT_EQ(small.bars.size(), 61u);
  EXPECT_EQ(small.step, 1);
  EXPECT_TRUE(small.r_inside);
  // Both ends of the region belong to it: 21 and 39 are marked, 22 to 38 are not.
  for (const analysis::NullBar& bar : small.bars) {
    EXPECT_EQ(bar.rejected, bar.i <= 21 || bar.i >= 39) << bar.i;
  }
  // P(X = 30) for B(60, 1/2) = C(60, 30) / 2^60.
  EXPECT_NEAR(small.bars[30].height, 118264581564861424.0 / 1152921504606846976.0, 1e-12);
  // The largest n: at most the bars asked for, every step-th i, the bulk
  // around n / 2 held and r far outside said.
  const analysis::NullChart large = analysis::null_chart(0.5, 2147483647, 0, 1073700000, 1073780000, 121);
  // The step has to grow to keep within the limit. Covering six standard deviations each way,
  // about 278,000 values, with at most 121 bars takes a step of roughly 2,300 or more.
  ASSERT_LE(large.bars.size(), 121u);
  EXPECT_GT(large.step, 1);
  EXPECT_FALSE(large.r_inside);
  // The standard deviation is √(n/4), about 23170, around a mean of 1073741823.5. The last bar
  // gets one step of slack because the grid may stop short of the far edge by less than a step.
  EXPECT_LT(large.bars.front().i, 1073741823 - 6 * 23170);
  EXPECT_GT(large.bars.back().i + large.step, 1073741823 + 6 * 23170);
  for (std::size_t k = 1; k < large.bars.size(); ++k) {
    EXPECT_EQ(large.bars[k].i - large.bars[k - 1].i, large.step);
  }
  // The tallest bar of the middle: about 1 / sqrt(2 pi n / 4).
  double tallest = 0.0;
  for (const analysis::NullBar& bar : large.bars) tallest = std::max(tallest, bar.height);
  // The expected height is about 1.72e-5, so the tolerance is some 6 percent of it, enough for a
  // grid that misses the exact middle. It also pins a bar's height to the probability of its
  // single i: a sum over the whole step would be thousands of times taller.
  EXPECT_NEAR(tallest, 1.0 / std::sqrt(2.0 * 3.141592653589793 * 2147483647.0 / 4.0), 1e-6);
  // r a little beyond the bulk: the window widened to it.
  const analysis::NullChart wide = analysis::null_chart(0.5, 100000, 49000, -1, 100001, 121);
  // The standard deviation here is √25000, about 158, which puts 49000 some 6.3 of them below the
  // mean of 50000. The region −1 and 100001 is empty on both sides.
  EXPECT_TRUE(wide.r_inside);
  EXPECT_LE(wide.bars.front().i, 49000);
  // p0 = 0: all the probability at 0.
  const analysis::NullChart zero = analysis::null_chart(0.0, 50, 3, -1, 1, 121);
  ASSERT_FALSE(zero.bars.empty());
  EXPECT_EQ(zero.bars.front().i, 0);
  EXPECT_EQ(zero.bars.front().height, 1.0);
  EXPECT_EQ(zero.bars[1].height, 0.0);
  // The mark follows from the region alone, which starts at 1 here, so a bar of height 0 is still
  // marked as rejected.
  EXPECT_TRUE(zero.bars[1].rejected);
}

// The ends are compared exactly, so a last point that missed 1 by a rounding error would fail.
// Strict increase rules out repeated points, for the smallest n as for the largest.
TEST(CoveragePs, FromZeroToOneInEqualSteps) {
  for (const std::int32_t n : {1, 60, 10000, 2147483647}) {
    const std::vector<double> ps = analysis::coverage_ps(n);
    ASSERT_GT(ps.size(), 100u) << n;
    EXPECT_EQ(ps.front(), 0.0);
    EXPECT_EQ(ps.back(), 1.0);
    for (std::size_t k = 1; k < ps.size(); ++k) EXPECT_GT(ps[k], ps[k - 1]);
  }
}

}  // namespace

namespace {

// Each field's message, or none; a field read as p is read.
TEST(ReadEstimateInputs, MessagesForFieldsThatCannotBeUsed) {
  // The expected messages are prefixes, and an empty one means the field must give no message. n
  // and r share one message, the count.
  struct Row {
    const char* texts[5];  // n, r, p0, L, alpha
    const char* count;
    const char* p0;
    const char* level;
    const char* alpha;
  };
  // The limits differ by field: r may be 0 or n and p0 may be 0 or 1, but L and α must lie
  // strictly between 0 and 1. Fractions, percentages and full-width characters are read as
  // numbers. Each field is judged by itself, so one row can expect three messages at once.
  const Row rows[] = {
      {{"60", "25", "0.5", "0.95", "0.05"}, "", "", "", ""},
      {{"60", "25", "1/2", "95 %", "1/20"}, "", "", "", ""},
      {{"60", "0", "0", "0.5", "0.5"}, "", "", "", ""},
      {{"60", "60", "1", "0.95", "0.05"}, "", "", "", ""},
      {{"0", "0", "0.5", "0.95", "0.05"}, "n は 1 以上の整数です（「0」）", "", "", ""},
      {{"60", "61", "0.5", "0.95", "0.05"}, "r は 0 以上 n = 60 以下の整数です（「61」）", "", "", ""},
      {{"60", "-1", "0.5", "0.95", "0.05"}, "r は 0 以上 n = 60 以下の整数です（「-1」）", "", "", ""},
      {{"3.9", "2", "0.5", "0.95", "0.05"}, "n は 1 以上の整数です（「3.9」）", "", "", ""},
      {{"", "2", "0.5", "0.95", "0.05"}, "n を入れてください", "", "", ""},
      {{"60", "25", "1.5", "1", "0"}, "", "p0 の「1.5」は 1 より大きい数です", "L は 0 より大きく 1 より小さい数です（「1」）",
       "α は 0 より大きく 1 より小さい数です（「0」）"},
      {{"60", "25", "1/x", "x %", "1/0"}, "", "p0 の「1/x」は読めません", "L の「x %」は読めません",
       "α の「1/0」は 0 で割っています"},
      {{"60", "25", "abc", "95", "0,05"}, "", "p0 の「abc」は読めません", "L の「95」は 1 より大きい数です。95 % の意味なら",
       "小数点は「.」です（α の「0,05」）"},
      {{"６０", "２５", "１／２", "９５％", "０．０５"}, "", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.texts[0]) + " " + row.texts[1] + " " + row.texts[2] + " " + row.texts[3] + " " +
                 row.texts[4]);
    const analysis::EstimateInputs in =
        analysis::read_estimate_inputs(row.texts[0], row.texts[1], row.texts[2], row.texts[3], row.texts[4]);
    // rfind with position 0 tests for a prefix without searching further on. The empty case needs
    // its own branch, since an empty prefix would match any message.
    auto starts = [](const std::string& message, const char* expected) {
      return *expected ? message.rfind(expected, 0) == 0 : message.empty();
    };
    EXPECT_TRUE(starts(in.count_problem, row.count)) << in.count_problem;
    // The field at fault is taken from the first letter of the expected message, so a count
    // message in the table has to begin with n or r.
    if (*row.count) {
      EXPECT_EQ(in.count_field, row.count[0] == 'r' ? "r" : "n");
    }
    EXPECT_TRUE(starts(in.p0_problem, row.p0)) << in.p0_problem;
    EXPECT_TRUE(starts(in.level_problem, row.level)) << in.level_problem;
    EXPECT_TRUE(starts(in.alpha_problem, row.alpha)) << in.alpha_problem;
  }
  // The values are compared with ==, so reading "95 %" or "1/20" must give the very double that
  // the literals 0.95 and 0.05 give, not a neighbour one rounding away.
  const analysis::EstimateInputs in = analysis::read_estimate_inputs("60", "25", "1/3", "95 %", "1/20");
  EXPECT_EQ(in.p0, 1.0 / 3.0);
  EXPECT_EQ(in.level, 0.95);
  EXPECT_EQ(in.alpha, 0.05);
  EXPECT_EQ(in.n, 60);
  EXPECT_EQ(in.r, 25);
}

}  // namespace
