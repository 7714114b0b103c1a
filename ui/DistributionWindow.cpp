#include "DistributionWindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdlib>
#include <string>

#include "designed_lines.h"
#include "distribution.h"
#include "probability_text.h"
#include "text.h"

namespace analysis = tolmav::analysis;

namespace {

// At most this many i each side of r in the chart and the table (61 rows).
constexpr std::int64_t kHalfWidth = 30;
// At most this many rows over a range a..b; the chart names its bars only
// up to kNamedBars of them.
constexpr std::int64_t kMaxRows = 1000;
constexpr int kNamedBars = 61;
constexpr int kDigits = analysis::kDefaultDigits;

struct TailLine {
  analysis::Tail tail;
  // In these texts {r}, {n}, {p} and {r-1} stand for the values.
  const char* caption;
  const char* symbol;
  const char* spreadsheet;
  const char* r;
};

// In the order shown.
const TailLine kTails[5] = {
    {analysis::Tail::kEqual, "ちょうど {r} 回", "P(X = {r})", "=BINOM.DIST({r},{n},{p},FALSE)", "dbinom({r}, {n}, {p})"},
    {analysis::Tail::kAtMost, "{r} 回以下", "P(X ≤ {r})", "=BINOM.DIST({r},{n},{p},TRUE)", "pbinom({r}, {n}, {p})"},
    {analysis::Tail::kBelow, "{r} 回未満", "P(X < {r})", "=BINOM.DIST({r-1},{n},{p},TRUE)", "pbinom({r-1}, {n}, {p})"},
    {analysis::Tail::kAtLeast, "{r} 回以上", "P(X ≥ {r})", "=1-BINOM.DIST({r-1},{n},{p},TRUE)",
     "pbinom({r-1}, {n}, {p}, lower.tail = FALSE)"},
    {analysis::Tail::kAbove, "{r} 回より多い", "P(X > {r})", "=1-BINOM.DIST({r},{n},{p},TRUE)",
     "pbinom({r}, {n}, {p}, lower.tail = FALSE)"},
};

// The range line, in the same texts as the tails ({a-1} as {r-1}).
const TailLine kRange = {analysis::Tail::kEqual, "{a} 回以上 {b} 回以下", "P({a} ≤ X ≤ {b})",
                         "=BINOM.DIST.RANGE({n},{p},{a},{b})", "pbinom({b}, {n}, {p}) - pbinom({a-1}, {n}, {p})"};

// The shortest text that reads back as the same double.
QString shortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

QString text(const analysis::Rounded& value) {
  QString out = QString::fromStdString(analysis::format(value));
  if (!value.settled) out += QStringLiteral("（最終桁は最良の評価による）");
  return out;
}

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
  auto* layout = new QVBoxLayout(this);

  auto* inputs = new QHBoxLayout;
  auto addField = [&](const QString& caption, const QString& value) {
    inputs->addWidget(new QLabel(caption, this));
    auto* edit = new QLineEdit(value, this);
    inputs->addWidget(edit);
    return edit;
  };
  pEdit_ = addField(QStringLiteral("p"), QString());
  nEdit_ = addField(QStringLiteral("n"), QString());
  rEdit_ = addField(QStringLiteral("r"), QString());
  aEdit_ = addField(QStringLiteral("範囲 a"), QString());
  bEdit_ = addField(QStringLiteral("b"), QString());
  aEdit_->setPlaceholderText(QStringLiteral("なし"));
  bEdit_->setPlaceholderText(QStringLiteral("なし"));
  layout->addLayout(inputs);

  // The form's two lines of its last run, each beside its true value.
  auto* formLines = new QGridLayout;
  for (int line = 0; line < 2; ++line) {
    for (int column = 0; column < 3; ++column) {
      formLineCells_[line][column] = selectable(this);
      formLines->addWidget(formLineCells_[line][column], line, column);
    }
  }
  formLines->setColumnStretch(2, 1);
  layout->addLayout(formLines);

  message_ = new QLabel(this);
  message_->setVisible(false);
  layout->addWidget(message_);

  auto* tails = new QGridLayout;
  for (int i = 0; i < 5; ++i) {
    for (int column = 0; column < 5; ++column) {
      tailCells_[i][column] = selectable(this);
      tails->addWidget(tailCells_[i][column], i, column);
    }
  }
  for (int column = 0; column < 5; ++column) {
    rangeCells_[column] = selectable(this);
    tails->addWidget(rangeCells_[column], 5, column);
  }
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

  // A row of a caption, a field with its default and the answer beside it.
  auto answerRow = [&](const QString& caption, const QString& initial, QLineEdit*& edit, QLabel*& answer) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, this));
    edit = new QLineEdit(initial, this);
    row->addWidget(edit);
    answer = selectable(this);
    row->addWidget(answer, 1);
    layout->addLayout(row);
  };
  answerRow(QStringLiteral("α"), QStringLiteral("0.95"), alphaEdit_, quantile_);
  answerRow(QStringLiteral("目標"), QStringLiteral("0.99"), targetEdit_, trials_);

  for (QLineEdit* edit : {pEdit_, nEdit_, rEdit_, aEdit_, bEdit_}) {
    connect(edit, &QLineEdit::textChanged, this, &DistributionWindow::recompute);
  }
  connect(alphaEdit_, &QLineEdit::textChanged, this, &DistributionWindow::updateQuantile);
  connect(targetEdit_, &QLineEdit::textChanged, this, &DistributionWindow::updateTrials);
  connect(copyButton_, &QPushButton::clicked, this, &DistributionWindow::copyTable);
  connect(csvButton_, &QPushButton::clicked, this, &DistributionWindow::chooseCsv);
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
}

