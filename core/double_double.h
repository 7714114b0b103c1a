// Double-double arithmetic in plain IEEE double operations: a value carried
// as an unevaluated sum hi + lo. Only additions, subtractions and products
// of doubles, each correctly rounded to nearest (the build keeps contraction
// off), so every processor and WebAssembly give the same bits. The exact
// product uses the fused multiply-add where the compiler targets one (ARM64,
// x86 with FMA), and otherwise Veltkamp's split and Dekker's product: fma is
// a slow library call where the processor lacks it. Both give the same
// exact error term, so the same bits.
#pragma once

#include <cmath>

namespace tolmav::dd {

struct DD {
  double hi;
  double lo;
};

// a + b exactly as s + e with s = fl(a + b) (Knuth), for finite a, b whose
// sum does not overflow.
inline DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// The same when |a| >= |b| or a = 0 (Dekker): three operations.
inline DD fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a split into two halves of at most 26 significant bits each, a = hi + lo
// exactly (Veltkamp), for |a| below 2^995.
inline DD split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a * b exactly as p + e with p = fl(a * b) (Dekker), when neither the
// product nor the parts underflow or overflow (|a|, |b| and |a b| within
// 2^-960 .. 2^995 is plenty).
inline DD two_prod(double a, double b) {
  const double p = a * b;
#if defined(__FMA__) || defined(__aarch64__)
  return {p, std::fma(a, b, -p)};
#else
  const DD x = split(a);
  const DD y = split(b);
  const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
#endif
}

// a * b for a double-double a and a double b, normalised; relative error
// below 2^-104.
inline DD mul(DD a, double b) {
  const DD p = two_prod(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}

// a * b for double-doubles, normalised; relative error below 2^-102.
inline DD mul(DD a, DD b) {
  const DD p = two_prod(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// a + b for double-doubles, normalised; error below 2^-104 of |a| + |b|.
inline DD add(DD a, DD b) {
  const DD s = two_sum(a.hi, b.hi);
  return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

}  // namespace tolmav::dd
