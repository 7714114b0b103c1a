// Tests of the tab 検出力と抜取検査 and of the way the tabs hand their work
// to a worker (ui/TabWorker.h).
#include "window_test_support.h"

#include <QCategoryAxis>
#include <QLegendMarker>
#include <QThread>
#include <QValueAxis>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OwnCopy.h"
#include "TabWorker.h"
#include "answer_lines.h"
#include "chart_axes.h"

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

// ------------------------------------------------------- answers first

// A percentage of the console's machine value to four significant digits,
// as a person reads it off the line: 9.557474942e-01 → "95.57".
QString percentOf(const std::string& machine) {
  return QString::number(std::stod(machine) * 100.0, 'g', 4);
}

// The engineer's plan: the line the plan's block leads with, word for word;
// the same as the library's plan_answer, its numbers those of the console.
TEST(PlanTabAnswers, TheEngineersPlan) {
  PlanView view;
  typePlan(view, {{kAql, "1 %"}, {kPlanAlpha, "5 %"}, {kLtpd, "5 %"}, {kBeta, "10 %"}});
  const QString line = view.answer(2)->text();
  EXPECT_EQ(line.toStdString(), std::string("n = 132 個を抜き取り、不良が 3 個以下なら合格（AQL で合格する確率 95.57\u00a0%、LTPD で 9.923\u00a0%）"));
  const analysis::SamplingPlan plan = analysis::sampling_plan(0.01, 0.05, 0.05, 0.1, kDigits, [](std::int64_t) { return true; });
  ASSERT_TRUE(plan.found);
  EXPECT_EQ(line.toStdString(), analysis::plan_answer(plan.n, plan.c, plan.accept_at_aql, plan.accept_at_ltpd));
  const auto console_plan = console({"--plan", "1 %", "5 %", "5 %", "10 %"});
  static const QRegularExpression numbers(QString::fromUtf8(
      "^n = (\\d+) 個を抜き取り、不良が (\\d+) 個以下なら合格（AQL で合格する確率 ([\\d.]+)\u00a0%、LTPD で ([\\d.]+)\u00a0%）$"));
  const QRegularExpressionMatch match = numbers.match(line);
  ASSERT_TRUE(match.hasMatch()) << line.toStdString();
  EXPECT_EQ(match.captured(1).toStdString(), console_plan.at("n"));
  EXPECT_EQ(match.captured(2).toStdString(), console_plan.at("c"));
  EXPECT_EQ(match.captured(3), percentOf(console_plan.at("accept-AQL")));
  EXPECT_EQ(match.captured(4), percentOf(console_plan.at("accept-LTPD")));
}

// The lab's p0 = 0.2 against p1 = 0.4: the power at n and the smallest n,
// word for word and as the library writes them, their numbers the
// console's.
TEST(PlanTabAnswers, TheLabsPowerAndSampleSize) {
  PlanView view;
  typePlan(view, {{kP0, "0.2"}, {kP1, "0.4"}, {kN, "20"}, {kAlpha, "0.05"}, {kTarget, "0.8"}});
  const auto power = console({"--power", "0.2", "0.4", "20", "0.05"});
  const auto size = console({"--sample-size", "0.2", "0.4", "0.05", "0.8"});
  EXPECT_EQ(view.answer(0)->text().toStdString(), "検出力 58.41\u00a0%（n = 20、p0 = 0.2 に対して p1 = 0.4、有意水準 5\u00a0%）");
  EXPECT_EQ(percentOf(power.at("power")), "58.41");
  EXPECT_EQ(view.answer(0)->text().toStdString(),
            analysis::power_answer(analysis::power(0.2, 0.4, 20, 0.05, kDigits).power, 20, 0.2, 0.4, 0.05));
  EXPECT_EQ(view.answer(1)->text().toStdString(),
            "必要な試行回数 n = 35（検出力 80\u00a0% 以上、p0 = 0.2 に対して p1 = 0.4、有意水準 5\u00a0%）");
  EXPECT_EQ(size.at("n"), "35");
  EXPECT_EQ(view.answer(1)->text().toStdString(), analysis::sample_size_answer(35, 0.8, 0.2, 0.4, 0.05));
}

