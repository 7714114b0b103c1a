#include "EstimateView.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPen>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "AnalysisLock.h"
#include "MarginBlock.h"
#include "McNemarBlock.h"
#include "OwnCopy.h"
#include "TabWidgets.h"
#include "binomial_test.h"
#include "coverage.h"
#include "estimate_texts.h"
#include "estimate_view.h"
#include "field_reader.h"
#include "number_display.h"
#include "intervals.h"
#include "question_texts.h"

namespace analysis = tolmav::analysis;

namespace {

// At most this many bars of B(n, p0); their i named up to kNamedBars.
constexpr int kNullBars = 121;
constexpr int kNamedBars = 61;
constexpr int kMethods = static_cast<int>(analysis::kMethods.size());

using tabs::heading;
using tabs::q;
using tabs::selectable;
using tabs::copyText;
using tabs::count;
using tabs::text;

QString shownDouble(double value) { return QString::fromStdString(analysis::shown_double(value)); }

// The colour of each method's curve, in the table's order.
const QColor kColours[kMethods] = {QColor(0x1f, 0x5f, 0xa8), QColor(0xc4, 0x2b, 0x1c), QColor(0x0f, 0x7b, 0x0f),
                                   QColor(0x8a, 0x3f, 0xfc), QColor(0xb3, 0x59, 0x00), QColor(0, 0, 0)};
const Qt::PenStyle kStyles[kMethods] = {Qt::SolidLine,      Qt::DashLine,    Qt::DotLine,
                                        Qt::DashDotLine, Qt::DashDotDotLine, Qt::DashLine};

// The foot of the coverage chart's vertical axis: L - 3 (1 - L), down to a
// multiple of 0.05 (0.8 for 0.95), so that the band about L is readable.
double coverageFloor(double level) {
  return std::max(0.0, std::floor((level - 3.0 * (1.0 - level)) * 20.0 + 1e-9) / 20.0);
}

}  // namespace

EstimateView::EstimateView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  tabs::FieldGrid fields(this, 5);
  const QString captions[5] = {QStringLiteral("n"), QStringLiteral("r"), QStringLiteral("p0"),
                               QStringLiteral("信頼水準 L"), QStringLiteral("有意水準 α")};
  const QString initial[5] = {QString(), QString(), QStringLiteral("0.5"), QStringLiteral("0.95"),
                              QStringLiteral("0.05")};
  for (int k = 0; k < 5; ++k) {
    fields_[k] = fields.add(0, k, captions[k], initial[k]);
    edits_[k] = fields_[k].edit;
  }
  {
    auto* place = new QHBoxLayout;
    place->addStretch();
    place->addWidget(new QLabel(QStringLiteral("有効桁数"), this));
    digits_ = tabs::digitsChoice(this);
    place->addWidget(digits_);
    fields.layout()->addLayout(place, 0, 10);
  }
  layout->addLayout(fields.layout());
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->setVisible(false);
  layout->addWidget(message_);

  body_ = new QWidget(this);
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_);
  body->addWidget(heading(QStringLiteral("検定"), body_));
  hypotheses_ = selectable(body_);
  body->addWidget(hypotheses_);
  // Each p-value in two rows: caption, value, alternative, decision; then
  // the region, the R expression and the spreadsheet formula.
  auto* grid = new QGridLayout;
  // {row within the line's two, column, columns spanned}
  constexpr int kPlaces[7][3] = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 0, 1}, {1, 1, 2}, {1, 3, 1}};
  for (int line = 0; line < 4; ++line) {
    for (int column = 0; column < 7; ++column) {
      pValueCells_[line][column] = selectable(body_);
      pValueCells_[line][column]->setWordWrap(column >= 3);
      grid->addWidget(pValueCells_[line][column], 2 * line + kPlaces[column][0], kPlaces[column][1], 1,
                      kPlaces[column][2]);
    }
  }
  grid->setColumnStretch(3, 1);
  body->addLayout(grid);

  nullChart_ = new QChart;
  nullChart_->legend()->hide();
  nullView_ = new QChartView(nullChart_, body_);
  nullView_->setMinimumSize(560, 240);
  body->addWidget(nullView_);
  notes_ = selectable(body_);
  body->addWidget(notes_);

  body->addWidget(heading(QStringLiteral("推定"), body_));
  estimate_ = selectable(body_);
  body->addWidget(estimate_);
  intervals_ = new QTableWidget(0, 5, body_);
  intervals_->setHorizontalHeaderLabels({QStringLiteral("方法"), QStringLiteral("下端"), QStringLiteral("上端"),
                                         QStringLiteral("R"), QStringLiteral("表計算")});
  intervals_->verticalHeader()->hide();
  intervals_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  intervals_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  intervals_->setMinimumHeight(240);
  body->addWidget(intervals_);
  methodNotes_ = selectable(body_);
  body->addWidget(methodNotes_);

  body->addWidget(heading(QStringLiteral("実際の被覆確率"), body_));
  coverageChart_ = new QChart;
  // Beside the plot, where the methods' names have room.
  coverageChart_->legend()->setAlignment(Qt::AlignRight);
  coverageView_ = new QChartView(coverageChart_, body_);
  coverageView_->setMinimumSize(560, 340);
  body->addWidget(coverageView_);
  coverageCaption_ = selectable(body_);
  body->addWidget(coverageCaption_);
  body->addStretch();
  // Two blocks of their own fields, shown whatever n and r are.
  layout->addWidget(new MarginBlock(this));
  layout->addWidget(new McNemarBlock(this));

  for (QLineEdit* edit : edits_) connect(edit, &QLineEdit::textChanged, this, &EstimateView::recompute);
  connect(digits_, &QComboBox::currentIndexChanged, this, &EstimateView::recompute);
  // Ctrl+C on a p-value or the table copies the machine form.
  auto* machineCopy = new tabs::MachineCopy(this);
  for (int line = 0; line < 4; ++line) machineCopy->watch(pValueCells_[line][1]);
  machineCopy->watch(intervals_);
  worker_ = std::thread(&EstimateView::work, this);
  recompute();
}

