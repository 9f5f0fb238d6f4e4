// The port row as a user drives it: clicks, key presses, an input method for
// the Chinese texts, focus moving on. A text typed into a box is a typed text
// (no list item selected) even when it equals an item in any letter case;
// only a pick from the list selects. A live change comes with every edit of
// the text and with nothing else.
#include "serial/PortNames.h"
#include "serial/PosixDevice.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <functional>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

const char* const IllegalRate = "非法波特率！波特率将初始化为19200！";

// Types as a user does: ASCII by key presses, other characters as an input
// method commits them (one character at a time, as a pinyin input does).
void typeText(QWidget* field, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(field, ch.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QCoreApplication::sendEvent(field, &commit);
        }
    }
}

} // namespace

struct TypedBoxes : WindowFixture {
    int opens = 0;           // OpenPort calls that reached the device
    uint32_t rateAtOpen = 0; // the component's rate when the device was opened

    TypedBoxes() { restart(); }

    // A fresh window, shown and active, whose component counts its openings.
    void restart() {
        form = std::make_unique<TForm1>();
        form->Form2 = notices.get();
        clearNotice();
        opens = 0;
        TComm* comm = form->Comm1;
        comm->SetDeviceOpener([this, comm](const QString& name) -> std::unique_ptr<SerialDevice> {
            ++opens;
            rateAtOpen = comm->BaudRate();
            const QString path = ResolvePortName(name);
            if (path.isEmpty())
                throw ECommsError(QStringLiteral("Error opening serial port"));
            return PosixDevice::Open(path);
        });
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Click into the box's text, select it all (Ctrl+A) and type over it; an
    // empty text clears it with Backspace.
    void typeInto(QComboBox* box, const QString& text) {
        QLineEdit* field = box->lineEdit();
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            typeText(field, text);
    }
    // The focus moves on: a click into the Send area.
    void leave(QComboBox* box) {
        QTest::mouseClick(form->Edit4, Qt::LeftButton);
        ASSERT_FALSE(box->lineEdit()->hasFocus());
        ASSERT_TRUE(form->Edit4->hasFocus());
    }
    // Back into the box and Enter.
    void confirm(QComboBox* box) {
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
};

// Open COM with a text typed into a box, equal to one of its items (in any
// letter case, also the item that was selected before): the typed-text path.
TEST_F(TypedBoxes, OpenComTakesAListEqualTypedTextAsTyped) {
    const struct {
        const char* box;
        const char* typed;
        const char* title;
        const char* notice;
        bool opened;
    } cases[] = {
        {"ComboBox1", "COM1", "错误！", "您还没选择串口！", false},
        {"ComboBox1", "com1", "错误！", "您还没选择串口！", false},
        {"ComboBox1", "COM2", "错误！", "您还没选择串口！", false},
        {"ComboBox2", "9600", "注意！", "串口打开成功！使用输入波特率9600！", true},
        {"ComboBox2", "16550", "注意！", "串口打开成功！使用输入波特率16550！", true},
        {"ComboBox2", "1228800", "注意！", "串口打开成功！使用输入波特率1228800！", true},
        {"ComboBox2", "19200", "注意！", "串口打开成功！使用输入波特率19200！", true},
        {"ComboBox3", "数据位7位", "错误！", "您还没选择数据位！", false},
        {"ComboBox3", "数据位8位", "错误！", "您还没选择数据位！", false},
        {"ComboBox4", "偶校验Even", "错误！", "您还没选择校验方式！", false},
        {"ComboBox4", "偶校验EVEN", "错误！", "您还没选择校验方式！", false},
        {"ComboBox4", "无校验None", "错误！", "您还没选择校验方式！", false},
        {"ComboBox5", "停止位2", "成功！", "串口打开成功！使用波特率19200！", true},
        {"ComboBox5", "停止位1", "成功！", "串口打开成功！使用波特率19200！", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        restart();
        auto* box = form->findChild<QComboBox*>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        form->Comm1->SetStopBits(TStopBits::_1_5); // a typed stop-bits text keeps this
        typeInto(box, QString::fromUtf8(c.typed));
        QTest::mouseClick(form->Button10, Qt::LeftButton); // the focus leaves the box
        ASSERT_FALSE(box->lineEdit()->hasFocus());

        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.typed));
        EXPECT_EQ(noticeTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(noticeText(), QString::fromUtf8(c.notice));
        EXPECT_EQ(form->PortOpened, c.opened);
        EXPECT_EQ(form->Comm1->IsOpen(), c.opened);
        EXPECT_EQ(opens, c.opened ? 1 : 0);
        if (QString::fromLatin1(c.box) == "ComboBox2") {
            // Opened with the rate the component had; the typed one comes after.
            EXPECT_EQ(rateAtOpen, 9600u);
            EXPECT_EQ(form->Comm1->BaudRate(), QByteArray(c.typed).toUInt());
        }
        if (QString::fromLatin1(c.box) == "ComboBox5") {
            EXPECT_EQ(form->Comm1->StopBits(), TStopBits::_1_5);
        }
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

// While the port is open: one reopen per edit of the text, each with the text
// typed so far; none when the focus leaves the box or Enter confirms it.
TEST_F(TypedBoxes, EveryEditReopensOnceAndNothingElseDoes) {
    const struct {
        const char* box;
        const char* typed; // empty: cleared with Backspace
        int reopens;
        const char* shown; // the box's text afterwards
        const char* notice;
        std::function<void(TForm1&)> check;
    } cases[] = {
        {"ComboBox2", "", 1, "19200", IllegalRate,
         [](TForm1& f) { EXPECT_EQ(f.Comm1->BaudRate(), 19200u); }},
        {"ComboBox2", "96a", 3, "19200", IllegalRate,
         [](TForm1& f) { EXPECT_EQ(f.Comm1->BaudRate(), 19200u); }},
        {"ComboBox2", "9600", 4, "9600", "",
         [](TForm1& f) { EXPECT_EQ(f.Comm1->BaudRate(), 9600u); }},
        {"ComboBox2", "19200", 5, "19200", "",
         [](TForm1& f) { EXPECT_EQ(f.Comm1->BaudRate(), 19200u); }},
        {"ComboBox1", "COM2", 4, "COM2", "",
         [](TForm1& f) { EXPECT_EQ(f.Comm1->CommName(), "COM1"); }},
        {"ComboBox1", "com2", 4, "com2", "",
         [](TForm1& f) { EXPECT_EQ(f.Comm1->CommName(), "COM1"); }},
        {"ComboBox3", "数据位7位", 5, "数据位7位", "",
         [](TForm1& f) { EXPECT_EQ(f.Comm1->ByteSize(), TByteSize::_8); }},
        {"ComboBox4", "偶校验Even", 7, "偶校验Even", "",
         [](TForm1& f) {
             EXPECT_FALSE(f.Comm1->ParityCheck());
             EXPECT_EQ(f.Comm1->Parity(), TParity::None);
         }},
        {"ComboBox5", "停止位2", 4, "停止位2", "",
         [](TForm1& f) { EXPECT_EQ(f.Comm1->StopBits(), TStopBits::_1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " '" + c.typed + "'");
        restart();
        openDefault();
        opens = 0;
        auto* box = form->findChild<QComboBox*>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);

        typeInto(box, QString::fromUtf8(c.typed));
        EXPECT_EQ(opens, c.reopens);
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(noticeText(), QString::fromUtf8(c.notice));
        c.check(*form);

        leave(box);
        EXPECT_EQ(opens, c.reopens) << "on focus leave";
        confirm(box);
        EXPECT_EQ(opens, c.reopens) << "on Enter";
        leave(box);
        EXPECT_EQ(opens, c.reopens) << "on the second focus leave";
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.shown));
        c.check(*form);
        EXPECT_TRUE(form->Comm1->IsOpen());
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

// The open port stays the one the user picked while he types another name
// and leaves the box: bytes still go to COM1.
TEST_F(TypedBoxes, TypingAPortNameNeverSwitchesTheOpenPort) {
    openDefault();
    typeInto(form->ComboBox1, "COM2");
    leave(form->ComboBox1);
    form->Edit4->setText("X");
    click(form->Button12);
    EXPECT_EQ(Receive(com1, 1), std::vector<uint8_t>{'X'});
    SpinFor(100);
    std::vector<uint8_t> atCom2;
    com2.Drain(atCom2);
    EXPECT_TRUE(atCom2.empty());
}

// Picking selects: the arrow keys on the closed box, and the keyboard or the
// mouse in the open list. Each pick is one live change.
TEST_F(TypedBoxes, OnlyAPickFromTheListSelects) {
    openDefault();
    opens = 0;

    QTest::mouseClick(form->ComboBox2->lineEdit(), Qt::LeftButton);
    QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 22);
    EXPECT_EQ(form->Comm1->BaudRate(), 22800u);
    EXPECT_EQ(opens, 1);
    QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 21);
    EXPECT_EQ(form->Comm1->BaudRate(), 19200u);
    EXPECT_EQ(opens, 2);
    leave(form->ComboBox2);
    EXPECT_EQ(opens, 2);

    // The open list, by keyboard: Down, then Enter.
    QComboBox* parity = form->ComboBox4;
    parity->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parity->view()->window()));
    QTest::keyClick(parity->view(), Qt::Key_Down);
    QTest::keyClick(parity->view(), Qt::Key_Return);
    EXPECT_EQ(parity->currentIndex(), 1);
    EXPECT_TRUE(form->Comm1->ParityCheck());
    EXPECT_EQ(form->Comm1->Parity(), TParity::Even);
    EXPECT_EQ(opens, 3);

    // The open list, by mouse: a click on "COM2".
    QComboBox* ports = form->ComboBox1;
    ports->showPopup();
    QAbstractItemView* list = ports->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QRect item = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(ports->currentIndex(), 1);
    EXPECT_EQ(form->Comm1->CommName(), "COM2");
    EXPECT_EQ(opens, 4);
    EXPECT_TRUE(form->Comm1->IsOpen());

    // A picked item, then typed over with the same text: typed again.
    typeInto(ports, "COM2");
    EXPECT_EQ(ports->currentIndex(), -1);
    EXPECT_EQ(form->Comm1->CommName(), "COM2");
    EXPECT_TRUE(ReportedErrors().empty());
}
