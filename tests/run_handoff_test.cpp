// The hand-off between a calculation's thread and the screen's thread, driven
// from two plain threads: a screen thread that runs the posted tasks in
// order (as a window's event loop does) and a calculation thread. Under
// ThreadSanitizer (scripts/test.sh) every state the two share must be handed
// over through the hand-off's own lock or atomics: a missing lock shows as a
// race. Every wait is bounded by a watchdog that names what was awaited.
#include "run_handoff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "watchdog.h"

namespace tolmav {
namespace {

using std::chrono::milliseconds;

// A thread that runs posted tasks in order until it is stopped; pause()
// holds the tasks back (a screen thread busy elsewhere).
class ScreenThread {
 public:
  ScreenThread() : thread_([this] { loop(); }) {}
  ~ScreenThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
  }
  void pause(bool paused) {
    {
      std::lock_guard lock(mutex_);
      paused_ = paused;
    }
    changed_.notify_all();
  }
  // Runs task on the screen thread and waits for it.
  void run(std::function<void()> task) {
    std::mutex done_mutex;
    std::condition_variable done_changed;
    bool done = false;
    post([&] {
      task();
      std::lock_guard lock(done_mutex);
      done = true;
      done_changed.notify_all();
    });
    std::unique_lock lock(done_mutex);
    done_changed.wait(lock, [&] { return done; });
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || (!paused_ && !tasks_.empty()); });
      if (stopping_) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool paused_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

class ManualClock : public RunClock {
 public:
  std::chrono::nanoseconds now() override { return std::chrono::nanoseconds(0); }
};

// Records what the rules draw (on the screen thread). At the box numbered
// cancel_at_box it cancels the run the way a host does from inside a box
// (the hand-off first, then the rules).
class Screen : public RunScreen {
 public:
  void clear_lines() override { record("clear"); }
  void set_single_line(const std::string& text) override { record(std::string("single ").append(text)); }
  void set_cumulative_line(const std::string& text) override { record(std::string("cumulative ").append(text)); }
  bool show_box(const std::string& text) override {
    record(std::string("box ").append(text));
    if (++boxes == cancel_at_box) {
      run->cancel();
      run->rules.cancel();
    }
    return true;
  }
  void close_box() override { record("close box"); }
  void show_progress() override {}
  void set_progress(double) override {}
  void close_progress() override {}
  void run_ended(bool) override { record("end"); }

  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return events;
  }
  void record(const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }

  RunHandoff* run = nullptr;
  int boxes = 0;
  int cancel_at_box = 0;
  std::mutex mutex;
  std::vector<std::string> events;
};

// One run: a hand-off whose posts go to the screen thread, and whose end
// is recorded there.
struct Fixture {
  ScreenThread screen_thread;
  Screen screen;
  ManualClock clock;
  std::shared_ptr<RunHandoff> run;
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  bool completed = false;
  std::atomic<int> posts{0};

  Fixture() {
    run = std::make_shared<RunHandoff>(
        screen, clock, RunTexts{"p", "n", "r"}, false, milliseconds(60'000),
        [this](std::function<void()> task) {
          posts.fetch_add(1);
          screen_thread.post(std::move(task));
        },
        [this](const std::shared_ptr<RunHandoff>& ended, bool done, std::exception_ptr) {
          ended->rules.finish(done);
          std::lock_guard lock(mutex);
          finished = true;
          completed = done;
          changed.notify_all();
        });
    screen.run = run.get();
    screen_thread.run([this] { run->rules.begin(); });
  }
  // Waits for the finished callback on the screen thread.
  void wait_finished() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return finished; });
  }
};

