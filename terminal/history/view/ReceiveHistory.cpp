/*
 * Records every received block in the ring and owns the history window. PortOpened only notes that
 * a mark is due and when the port opened; the next BlockReceived writes that mark first, described
 * at that moment but stamped with the opening time, and then the block with the current time.
 * After each block, the window is told only if it already exists. Show makes the window on its
 * first call and reuses it on every later call.
 */
#include "terminal/history/view/ReceiveHistory.h"

#include <QDateTime>
#include <QMenu>

namespace tarvessa {

ReceiveHistory::ReceiveHistory(std::function<QString()> describeOpening,
                               ReceiveHistoryWindow::Notify notify, QWidget* mainWindow)
    : QObject(mainWindow), describeOpening_(std::move(describeOpening)), notify_(std::move(notify)),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("History"));
}

ReceiveHistory::~ReceiveHistory() = default;

void ReceiveHistory::PortOpened(const PortOpening& opening) {
    // Only a flag and the time are kept here, so several openings with no block between them leave
    // a single mark.
    markPending_ = true;
    openedAtMs_ = opening.at.toMSecsSinceEpoch();
}

void ReceiveHistory::BlockReceived(const char* bytes, size_t length) {
    if (markPending_) {
        markPending_ = false;
        // With no describer, the mark is still written, with empty text.
        const QByteArray what = describeOpening_ ? describeOpening_().toUtf8() : QByteArray();
        buffer_.AppendOpened({what.constData(), size_t(what.size())}, openedAtMs_);
    }
    buffer_.Append(bytes, length, QDateTime::currentMSecsSinceEpoch());
    // Before the first Show there is no window to tell; once shown, it reads the buffer as it
    // stands.
    if (window_)
        window_->Changed();
}

ReceiveHistoryWindow* ReceiveHistory::Show() {
    if (!window_)
        window_ = std::make_unique<ReceiveHistoryWindow>(buffer_, notify_, mainWindow_);
    // Showing, raising and activating brings back a window that is hidden or behind others.
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_.get();
}

void ReceiveHistory::AddMenuItem(QMenu* menu) {
    QAction* item =
        menu->addAction(QStringLiteral("Receive history…"), this, &ReceiveHistory::Show);
    item->setObjectName(QStringLiteral("ReceiveHistory"));
    // Shown in the menu only; the main window's own shortcut acts.
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // With widget context, the key acts only while the menu itself has focus, so it never competes
    // with the main window's Ctrl+H.
    item->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace tarvessa
