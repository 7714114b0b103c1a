// The run rules: what the user sees from a click on EXCUTE to the end of the
// run, the same in every front end. The lines clear at the click and each
// comes back as soon as its value is known; message boxes come one at a time
// and the calculation waits at each; the progress dialog with its Cancel
// comes after half a second of computing (time at a box not counted) or with
// the fifth box of a run; Cancel stops at once; a run that does not complete
// leaves the cumulative line empty; the run button gets the focus back.
//
// RunRules decides, the front end draws: it is the ResultView, MessageSink
// and RunControl that the calculation writes to, and it turns what the
// calculation reports into calls of a RunScreen. It is single-threaded and
// knows nothing of threads, event loops or toolkits:
//   - A single-threaded host (a Web Worker running the core as WebAssembly)
//     hands it to the calculation directly: run(calculate). Its RunScreen
//     sends each call to the page as a message; show_box suspends until the
//     page answers.
//   - A threaded host (the Qt window) keeps the rules on its screen thread:
//     the calculation's thread forwards each line and message to them there,
//     waits for the box to be answered, and the screen thread calls
//     keep_going regularly with the fraction the calculation last reported.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "calculation.h"
#include "engine.h"
#include "messages.h"

namespace tolmav {

// What a run shows. RunRules calls it on the thread the rules run on, one
// call at a time, and never after the run has ended.
class RunScreen {
 public:
  virtual ~RunScreen() = default;
  // Both result lines become empty.
  virtual void clear_lines() = 0;
  // The single-term line shows text; "" empties it.
  virtual void set_single_line(const std::string& text) = 0;
  // The cumulative line shows text; "" empties it.
  virtual void set_cumulative_line(const std::string& text) = 0;
  // Shows text in a modal box with one OK and returns once the box is gone:
  // dismissed by the user, or closed by close_box(). While it is up the form
  // takes no input and the calculation waits; a progress dialog that is up
  // keeps taking clicks on its Cancel. Returns false when the user pressed
  // Cancel while the box was up and the host has not called
  // RunRules::cancel() for it (a host whose Cancel arrives only as the answer
  // to the box); true otherwise.
  virtual bool show_box(const std::string& text) = 0;
  // Closes the box that show_box is showing, so that show_box returns soon.
  // Called only while show_box is waiting (from RunRules::cancel()).
  virtual void close_box() = 0;
  // Shows the progress dialog with its Cancel button, at 0 done.
  virtual void show_progress() = 0;
  // The progress dialog shows fraction_done, in [0, 1].
  virtual void set_progress(double fraction_done) = 0;
  // Closes the progress dialog.
  virtual void close_progress() = 0;
  // Asked every refresh period while the progress dialog is up and the
  // calculation runs: true when the user has pressed Cancel since the last
  // call. For a host whose Cancel can reach the run only when the run asks
  // (a single-threaded worker that yields here to read its messages); a host
  // that calls RunRules::cancel() itself keeps the default.
  virtual bool cancel_requested() { return false; }
  // The run is over: the run button takes clicks again. With return_focus
  // (it had the focus at the click) it takes the focus back, unless the user
  // has put the focus somewhere else meanwhile.
  virtual void run_ended(bool return_focus) = 0;
};

// A monotonic clock for the progress dialog's half second.
class RunClock {
 public:
  virtual ~RunClock() = default;
  // The time now, from any fixed origin; only differences are used.
  virtual std::chrono::nanoseconds now() = 0;
};

// std::chrono::steady_clock.
class SteadyRunClock final : public RunClock {
 public:
  std::chrono::nanoseconds now() override;
};

// The three texts of the form, read once at the click.
struct RunTexts {
  std::string p;
  std::string n;
  std::string r;
};

// One run, from the click to its end. Lines, messages and progress that come
// after a cancel or after the end are dropped. Every call is made on one
// thread; cancel(), keep_going() and the screen's own calls may also come
// from inside show_box (a nested event loop), and the rules allow for it.
class RunRules : public ResultView, public MessageSink, public RunControl {
 public:
  // The calculation command, as tolmav::calculate: returns true when the run
  // completed, false when its control stopped it.
  using Calculation = std::function<bool(ResultView&, MessageSink&, RunControl*)>;

