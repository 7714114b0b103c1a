// How the digits are proven.
//
// For 0 < p < 1 write p = A / 2^E exactly (A odd) and t(i) = P(X = i). A
// range a..b of terms is summed outward from its largest term t(m) (the mode
// clamped into the range): upward with t(i+1) = t(i) * (p/q) (n-i) / (i+1),
// downward with t(i-1) = t(i) * (q/p) i / (n-i+1). Outward from the mode each
// ratio is at most 1 and smaller than the one before, so once a ratio rho < 1
// is reached, every term still to come is below t rho^j and the rest of the
// walk is at most t rho / (1 - rho): the walk stops when that bound falls
// below the truncation asked for, and the bound joins the error.
//
// t(m) itself comes from its logarithm, log n! - log m! - log (n-m)! +
// m log p + (n-m) log q, in 256-bit binary floating point with a 64-bit
// exponent (so 10^(-6.4e11) is an ordinary value), and the ratios are
// summed relative to it (every summed value lies in (2^-400, 1]):
//   level 1: in double-double arithmetic (core/double_double.h and the two
//            divisions below). Each operation has a relative error below
//            2^-102 (Joldes, Muller and Popescu, "Tight and rigorous error
//            bounds for basic building blocks of double-word arithmetic",
//            2017: at most 15u^2 for a division of two double-words, u =
//            2^-53); the accounting takes 2^-100. Used for up to 20 digits.
//   level 2: the same walk in a 192-bit binary type, whose operations are
//            correctly rounded (relative error 2^-191; taken as 2^-188),
//            two steps for each division; tried first for 21 to 30 digits.
//   level 3: the same walk in the 256-bit type (relative error 2^-255;
//            taken as 2^-252).
// A term j steps from t(m) has passed 3 j roundings and the ratio
// constant's 2 j (it is itself rounded twice; at levels 2 and 3 two steps
// take a division and two products, with the constant's square, for 8 in
// all), so it carries a relative error
// of at most gamma(5 j) = 5 j u / (1 - 5 j u); a sum of s positive terms
// adds gamma(s). The logarithm of t(m) is a sum of a dozen terms below 2^42
// in size, each within a few units of 2^-255 of it (Boost.Multiprecision's
// log and exp, the Stirling series below with its remainder under its first
// omitted term), so t(m) is within a relative 2^-200 (taken as 2^-190).
// A value and its relative error bound make an interval; the decimal digits
// are taken only when the whole interval rounds to them. Otherwise the next
// level, and then the exact fraction sum C(n,i) A^i (2^E - A)^(n-i) / 2^(E n)
// while E n <= 20000 bits; beyond that the result is marked unsettled (only
// a value within about 2^-140 of a rounding boundary gets there).
#include "distribution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <boost/math/constants/constants.hpp>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>

#include "double_double.h"
#include "proven.h"

