// What the user sees: control bytes of a received block drawn as pictures that
// tell them apart.
#include "tests/terminal/WindowFixture.h"

#include <QImage>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

// The part of a field's picture inside its border where a pixel differs
// clearly from the background: what the glyphs drew.
QRect inkOf(const QImage& picture) {
    const QColor background = picture.pixelColor(2, 2);
    QRect ink;
    for (int y = 2; y < picture.height() - 2; ++y)
        for (int x = 2; x < picture.width() - 2; ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                90)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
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
        const QRect ink = inkOf(picture);
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        EXPECT_GE(ink.width(), 4);
        EXPECT_GE(ink.height(), 4);
        glyphs.push_back(picture.copy(ink));
    }
    EXPECT_NE(glyphs[0], glyphs[1]) << "CR and LF look alike";
    EXPECT_NE(glyphs[0], glyphs[2]) << "CR and TAB look alike";
    EXPECT_NE(glyphs[1], glyphs[2]) << "LF and TAB look alike";
}
