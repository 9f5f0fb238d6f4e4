#pragma once

#include "serial/UniqueFd.h"

#include <cstddef>
#include <fcntl.h>
#include <string>

// Pseudo-terminals for the simulator, the tests and the benchmarks: plain
// POSIX, no Qt.
namespace tarvessa {

// A new pseudo-terminal: the master end, owned here, and the path of the
// slave end, which a program opens like a serial device.
struct PseudoTerminal {
    UniqueFd master;
    std::string path;
};

// posix_openpt with `flags`, grantpt, unlockpt, ptsname_r. Throws
// std::system_error naming the call that failed, with its errno.
PseudoTerminal OpenPseudoTerminal(int flags = O_RDWR | O_NOCTTY | O_CLOEXEC);

// Writes all `size` bytes to fd, retrying after interruptions and waiting
// while a non-blocking descriptor is full. Throws std::system_error.
void WriteAll(int fd, const void* data, size_t size);

} // namespace tarvessa
