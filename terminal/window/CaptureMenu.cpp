// Capture of received blocks to a file: the Receive area's context menu, the
// file dialog, the tooltip that says a capture runs, and the notice when it
// cannot go on. The file itself is written by CaptureWriter's thread.
#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "terminal/history/view/ReceiveHistoryWindow.h"
#include "terminal/widgets/EditMenu.h"
#include "terminal/widgets/SaveDialog.h"
#include "terminal/window/TForm1.h"

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QToolTip>

namespace tarvessa {

void TForm1::ConnectCapture() {
    ConnectHistory();
    // Made once and kept, so a screen reader finds our items at every opening.
    UseAsContextMenu(Edit5, CreateReceiveAreaMenu());
}

QMenu* TForm1::CreateReceiveAreaMenu() {
    QMenu* menu = new EditMenu(Edit5);
    menu->setObjectName(QStringLiteral("ReceiveAreaMenu"));
    menu->addSeparator();
    // One item, named at each opening by whether a capture runs.
    QAction* action = menu->addAction(QString());
    connect(action, &QAction::triggered, this,
            [this] { RunGuarded([this] { capture_ ? StopCapture() : ChooseCaptureFile(); }); });
    const auto name = [this, action] {
        action->setText(capture_ ? QStringLiteral("Stop capture")
                                 : QStringLiteral("Capture to file…"));
        action->setObjectName(capture_ ? QStringLiteral("StopCapture")
                                       : QStringLiteral("CaptureToFile"));
    };
    name();
    connect(menu, &QMenu::aboutToShow, action, name);
    AddReceiveHistoryItem(menu, History);
    return menu;
}

void TForm1::ChooseCaptureFile() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Capture to file"));
    dialog->setObjectName(QStringLiteral("CaptureFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The capture appends to a file that exists: nothing is replaced, so
    // there is nothing to confirm.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setNameFilters(CaptureFileFilters());
    ExplainLongNames(dialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& path) {
        RunGuarded([&] {
            const CaptureFormat chosen = CaptureFormatOfFilter(dialog->selectedNameFilter());
            QString reason;
            if (!StartCapture(path, CaptureFormatFor(path, chosen), reason))
                ShowNotice(NoticeTitle::Error,
                           QStringLiteral("无法捕获到文件：%1（%2）").arg(path, reason));
        });
    });
    dialog->open();
}

bool TForm1::StartCapture(const QString& path, CaptureFormat format, QString& reason) {
    StopCapture();
    // Named in full, so the tooltip and a notice say where it goes.
    const QString file = QFileInfo(path).absoluteFilePath();
    capture_ = CaptureWriter::Open(file, format, reason);
    if (!capture_)
        return false;
    connect(capture_.get(), &CaptureWriter::Progressed, this, &TForm1::ShowCaptureToolTip);
    // Queued: the writer is let go outside its own signal. A writer gone by
    // then has been dealt with (the pointer turns null, so a new writer at
    // the same address is never taken for it).
    connect(
        capture_.get(), &CaptureWriter::Failed, this,
        [this, writer = QPointer<CaptureWriter>(capture_.get())] {
            if (writer)
                CaptureFailed(writer);
        },
        Qt::QueuedConnection);
    ShowCaptureToolTip();
    return true;
}

void TForm1::StopCapture() {
    if (!capture_)
        return;
    const std::unique_ptr<CaptureWriter> writer = std::move(capture_);
    writer->Finish();
    ShowCaptureToolTip();
    if (writer->HasFailed()) // the last write or the final sync
        ShowNotice(
            NoticeTitle::Error,
            QStringLiteral("捕获已停止：%1（%2）").arg(writer->Path(), writer->FailureReason()));
}

void TForm1::CaptureFailed(const CaptureWriter* writer) {
    if (capture_.get() != writer)
        return; // already stopped; StopCapture told the user
    const std::unique_ptr<CaptureWriter> failed = std::move(capture_);
    failed->Abort();
    ShowCaptureToolTip();
    ShowNotice(NoticeTitle::Error,
               QStringLiteral("捕获已停止：%1（%2）").arg(failed->Path(), failed->FailureReason()));
}

void TForm1::CaptureBlock(const void* bytes, size_t length) {
    if (capture_)
        capture_->Append(static_cast<const char*>(bytes), length);
}

void TForm1::FlushCapture() {
    if (capture_)
        capture_->Flush();
}

// At the writer's pace (a few times a second at most), never per block.
void TForm1::ShowCaptureToolTip() {
    QString text;
    if (capture_) {
        const CaptureWriter::Progress written = capture_->Written();
        text =
            CaptureToolTip(capture_->Path(), capture_->Format(), written.fileBytes, written.bytes);
    }
    Edit5->setToolTip(text);
    // A tooltip on screen keeps its text unless it is shown again.
    if (QToolTip::isVisible() && Edit5->underMouse()) {
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), text, Edit5);
    }
}

} // namespace tarvessa
