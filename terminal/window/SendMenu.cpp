/*
 * Adds the Send area's extras: the line-ending and check choices, sending again and again at an
 * interval, and sending a file. The constructor builds the actions and two timers, and chains onto
 * the port's send-queue-empty callback. Event filters on the Send field and the window route key
 * presses and the context menu, and stop everything when the window closes. A repetition marks a
 * sent tick as queued until the line empties, and passes over ticks until then. A file send hands
 * FileSender three line callbacks; a periodic timer refreshes the progress dialog, and
 * FileSender's Finished signal tears the dialog down and shows any notice.
 */
#include "terminal/window/SendMenu.h"

#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "notice/TForm2.h"
#include "terminal/widgets/NumberDialog.h"
#include "terminal/window/TForm1.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

namespace tarvessa {

namespace {

const QString kSendEveryCaption = QStringLiteral("Send every…");

// The progress dialog's figures are refreshed this often, also while the
// line stands still (its rate then falls).
constexpr int kProgressPeriodMs = 200;

// The items list must not be empty, because its first action is checked and first() needs one.
// Each action carries its enum value as data, so a checked action reads back as a number.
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

// Gives 0 when no action is checked, so the cast in Ending() and Check() always gets a value.
int CheckedValue(const QActionGroup* group) {
    const QAction* action = group->checkedAction();
    return action ? action->data().toInt() : 0;
}

} // namespace

SendMenu::SendMenu(TForm1* form) : QObject(form), form_(form) {
    Endings = ChoiceGroup(this, {{QStringLiteral("None"), int(LineEnding::None)},
                                 {QStringLiteral("CR"), int(LineEnding::Cr)},
                                 {QStringLiteral("LF"), int(LineEnding::Lf)},
                                 {QStringLiteral("CR LF"), int(LineEnding::CrLf)}});
    Checks = ChoiceGroup(this, {{QStringLiteral("None"), int(SendCheck::None)},
                                {QStringLiteral("8-bit sum"), int(SendCheck::Sum8)},
                                {QStringLiteral("XOR"), int(SendCheck::Xor8)},
                                {QStringLiteral("CRC-16/MODBUS"), int(SendCheck::Crc16Modbus)},
                                {QStringLiteral("CRC-32"), int(SendCheck::Crc32)}});

    SendEvery = new QAction(kSendEveryCaption, this);
    SendEvery->setCheckable(true);
    // The toggle's new checked state is handed to sendEveryToggled, which runs inside RunGuarded.
    connect(SendEvery, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { sendEveryToggled(checked); }); });
    SendFile = new QAction(QStringLiteral("Send file…"), this);
    connect(SendFile, &QAction::triggered, this, Guarded(this, &SendMenu::chooseFile));

    timer_ = new QTimer(this);
    // The timer is single-shot because armTimer sets each wait anew from schedule_.Until(Now())
    // after every tick.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, Guarded(this, &SendMenu::Tick));

    File = new FileSender(this);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressPeriodMs);
    connect(progressTimer_, &QTimer::timeout, this, &SendMenu::showProgress);
    connect(File, &FileSender::Finished, this, &SendMenu::fileFinished);

    // Whoever else listens to the send-queue-empty event still hears it.
    TComm* comm = form_->Comm1;
    // The earlier handler is moved into the new one and called first, then this menu's own
    // lineEmpty runs.
    comm->OnSendDataEmpty = [this, previous = std::move(comm->OnSendDataEmpty)](TComm* sender) {
        if (previous)
            previous(sender);
        RunGuarded([this] { lineEmpty(); });
    };

    form_->Edit4->installEventFilter(this);
    form_->installEventFilter(this); // its close ends the program
}

SendMenu::~SendMenu() = default;

LineEnding SendMenu::Ending() const {
    return LineEnding(CheckedValue(Endings));
}

SendCheck SendMenu::Check() const {
    return SendCheck(CheckedValue(Checks));
}

QMenu* SendMenu::BuildMenu() {
    QMenu* menu = form_->Edit4->createStandardContextMenu();
    menu->addSeparator();
    menu->addMenu(QStringLiteral("Line ending"))->addActions(Endings->actions());
    menu->addMenu(QStringLiteral("Append check"))->addActions(Checks->actions());
    menu->addSeparator();
    menu->addAction(SendEvery);
    menu->addAction(SendFile);
    return menu;
}

