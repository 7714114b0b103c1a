// Direct evaluation against the engine, and the pieces the engine is made of.
// Run: build/bench/engine_bench [--benchmark_filter=...]
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "binomial.h"
#include "calculation.h"
#include "engine.h"
#include "extended.h"
#include "fast_terms.h"
#include "log_sum_checkpoints.h"
#include "log_sums.h"
#include "round15.h"

namespace {

using namespace tolmav;

class Quiet : public MessageSink {
 public:
  void ShowMessage(const std::string&) override { ++count; }
  long count = 0;
};

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

Inputs inputs(double p, std::int64_t n, std::int64_t r) {
  return Inputs{p, static_cast<std::int32_t>(n), static_cast<std::int32_t>(r)};
}

// Also counts the terms the cheap path evaluated per run, and the fraction of
// them that needed an exact operation (each exact operation counted once).
void run_engine(benchmark::State& state, Inputs in) {
  Quiet quiet;
  double sum = 0.0;
  fast::reset_exact_counts();
  for (auto _ : state) {
    sum = *evaluate(in, quiet, nullptr, [](double) {});
    benchmark::DoNotOptimize(sum);
  }
  const fast::ExactCounts counts = fast::exact_counts();
  const double runs = static_cast<double>(state.iterations());
  const double exact =
      static_cast<double>(counts.difference3 + counts.sum3 + counts.add + counts.exp + counts.round15);
  state.counters["sum"] = sum;
  state.counters["peak_MiB"] = peak_mib();
  state.counters["terms"] = static_cast<double>(counts.terms) / runs;
  state.counters["exact_per_term"] = counts.terms ? exact / static_cast<double>(counts.terms) : 0.0;
}

void run_direct(benchmark::State& state, Inputs in) {
  Quiet quiet;
  double sum = 0.0;
  for (auto _ : state) {
    sum = evaluate_direct(in, quiet, [](double) {});
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = sum;
}

// r = n/2 on a ladder of n.
void BM_Direct_HalfN(benchmark::State& state) { run_direct(state, inputs(0.5, state.range(0), state.range(0) / 2)); }
void BM_Engine_HalfN(benchmark::State& state) { run_engine(state, inputs(0.5, state.range(0), state.range(0) / 2)); }
BENCHMARK(BM_Direct_HalfN)->RangeMultiplier(10)->Range(100, 10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_HalfN)->RangeMultiplier(10)->Range(100, 10'000'000)->Unit(benchmark::kMillisecond);

// r = n, r > n (r = 2n) and r < 0, for p = 0.3.
void BM_Direct_RisN(benchmark::State& state) { run_direct(state, inputs(0.3, state.range(0), state.range(0))); }
void BM_Engine_RisN(benchmark::State& state) { run_engine(state, inputs(0.3, state.range(0), state.range(0))); }
void BM_Engine_RTwiceN(benchmark::State& state) { run_engine(state, inputs(0.3, state.range(0), 2 * state.range(0))); }
void BM_Engine_RNegative(benchmark::State& state) { run_engine(state, inputs(0.3, state.range(0), -state.range(0))); }
BENCHMARK(BM_Direct_RisN)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RisN)->RangeMultiplier(100)->Range(1000, 10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RTwiceN)->RangeMultiplier(100)->Range(1000, 10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RNegative)->RangeMultiplier(100)->Range(1000, 10'000'000)->Unit(benchmark::kMillisecond);

// Any r with n = 10^6 and n = 10^7: the worst cases are the whole window
// (r >= n) and the longest pass.
void BM_Engine_Million(benchmark::State& state) { run_engine(state, inputs(0.5, 1'000'000, state.range(0))); }
BENCHMARK(BM_Engine_Million)->Arg(0)->Arg(500'000)->Arg(1'000'000)->Arg(2'147'483'647)->Unit(benchmark::kMillisecond);
void BM_Engine_TenMillion(benchmark::State& state) { run_engine(state, inputs(0.5, 10'000'000, state.range(0))); }
BENCHMARK(BM_Engine_TenMillion)->Arg(0)->Arg(5'000'000)->Arg(10'000'000)->Arg(2'147'483'647)->Arg(-2'147'483'647 - 1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The inputs of the speed table in the README (wall time: the engine uses two
// threads). Largest_NisR is the widest window of terms, Largest_LongestPass
// the longest pass of the running sum (n - r = 2^32 - 1).
void BM_Largest_NisR(benchmark::State& state) { run_engine(state, inputs(0.5, 2147483647, 2147483647)); }
void BM_Largest_LongestPass(benchmark::State& state) { run_engine(state, inputs(1e-300, 2147483647, -2147483647 - 1)); }
void BM_Table_SmallP(benchmark::State& state) { run_engine(state, inputs(0.001, 2'000'000'000, 2'000'000)); }
void BM_Table_Billion(benchmark::State& state) { run_engine(state, inputs(0.3, 1'000'000'000, 300'000'000)); }
BENCHMARK(BM_Largest_NisR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Largest_LongestPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Table_SmallP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Table_Billion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The running sum from 0 to x with the walker (one thread).
void BM_Walker(benchmark::State& state) {
  for (auto _ : state) {
    LogSumWalker walker;
    benchmark::DoNotOptimize(walker.advance_to(state.range(0)));
  }
}
BENCHMARK(BM_Walker)->Arg(1'000'000)->Arg(10'000'000)->Arg(100'000'000)->Arg(1'000'000'000)->Arg(4'294'967'295)
    ->Unit(benchmark::kMillisecond);

// L(x) from the table: a walk from the recorded checkpoint below x. Each x
// is the index just below the second checkpoint of one band of
// log_sum_checkpoints.h, the longest walk there (the walk per index is
// slowest at the bottom of a band).
void BM_LogSumTableAt(benchmark::State& state) {
  const CheckpointBand band = kCheckpointBands[state.range(0)];
  const std::int64_t x = band.from + (std::int64_t{1} << band.bits) - 1;
  LogSumTable table;
  for (auto _ : state) benchmark::DoNotOptimize(table.at(x));
  state.SetLabel("x = " + std::to_string(x));
}
BENCHMARK(BM_LogSumTableAt)->DenseRange(0, std::size(kCheckpointBands) - 1)->Unit(benchmark::kMicrosecond);

// The running sum on its own, per step.
void BM_LogSumSteps(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(advance_log_sum(0.0, 1'000'000, state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_LogSumStepsExtended(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0.0;
    for (std::int64_t i = 1'000'000; i < 1'000'000 + state.range(0); ++i) sum = log_sum_step(sum, static_cast<double>(i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LogSumSteps)->Arg(1 << 20);
BENCHMARK(BM_LogSumStepsExtended)->Arg(1 << 20);

void BM_Round15(benchmark::State& state) {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> value(-1e3, 1e3);
  std::vector<double> values(4096);
  for (double& v : values) v = value(random);
  for (auto _ : state) {
    for (double v : values) benchmark::DoNotOptimize(round15(v));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_Round15);

// The cost of one term on one thread, from its three running sums to the
// rounded term: the exact path (binomial_from_logcomb) against the cheap one
// (fast_terms.h), over 65536 terms at the middle of the widest window
// (p = 0.5, n = 2^31 - 1). Reported as ns per term.
struct MiddleTerms {
  static constexpr std::int64_t kCount = 65536;
  std::int64_t n = 2147483647, first = 1073741823 - kCount / 2;
  double log_n = 0.0;
  std::vector<double> ascending, descending;
  MiddleTerms() : ascending(kCount), descending(kCount) {
    LogSumTable table;
    table.build(n, nullptr);
    log_n = table.at(n);
    for (std::int64_t k = 0; k < kCount; ++k) {
      ascending[static_cast<std::size_t>(k)] = table.at(first + k);
      descending[static_cast<std::size_t>(k)] = table.at(n - first - k);
    }
  }
};

const MiddleTerms& middle_terms() {
  static const MiddleTerms terms;
  return terms;
}

void BM_Term_Exact(benchmark::State& state) {
  const MiddleTerms& t = middle_terms();
  const PowerBase base(0.5);
  Quiet quiet;
  for (auto _ : state) {
    for (std::size_t k = 0; k < t.ascending.size(); ++k) {
      const double log_comb = combine_log_sums(t.log_n, t.ascending[k], t.descending[k]);
      const double i = static_cast<double>(t.first + static_cast<std::int64_t>(k));
      benchmark::DoNotOptimize(binomial_from_logcomb(base, static_cast<double>(t.n), i, log_comb, quiet));
    }
  }
  state.counters["ns_per_term"] = benchmark::Counter(static_cast<double>(state.iterations() * MiddleTerms::kCount),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_Term_Cheap(benchmark::State& state) {
  const MiddleTerms& t = middle_terms();
  const fast::TermBase base(0.5);
  Quiet quiet;
  for (auto _ : state) {
    for (std::size_t k = 0; k < t.ascending.size(); ++k) {
      const double log_comb = fast::difference3(t.log_n, t.ascending[k], t.descending[k]);
      benchmark::DoNotOptimize(fast::term(base, t.n, t.first + static_cast<std::int64_t>(k), log_comb, quiet));
    }
  }
  state.counters["ns_per_term"] = benchmark::Counter(static_cast<double>(state.iterations() * MiddleTerms::kCount),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Term_Exact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Term_Cheap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