void DistributionWindow::clearResults() {
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->textInteractionFlags() & Qt::TextSelectableByMouse) label->clear();
  }
  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }
  bars_ = nullptr;
  table_->setRowCount(0);
}

void DistributionWindow::recompute() {
  clearResults();
  // Read as the form reads its fields; p may also be typed as 1/50 or 2 %.
  const std::optional<double> p = analysis::read_probability(pEdit_->text().toStdString());
  p_ = p.value_or(0.0);
  n_ = tolmav::parse_int32(nEdit_->text().toStdString());
  r_ = tolmav::parse_int32(rEdit_->text().toStdString());
  valid_ = false;
  if (!p) {
    message_->setText(QStringLiteral("p は 0.02、1/50、2 % のように入れてください（%1）").arg(pEdit_->text()));
  } else if (!(p_ >= 0.0 && p_ <= 1.0)) {
    message_->setText(QStringLiteral("p は 0 以上 1 以下の数にしてください（p = %1）").arg(shortest(p_)));
  } else if (n_ < 0) {
    message_->setText(QStringLiteral("n は 0 以上の整数にしてください（n = %1）").arg(n_));
  } else {
    valid_ = true;
  }
  message_->setVisible(!valid_);
  copyButton_->setEnabled(valid_);
  csvButton_->setEnabled(valid_);
  if (!valid_) return;

  const QString r = QString::number(r_);
  std::int64_t a = 0, b = 0;
  const bool range = readRange(a, b);
  auto fill = [&](const char* pattern) {
    return QString::fromUtf8(pattern)
        .replace(QStringLiteral("{r-1}"), QString::number(static_cast<std::int64_t>(r_) - 1))
        .replace(QStringLiteral("{r}"), r)
        .replace(QStringLiteral("{a-1}"), QString::number(a - 1))
        .replace(QStringLiteral("{a}"), QString::number(a))
        .replace(QStringLiteral("{b}"), QString::number(b))
        .replace(QStringLiteral("{n}"), QString::number(n_))
        .replace(QStringLiteral("{p}"), shortest(p_));
  };
  auto showLine = [&](QLabel* const* cells, const TailLine& line, const analysis::Rounded& value) {
    cells[0]->setText(fill(line.caption));
    cells[1]->setText(fill(line.symbol));
    cells[2]->setText(text(value));
    QString spreadsheet = fill(line.spreadsheet);
    if (beyondDouble(value)) spreadsheet += QStringLiteral("（表計算と R では 0 になる大きさ）");
    cells[3]->setText(spreadsheet);
    cells[4]->setText(fill(line.r));
  };
  for (int i = 0; i < 5; ++i) {
    showLine(tailCells_[i], kTails[i], analysis::tail_probability(p_, n_, r_, kTails[i].tail, kDigits));
  }
  if (range) showLine(rangeCells_, kRange, analysis::probability_between(p_, n_, a, b, kDigits));

  const analysis::Moments moments = analysis::moments(p_, n_, kDigits);
  moments_->setText(QStringLiteral("平均 np = %1　分散 np(1−p) = %2　標準偏差 = %3")
                        .arg(text(moments.mean), text(moments.variance), text(moments.standard_deviation)));

  // The rows of the chart and the table, within 0..n: over a..b with a
  // margin each side when the range meets 0..n, else around r.
  std::int64_t last = 0;
  if (range && a <= b && b >= 0 && a <= n_) {
    const std::int64_t margin = std::max<std::int64_t>(5, (b - a) / 5);
    first_ = std::max<std::int64_t>(0, a - margin);
    last = std::min<std::int64_t>({n_, b + margin, first_ + kMaxRows - 1});
  } else {
    const std::int64_t centre = std::clamp<std::int64_t>(r_, 0, n_);
    last = std::min<std::int64_t>(n_, std::max<std::int64_t>(0, centre - kHalfWidth) + 2 * kHalfWidth);
    first_ = std::max<std::int64_t>(0, last - 2 * kHalfWidth);
  }
  auto shaded = [&](std::int64_t i) { return range ? a <= i && i <= b : i <= r_; };
  bars_ = new QBarSet(QStringLiteral("P(X = i)"));
  bars_->setSelectedColor(QColor(0xd0, 0x60, 0x20));
  QStringList categories;
  double highest = 0.0;
  std::int64_t rIndex = -1;
  table_->setRowCount(static_cast<int>(last - first_ + 1));
  analysis::table(p_, n_, first_, last, kDigits, [&](const analysis::TableRow& row) {
    const int index = static_cast<int>(row.i - first_);
    const QString cells[4] = {QString::number(row.i), text(row.equal), text(row.at_most), text(row.at_least)};
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(index, column, item);
    }
    const double height = approximate(row.equal);
    bars_->append(height);
    highest = std::max(highest, height);
    if (shaded(row.i)) bars_->selectBar(index);
    if (row.i == r_) rIndex = index;
    categories << (row.i == r_ ? QStringLiteral("r=%1").arg(row.i) : QString::number(row.i));
    return true;
  });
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
  if (rIndex >= 0) {
    // r marked by a vertical line through its bar.
    auto* marker = new QLineSeries;
    marker->setName(QStringLiteral("r"));
    marker->append(static_cast<double>(rIndex), 0.0);
    marker->append(static_cast<double>(rIndex), yAxis->max());
    marker->setColor(Qt::black);
    chart_->addSeries(marker);
    marker->attachAxis(xAxis);
    marker->attachAxis(yAxis);
  }
  chart_->setTitle(range ? QStringLiteral("P(X = i)（色の濃い棒は %1 ≤ i ≤ %2）").arg(a).arg(b)
                         : QStringLiteral("P(X = i)（色の濃い棒は i ≤ %1）").arg(r));

  showFormLines();
  updateQuantile();
  updateTrials();
}

