#include "ChartAxes.h"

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

}  // namespace chart_axes
