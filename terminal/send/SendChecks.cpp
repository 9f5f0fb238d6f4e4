/*
 * Computes a check value over the given bytes for the chosen SendCheck. CheckBytes turns the value
 * into bytes to append, low byte first, and CheckName and CheckValueText give its name and hex for
 * display. WidthInBytes sets the byte count for both.
 */
#include "terminal/send/SendChecks.h"

#include <algorithm>
#include <zlib.h>

namespace tarvessa {

namespace {

int WidthInBytes(SendCheck check) {
    switch (check) {
    case SendCheck::None:
        return 0;
    case SendCheck::Sum8:
    case SendCheck::Xor8:
        return 1;
    case SendCheck::Crc16Modbus:
        return 2;
    case SendCheck::Crc32:
        return 4;
    }
    return 0;
}

// Standard CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001, least significant bit
// first, no final XOR. Over "123456789" it gives 0x4B37.
uint16_t Crc16Modbus(QByteArrayView bytes) {
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint32_t Crc32(QByteArrayView bytes) {
    // zlib takes at most a uInt per call.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    for (qsizetype left = bytes.size(); left > 0;) {
        // Pieces of at most 1 GiB always fit a uInt whatever the size of the input.
        const uInt piece = uInt(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        left -= piece;
    }
    return uint32_t(crc);
}

} // namespace

uint32_t CheckValue(SendCheck check, QByteArrayView bytes) {
    switch (check) {
    case SendCheck::None:
        return 0;
    case SendCheck::Sum8: {
        uint8_t sum = 0;
        for (const char c : bytes)
            sum = uint8_t(sum + uint8_t(c));
        return sum;
    }
    case SendCheck::Xor8: {
        uint8_t x = 0;
        for (const char c : bytes)
            x ^= uint8_t(c);
        return x;
    }
    case SendCheck::Crc16Modbus:
        return Crc16Modbus(bytes);
    case SendCheck::Crc32:
        return Crc32(bytes);
    }
    return 0;
}

QByteArray CheckBytes(SendCheck check, uint32_t value) {
    QByteArray out;
    // Low byte first, as Modbus sends its CRC: 0x4B37 becomes 0x37 then 0x4B.
    for (int i = 0; i < WidthInBytes(check); ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

QString CheckName(SendCheck check) {
    switch (check) {
    case SendCheck::None:
        return {};
    case SendCheck::Sum8:
        return QStringLiteral("SUM8");
    case SendCheck::Xor8:
        return QStringLiteral("XOR");
    case SendCheck::Crc16Modbus:
        return QStringLiteral("CRC-16/MODBUS");
    case SendCheck::Crc32:
        return QStringLiteral("CRC-32");
    }
    return {};
}

QString CheckValueText(SendCheck check, uint32_t value) {
    const int width = WidthInBytes(check);
    if (width == 0)
        return {};
    // Two uppercase hex digits per byte, zero-padded: Sum8 0x0A shows "0A", and CRC-32 0x1234
    // shows "00001234".
    return QStringLiteral("%1").arg(value, 2 * width, 16, QLatin1Char('0')).toUpper();
}

} // namespace tarvessa
