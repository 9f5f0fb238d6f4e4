// The chart's context menu: freeze it to read it (the wheel zooms, a drag
// pans, a double click gives its axes back), save it as a PNG, copy its
// points for a spreadsheet.
#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "terminal/chart/ChartTable.h"
#include "terminal/widgets/SaveDialog.h"
#include "terminal/window/TForm1.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>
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

} // namespace

void TForm1::BuildChartMenu() {
    ChartMenu = new QMenu(this);
    ChartMenu->setObjectName(QStringLiteral("ChartMenu"));
    FreezeItem = ChartMenu->addAction(kFreezeText);
    SavePictureItem = ChartMenu->addAction(QStringLiteral("Save picture…"));
    CopyDataItem = ChartMenu->addAction(QStringLiteral("Copy data"));
    connect(FreezeItem, &QAction::triggered, this, Guarded(this, &TForm1::FreezeItemClick));
    connect(SavePictureItem, &QAction::triggered, this,
            Guarded(this, &TForm1::SavePictureItemClick));
    connect(CopyDataItem, &QAction::triggered, this, Guarded(this, &TForm1::CopyDataItemClick));
    connect(ChartMenu, &QMenu::aboutToShow, this,
            [this] { CopyDataItem->setEnabled(ChartHasPoints(Chart1)); });

    Chart1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ChartMenu->popup(Chart1->mapToGlobal(at)); });
    connect(Chart1, &QCustomPlot::mouseDoubleClick, this, [this] {
        if (chartFrozen_)
            RestoreFrozenView();
    });
}

void TForm1::FreezeItemClick() {
    if (!chartFrozen_) {
        chartFrozen_ = true;
        const QCPRange x = Chart1->xAxis->range();
        const QCPRange y = Chart1->yAxis->range();
        frozenView_ = {x.lower, x.upper, y.lower, y.upper};
        Chart1->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        FreezeItem->setText(kResumeText);
        return;
    }
    chartFrozen_ = false;
    Chart1->setInteractions({});
    FreezeItem->setText(kFreezeText);
    // The axes as they were, unless blocks came meanwhile: then the latest.
    RestoreFrozenView();
    if (heldAxis_)
        ShowSamples(heldSeries_, *heldAxis_);
    heldSeries_ = 0;
    heldAxis_.reset();
}

void TForm1::RestoreFrozenView() {
    Chart1->xAxis->setRange(frozenView_.xLower, frozenView_.xUpper);
    Chart1->yAxis->setRange(frozenView_.yLower, frozenView_.yUpper);
    chartDirty_ = true;
    Pacer.Request();
}

void TForm1::SavePictureItemClick() {
    // One dialog for the session: it keeps the folder and the size chosen.
    auto* dialog =
        findChild<QFileDialog*>(QStringLiteral("SavePictureDialog"), Qt::FindDirectChildrenOnly);
    if (!dialog) {
        dialog = new QFileDialog(this, QStringLiteral("Save picture"), PicturesFolder());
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
                if (SaveChartPicture(path, scale))
                    dialog->setDirectory(QFileInfo(path).absolutePath());
            });
        });
    }
    dialog->selectFile(
        QStringLiteral("chart-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    dialog->open();
}

bool TForm1::SaveChartPicture(const QString& path, double scale) {
    const QImage picture = Chart1->toPixmap(0, 0, scale).toImage();
    // Written beside the target and renamed at the end: a failed save leaves
    // an existing file as it was.
    QSaveFile file(path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
    if (!saved)
        ShowNotice(NoticeTitle::Error,
                   QStringLiteral("图片未能保存：%1（%2）")
                       .arg(QDir::toNativeSeparators(path), file.errorString()));
    return saved;
}

void TForm1::CopyDataItemClick() {
    SeriesValues values;
    for (int i = 0; i < kSeriesCount; ++i) {
        const auto data = Chart1->graph(i)->data();
        values[i].reserve(data->size());
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            values[i].push_back(it->value);
    }
    const QString table = SeriesTable(values);
    if (!table.isEmpty())
        QGuiApplication::clipboard()->setText(table);
}

} // namespace tarvessa
