// The words of 検出力と抜取検査 (the power of the one-sided exact test, the
// sample size that reaches a power, the single sampling plan by attributes)
// in every front end: captions, the R expressions that compute the same with
// the numbers filled in, the answers in plain Japanese, the notes a trial
// planner or a quality engineer expects, the reading of the section's fields
// and the points its charts are drawn at. Numbers are written as the shortest
// text that reads back as their double (shortest_text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binomial_test.h"

namespace tolmav::analysis {

// Captions shared by the page and the window.
namespace plan_caption {
inline constexpr const char* kSection = "検出力と抜取検査";
inline constexpr const char* kPower = "検出力";
inline constexpr const char* kSampleSize = "必要な標本数";
inline constexpr const char* kPlan = "抜取検査";
inline constexpr const char* kAcceptanceNumber = "合格判定個数 c";
inline constexpr const char* kSampleCount = "抜き取る個数 n";
inline constexpr const char* kProducerRisk = "生産者危険 α";
inline constexpr const char* kConsumerRisk = "消費者危険 β";
inline constexpr const char* kAql = "AQL（合格品質限界）";
inline constexpr const char* kLtpd = "LTPD（ロット許容不良率）";
inline constexpr const char* kOcCurve = "OC曲線（検査特性曲線）";
inline constexpr const char* kTargetPower = "目標の検出力";
inline constexpr const char* kAccept = "P(合格)";
}  // namespace plan_caption

// "X ≥ 12", "X ≤ 3" or "なし（どの X でも棄却しません）": the region of the
// one-sided test toward p1 (kGreater: X >= critical, none above n; kLess:
// X <= critical, none below 0).
std::string power_region_text(Alternative alternative, std::int64_t n, std::int64_t critical);

struct PowerTexts {
  std::string critical_r;  // R for the critical value k
  std::string size_r;      // R for the size under p0
  std::string power_r;     // R for the power under p1
  std::string summary;     // the answer in a sentence
};

// For the test of p = p0 toward p1 at level alpha with n trials whose
// region is as in power_region_text; size and power the texts shown.
PowerTexts power_texts(double p0, double p1, std::int64_t n, double alpha, std::int64_t critical,
                       const std::string& size, const std::string& power);

struct SampleSizeTexts {
  std::string r;        // R that scans every n up to the answer and finds it
  std::string summary;  // the answer in a sentence
};
SampleSizeTexts sample_size_texts(double p0, double p1, double alpha, double target, std::int64_t n,
                                  std::int64_t critical);
// No n up to 2^31 - 1 reaches the power.
std::string sample_size_not_found(double p0, double p1, double alpha, double target);

// The textbook normal-approximation sample size
//   ceil(((z(1-alpha) sqrt(p0 (1-p0)) + z(power) sqrt(p1 (1-p1))) / (p1 - p0))^2)
// (0 when it has no meaning: p0 = p1, a level outside 0..1, or a z beyond a
// double), shown beside
// the exact one to say how far it is off.
std::int64_t normal_approximation_n(double p0, double p1, double alpha, double target);

struct PlanTexts {
  std::string accept_r;  // R for P(accept) at p (p written as p)
  std::string plan_r;    // R that scans every n up to the answer and finds (n, c)
  std::string summary;   // "n 個を抜き取り、不良品が c 個以下なら合格…"
  std::string risks;     // the two actual probabilities against 1 - alpha and beta
};
PlanTexts plan_texts(double aql, double alpha, double ltpd, double beta, std::int64_t n, std::int64_t c,
                     const std::string& accept_at_aql, const std::string& accept_at_ltpd);
std::string plan_not_found(double aql, double alpha, double ltpd, double beta);

// "pbinom(2, 50, 0.01)": P(X <= c) for X ~ B(n, p).
std::string acceptance_r(std::int64_t n, std::int64_t c, double p);

// The notes on the power and the sample size, and on the plan.
std::vector<std::string> power_notes();
std::vector<std::string> plan_notes();

// The section's fields, read by the field reader (field_reader.h: 0.05,
// 5 %, 1/20; n a whole number); each with its message when it cannot be
// used (empty when it can). test_problem stops the power and the sample
// size, n_problem the power (and its chart against p1), power_problem the
// sample size, plan_problem the plan.
struct PlanInputs {
  double p0 = 0.0;
  double p1 = 0.0;
  std::int32_t n = 0;
  double alpha = 0.0;
  double target = 0.0;
  double aql = 0.0;
  double plan_alpha = 0.0;
  double ltpd = 0.0;
  double beta = 0.0;
  std::string test_problem;
  std::string n_problem;
  std::string power_problem;
  std::string plan_problem;
  // The field each message stands at: "p0", "p1" or "alpha" for
  // test_problem, "aql", "planAlpha", "ltpd" or "beta" for plan_problem (n
  // and the target have one field each).
  std::string test_field;
  std::string plan_field;
};
PlanInputs read_plan_inputs(const std::string& p0, const std::string& p1, const std::string& n,
                            const std::string& alpha, const std::string& target, const std::string& aql,
                            const std::string& plan_alpha, const std::string& ltpd, const std::string& beta);

// The fields' texts when the section opens.
struct PlanDefaults {
  const char* p0 = "0.1";
  const char* p1 = "0.2";
  const char* n = "50";
  const char* alpha = "0.05";
  const char* target = "0.8";
  const char* aql = "1 %";
  const char* plan_alpha = "5 %";
  const char* ltpd = "5 %";
  const char* beta = "10 %";
  const char* table_ps = "";  // the automatic p
};

// ------------------------------------------------------------ for charts

// The p1 of the chart of power against p1: 0, 1/K, ..., 1 (K = 200).
std::vector<double> power_curve_ps();

// The n of the chart of power against n around n (n >= 1): about n / 5
// each side, at least 20 and at most 200, from 1.
struct NWindow {
  std::int64_t first = 1;
  std::int64_t last = 1;
};
NWindow power_n_window(std::int64_t n);

// The p of the OC curve: 0 to min(1, 2 LTPD) in 200 steps.
std::vector<double> oc_curve_ps(double ltpd);

// The p of the small table of P(accept): AQL / 2, AQL, halfway (to three
// significant digits), LTPD,
// min(1, 2 LTPD), rising and without repeats.
std::vector<double> oc_table_ps(double aql, double ltpd);

// The p of that table as typed in its field: values read as p is read
// (0.5 %, 1/200, 0.005), separated by commas (, 、 ，) or semicolons (; ；), each
// from 0 to 1, at most kMaxTablePs of them; rising and without repeats. A
// field with no value gives oc_table_ps. A text that cannot be used gives
// no p and its message.
inline constexpr int kMaxTablePs = 20;
struct TablePs {
  std::vector<double> ps;
  std::string problem;
};
TablePs read_table_ps(const std::string& text, double aql, double ltpd);

}  // namespace tolmav::analysis