EstimateView::~EstimateView() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void EstimateView::setCounts(const QString& n, const QString& r) {
  const QSignalBlocker blockN(edits_[0]), blockR(edits_[1]);
  edits_[0]->setText(n);
  edits_[1]->setText(r);
  recompute();
}

bool EstimateView::isComputing() const {
  return shownGeneration_ != generation_ || curvesShown_ < curvesExpected_;
}

std::uint64_t EstimateView::computingGeneration() const {
  const std::lock_guard lock(mutex_);
  return computing_;
}

void EstimateView::recompute() {
  Texts texts;
  for (int k = 0; k < 5; ++k) texts.fields[k] = ownCopy(edits_[k]->text());
  texts.digits = tabs::digitsOf(digits_);
  const std::uint64_t generation = ++generation_;
  {
    const std::lock_guard lock(mutex_);
    request_.emplace(generation, texts);
  }
  wake_.notify_one();
}

// Takes the latest texts when free; after the test and the intervals, the
// coverage curves one by one, giving up on them as soon as newer texts wait.
void EstimateView::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || request_; });
    if (stop_) return;
    auto [generation, texts] = std::move(*request_);
    request_.reset();
    computing_ = generation;
    lock.unlock();
    Results results;
    try {
      const std::lock_guard library(analysisLock());
      results = compute(texts);
    } catch (const std::exception& error) {
      results = Results{};
      results.message = QStringLiteral("計算できませんでした: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    const int curves = results.curves;
    const double level = results.level;
    const std::int32_t n = results.n;
    lock.lock();
    outputs_.push_back({generation, std::move(results), std::nullopt});
    QMetaObject::invokeMethod(this, "takeOutputs", Qt::QueuedConnection);
    std::vector<double> ps;
    if (curves > 0) {
      lock.unlock();
      const std::lock_guard library(analysisLock());
      ps = analysis::coverage_ps(n);
      lock.lock();
    }
    for (int method = 0; method < curves && !stop_ && !request_; ++method) {
      lock.unlock();
      Curve curve{method, {}};
      try {
        const std::lock_guard library(analysisLock());
        curve.values = analysis::coverage_curve(analysis::kMethods[static_cast<std::size_t>(method)], n, level, ps);
      } catch (const std::exception&) {
        curve.values.clear();
      }
      lock.lock();
      outputs_.push_back({generation, std::nullopt, std::move(curve)});
      QMetaObject::invokeMethod(this, "takeOutputs", Qt::QueuedConnection);
    }
    computing_ = 0;
  }
}

