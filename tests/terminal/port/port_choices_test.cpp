// The port row's lists as pure rules: the rates, the refused data bits.
#include "terminal/port/PortChoices.h"

#include <gtest/gtest.h>

using namespace tarvessa;

// The baud-rate list as it must read, entry by entry; 5700, 11400, 16550 and
// 22800 stand where they are on purpose.
const char* const kExpectedRates[] = {
    "75",     "110",    "134",    "150",     "220",    "300",    "330",    "600",    "660",
    "900",    "1200",   "1800",   "2400",    "4800",   "5700",   "6400",   "7200",   "9600",
    "11400",  "14400",  "16550",  "19200",   "22800",  "28800",  "33600",  "38400",  "56000",
    "57600",  "76800",  "115200", "128000",  "153600", "230400", "256000", "307200", "460800",
    "512000", "614400", "921600", "1024000", "1228800"};

TEST(PortChoices, RateEntriesAreTheTableWritten) {
    const QStringList entries = RateEntries();
    // Entries, kRateTable and the expected list agree in count, text and order. RateIndex gives
    // back each rate's own position.
    ASSERT_EQ(entries.size(), std::size(kExpectedRates));
    ASSERT_EQ(kRateTable.size(), std::size(kExpectedRates));
    for (size_t i = 0; i < kRateTable.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[static_cast<qsizetype>(i)], kExpectedRates[i]);
        EXPECT_EQ(QString::number(kRateTable[i]), kExpectedRates[i]);
        EXPECT_EQ(RateIndex(kRateTable[i]), static_cast<int>(i));
    }
}

TEST(PortChoices, RateIndexOfTheDefaultAndOfRatesNotListed) {
    // The default rate sits at index 21, which is "19200" in the list.
    EXPECT_EQ(RateIndex(kDefaultRate), 21);
    // Rates not in the table, including 0, near neighbours such as 57601 and the largest uint32_t,
    // give -1.
    for (uint32_t rate : {0u, 57601u, 9601u, 4294967295u})
        EXPECT_EQ(RateIndex(rate), -1) << rate;
}

// Index 0 is refused as Four and index 5 as Nine. Indexes 1 to 4 map to 5 to 8 bits, and -1 and 6
// give neither a refusal nor a size.
TEST(PortChoices, DataBitsListRefusesItsEndsAndMapsTheRest) {
    const struct {
        int index;
        std::optional<RefusedDataBits> refused;
        std::optional<TByteSize> size;
    } cases[] = {
        {-1, std::nullopt, std::nullopt},         {0, RefusedDataBits::Four, std::nullopt},
        {1, std::nullopt, TByteSize::_5},         {2, std::nullopt, TByteSize::_6},
        {3, std::nullopt, TByteSize::_7},         {4, std::nullopt, TByteSize::_8},
        {5, RefusedDataBits::Nine, std::nullopt}, {6, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(RefusedDataBitsForIndex(c.index), c.refused);
        EXPECT_EQ(ByteSizeForIndex(c.index), c.size);
    }
}

TEST(PortChoices, PortNamesRunFromCom1ToCom48) {
    EXPECT_EQ(PortNameForIndex(0), "COM1");
    // The last index, kPortCount - 1, names COM48.
    EXPECT_EQ(PortNameForIndex(kPortCount - 1), "COM48");
}
