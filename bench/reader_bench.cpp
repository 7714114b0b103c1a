// Reading what people type and writing numbers as views show them: the
// field reader on typical and hostile texts, the form's reading note, and
// the display rule on a value of each kind. Each is far below what a person
// notices beside the answers it reads or writes.
// Run: build/bench/reader_bench
#include <string>

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
