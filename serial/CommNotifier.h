#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tarvessa {

class TComm;

// Counts of received blocks posted but not yet released.
struct ReceiveQueueStats {
    uint64_t pendingBlocks = 0;
    uint64_t pendingBytes = 0;
    uint64_t peakBlocks = 0;
    uint64_t peakBytes = 0;
};

// The bytes held for received blocks that the owner has not released yet,
// under a fixed cap. At the cap the reader takes no more bytes: the kernel's
// buffer and the line's flow control hold them until the owner catches up.
// Any thread.
class ReceiveBudget {
public:
    static constexpr size_t kCap = size_t(1) << 20;

    void Hold(size_t bytes);    // a block was made
    void Release(size_t bytes); // a block was released; a waiting reader is woken once it fits
    // True when `bytes` more fit under the cap. Otherwise false, and the
    // eventfd `wakeFd` is signalled once they fit.
    bool RoomFor(size_t bytes, int wakeFd);
    void ForgetWaiter(); // the waiting reader ends; its descriptor goes away

    ReceiveQueueStats Stats() const;
    void ResetPeak();

private:
    mutable std::mutex mutex_;
    ReceiveQueueStats stats_;
    uint64_t peakSinceTrim_ = 0;
    int waiterFd_ = -1;
    size_t waiterNeeds_ = 0;
};

// One received block: count bytes and a trailing 0, counted against the
// budget while it lives; released when the handler is done, or with the
// queue when it is never delivered.
class DataBlock {
public:
    DataBlock() = default;
    DataBlock(std::unique_ptr<uint8_t[]> bytes, uint16_t count, ReceiveBudget* budget);
    DataBlock(DataBlock&& other) noexcept;
    DataBlock& operator=(DataBlock&&) = delete;
    ~DataBlock();

    const uint8_t* Data() const { return bytes_.get(); }
    uint16_t Size() const { return count_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    uint16_t count_ = 0;
    ReceiveBudget* budget_ = nullptr;
};

// The component's notification queue: lives on the owner's thread for the
// component's whole life. The reader and writer append to it from their
// threads (never blocking, keeping order); the owner is woken once when it
// goes from empty to non-empty and raises the component's events for what
// waits, one event per notification in order, for one turn of at most kTurn
// before it lets the event loop deliver input and paint events again.
class CommNotifier : public QObject {
public:
    static constexpr std::chrono::milliseconds kTurn{4};

    explicit CommNotifier(TComm* comm);
    ~CommNotifier() override;

    // Any thread. PostData copies count bytes into a fresh block with a
    // trailing 0; false when memory ran out (then nothing was queued).
    bool PostData(const uint8_t* bytes, size_t count);
    // Reader thread: as PostData, but the owner is not woken yet. While the
    // reader finds more bytes waiting it goes on reading; it calls WakeOwner
    // before it waits (and after a few blocks), so one wake serves a batch.
    bool QueueData(const uint8_t* bytes, size_t count);
    void WakeOwner();
    void PostReceiveError(uint32_t errors);
    void PostModemState(uint32_t bits);
    void PostModemLines(uint32_t inputs);
    void PostHangup(int err); // err: the errno that ended the thread, 0 if none
    void PostAllSent();

    ReceiveBudget& Budget() { return budget_; }
    // Owner's thread: the system's reason of the last hang-up request raised,
    // empty when it had none.
    QString LastHangupReason() const { return lastHangupReason_; }

protected:
    bool event(QEvent* e) override;

private:
    enum class Kind { Data, Error, Modem, Lines, Hangup, AllSent };
    struct Notification {
        Kind kind;
        uint32_t value = 0;
        DataBlock block;
    };
    bool Push(Notification n, bool wakeNow = true);
    std::optional<Notification> MakeData(const uint8_t* bytes, size_t count);
    void PostWake();
    void Raise(const Notification& n);

    TComm* comm_;
    QString lastHangupReason_; // owner's thread only
    std::atomic<uint64_t> posted_{0};
    ReceiveBudget budget_; // outlives the blocks in the queue

    std::mutex mutex_; // the port's threads append while the owner takes
    std::deque<Notification> queue_;
    bool wakePosted_ = false; // a wake event is on its way or a turn is running
    bool wakeOwed_ = false;   // the reader has queued blocks and will post the wake
};

} // namespace tarvessa