namespace tolmav::analysis {
namespace proven {


// ---------------------------------------------------------------- helpers

// An upper bound of a non-negative x computed with a few roundings.
double widen(double x) { return x * (1 + 0x1p-45) + 0x1p-1000; }

// x / y for a double-word x and a double y (Joldes-Muller-Popescu
// algorithm 15, relative error below 3.5 u^2).
DD div(DD x, double y) {
  const double th = x.hi / y;
  const DD pi = dd::two_prod(th, y);
  const double delta = ((x.hi - pi.hi) - pi.lo) + x.lo;
  return dd::fast_two_sum(th, delta / y);
}

// x / y for double-words (algorithm 17, relative error below 15 u^2).
DD div(DD x, DD y) {
  const double th = x.hi / y.hi;
  const DD r = dd::mul(y, th);
  const double delta = (x.hi - r.hi) + (x.lo - r.lo);
  return dd::fast_two_sum(th, delta / y.hi);
}

Dyadic dyadic(double p) {
  int exponent = 0;
  const double fraction = std::frexp(p, &exponent);
  auto a = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  std::int64_t e = 53 - exponent;
  while ((a & 1u) == 0) {
    a >>= 1;
    --e;
  }
  return {Integer(a), e};
}

Integer power_of_ten(std::int64_t k) { return mp::pow(Integer(10), static_cast<unsigned>(k)); }

// ------------------------------------------------------- decimal rounding

Rounded make_digits(const Integer& digits, std::int64_t exponent) {
  Rounded r;
  r.kind = Rounded::Kind::kDigits;
  r.digits = digits.str();
  r.exponent = exponent;
  return r;
}

std::int64_t bit_length(const Integer& v) { return static_cast<std::int64_t>(mp::msb(v)) + 1; }

// num / 2^shift (num > 0) rounded to D digits.
Rounded round_fraction(const Integer& num, std::int64_t shift, int digits) {
  const auto guess = static_cast<std::int64_t>(
      std::floor(static_cast<double>(bit_length(num) - shift) * 0.30102999566398120));
  return round_exactly(digits, guess, [&](std::int64_t k) {
    Integer top = num * 2;
    Integer bottom = Integer(1) << static_cast<unsigned>(shift);
    if (k >= 0) {
      top *= power_of_ten(k);
    } else {
      bottom *= power_of_ten(-k);
    }
    Integer q, r;
    mp::divide_qr(top, bottom, q, r);
    return std::pair<Integer, bool>(q, r == 0);
  });
}

Rounded round_rational(const Integer& num, const Integer& den, int digits) {
  const auto guess = static_cast<std::int64_t>(
      std::floor(static_cast<double>(bit_length(num) - bit_length(den)) * 0.30102999566398120));
  return round_exactly(digits, guess, [&](std::int64_t k) {
    Integer top = num * 2;
    Integer bottom = den;
    if (k >= 0) {
      top *= power_of_ten(k);
    } else {
      bottom *= power_of_ten(-k);
    }
    Integer q, r;
    mp::divide_qr(top, bottom, q, r);
    return std::pair<Integer, bool>(q, r == 0);
  });
}

// 10^k in the 256-bit type by repeated squaring (fewer than 90 roundings:
// relative error below 2^-245), kept for the last few k asked on this thread.
Big power_of_ten_big(std::int64_t k) {
  thread_local std::map<std::int64_t, Big> cache;
  if (const auto it = cache.find(k); it != cache.end()) return it->second;
  std::uint64_t m = k < 0 ? static_cast<std::uint64_t>(-k) : static_cast<std::uint64_t>(k);
  Big result = 1, base = 10;
  while (m != 0) {
    if (m & 1u) result *= base;
    base *= base;
    m >>= 1;
  }
  if (k < 0) result = 1 / result;
  if (cache.size() > 64) cache.clear();
  cache.emplace(k, result);
  return result;
}


// The D-digit rounding of every value in the estimate's interval, or nothing
// when they do not all round alike.
// With point set, the estimate's own value is rounded, ties to even.
std::optional<Rounded> decide(const Estimate& estimate, int digits, bool point) {
  const Big& v = estimate.value;
  long long binary_exponent = 0;
  const Big mantissa = frexp(v, &binary_exponent);
  auto x = static_cast<std::int64_t>(std::floor(
      (static_cast<double>(binary_exponent) + std::log2(mantissa.convert_to<double>())) * 0.30102999566398120));
  const Big low = power_of_ten_big(digits - 1);
  const Big high = low * 10;
  const Big margin = point ? Big(0) : Big(estimate.error) + Big(kScaleError);
  const Big half = Big(0.5);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const Big s = v * power_of_ten_big(digits - 1 - x);
    const Big s_lo = s * (1 - margin);
    const Big s_hi = s * (1 + margin);
    if (s_hi < low) {
      --x;
      continue;
    }
    if (s_lo >= high) {
      ++x;
      continue;
    }
    if (s_lo >= low && s_hi < high) {
      Big n_lo = floor(s_lo + half);
      if (point && n_lo == s_lo + half && fmod(n_lo, Big(2)) != 0) n_lo -= 1;  // a tie: the even one
      if (!point && (n_lo != floor(s_hi + half) || n_lo == s_lo + half)) return std::nullopt;
      if (n_lo == high) return make_digits(Integer(low.convert_to<Integer>()), x + 1);
      return make_digits(n_lo.convert_to<Integer>(), x);
    }
    // The interval holds a power of ten, 10^x (s_lo < low <= s_hi) or
    // 10^(x+1) (s_lo < high <= s_hi). Decided only if all of it rounds to
    // that power: the lower end, at the exponent below, up to 10^D, and the
    // upper end, at the power's own exponent, down to 10^(D-1).
    const bool at_x = s_lo < low;
    const Big below = at_x ? s_lo * 10 : s_lo;
    const Big above = at_x ? s_hi : s_hi / 10;
    if (below > high - half && above < low + half) return make_digits(low.convert_to<Integer>(), at_x ? x : x + 1);
    return std::nullopt;
  }
  return std::nullopt;
}

// The rounding of the estimate's own value (ties to even), for when no
// interval decides.
Rounded nearest(const Estimate& estimate, int digits) {
  if (auto r = decide(estimate, digits, true)) return *r;
  return make_digits(power_of_ten(digits - 1), 0);  // not reached: a point always rounds
}

// -------------------------------------------------------------- the terms

struct Coefficients {
  std::array<Big, 31> stirling;  // B_2j / (2j (2j - 1)), j = 1..30
  Big half_log_two_pi;
};

// The Bernoulli numbers B_0..B_62 exactly (Akiyama-Tanigawa), then the
// Stirling series' coefficients.
const Coefficients& coefficients() {
  static const Coefficients c = [] {
    Coefficients k;
    std::vector<Rational> a(63);
    std::vector<Rational> bernoulli(63);
    for (int m = 0; m <= 62; ++m) {
      a[static_cast<std::size_t>(m)] = Rational(1, m + 1);
      for (int j = m; j >= 1; --j) {
        const auto uj = static_cast<std::size_t>(j);
        a[uj - 1] = Rational(j) * (a[uj - 1] - a[uj]);
      }
      bernoulli[static_cast<std::size_t>(m)] = a[0];
    }
    for (int j = 1; j <= 30; ++j) {
      const Rational term = bernoulli[static_cast<std::size_t>(2 * j)] / Rational((2 * j) * (2 * j - 1));
      k.stirling[static_cast<std::size_t>(j)] = Big(numerator(term)) / Big(denominator(term));
    }
    k.half_log_two_pi = log(boost::math::constants::two_pi<Big>()) / 2;
    return k;
  }();
  return c;
}

// log k! for 0 <= k <= 2^31: below 64 from the product; above, Stirling's
// series to 30 terms for log Gamma(k + 1), whose remainder is below the
// first omitted term, |B_62| / (62 * 61 * 65^61) < 2^-258.
Big log_factorial(std::int64_t k) { return log_gamma_half(2 * (k + 1)); }

// log Gamma(z) for z = twice_z / 2 >= 1/2: below 64 from the product down to
// Gamma(1) = 1 or Gamma(1/2) = sqrt(pi); above, Stirling's series to 30
// terms, whose remainder is below the first omitted term,
// |B_62| / (62 * 61 * 64^61) < 2^-250.
Big log_gamma_half(std::int64_t twice_z) {
  if (twice_z < 128) {
    Big f = (twice_z & 1) != 0 ? sqrt(boost::math::constants::pi<Big>()) : Big(1);
    for (std::int64_t t = twice_z - 2; t >= 1; t -= 2) f *= Big(t) / 2;
    return log(f);
  }
  const Coefficients& c = coefficients();
  const Big z = Big(twice_z) / 2;
  Big result = (z - Big(0.5)) * log(z) - z + c.half_log_two_pi;
  const Big inverse_square = 1 / (z * z);
  Big power = 1 / z;
  for (std::size_t j = 1; j <= 30; ++j) {
    result += c.stirling[j] * power;
    power *= inverse_square;
  }
  return result;
}


// floor((n + 1) p), the (larger) mode, exactly; 0 < p < 1.
std::int64_t mode_of(double p, std::int64_t n) {
  const Dyadic d = dyadic(p);
  return ((d.a * (n + 1)) >> static_cast<unsigned>(d.e)).convert_to<std::int64_t>();
}

// t(i) = P(X = i) for 0 < p < 1, 0 <= i <= n, within a relative kLeadError.
Big term(double p, std::int64_t n, std::int64_t i) {
  const Big bp = p;
  const Big log_term = log_factorial(n) - log_factorial(i) - log_factorial(n - i) + i * log(bp) +
                       (n - i) * log(1 - bp);
  return exp(log_term);
}

Terms prepare(double p, std::int64_t n, std::int64_t a, std::int64_t b) {
  Terms t{p, n, a, b, std::clamp(mode_of(p, n), a, b), Big()};
  t.lead = term(p, n, t.m);
  return t;
}

template <class T>
T one();
template <>
DD one<DD>() {
  return {1.0, 0.0};
}
template <>
Big one<Big>() {
  return Big(1);
}
template <>
Mid one<Mid>() {
  return Mid(1);
}
double to_double(const DD& x) { return x.hi; }
double to_double(const Big& x) { return x.convert_to<double>(); }
double to_double(const Mid& x) { return x.convert_to<double>(); }
DD step(const DD& t, const DD& ratio, std::int64_t times, std::int64_t over) {
  return div(dd::mul(dd::mul(t, ratio), static_cast<double>(times)), static_cast<double>(over));
}
template <class T>
T step(const T& t, const T& ratio, std::int64_t times, std::int64_t over) {
  T r = t * ratio;
  r *= times;
  r /= over;
  return r;
}
// Two steps of a 192- or 256-bit walk from t, the first multiplying by
// c x0 / z0, the second by c x1 / z1 (integers below 2^31): with
// q = t / (z0 z1), the next two terms are q (c x0 z1) and q (c^2 x0 x1),
// each pair of integers multiplied exactly in 64 bits. Both are added to
// sum; the second is returned. Along the walk that is a division and two
// products for two steps, with c^2 within 5 roundings of the true square:
// 8 for the two steps, and 5 for the first term, within the 5 a step that
// the bound counts.
template <class T>
T two_steps(const T& t, const T& c, const T& c_squared, std::int64_t x0, std::int64_t x1, std::int64_t z0,
            std::int64_t z1, T& sum) {
  const auto u = [](std::int64_t a, std::int64_t b) { return static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b); };
  const T q = t / u(z0, z1);
  T first = q * c;
  first *= u(x0, z1);
  T second = q * c_squared;
  second *= u(x0, x1);
  sum += first;
  sum += second;
  return second;
}

