#include "DistributionWindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>
#include <cstdlib>
#include <string>

#include "AnalysisLock.h"
#include "OwnCopy.h"
#include "TabWidgets.h"
#include "EstimateView.h"
#include "PlanView.h"
#include "designed_lines.h"
#include "distribution.h"
#include "field_reader.h"
#include "number_display.h"
#include "probability_text.h"
#include "question_texts.h"
#include "text.h"

namespace analysis = tolmav::analysis;

namespace {

// At most this many i each side of r in the chart and the table (61 rows).
constexpr std::int64_t kHalfWidth = 30;
// At most this many rows over a range a..b; the chart names its bars only
// up to kNamedBars of them.
constexpr std::int64_t kMaxRows = 1000;
constexpr int kNamedBars = 61;
constexpr std::int64_t kMaxCount = 2147483647;

// The fields in the order of Texts::fields.
enum { kP, kN, kR, kA, kB, kAlpha, kTarget };

// The tails in the order shown.
constexpr analysis::Tail kTails[5] = {analysis::Tail::kEqual, analysis::Tail::kAtMost, analysis::Tail::kBelow,
                                      analysis::Tail::kAtLeast, analysis::Tail::kAbove};

using tabs::copyText;
using tabs::count;
using tabs::text;

// Below what a double holds (spreadsheets and R print such a value as 0).
bool beyondDouble(const analysis::Rounded& value) {
  return value.kind == analysis::Rounded::Kind::kDigits && value.exponent < -307;
}

// For the chart only: the value as the nearest double (0 when it is below
// the double range).
double approximate(const analysis::Rounded& value) {
  return std::strtod(analysis::format(value).c_str(), nullptr);
}

QLabel* selectable(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

DistributionWindow::DistributionWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("分布と確率"));
  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_);
  distributionPage_ = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(distributionPage_);

  // The fields, each with its message under it, and the digits choice.
  tabs::FieldGrid inputs(this, 5);
  fields_[kP] = inputs.add(0, 0, QStringLiteral("p"), QString());
  fields_[kN] = inputs.add(0, 1, QStringLiteral("n"), QString());
  fields_[kR] = inputs.add(0, 2, QStringLiteral("r"), QString());
  fields_[kA] = inputs.add(0, 3, QStringLiteral("範囲 a"), QString());
  fields_[kB] = inputs.add(0, 4, QStringLiteral("b"), QString());
  pEdit_ = fields_[kP].edit;
  nEdit_ = fields_[kN].edit;
  rEdit_ = fields_[kR].edit;
  aEdit_ = fields_[kA].edit;
  bEdit_ = fields_[kB].edit;
  aEdit_->setPlaceholderText(QStringLiteral("なし"));
  bEdit_->setPlaceholderText(QStringLiteral("なし"));
  {
    auto* place = new QHBoxLayout;
    place->addStretch();
    place->addWidget(new QLabel(QStringLiteral("有効桁数"), this));
    digits_ = tabs::digitsChoice(this);
    place->addWidget(digits_);
    inputs.layout()->addLayout(place, 0, 10);
  }
  layout->addLayout(inputs.layout());

  // The form's two lines of its last run, each beside its true value.
  // A row of selectable cells in a grid.
  auto cellRow = [this](QGridLayout* grid, int row, QLabel** cells, int count) {
    for (int column = 0; column < count; ++column) {
      cells[column] = selectable(this);
      grid->addWidget(cells[column], row, column);
    }
  };
  formHeading_ = selectable(this);
  layout->addWidget(formHeading_);
  auto* formLines = new QGridLayout;
  for (int line = 0; line < 2; ++line) cellRow(formLines, line, formLineCells_[line], 3);
  formLines->setColumnStretch(2, 1);
  layout->addLayout(formLines);
  formNote_ = selectable(this);
  formNote_->setWordWrap(true);
  layout->addWidget(formNote_);

  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->setVisible(false);
  layout->addWidget(message_);

  auto* tails = new QGridLayout;
  for (int i = 0; i < 5; ++i) cellRow(tails, i, tailCells_[i], 5);
  cellRow(tails, 5, rangeCells_, 5);
  layout->addLayout(tails);

  moments_ = selectable(this);
  layout->addWidget(moments_);

  chart_ = new QChart;
  chart_->legend()->hide();
  chartView_ = new QChartView(chart_, this);
  chartView_->setMinimumSize(560, 260);
  layout->addWidget(chartView_);

  table_ = new QTableWidget(0, 4, this);
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("i"), QStringLiteral("P(X=i)"), QStringLiteral("P(X≤i)"), QStringLiteral("P(X≥i)")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->setMinimumHeight(180);
  layout->addWidget(table_);
  auto* buttons = new QHBoxLayout;
  copyButton_ = new QPushButton(QStringLiteral("コピー"), this);
  csvButton_ = new QPushButton(QStringLiteral("CSV保存…"), this);
  buttons->addWidget(copyButton_);
  buttons->addWidget(csvButton_);
  buttons->addStretch();
  layout->addLayout(buttons);

  // Rows of a caption, a field with its default and the answer beside it,
  // the field's message under it.
  tabs::FieldGrid answers(this, 1);
  fields_[kAlpha] = answers.add(0, 0, QStringLiteral("α"), QStringLiteral("0.95"));
  fields_[kTarget] = answers.add(1, 0, QStringLiteral("目標"), QStringLiteral("0.99"));
  alphaEdit_ = fields_[kAlpha].edit;
  targetEdit_ = fields_[kTarget].edit;
  quantile_ = selectable(this);
  trials_ = selectable(this);
  answers.layout()->addWidget(quantile_, 0, 2);
  answers.layout()->addWidget(trials_, 2, 2);
  layout->addLayout(answers.layout());

  tabs_->addTab(distributionPage_, QStringLiteral("分布と確率"));
  // 検定と推定 scrolls: it is taller than the window.
  estimate_ = new EstimateView;
  auto* scroll = new QScrollArea(tabs_);
  scroll->setWidget(estimate_);
  scroll->setWidgetResizable(true);
  tabs_->addTab(scroll, QStringLiteral("検定と推定"));
  // 検出力と抜取検査: its own fields, none from the form.
  plan_ = new PlanView;
  auto* planScroll = new QScrollArea(tabs_);
  planScroll->setWidget(plan_);
  planScroll->setWidgetResizable(true);
  tabs_->addTab(planScroll, QStringLiteral("検出力と抜取検査"));

  for (QLineEdit* edit : {pEdit_, nEdit_, rEdit_, aEdit_, bEdit_, alphaEdit_, targetEdit_}) {
    connect(edit, &QLineEdit::textChanged, this, &DistributionWindow::recompute);
  }
  connect(digits_, &QComboBox::currentIndexChanged, this, &DistributionWindow::recompute);
  // Ctrl+C on a value or the table copies the machine form, as the button does.
  auto* machineCopy = new tabs::MachineCopy(this);
  for (int i = 0; i < 5; ++i) machineCopy->watch(tailCells_[i][2]);
  machineCopy->watch(rangeCells_[2]);
  machineCopy->watch(table_);
  connect(copyButton_, &QPushButton::clicked, this, &DistributionWindow::copyTable);
  connect(csvButton_, &QPushButton::clicked, this, &DistributionWindow::chooseCsv);
  worker_ = std::thread(&DistributionWindow::work, this);
  recompute();
}

