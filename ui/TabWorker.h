// How a tab of the distribution window hands its work to a thread of its
// own and takes the results back, written once for every tab:
//
// - submit() (on the tab's thread) gives the worker the fields' latest
//   texts. They must share no data with the tab's own strings (ownCopy(),
//   ui/OwnCopy.h): QString counts its copies inside Qt, where
//   ThreadSanitizer cannot follow. A request that waits is replaced by a
//   newer one; a run under way sees Run::cancelled() turn true and should
//   end soon (the library's searches take a callback for that).
// - compute(texts, run) runs on the worker, one request at a time; it hands
//   any number of outputs (a part as it is done, a search's progress) with
//   Run::hand().
// - show(output) runs on the tab's thread (through the event queue of
//   `owner`), for the outputs of the latest request only: an output of
//   older texts that comes late is dropped.
// - The destructor stops a run under way (cancelled() turns true), waits
//   for the worker and drops what it had not shown; make the TabWorker the
//   last member of its tab so that it goes first, before what compute and
//   show touch.
//
// An exception that escapes compute ends that run only: `failed` (if given)
// makes the output that says so, handed like any other.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tabs {

// When a long search shows how far it has come: once it has run `after`
// seconds, then at most every tenth of a second. One clock per search, so
// that a search following one that was reported is reported too.
class ProgressClock {
 public:
  explicit ProgressClock(double after) : after_(after), started_(now()) {}
  // True when the progress is to be shown now (and counts it as shown).
  bool due() {
    const double at = now();
    if (at - started_ < after_ || (shown_ >= 0 && at - shown_ < 0.1)) return false;
    shown_ = at;
    return true;
  }

 private:
  static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  double after_;
  double started_;
  double shown_ = -1;  // never
};

template <typename Texts, typename Output>
class TabWorker {
 public:
  // What compute sees of its run; used on the worker's thread only.
  class Run {
   public:
    // True once newer texts wait or the tab is closing.
    bool cancelled() const { return worker_.cancelled(); }
    // Queues an output for show(), which takes it if these texts are still
    // the latest when the tab's thread comes to it.
    void hand(Output output) { worker_.hand(generation_, std::move(output)); }
    std::uint64_t generation() const { return generation_; }
    // A clock for one search, at the worker's progress delay.
    ProgressClock clock() const { return ProgressClock(worker_.progressAfter()); }

   private:
    friend class TabWorker;
    Run(TabWorker& worker, std::uint64_t generation) : worker_(worker), generation_(generation) {}
    TabWorker& worker_;
    std::uint64_t generation_;
  };

  using Compute = std::function<void(const Texts&, Run&)>;
  using Show = std::function<void(Output&&)>;
  using Failed = std::function<Output(const std::exception&)>;

  TabWorker(QObject* owner, Compute compute, Show show, Failed failed = nullptr)
      : owner_(owner), compute_(std::move(compute)), show_(std::move(show)), failed_(std::move(failed)) {
    thread_ = std::thread([this] { work(); });
  }
  TabWorker(const TabWorker&) = delete;
  TabWorker& operator=(const TabWorker&) = delete;

  ~TabWorker() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // An output queued after the owner last looked is dropped with the
    // deque; the posted call is dropped by Qt with the owner, and finds
    // nothing here before that (alive_ is cleared on this thread).
    alive_->store(false);
  }

  // The tab's thread: the latest texts to compute, overtaking any older
  // ones; returns their number (1, 2, ...).
  std::uint64_t submit(Texts texts) {
    const std::uint64_t generation = ++generation_;
    {
      const std::lock_guard lock(mutex_);
      request_.emplace(generation, std::move(texts));
    }
    wake_.notify_one();
    return generation;
  }

  // The tab's thread: the number of the latest texts submitted (0 before any).
  std::uint64_t generation() const { return generation_; }
  // The number of the texts the worker is computing (0 when idle).
  std::uint64_t computing() const {
    const std::lock_guard lock(mutex_);
    return computing_;
  }

  // How long a search runs before its progress shows (Run::clock()).
  void setProgressAfter(double seconds) { progressAfter_.store(seconds); }
  double progressAfter() const { return progressAfter_.load(); }

 private:
  bool cancelled() const {
    const std::lock_guard lock(mutex_);
    return stop_ || request_.has_value();
  }

  void hand(std::uint64_t generation, Output output) {
    {
      const std::lock_guard lock(mutex_);
      outputs_.emplace_back(generation, std::move(output));
    }
    // Queued: runs on the owner's thread. The destructor joins this thread
    // before the owner goes, and Qt drops a posted call whose owner is gone.
    QMetaObject::invokeMethod(
        owner_, [this, alive = alive_] {
          if (alive->load()) take();
        },
        Qt::QueuedConnection);
  }

  // The owner's thread: shows the outputs of the latest texts, in order.
  void take() {
    std::deque<std::pair<std::uint64_t, Output>> outputs;
    {
      const std::lock_guard lock(mutex_);
      outputs.swap(outputs_);
    }
    for (auto& [generation, output] : outputs) {
      // show() may submit newer texts; what follows is then dropped.
      if (generation == generation_) show_(std::move(output));
    }
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || request_.has_value(); });
      if (stop_) return;
      auto [generation, texts] = std::move(*request_);
      request_.reset();
      computing_ = generation;
      lock.unlock();
      {
        Run run(*this, generation);
        try {
          compute_(texts, run);
        } catch (const std::exception& error) {
          if (failed_) run.hand(failed_(error));
        }
      }
      lock.lock();
      computing_ = 0;
      // The texts go at the end of this turn, on the worker, which alone
      // holds them.
    }
  }

  QObject* owner_;
  Compute compute_;
  Show show_;
  Failed failed_;
  // Cleared by the destructor, read by a posted call on the owner's thread.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  // The owner's thread only.
  std::uint64_t generation_ = 0;
  std::atomic<double> progressAfter_{0.5};
  // Shared with the worker, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::pair<std::uint64_t, Texts>> request_;
  std::deque<std::pair<std::uint64_t, Output>> outputs_;
  std::uint64_t computing_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tabs
