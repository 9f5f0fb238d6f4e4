/*
 * Feeds raw byte blocks to a bare main window through its receive handler, then reads back the
 * chart's series and left-axis range. Each receive flushes the pacer at once, so the samples are
 * on the chart before the test looks. The cases cover the ComboBox6 modes, the N and S caption
 * buttons that deal Single255 bytes over series, the user range in Edit1 and Edit2, and the modes
 * that plot nothing.
 */
#include "common/Beep.h"
#include "notice/TForm2.h"
#include "terminal/chart/WaveSampling.h"
#include "terminal/window/TForm1.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

using namespace tarvessa;

namespace {

struct ChartWindow : ::testing::Test {
    TForm1 form;
    TForm2 notices;
    ChartWindow() { form.Form2 = &notices; }

    void receive(std::initializer_list<int> bytes) {
        QByteArray block;
        for (int b : bytes)
            block.append(char(b));
        form.Comm1ReceiveData(form.Comm1, block.constData(), uint16_t(block.size()));
        form.Pacer.FlushNow(); // the chart takes the samples at the frame
    }
    // Keys must run 0, 1, 2, which shows that each block replaces the series rather than extending
    // it.
    std::vector<double> values(int series) {
        std::vector<double> v;
        const auto data = form.Chart1->graph(series)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            EXPECT_EQ(it->key, double(v.size())); // X from 0, one per point
            v.push_back(it->value);
        }
        return v;
    }
    QCPRange axis() const { return form.Chart1->yAxis->range(); }
    // The user picks a waveform mode; none leaves ComboBox6 at its caption.
    void pickMode(std::optional<WaveMode> mode) {
        // Index -1 clears the selection; the chart then plots nothing, as the no-plot test checks.
        form.ComboBox6->setCurrentIndex(mode ? WaveModeIndex(*mode) : -1);
    }
};

using V = std::vector<double>;

} // namespace

