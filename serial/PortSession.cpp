/*
 * Helpers that the reader and writer threads of one open port share: picking the earlier of two
 * optional deadlines, waiting with ppoll until a deadline, reading the stop flag, and turning a
 * failed operation's errno into a hang-up request. EIO, ENXIO and ENODEV go through the
 * vanishReported flag, so only one hang-up is posted for them; EBADF posts nothing; any other
 * error posts each time.
 */
#include "serial/PortSession.h"

#include "serial/CommNotifier.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace tarvessa {

namespace {

bool Vanished(int err) {
    return err == EIO || err == ENXIO || err == ENODEV;
}

} // namespace

std::optional<TimePoint> Earliest(std::optional<TimePoint> a, std::optional<TimePoint> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

int PollUntil(pollfd* fds, nfds_t count, const std::optional<TimePoint>& deadline) {
    if (!deadline)
        return ::ppoll(fds, count, nullptr, nullptr);
    // Clamped at zero, so a deadline already past polls once without waiting rather than building
    // a negative timespec; 1.5 s left gives {1, 500000000}.
    const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    return ::ppoll(fds, count, &ts, nullptr);
}

bool ShutdownSet(const PortSession& s) {
    return s.stopping.load(std::memory_order_relaxed);
}

void ReportVanished(PortSession& s, int err) {
    // exchange returns the old value, so only the thread that turns the flag from false to true
    // posts.
    if (!s.vanishReported.exchange(true))
        s.notifier->PostHangup(err);
}

void ReportFailure(PortSession& s, int err) {
    if (Vanished(err))
        ReportVanished(s, err);
    else if (err != EBADF)
        s.notifier->PostHangup(err);
}

} // namespace tarvessa
