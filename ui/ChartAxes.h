// The charts' axes and colours in Qt, from what the analysis library says a
// chart draws (analysis/chart_axes.h): value axes with round ticks, bar
// labels that never overlap, and the shared palette.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include <cstdint>

class QCategoryAxis;
class QValueAxis;

namespace chart_axes {

// A colour of analysis::chart_colour.
QColor colour(const char* hex);

// The axis from lo to at least hi with round ticks (one, two or five times
// a power of ten, at most `intervals` of them), labelled as round_ticks
// writes them; the axis then ends on its last tick.
void setRoundTicks(QValueAxis* axis, double lo, double hi, int intervals);

// The k of "label every k-th bar" for `count` bars across `plotWidth`
// pixels whose longest label is `longest` in `font`.
std::int64_t labelEvery(int count, double plotWidth, const QString& longest, const QFont& font);

// labels with all but every k-th (from the first) made empty; Qt's bar
// axis then draws only those, horizontally. Qt elides each label of a bar
// axis to one category's width, so a label wider than its bar is still
// cut: for many bars, labelEveryKth on a QCategoryAxis draws them whole.
QStringList everyKth(const QStringList& labels, std::int64_t k);

// Labels the bars of a QCategoryAxis whose bar j stands at j (range -0.5 ..
// count - 0.5): labels[j] at j for every j with (firstGroup + j) % k == 0
// (firstGroup: the first bar's outcome over the group width, so that the
// labels fall on round outcomes), k as labelEvery gives it for plotWidth,
// raised until each label has the room Qt gives it (the axis's width over
// its labels, less padding; Qt elides a label past that). Returns k; leaves
// the axis as it is when k equals `previous`.
std::int64_t labelEveryKth(QCategoryAxis* axis, const QStringList& labels, std::int64_t firstGroup, double plotWidth,
                           std::int64_t previous);

}  // namespace chart_axes
