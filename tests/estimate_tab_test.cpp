// The tab 検定と推定 leads with its answer, sets the textbook's z-test beside
// the exact test, puts each two-sided p-value beside the interval that
// agrees with it, folds its formulas, draws readable charts and fits the
// window.
#include <QChartView>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLegend>
#include <QLegendMarker>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QValueAxis>
#include <QCategoryAxis>

#include "answer_lines.h"
#include "approximation.h"
#include "chart_axes.h"
#include "inverted_tests.h"
#include "window_test_support.h"

namespace {

using namespace window_test;

enum { kLess, kGreater, kTwoSided, kCentral, kMidLess, kMidGreater, kMidTwoSided };
enum { kCaption, kValue, kAlternative, kDecision, kRegion, kR, kSheet };
constexpr int kSterneRow = 7;

double asDouble(const analysis::Rounded& value) { return std::strtod(analysis::format(value).c_str(), nullptr); }

// The answer lines: the student's 220 of 400 and the lab's 5 of 20 at
// p0 = 0.1, as the text says them; the test's line decided by the region.
TEST(EstimateTab, AnswerLinesFirst) {
  struct Case {
    const char *n, *r, *p0;
    const char* test;      // the first line, as the text writes it (nullptr: from the region below)
    const char* interval;  // the second
    const char* textbook;  // the start of the third
  };
  const Case cases[] = {
      {"400", "220", "0.5", "両側 p 値 0.0510 ＞ 0.05：有意水準 5\u00a0% では p = 0.5 を棄却できません",
       "95\u00a0% 信頼区間 0.4998 〜 0.5995（クロッパー・ピアソン）", "教科書の式（ワルド）では 0.5012 〜 0.5988"},
      {"20", "5", "0.1", "両側 p 値 0.0432 ≤ 0.05：有意水準 5\u00a0% で p = 0.1 を棄却します（p ≠ 0.1 と判断します）",
       "95\u00a0% 信頼区間 0.08657 〜 0.4910（クロッパー・ピアソン）", "教科書の式（ワルド）では 0.06023 〜 0.4398"},
  };
  EstimateView view;
  view.resize(1000, 900);
  view.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.n) + " " + c.r + " " + c.p0);
    typeFields(view, c.n, c.r, c.p0, "0.95", "0.05");
    EXPECT_EQ(view.answerLine(0)->text().toStdString(), c.test);
    EXPECT_EQ(view.answerLine(1)->text().toStdString(), c.interval);
    EXPECT_TRUE(view.answerLine(2)->text().startsWith(QString::fromUtf8(c.textbook))) << view.answerLine(2)->text().toStdString();
    // Larger than the values below, and above them.
    EXPECT_GT(view.answerLine(0)->font().pointSizeF(), view.hypotheses()->font().pointSizeF());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(view.answerLine(k)->isVisibleTo(&view)) << k;
    EXPECT_LT(view.answerLine(2)->mapTo(&view, QPoint()).y(), view.hypotheses()->mapTo(&view, QPoint()).y());
    EXPECT_GT(view.answerLine(0)->mapTo(&view, QPoint()).y(), view.alphaEdit()->mapTo(&view, QPoint()).y());
  }
  // One family for the Japanese words and the numbers among them
  // (「有意水準 α = 0.05」), where one is installed.
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  if (!japanese.isEmpty()) {
    for (QLabel* label : {view.hypotheses(), view.answerLine(0), view.pValueCell(kTwoSided, kDecision)}) {
      ASSERT_FALSE(label->font().families().isEmpty());
      EXPECT_TRUE(japanese.contains(label->font().families().front())) << label->font().families().front().toStdString();
    }
  }
  // The table's Wald row says it is the textbook's, with its 1.96.
  EXPECT_TRUE(view.intervals()->item(5, 0)->text().contains("教科書の式")) << view.intervals()->item(5, 0)->text().toStdString();
  EXPECT_TRUE(view.intervals()->item(5, 0)->text().contains("1.96")) << view.intervals()->item(5, 0)->text().toStdString();
  // A p0 that cannot be used: no test line, the interval stands.
  typeInto(view.p0Edit(), "abc");
  settle(view);
  EXPECT_FALSE(view.answerLine(0)->isVisibleTo(&view));
  EXPECT_TRUE(view.answerLine(1)->text().startsWith(QString::fromUtf8("95\u00a0% 信頼区間")));
}

