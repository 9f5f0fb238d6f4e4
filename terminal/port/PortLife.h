#pragma once

#include "terminal/port/DeviceIdentity.h"

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <vector>

namespace tarvessa {

// The facts of an opening: the device opened, and when. The line settings
// are the component's own (a typed rate is applied right after the opening).
struct PortOpening {
    DeviceIdentity device;
    QDateTime at;
};

// Why the port ends: closed by the user ("Close COM", Exit), lost (the device
// went away; the component's reason), or closed to be opened again at once
// with a changed setting.
enum class PortEndCause { ClosedByUser, Lost, Reopening };

struct PortEnd {
    PortEndCause cause = PortEndCause::ClosedByUser;
    QString reason; // for Lost: what the component said, if anything
};

// What a feature hears of the port's life, in this order: an opening, every
// received block, then the end. Ending comes while the port is still open
// (what is being sent stops), Ended once it is closed (what came so far is
// all there is). Every call is on the window's thread.
class PortListener {
public:
    virtual ~PortListener() = default;
    virtual void PortOpened(const PortOpening& opening) { (void)opening; }
    virtual void BlockReceived(const char* bytes, size_t length) {
        (void)bytes;
        (void)length;
    }
    virtual void PortEnding(const PortEnd& end) { (void)end; }
    virtual void PortEnded(const PortEnd& end) { (void)end; }
};

// The one place the port's life is announced: the window opens and closes
// the port and hands every block here; the features subscribe, in the order
// they are to hear it (a block reaches the capture before anything shows it).
class PortLife {
public:
    // The listener is not owned and must outlive this object, or leave first.
    void Subscribe(PortListener* listener);
    void Unsubscribe(PortListener* listener);

    void Opened(const PortOpening& opening) const;
    void Received(const char* bytes, size_t length) const;
    void Ending(const PortEnd& end) const;
    void Ended(const PortEnd& end) const;

private:
    std::vector<PortListener*> listeners_;
};

} // namespace tarvessa
