// Sending beyond "Send Data", in the real window on pseudo-terminals: keys,
// history, line endings, checks, the Send area's menu, periodic sends and
// their stop conditions, and a file send beside received blocks.
#include "common/Beep.h"
#include "terminal/send/view/SendTools.h"
#include "terminal/widgets/NumberDialog.h"
#include "tests/terminal/send/FifoWatchdog.h"
#include "tests/terminal/window/Features.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryFile>
#include <algorithm>
#include <functional>
#include <thread>

using namespace tarvessa;
using namespace tarvessa::test;
using namespace std::chrono_literals;

namespace {

struct Sending : WindowFixture {
    SendTools& sending() { return SendingOf(*form); }

    void choose(QActionGroup* group, const QString& caption) {
        for (QAction* a : group->actions())
            if (a->text() == caption)
                return a->trigger();
        ADD_FAILURE() << "no item " << caption.toStdString();
    }
    void setMode(bool hex) {
        if ((form->Button6->text() == "COM-16") != hex)
            click(form->Button6);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->Edit4, Qt::Key(k), modifiers);
    }
    // What arrives at COM1 within a short while, when nothing more is expected.
    std::vector<uint8_t> settle(int ms = 150) {
        SpinFor(ms);
        std::vector<uint8_t> got;
        com1.Drain(got);
        return got;
    }
    // Bytes handed over before a stop may still be on their way; after them
    // the line falls quiet for good. False when it never does.
    bool fallsQuiet() {
        for (int i = 0; i < 20; ++i)
            if (settle().empty())
                return true;
        return false;
    }
    // At least n bytes arrive, each of them the one repeated.
    bool repeats(size_t n, char byte) {
        const std::vector<uint8_t> got = Receive(com1, n);
        return got.size() >= n &&
               std::all_of(got.begin(), got.end(), [&](uint8_t b) { return b == uint8_t(byte); });
    }
    void expectRepeatStopped() {
        EXPECT_FALSE(sending().Repeating());
        EXPECT_FALSE(sending().SendEveryItem()->isChecked());
        EXPECT_EQ(sending().SendEveryItem()->text(), "Send every…");
    }
};

struct TempFile {
    QTemporaryFile file;
    explicit TempFile(const QByteArray& bytes) {
        EXPECT_TRUE(file.open());
        file.write(bytes);
        file.close();
    }
    QString path() const { return file.fileName(); }
};

QByteArray Counting(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 31 + i / 256);
    return b;
}

} // namespace

// ---- keys and history --------------------------------------------------------------