// The lab's 5 of 20 at p0 = 0.1: the exact two-sided p = 0.04317 rejects,
// and Sterne's interval, which agrees with it, leaves 0.1 out; the
// equal-tailed p-value does not reject, and Clopper-Pearson's interval,
// which agrees with that one, holds 0.1; the sentence says which and why.
// Where every interval holds p0, no such sentence.
TEST(EstimateTab, EachTwoSidedPValueBesideTheIntervalThatAgrees) {
  EstimateView view;
  typeFields(view, "20", "5", "0.1", "0.95", "0.05");
  EXPECT_EQ(view.pValueCell(kTwoSided, kValue)->text(), "0.0431745");
  EXPECT_TRUE(view.pValueCell(kTwoSided, kDecision)->text().contains("棄却し、")) << view.pValueCell(kTwoSided, kDecision)->text().toStdString();
  EXPECT_TRUE(view.pValueCell(kCentral, kDecision)->text().contains("棄却できません"));
  const analysis::InvertedInterval sterne =
      analysis::inverted_interval(analysis::InvertedMethod::kSterne, 20, 5, 0.95, kDigits);
  EXPECT_GT(asDouble(sterne.low), 0.1);
  const QString beside = view.agreeingInterval(kTwoSided)->text();
  EXPECT_TRUE(beside.contains("スターン")) << beside.toStdString();
  EXPECT_TRUE(beside.contains(viewed(sterne.low) + " 〜 " + viewed(sterne.high))) << beside.toStdString();
  EXPECT_TRUE(beside.contains("この区間は上の両側検定と一致します（区間内の p0 は棄却されません）")) << beside.toStdString();
  const QString central = view.agreeingInterval(kCentral)->text();
  EXPECT_TRUE(central.contains("クロッパー・ピアソン") && central.contains("0.0865715 〜 0.491046")) << central.toStdString();
  const analysis::InvertedInterval midp = analysis::inverted_interval(analysis::InvertedMethod::kMidP, 20, 5, 0.95, kDigits);
  EXPECT_TRUE(view.agreeingInterval(kMidTwoSided)->text().contains(viewed(midp.low) + " 〜 " + viewed(midp.high)));
  const analysis::MidPTest mid = analysis::mid_p_test(0.1, 20, 5, kDigits);
  EXPECT_EQ(view.pValueCell(kMidLess, kValue)->text(), viewed(mid.less));
  EXPECT_EQ(view.pValueCell(kMidGreater, kValue)->text(), viewed(mid.greater));
  EXPECT_EQ(view.pValueCell(kMidTwoSided, kValue)->text(), viewed(mid.two_sided));
  // The table: Clopper-Pearson holds 0.1, Sterne's row as the library's.
  EXPECT_EQ(view.intervals()->item(0, 1)->text(), "0.0865715");
  EXPECT_EQ(view.intervals()->item(0, 2)->text(), "0.491046");
  EXPECT_TRUE(view.intervals()->item(kSterneRow, 0)->text().startsWith("スターン"));
  EXPECT_EQ(view.intervals()->item(kSterneRow, 1)->text(), viewed(sterne.low));
  const QString holding = view.holdingSentence()->text();
  EXPECT_TRUE(view.holdingSentence()->isVisibleTo(&view));
  EXPECT_TRUE(holding.startsWith("p0 = 0.1 を含むのは クロッパー・ピアソン")) << holding.toStdString();
  EXPECT_TRUE(holding.contains("含まないのは") && holding.contains("スターン")) << holding.toStdString();
  EXPECT_TRUE(holding.contains("境界の近くでは")) << holding.toStdString();
  // p0 = 0.25, r/n itself: every interval holds it.
  typeFields(view, "20", "5", "0.25", "0.95", "0.05");
  EXPECT_TRUE(view.holdingSentence()->text().isEmpty()) << view.holdingSentence()->text().toStdString();
  // L and α that do not add up to 1: the interval is not said to agree.
  typeFields(view, "20", "5", "0.1", "0.9", "0.05");
  EXPECT_FALSE(view.agreeingInterval(kTwoSided)->text().contains("この区間は上の両側検定と一致します"));
  EXPECT_TRUE(view.agreeingInterval(kTwoSided)->text().contains("L = 1 − α のとき"));
}

