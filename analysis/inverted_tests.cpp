// The mid-p test and interval and the intervals of Sterne and Blaker.
//
// Every condition here is a sum of binomial tails at a point p,
//   P(X <= a; p) + P(X >= b; p) + (1/2) P(X = h; p)   (h optional),
// or the difference of two such sums, against a threshold. Each tail is
// summed from its largest term outward as distribution.cpp does, at a point
// p held as a double-double (so exactly also in 256 bits): the largest term
// from its logarithm in 256 bits (log_factorial), the others by the ratio
// t(i+1)/t(i) = (n - i)/(i + 1) * p/(1 - p), in double-double (level 1) or
// 256-bit (level 3) arithmetic, each step counted as 8 roundings, the walk
// stopped when the geometric bound of what is left falls below the
// truncation. A sign is decided when the sum's interval lies on one side of
// the threshold; for n <= 400 an undecided sign is taken from exact
// fractions.
//
// A root is proven as interval_roots.cpp proves the Clopper-Pearson ends: a
// candidate (bisection on Boost.Math's double incomplete beta function,
// then Newton steps on level-1 sums for more than 15 digits) gives D
// digits; they are proven when the condition has opposite signs just inside
// both ends of their rounding interval, else the next D-digit value that way
// is tried.
#include "inverted_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include <boost/math/special_functions/beta.hpp>

#include "binomial_test.h"
#include "intervals.h"
#include "proven.h"

