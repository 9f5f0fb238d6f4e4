// A rate of 0 typed into the rate box never reaches the line (on Linux it is
// B0, hang up): the component refuses it, the error report says so, the tty
// keeps its rate and the port row matches the port.
#include "serial/Termios2.h"
#include "tests/terminal/window/WindowFixture.h"

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

struct RateZero : WindowFixture {
    // The rate the pseudo-terminal's line runs at; the master shows the
    // slave's settings, also while the port is closed.
    uint32_t lineRate() {
        TtyLineView v;
        EXPECT_TRUE(ReadTtyLine(com1.master(), v));
        EXPECT_EQ(v.inputSpeed, v.outputSpeed);
        return v.outputSpeed;
    }
    // Real keystrokes: select the box's text and type over it.
    void typeRate(const char* text) {
        form->ComboBox2->lineEdit()->setFocus();
        form->ComboBox2->lineEdit()->selectAll();
        QTest::keyClicks(form->ComboBox2->lineEdit(), QString::fromLatin1(text));
        ASSERT_EQ(form->ComboBox2->currentText(), QString::fromLatin1(text));
    }
    void expectRow(bool open) {
        EXPECT_EQ(form->PortOpened, open);
        EXPECT_EQ(form->Button10->isEnabled(), !open);
        EXPECT_EQ(form->Button11->isEnabled(), open);
        EXPECT_EQ(form->Button6->text(), open ? "COM-10" : "About");
    }
    void expectOneRateError() {
        ASSERT_EQ(ReportedErrors().size(), 1u);
        EXPECT_EQ(ReportedErrors()[0].text, "Invalid baud rate.");
        ReportedErrors().clear();
    }
};

} // namespace

// Closed: the port opens with the rate the component had, then the typed 0
// is refused; the row shows the open port and no notice claims rate 0.
TEST_F(RateZero, TypedAtOpenComLeavesThePortOpenAtItsRate) {
    form->show();
    const uint32_t before = form->Comm1->BaudRate();
    typeRate("0");
    EXPECT_FALSE(form->Comm1->IsOpen()); // typing while closed changes nothing
    click(form->Button10);
    expectOneRateError();
    EXPECT_TRUE(form->Comm1->IsOpen());
    EXPECT_EQ(form->Comm1->BaudRate(), before);
    EXPECT_EQ(lineRate(), before);
    expectRow(true);
    EXPECT_FALSE(noticeText().contains("0！"));

    // The port works and the row behaves as after any open.
    ASSERT_TRUE(form->Comm1->WriteBytes("P", 1));
    EXPECT_EQ(Receive(com1, 1), std::vector<uint8_t>{'P'});
    click(form->Button11);
    EXPECT_EQ(noticeText(), "串口关闭成功！");
    expectRow(false);
    EXPECT_EQ(lineRate(), before);
}

// Open: the live change closes the port, and reopening at rate 0 is refused,
// as for any live change whose port cannot be opened; the line keeps its rate.
TEST_F(RateZero, TypedWhileOpenIsRefusedAndTheLineKeepsItsRate) {
    form->show();
    openDefault();
    ASSERT_EQ(lineRate(), 19200u);
    typeRate("0");
    expectOneRateError();
    EXPECT_FALSE(form->Comm1->IsOpen());
    EXPECT_EQ(lineRate(), 19200u);
    expectRow(true);

    // The next keystroke makes a rate again and the port reopens with it.
    QTest::keyClicks(form->ComboBox2->lineEdit(), "9600");
    EXPECT_TRUE(ReportedErrors().empty());
    EXPECT_TRUE(form->Comm1->IsOpen());
    EXPECT_EQ(lineRate(), 9600u);
    expectRow(true);

    // "0" again, then Close COM and Open COM with the box still at "0": the
    // stored 0 is refused before anything is opened.
    typeRate("0");
    expectOneRateError();
    click(form->Button11);
    expectRow(false);
    click(form->Button10);
    expectOneRateError();
    EXPECT_FALSE(form->Comm1->IsOpen());
    expectRow(false);
    EXPECT_EQ(lineRate(), 9600u);
}
