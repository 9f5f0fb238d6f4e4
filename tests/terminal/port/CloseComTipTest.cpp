// Close COM's tooltip on the real window: what is open, since when, and the
// bytes each way, written when the tooltip is asked for.
#include "terminal/port/PortSummary.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

// Each helper drives the real window through WindowFixture, with com1 as the device end of the
// port the window opens.
struct CloseComTip : WindowFixture {
    // The text as the toolkit would show it, hovering over the button.
    QString tip() {
        QWidget* b = form->Button11;
        // A synthetic ToolTip help event at (5, 5) makes the button write its tooltip now, since
        // the text is only built when asked for. hideText then removes the popup so it does not
        // carry into the next read.
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &e);
        QToolTip::hideText();
        return b->toolTip();
    }
    // value(i) on the split list returns an empty string past the last line, so the tests can
    // index lines without first checking that the port is open.
    QStringList tipLines() { return tip().split('\n'); }
    void fromDevice(const QByteArray& block) {
        com1.Send(block.constData(), size_t(block.size()));
        // Waiting until Edit5 shows the block as Latin-1 means the window has taken the bytes in
        // before the tip is read, so the received count already includes them.
        ASSERT_TRUE(WaitUntil([&] { return form->Edit5->text() == QString::fromLatin1(block); }));
    }
    void send(const QString& text) {
        form->Edit4->setText(text);
        click(form->Button12);
        // text.size() counts UTF-16 units, which equal bytes only for the ASCII text these tests
        // send.
        EXPECT_EQ(Receive(com1, size_t(text.size())).size(), size_t(text.size()));
    }
};

} // namespace

TEST_F(CloseComTip, NamesTheDeviceAndItsSettings) {
    // Each case gives combo-box indices and the expected summary. For example, rate 21, bits 4,
    // parity 0 and stop 0 read as "19200 8N1". Rate -1 clears the list choice so the typed "12345"
    // is the rate.
    const struct {
        int rate, bits, parity, stop;
        const char* typedRate;
        QString settings;
    } cases[] = {
        {21, 4, 0, 0, nullptr, "19200 8N1"}, {17, 3, 1, 2, nullptr, "9600 7E2"},
        {0, 1, 2, 1, nullptr, "75 5O1.5"},   {40, 2, 3, 0, nullptr, "1228800 6M1"},
        {-1, 4, 4, 0, "12345", "12345 8S1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.toStdString());
        form->ComboBox2->setCurrentIndex(c.rate);
        if (c.typedRate)
            type(form->ComboBox2, c.typedRate);
        form->ComboBox3->setCurrentIndex(c.bits);
        form->ComboBox4->setCurrentIndex(c.parity);
        form->ComboBox5->setCurrentIndex(c.stop);
        openDefault();
        EXPECT_EQ(tipLines().value(0), com1.path() + " · " + c.settings);
        click(form->Button11);
        EXPECT_EQ(tip(), "");
    }
}

TEST_F(CloseComTip, CountsSinceTheOpening) {
    EXPECT_EQ(tip(), ""); // at start "Close COM" is enabled, nothing is open
    // The tip shows whole seconds only, so the opening time can read up to a second earlier than
    // the exact moment; moving before back 1000 ms allows for that.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    openDefault();
    const QDateTime after = QDateTime::currentDateTime();
    // The second line varies, so it is taken from the tip itself here and checked by parsing
    // below.
    EXPECT_EQ(tipLines(), (QStringList{com1.path() + " · 19200 8N1", tipLines().value(1),
                                       "received 0 bytes, sent 0 bytes",
                                       "no modem lines"})); // a pseudo-terminal
    const QString since = tipLines().value(1);
    ASSERT_TRUE(since.startsWith("open since ")) << since.toStdString();
    const QDateTime opened =
        QDateTime::fromString(since.mid(QString("open since ").size()), "yyyy-MM-dd HH:mm:ss");
    EXPECT_GE(opened, before);
    EXPECT_LE(opened, after);

    send("AT");
    fromDevice("hello");
    fromDevice("x");
    send("Z");
    // Received 6 is "hello" plus "x"; sent 3 is "AT" plus "Z".
    EXPECT_EQ(tipLines().value(2), "received 6 bytes, sent 3 bytes");

    // Another setting reopens the port: its settings, and counts from there.
    pick(form->ComboBox4, 1, &TForm1::ComboBox4Change);
    EXPECT_EQ(tipLines().value(0), com1.path() + " · 19200 8E1");
    // The parity change reopened the port, so both counts start from zero again.
    EXPECT_EQ(tipLines().value(2), "received 0 bytes, sent 0 bytes");
    fromDevice("abc");
    EXPECT_EQ(tipLines().value(2), "received 3 bytes, sent 0 bytes");
    send(QString(1200, 'y'));
    // 1200 bytes are shown with a thousands separator, as "1,200".
    EXPECT_EQ(tipLines().value(2), "received 3 bytes, sent 1,200 bytes");

    click(form->Button11);
    EXPECT_EQ(tip(), "");
}

TEST_F(CloseComTip, SaysWhenItWaitsForALostDevice) {
    openDefault();
    // The path is captured before the master closes, because the waiting tip names the lost
    // device's path.
    const QString path = com1.path();
    com1.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return form->WaitingForDevice(); }));
    EXPECT_EQ(tip(), WaitingPortTip(path));
    click(form->Button11);
    EXPECT_EQ(tip(), "");
}
