/*
 * Composes the port's tooltip texts, each built on the one before: the line settings in short
 * rate, bits, parity and stop form; the device with those settings; and the open port's time and
 * byte counts.
 */
#include "terminal/port/PortSummary.h"

#include "terminal/text/CountText.h"

namespace tarvessa {

QString LineSettingsText(uint32_t baudRate, TByteSize byteSize, TParity parity,
                         TStopBits stopBits) {
    // The values start at 8, N and 1, so an enum value no case matches still prints as 8, N or 1.
    int bits = 8;
    switch (byteSize) {
    case TByteSize::_5:
        bits = 5;
        break;
    case TByteSize::_6:
        bits = 6;
        break;
    case TByteSize::_7:
        bits = 7;
        break;
    case TByteSize::_8:
        bits = 8;
        break;
    }
    QChar letter = u'N';
    switch (parity) {
    case TParity::None:
        letter = u'N';
        break;
    case TParity::Odd:
        letter = u'O';
        break;
    case TParity::Even:
        letter = u'E';
        break;
    case TParity::Mark:
        letter = u'M';
        break;
    case TParity::Space:
        letter = u'S';
        break;
    }
    QString stop = QStringLiteral("1");
    switch (stopBits) {
    case TStopBits::_1:
        break;
    case TStopBits::_1_5:
        stop = QStringLiteral("1.5");
        break;
    case TStopBits::_2:
        stop = QStringLiteral("2");
        break;
    }
    // Each chained arg fills the lowest remaining marker: 115200, _7, Even and _2 give "115200
    // 7E2".
    return QStringLiteral("%1 %2%3%4").arg(baudRate).arg(bits).arg(letter).arg(stop);
}

QString OpenPortDescription(const QString& path, uint32_t baudRate, TByteSize byteSize,
                            TParity parity, TStopBits stopBits) {
    // Example: "/dev/ttyUSB0 · 115200 7E2".
    return QStringLiteral("%1 · %2").arg(path,
                                         LineSettingsText(baudRate, byteSize, parity, stopBits));
}

QString OpenPortTip(const OpenPortFacts& f) {
    // The multi-argument arg fills all four markers in one pass, so a percent sign in the path is
    // never read as a marker. The opening time is printed to the second, and ByteCountText words
    // both counts.
    return QStringLiteral("%1\nopen since %2\nreceived %3, sent %4")
        .arg(OpenPortDescription(f.path, f.baudRate, f.byteSize, f.parity, f.stopBits),
             f.openedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), ByteCountText(f.received),
             ByteCountText(f.sent));
}

QString WaitingPortTip(const QString& path) {
    return QStringLiteral("%1 went away; waiting for it to come back").arg(path);
}

} // namespace tarvessa
