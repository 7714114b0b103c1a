/*
 * Evaluates by brute force: the texts are parsed, the single term is reported through a callback,
 * then the terms from 0 up to r are added in order. Each term is worked from scratch, so a bad p
 * shows its message again on every call.
 */
#include "calculation.h"

#include "binomial.h"
#include "extended.h"
#include "round15.h"
#include "text.h"

namespace tolmav {

Inputs read_inputs(ResultView& view) {
  Inputs in{};
  in.p = parse_double(view.p_text());
  in.n = parse_int32(view.n_text());
  in.r = parse_int32(view.r_text());
  return in;
}

std::string single_line(double b) { return cformat("Ｂ(p,n,r)=%lf\n", b); }

std::string cumulative_line(std::int32_t r, double sum) {
  return cformat("ΣＢ(r<=%d)=%lf\n", static_cast<int>(r), sum);
}

double add_term(double sum, double term) {
  return extended::add(sum, round15(term));
}

double evaluate_direct(const Inputs& in, MessageSink& messages, const SingleKnown& single_known) {
  single_known(tolmav(in.p, in.n, in.r, messages));
  // A negative r skips the loop and leaves 0.0, though the single term has been reported.
  double sum = 0.0;
  // A 64-bit index, so that i <= r ends the loop even at r = INT32_MAX.
  for (std::int64_t i = 0; i <= in.r; ++i) {
    sum = add_term(sum, tolmav(in.p, in.n, static_cast<std::int32_t>(i), messages));
    // The term that passes 1.0 stays in the sum.
    if (sum > 1.0) break;
  }
  return sum;
}

void calculate_direct(ResultView& view, MessageSink& messages) {
  const Inputs in = read_inputs(view);
  const double sum =
      evaluate_direct(in, messages, [&](double single) { view.set_single_line(single_line(single)); });
  view.set_cumulative_line(cumulative_line(in.r, sum));
}

}  // namespace tolmav
