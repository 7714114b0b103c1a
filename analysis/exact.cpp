#include "exact.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include <boost/math/distributions/binomial.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>

#include "question_texts.h"

namespace tolmav {
namespace {

// 50 significant digits (168-bit significand). Boost.Math's errors grow
// roughly with n times the unit roundoff: measured against 100 digits they
// stay below 1e-41 relative up to n = 2^31, so a rounding is taken as decided
// only when the value is more than a relative 1e-30 away from a half-way point.
using Real = boost::multiprecision::cpp_bin_float_50;
using Integer = boost::multiprecision::cpp_int;
const Real kTrustedRelativeError("1e-30");

// Above this many bits (e * n) the exact fraction is not formed.
constexpr std::int64_t kExactBitsLimit = 65536;

// The six-decimal rounding of value (0 <= value <= 1, up to its error) in
// millionths, or nothing if the trusted error could carry it across the
// half-way point between two candidates.
std::optional<std::int64_t> decided_millionths(const Real& value) {
  const Real scaled = value * 1000000;
  const Real whole = floor(scaled);
  const Real fraction = scaled - whole;
  if (abs(fraction - Real(0.5)) <= abs(scaled) * kTrustedRelativeError) return std::nullopt;
  std::int64_t k = whole.convert_to<std::int64_t>() + (fraction > Real(0.5) ? 1 : 0);
  if (k < 0) k = 0;
  if (k > 1000000) k = 1000000;
  return k;
}

// The six-decimal rounding of the best estimate, used only when nothing
// better is possible.
std::int64_t nearest_millionths(const Real& value) {
  std::int64_t k = round(value * 1000000).convert_to<std::int64_t>();
  return k < 0 ? 0 : (k > 1000000 ? 1000000 : k);
}

// p = a / 2^e with a odd; requires 0 < p < 1 (so e >= 1).
struct Dyadic {
  std::uint64_t a;
  int e;
};
Dyadic dyadic(double p) {
  int exponent = 0;
  const double fraction = std::frexp(p, &exponent);  // p = fraction * 2^exponent
  Dyadic d{static_cast<std::uint64_t>(std::ldexp(fraction, 53)), 53 - exponent};
  while ((d.a & 1u) == 0) {
    d.a >>= 1;
    --d.e;
  }
  return d;
}

// numerator / 2^shift rounded to six decimals, ties to even, in millionths.
std::int64_t exact_millionths(const Integer& numerator, unsigned shift) {
  const Integer scaled = numerator * 1000000;
  Integer k = scaled >> shift;
  const Integer twice_remainder = (scaled - (k << shift)) << 1;
  const Integer one = Integer(1) << shift;
  if (twice_remainder > one || (twice_remainder == one && (k & 1) != 0)) k += 1;
  return k.convert_to<std::int64_t>();
}

struct Millionths {
  std::int64_t single;
  std::int64_t cumulative;
};

// Both probabilities from exact integers, for 0 < p < 1 and 0 <= r <= n:
// with p = a / 2^e and b = 2^e - a, P(X = i) = C(n,i) a^i b^(n-i) / 2^(e n).
// The cumulative numerator is built by Horner's rule in b, then scaled by
// b^(n-r). Costs about r * e * n / 64 word operations.
Millionths exact_fraction(double p, std::int32_t n, std::int32_t r) {
  const Dyadic d = dyadic(p);
  const Integer a = d.a;
  const Integer b = (Integer(1) << d.e) - a;
  Integer term = 1;  // C(n,i) a^i
  Integer sum = 0;   // sum over j <= i of C(n,j) a^j b^(i-j)
  for (std::int32_t i = 0; i <= r; ++i) {
    if (i > 0) term = term * a * (n - i + 1) / i;
    sum = sum * b + term;
  }
  const Integer tail = pow(b, static_cast<unsigned>(n - r));
  const auto shift = static_cast<unsigned>(static_cast<std::int64_t>(d.e) * n);
  return {exact_millionths(term * tail, shift), exact_millionths(sum * tail, shift)};
}

double from_millionths(std::int64_t k) { return static_cast<double>(k) / 1e6; }

}  // namespace

std::string exact_input_problem(double p, std::int32_t n) {
  if (!(p >= 0.0 && p <= 1.0)) return "needs 0 <= p <= 1: p=" + analysis::shortest_text(p);
  if (n < 0) return "needs n >= 0: n=" + std::to_string(n);
  return {};
}

ExactProbabilities exact_probabilities(double p, std::int32_t n, std::int32_t r) {
  if (r < 0) return {0.0, 0.0, true};
  if (p == 0.0) return {r == 0 ? 1.0 : 0.0, 1.0, true};
  if (p == 1.0) return {r == n ? 1.0 : 0.0, r >= n ? 1.0 : 0.0, true};
  if (r > n) return {0.0, 1.0, true};
  // Now 0 < p < 1 and 0 <= r <= n.
  try {
    const boost::math::binomial_distribution<Real> distribution{Real(n), Real(p)};
    const Real single = pdf(distribution, Real(r));
    const Real cumulative = r == n ? Real(1) : cdf(distribution, Real(r));
    const auto single_k = decided_millionths(single);
    const auto cumulative_k = decided_millionths(cumulative);
    if (single_k && cumulative_k) {
      return {from_millionths(*single_k), from_millionths(*cumulative_k), true};
    }
    if (static_cast<std::int64_t>(dyadic(p).e) * n <= kExactBitsLimit) {
      const Millionths exact = exact_fraction(p, n, r);
      return {from_millionths(exact.single), from_millionths(exact.cumulative), true};
    }
    return {from_millionths(single_k.value_or(nearest_millionths(single))),
            from_millionths(cumulative_k.value_or(nearest_millionths(cumulative))), false};
  } catch (const std::exception&) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, false};
  }
}

}  // namespace tolmav
