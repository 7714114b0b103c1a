// The fast running sum (LogSumWalker) against the step chain it replaces.
#include "log_sums.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "binomial.h"
#include "log_sum_checkpoints.h"
#include "recorded_log_sums.h"

namespace tolmav {
namespace {

using i64 = std::int64_t;

// A sum to start from at index x: the log-factorial rounded to double, moved
// by a few units so that starts of either parity occur.
double start_near(i64 x, int units) {
  double s = static_cast<double>(smooth_log_factorial(static_cast<long double>(x)));
  for (int k = 0; k < units; ++k) s = std::nextafter(s, 0.0);
  return s;
}

// From L(x) = sum, the walker and the chain agree at every index of the
// stretch x + 1 .. x + steps, walking to each index afresh from its start
// and also in one walker moved along the stretch.
void expect_walker_matches_chain(i64 x, double sum, i64 steps, i64 stride = 1) {
  std::vector<double> chain(static_cast<std::size_t>(steps));
  advance_log_sum(sum, x + 1, steps, chain.data());
  LogSumWalker along(x, sum);
  for (i64 k = stride - 1; k < steps; k += stride) {
    ASSERT_EQ(along.advance_to(x + k + 1), chain[static_cast<std::size_t>(k)])
        << "walking along from x = " << x << " to " << x + k + 1;
  }
  for (i64 k : {i64{0}, steps / 3, steps / 2, steps - 1}) {
    LogSumWalker fresh(x, sum);
    ASSERT_EQ(fresh.advance_to(x + k + 1), chain[static_cast<std::size_t>(k)])
        << "from x = " << x << " straight to " << x + k + 1;
  }
}

TEST(LogSumWalker, SmallXMatchesLogFactorialSum) {
  for (i64 x : {i64{0}, i64{1}, i64{2}, i64{3}, i64{100}, i64{65535}, i64{65536}, i64{65537}, i64{300'000}}) {
    SCOPED_TRACE(x);
    LogSumWalker walker;
    EXPECT_EQ(walker.advance_to(x), log_factorial_sum(x));
  }
}

// One walk from 0 past the two changes of method (2^13, 2^26), against the
// chain every 4096 indices and at every index in stretches around them.
TEST(LogSumWalker, FromZeroThroughEveryMethod) {
  const i64 last = (i64{1} << 26) + 3'000'000;
  LogSumWalker walker;
  double chain = 0.0;
  for (i64 x = 4096; x <= last; x += 4096) {
    chain = advance_log_sum(chain, x - 4095, 4096);
    ASSERT_EQ(walker.advance_to(x), chain) << x;
  }
  for (i64 x : {(i64{1} << 13) - 100, (i64{1} << 16) - 100, (i64{1} << 26) - 5000}) {
    SCOPED_TRACE(x);
    LogSumWalker to_start;
    expect_walker_matches_chain(x, to_start.advance_to(x), 10'000);
  }
}

// Random stretches up to 2^32 + 4096, from sums of both parities, each long
// enough at the top to hold boundaries and their tie zones.
TEST(LogSumWalker, RandomStretchesMatchTheChain) {
  std::mt19937_64 random(8);
  std::uniform_int_distribution<i64> index(i64{1} << 16, (i64{1} << 32) + 4096 - 70'000);
  std::uniform_int_distribution<int> nudge(0, 3);
  for (int k = 0; k < 60; ++k) {
    const i64 x = (k < 30) ? std::min<i64>(index(random) >> (k % 16), index(random)) : index(random);
    SCOPED_TRACE(x);
    expect_walker_matches_chain(x, start_near(x, nudge(random)), 70'000);
    if (HasFailure()) break;
  }
}

// Stretches whose sums cross from one binade to the next: the start is
// placed a few steps below a power of two, at small and large indices.
TEST(LogSumWalker, StretchesAcrossBinades) {
  for (i64 x : {i64{70'000}, i64{1'000'000}, i64{40'000'000}, i64{600'000'000}, i64{4'000'000'000}}) {
    for (int steps_below : {1, 2, 100, 5000}) {
      SCOPED_TRACE(std::to_string(x) + " " + std::to_string(steps_below));
      const double log_x = std::log(static_cast<double>(x));
      const double power = std::exp2(std::ceil(std::log2(static_cast<double>(smooth_log_factorial(x)))));
      const double sum = power - steps_below * log_x - 0.3 * log_x;
      expect_walker_matches_chain(x, sum, 20'000);
    }
  }
}

// Around the top, where a step is exactly halfway between two whole units
// over zones of up to about 32 indices: every index of long stretches.
TEST(LogSumWalker, TieZonesAtTheTop) {
  for (i64 x : {(i64{1} << 31) - 50'000, (i64{1} << 32) - 200'000, (i64{1} << 32) + 4096 - 200'000}) {
    for (int nudge : {0, 1}) {
      SCOPED_TRACE(std::to_string(x) + " " + std::to_string(nudge));
      expect_walker_matches_chain(x, start_near(x, nudge), 200'000);
    }
  }
}

// advance_log_sum_near against advance_log_sum: the sum and every value
// written, over one stretch.
void expect_near_chain_matches(i64 first, double sum, i64 count) {
  std::vector<double> chain(static_cast<std::size_t>(count)), near(static_cast<std::size_t>(count));
  const double chain_sum = advance_log_sum(sum, first, count, chain.data());
  ASSERT_EQ(advance_log_sum_near(sum, first, count, near.data()), chain_sum) << first;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    ASSERT_EQ(near[k], chain[k]) << "index " << first + static_cast<i64>(k) << " of a stretch from " << first;
  }
}

// Every index from 1 to 2^22 + 10^5, where the sums are small enough that
// the error of log_near, not the 64-bit grid, dominates the step's margin
// (from 2^13, where log_near takes over, to about 2^15); stretches that
// begin below 2^13; and calls without out.
TEST(NearChain, EveryIndexOfTheLowerRange) {
  double sum = 0.0;
  const i64 stretch = 65'536;
  for (i64 first = 1; first < (i64{1} << 22) + 100'000; first += stretch) {
    expect_near_chain_matches(first, sum, stretch);
    if (HasFailure()) return;
    sum = advance_log_sum(sum, first, stretch);
  }
  for (i64 first : {i64{1}, i64{2}, i64{8000}, (i64{1} << 13) - 1, i64{1} << 13}) {
    SCOPED_TRACE(first);
    LogSumWalker start;
    const double at = start.advance_to(first - 1);
    expect_near_chain_matches(first, at, 5000);
    EXPECT_EQ(advance_log_sum_near(at, first, 5000), advance_log_sum(at, first, 5000));
  }
}

// Random stretches up to 2^32 + 4096 from sums of both parities, stretches
// across binades, and the halfway zones at the top, where a step lands
// within the error of log_near of a midpoint and must be taken exactly.
TEST(NearChain, RandomStretchesBinadesAndTieZones) {
  std::mt19937_64 random(18);
  std::uniform_int_distribution<i64> index(i64{1} << 13, (i64{1} << 32) + 4096 - 70'000);
  std::uniform_int_distribution<int> nudge(0, 3);
  for (int k = 0; k < 60; ++k) {
    const i64 x = (k < 30) ? std::min<i64>(index(random) >> (k % 16), index(random)) : index(random);
    expect_near_chain_matches(x + 1, start_near(x, nudge(random)), 70'000);
    if (HasFailure()) return;
  }
  for (i64 x : {i64{70'000}, i64{1'000'000}, i64{40'000'000}, i64{600'000'000}, i64{4'000'000'000}}) {
    for (int steps_below : {1, 2, 100, 5000}) {
      const double log_x = std::log(static_cast<double>(x));
      const double power = std::exp2(std::ceil(std::log2(static_cast<double>(smooth_log_factorial(x)))));
      expect_near_chain_matches(x + 1, power - steps_below * log_x - 0.3 * log_x, 20'000);
      if (HasFailure()) return;
    }
  }
  for (i64 x : {(i64{1} << 31) - 50'000, (i64{1} << 32) - 200'000, (i64{1} << 32) + 4096 - 200'000}) {
    for (int units : {0, 1}) {
      expect_near_chain_matches(x + 1, start_near(x, units), 200'000);
      if (HasFailure()) return;
    }
  }
}

// The walker trusts log_near to within kNearLogError of the extended log:
// check every index from 2^13 to 2^22 with anchors as the per-index blocks
// set them, and random anchors and offsets up to 2^33.
TEST(LogNear, WithinItsErrorOfTheExtendedLog) {
  auto check = [](i64 anchor, i64 offset) {
    const double value = log_near(std::log(static_cast<double>(anchor)), 1.0 / static_cast<double>(anchor),
                                  static_cast<double>(offset));
    const long double exact = std::log(static_cast<long double>(anchor + offset));
    return std::fabs(value - exact) <= kNearLogError;
  };
  for (i64 anchor = i64{1} << 13; anchor < (i64{1} << 22);) {
    const i64 count = std::min<i64>(2048, anchor >> 9);
    for (i64 offset = 0; offset < count; ++offset) ASSERT_TRUE(check(anchor, offset)) << anchor << "+" << offset;
    anchor += count;
  }
  std::mt19937_64 random(9);
  std::uniform_int_distribution<i64> index(i64{1} << 13, i64{1} << 33);
  for (int k = 0; k < 1'000'000; ++k) {
    const i64 anchor = index(random);
    const i64 offset = (anchor >> 9) - static_cast<i64>(random() % 4);
    ASSERT_TRUE(check(anchor, offset)) << anchor << "+" << offset;
  }
}

}  // namespace
}  // namespace tolmav

namespace tolmav {
namespace {

// The table over the longest pass: any L(x) from it equals a walk from zero,
// and the drift it reports bounds |L(x) - log x!| at random x, while staying
// far below the a-priori bound of half a unit per step (about 33 000 here).
TEST(LogSumTable, LongestPassDriftAndValues) {
  const std::int64_t last = (std::int64_t{1} << 32) - 1;
  LogSumTable table;
  ASSERT_TRUE(table.build(last, nullptr));
  EXPECT_LT(table.drift(), 2.0);
  std::mt19937_64 random(10);
  std::uniform_int_distribution<std::int64_t> index(0, last);
  std::vector<std::int64_t> xs(300);
  for (auto& x : xs) x = index(random);
  std::sort(xs.begin(), xs.end());
  LogSumWalker from_zero;
  for (std::int64_t x : xs) {
    const double value = table.at(x);
    ASSERT_EQ(value, from_zero.advance_to(x)) << x;
    ASSERT_LE(std::fabs(value - smooth_log_factorial(static_cast<long double>(x))), table.drift()) << x;
  }
  for (int k = 0; k < 20'000; ++k) {
    const std::int64_t x = index(random);
    ASSERT_LE(std::fabs(table.at(x) - smooth_log_factorial(static_cast<long double>(x))), table.drift()) << x;
  }
}

// Built in two parts, the table gives what one build gives.
TEST(LogSumTable, ExtendEqualsOneBuild) {
  LogSumTable once, twice;
  ASSERT_TRUE(once.build(300'000'000, nullptr));
  ASSERT_TRUE(twice.build(5'000'000, nullptr));
  ASSERT_TRUE(twice.extend(300'000'000, nullptr));
  for (std::int64_t x : {1, 4096, 5'000'000, 5'000'001, 123'456'789, 300'000'000}) {
    EXPECT_EQ(twice.at(x), once.at(x)) << x;
  }
}

}  // namespace
}  // namespace tolmav

namespace tolmav {
namespace {

// A walk from the bottom of a binade, 2^e, gains the same units as a walk
// from any other sum of that binade with an even count of units; one with an
// odd count gains the same up to the first halfway step the stand-in noted,
// and ParityWatch::shift more from there on. Starts of both parities, in the
// per-index and the boundary ranges, stretches holding many halfway steps.
TEST(LogSumWalker, StandInStartPredictsAnyStartOfTheBinade) {
  for (std::int64_t x : {std::int64_t{3'000'000}, std::int64_t{50'000'000}, std::int64_t{3'000'000'000}}) {
    const double typical = static_cast<double>(smooth_log_factorial(static_cast<long double>(x)));
    const int e = std::ilogb(typical);
    const double bottom = std::ldexp(1.0, e);
    const double unit = std::ldexp(1.0, e - 52);
    LogSumWalker stand_in(x, bottom);
    LogSumWalker::ParityWatch watch;
    stand_in.watch_parity(&watch);
    // Long, but short enough that every start below stays in the binade.
    const std::int64_t length =
        std::min<std::int64_t>(2'000'000, static_cast<std::int64_t>(0.2 * bottom / std::log(static_cast<double>(x))));
    std::vector<double> gains;
    for (std::int64_t k = 1; k <= 8; ++k) gains.push_back((stand_in.advance_to(x + k * length / 8) - bottom) / unit);
    ASSERT_GE(watch.index, x + 1) << "no halfway step in the stretch";
    ASSERT_TRUE(watch.shift == 1 || watch.shift == -1);
    for (double start : {bottom * 1.25, bottom * 1.25 + unit, bottom * 1.5 + 7 * unit, bottom * 1.75 + 2 * unit}) {
      const bool odd = std::fmod(start / unit, 2.0) != 0.0;
      LogSumWalker real(x, start);
      for (std::int64_t k = 1; k <= 8; ++k) {
        const std::int64_t at = x + k * length / 8;
        const double shift = (odd && at >= watch.index) ? static_cast<double>(watch.shift) : 0.0;
        ASSERT_EQ(real.advance_to(at), start + (gains[static_cast<std::size_t>(k - 1)] + shift) * unit)
            << "x = " << x << ", start " << start << ", at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace tolmav

namespace tolmav {
namespace {

// The checkpoints lie where log_sum_checkpoints.h says, in ascending order,
// each on the measuring grid of the drift, and the lookups find the right
// one at and around every checkpoint.
TEST(RecordedCheckpoints, LayoutAndLookups) {
  ASSERT_EQ(checkpoint_index(0), 0);
  ASSERT_EQ(checkpoint_index(kCheckpointCount - 1), kLastCheckpointIndex);
  for (std::size_t k = 0; k < kCheckpointCount; ++k) {
    const std::int64_t x = checkpoint_index(k);
    ASSERT_EQ(x % kDriftMeasuredEvery, 0) << k;
    if (k > 0) {
      const std::int64_t gap = x - checkpoint_index(k - 1);
      ASSERT_GT(gap, 0) << k;
      ASSERT_LE(gap, std::int64_t{1} << 22) << k;
    }
    ASSERT_EQ(checkpoint_below(x), k) << x;
    ASSERT_EQ(checkpoint_above(x), k) << x;
    if (k > 0) {
      ASSERT_EQ(checkpoint_below(x - 1), k - 1) << x - 1;
      ASSERT_EQ(checkpoint_above(x - 1), k) << x - 1;
    }
    if (k + 1 < kCheckpointCount) {
      ASSERT_EQ(checkpoint_below(x + 1), k) << x + 1;
      ASSERT_EQ(checkpoint_above(x + 1), k + 1) << x + 1;
    }
  }
  EXPECT_EQ(checkpoint_below(kLastCheckpointIndex + 12345), kCheckpointCount - 1);
}

// One walk from 0 to the last checkpoint: every recorded sum is the walker's
// value there, bit for bit.
TEST(RecordedCheckpoints, EverySumMatchesTheWalker) {
  LogSumWalker walker;
  for (std::size_t k = 0; k < kCheckpointCount; ++k) {
    const std::int64_t x = checkpoint_index(k);
    ASSERT_EQ(kCheckpointSums[k], walker.advance_to(x)) << "checkpoint " << k << " at x = " << x;
  }
}

// The recorded sums against the step chain: every checkpoint below 2^26
// chained from the one before it, and every 37th above (each a chain of up
// to 2^22 steps).
TEST(RecordedCheckpoints, SumsMatchTheStepChain) {
  int chained = 0;
  for (std::size_t k = 1; k < kCheckpointCount; ++k) {
    const std::int64_t x = checkpoint_index(k);
    if (x > (std::int64_t{1} << 26) && k % 37 != 0) continue;
    const std::int64_t from = checkpoint_index(k - 1);
    ASSERT_EQ(advance_log_sum(kCheckpointSums[k - 1], from + 1, x - from), kCheckpointSums[k])
        << "checkpoint " << k << " at x = " << x;
    ++chained;
  }
  EXPECT_GT(chained, 4000);
}

// Every multiple of 2^22 against the sums recorded independently by the
// plain chain (tests/recorded_log_sums.h).
TEST(RecordedCheckpoints, SumsMatchThePlainChainsRecording) {
  int compared = 0;
  for (std::size_t k = 0; k < kCheckpointCount; ++k) {
    const std::int64_t x = checkpoint_index(k);
    if (x % reference::kRecordedSpacing != 0) continue;
    ASSERT_EQ(kCheckpointSums[k], reference::kRecordedSums[x / reference::kRecordedSpacing]) << "x = " << x;
    ++compared;
  }
  EXPECT_EQ(compared, 1026);
}

// Every recorded drift bound holds at every multiple of kDriftMeasuredEvery
// up to its checkpoint, with room left for the steps between two of them.
// stride > 1 measures every stride-th multiple only (for slow emulators).
void expect_drift_bounds_hold(std::int64_t stride) {
  LogSumWalker walker;
  long double worst = 0.0L;
  std::int64_t x = 0;
  for (std::size_t k = 0; k < kCheckpointCount; ++k) {
    const std::int64_t index = checkpoint_index(k);
    for (; x <= index; x += kDriftMeasuredEvery * stride) {
      const double sum = walker.advance_to(x);
      worst = std::max(worst, std::fabs(sum - smooth_log_factorial(static_cast<long double>(x))));
    }
    const double sum = walker.advance_to(index);
    worst = std::max(worst, std::fabs(sum - smooth_log_factorial(static_cast<long double>(index))));
    ASSERT_GE(kCheckpointDrifts[k], worst + drift_between_measures(sum))
        << "checkpoint " << k << " at x = " << index;
    if (k > 0) {
      ASSERT_GE(kCheckpointDrifts[k], kCheckpointDrifts[k - 1]) << k;
    }
  }
}

TEST(RecordedCheckpoints, DriftBoundsHoldAtEveryMeasuredIndex) { expect_drift_bounds_hold(1); }
TEST(RecordedCheckpoints, DriftBoundsHoldAtEvery64thMeasuredIndex) { expect_drift_bounds_hold(64); }

// The drift a table reports bounds |L(x) - log x!| at every index of long
// stretches, between the measured multiples included, near the top and at
// small x, where the bound is tight.
TEST(RecordedCheckpoints, TableDriftBoundsEveryIndexOfStretches) {
  for (std::int64_t x : {std::int64_t{0}, std::int64_t{50'000}, std::int64_t{30'000'000},
                         (std::int64_t{1} << 32) - 300'000}) {
    LogSumTable table;
    ASSERT_TRUE(table.build(x + 200'000, nullptr));
    std::vector<double> sums(200'000);
    advance_log_sum(table.at(x), x + 1, 200'000, sums.data());
    for (std::int64_t k = 0; k < 200'000; ++k) {
      const long double exact = smooth_log_factorial(static_cast<long double>(x + k + 1));
      ASSERT_LE(std::fabs(sums[static_cast<std::size_t>(k)] - exact), table.drift()) << x + k + 1;
    }
  }
}

}  // namespace
}  // namespace tolmav
