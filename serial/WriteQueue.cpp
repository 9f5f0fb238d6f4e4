#include "serial/WriteQueue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace tarvessa {

WriteQueue::WriteQueue() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WriteQueue::~WriteQueue() = default;

bool WriteQueue::Push(const void* data, uint16_t length) {
    auto* bytes = static_cast<const uint8_t*>(data);
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        wasEmpty = size_ == 0;
        // Make room first, so that a failure leaves the queue as it was.
        const size_t roomInTail = chunks_.empty() ? 0 : kChunkSize - tail_;
        const size_t oldChunks = chunks_.size();
        const size_t oldTail = tail_;
        try {
            for (size_t room = roomInTail; room < length; room += kChunkSize) {
                Chunk chunk = spare_ ? std::move(spare_)
                                     : std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
                chunks_.push_back(std::move(chunk));
            }
        } catch (const std::bad_alloc&) {
            while (chunks_.size() > oldChunks)
                chunks_.pop_back();
            tail_ = oldTail;
            return false;
        }
        if (oldChunks == 0)
            head_ = tail_ = 0;
        // Fill the tail chunk, then the new ones.
        size_t chunk = oldChunks == 0 ? 0 : oldChunks - 1;
        size_t at = oldChunks == 0 ? 0 : tail_;
        for (size_t left = length; left > 0;) {
            if (at == kChunkSize) {
                ++chunk;
                at = 0;
            }
            const size_t n = std::min(left, kChunkSize - at);
            std::memcpy(chunks_[chunk].get() + at, bytes, n);
            bytes += n;
            left -= n;
            at += n;
        }
        tail_ = at;
        size_ += length;
        peakSinceTrim_ = std::max(peakSinceTrim_, size_);
    }
    // The writer sleeps only after finding the queue empty, so only the push
    // that ends an empty queue needs to wake it.
    if (wasEmpty) {
        const uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
    }
    return true;
}

std::span<const uint8_t> WriteQueue::Front() {
    std::lock_guard lock(mutex_);
    if (size_ == 0)
        return {};
    const size_t end = chunks_.size() == 1 ? tail_ : kChunkSize;
    return {chunks_.front().get() + head_, end - head_};
}

void WriteQueue::Consume(size_t n) {
    bool trim = false;
    {
        std::lock_guard lock(mutex_);
        head_ += n;
        size_ -= n;
        if (size_ == 0) {
            // Drained: keep one chunk for the next short send, free the rest.
            if (!spare_ && !chunks_.empty())
                spare_ = std::move(chunks_.back());
            chunks_.clear();
            head_ = tail_ = 0;
            trim = peakSinceTrim_ >= 256 * 1024;
            if (trim)
                peakSinceTrim_ = 0;
        } else if (head_ == kChunkSize) {
            if (!spare_)
                spare_ = std::move(chunks_.front());
            chunks_.pop_front();
            head_ = 0;
        }
    }
    // A large queue leaves its freed chunks between the owner's live
    // allocations; give the pages back once it has drained.
    if (trim)
        ::malloc_trim(0);
}

size_t WriteQueue::Size() {
    std::lock_guard lock(mutex_);
    return size_;
}

void WriteQueue::DrainWake() {
    uint64_t value = 0;
    (void)!::read(wake_.get(), &value, sizeof value);
}

void WriteQueue::Close() {
    std::deque<Chunk> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(chunks_);
    head_ = tail_ = size_ = 0;
    spare_.reset();
}

} // namespace tarvessa
