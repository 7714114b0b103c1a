// Exact binomial probabilities, shown beside the program's own digits: the
// probability of exactly r occurrences and of at most r, for the value of p
// exactly as the double holds it, each rounded correctly to six decimals.
// Independent of the program's fixed arithmetic (none of its roundings or drift).
#pragma once

#include <cstdint>
#include <string>

namespace tolmav {

// Why p and n have no probability meaning: "needs 0 <= p <= 1: p=1.5" or
// "needs n >= 0: n=-3" (p is named first when both are bad; values in the
// shortest text that reads back to them, "nan" and "inf" included). Empty when
// 0 <= p <= 1 and n >= 0.
std::string exact_input_problem(double p, std::int32_t n);

// The two probabilities as doubles chosen so that printing them with "%lf"
// gives the exact value rounded to six decimals (ties to even, as "%lf" prints
// a value that is exactly half-way): each is the double nearest to k / 10^6.
struct ExactProbabilities {
  double single;      // P(X = r): 0 for r < 0 and r > n
  double cumulative;  // P(X <= r): 0 for r < 0, 1 for r >= n
  // True when the sixth decimal of both is certain. False only if a value
  // lies within a relative 1e-30 of a half-way point and the exact fraction
  // is too large to form (e * n > 65536, where p = a / 2^e with a odd): the
  // sixth decimal is then that of a 50-digit evaluation.
  bool settled;
};

// X binomial with n trials of probability p. Requires an empty
// exact_input_problem(p, n). Evaluates the incomplete beta function (Boost.Math)
// in 50 significant digits, falling back to exact integer arithmetic when that
// cannot decide a rounding; no loop over r, milliseconds at most (about 25 ms
// for n near 2^31 with r at the mode). The fallback, needed only within 1e-30
// of a half-way point, loops over i <= r on numbers of e * n bits: up to about
// 1 s at e * n = 65536. Never throws: should Boost.Math report
// an error (none is known for these arguments), both values are NaN and
// settled is false.
ExactProbabilities exact_probabilities(double p, std::int32_t n, std::int32_t r);

}  // namespace tolmav