TEST_F(Sending, CtrlReturnIsSendDataAndPlainReturnStaysSum) {
    form->Edit4->setText("AT");
    key(Qt::Key_Return, Qt::ControlModifier); // refused like the button
    EXPECT_EQ(noticeText(), "串口还没打开！");

    openDefault();
    const int beeps = BeepCount();
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Receive(com1, 2), Bytes("AT"));
    EXPECT_EQ(form->Edit3->text(), "Send Data By COM-10");
    EXPECT_EQ(BeepCount(), beeps + 1); // the button's beep
    key(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Receive(com1, 2), Bytes("AT"));

    form->Edit1->setText("5");
    key(Qt::Key_Return);
    EXPECT_EQ(form->RunningSum, 5.0);
    EXPECT_TRUE(settle().empty());
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(Sending, UpAndDownRecallTheTextsSent) {
    form->Edit4->setText("not sent");
    click(form->Button12); // refused: the port is closed
    openDefault();
    for (const char* text : {"A", "B", "B", "C"}) {
        form->Edit4->setText(text);
        click(form->Button12);
    }
    form->Edit4->setText("typing");
    const char* walk[][2] = {{"up", "C"},   {"up", "B"},   {"up", "A"},       {"up", "A"},
                             {"down", "B"}, {"down", "C"}, {"down", "typing"}};
    for (const auto& [direction, shown] : walk) {
        SCOPED_TRACE(std::string(direction) + " " + shown);
        key(QString(direction) == "up" ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(form->Edit4->text(), shown);
        EXPECT_EQ(form->Edit4->cursorPosition(), form->Edit4->text().size());
    }
    // Ctrl+Return of a recalled text sends it and adds it again.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Return, Qt::ControlModifier);
    key(Qt::Key_Up);
    EXPECT_EQ(form->Edit4->text(), "B");
    EXPECT_EQ(sending().History().Size(), 4u);
}

// ---- line endings and checks ----------------------------------------------------------

TEST_F(Sending, LineEndingsGoWithTextSendsOnly) {
    openDefault();
    const struct {
        const char* ending;
        bool hex;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"None", false, "AT", "AT"},
        {"CR", false, "AT", "AT\r"},
        {"LF", false, "AT", "AT\n"},
        {"CR LF", false, "AT", "AT\r\n"},
        {"CR LF", false, "", "\r\n"}, // an empty line still ends
        {"None", false, "", ""},
        {"CR LF", true, "4154", "AT"}, // hexadecimal sends: the bytes as written
        {"CR", true, "41540D", "AT\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ending) + " " + c.text.toStdString());
        choose(sending().Endings(), c.ending);
        setMode(c.hex);
        form->Edit4->setText(c.text);
        click(form->Button12);
        EXPECT_EQ(form->Edit3->text(), c.hex ? "Send Data By COM-16" : "Send Data By COM-10");
        EXPECT_EQ(c.bytes.isEmpty() ? settle() : Receive(com1, size_t(c.bytes.size())),
                  Bytes(c.bytes));
    }
    // Send_Sum sums the area as written.
    choose(sending().Endings(), "CR LF");
    form->Edit4->setText("0102FF");
    click(form->Button13);
    EXPECT_EQ(form->Edit1->text(), "DEC=258");
    EXPECT_EQ(form->Edit2->text(), "HEX=102");
}

TEST_F(Sending, ChecksGoWithHexadecimalSendsAndAreNamed) {
    openDefault();
    const struct {
        const char* check;
        bool hex;
        QString text;
        QByteArray bytes;
        QString status;
    } cases[] = {
        {"None", true, "313233343536373839", "123456789", "Send Data By COM-16"},
        {"8-bit sum", true, "313233343536373839", "123456789\xDD", "Send Data By COM-16 + SUM8 DD"},
        {"XOR", true, "313233343536373839", "123456789\x31", "Send Data By COM-16 + XOR 31"},
        {"CRC-16/MODBUS", true, "313233343536373839", "123456789\x37\x4B",
         "Send Data By COM-16 + CRC-16/MODBUS 4B37"},
        {"CRC-32", true, "313233343536373839", "123456789\x26\x39\xF4\xCB",
         "Send Data By COM-16 + CRC-32 CBF43926"},
        {"CRC-16/MODBUS", true, "01030000000a", QByteArray::fromHex("01030000000AC5CD"),
         "Send Data By COM-16 + CRC-16/MODBUS CDC5"},
        {"CRC-32", false, "AT", "AT", "Send Data By COM-10"}, // text sends: none
        {"CRC-32", true, "", "", "Send Data By COM-16"},      // no frame, no check
        {"CRC-32", true, "4", "", "Send Data By COM-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.check) + " " + c.text.toStdString());
        choose(sending().Checks(), c.check);
        setMode(c.hex);
        form->Edit4->setText(c.text);
        click(form->Button12);
        EXPECT_EQ(form->Edit3->text(), c.status);
        EXPECT_EQ(c.bytes.isEmpty() ? settle() : Receive(com1, size_t(c.bytes.size())),
                  Bytes(c.bytes));
    }
    // A bad digit: the usual error, nothing sent, the plain status.
    form->Edit4->setText("01GG");
    click(form->Button12);
    ASSERT_EQ(ReportedErrors().size(), 1u);
    EXPECT_EQ(ReportedErrors()[0].text, "'G' is not a valid integer value.");
    EXPECT_EQ(form->Edit3->text(), "Send Data By COM-16");
    EXPECT_TRUE(settle().empty());
}

// ---- the menu --------------------------------------------------------------------------

TEST_F(Sending, TheMenuKeepsTheStandardItemsAndAddsOurs) {
    std::unique_ptr<QMenu> standard(form->Edit4->createStandardContextMenu());
    std::unique_ptr<QMenu> menu(sending().BuildMenu());
    QStringList expected;
    for (QAction* a : standard->actions())
        expected << a->text();
    expected << ""
             << "Line ending"
             << "Append check"
             << ""
             << "Send every…"
             << "Send file…";
    QStringList shown;
    for (QAction* a : menu->actions())
        shown << a->text();
    EXPECT_EQ(shown, expected);
    EXPECT_GE(standard->actions().size(), 8); // undo, cut, copy, paste, select all...

    const auto items = [](QActionGroup* g) {
        QStringList texts;
        for (QAction* a : g->actions())
            texts << a->text() + (a->isChecked() ? "*" : "");
        return texts;
    };
    EXPECT_EQ(items(sending().Endings()), QStringList({"None*", "CR", "LF", "CR LF"}));
    EXPECT_EQ(items(sending().Checks()),
              QStringList({"None*", "8-bit sum", "XOR", "CRC-16/MODBUS", "CRC-32"}));
    EXPECT_TRUE(sending().SendEveryItem()->isCheckable());
    EXPECT_FALSE(sending().SendEveryItem()->isChecked());

    // A right click in the Send area opens it.
    const QPoint at(20, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, form->Edit4->mapToGlobal(at));
    QApplication::sendEvent(form->Edit4, &event);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->actions().contains(sending().SendFileItem()));
    popup->close();
}

// The menu is made once and kept: at every opening a screen reader reads all
// its items, ours too (a menu made afresh each time left "Send every…" and
// "Send file…" unreadable from the second opening on).
TEST_F(Sending, TheMenuStaysReadableAtEveryOpening) {
    QMenu* first = nullptr;
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        const QPoint at(20, 10);
        QContextMenuEvent event(opening == 2 ? QContextMenuEvent::Keyboard
                                             : QContextMenuEvent::Mouse,
                                at, form->Edit4->mapToGlobal(at));
        QApplication::sendEvent(form->Edit4, &event);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        if (!first)
            first = popup;
        EXPECT_EQ(popup, first);
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(popup);
        ASSERT_NE(menu, nullptr);
        QStringList names;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            if (item && item->isValid() && item->role() != QAccessible::Separator)
                names << item->text(QAccessible::Name);
        }
        EXPECT_TRUE(names.contains("Send every…")) << names.join(", ").toStdString();
        EXPECT_TRUE(names.contains("Send file…")) << names.join(", ").toStdString();
        popup->close();
        SpinFor(10);
    }
}

