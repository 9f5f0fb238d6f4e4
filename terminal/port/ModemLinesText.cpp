/*
 * Turns a modem-line bit mask into readable text, naming only the lines selected by a second mask,
 * in the table's fixed order.
 */
#include "terminal/port/ModemLinesText.h"

#include "serial/LineSequence.h"

#include <QStringList>

namespace tarvessa {

namespace {
// The table's order is the printed order, whatever the bit values are.
constexpr struct {
    uint32_t bit;
    const char* name;
} kNames[] = {{ModemLine::kDtr, "DTR"}, {ModemLine::kRts, "RTS"}, {ModemLine::kCts, "CTS"},
              {ModemLine::kDsr, "DSR"}, {ModemLine::kDcd, "DCD"}, {ModemLine::kRi, "RI"}};
} // namespace

// Example: which = DTR|CTS and lines = DTR gives "DTR on · CTS off". which = 0 gives an empty
// string.
QString ModemLinesText(uint32_t lines, uint32_t which) {
    QStringList parts;
    for (const auto& n : kNames)
        if (which & n.bit)
            parts << QStringLiteral("%1 %2").arg(QLatin1String(n.name),
                                                 (lines & n.bit) ? QStringLiteral("on")
                                                                 : QStringLiteral("off"));
    return parts.join(QStringLiteral(" · "));
}

// An empty optional means the device has no modem lines at all, which is not the same as lines = 0
// (every line off).
QString ModemLinesTipLine(std::optional<uint32_t> lines) {
    if (!lines)
        return QStringLiteral("no modem lines");
    return QStringLiteral("lines: ") +
           ModemLinesText(*lines, ModemLine::kOutputs | ModemLine::kInputs);
}

} // namespace tarvessa
