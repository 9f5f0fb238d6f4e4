#pragma once

// What the Send area offers beyond "Send Data", all from its context menu
// and its keys: Ctrl+Return sends, Up/Down walk the texts sent, a line ending
// for text sends, a check for hexadecimal sends, sending again and again at
// an interval, and sending a file.

#include "terminal/send/FileSendFigures.h"
#include "terminal/send/FileSender.h"
#include "terminal/send/LineEnding.h"
#include "terminal/send/SendChecks.h"
#include "terminal/send/SendHistory.h"
#include "terminal/send/SendSchedule.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QProgressDialog;
class QTimer;

namespace tarvessa {

class TForm1;
class TComm;

class SendMenu : public QObject {
    Q_OBJECT
public:
    // Sets itself up on the form's Send area and its serial component.
    explicit SendMenu(TForm1* form);
    ~SendMenu() override;

    // What "Send Data" adds to its bytes.
    LineEnding Ending() const;
    SendCheck Check() const;
    // A text that "Send Data" handed over.
    void Sent(const QString& text) { History.Add(text); }

    // Close COM, exit: the repetition and the file stop.
    void Stop();
    // The device went away: as Stop, and when a file was being sent, the
    // line for the notice that says how much of it went out (else empty).
    QString Abandon();
    // The port is closed and opened again (a box changed): what was queued
    // is lost, so a file cannot go on.
    void LineReset();

    // The Send area's context menu: the toolkit's standard items, then ours.
    // The caller owns it.
    QMenu* BuildMenu();

    // "Send every…" without its dialog: the first send at once, then one
    // every interval. False when that first send was refused.
    bool StartRepeat(SendSchedule::Interval every);
    void StopRepeat();
    bool Repeating() const { return schedule_.Running(); }
    const SendSchedule& Schedule() const { return schedule_; }
    // Ticks passed over because the line had not yet taken the previous one.
    uint64_t BusySkipped() const { return busySkipped_; }
    void Tick(); // what the timer runs

    // "Send file…" without its dialog. False when the port is closed or the
    // file cannot be read (a notice says which).
    bool StartFile(const QString& path);

    QAction* SendEvery;
    QAction* SendFile;
    QActionGroup* Endings;
    QActionGroup* Checks;
    SendHistory History;
    FileSender* File;
    QPointer<QProgressDialog> Progress; // while a file is being sent
    // The clock of the repetition and of the rate; tests may set their own.
    std::function<SendSchedule::TimePoint()> Now = [] { return SendSchedule::Clock::now(); };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendEveryToggled(bool checked);
    void chooseFile();
    void lineEmpty();
    void armTimer();
    void showProgress();
    void fileFinished(FileSender::End end);
    void notice(const QString& title, const QString& text);

    TForm1* form_;
    QTimer* timer_;
    SendSchedule schedule_;
    SendSchedule::Interval lastInterval_{1000};
    bool tickQueued_ = false; // a tick's bytes are not all taken by the line yet
    uint64_t busySkipped_ = 0;
    RateMeter rate_;
    QTimer* progressTimer_;
};

} // namespace tarvessa