DD plus(const DD& x, const DD& y) { return dd::add(x, y); }
Big plus(const Big& x, const Big& y) { return x + y; }
Mid plus(const Mid& x, const Mid& y) { return x + y; }
Big to_big(const DD& x) { return Big(x.hi) + Big(x.lo); }
Big to_big(const Big& x) { return x; }
Big to_big(const Mid& x) { return Big(x); }

// The sum of t(i) / t(m) over a..b and its relative error bound: see the top
// of the file. T is DD, Mid or Big (levels 1 to 3); unit its rounding bound.
template <class T>
Estimate relative_sum(const Terms& terms, const T& up, const T& down, double truncation, double unit) {
  const double p = terms.p;
  const double q = 1 - p;  // within 2^-53 of 1 - p
  const double up_bound = widen(p / q);
  const double n = static_cast<double>(terms.n);
  T sum = one<T>();
  double rest = 0;
  std::int64_t longest = 0;
  std::int64_t count = 1;
  // Walks one way; ratio_bound(i) bounds every ratio from i outward.
  auto walk = [&](std::int64_t direction, std::int64_t limit, const T& constant, auto ratio_bound) {
    [[maybe_unused]] const T squared = [&] {
      if constexpr (std::is_same_v<T, DD>) {
        return constant;  // not used: double-double takes one step at a time
      } else {
        return T(constant * constant);
      }
    }();
    T t = one<T>();
    std::int64_t i = terms.m;
    while (i != limit) {
      if (((i - terms.m) & 7) == 0) {
        const double rho = ratio_bound(i);
        if (rho < 1) {
          const double left = widen(widen(widen(to_double(t)) * rho) / (1 - rho));
          if (left <= truncation * to_double(sum) * (1 - 0x1p-40)) {
            rest += left;
            break;
          }
        }
      }
      if constexpr (!std::is_same_v<T, DD>) {
        if ((limit - i) * direction >= 2) {
          t = direction > 0 ? two_steps(t, constant, squared, terms.n - i, terms.n - i - 1, i + 1, i + 2, sum)
                            : two_steps(t, constant, squared, i, i - 1, terms.n - i + 1, terms.n - i + 2, sum);
          i += 2 * direction;
          continue;
        }
      }
      t = direction > 0 ? step(t, constant, terms.n - i, i + 1) : step(t, constant, i, terms.n - i + 1);
      sum = plus(sum, t);
      i += direction;
    }
    const std::int64_t steps = (i - terms.m) * direction;
    longest = std::max(longest, steps);
    count += steps;
  };
  if (terms.m < terms.b) {
    walk(+1, terms.b, up, [&](std::int64_t i) {
      return widen(widen(up_bound * static_cast<double>(terms.n - i)) / static_cast<double>(i + 1));
    });
  }
  if (terms.m > terms.a) {
    const double down_bound = widen(q * (1 + 0x1p-50) / p);
    walk(-1, terms.a, down, [&](std::int64_t i) {
      return widen(widen(down_bound * static_cast<double>(i)) / (n - static_cast<double>(i) + 1));
    });
  }
  const double k = 5.0 * static_cast<double>(longest) + static_cast<double>(count) + 4;
  const double gamma = k * unit / (1 - k * unit);
  // rest bounds the left-out terms; relative to the sum, whose true value is
  // above the computed one less its error.
  return {to_big(sum), gamma + rest / (to_double(sum) * (1 - 0x1p-40))};
}

