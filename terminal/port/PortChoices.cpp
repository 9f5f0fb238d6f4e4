/*
 * Maps the port window's list indexes and typed text to line settings. Each ForIndex function
 * returns nullopt for any index it does not map, so callers must handle the empty result
 * themselves.
 */
#include "terminal/port/PortChoices.h"

#include "common/Convert.h"

namespace tarvessa {

std::optional<uint32_t> TypedRate(const QString& text) {
    int32_t value = 0;
    // The digit check rejects signs, blanks and empty text before conversion, so no negative
    // number reaches the cast. A value TryStrToInt cannot fit into int32_t fails there. "0" passes
    // as rate 0.
    if (!IsDigitsOnly(text) || !TryStrToInt(text, value))
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

QStringList RateEntries() {
    QStringList entries;
    // One entry per table rate, in table order, so a list index is also a kRateTable index.
    entries.reserve(static_cast<qsizetype>(kRateTable.size()));
    for (const uint32_t rate : kRateTable)
        entries << QString::number(rate);
    return entries;
}

// Linear scan: 19200 gives 21, and 100 gives -1.
int RateIndex(uint32_t rate) {
    for (size_t i = 0; i < kRateTable.size(); ++i)
        if (kRateTable[i] == rate)
            return static_cast<int>(i);
    return -1;
}

// Only the two ends, 0 and 5, are refused here. Indexes 1 to 4 give nullopt and get their size
// from ByteSizeForIndex instead.
std::optional<RefusedDataBits> RefusedDataBitsForIndex(int index) {
    switch (index) {
    case 0:
        return RefusedDataBits::Four;
    case 5:
        return RefusedDataBits::Nine;
    default:
        return std::nullopt;
    }
}

std::optional<TByteSize> ByteSizeForIndex(int index) {
    switch (index) {
    case 1:
        return TByteSize::_5;
    case 2:
        return TByteSize::_6;
    case 3:
        return TByteSize::_7;
    case 4:
        return TByteSize::_8;
    default:
        return std::nullopt;
    }
}

std::optional<ParityChoice> ParityForIndex(int index) {
    switch (index) {
    case 0:
        // check is false only for None; the other four turn parity checking on.
        return ParityChoice{false, TParity::None};
    case 1:
        return ParityChoice{true, TParity::Even};
    case 2:
        return ParityChoice{true, TParity::Odd};
    case 3:
        return ParityChoice{true, TParity::Mark};
    case 4:
        return ParityChoice{true, TParity::Space};
    default:
        return std::nullopt;
    }
}

std::optional<TStopBits> StopBitsForIndex(int index) {
    switch (index) {
    case 0:
        return TStopBits::_1;
    case 1:
        return TStopBits::_1_5;
    case 2:
        return TStopBits::_2;
    default:
        return std::nullopt;
    }
}

// index + 1: index 0 gives COM1, and 47 gives COM48.
QString PortNameForIndex(int index) {
    return QStringLiteral("COM%1").arg(index + 1);
}

} // namespace tarvessa
