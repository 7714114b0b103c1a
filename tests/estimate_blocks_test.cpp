// The two blocks at the end of the tab 検定と推定: the sample size for a
// margin of error (MarginBlock) and McNemar's test of a paired 2 × 2 table
// (McNemarBlock). Expected numbers come from the formulas themselves,
// worked out here: z to sixteen digits, the binomial sums at 1/2 in
// integers, the chi-square tail from std::erfc.
#include <cstdio>
#include <QToolButton>
#include <cstdlib>
#include <vector>

#include "MarginBlock.h"
#include "McNemarBlock.h"
#include "answer_lines.h"
#include "approximation.h"
#include "mcnemar.h"
#include "window_test_support.h"

namespace {

using namespace window_test;

template <class Block>
void settleBlock(Block& block) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !block.isComputing(); }, 60000)) << "the block never finished";
}

// The number a cell shows, read back: digits, a point, and an exponent
// written × 10⁻⁹; grouping commas and no-break spaces dropped.
double readShown(QString text) {
  text.remove(QChar(0x00A0)).remove(QLatin1Char(',')).remove(QLatin1Char(' '));
  const qsizetype times = text.indexOf(QStringLiteral("×10"));
  double exponent = 0;
  if (times >= 0) {
    const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString power = text.mid(times + 3);
    double sign = 1;
    if (power.startsWith(QChar(0x207B))) {
      sign = -1;
      power = power.mid(1);
    }
    for (const QChar ch : power) exponent = exponent * 10 + static_cast<double>(superscripts.indexOf(ch));
    exponent *= sign;
    text = text.left(times);
  }
  text.remove(QLatin1Char('%'));
  bool ok = false;
  const double value = text.toDouble(&ok);
  EXPECT_TRUE(ok) << text.toStdString();
  return value * std::pow(10.0, exponent);
}

// ---- the margin of error -------------------------------------------------

// Φ⁻¹((1 + L)/2) to sixteen digits, for the levels below.
double zFor(double level) {
  if (level == 0.95) return 1.959963984540054;
  if (level == 0.99) return 2.5758293035489004;
  if (level == 0.9) return 1.6448536269514722;
  ADD_FAILURE() << "no z for " << level;
  return 0;
}

struct MarginCase {
  const char* e;
  const char* level;
  const char* p;  // "" for none planned
  double eValue, levelValue, pValue;
};

TEST(EstimateTabBlocksMargin, SampleSizeAndTheTextbooksAndTheCoverageAtIt) {
  const MarginCase cases[] = {
      {"3 %", "95 %", "", 0.03, 0.95, 0.5},
      {"0.05", "0.99", "", 0.05, 0.99, 0.5},
      {"3%", "95 %", "0.2", 0.03, 0.95, 0.2},
      {"1/50", "90 %", "10 %", 0.02, 0.9, 0.1},
  };
  MarginBlock block;
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(std::string(c.e) + " " + c.level + " " + c.p);
    block.errorEdit()->setText(QString::fromUtf8(c.e));
    block.levelEdit()->setText(QString::fromUtf8(c.level));
    block.pEdit()->setText(QString::fromUtf8(c.p));
    settleBlock(block);
    const double q = c.pValue * (1 - c.pValue);
    const auto n = static_cast<std::int64_t>(std::ceil(std::pow(zFor(c.levelValue) / c.eValue, 2) * q));
    const auto textbook = static_cast<std::int64_t>(std::ceil(std::pow(1.96 / c.eValue, 2) * q));
    const QString answer = block.answer()->text();
    EXPECT_TRUE(block.answer()->isVisibleTo(&block));
    EXPECT_TRUE(answer.contains(QStringLiteral("n = %1 ").arg(grouped(n)))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QString::fromStdString(analysis::typed_percent(c.levelValue)))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("±") + QString::fromStdString(analysis::typed_percent(c.eValue))))
        << answer.toStdString();
    EXPECT_EQ(block.valueCell(0, 1)->text(), grouped(textbook));
    EXPECT_EQ(block.valueCell(2, 1)->text(), grouped(n));
    // z at the tab's six digits.
    EXPECT_NEAR(readShown(block.valueCell(1, 1)->text()), zFor(c.levelValue), 5e-6 * zFor(c.levelValue));
    // The coverages as the library has them at that n, as percentages to four digits.
    const analysis::MarginCoverage coverage =
        analysis::margin_coverage(static_cast<std::int32_t>(n), c.levelValue, c.pValue);
    const double mins[3] = {coverage.wald_min, coverage.wilson_min, coverage.clopper_pearson_min};
    const double atP[3] = {coverage.wald_at_p, coverage.wilson_at_p, coverage.clopper_pearson_at_p};
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(block.coverageCell(k, 1)->isVisibleTo(&block));
      EXPECT_NEAR(readShown(block.coverageCell(k, 1)->text()) / 100, mins[k], 5e-4 * mins[k]) << k;
      const QString at = block.coverageCell(k, 2)->text();
      EXPECT_NEAR(readShown(at.left(at.indexOf(QStringLiteral("（")))) / 100, atP[k], 5e-4 * atP[k]) << k;
      EXPECT_TRUE(at.contains(QStringLiteral("p = %1").arg(QString::fromStdString(analysis::shown_double(c.pValue)))));
    }
    // The Clopper–Pearson interval never falls below its level; at 3 %, 95 % the Wald one does.
    EXPECT_GE(coverage.clopper_pearson_min, c.levelValue);
  }
  expectNoMachineForm(&block);
}

