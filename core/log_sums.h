// The running sum L(x) = log 1 + log 2 + ... + log x, each addition done in
// extended precision and rounded to double, at any x up to 2^32 + 4096, fast
// and bit-identical to log_factorial_sum.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tolmav {

// Checkpoints of the running sum are kept every this many indices.
inline constexpr std::int64_t kLogSumSpacing = 4096;

// Adds log i for i = first .. first + count - 1 to sum, one rounded step at a
// time, giving exactly what log_sum_step gives step by step. Writes the sum
// after each step to out[0 .. count-1] when out is not null. first >= 1.
double advance_log_sum(double sum, std::int64_t first, std::int64_t count, double* out = nullptr);

// The running sum over 0..last, kept as checkpoints so that any stretch of it
// can be replayed. Values for x < 1 are 0.
class LogSumTable {
 public:
  // Runs the sum from 1 to last in one ascending pass. Calls keep_going with
  // the number of steps done now and then; stops and returns false as soon as
  // it answers false. Memory: one double per kLogSumSpacing indices.
  bool build(std::int64_t last, const std::function<bool(std::int64_t)>& keep_going);

  std::int64_t last() const { return last_; }

  // L(x) for x <= last.
  double at(std::int64_t x) const;

  // L(x) for the kLogSumSpacing indices of the block that starts at
  // block * kLogSumSpacing, into out.
  void fill_block(std::int64_t block, double* out) const;

  // A bound on |L(x) - log x!| over 0 <= x <= last, from the differences
  // measured at the checkpoints plus the most the sum can move between them.
  double drift() const { return drift_; }

 private:
  std::vector<double> checkpoints_;  // L(k * kLogSumSpacing)
  std::int64_t last_ = 0;
  double drift_ = 0.0;
};

// Reads L(x) through a one-block cache; cheap for runs of nearby x in either
// direction.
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
