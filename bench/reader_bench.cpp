// Reading what people type and writing numbers as views show them: the
// field reader on typical and hostile texts, the form's reading note, the
// display rule on a value of each kind, the answer lines, and what a bar
// chart draws (the bars where the probability is, their ticks). Each is far
// below what a person notices beside the answers it reads or writes.
// Run: build/bench/reader_bench
#include <string>

#include <benchmark/benchmark.h>

#include "answer_lines.h"
#include "chart_axes.h"
#include "distribution.h"
#include "field_reader.h"
#include "number_display.h"

namespace {

using namespace tolmav::analysis;

void ReadProbability(benchmark::State& state, const char* text) {
  for (auto _ : state) benchmark::DoNotOptimize(read_probability_field(text, "p", Bounds::kClosed));
}
BENCHMARK_CAPTURE(ReadProbability, decimal, "0.02844396682");
BENCHMARK_CAPTURE(ReadProbability, fraction, "1/6");
BENCHMARK_CAPTURE(ReadProbability, full_width_percent, "５０ ％");
BENCHMARK_CAPTURE(ReadProbability, unreadable, "abc");
BENCHMARK_CAPTURE(ReadProbability, tiny_exponent, "1e-99999");

void ReadPastedText(benchmark::State& state) {
  const std::string paste(131071, '9');
  for (auto _ : state) benchmark::DoNotOptimize(read_probability_field(paste, "p", Bounds::kClosed));
}
BENCHMARK(ReadPastedText)->Unit(benchmark::kMicrosecond);

void ReadCount(benchmark::State& state, const char* text) {
  for (auto _ : state) benchmark::DoNotOptimize(read_count_field(text, "n", CountBounds{1, 2147483647, ""}));
}
BENCHMARK_CAPTURE(ReadCount, plain, "2147483647");
BENCHMARK_CAPTURE(ReadCount, grouped_full_width, "２，１４７，４８３，６４７");

void FormNote(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(form_reading_note("1/6", "60", "15"));
}
BENCHMARK(FormNote);

void Show(benchmark::State& state, int digits) {
  const Rounded value = tail_probability(0.5, 100, 60, Tail::kAtLeast, digits);
  for (auto _ : state) {
    benchmark::DoNotOptimize(shown(value));
    benchmark::DoNotOptimize(shown_percent(value));
    benchmark::DoNotOptimize(format(value));
  }
}
BENCHMARK_CAPTURE(Show, digits_6, 6);
BENCHMARK_CAPTURE(Show, digits_30, 30);

void Bars(benchmark::State& state, double p, std::int32_t n) {
  for (auto _ : state) {
    const DistributionBars chart = distribution_bars(p, n, {n / 2}, 121);
    benchmark::DoNotOptimize(round_ticks(0.0, chart.tallest, 5));
  }
}
BENCHMARK_CAPTURE(Bars, coin_100, 0.5, 100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Bars, million, 0.5, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Bars, largest_n, 0.3, 2147483647)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Bars, tiny_p, 1e-9, 2147483647)->Unit(benchmark::kMicrosecond);

void AnswerLine(benchmark::State& state) {
  const Rounded value = tail_probability(0.5, 100, 60, Tail::kAtLeast, 6);
  for (auto _ : state) benchmark::DoNotOptimize(tail_answer(Tail::kAtLeast, 60, value));
}
BENCHMARK(AnswerLine);

}  // namespace

BENCHMARK_MAIN();