// The coin: z = 2, the normal two-sided 0.0455 rejects at 0.05, the exact
// 0.05689 does not, and the sentence says so; where both decide alike, no
// sentence.
TEST(EstimateTab, TheTextbooksZTestBesideTheExactTest) {
  struct Case {
    const char *n, *r, *p0;
    bool differ;
  };
  const Case cases[] = {{"100", "60", "0.5", true}, {"20", "5", "0.1", true},
                        {"60", "25", "0.5", false}, {"10", "0", "0.5", false}};
  EstimateView view;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.n) + " " + c.r + " " + c.p0);
    typeFields(view, c.n, c.r, c.p0, "0.95", "0.05");
    const double p0 = std::strtod(c.p0, nullptr);
    const auto n = static_cast<std::int32_t>(std::strtol(c.n, nullptr, 10));
    const std::int64_t r = std::strtol(c.r, nullptr, 10);
    const analysis::ZTest z = analysis::z_test(p0, n, r, 0.05, kDigits);
    EXPECT_TRUE(view.zLine()->text().contains(viewed(z.z.magnitude))) << view.zLine()->text().toStdString();
    EXPECT_TRUE(view.zCell(2, 0)->text().startsWith(viewed(z.two_sided.magnitude))) << view.zCell(2, 0)->text().toStdString();
    EXPECT_TRUE(view.zCell(2, 1)->text().startsWith(viewed(z.two_sided_corrected.magnitude)));
    EXPECT_EQ(view.zCell(2, 0)->text().endsWith("：棄却"), z.reject_two_sided);
    EXPECT_TRUE(view.zCell(0, 0)->text().startsWith(viewed(z.less.magnitude)));
    EXPECT_TRUE(view.zCell(1, 1)->text().startsWith(viewed(z.greater_corrected.magnitude)));
    EXPECT_EQ(!view.zComparison()->text().isEmpty(), c.differ) << view.zComparison()->text().toStdString();
    EXPECT_EQ(view.zComparison()->isVisibleTo(&view), c.differ);
  }
  typeFields(view, "100", "60", "0.5", "0.95", "0.05");
  EXPECT_TRUE(view.zLine()->text().startsWith("z = (r − np0) / √(np0(1 − p0)) = 2")) << view.zLine()->text().toStdString();
  EXPECT_TRUE(view.zCell(2, 0)->text().startsWith("0.0455003 ≤ 0.05：棄却")) << view.zCell(2, 0)->text().toStdString();
  const QString sentence = view.zComparison()->text();
  EXPECT_TRUE(sentence.contains("正規分布の裾が二項分布より軽い")) << sentence.toStdString();
  EXPECT_TRUE(sentence.contains("0.05689")) << sentence.toStdString();
  EXPECT_TRUE(view.answerLine(0)->text().contains("棄却できません"));
}

