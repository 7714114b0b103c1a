// The tab 検出力と抜取検査 of the distribution window: the power of the
// one-sided exact test of p = p0 toward p1 at level α for n trials (region,
// size, power, R, and a chart of power against the true p for that n), the smallest
// n that reaches a target power (beside the normal approximation's n, with a
// chart of power against n around it so that the saw-teeth show), and the
// single sampling plan (n, c) for AQL, α, LTPD and β (the two actual
// probabilities, the OC curve with the points (AQL, 1 − α) and (LTPD, β)
// marked, and a table of P(accept)), each block led by its answer in a
// line of plain Japanese (analysis/answer_lines.h). The fields are read by the field
// reader (analysis/field_reader.h); a text that cannot be used is marked at
// its field with its message right under it, and the parts it feeds are
// not computed. Every value comes from the analysis library to the digits
// chosen (6 at first), written as people write numbers
// (analysis/number_display.h; Ctrl+C on a value or the table copies the
// library's machine form), and its words from analysis/plan_texts.h, as on
// the page. It is computed on a worker thread
// of the view (tabs::TabWorker) after each change of a field, each part
// shown as it comes; a search longer than half a second shows the n it has
// reached, and a change of a field stops it.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "FieldWidgets.h"
#include "TabWorker.h"

class QChart;
class QComboBox;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QToolButton;
class QScatterSeries;
class QTableWidget;

class PlanView : public QWidget {
  Q_OBJECT

 public:
  explicit PlanView(QWidget* parent = nullptr);
  // Stops a search under way and waits for the worker to end.
  ~PlanView() override;

  // The fields: 0 p0, 1 p1, 2 n, 3 α, 4 target power, 5 AQL, 6 producer's
  // α, 7 LTPD, 8 consumer's β, 9 the p of the table of P(accept).
  static constexpr int kFields = 10;
  QLineEdit* edit(int field) const { return edits_[field]; }
  // The message under a field, empty when its text is used.
  QLabel* fieldMessage(int field) const { return fields_[field].message; }
  QComboBox* digitsChoice() const { return digits_; }

  // Each of the three blocks (0 power, 1 sample size, 2 plan) leads with
  // its answer in a larger font (analysis/answer_lines.h; empty while a
  // field it needs cannot be used), then its sentence (or which field it
  // waits for), its values and its chart. The R expressions beside the
  // values and the block's notes are folded behind the block's toggle,
  // which keeps its state for the life of the view.
  static constexpr int kBlocks = 3;
  QLabel* answer(int block) const { return blocks_[block].answer; }
  QToolButton* formulaToggle(int block) const { return blocks_[block].toggle; }
  QLabel* blockNotes(int block) const { return blocks_[block].notes; }

  // The power: its sentence (or which field it waits for), cells 0
  // region, 1 size (実際の有意水準), 2 power, each with its R expression.
  QLabel* powerSummary() const { return powerSummary_; }
  QLabel* powerCell(int k) const { return powerCells_[k]; }
  QLabel* powerFormula(int k) const { return powerFormulas_[k]; }
  // Power against the true p: the curve, p0's line, p1's point, α's level.
  QChart* powerChart() const { return powerChart_; }
  QLineSeries* powerCurve() const { return powerCurve_; }
  QScatterSeries* powerPoint() const { return powerPoint_; }
  QLineSeries* powerNull() const { return powerNull_; }

  // The sample size: its sentence (or message), cells 0 n, 1 region, 2
  // size, 3 power, 4 the normal approximation's n; the R expressions.
  QLabel* sizeSummary() const { return sizeSummary_; }
  QLabel* sizeCell(int k) const { return sizeCells_[k]; }
  QLabel* sizeFormula(int k) const { return sizeFormulas_[k]; }
  // Power against n around the answer: one point per n, the target's
  // level, the answer's line.
  QChart* nChart() const { return nChart_; }
  QLineSeries* nCurve() const { return nCurve_; }
  QLineSeries* nTarget() const { return nTarget_; }

  // The plan: its sentence (or message), cells 0 n, 1 c, 2 P(accept) at
  // AQL, 3 at LTPD; the risks in words and the R expressions.
  QLabel* planSummary() const { return planSummary_; }
  QLabel* planCell(int k) const { return planCells_[k]; }
  QLabel* planFormula(int k) const { return planFormulas_[k]; }
  QLabel* planRisks() const { return planRisks_; }
  // The OC curve and its two marked points, the levels 1 − α and β; the
  // table of P(accept): p, P(accept), R (folded with the R expressions).
  QChart* ocChart() const { return ocChart_; }
  QLineSeries* ocCurve() const { return ocCurve_; }
  QScatterSeries* ocPoints() const { return ocPoints_; }
  QTableWidget* ocTable() const { return ocTable_; }
  // Why there is no table: the message for a 表の p that cannot be used,
  // under that field.
  QLabel* ocTableProblem() const { return fields_[kFields - 1].message; }
  // "探索中… n = …" while a search has run for more than half a second.
  QLabel* progress() const { return progress_; }

