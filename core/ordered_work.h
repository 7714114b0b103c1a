// Work in numbered items that one caller takes in order, done ahead of it on
// a second thread and, while it waits, on the calling thread itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tolmav {

// Items 0 .. count - 1 are claimed in order by whichever of the two threads
// is free; the caller waits for each in turn (helping with the next ones
// meanwhile) and releases it once it is through with it. At most `ahead`
// items past the last one released are claimed, so that a ring of `ahead`
// places can hold the results: the place of item k is free for item k + ahead
// once item k is released.
//
// When no second thread can be started, the calling thread does every item
// itself, in wait. Destroying the object asks the second thread to stop: it
// finishes the item it is on and claims no other, so a run that gives up
// half way (an early result, a stop) costs at most one item more.
class OrderedWork {
 public:
  // Does item k. lane is 0 on the calling thread and 1 on the second one:
  // the two may run items at the same time, each with scratch of its own.
  using Work = std::function<void(std::int64_t k, int lane)>;
  // Starts a thread that runs `run`; throws std::system_error when no thread
  // can be started, like the std::thread constructor (start_thread).
  using StartThread = std::thread (*)(std::function<void()> run);
  static std::thread start_thread(std::function<void()> run);

  // count >= 0, ahead >= 1. Starts the second thread with `start`.
  OrderedWork(std::int64_t count, std::int64_t ahead, Work work, StartThread start = start_thread);
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Returns once item k is done. The caller waits for the items in order,
  // each at most ahead - 1 past the last one it released.
  void wait(std::int64_t k);

  // The caller is through with items 0 .. k: their places may be reused.
  void release(std::int64_t k) { released_.store(k + 1, std::memory_order_release); }

 private:
  // Claims and does the next item if it may; false when there was nothing
  // to do now.
  bool do_one(int lane);

  const std::int64_t count_, ahead_;
  const Work work_;
  // done_[k % ahead] is k once item k is done.
  std::vector<std::atomic<std::int64_t>> done_;
  std::atomic<std::int64_t> claimed_{0};   // items claimed so far
  std::atomic<std::int64_t> released_{0};  // items released so far
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace tolmav