void DistributionWindow::setInputs(const QString& p, const QString& n, const QString& r, const QString& singleLine,
                                   const QString& cumulativeLine) {
  const QSignalBlocker blockP(pEdit_), blockN(nEdit_), blockR(rEdit_);
  formTexts_[0] = p;
  formTexts_[1] = n;
  formTexts_[2] = r;
  formLines_[0] = singleLine;
  formLines_[1] = cumulativeLine;
  pEdit_->setText(p);
  nEdit_->setText(n);
  rEdit_->setText(r);
  recompute();
  estimate_->setCounts(n, r);
}

void DistributionWindow::recompute() {
  Texts texts;
  const QLineEdit* edits[7] = {pEdit_, nEdit_, rEdit_, aEdit_, bEdit_, alphaEdit_, targetEdit_};
  for (int i = 0; i < 7; ++i) texts.fields[i] = ownCopy(edits[i]->text());
  // The form's lines belong only to the texts of its run.
  texts.digits = tabs::digitsOf(digits_);
  if (texts.fields[0] == formTexts_[0] && texts.fields[1] == formTexts_[1] && texts.fields[2] == formTexts_[2]) {
    texts.formRun = true;
    texts.formLines[0] = ownCopy(formLines_[0]);
    texts.formLines[1] = ownCopy(formLines_[1]);
  }
  // The worker takes the latest texts when it is free: texts typed while it
  // computes replace one another, and only the latest texts' results show.
  const std::uint64_t generation = ++generation_;
  {
    const std::lock_guard lock(mutex_);
    request_.emplace(generation, texts);
  }
  wake_.notify_one();
}

