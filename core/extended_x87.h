// The extended-precision operations on the x87 unit, where long double is the
// 80-bit format (64-bit significand) and logl and expl are the processor's own
// logarithm and exponential (through the C library). Only for x86.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 64
#define TOLMAV_HAVE_X87 1

#include <cmath>
#include <cstdint>

namespace tolmav::extended::x87 {

// log i in extended precision added to sum, rounded to double.
inline double log_add(double i, double sum) {
  return static_cast<double>(std::log(static_cast<long double>(i)) + sum);
}

// (s1 - s2) - s3 in extended precision, rounded to double.
inline double difference3(double s1, double s2, double s3) {
  return static_cast<double>((static_cast<long double>(s1) - s2) - s3);
}

// log x in extended precision, kept whole.
inline long double log_of(double x) { return std::log(static_cast<long double>(x)); }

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
  const long double value = std::log(static_cast<long double>(x));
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
inline double exp(double x) { return static_cast<double>(std::exp(static_cast<long double>(x))); }

}  // namespace tolmav::extended::x87

#else
#define TOLMAV_HAVE_X87 0
#endif
