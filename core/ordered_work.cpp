/*
 * Both threads claim item numbers from one atomic counter, claimed_, by compare-and-swap in
 * do_one. Finished items are published in the done_ ring that wait polls, and release moves the
 * window that limits claiming.
 */
#include "ordered_work.h"

#include <system_error>
#include <utility>

namespace tolmav {

std::thread OrderedWork::start_thread(std::function<void()> run) { return std::thread(std::move(run)); }

OrderedWork::OrderedWork(std::int64_t count, std::int64_t ahead, Work work, StartThread start)
    : count_(count), ahead_(ahead), work_(std::move(work)), done_(static_cast<std::size_t>(ahead)) {
  for (auto& d : done_) d.store(-1);
  // Without a second thread the caller does all the work itself, through
  // the same claiming.
  try {
    worker_ = start([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        if (!do_one(1)) {
          if (claimed_.load() >= count_) break;
          std::this_thread::yield();
        }
      }
    });
  } catch (const std::system_error&) {
  }
}

OrderedWork::~OrderedWork() {
  stop_.store(true);
  if (worker_.joinable()) worker_.join();
}

void OrderedWork::wait(std::int64_t k) {
  std::atomic<std::int64_t>& done = done_[static_cast<std::size_t>(k % ahead_)];
  while (done.load(std::memory_order_acquire) != k) {
    if (!do_one(0)) std::this_thread::yield();
  }
}

bool OrderedWork::do_one(int lane) {
  std::int64_t k = claimed_.load();
  // With ahead_ 4 and nothing released, items 0 to 3 may be claimed; item 4 needs release(0).
  if (k >= count_ || k >= released_.load(std::memory_order_acquire) + ahead_) return false;
  // A lost race also returns true, so the caller tries again at once instead of yielding.
  if (!claimed_.compare_exchange_strong(k, k + 1)) return true;
  work_(k, lane);
  // Pairs with the acquire load in wait: once the caller sees k, it also sees what work_ wrote.
  done_[static_cast<std::size_t>(k % ahead_)].store(k, std::memory_order_release);
  return true;
}

}  // namespace tolmav
