#pragma once

// What the Send area offers beyond "Send Data", all from its context menu
// and its keys: Ctrl+Return sends, Up/Down walk the texts sent, a line ending
// for text sends, a check for hexadecimal sends, sending again and again at
// an interval, and sending a file.

#include "terminal/port/PortLife.h"
#include "terminal/send/FileSendFigures.h"
#include "terminal/send/FileSender.h"
#include "terminal/send/LineEnding.h"
#include "terminal/send/SendChecks.h"
#include "terminal/send/SendHistory.h"
#include "terminal/send/SendOutcome.h"
#include "terminal/send/SendSchedule.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QTimer;

namespace tarvessa {

class TComm;

class SendTools : public QObject, public PortListener {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& text)>;
    // What the window hands over: its Send area and "Send Data" button, its
    // own send ("Send Data" without the beep), the counted write every byte
    // goes through, and the serial component, asked for its line settings
    // and queues only.
    struct Links {
        QLineEdit* area = nullptr;
        QPushButton* sendButton = nullptr;
        std::function<bool()> portOpen;
        std::function<SendOutcome()> sendArea;
        std::function<bool(const char* data, uint16_t length)> write;
        const TComm* comm = nullptr;
        Notify notify;
    };
    explicit SendTools(Links links, QObject* parent);
    ~SendTools() override;

    // What "Send Data" adds to its bytes.
    LineEnding Ending() const;
    SendCheck Check() const;
    // A text that "Send Data" handed over.
    void Sent(const QString& text) { history_.Add(text); }

    // Close COM, exit: the repetition and the file stop.
    void Stop();
    // The device went away: as Stop, and when a file was being sent, the
    // line for the notice that says how much of it went out (else empty).
    QString Abandon();
    // The port is closed and opened again (a box changed): what was queued
    // is lost, so a file cannot go on.
    void LineReset();
    // The component's send queue ran empty.
    void LineEmpty();

    // The port's end: closed stops everything; a reopening for a changed
    // setting ends a file; a lost device has been told with Abandon.
    void PortEnding(const PortEnd& end) override;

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

    QAction* SendEveryItem() const { return sendEvery_; }
    QAction* SendFileItem() const { return sendFile_; }
    QActionGroup* Endings() const { return endings_; }
    QActionGroup* Checks() const { return checks_; }
    const SendHistory& History() const { return history_; }
    FileSender* File() const { return file_; }
    // While a file is being sent.
    QProgressDialog* ProgressDialog() const;
    // The clock of the repetition and of the rate; tests may set their own.
    void SetClock(std::function<SendSchedule::TimePoint()> now) { now_ = std::move(now); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendEveryToggled(bool checked);
    void ChooseFile();
    void ArmTimer();
    void ShowProgress();
    void FileFinished(FileSender::End end);
    void Notice(const QString& title, const QString& text);
    SendSchedule::TimePoint Now() const { return now_(); }

    Links links_;
    QAction* sendEvery_;
    QAction* sendFile_;
    QActionGroup* endings_;
    QActionGroup* checks_;
    SendHistory history_;
    FileSender* file_;
    QPointer<QProgressDialog> progress_;
    std::function<SendSchedule::TimePoint()> now_ = [] { return SendSchedule::Clock::now(); };
    QTimer* timer_;
    SendSchedule schedule_;
    SendSchedule::Interval lastInterval_{1000};
    bool tickQueued_ = false; // a tick's bytes are not all taken by the line yet
    uint64_t busySkipped_ = 0;
    RateMeter rate_;
    QTimer* progressTimer_;
};

} // namespace tarvessa
