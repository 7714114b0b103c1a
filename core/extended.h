// Every operation of the binomial arithmetic that is carried in the 80-bit
// extended format (64-bit significand) and then rounded to double. The rest of
// the core computes in doubles and calls these, so that the extended format is
// used in exactly these places and nowhere else.
//
// On x86 they run on the x87 unit: long double is the 80-bit format there, and
// logl and expl are its logarithm and exponential.
#pragma once

#include <cmath>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the arithmetic needs the x87 80-bit extended long double");

namespace tolmav::extended {

// log i in extended precision added to sum, rounded to double: one step of a
// running sum of logarithms.
inline double log_add(double i, double sum) {
  return static_cast<double>(std::log(static_cast<long double>(i)) + sum);
}

// (s1 - s2) - s3 in extended precision, rounded to double.
inline double difference3(double s1, double s2, double s3) {
  return static_cast<double>((static_cast<long double>(s1) - s2) - s3);
}

// log x in extended precision times y, rounded to double.
inline double log_times(double x, double y) {
  return static_cast<double>(std::log(static_cast<long double>(x)) * y);
}

// log x in extended precision, kept whole so that one logarithm serves many
// products: times(log_of(x), y) == log_times(x, y), bit for bit.
struct Log {
  long double value;
};
inline Log log_of(double x) { return Log{std::log(static_cast<long double>(x))}; }
inline double times(const Log& log_x, double y) { return static_cast<double>(log_x.value * y); }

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

}  // namespace tolmav::extended
