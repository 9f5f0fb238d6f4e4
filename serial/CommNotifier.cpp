#include "serial/CommNotifier.h"

#include "common/ErrorReport.h"
#include "serial/TComm.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstring>
#include <malloc.h>
#include <new>
#include <optional>
#include <unistd.h>

namespace tarvessa {

namespace {

const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::registerEventType());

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

DataBlock::DataBlock(std::unique_ptr<uint8_t[]> bytes, uint16_t count, ReceiveBudget* budget)
    : bytes_(std::move(bytes)), count_(count), budget_(budget) {
    budget_->Hold(count_);
}

DataBlock::DataBlock(DataBlock&& other) noexcept
    : bytes_(std::move(other.bytes_)), count_(other.count_), budget_(other.budget_) {}

DataBlock::~DataBlock() {
    if (bytes_)
        budget_->Release(count_);
}

CommNotifier::CommNotifier(TComm* comm) : comm_(comm) {}

CommNotifier::~CommNotifier() {
    QCoreApplication::removePostedEvents(this);
    std::lock_guard lock(mutex_);
    queue_.clear(); // blocks never delivered go now, while the budget exists
}

std::optional<CommNotifier::Notification> CommNotifier::MakeData(const uint8_t* bytes,
                                                                 size_t count) {
    std::unique_ptr<uint8_t[]> copy;
    try {
        copy = std::make_unique_for_overwrite<uint8_t[]>(count + 1);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::copy(bytes, bytes + count, copy.get());
    copy[count] = 0;
    return Notification{Kind::Data, 0, DataBlock(std::move(copy), uint16_t(count), &budget_)};
}

bool CommNotifier::PostData(const uint8_t* bytes, size_t count) {
    std::optional<Notification> n = MakeData(bytes, count);
    return n && Push(std::move(*n));
}

bool CommNotifier::QueueData(const uint8_t* bytes, size_t count) {
    std::optional<Notification> n = MakeData(bytes, count);
    return n && Push(std::move(*n), false);
}

void CommNotifier::WakeOwner() {
    {
        std::lock_guard lock(mutex_);
        if (!wakeOwed_)
            return;
        wakeOwed_ = false;
    }
    PostWake();
}

void CommNotifier::PostReceiveError(uint32_t errors) {
    Push({Kind::Error, errors, {}});
}

void CommNotifier::PostModemState(uint32_t bits) {
    Push({Kind::Modem, bits, {}});
}

void CommNotifier::PostModemLines(uint32_t inputs) {
    Push({Kind::Lines, inputs, {}});
}

void CommNotifier::PostHangup(int err) {
    Push({Kind::Hangup, static_cast<uint32_t>(err), {}});
}

void CommNotifier::PostAllSent() {
    Push({Kind::AllSent, 0, {}});
}

bool CommNotifier::Push(Notification n, bool wakeNow) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        try {
            queue_.push_back(std::move(n));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Only the notification that ends an empty queue wakes the owner; the
        // turn that runs then takes whatever has come meanwhile. A wake the
        // reader still owes is posted now by anyone who cannot wait for it.
        if (!wakePosted_) {
            wakePosted_ = true;
            wake = wakeNow;
            wakeOwed_ = !wakeNow;
        } else if (wakeNow && wakeOwed_) {
            wakeOwed_ = false;
            wake = true;
        }
    }
    if (wake)
        PostWake();
    return true;
}

void CommNotifier::PostWake() {
    // Qt's posted-event queue is guarded by a lock the thread sanitizer cannot
    // see; this release/acquire pair makes the hand-over of the event visible.
    auto wake = std::make_unique<QEvent>(kWake);
    posted_.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, wake.release());
}

bool CommNotifier::event(QEvent* e) {
    (void)posted_.load(std::memory_order_acquire); // before the event is read
    if (e->type() != kWake)
        return QObject::event(e);
    // No other wake is posted while this turn runs (wakePosted_ stays set), so
    // a handler that runs a nested event loop (a modal box) is never entered
    // again with the rest of the turn: what comes meanwhile waits, in order.
    const auto turnEnd = std::chrono::steady_clock::now() + kTurn;
    for (;;) {
        std::optional<Notification> n;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                wakePosted_ = false;
                return true;
            }
            n.emplace(std::move(queue_.front()));
            queue_.pop_front();
        }
        Raise(*n);
        n.reset(); // the block goes here, whether the handler returned or threw
        if (std::chrono::steady_clock::now() >= turnEnd) {
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    wakePosted_ = false;
                    return true;
                }
            }
            PostWake(); // the rest after the input and paint events waiting now
            return true;
        }
    }
}

void CommNotifier::Raise(const Notification& n) {
    TComm* comm = comm_;
    switch (n.kind) {
    case Kind::Data:
        RunGuarded([&] {
            // A copy: the handler may reassign the event while it runs.
            if (TReceiveDataEvent handler = comm->OnReceiveData)
                handler(comm, n.block.Data(), n.block.Size());
        });
        break;
    case Kind::Error:
        RunGuarded([&] {
            if (TReceiveErrorEvent handler = comm->OnReceiveError)
                handler(comm, n.value);
        });
        break;
    case Kind::Modem:
        RunGuarded([&] {
            if (TModemStateChangeEvent handler = comm->OnModemStateChange)
                handler(comm, n.value);
        });
        break;
    case Kind::Lines:
        RunGuarded([&] {
            if (TModemLinesEvent handler = comm->OnModemLinesChange)
                handler(comm, n.value);
        });
        break;
    case Kind::Hangup: {
        const int err = static_cast<int>(n.value);
        lastHangupReason_ = err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
        RunGuarded([&] {
            if (TNotifyEvent handler = comm->OnRequestHangup)
                handler(comm);
        });
        break;
    }
    case Kind::AllSent:
        RunGuarded([&] {
            if (TSendDataEmptyEvent handler = comm->OnSendDataEmpty)
                handler(comm);
        });
        break;
    }
}

} // namespace tarvessa