// ---- again and again -------------------------------------------------------------------

TEST_F(Sending, SendEveryAsksForTheIntervalAndRepeats) {
    openDefault();
    form->Edit4->setText("P");
    // The dialog offers 10 ms to a day; Cancel starts nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<NumberDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QStringList labels;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains("Interval in milliseconds (10 to 86400000 ms):"))
            << labels.join('|').toStdString();
        EXPECT_EQ(dialog->Field()->text(), "1000");
        dialog->reject();
    });
    sending().SendEveryItem()->trigger();
    expectRepeatStopped();

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<NumberDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Field()->setText("20");
        dialog->accept();
    });
    sending().SendEveryItem()->trigger();
    EXPECT_TRUE(sending().Repeating());
    EXPECT_TRUE(sending().SendEveryItem()->isChecked());
    EXPECT_EQ(sending().SendEveryItem()->text(), "Send every 20 ms");
    EXPECT_TRUE(repeats(5, 'P'));
    EXPECT_EQ(form->Edit3->text(), "Send Data By COM-10");

    const int beeps = BeepCount();
    sending().SendEveryItem()->trigger(); // unticked
    expectRepeatStopped();
    EXPECT_TRUE(fallsQuiet());
    EXPECT_EQ(BeepCount(), beeps); // the ticks give no beep
}