namespace tolmav::analysis {
namespace {

using namespace proven;

constexpr std::int64_t kExactMaxN = 400;
constexpr std::int64_t kFullScan = 200;
constexpr std::int64_t kWindow = 8;

Rounded one_value() {
  Rounded r;
  r.kind = Rounded::Kind::kOne;
  return r;
}


// ------------------------------------------------------------- a point

// A point: big its value; dd the same value when exact, else near it (then
// only 256-bit sums are taken there).
struct Point {
  DD dd;
  Big big;
  bool exact = true;
};
Point point_of(const DD& x) { return {x, Big(x.hi) + Big(x.lo), true}; }
Point point_of(double x) { return point_of(DD{x, 0.0}); }

// The nearest double-double to v, moved `toward` (+1 up, -1 down, 0 not at
// all) by a few units of its last place: strictly on that side of v.
DD inside(const Big& v, int toward) {
  const double hi = v.convert_to<double>();
  const double lo = Big(v - Big(hi)).convert_to<double>();
  const double unit = std::max(std::ldexp(std::abs(lo), -50), std::ldexp(std::abs(hi), -104));
  return dd::add(DD{hi, lo}, DD{2 * toward * unit, 0});
}

// ------------------------------------------------------ sums at a point

// A non-negative sum: the true value within value * (1 +- error).
struct Sum {
  Big value = 0;
  double error = 0;
};
Sum add(const Sum& x, const Sum& y) {
  if (x.value == 0) return y;
  if (y.value == 0) return x;
  return {x.value + y.value, std::max(x.error, y.error) + 0x1p-250};
}

// t(i) at the point, with its relative error.
Sum term_at(const Point& p, std::int64_t n, std::int64_t i) {
  const Big lp = log(p.big), lq = log(1 - p.big);
  const Big a = log_factorial(n), b = log_factorial(i), c = log_factorial(n - i);
  const Big ip = Big(i) * lp, iq = Big(n - i) * lq;
  const double size = (abs(a) + abs(b) + abs(c) + abs(ip) + abs(iq) + 1).convert_to<double>();
  const double e = widen(size * 0x1p-248);
  return {exp(a - b - c + ip + iq), widen(e * 1.01 + 0x1p-250)};
}

// Arithmetic of the walk at each level.
DD times(const DD& x, const DD& y) { return dd::mul(x, y); }
DD times(const DD& x, double y) { return dd::mul(x, y); }
DD over(const DD& x, double y) { return div(x, y); }
DD plus(const DD& x, const DD& y) { return dd::add(x, y); }
double approx(const DD& x) { return x.hi; }
Big to_big(const DD& x) { return Big(x.hi) + Big(x.lo); }
Big times(const Big& x, const Big& y) { return x * y; }
Big times(const Big& x, double y) { return x * y; }
Big over(const Big& x, double y) { return x / y; }
Big plus(const Big& x, const Big& y) { return x + y; }
double approx(const Big& x) { return x.convert_to<double>(); }
Big to_big(const Big& x) { return x; }

// The ratio p / (1 - p) and its inverse at each level.
std::pair<DD, DD> ratios(const Point& p, const DD*) {
  const DD q = dd::add(dd::two_sum(1.0, -p.dd.hi), DD{-p.dd.lo, 0.0});
  return {div(p.dd, q), div(q, p.dd)};
}
std::pair<Big, Big> ratios(const Point& p, const Big*) {
  const Big q = 1 - p.big;
  return {p.big / q, q / p.big};
}

DD unit_of(const DD*) { return {1.0, 0.0}; }
Big unit_of(const Big*) { return Big(1); }

// floor((n + 1) p) for the point, clamped to 0..n.
std::int64_t mode_at(const Point& p, std::int64_t n) {
  const Big m = floor(Big(n + 1) * p.big);
  return std::clamp<std::int64_t>(m.convert_to<std::int64_t>(), 0, n);
}

// P(lo <= X <= hi) at 0 < p < 1 for 0 <= lo <= hi <= n, walked in T.
template <class T>
Sum walk(const Point& p, std::int64_t n, std::int64_t lo, std::int64_t hi, double truncation, double unit) {
  const std::int64_t m = std::clamp(mode_at(p, n), lo, hi);
  const Sum lead = term_at(p, n, m);
  const auto [up, down] = ratios(p, static_cast<const T*>(nullptr));
  const double up_d = approx(up) * (1 + 0x1p-40), down_d = approx(down) * (1 + 0x1p-40);
  T sum = unit_of(static_cast<const T*>(nullptr));
  double rest = 0;
  std::int64_t longest = 0, count = 1;
  // Whether what is left after t (ratios at most rho from here on, rho < 1)
  // is below the truncation; if so its bound joins rest.
  auto done = [&](const T& t, double rho) {
    if (!(rho < 1)) return false;
    const double left = widen(widen(widen(approx(t)) * rho) / (1 - rho));
    if (left > truncation * approx(sum) * (1 - 0x1p-40)) return false;
    rest += left;
    return true;
  };
  {
    T t = unit_of(static_cast<const T*>(nullptr));
    std::int64_t i = m;
    while (i < hi) {
      const double rho = widen(up_d * static_cast<double>(n - i) / static_cast<double>(i + 1));
      if (done(t, rho)) break;
      t = over(times(times(t, up), static_cast<double>(n - i)), static_cast<double>(i + 1));
      sum = plus(sum, t);
      ++i;
    }
    longest = std::max(longest, i - m);
    count += i - m;
  }
  {
    T t = unit_of(static_cast<const T*>(nullptr));
    std::int64_t i = m;
    while (i > lo) {
      const double rho = widen(down_d * static_cast<double>(i) / static_cast<double>(n - i + 1));
      if (done(t, rho)) break;
      t = over(times(times(t, down), static_cast<double>(i)), static_cast<double>(n - i + 1));
      sum = plus(sum, t);
      --i;
    }
    longest = std::max(longest, m - i);
    count += m - i;
  }
  const double steps = 8.0 * static_cast<double>(longest) + static_cast<double>(count) + 4;
  const double gamma = steps * unit / (1 - steps * unit);
  const double e = gamma + rest / (approx(sum) * (1 - 0x1p-40)) + lead.error + 0x1p-250;
  return {lead.value * to_big(sum), widen(1.01 * e)};
}

// P(lo <= X <= hi) at the point (any lo, hi; 0 < p < 1).
Sum range_at(const Point& p, std::int64_t n, std::int64_t lo, std::int64_t hi, int level, double truncation) {
  lo = std::max<std::int64_t>(lo, 0);
  hi = std::min(hi, n);
  if (lo > hi) return {};
  if (lo == 0 && hi == n) return {Big(1), 0};
  if (level == 1) return walk<DD>(p, n, lo, hi, truncation, kUnitLevel1);
  return walk<Big>(p, n, lo, hi, truncation, kUnitLevel3);
}

// P(X <= a) + P(X >= b) + P(X = half)/2 (half < 0: none).
struct Tails {
  std::int64_t a = -1;
  std::int64_t b = std::numeric_limits<std::int64_t>::max();
  std::int64_t half = -1;
};

Sum tails_at(const Tails& f, const Point& p, std::int64_t n, int level, double truncation) {
  if (f.a + 1 >= f.b && f.half < 0) return {Big(1), 0};
  Sum s = add(range_at(p, n, 0, f.a, level, truncation), range_at(p, n, f.b, n, level, truncation));
  if (f.half >= 0 && f.half <= n) {
    Sum t = term_at(p, n, f.half);
    t.value /= 2;
    s = add(s, t);
  }
  return s;
}

// The exact value of the tails at a rational p (n <= kExactMaxN).
Rational tails_exact(const Tails& f, const Rational& p, std::int64_t n) {
  const Integer num = numerator(p), den = denominator(p);
  Rational sum = 0;
  Integer choose = 1;
  const Rational all(Integer(1), mp::pow(den, static_cast<unsigned>(n)));
  for (std::int64_t i = 0; i <= n; ++i) {
    if (i > 0) choose = choose * (n - i + 1) / i;
    Rational w = 0;
    if (i <= f.a || i >= f.b) w += 1;
    if (i == f.half) w += Rational(1, 2);
    if (w == 0) continue;
    sum += w * Rational(choose * mp::pow(num, static_cast<unsigned>(i)) *
                        mp::pow(den - num, static_cast<unsigned>(n - i))) * all;
  }
  return sum;
}

// The sign of plus(p) - minus(p) - target, where minus may be empty.
struct Condition {
  Tails plus;
  bool has_minus = false;
  Tails minus;
  Big target;          // exactly representable: 1 - L or (1 - L)/2 or 0
  Rational target_q;   // the same as a fraction
  bool rising = true;  // the difference rises with p near the root
};

// 0 < p < 1. Nothing when no evaluation decides.
std::optional<int> sign_at(const Condition& c, const Point& p, std::int64_t n, int digits) {
  const int first = digits <= kLevel1MaxDigits && p.exact ? 1 : 3;
  const std::pair<int, double> passes[] = {
      {first, first == 1 ? std::min(truncation_for(1, digits), 0x1p-60) : truncation_for(3, digits)},
      {3, 0x1p-230}};
  for (const auto& [level, truncation] : passes) {
    const Sum s = tails_at(c.plus, p, n, level, truncation);
    Big low = s.value * (1 - Big(s.error)), high = s.value * (1 + Big(s.error));
    if (c.has_minus) {
      const Sum m = tails_at(c.minus, p, n, level, truncation);
      low -= m.value * (1 + Big(m.error));
      high -= m.value * (1 - Big(m.error));
    }
    const Big slack = (abs(high) + abs(c.target) + 1) * Big(0x1p-245);
    if (low - slack > c.target) return 1;
    if (high + slack < c.target) return -1;
  }
  if (n <= kExactMaxN && p.exact) {
    const Rational q = Rational(p.dd.hi) + Rational(p.dd.lo);
    Rational v = tails_exact(c.plus, q, n);
    if (c.has_minus) v -= tails_exact(c.minus, q, n);
    return v < c.target_q ? -1 : (v > c.target_q ? 1 : 0);
  }
  return std::nullopt;
}

// ------------------------------------------------------------- doubles

using proven::Quiet;

double at_most_d(std::int64_t n, std::int64_t a, double p) {
  if (a < 0) return 0.0;
  if (a >= n) return 1.0;
  if (p <= 0) return 1.0;
  if (p >= 1) return 0.0;
  return boost::math::ibetac(static_cast<double>(a + 1), static_cast<double>(n - a), p, Quiet());
}
double at_least_d(std::int64_t n, std::int64_t b, double p) {
  if (b <= 0) return 1.0;
  if (b > n) return 0.0;
  if (p <= 0) return 0.0;
  if (p >= 1) return 1.0;
  return boost::math::ibeta(static_cast<double>(b), static_cast<double>(n - b + 1), p, Quiet());
}
double term_d(std::int64_t n, std::int64_t i, double p) {
  if (i < 0 || i > n) return 0.0;
  if (p <= 0) return i == 0 ? 1.0 : 0.0;
  if (p >= 1) return i == n ? 1.0 : 0.0;
  return boost::math::ibeta_derivative(static_cast<double>(i + 1), static_cast<double>(n - i + 1), p, Quiet()) /
         static_cast<double>(n + 1);
}
double tails_d(const Tails& f, std::int64_t n, double p) {
  if (f.a + 1 >= f.b && f.half < 0) return 1.0;
  double s = at_most_d(n, f.a, p) + at_least_d(n, f.b, p);
  if (f.half >= 0) s += term_d(n, f.half, p) / 2;
  return s;
}
double condition_d(const Condition& c, std::int64_t n, double p) {
  double v = tails_d(c.plus, n, p);
  if (c.has_minus) v -= tails_d(c.minus, n, p);
  return v - c.target.convert_to<double>();
}

// The root of a condition in (lo, hi) by halving (its sign at lo is -rising
// and at hi +rising, in double), to a double.
double bisect(const std::function<double(double)>& f, double lo, double hi, bool rising) {
  for (int i = 0; i < 2200; ++i) {
    double mid = lo + (hi - lo) / 2;
    if (lo > 0 && hi / lo > 4) mid = std::sqrt(lo) * std::sqrt(hi);
    if (!(mid > lo && mid < hi)) break;
    const double v = f(mid);
    if ((v < 0) == rising) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + (hi - lo) / 2;
}

// ------------------------------------------------------ proving a root

struct Decimal {
  Integer m;
  std::int64_t e;
};

Big decimal_value(const Integer& twice_m, std::int64_t exponent) {
  const Big v = Big(twice_m) / 2;
  const Big ten = Big(power_of_ten(exponent < 0 ? -exponent : exponent));
  return exponent < 0 ? v / ten : v * ten;
}
Rational decimal_rational(const Integer& twice_m, std::int64_t exponent) {
  const Rational ten(power_of_ten(exponent < 0 ? -exponent : exponent));
  return exponent < 0 ? Rational(twice_m) / (2 * ten) : Rational(twice_m) * ten / 2;
}

std::pair<Big, Big> rounding_interval(const Decimal& d, int digits) {
  const Integer lowest = power_of_ten(digits - 1);
  const std::int64_t k = d.e - digits + 1;
  const Big high = decimal_value(2 * d.m + 1, k);
  const Big low = d.m == lowest ? decimal_value(20 * d.m - 1, k - 1) : decimal_value(2 * d.m - 1, k);
  return {low, high};
}

Decimal next_decimal(const Decimal& d, int direction, int digits) {
  const Integer lowest = power_of_ten(digits - 1);
  const Integer highest = lowest * 10 - 1;
  if (direction > 0) return d.m == highest ? Decimal{lowest, d.e + 1} : Decimal{d.m + 1, d.e};
  return d.m == lowest ? Decimal{highest, d.e - 1} : Decimal{d.m - 1, d.e};
}

Decimal decimal_of(const Big& x, int digits) {
  const Rounded r = nearest(Estimate{x, 0}, digits);
  return {Integer(r.digits), r.exponent};
}

// The derivative of the tails in p, roughly (for Newton steps).
Big slope_at(const Condition& c, const Point& p, std::int64_t n) {
  auto one = [&](const Tails& f) {
    Big s = 0;
    if (f.a >= 0 && f.a < n) s -= term_at(p, n, f.a).value * Big(n - f.a) / (1 - p.big);
    if (f.b >= 1 && f.b <= n) s += term_at(p, n, f.b).value * Big(f.b) / p.big;
    if (f.half >= 0 && f.half <= n) {
      s += term_at(p, n, f.half).value * (Big(f.half) / p.big - Big(n - f.half) / (1 - p.big)) / 2;
    }
    return s;
  };
  Big s = one(c.plus);
  if (c.has_minus) s -= one(c.minus);
  return s;
}

// The tails at p = 1 (every term but t(n) is 0).
Rational tails_at_one(const Tails& f, std::int64_t n) {
  Rational v = (n <= f.a || n >= f.b) ? 1 : 0;
  if (f.half == n) v += Rational(1, 2);
  return v;
}

// The sign of a condition at a point: +1 above the threshold, -1 below, 0
// on it; nothing when undecided.
using SignAt = std::function<std::optional<int>(const Point&)>;

// The D-digit rounding of the point where a sign changes, in (lo, hi)
// (doubles between which the guide condition changes sign): its root is the
// candidate, and the sign is the guide's or `sign` when given. rising: the
// sign is -1 left of the point and +1 right of it (else the opposite).
Rounded prove_root(const Condition& c, std::int64_t n, double lo, double hi, int digits, bool& settled,
                   const SignAt* sign_given = nullptr, std::optional<bool> rising_given = std::nullopt,
                   std::optional<double> guess_given = std::nullopt) {
  const double guess =
      guess_given ? *guess_given : bisect([&](double p) { return condition_d(c, n, p); }, lo, hi, c.rising);
  Big candidate = guess;
  if (digits > 15 && !guess_given) {
    for (int i = 0; i < 3; ++i) {
      const Point x = point_of(inside(candidate, 0));
      if (!(x.big > 0 && x.big < 1)) break;
      const Sum s = tails_at(c.plus, x, n, 1, 0x1p-100);
      Big v = s.value;
      if (c.has_minus) v -= tails_at(c.minus, x, n, 1, 0x1p-100).value;
      const Big slope = slope_at(c, x, n);
      if (slope == 0) break;
      const Big next = x.big - (v - c.target) / slope;
      if (!(next > 0 && next < 1)) break;
      const bool small = abs(next - candidate) < candidate * Big(1e-31);
      candidate = next;
      if (small) break;
    }
  }
  const int rising = rising_given.value_or(c.rising) ? 1 : -1;
  auto sign = [&](const Big& s, int toward) -> std::optional<int> {
    if (!sign_given && s >= 1) {
      // A boundary at or above 1 (an end printed as 1e+00): the sign at 1.
      Rational v = tails_at_one(c.plus, n);
      if (c.has_minus) v -= tails_at_one(c.minus, n);
      return v < c.target_q ? -1 : (v > c.target_q ? 1 : 0);
    }
    const Point x = point_of(inside(std::min(s, Big(1)), toward));
    if (!(x.big > 0 && x.big < 1)) return std::nullopt;
    if (sign_given) return (*sign_given)(x);
    return sign_at(c, x, n, digits);
  };
  Decimal d = decimal_of(candidate, digits);
  std::optional<Decimal> previous;
  // Steps of one unit of the last digit, doubled while they keep the same
  // way (a candidate far off: a root where the value only touches the
  // threshold) and shrunk when they turn.
  Integer step = 1;
  int last_way = 0;
  std::optional<Integer> below_m, above_m;
  std::int64_t bracket_e = d.e;
  const Integer lowest = power_of_ten(digits - 1), highest = lowest * 10 - 1;
  for (int attempt = 0; attempt < 400; ++attempt) {
    const auto [low, high] = rounding_interval(d, digits);
    const std::optional<int> left = sign(low, +1);
    const std::optional<int> right = left ? sign(high, -1) : std::nullopt;
    if (!left || !right) break;
    const int left_side = *left * rising, right_side = *right * rising;
    if (left_side < 0 && right_side > 0) return make_digits(d.m, d.e);
    if (left_side >= 0 && right_side <= 0 && !(left_side == 0 && right_side == 0)) {
      // Not one root between them: the condition does not change sign the
      // way it should (a wrong bracket). Best guess.
      break;
    }
    const int way = left_side >= 0 ? -1 : +1;
    // The closest decimals known below the root (way +1) and above it, at
    // this exponent.
    if (bracket_e != d.e) {
      below_m.reset();
      above_m.reset();
      bracket_e = d.e;
    }
    (way > 0 ? below_m : above_m) = d.m;
    step = way == last_way ? Integer(step * 2) : Integer(1);
    last_way = way;
    Decimal next = next_decimal(d, way, digits);
    const bool adjacent = below_m && above_m && *above_m - *below_m == 1;
    if (below_m && above_m && !adjacent) {
      next = {(*below_m + *above_m) / 2, d.e};
    } else if (!adjacent && step > 1) {
      const Integer m = way > 0 ? Integer(d.m + step) : Integer(d.m - step);
      if (m >= lowest && m <= highest) next = {m, d.e};
    }
    if (adjacent) {
      previous = next;  // the boundary between the two: decided below
    }
    if (previous && previous->m == next.m && previous->e == next.e) {
      // Sent back: the root lies within a hair of the boundary between the
      // two; exactly on it only where the condition is the target there.
      const Decimal below = adjacent ? Decimal{*below_m, d.e} : (left_side >= 0 ? next : d);
      const Decimal above = adjacent ? Decimal{*above_m, d.e} : (left_side >= 0 ? d : next);
      // The signs within a relative 2^-225 of the boundary, in 256 bits.
      const Big edge = decimal_value(2 * below.m + 1, below.e - digits + 1);
      auto near_sign = [&](int toward) -> std::optional<int> {
        Point x{inside(edge, 0), edge * (1 + Big(0x1p-225) * toward), false};
        if (!(x.big > 0 && x.big < 1)) return std::nullopt;
        if (sign_given) return (*sign_given)(x);
        return sign_at(c, x, n, kMaxDigits);
      };
      const auto under = near_sign(-1);
      if (under && *under * rising > 0) return make_digits(below.m, below.e);
      const auto over = near_sign(+1);
      if (over && *over * rising < 0) return make_digits(above.m, above.e);
      if (n > kExactMaxN || sign_given) break;
      const Rational boundary = decimal_rational(2 * below.m + 1, below.e - digits + 1);
      Rational v = tails_exact(c.plus, boundary, n);
      if (c.has_minus) v -= tails_exact(c.minus, boundary, n);
      const int side = (v < c.target_q ? -1 : (v > c.target_q ? 1 : 0)) * rising;
      if (side < 0) return make_digits(above.m, above.e);
      if (side > 0) return make_digits(below.m, below.e);
      const Decimal& even = below.m % 2 == 0 ? below : above;
      return make_digits(even.m, even.e);
    }
    previous = d;
    d = next;
  }
  settled = false;
  Rounded best = nearest(Estimate{candidate, 0}, digits);
  best.settled = false;
  return best;
}

Condition condition(const Tails& plus, const Rational& target) {
  Condition c;
  c.plus = plus;
  c.target_q = target;
  c.target = Big(numerator(target)) / Big(denominator(target));
  return c;
}

Rational alpha_of(double level) { return Rational(1) - Rational(level); }

// ---------------------------------------------------------------- mid-p

InvertedInterval mid_p_interval(std::int64_t n, std::int64_t r, double level, int digits) {
  InvertedInterval ci;
  const Rational half_alpha = alpha_of(level) / 2;
  bool settled = true;
  if (r == 0) {
    ci.low = Rounded{};
  } else {
    // P(X > r) + P(X = r)/2 rises from 0 (p = 0) to 1/2 or more (p = 1).
    Condition c = condition(Tails{-1, r + 1, r}, half_alpha);
    ci.low = prove_root(c, n, 0.0, 1.0, digits, settled);
    ci.low_attained = false;
  }
  if (r == n) {
    ci.high = one_value();
  } else {
    Condition c = condition(Tails{r - 1, n + 1, r}, half_alpha);
    c.rising = false;
    ci.high = prove_root(c, n, 0.0, 1.0, digits, settled);
    ci.high_attained = false;
  }
  // The mid-p set is an interval (its conditions are monotone) that holds
  // neither end: at an end the one-sided mid-p value is (1 - L)/2 exactly.
  ci.settled = settled;
  return ci;
}

// ------------------------------------------------- Sterne's and Blaker's

// One end's side, in coordinates where it is the low end: outcome r >= 1 of
// n, the p-value on (0, b_{r-1}) made of segments j = -1..r-1, segment j
// on [b_j, b_{j+1}) with value P(X <= j) + P(X >= r) (b_{-1} = 0; on the
// last segment the value is 1). mirrored: these are the coordinates of
// n - X and 1 - p.
class Side {
 public:
  Side(InvertedMethod method, std::int64_t n, std::int64_t r, double alpha, bool mirrored)
      : method_(method), n_(n), r_(r), alpha_(alpha), mirrored_(mirrored) {}

  // b_j for j in 0..r-1 as a double (0 for j = -1).
  double breakpoint(std::int64_t j) {
    if (j < 0) return 0.0;
    if (method_ == InvertedMethod::kSterne) return logistic(sterne_logit(j)).convert_to<double>();
    if (j == r_ - 1 && last_blaker_) return *last_blaker_;
    // Blaker: P(X <= j) - P(X >= r) falls from 1 to -1 through 0.
    const double b = bisect([&](double p) { return at_least_d(n_, r_, p) - at_most_d(n_, j, p); }, 0.0, 1.0, true);
    if (j == r_ - 1) last_blaker_ = b;
    return b;
  }

  double value(std::int64_t j, double p) const {
    if (j >= r_ - 1) return 1.0;
    return at_most_d(n_, j, p) + at_least_d(n_, r_, p);
  }

  // Whether segment j holds a p0 above alpha: the larger of its end values
  // (the value falls then rises along a segment).
  bool holds_any(std::int64_t j) {
    if (j >= r_ - 1) return true;
    const double left = breakpoint(j), right = breakpoint(j + 1);
    return value(j, left) > alpha_ || value(j, right) > alpha_;
  }

  // The first segment that holds a p0 above alpha.
  std::int64_t first_segment() {
    if (r_ <= kFullScan) {
      for (std::int64_t j = -1; j < r_ - 1; ++j) {
        if (holds_any(j)) return j;
      }
      return r_ - 1;
    }
    std::int64_t f = -2, t = r_ - 1;  // holds_any(f) false, holds_any(t) true
    while (t - f > 1) {
      const std::int64_t mid = f + (t - f) / 2;
      if (holds_any(mid)) {
        t = mid;
      } else {
        f = mid;
      }
    }
    for (;;) {
      std::int64_t earlier = t;
      for (std::int64_t j = std::max<std::int64_t>(-1, t - kWindow); j < t; ++j) {
        if (holds_any(j)) {
          earlier = j;
          break;
        }
      }
      if (earlier == t) return t;
      t = earlier;
    }
  }

  // A change between rejected and accepted along p, in these coordinates.
  struct Change {
    double at;            // where (a double near it)
    bool jump;            // at the jump point b_j (else a root on segment j)
    std::int64_t j;       // the segment
    bool ascending;       // for a root: the value rises through alpha there
    bool to_accepted;     // rejected below, accepted above
  };

  // The changes from segment `first` up to the region's end (all of them
  // for small r; else until 16 segments in a row hold only accepted p0).
  std::vector<Change> changes(std::int64_t first) {
    std::vector<Change> out;
    bool accepted = false;  // below segment `first` every p0 is rejected
    std::int64_t whole_run = 0;
    for (std::int64_t j = first; j < r_; ++j) {
      if (j >= r_ - 1) {
        if (!accepted) out.push_back({breakpoint(j), true, j, false, true});
        break;
      }
      const double left = breakpoint(j), right = breakpoint(j + 1);
      const double lv = value(j, left), rv = value(j, right);
      // The lowest point of the segment: where d/dp of P(X <= j) + P(X >= r)
      // is 0, t(r - 1) = t(j) for n - 1 trials.
      const double low_at = std::clamp(minimum_point(j), left, right);
      const double mv = std::min({lv, rv, value(j, low_at)});
      if (lv > alpha_) {
        if (!accepted) out.push_back({left, true, j, false, true});
        accepted = true;
      }
      if (mv > alpha_) {
        ++whole_run;
        if (r_ > kFullScan && whole_run >= 16) break;
        continue;
      }
      whole_run = 0;
      if (lv > alpha_) {
        // Falls below alpha inside the segment.
        const double x = bisect([&](double p) { return value(j, p) - alpha_; }, left, low_at, false);
        out.push_back({x, false, j, false, false});
        accepted = false;
      }
      if (rv > alpha_) {
        const double x = bisect([&](double p) { return value(j, p) - alpha_; }, low_at, right, true);
        out.push_back({x, false, j, true, true});
        accepted = true;
      }
    }
    return out;
  }

  // The condition "value of segment j minus alpha" in true coordinates.
  Condition segment_condition(std::int64_t j, bool ascending) const {
    Condition c = condition(mirrored_ ? Tails{r_actual(), n_ - j, -1} : Tails{j, r_, -1}, alpha_q_);
    c.rising = ascending != mirrored_;
    return c;
  }

  // The crossing condition of Blaker's b_j in true coordinates: P(X >= r)
  // - P(X <= j) of these coordinates, rising through 0 at b_j.
  Condition blaker_crossing(std::int64_t j) const {
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    Condition c = mirrored_ ? condition(Tails{r_actual(), kNone, -1}, 0) : condition(Tails{-1, r_, -1}, 0);
    c.has_minus = true;
    c.minus = mirrored_ ? Tails{-1, n_ - j, -1} : Tails{j, kNone, -1};
    c.rising = !mirrored_;
    return c;
  }

  // Whether the point (true coordinates) lies at or past b_j here, or
  // nothing when undecided.
  std::optional<bool> past(std::int64_t j, const Point& x, int digits) const {
    if (j < 0) return true;
    if (method_ == InvertedMethod::kBlaker) {
      const auto sign = sign_at(blaker_crossing(j), x, n_, digits);
      if (!sign) return std::nullopt;
      return *sign >= 0;  // the same difference in either coordinates
    }
    // Sterne: t(j) <= t(r) here, log t(j) - log t(r) <= 0.
    const Big side_p = mirrored_ ? 1 - x.big : x.big;
    const Big parts[] = {log_factorial(r_), log_factorial(n_ - r_), log_factorial(j), log_factorial(n_ - j),
                         Big(j - r_) * (log(side_p) - log(1 - side_p))};
    const Big d = parts[0] + parts[1] - parts[2] - parts[3] + parts[4];
    Big size = 1;
    for (const Big& part : parts) size += abs(part);
    const Big error = size * Big(0x1p-240);
    if (d > error) return false;
    if (d < -error) return true;
    return std::nullopt;
  }

  // Blaker's p_value_sign from two tails and a term at each level: with A =
  // P(X >= r) and F = P(X <= j) of these coordinates, the point is past b_j
  // when A >= F, past b_{j+1} when A >= F + t(j + 1), and the value is A + F.
  std::optional<int> blaker_sign(const Point& x, std::int64_t j, int digits) const {
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    const int first = digits <= kLevel1MaxDigits && x.exact ? 1 : 3;
    const std::pair<int, double> passes[] = {
        {first, first == 1 ? std::min(truncation_for(1, digits), 0x1p-60) : truncation_for(3, digits)},
        {3, 0x1p-230}};
    const Big alpha = Big(numerator(alpha_q_)) / Big(denominator(alpha_q_));
    for (const auto& [level, truncation] : passes) {
      const Sum a = tails_at(mirrored_ ? Tails{r_actual(), kNone, -1} : Tails{-1, r_, -1}, x, n_, level, truncation);
      const Big a_low = a.value * (1 - Big(a.error)), a_high = a.value * (1 + Big(a.error));
      std::int64_t k = j;
      std::optional<int> result;
      for (int i = 0; i < 64 && !result; ++i) {
        const Sum f = k < 0 ? Sum{}
                            : tails_at(mirrored_ ? Tails{-1, n_ - k, -1} : Tails{k, kNone, -1}, x, n_, level,
                                       truncation);
        const Big f_low = f.value * (1 - Big(f.error)), f_high = f.value * (1 + Big(f.error));
        if (k >= 0 && a_high < f_low) {
          --k;  // not past b_k
          continue;
        }
        if (k >= 0 && !(a_low >= f_high)) break;  // undecided
        if (k >= r_ - 1) {
          result = 1;  // past the last jump: every outcome counts
          break;
        }
        const Sum t = term_at(x, n_, mirrored_ ? n_ - k - 1 : k + 1);
        const Big g_low = f_low + t.value * (1 - Big(t.error)), g_high = f_high + t.value * (1 + Big(t.error));
        if (a_low >= g_high) {
          ++k;  // past b_{k+1}
          continue;
        }
        if (!(a_high < g_low)) break;
        const Big slack = Big(0x1p-240);
        if (a_low + f_low > alpha + slack) result = 1;
        else if (a_high + f_high < alpha - slack) result = -1;
        break;
      }
      if (result) return result;
    }
    return std::nullopt;
  }

  // Whether the p-value at the point (true coordinates) is above alpha
  // (+1) or not (-1), the segment found from j; nothing when undecided.
  std::optional<int> p_value_sign(const Point& x, std::int64_t j, int digits) const {
    if (method_ == InvertedMethod::kBlaker) return blaker_sign(x, j, digits);
    for (int i = 0; i < 64; ++i) {
      const auto here = past(j, x, digits);
      if (!here) return std::nullopt;
      if (!*here) {
        --j;
        continue;
      }
      if (j + 1 > r_ - 1) break;
      const auto next = past(j + 1, x, digits);
      if (!next) return std::nullopt;
      if (!*next) break;
      ++j;
    }
    if (j >= r_ - 1) return 1;
    const auto sign = sign_at(segment_condition(j, true), x, n_, digits);
    if (!sign) return std::nullopt;
    return *sign > 0 ? 1 : -1;
  }

  // The D-digit value of a change, in true coordinates: the point where the
  // p-value crosses alpha, proven by the p-value's side of alpha just inside
  // both ends of the digits' rounding interval; a Sterne jump point from its
  // closed form, checked the same way.
  Rounded prove(const Change& ch, int digits, bool& settled) {
    const bool rising = ch.to_accepted != mirrored_;
    const double x = to_true(ch.at);
    if (ch.jump && method_ == InvertedMethod::kSterne) {
      const double step = std::max(std::abs(ch.at) * 1e-12, 1e-300);
      for (const int side : {-1, 1}) {
        const double at = to_true(ch.at + side * step);
        if (!(at > 0 && at < 1)) continue;
        const auto sign = p_value_sign(point_of(at), ch.j, std::min(digits, 15));
        if (!sign || *sign != (ch.to_accepted ? side : -side)) settled = false;
      }
      return sterne_jump(ch.j, digits, settled);
    }
    const Condition guide = ch.jump ? blaker_crossing(ch.j) : segment_condition(ch.j, ch.ascending);
    const double span = std::max(std::abs(x) * 1e-9, 1e-300);
    double lo = std::max(0.0, x - span), hi = std::min(1.0, x + span);
    // Widen until the guide's double condition changes sign across (lo, hi).
    for (int i = 0; i < 60; ++i) {
      const double vl = condition_d(guide, n_, lo), vh = condition_d(guide, n_, hi);
      if ((vl < 0) == guide.rising && (vh > 0) == guide.rising) break;
      const double w = hi - lo;
      lo = std::max(0.0, lo - w);
      hi = std::min(1.0, hi + w);
    }
    // No change of sign (the value touches alpha there): the double itself
    // is the candidate.
    const bool bracket = (condition_d(guide, n_, lo) < 0) == guide.rising &&
                         (condition_d(guide, n_, hi) > 0) == guide.rising;
    const SignAt sign = [&](const Point& point) { return p_value_sign(point, ch.j, digits); };
    return prove_root(guide, n_, lo, hi, digits, settled, &sign, rising,
                      bracket ? std::nullopt : std::optional<double>(x));
  }

  double to_true(double p) const { return mirrored_ ? 1.0 - p : p; }

 private:
  std::int64_t r_actual() const { return n_ - r_; }

  Big sterne_logit(std::int64_t j) const {
    return (log_factorial(r_) + log_factorial(n_ - r_) - log_factorial(j) - log_factorial(n_ - j)) /
           Big(r_ - j);
  }
  static Big logistic(const Big& x) { return 1 / (1 + exp(-x)); }

  double minimum_point(std::int64_t j) const {
    if (j < 0 || j >= r_ - 1) return 0.0;  // P(X >= r) alone rises
    // logit = (log C(n-1, j) - log C(n-1, r-1)) / (r - 1 - j)
    const std::int64_t m = n_ - 1;
    const Big l = (log_factorial(r_ - 1) + log_factorial(m - r_ + 1) - log_factorial(j) - log_factorial(m - j)) /
                  Big(r_ - 1 - j);
    return logistic(l).convert_to<double>();
  }

  // Sterne's jump point b_j in true coordinates, correctly rounded.
  Rounded sterne_jump(std::int64_t j, int digits, bool& settled) const {
    const Big l = sterne_logit(j);
    const Big x = mirrored_ ? logistic(-l) : logistic(l);
    const double size = (abs(log_factorial(n_)) * 4 + 4).convert_to<double>();
    const double error = widen(size * 0x1p-248 / static_cast<double>(r_ - j) + 0x1p-245);
    if (auto d = decide(Estimate{x, error}, digits)) return *d;
    if (r_ - j == 1) {
      // b = r / (n + 1) exactly (mirrored: 1 - that).
      const Rational b(Integer(r_), Integer(n_ + 1));
      const Rational v = mirrored_ ? 1 - b : b;
      return round_rational(numerator(v), denominator(v), digits);
    }
    settled = false;
    Rounded best = nearest(Estimate{x, 0}, digits);
    best.settled = false;
    return best;
  }

  InvertedMethod method_;
  std::int64_t n_, r_;
  double alpha_;
  bool mirrored_;
  std::optional<double> last_blaker_;

 public:
  Rational alpha_q_;
};

InvertedInterval hull_interval(InvertedMethod method, std::int64_t n, std::int64_t r, double level, int digits) {
  InvertedInterval ci;
  const double alpha = 1.0 - level;  // exact: level is in (0, 1)
  bool settled = true;
  // The low side (when r >= 1) and the high side as the low side of the
  // mirror (when r <= n - 1).
  std::vector<std::pair<double, Rounded>> gap_ends;  // true coordinates
  auto run_side = [&](bool mirrored) -> std::optional<Rounded> {
    const std::int64_t rr = mirrored ? n - r : r;
    if (rr == 0) return std::nullopt;
    Side side(method, n, rr, alpha, mirrored);
    side.alpha_q_ = alpha_of(level);
    const std::int64_t first = side.first_segment();
    std::vector<Side::Change> changes = side.changes(first);
    if (changes.empty() || !changes.front().to_accepted) {
      settled = false;
      return std::nullopt;
    }
    const Side::Change& end = changes.front();
    const Rounded value = side.prove(end, digits, settled);
    if (mirrored) {
      ci.high_attained = end.jump;
    } else {
      ci.low_attained = end.jump;
    }
    // After the end, the changes come in pairs: rejected from one to the
    // next (a gap), accepted again after it.
    for (std::size_t i = 1; i < changes.size(); ++i) {
      ++ci.gaps;
      gap_ends.push_back({side.to_true(changes[i].at), side.prove(changes[i], digits, settled)});
    }
    return value;
  };
  if (r == 0) {
    ci.low = Rounded{};
  } else if (auto v = run_side(false)) {
    ci.low = *v;
  }
  if (r == n) {
    ci.high = one_value();
  } else if (auto v = run_side(true)) {
    ci.high = *v;
  }
  // Each gap is a pair of changes (to rejected, back to accepted).
  ci.gaps /= 2;
  if (!gap_ends.empty()) {
    ci.gap = true;
    auto low = std::min_element(gap_ends.begin(), gap_ends.end(),
                                [](const auto& x, const auto& y) { return x.first < y.first; });
    auto high = std::max_element(gap_ends.begin(), gap_ends.end(),
                                 [](const auto& x, const auto& y) { return x.first < y.first; });
    ci.gap_low = low->second;
    ci.gap_high = high->second;
  }
  ci.settled = settled && ci.low.settled && ci.high.settled;
  return ci;
}

// ---------------------------------------------------------- the mid-p test

// A rounded non-negative sum, from exact fractions when it is close to a
// rounding and small enough.
Rounded round_sum(const Sum& s, double p, std::int64_t n, const Tails& f, int digits, bool& settled) {
  if (s.value == 0) return Rounded{};
  if (auto d = decide(Estimate{s.value, s.error}, digits)) return *d;
  if (n <= kExactMaxN) {
    const Rational v = tails_exact(f, Rational(p), n);
    if (v == 0) return Rounded{};
    if (v == 1) return one_value();
    return round_rational(numerator(v), denominator(v), digits);
  }
  settled = false;
  Rounded best = nearest(Estimate{s.value, s.error}, digits);
  best.settled = false;
  return best;
}

}  // namespace

const char* inverted_key(InvertedMethod method) {
  switch (method) {
    case InvertedMethod::kMidP:
      return "mid-p";
    case InvertedMethod::kSterne:
      return "sterne";
    case InvertedMethod::kBlaker:
      break;
  }
  return "blaker";
}

MidPTest mid_p_test(double p0, std::int32_t n, std::int64_t r, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  const std::int64_t nn = std::max<std::int32_t>(n, 0);
  r = std::clamp<std::int64_t>(r, 0, nn);
  MidPTest test;
  auto known = [&](double less, double greater) {
    test.less = from_known(less, digits);
    test.greater = from_known(greater, digits);
    test.two_sided = from_known(std::min(1.0, 2 * std::min(less, greater)), digits);
    return test;
  };
  if (!(p0 >= 0.0 && p0 <= 1.0)) {  // outside the domain (NaN): nothing to prove
    test.settled = false;
    return test;
  }
  if (nn == 0 || p0 <= 0.0) return r == 0 ? known(0.5, 0.5) : known(1.0, 0.0);
  if (p0 >= 1.0) return r == nn ? known(0.5, 0.5) : known(0.0, 1.0);
  if (p0 == 0.5 && 2 * r == nn) return known(0.5, 0.5);
  const Point p = point_of(p0);
  const Tails less_tails{r - 1, nn + 1, r}, greater_tails{-1, r + 1, r};
  bool settled = true;
  const int level = digits <= kLevel1MaxDigits ? 1 : 3;
  Sum less, greater;
  for (int lvl : {level, 3}) {
    const double truncation = truncation_for(lvl, digits);
    less = tails_at(less_tails, p, nn, lvl, truncation);
    greater = tails_at(greater_tails, p, nn, lvl, truncation);
    if (decide(Estimate{less.value, less.error}, digits) && decide(Estimate{greater.value, greater.error}, digits))
      break;
  }
  test.less = round_sum(less, p0, nn, less_tails, digits, settled);
  test.greater = round_sum(greater, p0, nn, greater_tails, digits, settled);
  // The smaller of the two: less < greater exactly when less < 1/2.
  const bool less_smaller = less.value * (1 + Big(less.error)) < Big(0.5);
  const bool greater_smaller = greater.value * (1 + Big(greater.error)) < Big(0.5);
  if (less_smaller || greater_smaller) {
    const Sum& s = less_smaller ? less : greater;
    const Tails& f = less_smaller ? less_tails : greater_tails;
    Sum twice{s.value * 2, s.error};
    if (auto d = decide(Estimate{twice.value, twice.error}, digits)) {
      test.two_sided = *d;
    } else if (nn <= kExactMaxN) {
      const Rational v = 2 * tails_exact(f, Rational(p0), nn);
      test.two_sided = v >= 1 ? one_value() : round_rational(numerator(v), denominator(v), digits);
    } else {
      settled = false;
      test.two_sided = nearest(Estimate{twice.value, 0}, digits);
      test.two_sided.settled = false;
    }
  } else if (nn <= kExactMaxN) {
    const Rational a = tails_exact(less_tails, Rational(p0), nn);
    const Rational other = 1 - a;
    const Rational v = 2 * (a < other ? a : other);
    test.two_sided = v >= 1 ? one_value() : round_rational(numerator(v), denominator(v), digits);
  } else {
    settled = false;
    test.two_sided = nearest(Estimate{Big(1) - Big(0x1p-200), 0}, digits);
    test.two_sided.settled = false;
  }
  test.settled = settled && test.less.settled && test.greater.settled && test.two_sided.settled;
  return test;
}

InvertedInterval inverted_interval(InvertedMethod method, std::int32_t n, std::int64_t r, double level, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  const std::int64_t nn = std::max<std::int32_t>(n, 1);
  r = std::clamp<std::int64_t>(r, 0, nn);
  if (!(level > 0.0 && level < 1.0)) {
    InvertedInterval ci;
    ci.high = one_value();
    ci.settled = false;
    return ci;
  }
  if (method == InvertedMethod::kMidP) return mid_p_interval(nn, r, level, digits);
  return hull_interval(method, nn, r, level, digits);
}

// ------------------------------------------------------------- doubles

namespace {

// The p-value of the side whose coordinates p lies in (see Side), or
// nothing when p is between the two sides (p-value 1).
double side_value(InvertedMethod method, std::int64_t n, std::int64_t r, double p, bool mirrored) {
  Side side(method, n, r, 1.0, mirrored);
  if (r == 0 || !(p < side.breakpoint(r - 1))) return 1.0;
  // The last segment j with b_j <= p.
  std::int64_t f = -1, t = r - 1;  // b_f <= p, b_t > p
  while (t - f > 1) {
    const std::int64_t mid = f + (t - f) / 2;
    if (side.breakpoint(mid) <= p) {
      f = mid;
    } else {
      t = mid;
    }
  }
  return side.value(f, p);
}

}  // namespace

double inverted_p_value(InvertedMethod method, std::int32_t n, std::int64_t r, double p0) {
  const std::int64_t nn = std::max<std::int32_t>(n, 0);
  if (!(p0 >= 0.0 && p0 <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  r = std::clamp<std::int64_t>(r, 0, nn);
  if (method == InvertedMethod::kMidP) {
    const double half = term_d(nn, r, p0) / 2;
    const double less = at_most_d(nn, r - 1, p0) + half, greater = at_least_d(nn, r + 1, p0) + half;
    return std::min(1.0, 2 * std::min(less, greater));
  }
  if (nn == 0 || p0 <= 0.0) return r == 0 ? 1.0 : 0.0;
  if (p0 >= 1.0) return r == nn ? 1.0 : 0.0;
  const double low = side_value(method, nn, r, p0, false);
  if (low < 1.0) return low;
  return std::min(1.0, side_value(method, nn, nn - r, 1.0 - p0, true));
}

std::pair<double, double> inverted_ends(InvertedMethod method, std::int32_t n, std::int64_t r, double level) {
  const std::int64_t nn = std::max<std::int32_t>(n, 1);
  if (!(level > 0.0 && level < 1.0)) return {0.0, 1.0};
  r = std::clamp<std::int64_t>(r, 0, nn);
  const double alpha = 1.0 - level;
  if (method == InvertedMethod::kMidP) {
    double low = 0.0, high = 1.0;
    if (r > 0) {
      Condition c = condition(Tails{-1, r + 1, r}, alpha_of(level) / 2);
      low = bisect([&](double p) { return condition_d(c, nn, p); }, 0.0, 1.0, true);
    }
    if (r < nn) {
      Condition c = condition(Tails{r - 1, nn + 1, r}, alpha_of(level) / 2);
      high = bisect([&](double p) { return condition_d(c, nn, p); }, 0.0, 1.0, false);
    }
    return {low, high};
  }
  auto end = [&](std::int64_t rr, bool mirrored) {
    Side side(method, nn, rr, alpha, mirrored);
    const std::vector<Side::Change> changes = side.changes(side.first_segment());
    return changes.empty() ? (mirrored ? 0.0 : 1.0) : changes.front().at;
  };
  return {r == 0 ? 0.0 : end(r, false), r == nn ? 1.0 : 1.0 - end(nn - r, true)};
}

namespace {

// The terms t(i; p) for i in first..first + size - 1, in double, from the
// largest by their ratios; the window is np -+ 40 standard deviations.
struct Window {
  std::int64_t first = 0;
  std::vector<double> terms;
};
Window terms_near(std::int64_t n, double p) {
  Window w;
  if (p <= 0.0 || p >= 1.0) {
    w.first = p <= 0.0 ? 0 : n;
    w.terms = {1.0};
    return w;
  }
  const double sd = std::sqrt(static_cast<double>(n) * p * (1 - p));
  const double centre = static_cast<double>(n) * p;
  const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - 40 * sd - 40)));
  const auto hi = static_cast<std::int64_t>(std::min(static_cast<double>(n), std::ceil(centre + 40 * sd + 40)));
  const std::int64_t m = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(static_cast<double>(n + 1) * p)), lo, hi);
  w.first = lo;
  w.terms.assign(static_cast<std::size_t>(hi - lo + 1), 0.0);
  const double ratio = p / (1 - p);
  double t = term_d(n, m, p);
  w.terms[static_cast<std::size_t>(m - lo)] = t;
  for (std::int64_t i = m; i < hi && t > 0; ++i) {
    t *= ratio * static_cast<double>(n - i) / static_cast<double>(i + 1);
    w.terms[static_cast<std::size_t>(i + 1 - lo)] = t;
  }
  t = w.terms[static_cast<std::size_t>(m - lo)];
  for (std::int64_t i = m; i > lo && t > 0; --i) {
    t *= static_cast<double>(i) / (ratio * static_cast<double>(n - i + 1));
    w.terms[static_cast<std::size_t>(i - 1 - lo)] = t;
  }
  return w;
}

