// How far the printed digits drift from the exact probabilities: random
// inputs by range of n, the printed lines (the engine, as the window and
// tolmav-calc print them) against tolmav-calc --exact's lines.
// Run by hand, not in CI: bash scripts/measure-drift.sh (a few minutes).
//
//   drift_measure [--seed S] [--scale F] [--long]
//
// --scale multiplies every sample count; --long adds p = 0.5, r = n for
// n = 10^9 and 2^31 - 1 (about half a minute more). Output is Markdown.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "calculation.h"
#include "engine.h"
#include "exact.h"

namespace {

using namespace tolmav;

class Quiet : public MessageSink {
 public:
  void ShowMessage(const std::string&) override { ++count; }
  long count = 0;
};

struct Lines {
  std::string single;
  std::string cumulative;
};

Lines printed(double p, std::int32_t n, std::int32_t r) {
  Quiet quiet;
  double single = 0.0;
  const auto sum = evaluate(Inputs{p, n, r}, quiet, nullptr, [&](double b) { single = b; });
  return {single_line(single), cumulative_line(r, sum.value_or(NAN))};
}

Lines exact(double p, std::int32_t n, std::int32_t r) {
  const ExactProbabilities e = exact_probabilities(p, n, r);
  return {single_line(e.single), cumulative_line(r, e.cumulative)};
}

// The number after '=' in a result line.
double value_of(const std::string& line) { return std::strtod(line.c_str() + line.rfind('=') + 1, nullptr); }

// Uniform in [0, 1) from 53 random bits: the same sequence on every platform
// (std::uniform_real_distribution is not specified bit for bit).
double uniform(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1p-53; }

struct Range {
  double low, high;  // n log-uniform in [low, high)
  int count;
};

// 1 as "1", 10^k as "10^k".
std::string power_of_ten(double x) {
  const int k = static_cast<int>(std::lround(std::log10(x)));
  return k == 0 ? "1" : "10^" + std::to_string(k);
}

std::string trim(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 10;
  double scale = 1.0;
  bool long_runs = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--long") == 0) {
      long_runs = true;
    } else {
      std::fprintf(stderr, "usage: drift_measure [--seed S] [--scale F] [--long]\n");
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  std::mt19937_64 random(seed);

  std::printf("Seed %llu. Inputs: p uniform in (0, 1), n log-uniform in the range, r uniform within\n"
              "four standard deviations of the mean n p (clamped to 0..n). A line differs when the\n"
              "printed text is not the exact text; the largest difference is in units of the sixth decimal.\n\n",
              static_cast<unsigned long long>(seed));
  std::printf("| n | inputs | cumulative line differs | largest | single line differs | largest |\n");
  std::printf("|---|---|---|---|---|---|\n");
  const std::vector<Range> ranges = {{1, 1e3, 500},   {1e3, 1e4, 500}, {1e4, 1e5, 500},
                                     {1e5, 1e6, 500}, {1e6, 1e7, 300}, {1e7, 1e8, 40}};
  std::string worst_example;
  double worst = 0.0;
  for (const Range& range : ranges) {
    const int count = std::max(1, static_cast<int>(range.count * scale));
    int cumulative_differs = 0, single_differs = 0;
    double cumulative_largest = 0.0, single_largest = 0.0;
    for (int k = 0; k < count; ++k) {
      const auto n = static_cast<std::int32_t>(
          std::floor(std::exp(std::log(range.low) + uniform(random) * std::log(range.high / range.low))));
      double p = uniform(random);
      while (p == 0.0) p = uniform(random);
      const double mean = n * p;
      const double sigma = std::sqrt(n * p * (1 - p));
      const double r_real = std::round(mean + (2 * uniform(random) - 1) * 4 * sigma);
      const auto r = static_cast<std::int32_t>(std::min(std::max(r_real, 0.0), static_cast<double>(n)));
      const Lines d = printed(p, n, r);
      const Lines e = exact(p, n, r);
      if (d.cumulative != e.cumulative) {
        ++cumulative_differs;
        const double difference = std::fabs(value_of(d.cumulative) - value_of(e.cumulative)) * 1e6;
        cumulative_largest = std::max(cumulative_largest, difference);
        if (difference > worst) {
          worst = difference;
          char buffer[160];
          std::snprintf(buffer, sizeof buffer, "p = %.17g, n = %d, r = %d: printed %s, exact %s", p, n, r,
                        trim(d.cumulative).c_str(), trim(e.cumulative).c_str());
          worst_example = buffer;
        }
      }
      if (d.single != e.single) {
        ++single_differs;
        single_largest =
            std::max(single_largest, std::fabs(value_of(d.single) - value_of(e.single)) * 1e6);
      }
    }
    std::printf("| %s to %s | %d | %d | %.0f | %d | %.0f |\n", power_of_ten(range.low).c_str(),
                power_of_ten(range.high).c_str(), count, cumulative_differs,
                cumulative_largest, single_differs, single_largest);
    std::fflush(stdout);
  }
  if (!worst_example.empty()) std::printf("\nLargest cumulative difference: %s\n", worst_example.c_str());

  std::printf("\np = 0.5, r = n (the exact sum is 1):\n\n| n | printed cumulative line |\n|---|---|\n");
  std::vector<std::int32_t> whole = {100000, 1000000, 10000000, 30000000, 100000000};
  if (long_runs) {
    whole.push_back(1000000000);
    whole.push_back(2147483647);
  }
  for (std::int32_t n : whole) {
    std::printf("| %d | %s |\n", n, trim(printed(0.5, n, n).cumulative).c_str());
    std::fflush(stdout);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\n(%.0f s)\n", seconds);
  return 0;
}
