#include "terminal/capture/view/CaptureController.h"

#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "terminal/widgets/SaveDialog.h"

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolTip>

namespace tarvessa {

CaptureController::CaptureController(QLineEdit* receiveArea, Notify notify, QObject* parent)
    : QObject(parent), area_(receiveArea), notify_(std::move(notify)) {
    setObjectName(QStringLiteral("Capture"));
}

CaptureController::~CaptureController() = default;

void CaptureController::AddMenuItem(QMenu* menu) {
    // One item, named at each opening by whether a capture runs: the menu is
    // made once, so a screen reader finds the same item every time.
    QAction* action = menu->addAction(QString());
    connect(action, &QAction::triggered, this,
            [this] { RunGuarded([this] { capture_ ? Stop() : ChooseFile(); }); });
    const auto name = [this, action] {
        action->setText(capture_ ? QStringLiteral("Stop capture")
                                 : QStringLiteral("Capture to file…"));
        action->setObjectName(capture_ ? QStringLiteral("StopCapture")
                                       : QStringLiteral("CaptureToFile"));
    };
    name();
    connect(menu, &QMenu::aboutToShow, action, name);
}

void CaptureController::ChooseFile() {
    auto* dialog = new QFileDialog(area_->window(), QStringLiteral("Capture to file"));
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
            if (!Start(path, CaptureFormatFor(path, chosen), reason))
                notify_(NoticeTitle::Error,
                        QStringLiteral("无法捕获到文件：%1（%2）").arg(path, reason));
        });
    });
    dialog->open();
}

bool CaptureController::Start(const QString& path, CaptureFormat format, QString& reason) {
    Stop();
    // Named in full, so the tooltip and a notice say where it goes.
    const QString file = QFileInfo(path).absoluteFilePath();
    capture_ = CaptureWriter::Open(file, format, reason);
    if (!capture_)
        return false;
    connect(capture_.get(), &CaptureWriter::Progressed, this, &CaptureController::ShowToolTip);
    // Queued: the writer is let go outside its own signal. A writer gone by
    // then has been dealt with (the pointer turns null, so a new writer at
    // the same address is never taken for it).
    connect(
        capture_.get(), &CaptureWriter::Failed, this,
        [this, writer = QPointer<CaptureWriter>(capture_.get())] {
            if (writer)
                Failed(writer);
        },
        Qt::QueuedConnection);
    ShowToolTip();
    return true;
}
void CaptureController::Stop() {
    if (!capture_)
        return;
    const std::unique_ptr<CaptureWriter> writer = std::move(capture_);
    writer->Finish();
    ShowToolTip();
    if (writer->HasFailed()) // the last write or the final sync
        notify_(
            NoticeTitle::Error,
            QStringLiteral("捕获已停止：%1（%2）").arg(writer->Path(), writer->FailureReason()));
}

void CaptureController::Failed(const CaptureWriter* writer) {
    if (capture_.get() != writer)
        return; // already stopped; Stop told the user
    const std::unique_ptr<CaptureWriter> failed = std::move(capture_);
    failed->Abort();
    ShowToolTip();
    notify_(NoticeTitle::Error,
            QStringLiteral("捕获已停止：%1（%2）").arg(failed->Path(), failed->FailureReason()));
}

void CaptureController::BlockReceived(const char* bytes, size_t length) {
    if (capture_)
        capture_->Append(bytes, length);
}

void CaptureController::PortEnded(const PortEnd& end) {
    // Closed or lost: what came so far goes to the disk. A reopening for a
    // changed setting goes on at once.
    if (capture_ && end.cause != PortEndCause::Reopening)
        capture_->Flush();
}

// At the writer's pace (a few times a second at most), never per block.
void CaptureController::ShowToolTip() {
    QString text;
    if (capture_) {
        const CaptureWriter::Progress written = capture_->Written();
        text =
            CaptureToolTip(capture_->Path(), capture_->Format(), written.fileBytes, written.bytes);
    }
    area_->setToolTip(text);
    // A tooltip on screen keeps its text unless it is shown again.
    if (QToolTip::isVisible() && area_->underMouse()) {
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), text, area_);
    }
}

} // namespace tarvessa