void EstimateView::takeOutputs() {
  std::deque<Output> outputs;
  {
    const std::lock_guard lock(mutex_);
    outputs.swap(outputs_);
  }
  for (const Output& output : outputs) {
    if (output.generation != generation_) continue;
    if (output.results) {
      shownGeneration_ = output.generation;
      showResults(*output.results);
      emit resultsShown();
    } else if (output.curve && shownGeneration_ == generation_) {
      showCurve(*output.curve);
    }
    if (!isComputing()) emit shown();
  }
}

EstimateView::Results EstimateView::compute(const Texts& texts) {
  Results out;
  const int digits = texts.digits;
  const analysis::EstimateInputs in =
      analysis::read_estimate_inputs(texts.fields[0].toStdString(), texts.fields[1].toStdString(),
                                     texts.fields[2].toStdString(), texts.fields[3].toStdString(),
                                     texts.fields[4].toStdString());
  // Each message at its field.
  if (!in.count_problem.empty()) out.problems[in.count_field == "r" ? 1 : 0] = q(in.count_problem);
  if (in.count_field == "n") {
    // r cannot be held against n then, but a text that is no count at all
    // is said at once.
    const analysis::FieldValue<std::int64_t> r =
        analysis::read_count_field(texts.fields[1].toStdString(), "r", analysis::CountBounds{0, 2147483647, ""});
    out.problems[1] = q(r.message);
  }
  out.problems[2] = q(in.p0_problem);
  out.problems[3] = q(in.level_problem);
  out.problems[4] = q(in.alpha_problem);
  if (texts.fields[0].trimmed().isEmpty() && texts.fields[1].trimmed().isEmpty()) {
    out.message = QStringLiteral("フォームで EXCUTE すると n と r がここに入ります");
    return out;
  }
  if (!in.count_problem.empty()) {
    out.message = QStringLiteral("%1 の欄を直すと検定と推定を計算します").arg(q(in.count_field));
    return out;
  }
  out.n = in.n;

  // The test: hypotheses, the four p-values with their regions.
  if (!in.p0_problem.empty() || !in.alpha_problem.empty()) {
    out.hypotheses = QStringLiteral("%1 の欄を直すと検定を計算します")
                         .arg(in.p0_problem.empty() ? QStringLiteral("有意水準 α") : QStringLiteral("p0"));
  } else {
    out.testValid = true;
    const QString p0 = shownDouble(in.p0);
    out.hypotheses = QStringLiteral("%1、対立仮説 p < %2（片側）、p > %2（片側）、p ≠ %2（両側）。X ~ B(%3, %2)、r = %4、有意水準 α = %5")
                         .arg(q(analysis::null_hypothesis(in.p0)), p0, count(in.n), count(in.r), shownDouble(in.alpha));
    const analysis::BinomialTest test = analysis::binomial_test(in.p0, in.n, in.r, digits);
    using analysis::Alternative;
    analysis::RejectionRegion regions[4] = {
        analysis::rejection_region(in.p0, in.n, in.alpha, Alternative::kLess, digits),
        analysis::rejection_region(in.p0, in.n, in.alpha, Alternative::kGreater, digits),
        analysis::rejection_region(in.p0, in.n, in.alpha, Alternative::kTwoSided, digits),
        // Equal tails: each one-sided test at alpha / 2.
        analysis::rejection_region(in.p0, in.n, in.alpha / 2, Alternative::kLess, digits)};
    regions[3].high_start =
        analysis::rejection_region(in.p0, in.n, in.alpha / 2, Alternative::kGreater, digits).high_start;
    const analysis::Rounded* values[4] = {&test.less, &test.greater, &test.two_sided, &test.central};
    for (int k = 0; k < 4; ++k) {
      const analysis::PValue which = analysis::kPValues[k];
      const analysis::RejectionRegion& region = regions[k];
      const bool rejected = in.r <= region.low_end || in.r >= region.high_start;
      const analysis::PValueTexts words = analysis::p_value_texts(which, in.p0, in.n, in.r);
      QString* cells = out.pValues[k];
      cells[0] = q(words.caption);
      cells[1] = text(*values[k]);
      out.pValueCopies[k] = copyText(*values[k]);
      cells[2] = QStringLiteral("対立仮説 ") + q(words.alternative);
      cells[3] = q(analysis::decision_text(which, rejected, in.p0, in.alpha));
      cells[4] = QStringLiteral("棄却域 ") + q(analysis::region_text(in.n, region.low_end, region.high_start));
      if (k < 3) cells[4] += QStringLiteral("（確率 %1）").arg(text(region.size));
      cells[5] = QStringLiteral("R ") + q(words.r);
      if (!words.spreadsheet.empty()) cells[6] = QStringLiteral("表計算 ") + q(words.spreadsheet);
    }
    const analysis::NullChart chart =
        analysis::null_chart(in.p0, in.n, in.r, regions[2].low_end, regions[2].high_start, kNullBars);
    for (const analysis::NullBar& bar : chart.bars) out.bars.push_back({bar.i, bar.height, bar.rejected});
    out.step = chart.step;
    if (chart.r_inside && !chart.bars.empty()) {
      out.rIndex = static_cast<int>(std::llround(static_cast<double>(in.r - chart.bars.front().i) / static_cast<double>(chart.step)));
      out.rIndex = std::clamp(out.rIndex, 0, static_cast<int>(chart.bars.size()) - 1);
    }
    out.nullTitle = QStringLiteral("B(%1, %2) の P(X = i)（色の濃い棒は両側検定の棄却域%3）")
                        .arg(count(in.n), p0,
                             chart.step > 1 ? QStringLiteral("、i を %1 おきに").arg(count(chart.step)) : QString());
    if (!chart.r_inside) out.nullTitle += QStringLiteral("　r = %1 はグラフの外").arg(count(in.r));
    QStringList notes;
    for (const std::string& note : analysis::test_notes()) notes << QStringLiteral("・") + q(note);
    out.notes = notes.join(QLatin1Char('\n'));
  }

  // The estimate and the intervals.
  if (!in.level_problem.empty()) {
    out.estimate = QStringLiteral("信頼水準 L の欄を直すと推定を計算します");
    return out;
  }
  out.intervalsValid = true;
  out.level = in.level;
  const analysis::FormulaTexts estimate = analysis::estimate_formulas(in.n, in.r);
  const analysis::FormulaTexts z = analysis::quantile_formulas(in.level);
  out.estimate = QStringLiteral("点推定 r/n = %1（R %2、表計算 %3）　z = Φ⁻¹((1 + L)/2) = %4（R %5、表計算 %6）")
                     .arg(text(analysis::point_estimate(in.n, in.r, digits)), q(estimate.r), q(estimate.spreadsheet),
                          text(analysis::normal_quantile(in.level, digits)), q(z.r), q(z.spreadsheet));
  QStringList notes;
  bool unsettled = false;
  for (int k = 0; k < kMethods; ++k) {
    const analysis::Method method = analysis::kMethods[static_cast<std::size_t>(k)];
    const analysis::ConfidenceInterval ci = analysis::confidence_interval(method, in.n, in.r, in.level, digits);
    const analysis::MethodTexts words = analysis::method_texts(method, in.n, in.r, in.level);
    out.methodNames[k] = q(words.japanese);
    out.intervals[k][0] = q(words.japanese) + QLatin1Char('\n') + q(words.english);
    // An end whose last digit is unsettled is marked, and said once below.
    const analysis::Rounded* ends[2] = {&ci.low, &ci.high};
    for (int e = 0; e < 2; ++e) {
      out.intervals[k][1 + e] = text(*ends[e]);
      out.intervalCopies[k][e] = copyText(*ends[e]);
      if (!ends[e]->settled) {
        out.intervals[k][1 + e] += QStringLiteral(" ※");
        unsettled = true;
      }
    }
    out.intervals[k][3] = q(words.r);
    out.intervals[k][4] = q(words.spreadsheet);
    if (!words.note.empty()) notes << QStringLiteral("・%1: %2").arg(q(words.japanese), q(words.note));
  }
  if (unsettled) notes << QStringLiteral("※ 最終桁は最良の評価による");
  out.methodNotes = notes.join(QLatin1Char('\n'));
  out.curves = kMethods;
  out.coverageCount = static_cast<int>(analysis::coverage_ps(in.n).size()) - 1;
  return out;
}

