#include "fast_terms.h"

#include <atomic>
#include <cfloat>
#include <cmath>

#include "bits.h"
#include "double_double.h"
#include "round15.h"

namespace tolmav::fast {
namespace {

using dd::DD;
__extension__ typedef unsigned __int128 u128;

struct Counters {
  std::atomic<std::uint64_t> terms{0}, difference3{0}, sum3{0}, add{0}, exp{0}, round15{0};
};

Counters& counters() {
  static Counters c;
  return c;
}

void note(std::atomic<std::uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

constexpr std::uint64_t kFractionBits = (std::uint64_t{1} << 52) - 1;

std::uint64_t bits_of(double x) { return bit_cast<std::uint64_t>(x); }
double from_bits(std::uint64_t b) { return bit_cast<double>(b); }

// The exact product of two doubles, as a policy of the functions that need
// one: dd::two_prod (Dekker's product, or the fused multiply-add where the
// whole build targets one), and on x86-64 builds for the baseline processor
// the fused multiply-add in the copy of the batch compiled for processors
// that have it, chosen at run time (terms). Both give the same exact error
// term, so the same bits.
struct PlainProducts {
  static DD two_prod(double a, double b) { return dd::two_prod(a, b); }
};
#if defined(__x86_64__) && !defined(__FMA__) && (defined(__GNUC__) || defined(__clang__))
#define TOLMAV_FUSED_BATCH 1
struct FusedProducts {
  [[gnu::always_inline]] static DD two_prod(double a, double b) {
    const double p = a * b;
    return {p, __builtin_fma(a, b, -p)};
  }
};
#else
#define TOLMAV_FUSED_BATCH 0
#endif

// dd::mul with the product of Products: the same operations in the same
// order.
template <class Products>
DD mul(DD a, double b) {
  const DD p = Products::two_prod(a.hi, b);
  return dd::fast_two_sum(p.hi, p.lo + a.lo * b);
}
template <class Products>
DD mul(DD a, DD b) {
  const DD p = Products::two_prod(a.hi, b.hi);
  return dd::fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// v * 2^k: exact whenever the result is a normal double.
double scale2(double v, int k) {
  if (k >= -1022 && k <= 1023) return v * from_bits(static_cast<std::uint64_t>(k + 1023) << 52);
  return std::ldexp(v, k);
}

// Half the gap between a positive normal double a and the double below it:
// the smaller of its two half-gaps.
double half_gap_below(double a) { return (a - from_bits(bits_of(a) - 1)) * 0.5; }

// For h = fl(h + l) with 2^-900 <= |h| < 2^900: the tail t, a multiple of
// the 64-bit unit, such that h + t is h + l rounded to 64 significant bits
// (nearest, ties to even). The unit is 2^-11 of h's last place, half that
// when |h| is a power of two and l takes the value below it. h is a whole
// multiple of 2^11 units, an even count, so the parity of the 64-bit
// significand is that of t / unit, and rounding l / unit (at most 2^10, a
// power-of-two scaling, exact) to the nearest even integer by adding and
// removing 1.5 * 2^52 is the rounding to 64 bits.
bool round64_tail(double h, double l, double& tail) {
  const double a = std::fabs(h);
  if (!(a >= 0x1p-900 && a < 0x1p900)) return false;
  double unit = (from_bits(bits_of(a) + 1) - a) * 0x1p-11;
  const bool below = l != 0.0 && ((l < 0.0) != (h < 0.0));
  if ((bits_of(a) & kFractionBits) == 0 && below) unit *= 0.5;
  // unit is a power of two from 2^-964 to 2^837: its reciprocal, formed from
  // its bits, is exact, and so is the product (the same as the quotient).
  const double inverse = from_bits((std::uint64_t{2046} << 52) - bits_of(unit));
  const double q = l * inverse;
  const double rounded = (q + 0x1.8p52) - 0x1.8p52;
  tail = rounded * unit;
  return true;
}

// The double nearest round64(h + l), for an exact h + l with h = fl(h + l):
// h itself when l is 0, or when h + l has at most 64 significant bits (the
// 64-bit rounding leaves it and h is its nearest double, ties to even), or
// when the 64-bit rounding stays inside h's half-gaps. False when it
// reaches a midpoint between doubles (or h is out of round64_tail's range).
//
// The 64-bit rounding moves l by at most half a 64-bit unit, which is at most
// 2^-10 of h's smaller half-gap (2^-11 of h's last place, and that place is
// at most twice the gap below): when |l| is below the half-gap less that,
// h is the answer without the rounding itself.
bool settle(double h, double l, double& out) {
  if (l != 0.0) {
    const double a = std::fabs(h);
    if (!(a >= 0x1p-900 && a < 0x1p900)) return false;
    const double half_gap = half_gap_below(a);
    if (!(std::fabs(l) < half_gap * 0x1.ff8p-1)) {  // 1 - 2^-10, exact on a power of two
      double t = 0.0;
      if (!round64_tail(h, l, t)) return false;
      if (t != l && !(std::fabs(t) < half_gap)) return false;
    }
  }
  out = h;
  return true;
}

// 10^k for |k| <= 350 as a double-double fraction in [1, 2) and a power of
// two, so that no part is ever subnormal. Built by multiplying (dividing) by
// ten 350 times, each step within 2^-103 of the exact product (quotient):
// every entry is within 2^-93 of 10^k, relative.
class TenPowers {
 public:
  static constexpr int kLimit = 350;
  struct Power {
    DD fraction;
    int exponent;
  };
  TenPowers() {
    table_[kLimit] = {{1.0, 0.0}, 0};
    DD f{1.0, 0.0};
    int e = 0;
    for (int k = 1; k <= kLimit; ++k) {
      f = dd::mul(f, 10.0);
      while (f.hi >= 2.0) {
        f = {f.hi * 0.5, f.lo * 0.5};
        ++e;
      }
      table_[kLimit + k] = {f, e};
    }
    f = {1.0, 0.0};
    e = 0;
    for (int k = 1; k <= kLimit; ++k) {
      f = divide_by_ten(f);
      while (f.hi < 1.0) {
        f = {f.hi * 2.0, f.lo * 2.0};
        --e;
      }
      table_[kLimit - k] = {f, e};
    }
    for (int k = -kLimit; k <= kLimit; ++k) {
      const Power& t = table_[kLimit + k];
      near_[kLimit + k] = (k >= -307 && k <= 307) ? scale2(t.fraction.hi, t.exponent) : 0.0;
    }
  }
  const Power& operator()(int k) const { return table_[kLimit + k]; }
  // 10^k rounded to a double (within a unit of the nearest), for
  // |k| <= 307.
  double near(int k) const { return near_[kLimit + k]; }

 private:
  // a / 10: the first quotient's remainder is formed exactly (Dekker's
  // product, Sterbenz's subtraction) and divided again.
  static DD divide_by_ten(DD a) {
    const double q1 = a.hi / 10.0;
    const DD p = dd::two_prod(q1, 10.0);
    const double rest = ((a.hi - p.hi) - p.lo) + a.lo;
    return dd::fast_two_sum(q1, rest / 10.0);
  }
  Power table_[2 * kLimit + 1];
  double near_[2 * kLimit + 1];
};

const TenPowers& ten_powers() {
  static const TenPowers powers;
  return powers;
}

constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// x = mantissa * 2^exponent times 10^k as a double-double, for mantissa in
// [1, 2) and a result from 10^15 to 10^17: exact for 0 <= k <= 22 (10^k is
// a double, Dekker's product), else within 2^-92 of it, relative.
DD scaled_by_ten(const TenPowers& tens, double x, double mantissa, int exponent, int k) {
  if (k >= 0 && k <= 22) return dd::two_prod(x, kExactTens[k]);
  const TenPowers::Power& t = tens(k);
  const DD p = dd::mul(t.fraction, mantissa);
  const int s = exponent + t.exponent;
  return {scale2(p.hi, s), scale2(p.lo, s)};
}

}  // namespace

ExactCounts exact_counts() {
  const Counters& c = counters();
  ExactCounts out;
  out.terms = c.terms.load();
  out.difference3 = c.difference3.load();
  out.sum3 = c.sum3.load();
  out.add = c.add.load();
  out.exp = c.exp.load();
  out.round15 = c.round15.load();
  return out;
}

void reset_exact_counts() {
  Counters& c = counters();
  for (auto* counter : {&c.terms, &c.difference3, &c.sum3, &c.add, &c.exp, &c.round15}) counter->store(0);
}

void count_terms(std::uint64_t count) { counters().terms.fetch_add(count, std::memory_order_relaxed); }

// ---- round15 ---------------------------------------------------------------

namespace {

// The fifteen-digit value of a (sign from a) given its sixteen digits
// (nearest, ties broken by printing) and the decimal exponent e of the
// leading one: half up on the sixteenth digit, then the fifteen digits read
// back as the nearest double to m * 10^(e - 14). False when that readback
// cannot be decided cheaply or leaves the normal range.
template <class Products = PlainProducts>
[[gnu::always_inline]] inline bool read_back_15(std::uint64_t digits16, int e, double a, double& out) {
  if (digits16 == 10'000'000'000'000'000u) {
    digits16 = 1'000'000'000'000'000u;
    ++e;
  }
  if (digits16 < 1'000'000'000'000'000u || digits16 >= 10'000'000'000'000'000u) return false;
  const std::uint64_t digits15 = digits16 / 10 + (digits16 % 10 >= 5 ? 1 : 0);
  const int scale = e - 14;
  const double m = static_cast<double>(digits15);  // below 2^50: exact
  double result = 0.0;
  if (scale >= 0 && scale <= 22) {
    result = m * kExactTens[scale];  // both exact, one rounding
  } else if (scale < 0 && scale >= -22) {
    result = m / kExactTens[-scale];
  } else {
    // z within 2^-92 of m * 10^scale / 2^exponent (relative): its nearest
    // double is z.hi when z.lo and that error leave it inside z.hi's half-gaps.
    const TenPowers::Power& t = ten_powers()(scale);
    const DD z = mul<Products>(t.fraction, m);
    if (!(std::fabs(z.lo) + z.hi * 0x1p-88 < half_gap_below(z.hi))) return false;
    result = scale2(z.hi, t.exponent);
    if (!(result >= 0x1p-1022 && result <= DBL_MAX)) return false;
  }
  out = (a >= 0.0) ? result : 0.0 - result;
  return true;
}

// 5^k for k = 0 .. kFivePowerLimit, each as the floor of its leading 125
// bits. Built by multiplying by five and dropping the bits past the 125th:
// with T_k the exact value on the same scale, T_(k+1) - F_(k+1) is below
// 5 / 2^s (T_k - F_k) + 1 for the shift s of that step, and the factors
// 5 / 2^s multiply to T_j / T_i < 2 over any run of steps, so T_k - F_k stays
// below 2 (k + 1) <= 682 < 2^10. Exact up to 5^53.
class FivePowers {
 public:
  constexpr FivePowers() {
    u128 f = u128{1} << 124;
    int exponent = -124;
    for (int k = 0; k <= kFivePowerLimit; ++k) {
      table_[k] = {f, exponent};
      f *= 5;  // below 2^127.33
      while (f >> 125 != 0) {
        f >>= 1;
        ++exponent;
      }
    }
  }
  struct Entry {
    u128 significand;  // in [2^124, 2^125)
    int exponent;
  };
  constexpr const Entry& operator()(int k) const { return table_[k]; }

 private:
  Entry table_[kFivePowerLimit + 1]{};
};

// Built by the compiler: no guard on each use.
constexpr FivePowers kFivePowers{};

// 5^k for k = 0 .. 27, exactly (below 2^63).
constexpr std::uint64_t kSmallFivePowers[28] = {
    1,
    5,
    25,
    125,
    625,
    3125,
    15625,
    78125,
    390625,
    1953125,
    9765625,
    48828125,
    244140625,
    1220703125,
    6103515625,
    30517578125,
    152587890625,
    762939453125,
    3814697265625,
    19073486328125,
    95367431640625,
    476837158203125,
    2384185791015625,
    11920928955078125,
    59604644775390625,
    298023223876953125,
    1490116119384765625,
    7450580596923828125};

}  // namespace

FivePower five_power(int k) {
  const auto& entry = kFivePowers(k);
  return {static_cast<std::uint64_t>(entry.significand >> 64), static_cast<std::uint64_t>(entry.significand),
          entry.exponent};
}

namespace {

// round15_by_integers_if_clear, inline in the stages of a batch. floor(log10
// x) is taken at once, as e = floor(log2_x log10 2) or one more where x
// reaches the double nearest 10^(e + 1); a power of ten misjudged by that
// rounding shows as x 10^(15 - e) outside [10^15, 10^16), left undecided.
template <class Products>
[[gnu::always_inline]] inline bool round15_by_integers(double a, double& out) {
  const double x = std::fabs(a);
  if (!(x >= 0x1p-1021 && x < 1e16)) return false;
  // x = significand * 2^(log2_x - 52) exactly.
  const std::uint64_t b = bits_of(x);
  const int log2_x = static_cast<int>(b >> 52) - 1023;
  const std::uint64_t significand = (b & kFractionBits) | (std::uint64_t{1} << 52);
  int e = (log2_x * 78913) >> 18;
  if (x >= ten_powers().near(e + 1)) ++e;
  const int k = 15 - e;
  if (k < 0 || k > kFivePowerLimit) return false;
  std::uint64_t whole = 0;
  bool up = false;        // the sixteenth digit rounds x 10^k up
  bool doubtful = false;  // or that cannot be told here
  const int s = 52 - log2_x - k;
  if (k <= 27 && s >= 1 && s <= 63) {
    // 5^k below 2^63: x 10^k = significand * 5^k / 2^s, the product exact
    // in 128 bits (below 2^116), and so the fraction and its comparison
    // with a half.
    const u128 product = static_cast<u128>(significand) * kSmallFivePowers[k];
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    whole = (high << (64 - s)) | (low >> s);  // below 10^17: no bit of product >> s lost
    const std::uint64_t rest = low & ((std::uint64_t{1} << s) - 1);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    up = rest > half;
    doubtful = rest == half;
  } else {
    // x 10^k = significand * 5^k * 2^(log2_x - 52 + k). With F the table's
    // 5^k (F 2^g <= 5^k < (F + 2^10) 2^g), P = significand * F is formed
    // exactly in 192 bits, and x 10^k 2^t lies in [P, P + 2^63) / 2^64 for
    // t = 52 - log2_x - k - g - 64: in [high, high + 2) for high = P >> 64.
    const FivePowers::Entry& f = kFivePowers(k);
    const u128 low_part = static_cast<u128>(significand) * static_cast<std::uint64_t>(f.significand);
    const u128 high_part = static_cast<u128>(significand) * static_cast<std::uint64_t>(f.significand >> 64);
    const u128 high = high_part + (low_part >> 64);  // below 2^115
    const int t = 52 - log2_x - k - f.exponent - 64;  // 55 .. 65 for x 10^k in [10^15, 10^17)
    if (t < 1 || t > 100) return false;
    // The fraction lies in [rest, rest + 2) units: below a half, or above it
    // (an exact half is a tie, left to the other paths).
    if (t < 64) {  // in 64-bit halves (the usual case, and cheaper)
      const auto high_word = static_cast<std::uint64_t>(high >> 64);
      const auto low_word = static_cast<std::uint64_t>(high);
      whole = (high_word << (64 - t)) | (low_word >> t);  // below 10^17: no bit lost
      const std::uint64_t rest = low_word & ((std::uint64_t{1} << t) - 1);
      const std::uint64_t half = std::uint64_t{1} << (t - 1);
      up = rest > half;
      doubtful = rest + 2 > half && rest <= half;
    } else {
      whole = static_cast<std::uint64_t>(high >> t);
      const u128 rest = high & ((u128{1} << t) - 1);
      const u128 half = u128{1} << (t - 1);
      up = rest > half;
      doubtful = rest + 2 > half && rest <= half;
    }
  }
  // One rarely taken branch for every doubt, and the sixteenth digit added
  // without one: which way it goes is as likely as not.
  if (doubtful | (whole - 1'000'000'000'000'000u >= 9'000'000'000'000'000u)) return false;
  return read_back_15<Products>(whole + static_cast<std::uint64_t>(up), e, a, out);
}

}  // namespace

bool round15_by_integers_if_clear(double a, double& out) { return round15_by_integers<PlainProducts>(a, out); }

bool round15_if_clear(double a, double& out) {
  const double x = std::fabs(a);
  if (!(x >= 0x1p-1021 && x <= 1e300)) return false;
  // x = mantissa * 2^log2_x exactly, mantissa in [1, 2); floor(log10 x) is
  // e or e + 1.
  const TenPowers& tens = ten_powers();
  const std::uint64_t b = bits_of(x);
  const int log2_x = static_cast<int>(b >> 52) - 1023;
  const double mantissa = from_bits((b & kFractionBits) | (std::uint64_t{1023} << 52));
  // floor(log2_x log10 2) (Ryu's 78913 / 2^18, exact for |log2_x| < 1650),
  // then one more where x reaches the next power of ten; a power of ten
  // misjudged by its rounding shows as y out of [10^15, 10^16) below.
  int e = (log2_x * 78913) >> 18;
  if (x >= tens.near(e + 1)) ++e;
  DD y = scaled_by_ten(tens, x, mantissa, log2_x, 15 - e);
  if (y.hi >= 1e16) {
    ++e;
    y = scaled_by_ten(tens, x, mantissa, log2_x, 15 - e);
  }
  // y lies within 2^-35 of x * 10^(15 - e) (below 2^57, relative error
  // 2^-92), and whole + fraction within 2^-52 more of y. Its nearest integer
  // is the sixteen printed digits unless the fraction is near a half (an
  // exact half is a tie that printing breaks to even).
  auto whole = static_cast<std::uint64_t>(y.hi);  // y.hi >= 0: floor
  double fraction = (y.hi - static_cast<double>(whole)) + y.lo;
  if (fraction < 0.0) {
    --whole;
    fraction += 1.0;
  } else if (fraction >= 1.0) {
    ++whole;
    fraction -= 1.0;
  }
  if (std::fabs(fraction - 0.5) < 0x1p-30) return false;
  std::uint64_t digits16 = whole + (fraction > 0.5 ? 1 : 0);
  return read_back_15(digits16, e, a, out);
}

double round15(double x) {
  if (x == 0.0) return 0.0;
  double out = 0.0;
  if (round15_by_integers<PlainProducts>(x, out) || round15_if_clear(x, out)) return out;
  note(counters().round15);
  return tolmav::round15(x);
}

// ---- Additions -------------------------------------------------------------

bool sum3_if_clear(double s1, double s2, double s3, double& out) {
  if (!(std::fabs(s1) < 0x1p900 && std::fabs(s2) < 0x1p900 && std::fabs(s3) < 0x1p900)) return false;
  // t = s1 + s2 rounded to 64 bits, exactly: v.hi + t1.
  const DD v = dd::two_sum(s1, s2);
  double t1 = 0.0;
  if (v.lo != 0.0 && !round64_tail(v.hi, v.lo, t1)) return false;
  // X = t + s3 = v.hi + t1 + s3 = z.hi + z.lo + w.lo exactly; x approximates
  // it within err (one rounding of z.lo + w.lo).
  const DD u = dd::two_sum(v.hi, s3);
  if (t1 == 0.0) return settle(u.hi, u.lo, out);  // X = u.hi + u.lo
  const DD w = dd::two_sum(u.lo, t1);
  const DD z = dd::two_sum(u.hi, w.hi);
  if (w.lo == 0.0) return settle(z.hi, z.lo, out);  // X = z.hi + z.lo
  const double c = z.lo + w.lo;
  const DD x = dd::two_sum(z.hi, c);
  const double err = std::fabs(c) * 0x1p-52;
  const double a = std::fabs(x.hi);
  if (!(a >= 0x1p-900)) return false;
  // round64(X) lies within half a 64-bit unit of X (at most 2^-64 |X|), so
  // within |x.lo| + that + err of x.hi: inside x.hi's half-gaps, it rounds
  // to x.hi.
  if (!(std::fabs(x.lo) + a * 0x1.0001p-64 + err < half_gap_below(a))) return false;
  out = x.hi;
  return true;
}

double difference3(double s1, double s2, double s3) {
  double out = 0.0;
  if (sum3_if_clear(s1, -s2, -s3, out)) return out;
  note(counters().difference3);
  return extended::difference3(s1, s2, s3);
}

__attribute__((flatten)) void difference3_batch(double s1, const double* s2, const double* s3, std::int64_t count,
                                               double* out) {
  for (std::int64_t k = 0; k < count; ++k) out[k] = difference3(s1, s2[k], s3[count - 1 - k]);
}

double sum3(double a, double b, double c) {
  double out = 0.0;
  if (sum3_if_clear(b, a, c, out)) return out;
  note(counters().sum3);
  return extended::sum3(a, b, c);
}

bool add_if_clear(double a, double b, double& out) {
  if (!(std::fabs(a) < 0x1p900 && std::fabs(b) < 0x1p900)) return false;
  const DD v = dd::two_sum(a, b);
  if (v.lo == 0.0) {  // a + b is a double: both roundings leave it (zeros too)
    out = v.hi;
    return true;
  }
  if (std::fabs(v.hi) < 0x1p-900) {
    // Both roundings are relative while the result is a normal double:
    // the sum scaled up by 2^600 rounds the same.
    if (!(std::fabs(a) < 0x1p300 && std::fabs(b) < 0x1p300)) return false;
    double scaled = 0.0;
    if (!add_if_clear(a * 0x1p600, b * 0x1p600, scaled)) return false;
    out = scaled * 0x1p-600;
    return std::fabs(out) >= 0x1p-1022;
  }
  return settle(v.hi, v.lo, out);
}

double add(double a, double b) {
  double out = 0.0;
  if (add_if_clear(a, b, out)) return out;
  note(counters().add);
  return extended::add(a, b);
}

// ---- The exponential -------------------------------------------------------

namespace {

// 2^(j/64), j = 0 .. 63, as double-doubles (the nearest double and the
// nearest double to the rest).
constexpr DD kTwoToJ64[64] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// ln 2 / 64 in three parts: the first of 36 significant bits, so that k
// times it is exact for |k| < 2^17; the parts sum to it within 2^-150.
constexpr double kLn2Step[3] = {0x1.62e42fefa0000p-7, 0x1.cf79abc9e3b3ap-46, -0x1.ff0342542fc33p-100};
constexpr double kStepsPerUnit = 0x1.71547652b82fep+6;  // 64 / ln 2, rounded
constexpr double kSixth = 0x1.5555555555555p-3;  // 1/6, rounded
// 1/4!, ..., 1/8!, rounded to double.
constexpr double kInverseFactorial[] = {0x1.5555555555555p-5, 0x1.1111111111111p-7, 0x1.6c16c16c16c17p-10,
                                        0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-16};

// The reduction of exp_dd: e^x = 2^m 2^(j/64) e^r, k = 64 m + j the
// integer nearest x 64/ln 2, with r within 2^-81 of t + t_lo and
// |r| <= ln 2/128 + 2^-40 < 2^-7.52 (see exp_dd).
struct Reduced {
  double t;
  double t_lo;
  int j;
  int m;
};

Reduced reduce(double x) {
  const double kd = (x * kStepsPerUnit + 0x1.8p52) - 0x1.8p52;
  const auto k = static_cast<std::int64_t>(kd);
  const int j = static_cast<int>(k & 63);
  const int m = static_cast<int>((k - j) / 64);
  const double a = x - kd * kLn2Step[0];
  const DD s = dd::two_sum(a, -(kd * kLn2Step[1]));
  return {s.hi, s.lo - kd * kLn2Step[2], j, m};
}

}  // namespace

ScaledDD exp_dd(double x) {
  // e^x = 2^m * 2^(j/64) * e^r, k = 64 m + j the integer nearest x 64/ln 2,
  // |r| <= ln 2/128 + 2^-40 < 2^-7.52.
  const double kd = (x * kStepsPerUnit + 0x1.8p52) - 0x1.8p52;
  const auto k = static_cast<std::int64_t>(kd);
  const int j = static_cast<int>(k & 63);
  const int m = static_cast<int>((k - j) / 64);
  // r = r.hi + r.lo within 2^-81: x - kd C1 is exact (C1 has 36 bits,
  // |kd| < 2^17, Sterbenz), kd C2 (below 2^-29) is rounded once (2^-82),
  // the subtraction is exact as a two-sum, kd C3 is below 2^-83.
  const double a = x - kd * kLn2Step[0];
  const DD s = dd::two_sum(a, -(kd * kLn2Step[1]));
  const double t = s.hi;
  const double r_lo = s.lo - kd * kLn2Step[2];
  // e^r - 1 = t + t^2 h(t) + r_lo (1 + t) + (below 2^-76), with
  // h(t) = 1/2 + t g(t), g(t) = 1/6 + t/24 + ... + t^5/8! in double: the
  // series cut after t^8/8! leaves 2^-85.9; g's roundings (2^-55) times
  // t^3 (2^-22.6) 2^-77.6; t g rounded (2^-63) times t^2 2^-78; r_lo t^2/2
  // 2^-77; the rest below 2^-100. 1/2 + t g is kept exactly (two-sum) and
  // t^2 h exactly but for 2^-104 of it. Together e^r within 2^-75.5, and
  // after the table's product (2^-104) e^x within 2^-75 of y, relative.
  const double* c = kInverseFactorial;
  const double g = kSixth + t * (c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4]))));
  const DD h = dd::fast_two_sum(0.5, t * g);
  const DD square = dd::two_prod(t, t);
  const DD sh = dd::two_prod(square.hi, h.hi);
  const double s_lo = sh.lo + (square.hi * h.lo + square.lo * h.hi);
  const DD p = dd::fast_two_sum(t, sh.hi);
  const DD expm1 = dd::fast_two_sum(p.hi, p.lo + (s_lo + (r_lo + r_lo * t)));
  const DD& power = kTwoToJ64[j];
  const DD y = dd::add(power, dd::mul(power, expm1));
  return {y.hi, y.lo, m};
}

