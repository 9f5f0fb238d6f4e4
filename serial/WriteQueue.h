#pragma once

#include "serial/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

namespace tarvessa {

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

} // namespace tarvessa
