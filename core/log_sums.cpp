#include "log_sums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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

}  // namespace

double advance_log_sum(double sum, std::int64_t first, std::int64_t count, double* out) {
  double logs[kChunk];
  for (std::int64_t done = 0; done < count; done += kChunk) {
    const std::int64_t n = std::min(kChunk, count - done);
    const std::int64_t base = first + done;
    for (std::int64_t k = 0; k < n; ++k) logs[k] = std::log(static_cast<double>(base + k));
    for (std::int64_t k = 0; k < n; ++k) {
      sum = verified_step(sum, logs[k], static_cast<double>(base + k));
      if (out) out[done + k] = sum;
    }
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
  double sum = 0.0;
  long double worst = 0.0L;
  for (std::size_t k = 1; k < checkpoints_.size(); ++k) {
    const std::int64_t end = static_cast<std::int64_t>(k) * kLogSumSpacing;
    sum = advance_log_sum(sum, end - kLogSumSpacing + 1, kLogSumSpacing);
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
