// What the user sees: control bytes of a received block drawn as pictures that
// tell them apart, and no text cut or covered by a neighbour.
#include "terminal/chart/WaveSampling.h"
#include "tests/terminal/window/Ink.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QFontMetrics>
#include <QImage>
#include <qcustomplot.h>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

int advance(const QWidget* w, const QString& text) {
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

// Room for text in a line edit: its width less the toolkit's two-pixel
// margin on each side.
int textRoom(const QLineEdit* e) {
    return e->contentsRect().width() - 4;
}

} // namespace

struct WhatIsSeen : WindowFixture {
    WhatIsSeen() { form->show(); }
};

// CR, LF and TAB in a block are drawn as three different pictures, each with
// ink of its own (not an empty box that all three would share).
TEST_F(WhatIsSeen, ControlBytesShowAsPicturesThatTellThemApart) {
    form->Button6->setText("COM-10");
    const struct {
        const char* name;
        char byte;
    } cases[] = {{"CR", '\r'}, {"LF", '\n'}, {"TAB", '\t'}};
    std::vector<QImage> glyphs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->Comm1ReceiveData(form->Comm1, &c.byte, 1);
        ASSERT_EQ(form->Edit5->text(), QString(QChar(0x2400 + c.byte)));
        const QImage picture = form->Edit5->grab().toImage();
        const QRect ink = InkOf(picture);
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        EXPECT_GE(ink.width(), 4);
        EXPECT_GE(ink.height(), 4);
        glyphs.push_back(picture.copy(ink));
    }
    EXPECT_NE(glyphs[0], glyphs[1]) << "CR and LF look alike";
    EXPECT_NE(glyphs[0], glyphs[2]) << "CR and TAB look alike";
    EXPECT_NE(glyphs[1], glyphs[2]) << "LF and TAB look alike";
}

// Every label and button caption fits its control, in the program's fonts.
TEST_F(WhatIsSeen, CaptionsFitTheirControls) {
    const struct {
        QWidget* control;
        QString text;
    } cases[] = {
        {form->Label1, form->Label1->text()},
        {form->Label2, form->Label2->text()},
        {form->Label3, form->Label3->text()},
        {form->Label4, form->Label4->text()},
        {form->Label5, form->Label5->text()},
        {form->Label6, form->Label6->text()},
        {form->Button6, "COM-16"},
        {form->Button7, "10 -->16"},
        {form->Button13, "Receive_Sum"},
        {form->Button10, form->Button10->text()},
        {form->Button11, form->Button11->text()},
        {form->Button12, form->Button12->text()},
        {form->cxButton1, "N8"},
        {form->cxButton2, "S8"},
        {notices->CreditsLabel, notices->CreditsLabel->text()},
        {notices->VersionLabel, notices->VersionLabel->text()},
        {notices->Label1, "串口打开成功！使用输入波特率1228800！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.control->objectName() + " " + c.text).toStdString());
        const bool button = qobject_cast<QPushButton*>(c.control) != nullptr;
        EXPECT_LE(advance(c.control, c.text), c.control->width() - (button ? 4 : 0));
    }
    // The notice's lower band: the credits and the version beside OK, not under it.
    for (const QLabel* l : {notices->CreditsLabel, notices->VersionLabel})
        EXPECT_LT(l->geometry().right(), notices->Button1->geometry().left())
            << l->objectName().toStdString();
}

// Every list item fits its box beside the drop-down button, and a picked item
// shows from its start. The one item wider than an 83-pixel box at the
// described 11-pixel font still shows its start.
TEST_F(WhatIsSeen, BoxesShowTheirItemsFromTheStart) {
    for (QComboBox* box : {form->ComboBox1, form->ComboBox2, form->ComboBox3, form->ComboBox4,
                           form->ComboBox5, form->ComboBox6}) {
        for (int i = 0; i < box->count(); ++i) {
            const QString item = box->itemText(i);
            SCOPED_TRACE(item.toStdString());
            box->setCurrentIndex(i);
            EXPECT_EQ(box->lineEdit()->cursorPosition(), 0);
            box->lineEdit()->grab(); // lays the text out as painting does
            EXPECT_LT(box->lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 4);
            if (item != "双字节0-65535") {
                EXPECT_LE(advance(box->lineEdit(), item), textRoom(box->lineEdit()));
            }
        }
    }
}

// The chart's two buttons stand at 368,152 and 400,152 on it and cover no
// part of the plot, its axes or their tick labels.
TEST_F(WhatIsSeen, ChartButtonsCoverNoPartOfThePlot) {
    QByteArray block(2048, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i);
    // Double bytes, automatic range: wide labels on both axes.
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::DoubleAuto));
    form->Comm1ReceiveData(form->Comm1, block.constData(), uint16_t(block.size()));
    form->Pacer.FlushNow();
    form->Chart1->replot();
    ASSERT_GT(form->Chart1->graph(0)->dataCount(), 0);
    QCPLayoutGrid* layout = form->Chart1->plotLayout();
    for (QPushButton* b : {form->cxButton1, form->cxButton2}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(form->Chart1->axisRect()->outerRect().intersects(b->geometry()));
        EXPECT_FALSE(layout->element(0, 0)->outerRect().intersects(b->geometry())); // the title
        EXPECT_TRUE(form->Chart1->rect().contains(b->geometry()));
    }
    EXPECT_EQ(form->cxButton1->geometry(), QRect(368, 152, 25, 17));
    EXPECT_EQ(form->cxButton2->geometry(), QRect(400, 152, 25, 17));
}
