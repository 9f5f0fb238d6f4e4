// The pure parts of sending: checks, line endings, the history of sent
// texts, the periodic schedule on a clock of the test's own, and the figures
// of a file send.
#include "terminal/send/FileSendFigures.h"
#include "terminal/send/LineEnding.h"
#include "terminal/send/SendChecks.h"
#include "terminal/send/SendHistory.h"
#include "terminal/send/SendSchedule.h"
#include "terminal/text/NumberEntry.h"
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>

using namespace tarvessa;
using namespace std::chrono_literals;

namespace {

// Builds the expected bytes from a hex literal, so each row shows the appended check bytes in the
// order they go on the wire.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

// Published check values (the CRC catalogue's "check" over "123456789", a
// Modbus RTU request, zlib's CRC-32 of the pangram) and the bytes appended.
TEST(SendChecks, MatchTheirTestVectors) {
    const QByteArray digits = "123456789";
    const QByteArray fox = "The quick brown fox jumps over the lazy dog";
    // Each row gives the check, its input, the value CheckValue must return, the bytes CheckBytes
    // appends for that value, and the status text, which is CheckName, a blank, then
    // CheckValueText.
    const struct {
        SendCheck check;
        QByteArray data;
        uint32_t value;
        QByteArray appended;
        QString status;
    } cases[] = {
        {SendCheck::Sum8, digits, 0xDD, Hex("DD"), "SUM8 DD"},
        {SendCheck::Xor8, digits, 0x31, Hex("31"), "XOR 31"},
        {SendCheck::Crc16Modbus, digits, 0x4B37, Hex("374B"), "CRC-16/MODBUS 4B37"},
        {SendCheck::Crc32, digits, 0xCBF43926, Hex("2639F4CB"), "CRC-32 CBF43926"},
        {SendCheck::Crc16Modbus, Hex("01030000000A"), 0xCDC5, Hex("C5CD"), "CRC-16/MODBUS CDC5"},
        {SendCheck::Crc32, fox, 0x414FA339, Hex("39A34F41"), "CRC-32 414FA339"},
        // Narrow values keep their width; the sum wraps at a byte.
        {SendCheck::Sum8, Hex("FFFF"), 0xFE, Hex("FE"), "SUM8 FE"},
        {SendCheck::Sum8, Hex("0A"), 0x0A, Hex("0A"), "SUM8 0A"},
        {SendCheck::Xor8, Hex("5A5A"), 0x00, Hex("00"), "XOR 00"},
        {SendCheck::Crc16Modbus, Hex("00"), 0x40BF, Hex("BF40"), "CRC-16/MODBUS 40BF"},
        {SendCheck::Crc32, Hex("00"), 0xD202EF8D, Hex("8DEF02D2"), "CRC-32 D202EF8D"},
        {SendCheck::None, digits, 0, QByteArray(), " "},
    };
    // SCOPED_TRACE labels each failure with the row's status text, since several rows share a
    // check and an input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        const uint32_t value = CheckValue(c.check, c.data);
        EXPECT_EQ(value, c.value);
        // Both sides go through toHex so a mismatch prints readably. The rows show the 16- and
        // 32-bit values are appended low byte first: 0x4B37 goes out as 37 4B, and 0xCBF43926 as
        // 26 39 F4 CB.
        EXPECT_EQ(CheckBytes(c.check, value).toHex(), c.appended.toHex());
        // The None row expects just " ", so its name and its value text are both empty. The narrow
        // rows show the value text keeps the check's width: 0x0A is "0A" and 0 is "00".
        EXPECT_EQ(CheckName(c.check) + ' ' + CheckValueText(c.check, value), c.status);
    }
}

// LineEnding::None maps to an empty array, so appending it leaves the sent text unchanged.
TEST(LineEndings, AreTheBytesOfEachChoice) {
    EXPECT_EQ(LineEndingBytes(LineEnding::None), QByteArray());
    EXPECT_EQ(LineEndingBytes(LineEnding::Cr), QByteArray("\r"));
    EXPECT_EQ(LineEndingBytes(LineEnding::Lf), QByteArray("\n"));
    EXPECT_EQ(LineEndingBytes(LineEnding::CrLf), QByteArray("\r\n"));
}

