#pragma once

// What Close COM's tooltip says about the port: the device, its line
// settings, since when it is open and how many bytes went each way.

#include "serial/LineConfig.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace tarvessa {

// "19200 8N1": the rate, the data bits, the parity letter (N, O, E, M, S) and
// the stop bits (1, 1.5, 2).
QString LineSettingsText(uint32_t baudRate, TByteSize byteSize, TParity parity, TStopBits stopBits);

// The device and its line settings: "/dev/ttyUSB0 · 19200 8N1".
QString OpenPortDescription(const QString& path, uint32_t baudRate, TByteSize byteSize,
                            TParity parity, TStopBits stopBits);

struct OpenPortFacts {
    QString path; // the device the port name resolved to
    uint32_t baudRate = 0;
    TByteSize byteSize = TByteSize::_8;
    TParity parity = TParity::None;
    TStopBits stopBits = TStopBits::_1;
    QDateTime openedAt; // local time
    uint64_t received = 0;
    uint64_t sent = 0;
};

// Three lines:
//   /dev/ttyUSB0 · 19200 8N1
//   open since 2024-05-01 14:03:27
//   received 1,200 bytes, sent 5 bytes
QString OpenPortTip(const OpenPortFacts& facts);

// While the window waits for a lost device to come back.
QString WaitingPortTip(const QString& path);

} // namespace tarvessa
