// The distribution window, offscreen: the tails, the chart's shaded bars,
// the table's copy and CSV, the quantile, the trials, the message for an
// invalid input, and the way the form opens it and keeps it following.
#include <QAction>
#include <QApplication>
#include <QBarSet>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Application.h"
#include "DistributionWindow.h"
#include "Unit1.h"
#include "distribution.h"

namespace analysis = tolmav::analysis;

namespace {

constexpr int kAtLeastLine = 3;  // the order shown: =, <=, <, >=, >

// Waits until the window shows the results for its fields' latest texts.
void settle(DistributionWindow& window) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isComputing(); }, 60000)) << "the window never finished";
}

// The analysis library's own printout of one row, from its tail functions
// (the window builds its table through analysis::table).
std::string expectedRow(double p, std::int32_t n, std::int64_t i, char separator) {
  auto value = [&](analysis::Tail tail) {
    return analysis::format(analysis::tail_probability(p, n, i, tail, analysis::kDefaultDigits));
  };
  return std::to_string(i) + separator + value(analysis::Tail::kEqual) + separator + value(analysis::Tail::kAtMost) +
         separator + value(analysis::Tail::kAtLeast);
}

TEST(DistributionWindow, AtLeastLineShowsKnownValue) {
  DistributionWindow window;
  window.setInputs("0.5", "100", "80");
  settle(window);
  EXPECT_FALSE(window.message()->isVisibleTo(&window));
  EXPECT_EQ(window.tailValue(kAtLeastLine)->text(), "5.579544529e-10");
  EXPECT_EQ(window.tailCell(kAtLeastLine, 0)->text(), "80 回以上");
  EXPECT_EQ(window.tailCell(kAtLeastLine, 1)->text(), "P(X ≥ 80)");
  EXPECT_EQ(window.tailCell(kAtLeastLine, 3)->text(), "=1-BINOM.DIST(79,100,0.5,TRUE)");
  EXPECT_EQ(window.tailCell(kAtLeastLine, 4)->text(), "pbinom(79, 100, 0.5, lower.tail = FALSE)");
  EXPECT_EQ(window.tailCell(0, 4)->text(), "dbinom(80, 100, 0.5)");
  EXPECT_EQ(window.windowTitle(), "分布と確率");
}

TEST(DistributionWindow, ChartShadesExactlyTheBarsUpToR) {
  DistributionWindow window;
  window.setInputs("0.5", "100", "80");
  settle(window);
  QBarSet* bars = window.bars();
  ASSERT_NE(bars, nullptr);
  // 61 bars, clamped to 0..n: i = 40..100.
  ASSERT_EQ(bars->count(), 61);
  ASSERT_EQ(window.firstRow(), 40);
  QList<int> expected;
  for (int index = 0; index < bars->count(); ++index) {
    if (window.firstRow() + index <= 80) expected << index;
    EXPECT_GT(bars->at(index), 0.0) << index;
  }
  QList<int> shaded = bars->selectedBars();
  std::sort(shaded.begin(), shaded.end());
  EXPECT_EQ(shaded, expected);
}

TEST(DistributionWindow, CopyPutsTheRowsOnTheClipboard) {
  DistributionWindow window;
  window.setInputs("0.5", "100", "80");
  settle(window);
  QApplication::clipboard()->clear();
  window.copyButton()->click();
  const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 62);
  EXPECT_EQ(lines[0], "i\tP(X=i)\tP(X<=i)\tP(X>=i)");
  EXPECT_EQ(lines[1].toStdString(), expectedRow(0.5, 100, 40, '\t'));
  EXPECT_EQ(lines[41].toStdString(), expectedRow(0.5, 100, 80, '\t'));
  EXPECT_TRUE(lines[41].endsWith("\t5.579544529e-10")) << lines[41].toStdString();
  EXPECT_EQ(lines[61].toStdString(), expectedRow(0.5, 100, 100, '\t'));
}

