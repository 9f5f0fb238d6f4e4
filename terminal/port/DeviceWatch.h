#pragma once

#include "serial/PortNames.h"
#include "serial/UniqueFd.h"
#include "terminal/port/DeviceIdentity.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace tarvessa {

// Waits, without polling, for a device to come back at its path. inotify
// watches the deepest directory on the way to the device that exists (so a
// /dev/serial/by-id that vanished with its last device is followed back);
// DeviceBack is emitted whenever the same device is present after a change
// there. The owner tries to open it and calls RetryLater when that fails.
class DeviceWatch : public QObject {
    Q_OBJECT
public:
    DeviceWatch(DeviceIdentity device, PortEnvironment env, QObject* parent = nullptr);
    ~DeviceWatch() override;

    const DeviceIdentity& Device() const { return device_; }

    // The open failed (a new node may not have its permissions yet, or
    // another program probes it): look again after a short pause, a few times
    // with growing pauses; any change at the path starts the series anew.
    void RetryLater();

    // No more signals; the owner may then delete the watch.
    void Stop();

signals:
    void DeviceBack();

private:
    void Arm();
    void ReadEvents();
    void Check();

    DeviceIdentity device_;
    PortEnvironment env_;
    UniqueFd inotify_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int watch_ = -1;
    QString watchedDir_;  // the directory watched now
    QString awaitedName_; // the entry in it that leads to the device
    QTimer retry_;
    size_t retries_ = 0;
    QTimer fallback_; // only where no directory can be watched
    bool stopped_ = false;
};

} // namespace tarvessa
