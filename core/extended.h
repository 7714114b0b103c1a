// Every operation of the binomial arithmetic that is carried in the 80-bit
// extended format (64-bit significand) and then rounded to double. The rest of
// the core computes in doubles and calls these, so that the extended format is
// used in exactly these places and nowhere else.
//
// The logarithm and the exponential are one software model on every
// processor (extended_soft.h), so that the printed digits are a function of
// the input alone. The additions, products and roundings, which IEEE 754
// fixes to the bit, run either in software as well (the default, and the
// only choice off x86) or on the x87 unit (extended_x87.h, with
// TOLMAV_SOFT_EXTENDED=0): the two give the same bits.
#pragma once

#include <cstdint>

#include "extended_soft.h"
#include "extended_x87.h"

#ifndef TOLMAV_SOFT_EXTENDED
#define TOLMAV_SOFT_EXTENDED 1
#endif

#if !TOLMAV_SOFT_EXTENDED && !TOLMAV_HAVE_X87
#error "no x87 80-bit long double here: build with TOLMAV_SOFT_EXTENDED=ON"
#endif

namespace tolmav::extended {

#if TOLMAV_SOFT_EXTENDED
namespace chosen = soft;
#else
namespace chosen = x87;
#endif

// log i in extended precision added to sum, rounded to double: one step of a
// running sum of logarithms.
inline double log_add(double i, double sum) { return chosen::log_add(i, sum); }

// (s1 - s2) - s3 in extended precision, rounded to double.
inline double difference3(double s1, double s2, double s3) { return chosen::difference3(s1, s2, s3); }

// log x in extended precision, kept whole so that one logarithm serves many
// products: times(log_of(x), y) is log x times y in extended precision,
// rounded to double. (The software layer keeps the logarithms of its last
// arguments itself, so there the product is simply its log_times.)
#if TOLMAV_SOFT_EXTENDED
struct Log {
  double x;
};
inline Log log_of(double x) { return Log{x}; }
inline double times(const Log& log_x, double y) { return soft::log_times(log_x.x, y); }
#else
struct Log {
  long double value;
};
inline Log log_of(double x) { return Log{x87::log_of(x)}; }
inline double times(const Log& log_x, double y) { return x87::times(log_x.value, y); }
#endif

// log x in extended precision times y, rounded to double: the same product
// for a logarithm used once.
inline double log_times(double x, double y) { return times(log_of(x), y); }

// log x in extended precision (the value log_of keeps) as exact integer
// parts: log x = (negative ? -1 : 1) * significand * 2^exponent, the
// significand of 64 bits with its top bit set, or 0 (exponent 0) for
// log 1. For a positive finite x.
struct LogParts {
  bool negative;
  std::uint64_t significand;
  int exponent;
};
inline LogParts log_parts(double x) {
  const auto parts = chosen::log_parts(x);
  return LogParts{parts.negative, parts.significand, parts.exponent};
}

// 1 - p in extended precision, rounded to double.
inline double one_minus(double p) { return chosen::one_minus(p); }

// c + (b + a), each addition in extended precision, rounded to double once.
inline double sum3(double a, double b, double c) { return chosen::sum3(a, b, c); }

// a + b in extended precision, rounded to double.
inline double add(double a, double b) { return chosen::add(a, b); }

// e^x in extended precision, rounded to double.
inline double exp(double x) { return chosen::exp(x); }

}  // namespace tolmav::extended
