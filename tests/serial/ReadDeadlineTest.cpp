// When one read ends, by the read time-outs: times are passed in, no clock.
#include "serial/ReadDeadline.h"
#include "serial/ReadBlockSize.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tarvessa {
namespace {

using std::chrono::milliseconds;
using TimePoint = ReadDeadline::TimePoint;

constexpr uint32_t kAtOnce = ReadDeadline::kHandOutAtOnce;
constexpr uint32_t kMax = 0xFFFFFFFFu;
const TimePoint kStart = TimePoint(std::chrono::hours(1)); // any point will do

TimePoint At(int64_t ms) {
    return kStart + milliseconds(ms);
}

struct Case {
    const char* name;
    uint32_t interval, multiplier, constant; // the three read time-outs
    std::vector<int64_t> bytesAt;            // ms after the start of the read
    std::optional<int64_t> end;              // ms after the start; none: no limit
};

const Case kCases[] = {
    // Defaults: the first byte is awaited without limit, then 100 ms pauses end the read.
    {"interval only, no byte yet", 100, 0, 0, {}, std::nullopt},
    {"interval only, one byte", 100, 0, 0, {10}, 110},
    {"interval runs from the latest byte", 100, 0, 0, {10, 60, 95}, 195},
    {"no interval limit, no totals", 0, 0, 0, {5, 500}, std::nullopt},
    {"no interval limit, total constant", 0, 0, 100, {30, 99}, 100},
    {"total multiplier counts a whole block", 0, 1, 0, {}, int64_t(kReadBlockSize)},
    {"total multiplier and constant add", 0, 2, 5, {}, 2 * int64_t(kReadBlockSize) + 5},
    {"total before the first byte", 100, 0, 50, {}, 50},
    {"total ends before the interval would", 100, 0, 50, {20}, 50},
    {"interval ends before the total would", 100, 0, 500, {20}, 120},
    {"total caps a line that never pauses", 100, 0, 500, {20, 110, 200, 290, 380, 470}, 500},
    {"hand out at once: first byte awaited", kAtOnce, 0, 0, {}, std::nullopt},
    {"hand out at once: ends with the byte", kAtOnce, 0, 0, {7}, 7},
    {"hand out at once within a total", kAtOnce, 0, 300, {}, 300},
    {"largest totals do not wrap",
     kMax - 1,
     kMax,
     kMax,
     {},
     int64_t(kMax) * int64_t(kReadBlockSize) + int64_t(kMax)},
};

TEST(ReadDeadline, EndsAsTheTimeoutsSay) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ReadDeadline deadline(CommTimeouts{c.interval, c.multiplier, c.constant, 0, 0}, kStart);
        for (int64_t ms : c.bytesAt)
            deadline.BytesArrived(At(ms));
        const std::optional<TimePoint> end = deadline.End();
        ASSERT_EQ(end.has_value(), c.end.has_value());
        if (!end) {
            EXPECT_FALSE(deadline.Passed(At(int64_t(1) << 40)));
            continue;
        }
        EXPECT_EQ(*end, At(*c.end));
        EXPECT_FALSE(deadline.Passed(*end - std::chrono::nanoseconds(1)));
        EXPECT_TRUE(deadline.Passed(*end));
    }
}

// The total limit ends a read however recently a byte came; the interval
// alone does not count as the total.
TEST(ReadDeadline, TotalPassedIgnoresTheInterval) {
    ReadDeadline total(CommTimeouts{100, 0, 200, 0, 0}, kStart);
    total.BytesArrived(At(190));
    EXPECT_FALSE(total.TotalPassed(At(199)));
    EXPECT_TRUE(total.TotalPassed(At(200)));

    ReadDeadline intervalOnly(CommTimeouts{100, 0, 0, 0, 0}, kStart);
    intervalOnly.BytesArrived(At(10));
    EXPECT_TRUE(intervalOnly.Passed(At(110)));
    EXPECT_FALSE(intervalOnly.TotalPassed(At(int64_t(1) << 40)));
}

} // namespace
} // namespace tarvessa
