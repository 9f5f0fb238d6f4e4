#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <poll.h>

namespace tarvessa {

class SerialDevice;
class CommNotifier;
class WriteQueue;

// What the reader and writer of one open port share. Set up by OpenPort
// before the threads start; read-only for them except the two flags.
struct PortSession {
    SerialDevice* device = nullptr;
    int shutdownFd = -1; // eventfd, written once by the owner, never reset
    int roomFd = -1;     // eventfd: the owner has released received blocks below the cap
    CommNotifier* notifier = nullptr;
    WriteQueue* queue = nullptr;
    // Both threads can find the device gone; only the first asks for hang-up.
    std::atomic<bool> vanishReported{false};
    // Set by the owner with shutdownFd: the writer tests it between writes
    // without a system call (a device that never fills up never makes it poll).
    std::atomic<bool> stopping{false};
};

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// The earlier of two deadlines; none stands for no limit.
std::optional<TimePoint> Earliest(std::optional<TimePoint> a, std::optional<TimePoint> b);

// poll until a descriptor is ready or the deadline passes (none: no limit).
int PollUntil(pollfd* fds, nfds_t count, const std::optional<TimePoint>& deadline);

// The owner has asked both threads to stop.
bool ShutdownSet(const PortSession& s);

// The device is gone: the first thread to see it asks for hang-up.
void ReportVanished(PortSession& s, int err);

// The end of a failed operation: a vanished device asks for hang-up once, a
// descriptor that is no longer valid asks for nothing, anything else asks.
void ReportFailure(PortSession& s, int err);

} // namespace tarvessa
