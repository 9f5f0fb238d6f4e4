#pragma once

// The device goes away while the port is open (adapter unplugged, the other
// side of a pseudo-terminal gone): once the window has closed the port and
// said so, this waits for the same device to come back and has it opened
// again, in the mode the port had.

#include "terminal/port/DeviceIdentity.h"

#include <QObject>
#include <QString>
#include <functional>

class QPushButton;

namespace tarvessa {

class DeviceWatch;

class DeviceLossController : public QObject {
    Q_OBJECT
public:
    // reopen opens the device that came back (its path, the mode caption the
    // port had) as Open COM would, without its beep and refusals; it raises
    // ECommsError while the device cannot be opened yet, and is asked again
    // at the device's next change. Close COM is enabled while waiting: it
    // ends the wait.
    using Reopen = std::function<void(const QString& path, const QString& mode)>;
    DeviceLossController(QPushButton* closeButton, Reopen reopen, QObject* parent);

    // Waits for the device; nothing when it has no path to wait at.
    void WaitFor(const DeviceIdentity& device, const QString& mode);
    // Back to the plain closed row, whoever ends the wait.
    void EndWait();
    bool Waiting() const { return watch_ != nullptr; }
    // The device waited for; empty when not waiting.
    QString WaitingPath() const;

private:
    void DeviceBack();

    QPushButton* closeButton_;
    Reopen reopen_;
    DeviceWatch* watch_ = nullptr; // a child; set while waiting
    QString lostMode_;             // the mode caption the port had when it went
};

} // namespace tarvessa