// Sterne's or Blaker's coverage at p: the sum of t(r) over the r whose
// p-value at p0 = p is above alpha, every r's p-value from the same terms.
double direct_coverage(InvertedMethod method, std::int64_t n, double alpha, double p) {
  const Window w = terms_near(n, p);
  const auto size = static_cast<std::int64_t>(w.terms.size());
  // below[k] = sum of terms 0..k-1 of the window, above[k] = k..size-1.
  std::vector<double> below(static_cast<std::size_t>(size) + 1, 0.0), above(below.size(), 0.0);
  for (std::int64_t k = 0; k < size; ++k) below[k + 1] = below[k] + w.terms[k];
  for (std::int64_t k = size - 1; k >= 0; --k) above[k] = above[k + 1] + w.terms[k];
  double covered = 0;
  if (method == InvertedMethod::kSterne) {
    // Every i with t(i) <= t(r): the terms rise to the mode and fall after.
    const auto m = static_cast<std::int64_t>(std::max_element(w.terms.begin(), w.terms.end()) - w.terms.begin());
    std::int64_t j = size;  // for r <= m: the first j > m with t(j) <= t(r)
    for (std::int64_t r = 0; r <= m; ++r) {
      while (j - 1 > m && w.terms[j - 1] <= w.terms[r]) --j;
      std::int64_t left = r;  // ties at the top: the run r..k of equal terms
      while (left + 1 <= m && w.terms[left + 1] <= w.terms[r]) ++left;
      const double value = below[left + 1] + above[j];
      if (value > alpha) covered += w.terms[r];
    }
    j = -1;  // for r > m: the last j <= m with t(j) <= t(r)
    for (std::int64_t r = size - 1; r > m; --r) {
      while (j + 1 <= m && w.terms[j + 1] <= w.terms[r]) ++j;
      std::int64_t right = r;
      while (right - 1 > m && w.terms[right - 1] <= w.terms[r]) --right;
      const double value = below[j + 1] + above[right];
      if (value > alpha) covered += w.terms[r];
    }
    return covered;
  }
  for (std::int64_t r = 0; r < size; ++r) {
    const double at_most = below[r + 1], at_least = above[r];
    double value = 0;
    if (at_least <= at_most) {
      // The largest P(X <= j) not above P(X >= r).
      const auto it = std::upper_bound(below.begin() + 1, below.end(), at_least);
      value = at_least + *(it - 1);
    } else {
      // The largest P(X >= j), j > r, not above P(X <= r): above falls.
      const auto it = std::lower_bound(above.begin(), above.end(), at_most, std::greater<double>());
      value = at_most + (it == above.end() ? 0.0 : *it);
    }
    if (std::min(1.0, value) > alpha) covered += w.terms[r];
  }
  return covered;
}

}  // namespace

