// The terms of the window by plain double and integer arithmetic, the same
// code on every processor. Each rounding of a term (the 64-bit grid, then
// the double grid, then the sixteen-digit text) is decided from a cheap value
// with a proven error bound whenever that bound keeps the value clear of the
// rounding boundary; only a doubtful one is passed to the exact operation of
// extended.h or to round15. Every function here gives, bit for bit, what the
// exact operation named in its contract gives, for every input.
#pragma once

#include <cstdint>

#include "binomial.h"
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

// extended::difference3(s1, s2, s3), bit for bit, for every input.
double difference3(double s1, double s2, double s3);
// extended::sum3(a, b, c), bit for bit, for every input.
double sum3(double a, double b, double c);
// extended::add(a, b), bit for bit, for every input.
double add(double a, double b);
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
// extended::exp(x) for x from -707 to 709 when e^x lies farther than two
// units of the 64-bit grid (plus the error bound of exp_dd) from a midpoint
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

}  // namespace tolmav::fast