namespace {

template <class Products>
[[gnu::always_inline]] inline ScaledDD exp_dd_short_with(double x) {
  const Reduced z = reduce(x);
  const double t = z.t;
  // e^r - 1 = t + t^2 h(t) + r_lo (1 + t) as in exp_dd, with t^2 h in plain
  // double: t g rounded (2^-63) and 1/2 + t g rounded (2^-54) times t^2
  // (below 2^-15.04) give below 2^-69; t^2 rounded (2^-68.04) times h
  // (below 0.51) 2^-69; the product t^2 h rounded (below 2^-16) 2^-70; its
  // sum with the r_lo part rounded (below 2^-16) 2^-70; exp_dd's own
  // 2^-75.5 besides. Together below 2^-67.4, and after the table's product
  // (2^-102) e^x within 2^-67 of y, relative.
  const double* c = kInverseFactorial;
  const double g = kSixth + t * (c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4]))));
  const double h = 0.5 + t * g;
  const double tail = (t * t) * h;
  const DD expm1 = dd::fast_two_sum(t, tail + (z.t_lo + z.t_lo * t));
  const DD& power = kTwoToJ64[z.j];
  const DD y = dd::add(power, mul<Products>(power, expm1));
  return {y.hi, y.lo, z.m};
}

template <class Products>
[[gnu::always_inline]] inline bool exp_if_clear_with(double x, double& out) {
  if (!(x >= -707.0 && x <= 709.0)) return false;
  const ScaledDD y = exp_dd_short_with<Products>(x);
  // The extended exponential lies within two 64-bit units (2^-62 relative)
  // of e^x, and e^x within 2^-67 of y: both inside y.hi's half-gaps when
  // this holds, so both round to y.hi.
  if (!(std::fabs(y.lo) + y.hi * (0x1.01p-62 + 0x1p-67) < half_gap_below(y.hi))) return false;
  const double result = scale2(y.hi, y.scale);
  if (!(result >= 0x1p-1022 && result <= DBL_MAX)) return false;
  out = result;
  return true;
}

}  // namespace

