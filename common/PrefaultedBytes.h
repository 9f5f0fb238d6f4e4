#pragma once

// Byte buffers that are filled soon after they are taken, such as the receive
// history's chunks. A large one is mapped with all its pages faulted in by the
// one call that maps it: a flood written into fresh memory took a page fault
// for every 4 KiB, which cost the window thread more than all else it does
// with a block. Small buffers come from the heap.

#include <cstddef>
#include <memory>

namespace tarvessa {

// Gives the memory back the way it was taken.
struct PrefaultedRelease {
    size_t mappedLength = 0; // 0: a heap array
    void operator()(char* bytes) const noexcept;
};
using PrefaultedBytes = std::unique_ptr<char[], PrefaultedRelease>;

// From this size on a buffer is mapped (its length rounded up to whole pages).
constexpr size_t kPrefaultFrom = size_t{64} << 10;

// size bytes, not initialised; throws std::bad_alloc when there is no memory.
PrefaultedBytes AllocatePrefaulted(size_t size);

} // namespace tarvessa