// Each block leads with its answer: under the fields, above the block's
// values, in a larger font than they have; a field the block needs that
// cannot be used takes the answer away.
TEST(PlanTabAnswers, EachAnswerLeadsItsBlock) {
  PlanView view;
  view.resize(1000, 2400);
  view.show();
  settle(view);
  QCoreApplication::sendPostedEvents();
  view.layout()->activate();
  auto top = [&](QWidget* widget) { return widget->mapTo(&view, QPoint(0, 0)).y(); };
  const int fieldsBottom = top(view.edit(kTableP)) + view.edit(kTableP)->height();
  QLabel* firstValues[PlanView::kBlocks] = {view.powerCell(0), view.sizeCell(0), view.planCell(0)};
  int previous = fieldsBottom;
  for (int block = 0; block < PlanView::kBlocks; ++block) {
    SCOPED_TRACE(block);
    QLabel* answer = view.answer(block);
    ASSERT_TRUE(answer->isVisibleTo(&view));
    EXPECT_FALSE(answer->text().isEmpty());
    EXPECT_GT(top(answer), previous);
    EXPECT_LT(top(answer), top(firstValues[block]));
    EXPECT_GT(answer->font().pointSizeF(), firstValues[block]->font().pointSizeF() * 1.2);
    previous = top(firstValues[block]);
  }
  // Nothing but the fields' messages and the progress line between the
  // fields and the first answer.
  EXPECT_LT(top(view.answer(0)) - fieldsBottom, 4 * view.answer(0)->fontMetrics().height());
  typePlan(view, {{kLtpd, "0.5 %"}});
  EXPECT_FALSE(view.answer(2)->isVisibleTo(&view));
  EXPECT_TRUE(view.planSummary()->text().endsWith("の欄を直すと計算します"));
  EXPECT_TRUE(view.answer(0)->isVisibleTo(&view));
}

