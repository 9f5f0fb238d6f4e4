#pragma once

// Checks appended to a hexadecimal send: the value over the frame's bytes,
// the bytes that carry it on the line, and how the status line names it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace tarvessa {

enum class SendCheck { None, Sum8, Xor8, Crc16Modbus, Crc32 };

// The check's value over the bytes: the 8-bit sum and XOR fit a byte,
// CRC-16/MODBUS (poly 0x8005 reflected, init 0xFFFF) 16 bits, CRC-32 (zlib's,
// the one of Ethernet and zip) 32 bits. None gives 0.
uint32_t CheckValue(SendCheck check, QByteArrayView bytes);

// The value as it goes on the line, least significant byte first for the
// CRCs (how Modbus RTU and Ethernet/zip frames carry them). Empty for None.
QByteArray CheckBytes(SendCheck check, uint32_t value);

// "SUM8", "XOR", "CRC-16/MODBUS", "CRC-32" (empty for None), and the value
// as upper-case hexadecimal of the check's full width ("0D", "4B37").
QString CheckName(SendCheck check);
QString CheckValueText(SendCheck check, uint32_t value);

} // namespace tarvessa
