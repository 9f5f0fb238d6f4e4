/*
 * Keeps a capped history of received blocks and port-opened marks. Each entry points at its bytes,
 * which are packed in order into shared chunks. Each chunk counts its live entries, and a chunk is
 * freed when that count reaches zero. Every append adds its bytes plus kEntryCost to cost_, and
 * Trim then drops the oldest entries until cost_ fits cap_. One emptied chunk is kept as a spare
 * to reuse.
 */
#include "terminal/HistoryBuffer.h"

#include <algorithm>
#include <cstring>

namespace tarvessa {

HistoryBuffer::HistoryBuffer(size_t cap) : cap_(std::max<size_t>(cap, 1)) {}

HistoryBuffer::~HistoryBuffer() = default;

// Chunks of 1 MiB, smaller for a small cap so that the slack stays a
// fraction of it.
size_t HistoryBuffer::ChunkSize() const {
    // For example, a cap of 1 MiB gives 65536, a cap of 32 KiB gives 4096 (raised from 2048), and
    // a cap of 64 MiB gives 1 MiB (lowered from 4 MiB).
    return std::clamp<size_t>(cap_ / 16, 4096, size_t{1} << 20);
}

char* HistoryBuffer::Store(const char* data, size_t size) {
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) {
        // A block larger than a chunk gets a chunk of exactly its own size. The spare is used only
        // if it is at least that large; otherwise it stays the spare.
        const size_t want = std::max(size, ChunkSize());
        if (spare_.bytes && spare_.capacity >= want) {
            chunks_.push_back(std::move(spare_));
            spare_ = {};
        } else {
            chunks_.push_back({std::make_unique<char[]>(want), want, 0, 0});
        }
        // A reused spare still carries its old counters.
        chunks_.back().used = 0;
        chunks_.back().live = 0;
    }
    Chunk& chunk = chunks_.back();
    char* at = chunk.bytes.get() + chunk.used;
    // An empty entry copies nothing but still counts as live in the chunk.
    if (size > 0)
        std::memcpy(at, data, size);
    chunk.used += size;
    ++chunk.live;
    return at;
}

void HistoryBuffer::Append(const char* data, size_t size, qint64 timeMs) {
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::Block;
    entry.timeMs = timeMs;
    entry.streamPos = streamEnd_;
    entry.data = Store(data, size);
    entry.size = static_cast<uint32_t>(size);
    entries_.push_back(entry);
    streamEnd_ += size;
    keptBytes_ += size;
    ++keptBlocks_;
    cost_ += size + kEntryCost;
    Trim();
}

void HistoryBuffer::AppendOpened(std::string_view text, qint64 timeMs) {
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::Opened;
    entry.timeMs = timeMs;
    entry.streamPos = streamEnd_;
    entry.data = Store(text.data(), text.size());
    entry.size = static_cast<uint32_t>(text.size());
    entries_.push_back(entry);
    // An opened mark costs memory but does not move the stream position or count as kept bytes.
    cost_ += text.size() + kEntryCost;
    Trim();
}

void HistoryBuffer::DropFront() {
    const HistoryEntry& entry = entries_.front();
    cost_ -= entry.size + kEntryCost;
    if (entry.kind == HistoryEntry::Kind::Block) {
        keptBytes_ -= entry.size;
        --keptBlocks_;
        droppedBytes_ += entry.size;
        ++droppedBlocks_;
    }
    entries_.pop_front();
    // firstSeq_ is the sequence number of the oldest kept entry.
    ++firstSeq_;
    // Entries fill the chunks in order, so the oldest entry lives in the
    // first chunk that still holds any.
    --chunks_.front().live;
    // The last chunk always stays. The spare is replaced only by a larger freed chunk.
    while (chunks_.size() > 1 && chunks_.front().live == 0) {
        if (!spare_.bytes || chunks_.front().capacity > spare_.capacity)
            spare_ = std::move(chunks_.front());
        chunks_.pop_front();
    }
}

// The newest entry stays even when it alone is over the cap.
void HistoryBuffer::Trim() {
    while (cost_ > cap_ && entries_.size() > 1)
        DropFront();
}

void HistoryBuffer::SetCap(size_t cap) {
    cap_ = std::max<size_t>(cap, 1);
    Trim();
    // A spare bigger than the new chunk size would waste memory, so it is dropped.
    if (spare_.capacity > ChunkSize())
        spare_ = {};
}

void HistoryBuffer::Clear() {
    // firstSeq_ advances past the cleared entries, so sequence numbers are never reused.
    firstSeq_ += entries_.size();
    entries_.clear();
    chunks_.clear();
    spare_ = {};
    keptBytes_ = 0;
    keptBlocks_ = 0;
    streamEnd_ = 0;
    droppedBytes_ = 0;
    droppedBlocks_ = 0;
    cost_ = 0;
    ++generation_;
}

size_t HistoryBuffer::ReservedBytes() const {
    size_t total = spare_.capacity;
    for (const Chunk& chunk : chunks_)
        total += chunk.capacity;
    return total;
}

} // namespace tarvessa