double coverage_of(InvertedMethod method, std::int32_t n, double level, double p) {
  const std::int64_t nn = std::max<std::int32_t>(n, 1);
  if (!(p >= 0.0 && p <= 1.0) || !(level > 0.0 && level < 1.0)) return std::numeric_limits<double>::quiet_NaN();
  if (method != InvertedMethod::kMidP) return direct_coverage(method, nn, 1.0 - level, p);
  // The mid-p ends rise with r: the r whose interval holds p are a run.
  auto first_true = [&](auto pred) {
    std::int64_t lo = 0, hi = nn;
    while (lo <= hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (pred(mid)) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  const std::int64_t r_max =
      first_true([&](std::int64_t r) { return inverted_ends(method, n, r, level).first > p; }) - 1;
  const std::int64_t r_min =
      first_true([&](std::int64_t r) { return inverted_ends(method, n, r, level).second >= p; });
  if (r_min > r_max) return 0.0;
  return std::clamp(1.0 - at_most_d(nn, r_min - 1, p) - at_least_d(nn, r_max + 1, p), 0.0, 1.0);
}

std::vector<double> coverage_curve_of(InvertedMethod method, std::int32_t n, double level,
                                      const std::vector<double>& ps) {
  std::vector<double> out;
  out.reserve(ps.size());
  for (double p : ps) out.push_back(coverage_of(method, n, level, p));
  return out;
}

// ------------------------------------------------------------------- texts

bool quick_in_views(InvertedMethod method, std::int32_t n) {
  return method != InvertedMethod::kBlaker || n <= kBlakerQuickMaxN;
}

std::string left_out_sentence(InvertedMethod method) {
  if (method != InvertedMethod::kBlaker) return "";
  return "n が 10,000,000 を超えるので、ブレイカーの区間はここでは計算しません（数秒から数十秒かかります）。"
         "コンソールの tolmav-calc --interval --all は計算します。";
}

std::string agreement_sentence(InvertedMethod method) {
  switch (method) {
    case InvertedMethod::kMidP:
      return "この区間は上の mid-p 検定と一致します（区間内の p0 は mid-p 値で棄却されません）";
    case InvertedMethod::kSterne:
      return "この区間は上の両側検定と一致します（区間内の p0 は棄却されません）";
    case InvertedMethod::kBlaker:
      break;
  }
  return "この区間はブレイカーの受容度による検定と一致します（区間内の p0 は棄却されません）";
}

std::string holding_sentence(double p0, std::int32_t n, std::int64_t r, double level) {
  const std::string text_p0 = [&] {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", p0);
    return std::string(buffer);
  }();
  const std::pair<const char*, bool> holds[] = {
      {"クロッパー・ピアソン", [&] {
         const auto [lo, hi] = interval_ends(Method::kClopperPearson, n, r, level);
         return lo <= p0 && p0 <= hi;
       }()},
      {"mid-p", inverted_p_value(InvertedMethod::kMidP, n, r, p0) > 1.0 - level},
      {"スターン", inverted_p_value(InvertedMethod::kSterne, n, r, p0) > 1.0 - level},
      {"ブレイカー", inverted_p_value(InvertedMethod::kBlaker, n, r, p0) > 1.0 - level},
  };
  std::string in, out;
  for (const auto& [name, held] : holds) {
    std::string& list = held ? in : out;
    if (!list.empty()) list += "、";
    list += name;
  }
  std::string text = "p0 = " + text_p0 + " を含むのは ";
  text += in.empty() ? std::string("どの区間でもありません") : in + " の区間";
  text += out.empty() ? "です。" : "、含まないのは " + out + " の区間です。";
  text += "クロッパー・ピアソンは片側ずつ (1 − L)/2 で切る区間、mid-p は観測値の確率を半分だけ数える区間、"
          "スターンは P(X = r) 以下の確率の outcome をすべて足す両側検定、ブレイカーは小さい側の裾に反対側の裾を"
          "足す両側検定を反転した区間なので、境界の近くでは含むかどうかが分かれます。";
  return text;
}

}  // namespace tolmav::analysis
