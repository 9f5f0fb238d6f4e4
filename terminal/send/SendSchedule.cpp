#include "terminal/send/SendSchedule.h"

#include <algorithm>

namespace tarvessa {

void SendSchedule::Start(TimePoint now, Interval interval) {
    running_ = true;
    start_ = now;
    interval_ = std::clamp(interval, kMinInterval, kMaxInterval);
    next_ = 0;
    taken_ = 0;
    missed_ = 0;
}

bool SendSchedule::TakeDue(TimePoint now) {
    if (!running_ || now < NextDue())
        return false;
    // The latest tick that has fallen by now; those between are not made up.
    const uint64_t latest = uint64_t((now - start_) / interval_);
    missed_ += latest - next_;
    next_ = latest + 1;
    ++taken_;
    return true;
}

SendSchedule::Interval SendSchedule::Until(TimePoint now) const {
    const TimePoint due = NextDue();
    if (now >= due)
        return Interval::zero();
    return std::chrono::ceil<Interval>(due - now);
}

} // namespace tarvessa
