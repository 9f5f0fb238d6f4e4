// The waveform chart: each block replaces the points of the series its mode
// feeds; the chart is redrawn at most once per frame of the screen.
#include "terminal/window/TForm1.h"

#include <algorithm>
#include <qcustomplot.h>

namespace tarvessa {

void TForm1::PlotBlock(const char* bytes, size_t length, std::optional<WaveMode> mode,
                       const UserRange& range) {
    const std::optional<AxisBounds> axis = AxisForMode(mode, range);
    if (!axis)
        return; // no plot: the chart keeps its points and its axis

    const int fed = SampleBlock(mode, bytes, length, CaptionNumber(cxButton1->text()),
                                CaptionNumber(cxButton2->text()), waveData_);
    if (chartFrozen_) {
        // Shown on Resume; the samples stay in waveData_ until a block
        // feeds the same series again.
        heldSeries_ = std::max(heldSeries_, fed);
        heldAxis_ = axis;
        return;
    }
    ShowSamples(fed, *axis);
}

void TForm1::ShowSamples(int fedSeries, const AxisBounds& axis) {
    for (int i = 0; i < fedSeries; ++i)
        Chart1->graph(i)->setData(waveData_[i].keys, waveData_[i].values, true);

    // Both bounds at once, so a range wholly above the present one is taken.
    const AxisRange shown = ShownRange(axis);
    Chart1->yAxis->setRange(shown.lower, shown.upper);
    if (axis.automatic)
        Chart1->yAxis->rescale();
    Chart1->xAxis->rescale();
    chartDirty_ = true;
    Pacer.Request();
}

void TForm1::DrawFrame() {
    if (!chartDirty_)
        return;
    // A scope reads well at 30 pictures a second, and a redraw costs about
    // 2 ms: drawing at every frame of a 60 Hz screen would double the
    // window's CPU for nothing anyone sees. On a slow machine the chart waits
    // about twelve times its last cost (about 8 % of a core at most), but
    // never longer than 50 ms, so it still moves 20 times a second.
    constexpr qint64 kFastestNs = 33'000'000;
    constexpr qint64 kSlowestNs = 50'000'000;
    const qint64 spacingNs = std::clamp<qint64>(chartDrawNs_ * 12, kFastestNs, kSlowestNs);
    if (sinceChartDrawn_.isValid() && sinceChartDrawn_.nsecsElapsed() < spacingNs) {
        Pacer.Request(); // again at the next frame
        return;
    }
    chartDirty_ = false;
    sinceChartDrawn_.start();
    // Draws into the chart's buffer now; the widget shows it at its next paint.
    Chart1->replot(QCustomPlot::rpQueuedRefresh);
    chartDrawNs_ = sinceChartDrawn_.nsecsElapsed();
}

void TForm1::cxButton1Click() {
    cxButton1->setText(NextCycleCaption(cxButton1->text()));
}

void TForm1::cxButton2Click() {
    cxButton2->setText(NextCycleCaption(cxButton2->text()));
}

} // namespace tarvessa
