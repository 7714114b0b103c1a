// Confidence intervals with proven digits.
//
// The closed forms (Wilson, Wilson with continuity correction, Agresti-Coull,
// Wald) are evaluated in 256-bit arithmetic from z, which is refined by
// Newton's method on erfc (Boost.Multiprecision's, like its log and exp
// trusted to a few units of 2^-255) to a relative error far below 2^-200.
// Each low end is rewritten so that nothing cancels:
//   Wilson:     r^2 (1 + z^2/n) / ((n + z^2)(r + z^2/2 + z s))
//   Wilson cc:  (2r - 1)^2 (1 + z^2/n) / (2 (n + z^2)(2r + z^2 - 1 + z s'))
// (multiplying the textbook forms by their conjugates), and the high ends
// are sums of positive terms. The Agresti-Coull and Wald low ends are
// p (p - z^2 q / m) / (p + h) with h the half-width, whose middle factor is
// F / m^2 for an F that can cancel near the cut at 0: its error is bounded
// from the size of the parts, and joins the end's error bound.
//
// Clopper-Pearson and Jeffreys ends are roots: the digits of a candidate
// (Boost.Math's inverse incomplete beta function) are proven by the sign of
// the defining equation at two points inside the candidate's rounding
// interval, evaluated with their own error bounds (interval_roots.cpp).
#include "intervals.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <boost/math/constants/constants.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>

#include "interval_roots.h"
#include "proven.h"

