/*
 * Wraps a precise QTimer so that it is stopped and started again only when the enabled flag or the
 * interval really changes; every such change goes through Restart, which applies the test time
 * scale.
 */
#include "terminal/widgets/TTimer.h"

#include <cmath>

namespace tarvessa {

namespace {
double timeScale = 1.0; // only tests change it, before any window exists
}

void TTimer::SetTimeScaleForTests(double factor) {
    timeScale = factor;
}

TTimer::TTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
    Restart();
}

void TTimer::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    Restart();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Restart();
}

void TTimer::Restart() {
    timer_.stop();
    // An interval of zero or less stays stopped; the scaled value is rounded and kept at least 1
    // ms.
    if (enabled_ && interval_ > 0)
        timer_.start(std::max(1, static_cast<int>(std::lround(interval_ * timeScale))));
}

} // namespace tarvessa
