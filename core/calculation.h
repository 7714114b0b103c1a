// The calculation command behind EXCUTE: three input texts in, two result
// lines out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "messages.h"

namespace tolmav {

// What the command reads and writes. In the window these are the three entry
// fields and the two result labels.
class ResultView {
 public:
  virtual ~ResultView() = default;
  virtual std::string p_text() = 0;
  virtual std::string n_text() = 0;
  virtual std::string r_text() = 0;
  // The single-term line, written before the cumulative sum starts.
  virtual void set_single_line(const std::string& text) = 0;
  // The cumulative line, written when the sum is done.
  virtual void set_cumulative_line(const std::string& text) = 0;
};

// The inputs as the command reads them from the three texts.
struct Inputs {
  double p;
  std::int32_t n;
  std::int32_t r;
};
Inputs read_inputs(ResultView& view);

// "Ｂ(p,n,r)=%lf\n" and "ΣＢ(r<=%d)=%lf\n", in UTF-8.
std::string single_line(double b);
std::string cumulative_line(std::int32_t r, double sum);

// One step of the cumulative sum: the term rounded once more, added in
// extended precision and stored as a double.
double add_term(double sum, double term);

// Called with the single term as soon as it is known, before the sum starts.
using SingleKnown = std::function<void(double single)>;

// The numbers evaluated directly: tolmav once for the single term, then once
// per i = 0..r, leaving the loop as soon as the sum exceeds 1.0. Returns the
// sum. Costs about (r + 2) * 2 * max(n, r) logarithms; it is the reference
// that faster engines are checked against.
double evaluate_direct(const Inputs& in, MessageSink& messages, const SingleKnown& single_known);

// The command with the direct evaluation: reads the view, writes both lines.
void calculate_direct(ResultView& view, MessageSink& messages);

}  // namespace tolmav
