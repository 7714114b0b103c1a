#include "probability_text.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "text.h"

namespace tolmav::analysis {
namespace {

namespace mp = boost::multiprecision;
using Integer = mp::cpp_int;

constexpr std::int64_t kMaxExponent = 100000;

// A decimal as digits x 10^exponent.
struct Decimal {
  bool negative = false;
  Integer digits;
  std::int64_t exponent = 0;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// [+-] digits [. digits] [(e|E) [+-] digits], at least one mantissa digit,
// nothing else.
std::optional<Decimal> read_decimal(std::string_view text) {
  text = trim(text);
  Decimal out;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
  std::string digits;
  std::int64_t exponent = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits += text[i];
      --exponent;
    }
  }
  if (digits.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + (text[i] - '0');
      if (value > kMaxExponent) return std::nullopt;
    }
    exponent += negative ? -value : value;
  }
  if (i != text.size()) return std::nullopt;
  // Boost reads a leading 0 as octal ("010" as 8, "09" not at all): the
  // digits go in without their leading zeros.
  const std::size_t first = digits.find_first_not_of('0');
  out.digits = first == std::string::npos ? Integer(0) : Integer(digits.substr(first));
  out.exponent = exponent;
  return out;
}

Integer power_of_ten(std::int64_t k) { return mp::pow(Integer(10), static_cast<unsigned>(k)); }

// The double nearest num/den (both > 0), ties to even, with gradual
// underflow and overflow to infinity. q = floor(num * 2^-shift / den) is made
// to hold 54 to 55 bits (or fewer where the result is subnormal); the bits
// below the 53 kept, with the remainder, decide the rounding.
double nearest(const Integer& num, const Integer& den) {
  // Binary exponent of the quotient within one: 2^(e-1) <= num/den < 2^(e+1).
  const std::int64_t e = static_cast<std::int64_t>(mp::msb(num)) - static_cast<std::int64_t>(mp::msb(den));
  if (e > 1100) return std::numeric_limits<double>::infinity();
  if (e < -1200) return 0.0;
  // The lowest bit kept stands for 2^low: 53 bits below the quotient's top,
  // but never below 2^-1074, the least subnormal.
  std::int64_t low = e - 54;
  if (low < -1074) low = -1074;
  Integer scaled_num = num;
  Integer scaled_den = den;
  if (low < 0) scaled_num <<= static_cast<unsigned>(-low);
  else scaled_den <<= static_cast<unsigned>(low);
  Integer q;
  Integer rem;
  mp::divide_qr(scaled_num, scaled_den, q, rem);
  // q is num/den in units of 2^low, rounded down; rem says what is left.
  // Keep at most 53 significant bits: drop the extra ones into the rounding.
  unsigned extra = 0;
  const unsigned bits = q == 0 ? 0 : static_cast<unsigned>(mp::msb(q)) + 1;
  if (bits > 53) extra = bits - 53;
  Integer kept = q >> extra;
  const Integer dropped = q - (kept << extra);
  // Compare the dropped part (with rem) against half a unit of the kept.
  bool up = false;
  if (extra == 0) {
    const int c = Integer(rem * 2).compare(scaled_den);
    up = c > 0 || (c == 0 && mp::bit_test(kept, 0));
  } else {
    const Integer half = Integer(1) << (extra - 1);
    if (dropped > half || (dropped == half && rem != 0)) up = true;
    else if (dropped == half && rem == 0) up = mp::bit_test(kept, 0);
  }
  if (up) kept += 1;
  // kept x 2^(low + extra); kept < 2^54, exact in a double, and ldexp is exact
  // or overflows to infinity.
  return std::ldexp(kept.convert_to<double>(), static_cast<int>(low + extra));
}

// The double nearest (a / b), a and b decimals, b != 0.
double quotient(const Decimal& a, const Decimal& b) {
  const bool negative = a.negative != b.negative;
  if (a.digits == 0) return negative ? -0.0 : 0.0;
  Integer num = a.digits;
  Integer den = b.digits;
  const std::int64_t shift = a.exponent - b.exponent;
  if (shift >= 0) num *= power_of_ten(shift);
  else den *= power_of_ten(-shift);
  const double value = nearest(num, den);
  return negative ? -value : value;
}

}  // namespace

std::optional<double> read_probability(std::string_view text) {
  if (auto value = read_number(text)) return value;
  const std::string_view trimmed = trim(text);
  if (trimmed.find('/') != std::string_view::npos || (!trimmed.empty() && trimmed.back() == '%')) {
    return std::nullopt;
  }
  return tolmav::parse_double(std::string(text));
}

std::optional<double> read_number(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (const std::size_t slash = trimmed.find('/'); slash != std::string_view::npos) {
    const auto a = read_decimal(trimmed.substr(0, slash));
    const auto b = read_decimal(trimmed.substr(slash + 1));
    if (!a || !b || b->digits == 0) return std::nullopt;
    return quotient(*a, *b);
  }
  if (!trimmed.empty() && trimmed.back() == '%') {
    const auto x = read_decimal(trimmed.substr(0, trimmed.size() - 1));
    if (!x) return std::nullopt;
    return quotient(*x, Decimal{false, Integer(100), 0});
  }
  const auto x = read_decimal(trimmed);
  if (!x) return std::nullopt;
  return quotient(*x, Decimal{false, Integer(1), 0});
}

}  // namespace tolmav::analysis
