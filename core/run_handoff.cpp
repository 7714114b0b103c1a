/*
 * Carries the calculation's calls to the rules as queued tasks, and stop requests back through
 * flags under one mutex plus the lock-free stop_. ShowMessage sleeps on changed_ until a task
 * answers or the run is cancelled. finish sets the flag that abandon waits for.
 */
#include "run_handoff.h"

#include <utility>

namespace tolmav {

// rules is declared before texts_, so it is given texts before the move empties it.
RunHandoff::RunHandoff(RunScreen& screen, RunClock& clock, RunTexts texts, bool return_focus,
                       std::chrono::milliseconds progress_delay, Post post, Finished finished)
    : rules(screen, clock, texts, return_focus, progress_delay),
      texts_(std::move(texts)),
      post_(std::move(post)),
      finished_callback_(std::move(finished)) {}

void RunHandoff::post_locked(std::function<void(RunHandoff&)> task) {
  post_([run = shared_from_this(), task = std::move(task)] { task(*run); });
}

void RunHandoff::set_single_line(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (abandoned_ || cancelled_) return;
  post_locked([text](RunHandoff& run) { run.rules.set_single_line(text); });
}

void RunHandoff::set_cumulative_line(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (abandoned_ || cancelled_) return;
  post_locked([text](RunHandoff& run) { run.rules.set_cumulative_line(text); });
}

void RunHandoff::ShowMessage(const std::string& text) {
  std::unique_lock lock(mutex_);
  if (abandoned_ || cancelled_) return;
  // Cleared before posting, under the mutex answer takes: the previous box's answer cannot end
  // this wait, and this box's answer cannot be lost.
  answered_ = false;
  post_locked([text](RunHandoff& run) {
    run.rules.ShowMessage(text);
    // A Cancel answered at the box ends the run in the rules; the
    // calculation then stops too.
    if (!run.rules.running()) run.cancel();
    run.answer();
  });
  changed_.wait(lock, [this] { return answered_ || cancelled_ || abandoned_; });
}

bool RunHandoff::keep_going(double fraction_done) {
  fraction_.store(fraction_done, std::memory_order_relaxed);
  return !stop_.load(std::memory_order_relaxed);
}

void RunHandoff::finish(bool completed, std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  // A cancelled run still posts its ending; only an abandoned one does not.
  if (!abandoned_) {
    post_locked([completed, error](RunHandoff& run) {
      run.finished_callback_(run.shared_from_this(), completed, error);
    });
  }
  finished_ = true;
  changed_.notify_all();
}

void RunHandoff::cancel() {
  std::lock_guard lock(mutex_);
  cancel_locked();
}

void RunHandoff::answer() {
  std::lock_guard lock(mutex_);
  answered_ = true;
  changed_.notify_all();
}

bool RunHandoff::abandon(std::chrono::milliseconds grace) {
  std::unique_lock lock(mutex_);
  abandoned_ = true;
  cancel_locked();
  // The wait lets go of the mutex, which finish needs to set finished_; false means the grace ran
  // out first.
  return changed_.wait_for(lock, grace, [this] { return finished_; });
}

void RunHandoff::cancel_locked() {
  // stop_ mirrors cancelled_ for keep_going, which takes no lock.
  cancelled_ = true;
  stop_.store(true);
  changed_.notify_all();
}

}  // namespace tolmav
