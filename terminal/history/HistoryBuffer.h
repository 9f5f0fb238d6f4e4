#pragma once

// The receive history: every block received, in order, with the time it came,
// and a mark for every opening of the port, held up to a cap of memory. The
// oldest entries go first. Pure code, no widgets.
//
// The cap bounds the memory held, not only the bytes kept: the storage chunks
// whole (also their unfilled and drained parts), one spare chunk and each
// entry's index record all count against it.

#include "common/PrefaultedBytes.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

namespace tarvessa {

struct HistoryEntry {
    enum class Kind : uint8_t {
        Block,  // received bytes
        Opened, // the port was opened; data holds what was opened, in UTF-8
    };
    qint64 timeMs = 0; // milliseconds since the epoch
    // Where the first byte sits in the stream of every byte the history took
    // since it began or was cleared; an Opened mark takes no room in it.
    uint64_t streamPos = 0;
    const char* data = nullptr;
    uint32_t size = 0;
    Kind kind = Kind::Block; // last, so that the record packs into 32 bytes

    std::string_view Bytes() const { return {data, size}; }
    uint64_t StreamEnd() const { return kind == Kind::Block ? streamPos + size : streamPos; }
};
static_assert(sizeof(HistoryEntry) <= 32, "the index's cost per entry counts on it");

class HistoryBuffer {
public:
    static constexpr size_t kDefaultCap = size_t{64} << 20;
    // What an entry's index record costs beyond its bytes (the record and its
    // share of the index's own blocks), so that a flood of 1-byte blocks is
    // bounded as well.
    static constexpr size_t kEntryCost = 40;

    // chunkSize 0: chunks of a sixteenth of the cap, 4 KiB to 1 MiB. A chunk
    // size of 1 gives every entry a chunk of its own size, so that the memory
    // held is exactly the bytes plus kEntryCost an entry (for tests).
    explicit HistoryBuffer(size_t cap = kDefaultCap, size_t chunkSize = 0);
    ~HistoryBuffer();
    HistoryBuffer(const HistoryBuffer&) = delete;
    HistoryBuffer& operator=(const HistoryBuffer&) = delete;

    // Copies the bytes in; allocates only when a storage chunk fills.
    void Append(const char* data, size_t size, qint64 timeMs);
    void AppendOpened(std::string_view text, qint64 timeMs);
    void Clear();

    size_t Cap() const { return cap_; }
    // Drops the oldest entries at once when needed; a lower cap moves what
    // stays into chunks of the new size.
    void SetCap(size_t cap);

    // Entries are numbered for good: the first ever is 0, and a number keeps
    // naming the same entry until it is dropped.
    uint64_t FirstSeq() const { return firstSeq_; }
    uint64_t EndSeq() const { return firstSeq_ + entries_.size(); }
    size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    const HistoryEntry& At(uint64_t seq) const { return entries_[size_t(seq - firstSeq_)]; }

    // The bytes kept, and what was dropped from the front to keep the cap.
    uint64_t Bytes() const { return keptBytes_; }
    uint64_t Blocks() const { return keptBlocks_; }
    uint64_t StreamEnd() const { return streamEnd_; }
    uint64_t DroppedBytes() const { return droppedBytes_; }
    uint64_t DroppedBlocks() const { return droppedBlocks_; }
    // The memory held: chunks, the spare, kEntryCost an entry. At most the
    // cap, unless the newest entry alone is over it.
    size_t Held() const { return chunkBytes_ + spare_.capacity + entries_.size() * kEntryCost; }
    // Changes on Clear, so a view knows its positions are void.
    uint64_t Generation() const { return generation_; }

private:
    struct Chunk {
        PrefaultedBytes bytes;
        size_t capacity = 0;
        size_t used = 0;
        size_t live = 0; // entries held here and not yet dropped
    };
    void Add(HistoryEntry entry, std::string_view bytes);
    char* Store(const char* data, size_t size);
    void MakeRoomForChunk(size_t want);
    void Forget(const HistoryEntry& entry);
    void DropFront();
    void Trim();
    void Repack();
    size_t ChunkSize() const;

    size_t cap_;
    size_t chunkSize_; // 0: from the cap
    std::deque<HistoryEntry> entries_;
    std::deque<Chunk> chunks_;
    size_t chunkBytes_ = 0; // the capacity of chunks_
    Chunk spare_;           // a drained chunk, kept to be filled again
    uint64_t firstSeq_ = 0;
    uint64_t keptBytes_ = 0;
    uint64_t keptBlocks_ = 0;
    uint64_t streamEnd_ = 0;
    uint64_t droppedBytes_ = 0;
    uint64_t droppedBlocks_ = 0;
    uint64_t generation_ = 0;
};

} // namespace tarvessa
