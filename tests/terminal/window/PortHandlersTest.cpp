/*
 * Drives the window's port handlers the way a user would, by clicks, typed box text and picked
 * items, and checks the notice, beeps, the component's settings and the row of port buttons after
 * each step. WindowState captures that row: the opened flag, whether Button10 (open) and Button11
 * (close) are enabled, and Button6's caption. Each test starts from a fresh fixture, so tests that
 * loop over cases must undo what the previous case left behind, such as closing the port again.
 */
#include "common/Beep.h"
#include "terminal/widgets/PortComboBox.h"
#include "tests/terminal/window/WindowFixture.h"

using namespace tarvessa;
using namespace tarvessa::test;

namespace {
// The four parts of the window's port row, read together so one check covers them all.
struct WindowState {
    bool opened;
    bool openEnabled;
    bool closeEnabled;
    QString mode;
};
WindowState stateOf(const TForm1& f) {
    return {f.PortOpened, f.Button10->isEnabled(), f.Button11->isEnabled(), f.Button6->text()};
}
// Compares field by field rather than whole structs, so a failure names the part that differs;
// WindowState has no equality operator.
void expectState(const TForm1& f, WindowState want) {
    const WindowState s = stateOf(f);
    EXPECT_EQ(s.opened, want.opened);
    EXPECT_EQ(s.openEnabled, want.openEnabled);
    EXPECT_EQ(s.closeEnabled, want.closeEnabled);
    EXPECT_EQ(s.mode, want.mode);
}
// AtStart has both buttons enabled and differs from Closed, which any close or failed open leads
// to: there the close button is disabled. OpenText is every successful open: open button disabled,
// mode reset to COM-10.
const WindowState AtStart{false, true, true, "About"};
const WindowState Closed{false, true, false, "About"};
const WindowState OpenText{true, false, true, "COM-10"};
} // namespace

struct PortHandlers : WindowFixture {};

// The defaults alone give COM1 at 19200, 8 data bits and no parity, with exactly one beep for the
// success.
TEST_F(PortHandlers, OpenComWithTheDefaultsOpensCom1At19200) {
    const int before = BeepCount();
    click(form->Button10);
    EXPECT_EQ(BeepCount() - before, 1);
    EXPECT_EQ(noticeTitle(), "成功！");
    EXPECT_EQ(noticeText(), "串口打开成功！使用波特率19200！");
    expectState(*form, OpenText);
    EXPECT_TRUE(form->Comm1->IsOpen());
    EXPECT_EQ(form->Comm1->CommName(), "COM1");
    EXPECT_EQ(form->Comm1->BaudRate(), 19200u);
    EXPECT_EQ(form->Comm1->ByteSize(), TByteSize::_8);
    EXPECT_EQ(form->Comm1->Parity(), TParity::None);
    EXPECT_FALSE(form->Comm1->ParityCheck());
}

