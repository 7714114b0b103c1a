// What the bar charts draw: round ticks, labels that do not overlap, and the
// outcomes where the probability is, against the library's proven tails.
#include "chart_axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "distribution.h"

namespace {

namespace a = tolmav::analysis;

// A proven probability as a double, for the checks (its digits are exact).
double value_of(const a::Rounded& r) {
  if (r.kind == a::Rounded::Kind::kZero) return 0.0;
  if (r.kind == a::Rounded::Kind::kOne) return 1.0;
  return std::stod(r.digits.substr(0, 1) + "." + r.digits.substr(1) + "e" + std::to_string(r.exponent));
}

TEST(RoundTicks, StepsOfOneTwoOrFiveCoveringTheRange) {
  struct Case {
    double lo, hi;
    int intervals;
    double step;
    const char* first_label;
    const char* last_label;
  };
  const Case cases[] = {
      {0, 0.151, 5, 0.05, "0.00", "0.20"},  // the window's 0.151 0.113 0.0754 0.0377
      {0, 1.1, 4, 0.5, "0.0", "1.5"},       // was 1.1 0.825 0.55 0.275
      {0.30, 0.82, 5, 0.2, "0.2", "1.0"},   // the sample-size chart's power
      {0, 1, 5, 0.2, "0.0", "1.0"},
      {0, 60, 6, 10, "0", "60"},
      {30, 90, 6, 10, "30", "90"},
      {0, 2147483647, 5, 5e8, "0", "2500000000"},
      {0, 3e-9, 5, 1e-9, "0.000000000", "0.000000003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    const a::Ticks t = a::round_ticks(c.lo, c.hi, c.intervals);
    EXPECT_DOUBLE_EQ(t.step, c.step);
    ASSERT_GE(t.values.size(), 2u);
    EXPECT_LE(static_cast<int>(t.values.size()) - 1, c.intervals);
    EXPECT_LE(t.values.front(), c.lo);
    EXPECT_GE(t.values.back(), c.hi * (1 - 1e-12));
    for (std::size_t k = 0; k < t.values.size(); ++k) {
      const double multiple = t.values[k] / t.step;
      EXPECT_NEAR(multiple, std::round(multiple), 1e-9) << t.values[k];
    }
    EXPECT_EQ(t.labels.front(), c.first_label);
    EXPECT_EQ(t.labels.back(), c.last_label);
  }
  // A target of 0.8 on a power axis of 0 to 1 lands on a tick.
  const a::Ticks power = a::round_ticks(0, 1, 5);
  EXPECT_NE(std::find(power.labels.begin(), power.labels.end(), "0.8"), power.labels.end());
}

TEST(LabelEvery, LabelsNeverOverlap) {
  const std::pair<std::pair<double, double>, std::int64_t> cases[] = {
      {{30, 25}, 1}, {{12, 25}, 5}, {{10, 25}, 5}, {{3, 25}, 10}, {{1.2, 30}, 50}, {{0.01, 30}, 5000}};
  for (const auto& [widths, k] : cases) {
    EXPECT_EQ(a::label_every(widths.first, widths.second), k);
    EXPECT_GE(static_cast<double>(k) * widths.first, widths.second);
  }
  EXPECT_EQ(a::label_every(0, 10), 1);
}

struct BarsCase {
  double p;
  std::int32_t n;
  std::vector<std::int64_t> keep;
};

TEST(DistributionBars, WhereTheProbabilityIs) {
  const BarsCase cases[] = {
      {0.5, 100, {60}},       {0.5, 100, {}},        {1e-9, 100, {5}},     {0.5, 1000000, {500000}},
      {0.3, 2147483647, {}},  {1.0 / 6, 60, {15}},   {0.5, 10, {-3, 40}},  {0.999, 50, {0}},
  };
  for (const BarsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + " " + std::to_string(c.n));
    const a::DistributionBars chart = a::distribution_bars(c.p, c.n, c.keep, 121);
    ASSERT_FALSE(chart.bars.empty());
    EXPECT_LE(chart.bars.size(), 121u);
    EXPECT_EQ(chart.bars.front().from, chart.first);
    EXPECT_EQ(chart.bars.back().to, chart.last);
    EXPECT_GE(chart.first, 0);
    EXPECT_LE(chart.last, c.n);
    for (std::size_t k = 1; k < chart.bars.size(); ++k) EXPECT_EQ(chart.bars[k].from, chart.bars[k - 1].to + 1);
    // All but 10^-6 of the probability is drawn (the proven tails say so).
    const double below = value_of(a::probability_between(c.p, c.n, 0, chart.first - 1, 10));
    const double above = value_of(a::probability_between(c.p, c.n, chart.last + 1, c.n, 10));
    EXPECT_LE(below + above, 1e-6);
    // What is kept, is drawn.
    for (const std::int64_t k : c.keep) {
      if (k >= 0 && k <= c.n) {
        EXPECT_TRUE(chart.first <= k && k <= chart.last) << k;
      }
    }
    EXPECT_EQ(chart.left_out, static_cast<std::int64_t>(c.n) + 1 - (chart.last - chart.first + 1));
    double tallest = 0.0;
    std::int64_t tallest_from = 0, tallest_to = 0;
    for (const a::DistributionBar& bar : chart.bars) {
      EXPECT_GE(bar.probability, 0.0);
      if (bar.probability > tallest) tallest = bar.probability, tallest_from = bar.from, tallest_to = bar.to;
    }
    EXPECT_EQ(tallest, chart.tallest);
    // The tallest bar holds a mode (or, grouped, the mode's group).
    const a::Moments m = a::moments(c.p, c.n, 6);
    EXPECT_TRUE(tallest_from <= m.mode_high && m.mode_low <= tallest_to)
        << tallest_from << ".." << tallest_to << " mode " << m.mode_low;
  }
}

TEST(DistributionBars, LargeNIsGroupedNotFlat) {
  // At n = 10^6 one bar per outcome would be 61 bars of nearly equal
  // height; the chart groups the outcomes so that the shape stays true.
  const a::DistributionBars chart = a::distribution_bars(0.5, 1000000, {}, 121);
  EXPECT_GT(chart.group, 1);
  EXPECT_GE(chart.bars.size(), 40u);
  double sum = 0;
  for (const auto& bar : chart.bars) sum += bar.probability;
  EXPECT_NEAR(sum, 1.0, 1e-6);
  // The tails of the drawn range are far below the middle.
  EXPECT_LT(chart.bars.front().probability, chart.tallest / 100);
  EXPECT_LT(chart.bars.back().probability, chart.tallest / 100);
  EXPECT_NE(a::bars_caption(chart).find("個の i の確率の和です"), std::string::npos);
}

TEST(DistributionBars, Edges) {
  const a::DistributionBars zero = a::distribution_bars(0.0, 10, {5}, 121);
  EXPECT_EQ(zero.first, 0);
  EXPECT_EQ(zero.last, 5);
  EXPECT_EQ(zero.bars.front().probability, 1.0);
  const a::DistributionBars one = a::distribution_bars(1.0, 10, {}, 121);
  EXPECT_EQ(one.first, 10);
  EXPECT_EQ(one.bars.back().probability, 1.0);
  const a::DistributionBars none = a::distribution_bars(0.5, 0, {}, 121);
  ASSERT_EQ(none.bars.size(), 1u);
  EXPECT_EQ(none.bars[0].probability, 1.0);
  EXPECT_TRUE(a::distribution_bars(1.5, 10, {}, 121).bars.empty());
  EXPECT_TRUE(a::distribution_bars(0.5, -1, {}, 121).bars.empty());
  EXPECT_EQ(a::bars_caption(a::distribution_bars(0.5, 10, {}, 121)), "");
}

}  // namespace
