// The terms of the window by plain double and integer arithmetic, the same
// code on every processor. Each rounding of a term (the 64-bit grid, then
// the double grid, then the sixteen-digit text) is decided from a cheap value
// with a proven error bound whenever that bound keeps the value clear of the
// rounding boundary; only a doubtful one is passed to the exact operation of
// extended.h or to round15. Every function here gives, bit for bit, what the
// exact operation named in its contract gives, for every input.
#pragma once

#include <cmath>
#include <cstdint>

#include "binomial.h"
#include "bits.h"
#include "extended.h"
#include "messages.h"

namespace tolmav::fast {

// How often the exact operation was needed, counted since the last reset,
// over all threads (relaxed counters: exact once the threads are joined).
// terms counts the terms evaluated by term() as the engine reports them.
struct ExactCounts {
  std::uint64_t terms = 0;
  std::uint64_t difference3 = 0;
  std::uint64_t sum3 = 0;
  std::uint64_t add = 0;
  std::uint64_t exp = 0;
  std::uint64_t round15 = 0;
};
ExactCounts exact_counts();
void reset_exact_counts();
// Adds count to the terms evaluated (once per batch, to keep it cheap).
void count_terms(std::uint64_t count);

// round15(x), bit for bit, for every x.
double round15(double x);
// round15(x) for |x| from 2^-1021 to 10^300 whose sixteenth digit is
// clear of a tie by the error bound; false (out untouched) otherwise.
bool round15_if_clear(double x, double& out);
// The same for |x| from 2^-1021 to 10^16 by integer arithmetic: x times a
// 125-bit 5^k (k = 15 - floor(log10 |x|)) formed exactly in 192 bits,
// deciding the sixteenth digit unless the table's error bound reaches a
// half. False (out untouched) when in doubt or out of range.
bool round15_by_integers_if_clear(double x, double& out);
// The table behind it: 5^k for 0 <= k <= kFivePowerLimit as the floor of its
// leading 125 bits, high * 2^64 + low (from 2^124 to 2^125), times
// 2^exponent: (high * 2^64 + low) * 2^exponent <= 5^k, and 5^k is below
// that plus 2^(10 + exponent). Exposed for the test of that bound.
constexpr int kFivePowerLimit = 340;
struct FivePower {
  std::uint64_t high;
  std::uint64_t low;
  int exponent;
};
FivePower five_power(int k);

// extended::difference3(s1, s2, s3), bit for bit, for every input.
double difference3(double s1, double s2, double s3);
// out[k] = difference3(s1, s2[k], s3[count - 1 - k]) for 0 <= k < count:
// log C(n, i) for a batch of i from L(n), the ascending sums L(i) and the
// descending ones L(n - i). out may be s2.
void difference3_batch(double s1, const double* s2, const double* s3, std::int64_t count, double* out);
// extended::sum3(a, b, c), bit for bit, for every input.
double sum3(double a, double b, double c);
// extended::add(a, b), bit for bit, for every input.
double add(double a, double b);
// The same with its usual case inline, for the running sum of the terms:
// a + b formed exactly as s + l (Knuth's two-sum); for |s| from 2^-1000 to
// 2^900, the 64-bit rounding of s + l moves l by at most 2^-10 of s's smaller
// half-gap, so when |l| is below that half-gap less 2^-10 of it, the result
// is s. (From 2^-1000 up, that half-gap is at least 2^-1054, so the limit is
// a double, exactly.) Otherwise add decides.
inline double add_inline(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double l = (a - (s - bb)) + (b - bb);
  const double magnitude = std::fabs(s);
  if (magnitude >= 0x1p-1000 && magnitude < 0x1p900) {
    const double below = bit_cast<double>(bit_cast<std::uint64_t>(magnitude) - 1);
    const double half_gap = (magnitude - below) * 0.5;
    if (std::fabs(l) < half_gap * 0x1.ff8p-1) return s;  // 1 - 2^-10, exact on a power of two
  }
  return add(a, b);
}
// round to double of round to 64 bits of round to 64 bits of (s1 + s2),
// plus s3: the shape of difference3 and sum3. False when the cheap value
// cannot decide (or an input is not finite, or too large or too small).
bool sum3_if_clear(double s1, double s2, double s3, double& out);
// extended::add(a, b) when the exact sum, rounded to 64 bits, is not a
// midpoint between doubles; false otherwise.
bool add_if_clear(double a, double b, double& out);

// extended::exp(x), bit for bit, for every x.
double exp(double x);
// e^x from -707 to 709 in double-double, within 2^-75 of it relative: hi
// and lo such that hi * 2^scale + lo * 2^scale is the value and hi + lo is
// in [0.7, 1.5). Exposed for the tests of its error bound.
struct ScaledDD {
  double hi;
  double lo;
  int scale;
};
ScaledDD exp_dd(double x);
// The same within 2^-67 of e^x, relative: the part of the series past t
// in plain double (the bound exp_if_clear relies on).
ScaledDD exp_dd_short(double x);
// extended::exp(x) for x from -707 to 709 when e^x lies farther than two
// units of the 64-bit grid (plus the error bound of exp_dd_short) from a midpoint
// between doubles, whichever way the extended exponential (within about one
// unit of its 64th bit) rounds; false otherwise.
bool exp_if_clear(double x, double& out);

// extended::times(extended::log_of(x), y), bit for bit, for the parts of
// the extended log of x (extended::log_parts(x)) and an integer y with
// |y| < 2^40: the product formed exactly as an integer and rounded to 64
// bits, then to double. Never in doubt.
double log_times(const extended::LogParts& log_x, std::int64_t y);

// What the terms of one p share: p, 1 - p and their extended logarithms,
// both whole (for the exact path) and in exact parts.
struct TermBase {
  explicit TermBase(double p) : exact(p), log_p(extended::log_parts(exact.p)), log_q(extended::log_parts(exact.q)) {}
  PowerBase exact;
  extended::LogParts log_p;
  extended::LogParts log_q;
};

// binomial_from_logcomb(base.exact, n, i, log_comb, messages), bit for bit,
// messages included, for p in (0, 1) and integers n, i with |n|, |i|, |n - i|
// below 2^33. A logB above 700 (the overflow message) is handed to
// binomial_from_logcomb itself.
double term(const TermBase& base, std::int64_t n, std::int64_t i, double log_comb, MessageSink& messages);

// out[k] = term(base, n, first + k, log_comb[k], messages) for
// 0 <= k < count, bit for bit, messages included (in order of k), for the
// same range of n and i; scratch holds count doubles of working space.
// out, scratch and log_comb must not overlap.
//
// On x86-64 builds for the baseline processor, a copy compiled for
// processors with the fused multiply-add (the exact products in two
// operations instead of Dekker's seventeen), AVX2 and BMI2 is chosen at run
// time where the processor has them; the same bits either way.
void terms(const TermBase& base, std::int64_t n, std::int64_t first, std::int64_t count, const double* log_comb,
           double* out, double* scratch, MessageSink& messages);
// terms() as compiled for every processor of the build's target, without
// that choice: for the tests, which compare both.
void terms_plain(const TermBase& base, std::int64_t n, std::int64_t first, std::int64_t count, const double* log_comb,
                 double* out, double* scratch, MessageSink& messages);

}  // namespace tolmav::fast