TEST(EstimateTabBlocksMargin, TheTabsDigitsAndTheFormulasBesideTheirValues) {
  MarginBlock block;
  settleBlock(block);
  EXPECT_EQ(block.valueCell(1, 1)->text(), "1.95996");
  block.setDigits(10);
  settleBlock(block);
  EXPECT_EQ(block.valueCell(1, 1)->text(), "1.959963985");
  // Folded at first; one click shows each form beside its value.
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(block.valueCell(row, 2)->isVisibleTo(&block));
  block.formulasButton()->click();
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(block.valueCell(row, 2)->isVisibleTo(&block));
  EXPECT_TRUE(block.valueCell(1, 2)->text().contains("qnorm((1 + 0.95)/2)"));
  EXPECT_TRUE(block.valueCell(2, 2)->text().contains("ceiling((qnorm((1 + 0.95)/2)/0.03)^2*0.5*(1 - 0.5))"));
  // A new text keeps the choice.
  block.errorEdit()->setText("5 %");
  settleBlock(block);
  EXPECT_TRUE(block.valueCell(2, 2)->isVisibleTo(&block));
}

TEST(EstimateTabBlocksMargin, ATextThatCannotBeUsedIsSaidAtItsFieldWithNoAnswer) {
  const BadText bad[] = {{0, "1.5"}, {0, "150 %"}, {0, "abc"}, {0, "0"}, {0, "1"}, {0, ""},
                         {1, "1"},   {1, "0"},     {1, "95"},  {2, "x"}, {2, "1"}};
  MarginBlock block;
  QLineEdit* edits[3] = {block.errorEdit(), block.levelEdit(), block.pEdit()};
  for (const BadText& b : bad) {
    SCOPED_TRACE(std::to_string(b.field) + " 「" + b.text + "」");
    edits[b.field]->setText(QString::fromUtf8(b.text));
    settleBlock(block);
    expectMessageAt(&block, edits[b.field], b.text, nullptr);
    EXPECT_FALSE(block.answer()->isVisibleTo(&block));
    EXPECT_FALSE(block.valueCell(2, 1)->isVisibleTo(&block));
    for (int other = 0; other < 3; ++other) {
      if (other != b.field) expectNoMessageAt(&block, edits[other]);
    }
    edits[b.field]->setText(b.field == 0 ? "3 %" : b.field == 1 ? "95 %" : "");
    settleBlock(block);
    expectNoMessageAt(&block, edits[b.field]);
    EXPECT_TRUE(block.answer()->text().contains("n = 1,068 ")) << block.answer()->text().toStdString();
  }
}

