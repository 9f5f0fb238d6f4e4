/*
 * Lays out series values as a tab-separated table with one column per non-empty series, its rows
 * padded with empty cells where a shorter series has ended.
 */
#include "terminal/chart/ChartTable.h"

#include <algorithm>
#include <vector>

namespace tarvessa {

QString SeriesTable(const SeriesValues& series) {
    std::vector<size_t> shown;
    qsizetype rows = 0;
    for (size_t s = 0; s < series.size(); ++s) {
        if (series[s].isEmpty())
            continue;
        shown.push_back(s);
        rows = std::max(rows, series[s].size());
    }
    if (shown.empty())
        return {};

    QString table;
    // Calls cell for each shown column and puts tabs only between cells, so every line holds
    // shown.size() - 1 tabs.
    const auto row = [&](auto cell) {
        for (size_t i = 0; i < shown.size(); ++i) {
            if (i > 0)
                table += u'\t';
            cell(shown[i]);
        }
        table += u'\n';
    };
    // Headers use the series' own one-based index, so a skipped empty series leaves a gap: when
    // series 0 is empty, the first header is Series2.
    row([&](size_t s) { table += QStringLiteral("Series%1").arg(s + 1); });
    for (qsizetype r = 0; r < rows; ++r) {
        row([&](size_t s) {
            // Whole numbers print as such; 17 digits keep any other value exact.
            if (r < series[s].size())
                table += QString::number(series[s][r], 'g', 17);
        });
    }
    return table;
}

} // namespace tarvessa
