// No field has a length limit: a text of 40 000 characters pasted into any
// field is kept whole, computed with whole, summed whole and sent whole.
#include "tests/terminal/window/WindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

constexpr int Long = 40000;

// "0" x 39 998 followed by "12": 12 as a decimal operand, 0x12 as hexadecimal.
QString longTwelve() {
    return QString(Long - 2, u'0') + QStringLiteral("12");
}

// Selects the field's text and pastes over it (Ctrl+A, Ctrl+V).
void paste(QLineEdit* field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

struct LongTexts : WindowFixture {};

TEST_F(LongTexts, CalculatorAndSumsUseTheWholeText) {
    const QString hexOnes = QStringLiteral("01").repeated(Long / 2); // sum 20 000
    const struct {
        const char* name;
        QLineEdit* field;
        QString text;
        std::function<void()> before;
        QPushButton* button;
        QLineEdit* result;
        QString expected;
    } cases[] = {
        {"first operand, +", form->Edit1, longTwelve(), [&] { form->Edit2->setText("0"); },
         form->Button1, form->Edit3, "12"},
        {"second operand, +", form->Edit2, longTwelve(), [&] { form->Edit1->setText("0"); },
         form->Button1, form->Edit3, "12"},
        {"Sum", form->Edit1, longTwelve(), [&] { form->RunningSum = 0; }, form->Button3,
         form->Edit3, "12"},
        {"16 -->10", form->Edit3, longTwelve(), [&] { form->Button7->setText("16 -->10"); },
         form->Button7, form->Edit3, "18"},
        {"10 -->16", form->Edit3, longTwelve(), [&] { form->Button7->setText("10 -->16"); },
         form->Button7, form->Edit3, "C"},
        {"Send_Sum", form->Edit4, hexOnes, [&] { form->Button13->setText("Send_Sum"); },
         form->Button13, form->Edit1, "DEC=20000"},
        {"Receive_Sum", form->Edit5, hexOnes, [&] { form->Button13->setText("Receive_Sum"); },
         form->Button13, form->Edit1, "DEC=20000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        paste(c.field, c.text);
        ASSERT_EQ(c.field->text().size(), Long);
        EXPECT_EQ(c.field->text(), c.text);
        click(c.button);
        EXPECT_EQ(c.result->text(), c.expected);
    }
    EXPECT_EQ(form->Edit2->text(), "HEX=4E20");
    EXPECT_TRUE(noticeText().isEmpty());
    EXPECT_TRUE(ReportedErrors().empty());
}

// The Send area's text reaches the other end of the line whole, as characters
// in COM-10 and as hexadecimal pairs in COM-16.
TEST_F(LongTexts, SendAreaGoesOutWhole) {
    openDefault();
    const QString text = QStringLiteral("0123456789abcdef").repeated(Long / 16);
    ASSERT_EQ(text.size(), Long);
    QByteArray pairs;
    for (int i = 0; i + 1 < text.size(); i += 2)
        pairs.append(char(text.mid(i, 2).toInt(nullptr, 16)));

    paste(form->Edit4, text);
    for (const auto& [mode, bytes] : {std::pair{"COM-10", text.toLatin1()}, {"COM-16", pairs}}) {
        SCOPED_TRACE(mode);
        if (form->Button6->text() != mode)
            click(form->Button6);
        click(form->Button12);
        EXPECT_EQ(Receive(com1, size_t(bytes.size()), 60000), Bytes(bytes));
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

// The boxes' text fields keep a long typed text too; a typed rate of 40 000
// digits is still 9600.
TEST_F(LongTexts, BoxesKeepTheWholeText) {
    for (QComboBox* box : {form->ComboBox1, form->ComboBox2, form->ComboBox3, form->ComboBox4,
                           form->ComboBox5, form->ComboBox6}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const QString text = QStringLiteral("数据位8位").repeated(Long / 5);
        paste(box->lineEdit(), text);
        EXPECT_EQ(box->currentText(), text);
        EXPECT_EQ(box->currentIndex(), -1);
    }
    const QString rate = QString(Long - 4, u'0') + QStringLiteral("9600");
    form->ComboBox1->setCurrentIndex(0);
    form->ComboBox3->setCurrentIndex(4);
    form->ComboBox4->setCurrentIndex(0);
    paste(form->ComboBox2->lineEdit(), rate);
    click(form->Button10);
    EXPECT_EQ(noticeTitle(), "注意！");
    EXPECT_EQ(noticeText(), "串口打开成功！使用输入波特率" + rate + "！");
    EXPECT_EQ(form->Comm1->BaudRate(), 9600u);
    EXPECT_TRUE(form->Comm1->IsOpen());
}
