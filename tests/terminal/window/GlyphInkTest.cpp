// Every character GBK encodes draws ink in the views that show text from
// outside the program: the Send area, the Receive area and the receive
// history. A font that claims a character but has an empty glyph for it (the
// CJK face does for ℃) leaves a blank cell that no text check sees.
#include "terminal/history/HistoryBuffer.h"
#include "terminal/history/view/HistoryView.h"
#include "terminal/text/ByteText.h"
#include "tests/terminal/window/Ink.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

struct Encoded {
    char32_t c;
    QByteArray bytes;
};

// Every character with a GBK encoding that decodes back to it, from the
// single bytes and all lead/trail pairs, decoded the way the Receive area
// decodes a block.
std::vector<Encoded> GbkCharacters() {
    std::vector<Encoded> out;
    auto take = [&](const QByteArray& bytes) {
        const QString s = BytesToDisplayText(bytes.constData(), size_t(bytes.size()));
        const QList<uint> ucs4 = s.toUcs4();
        if (ucs4.size() == 1 && ucs4[0] != 0xFFFD && TextToBytes(s) == bytes)
            out.push_back({char32_t(ucs4[0]), bytes});
    };
    for (int b = 0x20; b <= 0xFF; ++b)
        take(QByteArray(1, char(b)));
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) {
                const char pair[2] = {char(lead), char(trail)};
                take(QByteArray(pair, 2));
            }
    return out;
}

// Characters no font is expected to draw with ink: white space, controls and
// format characters draw nothing by design, and GBK's user-defined areas map
// to private-use code points, which mean nothing to a public font (their
// pixels come from whatever font the user adds for them).
bool ExpectsInk(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
        return false;
    default:
        return !QChar::isSpace(c);
    }
}

QString Name(char32_t c) {
    return QStringLiteral("U+%1 %2")
        .arg(uint(c), 4, 16, QLatin1Char('0'))
        .toUpper()
        .arg(QString::fromUcs4(&c, 1));
}

// Draws the characters one to a cell of a grid, a page at a time, in the
// font and the way the views draw text (QPainter::drawText), and names those
// whose cell stays blank or that no font of the list has.
QStringList WithoutInk(const QFont& font, const std::vector<char32_t>& chars) {
    const QFontMetrics fm(font);
    // Room for the widest glyph and for overhangs on either side.
    const int cellW = 3 * fm.height();
    const int cellH = 2 * fm.height();
    constexpr int kColumns = 64, kRows = 64;
    QImage page(kColumns * cellW, kRows * cellH, QImage::Format_RGB32);
    QStringList blank;
    for (size_t first = 0; first < chars.size(); first += kColumns * kRows) {
        const size_t last = std::min(chars.size(), first + kColumns * kRows);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            p.setFont(font);
            p.setPen(Qt::black);
            for (size_t i = first; i < last; ++i) {
                const int cell = int(i - first);
                p.drawText(QPoint((cell % kColumns) * cellW + fm.height(),
                                  (cell / kColumns) * cellH + fm.height() / 2 + fm.ascent()),
                           QString::fromUcs4(&chars[i], 1));
            }
        }
        for (size_t i = first; i < last; ++i) {
            const int cell = int(i - first);
            const int x0 = (cell % kColumns) * cellW, y0 = (cell / kColumns) * cellH;
            bool ink = false;
            for (int y = y0; y < y0 + cellH && !ink; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
                for (int x = x0; x < x0 + cellW && !ink; ++x)
                    ink = qGray(line[x]) < 255;
            }
            if (!ink)
                blank << Name(chars[i]);
            else if (!fm.inFontUcs4(chars[i]))
                blank << Name(chars[i]) + QStringLiteral(" (a box: no font has it)");
        }
    }
    return blank;
}

} // namespace

struct GlyphInk : WindowFixture {
    HistoryBuffer buffer;
    HistoryView history{buffer};

    GlyphInk() {
        form->show();
        history.resize(600, 200);
        history.show();
        history.SetMode(HistoryMode::Text);
    }
};

