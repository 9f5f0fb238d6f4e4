#pragma once

#include "serial/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace tarvessa {

class SerialDevice;
class CommNotifier;

constexpr size_t kReadBlockSize = 2048;

// The owner's road to the writer: the bytes of every accepted WriteBytes, in
// order, with an eventfd that wakes the writer's poll. Where one call's bytes
// end and the next begin does not matter on the line, so they are kept as one
// stream in fixed chunks: a queued byte costs about a byte, a call nothing
// more, and the chunks are freed as the writer gets through them.
class WriteQueue {
public:
    WriteQueue(); // throws std::system_error when the eventfd cannot be made
    ~WriteQueue();

    // Owner's thread. False when the writer has ended or memory ran out.
    bool Push(const void* data, uint16_t length);

    // Writer thread: the oldest bytes not yet written, as one run of
    // contiguous bytes (empty when there are none); they stay valid until
    // Consume. Consume(n): the first n of them have gone out.
    std::span<const uint8_t> Front();
    void Consume(size_t n);
    void DrainWake();
    void Close(); // the writer has ended: queued bytes go, further pushes are refused
    int WakeFd() const { return wake_.get(); }

    size_t Size(); // bytes queued
    static constexpr size_t kChunkSize = 16 * 1024;

private:
    using Chunk = std::unique_ptr<uint8_t[]>;
    std::mutex mutex_; // the owner pushes while the writer takes
    std::deque<Chunk> chunks_;
    size_t head_ = 0; // first unwritten byte in chunks_.front()
    size_t tail_ = 0; // bytes filled in chunks_.back()
    size_t size_ = 0;
    size_t peakSinceTrim_ = 0;
    Chunk spare_; // one emptied chunk kept, so short sends do not allocate each time
    bool closed_ = false;
    UniqueFd wake_;
};

// What the reader and writer of one open port share. Set up by OpenPort
// before the threads start; read-only for them except the two flags.
struct PortSession {
    SerialDevice* device = nullptr;
    int shutdownFd = -1; // eventfd, written once by the owner, never reset
    int roomFd = -1;     // eventfd: the owner has released received blocks below the cap
    CommNotifier* notifier = nullptr;
    WriteQueue* queue = nullptr;
    // Both threads can find the device gone; only the first asks for hang-up.
    std::atomic<bool> vanishReported{false};
    // Set by the owner with shutdownFd: the writer tests it between writes
    // without a system call (a device that never fills up never makes it poll).
    std::atomic<bool> stopping{false};
};

void RunReader(PortSession& session);
void RunWriter(PortSession& session);

// A thread that waits at a gate until Start, so that a failure later in
// OpenPort can let it end without ever entering its loop. Linux threads run
// at the normal priority: raising it needs privileges the program should not
// ask for, and poll-driven threads do not need it.
class CommThread {
public:
    // `name` shows in top and the debugger (at most 15 characters).
    CommThread(const char* name, std::function<void()> body); // throws std::system_error
    ~CommThread();
    CommThread(const CommThread&) = delete;
    CommThread& operator=(const CommThread&) = delete;

    void Start();
    // Ends a thread that never started; waits up to `patience` for a running
    // one, then without a limit. False when the patience ran out.
    bool Finish(std::chrono::milliseconds patience);

private:
    enum class Gate { Waiting, Go, Abort };
    std::mutex mutex_; // guards gate_ between the owner and the new thread
    std::condition_variable cv_;
    Gate gate_ = Gate::Waiting;
    std::promise<void> done_;
    std::future<void> doneFuture_;
    std::thread thread_;
};

} // namespace tarvessa
