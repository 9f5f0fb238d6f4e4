#include "terminal/chart/view/ChartView.h"

#include "common/ErrorReport.h"
#include "common/ProgramFont.h"
#include "notice/NoticeTitles.h"
#include "serial/ReadBlockSize.h"
#include "terminal/chart/ChartTable.h"
#include "terminal/chart/view/StreamPlot.h"
#include "terminal/widgets/EditMenu.h"
#include "terminal/widgets/FramePacer.h"
#include "terminal/widgets/SaveDialog.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <qcustomplot.h>

namespace tarvessa {

namespace {

const QString kFreezeText = QStringLiteral("Freeze");
const QString kResumeText = QStringLiteral("Resume");

// The save dialog's two choices: the chart's size, and twice that.
const QString kChartSizeFilter = QStringLiteral("PNG, the chart's size (*.png)");
const QString kTwiceSizeFilter = QStringLiteral("PNG, twice the chart's size (*.png)");

QString PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

bool ChartHasPoints(const QCustomPlot* chart) {
    for (int i = 0; i < chart->graphCount(); ++i)
        if (!chart->graph(i)->data()->isEmpty())
            return true;
    return false;
}

QPushButton* MakeChartButton(QCustomPlot* chart, const char* name, QRect geometry,
                             const QString& text) {
    auto* b = new QPushButton(text, chart);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    b->setFont(PixelFont(chart->parentWidget()->font(), 10));
    return b;
}

} // namespace

ChartView::ChartView(QWidget* window, QRect geometry, std::function<Input()> input,
                     FramePacer& pacer, Notify notify)
    : QObject(window), input_(std::move(input)), pacer_(pacer), notify_(std::move(notify)) {
    setObjectName(QStringLiteral("ChartView"));
    Build(window, geometry);
    BuildMenu();
    stream_ = std::make_unique<StreamPlot>(chart_, menu_,
                                           StreamPlot::Hooks{[this] { LeaveWay(); },
                                                             [this] {
                                                                 dirty_ = true;
                                                                 pacer_.Request();
                                                             },
                                                             [this] { SyncGraphs(); }, notify_});
    connect(&pacer_, &FramePacer::Frame, this, &ChartView::DrawFrame);
    // A whole redraw the chart made on its own (a drag, a zoom, a resize)
    // leaves the next frame no picture to compare with.
    connect(chart_, &QCustomPlot::afterReplot, this, [this] { drawnAxes_.reset(); });
}

ChartView::~ChartView() = default;

void ChartView::Build(QWidget* window, QRect geometry) {
    const QFont font = window->font();
    chart_ = new QCustomPlot(window);
    chart_->setObjectName(QStringLiteral("Chart1"));
    chart_->setGeometry(geometry);
    chart_->setFocusPolicy(Qt::NoFocus);
    chart_->setBackground(QBrush(Qt::white));
    chart_->axisRect()->setBackground(Qt::NoBrush);
    chart_->plotLayout()->insertRow(0);
    chart_->plotLayout()->addElement(
        0, 0, new QCPTextElement(chart_, QStringLiteral("串口数据波形显示"), PixelFont(font, 12)));
    // clRed, clGreen, clLime, clBlue, clBlack, clAqua, clFuchsia, clYellow
    const QColor seriesColours[kSeriesCount] = {
        QColor(255, 0, 0), QColor(0, 128, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),
        QColor(0, 0, 0),   QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0)};
    for (int i = 0; i < kSeriesCount; ++i) {
        QCPGraph* g = chart_->addGraph();
        g->setName(QStringLiteral("Series%1").arg(i + 1));
        g->setPen(QPen(seriesColours[i], 2));
        g->setLineStyle(QCPGraph::lsLine);
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
        g->setAdaptiveSampling(true);
    }
    // Small axis labels so the plot keeps its room at this size.
    for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis}) {
        axis->setTickLabelFont(PixelFont(font, 9));
        axis->setPadding(2);
    }
    // The series draw into a picture of their own: when the axes stay as
    // they were, a frame redraws only the lines (see DrawFrame).
    chart_->addLayer(QStringLiteral("series"), chart_->layer(QStringLiteral("main")),
                     QCustomPlot::limAbove);
    seriesLayer_ = chart_->layer(QStringLiteral("series"));
    seriesLayer_->setMode(QCPLayer::lmBuffered);
    for (int i = 0; i < kSeriesCount; ++i)
        chart_->graph(i)->setLayer(seriesLayer_);
    chart_->yAxis->setRange(0, 255);
    chart_->xAxis->setRange(0, 100);
    chart_->legend->setVisible(false);
    chart_->setNotAntialiasedElements(QCP::aeAll);
    // One polyline per graph instead of a segment per point.
    chart_->setPlottingHint(QCP::phFastPolylines, true);

    groupButton_ = MakeChartButton(chart_, "cxButton1", {368, 152, 25, 17}, QStringLiteral("N1"));
    seriesButton_ = MakeChartButton(chart_, "cxButton2", {400, 152, 25, 17}, QStringLiteral("S1"));
    // The two buttons stand in a band of their own under the axes, so they
    // cover neither a tick label nor the plot.
    auto* buttonBand = new QCPLayoutElement(chart_);
    const int bandHeight =
        chart_->height() - groupButton_->y() - chart_->plotLayout()->rowSpacing();
    buttonBand->setMinimumSize(0, bandHeight);
    buttonBand->setMaximumSize(QWIDGETSIZE_MAX, bandHeight);
    chart_->plotLayout()->addElement(2, 0, buttonBand);
    // What is added to the chart later is drawn with the series.
    chart_->setCurrentLayer(seriesLayer_);
}