// The R expressions and notes: folded at first, shown beside the values
// they compute on a click, kept open while the fields change, folded again
// on a second click; one block's toggle leaves the others as they are.
TEST(PlanTabAnswers, FormulasFoldedAndOpenOnAClick) {
  PlanView view;
  view.resize(1000, 2400);
  view.show();
  settle(view);
  struct Row {
    QLabel* value;
    QLabel* formula;
  };
  auto rows = [&](int block) {
    std::vector<Row> out;
    if (block == 0) for (int k = 0; k < 3; ++k) out.push_back({view.powerCell(k), view.powerFormula(k)});
    if (block == 1) for (int k = 0; k < 4; ++k) out.push_back({view.sizeCell(k), view.sizeFormula(k)});
    if (block == 2) for (int k : {0, 2, 3}) out.push_back({view.planCell(k), view.planFormula(k)});
    return out;
  };
  for (int block = 0; block < PlanView::kBlocks; ++block) {
    for (const Row& row : rows(block)) EXPECT_FALSE(row.formula->isVisibleTo(&view)) << block;
    EXPECT_FALSE(view.blockNotes(block)->isVisibleTo(&view)) << block;
    EXPECT_FALSE(view.formulaToggle(block)->isChecked());
  }
  EXPECT_TRUE(view.ocTable()->isColumnHidden(2));
  QTest::mouseClick(view.formulaToggle(2), Qt::LeftButton);
  QCoreApplication::sendPostedEvents();
  view.layout()->activate();
  for (const Row& row : rows(2)) {
    ASSERT_TRUE(row.formula->isVisibleTo(&view));
    EXPECT_TRUE(row.formula->text().startsWith("R ")) << row.formula->text().toStdString();
    // Beside its value: on the value's row, to its right.
    const QRect value(row.value->mapTo(&view, QPoint(0, 0)), row.value->size());
    const QRect formula(row.formula->mapTo(&view, QPoint(0, 0)), row.formula->size());
    EXPECT_GE(formula.left(), value.right());
    EXPECT_LT(formula.top(), value.bottom());
    EXPECT_GT(formula.bottom(), value.top());
  }
  EXPECT_EQ(view.planFormula(2)->text().toStdString(), "R pbinom(3, 132, 0.01)");
  EXPECT_EQ(view.planFormula(3)->text().toStdString(), "R pbinom(3, 132, 0.05)");
  EXPECT_TRUE(view.blockNotes(2)->isVisibleTo(&view));
  EXPECT_TRUE(view.blockNotes(2)->text().contains(QString::fromStdString(analysis::plan_notes().front())));
  EXPECT_FALSE(view.ocTable()->isColumnHidden(2));
  for (int block : {0, 1}) {
    for (const Row& row : rows(block)) EXPECT_FALSE(row.formula->isVisibleTo(&view)) << block;
  }
  // Kept while the fields change.
  typePlan(view, {{kBeta, "5 %"}});
  EXPECT_TRUE(view.planFormula(2)->isVisibleTo(&view));
  EXPECT_FALSE(view.planFormula(2)->text().isEmpty());
  QTest::mouseClick(view.formulaToggle(0), Qt::LeftButton);
  EXPECT_TRUE(view.powerFormula(2)->isVisibleTo(&view));
  EXPECT_EQ(view.powerFormula(2)->text().toStdString(), "R pbinom(9, 50, 0.2, lower.tail = FALSE)");
  EXPECT_TRUE(view.blockNotes(0)->text().contains("実際の有意水準"));
  QTest::mouseClick(view.formulaToggle(2), Qt::LeftButton);
  EXPECT_FALSE(view.planFormula(2)->isVisibleTo(&view));
  EXPECT_TRUE(view.ocTable()->isColumnHidden(2));
  EXPECT_TRUE(view.powerFormula(2)->isVisibleTo(&view));
}

// Words: the actual size is 実際の有意水準, the fields are named as the
// library's captions name them, the table's automatic p as the guide does.
TEST(PlanTabAnswers, Words) {
  PlanView view;
  settle(view);
  QStringList texts;
  for (QLabel* label : view.findChildren<QLabel*>()) texts << label->text();
  const QString all = texts.join('\n');
  EXPECT_FALSE(all.contains("実際の大きさ"));
  EXPECT_TRUE(all.contains("実際の有意水準（p0 で棄却する確率）"));
  EXPECT_EQ(view.edit(kTarget)->accessibleName(), "目標の検出力");
  EXPECT_EQ(view.edit(kAql)->accessibleName(), "AQL（合格品質限界）");
  EXPECT_EQ(view.edit(kTableP)->placeholderText(), "空欄なら AQL/2、AQL、AQL と LTPD の中間、LTPD、2 × LTPD");
}

// ---------------------------------------------------------------- charts

// A value axis with round ticks: dynamic ticks one, two or five times a
// power of ten apart, from a multiple of the step, ending on a tick.
void expectRoundTicks(const QValueAxis* axis) {
  ASSERT_NE(axis, nullptr);
  SCOPED_TRACE(axis->titleText().toStdString());
  EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
  const double step = axis->tickInterval();
  ASSERT_GT(step, 0);
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-12));
  EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9) << step;
  EXPECT_EQ(axis->tickAnchor(), axis->min());
  const double first = axis->min() / step;
  EXPECT_NEAR(first, std::round(first), 1e-9);
  const double intervals = (axis->max() - axis->min()) / step;
  EXPECT_NEAR(intervals, std::round(intervals), 1e-9);
  EXPECT_LE(intervals, axis->orientation() == Qt::Vertical ? 5.5 : 10.5);
}

QValueAxis* valueAxis(QChart* chart, Qt::Orientation orientation) {
  for (QAbstractAxis* axis : chart->axes(orientation)) {
    if (auto* value = qobject_cast<QValueAxis*>(axis)) return value;
  }
  return nullptr;
}