void EstimateView::showResults(const Results& results) {
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->textInteractionFlags() & Qt::TextSelectableByMouse) label->clear();
  }
  nullChart_->removeAllSeries();
  for (QAbstractAxis* axis : nullChart_->axes()) {
    nullChart_->removeAxis(axis);
    delete axis;
  }
  nullChart_->setTitle(QString());
  nullBars_ = nullptr;
  nullRIndex_ = -1;
  coverageChart_->removeAllSeries();
  for (QAbstractAxis* axis : coverageChart_->axes()) {
    coverageChart_->removeAxis(axis);
    delete axis;
  }
  coverageChart_->setTitle(QString());
  intervals_->setRowCount(0);
  curvesExpected_ = results.curves;
  curvesShown_ = 0;
  level_ = results.level;
  n_ = results.n;
  coverageCount_ = results.coverageCount;
  for (int k = 0; k < kMethods; ++k) methodNames_[k] = results.methodNames[k];
  message_->setText(results.message);
  message_->setVisible(!results.message.isEmpty());
  for (int k = 0; k < 5; ++k) tabs::setProblem(fields_[k], results.problems[k]);
  body_->setVisible(results.message.isEmpty());
  if (!results.message.isEmpty()) return;

  hypotheses_->setText(results.hypotheses);
  notes_->setText(results.notes);
  methodNotes_->setText(results.methodNotes);
  estimate_->setText(results.estimate);
  if (results.testValid) {
    for (int line = 0; line < 4; ++line) {
      for (int column = 0; column < 7; ++column) pValueCells_[line][column]->setText(results.pValues[line][column]);
      tabs::setValue(pValueCells_[line][1], results.pValues[line][1], results.pValueCopies[line]);
    }
    nullFirst_ = results.bars.empty() ? 0 : results.bars.front().i;
    nullStep_ = results.step;
    nullRIndex_ = results.rIndex;
    nullBars_ = new QBarSet(QStringLiteral("P(X = i)"));
    nullBars_->setColor(QColor(0xb9, 0xc3, 0xcf));
    nullBars_->setSelectedColor(QColor(0x1f, 0x5f, 0xa8));
    QStringList categories;
    double highest = 0.0;
    for (std::size_t k = 0; k < results.bars.size(); ++k) {
      nullBars_->append(results.bars[k].height);
      highest = std::max(highest, results.bars[k].height);
      if (results.bars[k].rejected) nullBars_->selectBar(static_cast<int>(k));
      const QString i = QString::number(results.bars[k].i);
      categories << (static_cast<int>(k) == results.rIndex ? QStringLiteral("r=%1").arg(i) : i);
    }
    auto* series = new QBarSeries;
    series->setBarWidth(0.9);
    series->append(nullBars_);
    nullChart_->addSeries(series);
    auto* xAxis = new QBarCategoryAxis;
    xAxis->append(categories);
    xAxis->setLabelsAngle(-90);
    xAxis->setLabelsVisible(categories.size() <= kNamedBars);
    auto* yAxis = new QValueAxis;
    yAxis->setRange(0.0, highest > 0.0 ? highest * 1.1 : 1.0);
    yAxis->setLabelFormat(QStringLiteral("%.3g"));
    nullChart_->addAxis(xAxis, Qt::AlignBottom);
    nullChart_->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    if (results.rIndex >= 0) {
      auto* marker = new QLineSeries;
      marker->setName(QStringLiteral("r"));
      marker->append(static_cast<double>(results.rIndex), 0.0);
      marker->append(static_cast<double>(results.rIndex), yAxis->max());
      marker->setPen(QPen(QColor(0xc4, 0x2b, 0x1c), 2));
      nullChart_->addSeries(marker);
      marker->attachAxis(xAxis);
      marker->attachAxis(yAxis);
    }
    nullChart_->setTitle(results.nullTitle);
  }
  if (results.intervalsValid) {
    intervals_->setRowCount(kMethods);
    for (int row = 0; row < kMethods; ++row) {
      for (int column = 0; column < 5; ++column) {
        auto* item = new QTableWidgetItem(results.intervals[row][column]);
        if (column == 1 || column == 2) {
          item->setData(Qt::UserRole, results.intervalCopies[row][column - 1]);
          item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        intervals_->setItem(row, column, item);
      }
    }
    intervals_->resizeRowsToContents();
    // The axes of the coverage chart and the nominal level, before any curve.
    auto* xAxis = new QValueAxis;
    xAxis->setRange(0.0, 1.0);
    xAxis->setTitleText(QStringLiteral("p"));
    auto* yAxis = new QValueAxis;
    yAxis->setRange(coverageFloor(level_), 1.0);
    yAxis->setTitleText(QStringLiteral("被覆確率"));
    coverageChart_->addAxis(xAxis, Qt::AlignBottom);
    coverageChart_->addAxis(yAxis, Qt::AlignLeft);
    auto* nominal = new QLineSeries;
    nominal->setName(QStringLiteral("名目の L = %1").arg(shownDouble(level_)));
    nominal->append(0.0, level_);
    nominal->append(1.0, level_);
    QPen pen(Qt::black, 1.5, Qt::DashLine);
    nominal->setPen(pen);
    coverageChart_->addSeries(nominal);
    nominal->attachAxis(xAxis);
    nominal->attachAxis(yAxis);
    coverageChart_->setTitle(
        QStringLiteral("n = %1 で区間が p を含む確率（p は 0〜1 の %2 点）").arg(count(n_), count(coverageCount_ + 1)));
    coverageCaption_->setText(QStringLiteral("計算中（0/%1）").arg(curvesExpected_));
  }
}

