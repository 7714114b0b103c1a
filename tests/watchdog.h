// A bound on how long a test waits for the code under test. Past it, the
// process prints what the test was waiting for and ends with a failure,
// instead of hanging until the test runner's timeout says only that time ran
// out. The test names each wait with at(); every call starts the bound anew.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tolmav::test {

class Watchdog {
 public:
  Watchdog(std::string test, std::chrono::seconds limit) : test_(std::move(test)), limit_(limit) {
    thread_ = std::thread([this] { watch(); });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // What the test waits for from now on.
  void at(std::string where) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      where_ = std::move(where);
      ++step_;
    }
    changed_.notify_one();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      const unsigned long step = step_;
      if (!changed_.wait_for(lock, limit_, [&] { return done_ || step_ != step; })) {
        std::fprintf(stderr, "HUNG: %s: no progress for %lld s while waiting for %s\n", test_.c_str(),
                     static_cast<long long>(limit_.count()), where_.c_str());
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }

  const std::string test_;
  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string where_ = "the start";
  unsigned long step_ = 0;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace tolmav::test