TEST(EstimateTabBlocksMargin, AnNTooLargeIsSaidPlainly) {
  MarginBlock block;
  block.errorEdit()->setText("0.0001 %");
  settleBlock(block);
  EXPECT_TRUE(block.answer()->text().contains("2,147,483,647 を超えます")) << block.answer()->text().toStdString();
  expectNoMessageAt(&block, block.errorEdit());
  EXPECT_FALSE(block.coverageCell(0, 1)->isVisibleTo(&block));
}

// Texts typed while an older run is under way: the block ends on the
// newest, and what the older run found is never shown.
TEST(EstimateTabBlocksMargin, ANewerTextOvertakesAnOlderRun) {
  MarginBlock block;
  settleBlock(block);
  std::vector<QString> answers;
  QObject::connect(&block, &MarginBlock::shown, [&] { answers.push_back(block.answer()->text()); });
  // n = 96,036,471: its coverage takes the longest.
  block.errorEdit()->setText("0.01 %");
  const std::uint64_t older = block.generation();
  const bool caught = QTest::qWaitFor([&] { return block.computingGeneration() == older; }, 5000);
  block.errorEdit()->setText("2 %");
  block.errorEdit()->setText("3 %");
  settleBlock(block);
  // A machine fast enough to finish the older run before the poll sees it
  // leaves nothing to overtake; the answers must still be the newest.
  if (!caught) std::printf("note: the older run was over before the newer text came\n");
  ASSERT_FALSE(answers.empty());
  for (const QString& answer : answers) EXPECT_FALSE(answer.contains("96,036,471")) << answer.toStdString();
  EXPECT_TRUE(answers.back().contains("n = 1,068 ")) << answers.back().toStdString();
  EXPECT_TRUE(block.answer()->text().contains("n = 1,068 "));
  EXPECT_EQ(block.valueCell(2, 1)->text(), "1,068");
}

// Closing the block while it computes waits for the run and shows nothing after.
TEST(EstimateTabBlocksMargin, ClosedWhileComputing) {
  for (int k = 0; k < 3; ++k) {
    auto block = std::make_unique<MarginBlock>();
    block->errorEdit()->setText("0.01 %");
    block.reset();
    QCoreApplication::processEvents();
  }
}

// ---- McNemar -------------------------------------------------------------

// C(n, i) for small n, exactly.
double choose(int n, int i) {
  double out = 1;
  for (int k = 1; k <= i; ++k) out = out * (n - i + k) / k;
  return out;
}

struct Paired {
  std::int64_t a, b, c, d;
  const char* alpha;
  double alphaValue;
};

