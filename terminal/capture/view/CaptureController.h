#pragma once

// Capture of received blocks to a file, from the Receive area's context menu
// or the command line: the menu item, the file dialog, the tooltip that says a
// capture runs, and the notice when it cannot go on. The file itself is
// written by CaptureWriter's thread.

#include "terminal/capture/CaptureWriter.h"
#include "terminal/port/PortLife.h"

#include <QObject>
#include <functional>
#include <memory>

class QLineEdit;
class QMenu;

namespace tarvessa {

class CaptureController : public QObject, public PortListener {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& text)>;
    // The tooltip goes on the Receive area; notify shows a notice.
    CaptureController(QLineEdit* receiveArea, Notify notify, QObject* parent);
    ~CaptureController() override;

    // Starts capturing to a file, giving the system's reason when it cannot
    // be opened; a capture already running is finished first.
    bool Start(const QString& path, CaptureFormat format, QString& reason);
    void Stop();
    void ChooseFile(); // the file dialog; starts the capture on a choice
    const CaptureWriter* Writer() const { return capture_.get(); }

    // "Capture to file…" or "Stop capture", as the capture stands when the
    // menu opens.
    void AddMenuItem(QMenu* menu);

    // Every block goes to the file first; a closed port's blocks go to the disk.
    void BlockReceived(const char* bytes, size_t length) override;
    void PortEnded(const PortEnd& end) override;

private:
    void ShowToolTip();
    void Failed(const CaptureWriter* writer);

    QLineEdit* area_;
    Notify notify_;
    std::unique_ptr<CaptureWriter> capture_;
};

} // namespace tarvessa
