#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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

// The component's notification queue: lives on the owner's thread for the
// component's whole life. The reader and writer post to it from their threads
// (posting never blocks and keeps order); its event() raises the component's
// events on the owner's thread.
class CommNotifier : public QObject {
public:
    explicit CommNotifier(TComm* comm);
    ~CommNotifier() override;

    // Any thread. PostData copies count bytes into a fresh block with a
    // trailing 0; false when the block cannot be allocated.
    bool PostData(const uint8_t* bytes, size_t count);
    void PostReceiveError(uint32_t errors);
    void PostModemState(uint32_t bits);
    void PostHangup(int err); // err: the errno that ended the thread, 0 if none
    void PostAllSent();

    ReceiveBudget& Budget() { return budget_; }
    // Owner's thread: the system's reason of the last hang-up request raised,
    // empty when it had none.
    QString LastHangupReason() const { return lastHangupReason_; }

protected:
    bool event(QEvent* e) override;

private:
    void Post(std::unique_ptr<QEvent> event);

    TComm* comm_;
    QString lastHangupReason_; // owner's thread only
    std::atomic<uint64_t> posted_{0};
    ReceiveBudget budget_; // shared with the blocks in flight
};

} // namespace tarvessa
