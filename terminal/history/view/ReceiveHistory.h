#pragma once

// What the main window keeps of the receive history: every block the port
// received, kept in a ring under a cap, each opening marked; and the window
// "Receive history" that shows it, made when it is first asked for.

#include "terminal/history/HistoryBuffer.h"
#include "terminal/history/view/ReceiveHistoryWindow.h"
#include "terminal/port/PortLife.h"

#include <QObject>
#include <functional>
#include <memory>

class QMenu;

namespace tarvessa {

class ReceiveHistory : public QObject, public PortListener {
    Q_OBJECT
public:
    // describeOpening names what was opened ("/dev/ttyUSB0 · 19200 8N1"),
    // asked at the first block after an opening, when the settings are
    // final; notify shows a notice.
    ReceiveHistory(std::function<QString()> describeOpening, ReceiveHistoryWindow::Notify notify,
                   QWidget* mainWindow);
    ~ReceiveHistory() override;

    // Every opening: the next block is preceded by a mark.
    void PortOpened(const PortOpening& opening) override;
    // Every block: a copy into the ring.
    void BlockReceived(const char* bytes, size_t length) override;

    // Opens (or raises) the window.
    ReceiveHistoryWindow* Show();
    ReceiveHistoryWindow* Window() const { return window_.get(); }
    HistoryBuffer& Buffer() { return buffer_; }

    // The menu item "Receive history…" (Ctrl+H, the main window's shortcut).
    void AddMenuItem(QMenu* menu);

private:
    HistoryBuffer buffer_;
    std::function<QString()> describeOpening_;
    ReceiveHistoryWindow::Notify notify_;
    QWidget* mainWindow_;
    // A child window of the main window (it closes with it), let go first.
    std::unique_ptr<ReceiveHistoryWindow> window_;
    bool markPending_ = false;
    qint64 openedAtMs_ = 0;
};

} // namespace tarvessa
