// Independent references for the text conversions, written from the rules
// rather than from the library's code: the tests and the fuzz targets compare
// the library against them.
#pragma once

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tolmav::reference {

// Puts the calling thread in the "C" locale for the lifetime of the scope, so
// that the C library's printf and scanf follow their plain rules whatever the
// process locale is.
class CLocaleScope {
 public:
  CLocaleScope() : previous_(uselocale(c_locale())) {}
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  static locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
  }
  locale_t previous_;
};

// Switches the process to a locale whose decimal separator is the comma, so
// that anything following the process locale shows. Without one installed
// the process ends with status 1: a check under "C" would prove nothing.
inline void use_comma_decimal_locale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::string_view(std::localeconv()->decimal_point) == ",") {
      return;
    }
  }
  std::fprintf(stderr, "no comma-decimal locale is installed (scripts/setup.sh generates de_DE.UTF-8)\n");
  std::exit(1);
}

// The fifteen-digit rounding as plain string surgery on the printf text of
// |a| ("%.15E") and a read-back with scanf ("%lE"), step by step. Finite a.
inline double round15_by_text(double a) {
  CLocaleScope c_locale;
  const double x = std::fabs(a);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15E", x);
  std::string work = buffer;
  const std::string exponent = work.substr(17);
  std::string mantissa = work.substr(0, 16);  // positions 0..15
  if (work[16] >= '5') {
    while (mantissa.back() == '9') mantissa.pop_back();  // the point stops it
    std::size_t digit = mantissa.size() - 1;
    if (mantissa[digit] == '.') digit = 0;
    if (mantissa[digit] == '9') {
      mantissa[digit] = '0';
      mantissa = "1" + mantissa;
    } else {
      ++mantissa[digit];
    }
  } else {
    while (mantissa.back() == '0') mantissa.pop_back();
  }
  const std::string text = mantissa + exponent;
  double result = 0.0;
  std::sscanf(text.c_str(), "%lE", &result);
  return (a >= 0.0) ? result : 0.0 - result;
}

// The atol rule with a 32-bit long, computed as a number rather than by
// stepping a wrapping accumulator: after the C-locale white space and one
// sign, the digits denote an integer D, and the result is ±D modulo 2^32 read
// as two's complement. Since 10^32 = 2^32 * 5^32, only the last 32 digits of
// D matter, and they fit in 128 bits.
inline std::int32_t atol32_model(const char* text, std::size_t size) {
  std::size_t i = 0;
  while (i < size && std::string_view(" \t\n\v\f\r").find(text[i]) != std::string_view::npos) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t end = i;
  while (end < size && text[end] >= '0' && text[end] <= '9') ++end;
  const std::size_t first = (end - i > 32) ? end - 32 : i;
  __extension__ typedef unsigned __int128 u128;
  u128 d = 0;
  for (std::size_t k = first; k < end; ++k) d = d * 10 + static_cast<unsigned>(text[k] - '0');
  const u128 modulus = u128{1} << 32;
  std::int64_t value = static_cast<std::int64_t>(d % modulus);
  if (negative) value = (value == 0) ? 0 : static_cast<std::int64_t>(modulus) - value;
  if (value >= (std::int64_t{1} << 31)) value -= std::int64_t{1} << 32;
  return static_cast<std::int32_t>(value);
}

}  // namespace tolmav::reference
