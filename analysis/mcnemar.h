// McNemar's exact test for paired data (McNemar 1947): of a paired 2 x 2
// table
//                 second yes   second no
//   first yes         a            b
//   first no          c            d
// only the discordant pairs b and c speak to a change; under no change each
// of the b + c is a b or a c with probability 1/2.
//   p-exact: the exact binomial test of b in b + c trials at 1/2, two-sided
//     (binomial_test's sum of every outcome as likely or less; at 1/2 that
//     is min(1, 2 min(P(X <= b), P(X >= b)))), proven digits;
//   p-mid:   its mid-p value, 2 min(P(X < b) + P(X = b)/2, ...), proven;
//   chi2:    (b - c)^2 / (b + c), exactly rounded from the fraction;
//   chi2-cc: (|b - c| - 1)^2 / (b + c), as R's mcnemar.test computes it with
//     correct = TRUE: no correction when b = c (chi2-cc = 0 then);
//   p-chi2 and p-chi2-cc: P(chi-square with 1 degree of freedom >= x) =
//     erfc(sqrt(x / 2)), from Boost.Multiprecision's 256-bit erfc, taken as
//     good to a relative 2^-200 (as the normal quantile of intervals.h trusts
//     it): digits correct as far as that holds, not proven like the others.
// b + c = 0: every p-value 1 and both statistics 0, with no_discordant set
// so a view can say there is nothing to test. Counts 0 .. 2^31 - 1 each;
// b + c above 2^31 - 1 is not computed (too_large set, every value 0).
#pragma once

#include <cstdint>
#include <string>

#include "distribution.h"

namespace tolmav::analysis {

struct McNemar {
  Rounded p_exact;
  Rounded p_mid;
  Rounded chi2;
  Rounded p_chi2;
  Rounded chi2_corrected;
  Rounded p_chi2_corrected;
  bool no_discordant = false;  // b + c = 0
  bool too_large = false;      // b + c > 2^31 - 1: nothing computed
  bool settled = true;
};

// Requires b, c >= 0; digits clamped to 1..kMaxDigits.
McNemar mcnemar(std::int64_t b, std::int64_t c, int digits);

// The sentence a view shows for b + c = 0:
// 「不一致のペア（b と c）がないので、変化の有無は検定できません（p = 1）」.
std::string no_discordant_sentence();

}  // namespace tolmav::analysis
