// The distribution's answers at n = 2^31 - 1, where they are slowest: tails
// at the mode (the most terms to add), a range across it, a quantile, the
// trials for a small p, and a table of 1000 rows; at 10 digits (double-double
// sums) and 30 (256-bit sums).
// Run: build/bench/distribution_bench
#include <cstdint>

#include <benchmark/benchmark.h>

#include "distribution.h"

namespace {

using namespace tolmav::analysis;

constexpr std::int32_t kMax = 2147483647;
constexpr std::int64_t kMode = kMax / 2;

void Tail(benchmark::State& state, double p, std::int64_t r, tolmav::analysis::Tail tail, int digits) {
  for (auto _ : state) benchmark::DoNotOptimize(tail_probability(p, kMax, r, tail, digits));
}
BENCHMARK_CAPTURE(Tail, below_mode_10, 0.5, kMode, Tail::kBelow, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tail, at_least_mode_10, 0.3, 644245094, Tail::kAtLeast, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tail, equal_mode_10, 0.3, 644245094, Tail::kEqual, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tail, at_most_far_10, 0.3, 600000000, Tail::kAtMost, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tail, tiny_p_all_10, 1e-300, kMax, Tail::kAtLeast, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tail, below_mode_30, 0.5, kMode, Tail::kBelow, 30)->Unit(benchmark::kMillisecond);

void Range(benchmark::State& state, int digits) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(probability_between(0.5, kMax, kMode - 100000, kMode + 100000, digits));
  }
}
BENCHMARK_CAPTURE(Range, across_mode_10, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Range, across_mode_30, 30)->Unit(benchmark::kMillisecond);

void Quantile(benchmark::State& state, double p, double alpha) {
  for (auto _ : state) benchmark::DoNotOptimize(lower_quantile(p, kMax, alpha));
}
BENCHMARK_CAPTURE(Quantile, p03_0975, 0.3, 0.975)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quantile, p05_half, 0.5, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quantile, p05_1e_300, 0.5, 1e-300)->Unit(benchmark::kMillisecond);

void Trials(benchmark::State& state, double p, std::int64_t k, double target) {
  for (auto _ : state) benchmark::DoNotOptimize(trials_needed(p, k, target));
}
BENCHMARK_CAPTURE(Trials, p002_k1, 0.02, 1, 0.99)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Trials, p1e_9_k1, 1e-9, 1, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Trials, p05_k1e9, 0.5, 1000000000, 0.5)->Unit(benchmark::kMillisecond);

void Table(benchmark::State& state, double p, std::int64_t from, int digits) {
  for (auto _ : state) {
    std::int64_t rows = 0;
    table(p, kMax, from, from + 999, digits, [&](const TableRow& row) {
      benchmark::DoNotOptimize(row);
      return ++rows > 0;
    });
  }
}
BENCHMARK_CAPTURE(Table, rows1000_mode_10, 0.3, 644245094 - 500, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Table, rows1000_mode_30, 0.3, 644245094 - 500, 30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