// Events on the window are never consumed; only its close is acted on. On the Send field, the
// context menu is built anew for each request and deleted when it closes.
bool SendMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_) {
        if (event->type() == QEvent::Close)
            Stop();
        return false;
    }
    if (event->type() == QEvent::ContextMenu) {
        QMenu* menu = BuildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked off, so the keypad's Enter and arrow keys count the same as the
    // main keys.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QLineEdit* area = form_->Edit4;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Plain Enter goes on to the window ("Sum"); Ctrl+Enter is "Send Data".
        if (modifiers != Qt::ControlModifier)
            return false;
        form_->Button12->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers != Qt::NoModifier)
            return false;
        // Up hands History the field's present text. When neither direction gives a text, the key
        // is still consumed, so the cursor does not move.
        if (const auto text =
                key->key() == Qt::Key_Up ? History.Older(area->text()) : History.Newer()) {
            area->setText(*text);
            area->end(false);
        }
        return true;
    default:
        return false;
    }
}

// ---- again and again ------------------------------------------------------------

void SendMenu::sendEveryToggled(bool checked) {
    if (!checked)
        return StopRepeat();
    // The action stays unchecked if the dialog is cancelled; only StartRepeat checks it again.
    SendEvery->setChecked(false); // until it runs
    const NumberRange range{SendSchedule::kMinInterval.count(), SendSchedule::kMaxInterval.count(),
                            QStringLiteral("ms")};
    if (const auto ms =
            AskNumber(form_, QStringLiteral("Send every"),
                      QStringLiteral("Interval in milliseconds"), range, lastInterval_.count()))
        StartRepeat(SendSchedule::Interval(*ms));
}

// Any earlier repetition is cleared first, including the queued flag and the skip count. Tick then
// runs at once, and the result is false when that first tick ended the schedule.
bool SendMenu::StartRepeat(SendSchedule::Interval every) {
    StopRepeat();
    schedule_.Start(Now(), every);
    lastInterval_ = schedule_.Every();
    busySkipped_ = 0;
    SendEvery->setChecked(true);
    SendEvery->setText(QStringLiteral("Send every %1 ms").arg(schedule_.Every().count()));
    RunGuarded([this] { Tick(); }); // tick 0 falls now
    return Repeating();
}

void SendMenu::StopRepeat() {
    schedule_.Stop();
    timer_->stop();
    tickQueued_ = false;
    SendEvery->setChecked(false);
    SendEvery->setText(kSendEveryCaption);
}

// A tick that is not yet due, or comes after a stop, only rearms the timer. armTimer does nothing
// once the schedule has stopped.
void SendMenu::Tick() {
    if (!schedule_.TakeDue(Now()))
        return armTimer(); // woken early, or stopped
    // A line slower than the repetition would let the queue grow without
    // end; a tick whose predecessor is still waiting is passed over. The
    // queue itself says when it has gone: the line-empty event can come
    // later, behind other events on a busy machine.
    if (tickQueued_ && form_->Comm1->QueuedBytes() == 0)
        tickQueued_ = false;
    if (tickQueued_) {
        ++busySkipped_;
        return armTimer();
    }
    TForm1::SendOutcome outcome;
    // The exception still propagates after the repetition stops, so it is reported once and not
    // raised again at the next tick.
    try {
        outcome = form_->SendArea();
    } catch (...) {
        StopRepeat(); // a bad digit is reported once, not at every tick
        throw;
    }
    switch (outcome) {
    case TForm1::SendOutcome::Refused: // its notice is shown once
    case TForm1::SendOutcome::Dropped: // the component has no writer any more
        return StopRepeat();
    case TForm1::SendOutcome::Sent:
        tickQueued_ = true;
        break;
    case TForm1::SendOutcome::Nothing:
        break;
    }
    armTimer();
}

void SendMenu::armTimer() {
    if (Repeating())
        timer_->start(int(schedule_.Until(Now()).count()));
}

// The line-empty event frees the next tick and lets the file sender go on.
void SendMenu::lineEmpty() {
    tickQueued_ = false;
    File->LineEmpty();
}

void SendMenu::Stop() {
    StopRepeat();
    File->Stop();
}

void SendMenu::LineReset() {
    if (!File->Running())
        return;
    File->Stop();
    notice(NoticeTitle::Attention,
           UnfinishedFileText(QStringLiteral("串口已重新打开"), File->Sent(), File->Total()));
}

QString SendMenu::Abandon() {
    // Running is read before Stop, which ends the file. The Sent and Total figures are read
    // afterwards for the text.
    const bool file = File->Running();
    Stop();
    return file ? UnfinishedFileText({}, File->Sent(), File->Total()) : QString();
}

