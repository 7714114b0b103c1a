// The ordered-work helper: every item once and in order for the caller, a
// ring place never reused before its item is released, one lane per thread,
// the calling thread alone when no second thread can be started, and a
// prompt end when the caller gives up in the middle.
//
// The bookkeeping of these tests uses relaxed atomics only, which order
// nothing: under ThreadSanitizer (scripts/test.sh) the results in the ring
// are handed from one thread to the other by the helper alone, so a missing
// acquire or release in it shows as a race.
#include "ordered_work.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "watchdog.h"

namespace tolmav {
namespace {

using i64 = std::int64_t;
constexpr auto relaxed = std::memory_order_relaxed;

// What a run of the helper did, shared by the work on both threads.
struct Log {
  explicit Log(i64 count)
      : times_done(static_cast<std::size_t>(count)),
        finished(static_cast<std::size_t>(count)),
        lane_of(static_cast<std::size_t>(count)) {
    for (auto& l : lane_of) l.store(-1, relaxed);
  }
  std::vector<std::atomic<int>> times_done;  // per item, started
  std::vector<std::atomic<bool>> finished;   // per item
  std::vector<std::atomic<int>> lane_of;     // per item, the lane that did it
  std::atomic<int> lane_overlaps{0};         // a lane running two items at once
  std::atomic<int> out_of_order{0};          // a lane starting an item below its last one
  std::atomic<bool> busy[2] = {false, false};
  std::atomic<i64> last_started[2] = {-1, -1};

