#pragma once

#include <cstdint>

namespace tarvessa {

// Line error bits reported with OnReceiveError.
namespace LineError {
constexpr uint32_t CE_RXOVER = 0x0001;
constexpr uint32_t CE_OVERRUN = 0x0002;
constexpr uint32_t CE_RXPARITY = 0x0004;
constexpr uint32_t CE_FRAME = 0x0008;
constexpr uint32_t CE_BREAK = 0x0010;
} // namespace LineError

// Modem event bits reported with OnModemStateChange; both may come at once.
constexpr uint32_t kModemEventCarrier = 8; // the carrier line changed
constexpr uint32_t kModemEventRing = 4;    // the ring indicator was seen

// What one look at the line found: error bits and modem event bits; both 0
// when nothing happened.
// Apart from those, a change of any input line (CTS, DSR, DCD, RI) with
// their levels now, as ModemLine bits.
struct LineEvents {
    uint32_t errors = 0;
    uint32_t modem = 0;
    bool inputsChanged = false;
    uint32_t inputs = 0;
};

enum class LineEventStatus {
    Ok,          // events (possibly none) in the result
    Unsupported, // this device has no line events (a pseudo-terminal): not a failure
    Failed,      // the query failed; errno holds the reason
};

} // namespace tarvessa