// R expressions, spreadsheet formulas and notes are folded; a click on a
// block's toggle opens them beside their values, and they stay open for
// the next inputs until it is clicked again.
TEST(EstimateTab, FormulasFoldedAndOpenOnAClick) {
  EstimateView view;
  view.resize(1000, 900);
  view.show();
  typeFields(view, "20", "5", "0.1", "0.95", "0.05");
  auto testOpen = [&] {
    return view.pValueCell(kTwoSided, kR)->isVisibleTo(&view) && view.pValueCell(kLess, kSheet)->isVisibleTo(&view) &&
           view.pValueCell(kMidTwoSided, kR)->isVisibleTo(&view) && view.notes()->isVisibleTo(&view);
  };
  auto estimateOpen = [&] {
    return !view.intervals()->isColumnHidden(3) && !view.intervals()->isColumnHidden(4) &&
           view.methodNotes()->isVisibleTo(&view) && view.estimateLine()->text().contains("（R 5/20");
  };
  EXPECT_FALSE(view.pValueCell(kTwoSided, kR)->isVisibleTo(&view));
  EXPECT_FALSE(view.notes()->isVisibleTo(&view));
  EXPECT_TRUE(view.intervals()->isColumnHidden(3));
  EXPECT_FALSE(view.methodNotes()->isVisibleTo(&view));
  EXPECT_FALSE(view.estimateLine()->text().contains("R ")) << view.estimateLine()->text().toStdString();
  QTest::mouseClick(view.testFormulasToggle(), Qt::LeftButton);
  EXPECT_TRUE(testOpen());
  EXPECT_TRUE(view.intervals()->isColumnHidden(3)) << "one toggle per block";
  QTest::mouseClick(view.estimateFormulasToggle(), Qt::LeftButton);
  EXPECT_TRUE(estimateOpen()) << view.estimateLine()->text().toStdString();
  // The R expression on its own row, under its p-value, not beside the region.
  QLabel* value = view.pValueCell(kTwoSided, kValue);
  QLabel* region = view.pValueCell(kTwoSided, kRegion);
  QLabel* r = view.pValueCell(kTwoSided, kR);
  EXPECT_GT(r->mapTo(&view, QPoint()).y(), region->mapTo(&view, QPoint()).y() + region->height() - 1);
  EXPECT_LT(r->mapTo(&view, QPoint()).y(), view.pValueCell(kCentral, kValue)->mapTo(&view, QPoint()).y());
  EXPECT_GT(r->mapTo(&view, QPoint()).y(), value->mapTo(&view, QPoint()).y());
  EXPECT_EQ(view.pValueCell(kMidLess, kR)->text(), "R pbinom(4, 20, 0.1) + dbinom(5, 20, 0.1)/2");
  // Remembered for the next inputs.
  typeFields(view, "400", "220", "0.5", "0.95", "0.05");
  EXPECT_TRUE(testOpen());
  EXPECT_TRUE(estimateOpen() || view.estimateLine()->text().contains("（R 220/400"));
  EXPECT_FALSE(view.intervals()->isColumnHidden(3));
  QTest::mouseClick(view.testFormulasToggle(), Qt::LeftButton);
  EXPECT_FALSE(view.pValueCell(kTwoSided, kR)->isVisibleTo(&view));
  EXPECT_FALSE(view.intervals()->isColumnHidden(3));
}