  // Computing time after which the progress dialog comes up.
  static constexpr std::chrono::milliseconds kProgressDelay{500};
  // The box of a run that comes with the progress dialog however little the
  // run has computed: four boxes are dismissed without a second thought
  // (p = -0.5, n = 10, r = 2 raises four), a fifth identical one starts to
  // feel like a trap.
  static constexpr int kStormBoxes = 5;
  // How often the progress dialog shows the fraction done and the screen is
  // asked for a Cancel.
  static constexpr std::chrono::milliseconds kRefreshPeriod{50};

  // A run over texts that draws on screen and times its computing on clock;
  // both must outlive the rules. return_focus: the run button had the focus
  // at the click. progress_delay replaces kProgressDelay (tests).
  RunRules(RunScreen& screen, RunClock& clock, RunTexts texts, bool return_focus = false,
           std::chrono::milliseconds progress_delay = kProgressDelay);

  // The click: both lines clear and the computing time starts. Once, first.
  void begin();

  // begin(), the calculation with these rules as its view, messages and
  // control, then finish(). Returns whether the run completed; an exception
  // from the calculation leaves through finish() as it says.
  bool run(const Calculation& calculation);

  // ResultView: the texts given at construction.
  std::string p_text() override { return texts_.p; }
  std::string n_text() override { return texts_.n; }
  std::string r_text() override { return texts_.r; }
  // ResultView: the line shows text at once, while the run goes on.
  void set_single_line(const std::string& text) override;
  void set_cumulative_line(const std::string& text) override;

  // MessageSink: shows the box and returns when it is gone. The fifth box of
  // the run comes with the progress dialog. Time at the box is not computing
  // time. A Cancel answered at the box (show_box false) cancels the run.
  void ShowMessage(const std::string& text) override;

  // RunControl: notes the fraction done and the time. Shows the progress
  // dialog once the computing time reaches the delay; while it is up,
  // refreshes it and asks the screen for a Cancel every refresh period.
  // Returns false once the run is cancelled or ended. The calculation calls
  // it every few milliseconds; a threaded host calls it on its screen thread
  // on a timer instead.
  bool keep_going(double fraction_done) override;

  // Cancel, EXIT or closing the window: stops the run at once. The open box
  // closes, the progress dialog closes, the cumulative line is emptied, and
  // no line changes any more. Nothing when the run is not running.
  void cancel();

  // The calculation is over (completed: it returned true). The progress
  // dialog closes; a run that did not complete leaves the cumulative line
  // empty; the screen is told the run ended. Then error, when set, is
  // rethrown for the host's exception display. Once, last; later calls do
  // nothing.
  void finish(bool completed, std::exception_ptr error = nullptr);

  // Begun and neither cancelled nor finished.
  bool running() const { return state_ == State::Running; }

 private:
  enum class State { Ready, Running, Cancelled, Finished };

  // Computing time so far: time since begin() less the time at boxes.
  std::chrono::nanoseconds computed(std::chrono::nanoseconds now) const;
  // Shows the progress dialog when the computing time has reached the delay.
  void check_delay(std::chrono::nanoseconds now);
  void show_progress(std::chrono::nanoseconds now);

  RunScreen& screen_;
  RunClock& clock_;
  const RunTexts texts_;
  const bool return_focus_;
  const std::chrono::nanoseconds progress_delay_;

  State state_ = State::Ready;
  int boxes_ = 0;                      // boxes this run has shown
  bool box_open_ = false;              // show_box has not returned yet
  bool progress_shown_ = false;        // the progress dialog is up
  bool cumulative_shown_ = false;      // the cumulative line shows a text
  double fraction_done_ = 0.0;         // as last reported
  std::chrono::nanoseconds computed_{0};       // computing time before since_
  std::chrono::nanoseconds since_{0};          // computing since (no box open)
  std::chrono::nanoseconds last_refresh_{0};   // progress last refreshed
};

}  // namespace tolmav
