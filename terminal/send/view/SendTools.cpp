/*
 * Gives the Send area its extras around the window's own send, reached through Links. A key filter
 * and shared menu actions feed the history and the ending and check that the send reads back. A
 * single-shot timer paced by SendSchedule repeats that send, passing ticks over while the line
 * still holds the last one's bytes. FileSender streams a file under a progress dialog refreshed
 * every 200 ms. Stop, Abandon, LineReset and PortEnding end these when the port goes, and Abandon
 * and LineReset say how much of a running file went out.
 */
#include "terminal/send/view/SendTools.h"

#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "serial/TComm.h"
#include "terminal/widgets/EditMenu.h"
#include "terminal/widgets/NumberDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace tarvessa {

namespace {

// StopRepeat puts this caption back after StartRepeat has written the interval into the item.
const QString kSendEveryCaption = QStringLiteral("Send every…");

// The progress dialog's figures are refreshed this often, also while the
// line stands still (its rate then falls).
constexpr int kProgressPeriodMs = 200;

// Exclusive checkable items that carry their enum value as data; the first is checked, so a choice
// always shows.
QActionGroup* ChoiceGroup(QObject* parent, std::initializer_list<std::pair<QString, int>> items) {
    auto* group = new QActionGroup(parent);
    group->setExclusive(true);
    for (const auto& [caption, value] : items) {
        QAction* action = group->addAction(caption);
        action->setCheckable(true);
        action->setData(value);
    }
    group->actions().first()->setChecked(true); // none: nothing is added unless asked for
    return group;
}

// Gives 0, SendCheck::None's value, when nothing is checked.
int CheckedValue(const QActionGroup* group) {
    const QAction* action = group->checkedAction();
    return action ? action->data().toInt() : 0;
}

} // namespace

SendTools::SendTools(Links links, QObject* parent) : QObject(parent), links_(std::move(links)) {
    setObjectName(QStringLiteral("SendTools"));
    endings_ = ChoiceGroup(this, {{QStringLiteral("None"), int(LineEnding::None)},
                                  {QStringLiteral("CR"), int(LineEnding::Cr)},
                                  {QStringLiteral("LF"), int(LineEnding::Lf)},
                                  {QStringLiteral("CR LF"), int(LineEnding::CrLf)}});
    checks_ = ChoiceGroup(this, {{QStringLiteral("None"), int(SendCheck::None)},
                                 {QStringLiteral("8-bit sum"), int(SendCheck::Sum8)},
                                 {QStringLiteral("XOR"), int(SendCheck::Xor8)},
                                 {QStringLiteral("CRC-16/MODBUS"), int(SendCheck::Crc16Modbus)},
                                 {QStringLiteral("CRC-32"), int(SendCheck::Crc32)}});

    sendEvery_ = new QAction(kSendEveryCaption, this);
    sendEvery_->setCheckable(true);
    // Qt flips the checked state before triggered fires, so checked is the state the user asked
    // for.
    connect(sendEvery_, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { SendEveryToggled(checked); }); });
    sendFile_ = new QAction(QStringLiteral("Send file…"), this);
    connect(sendFile_, &QAction::triggered, this, Guarded(this, &SendTools::ChooseFile));

    timer_ = new QTimer(this);
    // Single-shot and re-armed by ArmTimer after each tick with the time left, so the schedule,
    // not the timer, decides when sends fall.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, Guarded(this, &SendTools::Tick));

    file_ = new FileSender(this);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressPeriodMs);
    connect(progressTimer_, &QTimer::timeout, this, &SendTools::ShowProgress);
    connect(file_, &FileSender::Finished, this, &SendTools::FileFinished);

    // Lets the filter see the area's key presses before the line edit does, which is how
    // Ctrl+Enter and Up/Down are taken.
    links_.area->installEventFilter(this);
    // Made once and kept, so a screen reader finds our items at every opening.
    UseAsContextMenu(links_.area, BuildMenu());
}

SendTools::~SendTools() = default;

QProgressDialog* SendTools::ProgressDialog() const {
    return progress_;
}

LineEnding SendTools::Ending() const {
    return LineEnding(CheckedValue(endings_));
}

SendCheck SendTools::Check() const {
    return SendCheck(CheckedValue(checks_));
}

QMenu* SendTools::BuildMenu() {
    QMenu* menu = new EditMenu(links_.area);
    menu->addSeparator();
    // The submenus hold the groups' own actions, so a choice made here is what Ending and Check
    // read.
    menu->addMenu(QStringLiteral("Line ending"))->addActions(endings_->actions());
    menu->addMenu(QStringLiteral("Append check"))->addActions(checks_->actions());
    menu->addSeparator();
    menu->addAction(sendEvery_);
    menu->addAction(sendFile_);
    return menu;
}

