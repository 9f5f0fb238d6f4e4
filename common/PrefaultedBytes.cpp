#include "common/PrefaultedBytes.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace tarvessa {

void PrefaultedRelease::operator()(char* bytes) const noexcept {
    if (mappedLength > 0)
        ::munmap(bytes, mappedLength);
    else
        delete[] bytes;
}

PrefaultedBytes AllocatePrefaulted(size_t size) {
    if (size < kPrefaultFrom)
        return PrefaultedBytes(new char[size]);
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t length = (size + page - 1) / page * page;
    // MAP_POPULATE only asks: under memory pressure some pages may still
    // come by fault later, which is no error.
    void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    return PrefaultedBytes(static_cast<char*>(at), PrefaultedRelease{length});
}

} // namespace tarvessa
