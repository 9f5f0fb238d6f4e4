#include "terminal/history/HistoryBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvessa {

HistoryBuffer::HistoryBuffer(size_t cap, size_t chunkSize)
    : cap_(std::max<size_t>(cap, 1)), chunkSize_(chunkSize) {}

HistoryBuffer::~HistoryBuffer() = default;

// Chunks of 1 MiB, smaller for a small cap so that the slack (the drained
// part of the oldest chunk, the unfilled part of the newest) stays a small
// part of it.
size_t HistoryBuffer::ChunkSize() const {
    if (chunkSize_ > 0)
        return chunkSize_;
    return std::clamp<size_t>(cap_ / 16, 4096, size_t{1} << 20);
}

// Before a new chunk is taken: drops the oldest entries until the chunk and
// the record of the entry about to be stored fit under the cap beside what
// stays. Draining the oldest chunk makes it the spare, which is then reused.
void HistoryBuffer::MakeRoomForChunk(size_t want) {
    while (!entries_.empty()) {
        const size_t chunk = spare_.capacity >= want ? spare_.capacity : want;
        if (chunkBytes_ + chunk + (entries_.size() + 1) * kEntryCost <= cap_)
            return;
        DropFront();
    }
}

char* HistoryBuffer::Store(const char* data, size_t size) {
    const bool exact = chunkSize_ == 1; // every entry in a chunk of its own size
    if (exact || chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) {
        const size_t want = exact ? size : std::max(size, ChunkSize());
        MakeRoomForChunk(want);
        Chunk chunk;
        if (spare_.capacity >= want) {
            chunk = std::exchange(spare_, {});
        } else {
            spare_ = {}; // too small for this block: not kept beside the new chunk
            chunk = {AllocatePrefaulted(want), want, 0, 0};
        }
        chunk.used = 0;
        chunk.live = 0;
        chunkBytes_ += chunk.capacity;
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    char* at = chunk.bytes.get() + chunk.used;
    if (size > 0)
        std::memcpy(at, data, size);
    chunk.used += size;
    ++chunk.live;
    return at;
}

void HistoryBuffer::Add(HistoryEntry entry, std::string_view bytes) {
    entry.streamPos = streamEnd_;
    entry.data = Store(bytes.data(), bytes.size());
    entry.size = static_cast<uint32_t>(bytes.size());
    entries_.push_back(entry);
    Trim();
}

void HistoryBuffer::Append(const char* data, size_t size, qint64 timeMs) {
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::Block;
    entry.timeMs = timeMs;
    Add(entry, {data, size});
    streamEnd_ += size;
    keptBytes_ += size;
    ++keptBlocks_;
}

void HistoryBuffer::AppendOpened(std::string_view text, qint64 timeMs) {
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::Opened;
    entry.timeMs = timeMs;
    Add(entry, text);
}

// Counts an entry that leaves from the front as dropped.
void HistoryBuffer::Forget(const HistoryEntry& entry) {
    if (entry.kind == HistoryEntry::Kind::Block) {
        keptBytes_ -= entry.size;
        --keptBlocks_;
        droppedBytes_ += entry.size;
        ++droppedBlocks_;
    }
    ++firstSeq_;
}

void HistoryBuffer::DropFront() {
    Forget(entries_.front());
    entries_.pop_front();
    // Entries fill the chunks in order, so the oldest entry lives in the
    // first chunk that still holds any.
    --chunks_.front().live;
    while (!chunks_.empty() && chunks_.front().live == 0) {
        Chunk& drained = chunks_.front();
        chunkBytes_ -= drained.capacity;
        // With chunks of each entry's size a spare would hold more than the
        // entry it is given to.
        if (drained.capacity > spare_.capacity && chunkSize_ != 1)
            spare_ = std::move(drained);
        chunks_.pop_front();
    }
}

// The newest entry stays even when it alone is over the cap.
void HistoryBuffer::Trim() {
    while (Held() > cap_ && !entries_.empty()) {
        if (spare_.bytes)
            spare_ = {};
        else if (entries_.size() > 1)
            DropFront();
        else
            break;
    }
}

void HistoryBuffer::SetCap(size_t cap) {
    cap_ = std::max<size_t>(cap, 1);
    spare_ = {};
    if (Held() > cap_)
        Repack();
    Trim();
}

// A lower cap: the newest entries whose bytes and records fit under it are
// copied into chunks of the new size, so that half-drained chunks of the old
// size do not take their room. Trim then drops what the chunks' slack needs.
void HistoryBuffer::Repack() {
    size_t keep = 0;
    for (size_t cost = 0; keep < entries_.size(); ++keep) {
        cost += entries_[entries_.size() - 1 - keep].size + kEntryCost;
        if (cost > cap_ && keep > 0)
            break;
    }
    std::deque<HistoryEntry> old = std::move(entries_);
    const std::deque<Chunk> oldChunks = std::move(chunks_); // alive until copied
    entries_.clear();
    chunks_.clear();
    chunkBytes_ = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        HistoryEntry entry = old[i];
        if (i + keep < old.size()) {
            Forget(entry);
            continue;
        }
        entry.data = Store(entry.data, entry.size);
        entries_.push_back(entry);
    }
}

void HistoryBuffer::Clear() {
    firstSeq_ += entries_.size();
    entries_.clear();
    chunks_.clear();
    chunkBytes_ = 0;
    spare_ = {};
    keptBytes_ = 0;
    keptBlocks_ = 0;
    streamEnd_ = 0;
    droppedBytes_ = 0;
    droppedBlocks_ = 0;
    ++generation_;
}

} // namespace tarvessa
