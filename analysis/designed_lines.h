// The form's two lines beside their true values: for the p, n, r a run read,
// the exact P(X = r) and P(X <= r) to six decimals, and whether the number a
// line shows differs from them. The lines' own digits come from the fixed
// arithmetic of core/ and drift at large n; they are shown as they are, with
// the true value and a mark beside them, never replaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmav {

// One line against its true value.
struct LineAgainstTruth {
  // False when there is nothing to compare: the line shows no number after
  // its '=' (a message, an empty line), or p and n are not a distribution.
  bool compared = false;
  std::string truth;     // when compared: the true value as "%.6f" prints it
  bool differs = false;  // when compared: the line's number is not the truth
};

struct LinesAgainstTruth {
  LineAgainstTruth single;      // the B(p,n,r) line against P(X = r)
  LineAgainstTruth cumulative;  // the cumulative line against P(X <= r)
  // False only when the exact value could not decide its sixth decimal (see
  // exact_probabilities); the truth shown is then its best evaluation.
  bool settled = true;
};

// The number a line shows: the text after its last '=' without the line's
// final line feed, when that reads whole as a number ("0.940712",
// "-0.000000", "inf", "-nan"); empty otherwise.
std::string_view line_number(std::string_view line);

// Compares the lines a run printed for p, n, r with the exact values. Two
// numbers that read as the same value (0.000000 and -0.000000) agree.
LinesAgainstTruth lines_against_truth(double p, std::int32_t n, std::int32_t r, std::string_view single_line,
                                      std::string_view cumulative_line);

}  // namespace tolmav
