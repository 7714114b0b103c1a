#include "field_reader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "number_display.h"
#include "probability_text.h"
#include "question_texts.h"
#include "text.h"

namespace tolmav::analysis {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// A quoted text longer than this many characters is cut, with "…".
constexpr std::size_t kQuotedCharacters = 40;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The length of the UTF-8 character that starts with byte c (1 for a byte
// that starts none, so that any text is walked to its end).
std::size_t character_length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

// The code point of the character at text[at] of the given length, or
// nothing for a malformed one.
std::optional<char32_t> code_point(std::string_view text, std::size_t at, std::size_t length) {
  if (at + length > text.size()) return std::nullopt;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  if (length == 1) return byte(0);
  char32_t value = byte(0) & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(k) & 0x3F);
  }
  return value;
}

// The ASCII twin of a full-width (or otherwise look-alike) character, or 0.
char twin(char32_t c) {
  if (c >= 0xFF10 && c <= 0xFF19) return static_cast<char>('0' + (c - 0xFF10));
  switch (c) {
    case 0xFF0E: return '.';
    case 0xFF0C: return ',';
    case 0xFF0F: return '/';
    case 0xFF05: return '%';
    case 0xFF0B: return '+';
    case 0xFF0D: return '-';
    case 0x2212: return '-';
    case 0xFF45: return 'e';
    case 0xFF25: return 'E';
    case 0x3000: return ' ';
    case 0x00A0: return ' ';
    default: return 0;
  }
}

// The text as it is quoted in a message: trimmed, and cut when long.
std::string quoted(std::string_view text) {
  text = trim(text);
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < text.size() && characters < kQuotedCharacters) {
    at += character_length(static_cast<unsigned char>(text[at]));
    ++characters;
  }
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "…";
}

std::string range_words(Bounds bounds) {
  switch (bounds) {
    case Bounds::kClosed: return "0 以上 1 以下の数";
    case Bounds::kOpen: return "0 より大きく 1 より小さい数";
    case Bounds::kOpenClosed: break;
  }
  return "0 より大きく 1 以下の数";
}

bool inside(double v, Bounds bounds) {
  switch (bounds) {
    case Bounds::kClosed: return v >= 0.0 && v <= 1.0;
    case Bounds::kOpen: return v > 0.0 && v < 1.0;
    case Bounds::kOpenClosed: break;
  }
  return v > 0.0 && v <= 1.0;
}

// "1 以上の整数", "0 以上 n = 10 以下の整数", "1 以上 2,147,483,647 以下の整数".
std::string count_words(const CountBounds& bounds, bool name_the_top) {
  std::string words = shown_count(bounds.low) + " 以上";
  if (name_the_top || !bounds.high_name.empty() || bounds.high != kInt32Max) {
    words += " ";
    if (!bounds.high_name.empty()) words.append(bounds.high_name).append(" = ");
    words.append(shown_count(bounds.high)).append(" 以下");
  }
  return words + "の整数";
}

// A whole number as typed: [+-] digits, or digits grouped by commas in
// threes. Nothing for any other text; the magnitude is capped far beyond
// any count a field takes.
std::optional<std::int64_t> whole_number(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || !is_digit(t.front())) return std::nullopt;
  const bool grouped = t.find(',') != std::string_view::npos;
  std::int64_t value = 0;
  std::size_t group = 0;  // digits since the last comma
  bool first_group = true;
  for (const char c : t) {
    if (c == ',') {
      if (!grouped || (first_group ? group == 0 || group > 3 : group != 3)) return std::nullopt;
      first_group = false;
      group = 0;
      continue;
    }
    if (!is_digit(c)) return std::nullopt;
    ++group;
    if (value < 1'000'000'000'000'000LL) value = value * 10 + (c - '0');
  }
  if (grouped && group != 3) return std::nullopt;
  return negative ? -value : value;
}

// The strtod/atol reading of the form: how many bytes of the text it takes
// (leading white space included), 0 when it finds no number.
std::size_t form_number_end(std::string_view text, bool integer) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_from = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  bool any = i > digits_from;
  if (!integer && i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < text.size() && is_digit(text[j])) ++j;
    if (j > i + 1 || any) {
      any = any || j > i + 1;
      i = j;
    }
  }
  if (!any) return 0;
  if (!integer && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponent_from = j;
    while (j < text.size() && is_digit(text[j])) ++j;
    if (j > exponent_from) i = j;
  }
  return i;
}

// Why the form read the text as it did, in brackets.
std::string form_reason(std::string_view text, bool integer) {
  const std::size_t end = form_number_end(text, integer);
  const std::string_view rest = trim(text.substr(end));
  if (end == 0) {
    const std::string_view t = trim(text);
    if (!t.empty() && static_cast<unsigned char>(t.front()) >= 0x80) return "（全角の文字は読みません）";
    return "（数で始まらないので 0 です）";
  }
  if (rest.empty()) return "（32 ビットの整数で折り返します）";
  const std::size_t length = character_length(static_cast<unsigned char>(rest.front()));
  return "（「" + std::string(rest.substr(0, length)) + "」から先は読みません）";
}

}  // namespace

std::string ascii_twins(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = character_length(static_cast<unsigned char>(text[at]));
    const std::optional<char32_t> c = length > 1 ? code_point(text, at, length) : std::nullopt;
    if (c && twin(*c) != 0) {
      out += twin(*c);
      at += length;
    } else {
      out += text[at];
      ++at;
    }
  }
  return out;
}

