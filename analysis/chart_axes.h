// What the bar charts of the window and the page draw, the same in both:
// the outcomes where the probability of B(n, p) is, as bars (one outcome
// each, or a group of outcomes each when there are too many), round ticks
// for the axes, and how many x labels can stand without overlapping. The
// heights are Boost.Math's double evaluations: for pictures only, never
// printed as values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolmav::analysis {

// The charts' colours, the same in the window and the page (CSS hex).
namespace chart_colour {
inline constexpr const char* kBar = "#b9c3cf";            // a bar outside what was asked
inline constexpr const char* kBarAsked = "#1f5fa8";       // i <= r, the range a..b, the rejection region
inline constexpr const char* kMark = "#c42b1c";           // the line at r, a point marked on a curve
inline constexpr const char* kCurve = "#1f5fa8";          // power, OC, the chosen interval's coverage
inline constexpr const char* kFaint = "#b0b0b0";          // the coverage of the methods not chosen
inline constexpr const char* kNullP = "#6a3d9a";          // p0
inline constexpr const char* kAlternativeP = "#c42b1c";   // p1, the true p of a power
inline constexpr const char* kLevel = "#2e7d32";          // the nominal level, a target, 1 - alpha and beta
inline constexpr const char* kApproximation = "#e08a00";  // the normal density, the Poisson bars
}  // namespace chart_colour

// Round ticks from lo to at least hi: lo, lo + s, lo + 2s, ... with s one,
// two or five times a power of ten, the smallest such step that needs at
// most max_intervals steps (at least 1). lo is itself a multiple of s (the
// y axis of a bar chart starts at 0). labels are the ticks as written,
// with no more decimals than the step has ("0", "0.05", "0.1").
struct Ticks {
  std::vector<double> values;
  std::vector<std::string> labels;
  double step = 1.0;
};
Ticks round_ticks(double lo, double hi, int max_intervals);

// The k of "label every k-th bar": the smallest of 1, 2, 5, 10, 20, 50, ...
// with k * bar_width >= label_width, so that no two labels overlap.
std::int64_t label_every(double bar_width, double label_width);

// One bar: the outcomes from..to and the probability that X is one of them.
struct DistributionBar {
  std::int64_t from = 0;
  std::int64_t to = 0;
  double probability = 0.0;
};

struct DistributionBars {
  std::vector<DistributionBar> bars;  // rising, contiguous, first..last
  std::int64_t first = 0;             // the first outcome drawn
  std::int64_t last = 0;              // the last outcome drawn
  std::int64_t group = 1;             // outcomes per bar: 1, 2, 5, 10, 20, ...
  std::int64_t left_out = 0;          // outcomes of 0..n not drawn
  double tallest = 0.0;               // the tallest bar's probability
};

// The bars of X ~ B(n, p) (0 <= p <= 1, n >= 0): the smallest range that
// holds all but 10^-6 of the probability (the 0.5 * 10^-6 quantile to the
// 1 - 0.5 * 10^-6 one), widened to take in each outcome of `keep` that lies
// within 0..n (r, the ends of a range, a rejection region's edges), at most
// max_bars bars (>= 2): when the range is wider, each bar is a group of
// outcomes, the group a round number and the groups' edges its multiples.
DistributionBars distribution_bars(double p, std::int32_t n, const std::vector<std::int64_t>& keep,
                                   int max_bars);

// The caption's words for what the chart leaves out and how it groups:
// 「省いた i（40 個）の確率は合わせて 10⁻⁶ 未満です。」, 「1 本の棒は 10 個の i の確率の和です。」;
// empty when every outcome is drawn one to a bar.
std::string bars_caption(const DistributionBars& chart);

}  // namespace tolmav::analysis
