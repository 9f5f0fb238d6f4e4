#pragma once

// The chart's ways of plotting beside the described one, chosen in its menu
// ("Plot ▸ Each block / Rolling / Numbers in text lines"): the rolling
// window of the last N samples of the waveform mode, or of the numbers a
// device prints as text lines, with their names in a legend. Samples are
// appended as blocks come; the graphs take the new ones at the frame.

#include "terminal/chart/ChartCsv.h"
#include "terminal/chart/NumberLines.h"
#include "terminal/chart/RollingSeries.h"
#include "terminal/chart/WaveSampling.h"

#include <QObject>
#include <QVector>
#include <array>
#include <functional>
#include <optional>
#include <qcustomplot.h>
#include <vector>

class QAction;
class QMenu;

namespace tarvessa {

enum class PlotWay { EachBlock, Rolling, TextLines };

class StreamPlot : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& text)>;
    struct Hooks {
        std::function<void()> leaving; // before the way changes (the chart resumes)
        std::function<void()> redraw;  // the graphs changed: draw at the next frame
        std::function<void()> sync;    // the graphs up to date, unless frozen
        Notify notify;
    };

    // Adds "Save data as CSV…" and the "Plot" submenu to the chart's menu.
    StreamPlot(QCustomPlot* chart, QMenu* menu, Hooks hooks);

    PlotWay Way() const { return way_; }
    bool Active() const { return way_ != PlotWay::EachBlock; }
    void SetWay(PlotWay way);
    // The samples kept per series, RollingSeries::kMinCapacity..kMaxCapacity.
    int WindowSize() const { return rolling_.Capacity(); }
    void SetWindowSize(int samples);
    const NumberLines& Lines() const { return lines_; }

    // Every block, in every way: whether the stream stands at a line's start.
    void Heard(const char* bytes, size_t length);
    // A port opened: its first line may be cut, a pair's byte may be lost.
    void PortOpened();
    // A block in a rolling way: its samples are appended.
    void Take(const char* bytes, size_t length, std::optional<WaveMode> mode,
              const UserRange& range, int groupLength, int seriesCount);
    // The graphs take what came since, and the axes follow the window.
    void Show();

    void WindowItemClick();   // "Window: N samples…"
    void SaveDataItemClick(); // "Save data as CSV…": asks for a file, then SaveData
    // What the chart holds as CSV; a notice when that fails.
    bool SaveData(const QString& path);
    // The same table with tabs, for the clipboard ("Copy data"): the series
    // side by side by sample, which keeps them in step where one has no point.
    QString CopyText() const;

private:
    void BuildMenu(QMenu* menu);
    std::vector<CsvSeries> HeldSeries() const;
    void Restart();
    void ShowNames();
    void UpdateItems();

    QCustomPlot* chart_;
    Hooks hooks_;
    PlotWay way_ = PlotWay::EachBlock;
    RollingSeries rolling_;
    BlockStream blocks_;
    NumberLines lines_;
    std::optional<AxisBounds> axis_; // the latest block's, in the rolling way
    bool atLineStart_ = true;        // the last byte heard ended a line

    // What the graphs already hold: samples taken up to this count of each
    // series, since the rings' last clearing.
    std::array<uint64_t, kSeriesCount> shown_{};
    uint64_t shownClears_ = 0;
    uint64_t shownNames_ = ~uint64_t(0);
    int shownInUse_ = -1;
    QVector<QCPGraphData> scratch_; // reused: a frame allocates nothing

    QMenu* plotMenu_ = nullptr;
    std::array<QAction*, 3> wayItems_{};
    QAction* windowItem_ = nullptr;
    QAction* skippedItem_ = nullptr;
    QAction* saveDataItem_ = nullptr;
};

} // namespace tarvessa