bool SendTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched != links_.area)
        return false;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so that Ctrl with the keypad Enter counts as Ctrl+Enter.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QLineEdit* area = links_.area;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Plain Enter goes on to the window ("Sum"); Ctrl+Enter is "Send Data".
        if (modifiers != Qt::ControlModifier)
            return false;
        links_.sendButton->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers != Qt::NoModifier)
            return false;
        if (const auto text =
                key->key() == Qt::Key_Up ? history_.Older(area->text()) : history_.Newer()) {
            area->setText(*text);
            area->end(false);
        }
        // Plain Up and Down are eaten even when no text comes back, so the line edit's cursor
        // never moves on them.
        return true;
    default:
        return false;
    }
}

// ---- again and again ------------------------------------------------------------

void SendTools::SendEveryToggled(bool checked) {
    if (!checked)
        return StopRepeat();
    // Off until the interval is accepted: a cancelled dialog leaves it off, and StartRepeat checks
    // it again.
    sendEvery_->setChecked(false); // until it runs
    const NumberRange range{SendSchedule::kMinInterval.count(), SendSchedule::kMaxInterval.count(),
                            QStringLiteral("ms")};
    // Offers 10 to 86400000 ms, the schedule's range, starting at the last interval used (1000 ms
    // at first).
    if (const auto ms =
            AskNumber(links_.area->window(), QStringLiteral("Send every"),
                      QStringLiteral("Interval in milliseconds"), range, lastInterval_.count()))
        StartRepeat(SendSchedule::Interval(*ms));
}

bool SendTools::StartRepeat(SendSchedule::Interval every) {
    StopRepeat();
    schedule_.Start(Now(), every);
    // Read back after the schedule's clamp, so the dialog next offers the interval that actually
    // ran.
    lastInterval_ = schedule_.Every();
    busySkipped_ = 0;
    sendEvery_->setChecked(true);
    sendEvery_->setText(QStringLiteral("Send every %1 ms").arg(schedule_.Every().count()));
    // A refused or dropped first send stops the schedule inside Tick, which makes the answer
    // false.
    RunGuarded([this] { Tick(); }); // tick 0 falls now
    return Repeating();
}

void SendTools::StopRepeat() {
    schedule_.Stop();
    timer_->stop();
    tickQueued_ = false;
    sendEvery_->setChecked(false);
    sendEvery_->setText(kSendEveryCaption);
}

void SendTools::Tick() {
    if (!schedule_.TakeDue(Now()))
        return ArmTimer(); // woken early, or stopped
    // A line slower than the repetition would let the queue grow without
    // end; a tick whose predecessor is still waiting is passed over. The
    // queue itself says when it has gone: the line-empty event can come
    // later, behind other events on a busy machine.
    if (tickQueued_ && links_.comm->QueuedBytes() == 0)
        tickQueued_ = false;
    // At a 10 ms interval over a slow line, ticks are counted in busySkipped_ until the queue
    // drains, and the first tick after that sends.
    if (tickQueued_) {
        ++busySkipped_;
        return ArmTimer();
    }
    SendOutcome outcome;
    try {
        outcome = links_.sendArea();
    } catch (...) {
        StopRepeat(); // a bad digit is reported once, not at every tick
        throw;
    }
    switch (outcome) {
    case SendOutcome::Refused: // its notice is shown once
    case SendOutcome::Dropped: // the component has no writer any more
        return StopRepeat();
    case SendOutcome::Sent:
        // Held until LineEmpty, or an empty queue seen at a later tick, shows that the line took
        // these bytes.
        tickQueued_ = true;
        break;
    case SendOutcome::Nothing:
        break;
    }
    ArmTimer();
}

void SendTools::ArmTimer() {
    // Until rounds up, so a tick 2.3 ms away arms a 3 ms wait and is never woken early through
    // rounding; a tick already due arms 0.
    if (Repeating())
        timer_->start(int(schedule_.Until(Now()).count()));
}

void SendTools::LineEmpty() {
    tickQueued_ = false;
    file_->LineEmpty();
}

void SendTools::Stop() {
    StopRepeat();
    file_->Stop();
}

void SendTools::PortEnding(const PortEnd& end) {
    // Both kinds of close stop the repetition and the file; only a reopening keeps the repetition
    // running.
    switch (end.cause) {
    case PortEndCause::ClosedByUser:
    case PortEndCause::Lost: // the window has asked Abandon for its notice
        return Stop();
    case PortEndCause::Reopening:
        return LineReset();
    }
}

void SendTools::LineReset() {
    if (!file_->Running())
        return;
    // Stopped before the notice, so the counts it shows are final.
    file_->Stop();
    Notice(NoticeTitle::Attention,
           UnfinishedFileText(QStringLiteral("串口已重新打开"), file_->Sent(), file_->Total()));
}

