#include "serial/CommNotifier.h"

#include "common/ErrorReport.h"
#include "serial/TComm.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstring>
#include <malloc.h>
#include <new>
#include <unistd.h>

namespace tarvessa {

namespace {

const QEvent::Type kData = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kError = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kHangup = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kModem = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kAllSent = static_cast<QEvent::Type>(QEvent::registerEventType());

// One received block: count bytes and a trailing 0. Owned by the event that
// carries it; released when the handler is done, or with the event when it
// is never delivered.
class DataBlock {
public:
    DataBlock(std::unique_ptr<uint8_t[]> bytes, uint16_t count, ReceiveBudget* budget)
        : bytes_(std::move(bytes)), count_(count), budget_(budget) {
        budget_->Hold(count_);
    }
    DataBlock(DataBlock&& other) noexcept
        : bytes_(std::move(other.bytes_)), count_(other.count_), budget_(other.budget_) {}
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;
    DataBlock& operator=(DataBlock&&) = delete;
    ~DataBlock() {
        if (bytes_)
            budget_->Release(count_);
    }

    const uint8_t* data() const { return bytes_.get(); }
    uint16_t size() const { return count_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    uint16_t count_;
    ReceiveBudget* budget_;
};

struct DataEvent : QEvent {
    explicit DataEvent(DataBlock b) : QEvent(kData), block(std::move(b)) {}
    DataBlock block;
};

struct ValueEvent : QEvent {
    ValueEvent(QEvent::Type type, uint32_t v) : QEvent(type), value(v) {}
    uint32_t value;
};

// After a backlog the freed blocks lie between live allocations; give their
// pages back to the system once the queue is empty again.
constexpr uint64_t kTrimAfter = 256 * 1024;

} // namespace

void ReceiveBudget::Hold(size_t bytes) {
    std::lock_guard lock(mutex_);
    ++stats_.pendingBlocks;
    stats_.pendingBytes += bytes;
    stats_.peakBlocks = std::max(stats_.peakBlocks, stats_.pendingBlocks);
    stats_.peakBytes = std::max(stats_.peakBytes, stats_.pendingBytes);
    peakSinceTrim_ = std::max(peakSinceTrim_, stats_.pendingBytes);
}

void ReceiveBudget::Release(size_t bytes) {
    bool trim = false;
    {
        std::lock_guard lock(mutex_);
        --stats_.pendingBlocks;
        stats_.pendingBytes -= bytes;
        if (waiterFd_ >= 0 && stats_.pendingBytes + waiterNeeds_ <= kCap) {
            const uint64_t one = 1;
            (void)!::write(waiterFd_, &one, sizeof one);
            waiterFd_ = -1;
        }
        if (stats_.pendingBytes == 0 && peakSinceTrim_ >= kTrimAfter) {
            peakSinceTrim_ = 0;
            trim = true;
        }
    }
    if (trim)
        ::malloc_trim(0);
}

bool ReceiveBudget::RoomFor(size_t bytes, int wakeFd) {
    std::lock_guard lock(mutex_);
    if (stats_.pendingBytes + bytes <= kCap) {
        waiterFd_ = -1;
        return true;
    }
    waiterFd_ = wakeFd;
    waiterNeeds_ = bytes;
    return false;
}

void ReceiveBudget::ForgetWaiter() {
    std::lock_guard lock(mutex_);
    waiterFd_ = -1;
}

ReceiveQueueStats ReceiveBudget::Stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void ReceiveBudget::ResetPeak() {
    std::lock_guard lock(mutex_);
    stats_.peakBlocks = stats_.pendingBlocks;
    stats_.peakBytes = stats_.pendingBytes;
}

CommNotifier::CommNotifier(TComm* comm) : comm_(comm) {}

CommNotifier::~CommNotifier() {
    // Blocks never delivered go now, while the counters they update exist.
    QCoreApplication::removePostedEvents(this);
}

bool CommNotifier::PostData(const uint8_t* bytes, size_t count) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[count + 1]());
    if (!copy)
        return false;
    std::copy(bytes, bytes + count, copy.get());
    auto event = std::make_unique<DataEvent>(DataBlock(std::move(copy), uint16_t(count), &budget_));
    Post(std::move(event));
    return true;
}

void CommNotifier::PostReceiveError(uint32_t errors) {
    Post(std::make_unique<ValueEvent>(kError, errors));
}

void CommNotifier::PostModemState(uint32_t bits) {
    Post(std::make_unique<ValueEvent>(kModem, bits));
}

void CommNotifier::PostHangup(int err) {
    Post(std::make_unique<ValueEvent>(kHangup, static_cast<uint32_t>(err)));
}

void CommNotifier::PostAllSent() {
    Post(std::make_unique<ValueEvent>(kAllSent, 0));
}

void CommNotifier::Post(std::unique_ptr<QEvent> event) {
    // Qt's posted-event queue is guarded by a lock the thread sanitizer cannot
    // see; this release/acquire pair makes the hand-over of the event visible.
    posted_.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event.release());
}

bool CommNotifier::event(QEvent* e) {
    (void)posted_.load(std::memory_order_acquire);
    TComm* comm = comm_;
    const QEvent::Type type = e->type();
    if (type == kData) {
        auto* data = static_cast<DataEvent*>(e);
        // The block leaves the event here and is released when this lambda
        // ends, returning or throwing; only then is an error reported.
        RunGuarded([&] {
            DataBlock block = std::move(data->block);
            // A copy: the handler may reassign the event while it runs.
            if (TReceiveDataEvent handler = comm->OnReceiveData)
                handler(comm, block.data(), block.size());
        });
        return true;
    }
    if (type == kError) {
        const uint32_t value = static_cast<ValueEvent*>(e)->value;
        RunGuarded([&] {
            if (TReceiveErrorEvent handler = comm->OnReceiveError)
                handler(comm, value);
        });
        return true;
    }
    if (type == kModem) {
        const uint32_t value = static_cast<ValueEvent*>(e)->value;
        RunGuarded([&] {
            if (TModemStateChangeEvent handler = comm->OnModemStateChange)
                handler(comm, value);
        });
        return true;
    }
    if (type == kHangup) {
        const int err = static_cast<int>(static_cast<ValueEvent*>(e)->value);
        lastHangupReason_ = err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
        RunGuarded([&] {
            if (TNotifyEvent handler = comm->OnRequestHangup)
                handler(comm);
        });
        return true;
    }
    if (type == kAllSent) {
        RunGuarded([&] {
            if (TSendDataEmptyEvent handler = comm->OnSendDataEmpty)
                handler(comm);
        });
        return true;
    }
    return QObject::event(e);
}

} // namespace tarvessa
