#include "round15.h"

#include "text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace tolmav {

double round15(double a) {
  if (!std::isfinite(a)) return a;
  const double x = std::fabs(a);

  // Work text: one spare place in front for a carry into a new leading digit,
  // then "d.ddddddddddddddde±xx[x]" (17 mantissa characters, then exponent).
  char work[48];
  char* const text = work + 1;
  const auto printed =
      std::to_chars(text, work + sizeof work, x, std::chars_format::scientific, 15);
  char* const exponent = text + 17;  // 'e', sign, digits
  const std::size_t exponent_length = static_cast<std::size_t>(printed.ptr - exponent);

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

  double result = 0.0;
  const auto parsed = std::from_chars(begin, end, result, std::chars_format::scientific);
  if (parsed.ec != std::errc{}) {
    // Out of the double range (only past DBL_MAX can happen here): take
    // strtod's answer, which is what reading with "%lE" gives.
    result = parse_double(std::string(begin, end));
  }
  return (a >= 0.0) ? result : 0.0 - result;
}

}  // namespace tolmav