// P(a <= X <= b) with its error bound, at level 1, 2 or 3.
Estimate evaluate(const Terms& terms, int level, double truncation) {
  Estimate sum;
  if (level == 1) {
    const double p = terms.p;
    const DD q = dd::two_sum(1.0, -p);  // 1 - p exactly
    const DD up = terms.m < terms.b ? div(DD{p, 0}, q) : DD{0, 0};
    const DD down = terms.m > terms.a ? div(q, p) : DD{0, 0};
    sum = relative_sum<DD>(terms, up, down, truncation, kUnitLevel1);
  } else if (level == 2) {
    // p / q and q / p rounded to 128 bits from the 256-bit quotients: twice
    // rounded, as the step accounting allows.
    const Big p = terms.p;
    const Big q = 1 - p;
    sum = relative_sum<Mid>(terms, Mid(p / q), Mid(q / p), truncation, kUnitLevel2);
  } else {
    const Big p = terms.p;
    const Big q = 1 - p;
    sum = relative_sum<Big>(terms, p / q, q / p, truncation, kUnitLevel3);
  }
  // |computed - true| <= e * true for the sum and for t(m), so the product
  // is within (e_sum + e_lead + 2^-250) (1 + small) of the true value;
  // relative to the computed value, at most 2.1 times that.
  const double e = sum.error + kLeadError + 0x1p-250;
  return {terms.lead * sum.value, 2.1 * e};
}