void ChartView::BuildMenu() {
    menu_ = new QMenu(chart_->parentWidget());
    menu_->setObjectName(QStringLiteral("ChartMenu"));
    freezeItem_ = menu_->addAction(kFreezeText);
    freezeItem_->setObjectName(QStringLiteral("FreezeItem"));
    QAction* savePictureItem = menu_->addAction(QStringLiteral("Save picture…"));
    savePictureItem->setObjectName(QStringLiteral("SavePictureItem"));
    copyDataItem_ = menu_->addAction(QStringLiteral("Copy data"));
    copyDataItem_->setObjectName(QStringLiteral("CopyDataItem"));
    connect(freezeItem_, &QAction::triggered, this, Guarded(this, &ChartView::FreezeItemClick));
    connect(savePictureItem, &QAction::triggered, this,
            Guarded(this, &ChartView::SavePictureItemClick));
    connect(copyDataItem_, &QAction::triggered, this, Guarded(this, &ChartView::CopyDataItemClick));
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        SyncGraphs();
        copyDataItem_->setEnabled(ChartHasPoints(chart_));
    });

    UseAsContextMenu(chart_, menu_);
    connect(chart_, &QCustomPlot::mouseDoubleClick, this, [this] {
        if (frozen_)
            RestoreFrozenView();
    });
}

void ChartView::PortOpened(const PortOpening& /*opening*/) {
    stream_->PortOpened();
}

void ChartView::BlockReceived(const char* bytes, size_t length) {
    stream_->Heard(bytes, length);
    const Input in = input_();
    if (stream_->Active()) {
        stream_->Take(bytes, length, in.mode, in.range, CaptionNumber(groupButton_->text()),
                      CaptionNumber(seriesButton_->text()));
        if (!frozen_) {
            dirty_ = true;
            pacer_.Request();
        }
        return;
    }
    const std::optional<AxisBounds> axis = AxisForMode(in.mode, in.range);
    if (!axis)
        return; // no plot: the chart keeps its points and its axis

    length = std::min<size_t>(length, kReadBlockSize);
    const int fed = SampleBlock(in.mode, bytes, length, CaptionNumber(groupButton_->text()),
                                CaptionNumber(seriesButton_->text()), waveData_);
    // The graphs take the samples at the next frame (SyncGraphs), or on
    // Resume when frozen: in a flood only a frame's last block is seen, and
    // handing every block's points over and fitting the axis to them cost
    // more than sampling. waveData_ keeps each series' latest samples.
    heldSeries_ = std::max(heldSeries_, fed);
    heldAxis_ = axis;
    if (!frozen_) {
        dirty_ = true;
        pacer_.Request();
    }
}

