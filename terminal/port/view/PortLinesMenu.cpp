/*
 * Builds a fresh context menu on each right click of the given buttons, with the output lines, a
 * reset pulse, a break, the flow control and the input lines. Each action is wrapped in RunGuarded
 * and calls TComm; an ECommsError from the request becomes a notice through Refused. The levels
 * last read are cached in lines_: ReadLines refreshes the cache after every request, and the
 * component's input-line event updates it too. Whichever menu is on screen (shown_) is redrawn
 * from that cache by ShowState. PortOpened and PortEnded clear the cache and the no-lines flag, so
 * each opening asks the device afresh.
 */
#include "terminal/port/view/PortLinesMenu.h"

#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "serial/TComm.h"
#include "terminal/port/ModemLinesText.h"
#include "terminal/port/view/PulseDialog.h"

#include <QActionGroup>
#include <QMenu>
#include <QPushButton>

namespace tarvessa {

namespace {

// One input line: its bit in the modem-line mask, its caption, and the object name by which
// ShowState finds its action again.
struct InputItem {
    uint32_t bit;
    const char* name;
    const char* objectName;
};
constexpr InputItem kInputs[] = {{ModemLine::kCts, "CTS", "CtsItem"},
                                 {ModemLine::kDsr, "DSR", "DsrItem"},
                                 {ModemLine::kDcd, "DCD", "DcdItem"},
                                 {ModemLine::kRi, "RI", "RiItem"}};

// One flow setting and its item. CreateMenu and ShowState both walk kFlows, so an entry added
// there is built and kept checked by both.
struct FlowItem {
    FlowControl flow;
    const char* text;
    const char* objectName;
};
constexpr FlowItem kFlows[] = {{FlowControl::None, "None", "FlowNone"},
                               {FlowControl::RtsCts, "RTS/CTS", "FlowRtsCts"},
                               {FlowControl::XonXoff, "XON/XOFF", "FlowXonXoff"}};

// Names every action so it can be found later with Named instead of through kept pointers, because
// the menu is rebuilt on every right click.
QAction* Item(QMenu& menu, const QString& text, const char* objectName) {
    QAction* action = menu.addAction(text);
    action->setObjectName(QLatin1String(objectName));
    return action;
}

// findChild searches recursively by default, so this also reaches the flow items inside the Flow
// control submenu.
template <class T> T* Named(QMenu& menu, const char* name) {
    return menu.findChild<T*>(QLatin1String(name));
}

} // namespace

PortLinesMenu::PortLinesMenu(TComm* comm, const QList<QPushButton*>& buttons, Notify notify,
                             QObject* parent)
    : QObject(parent), comm_(comm), notify_(std::move(notify)) {
    setObjectName(QStringLiteral("PortLines"));
    // The default asker shows a modal PulseDialog over the parent widget, which is null when the
    // parent is not a widget. It gives nothing on Cancel. SetPulseAsker replaces it.
    askPulse_ = [this](const PulseChoice& last) -> std::optional<PulseChoice> {
        auto* owner = qobject_cast<QWidget*>(this->parent());
        PulseDialog dialog(last, owner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Choice();
    };
    for (QPushButton* button : buttons) {
        // With CustomContextMenu the button emits customContextMenuRequested with the click point
        // in its own coordinates, which mapToGlobal turns into a screen position.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button](const QPoint& at) {
                    // The unique_ptr destroys the menu when exec returns, and that also empties
                    // shown_ through its QPointer.
                    std::unique_ptr<QMenu> menu = CreateMenu(button);
                    menu->exec(button->mapToGlobal(at));
                });
    }
    // Assigning replaces any handler already set on the component's single OnModemLinesChange.
    comm_->OnModemLinesChange = [this](TComm*, uint32_t inputs) { InputsChanged(inputs); };
}

