// How the modem lines read: the menu's and the tooltip's texts.
#include "serial/LineSequence.h"
#include "terminal/port/ModemLinesText.h"

#include <gtest/gtest.h>

using namespace tarvessa;

TEST(ModemLinesText, NamesTheChosenLinesInTheirOrder) {
    const uint32_t all = ModemLine::kOutputs | ModemLine::kInputs;
    // Only lines in which are named, always in the order DTR, RTS, CTS, DSR, DCD, RI. For example,
    // kRts | kRi with the inputs mask drops RTS and shows only RI on.
    const struct {
        uint32_t lines;
        uint32_t which;
        const char* text;
    } cases[] = {
        {all, all, "DTR on · RTS on · CTS on · DSR on · DCD on · RI on"},
        {0, all, "DTR off · RTS off · CTS off · DSR off · DCD off · RI off"},
        {ModemLine::kRts | ModemLine::kRi, ModemLine::kInputs,
         "CTS off · DSR off · DCD off · RI on"},
        {all, ModemLine::kDtr, "DTR on"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModemLinesText(c.lines, c.which), QString::fromUtf8(c.text));
    // The tip line always lists all six lines after "lines: "; nullopt, a device without lines,
    // reads "no modem lines".
    EXPECT_EQ(ModemLinesTipLine(ModemLine::kDtr | ModemLine::kCts),
              QStringLiteral("lines: DTR on · RTS off · CTS on · DSR off · DCD off · RI off"));
    EXPECT_EQ(ModemLinesTipLine(std::nullopt), QStringLiteral("no modem lines"));
}