void EstimateView::showCurve(const Curve& curve) {
  ++curvesShown_;
  const QList<QAbstractAxis*> x = coverageChart_->axes(Qt::Horizontal);
  const QList<QAbstractAxis*> y = coverageChart_->axes(Qt::Vertical);
  if (x.isEmpty() || y.isEmpty() || curve.values.empty()) return;
  const double floor = coverageFloor(level_);
  auto* series = new QLineSeries;
  series->setName(methodNames_[curve.method]);
  QList<QPointF> points;
  const double count = static_cast<double>(curve.values.size() - 1);
  double lowest = 1.0;
  for (std::size_t k = 0; k < curve.values.size(); ++k) {
    if (!std::isfinite(curve.values[k])) continue;  // none expected; a gap rather than a wrong point
    points.append(QPointF(static_cast<double>(k) / count, std::max(curve.values[k], floor)));
    lowest = std::min(lowest, curve.values[k]);
  }
  series->replace(points);
  series->setPen(QPen(kColours[curve.method], 1.2, kStyles[curve.method]));
  series->setName(QStringLiteral("%1（最小 %2）").arg(methodNames_[curve.method]).arg(lowest, 0, 'f', 4));
  coverageChart_->addSeries(series);
  series->attachAxis(x.front());
  series->attachAxis(y.front());
  QString caption = QStringLiteral("縦軸は %1 から。それより下は下端に描きます。").arg(floor);
  if (curvesShown_ < curvesExpected_) caption += QStringLiteral("計算中（%1/%2）").arg(curvesShown_).arg(curvesExpected_);
  coverageCaption_->setText(caption);
}
