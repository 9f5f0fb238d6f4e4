#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace tarvessa {

// The modem lines, as bits of one word: two outputs, four inputs.
struct ModemLine {
    static constexpr uint32_t kDtr = 0x01;
    static constexpr uint32_t kRts = 0x02;
    static constexpr uint32_t kCts = 0x04;
    static constexpr uint32_t kDsr = 0x08;
    static constexpr uint32_t kDcd = 0x10;
    static constexpr uint32_t kRi = 0x20;
    static constexpr uint32_t kOutputs = kDtr | kRts;
    static constexpr uint32_t kInputs = kCts | kDsr | kDcd | kRi;
};

// What one step of a sequence drives: an output line, or the break
// condition on the data line.
enum class LineSignal : uint8_t { Dtr, Rts, Break };

// One step: drive the signal on or off, then wait `hold` before the next.
struct LineStep {
    LineSignal signal = LineSignal::Dtr;
    bool on = false;
    std::chrono::milliseconds hold{0};

    bool operator==(const LineStep&) const = default;
};

// A timed sequence of line changes: a reset pulse, a boot-loader entry, a
// break. "On" is the asserted line (TIOCMBIS), the level the port opens
// with; on a USB-to-TTL adapter the pin of an asserted line is electrically
// low.
class LineSequence {
public:
    LineSequence& Add(LineSignal signal, bool on, std::chrono::milliseconds hold = {});
    const std::vector<LineStep>& Steps() const { return steps_; }
    bool Empty() const { return steps_.empty(); }
    std::chrono::milliseconds Length() const;

    // A break of the given length: on, wait, off.
    static LineSequence Break(std::chrono::milliseconds length);
    // The ESP32/ESP8266 boot-loader entry of the usual auto-reset circuit
    // (RTS drives EN, DTR drives IO0): DTR off and RTS on holds the chip in
    // reset for `reset`; DTR on and RTS off releases it with IO0 low; DTR off
    // after `settle` frees IO0 again.
    static LineSequence
    Esp32BootLoader(std::chrono::milliseconds reset = std::chrono::milliseconds(100),
                    std::chrono::milliseconds settle = std::chrono::milliseconds(50));

private:
    std::vector<LineStep> steps_;
};

// A reset pulse as the user chooses it: which lines, for how long each is
// turned to the other level, and in which order.
// Esp32BootLoader is the boot-loader sequence with the chosen length as its
// reset hold, whatever the lines' levels and the order.
enum class PulseLines : uint8_t { Dtr, Rts, Both, Esp32BootLoader };
enum class PulseOrder : uint8_t { Together, DtrFirst, RtsFirst };

struct PulseChoice {
    PulseLines lines = PulseLines::Dtr;
    PulseOrder order = PulseOrder::Together;
    std::chrono::milliseconds length{100};

    bool operator==(const PulseChoice&) const = default;
};

// Each chosen line goes to the other level for `length` and back to the
// level it has now (`outputs`, ModemLine bits): from on that is the usual
// reset pulse, DTR off for 100 ms resets an Arduino. With both lines,
// "Together" turns them over at once; an order pulses one after the other.
LineSequence PulseSequence(const PulseChoice& choice, uint32_t outputs);

} // namespace tarvessa
