// How every field beside the form, and every console option but the form's
// own run, reads what a person types. Probabilities and levels: a decimal
// (0.5, .5, 5e-3), a fraction a/b (the double nearest the exact quotient) or
// a percentage (50 %, 0.5%). Counts: whole numbers, digits grouped by commas
// allowed (1,000,000). Full-width digits, point, comma, slash, percent, signs
// and spaces (what a Japanese input method types) read as their ASCII twins;
// spaces around are ignored. Anything else is not read: it gets a message
// that quotes the text as typed and says what to type, and no value.
//
// The form itself, and the console's designed three-argument run, keep the
// strtod/atol reading of core/text.h; form_reading_note says where the two
// readings of the same text differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolmav::analysis {

// A field's value, or the message to show at the field.
template <class T>
struct FieldValue {
  std::optional<T> value;
  std::string message;  // when there is no value
  bool ok() const { return value.has_value(); }
};

// Which of 0 and 1 a probability-like field accepts.
enum class Bounds {
  kClosed,     // 0 <= x <= 1: p, p0, the table's p
  kOpen,       // 0 < x < 1: levels, α, β, AQL, LTPD, target, power
  kOpenClosed  // 0 < x <= 1: the quantile's level
};

// The text with full-width digits, letters e/E, point, comma, slash,
// percent, plus and minus signs (and U+2212) and the ideographic space
// replaced by their ASCII twins; everything else as it was.
std::string ascii_twins(std::string_view text);

// The value of a probability-like text (a decimal, a/b or x %, full-width
// read as ASCII, spaces around ignored) before any check of its range, or
// nothing when it is none of those forms.
std::optional<double> read_probability_text(std::string_view text);

// The value of a whole number as typed ([+-] digits, or digits grouped by
// commas in threes; full-width read as ASCII), or nothing. Magnitudes beyond
// 10^18 stay at about 10^18, so that any range check refuses them.
std::optional<std::int64_t> read_count_text(std::string_view text);

// A probability or a level named `name` ("p", "p0", "L", "α", "AQL", ...).
// Messages, for example:
//   「p を入れてください（0.5、1/6、50 % のように）」 (empty),
//   「p の「abc」は読めません。0 以上 1 以下の数を 0.5、1/6、50 % のように入れてください」,
//   「小数点は「.」です（p の「0,5」）」,
//   「L の「95」は 1 より大きい数です。95 % の意味なら 95 % か 0.95 と入れてください」,
//   「p は 0 以上 1 以下の数です（「1.5」）」.
FieldValue<double> read_probability_field(std::string_view text, std::string_view name, Bounds bounds);

// The range a count field accepts: low..high, with high_name standing for
// the top in messages when it is another field's value ("n").
struct CountBounds {
  std::int64_t low = 0;
  std::int64_t high = 2147483647;
  std::string high_name;  // empty: the number itself, grouped by three
};

// A count named `name` ("n", "r", "a", "b", "k", "c"). Messages, for example:
//   「n を入れてください（1 以上の整数）」 (empty),
//   「n は 1 以上の整数です（「3.9」）」,
//   「n は 1 以上 2,147,483,647 以下の整数です（「3000000000」）」,
//   「r は 0 以上 n = 10 以下の整数です（「12」）」.
FieldValue<std::int64_t> read_count_field(std::string_view text, std::string_view name, const CountBounds& bounds);

// What the form reads from its three texts where that differs from what the
// reader above reads from them, in one sentence for each view, e.g.
//   「フォームは p の「1/6」を 1 と読みました（「/」から先は読みません）。下の値は p = 1/6 のものです。」
// Empty when the form reads every text as the reader does (or the reader
// cannot read any of them either: the form's lines then stand alone).
std::string form_reading_note(std::string_view p_text, std::string_view n_text, std::string_view r_text);

}  // namespace tolmav::analysis
