// The exact probabilities (tolmav-calc --exact): small n and n = 2^31 - 1 at
// the ends and at the mode, the slowest place.
// Run: build/bench/exact_bench
#include <cstdint>

#include <benchmark/benchmark.h>

#include "exact.h"

namespace {

void Exact(benchmark::State& state, double p, std::int32_t n, std::int32_t r) {
  for (auto _ : state) benchmark::DoNotOptimize(tolmav::exact_probabilities(p, n, r));
}

constexpr std::int32_t kMax = 2147483647;
BENCHMARK_CAPTURE(Exact, n10_mode, 0.5, 10, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Exact, n1e6_mode, 0.3, 1000000, 300000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Exact, n2e9_r0, 0.5, kMax, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Exact, n2e9_rn, 0.5, kMax, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Exact, n2e9_mode, 0.5, kMax, kMax / 2 + 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Exact, n2e9_tiny_p, 1e-9, kMax, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
