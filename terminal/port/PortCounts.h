#pragma once

#include "terminal/port/PortLife.h"

#include <QDateTime>
#include <cstdint>

namespace tarvessa {

// Close COM's figures: since when the port is open, and the bytes each way.
// Every opening starts them anew.
class PortCounts : public PortListener {
public:
    void PortOpened(const PortOpening& opening) override {
        openedAt_ = opening.at;
        received_ = 0;
        sent_ = 0;
    }
    void BlockReceived(const char*, size_t length) override { received_ += length; }
    // The component took these bytes to send.
    void Sent(uint64_t length) { sent_ += length; }

    QDateTime OpenedAt() const { return openedAt_; }
    uint64_t Received() const { return received_; }
    uint64_t SentBytes() const { return sent_; }

private:
    QDateTime openedAt_;
    uint64_t received_ = 0;
    uint64_t sent_ = 0;
};

} // namespace tarvessa
