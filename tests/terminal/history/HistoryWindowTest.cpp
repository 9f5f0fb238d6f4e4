// The receive history in the real window: opened from the Receive area's
// menu and with Ctrl+H, fed by the real component from the simulator and
// from a pseudo-terminal, read back through its accessible text.
#include "terminal/history/view/HistoryView.h"
#include "terminal/history/view/ReceiveHistoryWindow.h"
#include "tests/terminal/window/Features.h"
#include "tests/terminal/window/SimulatorProcess.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

constexpr int Patience = 15000;

QString Accessible(QWidget* view) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
    return a ? a->text(QAccessible::Value) : QString();
}

QString HexLine(int from, int count) {
    QStringList pairs;
    for (int i = 0; i < count; ++i)
        pairs << QStringLiteral("%1").arg((from + i) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char(' '));
}

struct HistoryWindow : WindowFixture {
    QTemporaryDir dir;
    ReceiveHistoryWindow* window = nullptr;
    HistoryView* view = nullptr;

    void useAsCom1(const QString& path) {
        qputenv("TARVESSA_PORTS", (path + ":" + com2.path()).toLocal8Bit());
    }
    void openHistory() {
        std::unique_ptr<QMenu> menu(form->CreateReceiveAreaMenu());
        auto* item = menu->findChild<QAction*>(QStringLiteral("ReceiveHistory"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("Receive history…"));
        item->trigger();
        window = HistoryOf(*form).Window();
        ASSERT_NE(window, nullptr);
        view = window->View();
        EXPECT_TRUE(window->isVisible());
    }
    HistoryBuffer& buffer() { return HistoryOf(*form).Buffer(); }
    size_t blocks() {
        size_t n = 0;
        for (uint64_t s = buffer().FirstSeq(); s < buffer().EndSeq(); ++s)
            n += buffer().At(s).kind == HistoryEntry::Kind::Block;
        return n;
    }
    // One block through the real component: sent, then waited for until all
    // of it is in the history.
    void receive(const std::string& bytes) {
        auto total = [&] { return buffer().Bytes() + buffer().DroppedBytes(); };
        const uint64_t before = total();
        com1.Send(bytes);
        ASSERT_TRUE(WaitUntil([&] { return total() >= before + bytes.size(); }, Patience));
        SpinFor(150); // the reader ends a block after 100 ms without a byte
    }
    void frame() { window->RefreshNow(); }
};

} // namespace

// The simulator's counter pattern, 16 bytes a burst: the history shows the
// opening and each block in hexadecimal with its header, follows the end,
// stays when scrolled up and says how much came since.
TEST_F(HistoryWindow, FollowsTheSimulatorsPatternAndStaysWhenScrolledUp) {
    const QString link = dir.path() + QStringLiteral("/ttySIM");
    Simulator sim(link, {QStringLiteral("pattern"), QStringLiteral("--kind"),
                         QStringLiteral("counter"), QStringLiteral("--burst"), QStringLiteral("16"),
                         QStringLiteral("--gap"), QStringLiteral("150")});
    useAsCom1(link);
    form->show();
    openDefault();
    openHistory();
    window->resize(1000, 300); // 40 pairs to a line: a block of two bursts fits one
    window->ShowHex();
    ASSERT_TRUE(WaitUntil([&] { return blocks() >= 3; }, Patience));
    // At the top: the opening, then each block as it came (a slow reader may
    // have split or joined bursts), the counter from 0 in order.
    view->ScrollLines(-100000);
    frame();
    const QString text = Accessible(view) + "\n";
    EXPECT_TRUE(text.startsWith(QStringLiteral("── "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" opened %1 · 19200 8N1 ──").arg(link)));
    int next = 0;
    for (uint64_t seq = buffer().FirstSeq() + 1; seq < buffer().FirstSeq() + 4; ++seq) {
        const HistoryEntry& block = buffer().At(seq);
        ASSERT_EQ(block.kind, HistoryEntry::Kind::Block);
        EXPECT_EQ(static_cast<unsigned char>(block.data[0]), next);
        EXPECT_TRUE(text.contains(QStringLiteral(" · %1 bytes\n").arg(block.size) +
                                  HexLine(next, int(block.size)) + "\n"))
            << text.toStdString();
        next += int(block.size);
    }
    view->ScrollToEnd();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Receive history"));

    // More than a screen: the last line is the newest block.
    ASSERT_TRUE(WaitUntil([&] { return blocks() >= 12; }, Patience));
    frame();
    EXPECT_TRUE(view->Following());
    const HistoryEntry& last = buffer().At(buffer().EndSeq() - 1);
    const int lastFirst = static_cast<unsigned char>(last.data[0]);
    EXPECT_TRUE(Accessible(view).endsWith(HexLine(lastFirst, int(last.size))))
        << Accessible(view).toStdString() << "\nlast block: " << last.size << " bytes from "
        << lastFirst;

    view->ScrollLines(-4);
    EXPECT_FALSE(view->Following());
    const QString stayed = Accessible(view);
    const size_t had = blocks();
    ASSERT_TRUE(WaitUntil([&] { return blocks() >= had + 2; }, Patience));
    frame();
    EXPECT_EQ(Accessible(view), stayed) << "new blocks do not move a view scrolled up";
    EXPECT_GE(view->NewBytes(), 32u);
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("new bytes below")));

    view->ScrollToEnd();
    EXPECT_TRUE(view->Following());
    EXPECT_EQ(view->NewBytes(), 0u);
}

