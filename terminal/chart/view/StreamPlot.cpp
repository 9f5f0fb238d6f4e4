/*
 * Plots the received blocks on a shared chart by rolling them instead of replacing them, in either
 * of two ways. Take feeds each block into rolling_, through lines_ for numbers in text lines or
 * through blocks_ by waveform mode. Show later copies into the graphs only the samples that
 * arrived since its last call, trims each graph to the window and sets the axes. Restart runs on
 * every change of way and resets the parsers, the window and the chart. The hooks let the owner
 * resume and drop its held samples before a change of way, ask for a redraw, bring the graphs up
 * to date before a save, and raise notices.
 */
#include "terminal/chart/view/StreamPlot.h"

#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "terminal/chart/ChartCsv.h"
#include "terminal/text/ByteText.h"
#include "terminal/widgets/NumberDialog.h"
#include "terminal/widgets/SaveDialog.h"

#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace tarvessa {

namespace {

// Filled in UpdateItems with the skipped line and part counts reported by lines_.
const QString kSkippedText = QStringLiteral("Skipped: %1 lines, %2 parts");

// Falls back to the home folder when there is no writable documents folder or it does not exist,
// so the dialog opens in an existing folder.
QString DocumentsFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QDir(docs).exists() ? docs : QDir::homePath();
}

// Index 0 gives "Series1", the same names the chart starts with.
QString DefaultName(int series) {
    return QStringLiteral("Series%1").arg(series + 1);
}

// True as soon as any one graph holds a point; this enables "Save data as CSV…".
bool ChartHasPoints(const QCustomPlot* chart) {
    for (int i = 0; i < chart->graphCount(); ++i)
        if (!chart->graph(i)->data()->isEmpty())
            return true;
    return false;
}

} // namespace

// Styles the legend once here; whether it is visible is decided by Restart and ShowNames.
StreamPlot::StreamPlot(QCustomPlot* chart, QMenu* menu, Hooks hooks)
    : chart_(chart), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("StreamPlot"));
    QCPLegend* legend = chart_->legend;
    QFont font = chart_->parentWidget()->font();
    font.setPixelSize(9);
    legend->setFont(font);
    legend->setIconSize(12, 6);
    legend->setRowSpacing(0);
    legend->setColumnSpacing(6);
    legend->setMargins(QMargins(3, 1, 3, 1));
    legend->setBrush(QColor(255, 255, 255, 200));
    legend->setBorderPen(QPen(QColor(160, 160, 160)));
    // Four names to a row, in the plot's top left corner.
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(4);
    chart_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    BuildMenu(menu);
}

// The items are appended to the owner's context menu, after the items it already has.
void StreamPlot::BuildMenu(QMenu* menu) {
    saveDataItem_ = menu->addAction(QStringLiteral("Save data as CSV…"));
    saveDataItem_->setObjectName(QStringLiteral("SaveDataItem"));
    connect(saveDataItem_, &QAction::triggered, this,
            Guarded(this, &StreamPlot::SaveDataItemClick));

    menu->addSeparator();
    plotMenu_ = menu->addMenu(QStringLiteral("Plot"));
    plotMenu_->setObjectName(QStringLiteral("PlotMenu"));
    // The action group makes the three way items exclusive: checking one unchecks the others.
    auto* ways = new QActionGroup(plotMenu_);
    const struct {
        PlotWay way;
        const char* text;
        const char* name;
    } items[] = {
        {PlotWay::EachBlock, "Each block", "PlotEachBlockItem"},
        {PlotWay::Rolling, "Rolling", "PlotRollingItem"},
        {PlotWay::TextLines, "Numbers in text lines", "PlotTextLinesItem"},
    };
    for (const auto& item : items) {
        QAction* a = plotMenu_->addAction(QString::fromUtf8(item.text));
        a->setObjectName(QString::fromLatin1(item.name));
        a->setCheckable(true);
        // Only the item for the initial way_ starts checked.
        a->setChecked(item.way == way_);
        ways->addAction(a);
        const PlotWay way = item.way;
        connect(a, &QAction::triggered, this, [this, way] { RunGuarded([&] { SetWay(way); }); });
        // Indexed by the PlotWay value, so SetWay can check the item for a way chosen from code.
        wayItems_[static_cast<size_t>(way)] = a;
    }
    plotMenu_->addSeparator();
    windowItem_ = plotMenu_->addAction(QString());
    windowItem_->setObjectName(QStringLiteral("PlotWindowItem"));
    connect(windowItem_, &QAction::triggered, this, Guarded(this, &StreamPlot::WindowItemClick));
    skippedItem_ = plotMenu_->addAction(QString());
    skippedItem_->setObjectName(QStringLiteral("PlotSkippedItem"));
    skippedItem_->setEnabled(false);
    // Both the context menu and the Plot submenu refresh the items before they show, so the counts
    // and the window size are current.
    connect(menu, &QMenu::aboutToShow, this, &StreamPlot::UpdateItems);
    connect(plotMenu_, &QMenu::aboutToShow, this, &StreamPlot::UpdateItems);
    UpdateItems();
}

