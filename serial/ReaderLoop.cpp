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
    if (events.inputsChanged)
        s.notifier->PostModemLines(events.inputs);
    return true;
}

// The reader thread's state for one port session, and the steps of a read.
class Reader {
public:
    explicit Reader(PortSession& s)
        : s_(s), budget_(s.notifier->Budget()), dataFd_(s.device->DataFd()),
          lineFd_(s.device->LineEventFd()), nextLook_(Clock::now()) {}

    // On the way out: the room descriptor closes after the reader, so the
    // budget must not keep it; blocks queued without a wake are announced.
    ~Reader() {
        budget_.ForgetWaiter();
        s_.notifier->WakeOwner();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void Run() {
        stop_ = !LookAtLine(s_, lineActive_);
        while (!stop_) {
            if (!ReadBlock())
                break; // shutdown: a partial read is dropped
            HandOver();
        }
        s_.device->PurgeQueues(Purge::PURGE_RXABORT | Purge::PURGE_RXCLEAR);
    }

private:
    // What one wait-and-read step leaves the block at.
    enum class Step { More, BlockEnds, Shutdown };

    // Every read() below follows a ppoll that also watches the shutdown
    // eventfd and is checked first, so a request is seen before each new
    // read without a poll of its own per block.
    //
    // One read: wait for the first byte (or the total time-out), then collect
    // until the buffer is full or the line pauses too long. False on shutdown.
    bool ReadBlock() {
        ReadDeadline deadline(s_.device->Timeouts(), Clock::now());
        // At the cap no new read starts: the kernel's buffer and the line's
        // flow control hold the bytes until the owner has taken blocks.
        room_ = budget_.RoomFor(kReadBlockSize, s_.roomFd);
        count_ = 0;
        TryFastRead(deadline);
        while (!stop_ && count_ < buffer_.size()) {
            switch (WaitStep(deadline)) {
            case Step::More:
                continue;
            case Step::BlockEnds:
                return true;
            case Step::Shutdown:
                return false;
            }
        }
        return true;
    }

    // In a flood the next bytes are usually there already: after a full
    // block they are taken without a poll first (shutdown is seen through
    // its flag; a device with its own line-event descriptor, or a look at
    // the line that is due, goes the usual way).
    void TryFastRead(ReadDeadline& deadline) {
        if (!lastFull_ || !room_ || lineFd_ >= 0 || ShutdownSet(s_) ||
            (lineActive_ && Clock::now() >= nextLook_))
            return;
        const ssize_t got = s_.device->Read(buffer_.data(), buffer_.size());
        if (got > 0) {
            count_ = size_t(got);
            deadline.BytesArrived(Clock::now());
        } else if (errno != EAGAIN && errno != EINTR) {
            ReportFailure(s_, errno);
            stop_ = true;
        }
    }

    // Waits for bytes, room, a line event or the deadline, and acts on it.
    Step WaitStep(ReadDeadline& deadline) {
        std::optional<TimePoint> wake = deadline.End();
        const bool periodic = lineActive_ && lineFd_ < 0;
        if (periodic)
            wake = Earliest(wake, nextLook_);

        std::array<pollfd, 3> fds{{{s_.shutdownFd, POLLIN, 0},
                                   {room_ ? dataFd_ : s_.roomFd, POLLIN, 0},
                                   {lineFd_, POLLIN, 0}}};
        const nfds_t n = (lineActive_ && lineFd_ >= 0) ? 3 : 2;
        if (Wait(fds.data(), n, wake) < 0) {
            if (errno == EINTR)
                return Step::More;
            s_.notifier->PostHangup(errno);
            return Stop();
        }
        if (fds[0].revents)
            return Step::Shutdown; // shutdown wins over everything

        const TimePoint now = Clock::now();
        if ((n == 3 && fds[2].revents) || (periodic && now >= nextLook_)) {
            if (!LookAtLine(s_, lineActive_))
                return Stop();
            nextLook_ = now + kLineLookPeriod;
        }

        // The deadline is decided before more bytes are taken: a reader
        // that wakes late (a loaded machine, a stopped process) must not
        // join bytes that came after a pause longer than the interval.
        if (deadline.Passed(now))
            return Step::BlockEnds;

        if (!room_) {
            if (fds[1].revents)
                WaitForRoom();
            return Step::More;
        }
        return ReadReady(fds[1].revents, deadline);
    }

    // Blocks queued since the owner was last woken: it is woken before the
    // reader waits, or after kWakeEvery blocks of a flood that never pauses.
    int Wait(pollfd* fds, nfds_t n, std::optional<TimePoint> until) {
        if (unannounced_) {
            const int ready = PollUntil(fds, n, Clock::now()); // only look
            if (ready != 0)
                return ready;
            s_.notifier->WakeOwner();
            unannounced_ = 0;
        }
        return PollUntil(fds, n, until);
    }

    // The owner took blocks and signalled the room descriptor: look again.
    void WaitForRoom() {
        uint64_t value = 0;
        (void)!::read(s_.roomFd, &value, sizeof value);
        room_ = budget_.RoomFor(kReadBlockSize, s_.roomFd);
    }

    // The data descriptor is ready: take what it has.
    Step ReadReady(short revents, ReadDeadline& deadline) {
        if (revents & POLLNVAL)
            return Stop(); // the descriptor is gone: nobody to tell
        if (!(revents & (POLLIN | POLLHUP | POLLERR)))
            return Step::More;
        const ssize_t got = s_.device->Read(buffer_.data() + count_, buffer_.size() - count_);
        if (got > 0) {
            count_ += size_t(got);
            deadline.BytesArrived(Clock::now());
            // A line that never pauses still ends the read when its total
            // time-out has run out.
            if (count_ == buffer_.size() || deadline.TotalPassed(Clock::now()))
                return Step::BlockEnds;
            return Step::More;
        }
        const int err = errno;
        if (err != EAGAIN && err != EINTR) {
            ReportFailure(s_, err);
            return Stop();
        }
        if (revents & (POLLHUP | POLLERR)) {
            ReportVanished(s_, EIO); // hung up: USB unplugged, master side closed
            return Stop();
        }
        return Step::More;
    }

    // Bytes collected before a failure are still handed on. A read that
    // ended with nothing (a total time-out) posts nothing; read again.
    void HandOver() {
        lastFull_ = count_ == buffer_.size();
        if (!count_)
            return;
        if (!s_.notifier->QueueData(buffer_.data(), count_)) {
            s_.notifier->PostHangup(ENOMEM);
            stop_ = true;
        } else if (++unannounced_ == kWakeEvery) {
            s_.notifier->WakeOwner();
            unannounced_ = 0;
        }
    }

    // The reader stops after this block; what it holds is still handed on.
    Step Stop() {
        stop_ = true;
        return Step::BlockEnds;
    }

    static constexpr int kWakeEvery = 8;

    PortSession& s_;
    ReceiveBudget& budget_;
    const int dataFd_;
    const int lineFd_;
    std::array<uint8_t, kReadBlockSize> buffer_{};
    size_t count_ = 0;       // bytes of the block being read
    int unannounced_ = 0;    // blocks queued since the owner was woken
    bool lineActive_ = true; // false once the device says it has no line events
    TimePoint nextLook_;
    bool room_ = false;     // the budget lets a new block be read
    bool lastFull_ = false; // the previous block filled the buffer
    bool stop_ = false;
};

} // namespace

void RunReader(PortSession& s) {
    Reader(s).Run();
}

} // namespace tarvessa
