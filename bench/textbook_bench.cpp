// The textbook's approximations with their errors, the z-test and the
// margin's sample size and coverage: each approximation of a tail at
// n = 2^31 - 1 near the mode (the most terms) and far out, at 10 and 30
// digits; the z-test there; the margin's coverage at n up to 10^5.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "approximation.h"
#include "binomial_test.h"

namespace {

namespace analysis = tolmav::analysis;
constexpr std::int32_t kMaxN = 2147483647;

// One tail with all three approximations and their errors (the exact value
// included): p = 0.3 at r = 644245094, the mode; p = 0.5 at its median,
// where the corrected normal is right to 15 digits and the error needs 192
// bits; p = 0.3 at 6.5e8, 271 standard deviations out.
void BM_ApproximateTail(benchmark::State& state) {
  const double p = state.range(0) == 1 ? 0.5 : 0.3;
  const std::int64_t r = state.range(0) == 0 ? 644245094 : state.range(0) == 1 ? 1073741823 : 650000000;
  const auto tail = state.range(0) == 1 ? analysis::Tail::kBelow : analysis::Tail::kAtLeast;
  const auto digits = static_cast<int>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(analysis::approximate_tail(p, kMaxN, r, tail, digits));
}
BENCHMARK(BM_ApproximateTail)->ArgsProduct({{0, 1, 2}, {10, 30}})->Unit(benchmark::kMillisecond);

// P(X = r) at the mode: a single exact term, the corrected normal a
// difference of two tails, the Poisson a sum around its own mode.
void BM_ApproximateEqual(benchmark::State& state) {
  const auto digits = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(analysis::approximate_tail(0.3, kMaxN, 644245094, analysis::Tail::kEqual, digits));
  }
}
BENCHMARK(BM_ApproximateEqual)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_ZTest(benchmark::State& state) {
  const auto digits = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(analysis::z_test(0.5, kMaxN, 1073741823 + 60000, 0.05, digits));
}
BENCHMARK(BM_ZTest)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// The z-test beside the exact test: binomial_test and the comparison.
void BM_ZTestBesideExact(benchmark::State& state) {
  const auto digits = static_cast<int>(state.range(0));
  const std::int64_t r = 1073741823 + 60000;
  for (auto _ : state) {
    const analysis::ZTest z = analysis::z_test(0.5, kMaxN, r, 0.05, digits);
    const analysis::BinomialTest exact = analysis::binomial_test(0.5, kMaxN, r, digits);
    benchmark::DoNotOptimize(analysis::compare_with_exact(z, exact, 0.5, kMaxN, r, 0.05));
  }
}
BENCHMARK(BM_ZTestBesideExact)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_MarginSize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(analysis::margin_size(0.03, 0.95, 0.5, 10));
}
BENCHMARK(BM_MarginSize)->Unit(benchmark::kMillisecond);

// The coverage of the three intervals at n (the grid's smallest and at p).
void BM_MarginCoverage(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(analysis::margin_coverage(n, 0.95, 0.3));
}
BENCHMARK(BM_MarginCoverage)->Arg(1068)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