// ---- history ------------------------------------------------------------------

TEST(SendHistory, UpAndDownWalkLikeAShell) {
    // Older takes the text now in the box. That is how the walk can hand back the unsent draft
    // once Newer goes past the newest entry.
    SendHistory h;
    // With nothing added, Older gives nullopt even with a draft, and the draft is not kept.
    EXPECT_EQ(h.Older("draft"), std::nullopt); // nothing sent yet
    h.Add("AT");
    h.Add("AT+GMR");
    h.Add("ATI");
    EXPECT_EQ(h.Newer(), std::nullopt); // not walking
    EXPECT_EQ(h.Older("typing"), "ATI");
    EXPECT_EQ(h.Older("ATI"), "AT+GMR");
    EXPECT_EQ(h.Older("AT+GMR"), "AT");
    // Refusing at the oldest keeps the position there, so the next Newer gives the entry just
    // above it, AT+GMR.
    EXPECT_EQ(h.Older("AT"), std::nullopt); // the oldest stays
    EXPECT_EQ(h.Newer(), "AT+GMR");
    EXPECT_EQ(h.Newer(), "ATI");
    EXPECT_EQ(h.Newer(), "typing"); // past the newest: what was being typed
    EXPECT_EQ(h.Newer(), std::nullopt);
    // A send ends the walk: Up starts again from the newest.
    EXPECT_EQ(h.Older("x"), "ATI");
    // The walk ended when Newer returned nullopt after the draft, so Older started over from the
    // newest entry.
    EXPECT_EQ(h.Older("ATI"), "AT+GMR");
    // Adding an entry that differs from the newest (ATI) appends it and ends the walk, so the next
    // Older gives it first.
    h.Add("AT+GMR");
    EXPECT_EQ(h.Older(""), "AT+GMR");
}

TEST(SendHistory, KeepsTheLastHundredWithoutRepeatsInARow) {
    SendHistory h;
    // Empty text is not stored, and the second "A" repeats the entry just before it. Five adds
    // therefore leave three entries.
    h.Add("");
    h.Add("A");
    h.Add("A");
    h.Add("B");
    h.Add("A"); // not in a row: kept
    ASSERT_EQ(h.Size(), 3u);
    EXPECT_EQ(h.At(0), "A");
    EXPECT_EQ(h.At(1), "B");
    EXPECT_EQ(h.At(2), "A");

    // The history held 3 entries and now gets 150 more, 153 in all. The capacity is 100, so the 53
    // oldest go: the three letters and "0" to "49". At(0) is then "50".
    for (int i = 0; i < 150; ++i)
        h.Add(QString::number(i));
    ASSERT_EQ(h.Size(), SendHistory::kDefaultCapacity);
    EXPECT_EQ(h.At(0), "50");
    EXPECT_EQ(h.At(99), "149");
    // The walk steps once for each stored entry until Older gives nullopt, so a full history takes
    // 100 steps and ends on the oldest.
    int steps = 0;
    QString oldest;
    while (const auto t = h.Older(oldest)) {
        oldest = *t;
        ++steps;
    }
    EXPECT_EQ(steps, 100);
    EXPECT_EQ(oldest, "50");
}

// ---- the periodic schedule ---------------------------------------------------------

namespace {
// A fixed time point 1000 hours after the clock's epoch. The schedule is driven only by the times
// the test passes in, so every sum below is exact.
const SendSchedule::TimePoint T0 = SendSchedule::TimePoint(1000h);
}

