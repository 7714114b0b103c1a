// Exact binomial probabilities for small n, written independently of the
// analysis library: every term as an exact fraction on the binary value of
// p, and an exact fraction printed as "%.{D-1}e" prints it. Shared by the
// distribution tests and the analysis fuzz target.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>

namespace tolmav::exact_reference {

using Rational = boost::multiprecision::cpp_rational;
using Integer = boost::multiprecision::cpp_int;

inline std::string exponent_text(std::int64_t x) {
  std::string digits = std::to_string(x < 0 ? -x : x);
  if (digits.size() < 2) digits = "0" + digits;
  return (x < 0 ? "e-" : "e+") + digits;
}

inline std::string with_point(const std::string& digits) {
  return digits.size() == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
}

// An exact v = num / den in [0, 1] as "%.{D-1}e" prints it: the power of
// ten found by comparing integers, then the digits rounded with ties to even.
inline std::string exact_text(const Integer& num, const Integer& den, int digits) {
  if (num == 0) return "0";
  if (num == den) return "1";
  auto ten = [](std::int64_t k) -> Integer { return pow(Integer(10), static_cast<unsigned>(k)); };
  // v >= 10^x, with x from the sizes of num and den and then corrected.
  auto at_least_power = [&](std::int64_t x) { return x >= 0 ? num >= den * ten(x) : num * ten(-x) >= den; };
  auto x = static_cast<std::int64_t>(
      std::floor((static_cast<double>(msb(num)) - static_cast<double>(msb(den))) * 0.3010299956639812));
  while (!at_least_power(x)) --x;
  while (at_least_power(x + 1)) ++x;
  const std::int64_t k = digits - 1 - x;
  const Integer top = k >= 0 ? num * ten(k) : num;
  const Integer bottom = k >= 0 ? den : den * ten(-k);
  Integer whole = top / bottom;
  const Integer twice_rest = 2 * (top - whole * bottom);
  if (twice_rest > bottom || (twice_rest == bottom && whole % 2 != 0)) whole += 1;
  std::string text = whole.str();
  if (text.size() > static_cast<std::size_t>(digits)) {  // rounded up to 10^D
    text.pop_back();
    ++x;
  }
  return with_point(text) + exponent_text(x);
}
inline std::string exact_text(const Rational& v, int digits) { return exact_text(numerator(v), denominator(v), digits); }

// t(i) = C(n, i) p^i (1 - p)^(n - i) exactly, for i = 0..n, as numerators
// over one denominator (p = a / d, the terms over d^n).
struct ExactTerms {
  std::vector<Integer> numerators;
  Integer denominator;
};
inline ExactTerms exact_terms(double p, int n) {
  const Rational x(p);
  const Integer a = numerator(x);
  const Integer d = denominator(x);
  ExactTerms t{{}, pow(d, static_cast<unsigned>(n))};
  Integer choose = 1;
  for (int i = 0; i <= n; ++i) {
    if (i > 0) choose = choose * (n - i + 1) / i;
    t.numerators.push_back(choose * pow(a, static_cast<unsigned>(i)) * pow(d - a, static_cast<unsigned>(n - i)));
  }
  return t;
}

// The numerator of P(a <= X <= b) over t.denominator.
inline Integer exact_between(const ExactTerms& t, std::int64_t a, std::int64_t b) {
  Integer sum = 0;
  const auto size = static_cast<std::int64_t>(t.numerators.size());
  for (std::int64_t i = std::max<std::int64_t>(a, 0); i <= b && i < size; ++i) {
    sum += t.numerators[static_cast<std::size_t>(i)];
  }
  return sum;
}

}  // namespace tolmav::exact_reference
