#include "log_sums.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "binomial.h"

namespace tolmav {
namespace {

// Steps of a block: first every approximate logarithm, then the chain of
// additions, so the independent logarithms overlap in the processor.
constexpr std::int64_t kChunk = 1024;

// One step with a double log standing in for the extended one.
//
// The exact step rounds x = logl(i) + sum to 64 bits and then to 53. a =
// log(i) differs from logl(i) by less than e = a * 2^-51 (two units in the
// last place of a; both libraries are within about one). hi + lo is a + sum
// exactly. When hi + lo lies farther than e plus half a 64-bit unit from the
// nearest midpoint between hi and its neighbours, every x in reach rounds to
// hi both ways. Otherwise the step is taken exactly with logl.
inline double verified_step(double sum, double a, double i) {
  const double hi = a + sum;
  const double b = hi - sum;
  const double lo = (sum - (hi - b)) + (a - b);
  const double below = std::bit_cast<double>(std::bit_cast<std::uint64_t>(hi) - 1);
  const double half_gap = (hi - below) * 0.5;  // the smaller of the two gaps
  const double margin = a * 0x1p-51 + hi * 0x1p-62;
  if (std::fabs(lo) + margin < half_gap) return hi;
  return log_sum_step(sum, i);
}

double ulp_at(long double value) {
  const double v = static_cast<double>(value);
  return std::nextafter(v, std::numeric_limits<double>::infinity()) - v;
}

// The double logarithms of first .. first + count - 1.
void approximate_logs(std::int64_t first, std::int64_t count, double* logs) {
  for (std::int64_t k = 0; k < count; ++k) logs[k] = std::log(static_cast<double>(first + k));
}

// The chain of steps over first .. first + count - 1, given their double logs.
double chain(double sum, std::int64_t first, std::int64_t count, const double* logs, double* out) {
  for (std::int64_t k = 0; k < count; ++k) {
    sum = verified_step(sum, logs[k], static_cast<double>(first + k));
    if (out) out[k] = sum;
  }
  return sum;
}

// Computes the logarithms of the blocks of the long pass on two threads while
// the calling thread chains them in order. Blocks are claimed in order by
// whichever thread is free, into a ring of slots; the caller takes each block
// when it is ready and frees its slot after chaining it.
class ParallelLogs {
 public:
  explicit ParallelLogs(std::int64_t blocks)
      : blocks_(blocks), slots_(static_cast<std::size_t>(kRing * kLogSumSpacing)) {
    for (auto& r : ready_) r.store(-1);
    worker_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        if (!compute_one()) {
          if (claimed_.load() >= blocks_) break;
          std::this_thread::yield();
        }
      }
    });
  }
  ~ParallelLogs() {
    stop_.store(true);
    worker_.join();
  }
  ParallelLogs(const ParallelLogs&) = delete;
  ParallelLogs& operator=(const ParallelLogs&) = delete;

  // The logarithms of block k (indices k * spacing + 1 ...), waiting or
  // helping until they are there.
  const double* logs(std::int64_t k) {
    std::atomic<std::int64_t>& ready = ready_[static_cast<std::size_t>(k % kRing)];
    while (ready.load(std::memory_order_acquire) != k) {
      if (!compute_one()) std::this_thread::yield();
    }
    return slot(k);
  }

  // Block k has been chained; its slot may be reused.
  void done(std::int64_t k) { consumed_.store(k + 1, std::memory_order_release); }

 private:
  static constexpr std::int64_t kRing = 16;

  double* slot(std::int64_t k) { return slots_.data() + (k % kRing) * kLogSumSpacing; }

  // Claims and computes the next block if its slot is free; false when there
  // was nothing to do now.
  bool compute_one() {
    std::int64_t k = claimed_.load();
    if (k >= blocks_ || k >= consumed_.load(std::memory_order_acquire) + kRing) return false;
    if (!claimed_.compare_exchange_strong(k, k + 1)) return true;
    approximate_logs(k * kLogSumSpacing + 1, kLogSumSpacing, slot(k));
    ready_[static_cast<std::size_t>(k % kRing)].store(k, std::memory_order_release);
    return true;
  }

  const std::int64_t blocks_;
  std::vector<double> slots_;
  std::array<std::atomic<std::int64_t>, kRing> ready_;
  std::atomic<std::int64_t> claimed_{0};
  std::atomic<std::int64_t> consumed_{0};
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace

