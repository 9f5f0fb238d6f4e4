#include "serial/WriterLoop.h"

#include "serial/CommNotifier.h"
#include "serial/PortSession.h"
#include "serial/SerialDevice.h"
#include "serial/WriteQueue.h"

#include <array>
#include <cerrno>
#include <cstdint>

namespace tarvessa {

namespace {

using std::chrono::milliseconds;

// Writes the queued bytes until the queue is empty; false when the writer
// must end. When the device is full the writer sleeps in poll until it can
// take more. With write time-outs set, each pass is limited to
// multiplier * queued bytes + constant ms, and the next pass writes the rest.
bool SendQueued(PortSession& s) {
    const int fd = s.device->DataFd();
    bool inPass = false;
    std::optional<TimePoint> passEnd;
    for (;;) {
        const std::span<const uint8_t> bytes = s.queue->Front();
        if (bytes.empty())
            return true;
        if (ShutdownSet(s))
            return false; // what is still queued is dropped unsent
        const ssize_t n = s.device->Write(bytes.data(), bytes.size());
        if (n > 0) {
            s.queue->Consume(size_t(n));
            inPass = false;
            // A short write means the device is full: wait until it can take
            // more rather than ask again at once.
            if (size_t(n) == bytes.size())
                continue;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno != EAGAIN) {
            ReportFailure(s, errno);
            return false;
        }
        if (!inPass) {
            const CommTimeouts t = s.device->Timeouts();
            passEnd.reset();
            if (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant)
                passEnd = Clock::now() +
                          milliseconds(uint64_t(t.WriteTotalTimeoutMultiplier) * s.queue->Size() +
                                       t.WriteTotalTimeoutConstant);
            inPass = true;
        }
        std::array<pollfd, 2> fds{{{s.shutdownFd, POLLIN, 0}, {fd, POLLOUT, 0}}};
        const int r = PollUntil(fds.data(), fds.size(), passEnd);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            s.notifier->PostHangup(errno);
            return false;
        }
        if (fds[0].revents)
            return false; // shutdown
        if (fds[1].revents & POLLNVAL)
            return false;
        if (fds[1].revents & (POLLHUP | POLLERR)) {
            ReportVanished(s, EIO);
            return false;
        }
        if (r == 0)
            inPass = false; // this pass is over; the next one writes the rest
    }
}

} // namespace

void RunWriter(PortSession& s) {
    bool noticeDue = true;
    for (;;) {
        if (s.queue->Front().empty()) {
            if (noticeDue) {
                s.notifier->PostAllSent();
                noticeDue = false;
            }
            std::array<pollfd, 2> fds{{{s.shutdownFd, POLLIN, 0}, {s.queue->WakeFd(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                s.notifier->PostHangup(errno);
                break;
            }
            if (fds[0].revents)
                break;
            s.queue->DrainWake();
            continue;
        }
        if (!SendQueued(s))
            break;
        noticeDue = true;
    }
    s.queue->Close();
    s.device->PurgeQueues(Purge::PURGE_TXABORT | Purge::PURGE_TXCLEAR);
}

} // namespace tarvessa