// The whole GBK table, in each view's own font; the two that show received
// bytes also draw control bytes as control pictures (␀ in the history).
TEST_F(GlyphInk, EveryGbkCharacterDrawsInkInEachView) {
    std::vector<char32_t> chars;
    for (const Encoded& e : GbkCharacters())
        if (ExpectsInk(e.c))
            chars.push_back(e.c);
    // The table holds some 21 900 such characters besides the 2 150 of the
    // user-defined areas; fewer means the decoding went wrong.
    ASSERT_GT(chars.size(), 21000u);
    std::vector<char32_t> received = chars;
    for (char32_t picture = 0x2400; picture <= 0x241F; ++picture)
        received.push_back(picture);
    received.push_back(0x2421);
    const struct {
        const char* view;
        QFont font;
        const std::vector<char32_t>& chars;
    } views[] = {
        {"Send area", form->Edit4->font(), chars},
        {"Receive area", form->Edit5->font(), received},
        {"receive history", history.viewport()->font(), received},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        const QStringList blank = WithoutInk(v.font, v.chars);
        EXPECT_TRUE(blank.isEmpty())
            << blank.size() << " of " << v.chars.size()
            << " characters draw no ink: " << blank.join(QStringLiteral(", ")).toStdString();
    }
}

// The two views a flood of text goes through keep whole-pixel glyphs (one
// cached rendering each) with the families they draw from now.
TEST_F(GlyphInk, FloodedViewsStayFullyHinted) {
    EXPECT_EQ(form->Edit5->font().hintingPreference(), QFont::PreferFullHinting);
    EXPECT_EQ(history.viewport()->font().hintingPreference(), QFont::PreferFullHinting);
    EXPECT_EQ(form->Edit5->font().styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping);
}

// The history's columns of bytes line up: its font is the fixed family
// itself, not the CJK face that an alias name for the family ("monospace")
// would leave in front.
TEST_F(GlyphInk, HistoryDrawsInTheFixedFamily) {
    const QFontMetrics fm(history.viewport()->font());
    const QFontInfo fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(QFontInfo(history.viewport()->font()).family(), fixed.family());
    for (const char* text : {"i", "W", "0", "."})
        EXPECT_EQ(fm.horizontalAdvance(QString::fromLatin1(text)), fm.horizontalAdvance('0'))
            << text;
}

// The sensor's line in the real widgets: ℃ adds ink right of "25".
TEST_F(GlyphInk, DegreesCelsiusIsDrawnByTheWidgets) {
    const QString line = QStringLiteral("温度=25℃");
    const QString cut = QStringLiteral("温度=25");
    const QByteArray bytes = TextToBytes(line);
    ASSERT_EQ(bytes, QByteArray("\xCE\xC2\xB6\xC8=25\xA1\xE6"));
    auto receive = [&](const QString& text) {
        const QByteArray b = TextToBytes(text);
        form->Comm1ReceiveData(form->Comm1, b.constData(), uint16_t(b.size()));
        form->Edit5->ApplyPending();
        return form->Edit5->grab().toImage();
    };
    auto send = [&](const QString& text) {
        form->Edit4->setText(text);
        return form->Edit4->grab().toImage();
    };
    auto inHistory = [&](const QString& text) {
        buffer.Clear();
        const QByteArray b = TextToBytes(text);
        buffer.Append(b.constData(), size_t(b.size()), 0);
        history.Refresh();
        // The block's text is the second line, below its header.
        const QImage picture = history.viewport()->grab().toImage();
        const int lineHeight = history.viewport()->fontMetrics().lineSpacing();
        return picture.copy(0, lineHeight, picture.width(), lineHeight);
    };
    form->Button6->setText("COM-10");
    const struct {
        const char* view;
        std::function<QImage(const QString&)> draw;
    } views[] = {{"Receive area", receive}, {"Send area", send}, {"receive history", inHistory}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        const QRect withDegrees = InkOf(v.draw(line));
        const QRect without = InkOf(v.draw(cut));
        ASSERT_FALSE(without.isEmpty());
        EXPECT_GT(withDegrees.right(), without.right() + 3) << "℃ is drawn blank";
    }
}
