/*
 * Turns the port row's texts and list indices into line settings. Unknown indices give nullopt.
 */
#include "terminal/PortChoices.h"

#include "common/Convert.h"

namespace tarvessa {

std::optional<uint32_t> TypedRate(const QString& text) {
    int32_t value = 0;
    // Only text that IsDigitsOnly accepts and that TryStrToInt fits in an int32_t gives a rate.
    if (!IsDigitsOnly(text) || !TryStrToInt(text, value))
        return std::nullopt;
    return static_cast<uint32_t>(value);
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
    // Index 0 has no byte size.
    default:
        return std::nullopt;
    }
}

std::optional<ParityChoice> ParityForIndex(int index) {
    switch (index) {
    case 0:
        // The flag is false only for index 0, which means no parity.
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

QString PortNameForIndex(int index) {
    // Index 0 gives "COM1".
    return QStringLiteral("COM%1").arg(index + 1);
}

} // namespace tarvessa
