#pragma once

// The chart's points as text for a spreadsheet ("Copy data").

#include "terminal/chart/WaveSampling.h"

#include <QString>
#include <QVector>
#include <array>

namespace tarvessa {

// The values of Series1..Series8, point by point (X is the row number).
using SeriesValues = std::array<QVector<double>, kSeriesCount>;

// Tab-separated: a header row naming each series that has points
// ("Series1".."Series8"), then one row per point, each row ended by a line
// feed. Where a series has fewer points than another its cells stay empty.
// No series with points gives an empty text.
QString SeriesTable(const SeriesValues& series);

} // namespace tarvessa
