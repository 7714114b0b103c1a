// The binomial probability B(p, n, r) = C(n, r) p^r (1 - p)^(n - r), worked in
// natural logarithms with the 80-bit extended format at the places noted
// (the operations of extended.h).
#pragma once

#include <cstdint>

#include "extended.h"
#include "messages.h"

namespace tolmav {

// B(p, n, r). A p that is not >= 0 (NaN included) or is > 1 shows a message
// and gives 0.0; p = 0 and p = 1 are settled exactly. Otherwise
// logB = logcomb + logpow(p, r) + logpow(1 - p, n - r): above 700 shows the
// overflow message and gives 0.0, below -700 gives 0.0 silently, else the
// result is round15(exp(logB)). Negative n or r and r > n use the same formula.
double tolmav(double p, std::int32_t n, std::int32_t r, MessageSink& messages);

// log C(a, b) as three ascending sums of log i (i = 1..a, 1..b, 1..a-b), each
// rounded to double after every step, combined as (S1 - S2) - S3 in extended
// precision. a and b are truncated to 32-bit integers; a - b is counted in
// 64 bits, so the third sum is the true log (a-b)! even where a - b leaves the
// 32-bit range (a and b of opposite signs near the limits).
double logcomb(double a, double b);

// round15(y * log x) with log x and the product in extended precision; 0.0
// when x = 0 and y = 0; for x = 0 and y != 0 shows a message and gives 0.0.
double logpow(double x, double y, MessageSink& messages);

// The sum of log i for i = 1..count in ascending order, rounded to double
// after every step: the running sum that logcomb is made of. 0.0 for count < 1.
double log_factorial_sum(std::int64_t count);

// One step of that running sum: log i in extended precision added to the
// sum, the result rounded to double.
inline double log_sum_step(double sum, double i) {
  return extended::log_add(i, sum);
}

// The part of tolmav after the checks on p: given log C(n, r) as logcomb
// returns it, forms logB and applies the +-700 window. p must lie in (0, 1).
double binomial_from_logcomb(double p, double nd, double rd, double log_comb,
                             MessageSink& messages);

// p, 1 - p and their extended logarithms, for evaluating many terms with one
// p: binomial_from_logcomb(PowerBase(p), ...) gives what
// binomial_from_logcomb(p, ...) gives, bit for bit, without taking the two
// logarithms again.
struct PowerBase {
  explicit PowerBase(double p_)
      : p(p_), q(extended::one_minus(p_)), log_p(extended::log_of(p_)), log_q(extended::log_of(q)) {}
  double p;
  double q;
  extended::Log log_p;
  extended::Log log_q;
};
double binomial_from_logcomb(const PowerBase& base, double nd, double rd, double log_comb,
                             MessageSink& messages);

// logcomb's final combination of its three sums.
inline double combine_log_sums(double s1, double s2, double s3) {
  return extended::difference3(s1, s2, s3);
}

}  // namespace tolmav
