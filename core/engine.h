// The calculation command computed fast: the same texts and messages as
// calculate_direct, bit for bit, with progress reports and a way to stop.
#pragma once

#include <optional>

#include "calculation.h"
#include "messages.h"

namespace tolmav {

// Lets the caller of a run watch its progress and stop it.
class RunControl {
 public:
  virtual ~RunControl() = default;
  // Called by the running calculation on its own thread, every few
  // milliseconds of work and after every message, with the fraction done in
  // [0, 1]. Returning false stops the run as soon as possible.
  virtual bool keep_going(double fraction_done) = 0;
};

// The same numbers as evaluate_direct, bit for bit, and the same messages in
// the same order, and the single term passed to single_known as soon as it is
// known: before any work that only the cumulative sum needs. Well under a
// second for any input that raises no message for every term, in memory
// below a few MiB; uses a second thread for long passes and wide windows.
// Empty when the control stopped the run.
std::optional<double> evaluate(const Inputs& in, MessageSink& messages, RunControl* control,
                               const SingleKnown& single_known);

// Runs the calculation command with evaluate. Returns true when the run completed; false
// when the control stopped it, in which case the cumulative line has not been
// written (the single line may have been).
bool calculate(ResultView& view, MessageSink& messages, RunControl* control = nullptr);

}  // namespace tolmav