// Each text typed (or pasted) into "Send every…" and sent with Return or OK:
// a number out of range, or no number, keeps the dialog open with the text
// as typed and a word that names the range, and starts nothing; never an
// interval cut digit by digit, nor the last one put back.
TEST_F(Sending, SendEveryRefusesAnIntervalOutOfRangeNamingTheRange) {
    openDefault();
    form->Edit4->setText("R");
    enum How { Return, Paste, Ok };
    const struct {
        const char* typed;
        How how;
        int startedMs; // 0: refused
        const char* refusal;
    } cases[] = {
        {"90000000", Return, 0, "90000000 ms is out of range: 10 to 86400000 ms"},
        {"90000000", Paste, 0, "90000000 ms is out of range: 10 to 86400000 ms"},
        {"5", Return, 0, "5 ms is out of range: 10 to 86400000 ms"},
        {"5", Ok, 0, "5 ms is out of range: 10 to 86400000 ms"},
        {"-5", Return, 0, "-5 ms is out of range: 10 to 86400000 ms"},
        {"0", Return, 0, "0 ms is out of range: 10 to 86400000 ms"},
        {"", Return, 0, "Enter a number from 10 to 86400000 ms"},
        {"abc", Return, 0, "“abc” is not a whole number; enter one from 10 to 86400000 ms"},
        {"99999", Return, 99999, nullptr},
        {"4097", Ok, 4097, nullptr},
        {"86400000", Paste, 86'400'000, nullptr},
        {"10", Return, 10, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.how));
        const QString typed = QString::fromUtf8(c.typed);
        struct {
            bool stillOpen = false;
            QString text, refusal;
        } seen;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<NumberDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QLineEdit* field = dialog->Field();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            if (c.how == Paste) {
                QApplication::clipboard()->setText(typed);
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(field, typed);
            }
            if (c.how == Ok)
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            else
                QTest::keyClick(field, Qt::Key_Return);
            seen.stillOpen = dialog->isVisible();
            seen.text = field->text();
            seen.refusal = dialog->Refusal()->isVisible() ? dialog->Refusal()->text() : QString();
            if (seen.stillOpen) {
                EXPECT_FALSE(sending().Repeating());
                EXPECT_EQ(field->selectedText(), typed); // to be typed over
                dialog->reject();
            }
        });
        sending().SendEveryItem()->trigger();
        EXPECT_EQ(seen.text, typed);
        if (c.startedMs) {
            EXPECT_FALSE(seen.stillOpen);
            EXPECT_EQ(seen.refusal, QString());
            EXPECT_TRUE(sending().Repeating());
            EXPECT_EQ(sending().Schedule().Every(), std::chrono::milliseconds(c.startedMs));
            EXPECT_EQ(sending().SendEveryItem()->text(),
                      QStringLiteral("Send every %1 ms").arg(c.startedMs));
            sending().SendEveryItem()->trigger(); // unticked
            EXPECT_TRUE(fallsQuiet());
        } else {
            EXPECT_TRUE(seen.stillOpen);
            EXPECT_EQ(seen.refusal, QString::fromUtf8(c.refusal));
            expectRepeatStopped();
            EXPECT_TRUE(settle().empty());
        }
    }
}

