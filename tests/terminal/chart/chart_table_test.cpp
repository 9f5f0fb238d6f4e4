/*
 * Checks SeriesTable, which turns the chart's series into tab-separated text, on blocks run
 * through SampleBlock in each mode and on hand-built values. The table keeps a column only for
 * series with points, pads short columns with empty cells and prints numbers with all their
 * significant digits.
 */
#include "terminal/chart/ChartTable.h"

#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

using namespace tarvessa;
using tarvessa::test::Bytes;

namespace {

// What a block in a mode puts on the chart, as the chart's series hold it.
SeriesValues Plotted(WaveMode mode, const QByteArray& block, int groupLength, int seriesCount) {
    std::array<SeriesData, kSeriesCount> samples;
    const int fed = SampleBlock(mode, block.constData(), size_t(block.size()), groupLength,
                                seriesCount, samples);
    SeriesValues values;
    // Series past the fed count stay empty in the result.
    for (int i = 0; i < fed; ++i)
        values[size_t(i)] = samples[size_t(i)].values;
    return values;
}

} // namespace

TEST(SeriesTable, KnownBlockPerMode) {
    const QByteArray seven = Bytes({1, 2, 3, 4, 5, 6, 7});
    const struct {
        const char* name;
        WaveMode mode;
        QByteArray block;
        int groupLength, seriesCount;
        const char* table;
    } cases[] = {
        {"single bytes, automatic", WaveMode::SingleAuto, Bytes({0, 10, 255}), 1, 1,
         "Series1\n0\n10\n255\n"},
        {"dealt N1 S3, the last pass short", WaveMode::Single255, seven, 1, 3,
         "Series1\tSeries2\tSeries3\n1\t2\t3\n4\t5\t6\n7\t\t\n"},
        {"dealt N2 S2", WaveMode::Single255, seven, 2, 2,
         "Series1\tSeries2\n1\t3\n2\t4\n5\t7\n6\t\n"},
        {"dealt N1 S8, fewer bytes than series", WaveMode::Single255, Bytes({9, 8}), 1, 8,
         "Series1\tSeries2\n9\t8\n"},
        {"pairs, user range; the odd last byte is not plotted", WaveMode::DoubleUser,
         Bytes({0x01, 0x02, 0xFF, 0xFF, 0x00, 0x05, 0x09}), 1, 1, "Series1\n258\n65535\n5\n"},
        {"one byte read as a pair", WaveMode::DoubleUser, Bytes({0x05}), 1, 1, "Series1\n1280\n"},
    };
    // In the N2 S2 case the bytes go 1 2 to Series1, 3 4 to Series2, then 5 6 and 7 the same way,
    // giving rows 1|3, 2|4, 5|7 and 6 alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SeriesTable(Plotted(c.mode, c.block, c.groupLength, c.seriesCount)),
                  QString::fromLatin1(c.table));
    }
}

TEST(SeriesTable, OnlySeriesWithPointsHaveAColumn) {
    SeriesValues values;
    values[1] = {1.0, 2.0};
    values[6] = {3.0};
    // Only Series2 and Series7 get columns; with no points at all the result is an empty string.
    EXPECT_EQ(SeriesTable(values), "Series2\tSeries7\n1\t3\n2\t\n");
    EXPECT_EQ(SeriesTable(SeriesValues{}), "");
}

TEST(SeriesTable, ValuesKeepTheirDigits) {
    SeriesValues values;
    values[0] = {65535.0, 0.5, -3.0, 1e6, 2.0 / 3.0};
    // Whole numbers print without a decimal point; 2/3 keeps 17 significant digits.
    EXPECT_EQ(SeriesTable(values), "Series1\n65535\n0.5\n-3\n1000000\n0.66666666666666663\n");
}
