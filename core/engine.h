// The calculation command computed fast: the same texts and messages as
// calculate_direct, bit for bit, with progress reports and a way to stop.
#pragma once

#include <algorithm>
#include <cstdint>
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

// How the two-thread pass splits a window of terms first .. second
// (first <= second) into chunks: chunk k covers first_of(k) ..
// first_of(k) + size_of(k) - 1, each of kSize terms but the last, which
// ends at second.
struct WindowChunks {
  static constexpr std::int64_t kSize = 4096;
  std::int64_t first, second;
  std::int64_t count() const { return (second - first) / kSize + 1; }
  std::int64_t first_of(std::int64_t k) const { return first + k * kSize; }
  std::int64_t size_of(std::int64_t k) const { return std::min(kSize, second - first_of(k) + 1); }
};

// Since the last reset, over all runs: the windows evaluated by the
// two-thread pass, and those of them that it gave back to the term-by-term
// loop because a term raised a message (which a window chosen for that
// pass never should: a fallback there means lost speed, not lost digits).
struct PassCounts {
  std::uint64_t parallel_windows = 0;
  std::uint64_t fallbacks = 0;
};
PassCounts pass_counts();
void reset_pass_counts();

}  // namespace tolmav
