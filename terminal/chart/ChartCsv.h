#pragma once

// What the chart holds as CSV text ("Save data as CSV…").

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
// each series' value there or an empty cell (no point, or a gap). Lines end
// with LF; a name holding a comma, a quote or a line break is quoted, its
// quotes doubled. No series with points gives an empty text.
QString ChartCsv(const std::vector<CsvSeries>& series);

} // namespace tarvessa
