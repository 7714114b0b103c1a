#include "round15.h"

#include "text.h"

#include "bits.h"
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

// The digit arithmetic needs at least the 64-bit significand of the x87
// format; a wider long double (binary128 on ARM64) only tightens its margins.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the digit arithmetic needs a long double of at least 64 bits");

namespace tolmav {
namespace {

// 10^k for k = -350 .. 350 in extended precision, each correctly rounded.
class PowersOfTen {
 public:
  static constexpr int kLimit = 350;
  PowersOfTen() {
    for (int k = -kLimit; k <= kLimit; ++k) {
      const std::string text = "1e" + std::to_string(k);
      table_[static_cast<std::size_t>(k + kLimit)] = strtold_l_c(text);
    }
  }
  long double operator()(int k) const { return table_[static_cast<std::size_t>(k + kLimit)]; }

 private:
  // "1e<k>" has no decimal separator, so the locale plays no part in reading it.
  static long double strtold_l_c(const std::string& text) { return std::strtold(text.c_str(), nullptr); }
  long double table_[2 * kLimit + 1];
};

const PowersOfTen& powers_of_ten() {
  static const PowersOfTen powers;
  return powers;
}

// The same rounding by digit arithmetic in extended precision, for |a| in the
// normal range. Returns false where the extended arithmetic cannot decide a
// rounding for certain (near a tie, or where the result would not be a normal
// double); the text path then decides.
//
// y = x * 10^(15 - e) carries two roundings of 2^-64 each, so it lies within
// 1.1e-3 of the exact scaled value (y < 1e16); its nearest integer is the
// sixteen printed digits unless y is within that of a half. The read-back
// M * 10^(e - 14) of the fifteen-digit integer M is exact in double for
// |e - 14| <= 22 (both operands exact, one rounding); otherwise it is formed in
// extended precision and rounded to double only when well clear of a
// midpoint between doubles.
bool round15_by_digits(double x, double& result) {
  if (!(x >= 0x1p-1021 && x < 1e300)) return false;
  const PowersOfTen& ten = powers_of_ten();
  // x is normal: its biased exponent gives floor(log2 x), and floor(log10 x)
  // is that times log10 2, or one more.
  const int log2_x = static_cast<int>((bit_cast<std::uint64_t>(x) >> 52) & 0x7ff) - 1023;
  int e = static_cast<int>(std::floor(log2_x * 0.30102999566398119521));
  long double y = static_cast<long double>(x) * ten(15 - e);
  if (y >= 1e16L) {
    ++e;
    y = static_cast<long double>(x) * ten(15 - e);
  }
  const std::uint64_t whole = static_cast<std::uint64_t>(y);  // y >= 0: floor
  const long double fraction = y - static_cast<long double>(whole);
  if (std::fabs(fraction - 0.5L) < 4e-3L) return false;
  std::uint64_t digits16 = whole + (fraction > 0.5L ? 1 : 0);
  if (digits16 == 10'000'000'000'000'000u) {
    digits16 = 1'000'000'000'000'000u;
    ++e;
  }
  if (digits16 < 1'000'000'000'000'000u || digits16 >= 10'000'000'000'000'000u) return false;
  const std::uint64_t digits15 = digits16 / 10 + (digits16 % 10 >= 5 ? 1 : 0);

  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int scale = e - 14;
  const double m = static_cast<double>(digits15);  // < 2^53: exact
  if (scale >= 0 && scale <= 22) {
    result = m * kExact[scale];
    return true;
  }
  if (scale < 0 && scale >= -22) {
    result = m / kExact[-scale];
    return true;
  }
  const long double z = static_cast<long double>(m) * ten(scale);
  // Too close to a midpoint between doubles (within 1/256 of their gap) to
  // trust the rounding of z: let the text decide. d and its neighbour on z's
  // side are doubles, so their midpoint is exact in long double.
  result = static_cast<double>(z);
  if (!(result >= 0x1p-1022 && std::isfinite(result))) return false;
  const double toward = (z > result) ? std::numeric_limits<double>::infinity() : 0.0;
  const double neighbour = std::nextafter(result, toward);
  const long double midpoint = (static_cast<long double>(result) + neighbour) / 2;
  const long double gap = std::fabs(static_cast<long double>(neighbour) - result);
  return z == static_cast<long double>(result) || std::fabs(z - midpoint) >= gap / 256;
}

// x >= 0 as "%.15e" prints it in the "C" locale, written from begin; returns
// the end of the text. Locale-free and without allocation where the C++
// library converts floating-point numbers (std::to_chars); through the C
// library in the "C" locale where it does not (the WebAssembly tool chain's).
char* print_scientific15(double x, char* begin, char* end) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(begin, end, x, std::chars_format::scientific, 15).ptr;
#else
  const std::string printed = cformat("%.15e", x);
  const std::size_t length = std::min(printed.size(), static_cast<std::size_t>(end - begin));
  std::memcpy(begin, printed.data(), length);
  return begin + length;
#endif
}

// The number in [begin, end), which is in scientific form, read as "%lE"
// reads it.
double read_scientific(const char* begin, const char* end) {
#if defined(__cpp_lib_to_chars)
  double result = 0.0;
  const auto parsed = std::from_chars(begin, end, result, std::chars_format::scientific);
  if (parsed.ec == std::errc{}) return result;
  // Out of the double range (only past DBL_MAX can happen here): take
  // strtod's answer, which is what reading with "%lE" gives.
#endif
  return parse_double(std::string(begin, end));
}

// The rounding done literally on the sixteen-digit text.
double round15_by_text(double x) {

  // Work text: one spare place in front for a carry into a new leading digit,
  // then "d.ddddddddddddddde±xx[x]" (17 mantissa characters, then exponent).
  char work[48];
  char* const text = work + 1;
  char* const printed = print_scientific15(x, text, work + sizeof work);
  char* const exponent = text + 17;  // 'e', sign, digits
  const std::size_t exponent_length = static_cast<std::size_t>(printed - exponent);

  char* begin = text;
  char* last;  // last mantissa character kept
  if (text[16] >= '5') {
    last = text + 15;
    while (*last == '9') --last;  // the decimal point at text[1] stops the walk
    char* digit = (*last == '.') ? text : last;
    if (*digit == '9') {  // only the leading digit can still be a 9 here
      *digit = '0';
      *--begin = '1';
    } else {
      ++*digit;
    }
  } else {
    last = text + 15;
    while (*last == '0') --last;
  }
  std::memmove(last + 1, exponent, exponent_length);
  char* const end = last + 1 + exponent_length;

  return read_scientific(begin, end);
}

}  // namespace

double round15(double a) {
  if (!std::isfinite(a)) return a;
  const double x = std::fabs(a);
  double result = 0.0;
  if (!round15_by_digits(x, result)) result = round15_by_text(x);
  return (a >= 0.0) ? result : 0.0 - result;
}

}  // namespace tolmav