TEST(SendSchedule, TickZeroIsAtStartAndWakingEarlyTakesNothing) {
    SendSchedule s;
    // Before Start, nothing is ever due.
    EXPECT_FALSE(s.TakeDue(T0)); // not started
    s.Start(T0, 100ms);
    // Tick zero falls on the start itself, so nothing is left to wait for.
    EXPECT_EQ(s.Until(T0), 0ms);
    EXPECT_TRUE(s.TakeDue(T0));
    EXPECT_FALSE(s.TakeDue(T0));
    EXPECT_EQ(s.NextDue(), T0 + 100ms);
    // One microsecond short of tick one is not due yet.
    EXPECT_FALSE(s.TakeDue(T0 + 99ms + 999us));
    // 1 µs past 99 ms leaves 999 µs. Until reports it as 1 ms, so a timer set from Until cannot
    // fire before NextDue.
    EXPECT_EQ(s.Until(T0 + 99ms + 1us), 1ms); // rounded up: never woken early again
    EXPECT_TRUE(s.TakeDue(T0 + 100ms));
    EXPECT_EQ(s.Missed(), 0u);
}

// Wake-ups late by a little never shift the ticks after them.
TEST(SendSchedule, LateWakeUpsDoNotDrift) {
    // Each interval is paired with a lateness shorter than itself: even 999 ms against 1000 ms. So
    // every wake-up finds exactly one tick due and none missed.
    const struct {
        SendSchedule::Interval every;
        std::chrono::microseconds lateBy;
    } cases[] = {{10ms, 3ms}, {100ms, 7ms}, {1000ms, 999ms}, {24h, 5s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.every.count());
        SendSchedule s;
        s.Start(T0, c.every);
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(s.TakeDue(s.NextDue() + c.lateBy));
        EXPECT_EQ(s.NextDue(), T0 + 1000 * c.every);
        EXPECT_EQ(s.Taken(), 1000u);
        EXPECT_EQ(s.Missed(), 0u);
    }
}

// A wake-up later than one interval takes one tick, never the missed ones too.
TEST(SendSchedule, ALateTickIsTakenOnceAndTheMissedAreSkipped) {
    // Traces with a 100 ms interval: at 199 ms only tick 100 is due, so none are missed and the
    // next is 200. At 350 ms ticks 100, 200 and 300 have passed, so one is taken, 2 are missed and
    // the next is 400. At 10,050 ms ticks 100 to 10,000 have passed, so one is taken and 99 are
    // missed.
    const struct {
        std::chrono::milliseconds wakeAt; // after the start, with tick 0 taken
        uint64_t missed;
        std::chrono::milliseconds next;
    } cases[] = {
        {100ms, 0, 200ms}, {199ms, 0, 200ms},        {200ms, 1, 300ms},
        {350ms, 2, 400ms}, {10'050ms, 99, 10'100ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wakeAt.count());
        SendSchedule s;
        s.Start(T0, 100ms);
        ASSERT_TRUE(s.TakeDue(T0));
        EXPECT_TRUE(s.TakeDue(T0 + c.wakeAt));
        EXPECT_FALSE(s.TakeDue(T0 + c.wakeAt)); // not twice
        EXPECT_EQ(s.Missed(), c.missed);
        EXPECT_EQ(s.NextDue(), T0 + c.next);
        // Taken counts the wake-ups that returned true: tick zero and the late one.
        EXPECT_EQ(s.Taken(), 2u);
    }
}

TEST(SendSchedule, StopsAndStartsAfresh) {
    SendSchedule s;
    s.Start(T0, 50ms);
    ASSERT_TRUE(s.TakeDue(T0));
    s.Stop();
    EXPECT_FALSE(s.Running());
    EXPECT_FALSE(s.TakeDue(T0 + 1h)); // nothing is due after a stop, however late
    // A restart begins a new tick zero at the new start time with the new interval. Taken and
    // Missed start over, as the two counts below show.
    s.Start(T0 + 2h, 20ms);
    EXPECT_TRUE(s.TakeDue(T0 + 2h));
    EXPECT_EQ(s.NextDue(), T0 + 2h + 20ms);
    EXPECT_EQ(s.Taken(), 1u);
    EXPECT_EQ(s.Missed(), 0u);
}

