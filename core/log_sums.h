// The running sum L(x) = log 1 + log 2 + ... + log x, each addition done in
// extended precision and rounded to double, at any x up to 2^32 + 4096, fast
// and bit-identical to log_factorial_sum.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tolmav {

// LogSumReader fills L over blocks of this many indices.
inline constexpr std::int64_t kLogSumSpacing = 4096;

// Adds log i for i = first .. first + count - 1 to sum, one rounded step at a
// time, giving exactly what log_sum_step gives step by step. Writes the sum
// after each step to out[0 .. count-1] when out is not null. first >= 1.
// This is the step chain itself (a checked double log per step); the
// reference that LogSumWalker is tested against.
double advance_log_sum(double sum, std::int64_t first, std::int64_t count, double* out = nullptr);

// advance_log_sum, bit for bit (result and out), for any first >= 1, and
// cheaper: LogSumWalker::record_to from L(first - 1) = sum. Above 2^13 (and
// sums of 2^16) the steps are counted in whole units of the sum's binade
// from log_near (a C library log once per anchor, not per index), whose bound
// kNearLogError widens the margin, and above 2^26 by the runs of equal steps;
// a doubtful step is taken exactly, as in the chain.
double advance_log_sum_near(double sum, std::int64_t first, std::int64_t count, double* out = nullptr);

// Moves the running sum forward without taking every step. While the sum
// stays in one binade [2^e, 2^(e+1)), a step adds an exact whole number of
// units u = 2^(e-52): log i rounded to the 64-bit grid of the binade, then to
// u, which depends on i alone except at exact halfway points, where the sum's
// last bit decides. The walker counts those units in integers: index by index
// from a cheap verified logarithm in the lower range, and above it only at the
// few indices where the count per step changes. Steps it cannot decide
// cheaply, and every step that leaves the binade, are taken exactly.
// The result is the value the step chain gives, bit for bit.
class LogSumWalker {
 public:
  // Starts at L(index) = sum (any finite sum >= 0 for index >= 0).
  LogSumWalker(std::int64_t index = 0, double sum = 0.0) : index_(index), sum_(sum) {}

  // L(x) for x >= index(), moving the walker there; x <= 2^33.
  double advance_to(std::int64_t x);

  // advance_to(x), writing L(i) for every i from index() + 1 to x into
  // out[0 .. x - index() - 1]: the steps it counts in whole units are written
  // one by one (within a run of equal steps, the running count times the
  // unit), none is skipped.
  double record_to(std::int64_t x, double* out);

  std::int64_t index() const { return index_; }
  double sum() const { return sum_; }

  // For walks from a stand-in start: the first step whose outcome depended on
  // the parity of the sum in units (an exact halfway point), and by how many
  // units a start of the other parity would have gained more from then on
  // (-1 or +1). Until that step, both starts gain the same.
  struct ParityWatch {
    std::int64_t index = -1;
    std::int64_t shift = 0;
  };
  void watch_parity(ParityWatch* watch) { watch_ = watch; }

 private:
  void per_index(std::int64_t end);
  void by_boundaries(std::int64_t end);
  void exact_steps_out_of_binade(std::int64_t end);
  // L(index) = sum into the record of record_to, if one is being written.
  void record(std::int64_t index, double sum) {
    if (out_) out_[index - out_start_ - 1] = sum;
  }

  std::int64_t index_;
  double sum_;
  ParityWatch* watch_ = nullptr;
  double* out_ = nullptr;       // the record of record_to, or null
  std::int64_t out_start_ = 0;  // the index before its first entry
};

// log i for anchor <= i <= anchor + anchor / 512 (anchor >= 2^13), from the
// double log of the anchor and four terms of the series of log(1 + t). Within
// kNearLogError of the extended log of i; the walker relies on that bound.
double log_near(double log_anchor, double inverse_anchor, double offset);
inline constexpr double kNearLogError = 0x1p-44;

// The running sum up to last, from the checkpoints recorded in
// log_sum_checkpoints.h: no run walks the sum from 1. Values for x < 1 are 0.
class LogSumTable {
 public:
  // Makes L(x) and its drift available for 0 <= x <= last (last at most
  // kLastCheckpointIndex, 2^32 + 2^22). Nothing is walked: keep_going is
  // asked once, with last, when last > 0; returns its answer (true without
  // one).
  bool build(std::int64_t last, const std::function<bool(std::int64_t)>& keep_going);

  // Moves last up to a larger value (same contract as build); asks nothing
  // when last does not grow.
  bool extend(std::int64_t last, const std::function<bool(std::int64_t)>& keep_going);

  std::int64_t last() const { return last_; }

  // L(x) for any x up to 2^33 (not only up to last): a walk from the
  // recorded checkpoint below x, some 25 microseconds at most.
  double at(std::int64_t x) const;

  // L(x) for the kLogSumSpacing indices of the block that starts at
  // block * kLogSumSpacing, into out.
  void fill_block(std::int64_t block, double* out) const;

  // A bound on |L(x) - log x!| over 0 <= x <= last: the one recorded at the
  // first checkpoint at or above last.
  double drift() const;

 private:
  std::int64_t last_ = 0;
};

// Reads L(x) through a one-block cache; cheap for runs of nearby x in either
// direction, and for blocks read in ascending order.
class LogSumReader {
 public:
  explicit LogSumReader(const LogSumTable& table);
  double at(std::int64_t x);

 private:
  const LogSumTable& table_;
  std::int64_t block_ = -1;
  std::vector<double> values_;
};

// log Γ(x + 1), taken as 0 for x <= 1: the smooth, convex function that equals
// log x! at every integer x >= 0 and 0 below.
long double smooth_log_factorial(long double x);

}  // namespace tolmav
