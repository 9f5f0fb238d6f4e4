/*
 * Turns chart series into delimited text by merging their sorted keys into shared rows, one per
 * distinct X. Field quotes a header name only when it must, and Number prints every key and value
 * with 17 significant digits.
 */
#include "terminal/chart/ChartCsv.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvessa {

namespace {

QString Field(const QString& text, QChar separator) {
    if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Number(double v) {
    // Whole numbers print as such; 17 digits keep any other value exact.
    return QString::number(v, 'g', 17);
}

} // namespace

QString ChartCsv(const std::vector<CsvSeries>& series, QChar separator) {
    std::vector<const CsvSeries*> shown;
    for (const CsvSeries& s : series)
        if (!s.keys.isEmpty())
            shown.push_back(&s);
    if (shown.empty())
        return {};

    QString text = QStringLiteral("sample");
    for (const CsvSeries* s : shown)
        text += separator + Field(s->name, separator);
    text += u'\n';

    // A merge of the series' ascending keys.
    std::vector<qsizetype> at(shown.size(), 0);
    // Each pass takes the smallest key not yet used across all series, and infinity means every
    // series is used up. Example: keys {1,2} and {2,3} give rows 1, 2 and 3, with the second
    // column empty at 1 and the first empty at 3.
    for (;;) {
        double x = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < shown.size(); ++i)
            if (at[i] < shown[i]->keys.size())
                x = std::min(x, shown[i]->keys[at[i]]);
        if (std::isinf(x))
            break;
        text += Number(x);
        for (size_t i = 0; i < shown.size(); ++i) {
            text += separator;
            // Only series whose next key equals x advance. A key repeated within one series
            // therefore gives one row per repeat.
            if (at[i] < shown[i]->keys.size() && shown[i]->keys[at[i]] == x) {
                const double v = shown[i]->values[at[i]++];
                // A NaN leaves the cell empty, just as a missing point does.
                if (!std::isnan(v))
                    text += Number(v);
            }
        }
        text += u'\n';
    }
    return text;
}

} // namespace tarvessa
