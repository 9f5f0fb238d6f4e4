#pragma once

#include <cstddef>

namespace tarvessa {

// The reader's buffer: no OnReceiveData block is longer.
constexpr size_t kReadBlockSize = 2048;

} // namespace tarvessa