// Truncation for a level and a number of digits.
double truncation_for(int level, int digits) {
  return std::ldexp(1.0, -static_cast<int>(3.4 * digits) - (level == 1 ? 24 : 40));
}

// P(a <= X <= b) = num / 2^shift exactly, when E n is small enough.
std::optional<std::pair<Integer, std::int64_t>> exact_sum(const Terms& terms) {
  const Dyadic d = dyadic(terms.p);
  if (d.e * terms.n > kExactBitsLimit) return std::nullopt;
  const Integer a = d.a;
  const Integer b = (Integer(1) << static_cast<unsigned>(d.e)) - a;
  Integer choose = 1;
  for (std::int64_t i = 1; i <= terms.a; ++i) choose = choose * (terms.n - i + 1) / i;
  Integer t = choose * mp::pow(a, static_cast<unsigned>(terms.a)) *
              mp::pow(b, static_cast<unsigned>(terms.n - terms.a));
  Integer sum = t;
  for (std::int64_t i = terms.a; i < terms.b; ++i) {
    t = t * a * (terms.n - i) / (b * (i + 1));
    sum += t;
  }
  return std::pair<Integer, std::int64_t>(sum, d.e * terms.n);
}

// The exactly known values: 0, 1, and 1/2 for p = 1/2 and half of an odd n
// (the distribution is then symmetric about n / 2).
std::optional<double> known_value(double p, std::int64_t n, std::int64_t a, std::int64_t b) {
  a = std::max<std::int64_t>(a, 0);
  b = std::min(b, n);
  if (a > b) return 0.0;
  if (p == 0.0) return a == 0 ? 1.0 : 0.0;
  if (p == 1.0) return b == n ? 1.0 : 0.0;
  if (a == 0 && b == n) return 1.0;
  if (p == 0.5 && n % 2 == 1 && ((a == 0 && b == n / 2) || (a == n / 2 + 1 && b == n))) return 0.5;
  return std::nullopt;
}

