#pragma once

#include "serial/LineConfig.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarvessa {

// When one read of the reader ends, by the read time-outs:
// - the total limit runs from the start of the read:
//   ReadTotalTimeoutMultiplier * kReadBlockSize + ReadTotalTimeoutConstant ms,
//   none when both are 0;
// - the interval limit runs from the latest byte: ReadIntervalTimeout ms,
//   none when it is kNoIntervalLimit, and kHandOutAtOnce ends the read with
//   the bytes that are there. Before the first byte only the total counts.
// A full buffer ends the read as well; that is the reader's own business.
// Times are passed in, so the rules are checked without a clock.
class ReadDeadline {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr uint32_t kNoIntervalLimit = 0;
    static constexpr uint32_t kHandOutAtOnce = 0xFFFFFFFFu;

    ReadDeadline(const CommTimeouts& timeouts, TimePoint start);

    void BytesArrived(TimePoint at); // the interval starts again
    // When the read ends if no further byte comes; none: it waits without limit.
    std::optional<TimePoint> End() const;
    bool Passed(TimePoint now) const;      // End() has come
    bool TotalPassed(TimePoint now) const; // the total limit has come, whatever the bytes do

private:
    std::optional<TimePoint> total_;
    std::optional<std::chrono::milliseconds> interval_;
    std::optional<TimePoint> intervalEnd_; // set once bytes have come, with an interval limit
};

} // namespace tarvessa