// Lines and boxes reach the screen in the calculation's order; each box
// holds the calculation until the screen has shown it; the end is reported
// on the screen thread.
TEST(RunHandoff, LinesAndBoxesInOrderEachBoxWaitedFor) {
  test::Watchdog dog("RunHandoff.LinesAndBoxesInOrderEachBoxWaitedFor", std::chrono::seconds(20));
  Fixture f;
  std::vector<std::size_t> seen_after_box;
  std::thread calculation([&] {
    f.run->set_single_line("S");
    for (int k = 1; k <= 3; ++k) {
      f.run->ShowMessage(std::string("m").append(std::to_string(k)));
      seen_after_box.push_back(f.screen.seen().size());
      EXPECT_TRUE(f.run->keep_going(0.5));
    }
    f.run->set_cumulative_line("C");
    f.run->finish(true, nullptr);
  });
  dog.at("the calculation's thread to end");
  calculation.join();
  dog.at("the end reported on the screen thread");
  f.wait_finished();
  EXPECT_TRUE(f.completed);
  EXPECT_EQ(f.screen.seen(),
            (std::vector<std::string>{"clear", "single S", "box m1", "box m2", "box m3", "cumulative C", "end"}));
  // When ShowMessage returns, its box has been shown.
  EXPECT_EQ(seen_after_box, (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_DOUBLE_EQ(f.run->fraction(), 0.5);
}

// A cancel from the screen thread while a box is up wakes the calculation,
// stops it, and drops whatever it writes after.
TEST(RunHandoff, CancelAtABoxStopsTheCalculation) {
  test::Watchdog dog("RunHandoff.CancelAtABoxStopsTheCalculation", std::chrono::seconds(20));
  Fixture f;
  f.screen.cancel_at_box = 2;
  bool went_on = true;
  std::thread calculation([&] {
    f.run->ShowMessage("m1");
    f.run->ShowMessage("m2");
    went_on = f.run->keep_going(0.1);
    f.run->ShowMessage("m3");  // returns at once: the run is cancelled
    f.run->set_cumulative_line("C");
    f.run->finish(false, nullptr);
  });
  dog.at("the calculation's thread to end after the cancel");
  calculation.join();
  dog.at("the end reported on the screen thread");
  f.wait_finished();
  EXPECT_FALSE(went_on);
  EXPECT_FALSE(f.completed);
  EXPECT_EQ(f.screen.seen(), (std::vector<std::string>{"clear", "box m1", "box m2", "close box", "end"}));
}

// A cancel posted to the screen thread while the calculation computes stops
// it at its next look.
TEST(RunHandoff, CancelWhileComputingStopsAtTheNextLook) {
  test::Watchdog dog("RunHandoff.CancelWhileComputingStopsAtTheNextLook", std::chrono::seconds(20));
  Fixture f;
  std::thread calculation([&] {
    f.run->set_single_line("S");
    while (f.run->keep_going(0.3)) std::this_thread::yield();
    f.run->set_cumulative_line("C");
    f.run->finish(false, nullptr);
  });
  f.screen_thread.run([&] {
    f.run->cancel();
    f.run->rules.cancel();
  });
  dog.at("the calculation to see the cancel");
  calculation.join();
  dog.at("the end reported on the screen thread");
  f.wait_finished();
  const std::vector<std::string> seen = f.screen.seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "cumulative C"), 0);
}

// A screen that goes away abandons the run: the calculation waiting at a box
// that the screen thread never gets to wakes and ends, abandon() sees it
// finish, and nothing more is posted (neither the line nor the end).
TEST(RunHandoff, AbandonWakesAWaitingCalculationAndPostsNothingMore) {
  test::Watchdog dog("RunHandoff.AbandonWakesAWaitingCalculationAndPostsNothingMore", std::chrono::seconds(20));
  Fixture f;
  f.screen_thread.pause(true);
  std::thread calculation([&] {
    f.run->ShowMessage("m");
    f.run->set_cumulative_line("C");
    f.run->finish(true, nullptr);
  });
  // Abandoned once the box is posted, so that the calculation is at its wait.
  dog.at("the calculation to post its box");
  while (f.posts.load() < 1) std::this_thread::yield();
  dog.at("abandon to see the calculation finish");
  EXPECT_TRUE(f.run->abandon(milliseconds(10'000)));
  dog.at("the calculation's thread to end");
  calculation.join();
  EXPECT_EQ(f.posts.load(), 1) << "only the box was posted";
}

}  // namespace
}  // namespace tolmav