  // How long a search runs before its progress shows (half a second; for
  // tests, since the library's searches rarely last that long natively).
  void setProgressAfter(double seconds) { worker_->setProgressAfter(seconds); }

  // True while anything for the fields' latest texts is still to come.
  bool isComputing() const { return partsShown_ < 3; }
  std::uint64_t generation() const { return worker_->generation(); }

 signals:
  // Everything for the fields' latest texts is on the view.
  void shown();
  // A search's progress was shown.
  void progressShown();

 private:
  struct Texts {
    QString fields[kFields];
    int digits = 6;
  };
  struct PowerPart {
    QString problems[kFields];  // each field's message
    QString answer;
    QString summary;  // or the field it waits for
    bool valid = false;
    QString cells[3];
    QString copies[3];
    QString formulas[3];
    std::vector<double> ps, curve;
    double p0 = 0, p1 = 0, alpha = 0, power = 0;
    QString title;
  };
  struct SizePart {
    QString answer;
    QString summary;
    bool valid = false;
    QString cells[5];
    QString copies[5];
    QString formulas[5];
    std::vector<std::pair<std::int64_t, double>> points;
    std::int64_t n = 0;
    double target = 0;
    QString title;
  };
  struct PlanPart {
    QString answer;
    QString summary;
    bool valid = false;
    QString cells[4];
    QString copies[4];
    QString formulas[4];
    QString risks;
    std::vector<double> ps, oc;
    double aql = 0, alpha = 0, ltpd = 0, beta = 0;
    std::vector<std::array<QString, 3>> table;
    std::vector<QString> tableCopies;
    QString title;
  };
  struct Output {
    std::optional<PowerPart> power;
    std::optional<SizePart> size;
    std::optional<PlanPart> plan;
    QString progress;  // a search's progress when no part is given
  };
  using Worker = tabs::TabWorker<Texts, Output>;
  static PowerPart computePower(const Texts& texts);
  static SizePart computeSize(const Texts& texts, Worker::Run& run);
  static PlanPart computePlan(const Texts& texts, Worker::Run& run);
  // The search's callback: false once newer texts wait or the view closes;
  // after half a second, the n reached every tenth of a second (one clock
  // for each search, so a search that follows a reported one is shown too).
  static bool searching(Worker::Run& run, const QString& what, std::int64_t n, tabs::ProgressClock& clock);
  // On the worker: the power, the sample size and the plan in turn, each
  // handed as it is done.
  static void compute(const Texts& texts, Worker::Run& run);
  void recompute();
  void take(Output&& output);
  // Shows or folds a block's R expressions and notes.
  void openFormulas(int block, bool open);
  void showPower(const PowerPart& part);
  void showSize(const SizePart& part);
  void showPlan(const PlanPart& part);

  QLineEdit* edits_[kFields];
  tabs::Field fields_[kFields];
  QComboBox* digits_;
  QLabel* progress_;
  struct Block {
    QLabel* answer = nullptr;
    QToolButton* toggle = nullptr;
    QLabel* notes = nullptr;
  };
  Block blocks_[kBlocks];
  QLabel* powerSummary_;
  QLabel* powerCells_[3];
  QLabel* powerFormulas_[3];
  QChart* powerChart_;
  QLineSeries* powerCurve_ = nullptr;
  QScatterSeries* powerPoint_ = nullptr;
  QLineSeries* powerNull_ = nullptr;
  QLabel* sizeSummary_;
  QLabel* sizeCells_[5];
  QLabel* sizeFormulas_[5];
  QChart* nChart_;
  QLineSeries* nCurve_ = nullptr;
  QLineSeries* nTarget_ = nullptr;
  QLabel* planSummary_;
  QLabel* planCells_[4];
  QLabel* planFormulas_[4];
  QLabel* planRisks_;
  QChart* ocChart_;
  QLineSeries* ocCurve_ = nullptr;
  QScatterSeries* ocPoints_ = nullptr;
  QTableWidget* ocTable_;
  // Window's thread only: the parts shown for the latest texts.
  int partsShown_ = 0;
  // Last, so that it stops and joins its thread before the rest goes.
  std::unique_ptr<Worker> worker_;
};
