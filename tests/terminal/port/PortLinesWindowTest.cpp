// The port row's menu of the other wires on the real window: on a
// pseudo-terminal, which has no modem lines and says so, and on a recording
// device with lines, whose state the menu and Close COM's tooltip show.
#include "notice/NoticeTitles.h"
#include "serial/TCommInternals.h"
#include "terminal/port/view/PortLinesMenu.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

using namespace tarvessa;
using namespace tarvessa::test;
using std::chrono::milliseconds;

namespace {

struct PortLines : WindowFixture {
    // The menu object is found by its name "PortLines". The pointer is dereferenced without a
    // check.
    PortLinesMenu& lines() { return *form->findChild<PortLinesMenu*>(QStringLiteral("PortLines")); }
    // Each call builds a new menu. The tests call it again for a fresh state, and also keep one
    // menu open to see it follow device events.
    std::unique_ptr<QMenu> menu() { return lines().CreateMenu(form.get()); }
    static QAction* item(QMenu& m, const char* name) {
        auto* action = m.findChild<QAction*>(QLatin1String(name));
        // EXPECT rather than ASSERT records the missing item's name as a failure without leaving
        // the helper early.
        EXPECT_TRUE(action) << name;
        return action;
    }
    // What the user sees: enabled, checked, visible, as "ecv" with '-' for no.
    static std::string look(QMenu& m, const char* name) {
        const QAction* a = item(m, name);
        // For example, "--v" is a shown but disabled, unticked item, and "---" is a hidden one.
        return std::string{a->isEnabled() ? 'e' : '-', a->isChecked() ? 'c' : '-',
                           a->isVisible() ? 'v' : '-'};
    }
    // The same hover read as in the Close COM tooltip tests: the help event makes the button write
    // its tip, then hideText clears the popup.
    QString tip() {
        QWidget* b = form->Button11;
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &e);
        QToolTip::hideText();
        return b->toolTip();
    }
    void useFakeDevice() {
        state = std::make_shared<FakeDeviceState>();
        // The state starts with only CTS and DSR in.
        state->modemLines = ModemLine::kCts | ModemLine::kDsr;
        // The opener installed on Comm1 makes each later opening build a FakeDevice over the same
        // shared state. After openDefault, DTR, RTS, CTS and DSR are all on, as the tip check
        // below expects.
        form->Comm1->SetDeviceOpener([s = state](const QString&) -> std::unique_ptr<SerialDevice> {
            auto device = std::make_unique<FakeDevice>(s);
            std::lock_guard lock(s->mutex);
            s->modemLines |= ModemLine::kOutputs; // the opening raises DTR and RTS
            return device;
        });
    }
    std::vector<std::string> lineCalls() {
        std::vector<std::string> out;
        for (const std::string& c : state->Calls())
            if (c.rfind("dtr", 0) == 0 || c.rfind("rts", 0) == 0 || c.rfind("break", 0) == 0)
                out.push_back(c);
        return out;
    }
    std::shared_ptr<FakeDeviceState> state;
};

