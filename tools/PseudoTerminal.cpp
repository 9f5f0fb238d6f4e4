/*
 * Opens a pseudo-terminal pair and writes buffers to a descriptor in full. Each failing call
 * becomes a std::system_error carrying the error number and the call's name.
 */
#include "tools/PseudoTerminal.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

namespace tarvessa {

namespace {

[[noreturn]] void Throw(int err, const char* call) {
    throw std::system_error(err, std::generic_category(), call);
}

} // namespace

PseudoTerminal OpenPseudoTerminal(int flags) {
    PseudoTerminal pty;
    pty.master.reset(::posix_openpt(flags));
    if (!pty.master)
        Throw(errno, "posix_openpt");
    if (::grantpt(pty.master.get()) != 0)
        Throw(errno, "grantpt");
    if (::unlockpt(pty.master.get()) != 0)
        Throw(errno, "unlockpt");
    char name[256] = {};
    // ptsname_r returns the error number itself rather than setting errno, so err is passed on as
    // it is.
    const int err = ::ptsname_r(pty.master.get(), name, sizeof name);
    if (err != 0)
        Throw(err, "ptsname_r");
    pty.path = name;
    return pty;
}

void WriteAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        // write may take only part of the buffer, so the loop advances by n and retries with the
        // rest.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                Throw(errno, "write");
            // EAGAIN on a non-blocking descriptor leads to an unbounded wait until the descriptor
            // can take more, then a retry.
            pollfd room{fd, POLLOUT, 0};
            (void)::poll(&room, 1, -1);
            continue;
        }
        p += n;
        size -= size_t(n);
    }
}

} // namespace tarvessa
