// How a view (the window and the page alike) writes a number, from its
// proven digits:
//   - a value whose rounding is exact in its shortest exact form: 50, 0.25,
//     1, 0;
//   - otherwise its significant digits in plain decimals for
//     10^-4 <= |v| < 10^6 (0.02844396682, 1.959963985), and as
//     a × 10^k with a superscript exponent outside that (3.093417580 × 10⁻⁹),
//     decided on the rounded value, so 999999.99999 at six digits is
//     1.00000 × 10⁶;
//   - counts as integers grouped by three (2,147,483,647);
//   - in a sentence, four significant digits, or a percentage (95.57 %).
// The spaces inside one number are no-break spaces (U+00A0), so a number is
// never broken across lines. Copies (the copy button, CSV) keep format() of
// distribution.h, which spreadsheets and scripts read.
#pragma once

#include <cstdint>
#include <string>

#include "distribution.h"

namespace tolmav::analysis {

// The digits a view may be asked to show, and its default.
inline constexpr int kViewDigitChoices[] = {4, 6, 10, 15, 30};
inline constexpr int kDefaultViewDigits = 6;
// A digits choice as typed or carried in a link: one of the choices, else
// the default.
int view_digits(int asked);

// The value as a view shows it.
std::string shown(const Rounded& value);

// The value rounded once more to `significant` digits (1 <= significant),
// shown as above: for sentences. Exact values keep their shortest form when
// it is no longer than that.
std::string shown_short(const Rounded& value, int significant = 4);

// The value as a percentage with four significant digits, trailing zeros
// dropped ("95.57 %", "9.92 %", "50 %"); below 0.01 % the short form
// instead; "99.99 % 超" rather than 100 % for a value just below 1.
std::string shown_percent(const Rounded& value);

// A count grouped by three: "2,147,483,647", "-12".
std::string shown_count(std::int64_t count);

// A double as typed values are echoed (p0, α, the levels): its shortest
// digits that read back (shortest_text), laid out as shown() lays them out.
std::string shown_double(double value);

}  // namespace tolmav::analysis
