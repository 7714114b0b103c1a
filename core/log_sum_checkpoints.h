// Checkpoints of the running sum L(x) = log 1 + ... + log x, recorded once
// (core/log_sum_checkpoints.cpp, written by
// tests/tools/write_log_sum_checkpoints.cpp) so that no run walks the sum from
// 1: any L(x) up to kLastCheckpointIndex is one short walk from the
// checkpoint below it. The tests compare every recorded value with the
// walker and the step chain, on either extended-precision layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolmav {

// The checkpoints lie in bands: band b holds the indices from + k * 2^bits
// up to the next band's from (the last band up to kLastCheckpointIndex). The
// spacing grows where the walker is fast, so that a walk from a checkpoint
// takes some 25 microseconds at most: below 2^26 the walker counts every
// index, above it only the rare indices where the units per step change,
// fewer and fewer of them as x grows.
struct CheckpointBand {
  std::int64_t from;
  int bits;
};
inline constexpr CheckpointBand kCheckpointBands[] = {
    {0, 12},
    {std::int64_t{1} << 16, 14},
    {std::int64_t{1} << 26, 15},
    {std::int64_t{1} << 27, 17},
    {std::int64_t{1} << 28, 19},
    {std::int64_t{1} << 29, 21},
    {std::int64_t{1} << 30, 22},
};
inline constexpr std::int64_t kLastCheckpointIndex = (std::int64_t{1} << 32) + (std::int64_t{1} << 22);
inline constexpr std::size_t kCheckpointCount = 8718;

// The drift |L(x) - log x!| was measured at every multiple of this spacing;
// every checkpoint index is one.
inline constexpr std::int64_t kDriftMeasuredEvery = 4096;

// L at checkpoint k, bit for bit what the step chain gives there.
extern const double kCheckpointSums[kCheckpointCount];

// For checkpoint k at index X: a bound on |L(x) - log x!| over 0 <= x <= X.
// It is the largest difference measured at multiples of kDriftMeasuredEvery
// up to X, plus half a measuring spacing of steps, each of which moves the
// difference by at most 0.51 units of the sum at X (half a unit, and a
// hair for the 64-bit rounding), plus 1e-6 for the error of lgammal,
// rounded up to double.
extern const double kCheckpointDrifts[kCheckpointCount];

// The index of checkpoint k (k < kCheckpointCount).
std::int64_t checkpoint_index(std::size_t k);

// The last checkpoint whose index is at most x (x >= 0; the last checkpoint
// for x beyond kLastCheckpointIndex).
std::size_t checkpoint_below(std::int64_t x);

// The first checkpoint whose index is at least x (0 <= x <= kLastCheckpointIndex).
std::size_t checkpoint_above(std::int64_t x);

// The bound on |L(x) - log x!| that the measured drift gives between two
// measured points at or below an index whose sum is sum: half a measuring
// spacing of steps of at most 0.51 units each.
long double drift_between_measures(double sum);

}  // namespace tolmav