TEST(DistributionWindow, CsvHasHeaderAndRows) {
  DistributionWindow window;
  window.setInputs("0.5", "100", "80");
  settle(window);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("table.csv");
  ASSERT_TRUE(window.saveCsv(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 62);
  EXPECT_EQ(lines[0], "i,P(X=i),P(X<=i),P(X>=i)");
  EXPECT_EQ(lines[41].toStdString(), expectedRow(0.5, 100, 80, ','));
}

TEST(DistributionWindow, QuantileForTypedAlpha) {
  DistributionWindow window;
  window.setInputs("0.75", "14", "3");
  window.alphaEdit()->clear();
  QTest::keyClicks(window.alphaEdit(), "0.85");
  settle(window);
  EXPECT_TRUE(window.quantileLine()->text().contains("最小の k で P(X ≤ k) ≥ α")) << window.quantileLine()->text().toStdString();
  EXPECT_TRUE(window.quantileLine()->text().endsWith("k = 12")) << window.quantileLine()->text().toStdString();
}

TEST(DistributionWindow, TrialsForTarget) {
  DistributionWindow window;
  window.setInputs("0.02", "10", "1");
  settle(window);
  EXPECT_EQ(window.targetEdit()->text(), "0.99");
  EXPECT_TRUE(window.trialsLine()->text().endsWith("n = 228")) << window.trialsLine()->text().toStdString();
  // r = 0 asks for at least one success too.
  window.setInputs("0.02", "10", "0");
  settle(window);
  EXPECT_TRUE(window.trialsLine()->text().endsWith("n = 228")) << window.trialsLine()->text().toStdString();
  // p as a fraction or a percentage is the same p.
  for (const char* p : {"1/50", "2 %", "2%"}) {
    window.setInputs(p, "10", "1");
    settle(window);
    EXPECT_FALSE(window.message()->isVisibleTo(&window)) << p;
    EXPECT_TRUE(window.trialsLine()->text().endsWith("n = 228")) << p << " " << window.trialsLine()->text().toStdString();
    EXPECT_EQ(window.tailCell(0, 4)->text(), "dbinom(1, 10, 0.02)") << p;
  }
  // Unreachable: p = 0 never succeeds.
  window.setInputs("0", "10", "1");
  settle(window);
  EXPECT_TRUE(window.trialsLine()->text().contains("届きません")) << window.trialsLine()->text().toStdString();
}

TEST(DistributionWindow, RangeLineAndChartOverTheRange) {
  DistributionWindow window;
  window.setInputs("0.5", "100", "80");
  settle(window);
  EXPECT_TRUE(window.rangeCell(2)->text().isEmpty());
  QTest::keyClicks(window.aEdit(), "40");
  settle(window);
  // Half a range: a message, no range line.
  EXPECT_TRUE(window.message()->isVisibleTo(&window));
  EXPECT_TRUE(window.rangeCell(2)->text().isEmpty());
  QTest::keyClicks(window.bEdit(), "60");
  settle(window);
  EXPECT_FALSE(window.message()->isVisibleTo(&window));
  EXPECT_EQ(window.rangeCell(0)->text(), "40 回以上 60 回以下");
  EXPECT_EQ(window.rangeCell(1)->text(), "P(40 ≤ X ≤ 60)");
  EXPECT_EQ(window.rangeCell(2)->text().toStdString(),
            analysis::format(analysis::probability_between(0.5, 100, 40, 60, analysis::kDefaultDigits)));
  EXPECT_EQ(window.rangeCell(3)->text(), "=BINOM.DIST.RANGE(100,0.5,40,60)");
  EXPECT_EQ(window.rangeCell(4)->text(), "pbinom(60, 100, 0.5) - pbinom(39, 100, 0.5)");
  // The chart and the table span the range with a margin; exactly a..b shaded.
  QBarSet* bars = window.bars();
  ASSERT_NE(bars, nullptr);
  ASSERT_LT(window.firstRow(), 40);
  ASSERT_GT(window.firstRow() + bars->count() - 1, 60);
  EXPECT_EQ(window.table()->rowCount(), bars->count());
  EXPECT_EQ(window.table()->item(0, 0)->text().toLongLong(), window.firstRow());
  QList<int> expected;
  for (int index = 0; index < bars->count(); ++index) {
    if (window.firstRow() + index >= 40 && window.firstRow() + index <= 60) expected << index;
  }
  QList<int> shaded = bars->selectedBars();
  std::sort(shaded.begin(), shaded.end());
  EXPECT_EQ(shaded, expected);
  // A wide range: at most 1000 rows, the table's rows in order from the first.
  window.aEdit()->setText("0");
  window.bEdit()->setText("2000000");
  window.setInputs("0.5", "5000000", "10");
  settle(window);
  EXPECT_EQ(window.table()->rowCount(), 1000);
  EXPECT_EQ(window.table()->item(999, 0)->text(), "999");
  EXPECT_EQ(window.rangeCell(2)->text().toStdString(),
            analysis::format(analysis::probability_between(0.5, 5000000, 0, 2000000, analysis::kDefaultDigits)));
}

// The form's lines of its last run beside the truth: the sum past n carries
// one more term (1.000089 where the truth is 1), while for r = 5 both lines
// are right.
TEST(DistributionWindow, FormLinesBesideTheirTrueValues) {
  TForm1 form;
  form.show();
  form.showDistribution();
  DistributionWindow* window = form.distributionWindow();
  ASSERT_NE(window, nullptr);
  auto run = [&](const char* p, const char* n, const char* r) {
    form.Edit1->setText(p);
    form.Edit2->setText(n);
    form.Edit3->setText(r);
    form.Button2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isRunning(); }, 20000));
    settle(*window);
  };
  run("0.5", "10", "11");
  EXPECT_EQ(window->formLineCell(1, 0)->text(), "フォームの表示 " + form.Label6->text().trimmed());
  EXPECT_TRUE(form.Label6->text().contains("1.000089")) << form.Label6->text().toStdString();
  EXPECT_EQ(window->formLineCell(1, 1)->text(), "真の値 1.000000");
  EXPECT_EQ(window->formLineCell(1, 2)->text(), "≠ 真の値と異なる");
  EXPECT_EQ(window->formLineCell(0, 1)->text(), "真の値 0.000000");
  EXPECT_EQ(window->formLineCell(0, 2)->text(), "≠ 真の値と異なる");
  run("0.5", "10", "5");
  EXPECT_EQ(window->formLineCell(0, 1)->text(), "真の値 0.246094");
  EXPECT_EQ(window->formLineCell(0, 2)->text(), "＝ 真の値と同じ");
  EXPECT_EQ(window->formLineCell(1, 1)->text(), "真の値 0.623047");
  EXPECT_EQ(window->formLineCell(1, 2)->text(), "＝ 真の値と同じ");
  // Other texts in the window's fields: the form's lines are not theirs.
  window->rEdit()->setText("6");
  settle(*window);
  for (int line = 0; line < 2; ++line) {
    for (int column = 0; column < 3; ++column) EXPECT_TRUE(window->formLineCell(line, column)->text().isEmpty());
  }
  // Opening the window again with the texts of the last run shows them again.
  window->close();
  form.showDistribution();
  settle(*window);
  EXPECT_EQ(window->rEdit()->text(), "5");
  EXPECT_EQ(window->formLineCell(1, 2)->text(), "＝ 真の値と同じ");
  form.close();
}

