#include "extended_soft.h"

#include "bits.h"
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <cmath>

#include <boost/multiprecision/cpp_bin_float.hpp>

// glibc declares its binary128 functions for GCC only; Clang calls the
// same ones in libm.
#if LDBL_MANT_DIG != 113 && !__HAVE_FLOAT128
extern "C" {
__extension__ __float128 fmaf128(__float128, __float128, __float128);
__extension__ __float128 ldexpf128(__float128, int);
__extension__ __float128 frexpf128(__float128, int*);
__extension__ __float128 fabsf128(__float128);
}
#endif

namespace tolmav::extended::soft {

namespace wide_math {
#if LDBL_MANT_DIG == 113
Wide fma(Wide a, Wide b, Wide c) { return fmal(a, b, c); }
Wide ldexp(Wide x, int e) { return ldexpl(x, e); }
Wide frexp(Wide x, int* e) { return frexpl(x, e); }
Wide fabs(Wide x) { return fabsl(x); }
#else
Wide fma(Wide a, Wide b, Wide c) { return fmaf128(a, b, c); }
Wide ldexp(Wide x, int e) { return ldexpf128(x, e); }
Wide frexp(Wide x, int* e) { return frexpf128(x, e); }
Wide fabs(Wide x) { return fabsf128(x); }
#endif
}  // namespace wide_math

namespace {

__extension__ typedef unsigned __int128 u128;

namespace mp = boost::multiprecision;

// Binary floating point with a Bits-bit significand (Boost.Multiprecision,
// integer arithmetic only, so the same results on every processor).
template <unsigned Bits>
using Binary = mp::number<mp::cpp_bin_float<Bits, mp::digit_base_2>, mp::et_off>;

// A binary128 value has a 113-bit significand; a 64-bit one leaves the low
// 49 bits of the stored fraction zero.
constexpr int kDropped = 113 - 64;
constexpr u128 kDroppedMask = (u128{1} << kDropped) - 1;
constexpr u128 kHalf = u128{1} << (kDropped - 1);
constexpr unsigned kExponentMask = 0x7fff;

u128 bits_of(Wide v) {
  u128 b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

Wide from_bits(u128 b) {
  Wide v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

unsigned exponent_field(u128 b) { return static_cast<unsigned>(b >> 112) & kExponentMask; }

// ln 2 rounded to 64 bits, as the x87 FLDLN2 loads it.
Wide ln2_64() { return wide_math::ldexp(static_cast<Wide>(0xb17217f7d1cf79acULL), -64); }

// v with its low (113 - keep) significand bits cleared: cut toward zero to
// keep significant bits.
Wide cut(Wide v, int keep) {
  const u128 mask = (u128{1} << (113 - keep)) - 1;
  return from_bits(bits_of(v) & ~mask);
}

// True when the low (113 - keep) bits of v lie within doubtful units of the
// value at which rounding or cutting to keep bits changes: a half for
// rounding, zero (either side) for cutting.
bool near_boundary(Wide v, int keep, bool cutting, u128 doubtful) {
  const u128 b = bits_of(v);
  if (exponent_field(b) == 0 || exponent_field(b) == kExponentMask) return false;
  const int dropped = 113 - keep;
  const u128 mask = (u128{1} << dropped) - 1;
  const u128 low = b & mask;
  if (cutting) return low < doubtful || mask - low < doubtful;
  const u128 half = u128{1} << (dropped - 1);
  return (low > half ? low - half : half - low) < doubtful;
}

}  // namespace

Wide round64(Wide hi, Wide tail) {
  const u128 b = bits_of(hi);
  const unsigned e = exponent_field(b);
  if (e == 0 || e == kExponentMask) return (tail == 0) ? hi : hi + tail;  // zero, or not finite
  const bool negative = (b >> 127) != 0;
  const u128 low = b & kDroppedMask;
  u128 kept = b & ~kDroppedMask;
  // Compare the magnitude dropped with half a 64-bit unit; at an exact half
  // of hi the tail decides, and only a true tie goes to even.
  int side = (low > kHalf) - (low < kHalf);
  if (side == 0 && tail != 0) side = ((tail > 0) != negative) ? 1 : -1;
  if (side > 0 || (side == 0 && ((kept >> kDropped) & 1) != 0)) kept += u128{1} << kDropped;
  return from_bits(kept);  // a carry out of the significand steps the exponent
}


namespace {

// A nonzero finite value with a 64-bit significand as sign, significand
// (top bit set) and the power of two of its last bit.
struct Parts {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

constexpr int kBias = 16383;

bool split(Wide v, Parts& parts) {
  const u128 b = bits_of(v);
  const unsigned e = exponent_field(b);
  if (e == 0 || e == kExponentMask || (b & kDroppedMask) != 0) return false;
  parts.negative = (b >> 127) != 0;
  parts.exponent = static_cast<int>(e) - kBias - 63;
  parts.significand = (std::uint64_t{1} << 63) | static_cast<std::uint64_t>((b >> kDropped) & ((u128{1} << 63) - 1));
  return true;
}

// parts moved to the next 64-bit value away from zero: a carry out of the
// significand steps the exponent.
void step_up(Parts& parts) {
  if (++parts.significand == 0) {
    parts.significand = std::uint64_t{1} << 63;
    ++parts.exponent;
  }
}

// The value of parts; false when its exponent is outside the normal range.
bool join(const Parts& parts, Wide& v) {
  const int e = parts.exponent + 63 + kBias;
  if (e < 1 || e >= static_cast<int>(kExponentMask)) return false;
  const u128 fraction = static_cast<u128>(parts.significand & ~(std::uint64_t{1} << 63)) << kDropped;
  v = from_bits((u128{parts.negative} << 127) | (static_cast<u128>(e) << 112) | fraction);
  return true;
}

}  // namespace

Wide multiply64(Wide a, Wide b) {
  // The product of two 64-bit significands has at most 128 bits: formed
  // exactly in an integer and rounded once.
  Parts x, y;
  if (split(a, x) && split(b, y)) {
    const u128 product = static_cast<u128>(x.significand) * y.significand;  // >= 2^126
    const int shift = ((product >> 127) != 0) ? 64 : 63;
    const u128 low = product & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    Parts p{x.negative != y.negative, x.exponent + y.exponent + shift, static_cast<std::uint64_t>(product >> shift)};
    if (low > half || (low == half && (p.significand & 1) != 0)) {
      step_up(p);
    }
    Wide v;
    if (join(p, v)) return v;
  }
  // Zeros, infinities, NaN, wider significands (the logarithm's own
  // product) and extreme exponents: fma gives the part beyond the rounded
  // binary128 product exactly.
  const Wide p = a * b;
  return round64(p, wide_math::fma(a, b, -p));
}

namespace {

int top_bit(u128 v) {  // v != 0
  const auto high = static_cast<std::uint64_t>(v >> 64);
  return high != 0 ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<std::uint64_t>(v));
}

}  // namespace

Wide add64(Wide a, Wide b) {
  Parts x, y;
  if (split(a, x) && split(b, y)) {
    if (x.exponent < y.exponent) std::swap(x, y);
    // Both significands moved up 62 bits: a difference of exponents up to 62
    // loses nothing; beyond, the bits shifted out are kept as one sticky bit
    // far below the rounding position (the result then has 125 or 126 bits).
    const int d = x.exponent - y.exponent;
    const u128 big = static_cast<u128>(x.significand) << 62;
    u128 small = 0;
    if (d < 126) {
      const u128 moved = static_cast<u128>(y.significand) << 62;
      small = moved >> d;
      if (d > 62 && (moved & ((u128{1} << d) - 1)) != 0) small |= 1;
    } else {
      small = 1;
    }
    u128 total = 0;
    bool negative = x.negative;
    if (x.negative == y.negative) {
      total = big + small;
    } else if (big >= small) {
      total = big - small;
    } else {
      total = small - big;
      negative = y.negative;
    }
    if (total == 0) return 0;  // exact cancellation: +0, as in round to nearest
    const int shift = top_bit(total) - 63;
    Parts sum{negative, x.exponent - 62, 0};
    if (shift > 0) {
      const u128 low = total & ((u128{1} << shift) - 1);
      const u128 half = u128{1} << (shift - 1);
      sum.significand = static_cast<std::uint64_t>(total >> shift);
      sum.exponent += shift;
      if (low > half || (low == half && (sum.significand & 1) != 0)) {
        step_up(sum);
      }
    } else {
      sum.significand = static_cast<std::uint64_t>(total << -shift);
      sum.exponent += shift;
    }
    Wide v;
    if (join(sum, v)) return v;
  }
  // Zeros, infinities, NaN and extreme exponents. Two-sum: s + t is a + b
  // exactly.
  const Wide s = a + b;
  const Wide bb = s - a;
  const Wide t = (a - (s - bb)) + (b - bb);
  return round64(s, t);
}

namespace {

// The logarithms of the last two arguments, per thread: the powers of one
// run take the logarithms of the same p and 1 - p, in turn, for every term.
Wide log64_of_recent(double x) {
  struct Kept {
    std::uint64_t x;
    Wide log;
  };
  thread_local Kept kept[2] = {{bit_cast<std::uint64_t>(1.0), 0}, {bit_cast<std::uint64_t>(1.0), 0}};
  thread_local int older = 0;
  const std::uint64_t key = bit_cast<std::uint64_t>(x);
  for (const Kept& k : kept) {
    if (k.x == key) return k.log;
  }
  kept[older] = {key, log64(x)};
  const Wide log = kept[older].log;
  older ^= 1;
  return log;
}

}  // namespace

namespace {

// Double-double arithmetic: a value hi + lo with |lo| <= half a unit of hi,
// about 106 bits.
struct DD {
  double hi, lo;
};

DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DD fast_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

DD mul(DD a, DD b) {
  const double p = a.hi * b.hi;
  const double e = std::fma(a.hi, b.hi, -p);
  return fast_two_sum(p, e + (a.hi * b.lo + a.lo * b.hi));
}

DD add(DD a, DD b) {
  const DD s = two_sum(a.hi, b.hi);
  return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

// The tables of the double-double evaluations are worked out once in 128-bit
// binary floating point: a relative 2^-124 or better, far below the 2^-106
// of a double-double.
using TableBinary = Binary<128>;

DD to_dd(const TableBinary& v) {
  const double hi = v.convert_to<double>();
  return {hi, TableBinary(v - hi).convert_to<double>()};
}

}  // namespace

namespace {

// The values the double-double evaluations leave undecided, and the
// logarithms near 1, are evaluated with 256-bit significands. Boost's log and
// exp there are trusted to a relative 2^-200 (measured: within 2^-242 of a
// 512-bit evaluation, over the whole range of both).
using Precise = Binary<256>;
constexpr int kTrustedBits = 200;

const Precise& ln2_precise() {
  static const Precise ln2 = mp::log(Precise(2));
  return ln2;
}

// A whole Precise value below 2^67 as a Wide, exactly.
Wide whole_to_wide(const Precise& whole) {
  const Precise high = mp::floor(mp::ldexp(whole, -32));
  const Precise low = whole - mp::ldexp(high, 32);
  return wide_math::ldexp(static_cast<Wide>(high.convert_to<std::uint64_t>()), 32) +
         static_cast<Wide>(low.convert_to<std::uint64_t>());
}

// v (finite, nonzero) with keep <= 67 significant bits: rounded to nearest,
// ties to even, or cut toward zero (cutting). Sets *undecided when v lies
// within a relative 2^-kTrustedBits of a value where the result changes.
Wide to_bits(const Precise& v, int keep, bool cutting, bool* undecided) {
  int e = 0;
  const Precise scaled = mp::ldexp(mp::frexp(mp::abs(v), &e), keep);  // in [2^(keep-1), 2^keep)
  Precise whole = mp::floor(scaled);
  const Precise fraction = scaled - whole;  // exact
  const Precise doubt = mp::ldexp(Precise(1), keep - kTrustedBits);
  const Precise half(0.5);
  if (cutting) {
    if (undecided && (fraction < doubt || 1 - fraction < doubt)) *undecided = true;
  } else {
    if (undecided && mp::abs(fraction - half) < doubt) *undecided = true;
    const bool odd = whole != 2 * mp::floor(mp::ldexp(whole, -1));
    if (fraction > half || (fraction == half && odd)) whole += 1;
  }
  const Wide magnitude = wide_math::ldexp(whole_to_wide(whole), e - keep);
  return v < 0 ? -magnitude : magnitude;
}

Wide ln2_times(Wide v);

}  // namespace

Wide log64_precise(double x, bool* undecided) {
  if (!(x >= 0.0)) return static_cast<Wide>(std::numeric_limits<double>::quiet_NaN());  // NaN or x < 0
  if (x == 0.0) return -static_cast<Wide>(HUGE_VAL);
  if (std::isinf(x)) return static_cast<Wide>(x);
  if (x == 1.0) return 0;
  if (std::fabs(x - 1.0) <= 0.29) {
    return to_bits(mp::log(Precise(x)), 64, false, undecided);
  }
  int exponent = 0;
  if (std::frexp(x, &exponent) == 0.5) return ln2_times(static_cast<Wide>(exponent - 1));  // log2 x is exact
  return ln2_times(to_bits(mp::log(Precise(x)) / ln2_precise(), 67, true, undecided));
}

Wide exp64_precise(double x, bool* undecided) {
  if (std::isnan(x)) return static_cast<Wide>(x);
  if (x == 0.0) return 1;
  // Beyond these e^x overflows the 80-bit format, or falls below its normal
  // range (where any double it rounds to is 0).
  if (x > 11357.0) return static_cast<Wide>(HUGE_VAL);
  if (x < -11355.0) return 0;
  return to_bits(mp::exp(Precise(x)), 64, false, undecided);
}

namespace {

// log2 m = log2 c + log(m / c) / ln 2 with c = 1 + j/64 the table point
// below m in [1, 2), and log(m / c) = 2 atanh(u), u = (m - c) / (m + c) <
// 2^-7, as 2u (1 + u^2/3 + ... + u^14/15); the next term is below 2^-110.
constexpr int kLogPoints = 64;
constexpr int kOddTerms = 8;

struct LogTables {
  DD log2_point[kLogPoints];  // log2(1 + j/64)
  DD inverse_odd[kOddTerms];  // 1 / (2k + 1)
  DD log2_e;
  LogTables() {
    const TableBinary ln2 = mp::log(TableBinary(2));
    for (int j = 0; j < kLogPoints; ++j) log2_point[j] = to_dd(mp::log(1 + TableBinary(j) / kLogPoints) / ln2);
    for (int k = 0; k < kOddTerms; ++k) inverse_odd[k] = to_dd(1 / TableBinary(2 * k + 1));
    log2_e = to_dd(1 / ln2);
  }
};

const LogTables& log_tables() {
  static const LogTables tables;
  return tables;
}

// log2 x in double-double for a positive finite x, good to about 2^-103.
Wide log2_dd(double x) {
  const LogTables& t = log_tables();
  int e = 0;
  const double m = 2.0 * std::frexp(x, &e);  // x = m 2^(e-1), m in [1, 2)
  const int j = static_cast<int>((m - 1.0) * kLogPoints);
  const double c = 1.0 + static_cast<double>(j) / kLogPoints;
  const double num = m - c;  // exact
  const DD den = two_sum(m, c);
  const double q1 = num / den.hi;
  const double rem = std::fma(-q1, den.hi, num) - q1 * den.lo;
  const DD u = fast_two_sum(q1, rem / den.hi);
  const DD w = mul(u, u);
  DD series = t.inverse_odd[kOddTerms - 1];
  for (int k = kOddTerms - 2; k >= 0; --k) series = add(mul(series, w), t.inverse_odd[k]);
  const DD ln_ratio = mul({2.0 * u.hi, 2.0 * u.lo}, series);
  const DD total = add(add({static_cast<double>(e - 1), 0.0}, t.log2_point[j]), mul(ln_ratio, t.log2_e));
  return static_cast<Wide>(total.hi) + static_cast<Wide>(total.lo);
}

// ln 2 (64 bits) times v, which has at most 67 significant bits, rounded
// once to 64 bits: the 131-bit product is formed as 8 T + low, with low
// (under 3 bits) kept as a sticky bit of T.
Wide ln2_times(Wide v) {
  const u128 b = bits_of(v);
  const std::uint64_t ln2 = 0xb17217f7d1cf79acULL;
  const u128 significand = (u128{1} << 66) | ((b >> 46) & ((u128{1} << 66) - 1));
  const u128 high = static_cast<u128>(ln2) * static_cast<std::uint64_t>(significand >> 3);
  const u128 low = static_cast<u128>(ln2) * static_cast<std::uint64_t>(significand & 7);
  u128 total = high + (low >> 3);
  if ((low & 7) != 0) total |= 1;
  const int shift = top_bit(total) - 63;  // 63 or 64
  Parts p{(b >> 127) != 0, static_cast<int>(exponent_field(b)) - kBias - 66 - 64 + 3 + shift,
          static_cast<std::uint64_t>(total >> shift)};
  const u128 rest = total & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half || (rest == half && (p.significand & 1) != 0)) {
    step_up(p);
  }
  Wide result;
  if (join(p, result)) return result;
  return multiply64(ln2_64(), v);
}

// A double-double value is trusted where it lies farther than 2^18
// binary128 units (2^-95 of itself) from a boundary: its error is below
// 2^-100.
constexpr u128 kDoubleDoubleDoubt = u128{1} << 18;

}  // namespace

Wide log64(double x, bool* undecided) {
  // For |x - 1| > 0.29 the double-double log2 is trusted when it lies
  // farther than 2^-94 from a cut boundary of 67 bits (all but about one in
  // 10^8); everything else is evaluated precisely.
  if (!(x > 0.0) || std::isinf(x) || std::fabs(x - 1.0) <= 0.29) return log64_precise(x, undecided);
  const Wide log2 = log2_dd(x);
  if (near_boundary(log2, 67, true, kDoubleDoubleDoubt)) return log64_precise(x, undecided);
  return ln2_times(cut(log2, 67));
}

bool log64_goes_precise(double x) {
  return !(x > 0.0) || std::isinf(x) || std::fabs(x - 1.0) <= 0.29 ||
         near_boundary(log2_dd(x), 67, true, kDoubleDoubleDoubt);
}

namespace {

// exp(x) = 2^m * 2^(j/64) * e^r with k = 64m + j the nearest integer to
// x * 64 / ln 2 and |r| <= ln 2 / 128.
constexpr int kSteps = 64;
constexpr int kTerms = 11;  // r^12/12! < 2^-118

struct ExpTables {
  DD power[kSteps];          // 2^(j/64)
  DD inverse_factorial[kTerms + 1];
  double ln2_step[3];        // ln 2 / 64 in three parts, the first with 36 bits
  ExpTables() {
    const TableBinary ln2 = mp::log(TableBinary(2));
    for (int j = 0; j < kSteps; ++j) power[j] = to_dd(mp::exp(ln2 * j / kSteps));
    TableBinary f = 1;
    for (int k = 0; k <= kTerms; ++k) {
      if (k > 0) f *= k;
      inverse_factorial[k] = to_dd(1 / f);
    }
    const TableBinary step = ln2 / kSteps;
    const double first = step.convert_to<double>();
    ln2_step[0] = std::ldexp(std::trunc(std::ldexp(first, 36 + 6)), -(36 + 6));  // 36 significant bits
    const TableBinary rest = step - ln2_step[0];
    ln2_step[1] = rest.convert_to<double>();
    ln2_step[2] = TableBinary(rest - ln2_step[1]).convert_to<double>();
  }
};

const ExpTables& exp_tables() {
  static const ExpTables tables;
  return tables;
}

// e^x in double-double arithmetic, good to about 2^-100 of itself, for
// 0 < |x| <= 745.5.
Wide exp_dd(double x) {
  const ExpTables& t = exp_tables();
  const double kd = std::nearbyint(x * (kSteps / 0.6931471805599453));
  const auto k = static_cast<std::int64_t>(kd);
  const int j = static_cast<int>(k & (kSteps - 1));
  const int m = static_cast<int>((k - j) / kSteps);
  // r = x - k ln2/64: the first product and difference are exact.
  const double a = x - kd * t.ln2_step[0];
  const DD b = {kd * t.ln2_step[1], std::fma(kd, t.ln2_step[1], -kd * t.ln2_step[1])};
  const DD s = two_sum(a, -b.hi);
  const DD r = fast_two_sum(s.hi, s.lo - b.lo - kd * t.ln2_step[2]);
  DD q = t.inverse_factorial[kTerms];
  for (int n = kTerms - 1; n >= 1; --n) q = add(mul(q, r), t.inverse_factorial[n]);
  const DD expm1 = mul(q, r);  // e^r - 1
  const DD p = t.power[j];
  const DD y = add(p, mul(p, expm1));
  return wide_math::ldexp(static_cast<Wide>(y.hi) + static_cast<Wide>(y.lo), m);
}

}  // namespace

Wide exp64(double x, bool* undecided) {
  // The double-double value is trusted only when it lies farther than 2^-95
  // from a rounding midpoint (all but about one in 10^9), else the precise
  // evaluation decides.
  if (!(std::fabs(x) <= 745.5) || x == 0.0) return exp64_precise(x, undecided);
  const Wide v = exp_dd(x);
  if (near_boundary(v, 64, false, kDoubleDoubleDoubt)) return exp64_precise(x, undecided);
  return round64(v, 0);
}

bool exp64_goes_precise(double x) {
  return !(std::fabs(x) <= 745.5) || x == 0.0 || near_boundary(exp_dd(x), 64, false, kDoubleDoubleDoubt);
}

namespace {
double to_double(Wide v) { return static_cast<double>(v); }
Wide wide(double d) { return static_cast<Wide>(d); }

// log64 of the small indices, which the running sums meet again and again
// (every sum starts at 1), kept after first use.
constexpr int kKeptLogs = 4096;

Wide log64_kept(double i) {
  static const auto logs = [] {
    auto table = std::make_unique<Wide[]>(kKeptLogs + 1);
    for (int k = 1; k <= kKeptLogs; ++k) table[static_cast<std::size_t>(k)] = log64(k);
    return table;
  }();
  if (i >= 1.0 && i <= kKeptLogs && i == std::floor(i)) return logs[static_cast<std::size_t>(i)];
  return log64(i);
}

}  // namespace

LogParts log_parts(double x) {
  const Wide value = log64_cached(x);
  if (value == 0) return LogParts{false, 0, 0};
  int e = 0;
  const Wide fraction = wide_math::frexp(wide_math::fabs(value), &e);  // in [0.5, 1)
  return LogParts{value < 0, static_cast<std::uint64_t>(wide_math::ldexp(fraction, 64)), e - 64};
}

Wide log64_cached(double x) { return log64_of_recent(x); }

Wide log64_index(double i) { return log64_kept(i); }

double log_add(double i, double sum) { return to_double(add64(log64_kept(i), wide(sum))); }

double difference3(double s1, double s2, double s3) {
  return to_double(add64(add64(wide(s1), -wide(s2)), -wide(s3)));
}

double log_times(double x, double y) { return to_double(multiply64(log64_cached(x), wide(y))); }

double one_minus(double p) { return to_double(add64(wide(1.0), -wide(p))); }

double sum3(double a, double b, double c) { return to_double(add64(wide(c), add64(wide(b), wide(a)))); }

double add(double a, double b) { return to_double(add64(wide(a), wide(b))); }

double exp(double x) { return to_double(exp64(x)); }

}  // namespace tolmav::extended::soft