std::unique_ptr<QMenu> PortLinesMenu::CreateMenu(QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    menu->setObjectName(QStringLiteral("PortLinesMenu"));
    // Kept so that ReadLines and InputsChanged can redraw this menu while it is open.
    shown_ = menu.get();

    QAction* dtr = Item(*menu, QStringLiteral("DTR"), "DtrItem");
    dtr->setCheckable(true);
    connect(dtr, &QAction::triggered, this,
            [this](bool on) { RunGuarded([&] { SetLine(LineSignal::Dtr, on); }); });
    QAction* rts = Item(*menu, QStringLiteral("RTS"), "RtsItem");
    rts->setCheckable(true);
    connect(rts, &QAction::triggered, this,
            [this](bool on) { RunGuarded([&] { SetLine(LineSignal::Rts, on); }); });
    connect(Item(*menu, QStringLiteral("Reset pulse…"), "PulseItem"), &QAction::triggered, this,
            [this] { RunGuarded([&] { RunPulse(); }); });
    QAction* brk = Item(*menu, QStringLiteral("Send break"), "BreakItem");
    brk->setToolTip(
        QStringLiteral("Holds the data line at space for %1 ms").arg(kBreakLength.count()));
    connect(brk, &QAction::triggered, this, [this] { RunGuarded([&] { SendBreak(); }); });

    QMenu* flowMenu = menu->addMenu(QStringLiteral("Flow control"));
    flowMenu->setObjectName(QStringLiteral("FlowMenu"));
    // A QActionGroup is exclusive by default, so checking one flow item unchecks the others.
    auto* flows = new QActionGroup(flowMenu);
    for (const FlowItem& f : kFlows) {
        QAction* action = Item(*flowMenu, QLatin1String(f.text), f.objectName);
        action->setCheckable(true);
        flows->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, flow = f.flow] { RunGuarded([&] { ChooseFlow(flow); }); });
    }

    menu->addSeparator();
    // Whether this note or the four input items show is decided in ShowState.
    Item(*menu, QStringLiteral("No modem lines on this device"), "NoLinesItem")->setEnabled(false);
    for (const InputItem& input : kInputs) {
        QAction* action = Item(*menu, QLatin1String(input.name), input.objectName);
        action->setCheckable(true);
        action->setEnabled(false); // shown, not set
    }
    menu->setToolTipsVisible(true);
    // Fills in checks and availability before the menu is first shown.
    ShowState(*menu);
    return menu;
}

// Checks and availability from the state of now: output and flow items
// need an open port; the input lines show only what an open device tells.
void PortLinesMenu::ShowState(QMenu& menu) const {
    const bool open = comm_->IsOpen();
    // The output items are disabled while a pulse or break sequence is still running.
    const bool idle = open && !comm_->LineSequenceRunning();
    const bool rtsCts = comm_->Flow() == FlowControl::RtsCts;
    // With no known levels, every line item shows unchecked.
    const uint32_t lines = lines_.value_or(0);

    auto* dtr = Named<QAction>(menu, "DtrItem");
    dtr->setEnabled(idle);
    dtr->setChecked(lines & ModemLine::kDtr);
    auto* rts = Named<QAction>(menu, "RtsItem");
    // RTS is also disabled under RTS/CTS, where the flow control drives that line.
    rts->setEnabled(idle && !rtsCts);
    rts->setChecked(lines & ModemLine::kRts);
    Named<QAction>(menu, "PulseItem")->setEnabled(idle);
    Named<QAction>(menu, "BreakItem")->setEnabled(idle);
    for (const FlowItem& f : kFlows)
        Named<QAction>(menu, f.objectName)->setChecked(comm_->Flow() == f.flow);

    // Exactly one of the note and the four inputs is visible. An open device with no lines shows
    // only the note; a closed port shows the inputs, unchecked.
    Named<QAction>(menu, "NoLinesItem")->setVisible(open && noLines_);
    for (const InputItem& input : kInputs) {
        auto* action = Named<QAction>(menu, input.objectName);
        action->setVisible(!(open && noLines_));
        action->setChecked(lines & input.bit);
    }
}

QString PortLinesMenu::TipLine() {
    if (!comm_->IsOpen())
        return {};
    // Reading afresh on each tooltip request also redraws an open menu. An empty lines_ is passed
    // on when the device has none.
    ReadLines();
    return ModemLinesTipLine(lines_);
}

void PortLinesMenu::PortOpened(const PortOpening&) {
    // Cleared before the read so that a device refused at an earlier opening is asked again.
    noLines_ = false;
    ReadLines();
}

