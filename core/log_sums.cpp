#include "log_sums.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

#include "binomial.h"
#include "bits.h"
#include "log_sum_checkpoints.h"

namespace tolmav {
namespace {

using i64 = std::int64_t;

// Steps of a block: first every approximate logarithm, then the chain of
// additions, so the independent logarithms overlap in the processor.
constexpr i64 kChunk = 1024;

// Below this index the walker takes the step chain, from it up to
// kBoundariesFrom it counts units index by index, above it by boundaries.
constexpr i64 kPerIndexFrom = i64{1} << 13;
constexpr i64 kBoundariesFrom = i64{1} << 26;

// Smaller sums are walked by the step chain: the units are counted only where
// a logarithm is a tiny part of the sum.
constexpr double kSmallestCountedSum = 0x1p16;

// The estimate of exp((m + 1/2) u) is taken from exp every kCentreSteps
// counts and multiplied by exp(u) in between. Its relative error stays below
// kCentreError, which also covers how far logl(i) may lie from log i: exp
// and log are within an ulp in the C library, and logl within 2^-51 log i of
// log (checked by the tests), so under 2^-46 here. The sum of the errors
// is below 2^-44.5.
constexpr int kCentreSteps = 64;
constexpr double kCentreError = 0x1p-43;

// The most indices one per-index block covers.
constexpr i64 kMaxBlock = 2048;

// Sums are kept as K units of their binade, 2^52 <= K < 2^53. A step that
// adds k units is taken in integers only while K + k stays at most this, so
// that the exact sum cannot reach the next binade.
constexpr i64 kTopUnits = (i64{1} << 53) - 2;

// One step with an approximate log a standing in for the extended one,
// within error of it.
//
// The exact step rounds x = logl(i) + sum to 64 bits and then to 53. hi + lo
// is a + sum exactly. When hi + lo lies farther than error plus half a 64-bit
// unit from the nearest midpoint between hi and its neighbours, every x in
// reach rounds to hi both ways. Otherwise the step is taken exactly with
// logl.
inline double verified_step(double sum, double a, double i, double error) {
  const double hi = a + sum;
  const double b = hi - sum;
  const double lo = (sum - (hi - b)) + (a - b);
  const double below = bit_cast<double>(bit_cast<std::uint64_t>(hi) - 1);
  const double half_gap = (hi - below) * 0.5;  // the smaller of the two gaps
  const double margin = error + hi * 0x1p-62;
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

// The step chain over first .. first + count - 1 in chunks: first every log
// of a chunk from logs_of (so the independent logarithms overlap in the
// processor), then the verified steps in order, each log within
// error_of(log) of the extended one. Writes the sum after each step to out
// when out is not null.
template <class LogsOf, class ErrorOf>
double chunked_chain(double sum, i64 first, i64 count, double* out, LogsOf logs_of, ErrorOf error_of) {
  double logs[kChunk];
  for (i64 done = 0; done < count; done += kChunk) {
    const i64 n = std::min(kChunk, count - done);
    logs_of(first + done, n, logs);
    for (i64 k = 0; k < n; ++k) {
      sum = verified_step(sum, logs[k], static_cast<double>(first + done + k), error_of(logs[k]));
      if (out) out[done + k] = sum;
    }
  }
  return sum;
}

// The binade [2^e, 2^(e+1)) of a sum, its unit u = 2^(e-52) and the 64-bit
// grid g = 2^(e-63) there.
struct Binade {
  explicit Binade(double sum)
      : e(std::ilogb(sum)),
        unit(std::ldexp(1.0, e - 52)),
        per_unit(std::ldexp(1.0, 52 - e)),
        top(std::ldexp(1.0, e + 1)),
        // How far a log_near value, taken in units, can lie from the extended
        // log rounded to the 64-bit grid: the error of log_near, half a grid
        // step (2^-12 units) and a hair.
        margin(kNearLogError * per_unit + 0x1p-12 + 0x1p-30) {}

  i64 units(double sum) const { return static_cast<i64>(sum * per_unit); }
  double value(i64 units) const { return static_cast<double>(units) * unit; }

  // Twice the units one step at index i adds, when that number does not
  // depend on the sum: 2k for k units. When log i, rounded to the grid, lies
  // exactly halfway between h and h + 1 units (the sum's last bit decides),
  // 2h + 1. Taken with two exact steps, from the even sum 2^e and the odd
  // 2^e + u.
  i64 exact_half_units(i64 i) const {
    const double even = std::ldexp(1.0, e);
    const double odd = even + unit;
    const double id = static_cast<double>(i);
    const i64 k_even = static_cast<i64>((log_sum_step(even, id) - even) * per_unit);
    const i64 k_odd = static_cast<i64>((log_sum_step(odd, id) - odd) * per_unit);
    return k_even == k_odd ? 2 * k_even : k_even + k_odd;
  }

  int e;
  double unit;
  double per_unit;
  double top;
  double margin;
};

// The sum after a step that lands halfway, h + 1/2 units: rounded to even.
inline i64 tie_step(i64 sum_units, i64 h) {
  const i64 low = sum_units + h;
  return low + (low & 1);
}

// log_near with its anchor moved along as indices leave its reach.
class NearLog {
 public:
  double at(i64 i) {
    if (i < anchor_ || i > reach_) {
      anchor_ = i;
      reach_ = i + (i >> 9);
      log_anchor_ = std::log(static_cast<double>(i));
      inverse_ = 1.0 / static_cast<double>(i);
    }
    return log_near(log_anchor_, inverse_, static_cast<double>(i - anchor_));
  }

 private:
  i64 anchor_ = 1;
  i64 reach_ = 0;
  double log_anchor_ = 0.0;
  double inverse_ = 0.0;
};

// Eight lanes of doubles and their comparison masks; the compiler maps them
// onto whatever vector unit the target has. Every lane does exactly the
// operations of log_near.
typedef double Lanes __attribute__((vector_size(64)));
typedef std::int64_t Masks __attribute__((vector_size(64)));

// On x86-64 block_units is compiled for AVX-512, AVX2 and the baseline, and
// the processor's best is chosen at load time; the same operations on every
// lane, without fused multiply-adds, so every version gives the same values.
// Not under ThreadSanitizer, whose runtime is not up yet when the loader runs
// the choice (GCC names it __SANITIZE_THREAD__, clang thread_sanitizer).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLMAV_THREAD_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TOLMAV_THREAD_SANITIZER
#endif
#if defined(__x86_64__) && !defined(TOLMAV_THREAD_SANITIZER)
#define TOLMAV_WIDEST_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TOLMAV_WIDEST_VECTORS
#endif

// Offsets counted by one call of block_units: small enough that a doubtful
// index (about one in 2000) sends few others to the slow path with it.
constexpr i64 kSubBlock = 128;
constexpr i64 kFineBlock = 8;

// Over offsets first .. first + count - 1 from an anchor (count a multiple
// of 8): the sum of the nearest whole units of log_near, and each of them in
// wholes[0 .. count - 1] when wholes is not null. False when any of them
// lies within limit of halfway between two whole numbers.
TOLMAV_WIDEST_VECTORS bool block_units(double log_anchor, double inverse, double per_unit, double limit, i64 first, i64 count,
                 double& total, double* wholes) {
  const double f = static_cast<double>(first);
  Lanes offset = {f, f + 1.0, f + 2.0, f + 3.0, f + 4.0, f + 5.0, f + 6.0, f + 7.0};
  Lanes sum = {};
  Masks doubtful = {};
  const double squared_limit = limit * limit;
  for (i64 k = 0; k < count; k += 8) {
    const Lanes t = offset * inverse;
    const Lanes y = (log_anchor + t * (1.0 + t * (-0.5 + t * (0x1.5555555555555p-2 + t * -0.25)))) * per_unit;
    const Lanes whole = (y + 0x1p52) - 0x1p52;  // nearest, ties to even (0 <= y < 2^51)
    const Lanes d = y - whole;
    doubtful |= (d * d >= squared_limit);
    sum += whole;
    if (wholes) {
      for (int j = 0; j < 8; ++j) wholes[k + j] = whole[j];
    }
    offset += 8.0;
  }
  total = ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
  std::int64_t any = 0;
  for (int k = 0; k < 8; ++k) any |= doubtful[k];
  return any == 0;
}

}  // namespace

double log_near(double log_anchor, double inverse_anchor, double offset) {
  const double t = offset * inverse_anchor;
  return log_anchor + t * (1.0 + t * (-0.5 + t * (0x1.5555555555555p-2 + t * -0.25)));
}

double advance_log_sum(double sum, std::int64_t first, std::int64_t count, double* out) {
  // The C library's double log differs from logl(i) by less than a * 2^-51
  // (two units in the last place of a; both libraries are within about one).
  return chunked_chain(sum, first, count, out, approximate_logs, [](double a) { return a * 0x1p-51; });
}

double advance_log_sum_near(double sum, std::int64_t first, std::int64_t count, double* out) {
  LogSumWalker walker(first - 1, sum);
  return out ? walker.record_to(first + count - 1, out) : walker.advance_to(first + count - 1);
}

double LogSumWalker::advance_to(std::int64_t x) {
  while (index_ < x) {
    if (index_ < kPerIndexFrom || !(sum_ >= kSmallestCountedSum)) {
      const i64 to = std::min(x, std::max(kPerIndexFrom, index_ + kChunk));
      sum_ = advance_log_sum(sum_, index_ + 1, to - index_);
      index_ = to;
    } else if (index_ < kBoundariesFrom) {
      per_index(std::min(x, kBoundariesFrom));
    } else {
      by_boundaries(x);
    }
  }
  return sum_;
}

double LogSumWalker::record_to(std::int64_t x, double* out) {
  out_ = out;
  out_start_ = index_;
  while (index_ < x) {
    if (index_ < kPerIndexFrom || !(sum_ >= kSmallestCountedSum)) {
      const i64 to = std::min(x, std::max(kPerIndexFrom, index_ + kChunk));
      sum_ = advance_log_sum(sum_, index_ + 1, to - index_, out + (index_ - out_start_));
      index_ = to;
    } else if (index_ < kBoundariesFrom) {
      per_index(std::min(x, kBoundariesFrom));
    } else {
      by_boundaries(x);
    }
  }
  out_ = nullptr;
  return sum_;
}

// Takes exact steps until the sum has left its binade or index end is done.
void LogSumWalker::exact_steps_out_of_binade(std::int64_t end) {
  const double top = Binade(sum_).top;
  while (index_ < end && sum_ < top) {
    ++index_;
    sum_ = log_sum_step(sum_, static_cast<double>(index_));
    record(index_, sum_);
  }
}

// Blocks of indices whose units come from log_near: when every one of them is
// surely a whole number of units, the block adds their sum; otherwise the
// block is walked index by index, the doubtful ones taken exactly. Returns at
// index end, or after leaving the binade.
void LogSumWalker::per_index(std::int64_t end) {
  const Binade b(sum_);
  i64 units = b.units(sum_);
  const double limit = 0.5 - b.margin;
  while (index_ < end) {
    const i64 anchor = index_ + 1;
    const i64 count = std::min({kMaxBlock, anchor >> 9, end - index_});
    const double log_anchor = std::log(static_cast<double>(anchor));
    const double inverse = 1.0 / static_cast<double>(anchor);
    // Sub-blocks of 128; one with a doubtful index is gone through again in
    // groups of 8, and only a doubtful group index by index.
    i64 fine_until = 0;
    double wholes[kSubBlock];  // each step's units, for the record
    for (i64 k = 0; k < count;) {
      const i64 size = std::min(k < fine_until ? kFineBlock : kSubBlock, count - k);
      double total = 0.0;
      if (size % 8 == 0 && block_units(log_anchor, inverse, b.per_unit, limit, k, size, total, out_ ? wholes : nullptr) &&
          units + static_cast<i64>(total) <= kTopUnits) {
        if (out_) {
          for (i64 j = 0; j < size; ++j) {
            units += static_cast<i64>(wholes[j]);
            record(index_ + 1 + j, b.value(units));
          }
        } else {
          units += static_cast<i64>(total);
        }
        index_ += size;
        k += size;
        continue;
      }
      if (size == kSubBlock) {
        fine_until = k + kSubBlock;
        continue;
      }
      for (const i64 stop = k + size; k < stop; ++k) {
        const double y = log_near(log_anchor, inverse, static_cast<double>(k)) * b.per_unit;
        const double whole = (y + 0x1p52) - 0x1p52;
        const i64 step = static_cast<i64>(whole);
        ++index_;
        if (std::fabs(y - whole) < limit && units + step <= kTopUnits) {
          units += step;
          record(index_, b.value(units));
          continue;
        }
        const double before = b.value(units);
        const double sum = log_sum_step(before, static_cast<double>(index_));
        if (watch_ && watch_->index < 0 && sum < b.top) {
          const double other = before + b.unit;
          const i64 gain = b.units(sum) - units;
          const i64 other_gain = b.units(log_sum_step(other, static_cast<double>(index_))) - (units + 1);
          if (gain != other_gain) *watch_ = ParityWatch{index_, other_gain - gain};
        }
        record(index_, sum);
        if (sum >= b.top) {  // into the next binade: count there afresh
          sum_ = sum;
          return;
        }
        units = b.units(sum);
      }
    }
  }
  sum_ = b.value(units);
}

// Above kBoundariesFrom a step adds the same number of units m over long runs
// of indices. The run of m ends where log i, rounded to the grid, reaches
// (m + 1/2) units; from there it is exactly halfway for a few indices (a tie
// zone, often empty), and beyond it gives m + 1. Each boundary is found near
// the index exp((m + 1/2) u) estimated in doubles, and confirmed by log_near
// with its margin, or exactly where that cannot decide.
void LogSumWalker::by_boundaries(std::int64_t end) {
  const Binade b(sum_);
  i64 units = b.units(sum_);
  NearLog near;
  auto units_at = [&](i64 i) { return near.at(i) * b.per_unit; };
  // Whether log i rounded to the grid reaches h + 1/2 units (strict: passes it).
  auto reaches = [&](i64 i, i64 h, bool strict) {
    const double y = units_at(i);
    const double half = static_cast<double>(h) + 0.5;
    if (y - b.margin > half) return true;
    if (y + b.margin < half) return false;
    return b.exact_half_units(i) >= 2 * h + (strict ? 2 : 1);
  };
  // The first index in [from, end] where reaches holds, or end + 1; guess is
  // an estimate of it.
  auto first_reaching = [&](i64 from, i64 h, bool strict, double guess) {
    i64 i = end + 1;
    if (guess < static_cast<double>(from)) {
      i = from;
    } else if (guess < static_cast<double>(end + 1)) {
      i = static_cast<i64>(std::ceil(guess));
    }
    while (i <= end && !reaches(i, h, strict)) ++i;
    while (i > from && reaches(i - 1, h, strict)) --i;
    return i;
  };

  // The first index in [from, end + 1] where log i reaches a level whose
  // exponential is estimate, when no integer lies within the estimate's error
  // of it: every index at or past the interval then lies above the level,
  // every one before it below. False when that cannot tell.
  auto surely_first = [&](double estimate, i64 from, i64& first) {
    const double low = estimate * (1.0 - kCentreError);
    if (!(low < 0x1p40)) return false;
    i64 above = static_cast<i64>(low);  // the smallest integer above low
    if (static_cast<double>(above) <= low) ++above;
    if (static_cast<double>(above) <= estimate * (1.0 + kCentreError)) return false;
    first = std::clamp(above, from, end + 1);
    return true;
  };

  // For the record: count steps of step units each from index from on.
  auto record_run = [&](i64 from, i64 count, i64 before, i64 step) {
    if (!out_) return;
    for (i64 j = 0; j < count; ++j) {
      before += step;
      record(from + j, b.value(before));
    }
  };

  i64 next = index_ + 1;
  // A count of units surely below that of index next (and so of every later
  // index): the run of it found first is empty.
  i64 m = static_cast<i64>(std::floor(units_at(next) - b.margin - 1.0));
  const double grid_half = b.unit * 0x1p-12;  // half a step of the 64-bit grid, in log i
  const double ratio = std::exp(b.unit);
  double centre = 0.0;  // estimate of exp((m + 1/2) u)
  int since_exact = kCentreSteps;
  bool left_binade = false;
  while (next <= end) {
    if (since_exact == kCentreSteps) {
      centre = std::exp((static_cast<double>(m) + 0.5) * b.unit);
      since_exact = 0;
    }
    // The run of m: indices next .. tie_start - 1.
    const double low_level = centre * (1.0 - grid_half);
    i64 tie_start = 0;
    if (!surely_first(low_level, next, tie_start)) tie_start = first_reaching(next, m, false, low_level);
    const i64 run = tie_start - next;
    if (run > 0) {
      // run < 2^34 and m < 2^28 here: the product cannot overflow.
      if (units + run * m > kTopUnits) {
        const i64 room = (kTopUnits - units) / m;
        record_run(next, room, units, m);
        units += room * m;
        next += room;
        left_binade = true;
        break;
      }
      record_run(next, run, units, m);
      units += run * m;
      next = tie_start;
    }
    if (next > end) break;
    // The tie zone: tie_start .. past - 1, halfway between m and m + 1.
    const double high_level = centre * (1.0 + grid_half);
    i64 past = 0;
    if (!surely_first(high_level, next, past)) past = first_reaching(next, m, true, high_level);
    if (watch_ && watch_->index < 0 && next < past) {
      *watch_ = ParityWatch{next, (tie_step(units + 1, m) - (units + 1)) - (tie_step(units, m) - units)};
    }
    for (; next < past; ++next) {
      const i64 after = tie_step(units, m);
      if (after > kTopUnits) {
        left_binade = true;
        break;
      }
      units = after;
      record(next, b.value(units));
    }
    if (left_binade) break;
    ++m;
    centre *= ratio;
    ++since_exact;
  }
  index_ = next - 1;
  sum_ = b.value(units);
  if (left_binade) exact_steps_out_of_binade(end);
}

long double smooth_log_factorial(long double x) {
  if (x <= 1.0L) return 0.0L;
  int sign = 0;
  return lgammal_r(x + 1.0L, &sign);
}

namespace {

constexpr std::size_t kBandCount = std::size(kCheckpointBands);

// The number of the first checkpoint of each band.
constexpr std::array<std::size_t, kBandCount> kFirstOfBand = [] {
  std::array<std::size_t, kBandCount> first{};
  for (std::size_t b = 1; b < kBandCount; ++b) {
    const CheckpointBand& below = kCheckpointBands[b - 1];
    first[b] = first[b - 1] + static_cast<std::size_t>((kCheckpointBands[b].from - below.from) >> below.bits);
  }
  return first;
}();
static_assert(kFirstOfBand.back() +
                  static_cast<std::size_t>((kLastCheckpointIndex - kCheckpointBands[kBandCount - 1].from) >>
                                           kCheckpointBands[kBandCount - 1].bits) +
                  1 ==
              kCheckpointCount);

}  // namespace

std::int64_t checkpoint_index(std::size_t k) {
  std::size_t b = kBandCount - 1;
  while (b > 0 && k < kFirstOfBand[b]) --b;
  return kCheckpointBands[b].from + (static_cast<i64>(k - kFirstOfBand[b]) << kCheckpointBands[b].bits);
}

std::size_t checkpoint_below(std::int64_t x) {
  x = std::clamp<i64>(x, 0, kLastCheckpointIndex);
  std::size_t b = kBandCount - 1;
  while (b > 0 && x < kCheckpointBands[b].from) --b;
  return kFirstOfBand[b] + static_cast<std::size_t>((x - kCheckpointBands[b].from) >> kCheckpointBands[b].bits);
}

std::size_t checkpoint_above(std::int64_t x) {
  const std::size_t k = checkpoint_below(x);
  return checkpoint_index(k) < x ? k + 1 : k;
}

long double drift_between_measures(double sum) {
  return static_cast<long double>(kDriftMeasuredEvery / 2) * 0.51L * ulp_at(static_cast<long double>(sum) + 1.0L);
}

bool LogSumTable::build(std::int64_t last, const std::function<bool(std::int64_t)>& keep_going) {
  last_ = 0;
  return extend(last, keep_going);
}

bool LogSumTable::extend(std::int64_t last, const std::function<bool(std::int64_t)>& keep_going) {
  if (last <= last_) return true;
  last_ = std::min(last, kLastCheckpointIndex);
  return !keep_going || keep_going(last_);
}

double LogSumTable::drift() const { return kCheckpointDrifts[checkpoint_above(last_)]; }

void LogSumTable::fill_block(std::int64_t block, double* out) const {
  const std::int64_t start = block * kLogSumSpacing;
  out[0] = at(start);
  if (start == 0) {
    out[1] = 0.0;  // L(1) = log 1 + L(0)
    advance_log_sum(0.0, 2, kLogSumSpacing - 2, out + 2);
  } else {
    advance_log_sum(out[0], start + 1, kLogSumSpacing - 1, out + 1);
  }
}

double LogSumTable::at(std::int64_t x) const {
  if (x < 1) return 0.0;
  const std::size_t k = checkpoint_below(x);
  LogSumWalker walker(checkpoint_index(k), kCheckpointSums[k]);
  return walker.advance_to(x);
}

LogSumReader::LogSumReader(const LogSumTable& table)
    : table_(table), values_(static_cast<std::size_t>(kLogSumSpacing)) {}

double LogSumReader::at(std::int64_t x) {
  if (x < 1) return 0.0;
  const std::int64_t block = x / kLogSumSpacing;
  if (block != block_) {
    if (block == block_ + 1 && block_ >= 0) {  // continue the chain upwards
      const std::int64_t start = block * kLogSumSpacing;
      values_[0] = log_sum_step(values_.back(), static_cast<double>(start));
      advance_log_sum(values_[0], start + 1, kLogSumSpacing - 1, values_.data() + 1);
    } else {
      table_.fill_block(block, values_.data());
    }
    block_ = block;
  }
  return values_[static_cast<std::size_t>(x - block * kLogSumSpacing)];
}

}  // namespace tolmav