TEST_F(PortLines, RightClickOnEitherPortButtonShowsTheMenuAndTheBoxesKeepTheirs) {
    for (QPushButton* button : {form->Button10, form->Button11}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(button->contextMenuPolicy(), Qt::CustomContextMenu);
        QString shown;
        // The zero-delay timer fires while the popup is up, records its object name and closes it.
        // If no menu popup is active then, shown stays empty and the check fails.
        QTimer::singleShot(0, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = popup->objectName();
                popup->close();
            }
        });
        Q_EMIT button->customContextMenuRequested(QPoint(5, 5));
        EXPECT_EQ(shown, QStringLiteral("PortLinesMenu"));
    }
    // The port box keeps its own context menu instead of the lines menu.
    EXPECT_NE(form->ComboBox1->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(PortLines, ClosedPortOffersOnlyFlowControlWhichIsKeptAcrossReopens) {
    auto m = menu();
    for (const char* name : {"DtrItem", "RtsItem", "PulseItem", "BreakItem"})
        EXPECT_EQ(look(*m, name), "--v") << name;
    EXPECT_EQ(look(*m, "FlowNone"), "ecv");
    EXPECT_EQ(look(*m, "NoLinesItem"), "---");
    // The flow choice is taken even while closed and is stored on Comm1, so the opening and the
    // parity reopen below keep RtsCts.
    item(*m, "FlowRtsCts")->trigger();
    EXPECT_EQ(form->Comm1->Flow(), FlowControl::RtsCts);

    openDefault();
    EXPECT_EQ(form->Comm1->Flow(), FlowControl::RtsCts);
    pick(form->ComboBox4, 1, &TForm1::ComboBox4Change); // a reopen with another parity
    ASSERT_TRUE(form->Comm1->IsOpen());
    m = menu();
    EXPECT_EQ(look(*m, "FlowRtsCts"), "ecv");
    EXPECT_EQ(look(*m, "RtsItem"), "--v"); // the flow control drives RTS
    item(*m, "FlowXonXoff")->trigger();
    // Xon/Xoff sets both directions and drops CTS flow, and no notice is raised for the change.
    EXPECT_TRUE(form->Comm1->Outx_XonXoffFlow() && form->Comm1->Inx_XonXoffFlow());
    EXPECT_FALSE(form->Comm1->Outx_CtsFlow());
    EXPECT_EQ(noticeText(), QString());
}

TEST_F(PortLines, DeviceWithoutModemLinesRefusesWithANoticeAndThePortCarriesOn) {
    openDefault();
    auto m = menu();
    // A pseudo-terminal reports no lines: the NoLinesItem shows and the input items such as
    // CtsItem are hidden.
    EXPECT_EQ(look(*m, "NoLinesItem"), "--v");
    EXPECT_EQ(look(*m, "CtsItem"), "---");
    EXPECT_TRUE(tip().endsWith("\nno modem lines"));

    // Returning the last choice unchanged lets the pulse go ahead without a dialog, so it reaches
    // the device and is refused there like DTR and RTS.
    lines().SetPulseAsker([](const PulseChoice& last) { return last; });
    struct Case {
        const char* item;
        QString starts;
    } cases[] = {
        {"DtrItem", "This serial port has no modem lines (DTR: "},
        {"RtsItem", "This serial port has no modem lines (RTS: "},
        {"PulseItem", "This serial port has no modem lines (DTR: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        clearNotice();
        item(*m, c.item)->trigger();
        EXPECT_EQ(noticeTitle(), NoticeTitle::Attention);
        EXPECT_TRUE(noticeText().startsWith(c.starts)) << noticeText().toStdString();
        // After each refusal the port stays open and no line sequence is left running, which the
        // send below also shows.
        EXPECT_TRUE(form->PortOpened && form->Comm1->IsOpen());
        EXPECT_FALSE(form->Comm1->LineSequenceRunning());
    }
    form->Edit4->setText("AT");
    click(form->Button12);
    EXPECT_EQ(Receive(com1, 2), Bytes("AT"));
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(PortLines, LinesOfADeviceShowInTheMenuAndTheTipAndFollowItsEvents) {
    useFakeDevice();
    openDefault();
    EXPECT_TRUE(tip().endsWith("\nlines: DTR on · RTS on · CTS on · DSR on · DCD off · RI off"))
        << tip().toStdString();
    auto m = menu();
    EXPECT_EQ(look(*m, "DtrItem"), "ecv");
    // Input lines are shown ticked by their level but can never be changed, hence disabled.
    EXPECT_EQ(look(*m, "CtsItem"), "-cv");
    EXPECT_EQ(look(*m, "DcdItem"), "--v");
    EXPECT_EQ(look(*m, "NoLinesItem"), "---");

    // The trigger toggles the tick, so DTR goes from on to off with exactly one device call.
    item(*m, "DtrItem")->trigger(); // unticks: DTR off
    EXPECT_EQ(lineCalls(), (std::vector<std::string>{"dtr:off"}));
    EXPECT_EQ(look(*m, "DtrItem"), "e-v");

    // The device's CTS drops and its carrier comes: the open menu follows.
    const uint32_t inputs = ModemLine::kDsr | ModemLine::kDcd;
    {
        std::lock_guard lock(state->mutex);
        // The outputs are kept and the inputs replaced by DSR and DCD: CTS drops and DCD rises.
        state->modemLines = (state->modemLines & ModemLine::kOutputs) | inputs;
    }
    // The menu follows the pushed event asynchronously, so the first check waits.
    state->Push(LineEventStatus::Ok, {0, kModemEventCarrier, true, inputs});
    ASSERT_TRUE(WaitUntil([&] { return look(*m, "DcdItem") == "-cv"; }));
    EXPECT_EQ(look(*m, "CtsItem"), "--v");
    // DTR stays off from the earlier trigger.
    EXPECT_TRUE(tip().endsWith("DTR off · RTS on · CTS off · DSR on · DCD on · RI off"));
    EXPECT_EQ(noticeText(), QString());
}

// Lines set by hand outlive a reopen for a changed setting, not the user's
// Close COM: the next Open COM raises both, as every opening does.
TEST_F(PortLines, HandSetLevelsLastUntilTheUserClosesThePort) {
    useFakeDevice();
    openDefault();
    auto m = menu();
    item(*m, "DtrItem")->trigger();                     // DTR off
    item(*m, "RtsItem")->trigger();                     // RTS off
    pick(form->ComboBox4, 1, &TForm1::ComboBox4Change); // a reopen with another parity
    ASSERT_TRUE(form->Comm1->IsOpen());
    // After the reopen for parity, the levels set by hand are still disabled.
    EXPECT_EQ(form->Comm1->DtrControl(), TDtrControl::DtrDisable);
    EXPECT_EQ(form->Comm1->RtsControl(), TRtsControl::RtsDisable);

    click(form->Button11); // Close COM
    ASSERT_FALSE(form->Comm1->IsOpen());
    // Close COM by the user puts both controls back to enabled before the next opening.
    EXPECT_EQ(form->Comm1->DtrControl(), TDtrControl::DtrEnable);
    EXPECT_EQ(form->Comm1->RtsControl(), TRtsControl::RtsEnable);
    openDefault();
    m = menu();
    EXPECT_EQ(look(*m, "DtrItem"), "ecv");
    EXPECT_EQ(look(*m, "RtsItem"), "ecv");
}

TEST_F(PortLines, PulseIsAskedWithTheLastChoiceAndRunsWithoutHoldingTheWindow) {
    useFakeDevice();
    openDefault();
    std::vector<milliseconds> holds;
    // Each hold the sequence makes is recorded in holds and paused until EndHold. That is why only
    // "rts:off" appears before the first EndHold.
    TCommInternals::HoldByHand(*form->Comm1, &holds);
    std::vector<PulseChoice> asked;
    // Both lines, RTS first, each held 20 ms.
    const PulseChoice both{PulseLines::Both, PulseOrder::RtsFirst, milliseconds(20)};
    lines().SetPulseAsker([&](const PulseChoice& last) -> std::optional<PulseChoice> {
        asked.push_back(last);
        // The first ask returns both, the second is cancelled and the third returns both.
        return asked.size() == 2 ? std::nullopt : std::optional(both); // the second is cancelled
    });
    item(*menu(), "PulseItem")->trigger();
    EXPECT_EQ(lineCalls(), (std::vector<std::string>{"rts:off"}));
    EXPECT_EQ(holds, (std::vector<milliseconds>{milliseconds(20)}));
    // While it runs the line items wait; the window's thread is free.
    EXPECT_EQ(look(*menu(), "PulseItem"), "--v");
    EXPECT_EQ(look(*menu(), "DtrItem"), "-cv");
    TCommInternals::EndHold(*form->Comm1);
    // The first EndHold ends the RTS pulse, and the DTR pulse then enters its own hold, which the
    // second ends.
    TCommInternals::EndHold(*form->Comm1);
    EXPECT_EQ(lineCalls(), (std::vector<std::string>{"rts:off", "rts:on", "dtr:off", "dtr:on"}));
    EXPECT_FALSE(form->Comm1->LineSequenceRunning());

    item(*menu(), "PulseItem")->trigger();
    item(*menu(), "PulseItem")->trigger();
    // Each ask receives the last accepted choice: the default first, then both. The cancelled ask
    // leaves both in place, so the third ask receives it again.
    EXPECT_EQ(asked, (std::vector<PulseChoice>{PulseChoice{}, both, both}));
    EXPECT_EQ(lines().Pulse(), both);
    EXPECT_EQ(noticeText(), QString());
}

TEST_F(PortLines, BreakOfItsLengthAndARefusedOneSaysSo) {
    useFakeDevice();
    openDefault();
    std::vector<milliseconds> holds;
    TCommInternals::HoldByHand(*form->Comm1, &holds);
    item(*menu(), "BreakItem")->trigger();
    // A break is one hold of kBreakLength between break:on and break:off.
    EXPECT_EQ(holds, (std::vector<milliseconds>{PortLinesMenu::kBreakLength}));
    TCommInternals::EndHold(*form->Comm1);
    EXPECT_EQ(lineCalls(), (std::vector<std::string>{"break:on", "break:off"}));
    {
        std::lock_guard lock(state->mutex);
        // With breakError set to EIO the device refuses the break; the notice reports it and the
        // port stays open.
        state->breakError = EIO;
    }
    item(*menu(), "BreakItem")->trigger();
    EXPECT_EQ(noticeTitle(), NoticeTitle::Attention);
    EXPECT_TRUE(noticeText().startsWith("The serial port refused the line change (break: "));
    EXPECT_TRUE(form->Comm1->IsOpen());
}

} // namespace