// Valid marks the accepted range, 10 ms to 24 h, both ends included. Start does not refuse a value
// outside it but clamps it: 0 ms runs at 10 ms and 48 h runs at 24 h.
TEST(SendSchedule, IntervalsAreKeptBetweenTenMillisecondsAndADay) {
    EXPECT_FALSE(SendSchedule::Valid(9ms));
    EXPECT_TRUE(SendSchedule::Valid(10ms));
    EXPECT_TRUE(SendSchedule::Valid(24h));
    EXPECT_FALSE(SendSchedule::Valid(24h + 1ms));
    SendSchedule s;
    s.Start(T0, 0ms);
    EXPECT_EQ(s.Every(), 10ms);
    s.Start(T0, 48h);
    EXPECT_EQ(s.Every(), 24h);
}

// A number typed into a box with a range is taken as typed or refused with
// the range named; it is never cut to fit.
TEST(NumberEntry, TakesWhatFitsAndRefusesTheRestNamingTheRange) {
    // The first range is 10 ms to a day in milliseconds (24 × 3600 × 1000). Each range carries its
    // unit, and every refusal names it.
    const NumberRange interval{10, 86'400'000, "ms"};
    const NumberRange cap{1, 4096, "MiB"};
    // A row expects either a value or a refusal, never both. Blanks around the number and the unit
    // after it are accepted, and leading zeros read as decimal. A number too large for 64 bits is
    // still refused as out of range, using the digits as typed.
    const struct {
        const char* typed;
        const NumberRange& range;
        std::optional<int64_t> value;
        QString refusal;
    } cases[] = {
        {"10", interval, 10, {}},
        {"86400000", interval, 86'400'000, {}},
        {" 250 ms ", interval, 250, {}},
        {"0020", interval, 20, {}},
        {"90000000", interval, {}, "90000000 ms is out of range: 10 to 86400000 ms"},
        {"5", interval, {}, "5 ms is out of range: 10 to 86400000 ms"},
        {"0", interval, {}, "0 ms is out of range: 10 to 86400000 ms"},
        {"-5", interval, {}, "-5 ms is out of range: 10 to 86400000 ms"},
        {"99999999999999999999",
         interval,
         {},
         "99999999999999999999 ms is out of range: 10 to 86400000 ms"},
        {"", interval, {}, "Enter a number from 10 to 86400000 ms"},
        {"  ms", interval, {}, "Enter a number from 10 to 86400000 ms"},
        {"abc", interval, {}, "“abc” is not a whole number; enter one from 10 to 86400000 ms"},
        {"1.5", interval, {}, "“1.5” is not a whole number; enter one from 10 to 86400000 ms"},
        {"1 000", interval, {}, "“1 000” is not a whole number; enter one from 10 to 86400000 ms"},
        {"1", cap, 1, {}},
        {"4096", cap, 4096, {}},
        {"64 MiB", cap, 64, {}},
        {"-5", cap, {}, "-5 MiB is out of range: 1 to 4096 MiB"},
        {"99999", cap, {}, "99999 MiB is out of range: 1 to 4096 MiB"},
        {"4097", cap, {}, "4097 MiB is out of range: 1 to 4096 MiB"},
        {"0", cap, {}, "0 MiB is out of range: 1 to 4096 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The typed texts are UTF-8 literals. The curly quotes in the refusals need fromUtf8 to
        // come out whole.
        const NumberEntry entry = ReadNumber(QString::fromUtf8(c.typed), c.range);
        EXPECT_EQ(entry.value, c.value);
        EXPECT_EQ(entry.refusal, c.refusal);
    }
}

// ---- file-send figures ---------------------------------------------------------------

TEST(TransferRate, ChunksHoldAboutFiftyMillisecondsOfLine) {
    // The expected chunk is 50 ms of line: baud ÷ bits per byte ÷ 20, where bits per byte are 1
    // start bit plus data, parity and stop bits. For 115200 at 8N1 that is 10 bits, 11,520 B/s,
    // 576. At 8E2 it is 12 bits and 480. At 7N1.5 it is 9.5 bits and 606.3, giving 606. At 9600
    // the result is 48, raised to the floor of 64. The top clamps at 65535, the largest uint16_t.
    const struct {
        uint32_t baud;
        TByteSize bits;
        TParity parity;
        TStopBits stop;
        int chunk;
    } cases[] = {
        {9600, TByteSize::_8, TParity::None, TStopBits::_1, 64},           // 48 -> the floor
        {19200, TByteSize::_8, TParity::None, TStopBits::_1, 96},          // 10 bits a byte
        {115200, TByteSize::_8, TParity::None, TStopBits::_1, 576},        //
        {115200, TByteSize::_8, TParity::Even, TStopBits::_2, 480},        // 12 bits a byte
        {115200, TByteSize::_7, TParity::None, TStopBits::_1_5, 606},      // 9.5 bits
        {921600, TByteSize::_8, TParity::None, TStopBits::_1, 4608},       //
        {100'000'000, TByteSize::_8, TParity::None, TStopBits::_1, 65535}, // one WriteBytes
        {0, TByteSize::_5, TParity::None, TStopBits::_1, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(ChunkSizeFor(c.baud, c.bits, c.parity, c.stop), c.chunk);
    }
}

TEST(TransferRate, TheRateForgetsTheStartingBurst) {
    RateMeter meter;
    const auto t0 = RateMeter::TimePoint(10h);
    meter.Start(t0);
    // A burst right after the start stands for the system buffer filling. One sample gives no rate
    // yet.
    meter.Add(t0 + 10ms, 4096); // the system's buffer fills at once
    EXPECT_EQ(meter.BytesPerSecond(), std::nullopt);
    // From then on the line takes 960 bytes a second for 20 s. An average from the start would be
    // 23,296 bytes over 20.01 s, about 1164 B/s. The expected 960 shows the burst is left out.
    for (int s = 1; s <= 20; ++s)
        meter.Add(t0 + 10ms + std::chrono::seconds(s), 4096 + 960 * s);
    ASSERT_TRUE(meter.BytesPerSecond());
    EXPECT_NEAR(*meter.BytesPerSecond(), 960.0, 1.0);
}

TEST(TransferRate, ProgressTextGivesBytesRateAndTimeLeft) {
    // Without a rate, the text has only the counts, with no second line.
    EXPECT_EQ(ProgressText(0, 1'048'576, std::nullopt), "0 of 1,048,576 bytes");
    // Time left is rounded up: 1,036,231 bytes still to go at 960 B/s take 1079.4 s, shown as
    // 18:00. 8,000,000 bytes at 1920 B/s take 4166.7 s, shown as 1:09:27. Rates use decimal units:
    // 1920 shows as 1.9 kB/s and 2.5e6 as 2.50 MB/s.
    EXPECT_EQ(ProgressText(12'345, 1'048'576, 960.0),
              "12,345 of 1,048,576 bytes\n960 B/s, 18:00 left");
    EXPECT_EQ(ProgressText(1'000'000, 9'000'000, 1920.0),
              "1,000,000 of 9,000,000 bytes\n1.9 kB/s, 1:09:27 left");
    EXPECT_EQ(ProgressText(5'000'000, 10'000'000, 2.5e6),
              "5,000,000 of 10,000,000 bytes\n2.50 MB/s, 0:02 left");
    EXPECT_EQ(ProgressText(70, 50, 10.0), "70 of 70 bytes\n10 B/s, 0:00 left"); // it grew
}

TEST(TransferRate, UnfinishedFileTextCountsAsTheProgressDoes) {
    // The counts are grouped the way ProgressText groups them. With an empty reason, the reason
    // and the brackets around the counts are dropped. In the last case 1,000 sent of 900 is shown
    // as 1,000 of 1,000, as ProgressText raises a total that was passed.
    EXPECT_EQ(UnfinishedFileText(QStringLiteral("串口已重新打开"), 65'536, 1'048'576),
              "文件没有发完：串口已重新打开（已发送 65,536 / 1,048,576 字节）");
    EXPECT_EQ(UnfinishedFileText({}, 0, 999), "文件没有发完：已发送 0 / 999 字节");
    // A reason with a % in it stays as it is.
    EXPECT_EQ(UnfinishedFileText(QStringLiteral("/tmp/100%1 在发送中变短了"), 1'000, 900),
              "文件没有发完：/tmp/100%1 在发送中变短了（已发送 1,000 / 1,000 字节）");
}
