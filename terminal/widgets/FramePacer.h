#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tarvessa {

// Work whose only effect is pixels (laying out a field's text, redrawing the
// chart) is asked for with Request() as often as data arrives, and done when
// Frame() fires: at most once per frame of the screen, always with the latest
// state. After a quiet spell the frame comes on the next pass of the event
// loop, so a single block is on screen at once.
class FramePacer : public QObject {
    Q_OBJECT
public:
    explicit FramePacer(QObject* parent = nullptr);

    void Request();
    // Runs a pending frame now (before a picture is taken, in tests).
    void FlushNow();
    bool Pending() const { return timer_.isActive(); }
    int FrameMs() const { return frameMs_; }

signals:
    void Frame();

private:
    void Fire();

    QTimer timer_;
    QElapsedTimer sinceFrame_;
    int frameMs_;
};

} // namespace tarvessa
