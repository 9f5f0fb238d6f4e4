#include "serial/CommThreads.h"

#include "serial/CommNotifier.h"
#include "serial/SerialDevice.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>

namespace tarvessa {

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using std::chrono::milliseconds;

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;
// How often the reader looks at the line when the device cannot wake it.
constexpr milliseconds kLineLookPeriod{50};

std::optional<TimePoint> Earliest(std::optional<TimePoint> a, std::optional<TimePoint> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// poll until a descriptor is ready or the deadline passes (none: no limit).
int PollUntil(pollfd* fds, nfds_t count, const std::optional<TimePoint>& deadline) {
    if (!deadline)
        return ::ppoll(fds, count, nullptr, nullptr);
    const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    return ::ppoll(fds, count, &ts, nullptr);
}

bool ShutdownSet(const PortSession& s) {
    return s.stopping.load(std::memory_order_relaxed);
}

bool Vanished(int err) {
    return err == EIO || err == ENXIO || err == ENODEV;
}

void ReportVanished(PortSession& s, int err) {
    if (!s.vanishReported.exchange(true))
        s.notifier->PostHangup(err);
}

// The end of a failed operation: a vanished device asks for hang-up once, a
// descriptor that is no longer valid asks for nothing, anything else asks.
void ReportFailure(PortSession& s, int err) {
    if (Vanished(err))
        ReportVanished(s, err);
    else if (err != EBADF)
        s.notifier->PostHangup(err);
}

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

// ---- reader -----------------------------------------------------------------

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
        const CommTimeouts t = s.device->Timeouts();
        std::optional<TimePoint> total;
        if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant)
            total = Clock::now() +
                    milliseconds(uint64_t(t.ReadTotalTimeoutMultiplier) * kReadBlockSize +
                                 t.ReadTotalTimeoutConstant);
        // 0: no interval limit; all ones: hand out what is there at once.
        std::optional<milliseconds> gap;
        if (t.ReadIntervalTimeout == kMaxDword)
            gap = milliseconds(0);
        else if (t.ReadIntervalTimeout != 0)
            gap = milliseconds(t.ReadIntervalTimeout);

        // At the cap no new read starts: the kernel's buffer and the line's
        // flow control hold the bytes until the owner has taken blocks.
        bool room = budget.RoomFor(kReadBlockSize, s.roomFd);

        size_t count = 0;
        std::optional<TimePoint> gapEnd;
        // In a flood the next bytes are usually there already: after a full
        // block they are taken without a poll first (shutdown is seen through
        // its flag; a device with its own line-event descriptor, or a look at
        // the line that is due, goes the usual way).
        if (lastFull && room && lineFd < 0 && !ShutdownSet(s) &&
            !(lineActive && Clock::now() >= nextLook)) {
            const ssize_t got = s.device->Read(buffer.data(), buffer.size());
            if (got > 0) {
                count = size_t(got);
                if (gap)
                    gapEnd = Clock::now() + *gap;
            } else if (errno != EAGAIN && errno != EINTR) {
                ReportFailure(s, errno);
                stop = true;
            }
        }
        while (!stop && count < buffer.size()) {
            const std::optional<TimePoint> deadline =
                Earliest(total, count ? gapEnd : std::nullopt);
            std::optional<TimePoint> wake = deadline;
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
                return s.device->PurgeQueues(Purge::RxAbort | Purge::RxClear);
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
            if (deadline && now >= *deadline)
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
                    if (gap)
                        gapEnd = Clock::now() + *gap;
                    if (count == buffer.size())
                        break;
                    // A line that never pauses still ends the read when its
                    // total time-out has run out.
                    if (total && Clock::now() >= *total)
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
    s.device->PurgeQueues(Purge::RxAbort | Purge::RxClear);
}

// ---- writer -----------------------------------------------------------------

WriteQueue::WriteQueue() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WriteQueue::~WriteQueue() = default;

bool WriteQueue::Push(const void* data, uint16_t length) {
    auto* bytes = static_cast<const uint8_t*>(data);
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        wasEmpty = size_ == 0;
        // Make room first, so that a failure leaves the queue as it was.
        const size_t roomInTail = chunks_.empty() ? 0 : kChunkSize - tail_;
        const size_t oldChunks = chunks_.size();
        const size_t oldTail = tail_;
        try {
            for (size_t room = roomInTail; room < length; room += kChunkSize) {
                Chunk chunk = spare_ ? std::move(spare_)
                                     : std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
                chunks_.push_back(std::move(chunk));
            }
        } catch (const std::bad_alloc&) {
            while (chunks_.size() > oldChunks)
                chunks_.pop_back();
            tail_ = oldTail;
            return false;
        }
        if (oldChunks == 0)
            head_ = tail_ = 0;
        // Fill the tail chunk, then the new ones.
        size_t chunk = oldChunks == 0 ? 0 : oldChunks - 1;
        size_t at = oldChunks == 0 ? 0 : tail_;
        for (size_t left = length; left > 0;) {
            if (at == kChunkSize) {
                ++chunk;
                at = 0;
            }
            const size_t n = std::min(left, kChunkSize - at);
            std::memcpy(chunks_[chunk].get() + at, bytes, n);
            bytes += n;
            left -= n;
            at += n;
        }
        tail_ = at;
        size_ += length;
        peakSinceTrim_ = std::max(peakSinceTrim_, size_);
    }
    // The writer sleeps only after finding the queue empty, so only the push
    // that ends an empty queue needs to wake it.
    if (wasEmpty) {
        const uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
    }
    return true;
}

