#include "ChartAxes.h"

#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QValueAxis>

#include "chart_axes.h"

namespace chart_axes {

QColor colour(const char* hex) { return QColor(QString::fromLatin1(hex)); }

void setRoundTicks(QValueAxis* axis, double lo, double hi, int intervals) {
  const tolmav::analysis::Ticks ticks = tolmav::analysis::round_ticks(lo, hi, intervals);
  axis->setRange(ticks.values.front(), ticks.values.back());
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(ticks.values.front());
  axis->setTickInterval(ticks.step);
  // As many decimals as the step has, so that 0.05 and 0.10 read alike.
  const QString last = QString::fromStdString(ticks.labels.back());
  const qsizetype point = last.indexOf('.');
  const int decimals = point < 0 ? 0 : static_cast<int>(last.size() - point - 1);
  axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

std::int64_t labelEvery(int count, double plotWidth, const QString& longest, const QFont& font) {
  if (count <= 0 || plotWidth <= 0) return 1;
  // A label takes its width and a gap of one digit.
  const QFontMetricsF metrics(font);
  const double label = metrics.horizontalAdvance(longest) + metrics.horizontalAdvance(QStringLiteral("0"));
  return tolmav::analysis::label_every(plotWidth / count, label);
}

QStringList everyKth(const QStringList& labels, std::int64_t k) {
  QStringList out;
  out.reserve(labels.size());
  for (qsizetype i = 0; i < labels.size(); ++i) {
    // Distinct invisible labels (i zero-width spaces): a bar axis merges
    // categories of equal names.
    out.push_back(i % k == 0 ? labels[i] : QString(i, QChar(0x200B)));
  }
  return out;
}

std::int64_t labelEveryKth(QCategoryAxis* axis, const QStringList& labels, std::int64_t firstGroup, double plotWidth,
                           std::int64_t previous) {
  const auto count = static_cast<int>(labels.size());
  if (count == 0) return previous;
  QString longest;
  for (const QString& label : labels) {
    if (label.size() > longest.size()) longest = label;
  }
  const QFont font = axis->labelsFont();
  std::int64_t k = labelEvery(count, plotWidth, longest, font);
  // Qt's share of a label: the width over the labels and the axis's start,
  // less padding each side (two digits more are asked for).
  const double need = QFontMetricsF(font).horizontalAdvance(longest + QStringLiteral("00"));
  while (k < count && plotWidth / (static_cast<double>(count) / static_cast<double>(k) + 2.0) < need) {
    k = tolmav::analysis::label_every(1.0, static_cast<double>(k) + 1.0);
  }
  if (k == previous) return k;
  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  for (int index = 0; index < count; ++index) {
    if ((firstGroup + index) % k == 0) axis->append(labels[index], index);
  }
  // A single bar keeps its label.
  if (axis->count() == 0) axis->append(labels[0], 0);
  return k;
}

}  // namespace chart_axes