Rounded from_known(double v, int digits) {
  Rounded r;
  if (v == 0.0) return r;
  if (v == 1.0) {
    r.kind = Rounded::Kind::kOne;
    return r;
  }
  return round_fraction(1, 1, digits);  // 1/2
}

Rounded round_terms(const Terms& terms, int digits) {
  // Digits that end in 0 may be the whole value (0.25 of 1/4): the exact
  // sum says whether they are. Only a sum over 2^K with K below about 1.45 D
  // can have D digits or fewer (an odd multiple of 2^-K has K decimals, at
  // most 0.302 K of them leading zeros), so larger K are not tried.
  auto confirmed = [&](Rounded r) {
    if (r.kind == Rounded::Kind::kDigits && !r.digits.empty() && r.digits.back() == '0' &&
        dyadic(terms.p).e <= (2 * digits + 4) / std::max<std::int64_t>(terms.n, 1)) {
      if (auto exact = exact_sum(terms)) return round_fraction(exact->first, exact->second, digits);
    }
    return r;
  };
  if (digits <= kLevel1MaxDigits) {
    if (auto r = decide(evaluate(terms, 1, truncation_for(1, digits)), digits)) return confirmed(*r);
  }
  if (digits > kLevel1MaxDigits) {
    if (auto r = decide(evaluate(terms, 2, truncation_for(2, digits)), digits)) return confirmed(*r);
  }
  const Estimate wide = evaluate(terms, 3, truncation_for(3, digits));
  if (auto r = decide(wide, digits)) return confirmed(*r);
  if (auto exact = exact_sum(terms)) return round_fraction(exact->first, exact->second, digits);
  Rounded best = nearest(wide, digits);
  best.settled = false;
  return best;
}

// Whether P(a <= X <= b) >= threshold (0 < threshold <= 1), and whether
// that was decided.
std::pair<bool, bool> at_least(double p, std::int64_t n, std::int64_t a, std::int64_t b, double threshold) {
  if (auto v = known_value(p, n, a, b)) return {*v >= threshold, true};
  if (threshold >= 1.0) return {false, true};  // now 0 < P < 1
  const Terms terms = prepare(p, n, std::max<std::int64_t>(a, 0), std::min(b, n));
  const Big limit = threshold;
  Estimate e;
  for (int level : {1, 3}) {
    e = evaluate(terms, level, level == 1 ? 0x1p-60 : 0x1p-150);
    const Big margin = Big(e.error) + Big(kScaleError);
    if (e.value * (1 - margin) >= limit) return {true, true};
    if (e.value * (1 + margin) < limit) return {false, true};
  }
  if (auto exact = exact_sum(terms)) {
    const Rational value(exact->first, Integer(1) << static_cast<unsigned>(exact->second));
    return {value >= Rational(threshold), true};
  }
  return {e.value >= limit, false};
}

}  // namespace proven

using namespace proven;

std::string format(const Rounded& value) {
  switch (value.kind) {
    case Rounded::Kind::kZero:
      return "0";
    case Rounded::Kind::kOne:
      return "1";
    case Rounded::Kind::kDigits:
      break;
  }
  std::string text = value.digits.substr(0, 1);
  if (value.digits.size() > 1) text += "." + value.digits.substr(1);
  text += value.exponent < 0 ? "e-" : "e+";
  const std::uint64_t magnitude = value.exponent < 0 ? 0 - static_cast<std::uint64_t>(value.exponent)
                                                     : static_cast<std::uint64_t>(value.exponent);
  const std::string exponent = std::to_string(magnitude);
  if (exponent.size() < 2) text += "0";
  return text + exponent;
}

Rounded probability_between(double p, std::int32_t n, std::int64_t a, std::int64_t b, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  if (auto v = known_value(p, n, a, b)) return from_known(*v, digits);
  return round_terms(prepare(p, n, std::max<std::int64_t>(a, 0), std::min<std::int64_t>(b, n)), digits);
}