std::span<const uint8_t> WriteQueue::Front() {
    std::lock_guard lock(mutex_);
    if (size_ == 0)
        return {};
    const size_t end = chunks_.size() == 1 ? tail_ : kChunkSize;
    return {chunks_.front().get() + head_, end - head_};
}

void WriteQueue::Consume(size_t n) {
    bool trim = false;
    {
        std::lock_guard lock(mutex_);
        head_ += n;
        size_ -= n;
        if (size_ == 0) {
            // Drained: keep one chunk for the next short send, free the rest.
            if (!spare_ && !chunks_.empty())
                spare_ = std::move(chunks_.back());
            chunks_.clear();
            head_ = tail_ = 0;
            trim = peakSinceTrim_ >= 256 * 1024;
            if (trim)
                peakSinceTrim_ = 0;
        } else if (head_ == kChunkSize) {
            if (!spare_)
                spare_ = std::move(chunks_.front());
            chunks_.pop_front();
            head_ = 0;
        }
    }
    // A large queue leaves its freed chunks between the owner's live
    // allocations; give the pages back once it has drained.
    if (trim)
        ::malloc_trim(0);
}

size_t WriteQueue::Size() {
    std::lock_guard lock(mutex_);
    return size_;
}

void WriteQueue::DrainWake() {
    uint64_t value = 0;
    (void)!::read(wake_.get(), &value, sizeof value);
}

void WriteQueue::Close() {
    std::deque<Chunk> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(chunks_);
    head_ = tail_ = size_ = 0;
    spare_.reset();
}

namespace {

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
    s.device->PurgeQueues(Purge::TxAbort | Purge::TxClear);
}

// ---- thread with a start gate -------------------------------------------------

CommThread::CommThread(const char* name, std::function<void()> body)
    : doneFuture_(done_.get_future()) {
    thread_ = std::thread([this, name, body = std::move(body)] {
        ::pthread_setname_np(::pthread_self(), name);
        Gate gate;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return gate_ != Gate::Waiting; });
            gate = gate_;
        }
        if (gate == Gate::Go)
            body();
        done_.set_value();
    });
}

CommThread::~CommThread() {
    if (thread_.joinable())
        Finish(std::chrono::milliseconds(10000));
}

void CommThread::Start() {
    std::lock_guard lock(mutex_);
    gate_ = Gate::Go;
    cv_.notify_one();
}

bool CommThread::Finish(std::chrono::milliseconds patience) {
    {
        std::lock_guard lock(mutex_);
        if (gate_ == Gate::Waiting) {
            gate_ = Gate::Abort;
            cv_.notify_one();
        }
    }
    const bool inTime = doneFuture_.wait_for(patience) == std::future_status::ready;
    if (thread_.joinable())
        thread_.join();
    return inTime;
}

} // namespace tarvessa