// Typing runs one computation per change, off the window's thread; only
// the latest texts' results are shown, however the runs finish. The first
// input is slow (the largest n), the second quick, so without that rule the
// first would land last.
TEST(DistributionWindow, ShowsOnlyTheLatestTextsResults) {
  DistributionWindow window;
  window.setInputs("0.5", "2147483647", "1073741823");
  window.setInputs("0.5", "100", "80");
  int shown = 0;
  QObject::connect(&window, &DistributionWindow::shown, [&] { ++shown; });
  settle(window);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(window.tailValue(kAtLeastLine)->text(), "5.579544529e-10");
  EXPECT_EQ(window.firstRow(), 40);
  // Nothing more arrives later.
  QTest::qWait(300);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(window.tailValue(kAtLeastLine)->text(), "5.579544529e-10");
}

// Closing and deleting the window with a computation under way: its results
// go nowhere.
TEST(DistributionWindow, DeletedWhileComputing) {
  auto window = std::make_unique<DistributionWindow>();
  window->setInputs("0.5", "2147483647", "1073741823");
  ASSERT_TRUE(window->isComputing());
  window.reset();
  QTest::qWait(500);
}

TEST(DistributionWindow, InvalidInputShowsOneMessageInsteadOfNumbers) {
  DistributionWindow window;
  for (const auto& [p, n] : {std::pair{"1.5", "100"}, std::pair{"-0.1", "100"}, std::pair{"0.5", "-1"},
                             std::pair{"1/0", "100"}, std::pair{"1/x", "100"}, std::pair{"150 %", "100"}}) {
    window.setInputs("0.5", "100", "80");
    settle(window);
    ASSERT_FALSE(window.tailValue(kAtLeastLine)->text().isEmpty());
    window.setInputs(p, n, "80");
    settle(window);
    EXPECT_TRUE(window.message()->isVisibleTo(&window)) << p << " " << n;
    EXPECT_FALSE(window.message()->text().isEmpty());
    EXPECT_TRUE(window.tailValue(kAtLeastLine)->text().isEmpty());
    EXPECT_TRUE(window.quantileLine()->text().isEmpty());
    EXPECT_EQ(window.bars(), nullptr);
    EXPECT_EQ(window.table()->rowCount(), 0);
  }
}

TEST(DistributionWindow, FormOpensItWithCtrlDAndExcuteUpdatesIt) {
  TForm1 form;
  form.Edit1->setText("0.5");
  form.Edit2->setText("100");
  form.Edit3->setText("80");
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Edit1->setFocus();
  // The context menu holds the one action.
  ASSERT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_EQ(form.actions().size(), 1);
  EXPECT_EQ(form.actions()[0]->text(), "分布と確率…");
  ASSERT_EQ(form.distributionWindow(), nullptr);
  QTest::keyClick(form.Edit1, Qt::Key_D, Qt::ControlModifier);
  DistributionWindow* window = form.distributionWindow();
  ASSERT_NE(window, nullptr);
  settle(*window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->tailValue(kAtLeastLine)->text(), "5.579544529e-10");

  // A new EXCUTE: the window follows the texts read at the click.
  form.Edit3->setText("70");
  form.Button2->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isRunning(); }, 20000));
  settle(*window);
  EXPECT_EQ(window->rEdit()->text(), "70");
  EXPECT_EQ(window->tailValue(kAtLeastLine)->text().toStdString(),
            analysis::format(analysis::tail_probability(0.5, 100, 70, analysis::Tail::kAtLeast, 10)));
  window->close();
  form.close();
}

// EXIT (or the form's close box) ends the program even with the distribution
// window open: it closes with the form, so that no window is left to keep
// the program running.
TEST(DistributionWindow, ClosesWithTheForm) {
  TForm1 form;
  form.show();
  form.showDistribution();
  DistributionWindow* window = form.distributionWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  form.Button1->click();  // EXIT
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(window->isVisible());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication app(qtArgc, qtArgv);
  app.setTitle("Tolmav");
  app.setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