Rounded tail_probability(double p, std::int32_t n, std::int64_t r, Tail tail, int digits) {
  // Every r below 0 gives the same tails as -1, every r above n as n + 1;
  // clamped, r - 1 and r + 1 cannot overflow.
  r = std::clamp<std::int64_t>(r, -1, std::int64_t{n} + 1);
  switch (tail) {
    case Tail::kEqual:
      return probability_between(p, n, r, r, digits);
    case Tail::kBelow:
      return probability_between(p, n, 0, r - 1, digits);
    case Tail::kAtMost:
      return probability_between(p, n, 0, r, digits);
    case Tail::kAtLeast:
      return probability_between(p, n, r, n, digits);
    case Tail::kAbove:
      break;
  }
  return probability_between(p, n, r + 1, n, digits);
}

Moments moments(double p, std::int32_t n, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  Moments m;
  if (p == 0.0 || p == 1.0 || n == 0) {
    const std::int64_t at = p == 1.0 ? n : 0;
    if (at != 0) m.mean = round_fraction(Integer(at), 0, digits);
    m.mode_low = m.mode_high = at;
    return m;
  }
  const Dyadic d = dyadic(p);
  const Integer b = (Integer(1) << static_cast<unsigned>(d.e)) - d.a;
  m.mean = round_fraction(d.a * n, d.e, digits);
  const Integer variance = d.a * b * n;  // over 2^(2e)
  m.variance = round_fraction(variance, 2 * d.e, digits);
  // sqrt(variance) / 2^e, exactly through integer square roots.
  const auto guess = static_cast<std::int64_t>(
      std::floor(static_cast<double>(bit_length(variance) / 2 - d.e) * 0.30102999566398120));
  m.standard_deviation = round_exactly(digits, guess, [&](std::int64_t k) {
    // 2 sd 10^k = sqrt(4 variance 10^(2k)) / 2^e, or over 2^e 10^(-k).
    Integer w = variance * 4;
    Integer below = Integer(1) << static_cast<unsigned>(d.e);
    if (k >= 0) {
      w *= power_of_ten(2 * k);
    } else {
      below *= power_of_ten(-k);
    }
    const Integer root = mp::sqrt(w);
    Integer q, r;
    mp::divide_qr(root, below, q, r);
    return std::pair<Integer, bool>(q, root * root == w && r == 0);
  });
  const std::int64_t mode = mode_of(p, n);
  m.mode_low = m.mode_high = std::min<std::int64_t>(mode, n);
  // (n + 1) p an integer: t(mode - 1) = t(mode), two modes.
  if (((d.a * (std::int64_t{n} + 1)) % (Integer(1) << static_cast<unsigned>(d.e))) == 0 && mode >= 1 &&
      mode <= n) {
    m.mode_low = mode - 1;
  }
  return m;
}

Answer lower_quantile(double p, std::int32_t n, double alpha) {
  Answer answer;
  answer.found = true;
  if (!(alpha > 0.0)) return answer;  // outside the contract: 0, and n above 1
  if (alpha > 1.0) {
    answer.value = n;
    return answer;
  }
  auto pred = [&](std::int64_t k) {
    const auto [yes, settled] = at_least(p, n, 0, k, alpha);
    answer.settled = answer.settled && settled;
    return yes;
  };
  std::int64_t guess = n;
  if (p > 0.0 && p < 1.0 && n > 0) {
    guess = guess_smallest(0, n, alpha, [&](std::int64_t k) {
      if (k >= n) return 1.0L;
      return boost::math::ibetac(static_cast<long double>(k + 1), static_cast<long double>(n - k),
                                 static_cast<long double>(p), Quiet());
    });
  }
  answer.value = smallest_true(0, n, guess, pred);
  return answer;
}