bool DistributionWindow::readRange(std::int64_t& a, std::int64_t& b) {
  if (aEdit_->text().trimmed().isEmpty() && bEdit_->text().trimmed().isEmpty()) return false;
  if (aEdit_->text().trimmed().isEmpty() || bEdit_->text().trimmed().isEmpty()) {
    message_->setText(QStringLiteral("範囲は a と b の両方を入れてください"));
    message_->show();
    return false;
  }
  // Read as the form reads its integer fields.
  a = tolmav::parse_int32(aEdit_->text().toStdString());
  b = tolmav::parse_int32(bEdit_->text().toStdString());
  return true;
}

void DistributionWindow::showFormLines() {
  // Only the run of the texts now in the fields.
  if (formLines_[0].isEmpty() && formLines_[1].isEmpty()) return;
  if (pEdit_->text() != formTexts_[0] || nEdit_->text() != formTexts_[1] || rEdit_->text() != formTexts_[2]) return;
  const tolmav::LinesAgainstTruth truth = tolmav::lines_against_truth(
      p_, n_, r_, formLines_[0].trimmed().toStdString(), formLines_[1].trimmed().toStdString());
  const tolmav::LineAgainstTruth* lines[2] = {&truth.single, &truth.cumulative};
  for (int line = 0; line < 2; ++line) {
    if (!lines[line]->compared) continue;
    formLineCells_[line][0]->setText(QStringLiteral("フォームの表示 %1").arg(formLines_[line].trimmed()));
    QString value = QStringLiteral("真の値 %1").arg(QString::fromStdString(lines[line]->truth));
    if (!truth.settled) value += QStringLiteral("（最終桁は最良の評価による）");
    formLineCells_[line][1]->setText(value);
    formLineCells_[line][2]->setText(lines[line]->differs ? QStringLiteral("≠ 真の値と異なる")
                                                          : QStringLiteral("＝ 真の値と同じ"));
  }
}

void DistributionWindow::updateQuantile() {
  quantile_->clear();
  if (!valid_) return;
  const double alpha = tolmav::parse_double(alphaEdit_->text().toStdString());
  if (!(alpha > 0.0 && alpha <= 1.0)) {
    quantile_->setText(QStringLiteral("α は 0 より大きく 1 以下にしてください"));
    return;
  }
  const analysis::Answer answer = analysis::lower_quantile(p_, n_, alpha);
  QString line = QStringLiteral("下側分位点（最小の k で P(X ≤ k) ≥ α）: k = %1").arg(answer.value);
  if (!answer.settled) line += QStringLiteral("（判定は最良の評価による）");
  quantile_->setText(line);
}

void DistributionWindow::updateTrials() {
  trials_->clear();
  if (!valid_) return;
  const double target = tolmav::parse_double(targetEdit_->text().toStdString());
  if (!(target > 0.0 && target < 1.0)) {
    trials_->setText(QStringLiteral("目標は 0 より大きく 1 より小さくしてください"));
    return;
  }
  const std::int64_t k = std::max<std::int64_t>(r_, 1);
  const analysis::Answer answer = analysis::trials_needed(p_, k, target);
  if (!answer.found) {
    trials_->setText(QStringLiteral("n が 2147483647 までは P(X ≥ %1) が目標に届きません").arg(k));
    return;
  }
  QString line = QStringLiteral("必要な試行回数（最小の n で P(X ≥ %1) ≥ 目標）: n = %2").arg(k).arg(answer.value);
  if (!answer.settled) line += QStringLiteral("（判定は最良の評価による）");
  trials_->setText(line);
}

QString DistributionWindow::tableText() const {
  QString out = QStringLiteral("i\tP(X=i)\tP(X<=i)\tP(X>=i)\n");
  for (int row = 0; row < table_->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < 4; ++column) cells << table_->item(row, column)->text();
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