std::optional<double> read_probability_text(std::string_view text) {
  const std::string twins = ascii_twins(text);
  return read_number(trim(twins));
}

std::optional<std::int64_t> read_count_text(std::string_view text) {
  const std::string twins = ascii_twins(text);
  return whole_number(trim(twins));
}

FieldValue<double> read_probability_field(std::string_view text, std::string_view name, Bounds bounds) {
  const std::string typed = quoted(text);
  const std::string n(name);
  const std::string twins = ascii_twins(text);
  const std::string_view t = trim(twins);
  FieldValue<double> out;
  if (t.empty()) {
    out.message = n + " を入れてください（0.5、1/6、50 % のように）";
    return out;
  }
  const std::optional<double> value = read_number(t);
  if (!value) {
    std::string with_point(t);
    for (char& c : with_point) {
      if (c == ',') c = '.';
    }
    if (t.find(',') != std::string_view::npos && t.find('.') == std::string_view::npos &&
        read_number(with_point)) {
      out.message = "小数点は「.」です（" + n + " の「" + typed + "」）";
      return out;
    }
    if (const std::size_t slash = t.find('/'); slash != std::string_view::npos) {
      const auto a = read_number(t.substr(0, slash));
      const auto b = read_number(t.substr(slash + 1));
      if (a && b && *b == 0.0) {
        out.message = n + " の「" + typed + "」は 0 で割っています。" + range_words(bounds) +
                      "を 0.5、1/6、50 % のように入れてください";
        return out;
      }
    }
    out.message = n + " の「" + typed + "」は読めません。" + range_words(bounds) +
                  "を 0.5、1/6、50 % のように入れてください";
    return out;
  }
  if (!inside(*value, bounds)) {
    if (*value > 1.0 && *value <= 100.0 && t.back() != '%') {
      const std::optional<double> hundredth = read_number(std::string(t) + "%");
      out.message = n + " の「" + typed + "」は 1 より大きい数です。" + std::string(t) + " % の意味なら " +
                    std::string(t) + " % か " + shortest_text(hundredth.value_or(*value / 100.0)) +
                    " と入れてください";
    } else {
      out.message = n + " は " + range_words(bounds) + "です（「" + typed + "」）";
    }
    return out;
  }
  out.value = *value;
  return out;
}

FieldValue<std::int64_t> read_count_field(std::string_view text, std::string_view name, const CountBounds& bounds) {
  const std::string typed = quoted(text);
  const std::string n(name);
  const std::string twins = ascii_twins(text);
  const std::string_view t = trim(twins);
  FieldValue<std::int64_t> out;
  if (t.empty()) {
    out.message = n + " を入れてください（" + count_words(bounds, false) + "）";
    return out;
  }
  const std::optional<std::int64_t> value = whole_number(t);
  if (!value) {
    std::string with_point(t);
    for (char& c : with_point) {
      if (c == ',') c = '.';
    }
    if (read_number(t) || read_number(with_point)) {
      out.message = n + " は " + count_words(bounds, false) + "です（「" + typed + "」）";
    } else {
      out.message = n + " の「" + typed + "」は読めません。" + count_words(bounds, false) +
                    "を 10、1,000 のように入れてください";
    }
    return out;
  }
  if (*value < bounds.low || *value > bounds.high) {
    out.message = n + " は " + count_words(bounds, *value > bounds.high) + "です（「" + typed + "」）";
    return out;
  }
  out.value = *value;
  return out;
}

std::string form_reading_note(std::string_view p_text, std::string_view n_text, std::string_view r_text) {
  std::vector<std::string> read_as;  // "p の「1/6」を 1 と読みました（…）"
  std::vector<std::string> meant;    // "p = 1/6"
  bool all_readable = true;

  const double form_p = parse_double(std::string(p_text));
  const std::string p_twins = ascii_twins(p_text);
  const std::optional<double> reader_p = read_number(trim(p_twins));
  if (!reader_p || *reader_p != form_p) {
    // strtod also reads "inf" and "nan", which no reason below explains.
    const bool plain = form_number_end(p_text, false) > 0 || form_p == 0.0;
    read_as.push_back("p の「" + quoted(p_text) + "」を " + shortest_text(form_p) + " と読みました" +
                      (plain ? form_reason(p_text, false) : ""));
    if (reader_p) meant.push_back("p = " + std::string(trim(p_twins)));
    all_readable = all_readable && reader_p.has_value();
  }
  const std::pair<const char*, std::string_view> counts[] = {{"n", n_text}, {"r", r_text}};
  for (const auto& [name, text] : counts) {
    const std::int32_t form_value = parse_int32(text);
    const std::string twins = ascii_twins(text);
    const std::optional<std::int64_t> reader_value = whole_number(trim(twins));
    if (reader_value && *reader_value == form_value) continue;
    read_as.push_back(std::string(name) + " の「" + quoted(text) + "」を " + std::to_string(form_value) +
                      " と読みました" + form_reason(text, true));
    if (reader_value) meant.push_back(std::string(name) + " = " + std::string(trim(twins)));
    all_readable = all_readable && reader_value.has_value();
  }
  if (read_as.empty()) return "";
  std::string note = "フォームは ";
  for (std::size_t k = 0; k < read_as.size(); ++k) note += (k == 0 ? "" : "、") + read_as[k];
  note += "。";
  if (all_readable) {
    note += "下の値は ";
    for (std::size_t k = 0; k < meant.size(); ++k) note += (k == 0 ? "" : "、") + meant[k];
    note += " のものです。";
  }
  return note;
}

}  // namespace tolmav::analysis
