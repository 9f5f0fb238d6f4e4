#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace tarvessa {

// Work whose only effect is pixels (laying out a field's text, redrawing the
// chart) is asked for with Request() as often as data arrives, and done when
// Frame() fires: at most once per frame of the screen, always with the latest
// state. After a quiet spell the frame comes on the next pass of the event
// loop, so a single block is on screen at once. A pacer may be given a longer
// spacing than a frame, for a window whose pictures cost more than they tell.
class FramePacer : public QObject {
    Q_OBJECT
public:
    explicit FramePacer(QObject* parent = nullptr);

    void Request();
    // Runs a pending frame now (before a picture is taken, in tests).
    void FlushNow();
    bool Pending() const { return timer_.isActive(); }
    int FrameMs() const { return frameMs_; }

    // At least this long from one frame to the next (a screen's frame when
    // shorter).
    void SetMinSpacing(std::chrono::milliseconds spacing);
    // The frame's work was just done outside the pacer: the spacing counts
    // from now, also for a frame already waiting.
    void MarkDrawn();

signals:
    void Frame();

private:
    void Fire();
    int SpacingMs() const;
    int WaitMs() const; // until the next frame may come

    QTimer timer_;
    QElapsedTimer sinceFrame_;
    int frameMs_;
    int minSpacingMs_ = 0;
};

} // namespace tarvessa
