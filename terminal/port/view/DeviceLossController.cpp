/*
 * Waits for a lost port's device to return and then reopens it. WaitFor replaces any earlier wait
 * with a new DeviceWatch that this object owns. Each DeviceBack calls the reopen callback, and an
 * ECommsError from that callback asks the watch to try again later. EndWait stops and discards the
 * watch and disables Close COM, which WaitFor enables so the user can end the wait.
 */
#include "terminal/port/view/DeviceLossController.h"

#include "common/ErrorReport.h"
#include "serial/CommsError.h"
#include "terminal/port/DeviceWatch.h"

#include <QPushButton>

namespace tarvessa {

DeviceLossController::DeviceLossController(QPushButton* closeButton, Reopen reopen, QObject* parent)
    : QObject(parent), closeButton_(closeButton), reopen_(std::move(reopen)) {
    setObjectName(QStringLiteral("DeviceLoss"));
}

void DeviceLossController::WaitFor(const DeviceIdentity& device, const QString& mode) {
    // Ending any earlier wait first keeps at most one watch alive.
    EndWait();
    // With an empty path there is nothing to watch, but the earlier wait has still been ended.
    if (device.path.isEmpty())
        return;
    lostMode_ = mode;
    watch_ = new DeviceWatch(device, PortEnvironment::FromSystem(), this);
    connect(watch_, &DeviceWatch::DeviceBack, this,
            Guarded(this, &DeviceLossController::DeviceBack));
    closeButton_->setEnabled(true); // Close COM ends the wait
}

void DeviceLossController::DeviceBack() {
    // A DeviceBack that arrives after EndWait finds no watch and does nothing.
    if (!watch_)
        return;
    try {
        reopen_(watch_->Device().path, lostMode_);
    } catch (const ECommsError&) {
        // The reopen callback may itself have ended the wait, so the watch is checked again before
        // use.
        if (watch_)
            watch_->RetryLater(); // e.g. udev has not given the node its mode yet
    }
}

void DeviceLossController::EndWait() {
    if (!watch_)
        return;
    watch_->Stop();
    // deleteLater rather than delete, since EndWait may run while the watch's own DeviceBack is
    // still being delivered.
    watch_->deleteLater();
    watch_ = nullptr;
    closeButton_->setEnabled(false);
}

// Empty while no wait is running.
QString DeviceLossController::WaitingPath() const {
    return watch_ ? watch_->Device().path : QString();
}

} // namespace tarvessa