TEST(EstimateTabBlocksMcNemar, TheExactPValueAndTheDecisionThenMidPAndChiSquare) {
  const Paired cases[] = {
      {10, 1, 9, 20, "5 %", 0.05},   // p = 22/1024
      {5, 3, 7, 5, "0.05", 0.05},    // p = 352/1024
      {0, 0, 6, 0, "5 %", 0.05},     // p = 2/64
      {0, 0, 6, 0, "1 %", 0.01},     // the same, not significant at 1 %
      {12, 5, 5, 4, "10 %", 0.1},    // b = c: p = 1, no correction
      {40, 2, 14, 44, "5 %", 0.05},  // p = 2 (1 + 16 + 120)/65536
      {20, 2, 9, 30, "5 %", 0.05},   // p = 134/2048 > 0.05 while the mid-p value, 79/2048, is below
  };
  McNemarBlock block;
  for (const Paired& t : cases) {
    SCOPED_TRACE(std::to_string(t.b) + ", " + std::to_string(t.c) + " at " + t.alpha);
    const std::int64_t counts[4] = {t.a, t.b, t.c, t.d};
    for (int k = 0; k < 4; ++k) block.countEdit(k)->setText(QString::number(counts[k]));
    block.alphaEdit()->setText(QString::fromUtf8(t.alpha));
    settleBlock(block);
    const int n = static_cast<int>(t.b + t.c);
    const int low = static_cast<int>(std::min(t.b, t.c));
    double below = 0;  // P(X < low) for B(n, 1/2)
    for (int i = 0; i < low; ++i) below += choose(n, i);
    below /= std::pow(2.0, n);
    const double at = choose(n, low) / std::pow(2.0, n);
    const double exact = std::min(1.0, 2 * (below + at));
    const double mid = std::min(1.0, 2 * (below + at / 2));
    const double diff = static_cast<double>(std::llabs(t.b - t.c));
    const double chi2 = diff * diff / n;
    const double corrected = diff == 0 ? 0 : (diff - 1) * (diff - 1) / n;
    const double expected[6] = {exact, mid, chi2, std::erfc(std::sqrt(chi2 / 2)), corrected,
                                std::erfc(std::sqrt(corrected / 2))};
    for (int row = 0; row < McNemarBlock::kRows; ++row) {
      EXPECT_NEAR(readShown(block.valueCell(row, 1)->text()), expected[row], 5e-6 * expected[row] + 1e-300) << row;
    }
    const QString answer = block.answer()->text();
    const bool significant = exact <= t.alphaValue;
    EXPECT_TRUE(answer.startsWith("正確な p 値 ")) << answer.toStdString();
    const qsizetype start = QStringLiteral("正確な p 値 ").size();
    const QString shown = answer.mid(start, answer.indexOf(significant ? " ≤ " : " ＞ ") - start);
    EXPECT_NEAR(readShown(shown), exact, 5e-3 * exact) << answer.toStdString();
    EXPECT_EQ(readShown(shown) <= t.alphaValue, significant) << answer.toStdString();
    if (significant) {
      EXPECT_TRUE(answer.contains(QStringLiteral("有意水準 %1 で、").arg(QString::fromStdString(analysis::typed_percent(t.alphaValue)))));
      EXPECT_TRUE(answer.endsWith("変わったと言えます")) << answer.toStdString();
    } else {
      EXPECT_TRUE(answer.endsWith("変わったとは言えません")) << answer.toStdString();
    }
  }
  // The first table's exact p-value, 22/1024 = 0.021484375, in the answer as 0.0215.
  for (int k = 0; k < 4; ++k) block.countEdit(k)->setText(QString::number(std::vector<int>{10, 1, 9, 20}[k]));
  block.alphaEdit()->setText("5 %");
  settleBlock(block);
  EXPECT_EQ(block.answer()->text(), "正確な p 値 0.0215 ≤ 0.05：有意水準 5\u00A0% で、2 回の間で割合が変わったと言えます");
  EXPECT_EQ(block.valueCell(0, 1)->text(), "0.0214844");
  expectNoMachineForm(&block);
}

TEST(EstimateTabBlocksMcNemar, OnlyBAndCMatterAndTheNamesAreTheTables) {
  McNemarBlock block;
  const int tables[2][4] = {{10, 1, 9, 20}, {901, 1, 9, 3}};
  QString values[2][McNemarBlock::kRows];
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 4; ++k) block.countEdit(k)->setText(QString::number(tables[t][k]));
    settleBlock(block);
    for (int row = 0; row < McNemarBlock::kRows; ++row) values[t][row] = block.valueCell(row, 1)->text();
  }
  for (int row = 0; row < McNemarBlock::kRows; ++row) EXPECT_EQ(values[0][row], values[1][row]) << row;
  EXPECT_TRUE(block.gridNote()->text().contains("b（前: はい → 後: いいえ）")) << block.gridNote()->text().toStdString();
  EXPECT_TRUE(block.gridNote()->text().contains("c（前: いいえ → 後: はい）"));
  block.rowName(0)->setText("1 回目: 合格");
  block.columnName(1)->setText("2 回目: 不合格");
  settleBlock(block);
  EXPECT_TRUE(block.gridNote()->text().contains("b（1 回目: 合格 → 2 回目: 不合格）")) << block.gridNote()->text().toStdString();
  // R's matrix is filled by columns: a, c, b, d.
  block.formulasButton()->click();
  EXPECT_TRUE(block.valueCell(2, 2)->isVisibleTo(&block));
  EXPECT_TRUE(block.valueCell(3, 2)->text().contains("mcnemar.test(matrix(c(901, 9, 1, 3), 2), correct = FALSE)$p.value"))
      << block.valueCell(3, 2)->text().toStdString();
  EXPECT_TRUE(block.valueCell(0, 2)->text().contains("binom.test(1, 10, 0.5)$p.value"));
}

