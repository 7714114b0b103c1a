/*
 * Turns the calls of one calculation into calls on a screen, gated by a state that moves from
 * Ready to Running and then to Finished, by way of Cancelled if the user stops it. Output methods
 * act only while Running, so late calls fall away. Computing time is a banked total plus the
 * stretch since the last box, and both the box and the progress paths compare it with the delay. A
 * cancel still needs finish(), which alone tells the screen that the run ended.
 */
#include "run_rules.h"

#include <utility>

namespace tolmav {

std::chrono::nanoseconds SteadyRunClock::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

RunRules::RunRules(RunScreen& screen, RunClock& clock, RunTexts texts, bool return_focus,
                   std::chrono::milliseconds progress_delay)
    : screen_(screen),
      clock_(clock),
      texts_(std::move(texts)),
      return_focus_(return_focus),
      progress_delay_(progress_delay) {}

void RunRules::begin() {
  if (state_ != State::Ready) return;
  state_ = State::Running;
  // No line of the earlier inputs stays beside the new ones.
  screen_.clear_lines();
  since_ = clock_.now();
}

bool RunRules::run(const Calculation& calculation) {
  begin();
  bool completed = false;
  std::exception_ptr error;
  try {
    completed = calculation(*this, *this, this);
  } catch (...) {
    // Held rather than passed on here, so that finish() can close the dialog and report the end
    // before rethrowing it.
    error = std::current_exception();
  }
  // A cancelled run did not complete, whatever the calculation says.
  completed = completed && state_ == State::Running;
  finish(completed, error);
  return completed;
}

void RunRules::set_single_line(const std::string& text) {
  if (state_ != State::Running) return;
  screen_.set_single_line(text);
}

void RunRules::set_cumulative_line(const std::string& text) {
  if (state_ != State::Running) return;
  cumulative_shown_ = !text.empty();
  screen_.set_cumulative_line(text);
}

void RunRules::ShowMessage(const std::string& text) {
  if (state_ != State::Running) return;
  const std::chrono::nanoseconds now = clock_.now();
  check_delay(now);
  // The count rises even when the dialog is already up, because the increment is evaluated first.
  if (++boxes_ >= kStormBoxes && !progress_shown_) show_progress(now);
  // Waiting for the user is not computing: the clock stands still while the
  // box is up.
  computed_ = computed(now);
  // Set after the total is banked: from here computed() returns that total unchanged, even for
  // calls from inside show_box.
  box_open_ = true;
  const bool dismissed = screen_.show_box(text);
  box_open_ = false;
  // With 300 ms banked and a box up for 2 s, the 500 ms delay is reached 200 ms after this point.
  since_ = clock_.now();
  if (!dismissed) cancel();
}

bool RunRules::keep_going(double fraction_done) {
  if (state_ != State::Running) return false;
  fraction_done_ = fraction_done;
  const std::chrono::nanoseconds now = clock_.now();
  if (!progress_shown_) {
    check_delay(now);
  } else if (now - last_refresh_ >= kRefreshPeriod) {
    last_refresh_ = now;
    screen_.set_progress(fraction_done_);
    if (screen_.cancel_requested()) cancel();
  }
  // Read again because cancel() may have run above.
  return state_ == State::Running;
}

void RunRules::cancel() {
  if (state_ != State::Running) return;
  state_ = State::Cancelled;
  if (box_open_) screen_.close_box();
  // Clearing the flag keeps finish() from closing the dialog a second time.
  if (progress_shown_) {
    progress_shown_ = false;
    screen_.close_progress();
  }
  // The cumulative line stays empty after a cancel.
  if (cumulative_shown_) {
    cumulative_shown_ = false;
    screen_.set_cumulative_line(std::string());
  }
}

void RunRules::finish(bool completed, std::exception_ptr error) {
  if (state_ == State::Finished) return;
  state_ = State::Finished;
  if (progress_shown_) {
    progress_shown_ = false;
    screen_.close_progress();
  }
  if (!completed && cumulative_shown_) {
    cumulative_shown_ = false;
    screen_.set_cumulative_line(std::string());
  }
  screen_.run_ended(return_focus_);
  if (error) std::rethrow_exception(error);
}

std::chrono::nanoseconds RunRules::computed(std::chrono::nanoseconds now) const {
  return box_open_ ? computed_ : computed_ + (now - since_);
}

void RunRules::check_delay(std::chrono::nanoseconds now) {
  if (!progress_shown_ && computed(now) >= progress_delay_) show_progress(now);
}

void RunRules::show_progress(std::chrono::nanoseconds now) {
  progress_shown_ = true;
  // The first refresh thus comes a full period after the dialog opens.
  last_refresh_ = now;
  screen_.show_progress();
  screen_.set_progress(fraction_done_);
}

}  // namespace tolmav
