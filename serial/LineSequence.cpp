/*
 * Builds timed line-change sequences. Add appends a step and returns the sequence for chaining,
 * and Length sums the holds. The factories make a break, the ESP32 boot-loader entry, and a user's
 * reset pulse from the present levels of the outputs.
 */
#include "serial/LineSequence.h"

namespace tarvessa {

using std::chrono::milliseconds;

LineSequence& LineSequence::Add(LineSignal signal, bool on, milliseconds hold) {
    steps_.push_back({signal, on, hold});
    return *this;
}

milliseconds LineSequence::Length() const {
    milliseconds total{0};
    for (const LineStep& step : steps_)
        total += step.hold;
    return total;
}

LineSequence LineSequence::Break(milliseconds length) {
    LineSequence s;
    // The closing step has no hold, so Length() equals the break length.
    s.Add(LineSignal::Break, true, length).Add(LineSignal::Break, false);
    return s;
}

LineSequence LineSequence::Esp32BootLoader(milliseconds reset, milliseconds settle) {
    LineSequence s;
    s.Add(LineSignal::Dtr, false)
        .Add(LineSignal::Rts, true, reset)
        .Add(LineSignal::Dtr, true)
        .Add(LineSignal::Rts, false, settle)
        .Add(LineSignal::Dtr, false);
    return s;
}

LineSequence PulseSequence(const PulseChoice& choice, uint32_t outputs) {
    const bool dtr = outputs & ModemLine::kDtr;
    const bool rts = outputs & ModemLine::kRts;
    const milliseconds length = choice.length;
    LineSequence s;
    // Flips the line to the other level for `length`, then restores it with no hold: with DTR now
    // on and 100 ms, this gives DTR off for 100 ms, then DTR on.
    auto pulse = [&](LineSignal signal, bool now) { s.Add(signal, !now, length).Add(signal, now); };
    switch (choice.lines) {
    case PulseLines::Dtr:
        pulse(LineSignal::Dtr, dtr);
        break;
    case PulseLines::Rts:
        pulse(LineSignal::Rts, rts);
        break;
    case PulseLines::Both:
        switch (choice.order) {
        case PulseOrder::Together:
            // The DTR step has no hold, so both lines change back to back before the shared wait.
            s.Add(LineSignal::Dtr, !dtr).Add(LineSignal::Rts, !rts, length);
            s.Add(LineSignal::Dtr, dtr).Add(LineSignal::Rts, rts);
            break;
        case PulseOrder::DtrFirst:
            pulse(LineSignal::Dtr, dtr);
            pulse(LineSignal::Rts, rts);
            break;
        case PulseOrder::RtsFirst:
            pulse(LineSignal::Rts, rts);
            pulse(LineSignal::Dtr, dtr);
            break;
        }
        break;
    case PulseLines::Esp32BootLoader:
        // The levels and the order are ignored; length becomes the reset hold, and settle keeps
        // its default.
        return LineSequence::Esp32BootLoader(length);
    }
    return s;
}

} // namespace tarvessa
