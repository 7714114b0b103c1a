// The block 「対応のある 2 値データ（マクネマー検定）」 at the end of the tab
// 検定と推定: a paired 2 × 2 table of counts a, b, c, d (the names of its
// rows and columns editable) and a significance level α; led by the exact
// two-sided p-value of McNemar's test and the decision at α in one large
// line, then the mid-p value and the chi-square statistics with their
// p-values, without and with the continuity correction as R's mcnemar.test
// (analysis/mcnemar.h). Only the discordant pairs b and c enter the test.
// Fields are read by the field reader, each message right under its field;
// R and spreadsheet forms stand beside their values behind a toggle.
// Computed on a thread of the block's own (ui/TabWorker.h): b + c up to
// 2^31 - 1 takes the exact binomial sums of that many trials.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

#include "FieldWidgets.h"
#include "TabWorker.h"

class QLabel;
class QLineEdit;
class QToolButton;

class McNemarBlock : public QWidget {
  Q_OBJECT

 public:
  explicit McNemarBlock(QWidget* parent = nullptr);
  ~McNemarBlock() override;

  // The digits of the values (one of the tab's choices; kDefaultViewDigits at first).
  void setDigits(int digits);

  // Cell 0..3: a (row 1, column 1), b (row 1, column 2), c (row 2, column 1), d.
  QLineEdit* countEdit(int cell) const { return fields_[cell].edit; }
  QLineEdit* alphaEdit() const { return fields_[4].edit; }
  // The names of the rows (0, 1) and the columns (0, 1).
  QLineEdit* rowName(int row) const { return rowNames_[row]; }
  QLineEdit* columnName(int column) const { return columnNames_[column]; }
  // The answer line, empty while a field cannot be used.
  QLabel* answer() const { return answer_; }
  // Row 0..5 (exact p, mid-p, χ², its p, χ² corrected, its p), column 0..2:
  // caption, value, R and spreadsheet forms.
  QLabel* valueCell(int row, int column) const { return values_[row][column]; }
  // The line under the grid: which counts matter, the table's names.
  QLabel* gridNote() const { return gridNote_; }
  QToolButton* formulasButton() const { return toggle_; }

  bool isComputing() const { return shownGeneration_ != worker_.generation(); }
  std::uint64_t generation() const { return worker_.generation(); }
  std::uint64_t computingGeneration() const { return worker_.computing(); }

  static constexpr int kRows = 6;
  struct Texts {
    QString fields[5];  // a, b, c, d, α
    QString names[4];   // rows 0, 1, columns 0, 1
    int digits = 6;
  };
  struct Results {
    QString failure;
    QString problems[5];
    QString answer;
    QString note;
    QString values[kRows][3];
  };

 signals:
  // The results for the fields' latest texts are on the block.
  void shown();

 private:
  static Results compute(const Texts& texts);
  void recompute();
  void showResults(Results&& results);
  Results last_;  // the results on the block, for reshow()

 private slots:
  // Puts the shown results back: the tab clears every selectable label
  // under it when it shows its own results (its signal resultsShown()).
  void reshow();

 private:

  tabs::Field fields_[5];
  QLineEdit* rowNames_[2];
  QLineEdit* columnNames_[2];
  int digits_;
  QLabel* gridNote_;
  QLabel* answer_;
  QWidget* body_;
  QLabel* values_[kRows][3];
  QToolButton* toggle_;
  std::uint64_t shownGeneration_ = 0;
  tabs::TabWorker<Texts, Results> worker_;  // last: goes first, before what it touches
};