void DistributionWindow::work() {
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
      // Not expected; said in the window rather than ending the program.
      results = Results{};
      results.message = QStringLiteral("計算できませんでした: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    lock.lock();
    computing_ = 0;
    done_.emplace(generation, std::move(results));
    // Queued: runs on the window's thread; the destructor joins this thread
    // first, and Qt drops the posted call of a window that is gone.
    QMetaObject::invokeMethod(this, "takeResults", Qt::QueuedConnection);
  }
}

void DistributionWindow::takeResults() {
  std::optional<std::pair<std::uint64_t, Results>> done;
  {
    const std::lock_guard lock(mutex_);
    done.swap(done_);
  }
  if (!done || done->first != generation_) return;
  shownGeneration_ = done->first;
  showResults(done->second);
}

std::uint64_t DistributionWindow::computingGeneration() const {
  const std::lock_guard lock(mutex_);
  return computing_;
}

DistributionWindow::~DistributionWindow() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

DistributionWindow::Results DistributionWindow::compute(const Texts& texts) {
  Results out;
  const int digits = texts.digits;
  auto std_text = [&](int field) { return texts.fields[field].toStdString(); };

  // The form's lines of its last run beside their true values at the p, n, r
  // the form itself read (strtod/atol), whatever the fields' reading says:
  // a line is marked only where the form's arithmetic differs.
  if (texts.formRun) {
    const double formP = tolmav::parse_double(std_text(kP));
    const std::int32_t formN = tolmav::parse_int32(std_text(kN));
    const std::int32_t formR = tolmav::parse_int32(std_text(kR));
    const tolmav::LinesAgainstTruth truth = tolmav::lines_against_truth(
        formP, formN, formR, texts.formLines[0].trimmed().toStdString(), texts.formLines[1].trimmed().toStdString());
    const tolmav::LineAgainstTruth* lines[2] = {&truth.single, &truth.cumulative};
    if (truth.single.compared || truth.cumulative.compared) {
      out.formHeading = QStringLiteral("フォームの2行と真の値（EXCUTE の p = %1、n = %2、r = %3）")
                            .arg(texts.fields[kP], texts.fields[kN], texts.fields[kR]);
    }
    for (int i = 0; i < 2; ++i) {
      if (!lines[i]->compared) continue;
      out.formLines[i][0] = QStringLiteral("フォームの表示 %1").arg(texts.formLines[i].trimmed());
      out.formLines[i][1] = QStringLiteral("真の値 %1").arg(QString::fromStdString(lines[i]->truth));
      if (!truth.settled) out.formLines[i][1] += QStringLiteral("（最終桁は最良の評価による）");
      out.formLines[i][2] = lines[i]->differs ? QStringLiteral("≠ 真の値と異なる") : QStringLiteral("＝ 真の値と同じ");
    }
    out.formNote = QString::fromStdString(analysis::form_reading_note(std_text(kP), std_text(kN), std_text(kR)));
  }

  // Every field read by the field reader; a text that cannot be used gets
  // its message at its field and answers nothing.
  const analysis::FieldValue<double> p = analysis::read_probability_field(std_text(kP), "p", analysis::Bounds::kClosed);
  const analysis::FieldValue<std::int64_t> n =
      analysis::read_count_field(std_text(kN), "n", analysis::CountBounds{0, kMaxCount, ""});
  const analysis::FieldValue<std::int64_t> r =
      analysis::read_count_field(std_text(kR), "r", analysis::CountBounds{0, kMaxCount, ""});
  out.problems[kP] = QString::fromStdString(p.message);
  out.problems[kN] = QString::fromStdString(n.message);
  out.problems[kR] = QString::fromStdString(r.message);
  // A range needs both a and b; with both empty there is none.
  const bool rangeAsked = !texts.fields[kA].trimmed().isEmpty() || !texts.fields[kB].trimmed().isEmpty();
  std::optional<std::int64_t> a, b;
  if (rangeAsked) {
    const analysis::FieldValue<std::int64_t> readA =
        analysis::read_count_field(std_text(kA), "a", analysis::CountBounds{0, kMaxCount, ""});
    const analysis::FieldValue<std::int64_t> readB =
        analysis::read_count_field(std_text(kB), "b", analysis::CountBounds{0, kMaxCount, ""});
    out.problems[kA] = QString::fromStdString(readA.message);
    out.problems[kB] = QString::fromStdString(readB.message);
    a = readA.value;
    b = readB.value;
  }
  const analysis::FieldValue<double> alpha =
      analysis::read_probability_field(std_text(kAlpha), "α", analysis::Bounds::kOpenClosed);
  const analysis::FieldValue<double> target =
      analysis::read_probability_field(std_text(kTarget), "目標", analysis::Bounds::kOpen);
  out.problems[kAlpha] = QString::fromStdString(alpha.message);
  out.problems[kTarget] = QString::fromStdString(target.message);
  if (!p.ok() || !n.ok() || !r.ok()) return out;
  out.valid = true;
  const double pv = *p.value;
  const auto nv = static_cast<std::int32_t>(*n.value);
  const std::int64_t rv = *r.value;
  const bool range = a && b;

  auto line = [&](QString* cells, QString& copy, const analysis::QuestionTexts& words, const analysis::Rounded& value) {
    cells[0] = QString::fromStdString(words.caption);
    cells[1] = QString::fromStdString(words.symbol);
    cells[2] = text(value);
    copy = copyText(value);
    cells[3] = QString::fromStdString(words.spreadsheet);
    if (beyondDouble(value)) cells[3] += QStringLiteral("（表計算と R では 0 になる大きさ）");
    cells[4] = QString::fromStdString(words.r);
  };
  for (int i = 0; i < 5; ++i) {
    line(out.tails[i], out.tailCopies[i], analysis::tail_texts(kTails[i], pv, nv, rv),
         analysis::tail_probability(pv, nv, rv, kTails[i], digits));
  }
  if (range) {
    line(out.range, out.rangeCopy, analysis::range_texts(pv, nv, *a, *b),
         analysis::probability_between(pv, nv, *a, *b, digits));
  }

  const analysis::Moments moments = analysis::moments(pv, nv, digits);
  out.moments = QStringLiteral("平均 np = %1　分散 np(1−p) = %2　標準偏差 = %3")
                    .arg(text(moments.mean), text(moments.variance), text(moments.standard_deviation));

  // The rows of the chart and the table, within 0..n: over a..b with a
  // margin each side when the range meets 0..n, else around r.
  std::int64_t last = 0;
  if (range && *a <= *b && *b >= 0 && *a <= nv) {
    const std::int64_t margin = std::max<std::int64_t>(5, (*b - *a) / 5);
    out.first = std::max<std::int64_t>(0, *a - margin);
    last = std::min<std::int64_t>({nv, *b + margin, out.first + kMaxRows - 1});
  } else {
    const std::int64_t centre = std::clamp<std::int64_t>(rv, 0, nv);
    last = std::min<std::int64_t>(nv, std::max<std::int64_t>(0, centre - kHalfWidth) + 2 * kHalfWidth);
    out.first = std::max<std::int64_t>(0, last - 2 * kHalfWidth);
  }
  analysis::table(pv, nv, out.first, last, digits, [&](const analysis::TableRow& row) {
    out.rows.push_back({count(row.i), text(row.equal), text(row.at_most), text(row.at_least)});
    out.copies.push_back(
        {QString::number(row.i), copyText(row.equal), copyText(row.at_most), copyText(row.at_least)});
    out.heights.push_back(approximate(row.equal));
    out.shaded.push_back(range ? *a <= row.i && row.i <= *b : row.i <= rv);
    if (row.i == rv) out.rIndex = static_cast<int>(out.rows.size()) - 1;
    return true;
  });
  out.chartTitle = range ? QStringLiteral("P(X = i)（色の濃い棒は %1 ≤ i ≤ %2）").arg(count(*a), count(*b))
                         : QStringLiteral("P(X = i)（色の濃い棒は i ≤ %1）").arg(count(rv));

  if (alpha.ok()) {
    const analysis::Answer answer = analysis::lower_quantile(pv, nv, *alpha.value);
    out.quantile = QStringLiteral("下側分位点（最小の k で P(X ≤ k) ≥ α）: k = %1").arg(count(answer.value));
    if (!answer.settled) out.quantile += QStringLiteral("（判定は最良の評価による）");
  }

  const std::int64_t k = std::max<std::int64_t>(rv, 1);
  if (!target.ok()) {
    // Its message stands at its field.
  } else if (const analysis::Answer answer = analysis::trials_needed(pv, k, *target.value); !answer.found) {
    out.trials = QStringLiteral("n が %1 までは P(X ≥ %2) が目標に届きません").arg(count(kMaxCount), count(k));
  } else {
    out.trials = QStringLiteral("必要な試行回数（最小の n で P(X ≥ %1) ≥ 目標）: n = %2").arg(count(k), count(answer.value));
    if (!answer.settled) out.trials += QStringLiteral("（判定は最良の評価による）");
  }
  return out;
}

