/*
 * Paces a single-shot precise timer so that Frame() comes at most once per spacing. The spacing is
 * the longer of the screen's frame and a set minimum, counted from the last frame fired or marked
 * drawn. Request() starts the timer only when it is idle, and FlushNow() fires a waiting frame at
 * once.
 */
#include "terminal/widgets/FramePacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvessa {

namespace {

// One frame of the primary screen; 60 Hz where the platform does not say.
int ScreenFrameMs() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double hz = screen ? screen->refreshRate() : 60.0;
    // A reported rate of 1 Hz or less counts as 60, and the rest is held to 30-240 Hz. So 144 Hz
    // gives 7 ms and 60 Hz gives 17.
    const double clamped = std::clamp(hz > 1.0 ? hz : 60.0, 30.0, 240.0);
    return std::max(1, static_cast<int>(std::lround(1000.0 / clamped)));
}

} // namespace

FramePacer::FramePacer(QObject* parent) : QObject(parent), frameMs_(ScreenFrameMs()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePacer::Fire);
}

void FramePacer::SetMinSpacing(std::chrono::milliseconds spacing) {
    minSpacingMs_ = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        spacing.count(), 0, std::numeric_limits<int>::max()));
}

int FramePacer::SpacingMs() const {
    return std::max(frameMs_, minSpacingMs_);
}

int FramePacer::WaitMs() const {
    const int spacing = SpacingMs();
    // Before any frame, since equals the spacing, so the first wait is 0.
    const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : spacing;
    return static_cast<int>(std::max<qint64>(0, spacing - since));
}

void FramePacer::Request() {
    if (timer_.isActive())
        return;
    timer_.start(WaitMs());
}

void FramePacer::MarkDrawn() {
    sinceFrame_.start();
    if (timer_.isActive())
        timer_.start(SpacingMs());
}

void FramePacer::FlushNow() {
    if (!timer_.isActive())
        return;
    timer_.stop();
    Fire();
}

void FramePacer::Fire() {
    sinceFrame_.start();
    emit Frame();
}

} // namespace tarvessa
