// Reads a probability as a person types it: 0.02, 1/50 or 2 %.
#pragma once

#include <optional>
#include <string_view>

namespace tolmav::analysis {

// "a/b" (two decimals, each an optional sign, digits with an optional point
// and an optional exponent, spaces around either allowed): the double nearest
// the exact quotient a/b, ties to even. "x %" (a decimal and a final "%",
// spaces allowed before it): the double nearest x/100 exactly. Beyond the
// double range the quotient gives ±inf, below it ±0 or a subnormal, all by the
// same nearest rounding. Any other text is read as the form reads its field
// (tolmav::parse_double: the strtod rules, 0 for no number).
// Nothing when a text with "/" or a final "%" is not of those forms, when
// b = 0, or when an exponent exceeds 100000 in magnitude.
std::optional<double> read_probability(std::string_view text);

// The same three forms without the form's fallback: a decimal ([+-] digits
// [. digits] [(e|E) [+-] digits], at least one digit), a/b or x %, spaces
// around allowed; nothing for any other text.
std::optional<double> read_number(std::string_view text);

}  // namespace tolmav::analysis
