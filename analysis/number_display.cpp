#include "number_display.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "question_texts.h"

namespace tolmav::analysis {
namespace {

constexpr const char* kNoBreakSpace = "\u00A0";
constexpr const char* kSuperscripts[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};

// Plain decimals for exponents from -4 to 5 (10^-4 <= v < 10^6).
constexpr std::int64_t kPlainLowest = -4;
constexpr std::int64_t kPlainBeyond = 6;

std::string superscript(std::int64_t k) {
  std::string out = k < 0 ? "⁻" : "";
  const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  for (const char c : std::to_string(magnitude)) out += kSuperscripts[c - '0'];
  return out;
}

// d.ddd x 10^e laid out by the rule; digits has no sign and its first digit
// is not 0.
std::string lay_out(const std::string& digits, std::int64_t e) {
  if (e >= kPlainLowest && e < kPlainBeyond) {
    if (e < 0) {
      std::string text = "0.";
      text.append(static_cast<std::size_t>(-e - 1), '0');
      return text + digits;
    }
    const auto whole = static_cast<std::size_t>(e) + 1;
    if (digits.size() <= whole) return digits + std::string(whole - digits.size(), '0');
    return digits.substr(0, whole) + "." + digits.substr(whole);
  }
  std::string mantissa = digits.substr(0, 1);
  if (digits.size() > 1) mantissa.append(".").append(digits, 1);
  return mantissa + kNoBreakSpace + "×" + kNoBreakSpace + "10" + superscript(e);
}

std::string without_trailing_zeros(std::string digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// The digits rounded half up to `significant` of them: the digits and the
// exponent they then have, and whether anything but zeros was dropped.
struct Shorter {
  std::string digits;
  std::int64_t exponent = 0;
  bool dropped = false;
};
Shorter shorten(const std::string& digits, std::int64_t exponent, int significant) {
  const auto keep = static_cast<std::size_t>(std::max(significant, 1));
  if (digits.size() <= keep) return {digits, exponent, false};
  Shorter out{digits.substr(0, keep), exponent, digits.find_first_not_of('0', keep) != std::string::npos};
  if (digits[keep] >= '5') {
    std::size_t at = keep;
    while (at > 0) {
      --at;
      if (out.digits[at] != '9') {
        ++out.digits[at];
        break;
      }
      out.digits[at] = '0';
      if (at == 0) {
        out.digits.insert(out.digits.begin(), '1');
        out.digits.pop_back();
        ++out.exponent;
      }
    }
  }
  return out;
}

}  // namespace

int view_digits(int asked) {
  for (const int d : kViewDigitChoices) {
    if (d == asked) return d;
  }
  return kDefaultViewDigits;
}

std::string shown(const Rounded& value) {
  switch (value.kind) {
    case Rounded::Kind::kZero:
      return "0";
    case Rounded::Kind::kOne:
      return "1";
    case Rounded::Kind::kDigits:
      break;
  }
  return lay_out(value.exact ? without_trailing_zeros(value.digits) : value.digits, value.exponent);
}

std::string shown_short(const Rounded& value, int significant) {
  if (value.kind != Rounded::Kind::kDigits) return shown(value);
  const std::string digits = value.exact ? without_trailing_zeros(value.digits) : value.digits;
  if (value.exact && digits.size() <= static_cast<std::size_t>(std::max(significant, 1))) return shown(value);
  const Shorter s = shorten(digits, value.exponent, significant);
  return lay_out(value.exact && !s.dropped ? without_trailing_zeros(s.digits) : s.digits, s.exponent);
}

std::string shown_percent(const Rounded& value) {
  const std::string percent = std::string(kNoBreakSpace) + "%";
  switch (value.kind) {
    case Rounded::Kind::kZero:
      return "0" + percent;
    case Rounded::Kind::kOne:
      return "100" + percent;
    case Rounded::Kind::kDigits:
      break;
  }
  if (value.exponent < -4) return shown_short(value);
  const Shorter s = shorten(value.digits, value.exponent + 2, 4);
  if (s.exponent >= 2 && value.exponent < 0) return "99.99" + percent + " 超";
  // As a plain decimal with the zeros after the point dropped.
  std::string text = lay_out(without_trailing_zeros(s.digits), s.exponent);
  return text + percent;
}

std::string shown_count(std::int64_t count) {
  const std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return count < 0 ? "-" + out : out;
}

std::string shown_double(double value) {
  const std::string text = shortest_text(value);
  // [-] digits [. digits] [e [+-] digits]; anything else ("inf", "nan") as
  // it is.
  std::string_view t = text;
  std::string sign;
  if (!t.empty() && t.front() == '-') {
    sign = "-";
    t.remove_prefix(1);
  }
  if (t.empty() || t.front() < '0' || t.front() > '9') return text;
  std::string digits;
  std::int64_t point = 0;  // digits before the point
  bool seen_point = false;
  std::size_t i = 0;
  for (; i < t.size() && (t[i] == '.' || (t[i] >= '0' && t[i] <= '9')); ++i) {
    if (t[i] == '.') {
      seen_point = true;
      continue;
    }
    digits += t[i];
    if (!seen_point) ++point;
  }
  std::int64_t e10 = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) e10 = std::strtoll(std::string(t.substr(i + 1)).c_str(), nullptr, 10);
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return sign + "0";
  // The exponent of the first significant digit.
  const std::int64_t exponent = point - 1 - static_cast<std::int64_t>(first) + e10;
  return sign + lay_out(without_trailing_zeros(digits.substr(first)), exponent);
}

}  // namespace tolmav::analysis