void ChartView::ShowSamples(int fedSeries, const AxisBounds& axis) {
    for (int i = 0; i < fedSeries; ++i)
        chart_->graph(i)->setData(waveData_[i].keys, waveData_[i].values, true);

    // Both bounds at once, so a range wholly above the present one is taken.
    const AxisRange shown = ShownRange(axis);
    chart_->yAxis->setRange(shown.lower, shown.upper);
    if (axis.automatic)
        chart_->yAxis->rescale();
    chart_->xAxis->rescale();
}

namespace {

// Whether the graph shows exactly these points.
template <typename Drawn> bool SameGraph(const QCPGraph* graph, const Drawn& drawn) {
    const QSharedPointer<QCPGraphDataContainer> data = graph->data();
    if (graph->visible() != drawn.visible ||
        static_cast<size_t>(data->size()) != drawn.points.size())
        return false;
    auto at = drawn.points.cbegin();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it, ++at)
        if (it->key != at->key || it->value != at->value)
            return false;
    return true;
}

} // namespace

void ChartView::DrawFrame() {
    if (!dirty_)
        return;
    // The samples received since the last frame go to the graphs at every
    // frame, even one that waits for the redraw's spacing below.
    SyncGraphs();
    // A scope reads well at 30 pictures a second, and a redraw costs about
    // 2 ms: drawing at every frame of a 60 Hz screen would double the
    // window's CPU for nothing anyone sees. On a slow machine the chart waits
    // about twelve times its last cost (about 8 % of a core at most), but
    // never longer than 50 ms, so it still moves 20 times a second.
    constexpr qint64 kFastestNs = 33'000'000;
    constexpr qint64 kSlowestNs = 50'000'000;
    const qint64 spacingNs = std::clamp<qint64>(drawNs_ * 12, kFastestNs, kSlowestNs);
    if (sinceDrawn_.isValid() && sinceDrawn_.nsecsElapsed() < spacingNs) {
        pacer_.Request(); // again at the next frame
        return;
    }
    dirty_ = false;
    // A rolling way's legend (names, series in use) lives outside the series'
    // picture, so that way is always drawn whole.
    const bool stream = stream_->Active();

    // The same points on the same axes (a device that sends the same block
    // again and again): the picture would not change.
    const Axes axes = CurrentAxes();
    const int graphs = chart_->graphCount();
    const bool sameAxes =
        drawnAxes_ && *drawnAxes_ == axes && drawnGraphs_.size() == static_cast<size_t>(graphs);
    bool samePicture = sameAxes;
    for (int i = 0; i < graphs && samePicture; ++i)
        samePicture = SameGraph(chart_->graph(i), drawnGraphs_[static_cast<size_t>(i)]);
    if (samePicture && !stream)
        return;

    sinceDrawn_.start();
    // Draws into the chart's buffers now; the widget shows them at its next
    // paint. On the same axes only the series' own picture is redrawn.
    // QCustomPlot marks the whole widget for that paint, and with it the N and
    // S buttons standing on it, whose pixels a frame never changes: it is kept
    // from marking anything, and the chart less the buttons is marked instead.
    const bool updatesOff = chart_->testAttribute(Qt::WA_UpdatesDisabled);
    chart_->setAttribute(Qt::WA_UpdatesDisabled, true);
    if (sameAxes && !stream)
        seriesLayer_->replot();
    else
        chart_->replot(QCustomPlot::rpQueuedRefresh);
    chart_->setAttribute(Qt::WA_UpdatesDisabled, updatesOff);
    if (!updatesOff)
        chart_->update(QRegion(chart_->rect()) - groupButton_->geometry() -
                       seriesButton_->geometry());
    drawNs_ = sinceDrawn_.nsecsElapsed();
    if (stream) { // up to 800 000 points: not copied for a comparison never made
        drawnAxes_.reset();
        drawnGraphs_.clear();
        return;
    }
    drawnAxes_ = axes;
    drawnGraphs_.resize(static_cast<size_t>(graphs));
    for (int i = 0; i < graphs; ++i) {
        const QCPGraph* graph = chart_->graph(i);
        DrawnGraph& drawn = drawnGraphs_[static_cast<size_t>(i)];
        drawn.visible = graph->visible();
        drawn.points.clear();
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            drawn.points.push_back({it->key, it->value});
    }
}

