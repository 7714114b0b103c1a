// Conversions between the user's texts and numbers. All of them behave as in
// the "C" locale whatever locale the process runs under: the decimal
// separator is always '.', in reading and in printing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmav {

// Reads a number by the strtod rules: leading white space, optional sign,
// decimal digits with an optional point and exponent, or anything else strtod
// reads (hex floats, "inf", "nan"). Stops at the first character that does not
// continue the number; a text with no leading number gives 0.0. Out-of-range
// magnitudes give strtod's overflow (±HUGE_VAL) and underflow results.
double parse_double(const std::string& text);

// Reads an integer by the atol rule with a 32-bit long: leading isspace()
// characters, one optional '+' or '-', then decimal digits accumulated as
// value * 10 + digit with silent two's-complement wrap. Stops at the first
// non-digit; a text without digits gives 0. Never undefined behaviour.
std::int32_t parse_int32(std::string_view text);

// printf into a string of whatever length the result needs, in the "C" locale.
[[gnu::format(printf, 1, 2)]] std::string cformat(const char* format, ...);

}  // namespace tolmav
