#pragma once

#include "serial/LineConfig.h"
#include "serial/LineEvents.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace tarvessa {

// Purge flags, with the values and names of the Windows interface.
namespace Purge {
constexpr uint32_t PURGE_TXABORT = 0x01;
constexpr uint32_t PURGE_RXABORT = 0x02;
constexpr uint32_t PURGE_TXCLEAR = 0x04;
constexpr uint32_t PURGE_RXCLEAR = 0x08;
} // namespace Purge

// One open serial device. The component configures it from its owner's
// thread; the reader uses DataFd/Read/CheckLineEvents, the writer DataFd/Write.
// Read and write may run at the same time as configuration calls: an
// implementation guards whatever state they share.
class SerialDevice {
public:
    virtual ~SerialDevice() = default; // closes the device

    // Descriptor to poll for POLLIN/POLLOUT/POLLHUP.
    virtual int DataFd() const = 0;
    // An extra descriptor that becomes readable when line events are waiting,
    // or -1: then the reader looks at the line now and then.
    virtual int LineEventFd() const { return -1; }

    // Non-blocking; -1 with errno (EAGAIN when nothing is there, EIO when the
    // device went away). Read hands out data bytes only (in-band escapes undone).
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    virtual ssize_t Write(const void* data, size_t size) = 0;

    // Driver queue sizes; false when refused.
    virtual bool SetupQueues(uint32_t inputSize, uint32_t outputSize) = 0;
    virtual DeviceControlBlock GetState() = 0;
    virtual void SetState(const DeviceControlBlock& dcb) = 0;
    virtual void SetTimeouts(const CommTimeouts& timeouts) = 0;
    virtual CommTimeouts Timeouts() const = 0;
    virtual void PurgeQueues(uint32_t purgeFlags) = 0;
    // Bytes written that the line has not sent yet (the system's output
    // queue); nothing when the device cannot tell. Any thread, never blocks.
    virtual std::optional<uint32_t> OutputQueued() const = 0;

    virtual LineEventStatus CheckLineEvents(LineEvents& events) = 0;

    // The modem lines (ModemLine bits of serial/LineSequence.h) and the break
    // condition, from the owner's thread; none of them waits for the line.
    // Each answers 0, or the errno of the refusal: ENOTTY or EINVAL where the
    // device has no such lines (a pseudo-terminal, some CDC-ACM adapters).
    virtual int GetModemLines(uint32_t& lines) = 0;
    virtual int SetModemLines(uint32_t lines, bool on) = 0;
    virtual int SetBreak(bool on) = 0;
};

} // namespace tarvessa