QString SendTools::Abandon() {
    // Read before Stop ends the file, so the returned text still knows that a file was going out.
    const bool file = file_->Running();
    Stop();
    return file ? UnfinishedFileText({}, file_->Sent(), file_->Total()) : QString();
}

// ---- a file -----------------------------------------------------------------------

void SendTools::ChooseFile() {
    if (!links_.portOpen())
        return Notice(NoticeTitle::Error, QStringLiteral("串口还没打开！"));
    const QString path =
        QFileDialog::getOpenFileName(links_.area->window(), QStringLiteral("Send file"));
    if (!path.isEmpty())
        StartFile(path);
}

bool SendTools::StartFile(const QString& path) {
    // Checked again because StartFile is also called without ChooseFile.
    if (!links_.portOpen()) {
        Notice(NoticeTitle::Error, QStringLiteral("串口还没打开！"));
        return false;
    }
    const TComm* comm = links_.comm;
    const int chunk =
        ChunkSizeFor(comm->BaudRate(), comm->ByteSize(), comm->Parity(), comm->StopBits());
    QString why;
    // The lambdas keep comm's pointer and ask the component how much it has accepted and how much
    // is still waiting.
    FileSender::Line line{links_.write, [comm] { return comm->Accepted(); },
                          [comm] { return comm->OutputWaiting(); }};
    if (!file_->Start(path, chunk, std::move(line), &why)) {
        Notice(NoticeTitle::Error, QStringLiteral("无法打开文件：%1（%2）").arg(path, why));
        return false;
    }
    // Off while a file runs; FileFinished turns it back on.
    sendFile_->setEnabled(false);

    // Not modal: the window goes on taking input and showing received blocks.
    auto* dialog = new QProgressDialog(links_.area->window());
    dialog->setWindowTitle(QStringLiteral("Send file"));
    dialog->setWindowModality(Qt::NonModal);
    // Reaching the maximum neither hides nor resets the dialog; FileFinished does the closing.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(320);
    // Tenths of a percent: 300 of 1200 bytes sent shows 250.
    dialog->setRange(0, 1000);
    connect(dialog, &QProgressDialog::canceled, file_, &FileSender::Cancel);
    // A QPointer, so it turns null once the dialog is deleted.
    progress_ = dialog;
    rate_.Start(Now());
    ShowProgress();
    progressTimer_->start();
    dialog->show();
    // Over the chart, below the buttons, so the Send and Receive areas and the
    // port row stay in sight.
    QWidget* window = links_.area->window();
    // An 800 px window and a 320 px dialog give x = 240; y is 16 px below the button's bottom
    // edge.
    dialog->move(window->mapToGlobal(QPoint((window->width() - dialog->width()) / 2,
                                            links_.sendButton->geometry().bottom() + 16)));
    return true;
}

void SendTools::ShowProgress() {
    file_->Refresh(); // may end the file: all of it has left the port
    if (!file_->Running() || !progress_)
        return;
    rate_.Add(Now(), file_->Sent());
    const int64_t total = file_->Total();
    // A total of 0 shows 0 instead of dividing by zero.
    progress_->setValue(total > 0 ? int(file_->Sent() * 1000 / total) : 0);
    progress_->setLabelText(QFileInfo(file_->Path()).fileName() + QLatin1Char('\n') +
                            ProgressText(file_->Sent(), total, rate_.BytesPerSecond()));
}

void SendTools::FileFinished(FileSender::End end) {
    sendFile_->setEnabled(true);
    progressTimer_->stop();
    if (progress_) {
        // Cut off first, so nothing the closing dialog emits reaches the sender that has already
        // finished.
        progress_->disconnect(file_);
        progress_->hide();
        progress_->deleteLater();
    }
    switch (end) {
    case FileSender::End::ReadFailed:
        return Notice(
            NoticeTitle::Error,
            QStringLiteral("读取文件出错：%1（%2）").arg(file_->Path(), file_->ErrorText()));
    case FileSender::End::WriteRefused:
        return Notice(NoticeTitle::Attention,
                      UnfinishedFileText({}, file_->Sent(), file_->Total()));
    case FileSender::End::Shrunk:
        return Notice(NoticeTitle::Attention,
                      UnfinishedFileText(QStringLiteral("%1 在发送中变短了").arg(file_->Path()),
                                         file_->Sent(), file_->Total()));
    // No notice for these: done, cancelled, or stopped, where LineReset gives its own notice and
    // Abandon its text.
    case FileSender::End::Done:
    case FileSender::End::Cancelled:
    case FileSender::End::Stopped:
        return;
    }
}

void SendTools::Notice(const QString& title, const QString& text) {
    if (links_.notify)
        links_.notify(title, text);
}

} // namespace tarvessa
