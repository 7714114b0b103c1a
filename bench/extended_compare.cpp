// The model of the logarithm and the exponential against the x87 unit's own
// instructions, and the software additions against the unit's, at length
// (x86 only; the figures are of the processor at hand): how often each operation differs, in its 64-bit value and in
// the double it gives, over millions of random arguments; the running sum
// chained a million steps at several places; and the time per operation.
// Run: build/bench/extended_compare [millions of arguments per kind, default 2]
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "extended.h"

#if TOLMAV_HAVE_X87

namespace {

namespace soft = tolmav::extended::soft;
namespace x87 = tolmav::extended::x87;
using soft::Wide;

// One generator with a fixed seed feeds every section, so the same count draws the same arguments
// on each run. An extra draw anywhere shifts all the later ones.
std::mt19937_64 random_bits(2026);
// The top 53 bits of a draw fill a double's significand exactly, giving a multiple of 2^-53 in [0,
// 1): 0 can occur, 1 cannot.
double unit() { return std::ldexp(static_cast<double>(random_bits() >> 11), -53); }

Wide hardware_log(double x) { return static_cast<Wide>(x87::hardware_log(x)); }
Wide hardware_exp(double x) { return static_cast<Wide>(x87::hardware_exp(x)); }
// One step of a running sum with the unit's own logarithm.
double hardware_log_add(double i, double sum) { return static_cast<double>(x87::hardware_log(i) + sum); }

// Counts for one kind of argument. differ64 compares values before rounding to double,
// differ_double after it, so a difference in the last of the 64 bits often shows only in the
// first.
struct Tally {
  const char* name;
  long tried = 0, differ64 = 0, differ_double = 0, undecided = 0;
  // The latest argument whose double differed, as each one overwrites the last; NaN means there
  // was none. It is printed with %a, which gives the exact bits.
  double example = NAN;
  void report() const {
    std::printf("%-34s %9ld tried  %8ld (%.4f%%) differ in 64 bits  %6ld (%.6f%%) as doubles  %ld undecided",
                name, tried, differ64, 100.0 * static_cast<double>(differ64) / static_cast<double>(tried),
                differ_double, 100.0 * static_cast<double>(differ_double) / static_cast<double>(tried), undecided);
    if (!std::isnan(example)) std::printf("  e.g. %a", example);
    std::printf("\n");
  }
};

// Draws count arguments from the given source and tallies both comparisons for each.
template <class Arg>
void compare_logs(Tally& t, long count, Arg argument) {
  for (long k = 0; k < count; ++k) {
    const double x = argument();
    // A whole number over the signed 32-bit range: unit() = 0 gives -2147483648, and the largest
    // unit() gives 2147483647.
    const double y = std::floor(unit() * 4294967296.0) - 2147483648.0;
    bool undecided = false;
    const Wide s = soft::log64(x, &undecided);
    ++t.tried;
    t.undecided += undecided;
    if (s != hardware_log(x)) ++t.differ64;
    // The double compared here is the product with y, rounded once from the wide logarithm, not
    // the logarithm itself.
    if (soft::log_times(x, y) != x87::times(x87::hardware_log(x), y)) {
      ++t.differ_double;
      t.example = x;
    }
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long count = (argc > 1 ? std::atol(argv[1]) : 2) * 1'000'000;

  std::printf("== the logarithm (64-bit value, and log x times a random count as a double)\n");
  Tally indices{"log of an index 2 .. 2^32+4096"}, low{"log of x in (0, 0.71)"},
      near_one{"log of x = 1 - u 2^-k (near 1)"}, tiny{"log of x near 0 (p = 2^-k)"};
  // The remainder is at most 2^32 + 4094, so adding 2 gives 2 .. 2^32 + 4096, all exact as
  // doubles.
  compare_logs(indices, count, [] { return static_cast<double>(random_bits() % ((std::uint64_t{1} << 32) + 4095) + 2); });
  // The added 2^-60 keeps x above zero when unit() returns 0.
  compare_logs(low, count, [] { return 0.71 * unit() + 0x1p-60; });
  // The shift runs from 2 to 54, so x goes from about 0.625 up to 1 itself, which the smallest
  // offsets round to.
  compare_logs(near_one, count, [] { return 1.0 - std::ldexp(unit() + 0.5, -static_cast<int>(random_bits() % 53) - 2); });
  // Exponents go down to -1069, so x reaches 2^-1070, well into the subnormal doubles, but never
  // zero.
  compare_logs(tiny, count / 4, [] { return std::ldexp(unit() + 0.5, -static_cast<int>(random_bits() % 1070)); });
  for (const Tally* t : {&indices, &low, &near_one, &tiny}) t->report();

  std::printf("== the exponential, arguments in [-745, 710]\n");
  Tally exps{"exp"};
  for (long k = 0; k < count; ++k) {
    // As doubles, the results run from the smallest subnormal near -745 to overflow above about
    // 709.78, so both ends of the range are exercised.
    const double x = -745.0 + 1455.0 * unit();
    bool undecided = false;
    ++exps.tried;
    if (soft::exp64(x, &undecided) != hardware_exp(x)) ++exps.differ64;
    exps.undecided += undecided;
    if (soft::exp(x) != static_cast<double>(x87::hardware_exp(x))) {
      ++exps.differ_double;
      exps.example = x;
    }
  }
  exps.report();

  std::printf("== the additions (must never differ)\n");
  Tally adds{"add, sum3, difference3, one_minus"};
  for (long k = 0; k < count; ++k) {
    // Random bit patterns reach all exponents and both signs; every second c is instead of
    // ordinary size, below 10^6.
    const double a = std::bit_cast<double>(random_bits()), b = std::bit_cast<double>(random_bits());
    const double c = (k % 2) ? std::bit_cast<double>(random_bits()) : unit() * 1e6;
    const double p = unit();
    // About one pattern in 2048 is an infinity or a NaN. Those triples are dropped before tried is
    // counted, so tried ends a little below count.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) continue;
    ++adds.tried;
    // Comparing bits tells +0 from -0, which == would not. One difference among the four
    // operations marks the whole triple.
    const bool same = std::bit_cast<std::uint64_t>(soft::add(a, b)) == std::bit_cast<std::uint64_t>(x87::add(a, b)) &&
                      std::bit_cast<std::uint64_t>(soft::sum3(a, b, c)) == std::bit_cast<std::uint64_t>(x87::sum3(a, b, c)) &&
                      std::bit_cast<std::uint64_t>(soft::difference3(a, b, c)) ==
                          std::bit_cast<std::uint64_t>(x87::difference3(a, b, c)) &&
                      std::bit_cast<std::uint64_t>(soft::one_minus(p)) ==
                          std::bit_cast<std::uint64_t>(x87::one_minus(p));
    if (!same) {
      ++adds.differ_double;
      adds.example = a;
    }
  }
  adds.report();

  std::printf("== the running sum: 10^6 steps from several places, each chain on its own\n");
  // The last start is chosen so that its final index is 2^32 + 4095.
  for (const std::int64_t first : {std::int64_t{1}, std::int64_t{1} << 16, std::int64_t{1} << 24,
                                   std::int64_t{1} << 31, (std::int64_t{1} << 32) - 1'000'000 + 4096}) {
    // lgamma(first) is the sum of the logarithms of 1 .. first - 1, so each chain starts from a
    // sum of realistic size; for first = 1 it is 0.
    const double start = std::lgamma(static_cast<double>(first));
    double s = start, h = start;
    long step_differs = 0;
    std::int64_t first_split = -1;
    for (std::int64_t i = first; i < first + 1'000'000; ++i) {
      const double di = static_cast<double>(i);
      // Both sides start from h, so this counts single-step differences without earlier drift.
      // Below, s and h each follow their own chain, and first_split keeps the first index where
      // they part even if they meet again.
      if (soft::log_add(di, h) != hardware_log_add(di, h)) ++step_differs;  // from the same sum
      s = soft::log_add(di, s);
      h = hardware_log_add(di, h);
      if (s != h && first_split < 0) first_split = i;
    }
    std::printf("from %-11lld single steps differing: %ld; chains %s", static_cast<long long>(first), step_differs,
                first_split < 0 ? "identical to the end\n" : "split at i = ");
    if (first_split >= 0) std::printf("%lld\n", static_cast<long long>(first_split));
  }

  std::printf("== time per log_add (the software layer keeps indices <= 4096)\n");
  for (const double base : {1e6, 1e9}) {
    double s = 0.0, h = 0.0;
    const int steps = 200'000;
    // Each step needs the previous sum, so this times a dependent chain. The final sums are
    // compared in the report, which also keeps the loops' results in use.
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= steps; ++i) s = soft::log_add(base + i, s);
    const double soft_ns = seconds_since(start) * 1e9 / steps;
    start = std::chrono::steady_clock::now();
    for (int i = 1; i <= steps; ++i) h = hardware_log_add(base + i, h);
    const double x87_ns = seconds_since(start) * 1e9 / steps;
    std::printf("indices near %.0e: software %.0f ns, x87 %.1f ns (%s)\n", base, soft_ns, x87_ns, s == h ? "same sums" : "sums differ");
  }

  // The 256-bit evaluations decide the logarithms near 1 (p and 1 - p, once
  // per run) and the rare values the double-double cannot.
  std::printf("== time per precise evaluation (256 bits)\n");
  struct Kind {
    const char* name;
    double low, high;
    bool log;
  } kinds[] = {{"log64_precise, x in [0.71, 1.29]", 0.71, 1.29, true},
               {"log64_precise, x in [2, 2^32]", 2.0, 4294967296.0, true},
               {"exp64_precise, x in [-745, 710]", -745.0, 710.0, false}};
  for (const Kind& k : kinds) {
    const int tries = 2000;
    // Summing the results and testing the total keeps the evaluations in use; the time per try
    // includes the random draw and this addition.
    Wide total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < tries; ++i) {
      const double x = k.low + (k.high - k.low) * unit();
      total += k.log ? soft::log64_precise(x) : soft::exp64_precise(x);
    }
    std::printf("%-36s %.1f us%s\n", k.name, seconds_since(start) * 1e6 / tries, total == 0 ? " (all zero)" : "");
  }
  return 0;
}

#else

// Without the x87 unit there is nothing to compare against, so the program only says so and ends
// with status 0.
int main() {
  std::printf("extended_compare needs the x87 unit (x86)\n");
  return 0;
}

#endif