QColor colourOf(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// The chosen method's curve strong, the others faint; a click on a row of
// the table or on a legend entry chooses; the nominal level a line of its
// colour, named; round ticks on both axes.
TEST(EstimateTab, CoverageChartDrawsTheChosenMethodStrong) {
  EstimateView view;
  view.resize(1000, 1400);
  view.show();
  typeFields(view, "40", "12", "0.5", "0.95", "0.05");
  auto expectChosen = [&](int method) {
    ASSERT_EQ(view.chosenMethod(), method);
    for (int k = 0; k < 9; ++k) {
      QLineSeries* curve = view.coverageCurve(k);
      ASSERT_NE(curve, nullptr) << k;
      EXPECT_EQ(curve->pen().color(), colourOf(k == method ? analysis::chart_colour::kCurve : analysis::chart_colour::kFaint)) << k;
      if (k != method) {
        EXPECT_GT(view.coverageCurve(method)->pen().widthF(), curve->pen().widthF()) << k;
      }
    }
    // Over the faint ones.
    EXPECT_EQ(view.coverageChart()->series().constLast(), view.coverageCurve(method));
  };
  expectChosen(0);
  for (int row : {kSterneRow, 5, 0, 8}) {
    SCOPED_TRACE(row);
    QTableWidget* table = view.intervals();
    const QRect cell = table->visualItemRect(table->item(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    expectChosen(row);
    // The chosen curve is that method's own.
    const std::vector<double> ps = analysis::coverage_ps(40);
    const std::vector<double> truth =
        row < 6 ? analysis::coverage_curve(analysis::kMethods[static_cast<std::size_t>(row)], 40, 0.95, ps)
                : analysis::coverage_curve_of(analysis::kInvertedMethods[static_cast<std::size_t>(row - 6)], 40, 0.95, ps);
    EXPECT_EQ(view.coverageCurve(row)->at(300).y(), std::max(truth[300], 0.8));
  }
  // The legend entry of Wilson's curve.
  const QList<QLegendMarker*> markers = view.coverageChart()->legend()->markers(view.coverageCurve(1));
  ASSERT_EQ(markers.size(), 1);
  emit markers.front()->clicked();
  expectChosen(1);
  // Kept for the next inputs.
  typeFields(view, "41", "12", "0.5", "0.95", "0.05");
  expectChosen(1);

  QLineSeries* nominal = nullptr;
  for (QAbstractSeries* series : view.coverageChart()->series()) {
    auto* line = qobject_cast<QLineSeries*>(series);
    if (line != nullptr && line->name() == "名目の L = 0.95") nominal = line;
  }
  ASSERT_NE(nominal, nullptr);
  EXPECT_EQ(nominal->pen().color(), colourOf(analysis::chart_colour::kLevel));
  for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    auto* axis = qobject_cast<QValueAxis*>(view.coverageChart()->axes(orientation).front());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
    const analysis::Ticks ticks = analysis::round_ticks(axis->min(), axis->max(), orientation == Qt::Horizontal ? 10 : 8);
    EXPECT_DOUBLE_EQ(axis->tickInterval(), ticks.step);
    EXPECT_DOUBLE_EQ(axis->tickAnchor(), axis->min());
  }
  EXPECT_DOUBLE_EQ(qobject_cast<QValueAxis*>(view.coverageChart()->axes(Qt::Vertical).front())->min(), 0.8);
}

// A step of one, two or five times a power of ten.
bool roundStep(double step) {
  const double power = std::pow(10.0, std::floor(std::log10(step)));
  const double m = step / power;
  return std::abs(m - 1) < 1e-9 || std::abs(m - 2) < 1e-9 || std::abs(m - 5) < 1e-9 || std::abs(m - 10) < 1e-9;
}

// B(n, p0) where its probability is: the library's bars, those of the
// two-sided region in the asked colour, r marked; y from 0 on round ticks;
// x labels horizontal and no two overlapping.
TEST(EstimateTab, NullChartReadable) {
  struct Case {
    const char *n, *r;
    std::int32_t nValue;
    std::int64_t rValue;
  };
  const Case cases[] = {{"10", "5", 10, 5}, {"400", "220", 400, 220}, {"2147483647", "1073741823", 2147483647, 1073741823}};
  EstimateView view;
  view.resize(1000, 900);
  view.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    typeFields(view, c.n, c.r, "0.5", "0.95", "0.05");
    QCoreApplication::processEvents();
    const analysis::RejectionRegion region =
        analysis::rejection_region(0.5, c.nValue, 0.05, analysis::Alternative::kTwoSided, kDigits);
    const analysis::DistributionBars bars =
        analysis::distribution_bars(0.5, c.nValue, {c.rValue, region.low_end, region.high_start}, EstimateView::kNullBars);
    QBarSet* set = view.nullBars();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count(), static_cast<int>(bars.bars.size()));
    EXPECT_EQ(view.nullFirst(), bars.first);
    EXPECT_EQ(view.nullStep(), bars.group);
    QList<int> expected;
    for (std::size_t k = 0; k < bars.bars.size(); ++k) {
      EXPECT_DOUBLE_EQ(set->at(static_cast<int>(k)), bars.bars[k].probability);
      if (bars.bars[k].from <= region.low_end || bars.bars[k].to >= region.high_start) expected << static_cast<int>(k);
    }
    QList<int> selected = set->selectedBars();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(set->selectedColor(), colourOf(analysis::chart_colour::kBarAsked));
    EXPECT_EQ(set->color(), colourOf(analysis::chart_colour::kBar));
    ASSERT_GE(view.nullRIndex(), 0);
    EXPECT_LE(bars.bars[static_cast<std::size_t>(view.nullRIndex())].from, c.rValue);
    EXPECT_GE(bars.bars[static_cast<std::size_t>(view.nullRIndex())].to, c.rValue);
    auto* y = qobject_cast<QValueAxis*>(view.nullChart()->axes(Qt::Vertical).front());
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_GE(y->max(), bars.tallest);
    EXPECT_EQ(y->tickType(), QValueAxis::TicksDynamic);
    EXPECT_TRUE(roundStep(y->tickInterval())) << y->tickInterval();
    EXPECT_LE((y->max() - y->min()) / y->tickInterval(), 5.0 + 1e-9);
    // The labels drawn: horizontal, round, each with room for itself.
    auto* x = qobject_cast<QCategoryAxis*>(view.nullChart()->axes(Qt::Horizontal).front());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->labelsAngle(), 0);
    const QStringList labels = view.nullLabels();
    const double slot = view.nullChart()->plotArea().width() / static_cast<double>(labels.size());
    ASSERT_GT(slot, 0.0);
    const QFontMetricsF metrics(x->labelsFont());
    int named = 0, last = -1000;
    for (int k = 0; k < labels.size(); ++k) {
      const QString label = labels[k];
      if (label.trimmed().remove(QChar(0x200B)).isEmpty()) continue;
      ++named;
      EXPECT_EQ(label, grouped(bars.bars[static_cast<std::size_t>(k)].from));
      if (last >= 0) {
        EXPECT_GE((k - last) * slot, metrics.horizontalAdvance(label)) << k;
      }
      last = k;
    }
    EXPECT_GE(named, 2);
    // The library's words on what is left out and grouped, then the view's own.
    const QString caption = QString::fromStdString(analysis::bars_caption(bars));
    EXPECT_EQ(view.nullCaption()->text().left(caption.size()), caption);
  }
}

