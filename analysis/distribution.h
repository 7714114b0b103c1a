// The binomial distribution X ~ B(n, p) with proven digits: every tail, a
// range, the moments, the lower quantile, the trials needed and a table, for
// p exactly as the double holds it and 0 <= n <= 2^31 - 1.
//
// A probability is printed to D significant digits (1 to 30) as C's
// "%.{D-1}e" would print its exact value, with an exponent of any length
// (values as small as 10^(-6.4e11) occur), "0" and "1" only for values that
// are exactly 0 or 1. Each tail is computed from its own terms, never as one
// minus another. How, and why the digits are proven: distribution.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolmav::analysis {

constexpr int kDefaultDigits = 10;
constexpr int kMaxDigits = 30;

// A value rounded to significant digits.
struct Rounded {
  enum class Kind { kZero, kOne, kDigits };
  Kind kind = Kind::kZero;
  std::string digits;         // kDigits: the significant digits, the first not 0
  std::int64_t exponent = 0;  // kDigits: the value is d.ddd... x 10^exponent
  // False only when no evaluation could decide the last digit (the value lies
  // within about 2^-140 of a rounding boundary and is too large to form as an
  // exact fraction): the digits are then those of the best evaluation.
  bool settled = true;
  // True when the digits are the value itself, nothing rounded away (the
  // value is exactly digits x 10^(exponent - D + 1)); false when unknown.
  // Zero and one (kZero, kOne) are exact whatever it says.
  bool exact = false;
};

// "0", "1", or the digits as "%.{D-1}e" prints them: "5.579544529e-10",
// "6e-10" for one digit, at least two exponent digits.
std::string format(const Rounded& value);

// P(a <= X <= b), rounded to `digits` (1 to kMaxDigits) significant digits.
// Any a and b: 0 when a > b or the range misses 0..n, 1 exactly when it
// holds all of 0..n (for p = 0 or 1, wherever the one possible value lies).
// Requires 0 <= p <= 1 and n >= 0.
Rounded probability_between(double p, std::int32_t n, std::int64_t a, std::int64_t b, int digits);

// The five tails of r (any r), each its own range of terms.
enum class Tail { kEqual, kBelow, kAtMost, kAtLeast, kAbove };
Rounded tail_probability(double p, std::int32_t n, std::int64_t r, Tail tail, int digits);

// Mean np, variance np(1 - p) and standard deviation, rounded to `digits`
// (the mean and variance from their exact fractions); the mode or the two
// modes (mode_low == mode_high when there is one). Requires 0 <= p <= 1,
// n >= 0.
struct Moments {
  Rounded mean;
  Rounded variance;
  Rounded standard_deviation;
  std::int64_t mode_low = 0;
  std::int64_t mode_high = 0;
};
Moments moments(double p, std::int32_t n, int digits);

// An integer answer to a question about the distribution.
struct Answer {
  bool found = false;      // false: no integer in the allowed range answers it
  std::int64_t value = 0;  // when found
  // False only when a comparison on the way could not be decided (a
  // probability within about 2^-140 of the threshold that is too large to
  // form exactly); the answer then follows the best evaluation.
  bool settled = true;
};

// The lower quantile: the smallest k with P(X <= k) >= alpha, as R's qbinom
// and the spreadsheet's BINOM.INV define it. Requires 0 <= p <= 1, n >= 0
// and 0 < alpha <= 1; always found.
Answer lower_quantile(double p, std::int32_t n, double alpha);

// The trials needed: the smallest n in k .. 2^31 - 1 with P(X >= k) >= target
// for X ~ B(n, p). Requires 0 <= p <= 1, k >= 1 and 0 < target < 1. Not
// found when even n = 2^31 - 1 falls short.
Answer trials_needed(double p, std::int64_t k, double target);

// One row of a table: P(X = i), P(X <= i) and P(X >= i).
struct TableRow {
  std::int64_t i = 0;
  Rounded equal;
  Rounded at_most;
  Rounded at_least;
};

// Calls `row` for i = a, a + 1, ..., b in order, each row as soon as it is
// known, and stops early when `row` returns false. Memory stays bounded
// however long the range (rows are made in blocks of a few thousand).
// Requires 0 <= p <= 1 and n >= 0.
void table(double p, std::int32_t n, std::int64_t a, std::int64_t b, int digits,
           const std::function<bool(const TableRow&)>& row);

namespace detail {

// The evaluation behind the digits, for tests of its error bound: the ends
// of the interval value * (1 -+ error) that the evaluation of P(a <= X <= b)
// proves, at level 1 (double-double sums), 2 (128-bit) or 3 (256-bit), with the walk
// stopped at the given truncation, as decimal texts of 60 significant
// digits. Requires 0 < p < 1, 0 <= a <= b <= n, and not all of 0..n.
struct Interval {
  std::string low;
  std::string high;
};
Interval evaluation_interval(double p, std::int32_t n, std::int64_t a, std::int64_t b, int level,
                             double truncation);

}  // namespace detail

}  // namespace tolmav::analysis