// Levels set by hand last while the port stays in use: a reopen for a
// changed setting or after a loss keeps them (a board held in reset or in its
// boot loader stays there), but the user's own Close COM ends them, so the
// next Open COM raises DTR and RTS as every opening does. Flow control stays.
void PortLinesMenu::PortEnded(const PortEnd& end) {
    // Done for every cause; only a close by the user goes on to restore the levels.
    lines_.reset();
    noLines_ = false;
    if (end.cause != PortEndCause::ClosedByUser)
        return;
    // Only the disabled mode is turned back; any other control mode is left as it is.
    if (comm_->DtrControl() == TDtrControl::DtrDisable)
        comm_->SetDtrControl(TDtrControl::DtrEnable);
    if (comm_->RtsControl() == TRtsControl::RtsDisable)
        comm_->SetRtsControl(TRtsControl::RtsEnable);
}

// One TIOCMGET; a device that refuses it has no lines and is not asked again
// while it stays open.
void PortLinesMenu::ReadLines() {
    // On a closed port or a known no-lines device, lines_ keeps its value, which is empty after
    // PortEnded.
    if (!comm_->IsOpen() || noLines_)
        return;
    try {
        lines_ = comm_->ModemLines();
    } catch (const ECommsError&) {
        lines_.reset();
        noLines_ = true;
    }
    if (shown_)
        ShowState(*shown_);
}

void PortLinesMenu::InputsChanged(uint32_t inputs) {
    // Before a first successful read there is nothing to merge into, so the event is dropped.
    if (!lines_)
        return;
    // The event carries only inputs, so the output bits keep their last read value. For example,
    // cached DTR|CTS with an event of DSR gives DTR|DSR.
    lines_ = (*lines_ & ModemLine::kOutputs) | (inputs & ModemLine::kInputs);
    if (shown_)
        ShowState(*shown_);
}

void PortLinesMenu::SetLine(LineSignal line, bool on) {
    try {
        if (line == LineSignal::Dtr)
            comm_->SetDtr(on);
        else
            comm_->SetRts(on);
    } catch (const ECommsError& e) {
        Refused(e);
    }
    // The line is read back even after a refusal, so the menu shows the level the device really
    // has.
    ReadLines();
}

void PortLinesMenu::RunPulse() {
    // The last choice seeds the dialog. On Cancel the stored choice stays as it was.
    const std::optional<PulseChoice> choice = askPulse_(pulse_);
    if (!choice)
        return;
    pulse_ = *choice;
    // Unknown levels (a device without lines) are taken as the opening's:
    // the device refuses the first step anyway, and says so.
    const LineSequence steps = PulseSequence(pulse_, lines_.value_or(ModemLine::kOutputs));
    // The completion callback checks this pointer, so it does nothing if this object is gone by
    // then.
    QPointer<PortLinesMenu> self(this);
    try {
        // A refusal to start is thrown here and becomes a notice. The callback's failure text goes
        // to SequenceEnded.
        comm_->RunLineSequence(steps, [self](const QString& failure) {
            if (self)
                self->SequenceEnded(failure);
        });
    } catch (const ECommsError& e) {
        Refused(e);
    }
}

void PortLinesMenu::SendBreak() {
    QPointer<PortLinesMenu> self(this);
    try {
        // The line is held for kBreakLength (250 ms). The end is reported through the same
        // callback path as a pulse.
        comm_->SendBreak(kBreakLength, [self](const QString& failure) {
            if (self)
                self->SequenceEnded(failure);
        });
    } catch (const ECommsError& e) {
        Refused(e);
    }
}

void PortLinesMenu::ChooseFlow(FlowControl flow) {
    comm_->SetFlow(flow);
    // Read back so that the RTS item follows the new flow setting.
    ReadLines();
}

void PortLinesMenu::SequenceEnded(const QString& failure) {
    // An empty failure text means the sequence ended normally, and only the read-back follows.
    if (!failure.isEmpty())
        notify_(NoticeTitle::Attention, failure);
    ReadLines();
}

void PortLinesMenu::Refused(const ECommsError& e) {
    // A message M with detail D reads "M (D)"; without a detail, just M.
    notify_(NoticeTitle::Attention, e.Detail().isEmpty()
                                        ? e.Message()
                                        : QStringLiteral("%1 (%2)").arg(e.Message(), e.Detail()));
}

} // namespace tarvessa
