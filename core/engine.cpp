#include "engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "binomial.h"
#include "extended.h"
#include "fast_terms.h"
#include "log_sums.h"
#include "ordered_work.h"
#include "round15.h"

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

  // The i in [0, last] where at(i) is largest (last >= 0): the peak of a
  // concave sequence.
  i64 peak(i64 last) const {
    i64 lo = 0, hi = last;
    while (lo < hi) {
      const i64 mid = lo + (hi - lo) / 2;
      if (at(mid + 1) > at(mid)) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // The i in [0, last] with at(i) >= level, as [first, second].
  std::optional<std::pair<i64, i64>> interval_above(i64 last, long double level) const {
    if (last < 0) return std::nullopt;
    const i64 peak = this->peak(last);
    if (at(peak) < level) return std::nullopt;
    i64 lo = 0, hi = peak;  // first i with at(i) >= level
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

// Progress counts the terms of the window, kTermWork each: the running sums
// are read from recorded checkpoints, which costs next to nothing.
constexpr double kTermWork = 1000.0;

// Windows of at least this many terms are evaluated on two threads.
constexpr i64 kParallelTerms = 16384;

// Terms are evaluated in chunks of this many.
constexpr i64 kTermChunk = WindowChunks::kSize;

std::atomic<std::uint64_t> parallel_windows{0};
std::atomic<std::uint64_t> fallbacks{0};

// What every term of one run shares.
struct Terms {
  fast::TermBase base;
  i64 n;
  double log_n;  // L(n)
};

// Counts messages that must not come: the parallel evaluation runs only
// where no term can raise one.
class NoMessages : public MessageSink {
 public:
  void ShowMessage(const std::string&) override { raised = true; }
  bool raised = false;
};

// L(x) for x = from .. from + count - 1 into out (0 for x < 1): the table's
// value at the first index and the step chain from there (its cheaper form,
// the same values).
void fill_stretch(const LogSumTable& table, i64 from, i64 count, double* out) {
  i64 k = 0;
  for (; k < count && from + k < 1; ++k) out[k] = 0.0;
  if (k == count) return;
  out[k] = table.at(from + k);
  advance_log_sum_near(out[k], from + k + 1, count - k - 1, out + k + 1);
}

// round15 of the terms at first .. first + count - 1 into out, as add_term
// rounds them, by the cheap path of fast_terms.h (bit for bit the exact
// one); scratch holds 2 * kTermChunk doubles. False if any term raised a
// message.
//
// Without a message a term is 0.0 or round15(e^logB) with |logB| <= 700, a
// normal double, and round15 leaves such a value unchanged: it lies within
// half an ulp (under 1.2 units of the sixteenth digit) of its fifteen-digit
// decimal D, so its sixteen-digit text is D or one unit of the sixteenth
// digit to either side, which rounds back to D, and D reads back as the
// value. So the term is already what add_term adds.
bool rounded_terms(const LogSumTable& table, const Terms& terms, i64 first, i64 count, double* scratch,
                   double* out) {
  double* ascending = scratch;                // L(first + k)
  double* descending = scratch + kTermChunk;  // L(n - first - count + 1 + k)
  fill_stretch(table, first, count, ascending);
  fill_stretch(table, terms.n - first - count + 1, count, descending);
  NoMessages none;
  // log C into ascending (each L(first + k) read once, then replaced); then
  // descending, read, is the batch's working space.
  double* log_comb = ascending;
  fast::difference3_batch(terms.log_n, ascending, descending, count, log_comb);
  // For i = 0 and i = n the sums cancel to exactly 0.0, whatever their value.
  for (const i64 i : {i64{0}, terms.n}) {
    if (i >= first && i < first + count) log_comb[i - first] = 0.0;
  }
  fast::terms(terms.base, terms.n, first, count, log_comb, out, descending, none);
  fast::count_terms(static_cast<std::uint64_t>(count));
  return !none.raised;
}

// Evaluates the chunks of a window on a second thread and the calling one,
// into a ring of slots; the caller takes them in order.
class ParallelTerms {
 public:
  ParallelTerms(const LogSumTable& table, const Terms& terms, i64 first, i64 second)
      : chunks_{first, second},
        slots_(static_cast<std::size_t>(kRing * kTermChunk)),
        scratch_{std::vector<double>(2 * kTermChunk), std::vector<double>(2 * kTermChunk)},
        work_(chunks_.count(), kRing, [this, &table, terms](i64 k, int lane) {
          if (!rounded_terms(table, terms, first_of(k), size_of(k), scratch_[lane].data(), slot(k))) {
            failed_.store(true);
          }
        }) {}

  i64 chunks() const { return chunks_.count(); }
  i64 first_of(i64 chunk) const { return chunks_.first_of(chunk); }
  i64 size_of(i64 chunk) const { return chunks_.size_of(chunk); }

  // The rounded terms of chunk k, waiting or helping until they are there;
  // null if a term raised a message.
  const double* terms(i64 k) {
    work_.wait(k);
    return failed_.load() ? nullptr : slot(k);
  }

  // Chunk k has been summed; its slot may be reused.
  void done(i64 k) { work_.release(k); }

 private:
  static constexpr i64 kRing = 8;

  double* slot(i64 k) { return slots_.data() + (k % kRing) * kTermChunk; }

  const WindowChunks chunks_;
  std::vector<double> slots_;
  std::vector<double> scratch_[2];  // one per lane
  std::atomic<bool> failed_{false};
  OrderedWork work_;  // last: its thread stops before the rest goes
};

// Past the peak the terms fall. Once the sum holds the peak term (at least
// e^(logB - tolerance) there), a term below a quarter of the 64-bit unit of
// that lower bound leaves the extended addition, and so the sum, unchanged:
// the last index whose term may still count, for a run without messages
// whose window holds the peak.
i64 last_that_counts(const SmoothLogB& smooth, i64 peak, i64 second, long double tolerance) {
  if (peak >= second) return second;
  const long double least_sum = smooth.at(peak) - tolerance - 0.01L;  // log of a lower bound
  const long double ln2 = 0.693147180559945309417L;
  const long double quarter_unit = (std::floor(least_sum / ln2) - 65.0L) * ln2 - 0.01L;
  if (!(smooth.at(second) + tolerance < quarter_unit)) return second;
  i64 lo = peak, hi = second;  // at(lo) + tolerance >= quarter_unit > at(hi) + tolerance
  if (smooth.at(lo) + tolerance < quarter_unit) return peak;
  while (hi - lo > 1) {
    const i64 mid = lo + (hi - lo) / 2;
    if (smooth.at(mid) + tolerance < quarter_unit) hi = mid; else lo = mid;
  }
  return lo;
}

// The cumulative sum over the window first .. second, whose terms cannot
// raise a message, with the terms evaluated on two threads. Empty when the
// progress callback said stop.
template <class Progress>
std::optional<double> sum_in_parallel(const LogSumTable& table, const Terms& terms, i64 first, i64 second,
                                      Progress& progress) {
  ParallelTerms parallel(table, terms, first, second);
  double sum = 0.0;
  for (i64 k = 0; k < parallel.chunks(); ++k) {
    const double* rounded = parallel.terms(k);
    if (!rounded) return std::nullopt;
    // add_term(sum, t) is the extended addition of round15(t): the workers
    // have rounded the terms already.
    for (i64 j = 0; j < parallel.size_of(k); ++j) {
      sum = fast::add_inline(sum, rounded[j]);
      if (sum > 1.0) return sum;
    }
    parallel.done(k);
    if (!progress(parallel.first_of(k) + parallel.size_of(k))) return std::nullopt;
  }
  return sum;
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
  const bool single_needed = smooth.at(r) >= level;
  auto window = smooth.interval_above(r, level);

  // Which running sums the terms to evaluate need. For i = 0 and i = n the
  // sums of log C(n, i) cancel to exactly 0.0, whatever their value.
  auto comb_is_zero = [n](i64 i) { return i == 0 || i == n; };
  const i64 single_last = (single_needed && !comb_is_zero(r)) ? std::max({n, r, n - r}) : 0;
  i64 last = single_last;
  bool terms_need_sums = false;  // some term of the window has log C from the sums
  if (window) {
    const i64 size = window->second - window->first + 1;
    const i64 zeros = (window->first <= 0 ? 1 : 0) + (n != 0 && window->first <= n && n <= window->second ? 1 : 0);
    terms_need_sums = size > zeros;
    if (terms_need_sums) last = std::max({last, n, window->second, n - window->first});
  }

  // The running sums, first as far as the single term needs (often nowhere),
  // so that it is known before the rest.
  LogSumTable table;
  const double window_work = window ? kTermWork * static_cast<double>(window->second - window->first + 1) : 0.0;
  const double total_work = window_work + 1.0;
  auto progress = [&](i64) { return messages.keep_going(0.0); };
  if (!table.build(single_last, progress)) return std::nullopt;
  const double nd = static_cast<double>(n);
  double single = 0.0;
  if (single_needed) {
    const double log_comb = comb_is_zero(r) ? 0.0 : combine_log_sums(table.at(n), table.at(r), table.at(n - r));
    single = binomial_from_logcomb(in.p, nd, static_cast<double>(r), log_comb, messages);
    if (messages.stopped()) return std::nullopt;
  }
  single_known(single);
  if (!window) return 0.0;

  if (!table.extend(last, progress)) return std::nullopt;
  // Now the drift up to last is known: narrow the window of terms to
  // evaluate (within the first one, whose indices last covers).
  level = -700.0L - smooth.tolerance(table.drift(), extent);
  const auto narrow = smooth.interval_above(r, level);
  if (!narrow || std::max(narrow->first, window->first) > std::min(narrow->second, window->second)) return 0.0;
  const i64 first = std::max(narrow->first, window->first);
  const i64 second = std::min(narrow->second, window->second);

  const Terms terms{fast::TermBase(in.p), n, terms_need_sums ? table.at(n) : 0.0};
  auto window_progress = [&](i64 i) {
    return messages.keep_going(kTermWork * static_cast<double>(i - first) / total_work);
  };
  // Without any possible message the terms are independent: two threads
  // evaluate them and the sum takes them in order.
  const long double tolerance = smooth.tolerance(table.drift(), extent);
  const i64 peak = smooth.peak(r);
  const bool quiet = smooth.at(peak) + tolerance < 690.0L;
  if (quiet && second - first + 1 >= kParallelTerms) {
    const i64 last_term = std::min(second, last_that_counts(smooth, peak, second, tolerance));
    parallel_windows.fetch_add(1, std::memory_order_relaxed);
    const std::optional<double> sum = sum_in_parallel(table, terms, first, last_term, window_progress);
    if (sum || messages.stopped()) return sum;
    fallbacks.fetch_add(1, std::memory_order_relaxed);
  }
  double sum = 0.0;
  LogSumReader ascending(table), descending(table);
  // The cheap path gives each term bit for bit, messages included; a term
  // is 0.0 or a normal double that round15 leaves unchanged (see
  // rounded_terms), so add_term is the extended addition alone.
  std::uint64_t evaluated = 0;
  for (i64 i = first; i <= second; ++i) {
    const double log_comb = comb_is_zero(i) ? 0.0 : fast::difference3(terms.log_n, ascending.at(i), descending.at(n - i));
    sum = fast::add_inline(sum, fast::term(terms.base, n, i, log_comb, messages));
    ++evaluated;
    if (sum > 1.0) break;
    if ((i - first) % 1024 == 0 && !window_progress(i)) break;
  }
  fast::count_terms(evaluated);
  if (messages.stopped()) return std::nullopt;
  return sum;
}

PassCounts pass_counts() { return PassCounts{parallel_windows.load(), fallbacks.load()}; }

void reset_pass_counts() {
  parallel_windows.store(0);
  fallbacks.store(0);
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
