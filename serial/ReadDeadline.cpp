/*
 * Turns the read time-outs into optional time points that the reader polls against; the total
 * limit is fixed at construction, and the interval limit moves with each arrival of bytes.
 */
#include "serial/ReadDeadline.h"

#include "serial/ReadBlockSize.h"

#include <algorithm>

namespace tarvessa {

using std::chrono::milliseconds;

ReadDeadline::ReadDeadline(const CommTimeouts& t, TimePoint start) {
    if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant)
        total_ = start + milliseconds(uint64_t(t.ReadTotalTimeoutMultiplier) * kReadBlockSize +
                                      t.ReadTotalTimeoutConstant);
    if (t.ReadIntervalTimeout == kHandOutAtOnce)
        interval_ = milliseconds(0);
    else if (t.ReadIntervalTimeout != kNoIntervalLimit)
        interval_ = milliseconds(t.ReadIntervalTimeout);
}

void ReadDeadline::BytesArrived(TimePoint at) {
    // Without an interval limit intervalEnd_ stays unset, so only the total decides.
    if (interval_)
        intervalEnd_ = at + *interval_;
}

std::optional<ReadDeadline::TimePoint> ReadDeadline::End() const {
    if (!total_)
        return intervalEnd_;
    if (!intervalEnd_)
        return total_;
    return std::min(*total_, *intervalEnd_);
}

bool ReadDeadline::Passed(TimePoint now) const {
    const std::optional<TimePoint> end = End();
    return end && now >= *end;
}

bool ReadDeadline::TotalPassed(TimePoint now) const {
    return total_ && now >= *total_;
}

} // namespace tarvessa
