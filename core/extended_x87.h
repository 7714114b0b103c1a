// The extended-precision operations on the x87 unit, where long double is the
// 80-bit format (64-bit significand). The unit does the additions, the
// products and the roundings to double: IEEE 754 fixes those to the bit, so
// every x86 processor gives the same results. Its logarithm and exponential
// instructions are not fixed to the bit (AMD's and Intel's differ in the last
// bit for a few arguments in a hundred), so both come from the software model
// (extended_soft.h), the one every build uses: the printed digits then depend
// on the input alone. Only for x86.
//
// TOLMAV_X87_TRANSCENDENTALS=1 takes the unit's own logl and expl instead: a
// build for comparing the model with the processor at hand, never for use.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 64
#define TOLMAV_HAVE_X87 1

#include <cmath>
#include <cstdint>

#include "extended_soft.h"

#ifndef TOLMAV_X87_TRANSCENDENTALS
#define TOLMAV_X87_TRANSCENDENTALS 0
#endif

namespace tolmav::extended::x87 {

// The unit's own logarithm and exponential (glibc's logl and expl, the
// FYL2X, FYL2XP1 and F2XM1 instructions): the processor's values, for
// comparisons with the model.
inline long double hardware_log(double x) { return std::log(static_cast<long double>(x)); }
inline long double hardware_exp(double x) { return std::exp(static_cast<long double>(x)); }

// log x with a 64-bit significand: the model's value (exact in long double),
// or with TOLMAV_X87_TRANSCENDENTALS the unit's.
inline long double log_of(double x) {
#if TOLMAV_X87_TRANSCENDENTALS
  return hardware_log(x);
#else
  return static_cast<long double>(soft::log64_cached(x));
#endif
}

// log i in extended precision added to sum, rounded to double.
inline double log_add(double i, double sum) {
#if TOLMAV_X87_TRANSCENDENTALS
  return static_cast<double>(hardware_log(i) + sum);
#else
  return static_cast<double>(static_cast<long double>(soft::log64_index(i)) + sum);
#endif
}

// (s1 - s2) - s3 in extended precision, rounded to double.
inline double difference3(double s1, double s2, double s3) {
  return static_cast<double>((static_cast<long double>(s1) - s2) - s3);
}

// An extended logarithm from log_of times y in extended precision, rounded to
// double.
inline double times(long double log_x, double y) { return static_cast<double>(log_x * y); }

// log x in extended precision as sign, 64-bit significand and the power of
// two of its last bit (see extended::log_parts).
struct LogParts {
  bool negative;
  std::uint64_t significand;
  int exponent;
};
inline LogParts log_parts(double x) {
  const long double value = log_of(x);
  if (value == 0.0L) return LogParts{false, 0, 0};
  int e = 0;
  const long double fraction = std::frexp(std::fabs(value), &e);  // in [0.5, 1)
  return LogParts{value < 0.0L, static_cast<std::uint64_t>(std::ldexp(fraction, 64)), e - 64};
}

// 1 - p in extended precision, rounded to double.
inline double one_minus(double p) { return static_cast<double>(1.0L - p); }

// c + (b + a), each addition in extended precision, rounded to double once.
inline double sum3(double a, double b, double c) {
  const long double t = static_cast<long double>(b) + static_cast<long double>(a);
  return static_cast<double>(static_cast<long double>(c) + t);
}

// a + b in extended precision, rounded to double.
inline double add(double a, double b) { return static_cast<double>(static_cast<long double>(a) + b); }

// e^x in extended precision, rounded to double.
inline double exp(double x) {
#if TOLMAV_X87_TRANSCENDENTALS
  return static_cast<double>(hardware_exp(x));
#else
  return soft::exp(x);
#endif
}

}  // namespace tolmav::extended::x87

#else
#define TOLMAV_HAVE_X87 0
#endif
