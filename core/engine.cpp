#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "binomial.h"
#include "extended.h"
#include "log_sums.h"

namespace tolmav {
namespace {

using i64 = std::int64_t;

// Passes messages on and asks the control after each one whether to go on.
class CheckedMessages : public MessageSink {
 public:
  CheckedMessages(MessageSink& inner, RunControl* control) : inner_(inner), control_(control) {}
  void ShowMessage(const std::string& text) override {
    if (stopped_) return;
    inner_.ShowMessage(text);
    if (control_ && !control_->keep_going(fraction_)) stopped_ = true;
  }
  bool keep_going(double fraction) {
    fraction_ = fraction;
    if (!stopped_ && control_ && !control_->keep_going(fraction)) stopped_ = true;
    return !stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  MessageSink& inner_;
  RunControl* control_;
  double fraction_ = 0.0;
  bool stopped_ = false;
};

// logB as a smooth function of the number of occurrences i, for fixed p and
// n: log C(n, i) from log Γ, plus i log p + (n - i) log(1 - p). It is concave
// in i (the log-factorials are convex), so the i where it reaches a level
// form one interval.
struct SmoothLogB {
  long double log_p;
  long double log_q;
  i64 n;

  long double at(i64 i) const {
    return smooth_log_factorial(static_cast<long double>(n)) -
           smooth_log_factorial(static_cast<long double>(i)) -
           smooth_log_factorial(static_cast<long double>(n - i)) + log_p * i + log_q * (n - i);
  }

  // How far the exact logB can lie from at(i) for indices up to extent in
  // size, when every running sum is within drift of its log-factorial: three
  // sums, the fifteen-digit rounding of the two powers and the roundings to
  // double, each bounded generously.
  long double tolerance(double drift, i64 extent) const {
    const long double g = smooth_log_factorial(static_cast<long double>(extent));
    const long double powers = static_cast<long double>(extent) * (std::fabs(log_p) + std::fabs(log_q));
    return 3.0L * drift + 1e-14L * (3.0L * g + powers) + 1e-3L;
  }