void DistributionWindow::showResults(const Results& results) {
  for (QLabel* label : distributionPage_->findChildren<QLabel*>()) {
    if (label->textInteractionFlags() & Qt::TextSelectableByMouse) label->clear();
  }
  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }
  chart_->setTitle(QString());
  bars_ = nullptr;
  table_->setRowCount(0);
  message_->setText(results.message);
  message_->setVisible(!results.message.isEmpty());
  for (int field = 0; field < 7; ++field) tabs::setProblem(fields_[field], results.problems[field]);
  copyButton_->setEnabled(results.valid);
  csvButton_->setEnabled(results.valid);
  // The form's lines stand whatever the fields' reading says.
  for (int i = 0; i < 2; ++i) {
    for (int column = 0; column < 3; ++column) formLineCells_[i][column]->setText(results.formLines[i][column]);
  }
  formHeading_->setText(results.formHeading);
  formHeading_->setVisible(!results.formHeading.isEmpty());
  formNote_->setText(results.formNote);
  formNote_->setVisible(!results.formNote.isEmpty());
  if (!results.valid) {
    emit shown();
    return;
  }

  for (int i = 0; i < 5; ++i) {
    for (int column = 0; column < 5; ++column) tailCells_[i][column]->setText(results.tails[i][column]);
    tabs::setValue(tailCells_[i][2], results.tails[i][2], results.tailCopies[i]);
  }
  for (int column = 0; column < 5; ++column) rangeCells_[column]->setText(results.range[column]);
  if (!results.rangeCopy.isEmpty()) tabs::setValue(rangeCells_[2], results.range[2], results.rangeCopy);
  moments_->setText(results.moments);
  quantile_->setText(results.quantile);
  trials_->setText(results.trials);

  first_ = results.first;
  const int count = static_cast<int>(results.rows.size());
  table_->setRowCount(count);
  bars_ = new QBarSet(QStringLiteral("P(X = i)"));
  bars_->setSelectedColor(QColor(0xd0, 0x60, 0x20));
  QStringList categories;
  double highest = 0.0;
  for (int index = 0; index < count; ++index) {
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(results.rows[index][column]);
      item->setData(Qt::UserRole, results.copies[index][column]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(index, column, item);
    }
    bars_->append(results.heights[index]);
    highest = std::max(highest, results.heights[index]);
    if (results.shaded[index]) bars_->selectBar(index);
    const QString i = results.rows[index][0];
    categories << (index == results.rIndex ? QStringLiteral("r=%1").arg(i) : i);
  }
  auto* series = new QBarSeries;
  series->setBarWidth(0.9);
  series->append(bars_);
  chart_->addSeries(series);
  auto* xAxis = new QBarCategoryAxis;
  xAxis->append(categories);
  xAxis->setLabelsAngle(-90);
  xAxis->setLabelsVisible(categories.size() <= kNamedBars);
  auto* yAxis = new QValueAxis;
  yAxis->setRange(0.0, highest > 0.0 ? highest * 1.1 : 1.0);
  yAxis->setLabelFormat(QStringLiteral("%.3g"));
  chart_->addAxis(xAxis, Qt::AlignBottom);
  chart_->addAxis(yAxis, Qt::AlignLeft);
  series->attachAxis(xAxis);
  series->attachAxis(yAxis);
  if (results.rIndex >= 0) {
    // r marked by a vertical line through its bar.
    auto* marker = new QLineSeries;
    marker->setName(QStringLiteral("r"));
    marker->append(static_cast<double>(results.rIndex), 0.0);
    marker->append(static_cast<double>(results.rIndex), yAxis->max());
    marker->setColor(Qt::black);
    chart_->addSeries(marker);
    marker->attachAxis(xAxis);
    marker->attachAxis(yAxis);
  }
  chart_->setTitle(results.chartTitle);
  emit shown();
}

QString DistributionWindow::tableText() const {
  QString out = QStringLiteral("i\tP(X=i)\tP(X<=i)\tP(X>=i)\n");
  for (int row = 0; row < table_->rowCount(); ++row) {
    QStringList cells;
    // The machine form each item holds, as spreadsheets and scripts read it.
    for (int column = 0; column < 4; ++column) cells << table_->item(row, column)->data(Qt::UserRole).toString();
    out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return out;
}

bool DistributionWindow::saveCsv(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QString out = tableText();
  out.replace(QLatin1Char('\t'), QLatin1Char(','));
  const QByteArray bytes = out.toUtf8();
  return file.write(bytes) == bytes.size() && file.flush();
}

void DistributionWindow::copyTable() { QApplication::clipboard()->setText(tableText()); }

void DistributionWindow::chooseCsv() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("CSV保存"), QStringLiteral("binomial.csv"),
                                                    QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return;
  if (!saveCsv(path)) {
    message_->setText(QStringLiteral("保存できませんでした: %1").arg(path));
    message_->show();
  }
}
