#pragma once

// What the chart holds as CSV text ("Save data as CSV…"), or with tabs for a
// spreadsheet's paste ("Copy data" in a rolling way).

#include <QString>
#include <QVector>
#include <vector>

namespace tarvessa {

struct CsvSeries {
    QString name;
    QVector<double> keys;   // ascending
    QVector<double> values; // NaN: a gap
};

// A header "sample" and the name of each series that has points, then one
// row per X that any series has a point at, in ascending order: the X, then
// each series' value there or an empty cell (no point, or a gap). Cells are
// parted by `separator`; lines end with LF; a name holding the separator, a
// quote or a line break is quoted, its quotes doubled. No series with points
// gives an empty text.
QString ChartCsv(const std::vector<CsvSeries>& series, QChar separator = u',');

} // namespace tarvessa
