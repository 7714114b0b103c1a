// The hand-off between a calculation on a thread of its own and the run
// rules on the screen's thread (a window's event loop). The calculation
// writes to a ResultView, MessageSink and RunControl as usual; its lines and
// boxes are posted to the rules on the screen's thread, and a box keeps the
// calculation waiting until the screen has answered it. The screen's thread
// answers, cancels, and abandons a run it no longer waits for. Every state
// that both threads touch is behind one mutex, or an atomic for the two
// values the calculation reads on its hot path (the stop and the fraction).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "run_rules.h"

namespace tolmav {

class RunHandoff : public ResultView,
                   public MessageSink,
                   public RunControl,
                   public std::enable_shared_from_this<RunHandoff> {
 public:
  // Queues task to run later on the screen's thread, in the order posted.
  // Called with the hand-off's mutex held: it must only queue.
  using Post = std::function<void(std::function<void()> task)>;
  // Runs on the screen's thread once the calculation is over.
  using Finished = std::function<void(const std::shared_ptr<RunHandoff>& run, bool completed, std::exception_ptr error)>;

  // A run whose rules draw on screen, over these texts (read once, at the
  // click); post reaches the screen's thread. Make it with std::make_shared:
  // every posted task keeps the run alive.
  RunHandoff(RunScreen& screen, RunClock& clock, RunTexts texts, bool return_focus,
             std::chrono::milliseconds progress_delay, Post post, Finished finished);

  // The run's rules: the screen's thread only.
  RunRules rules;

  // ---- The calculation's side (its own thread) ----
  std::string p_text() override { return texts_.p; }
  std::string n_text() override { return texts_.n; }
  std::string r_text() override { return texts_.r; }
  // Posted to the rules; dropped once the run is cancelled or abandoned.
  void set_single_line(const std::string& text) override;
  void set_cumulative_line(const std::string& text) override;
  // Posts the box to the rules and waits until the screen has answered it,
  // or the run is cancelled or abandoned.
  void ShowMessage(const std::string& text) override;
  // Notes the fraction done; false once the run is cancelled.
  bool keep_going(double fraction_done) override;
  // The calculation's last call: posts `finished` (unless abandoned), then
  // marks the run finished for abandon().
  void finish(bool completed, std::exception_ptr error);

  // ---- The screen's side ----
  // Stops the calculation and wakes it wherever it waits.
  void cancel();
  // The box the calculation waits for is gone.
  void answer();
  // Posts nothing any more and cancels; then waits up to grace for the
  // calculation to finish. True when it did.
  bool abandon(std::chrono::milliseconds grace);
  // The fraction done the calculation last reported.
  double fraction() const { return fraction_.load(std::memory_order_relaxed); }

 private:
  void cancel_locked();
  void post_locked(std::function<void(RunHandoff&)> task);

  const RunTexts texts_;
  const Post post_;
  const Finished finished_callback_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool abandoned_ = false;
  bool cancelled_ = false;
  bool answered_ = false;
  bool finished_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<double> fraction_{0.0};
};

}  // namespace tolmav