TEST_F(Sending, TheRepetitionStopsOnCloseHangUpAndExit) {
    const struct {
        const char* what;
        std::function<void(Sending&)> act;
    } cases[] = {
        {"Close COM", [](Sending& t) { t.click(t.form->Button11); }},
        {"Exit", [](Sending& t) { t.click(t.form->Button9); }},
        {"the close box", [](Sending& t) { t.form->close(); }},
        {"hang-up", // the last: COM1 is gone for good
         [](Sending& t) {
             t.com1.CloseMaster();
             EXPECT_TRUE(WaitUntil([&] { return !t.form->PortOpened; }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!form->PortOpened)
            openDefault();
        form->Edit4->setText("Q");
        ASSERT_TRUE(sending().StartRepeat(30ms));
        c.act(*this);
        expectRepeatStopped();
        if (std::string(c.what) == "hang-up")
            break;
        EXPECT_TRUE(fallsQuiet());
    }
}

// A tick refused as "Send Data" would be: stopped, and said once.
TEST_F(Sending, ARefusedTickStopsTheRepetition) {
    ASSERT_FALSE(sending().StartRepeat(20ms)); // the port is closed
    EXPECT_EQ(noticeText(), "串口还没打开！");
    expectRepeatStopped();

    openDefault();
    setMode(true);
    form->Edit4->setText("GG");
    EXPECT_FALSE(sending().StartRepeat(20ms));
    EXPECT_EQ(ReportedErrors().size(), 1u);
    expectRepeatStopped();

    form->Edit4->setText("41");
    ASSERT_TRUE(sending().StartRepeat(20ms));
    EXPECT_TRUE(repeats(2, 'A'));
    form->Edit4->setText("4G"); // edited while it runs
    EXPECT_TRUE(WaitUntil([&] { return !sending().Repeating(); }));
    SpinFor(100);
    ASSERT_EQ(ReportedErrors().size(), 2u);
    EXPECT_EQ(ReportedErrors()[1].text, "'G' is not a valid integer value.");
    expectRepeatStopped();
}

// A line slower than the repetition: ticks are passed over while the last
// one waits, so the queue does not grow; all that was handed over arrives.
TEST_F(Sending, TicksWaitForALineThatCannotKeepUp) {
    openDefault();
    auto now = SendSchedule::TimePoint(100h);
    sending().SetClock([&] { return now; });
    const QString text = QString(2000, QLatin1Char('x'));
    form->Edit4->setText(text);
    ASSERT_TRUE(sending().StartRepeat(10ms));
    // Nobody reads COM1: its buffer fills within a few ticks.
    for (int i = 0; i < 100; ++i) {
        now += 10ms;
        sending().Tick();
        SpinFor(3);
    }
    const uint64_t taken = sending().Schedule().Taken();
    const uint64_t skipped = sending().BusySkipped();
    EXPECT_GE(taken, 100u);
    EXPECT_GE(skipped, 50u);
    const uint64_t sends = taken - skipped;
    std::vector<uint8_t> got;
    WaitUntil([&] {
        com1.Drain(got);
        return got.size() >= sends * 2000;
    });
    EXPECT_EQ(got.size(), sends * 2000);
    // The line took it all: the next tick sends again.
    SpinFor(50);
    now += 10ms;
    sending().Tick();
    EXPECT_EQ(sending().BusySkipped(), skipped);
    EXPECT_EQ(Receive(com1, 2000).size(), 2000u);
    sending().StopRepeat();
}

// The line-empty event can come late on a busy machine, behind other events,
// when the writer has long handed the bytes on. A tick then is not passed
// over: here the event is posted and never delivered (no event loop runs).
TEST_F(Sending, ATickIsSentOnceTheBytesLeftEvenBeforeTheEmptyEventComes) {
    openDefault();
    auto now = SendSchedule::TimePoint(100h);
    sending().SetClock([&] { return now; });
    form->Edit4->setText("Z");
    const auto writerTookIt = [&] {
        for (int i = 0; i < 5000; ++i) {
            if (form->Comm1->QueuedBytes() == 0)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    };
    ASSERT_TRUE(sending().StartRepeat(10ms)); // tick 0
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(writerTookIt());
        now += 10ms;
        sending().Tick();
        EXPECT_EQ(sending().BusySkipped(), 0u);
    }
    EXPECT_EQ(Receive(com1, 4), Bytes("ZZZZ"));
    sending().StopRepeat();
}

// ---- a file ----------------------------------------------------------------------------

TEST_F(Sending, AFileGoesOutWhileBlocksKeepComing) {
    const QByteArray content = Counting(200 * 1024);
    TempFile file(content);
    ASSERT_FALSE(sending().StartFile(file.path())); // the port is closed
    EXPECT_EQ(noticeText(), "串口还没打开！");

    openDefault();
    ASSERT_TRUE(sending().StartFile(file.path()));
    ASSERT_TRUE(sending().ProgressDialog());
    EXPECT_TRUE(sending().ProgressDialog()->isVisible());
    EXPECT_FALSE(sending().ProgressDialog()->isModal());
    EXPECT_FALSE(sending().SendFileItem()->isEnabled()); // one file at a time
    // The line is full and the window still shows what arrives.
    std::vector<uint8_t> got;
    WaitUntil([&] { return sending().File()->Sent() > 0; });
    com1.Send("hello");
    EXPECT_TRUE(WaitUntil([&] { return form->Edit5->text() == "hello"; }));
    EXPECT_TRUE(sending().File()->Running());
    EXPECT_TRUE(sending().ProgressDialog()->labelText().contains("of 204,800 bytes"));

    got = Receive(com1, size_t(content.size()), 30000);
    EXPECT_EQ(got, Bytes(content));
    EXPECT_TRUE(WaitUntil([&] { return !sending().File()->Running(); }));
    EXPECT_TRUE(WaitUntil([&] { return !sending().ProgressDialog(); }));
    EXPECT_TRUE(sending().SendFileItem()->isEnabled());
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(Sending, AFileStopsOnCancelCloseComAndAChangedBox) {
    const QByteArray content = Counting(1024 * 1024);
    TempFile file(content);
    const struct {
        const char* what;
        std::function<void(Sending&)> act;
        const char* notice; // the last notice shown, after the act ("" none)
    } cases[] = {
        {"Cancel",
         [](Sending& t) { t.sending().ProgressDialog()->findChild<QPushButton*>()->click(); }, ""},
        {"the dialog's close box", [](Sending& t) { t.sending().ProgressDialog()->close(); }, ""},
        {"Close COM", [](Sending& t) { t.click(t.form->Button11); }, "串口关闭成功！"},
        {"another rate",
         [](Sending& t) { t.pick(t.form->ComboBox2, 17, &TForm1::ComboBox2Change); },
         "文件没有发完：串口已重新打开（已发送 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!form->PortOpened)
            openDefault();
        ASSERT_TRUE(sending().StartFile(file.path()));
        // Nobody reads COM1: the file stalls once its buffer is full.
        ASSERT_TRUE(WaitUntil([&] { return sending().File()->Sent() > 8192; }));
        // The dialog shows where it stands, also when the line stands still.
        EXPECT_TRUE(WaitUntil([&] {
            return sending().ProgressDialog()->labelText().contains(
                QLocale(QLocale::English).toString(qlonglong(sending().File()->Sent())) +
                " of 1,048,576 bytes");
        })) << sending().ProgressDialog()->labelText().toStdString();
        c.act(*this);
        EXPECT_TRUE(WaitUntil([&] { return !sending().File()->Running(); }));
        EXPECT_TRUE(WaitUntil([&] { return !sending().ProgressDialog(); }));
        EXPECT_TRUE(sending().SendFileItem()->isEnabled());
        if (*c.notice)
            EXPECT_TRUE(noticeText().startsWith(c.notice)) << noticeText().toStdString();
        else
            EXPECT_TRUE(noticeText().isEmpty()) << noticeText().toStdString();
        clearNotice();
        std::vector<uint8_t> got;
        com1.Drain(got);
        settle();
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(Sending, AFileThatCannotBeReadIsSaidSo) {
    openDefault();
    EXPECT_FALSE(sending().StartFile("/nonexistent/file.bin"));
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_TRUE(noticeText().startsWith("无法打开文件：/nonexistent/file.bin（"))
        << noticeText().toStdString();
    EXPECT_FALSE(sending().File()->Running());
    EXPECT_TRUE(sending().SendFileItem()->isEnabled());
}

// What the menu's "Send file…" does once the dialog has given a path: a pipe
// nobody writes to is refused at once, and the window goes on answering.
TEST_F(Sending, APipeIsRefusedWithoutWaitingForAWriter) {
    Fifo fifo;
    ASSERT_TRUE(fifo.ok());
    openDefault();
    {
        FifoWatchdog watchdog(fifo.path());
        EXPECT_FALSE(sending().StartFile(fifo.path()));
        EXPECT_FALSE(watchdog.Done()) << "the window waited for a writer";
    }
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_EQ(
        noticeText(),
        QStringLiteral("无法打开文件：%1（a named pipe, not a regular file）").arg(fifo.path()));
    EXPECT_FALSE(sending().File()->Running());
    EXPECT_FALSE(sending().ProgressDialog());
    EXPECT_TRUE(sending().SendFileItem()->isEnabled());
    form->Edit4->setText("AT");
    click(form->Button12);
    EXPECT_EQ(Receive(com1, 2), Bytes("AT"));
    EXPECT_TRUE(ReportedErrors().empty());
}

// A file cut short while it goes, and a device lost under it: both end with
// a notice that says how much went of how much.
TEST_F(Sending, AFileCutShortSaysHowMuchWent) {
    const QByteArray content = Counting(1024 * 1024);
    TempFile file(content);
    openDefault();
    ASSERT_TRUE(sending().StartFile(file.path()));
    // Nobody reads COM1 yet: the file stalls far before 64 KiB.
    ASSERT_TRUE(WaitUntil([&] { return sending().File()->HandedOver() > 8192; }));
    ASSERT_TRUE(QFile::resize(file.path(), 65536));
    EXPECT_EQ(Receive(com1, 65536, 30000), Bytes(content.left(65536)));
    EXPECT_TRUE(WaitUntil([&] { return !sending().File()->Running(); }));
    EXPECT_TRUE(WaitUntil([&] { return !sending().ProgressDialog(); }));
    EXPECT_EQ(noticeTitle(), "注意！");
    EXPECT_EQ(noticeText(),
              QStringLiteral("文件没有发完：%1 在发送中变短了（已发送 65,536 / 1,048,576 字节）")
                  .arg(file.path()));
    EXPECT_TRUE(fallsQuiet());
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(Sending, ALostDeviceSaysHowMuchOfTheFileWent) {
    TempFile file(Counting(1024 * 1024));
    openDefault();
    ASSERT_TRUE(sending().StartFile(file.path()));
    ASSERT_TRUE(WaitUntil([&] { return sending().File()->Sent() > 8192; }));
    com1.CloseMaster();
    EXPECT_TRUE(WaitUntil([&] { return !sending().File()->Running(); }));
    EXPECT_TRUE(WaitUntil([&] { return !sending().ProgressDialog(); }));
    EXPECT_FALSE(form->PortOpened);
    const QString sent = QLocale(QLocale::English).toString(qlonglong(sending().File()->Sent()));
    EXPECT_EQ(noticeTitle(), "注意！");
    EXPECT_TRUE(noticeText().startsWith("设备已断开：")) << noticeText().toStdString();
    EXPECT_TRUE(noticeText().endsWith(
        QStringLiteral("\n文件没有发完：已发送 %1 / 1,048,576 字节").arg(sent)))
        << noticeText().toStdString();
    EXPECT_TRUE(sending().SendFileItem()->isEnabled());
    EXPECT_TRUE(ReportedErrors().empty());
}