namespace tolmav::analysis {
namespace {

using namespace proven;

// Relative error bound of z, and of a closed-form end computed from it in a
// few dozen 256-bit operations.
constexpr double kZError = 0x1p-200;
constexpr double kClosedFormError = 0x1p-180;

// z = sqrt(2) erfc^-1(1 - level) in 256 bits: Newton's method from the
// double value, on erfc(z / sqrt 2) = 1 - level.
Big z_big(double level) {
  // Kept for the last level asked on this thread: every method needs it.
  thread_local std::optional<std::pair<double, Big>> last;
  if (last && last->first == level) return last->second;
  const Big alpha = 1 - Big(level);
  const double start = std::sqrt(2.0) * boost::math::erfc_inv(1.0 - level, Quiet());
  Big z = start;
  const Big root_two = boost::math::constants::root_two<Big>();
  const Big root_two_over_pi = sqrt(2 / boost::math::constants::pi<Big>());
  for (int i = 0; i < 6; ++i) {
    const Big f = boost::math::erfc(z / root_two) - alpha;
    const Big derivative = -root_two_over_pi * exp(-z * z / 2);
    z -= f / derivative;
  }
  last = std::pair<double, Big>(level, z);
  return z;
}

Rounded round_value(const Big& value, double error, int digits) {
  if (value <= 0) return Rounded{};
  if (auto r = decide(Estimate{value, error}, digits)) return *r;
  Rounded best = nearest(Estimate{value, error}, digits);
  best.settled = false;
  return best;
}

Rounded one_value() {
  Rounded r;
  r.kind = Rounded::Kind::kOne;
  return r;
}

// The cancelling factor of a cut low end, with its relative error: F =
// positive - negative, each part known within a relative kZError (plus
// roundings).
struct Factor {
  Big value;
  double error;  // relative, when value > 0
};
Factor difference(const Big& positive, const Big& negative) {
  const Big value = positive - negative;
  if (value <= 0) return {value, 0};
  const Big bound = (positive + negative) * Big(4 * kZError) / value;
  return {value, bound.convert_to<double>()};
}

// p (p - z^2 q / m) / (p + h) for the cut Wald-type formulas: p = num / m,
// h = z sqrt(p q / m), with F = p m^2 (p - z^2 q / m) given by its parts.
Rounded cut_low(const Big& p, const Big& h, const Big& m, const Factor& f, int digits) {
  if (f.value <= 0) return Rounded{};
  const Big value = p * (f.value / (m * m)) / (p + h);
  return round_value(value, f.error + kClosedFormError, digits);
}

ConfidenceInterval closed_form(Method method, std::int64_t n, std::int64_t r, double level, int digits) {
  const Big z = z_big(level);
  const Big zz = z * z;
  const Big bn = Big(n), br = Big(r), bs = Big(n - r);
  ConfidenceInterval ci;
  switch (method) {
    case Method::kWilson: {
      // low(r) = r^2 (1 + z^2/n) / ((n + z^2)(r + z^2/2 + z s)), high(r) = 1 - low(n - r)
      // = (r + z^2/2 + z s) / (n + z^2), with s = sqrt(r (n - r) / n + z^2 / 4).
      const Big s = sqrt(br * bs / bn + zz / 4);
      const Big centre = br + zz / 2 + z * s;
      ci.low = r == 0 ? Rounded{} : round_value(br * br * (1 + zz / bn) / ((bn + zz) * centre), kClosedFormError, digits);
      ci.high = r == n ? one_value() : round_value(centre / (bn + zz), kClosedFormError, digits);
      break;
    }
    case Method::kWilsonCorrected: {
      if (r == 0) {
        ci.low = Rounded{};
      } else {
        const Big s = sqrt(zz - 2 - 1 / bn + 4 * br * (bs + 1) / bn);
        const Big t = 2 * br - 1;
        ci.low = round_value(t * t * (1 + zz / bn) / (2 * (bn + zz) * (2 * br + zz - 1 + z * s)), kClosedFormError,
                             digits);
      }
      if (r == n) {
        ci.high = one_value();
      } else {
        const Big s = sqrt(zz + 2 - 1 / bn + 4 * br * (bs - 1) / bn);
        ci.high = round_value((2 * br + zz + 1 + z * s) / (2 * (bn + zz)), kClosedFormError, digits);
      }
      break;
    }
    case Method::kAgrestiCoull: {
      const Big m = bn + zz;
      const Big p = (br + zz / 2) / m;
      const Big q = (bs + zz / 2) / m;
      const Big h = z * sqrt(p * q / m);
      // F(r) = r (n + 2 z^2) - z^2 n / 2; high(r) = 1 - low(n - r) before the cut.
      ci.low = cut_low(p, h, m, difference(br * (bn + 2 * zz), zz * bn / 2), digits);
      const Factor other = difference(bs * (bn + 2 * zz), zz * bn / 2);
      ci.high = other.value <= 0 ? one_value() : round_value(p + h, kClosedFormError, digits);
      break;
    }
    case Method::kWald: {
      const Big p = br / bn;
      const Big q = bs / bn;
      const Big h = z * sqrt(p * q / bn);
      // F(r) = r (n + z^2) - z^2 n.
      ci.low = cut_low(p, h, bn, difference(br * (bn + zz), zz * bn), digits);
      const Factor other = difference(bs * (bn + zz), zz * bn);
      if (r == 0) {
        ci.high = Rounded{};
      } else if (r == n) {
        ci.low = ci.high = one_value();  // p = 1, half-width 0
      } else {
        ci.high = other.value <= 0 ? one_value() : round_value(p + h, kClosedFormError, digits);
      }
      break;
    }
    case Method::kClopperPearson:
    case Method::kJeffreys:
      break;
  }
  return ci;
}

// The ends in double precision, in the same cancellation-free forms.
std::pair<double, double> closed_form_double(Method method, double n, double r, double z) {
  const double zz = z * z, s = n - r;
  switch (method) {
    case Method::kWilson: {
      const double centre = r + zz / 2 + z * std::sqrt(r * s / n + zz / 4);
      return {r == 0 ? 0.0 : r * r * (1 + zz / n) / ((n + zz) * centre), r == n ? 1.0 : centre / (n + zz)};
    }
    case Method::kWilsonCorrected: {
      double low = 0, high = 1;
      if (r > 0) {
        const double root = std::sqrt(zz - 2 - 1 / n + 4 * r * (s + 1) / n);
        low = (2 * r - 1) * (2 * r - 1) * (1 + zz / n) / (2 * (n + zz) * (2 * r + zz - 1 + z * root));
      }
      if (r < n) high = (2 * r + zz + 1 + z * std::sqrt(zz + 2 - 1 / n + 4 * r * (s - 1) / n)) / (2 * (n + zz));
      return {low, high};
    }
    case Method::kAgrestiCoull: {
      const double m = n + zz, p = (r + zz / 2) / m, q = (s + zz / 2) / m, h = z * std::sqrt(p * q / m);
      const double f = r * (n + 2 * zz) - zz * n / 2, g = s * (n + 2 * zz) - zz * n / 2;
      return {f <= 0 ? 0.0 : p * (f / (m * m)) / (p + h), g <= 0 ? 1.0 : p + h};
    }
    case Method::kWald: {
      const double p = r / n, q = s / n, h = z * std::sqrt(p * q / n);
      const double f = r * (n + zz) - zz * n, g = s * (n + zz) - zz * n;
      if (r == 0) return {0.0, 0.0};
      return {f <= 0 ? 0.0 : p * (f / (n * n)) / (p + h), g <= 0 ? 1.0 : p + h};
    }
    case Method::kClopperPearson:
    case Method::kJeffreys:
      break;
  }
  return {0.0, 1.0};
}

}  // namespace

const char* method_key(Method method) {
  switch (method) {
    case Method::kClopperPearson:
      return "clopper-pearson";
    case Method::kWilson:
      return "wilson";
    case Method::kWilsonCorrected:
      return "wilson-cc";
    case Method::kJeffreys:
      return "jeffreys";
    case Method::kAgrestiCoull:
      return "agresti-coull";
    case Method::kWald:
      break;
  }
  return "wald";
}

ConfidenceInterval confidence_interval(Method method, std::int32_t n, std::int64_t r, double level, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  r = std::clamp<std::int64_t>(r, 0, n);
  if (method == Method::kClopperPearson || method == Method::kJeffreys) {
    const RootKind kind = method == Method::kClopperPearson ? RootKind::kClopperPearson : RootKind::kJeffreys;
    return {r == 0 ? Rounded{} : root_end(kind, n, r, level, false, digits),
            r == n ? one_value() : root_end(kind, n, r, level, true, digits)};
  }
  return closed_form(method, n, r, level, digits);
}

Rounded point_estimate(std::int32_t n, std::int64_t r, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  if (r <= 0) return Rounded{};
  if (r >= n) return one_value();
  return round_rational(Integer(r), Integer(n), digits);
}

Rounded normal_quantile(double level, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  return round_value(z_big(level), kZError, digits);
}

std::pair<double, double> interval_ends(Method method, std::int32_t n, std::int64_t r, double level) {
  r = std::clamp<std::int64_t>(r, 0, n);
  const double alpha = 1.0 - level;
  if (method == Method::kClopperPearson || method == Method::kJeffreys) {
    const double shift = method == Method::kJeffreys ? 0.5 : 0.0;
    const double dr = static_cast<double>(r), dn = static_cast<double>(n);
    const double low = r == 0 ? 0.0
                              : boost::math::ibeta_inv(dr + shift, dn - dr + 1 - shift, alpha / 2, Quiet());
    const double high = r == n ? 1.0
                               : boost::math::ibetac_inv(dr + 1 - shift, dn - dr + shift, alpha / 2, Quiet());
    return {low, high};
  }
  const double z = std::sqrt(2.0) * boost::math::erfc_inv(alpha, Quiet());
  // Rounding can put an end a unit beyond 0 or 1 (Wald's low end at r = n
  // was 1.0000000000000002, so that no interval held p = 1): the ends are
  // cut to 0..1 as the proven ends are.
  const auto [low, high] = closed_form_double(method, static_cast<double>(n), static_cast<double>(r), z);
  return {std::clamp(low, 0.0, 1.0), std::clamp(high, 0.0, 1.0)};
}

}  // namespace tolmav::analysis