// Ctrl+H in the main window opens the same window.
TEST_F(HistoryWindow, CtrlHOpensIt) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_NE(HistoryOf(*form).Window(), nullptr);
    EXPECT_TRUE(HistoryOf(*form).Window()->isVisible());
    EXPECT_EQ(HistoryOf(*form).Window()->windowTitle(), QStringLiteral("Receive history"));
}

// Blocks from a pseudo-terminal: text with control pictures, a search hit
// over a block boundary, copy and save of the selection and of the whole,
// and a reopening marked with its settings.
TEST_F(HistoryWindow, FindsOverBlocksCopiesAndSaves) {
    openDefault();
    receive("say hel");
    receive("lo world\r\n");
    openHistory();
    frame();
    QStringList lines = Accessible(view).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << Accessible(view).toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" opened %1 · 19200 8N1 ──").arg(com1.path())));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" · 7 bytes")));
    EXPECT_EQ(lines[2], QStringLiteral("say hel"));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" · 10 bytes")));
    EXPECT_EQ(lines[4], QStringLiteral("lo world␍␊"));
    EXPECT_EQ(window->StatusText(), QStringLiteral("17 bytes in 2 blocks"));

    window->FindField()->setText(QStringLiteral("HELLO"));
    window->FindNext();
    ASSERT_TRUE(view->HasSelection());
    // The hit's bytes only: the header between its blocks is not marked.
    EXPECT_EQ(view->SelectedText(), "hel\nlo");
    const QImage shot = view->viewport()->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Highlight);
    const int lineHeight = view->fontMetrics().lineSpacing();
    auto marked = [&](int row) {
        int n = 0;
        for (int y = row * lineHeight; y < (row + 1) * lineHeight && y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixelColor(x, y) == highlight;
        return n;
    };
    EXPECT_GT(marked(2), 0);
    EXPECT_EQ(marked(3), 0);
    EXPECT_GT(marked(4), 0);

    QString reason;
    const QString raw = dir.path() + QStringLiteral("/sel.bin");
    ASSERT_TRUE(window->Save(raw, CaptureFormat::Raw, HistoryScope::Selection, reason))
        << reason.toStdString();
    QFile rawFile(raw);
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(rawFile.readAll(), QByteArray("hello"));

    const QString log = dir.path() + QStringLiteral("/all.log");
    ASSERT_TRUE(window->Save(log, CaptureFormat::Log, HistoryScope::All, reason))
        << reason.toStdString();
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QStringList logLines = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(logLines.size(), 3);
    EXPECT_TRUE(logLines[0].endsWith(QStringLiteral("\t7\t73 61 79 20 68 65 6C\tsay hel")));
    EXPECT_TRUE(
        logLines[1].endsWith(QStringLiteral("\t10\t6C 6F 20 77 6F 72 6C 64 0D 0A\tlo world␍␊")));
    EXPECT_FALSE(window->Save(dir.path() + QStringLiteral("/no/such/dir.bin"), CaptureFormat::Raw,
                              HistoryScope::All, reason));
    EXPECT_FALSE(reason.isEmpty());

    // A change of rate reopens the port: a second mark with the new rate.
    pick(form->ComboBox2, form->ComboBox2->findText(QStringLiteral("9600")),
         &TForm1::ComboBox2Change);
    receive("again");
    frame();
    EXPECT_TRUE(
        Accessible(view).contains(QStringLiteral(" opened %1 · 9600 8N1 ──").arg(com1.path())));
    EXPECT_TRUE(Accessible(view).endsWith(QStringLiteral("\nagain")));

    window->Clear();
    EXPECT_TRUE(buffer().Empty());
    EXPECT_EQ(Accessible(view), QString());
}

// A cap smaller than what came: the oldest blocks go and the window says so.
TEST_F(HistoryWindow, SaysWhatTheCapDropped) {
    openDefault();
    openHistory();
    buffer().SetCap(3 * (2048 + HistoryBuffer::kEntryCost));
    for (int i = 0; i < 4; ++i)
        receive(std::string(2000, char('a' + i)));
    frame();
    EXPECT_GE(buffer().DroppedBlocks(), 1u);
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("dropped to keep the cap")))
        << window->StatusText().toStdString();
    const QString lastLine = Accessible(view).split(QLatin1Char('\n')).last();
    EXPECT_FALSE(lastLine.isEmpty());
    EXPECT_EQ(lastLine, QString(lastLine.size(), QLatin1Char('d')));
}