void StreamPlot::UpdateItems() {
    saveDataItem_->setEnabled(ChartHasPoints(chart_));
    windowItem_->setText(QStringLiteral("Window: %1 samples…").arg(WindowSize()));
    skippedItem_->setVisible(way_ == PlotWay::TextLines);
    skippedItem_->setText(kSkippedText.arg(lines_.SkippedLines()).arg(lines_.SkippedParts()));
}

void StreamPlot::SetWay(PlotWay way) {
    // The item is checked even when the way is unchanged, so a call from code keeps the menu in
    // step with way_.
    wayItems_[static_cast<size_t>(way)]->setChecked(true);
    if (way == way_)
        return;
    // Runs before way_ changes, so the owner resumes a frozen chart and drops its held samples
    // under the old way.
    if (hooks_.leaving)
        hooks_.leaving();
    way_ = way;
    Restart();
    if (hooks_.redraw)
        hooks_.redraw();
}

// Every path into a new way passes through here; the stored counters and graph names would
// otherwise carry over from the previous way.
void StreamPlot::Restart() {
    rolling_.Clear();
    blocks_.Reset();
    lines_.Reset();
    // A way chosen while a text line was arriving skips the rest of that line, rather than reading
    // its tail as numbers.
    if (!atLineStart_)
        lines_.SkipToLineEnd(); // chosen while a line was coming
    axis_.reset();
    shown_ = {};
    shownClears_ = rolling_.Clears();
    // Sentinels that make the next ShowNames see a change and rebuild the names and the legend.
    shownNames_ = ~uint64_t(0);
    shownInUse_ = -1;
    // Every way starts from the chart as the program starts.
    for (int i = 0; i < chart_->graphCount(); ++i) {
        QCPGraph* g = chart_->graph(i);
        g->data()->clear();
        g->setName(DefaultName(i));
        g->addToLegend();
    }
    chart_->legend->setVisible(false);
    chart_->yAxis->setRange(0, 255);
    chart_->xAxis->setRange(0, 100);
    UpdateItems();
}

// An empty block leaves the flag as it was; otherwise the flag records whether the block ended on
// '\n' or '\r'.
void StreamPlot::Heard(const char* bytes, size_t length) {
    if (length > 0)
        atLineStart_ = bytes[length - 1] == '\n' || bytes[length - 1] == '\r';
}

// Both parsers drop their partial state here, because the first bytes after opening may belong to
// a line or a group already in progress.
void StreamPlot::PortOpened() {
    // A device already printing is met in the middle of a line.
    atLineStart_ = false;
    lines_.SkipToLineEnd();
    blocks_.Resync();
}

// Redraws only when a rolling way is active; in "Each block" the new size waits until the menu or
// a later way uses it.
void StreamPlot::SetWindowSize(int samples) {
    rolling_.SetCapacity(samples);
    UpdateItems();
    if (Active() && hooks_.redraw)
        hooks_.redraw();
}

// Text lines are parsed whatever the mode says. The other ways need an axis from the mode, and
// without one the block is dropped.
void StreamPlot::Take(const char* bytes, size_t length, std::optional<WaveMode> mode,
                      const UserRange& range, int groupLength, int seriesCount) {
    if (way_ == PlotWay::TextLines) {
        lines_.Feed(bytes, length, rolling_);
        return;
    }
    const std::optional<AxisBounds> axis = AxisForMode(mode, range);
    if (!axis)
        return; // no plot: the window keeps what it holds
    blocks_.Feed(mode, groupLength, seriesCount, bytes, length, rolling_);
    axis_ = axis;
}

void StreamPlot::Show() {
    // A changed clear count means rolling_ was emptied, so the graphs and the shown counters
    // restart from zero.
    if (rolling_.Clears() != shownClears_) {
        for (int s = 0; s < kSeriesCount; ++s)
            chart_->graph(s)->data()->clear();
        shown_ = {};
        shownClears_ = rolling_.Clears();
    }
    const std::optional<double> last = rolling_.LastX();
    // For example, a capacity of 1000 samples gives an x span of 999.
    const double span = rolling_.Capacity() - 1;
    for (int s = 0; s < kSeriesCount; ++s) {
        QCPGraph* g = chart_->graph(s);
        const int size = rolling_.Size(s);
        const uint64_t total = rolling_.Total(s);
        uint64_t& shown = shown_[static_cast<size_t>(s)];
        // For example, with total 1500, size 1000 and shown 200: 200 < 500, so the graph is
        // cleared and shown becomes 500. Then fresh is 1000, and all of At(s, 0..999) are taken.
        if (shown < total - static_cast<uint64_t>(size)) {
            // More came than the window holds: the graph starts over.
            g->data()->clear();
            shown = total - static_cast<uint64_t>(size);
        }
        // The fresh samples are the newest ones, at the window's indices size-fresh up to size-1.
        const int fresh = static_cast<int>(total - shown);
        if (fresh > 0) {
            scratch_.resize(fresh);
            for (int i = 0; i < fresh; ++i) {
                const SamplePoint p = rolling_.At(s, size - fresh + i);
                scratch_[i] = QCPGraphData(p.x, p.y);
            }
            // The true flag tells QCustomPlot that these points are already sorted by key, so they
            // are appended without sorting.
            g->data()->add(scratch_, true);
            shown = total;
        }
        // Drops the points older than the window's oldest sample, which the rolling buffer has
        // already overwritten.
        if (size > 0)
            g->data()->removeBefore(rolling_.At(s, 0).x);
        // A series the lines stopped naming leaves the window like the others.
        if (way_ == PlotWay::TextLines && last)
            g->data()->removeBefore(*last - span);
    }

    if (way_ == PlotWay::TextLines)
        ShowNames();
    // upper is max(last, span). With span 999, last 300 gives 0..999, and last 1500 gives
    // 501..1500.
    if (last) {
        // Samples fill the window from the left, then it scrolls.
        const double upper = std::max(*last, span);
        chart_->xAxis->setRange(upper - span, upper);
    }
    // Text lines carry no mode axis, so y is fitted to the data, but only once there is a sample.
    if (way_ == PlotWay::TextLines) {
        if (last)
            chart_->yAxis->rescale();
    } else if (axis_) {
        // Both bounds are set together, as in ChartView::ShowSamples; an automatic axis is then
        // fitted to the points.
        const AxisRange shownRange = ShownRange(*axis_);
        chart_->yAxis->setRange(shownRange.lower, shownRange.upper);
        if (axis_->automatic && last)
            chart_->yAxis->rescale();
    }
}

