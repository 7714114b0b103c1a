// McNemar's test from the discordant pairs b and c.
//
// The exact and mid-p values are those of the binomial test at p0 = 1/2
// with n = b + c (binomial_test.h, inverted_tests.h). The statistics are
// fractions, rounded exactly. The chi-square p-value erfc(sqrt(x / 2)) is
// evaluated in 256 bits and rounded when the interval of a relative 2^-200
// about it rounds to one value.
#include "mcnemar.h"

#include <algorithm>
#include <limits>

#include <boost/math/special_functions/erf.hpp>

#include "binomial_test.h"
#include "inverted_tests.h"
#include "proven.h"

namespace tolmav::analysis {
namespace {

using namespace proven;

// num / den rounded (num >= 0, den > 0).
Rounded fraction(const Integer& num, const Integer& den, int digits) {
  if (num == 0) return Rounded{};
  return round_rational(num, den, digits);
}

// erfc(sqrt(num / (2 den))) for num / den >= 0.
Rounded chi_square_p(const Integer& num, const Integer& den, int digits, bool& settled) {
  if (num == 0) return from_known(1.0, digits);
  const Big x = Big(num) / Big(den);
  const Big value = boost::math::erfc(sqrt(x / 2));
  if (!(value > 0)) {
    settled = false;
    Rounded zero;
    zero.settled = false;
    return zero;
  }
  if (auto d = decide(Estimate{value, 0x1p-200}, digits)) return *d;
  settled = false;
  Rounded best = nearest(Estimate{value, 0}, digits);
  best.settled = false;
  return best;
}

}  // namespace

McNemar mcnemar(std::int64_t b, std::int64_t c, int digits) {
  digits = std::clamp(digits, 1, kMaxDigits);
  McNemar result;
  b = std::max<std::int64_t>(b, 0);
  c = std::max<std::int64_t>(c, 0);
  if (b > std::numeric_limits<std::int32_t>::max() || c > std::numeric_limits<std::int32_t>::max() ||
      b + c > std::numeric_limits<std::int32_t>::max()) {
    result.too_large = true;
    return result;
  }
  const auto n = static_cast<std::int32_t>(b + c);
  if (n == 0) {
    result.no_discordant = true;
    result.p_exact = result.p_mid = result.p_chi2 = result.p_chi2_corrected = from_known(1.0, digits);
    return result;
  }
  const BinomialTest test = binomial_test(0.5, n, b, digits);
  result.p_exact = test.two_sided;
  const MidPTest mid = mid_p_test(0.5, n, b, digits);
  result.p_mid = mid.two_sided;
  const Integer difference = b > c ? Integer(b - c) : Integer(c - b);
  const Integer total(n);
  result.chi2 = fraction(difference * difference, total, digits);
  // R applies the correction only when b != c.
  const Integer corrected = difference == 0 ? Integer(0) : Integer(difference - 1);
  result.chi2_corrected = fraction(corrected * corrected, total, digits);
  bool settled = test.settled && mid.settled;
  result.p_chi2 = chi_square_p(difference * difference, total, digits, settled);
  result.p_chi2_corrected = chi_square_p(corrected * corrected, total, digits, settled);
  result.settled = settled;
  return result;
}

std::string no_discordant_sentence() {
  return "不一致のペア（b と c）がないので、変化の有無は検定できません（p = 1）";
}

}  // namespace tolmav::analysis