double advance_log_sum(double sum, std::int64_t first, std::int64_t count, double* out) {
  double logs[kChunk];
  for (std::int64_t done = 0; done < count; done += kChunk) {
    const std::int64_t n = std::min(kChunk, count - done);
    approximate_logs(first + done, n, logs);
    sum = chain(sum, first + done, n, logs, out ? out + done : nullptr);
  }
  return sum;
}

long double smooth_log_factorial(long double x) {
  if (x <= 1.0L) return 0.0L;
  int sign = 0;
  return lgammal_r(x + 1.0L, &sign);
}

bool LogSumTable::build(std::int64_t last,
                        const std::function<bool(std::int64_t)>& keep_going) {
  last_ = std::max<std::int64_t>(last, 0);
  checkpoints_.assign(static_cast<std::size_t>(last_ / kLogSumSpacing + 1), 0.0);
  const std::int64_t blocks = static_cast<std::int64_t>(checkpoints_.size()) - 1;
  // A second thread pays off only on long passes: starting and joining it
  // can cost a scheduler time slice on a busy machine.
  std::optional<ParallelLogs> parallel;
  if (blocks >= 64) parallel.emplace(blocks);
  std::vector<double> own_logs(parallel ? 0 : static_cast<std::size_t>(kLogSumSpacing));
  double sum = 0.0;
  long double worst = 0.0L;
  for (std::size_t k = 1; k < checkpoints_.size(); ++k) {
    const std::int64_t block = static_cast<std::int64_t>(k) - 1;
    const std::int64_t end = static_cast<std::int64_t>(k) * kLogSumSpacing;
    const std::int64_t first = end - kLogSumSpacing + 1;
    if (parallel) {
      sum = chain(sum, first, kLogSumSpacing, parallel->logs(block), nullptr);
      parallel->done(block);
    } else {
      approximate_logs(first, kLogSumSpacing, own_logs.data());
      sum = chain(sum, first, kLogSumSpacing, own_logs.data(), nullptr);
    }
    checkpoints_[k] = sum;
    worst = std::max(worst, std::fabs(sum - smooth_log_factorial(static_cast<long double>(end))));
    if (keep_going && (k % 16 == 0) && !keep_going(end)) return false;
  }
  // Between checkpoints each step moves the difference by at most half a unit
  // of the sum (and a hair for the 64-bit rounding); 1e-6 covers lgammal.
  drift_ = static_cast<double>(worst) +
           static_cast<double>(kLogSumSpacing) * 0.51 *
               ulp_at(smooth_log_factorial(static_cast<long double>(last_)) + 1.0L) +
           1e-6;
  return true;
}

void LogSumTable::fill_block(std::int64_t block, double* out) const {
  const std::int64_t start = block * kLogSumSpacing;
  const double from = checkpoints_[static_cast<std::size_t>(block)];
  out[0] = from;
  if (start == 0) {
    out[1] = 0.0;  // L(1) = log 1 + L(0)
    advance_log_sum(0.0, 2, kLogSumSpacing - 2, out + 2);
  } else {
    advance_log_sum(from, start + 1, kLogSumSpacing - 1, out + 1);
  }
}

double LogSumTable::at(std::int64_t x) const {
  if (x < 1) return 0.0;
  const std::int64_t block = x / kLogSumSpacing;
  const std::int64_t start = block * kLogSumSpacing;
  if (x == start) return checkpoints_[static_cast<std::size_t>(block)];
  return advance_log_sum(checkpoints_[static_cast<std::size_t>(block)], start + 1, x - start);
}

LogSumReader::LogSumReader(const LogSumTable& table)
    : table_(table), values_(static_cast<std::size_t>(kLogSumSpacing)) {}

double LogSumReader::at(std::int64_t x) {
  if (x < 1) return 0.0;
  const std::int64_t block = x / kLogSumSpacing;
  if (block != block_) {
    table_.fill_block(block, values_.data());
    block_ = block;
  }
  return values_[static_cast<std::size_t>(x - block * kLogSumSpacing)];
}

}  // namespace tolmav