TEST(EstimateTabBlocksMcNemar, NoDiscordantPairsIsSaidPlainly) {
  McNemarBlock block;
  for (const auto& table : {std::vector<int>{10, 0, 0, 20}, std::vector<int>{0, 0, 0, 0}}) {
    for (int k = 0; k < 4; ++k) block.countEdit(k)->setText(QString::number(table[k]));
    settleBlock(block);
    EXPECT_EQ(block.answer()->text().toStdString(), analysis::no_discordant_sentence());
    EXPECT_TRUE(block.answer()->text().contains("p = 1"));
    EXPECT_TRUE(block.answer()->text().contains("検定できません"));
    EXPECT_EQ(block.valueCell(0, 1)->text(), "1");
    EXPECT_EQ(block.valueCell(1, 1)->text(), "1");
    for (int k = 0; k < 4; ++k) expectNoMessageAt(&block, block.countEdit(k));
  }
}

TEST(EstimateTabBlocksMcNemar, ABadCountOrLevelIsSaidAtItsFieldWithNoAnswer) {
  const BadText bad[] = {{1, "-1"}, {1, "3.5"}, {2, "abc"}, {0, ""}, {3, "1e3"}, {4, "5"}, {4, "0"}, {4, "x"}};
  McNemarBlock block;
  QLineEdit* edits[5] = {block.countEdit(0), block.countEdit(1), block.countEdit(2), block.countEdit(3),
                         block.alphaEdit()};
  const char* good[5] = {"10", "1", "9", "20", "5 %"};
  for (int k = 0; k < 5; ++k) edits[k]->setText(good[k]);
  settleBlock(block);
  for (const BadText& b : bad) {
    SCOPED_TRACE(std::to_string(b.field) + " 「" + b.text + "」");
    edits[b.field]->setText(QString::fromUtf8(b.text));
    settleBlock(block);
    expectMessageAt(&block, edits[b.field], b.text, nullptr);
    EXPECT_FALSE(block.answer()->isVisibleTo(&block)) << block.answer()->text().toStdString();
    EXPECT_FALSE(block.valueCell(0, 1)->isVisibleTo(&block));
    edits[b.field]->setText(good[b.field]);
    settleBlock(block);
    expectNoMessageAt(&block, edits[b.field]);
    EXPECT_TRUE(block.answer()->text().startsWith("正確な p 値 0.0215 ")) << block.answer()->text().toStdString();
  }
  // A table not begun asks for its counts, with no message at any field.
  for (int k = 0; k < 4; ++k) edits[k]->clear();
  settleBlock(block);
  for (int k = 0; k < 4; ++k) expectNoMessageAt(&block, edits[k]);
  EXPECT_TRUE(block.answer()->text().contains("a、b、c、d を入れる"));
}

TEST(EstimateTabBlocksMcNemar, BothBlocksStandAtTheEndOfTheTab) {
  EstimateView view;
  auto* margin = view.findChild<MarginBlock*>();
  auto* mcnemar = view.findChild<McNemarBlock*>();
  ASSERT_NE(margin, nullptr);
  ASSERT_NE(mcnemar, nullptr);
  // Shown before any run of the form puts n and r into the tab.
  EXPECT_TRUE(margin->isVisibleTo(&view));
  EXPECT_TRUE(mcnemar->isVisibleTo(&view));
  settleBlock(*margin);
  EXPECT_TRUE(margin->answer()->text().contains("n = 1,068 "));
  settle(view);
  // The tab's own results (400 trials, 220 successes) leave the blocks' texts as they were.
  for (int k = 0; k < 4; ++k) mcnemar->countEdit(k)->setText(QString::number(std::vector<int>{10, 1, 9, 20}[k]));
  settleBlock(*mcnemar);
  view.setCounts("400", "220");
  settle(view);
  EXPECT_TRUE(margin->answer()->text().contains("n = 1,068 ")) << margin->answer()->text().toStdString();
  EXPECT_EQ(margin->valueCell(1, 1)->text(), "1.95996");
  EXPECT_TRUE(mcnemar->answer()->text().startsWith("正確な p 値 0.0215 ")) << mcnemar->answer()->text().toStdString();
  EXPECT_EQ(mcnemar->valueCell(0, 1)->text(), "0.0214844");
}

}  // namespace
