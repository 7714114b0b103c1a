// The charts' axes and colours in Qt, from what the analysis library says a
// chart draws (analysis/chart_axes.h): value axes with round ticks, bar
// labels that never overlap, and the shared palette.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include <cstdint>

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
// axis then draws only those, horizontally.
QStringList everyKth(const QStringList& labels, std::int64_t k);

}  // namespace chart_axes