  // The i in [0, last] with at(i) >= level, as [first, second].
  std::optional<std::pair<i64, i64>> interval_above(i64 last, long double level) const {
    if (last < 0) return std::nullopt;
    i64 lo = 0, hi = last;
    while (lo < hi) {  // the peak of a concave sequence
      const i64 mid = lo + (hi - lo) / 2;
      if (at(mid + 1) > at(mid)) lo = mid + 1; else hi = mid;
    }
    const i64 peak = lo;
    if (at(peak) < level) return std::nullopt;
    lo = 0, hi = peak;  // first i with at(i) >= level
    while (lo < hi) {
      const i64 mid = lo + (hi - lo) / 2;
      if (at(mid) >= level) hi = mid; else lo = mid + 1;
    }
    const i64 first = lo;
    lo = peak, hi = last;  // last i with at(i) >= level
    while (lo < hi) {
      const i64 mid = hi - (hi - lo) / 2;
      if (at(mid) >= level) lo = mid; else hi = mid - 1;
    }
    return std::make_pair(first, lo);
  }
};

// Each tolmav call with a p outside [0, 1] shows its message and gives 0.0;
// with p = 0 or p = 1 it needs no logarithm and only one index can give a
// nonzero term. Evaluates those cases directly.
std::optional<double> evaluate_without_logs(const Inputs& in, CheckedMessages& messages,
                                           const SingleKnown& single_known) {
  single_known(tolmav(in.p, in.n, in.r, messages));
  if (messages.stopped()) return std::nullopt;
  double sum = 0.0;
  if (in.p == 0.0 || in.p == 1.0) {
    const i64 only = (in.p == 0.0) ? 0 : in.n;
    if (only >= 0 && only <= in.r) {
      sum = add_term(sum, tolmav(in.p, in.n, static_cast<std::int32_t>(only), messages));
    }
  } else {
    for (i64 i = 0; i <= in.r; ++i) {
      sum = add_term(sum, tolmav(in.p, in.n, static_cast<std::int32_t>(i), messages));
      if (!messages.keep_going(static_cast<double>(i) / (static_cast<double>(in.r) + 1.0))) {
        return std::nullopt;
      }
    }
  }
  return sum;
}

// The spacing between a double near value and the next one up.
long double ulp_near(long double value) {
  const double v = static_cast<double>(value);
  return std::nextafter(v, HUGE_VAL) - v;
}

}  // namespace

std::optional<double> evaluate(const Inputs& in, MessageSink& sink, RunControl* control,
                               const SingleKnown& single_known) {
  CheckedMessages messages(sink, control);
  if (!(in.p > 0.0 && in.p < 1.0)) return evaluate_without_logs(in, messages, single_known);

  const i64 n = in.n, r = in.r;
  const double q = extended::one_minus(in.p);
  const SmoothLogB smooth{std::log(static_cast<long double>(in.p)), std::log(static_cast<long double>(q)), n};
  const i64 extent = std::max({std::abs(n), std::abs(r), std::abs(n - r)});

  // Terms whose logB is surely below -700 are exactly 0.0 and need no sums.
  // A first guess at how far the sums can drift decides which are needed:
  // each step moves a sum at most half a unit away from its log-factorial.
  const double drift = static_cast<double>(
      extent * ulp_near(smooth_log_factorial(static_cast<long double>(extent)) + 1.0L) * 0.51L + 1.0L);
  long double level = -700.0L - smooth.tolerance(drift, extent);
  bool single_needed = smooth.at(r) >= level;
  auto window = smooth.interval_above(r, level);

  // Which running sums the terms to evaluate need. For i = 0 and i = n the
  // sums of log C(n, i) cancel to exactly 0.0, whatever their value.
  auto comb_is_zero = [n](i64 i) { return i == 0 || i == n; };
  i64 last = 0;
  if (single_needed && !comb_is_zero(r)) last = std::max({n, r, n - r});
  if (window) {
    const i64 size = window->second - window->first + 1;
    const i64 zeros = (window->first <= 0 ? 1 : 0) + (n != 0 && window->first <= n && n <= window->second ? 1 : 0);
    if (size > zeros) last = std::max({last, n, window->second, n - window->first});
  }
  const bool need_sums = last > 0;

  // The one long pass: the running sum up to the largest index needed.
  LogSumTable table;
  const double window_work = window ? 3.0 * static_cast<double>(window->second - window->first + 1) : 0.0;
  const double total_work = static_cast<double>(last) + window_work + 1.0;
  if (!table.build(last, [&](i64 done) { return messages.keep_going(static_cast<double>(done) / total_work); })) {
    return std::nullopt;
  }
  // Now the drift is known: narrow the window of terms to evaluate (within
  // the first one, whose indices the pass covered).
  level = -700.0L - smooth.tolerance(table.drift(), extent);
  if (window) {
    const auto narrow = smooth.interval_above(r, level);
    if (narrow && std::max(narrow->first, window->first) <= std::min(narrow->second, window->second)) {
      window = std::make_pair(std::max(narrow->first, window->first), std::min(narrow->second, window->second));
    } else {
      window.reset();
    }
  }

  const double nd = static_cast<double>(n);
  const double log_n = need_sums ? table.at(n) : 0.0;
  double single = 0.0;
  if (single_needed) {
    const double log_comb = comb_is_zero(r) ? 0.0 : combine_log_sums(log_n, table.at(r), table.at(n - r));
    single = binomial_from_logcomb(in.p, nd, static_cast<double>(r), log_comb, messages);
    if (messages.stopped()) return std::nullopt;
  }
  single_known(single);

  double sum = 0.0;
  if (window) {
    LogSumReader ascending(table), descending(table);
    const i64 first = window->first;
    for (i64 i = first; i <= window->second; ++i) {
      const double log_comb =
          comb_is_zero(i) ? 0.0 : combine_log_sums(log_n, ascending.at(i), descending.at(n - i));
      sum = add_term(sum, binomial_from_logcomb(in.p, nd, static_cast<double>(i), log_comb, messages));
      if (sum > 1.0) break;
      if ((i - first) % 1024 == 0 &&
          !messages.keep_going((static_cast<double>(last) + 3.0 * static_cast<double>(i - first)) / total_work)) {
        break;
      }
    }
    if (messages.stopped()) return std::nullopt;
  }
  return sum;
}

bool calculate(ResultView& view, MessageSink& messages, RunControl* control) {
  const Inputs in = read_inputs(view);
  const std::optional<double> sum =
      evaluate(in, messages, control, [&](double single) { view.set_single_line(single_line(single)); });
  if (!sum) return false;
  view.set_cumulative_line(cumulative_line(in.r, *sum));
  return true;
}

}  // namespace tolmav
