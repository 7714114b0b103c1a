#include "engine.h"

#include <cstdint>

#include "binomial.h"

namespace tolmav {

bool calculate(ResultView& view, MessageSink& messages, RunControl* control) {
  const Inputs in = read_inputs(view);
  view.set_single_line(single_line(tolmav(in.p, in.n, in.r, messages)));
  double sum = 0.0;
  for (std::int64_t i = 0; i <= in.r; ++i) {
    if (control && !control->keep_going(in.r > 0 ? static_cast<double>(i) / in.r : 0.0)) {
      return false;
    }
    sum = add_term(sum, tolmav(in.p, in.n, static_cast<std::int32_t>(i), messages));
    if (sum > 1.0) break;
  }
  view.set_cumulative_line(cumulative_line(in.r, sum));
  return true;
}

}  // namespace tolmav