// The window as it opens, the tab in view: nothing wider than the tab (no
// sideways scrolling), the hypotheses and each decision shown whole, the
// table's columns within it.
TEST(EstimateTab, FitsTheWindowAtItsDefaultSize) {
  DistributionWindow window;
  window.show();
  window.tabs()->setCurrentIndex(1);
  auto* scroll = qobject_cast<QScrollArea*>(window.tabs()->widget(1));
  ASSERT_NE(scroll, nullptr);
  EstimateView* view = window.estimateView();
  QTest::mouseClick(view->testFormulasToggle(), Qt::LeftButton);
  QTest::mouseClick(view->estimateFormulasToggle(), Qt::LeftButton);
  for (const auto& [n, r] : {std::pair{"10", "5"}, std::pair{"400", "220"}, std::pair{"2147483647", "1073741823"}}) {
    SCOPED_TRACE(n);
    view->setCounts(n, r);
    settle(*view);
    QCoreApplication::processEvents();
    window.layout()->activate();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "view " << view->width() << " of " << scroll->viewport()->width();
    EXPECT_LE(view->width(), scroll->viewport()->width());
    for (QLabel* label : {view->hypotheses(), view->answerLine(0), view->answerLine(1), view->pValueCell(kTwoSided, kDecision),
                          view->pValueCell(kCentral, kDecision), view->pValueCell(kMidTwoSided, kDecision),
                          view->agreeingInterval(kTwoSided), view->zComparison()}) {
      if (label->text().isEmpty()) continue;
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
      EXPECT_LE(label->mapTo(view, QPoint(label->width(), 0)).x(), view->width()) << label->text().toStdString();
    }
    QTableWidget* table = view->intervals();
    int columns = 0;
    for (int column = 0; column < table->columnCount(); ++column) columns += table->isColumnHidden(column) ? 0 : table->columnWidth(column);
    EXPECT_LE(columns, table->viewport()->width() + 1);
    // The values whole: the ends' columns as wide as their texts.
    for (int row = 0; row < table->rowCount(); ++row) {
      for (int column : {1, 2}) {
        const QFontMetrics metrics(table->font());
        EXPECT_LE(metrics.horizontalAdvance(table->item(row, column)->text()), table->columnWidth(column)) << row;
      }
      EXPECT_EQ(table->item(row, 3)->toolTip(), table->item(row, 3)->text());
    }
  }
}

}  // namespace
