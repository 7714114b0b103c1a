// The tab 検定と推定 of the distribution window: for r observed in n trials,
// the exact test of p = p0 (hypotheses, the four p-values with their R and
// spreadsheet forms, the decision at α in words, each test's rejection
// region, and a chart of B(n, p0) with the two-sided region shaded and r
// marked), the point estimate and the six intervals for p at level L (names,
// ends, R and spreadsheet forms, notes), and a chart of each interval's
// actual coverage against p with the nominal L. The fields are read by the
// field reader (analysis/field_reader.h); a text that cannot be used is
// marked at its field with its message right under it, and what it feeds
// is not computed. Every value comes from the analysis library to the
// digits chosen (6 at first), written as people write numbers
// (analysis/number_display.h; Ctrl+C on a value or the table copies the
// library's machine form), and its words from analysis/estimate_texts.h, as
// on the page; it is computed on a worker
// thread of the view after each change of a field, the coverage curves one
// method after another, each drawn as it comes.
#pragma once

#include <QString>
#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "FieldWidgets.h"

class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

class EstimateView : public QWidget {
  Q_OBJECT

 public:
  explicit EstimateView(QWidget* parent = nullptr);
  // Waits for a computation under way to end.
  ~EstimateView() override;

  // Puts the texts of a run of the form into the n and r fields and recomputes.
  void setCounts(const QString& n, const QString& r);

  // The widgets, for tests.
  QLineEdit* nEdit() const { return edits_[0]; }
  QLineEdit* rEdit() const { return edits_[1]; }
  QLineEdit* p0Edit() const { return edits_[2]; }
  QLineEdit* levelEdit() const { return edits_[3]; }
  QLineEdit* alphaEdit() const { return edits_[4]; }
  // Field 0..4 (n, r, p0, L, α): the message under it, empty when its text is used.
  QLabel* fieldMessage(int field) const { return fields_[field].message; }
  QComboBox* digitsChoice() const { return digits_; }
  // A line for what no field stands for (n and r still empty before a run
  // of the form, a computation that failed); the view shows nothing else
  // while n or r cannot be used.
  QLabel* message() const { return message_; }
  // The hypotheses, or which field the test waits for.
  QLabel* hypotheses() const { return hypotheses_; }
  // Line 0..3 (P(X <= r), P(X >= r), two-sided exact, two-sided equal
  // tails), column 0..6: caption, value, alternative, decision, region, R
  // expression, spreadsheet formula.
  QLabel* pValueCell(int line, int column) const { return pValueCells_[line][column]; }
  // The point estimate and z, or which field the estimate waits for.
  QLabel* estimateLine() const { return estimate_; }
  // Row 0..5 (the methods in the library's order), column 0..4: name
  // (Japanese, then English on a second line), low end, high end, R
  // expression, spreadsheet formulas.
  QTableWidget* intervals() const { return intervals_; }
  // The notes on the test, and on the methods (below the table).
  QLabel* notes() const { return notes_; }
  QLabel* methodNotes() const { return methodNotes_; }
  QChart* nullChart() const { return nullChart_; }
  // The bars of B(n, p0) (every nullStep()-th i from nullFirst()), those of
  // the two-sided region selected; nullRIndex() the bar r is marked at, -1
  // when r lies outside.
  QBarSet* nullBars() const { return nullBars_; }
  std::int64_t nullFirst() const { return nullFirst_; }
  std::int64_t nullStep() const { return nullStep_; }
  int nullRIndex() const { return nullRIndex_; }
  QChart* coverageChart() const { return coverageChart_; }
  QLabel* coverageCaption() const { return coverageCaption_; }

  // True while anything for the fields' latest texts is still to come.
  bool isComputing() const;
  // For tests: the number of the texts being computed now, and of the latest
  // texts (the worker is inside the first when they are equal).
  std::uint64_t computingGeneration() const;
  std::uint64_t generation() const { return generation_; }

 signals:
  // The test and the intervals for the fields' latest texts are on the
  // view (the coverage curves may still come).
  void resultsShown();
  // Everything for the fields' latest texts is on the view.
  void shown();

 private:
  struct Texts {
    QString fields[5];  // n, r, p0, L, alpha
    int digits = 6;
  };
  struct Bar {
    std::int64_t i = 0;
    double height = 0.0;
    bool rejected = false;
  };
  // The test and the intervals as texts; computed off the view's thread.
  struct Results {
    QString message;
    QString problems[5];  // each field's message
    bool testValid = false;
    QString hypotheses;
    QString pValues[4][7];
    QString pValueCopies[4];
    std::vector<Bar> bars;
    std::int64_t step = 1;
    int rIndex = -1;
    QString nullTitle;
    QString notes;
    bool intervalsValid = false;
    QString estimate;
    QString intervals[6][5];
    QString intervalCopies[6][2];
    QString methodNames[6];
    QString methodNotes;
    double level = 0.0;
    std::int32_t n = 0;
    int curves = 0;  // the coverage curves to come
    int coverageCount = 0;
  };
  struct Curve {
    int method = 0;
    std::vector<double> values;
  };
  struct Output {
    std::uint64_t generation = 0;
    std::optional<Results> results;
    std::optional<Curve> curve;
  };
  static Results compute(const Texts& texts);
  void recompute();
  void work();
  Q_INVOKABLE void takeOutputs();
  void showResults(const Results& results);
  void showCurve(const Curve& curve);

  QLineEdit* edits_[5];
  tabs::Field fields_[5];
  QComboBox* digits_;
  QLabel* message_;
  QWidget* body_;
  QLabel* hypotheses_;
  QLabel* pValueCells_[4][7];
  QLabel* estimate_;
  QTableWidget* intervals_;
  QLabel* notes_;
  QLabel* methodNotes_;
  QChart* nullChart_;
  QChartView* nullView_;
  QBarSet* nullBars_ = nullptr;
  std::int64_t nullFirst_ = 0;
  std::int64_t nullStep_ = 1;
  int nullRIndex_ = -1;
  QChart* coverageChart_;
  QChartView* coverageView_;
  QLabel* coverageCaption_;
  // The shown results' level, count of p and curves to come and come.
  double level_ = 0.0;
  std::int32_t n_ = 0;
  int coverageCount_ = 0;
  int curvesExpected_ = 0;
  int curvesShown_ = 0;
  QString methodNames_[6];
  // Window's thread only.
  std::uint64_t generation_ = 0;
  std::uint64_t shownGeneration_ = 0;
  // Shared with the worker, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::pair<std::uint64_t, Texts>> request_;
  std::deque<Output> outputs_;
  std::uint64_t computing_ = 0;
  bool stop_ = false;
  std::thread worker_;
};
