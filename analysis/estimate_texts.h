// The words of 検定と推定 (the test of p = p0 and the intervals for p) in
// every front end: each method's names, the R expression and spreadsheet
// formula that compute the same with the numbers filled in, the notes where
// R or a spreadsheet answers otherwise and why, the hypotheses and the
// decision at a significance level in plain Japanese. Numbers are written as
// the shortest text that reads back as their double (shortest_text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binomial_test.h"
#include "intervals.h"

namespace tolmav::analysis {

// The four p-values of the test, in the order shown.
enum class PValue { kLess, kGreater, kTwoSided, kCentral };
constexpr PValue kPValues[4] = {PValue::kLess, PValue::kGreater, PValue::kTwoSided, PValue::kCentral};

struct PValueTexts {
  std::string caption;      // "片側 P(X ≤ 25)"
  std::string alternative;  // the alternative hypothesis: "p < 0.5"
  std::string r;            // "binom.test(25, 60, 0.5, alternative = \"less\")$p.value"
  std::string spreadsheet;  // "=BINOM.DIST(25,60,0.5,TRUE)"; empty when there is none
};

// For X ~ B(n, p0) and r observed.
PValueTexts p_value_texts(PValue which, double p0, std::int32_t n, std::int64_t r);

// "帰無仮説 H0: p = 0.5"
std::string null_hypothesis(double p0);

// The decision for one p-value at level alpha, in a sentence: rejected is
// whether r lies in that test's rejection region (p-value <= alpha).
std::string decision_text(PValue which, bool rejected, double p0, double alpha);

// "X ≤ 22 または X ≥ 38", "X ≥ 38", "なし (どの X でも棄却しない)": the
// outcomes X <= low_end and X >= high_start within 0..n (low_end = -1 and
// high_start = n + 1 for none on that side).
std::string region_text(std::int32_t n, std::int64_t low_end, std::int64_t high_start);

struct MethodTexts {
  std::string japanese;     // "クロッパー・ピアソン（正確）"
  std::string english;      // "Clopper–Pearson"
  std::string r;            // an R expression for both ends
  std::string spreadsheet;  // formulas for the low end and the high end, "; " between
  std::string note;         // where R or a spreadsheet differs, or what to know; may be empty
};

// The texts of a method at r of n and level L. Requires n >= 1, 0 <= r <= n.
MethodTexts method_texts(Method method, std::int32_t n, std::int64_t r, double level);

// The point estimate r / n and z = Phi^-1((1 + L) / 2) as R and a
// spreadsheet write them.
struct FormulaTexts {
  std::string r;
  std::string spreadsheet;
};
FormulaTexts estimate_formulas(std::int32_t n, std::int64_t r);
FormulaTexts quantile_formulas(double level);

// The section's fields read by the field reader (field_reader.h: 0.95,
// 95 %, 19/20; n and r whole numbers),
// each with its message when it cannot be used (empty when it can). A
// message for n or r stops everything; for p0 or alpha the test; for the
// level the intervals and the coverage.
struct EstimateInputs {
  std::int32_t n = 0;
  std::int64_t r = 0;
  double p0 = 0.0;
  double level = 0.0;
  double alpha = 0.0;
  std::string count_problem;  // n not a count from 1, or r not one of 0..n
  std::string count_field;    // where count_problem stands: "n" or "r"
  std::string p0_problem;
  std::string level_problem;
  std::string alpha_problem;
};
EstimateInputs read_estimate_inputs(const std::string& n_text, const std::string& r_text, const std::string& p0_text,
                                    const std::string& level_text, const std::string& alpha_text);

// The notes on the test that hold for every input: R's tie tolerance in
// binom.test, the spreadsheet's 1 - BINOM.DIST.
std::vector<std::string> test_notes();

}  // namespace tolmav::analysis