ChartView::Axes ChartView::CurrentAxes() const {
    const QCPRange x = chart_->xAxis->range();
    const QCPRange y = chart_->yAxis->range();
    return {x.lower, x.upper, y.lower, y.upper};
}

void ChartView::FreezeItemClick() {
    if (!frozen_) {
        frozen_ = true;
        frozenView_ = CurrentAxes();
        chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        freezeItem_->setText(kResumeText);
        return;
    }
    frozen_ = false;
    chart_->setInteractions({});
    freezeItem_->setText(kFreezeText);
    // The axes as they were, unless blocks came meanwhile: then the latest.
    RestoreFrozenView();
    SyncGraphs();
}

void ChartView::LeaveWay() {
    if (frozen_)
        FreezeItemClick();
    heldSeries_ = 0;
    heldAxis_.reset();
}

void ChartView::SyncGraphs() {
    if (frozen_)
        return;
    if (heldAxis_)
        ShowSamples(heldSeries_, *heldAxis_);
    heldSeries_ = 0;
    heldAxis_.reset();
    if (stream_->Active())
        stream_->Show();
}

void ChartView::RestoreFrozenView() {
    chart_->xAxis->setRange(frozenView_.xLower, frozenView_.xUpper);
    chart_->yAxis->setRange(frozenView_.yLower, frozenView_.yUpper);
    dirty_ = true;
    pacer_.Request();
}

void ChartView::SavePictureItemClick() {
    QWidget* window = chart_->parentWidget();
    // One dialog for the session: it keeps the folder and the size chosen.
    auto* dialog = window->findChild<QFileDialog*>(QStringLiteral("SavePictureDialog"),
                                                   Qt::FindDirectChildrenOnly);
    if (!dialog) {
        dialog = new QFileDialog(window, QStringLiteral("Save picture"), PicturesFolder());
        dialog->setObjectName(QStringLiteral("SavePictureDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilters({kChartSizeFilter, kTwiceSizeFilter});
        dialog->setDefaultSuffix(QStringLiteral("png"));
        ExplainLongNames(dialog);
        connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& path) {
            const double scale = dialog->selectedNameFilter() == kTwiceSizeFilter ? 2.0 : 1.0;
            RunGuarded([&] {
                // A name typed with a folder leaves the dialog where it was:
                // the next save starts where this one went.
                if (SavePicture(path, scale))
                    dialog->setDirectory(QFileInfo(path).absolutePath());
            });
        });
    }
    dialog->selectFile(
        QStringLiteral("chart-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    dialog->open();
}
bool ChartView::SavePicture(const QString& path, double scale) {
    SyncGraphs();
    const QImage picture = chart_->toPixmap(0, 0, scale).toImage();
    // Written beside the target and renamed at the end: a failed save leaves
    // an existing file as it was.
    QSaveFile file(path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
    if (!saved)
        notify_(NoticeTitle::Error, QStringLiteral("图片未能保存：%1（%2）")
                                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    return saved;
}

void ChartView::CopyDataItemClick() {
    SyncGraphs();
    // A rolling way's series start and stop at different samples: they are
    // copied side by side by sample, under their names.
    const QString table = stream_->Active() ? stream_->CopyText() : EachBlockTable();
    if (!table.isEmpty())
        QGuiApplication::clipboard()->setText(table);
}

QString ChartView::EachBlockTable() const {
    SeriesValues values;
    for (int i = 0; i < kSeriesCount; ++i) {
        const auto data = chart_->graph(i)->data();
        values[i].reserve(data->size());
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            values[i].push_back(it->value);
    }
    return SeriesTable(values);
}

} // namespace tarvessa
