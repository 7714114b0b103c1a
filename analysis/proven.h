// The evaluations behind the library's proven digits, shared by its own
// source files (never included by a front end: it names Boost types). A
// value is carried as an Estimate, a 256-bit value with a bound on its
// relative error; its digits are taken only when the whole interval rounds
// to them (decide). How the binomial sums are bounded: distribution.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <boost/math/policies/policy.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>

#include "distribution.h"
#include "double_double.h"

namespace tolmav::analysis::proven {

namespace mp = boost::multiprecision;
using Big = mp::number<mp::cpp_bin_float<256, mp::digit_base_2, void, std::int64_t>, mp::et_off>;
using Mid = mp::number<mp::cpp_bin_float<192, mp::digit_base_2, void, std::int64_t>, mp::et_off>;
using Integer = mp::cpp_int;
using Rational = mp::cpp_rational;
using dd::DD;

constexpr std::int64_t kMaxN = std::numeric_limits<std::int32_t>::max();
constexpr double kLeadError = 0x1p-190;       // relative error of t(m)
constexpr double kUnitLevel1 = 0x1p-100;      // per double-double operation
constexpr double kUnitLevel2 = 0x1p-188;      // per 192-bit operation
constexpr double kUnitLevel3 = 0x1p-252;      // per 256-bit operation
constexpr double kScaleError = 0x1p-180;      // powers of ten and the final products
constexpr std::int64_t kExactBitsLimit = 20000;
constexpr int kLevel1MaxDigits = 20;

// p = a / 2^e with a odd; requires 0 < p < 1.
struct Dyadic {
  Integer a;
  std::int64_t e;
};
Dyadic dyadic(double p);

// A positive value and a bound on its relative error: the true value lies
// within value * (1 +- error).
struct Estimate {
  Big value;
  double error = 0;
};
// A range of terms to add: 0 < p < 1, 0 <= a <= b <= n, not all of 0..n.
struct Terms {
  double p;
  std::int64_t n, a, b;
  std::int64_t m;  // the largest term's index in a..b
  Big lead;        // t(m)
};

Integer power_of_ten(std::int64_t k);
Rounded make_digits(const Integer& digits, std::int64_t exponent);

// The D-digit rounding (ties to even) of a positive value v known exactly
// through twice_scaled(k) = {floor(2 v 10^k), whether 2 v 10^k is an
// integer}; x_guess is within a few of floor(log10 v).
template <class TwiceScaled>
Rounded round_exactly(int digits, std::int64_t x_guess, TwiceScaled twice_scaled) {
  const Integer low = power_of_ten(digits - 1);
  const Integer high = low * 10;
  std::int64_t x = x_guess;
  for (;;) {
    const auto [t, integral] = twice_scaled(digits - 1 - x);
    if (t >= 2 * high) {
      ++x;
      continue;
    }
    if (t < 2 * low) {
      --x;
      continue;
    }
    Integer n = t / 2;
    if ((t & 1) != 0 && (!integral || (n & 1) != 0)) n += 1;  // above half, or a tie to even
    if (n == high) return make_digits(low, x + 1);
    Rounded rounded = make_digits(n, x);
    rounded.exact = integral && (t & 1) == 0;
    return rounded;
  }
}

// num / 2^shift (num > 0) rounded to D digits.
Rounded round_fraction(const Integer& num, std::int64_t shift, int digits);
// num / den (0 < num, 0 < den) rounded to D digits, ties to even.
Rounded round_rational(const Integer& num, const Integer& den, int digits);

// The D-digit rounding of every value in the estimate's interval, or nothing
// when they do not all round alike. With point set, the estimate's own value
// is rounded, ties to even.
std::optional<Rounded> decide(const Estimate& estimate, int digits, bool point = false);
// The rounding of the estimate's own value (ties to even).
Rounded nearest(const Estimate& estimate, int digits);

// log k! for 0 <= k <= 2^33, within a few units of 2^-255 of its size.
Big log_factorial(std::int64_t k);
// log Gamma(twice_z / 2) for 1 <= twice_z <= 2^34, as accurate.
Big log_gamma_half(std::int64_t twice_z);
// Double-word divisions (relative error below 3.5 u^2 and 15 u^2).
DD div(DD x, double y);
DD div(DD x, DD y);
// An upper bound of a non-negative x computed with a few roundings.
double widen(double x);
// t(i) = P(X = i) for 0 < p < 1, 0 <= i <= n, within a relative kLeadError.
Big term(double p, std::int64_t n, std::int64_t i);
// floor((n + 1) p), the (larger) mode, exactly; 0 < p < 1.
std::int64_t mode_of(double p, std::int64_t n);
Terms prepare(double p, std::int64_t n, std::int64_t a, std::int64_t b);
// P(a <= X <= b) with its error bound, at level 1 (double-double), 2
// (192-bit) or 3 (256-bit), the walk stopped at the truncation.
Estimate evaluate(const Terms& terms, int level, double truncation);
double truncation_for(int level, int digits);
// The exact sum num / 2^shift, when E n is small enough.
std::optional<std::pair<Integer, std::int64_t>> exact_sum(const Terms& terms);
// 0, 1 and the symmetric halves of p = 1/2, exactly.
std::optional<double> known_value(double p, std::int64_t n, std::int64_t a, std::int64_t b);
Rounded from_known(double v, int digits);
// P(a <= X <= b) (0 <= a <= b <= n, 0 < p < 1, not all of 0..n) rounded.
Rounded round_terms(const Terms& terms, int digits);
// Whether P(a <= X <= b) >= threshold (0 < threshold <= 1), and whether
// that was decided.
std::pair<bool, bool> at_least(double p, std::int64_t n, std::int64_t a, std::int64_t b, double threshold);

// The smallest x in lo..hi with pred(x), for pred false then true along
// lo..hi and true at hi; starts from a guess, gallops to a bracket, then
// halves it.
template <class Pred>
std::int64_t smallest_true(std::int64_t lo, std::int64_t hi, std::int64_t guess, Pred pred) {
  std::int64_t t = std::clamp(guess, lo, hi);
  std::int64_t f = lo - 1;  // pred(f) false, or f below the range
  std::int64_t step = 1;
  if (pred(t)) {
    for (;;) {
      const std::int64_t next = std::max(t - step, lo - 1);
      if (next < lo || !pred(next)) {
        f = next;
        break;
      }
      t = next;
      step *= 2;
    }
  } else {
    f = t;
    for (;;) {
      const std::int64_t next = std::min(f + step, hi);
      if (next == hi || pred(next)) {
        t = next;
        break;
      }
      f = next;
      step *= 2;
    }
  }
  while (t - f > 1) {
    const std::int64_t mid = f + (t - f) / 2;
    if (pred(mid)) {
      t = mid;
    } else {
      f = mid;
    }
  }
  return t;
}

// Boost.Math's own evaluation, for guesses and charts only: NaN where it
// reports an error. A double function stays in double (not promoted to long
// double, which WebAssembly emulates in software), so the charts' doubles
// are the same on every processor.
using Quiet = boost::math::policies::policy<
    boost::math::policies::promote_double<false>,
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

// A guess of the smallest x in lo..hi with estimate(x) >= target, by halving.
template <class Estimator>
std::int64_t guess_smallest(std::int64_t lo, std::int64_t hi, double target, Estimator estimate) {
  std::int64_t f = lo - 1, t = hi;
  while (t - f > 1) {
    const std::int64_t mid = f + (t - f) / 2;
    if (!(estimate(mid) < target)) {
      t = mid;
    } else {
      f = mid;
    }
  }
  return t;
}

}  // namespace tolmav::analysis::proven