// Each refused check shows its notice and changes nothing else, not even
// the settings of the component.
TEST_F(PortHandlers, OpenComChecksInOrder) {
    // An index of -1 means nothing selected. Each row fills in the boxes the earlier checks look
    // at, so exactly the next check refuses. For example {0, 4, -1} has a port and bits, and fails
    // on the parity. Bit indexes 0 and 5 are refused as 4 and 9 bits.
    const struct {
        int port, bits, parity;
        const char* title;
        const char* text;
    } cases[] = {
        {-1, -1, -1, "错误！", "您还没选择串口！"},   {0, -1, -1, "错误！", "您还没选择数据位！"},
        {0, 4, -1, "错误！", "您还没选择校验方式！"}, {0, 0, 0, "注意！", "该串口不支持4位数据！"},
        {0, 5, 0, "注意！", "该串口不支持9位数据！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form->ComboBox1->setCurrentIndex(c.port);
        // A valid rate item in every case keeps the rate check from being the one that refuses.
        form->ComboBox2->setCurrentIndex(0);
        form->ComboBox3->setCurrentIndex(c.bits);
        form->ComboBox4->setCurrentIndex(c.parity);
        click(form->Button10);
        EXPECT_EQ(noticeTitle(), c.title);
        EXPECT_EQ(noticeText(), c.text);
        expectState(*form, AtStart);
        // 9600 is the component's untouched rate, so any write during a refused open would show
        // here.
        EXPECT_EQ(form->Comm1->BaudRate(), 9600u); // nothing written
        EXPECT_FALSE(form->Comm1->IsOpen());
    }
}

// Text that spells an item's name still leaves the box without a selected index, which counts as
// no port chosen.
TEST_F(PortHandlers, PortNameTypedByHandIsNoSelection) {
    type(form->ComboBox1, "COM1");
    click(form->Button10);
    EXPECT_EQ(noticeText(), "您还没选择串口！");
    EXPECT_FALSE(form->Comm1->IsOpen());
}

// Any string of digits within 32 bits is used as typed, with the "注意！" notice. Letters, a leading
// space, an empty box or an overflowing number fall back to 19200, and the box text is rewritten
// to "19200". The port opens in both cases.
TEST_F(PortHandlers, TypedRates) {
    const struct {
        const char* typed;
        const char* title;
        const char* notice;
        uint32_t rate;
        const char* boxText;
    } cases[] = {
        {"9600", "注意！", "串口打开成功！使用输入波特率9600！", 9600, "9600"},
        {"16550", "注意！", "串口打开成功！使用输入波特率16550！", 16550, "16550"},
        {"96a", "错误！", "非法波特率！波特率将初始化为19200！", 19200, "19200"},
        {" 9600", "错误！", "非法波特率！波特率将初始化为19200！", 19200, "19200"},
        {"", "错误！", "非法波特率！波特率将初始化为19200！", 19200, "19200"},
        // Digits beyond the 32-bit range are an illegal rate like any other.
        {"99999999999", "错误！", "非法波特率！波特率将初始化为19200！", 19200, "19200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(form->ComboBox2, QString::fromUtf8(c.typed));
        click(form->Button10);
        EXPECT_EQ(noticeTitle(), c.title);
        EXPECT_EQ(noticeText(), c.notice);
        EXPECT_EQ(form->Comm1->BaudRate(), c.rate);
        EXPECT_EQ(form->ComboBox2->currentText(), c.boxText);
        expectState(*form, OpenText);
        EXPECT_TRUE(form->Comm1->IsOpen());
        // Closing again lets the next case's click open the port instead of getting the
        // already-open answer.
        click(form->Button11);
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

// Stop-bit text that matches no item leaves the component's stop bits as they were, and the open
// still succeeds.
TEST_F(PortHandlers, TypedStopBitsKeepThePreviousSetting) {
    form->Comm1->SetStopBits(TStopBits::_2);
    type(form->ComboBox5, "停止位3");
    click(form->Button10);
    EXPECT_TRUE(form->PortOpened);
    EXPECT_EQ(form->Comm1->StopBits(), TStopBits::_2);
}

TEST_F(PortHandlers, OpenComWhileOpenSaysSo) {
    openDefault();
    form->Button10Click(); // the button is disabled; the handler still answers
    EXPECT_EQ(noticeTitle(), "注意！");
    EXPECT_EQ(noticeText(), "串口已经是打开的了！");
    EXPECT_TRUE(form->Button10->isEnabled());
    EXPECT_FALSE(form->Button11->isEnabled());
    EXPECT_TRUE(form->Comm1->IsOpen());
}

// Closing while already closed is refused, but it still leaves the close button disabled, so the
// row moves from AtStart to Closed.
TEST_F(PortHandlers, CloseComInBothStates) {
    click(form->Button11);
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_EQ(noticeText(), "串口还没打开，无法关闭！");
    expectState(*form, Closed);

    openDefault();
    form->Button6Click(); // COM-16
    click(form->Button11);
    EXPECT_EQ(noticeTitle(), "成功！");
    EXPECT_EQ(noticeText(), "串口关闭成功！");
    expectState(*form, Closed);
    EXPECT_FALSE(form->Comm1->IsOpen());

    openDefault(); // every successful open starts in COM-10
    expectState(*form, OpenText);
}

// While closed, Button6 shows the thanks notice and clears RunningSum. While open, each click
// flips between COM-16 and COM-10, starting from COM-10, and clears RunningSum too.
TEST_F(PortHandlers, Button6IsAboutWhileClosedAndTheModeSwitchWhileOpen) {
    form->RunningSum = 7;
    click(form->Button6);
    EXPECT_EQ(noticeTitle(), "谢谢！");
    EXPECT_EQ(form->RunningSum, 0.0);
    EXPECT_EQ(form->Button6->text(), "About");

    openDefault();
    const char* expected[] = {"COM-16", "COM-10", "COM-16"};
    for (const char* mode : expected) {
        form->RunningSum = 3;
        click(form->Button6);
        EXPECT_EQ(form->Button6->text(), mode);
        EXPECT_EQ(form->RunningSum, 0.0);
    }
    EXPECT_TRUE(noticeTitle().isEmpty());
}

// Index 17 would change the rate if the port were open; closed, the component keeps 9600 and stays
// shut.
TEST_F(PortHandlers, ChangesWhileClosedWaitForOpenCom) {
    pick(form->ComboBox2, 17, &TForm1::ComboBox2Change);
    EXPECT_EQ(form->Comm1->BaudRate(), 9600u);
    EXPECT_FALSE(form->Comm1->IsOpen());
}

// After the switch to COM2, a byte written through the component arrives on com2. That shows the
// reopen used the new device, not just the new name. The picked indexes map to 115200, odd parity,
// 2 stop bits and 7 data bits.
TEST_F(PortHandlers, LiveChangeReopensWithTheNewSetting) {
    openDefault();
    pick(form->ComboBox1, 1, &TForm1::ComboBox1Change);
    EXPECT_EQ(form->Comm1->CommName(), "COM2");
    ASSERT_TRUE(form->Comm1->IsOpen());
    const char ping = 'P';
    ASSERT_TRUE(form->Comm1->WriteBytes(&ping, 1));
    EXPECT_EQ(Receive(com2, 1), std::vector<uint8_t>{'P'});

    pick(form->ComboBox2, 29, &TForm1::ComboBox2Change);
    EXPECT_EQ(form->Comm1->BaudRate(), 115200u);
    pick(form->ComboBox4, 2, &TForm1::ComboBox4Change);
    EXPECT_TRUE(form->Comm1->ParityCheck());
    EXPECT_EQ(form->Comm1->Parity(), TParity::Odd);
    pick(form->ComboBox5, 2, &TForm1::ComboBox5Change);
    EXPECT_EQ(form->Comm1->StopBits(), TStopBits::_2);
    pick(form->ComboBox3, 3, &TForm1::ComboBox3Change);
    EXPECT_EQ(form->Comm1->ByteSize(), TByteSize::_7);

    expectState(*form, OpenText);
    EXPECT_TRUE(form->Comm1->IsOpen());
    EXPECT_TRUE(ReportedErrors().empty());
}

// A refused byte size keeps 8 bits and the port still reopens. A bad typed rate is rewritten to
// 19200 and the reopen uses that.
TEST_F(PortHandlers, LiveRefusalsStillReopenWithThePreviousSetting) {
    openDefault();
    pick(form->ComboBox3, 5, &TForm1::ComboBox3Change);
    EXPECT_EQ(noticeText(), "该串口不支持9位数据！");
    EXPECT_EQ(form->Comm1->ByteSize(), TByteSize::_8);
    EXPECT_TRUE(form->Comm1->IsOpen());

    type(form->ComboBox2, "12x");
    RunGuarded([&] { form->ComboBox2Change(); });
    EXPECT_EQ(noticeText(), "非法波特率！波特率将初始化为19200！");
    EXPECT_EQ(form->ComboBox2->currentText(), "19200");
    EXPECT_EQ(form->Comm1->BaudRate(), 19200u);
    EXPECT_TRUE(form->Comm1->IsOpen());
}

// Typing into the rate box while open reopens once per keystroke, and the
// window's own "19200" does not reopen a second time.
TEST_F(PortHandlers, KeystrokesInTheRateBoxReopenOncePerEdit) {
    form->show();
    openDefault();
    form->ComboBox2->lineEdit()->selectAll();
    // Backspace empties the box: one reopen, refused as an illegal rate, and the box is rewritten
    // to "19200" as text, not as an item, so the index is -1.
    QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(noticeText(), "非法波特率！波特率将初始化为19200！");
    EXPECT_EQ(form->ComboBox2->currentText(), "19200");
    EXPECT_EQ(form->ComboBox2->currentIndex(), -1);
    // The typed "0" is appended to the rewritten text: "19200" + "0" gives 192000, the rate of the
    // single reopen.
    QTest::keyClicks(form->ComboBox2->lineEdit(), "0");
    EXPECT_EQ(form->Comm1->BaudRate(), 192000u);
    EXPECT_TRUE(form->Comm1->IsOpen());
}

// COM5 has no device: the failed reopen is reported once and leaves the component closed, while
// the row still shows the port as open.
TEST_F(PortHandlers, LiveChangeToAPortThatCannotOpenKeepsTheOpenState) {
    openDefault();
    pick(form->ComboBox1, 4, &TForm1::ComboBox1Change); // COM5: no such device
    ASSERT_EQ(ReportedErrors().size(), 1u);
    EXPECT_EQ(ReportedErrors()[0].text, "Error opening serial port.");
    EXPECT_FALSE(form->Comm1->IsOpen());
    expectState(*form, OpenText);

    const int before = BeepCount();
    form->Edit4->setText("AT");
    // With the component closed, Send only beeps and adds no second error report.
    click(form->Button12); // nothing handed over, nothing reported
    EXPECT_EQ(BeepCount() - before, 1);
    EXPECT_EQ(ReportedErrors().size(), 1u);

    pick(form->ComboBox1, 0, &TForm1::ComboBox1Change); // back to a real port
    EXPECT_TRUE(form->Comm1->IsOpen());
    click(form->Button11);
    EXPECT_EQ(noticeText(), "串口关闭成功！");
    expectState(*form, Closed);
}

// COM10 is missing: the open is reported and the row ends as Closed, while the name written to the
// component beforehand stays.
TEST_F(PortHandlers, OpenComOnAMissingPortReportsAndStaysClosed) {
    form->ComboBox1->setCurrentIndex(9);
    click(form->Button10);
    ASSERT_EQ(ReportedErrors().size(), 1u);
    EXPECT_EQ(ReportedErrors()[0].text, "Error opening serial port.");
    expectState(*form, Closed);
    EXPECT_EQ(form->Comm1->CommName(), "COM10"); // settings written before opening stay

    form->ComboBox1->setCurrentIndex(0);
    click(form->Button10);
    expectState(*form, OpenText);
}

// The static_cast relies on ComboBox1 being a PortComboBox. The first two items' tips are the
// fixture's pseudo-terminal paths, and a number with no device says so. The list holds 48 numbers.
TEST_F(PortHandlers, PortListTipsNameTheDeviceBehindEachNumber) {
    auto* ports = static_cast<PortComboBox*>(form->ComboBox1);
    ports->RefreshDeviceTips();
    EXPECT_EQ(form->ComboBox1->itemData(0, Qt::ToolTipRole).toString(), com1.path());
    EXPECT_EQ(form->ComboBox1->itemData(1, Qt::ToolTipRole).toString(), com2.path());
    EXPECT_EQ(form->ComboBox1->itemData(2, Qt::ToolTipRole).toString(), "no device");
    EXPECT_EQ(form->ComboBox1->count(), 48);
}