TEST_F(ChartWindow, EachModePlotsItsSamples) {
    // DoubleAuto reads pairs high byte first: 1, 2, 3, 4 give 258 and 772, a lone 5 becomes the
    // high byte of 1280, and the odd last byte of 1, 2, 3 is dropped.
    const struct {
        WaveMode mode;
        std::initializer_list<int> block;
        V series1;
    } cases[] = {
        {WaveMode::SingleAuto, {10, 20, 30}, {10, 20, 30}},
        {WaveMode::SingleUser, {10, 20, 30}, {10, 20, 30}},
        {WaveMode::DoubleAuto, {1, 2, 3, 4}, {258, 772}},
        {WaveMode::DoubleAuto, {5}, {1280}},
        {WaveMode::DoubleAuto, {1, 2, 3}, {258}},
        {WaveMode::DoubleUser, {1, 2}, {258}},
        {WaveMode::Double65535, {255, 255}, {65535}},
        {WaveMode::Double3000, {0x0B, 0xB8}, {3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WaveModeIndex(c.mode));
        pickMode(c.mode);
        receive(c.block);
        EXPECT_EQ(values(0), c.series1);
    }
}

TEST_F(ChartWindow, Single255DealsBytesOverSeries) {
    const struct {
        int clicksN, clicksS;
        std::vector<V> series;
    } cases[] = {
        {0, 2, {{1, 4}, {2, 5}, {3}, {}, {}, {}, {}, {}}},     // N1 S3
        {1, 1, {{1, 2, 5}, {3, 4}, {}, {}, {}, {}, {}, {}}},   // N2 S2
        {0, 0, {{1, 2, 3, 4, 5}, {}, {}, {}, {}, {}, {}, {}}}, // N1 S1
    };
    pickMode(WaveMode::Single255);
    for (const auto& c : cases) {
        // Captions restart from N1 S1 in each case; with N2 S2 the bytes go 1 2 to Series1, 3 4 to
        // Series2, then 5 back to Series1.
        form.cxButton1->setText("N1");
        form.cxButton2->setText("S1");
        for (int i = 0; i < c.clicksN; ++i)
            form.cxButton1->click();
        for (int i = 0; i < c.clicksS; ++i)
            form.cxButton2->click();
        receive({1, 2, 3, 4, 5});
        // All eight series are checked, because Single255 empties the series it does not feed.
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(values(s), c.series[size_t(s)]) << "Series" << s + 1;
        EXPECT_EQ(axis(), QCPRange(0, 255));
    }
}

TEST_F(ChartWindow, SeriesNotFedKeepTheirPoints) {
    pickMode(WaveMode::Single255);
    form.cxButton2->setText("S3");
    receive({1, 2, 3, 4, 5});
    // SingleAuto replaces Series1 only, so Series2 and Series3 keep what the dealt block gave
    // them.
    pickMode(WaveMode::SingleAuto);
    receive({9});
    EXPECT_EQ(values(0), V{9});
    EXPECT_EQ(values(1), (V{2, 5}));
    EXPECT_EQ(values(2), V{3});
}

TEST_F(ChartWindow, LeftAxisPerMode) {
    const struct {
        WaveMode mode;
        const char *edit1, *edit2;
        QCPRange range;
    } cases[] = {
        {WaveMode::SingleUser, "300", "100", {100, 300}},
        {WaveMode::SingleUser, "12a", "100", {0, 255}},
        {WaveMode::DoubleUser, "7", "", {0, 65535}},
        {WaveMode::DoubleUser, "5", "5", {4.5, 5.5}}, // the chart has no zero-width range
        {WaveMode::SingleUser, "99999999999", "1", {0, 255}},
        {WaveMode::Single255, "", "", {0, 255}},
        {WaveMode::Double65535, "", "", {0, 65535}},
        {WaveMode::Double3000, "", "", {0, 3000}},
        // After a fixed 0..255, a range wholly above it is taken at once.
        {WaveMode::SingleUser, "300", "400", {300, 400}},
    };
    // The cases run in turn on one form, so each axis is set over the previous one; unusable text
    // falls back to the mode's full width.
    for (const auto& c : cases) {
        SCOPED_TRACE(WaveModeIndex(c.mode));
        pickMode(c.mode);
        form.Edit1->setText(c.edit1);
        form.Edit2->setText(c.edit2);
        receive({1, 2});
        EXPECT_EQ(axis().lower, c.range.lower);
        EXPECT_EQ(axis().upper, c.range.upper);
    }
}

TEST_F(ChartWindow, AutomaticModesFitThePoints) {
    pickMode(WaveMode::SingleAuto);
    receive({10, 20, 30});
    // Automatic modes fit the data: the axis covers 10..30 yet stays strictly inside 0..255.
    EXPECT_LE(axis().lower, 10);
    EXPECT_GE(axis().upper, 30);
    EXPECT_GT(axis().lower, 0);
    EXPECT_LT(axis().upper, 255);
}

TEST_F(ChartWindow, NoPlotLeavesTheChartAloneButShowsTheBlock) {
    pickMode(WaveMode::SingleAuto);
    receive({10, 20});
    form.Button6->setText("COM-16");
    for (std::optional<WaveMode> mode :
         {std::optional(WaveMode::NoWave), std::optional<WaveMode>()}) {
        // Neither NoWave nor a cleared selection may change Series1 or the axis, while Edit5 still
        // shows the block's bytes as hex.
        pickMode(mode);
        const QCPRange before = axis();
        receive({1, 2, 3});
        EXPECT_EQ(values(0), (V{10, 20}));
        EXPECT_EQ(axis(), before);
        EXPECT_EQ(form.Edit5->text(), "010203");
    }
}

TEST_F(ChartWindow, ChartButtonsCycleWithoutABeep) {
    // Eight clicks bring N1 back; no beep and an empty Series1 show that cycling neither sounds
    // nor plots.
    const int before = BeepCount();
    for (int i = 0; i < 8; ++i)
        form.cxButton1->click();
    EXPECT_EQ(form.cxButton1->text(), "N1");
    form.cxButton2->click();
    EXPECT_EQ(form.cxButton2->text(), "S2");
    EXPECT_EQ(BeepCount(), before);
    EXPECT_EQ(values(0), V{});
}
