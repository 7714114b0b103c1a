/*
 * Turns each exact probability into six-decimal text and compares it, reread through strtod, with
 * the number parsed from a printed line. The exact values are computed once for both lines, after
 * the input check passes and at least one line yields a number. A line without one keeps its
 * default, uncompared result.
 */
#include "designed_lines.h"

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>

#include "exact.h"

namespace tolmav {
namespace {

std::string six_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

LineAgainstTruth against(std::string_view line, double truth) {
  LineAgainstTruth result;
  const std::string number(line_number(line));
  if (number.empty()) return result;
  result.compared = true;
  // Rounding comes before comparing: a truth of 0.9407124 becomes "0.940712" and matches a line
  // showing 0.940712.
  result.truth = six_decimals(truth);
  // NaN differs from everything, as it should.
  result.differs = !(std::strtod(number.c_str(), nullptr) == std::strtod(result.truth.c_str(), nullptr));
  return result;
}

}  // namespace

// The result views the caller's characters, so it must not outlive them.
std::string_view line_number(std::string_view line) {
  const std::size_t equals = line.rfind('=');
  if (equals == std::string_view::npos) return {};
  std::string_view number = line.substr(equals + 1);
  // The lines end with a line feed.
  while (!number.empty() && std::isspace(static_cast<unsigned char>(number.back()))) number.remove_suffix(1);
  if (number.empty()) return {};
  // strtod needs a terminated string, which a view doesn't guarantee.
  const std::string text(number);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  // Trailing text such as "0.5x" stops strtod early; leading space, which strtod would skip, is
  // rejected separately.
  return end == text.c_str() + text.size() && !std::isspace(static_cast<unsigned char>(text[0])) ? number
                                                                                                  : std::string_view{};
}

LinesAgainstTruth lines_against_truth(double p, std::int32_t n, std::int32_t r, std::string_view single_line,
                                      std::string_view cumulative_line) {
  LinesAgainstTruth result;
  if (!exact_input_problem(p, n).empty()) return result;
  if (line_number(single_line).empty() && line_number(cumulative_line).empty()) return result;
  const ExactProbabilities exact = exact_probabilities(p, n, r);
  result.single = against(single_line, exact.single);
  result.cumulative = against(cumulative_line, exact.cumulative);
  result.settled = exact.settled;
  return result;
}

}  // namespace tolmav