ScaledDD exp_dd_short(double x) { return exp_dd_short_with<PlainProducts>(x); }

bool exp_if_clear(double x, double& out) { return exp_if_clear_with<PlainProducts>(x, out); }

double exp(double x) {
  double out = 0.0;
  if (exp_if_clear(x, out)) return out;
  note(counters().exp);
  return extended::exp(x);
}

// ---- Products and the term -------------------------------------------------

double log_times(const extended::LogParts& log_x, std::int64_t y) {
  const bool negative = log_x.negative != (y < 0);
  if (log_x.significand == 0 || y == 0) return negative ? -0.0 : 0.0;
  const std::uint64_t magnitude = (y < 0) ? 0 - static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(y);
  const u128 product = static_cast<u128>(log_x.significand) * magnitude;
  // Round the exact product to 64 bits, nearest, ties to even, in 64-bit
  // halves: |y| <= 2^63, so the product is below 2^127 and the bits past the
  // 64 kept are 1 to 63 of the low half.
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  int shift = 0;
  std::uint64_t kept = low;
  if (high != 0) {
    shift = 64 - __builtin_clzll(high);
    kept = (high << (64 - shift)) | (low >> shift);
    const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Up or not as likely as not: added without a branch.
    kept += static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & kept & 1);
    if (kept == 0) {  // carried out of the 64 bits
      kept = std::uint64_t{1} << 63;
      ++shift;
    }
  }
  // The conversion of the 64-bit integer is the rounding to double (nearest,
  // ties to even); the power of two is exact (the result is a normal double:
  // |log x| >= 2^-56 for any double x != 1, and |y| < 2^40).
  const double magnitude_d = scale2(static_cast<double>(kept), log_x.exponent + shift);
  return negative ? -magnitude_d : magnitude_d;
}

