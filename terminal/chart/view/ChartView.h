#pragma once

// The waveform chart: each block replaces the points of the series its mode
// feeds, drawn at most once per frame of the screen; its context menu freezes
// it to read it (the wheel zooms, a drag pans, a double click gives its axes
// back), saves it as a PNG and copies its points for a spreadsheet. Its
// "Plot" items hand the blocks to StreamPlot instead, which rolls them.

#include "terminal/chart/WaveSampling.h"
#include "terminal/port/PortLife.h"

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCPLayer;
class QCustomPlot;
class QMenu;
class QPushButton;
class QWidget;

namespace tarvessa {

class FramePacer;
class StreamPlot;

class ChartView : public QObject, public PortListener {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& text)>;
    // What the window's boxes say when a block comes: the waveform mode, and
    // the range typed into fields 1 and 2.
    struct Input {
        std::optional<WaveMode> mode;
        UserRange range;
    };

    // Builds the chart "串口数据波形显示" with its eight series and its two
    // buttons ("N1", "S1") on the window, at the given place.
    ChartView(QWidget* window, QRect geometry, std::function<Input()> input, FramePacer& pacer,
              Notify notify);
    ~ChartView() override;

    QCustomPlot* Plot() const { return chart_; }
    QPushButton* GroupButton() const { return groupButton_; }   // "N1".."N8"
    QPushButton* SeriesButton() const { return seriesButton_; } // "S1".."S8"

    void PortOpened(const PortOpening& opening) override;
    void BlockReceived(const char* bytes, size_t length) override;

    // The context menu. While frozen, blocks are handled as ever but the
    // chart keeps its picture.
    QMenu* Menu() const { return menu_; }
    void FreezeItemClick();      // "Freeze" / "Resume"
    void SavePictureItemClick(); // "Save picture…": asks for a file, then SavePicture
    void CopyDataItemClick();    // "Copy data"
    // The chart as a PNG at its size times scale; a notice when that fails.
    bool SavePicture(const QString& path, double scale);
    bool Frozen() const { return frozen_; }
    // The rolling ways of plotting ("Plot" in the menu) and the CSV.
    StreamPlot& Stream() const { return *stream_; }

private:
    QString EachBlockTable() const; // "Copy data" in "Each block": Series1.. by row
    void Build(QWidget* window, QRect geometry);
    void BuildMenu();
    void ShowSamples(int fedSeries, const AxisBounds& axis);
    void RestoreFrozenView();
    void DrawFrame(); // the pacer's
    struct Axes {
        double xLower, xUpper, yLower, yUpper;
        bool operator==(const Axes&) const = default;
    };
    Axes CurrentAxes() const;

    void LeaveWay();   // before another way of plotting: resume, forget held samples
    void SyncGraphs(); // the graphs up to date with what was received, unless frozen

    std::function<Input()> input_;
    FramePacer& pacer_;
    Notify notify_;
    QCustomPlot* chart_ = nullptr;
    QPushButton* groupButton_ = nullptr;
    QPushButton* seriesButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* freezeItem_ = nullptr;
    QAction* copyDataItem_ = nullptr;

    std::array<SeriesData, kSeriesCount> waveData_; // reused so blocks allocate nothing
    bool dirty_ = false;                            // new points not yet drawn
    QElapsedTimer sinceDrawn_;
    qint64 drawNs_ = 0; // what the last redraw cost
    QCPLayer* seriesLayer_ = nullptr;
    // What the last redraw showed.
    std::optional<Axes> drawnAxes_;
    struct Point {
        double key, value;
    };
    struct DrawnGraph {
        bool visible = false;
        std::vector<Point> points;
    };
    std::vector<DrawnGraph> drawnGraphs_;

    // Since the graphs last took samples (at a frame; frozen, on Resume):
    // the series fed (Series1 on; waveData_ keeps their latest samples) and
    // the latest block's axis. Frozen: the axes when the chart was frozen.
    bool frozen_ = false;
    int heldSeries_ = 0;
    std::optional<AxisBounds> heldAxis_;
    Axes frozenView_{};

    std::unique_ptr<StreamPlot> stream_; // its only owner: no QObject parent
};

} // namespace tarvessa
