#pragma once

// How the modem lines read in Close COM's tooltip and the port row's menu.

#include <QString>
#include <cstdint>
#include <optional>

namespace tarvessa {

// "DTR on · RTS on · CTS off · DSR off · DCD on · RI off" for the lines
// (ModemLine bits) given in `which`, in that order.
QString ModemLinesText(uint32_t lines, uint32_t which);

// The tooltip's line: "lines: DTR on · … · RI off", or, for a device that
// has no modem lines (a pseudo-terminal), "no modem lines".
QString ModemLinesTipLine(std::optional<uint32_t> lines);

} // namespace tarvessa