double term(const TermBase& base, std::int64_t n, std::int64_t i, double log_comb, MessageSink& messages) {
  const double power_p = round15(log_times(base.log_p, i));
  const double power_q = round15(log_times(base.log_q, n - i));
  const double log_b = sum3(log_comb, power_p, power_q);
  if (log_b > 700.0) {
    return binomial_from_logcomb(base.exact, static_cast<double>(n), static_cast<double>(i), log_comb, messages);
  }
  if (log_b < -700.0) return 0.0;
  return round15(exp(log_b));
}

namespace {

template <class Products>
[[gnu::always_inline]] inline double round15_with(double x) {
  double out = 0.0;
  if (round15_by_integers<Products>(x, out)) return out;
  return round15(x);
}

template <class Products>
[[gnu::always_inline]] inline double exp_with(double x) {
  double out = 0.0;
  if (exp_if_clear_with<Products>(x, out)) return out;
  return exp(x);
}

template <class Products>
[[gnu::always_inline]] inline void terms_with(const TermBase& base, std::int64_t n, std::int64_t first,
                                              std::int64_t count, const double* log_comb, double* out, double* scratch,
                                              MessageSink& messages) {
  // Stage by stage over the whole batch, so that the processor overlaps the
  // independent terms of each stage instead of waiting on the long chain of
  // one term.
  for (std::int64_t k = 0; k < count; ++k) out[k] = log_times(base.log_p, first + k);
  for (std::int64_t k = 0; k < count; ++k) out[k] = round15_with<Products>(out[k]);
  for (std::int64_t k = 0; k < count; ++k) scratch[k] = log_times(base.log_q, n - first - k);
  for (std::int64_t k = 0; k < count; ++k) scratch[k] = round15_with<Products>(scratch[k]);
  for (std::int64_t k = 0; k < count; ++k) out[k] = sum3(log_comb[k], out[k], scratch[k]);
  for (std::int64_t k = 0; k < count; ++k) {
    const double log_b = out[k];
    if (log_b > 700.0) {
      const double i = static_cast<double>(first + k);
      out[k] = binomial_from_logcomb(base.exact, static_cast<double>(n), i, log_comb[k], messages);
    } else {
      // e^logB is positive: its sign marks it as still to be rounded.
      out[k] = (log_b < -700.0) ? 0.0 : -exp_with<Products>(log_b);
    }
  }
  for (std::int64_t k = 0; k < count; ++k) {
    if (out[k] < 0.0) out[k] = round15_with<Products>(-out[k]);
  }
}

#if TOLMAV_FUSED_BATCH
// The batch compiled for x86-64 processors with the fused multiply-add,
// AVX2 and BMI2, flattened like terms_plain.
__attribute__((flatten, target("avx2,fma,bmi,bmi2"))) void terms_fused(
    const TermBase& base, std::int64_t n, std::int64_t first, std::int64_t count, const double* log_comb, double* out,
    double* scratch, MessageSink& messages) {
  terms_with<FusedProducts>(base, n, first, count, log_comb, out, scratch, messages);
}

bool processor_has_fused_batch() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                          __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return has;
}
#endif

}  // namespace

// Flattened: every cheap operation inline in the stage loops (the exact
// fallbacks live in other files and stay calls).
__attribute__((flatten)) void terms_plain(const TermBase& base, std::int64_t n, std::int64_t first, std::int64_t count,
                                          const double* log_comb, double* out, double* scratch,
                                          MessageSink& messages) {
  terms_with<PlainProducts>(base, n, first, count, log_comb, out, scratch, messages);
}

void terms(const TermBase& base, std::int64_t n, std::int64_t first, std::int64_t count, const double* log_comb,
           double* out, double* scratch, MessageSink& messages) {
#if TOLMAV_FUSED_BATCH
  if (processor_has_fused_batch()) {
    terms_fused(base, n, first, count, log_comb, out, scratch, messages);
    return;
  }
#endif
  terms_plain(base, n, first, count, log_comb, out, scratch, messages);
}

}  // namespace tolmav::fast
