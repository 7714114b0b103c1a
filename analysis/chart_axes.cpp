#include "chart_axes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/policies/policy.hpp>

#include "number_display.h"
#include "text.h"

namespace tolmav::analysis {
namespace {

namespace policies = boost::math::policies;
// Double evaluations that never throw (a picture has no use for an error),
// quantiles rounded up: the smallest k with P(X <= k) >= q.
using ChartPolicy = policies::policy<policies::promote_double<false>, policies::domain_error<policies::ignore_error>,
                                     policies::overflow_error<policies::ignore_error>,
                                     policies::underflow_error<policies::ignore_error>,
                                     policies::evaluation_error<policies::ignore_error>,
                                     policies::discrete_quantile<policies::integer_round_up>>;
using Binomial = boost::math::binomial_distribution<double, ChartPolicy>;

// The probability left out of the drawn range, half on each side.
constexpr double kLeftOut = 1e-6;

// 1, 2, 5, 10, 20, 50, ... : the smallest at least x (x >= 1).
std::int64_t round_count_at_least(double x) {
  std::int64_t step = 1;
  for (;;) {
    for (const std::int64_t m : {1, 2, 5}) {
      if (static_cast<double>(step * m) >= x) return step * m;
    }
    if (step > std::numeric_limits<std::int64_t>::max() / 100) return std::numeric_limits<std::int64_t>::max();
    step *= 10;
  }
}

// The smallest k in 0..n with P(X <= k) >= q.
std::int64_t quantile_of(const Binomial& x, std::int32_t n, double q) {
  const double k = boost::math::quantile(x, q);
  if (!std::isfinite(k)) return q < 0.5 ? 0 : n;
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(k), 0, n);
}

// P(from <= X <= to), from the side where it does not cancel.
double group_probability(const Binomial& x, std::int32_t n, double p, std::int64_t from, std::int64_t to) {
  if (from == to) return boost::math::pdf(x, static_cast<double>(from));
  const double below = from <= 0 ? 0.0 : boost::math::cdf(x, static_cast<double>(from - 1));
  if (static_cast<double>(from) <= static_cast<double>(n) * p) {
    return boost::math::cdf(x, static_cast<double>(to)) - below;
  }
  const double above = to >= n ? 0.0 : boost::math::cdf(boost::math::complement(x, static_cast<double>(to)));
  return boost::math::cdf(boost::math::complement(x, static_cast<double>(from - 1))) - above;
}

// The decimals a label of a tick step needs: 0 for 1, 2, 5 and above, 1 for
// 0.1 to 0.5, and so on.
int decimals_of(double step) {
  int decimals = 0;
  while (decimals < 20 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) >
                              1e-9 * step * std::pow(10.0, decimals)) {
    ++decimals;
  }
  return decimals;
}

}  // namespace

Ticks round_ticks(double lo, double hi, int max_intervals) {
  Ticks ticks;
  max_intervals = std::max(max_intervals, 1);
  if (!(std::isfinite(lo) && std::isfinite(hi)) || !(hi > lo)) {
    const double at = std::isfinite(lo) ? lo : 0.0;
    ticks.values = {at};
    ticks.labels = {cformat("%.*g", 6, at)};
    return ticks;
  }
  // step = m * 10^e, m of 1, 2 and 5, the smallest with enough room.
  const double raw = (hi - lo) / max_intervals;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (;;) {
    bool found = false;
    for (const double m : {1.0, 2.0, 5.0}) {
      step = m * power;
      const double first = std::floor(lo / step + 1e-9) * step;
      if (std::ceil((hi - first) / step - 1e-9) <= max_intervals) {
        found = true;
        break;
      }
    }
    if (found) break;
    power *= 10.0;
  }
  ticks.step = step;
  const int decimals = decimals_of(step);
  const double first = std::floor(lo / step + 1e-9) * step;
  const auto count = static_cast<int>(std::ceil((hi - first) / step - 1e-9));
  for (int k = 0; k <= count; ++k) {
    // Each tick from its index, so that no error piles up along the axis.
    const double value = (std::floor(lo / step + 1e-9) + k) * step;
    ticks.values.push_back(value);
    ticks.labels.push_back(cformat("%.*f", decimals, value == 0.0 ? 0.0 : value));
  }
  return ticks;
}

std::int64_t label_every(double bar_width, double label_width) {
  if (!(bar_width > 0.0) || !(label_width > 0.0)) return 1;
  return round_count_at_least(label_width / bar_width);
}

DistributionBars distribution_bars(double p, std::int32_t n, const std::vector<std::int64_t>& keep, int max_bars) {
  DistributionBars chart;
  max_bars = std::max(max_bars, 2);
  if (n < 0 || !(p >= 0.0 && p <= 1.0)) return chart;
  const Binomial x(static_cast<double>(n), p);
  std::int64_t first = 0;
  std::int64_t last = n;
  if (p == 0.0) {
    last = 0;
  } else if (p == 1.0) {
    first = n;
  } else if (n > 0) {
    first = quantile_of(x, n, kLeftOut / 2);
    last = quantile_of(x, n, 1.0 - kLeftOut / 2);
  }
  for (const std::int64_t k : keep) {
    if (k < 0 || k > n) continue;
    first = std::min(first, k);
    last = std::max(last, k);
  }
  // The group: a round count, the smallest that fits max_bars bars after
  // the range's ends move out to its multiples.
  std::int64_t group = round_count_at_least(static_cast<double>(last - first + 1) / max_bars);
  for (;;) {
    const std::int64_t from = first / group * group;
    const std::int64_t to = std::min<std::int64_t>(n, (last / group + 1) * group - 1);
    if ((to - from) / group + 1 <= max_bars) {
      first = from;
      last = to;
      break;
    }
    group = round_count_at_least(static_cast<double>(group) + 1.0);
  }
  chart.first = first;
  chart.last = last;
  chart.group = group;
  chart.left_out = static_cast<std::int64_t>(n) + 1 - (last - first + 1);
  for (std::int64_t from = first; from <= last; from += group) {
    const std::int64_t to = std::min(last, from + group - 1);
    double probability = 0.0;
    if (p == 0.0 || p == 1.0) {
      const std::int64_t at = p == 0.0 ? 0 : n;
      probability = from <= at && at <= to ? 1.0 : 0.0;
    } else {
      probability = group_probability(x, n, p, from, to);
    }
    if (!std::isfinite(probability) || probability < 0.0) probability = 0.0;
    chart.bars.push_back({from, to, probability});
    chart.tallest = std::max(chart.tallest, probability);
  }
  return chart;
}

std::string bars_caption(const DistributionBars& chart) {
  std::string caption;
  if (chart.left_out > 0) {
    caption += "省いた i（" + shown_count(chart.left_out) + " 個）の確率は合わせて 10⁻⁶ 未満です。";
  }
  if (chart.group > 1) caption += "1 本の棒は " + shown_count(chart.group) + " 個の i の確率の和です。";
  return caption;
}

}  // namespace tolmav::analysis