  void begin(i64 k, int lane) {
    if (busy[lane].exchange(true, relaxed)) lane_overlaps.fetch_add(1, relaxed);
    if (last_started[lane].exchange(k, relaxed) >= k) out_of_order.fetch_add(1, relaxed);
    times_done[static_cast<std::size_t>(k)].fetch_add(1, relaxed);
    lane_of[static_cast<std::size_t>(k)].store(lane, relaxed);
  }
  void end(i64 k, int lane) {
    finished[static_cast<std::size_t>(k)].store(true, relaxed);
    busy[lane].store(false, relaxed);
  }
};

constexpr int kValuesPerPlace = 64;

// Takes every item in order, as the engine does, from a ring of `ahead`
// places that the work fills with the item's number (-1 before any). While
// the caller holds an item it lets the second thread fill every other place
// it may (up to the ring's limit) and checks that its own place is still
// intact. Every fifth item takes a while, so that one reported done before
// its work has finished is seen as such. Each wait is bounded: a hang fails
// naming the item waited for.
void take_in_order(i64 count, i64 ahead, OrderedWork::StartThread start, Log& log) {
  test::Watchdog dog("OrderedWork: " + std::to_string(count) + " items, " + std::to_string(ahead) + " ahead",
                     std::chrono::seconds(20));
  std::vector<double> ring(static_cast<std::size_t>(ahead * kValuesPerPlace), -1.0);
  std::atomic<i64> released{0};  // as the caller sees it
  std::atomic<int> overrun{0};   // items started before their place was free
  std::atomic<i64> items_finished{0};
  OrderedWork work(count, ahead, [&](i64 k, int lane) {
    log.begin(k, lane);
    if (k >= released.load(relaxed) + ahead) overrun.fetch_add(1, relaxed);
    if (k % 5 == 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
    double* place = ring.data() + (k % ahead) * kValuesPerPlace;
    for (int j = 0; j < kValuesPerPlace; ++j) place[j] = static_cast<double>(k);
    log.end(k, lane);
    items_finished.fetch_add(1, relaxed);
  }, start);
  for (i64 k = 0; k < count; ++k) {
    dog.at("item " + std::to_string(k));
    work.wait(k);
    ASSERT_TRUE(log.finished[static_cast<std::size_t>(k)].load(relaxed)) << "item " << k << " done when wait returns";
    const double* place = ring.data() + (k % ahead) * kValuesPerPlace;
    if (start == OrderedWork::start_thread) {
      // Time for the second thread to run ahead as far as it may (and, if
      // it disregarded the ring, further).
      const i64 allowed = std::min(count, k + ahead);
      for (int spin = 0; spin < 20000 && (items_finished.load(relaxed) < allowed || spin < 200); ++spin) {
        std::this_thread::yield();
      }
    }
    for (int j = 0; j < kValuesPerPlace; ++j) {
      ASSERT_EQ(place[j], static_cast<double>(k)) << "item " << k << ", value " << j;
    }
    released.store(k + 1, relaxed);
    work.release(k);
  }
  EXPECT_EQ(overrun.load(), 0) << "an item claimed before its ring place was released";
  dog.at("the second thread's end, once every item was taken");
}

TEST(OrderedWork, DoesEveryItemOnceAndGivesThemInOrder) {
  struct Case {
    i64 count, ahead;
  };
  const Case cases[] = {{0, 8}, {1, 8}, {100, 8}, {37, 4}, {50, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.ahead) + " ahead");
    Log log(c.count);
    take_in_order(c.count, c.ahead, OrderedWork::start_thread, log);
    for (i64 k = 0; k < c.count; ++k) EXPECT_EQ(log.times_done[static_cast<std::size_t>(k)].load(), 1) << k;
    EXPECT_EQ(log.lane_overlaps.load(), 0) << "each lane runs one item at a time";
    EXPECT_EQ(log.out_of_order.load(), 0) << "items are claimed in order";
  }
}

// Whichever thread claims the first item holds it until the other has
// started the second: they run at the same time, each in its own lane.
TEST(OrderedWork, TheTwoThreadsWorkInLanesOfTheirOwn) {
  Log log(2);
  std::atomic<int> started{0};
  {
    OrderedWork work(2, 2, [&](i64 k, int lane) {
      log.begin(k, lane);
      started.fetch_add(1, relaxed);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (k == 0 && started.load(relaxed) < 2 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::yield();
      }
      log.end(k, lane);
    });
    work.wait(0);
    work.wait(1);
  }
  EXPECT_NE(log.lane_of[0].load(), log.lane_of[1].load()) << "lanes";
  EXPECT_EQ(log.lane_overlaps.load(), 0);
}

// An item the second thread is still working on is not yet done: wait
// returns only after its work has finished.
TEST(OrderedWork, WaitReturnsOnlyOnceTheItemsWorkHasFinished) {
  std::atomic<bool> started{false}, finished{false};
  test::Watchdog dog("OrderedWork.WaitReturnsOnlyOnceTheItemsWorkHasFinished", std::chrono::seconds(20));
  OrderedWork work(1, 1, [&](i64, int lane) {
    started.store(true);
    if (lane == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished.store(true);
  });
  // Left alone, only the second thread can claim the item.
  dog.at("the second thread to start the item");
  while (!started.load()) std::this_thread::yield();
  dog.at("item 0");
  work.wait(0);
  EXPECT_TRUE(finished.load()) << "wait returned while the item's work was still running";
}

std::atomic<int> starts_refused{0};
std::thread refuse_to_start(std::function<void()>) {
  starts_refused.fetch_add(1);
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(OrderedWork, WithoutASecondThreadTheCallerDoesEveryItemInOrder) {
  starts_refused = 0;
  const i64 count = 30;
  Log log(count);
  take_in_order(count, 4, refuse_to_start, log);
  EXPECT_EQ(starts_refused.load(), 1);
  for (i64 k = 0; k < count; ++k) {
    EXPECT_EQ(log.times_done[static_cast<std::size_t>(k)].load(), 1) << k;
    EXPECT_EQ(log.lane_of[static_cast<std::size_t>(k)].load(), 0) << k << ": on the calling thread";
  }
  EXPECT_EQ(log.out_of_order.load(), 0);
}

// The caller takes the first item and gives up, as the engine does at an
// early result or a stop. The second thread finishes the item it is on and
// takes no other: with room for every item (it would go on to the end) and
// with the ring full (it would wait for a place for ever).
TEST(OrderedWork, GivingUpInTheMiddleEndsTheSecondThread) {
  struct Case {
    const char* name;
    i64 ahead;
  };
  const Case cases[] = {{"room for every item", 2000}, {"ring full", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const i64 count = 2000;
    auto done = std::make_shared<std::atomic<i64>>(0);
    test::Watchdog dog(std::string("OrderedWork giving up, ") + c.name, std::chrono::seconds(20));
    {
      OrderedWork work(count, c.ahead, [done](i64, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done->fetch_add(1);
      });
      dog.at("item 0");
      work.wait(0);
      dog.at("the second thread's end after the caller gave up at item 0");
    }
    const i64 at_end = done->load();
    EXPECT_LT(at_end, 20) << "items done after the caller gave up";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(done->load(), at_end) << "no item runs once the helper is gone";
  }
}

}  // namespace
}  // namespace tolmav
