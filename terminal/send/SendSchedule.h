#pragma once

// When the ticks of a periodic send fall: tick n at start + n * interval,
// so late wake-ups never shift the ones after them, and a tick that is late
// by more than an interval is taken once, the missed ones skipped. The clock
// is the caller's: every call is given the time it is.

#include <chrono>
#include <cstdint>

namespace tarvessa {

class SendSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Interval = std::chrono::milliseconds;

    static constexpr Interval kMinInterval{10};
    static constexpr Interval kMaxInterval{std::chrono::hours(24)};
    static bool Valid(Interval interval) {
        return interval >= kMinInterval && interval <= kMaxInterval;
    }

    // Tick 0 falls at `now`. An interval out of range is clamped into it.
    void Start(TimePoint now, Interval interval);
    void Stop() { running_ = false; }
    bool Running() const { return running_; }
    Interval Every() const { return interval_; }

    // When running and the next tick is due at `now`: takes it, skips the
    // ticks missed before it, and answers true.
    bool TakeDue(TimePoint now);
    // When the next tick falls; the time left until then (zero when due).
    TimePoint NextDue() const { return start_ + interval_ * next_; }
    Interval Until(TimePoint now) const;

    uint64_t Taken() const { return taken_; }
    uint64_t Missed() const { return missed_; }

private:
    bool running_ = false;
    TimePoint start_{};
    Interval interval_{kMinInterval};
    uint64_t next_ = 0; // the index of the next tick
    uint64_t taken_ = 0;
    uint64_t missed_ = 0;
};

} // namespace tarvessa