// ---- a file -----------------------------------------------------------------------

void SendMenu::chooseFile() {
    if (!form_->PortOpened)
        return notice(NoticeTitle::Error, QStringLiteral("串口还没打开！"));
    const QString path = QFileDialog::getOpenFileName(form_, QStringLiteral("Send file"));
    if (!path.isEmpty())
        StartFile(path);
}

bool SendMenu::StartFile(const QString& path) {
    if (!form_->PortOpened) {
        notice(NoticeTitle::Error, QStringLiteral("串口还没打开！"));
        return false;
    }
    TComm* comm = form_->Comm1;
    // The chunk size is derived from the port's baud rate, data bits, parity and stop bits.
    const int chunk =
        ChunkSizeFor(comm->BaudRate(), comm->ByteSize(), comm->Parity(), comm->StopBits());
    QString why;
    TForm1* form = form_;
    // Writes go through the form's SendBytes, so the bytes are counted like every other send.
    FileSender::Line line{[form](const char* data, uint16_t n) { return form->SendBytes(data, n); },
                          [comm] { return comm->Accepted(); },
                          [comm] { return comm->OutputWaiting(); }};
    if (!File->Start(path, chunk, std::move(line), &why)) {
        notice(NoticeTitle::Error, QStringLiteral("无法打开文件：%1（%2）").arg(path, why));
        return false;
    }
    // The action stays disabled until fileFinished, so only one file is sent at a time.
    SendFile->setEnabled(false);

    // Not modal: the window goes on taking input and showing received blocks.
    auto* dialog = new QProgressDialog(form_);
    dialog->setWindowTitle(QStringLiteral("Send file"));
    dialog->setWindowModality(Qt::NonModal);
    // The dialog neither closes nor resets by itself; fileFinished alone hides it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(320);
    // The range is set in thousandths of the file. For example, 512 bytes sent of 2048 gives
    // 512*1000/2048 = 250.
    dialog->setRange(0, 1000);
    connect(dialog, &QProgressDialog::canceled, File, &FileSender::Cancel);
    Progress = dialog;
    rate_.Start(Now());
    showProgress();
    progressTimer_->start();
    dialog->show();
    // Over the chart, below the buttons, so the Send and Receive areas and the
    // port row stay in sight.
    dialog->move(form_->mapToGlobal(
        QPoint((form_->width() - dialog->width()) / 2, form_->Button12->geometry().bottom() + 16)));
    return true;
}

void SendMenu::showProgress() {
    // Refresh may end the file and reach fileFinished, which schedules the dialog for deletion.
    // The guarded pointer then reads as null, and that is why Progress is checked here.
    File->Refresh(); // may end the file: all of it has left the port
    if (!File->Running() || !Progress)
        return;
    rate_.Add(Now(), File->Sent());
    const int64_t total = File->Total();
    // A total of zero shows 0 rather than dividing by zero.
    Progress->setValue(total > 0 ? int(File->Sent() * 1000 / total) : 0);
    Progress->setLabelText(QFileInfo(File->Path()).fileName() + QLatin1Char('\n') +
                           ProgressText(File->Sent(), total, rate_.BytesPerSecond()));
}

void SendMenu::fileFinished(FileSender::End end) {
    SendFile->setEnabled(true);
    progressTimer_->stop();
    if (Progress) {
        // The dialog is disconnected first, so its cancel signal no longer reaches the sender
        // while it waits to be deleted.
        Progress->disconnect(File);
        Progress->hide();
        Progress->deleteLater();
    }
    switch (end) {
    case FileSender::End::ReadFailed:
        return notice(
            NoticeTitle::Error,
            QStringLiteral("读取文件出错：%1（%2）").arg(File->Path(), File->ErrorText()));
    case FileSender::End::WriteRefused:
        return notice(NoticeTitle::Attention, UnfinishedFileText({}, File->Sent(), File->Total()));
    case FileSender::End::Shrunk:
        return notice(NoticeTitle::Attention,
                      UnfinishedFileText(QStringLiteral("%1 在发送中变短了").arg(File->Path()),
                                         File->Sent(), File->Total()));
    // A file that completed, was cancelled or was stopped ends without a notice.
    case FileSender::End::Done:
    case FileSender::End::Cancelled:
    case FileSender::End::Stopped:
        return;
    }
}

void SendMenu::notice(const QString& title, const QString& text) {
    // A notice is dropped while there is no notice window.
    if (form_->Form2)
        form_->Form2->ShowNotice(title, text);
}

} // namespace tarvessa
