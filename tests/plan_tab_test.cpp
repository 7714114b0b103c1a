// Tests of the tab 検出力と抜取検査 and of the way the tabs hand their work
// to a worker (ui/TabWorker.h).
#include "window_test_support.h"

#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OwnCopy.h"
#include "TabWorker.h"

namespace {

using namespace window_test;

// ------------------------------------------------------------ TabWorker

// A text and what its run saw: texts that share nothing (ownCopy), as a
// tab hands them.
struct WorkTexts {
  QString text;
  bool hold = false;  // run until cancelled
};
struct WorkOutput {
  QString text;
  bool cancelled = false;
  bool onWorker = false;
};
using TestWorker = tabs::TabWorker<WorkTexts, WorkOutput>;

// A run that holds until newer texts overtake it hands what it saw; only
// the newer texts' output is shown, on the owner's thread.
TEST(PlanTabWorker, NewerTextsOvertakeAnOlderRun) {
  QObject owner;
  std::vector<WorkOutput> shown;
  std::atomic<int> started{0};
  std::atomic<bool> olderSawCancel{false};
  const std::thread::id gui = std::this_thread::get_id();
  TestWorker worker(
      &owner,
      [&](const WorkTexts& texts, TestWorker::Run& run) {
        ++started;
        if (texts.hold) {
          while (!run.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          olderSawCancel = true;
        }
        run.hand({texts.text, run.cancelled(), std::this_thread::get_id() != gui});
      },
      [&](WorkOutput&& output) {
        EXPECT_EQ(std::this_thread::get_id(), gui);
        shown.push_back(std::move(output));
      });
  EXPECT_EQ(worker.submit({ownCopy(QStringLiteral("older")), true}), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.computing() == 1; }, 10000));
  EXPECT_EQ(worker.submit({ownCopy(QStringLiteral("newer")), false}), 2u);
  EXPECT_EQ(worker.generation(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty() && worker.computing() == 0; }, 10000));
  QTest::qWait(50);
  EXPECT_TRUE(olderSawCancel);
  EXPECT_EQ(started, 2);
  ASSERT_EQ(shown.size(), 1u) << "the older run's output is dropped";
  EXPECT_EQ(shown[0].text, "newer");
  EXPECT_FALSE(shown[0].cancelled);
  EXPECT_TRUE(shown[0].onWorker);
}

// Texts submitted faster than the worker takes them: the waiting ones are
// replaced, the latest is computed and shown last.
TEST(PlanTabWorker, OnlyTheLatestOfManyTextsIsShown) {
  QObject owner;
  QStringList shown;
  TestWorker worker(
      &owner, [](const WorkTexts& texts, TestWorker::Run& run) { run.hand({texts.text}); },
      [&](WorkOutput&& output) { shown << output.text; });
  for (int k = 0; k < 200; ++k) worker.submit({ownCopy(QString::number(k))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.contains("199"); }, 10000));
  QTest::qWait(50);
  EXPECT_EQ(shown, QStringList{"199"}) << shown.join(' ').toStdString();
}

// Deleting the worker while a run holds ends the run at once; what it hands
// on its way out is never shown, even after the event queue runs.
TEST(PlanTabWorker, DeletedWhileARunHolds) {
  QObject owner;
  int shown = 0;
  std::atomic<bool> cancelled{false};
  auto worker = std::make_unique<TestWorker>(
      &owner,
      [&](const WorkTexts& texts, TestWorker::Run& run) {
        while (!run.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancelled = true;
        run.hand({texts.text});
      },
      [&](WorkOutput&&) { ++shown; });
  worker->submit({ownCopy(QStringLiteral("held"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker->computing() == 1; }, 10000));
  QElapsedTimer clock;
  clock.start();
  worker.reset();
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(cancelled);
  QTest::qWait(50);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(shown, 0);
}

// An exception that escapes a run is said through `failed`, and the worker
// takes the next texts.
TEST(PlanTabWorker, AnExceptionEndsItsRunOnly) {
  QObject owner;
  QStringList shown;
  TestWorker worker(
      &owner,
      [](const WorkTexts& texts, TestWorker::Run& run) {
        if (texts.text == "throw") throw std::runtime_error("broken");
        run.hand({texts.text});
      },
      [&](WorkOutput&& output) { shown << output.text; },
      [](const std::exception& error) { return WorkOutput{QStringLiteral("failed: %1").arg(error.what())}; });
  worker.submit({ownCopy(QStringLiteral("throw"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000));
  EXPECT_EQ(shown, QStringList{"failed: broken"});
  worker.submit({ownCopy(QStringLiteral("next"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 10000));
  EXPECT_EQ(shown.back(), "next");
}

// The progress clock: not before its delay, then at most every tenth of a
// second.
TEST(PlanTabWorker, ProgressClock) {
  tabs::ProgressClock late(3600);
  EXPECT_FALSE(late.due());
  tabs::ProgressClock now(0);
  EXPECT_TRUE(now.due());
  EXPECT_FALSE(now.due());
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_TRUE(now.due());
}

}  // namespace
