#include "serial/ReaderLoop.h"

#include "serial/CommNotifier.h"
#include "serial/PortSession.h"
#include "serial/ReadBlockSize.h"
#include "serial/ReadDeadline.h"
#include "serial/SerialDevice.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace tarvessa {

namespace {

using std::chrono::milliseconds;

// How often the reader looks at the line when the device cannot wake it.
constexpr milliseconds kLineLookPeriod{50};

// Looks at the line; false when the reader must stop.
bool LookAtLine(PortSession& s, bool& active) {
    LineEvents events;
    switch (s.device->CheckLineEvents(events)) {
    case LineEventStatus::Unsupported:
        active = false; // e.g. a pseudo-terminal: no line events, no failure
        return true;
    case LineEventStatus::Failed:
        ReportFailure(s, errno);
        return false;
    case LineEventStatus::Ok:
        break;
    }
    // Errors first, then modem changes, as one wait would report them.
    if (events.errors)
        s.notifier->PostReceiveError(events.errors);
    if (events.modem)
        s.notifier->PostModemState(events.modem);
    return true;
}

} // namespace

void RunReader(PortSession& s) {
    std::array<uint8_t, kReadBlockSize> buffer{};
    ReceiveBudget& budget = s.notifier->Budget();
    // On the way out: the room descriptor closes after the reader, so the
    // budget must not keep it; blocks queued without a wake are announced.
    struct OnExit {
        PortSession& s;
        ~OnExit() {
            s.notifier->Budget().ForgetWaiter();
            s.notifier->WakeOwner();
        }
    } onExit{s};
    // Blocks queued since the owner was last woken: it is woken before the
    // reader waits, or after kWakeEvery blocks of a flood that never pauses.
    constexpr int kWakeEvery = 8;
    int unannounced = 0;
    auto wait = [&](pollfd* fds, nfds_t n, std::optional<TimePoint> until) {
        if (unannounced) {
            const int ready = PollUntil(fds, n, Clock::now()); // only look
            if (ready != 0)
                return ready;
            s.notifier->WakeOwner();
            unannounced = 0;
        }
        return PollUntil(fds, n, until);
    };
    const int dataFd = s.device->DataFd();
    const int lineFd = s.device->LineEventFd();
    bool lineActive = true;
    TimePoint nextLook = Clock::now();
    bool stop = !LookAtLine(s, lineActive);
    bool lastFull = false;

    // Every read() below follows a ppoll that also watches the shutdown
    // eventfd and is checked first, so a request is seen before each new
    // read without a poll of its own per block.
    while (!stop) {
        // One read: wait for the first byte (or the total time-out), then
        // collect until the buffer is full or the line pauses too long.
        ReadDeadline deadline(s.device->Timeouts(), Clock::now());

        // At the cap no new read starts: the kernel's buffer and the line's
        // flow control hold the bytes until the owner has taken blocks.
        bool room = budget.RoomFor(kReadBlockSize, s.roomFd);

        size_t count = 0;
        // In a flood the next bytes are usually there already: after a full
        // block they are taken without a poll first (shutdown is seen through
        // its flag; a device with its own line-event descriptor, or a look at
        // the line that is due, goes the usual way).
        if (lastFull && room && lineFd < 0 && !ShutdownSet(s) &&
            !(lineActive && Clock::now() >= nextLook)) {
            const ssize_t got = s.device->Read(buffer.data(), buffer.size());
            if (got > 0) {
                count = size_t(got);
                deadline.BytesArrived(Clock::now());
            } else if (errno != EAGAIN && errno != EINTR) {
                ReportFailure(s, errno);
                stop = true;
            }
        }
        while (!stop && count < buffer.size()) {
            std::optional<TimePoint> wake = deadline.End();
            const bool periodic = lineActive && lineFd < 0;
            if (periodic)
                wake = Earliest(wake, nextLook);

            std::array<pollfd, 3> fds{{{s.shutdownFd, POLLIN, 0},
                                       {room ? dataFd : s.roomFd, POLLIN, 0},
                                       {lineFd, POLLIN, 0}}};
            const nfds_t n = (lineActive && lineFd >= 0) ? 3 : 2;
            if (wait(fds.data(), n, wake) < 0) {
                if (errno == EINTR)
                    continue;
                s.notifier->PostHangup(errno);
                stop = true;
                break;
            }
            if (fds[0].revents) {
                // Shutdown wins over everything; a partial read is dropped.
                return s.device->PurgeQueues(Purge::PURGE_RXABORT | Purge::PURGE_RXCLEAR);
            }

            const TimePoint now = Clock::now();
            if ((n == 3 && fds[2].revents) || (periodic && now >= nextLook)) {
                if (!LookAtLine(s, lineActive)) {
                    stop = true;
                    break;
                }
                nextLook = now + kLineLookPeriod;
            }

            // The deadline is decided before more bytes are taken: a reader
            // that wakes late (a loaded machine, a stopped process) must not
            // join bytes that came after a pause longer than the interval.
            if (deadline.Passed(now))
                break;

            if (!room) {
                if (fds[1].revents) {
                    uint64_t value = 0;
                    (void)!::read(s.roomFd, &value, sizeof value);
                    room = budget.RoomFor(kReadBlockSize, s.roomFd);
                }
                continue;
            }

            const short rev = fds[1].revents;
            if (rev & POLLNVAL) {
                stop = true; // the descriptor is gone: nobody to tell
                break;
            }
            if (rev & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = s.device->Read(buffer.data() + count, buffer.size() - count);
                if (got > 0) {
                    count += size_t(got);
                    deadline.BytesArrived(Clock::now());
                    if (count == buffer.size())
                        break;
                    // A line that never pauses still ends the read when its
                    // total time-out has run out.
                    if (deadline.TotalPassed(Clock::now()))
                        break;
                    continue;
                }
                const int err = errno;
                if (err == EAGAIN || err == EINTR) {
                    if (rev & (POLLHUP | POLLERR)) {
                        ReportVanished(s, EIO); // hung up: USB unplugged, master side closed
                        stop = true;
                        break;
                    }
                } else {
                    ReportFailure(s, err);
                    stop = true;
                    break;
                }
            }
        }

        // Bytes collected before a failure are still handed on. A read that
        // ended with nothing (a total time-out) posts nothing; read again.
        lastFull = count == buffer.size();
        if (count) {
            if (!s.notifier->QueueData(buffer.data(), count)) {
                s.notifier->PostHangup(ENOMEM);
                stop = true;
            } else if (++unannounced == kWakeEvery) {
                s.notifier->WakeOwner();
                unannounced = 0;
            }
        }
    }
    s.device->PurgeQueues(Purge::PURGE_RXABORT | Purge::PURGE_RXCLEAR);
}

} // namespace tarvessa