// The cap box as typed into (or pasted into) and left with Return: a cap out
// of range, or no number, is refused with the range named, the text stays as
// typed and the cap in force stays; never a cap cut digit by digit.
TEST_F(HistoryWindow, TheCapBoxTakesACapInRangeAndRefusesTheRestNamingIt) {
    openHistory();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QLineEdit* box = window->CapField();
    EXPECT_EQ(box->text(), "64");
    const struct {
        const char* typed;
        bool paste;
        int takenMiB; // 0: refused
        const char* refusal;
    } cases[] = {
        {"-5", false, 0, "-5 MiB is out of range: 1 to 4096 MiB"},
        {"99999", false, 0, "99999 MiB is out of range: 1 to 4096 MiB"},
        {"4097", false, 0, "4097 MiB is out of range: 1 to 4096 MiB"},
        {"4097", true, 0, "4097 MiB is out of range: 1 to 4096 MiB"},
        {"0", false, 0, "0 MiB is out of range: 1 to 4096 MiB"},
        {"", false, 0, "Enter a number from 1 to 4096 MiB"},
        {"abc", false, 0, "“abc” is not a whole number; enter one from 1 to 4096 MiB"},
        {"4096", false, 4096, nullptr},
        {"1", false, 1, nullptr},
        {"128", true, 128, nullptr},
        {"64", false, 64, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.paste ? " pasted" : " typed"));
        window->SetCapMiB(64);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        if (c.paste) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.typed));
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(box, QString::fromUtf8(c.typed));
        }
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.typed)); // as typed, taken or not
        if (c.takenMiB) {
            EXPECT_EQ(buffer().Cap(), size_t(c.takenMiB) << 20);
            EXPECT_FALSE(window->StatusText().contains("Cap"))
                << window->StatusText().toStdString();
        } else {
            EXPECT_EQ(buffer().Cap(), size_t(64) << 20);
            EXPECT_TRUE(window->StatusText().endsWith(
                QStringLiteral("Cap: %1; it stays 64 MiB").arg(QString::fromUtf8(c.refusal))))
                << window->StatusText().toStdString();
            EXPECT_EQ(box->selectedText(), box->text()); // to be typed over
        }
    }

    // Typed and then left for another field: the same rule; a refused text
    // gives way to the cap in force, and the word stays.
    const auto typeAndLeave = [&](const char* typed) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        QTest::mouseClick(window->FindField(), Qt::LeftButton);
        ASSERT_FALSE(box->hasFocus());
    };
    typeAndLeave("32");
    EXPECT_EQ(buffer().Cap(), size_t(32) << 20);
    EXPECT_EQ(box->text(), "32");
    typeAndLeave("4097");
    EXPECT_EQ(box->text(), "32");
    EXPECT_EQ(buffer().Cap(), size_t(32) << 20);
    EXPECT_TRUE(window->StatusText().endsWith(
        "Cap: 4097 MiB is out of range: 1 to 4096 MiB; it stays 32 MiB"))
        << window->StatusText().toStdString();
}

// A drag over the shown text selects by character; Ctrl+C copies it.
TEST_F(HistoryWindow, DragSelectsWhatIsShown) {
    openDefault();
    receive("say \xD6\xD0\xCE\xC4!"); // say 中文!
    openHistory();
    frame();
    QWidget* port = view->viewport();
    const QFontMetrics fm = view->fontMetrics();
    const int y = 2 * fm.lineSpacing() + fm.lineSpacing() / 2; // the mark, the header, the text
    const int x0 = 4 + fm.horizontalAdvance(QStringLiteral("sa"));
    const int x1 = 4 + fm.horizontalAdvance(QStringLiteral("say 中"));
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF at(x, y);
        QMouseEvent event(type, at, port->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    };
    send(QEvent::MouseButtonPress, x0, Qt::LeftButton);
    send(QEvent::MouseMove, x1, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x1, Qt::NoButton);
    EXPECT_EQ(view->SelectedText(), QStringLiteral("y 中"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("y 中"));
    window->ShowHex(); // the same bytes, shown as pairs
    EXPECT_EQ(view->SelectedText(), QStringLiteral("79 20 D6 D0"));
}

// Copying more than the clipboard should hold is refused, and the status line
// says what to do instead; a selection within the limit is copied.
TEST_F(HistoryWindow, ACopyOverTheLimitIsRefusedAndSaysSo) {
    openDefault();
    openHistory();
    const std::string block(1 << 20, 'q');
    for (uint64_t i = 0; i <= HistoryView::kCopyLimit >> 20; ++i)
        buffer().Append(block.data(), block.size(), 0);
    frame();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->SelectAll();
    ASSERT_GT(view->SelectedBytes(), HistoryView::kCopyLimit);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ctrl+C" : "Copy");
        if (byKey)
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        else
            window->Copy();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        EXPECT_TRUE(window->StatusText().contains(QStringLiteral("too many to copy")))
            << window->StatusText().toStdString();
    }
    const uint64_t last = buffer().EndSeq() - 1;
    view->Select({last, 1}, {last, 6}); // from byte 0 the header would come along
    EXPECT_FALSE(window->StatusText().contains(QStringLiteral("too many to copy")));
    window->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("qqqqq"));
}
