/*
 * Checks the text the port summary functions build from a port's settings: a rate, data bits,
 * parity letter and stop bits code; the path joined to it by a middle dot; a tip adding the open
 * time and byte counts; and the tip for a port that went away. Each expectation is a literal
 * string, so any change in spacing or wording fails here.
 */
#include "terminal/port/PortSummary.h"

#include <gtest/gtest.h>

using namespace tarvessa;

TEST(PortSummary, LineSettings) {
    // Covers every parity letter, the 1.5 stop-bit form, and a rate above the signed 32-bit range,
    // which must print as unsigned.
    const struct {
        uint32_t rate;
        TByteSize bits;
        TParity parity;
        TStopBits stop;
        const char* text;
    } cases[] = {
        {19200, TByteSize::_8, TParity::None, TStopBits::_1, "19200 8N1"},
        {9600, TByteSize::_7, TParity::Even, TStopBits::_2, "9600 7E2"},
        {75, TByteSize::_5, TParity::Odd, TStopBits::_1_5, "75 5O1.5"},
        {1228800, TByteSize::_6, TParity::Mark, TStopBits::_1, "1228800 6M1"},
        {4000000000u, TByteSize::_8, TParity::Space, TStopBits::_2, "4000000000 8S2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineSettingsText(c.rate, c.bits, c.parity, c.stop), c.text);
}

TEST(PortSummary, OpenPortDescription) {
    EXPECT_EQ(
        OpenPortDescription("/dev/ttyUSB0", 9600, TByteSize::_7, TParity::Even, TStopBits::_2),
        QString::fromUtf8("/dev/ttyUSB0 · 9600 7E2"));
}

TEST(PortSummary, OpenPortTip) {
    // A fixed moment keeps the "open since" line exact.
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 3, 7));
    // The counts must read "byte" for 1 and use thousands separators, e.g. 5,000,000,000.
    const struct {
        OpenPortFacts facts;
        const char* tip;
    } cases[] = {
        {{"/dev/ttyUSB0", 19200, TByteSize::_8, TParity::None, TStopBits::_1, at, 0, 0},
         "/dev/ttyUSB0 · 19200 8N1\nopen since 2024-05-01 09:03:07\n"
         "received 0 bytes, sent 0 bytes"},
        {{"/dev/ttyACM1", 115200, TByteSize::_7, TParity::Odd, TStopBits::_2, at, 1, 1},
         "/dev/ttyACM1 · 115200 7O2\nopen since 2024-05-01 09:03:07\n"
         "received 1 byte, sent 1 byte"},
        {{"/dev/pts/3", 600, TByteSize::_8, TParity::Even, TStopBits::_1_5, at, 5'000'000'000ull,
          2048},
         "/dev/pts/3 · 600 8E1.5\nopen since 2024-05-01 09:03:07\n"
         "received 5,000,000,000 bytes, sent 2,048 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenPortTip(c.facts), QString::fromUtf8(c.tip));
}

TEST(PortSummary, WaitingTip) {
    EXPECT_EQ(WaitingPortTip("/dev/ttyUSB0"),
              "/dev/ttyUSB0 went away; waiting for it to come back");
}
