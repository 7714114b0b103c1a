// The textbook's approximations against an independent evaluation in MPFR
// (Phi from mpfr_erfc, the Poisson and binomial sums term by term in 512
// bits), the 正規分布表's four decimals, and the worked cases of a coin and
// a die.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "approximation.h"
#include "binomial_test.h"
#include "distribution.h"

namespace {

namespace analysis = tolmav::analysis;
using analysis::Tail;

constexpr mpfr_prec_t kBits = 512;
constexpr std::int32_t kMaxN = 2147483647;

class Mp {
 public:
  Mp() { mpfr_init2(v_, kBits); mpfr_set_zero(v_, 1); }
  explicit Mp(double d) : Mp() { mpfr_set_d(v_, d, MPFR_RNDN); }
  Mp(const Mp& o) : Mp() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Mp& operator=(const Mp& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Mp() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

Mp from_int(std::int64_t i) {
  Mp m;
  mpfr_set_sj(m.get(), i, MPFR_RNDN);
  return m;
}
Mp add(const Mp& a, const Mp& b) { Mp m; mpfr_add(m.get(), a.get(), b.get(), MPFR_RNDN); return m; }
Mp sub(const Mp& a, const Mp& b) { Mp m; mpfr_sub(m.get(), a.get(), b.get(), MPFR_RNDN); return m; }
Mp mul(const Mp& a, const Mp& b) { Mp m; mpfr_mul(m.get(), a.get(), b.get(), MPFR_RNDN); return m; }
Mp div(const Mp& a, const Mp& b) { Mp m; mpfr_div(m.get(), a.get(), b.get(), MPFR_RNDN); return m; }

// "%.{D-1}e" of the value as format() writes it: "0" for 0, a "-" for a
// negative value, at least two exponent digits.
std::string machine(const Mp& v, int digits) {
  if (mpfr_zero_p(v.get())) return "0";
  if (mpfr_cmp_ui(v.get(), 1) == 0) return "1";  // a sum of 512 bits is 1 only when it is
  mpfr_exp_t exponent = 0;
  char* text = mpfr_get_str(nullptr, &exponent, 10, static_cast<std::size_t>(digits), v.get(), MPFR_RNDN);
  std::string s = text;
  mpfr_free_str(text);
  std::string sign;
  if (s[0] == '-') {
    sign = "-";
    s = s.substr(1);
  }
  const long e = static_cast<long>(exponent) - 1;
  std::string out = sign + s.substr(0, 1);
  if (s.size() > 1) out += "." + s.substr(1);
  const std::string magnitude = std::to_string(e < 0 ? -e : e);
  return out + (e < 0 ? "e-" : "e+") + (magnitude.size() < 2 ? "0" : "") + magnitude;
}

// P(Z >= z) = erfc(z / sqrt 2) / 2.
Mp upper(const Mp& z) {
  Mp root_two;
  mpfr_sqrt_ui(root_two.get(), 2, MPFR_RNDN);
  Mp q = div(z, root_two);
  mpfr_erfc(q.get(), q.get(), MPFR_RNDN);
  mpfr_div_2ui(q.get(), q.get(), 1, MPFR_RNDN);
  return q;
}

// z of x = twice_x / 2 for B(n, p), from np and np(1 - p) in MPFR.
Mp z_of(double p, std::int64_t n, std::int64_t twice_x) {
  const Mp mean = mul(from_int(n), Mp(p));
  const Mp variance = mul(mean, sub(Mp(1.0), Mp(p)));
  Mp sd;
  mpfr_sqrt(sd.get(), variance.get(), MPFR_RNDN);
  Mp x = from_int(twice_x);
  mpfr_div_2ui(x.get(), x.get(), 1, MPFR_RNDN);
  return div(sub(x, mean), sd);
}

// The sum of terms lo..hi (hi = -1: no end) from their logarithm at the
// largest one, walking outward by the ratio of neighbours, until the terms
// fall below 2^-600 of the sum.
using LogTerm = std::function<Mp(std::int64_t)>;
using Ratio = std::function<Mp(std::int64_t)>;  // t(i + 1) / t(i)
Mp sum_terms(std::int64_t lo, std::int64_t hi, std::int64_t mode, const LogTerm& log_term, const Ratio& ratio) {
  if (hi >= 0 && lo > hi) return Mp(0.0);
  std::int64_t m = mode < lo ? lo : mode;
  if (hi >= 0 && m > hi) m = hi;
  Mp lead = log_term(m);
  mpfr_exp(lead.get(), lead.get(), MPFR_RNDN);
  Mp sum = lead;
  Mp t = lead;
  for (std::int64_t i = m; hi < 0 || i < hi; ++i) {
    t = mul(t, ratio(i));
    sum = add(sum, t);
    if (mpfr_zero_p(t.get()) || mpfr_get_exp(t.get()) < mpfr_get_exp(sum.get()) - 600) break;
  }
  t = lead;
  for (std::int64_t i = m; i > lo; --i) {
    t = div(t, ratio(i - 1));
    sum = add(sum, t);
    if (mpfr_zero_p(t.get()) || mpfr_get_exp(t.get()) < mpfr_get_exp(sum.get()) - 600) break;
  }
  return sum;
}

Mp lgamma_of(std::int64_t k) {
  Mp v = from_int(k);
  mpfr_lngamma(v.get(), v.get(), MPFR_RNDN);
  return v;
}
Mp log_of(const Mp& x) {
  Mp v;
  mpfr_log(v.get(), x.get(), MPFR_RNDN);
  return v;
}

// P(lo <= X <= hi) for X ~ B(n, p), 0 < p < 1 (hi = -1: up to n).
Mp binomial(double p, std::int64_t n, std::int64_t lo, std::int64_t hi) {
  if (lo < 0) lo = 0;
  if (hi < 0 || hi > n) hi = n;
  if (lo == 0 && hi == n) return Mp(1.0);
  const Mp lp = log_of(Mp(p)), lq = log_of(sub(Mp(1.0), Mp(p)));
  const Mp odds = div(Mp(p), sub(Mp(1.0), Mp(p)));
  const auto mode = static_cast<std::int64_t>(static_cast<double>(n + 1) * p);
  return sum_terms(
      lo, hi, mode,
      [&](std::int64_t i) {
        Mp v = sub(sub(lgamma_of(n + 1), lgamma_of(i + 1)), lgamma_of(n - i + 1));
        return add(v, add(mul(from_int(i), lp), mul(from_int(n - i), lq)));
      },
      [&](std::int64_t i) { return mul(odds, div(from_int(n - i), from_int(i + 1))); });
}

// P(lo <= Y <= hi) for Y ~ Po(np), np > 0 (hi = -1: no end).
Mp poisson(double p, std::int64_t n, std::int64_t lo, std::int64_t hi) {
  if (lo < 0) lo = 0;
  if (lo == 0 && hi < 0) return Mp(1.0);
  const Mp lambda = mul(from_int(n), Mp(p));
  const Mp log_lambda = log_of(lambda);
  return sum_terms(
      lo, hi, static_cast<std::int64_t>(mpfr_get_d(lambda.get(), MPFR_RNDD)),
      [&](std::int64_t i) { return sub(sub(mul(from_int(i), log_lambda), lambda), lgamma_of(i + 1)); },
      [&](std::int64_t i) { return div(lambda, from_int(i + 1)); });
}

struct Reference {
  Mp exact, normal, normal_cc, poisson;
};

// The reference values of a tail of r, straight from the textbook's
// definitions (not through the library's events).
Reference reference(double p, std::int64_t n, std::int64_t r, Tail tail) {
  Reference ref;
  const std::int64_t t2 = 2 * r;
  const Mp z = z_of(p, n, t2), z_minus = z_of(p, n, t2 - 1), z_plus = z_of(p, n, t2 + 1);
  auto neg = [](const Mp& x) { Mp m; mpfr_neg(m.get(), x.get(), MPFR_RNDN); return m; };
  switch (tail) {
    case Tail::kEqual:
      ref.exact = r < 0 || r > n ? Mp(0.0) : binomial(p, n, r, r);
      ref.normal = Mp(0.0);
      ref.normal_cc = sub(upper(z_minus), upper(z_plus));
      ref.poisson = r < 0 ? Mp(0.0) : poisson(p, n, r, r);
      break;
    case Tail::kBelow:
      ref.exact = r <= 0 ? Mp(0.0) : binomial(p, n, 0, r - 1);
      ref.normal = upper(neg(z));
      ref.normal_cc = upper(neg(z_minus));
      ref.poisson = r <= 0 ? Mp(0.0) : poisson(p, n, 0, r - 1);
      break;
    case Tail::kAtMost:
      ref.exact = r < 0 ? Mp(0.0) : binomial(p, n, 0, r);
      ref.normal = upper(neg(z));
      ref.normal_cc = upper(neg(z_plus));
      ref.poisson = r < 0 ? Mp(0.0) : poisson(p, n, 0, r);
      break;
    case Tail::kAtLeast:
      ref.exact = r > n ? Mp(0.0) : binomial(p, n, r, -1);
      ref.normal = upper(z);
      ref.normal_cc = upper(z_minus);
      ref.poisson = poisson(p, n, r, -1);
      break;
    case Tail::kAbove:
      ref.exact = r >= n ? Mp(0.0) : binomial(p, n, r + 1, -1);
      ref.normal = upper(z);
      ref.normal_cc = upper(z_plus);
      ref.poisson = poisson(p, n, r + 1, -1);
      break;
  }
  return ref;
}

void expect_approximation(const analysis::Approximation& a, const Mp& approx, const Mp& exact, int digits,
                          const std::string& what) {
  ASSERT_TRUE(a.available) << what;
  EXPECT_EQ(format(a.value), machine(approx, digits)) << what;
  const Mp difference = sub(approx, exact);
  EXPECT_EQ(format(a.absolute_error), machine(difference, digits)) << what << " absolute error";
  EXPECT_EQ(a.has_relative, !mpfr_zero_p(exact.get())) << what;
  if (a.has_relative) {
    EXPECT_EQ(format(a.relative_error), machine(div(difference, exact), digits)) << what << " relative error";
  }
}

struct Case {
  double p;
  std::int32_t n;
  std::int64_t r;
  Tail tail;
};

const char* tail_name(Tail t) {
  switch (t) {
    case Tail::kEqual: return "=";
    case Tail::kBelow: return "<";
    case Tail::kAtMost: return "<=";
    case Tail::kAtLeast: return ">=";
    case Tail::kAbove: break;
  }
  return ">";
}

// Near the mean and in the tails, small and large n, p near 0 and 1, r
// outside 0..n, and n = 2^31 - 1.
const Case kCases[] = {
    {0.5, 100, 60, Tail::kAtLeast},
    {0.5, 100, 60, Tail::kEqual},
    {0.5, 100, 45, Tail::kBelow},
    {0.3, 20, 3, Tail::kAtMost},
    {0.3, 20, 9, Tail::kAbove},
    {1.0 / 6, 180, 42, Tail::kAtLeast},
    {0.01, 1000, 4, Tail::kAtMost},
    {0.01, 1000, 25, Tail::kAtLeast},
    {0.999, 500, 497, Tail::kEqual},
    {0.2, 10, -3, Tail::kAtLeast},
    {0.2, 10, 14, Tail::kAbove},
    {0.2, 10, 14, Tail::kEqual},
    {0.5, 40000, 21500, Tail::kAtLeast},  // z = 15: the continued fraction
    {1e-12, 1000, 1, Tail::kAtLeast},     // z near 31623: Q about exp(-5e8)
    {0.5, kMaxN, 1073741823 + 50000, Tail::kAtLeast},
    {0.3, kMaxN, 644245094, Tail::kEqual},
    {1e-6, kMaxN, 2000, Tail::kBelow},
};

TEST(Approximation, AgainstMpfrAtOneTenAndThirtyDigits) {
  for (const Case& c : kCases) {
    const Reference ref = reference(c.p, c.n, c.r, c.tail);
    for (int digits : {1, 10, 30}) {
      const std::string what = "p=" + std::to_string(c.p) + " n=" + std::to_string(c.n) +
                               " r=" + std::to_string(c.r) + " " + tail_name(c.tail) +
                               " D=" + std::to_string(digits);
      const analysis::Approximations a = analysis::approximate_tail(c.p, c.n, c.r, c.tail, digits);
      EXPECT_TRUE(a.settled) << what;
      EXPECT_EQ(format(a.exact), machine(ref.exact, digits)) << what;
      EXPECT_TRUE(a.normal_available) << what;
      if (c.tail == Tail::kEqual) {
        EXPECT_EQ(format(a.normal.value), "0") << what;  // no density
      } else {
        expect_approximation(a.normal, ref.normal, ref.exact, digits, what + " normal");
      }
      expect_approximation(a.normal_corrected, ref.normal_cc, ref.exact, digits, what + " normal-cc");
      expect_approximation(a.poisson, ref.poisson, ref.exact, digits, what + " poisson");
    }
  }
}

TEST(Approximation, RangeAgainstMpfr) {
  struct R {
    double p;
    std::int32_t n;
    std::int64_t a, b;
  };
  for (const R& c : {R{0.5, 100, 45, 55}, R{0.25, 400, 120, 130}, R{0.5, kMaxN, 1073741823 - 30000, 1073741823 + 10}}) {
    const Mp exact = binomial(c.p, c.n, c.a, c.b);
    const Mp normal = sub(upper(z_of(c.p, c.n, 2 * c.a)), upper(z_of(c.p, c.n, 2 * c.b)));
    const Mp normal_cc = sub(upper(z_of(c.p, c.n, 2 * c.a - 1)), upper(z_of(c.p, c.n, 2 * c.b + 1)));
    const Mp po = poisson(c.p, c.n, c.a, c.b);
    for (int digits : {1, 10, 30}) {
      const std::string what = "range " + std::to_string(c.a) + ".." + std::to_string(c.b) + " D=" + std::to_string(digits);
      const analysis::Approximations a = analysis::approximate_range(c.p, c.n, c.a, c.b, digits);
      EXPECT_EQ(format(a.exact), machine(exact, digits)) << what;
      expect_approximation(a.normal, normal, exact, digits, what + " normal");
      expect_approximation(a.normal_corrected, normal_cc, exact, digits, what + " normal-cc");
      expect_approximation(a.poisson, po, exact, digits, what + " poisson");
    }
  }
  // An empty range is 0 in every approximation, as it is exactly.
  const analysis::Approximations empty = analysis::approximate_range(0.5, 100, 60, 59, 10);
  EXPECT_EQ(format(empty.normal_corrected.value), "0");
  EXPECT_EQ(format(empty.poisson.value), "0");
  EXPECT_FALSE(empty.poisson.has_relative);
}

// P(Z >= z) over the series (z <= 10), the continued fraction beyond and
// negative z, at 30 digits: r = 20000 + k in B(40000, 1/2) has z = k / 100.
TEST(Approximation, NormalTailAcrossZAgainstMpfr) {
  for (std::int64_t k : {-2000, -1001, -1000, -150, -1, 1, 37, 196, 999, 1000, 1001, 1250, 5000, 20000}) {
    const std::int64_t r = 20000 + k;
    const Mp ref = upper(z_of(0.5, 40000, 2 * r));
    const analysis::Approximations a = analysis::approximate_tail(0.5, 40000, r, Tail::kAtLeast, 30);
    EXPECT_EQ(format(a.normal.value), machine(ref, 30)) << "k=" << k;
  }
}

// u(z) = P(0 <= Z <= z) to four decimals for every row of the printed
// table, z = 0.00 ... 3.99, computed from MPFR's erf; the steps of P(X >= r)
// in B(40000, 1/2) at r = 20000 + k read z = k / 100.
TEST(Approximation, TableOfTheStandardNormalToFourDecimals) {
  for (std::int64_t k = 0; k < 400; ++k) {
    Mp z = from_int(k);
    mpfr_div_ui(z.get(), z.get(), 100, MPFR_RNDN);
    Mp half = sub(Mp(0.5), upper(z));
    mpfr_mul_ui(half.get(), half.get(), 10000, MPFR_RNDN);
    mpfr_rint(half.get(), half.get(), MPFR_RNDN);
    const long units = mpfr_get_si(half.get(), MPFR_RNDN);
    char expected[16];
    std::snprintf(expected, sizeof expected, "0.%04ld", units);
    char z_text[16];
    std::snprintf(z_text, sizeof z_text, "%ld.%02ld", static_cast<long>(k / 100), static_cast<long>(k % 100));
    const analysis::Approximations a = analysis::approximate_tail(0.5, 40000, 20000 + k, Tail::kAtLeast, 4);
    ASSERT_EQ(a.steps.low.z_table, z_text);
    EXPECT_EQ(a.steps.low.u, expected) << "z=" << z_text;
  }
  // Past the table's last row the table value is 0.5000.
  const analysis::Approximations far = analysis::approximate_tail(0.5, 40000, 20400, Tail::kAtLeast, 4);
  EXPECT_EQ(far.steps.low.z_table, "4.00");
  EXPECT_EQ(far.steps.low.u, "0.5000");
  EXPECT_EQ(far.steps.answer, "0.0000");
}

// z exactly halfway between two hundredths rounds away from 0, as a student
// rounds: with the correction, x = 20199.5 gives z = 1.995.
TEST(Approximation, TableZRoundsHalvesAwayFromZero) {
  const analysis::Approximations up = analysis::approximate_tail(0.5, 40000, 20200, Tail::kAtLeast, 10);
  EXPECT_EQ(up.steps_corrected.low.x, "20199.5");
  EXPECT_EQ(format(up.steps_corrected.low.z), "1.995000000e+00");
  EXPECT_EQ(up.steps_corrected.low.z_table, "2.00");
  const analysis::Approximations down = analysis::approximate_tail(0.5, 40000, 19800, Tail::kAtMost, 10);
  EXPECT_EQ(down.steps_corrected.low.x, "19800.5");
  EXPECT_EQ(down.steps_corrected.low.z_table, "-2.00");
  EXPECT_EQ(format(down.steps_corrected.low.z), "-1.995000000e+00");
}

TEST(Approximation, CoinTossedHundredTimes) {
  const analysis::Approximations a = analysis::approximate_tail(0.5, 100, 60, Tail::kAtLeast, 10);
  EXPECT_EQ(a.steps.low.x, "60");
  EXPECT_EQ(format(a.steps.low.z), "2.000000000e+00");
  EXPECT_EQ(a.steps.low.z_table, "2.00");
  EXPECT_EQ(a.steps.event, "P(Z>=2.00)");
  EXPECT_EQ(a.steps.low.u, "0.4772");
  EXPECT_EQ(a.steps.working, "0.5-0.4772");
  EXPECT_EQ(a.steps.answer, "0.0228");
  EXPECT_EQ(a.steps_corrected.low.x, "59.5");
  EXPECT_EQ(a.steps_corrected.low.z_table, "1.90");
  EXPECT_EQ(a.steps_corrected.low.u, "0.4713");
  EXPECT_EQ(a.steps_corrected.answer, "0.0287");
  EXPECT_TRUE(a.rule.holds);
  // A range across the mean adds the two table values.
  const analysis::Approximations r = analysis::approximate_range(0.5, 100, 45, 55, 10);
  EXPECT_EQ(r.steps_corrected.event, "P(-1.10<=Z<=1.10)");
  EXPECT_EQ(r.steps_corrected.working, "0.3643+0.3643");
  EXPECT_EQ(r.steps_corrected.answer, "0.7286");
}

TEST(Approximation, RuleOfThumbAtItsEdge) {
  // np = 5 exactly holds; just below does not; n(1 - p) counts too.
  EXPECT_TRUE(analysis::rule_of_thumb(0.5, 10, 4).holds);
  EXPECT_FALSE(analysis::rule_of_thumb(0.5, 9, 4).holds);
  EXPECT_FALSE(analysis::rule_of_thumb(0.99, 100, 4).holds);
  EXPECT_TRUE(analysis::rule_of_thumb(0.95, 100, 4).holds);  // n(1 - p) = 5.0000000000000044
  EXPECT_TRUE(analysis::rule_of_thumb(0.05, 100, 4).holds);  // np = 5.000000000000000277
  EXPECT_FALSE(analysis::rule_of_thumb(0.05, 99, 4).holds);
}

TEST(Approximation, RuleOfThumbSentenceNamesWhatFallsShort) {
  EXPECT_EQ(analysis::rule_of_thumb_sentence(analysis::rule_of_thumb(0.5, 100, 4)),
            "np = 50、n(1 − p) = 50 がどちらも 5 以上なので、正規近似の目安（np ≥ 5 かつ n(1 − p) ≥ 5）を満たします。");
  EXPECT_EQ(analysis::rule_of_thumb_sentence(analysis::rule_of_thumb(0.25, 8, 4)),
            "np = 2 が 5 より小さいので、正規近似の目安（np ≥ 5 かつ n(1 − p) ≥ 5）を満たしません。");
  EXPECT_EQ(analysis::rule_of_thumb_sentence(analysis::rule_of_thumb(0.5, 6, 4)),
            "np = 3、n(1 − p) = 3 がどちらも 5 より小さいので、正規近似の目安（np ≥ 5 かつ n(1 − p) ≥ 5）を満たしません。");
}

TEST(Approximation, NoNormalForVarianceZero) {
  for (double p : {0.0, 1.0}) {
    const analysis::Approximations a = analysis::approximate_tail(p, 50, 50, Tail::kAtMost, 10);
    EXPECT_FALSE(a.normal_available);
    EXPECT_FALSE(a.normal.available);
    EXPECT_FALSE(a.steps.available);
    EXPECT_TRUE(a.poisson.available);
    EXPECT_FALSE(analysis::z_test(p, 50, 25, 0.05, 10).available);
    EXPECT_FALSE(analysis::z_score(p, 50, 25, 10).available);
  }
  // p = 0: Po(0) is the exact distribution, so every error is exactly 0.
  const analysis::Approximations zero = analysis::approximate_tail(0.0, 50, 0, Tail::kEqual, 10);
  EXPECT_EQ(format(zero.exact), "1");
  EXPECT_EQ(format(zero.poisson.value), "1");
  EXPECT_EQ(format(zero.poisson.absolute_error), "0");
  EXPECT_EQ(format(zero.poisson.relative_error), "0");
  EXPECT_FALSE(analysis::approximate_tail(0.5, 0, 0, Tail::kEqual, 10).normal_available);
}

// np(1 - p) tiny: z beyond 2^21, the tail below 10^-9.5e11 and not
// evaluated; its error is the exact value itself.
TEST(Approximation, TinyVarianceFarTail) {
  const analysis::Approximations a = analysis::approximate_tail(1e-300, 10, 5, Tail::kAtLeast, 10);
  EXPECT_TRUE(a.normal.value.below);
  EXPECT_EQ(format(a.normal.value), "<1e-950000000000");
  const Mp exact = binomial(1e-300, 10, 5, -1);
  Mp minus_exact;
  mpfr_neg(minus_exact.get(), exact.get(), MPFR_RNDN);
  EXPECT_EQ(format(a.normal.absolute_error), machine(minus_exact, 10));
  EXPECT_EQ(format(a.normal.relative_error), "-1.000000000e+00");
  // The other side: P(X <= 5) is 1 less that tail.
  const analysis::Approximations b = analysis::approximate_tail(1e-300, 10, 5, Tail::kAtMost, 10);
  EXPECT_EQ(format(b.normal.value), "1.000000000e+00");
  // The uncorrected P(X = r) is 0: its relative error is -1 exactly.
  const analysis::Approximations c = analysis::approximate_tail(0.5, 10, 5, Tail::kEqual, 10);
  EXPECT_EQ(format(c.normal.relative_error), "-1");
}

// Values near 1: the error is exact_c - approx_c of the left-out outcomes,
// far below what 1 - tiny keeps in any fixed precision.
TEST(Approximation, ErrorsNearOneKeepTheirDigits) {
  auto neg = [](const Mp& x) { Mp m; mpfr_neg(m.get(), x.get(), MPFR_RNDN); return m; };
  for (int digits : {1, 10, 30}) {
    // Exactly 1 below r = 1000 > n: the errors are minus the tails beyond.
    const analysis::Approximations a = analysis::approximate_tail(0.5, 100, 1000, Tail::kBelow, digits);
    EXPECT_EQ(format(a.exact), "1");
    EXPECT_EQ(format(a.poisson.absolute_error), machine(neg(poisson(0.5, 100, 1000, -1)), digits));
    EXPECT_EQ(format(a.poisson.relative_error), machine(neg(poisson(0.5, 100, 1000, -1)), digits));
    EXPECT_EQ(format(a.normal.absolute_error), machine(neg(upper(z_of(0.5, 100, 2000))), digits));
    EXPECT_EQ(format(a.normal_corrected.absolute_error), machine(neg(upper(z_of(0.5, 100, 1999))), digits));
    // 1 - 2.52e-1498 below r = 5 for p = 1e-300: the normal's tail beyond is
    // below 10^-9.5e11, so its error is the exact tail P(X >= 5).
    const analysis::Approximations b = analysis::approximate_tail(1e-300, 10, 5, Tail::kBelow, digits);
    const Mp beyond = binomial(1e-300, 10, 5, -1);
    EXPECT_EQ(format(b.normal.absolute_error), machine(beyond, digits));
    EXPECT_EQ(format(b.normal.relative_error), machine(beyond, digits));
    EXPECT_EQ(format(b.poisson.absolute_error), machine(sub(beyond, poisson(1e-300, 10, 5, -1)), digits));
    EXPECT_TRUE(a.settled && b.settled);
  }
}

TEST(Approximation, OutcomesOutsideZeroToN) {
  // No exact probability beyond n: no relative error, the absolute error is
  // the approximation itself; the Poisson has mass there.
  const analysis::Approximations a = analysis::approximate_tail(0.2, 10, 14, Tail::kAtLeast, 10);
  EXPECT_EQ(format(a.exact), "0");
  EXPECT_FALSE(a.poisson.has_relative);
  EXPECT_EQ(format(a.poisson.absolute_error), format(a.poisson.value));
  EXPECT_NE(format(a.poisson.value), "0");
  // Far beyond any n, and at the ends of the 64-bit range: no crash, no hang.
  for (std::int64_t r : {std::int64_t{-9223372036854775807 - 1}, std::int64_t{9223372036854775807}}) {
    for (Tail t : {Tail::kEqual, Tail::kBelow, Tail::kAtMost, Tail::kAtLeast, Tail::kAbove}) {
      const analysis::Approximations x = analysis::approximate_tail(0.3, kMaxN, r, t, 30);
      EXPECT_TRUE(x.normal.available);
    }
  }
  const analysis::Approximations far = analysis::approximate_tail(0.3, 100, 9223372036854775807, Tail::kAtLeast, 10);
  EXPECT_TRUE(far.poisson.value.below);
  EXPECT_TRUE(far.normal.value.below);
}

TEST(ZTest, CoinNormalRejectsWhereTheExactTestDoesNot) {
  const analysis::ZTest z = analysis::z_test(0.5, 100, 60, 0.05, 4);
  ASSERT_TRUE(z.available);
  EXPECT_EQ(format(z.z), "2.000e+00");
  EXPECT_EQ(format(z.two_sided), machine(mul(Mp(2.0), upper(Mp(2.0))), 4));
  EXPECT_EQ(format(z.two_sided), "4.550e-02");
  EXPECT_TRUE(z.reject_two_sided);
  EXPECT_EQ(format(z.z_corrected), "1.900e+00");
  EXPECT_EQ(format(z.two_sided_corrected), machine(mul(Mp(2.0), upper(Mp(1.9))), 4));
  EXPECT_FALSE(z.reject_two_sided_corrected);
  EXPECT_EQ(format(z.greater_corrected), machine(upper(Mp(1.9)), 4));
  Mp below;
  mpfr_set_d(below.get(), -2.1, MPFR_RNDN);  // P(X <= 60) with the correction: Phi((60.5 - 50) / 5)
  EXPECT_EQ(format(z.less_corrected), machine(upper(below), 4));
  const analysis::BinomialTest exact = analysis::binomial_test(0.5, 100, 60, 4);
  EXPECT_EQ(format(exact.two_sided), "5.689e-02");
  const analysis::ExactComparison c = analysis::compare_with_exact(z, exact, 0.5, 100, 60, 0.05);
  EXPECT_FALSE(c.exact_rejects);
  EXPECT_TRUE(c.differs);
  EXPECT_FALSE(c.differs_corrected);
  EXPECT_EQ(analysis::comparison_sentence(z, exact, c, 0.5, 0.05),
            "ここでは正規分布の裾が二項分布より軽いため、有意水準 0.05 で連続修正なしの z 検定（p 値 0.04550）は"
            " p0 = 0.5 を棄却しますが、起こりうる整数の結果の確率だけを足す正確な二項検定（p 値 0.05689）は棄却しません。");
}

TEST(ZTest, DieAllAgree) {
  const analysis::ZTest z = analysis::z_test(1.0 / 6, 180, 42, 0.05, 4);
  EXPECT_EQ(format(z.z), "2.400e+00");
  const analysis::BinomialTest exact = analysis::binomial_test(1.0 / 6, 180, 42, 4);
  EXPECT_EQ(format(exact.two_sided), "2.099e-02");
  const analysis::ExactComparison c = analysis::compare_with_exact(z, exact, 1.0 / 6, 180, 42, 0.05);
  EXPECT_TRUE(c.exact_rejects);
  EXPECT_FALSE(c.differs);
  EXPECT_FALSE(c.differs_corrected);
  EXPECT_EQ(format(z.two_sided), machine(mul(Mp(2.0), upper(z_of(1.0 / 6, 180, 84))), 4));
  EXPECT_EQ(format(z.z_corrected), machine(z_of(1.0 / 6, 180, 83), 4));
}

// The exact test rejects where the corrected z-test does not: n = 20,
// r = 15 at alpha = 0.042 (exact 0.04139, corrected normal 0.04417).
TEST(ZTest, ExactRejectsWhereTheCorrectedZTestDoesNot) {
  const analysis::ZTest z = analysis::z_test(0.5, 20, 15, 0.042, 4);
  const analysis::BinomialTest exact = analysis::binomial_test(0.5, 20, 15, 4);
  const analysis::ExactComparison c = analysis::compare_with_exact(z, exact, 0.5, 20, 15, 0.042);
  EXPECT_EQ(format(exact.two_sided), "4.139e-02");
  EXPECT_EQ(format(z.two_sided_corrected), machine(mul(Mp(2.0), upper(z_of(0.5, 20, 29))), 4));
  EXPECT_TRUE(c.exact_rejects);
  EXPECT_FALSE(c.differs);
  EXPECT_TRUE(c.differs_corrected);
  EXPECT_EQ(analysis::comparison_sentence(z, exact, c, 0.5, 0.042),
            "ここでは連続修正した正規分布の裾が二項分布より重いため、有意水準 0.042 で連続修正ありの z 検定（p 値 "
            "0.04417）は p0 = 0.5 を棄却しませんが、起こりうる整数の結果の確率だけを足す正確な二項検定（p 値 "
            "0.04139）は棄却します。");
}

// At alpha exactly 1/2 the one-sided p-value 1/2 of z = 0 is rejected (at
// most alpha), decided exactly.
TEST(ZTest, PValueEqualToAlphaIsRejected) {
  const analysis::ZTest z = analysis::z_test(0.5, 10, 5, 0.5, 10);
  EXPECT_EQ(format(z.less), "5.000000000e-01");
  EXPECT_TRUE(z.reject_less);
  EXPECT_EQ(format(z.two_sided), "1");
  EXPECT_FALSE(z.reject_two_sided);
  EXPECT_EQ(format(z.z_corrected), "0");
  EXPECT_TRUE(z.settled);
}

TEST(ZTest, LargestNAgainstMpfr) {
  const std::int64_t r = 1073741823 + 60000;
  const analysis::ZTest z = analysis::z_test(0.5, kMaxN, r, 0.05, 30);
  EXPECT_EQ(format(z.z), machine(z_of(0.5, kMaxN, 2 * r), 30));
  EXPECT_EQ(format(z.greater), machine(upper(z_of(0.5, kMaxN, 2 * r)), 30));
  EXPECT_EQ(format(z.greater_corrected), machine(upper(z_of(0.5, kMaxN, 2 * r - 1)), 30));
}

TEST(Margin, ThreePercentAtNinetyFivePercent) {
  const analysis::MarginSize m = analysis::margin_size(0.03, 0.95, 0.5, 10);
  ASSERT_TRUE(m.valid);
  EXPECT_EQ(m.n, 1068);  // (1.959963985 / 0.03)^2 / 4 = 1067.07
  EXPECT_EQ(m.n_textbook, 1068);  // (1.96 / 0.03)^2 / 4 = 1067.11
  EXPECT_EQ(format(m.z), "1.959963985e+00");
  EXPECT_TRUE(m.settled);
  // Where 1.96 and the exact z part: e = 0.0001 gives 96036470.5 exactly
  // and 96039999.99999999 with 1.96 (0.0001 is a little above 1/10000).
  const analysis::MarginSize fine = analysis::margin_size(0.0001, 0.95, 0.5, 10);
  EXPECT_EQ(fine.n, 96036471);
  EXPECT_EQ(fine.n_textbook, 96040000);
  // A planned p: 0.1 * 0.9 = 0.09 of the 0.25.
  EXPECT_EQ(analysis::margin_size(0.03, 0.95, 0.1, 10).n, 385);  // 384.15
}

TEST(Margin, InvalidAndTooLarge) {
  for (double e : {0.0, -0.1, 1.0, 1.5}) EXPECT_FALSE(analysis::margin_size(e, 0.95, 0.5, 10).valid) << e;
  for (double l : {0.0, 1.0}) EXPECT_FALSE(analysis::margin_size(0.03, l, 0.5, 10).valid) << l;
  for (double p : {0.0, 1.0}) EXPECT_FALSE(analysis::margin_size(0.03, 0.95, p, 10).valid) << p;
  // 2.5758^2 / 4 / 1e-10 is far beyond 2^31 - 1.
  const analysis::MarginSize big = analysis::margin_size(1e-5, 0.99, 0.5, 10);
  EXPECT_TRUE(big.too_large);
  EXPECT_TRUE(big.too_large_textbook);
  // L at its limits: the nearest doubles to 0 and 1.
  const analysis::MarginSize low = analysis::margin_size(0.5, 5e-324, 0.5, 10);
  EXPECT_TRUE(low.valid);
  EXPECT_EQ(low.n, 1);
  const analysis::MarginSize high = analysis::margin_size(0.999, 1 - 0x1p-53, 0.5, 10);
  EXPECT_TRUE(high.valid);
  EXPECT_FALSE(high.too_large);
  EXPECT_EQ(high.n, 18);  // z = 8.2924: (z / 0.999)^2 / 4 = 17.23
}

// The coverage of an interval given by its ends, in double precision from
// the textbook formulas: the sum of P(X = r) over the r whose interval
// holds p.
double coverage(std::int32_t n, double p, const std::function<std::pair<double, double>(double)>& ends) {
  double total = 0;
  for (std::int32_t r = 0; r <= n; ++r) {
    const auto [low, high] = ends(r);
    if (!(low <= p && p <= high)) continue;
    if (p == 0.0 || p == 1.0) {
      total += (p == 0.0 ? r == 0 : r == n) ? 1.0 : 0.0;
      continue;
    }
    const double nn = n, rr = r;
    total += std::exp(std::lgamma(nn + 1) - std::lgamma(rr + 1) - std::lgamma(nn - rr + 1) + rr * std::log(p) +
                      (nn - rr) * std::log1p(-p));
  }
  return total;
}

TEST(Margin, CoverageOfTheIntervalsAtThatN) {
  const std::int32_t n = 1068;
  const double z = 1.959963984540054;
  const auto wald = [&](double r) {
    const double hat = r / n, h = z * std::sqrt(hat * (1 - hat) / n);
    return std::pair<double, double>(std::max(0.0, hat - h), std::min(1.0, hat + h));
  };
  const auto wilson = [&](double r) {
    const double centre = r + z * z / 2, half = z * std::sqrt(r * (n - r) / n + z * z / 4);
    return std::pair<double, double>((centre - half) / (n + z * z), (centre + half) / (n + z * z));
  };
  for (double p : {0.5, 0.01, 0.3}) {
    const analysis::MarginCoverage c = analysis::margin_coverage(n, 0.95, p);
    EXPECT_NEAR(c.wald_at_p, coverage(n, p, wald), 1e-9) << p;
    EXPECT_NEAR(c.wilson_at_p, coverage(n, p, wilson), 1e-9) << p;
    EXPECT_GE(c.clopper_pearson_at_p, 0.95) << p;  // Clopper-Pearson never falls below the level
  }
  // The smallest over the grid 0, 1/500, ..., 1 of the chart for n = 1068.
  double wald_min = 1, wilson_min = 1;
  for (int k = 0; k <= 500; ++k) {
    wald_min = std::min(wald_min, coverage(n, k / 500.0, wald));
    wilson_min = std::min(wilson_min, coverage(n, k / 500.0, wilson));
  }
  const analysis::MarginCoverage c = analysis::margin_coverage(n, 0.95, 0.5);
  EXPECT_NEAR(c.wald_min, wald_min, 1e-9);
  EXPECT_NEAR(c.wilson_min, wilson_min, 1e-9);
  EXPECT_GE(c.clopper_pearson_min, 0.95);
  EXPECT_LT(c.clopper_pearson_min, 1.0);
}

}  // namespace
