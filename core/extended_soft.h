// The extended-precision operations in software, for processors without the
// x87 80-bit format. Every intermediate value has a 64-bit significand and is
// rounded to nearest, ties to even, exactly as the x87 unit rounds; results
// go to double by a second rounding, as on the x87 unit. Values are carried
// in IEEE binary128 (113-bit significand, the same exponent range as the
// 80-bit format), which holds every 64-bit value exactly.
//
// Additions and the product are formed exactly in 128-bit integers before
// their one rounding. The logarithm and the exponential are evaluated in
// double-double arithmetic (about 2^-100), or where that lies too close to a
// rounding boundary to call, with 256-bit significands (Boost.Multiprecision);
// they are shaped as the x87 instructions shape them (see log64 and exp64).
//
// Same results on every processor: only integer arithmetic, IEEE double
// arithmetic with a correctly rounded fma (no contraction, see the build
// flags), and the exact binary128 operations (arithmetic, fma, ldexp, frexp,
// fabs). No logarithm or exponential of the C library decides a result, so
// x86-64, ARM64 and WebAssembly (whose C library has only double-precision
// binary128 logarithms) give the same bits.
#pragma once

#include <cfloat>
#include <cstdint>

namespace tolmav::extended::soft {

// IEEE binary128: long double where it is that format (ARM64), otherwise
// the compiler's __float128 (x86-64, GCC and Clang).
#if LDBL_MANT_DIG == 113
using Wide = long double;
#else
__extension__ typedef __float128 Wide;
#endif

// The C library's exact binary128 functions, under one name on every
// processor.
namespace wide_math {
Wide fma(Wide a, Wide b, Wide c);
Wide ldexp(Wide x, int e);
Wide frexp(Wide x, int* e);
Wide fabs(Wide x);
}  // namespace wide_math

// log x with a 64-bit significand: the one model of the logarithm that every
// build computes with, on every processor. For |x - 1| <= 0.29 the logarithm
// correctly rounded (where glibc's logl takes the x87 FYL2XP1 path);
// otherwise ln 2 (rounded to 64 bits, as FLDLN2 loads it) times log2 x cut
// to 67 significant bits, rounded once to 64 (FYL2X as Intel processors
// compute it).
// Sets *undecided when even the 256-bit evaluation lies too close to a
// rounding or cut boundary to be sure of the last bit (a relative 2^-200;
// never seen). Evaluated in double-double arithmetic where |x - 1| > 0.29,
// with log64_precise deciding the few values too close to call.
Wide log64(double x, bool* undecided = nullptr);

// The same evaluated with 256-bit significands: 20 to 200 microseconds.
// NaN and x < 0 give NaN, 0 gives -infinity.
Wide log64_precise(double x, bool* undecided = nullptr);

// Whether log64(x) is log64_precise(x): |x - 1| <= 0.29, x not positive and
// finite, or the double-double value too close to a boundary to call.
bool log64_goes_precise(double x);

// e^x correctly rounded to 64 bits (the x87 path of expl is within a unit
// of it; see the README). Evaluated in double-double arithmetic, with
// exp64_precise deciding the few values too close to call.
// *undecided as for log64.
Wide exp64(double x, bool* undecided = nullptr);

// The same evaluated with 256-bit significands: slower. Where e^x is beyond
// the 80-bit format's normal range (x < -11355, x > 11357) it gives 0 or
// infinity, which round to the same double.
Wide exp64_precise(double x, bool* undecided = nullptr);

// Whether exp64(x) is exp64_precise(x): x = 0, |x| > 745.5 or not a number,
// or the double-double value too close to a rounding midpoint to call.
bool exp64_goes_precise(double x);

// The exact value hi + tail rounded to 64 bits, ties to even. hi + tail must
// be an exact sum with |tail| at most half a binary128 unit of hi.
Wide round64(Wide hi, Wide tail);

// a + b rounded to 64 bits; a and b have 64-bit significands.
Wide add64(Wide a, Wide b);

// a * b rounded to 64 bits; a and b have 64-bit significands.
Wide multiply64(Wide a, Wide b);

// log64(x), remembered: for the last two arguments of the calling thread
// (the powers of one run take the logarithms of the same p and 1 - p, in
// turn, for every term).
Wide log64_cached(double x);

// log64(i) for an index of a running sum: the small whole numbers, which
// every sum meets again (each starts at 1), from a table made at first use.
Wide log64_index(double i);

// log64(x) as sign, 64-bit significand and the power of two of its last
// bit (see extended::log_parts).
struct LogParts {
  bool negative;
  std::uint64_t significand;
  int exponent;
};
LogParts log_parts(double x);

double log_add(double i, double sum);
double difference3(double s1, double s2, double s3);
double log_times(double x, double y);
double one_minus(double p);
double sum3(double a, double b, double c);
double add(double a, double b);
double exp(double x);

}  // namespace tolmav::extended::soft
