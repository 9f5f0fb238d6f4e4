/*
 * Drives the main window's send and receive paths through its buttons and text areas, with the
 * fixture's pseudo-terminal com1 as the far end. Button6's caption picks the mode: COM-16 means
 * hex, COM-10 means text. Button12 sends Edit4, Comm1ReceiveData fills Edit5, and Edit3 reports
 * the last action. Several tests call the receive handler directly, so they need no open port; the
 * others open the default port first and read from or write to the pty.
 */
#include "tests/terminal/window/WindowFixture.h"

#include <QAccessible>
#include <functional>

using namespace tarvessa;
using namespace tarvessa::test;

struct SendReceive : WindowFixture {};

// Without an open port, sending only raises the error notice and leaves the status text as it was
// set.
TEST_F(SendReceive, SendBeforeOpeningIsRefused) {
    form->Edit3->setText("keep");
    click(form->Button12);
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_EQ(noticeText(), "串口还没打开！");
    EXPECT_EQ(form->Edit3->text(), "keep");
}

TEST_F(SendReceive, SendsTheAreaInBothModes) {
    openDefault();
    // 16 × 313 = 5008 characters, cut to 5000, gives a text far longer than the field.
    const QString longText = QString("0123456789abcdef").repeated(313).left(5000);
    // Hex cases pair up digits in either letter case, and an odd last digit is dropped: "ABC"
    // sends the single byte 0xAB and "123" sends 0x12.
    const struct {
        bool hex;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {false, "AT", "AT"},
        {false, "a b 1", "a b 1"},
        {false, "串口", QByteArray("\xB4\xAE\xBF\xDA")},
        {true, "0aFF7e", QByteArray("\x0A\xFF\x7E")},
        {true, "aBcD", QByteArray("\xAB\xCD")},
        {true, "ABC", QByteArray("\xAB")},
        {true, "123", QByteArray("\x12")},
        {false, longText, longText.toLatin1()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        // Button6 toggles the mode, so it is clicked only when its caption disagrees with the
        // case; clicking it unconditionally would flip a matching mode away.
        if ((form->Button6->text() == "COM-16") != c.hex)
            click(form->Button6);
        form->Edit4->setText(c.text);
        click(form->Button12);
        EXPECT_EQ(form->Edit3->text(), c.hex ? "Send Data By COM-16" : "Send Data By COM-10");
        // Receive polls com1 until the expected count arrives or five seconds pass, so a short
        // send shows up as a shorter vector.
        EXPECT_EQ(Receive(com1, size_t(c.bytes.size())), Bytes(c.bytes));
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(SendReceive, NothingIsSentForAnEmptyAreaOrABadDigit) {
    openDefault();
    // An empty area sends nothing, yet the status line still names the mode.
    for (const bool hex : {false, true}) {
        if ((form->Button6->text() == "COM-16") != hex)
            click(form->Button6);
        form->Edit4->clear();
        click(form->Button12);
        EXPECT_EQ(form->Edit3->text(), hex ? "Send Data By COM-16" : "Send Data By COM-10");
    }
    // The previous loop leaves hex mode on, so these texts are parsed as digits, and the first bad
    // character is named in the reported error.
    for (const char* bad : {"GG", "01 02"}) {
        form->Edit4->setText(bad);
        click(form->Button12);
        EXPECT_EQ(form->Edit3->text(), "Send Data By COM-16");
    }
    ASSERT_EQ(ReportedErrors().size(), 2u);
    EXPECT_EQ(ReportedErrors()[0].text, "'G' is not a valid integer value.");
    EXPECT_EQ(ReportedErrors()[1].text, "' ' is not a valid integer value.");
    // Waits before draining so that a late stray write would still be caught.
    SpinFor(150);
    std::vector<uint8_t> got;
    com1.Drain(got);
    EXPECT_TRUE(got.empty());
}

TEST_F(SendReceive, ReceivedBlocksAreShownInTheModeOfTheMoment) {
    // The caption at the moment of arrival decides the display. Only "COM-10" shows text; any
    // other caption, "About" included, shows hex and the status says COM-16. Text stops at the
    // first NUL, and CR, LF and TAB become control pictures. A byte that cannot be decoded becomes
    // the replacement character. Hex shows two uppercase digits per byte, NULs included.
    const struct {
        const char* mode;
        QByteArray block;
        QString shown;
    } cases[] = {
        {"COM-10", "A", "A"},
        {"COM-10", QByteArray("Hi\0\xFF", 4), "Hi"},
        {"COM-10",
         QByteArray("1\0"
                    "2",
                    3),
         "1"},
        {"COM-10",
         QByteArray("\0"
                    "1",
                    2),
         ""},
        {"COM-10", QByteArray("\xB4\xAE\xBF\xDA"), "串口"},
        {"COM-10", "a\r\nb\t", QString("a\u240D\u240Ab\u2409")},
        {"COM-10",
         "\xFF"
         "A",
         QString("\uFFFDA")},
        {"COM-16", QByteArray("\x48\x69\x00\xFF", 4), "486900FF"},
        {"COM-16", QByteArray("\x00\x0A\xFF", 3), "000AFF"},
        {"About", "A", "41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        form->Button6->setText(c.mode);
        // The area is prefilled so the check proves the block replaces its text rather than
        // appending to it.
        form->Edit5->setText("typed by the user");
        // The handler is called directly, bypassing the port, so no open is needed.
        form->Comm1ReceiveData(form->Comm1, c.block.constData(), uint16_t(c.block.size()));
        EXPECT_EQ(form->Edit5->text(), c.shown);
        EXPECT_EQ(form->Edit3->text(), QString(c.mode) == "COM-10" ? "Receive Data By COM-10"
                                                                   : "Receive Data By COM-16");
    }
}

TEST_F(SendReceive, AFullBlockInHexShows4096Characters) {
    // Bytes i × 7 wrap at 256, so 0x00, 0x07 and 0x0E begin the block, hence "00070E". 2048 bytes
    // at two digits each make 4096 characters.
    QByteArray block(2048, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    form->Button6->setText("COM-16");
    form->Comm1ReceiveData(form->Comm1, block.constData(), 2048);
    ASSERT_EQ(form->Edit5->text().size(), 4096);
    EXPECT_EQ(form->Edit5->text().left(6), "00070E");
}

TEST_F(SendReceive, BytesFromTheDeviceReachTheReceiveArea) {
    openDefault();
    com1.Send("hello");
    // WaitUntil spins the event loop, letting the component's reader deliver the bytes written to
    // the pty.
    ASSERT_TRUE(WaitUntil([&] { return form->Edit5->text() == "hello"; }));
    EXPECT_EQ(form->Edit3->text(), "Receive Data By COM-10");

    // One click switches to hex mode.
    click(form->Button6);
    com1.Send(std::string("\x01\x02\xFE", 3));
    ASSERT_TRUE(WaitUntil([&] { return form->Edit5->text() == "0102FE"; }));
    EXPECT_EQ(form->Edit3->text(), "Receive Data By COM-16");
}

// A text set into the Send or Receive area shows from its start, however
// long; the user's own typing keeps the cursor where he types.
TEST_F(SendReceive, AreasShowASetTextFromItsStart) {
    // The form is shown so that the fields have real widths and lay out their text.
    form->show();
    QByteArray block(64, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char('A' + i % 26);
    const auto receive = [&](const char* mode) {
        form->Button6->setText(mode);
        form->Comm1ReceiveData(form->Comm1, block.constData(), uint16_t(block.size()));
        ASSERT_TRUE(WaitUntil([&] { return !form->Edit5->HasPending(); })); // the next frame
    };
    const auto setThroughAccessibility = [](QLineEdit* area, const QString& text) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(area);
        ASSERT_NE(a, nullptr);
        a->setText(QAccessible::Value, text);
    };
    // 128 letters, wider than either area.
    const QString longText = QString::fromLatin1(block).repeated(2);
    const struct {
        const char* name;
        QLineEdit* area;
        std::function<void()> set;
    } cases[] = {
        {"a 64-byte block in COM-10", form->Edit5, [&] { receive("COM-10"); }},
        {"a 64-byte block in COM-16", form->Edit5, [&] { receive("COM-16"); }},
        {"the same block again", form->Edit5,
         [&] {
             receive("COM-10");
             // The cursor is moved to the end between the two receives, so the second receive must
             // put it back to the start itself.
             form->Edit5->end(false);
             receive("COM-10");
         }},
        {"Receive area, set through accessibility", form->Edit5,
         [&] { setThroughAccessibility(form->Edit5, longText); }},
        {"Send area, set by the program", form->Edit4, [&] { form->Edit4->setText(longText); }},
        {"Send area, set through accessibility", form->Edit4,
         [&] { setThroughAccessibility(form->Edit4, longText); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A short text with the cursor at its end makes any position left over from before show up
        // in the checks.
        c.area->setText("x");
        c.area->end(false);
        c.set();
        // Guards the test, since a text that fits would show its start anyway.
        ASSERT_GT(c.area->fontMetrics().horizontalAdvance(c.area->text()), c.area->width());
        EXPECT_EQ(c.area->cursorPosition(), 0);
        c.area->grab(); // lays the text out as painting does
        // A cursor rectangle whose left edge is near zero means the view is scrolled to the text's
        // start.
        EXPECT_LT(c.area->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8)
            << "the view does not start at the text's start";
    }

    // Edit4 still holds longText from the last case, which starts with "ABC", so typing "ab" after
    // Home yields "abABC".
    QTest::keyClick(form->Edit4, Qt::Key_End);
    QTest::keyClicks(form->Edit4, "xyz");
    EXPECT_EQ(form->Edit4->cursorPosition(), form->Edit4->text().size());
    QTest::keyClick(form->Edit4, Qt::Key_Home);
    QTest::keyClicks(form->Edit4, "ab");
    EXPECT_EQ(form->Edit4->cursorPosition(), 2);
    EXPECT_TRUE(form->Edit4->text().startsWith("abABC"));
}