// The names come from the text lines; an empty name falls back to SeriesN. Only the first inUse
// series are listed in the legend.
void StreamPlot::ShowNames() {
    const int inUse = lines_.SeriesInUse();
    if (lines_.NamesVersion() == shownNames_ && inUse == shownInUse_)
        return;
    shownNames_ = lines_.NamesVersion();
    shownInUse_ = inUse;
    for (int s = 0; s < kSeriesCount; ++s) {
        QCPGraph* g = chart_->graph(s);
        const QByteArray& name = lines_.Names()[static_cast<size_t>(s)];
        g->setName(name.isEmpty() ? DefaultName(s)
                                  : BytesToDisplayText(name.constData(), size_t(name.size())));
        if (s < inUse)
            g->addToLegend();
        else
            g->removeFromLegend();
    }
    chart_->legend->setVisible(inUse > 0);
}

// When the dialog returns no number, the window keeps its size.
void StreamPlot::WindowItemClick() {
    const NumberRange range{RollingSeries::kMinCapacity, RollingSeries::kMaxCapacity,
                            QStringLiteral("samples")};
    if (const auto samples =
            AskNumber(chart_->window(), QStringLiteral("Rolling window"),
                      QStringLiteral("Samples kept per series"), range, WindowSize()))
        SetWindowSize(static_cast<int>(*samples));
}

// The dialog is found again by its object name. Its folder moves only after a save succeeds, so a
// failed path is not remembered.
void StreamPlot::SaveDataItemClick() {
    QWidget* window = chart_->parentWidget();
    // One dialog for the session: it keeps its folder.
    auto* dialog = window->findChild<QFileDialog*>(QStringLiteral("SaveDataDialog"),
                                                   Qt::FindDirectChildrenOnly);
    if (!dialog) {
        dialog = new QFileDialog(window, QStringLiteral("Save data as CSV"), DocumentsFolder());
        dialog->setObjectName(QStringLiteral("SaveDataDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilters({QStringLiteral("CSV (*.csv)")});
        dialog->setDefaultSuffix(QStringLiteral("csv"));
        ExplainLongNames(dialog);
        connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& path) {
            RunGuarded([&] {
                if (SaveData(path))
                    dialog->setDirectory(QFileInfo(path).absolutePath());
            });
        });
    }
    // A fresh name stamped with the time is proposed on every opening.
    dialog->selectFile(
        QStringLiteral("chart-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    dialog->open();
}

// A copy of every graph's name and points, in graph order, including empty series.
std::vector<CsvSeries> StreamPlot::HeldSeries() const {
    std::vector<CsvSeries> series;
    for (int s = 0; s < chart_->graphCount(); ++s) {
        const QCPGraph* g = chart_->graph(s);
        CsvSeries c{g->name(), {}, {}};
        const auto data = g->data();
        c.keys.reserve(data->size());
        c.values.reserve(data->size());
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            c.keys.push_back(it->key);
            c.values.push_back(it->value);
        }
        series.push_back(std::move(c));
    }
    return series;
}

// Tab-separated, so a paste into a spreadsheet splits into columns.
QString StreamPlot::CopyText() const {
    return ChartCsv(HeldSeries(), u'\t');
}

bool StreamPlot::SaveData(const QString& path) {
    // The sync hook runs first, so samples still held by the owner reach the graphs before they
    // are read.
    if (hooks_.sync)
        hooks_.sync();
    const QByteArray text = ChartCsv(HeldSeries()).toUtf8();
    // Written beside the target and renamed at the end: a failed save leaves
    // an existing file as it was.
    QSaveFile file(path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!saved && hooks_.notify)
        hooks_.notify(NoticeTitle::Error,
                      QStringLiteral("数据未能保存：%1（%2）")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    return saved;
}

} // namespace tarvessa