// A level drawn across a chart is written at its height on the axis of
// levels beside the value axis (whether or not it falls on a round tick).
void expectLevelLabelled(QChart* chart, double level, const QString& label) {
  SCOPED_TRACE(label.toStdString());
  const QValueAxis* y = valueAxis(chart, Qt::Vertical);
  ASSERT_NE(y, nullptr);
  bool written = false;
  for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
    if (auto* levels = qobject_cast<QCategoryAxis*>(axis)) {
      for (const QString& name : levels->categoriesLabels()) {
        if (name == label && levels->endValue(name) == level) written = true;
      }
      EXPECT_EQ(levels->min(), y->min());
      EXPECT_EQ(levels->max(), y->max());
    }
  }
  EXPECT_TRUE(written) << "not written at its height";
}

QColor seriesColour(QAbstractSeries* series) {
  if (auto* scatter = qobject_cast<QScatterSeries*>(series)) return scatter->color();
  return static_cast<QXYSeries*>(series)->pen().color();
}

QAbstractSeries* seriesNamed(QChart* chart, const QString& start) {
  for (QAbstractSeries* series : chart->series()) {
    if (series->name().startsWith(start)) return series;
  }
  ADD_FAILURE() << "no series " << start.toStdString();
  return nullptr;
}

QColor colourOf(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// The three charts: round ticks on both axes, the target, 1 − α and β
// labelled at their heights (a target off the round ticks too), the power
// chart's axis and its p0 and p1 in their own colours, each named in the
// legend; the palette's curves, marks and levels.
TEST(PlanTabCharts, TicksLevelsAndColours) {
  namespace colour = analysis::chart_colour;
  for (const char* target : {"0.8", "0.85"}) {
    SCOPED_TRACE(target);
    PlanView view;
    view.resize(1000, 2400);
    view.show();
    typePlan(view, {{kTarget, target}});
    const double t = analysis::read_probability(target).value();
    for (QChart* chart : {view.powerChart(), view.nChart(), view.ocChart()}) {
      expectRoundTicks(valueAxis(chart, Qt::Horizontal));
      expectRoundTicks(valueAxis(chart, Qt::Vertical));
    }
    // Power against n: the target at its height; the answer's n marked.
    expectLevelLabelled(view.nChart(), t, QStringLiteral("目標 %1").arg(QString::fromUtf8(target)));
    ASSERT_NE(view.nTarget(), nullptr);
    EXPECT_EQ(view.nTarget()->at(0).y(), t);
    EXPECT_EQ(view.nTarget()->pen().color(), colourOf(colour::kLevel));
    EXPECT_EQ(view.nCurve()->pen().color(), colourOf(colour::kCurve));
    EXPECT_EQ(seriesColour(seriesNamed(view.nChart(), "最小の n")), colourOf(colour::kMark));
    // The OC curve: 1 − α and β.
    expectLevelLabelled(view.ocChart(), 0.95, "1 − α = 0.95");
    expectLevelLabelled(view.ocChart(), 0.1, "β = 0.1");
    EXPECT_EQ(seriesColour(seriesNamed(view.ocChart(), "1 − α")), colourOf(colour::kLevel));
    EXPECT_EQ(seriesColour(seriesNamed(view.ocChart(), "β")), colourOf(colour::kLevel));
    EXPECT_EQ(view.ocCurve()->pen().color(), colourOf(colour::kCurve));
    EXPECT_EQ(view.ocPoints()->color(), colourOf(colour::kMark));
    // The power chart.
    EXPECT_EQ(valueAxis(view.powerChart(), Qt::Horizontal)->titleText(), "本当の p");
    expectLevelLabelled(view.powerChart(), 0.05, "α = 0.05");
    EXPECT_EQ(view.powerCurve()->pen().color(), colourOf(colour::kCurve));
    ASSERT_NE(view.powerNull(), nullptr);
    EXPECT_EQ(view.powerNull()->pen().color(), colourOf(colour::kNullP));
    EXPECT_EQ(view.powerPoint()->color(), colourOf(colour::kAlternativeP));
    EXPECT_NE(colourOf(colour::kNullP), colourOf(colour::kAlternativeP));
    // Both in the legend, by their own names and colours.
    std::map<QString, QColor> legend;
    for (QLegendMarker* marker : view.powerChart()->legend()->markers()) {
      if (marker->series()->isVisible()) legend[marker->label()] = marker->brush().color();
    }
    const QString p0 = view.powerNull()->name();
    const QString p1 = view.powerPoint()->name();
    EXPECT_TRUE(p0.startsWith("p0 = 0.1")) << p0.toStdString();
    EXPECT_TRUE(p1.startsWith("p1 = 0.2")) << p1.toStdString();
    ASSERT_TRUE(legend.count(p0) && legend.count(p1));
    EXPECT_EQ(legend[p0], colourOf(colour::kNullP));
    EXPECT_EQ(legend[p1], colourOf(colour::kAlternativeP));
  }
}

// ------------------------------------------- the normal approximation's n

// The cell that sets the textbook formula's n beside the exact n says, in
// full, how far off it is and which way: both numbers and 小さい or 大きい
// (or 同じ) from the library's normal_approximation_n and the console's n.
TEST(PlanTabAnswers, NormalApproximationAgainstTheExactN) {
  struct Row {
    const char* p0;
    const char* p1;
    const char* alpha;
    const char* target;
    const char* way;  // how the formula's n stands to the exact one
    const char* cell = nullptr;  // the cell word for word, where written out
  };
  const Row rows[] = {
      {"0.1", "0.2", "0.05", "0.8", "小さい", "69（正確な n より 9 小さい）"},
      {"0.2", "0.4", "0.05", "0.8", "小さい"},
      {"0.5", "0.3", "0.025", "0.9", "小さい"},
      {"0.01", "0.012", "0.01", "0.9", "小さい", "34,413（正確な n より 630 小さい）"},
      {"0.2", "0.1", "0.05", "0.6", "大きい"},
      {"0.1", "0.2", "0.2", "0.95", "大きい", "83（正確な n より 1 大きい）"},
      {"0.2", "0.4", "0.2", "0.9", "同じ", "24（この場合は正確な n と同じ）"},
      {"0.3", "0.5", "0.1", "0.5", "同じ"},
  };
  PlanView view;
  settle(view);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.p0) + " " + row.p1 + " " + row.alpha + " " + row.target);
    typePlan(view, {{kP0, row.p0}, {kP1, row.p1}, {kAlpha, row.alpha}, {kTarget, row.target}});
    const std::int64_t exact = std::stoll(console({"--sample-size", row.p0, row.p1, row.alpha, row.target}).at("n"));
    const std::int64_t formula = analysis::normal_approximation_n(
        analysis::read_probability(row.p0).value(), analysis::read_probability(row.p1).value(),
        analysis::read_probability(row.alpha).value(), analysis::read_probability(row.target).value());
    ASSERT_GT(formula, 0);
    const QString way = QString::fromUtf8(row.way);
    const std::int64_t off = formula > exact ? formula - exact : exact - formula;
    const QString expected =
        way == "同じ" ? QStringLiteral("%1（この場合は正確な n と同じ）").arg(grouped(formula))
                      : QStringLiteral("%1（正確な n より %2 %3）").arg(grouped(formula), grouped(off), way);
    EXPECT_EQ(view.sizeCell(4)->text().toStdString(), expected.toStdString()) << "formula " << formula << ", exact " << exact;
    if (row.cell != nullptr) {
      EXPECT_EQ(view.sizeCell(4)->text().toStdString(), std::string(row.cell));
    }
    EXPECT_EQ(way == "同じ", formula == exact);
    EXPECT_EQ(way == "小さい", formula < exact);
  }
}

}  // namespace
