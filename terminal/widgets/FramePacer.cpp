#include "terminal/widgets/FramePacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace tarvessa {

namespace {

// One frame of the primary screen; 60 Hz where the platform does not say.
int ScreenFrameMs() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double hz = screen ? screen->refreshRate() : 60.0;
    const double clamped = std::clamp(hz > 1.0 ? hz : 60.0, 30.0, 240.0);
    return std::max(1, static_cast<int>(std::lround(1000.0 / clamped)));
}

} // namespace

FramePacer::FramePacer(QObject* parent) : QObject(parent), frameMs_(ScreenFrameMs()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePacer::Fire);
}

void FramePacer::Request() {
    if (timer_.isActive())
        return;
    const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : frameMs_;
    timer_.start(static_cast<int>(std::max<qint64>(0, frameMs_ - since)));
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