Answer trials_needed(double p, std::int64_t k, double target) {
  Answer answer;
  if (k < 1) return {true, 0, true};  // outside the contract: P(X >= k) = 1 at once
  if (k > kMaxN || p == 0.0 || !(target > 0.0 && target < 1.0)) return answer;
  if (p == 1.0) return {true, k, true};
  auto pred = [&](std::int64_t n) {
    const auto [yes, settled] = at_least(p, n, k, n, target);
    answer.settled = answer.settled && settled;
    return yes;
  };
  if (!pred(kMaxN)) return answer;
  const std::int64_t guess = guess_smallest(k, kMaxN, target, [&](std::int64_t n) {
    return boost::math::ibeta(static_cast<long double>(k), static_cast<long double>(n - k + 1),
                              static_cast<long double>(p), Quiet());
  });
  answer.found = true;
  answer.value = smallest_true(k, kMaxN, guess, pred);
  return answer;
}

void table(double p, std::int32_t n, std::int64_t a, std::int64_t b, int digits,
           const std::function<bool(const TableRow&)>& row) {
  digits = std::clamp(digits, 1, kMaxDigits);
  const int level = digits <= kLevel1MaxDigits ? 1 : 2;
  const double truncation = truncation_for(level, digits);
  constexpr std::int64_t kBlock = 4096;
  auto cell = [&](const Estimate& e, std::int64_t from, std::int64_t to) {
    if (auto v = known_value(p, n, from, to)) return from_known(*v, digits);
    if (auto r = decide(e, digits)) return *r;
    return probability_between(p, n, from, to, digits);
  };
  std::int64_t i = a;
  while (i <= b) {
    // Rows outside 0..n, and every row for p = 0 or 1, are exact.
    if (i < 0 || i > n || p == 0.0 || p == 1.0) {
      TableRow r{i, probability_between(p, n, i, i, digits), probability_between(p, n, 0, i, digits),
                 probability_between(p, n, i, n, digits)};
      if (!row(r) || i == b) return;  // i == b: ++i could pass the int64 range
      ++i;
      continue;
    }
    // A block s..e within 0..n: the terms by their ratios from t(s), P(X <= i)
    // upward from P(X <= s), P(X >= i) downward from P(X >= e). Sums of
    // positive values keep the larger relative error plus one rounding.
    const std::int64_t s = i;
    const std::int64_t e = std::min({b, static_cast<std::int64_t>(n), s + kBlock - 1});
    std::vector<Estimate> terms(static_cast<std::size_t>(e - s + 1));
    const Big bp = p;
    const Big up = bp / (1 - bp);
    terms[0] = {term(p, n, s), kLeadError};
    for (std::int64_t j = s + 1; j <= e; ++j) {
      const Estimate& previous = terms[static_cast<std::size_t>(j - s - 1)];
      terms[static_cast<std::size_t>(j - s)] = {step(previous.value, up, n - j + 1, j),
                                                previous.error + 5 * kUnitLevel3};
    }
    auto range_estimate = [&](std::int64_t from, std::int64_t to) {
      if (auto v = known_value(p, n, from, to)) return Estimate{Big(*v), 0};
      return evaluate(prepare(p, n, from, to), level, truncation);
    };
    std::vector<Estimate> at_least_values(terms.size());
    Estimate running = range_estimate(e, n);
    for (std::int64_t j = e; j >= s; --j) {
      const auto at = static_cast<std::size_t>(j - s);
      if (j < e) {
        running = {running.value + terms[at].value,
                   std::max(running.error, terms[at].error) + 2 * kUnitLevel3};
      }
      at_least_values[at] = running;
    }
    running = range_estimate(0, s);
    for (std::int64_t j = s; j <= e; ++j) {
      const auto at = static_cast<std::size_t>(j - s);
      if (j > s) {
        running = {running.value + terms[at].value,
                   std::max(running.error, terms[at].error) + 2 * kUnitLevel3};
      }
      TableRow r{j, cell(terms[at], j, j), cell(running, 0, j), cell(at_least_values[at], j, n)};
      if (!row(r)) return;
    }
    if (e == b) return;
    i = e + 1;
  }
}

namespace detail {

Interval evaluation_interval(double p, std::int32_t n, std::int64_t a, std::int64_t b, int level,
                             double truncation) {
  const Estimate e = evaluate(prepare(p, n, a, b), level, truncation);
  const Big error = e.error;
  const auto text = [](const Big& x) { return x.str(60, std::ios_base::scientific); };
  return {text(e.value * (1 - error)), text(e.value * (1 + error))};
}

}  // namespace detail

}  // namespace tolmav::analysis
