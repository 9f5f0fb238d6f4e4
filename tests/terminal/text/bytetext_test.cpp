/*
 * Tests the conversions between text and bytes the terminal uses. They cover GBK encoding of typed
 * text, reading and summing hex pairs, hex formatting, grouped counts, the GBK lead and trail byte
 * classes, control pictures, and the display text of received bytes. The GBK check comes first
 * because the byte tables and the agreement tests rely on Qt's GBK converters. Failed hex parses
 * are caught through ErrorOf and compared with the message NotInteger builds, so each case pins
 * the exact character named.
 */
#include "terminal/text/ByteText.h"

#include "common/Exception.h"
#include "terminal/text/CountText.h"
#include "terminal/text/GbkBytes.h"
#include "tests/support/Bytes.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace tarvessa;
using tarvessa::test::Bytes;

namespace {

// Calls the conversion with a raw pointer and a length, the way received bytes are passed to it.
QString Display(const QByteArray& bytes) {
    return BytesToDisplayText(bytes.constData(), bytes.size());
}

// Builds text from UTF-16 code units, used for runs of control pictures.
QString Chars(std::initializer_list<char16_t> codes) {
    QString text;
    for (char16_t c : codes)
        text.append(QChar(c));
    return text;
}

// The message of the conversion error a call raises, or "" when it raises none.
template <class F> QString ErrorOf(F&& call) {
    // Only EConvertError is caught. Any other exception escapes and fails the test.
    try {
        call();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return {};
}

// The conversion error's message with the offending character put in quotes.
QString NotInteger(const QString& c) {
    return QStringLiteral("'%1' is not a valid integer value").arg(c);
}

} // namespace

TEST(ByteText, GbkIsAvailable) {
    // Everything below relies on Qt's ICU-backed GBK converters.
    EXPECT_TRUE(QStringEncoder("GBK").isValid());
    EXPECT_TRUE(QStringDecoder("GBK").isValid());
}

TEST(TextToBytes, EncodesAsGbk) {
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("AT"), Bytes({0x41, 0x54})},
        {QStringLiteral("a 1\t"), Bytes({'a', ' ', '1', '\t'})},
        {QStringLiteral("串口数据"), Bytes({0xB4, 0xAE, 0xBF, 0xDA, 0xCA, 0xFD, 0xBE, 0xDD})},
        {QStringLiteral("A串B"), Bytes({'A', 0xB4, 0xAE, 'B'})},
        {QStringLiteral("€"), Bytes({0x80})},
        // Characters GBK lacks become one '?' each, also a lone surrogate
        // (which the encoder itself would drop without a trace).
        {QStringLiteral("A😀B"), QByteArray("A?B")},
        {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), QByteArray("x?y")},
        {QString(QChar(0xDC00)) + QStringLiteral("串"), Bytes({'?', 0xB4, 0xAE})},
        {QStringLiteral("A") + QChar(0xD800), QByteArray("A?")}, // no low half to wait for
    };
    // Hex on both sides makes a mismatch print as bytes, not as raw GBK.
    for (const Case& c : cases)
        EXPECT_EQ(TextToBytes(c.text).toHex(), c.bytes.toHex()) << c.text.toStdString();
}

TEST(HexPairs, ReadsPairsFromTheStart) {
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("0aFF7e"), Bytes({0x0A, 0xFF, 0x7E})},
        {QStringLiteral("123"), Bytes({0x12})},
        {QStringLiteral("aBcD"), Bytes({0xAB, 0xCD})},
        {QStringLiteral("ABC"), Bytes({0xAB})},
        {QStringLiteral("9f"), Bytes({0x9F})},
        {QString(), QByteArray()},
        {QStringLiteral("7"), QByteArray()},
        // The unpaired last character is never looked at.
        {QStringLiteral("12x"), Bytes({0x12})},
        {QStringLiteral("12 "), Bytes({0x12})},
        // A last character of one GBK byte is unpaired too.
        {QStringLiteral("12€"), Bytes({0x12})},
        {QStringLiteral("12😀"), Bytes({0x12})},
    };
    // HexPairSum reads the same pairs as HexPairsToBytes. Its total must match the bytes that
    // parse gives, added as unsigned values so 0xFF counts 255, not -1.
    for (const Case& c : cases) {
        EXPECT_EQ(HexPairsToBytes(c.text).toHex(), c.bytes.toHex()) << c.text.toStdString();
        int64_t sum = 0;
        for (char b : c.bytes)
            sum += static_cast<unsigned char>(b);
        EXPECT_EQ(HexPairSum(c.text), sum) << c.text.toStdString();
    }
}

TEST(HexPairs, NonDigitRaisesTheConversionErrorWithThatCharacter) {
    struct Case {
        QString text;
        QString bad;
    } cases[] = {
        {QStringLiteral("GG"), QStringLiteral("G")},
        {QStringLiteral("01 02"), QStringLiteral(" ")},
        {QStringLiteral("0G"), QStringLiteral("G")},
        // The high digit is converted before the low one.
        {QStringLiteral("xG"), QStringLiteral("x")},
        // Pairs in order: the first bad pair names the error.
        {QStringLiteral("00zzqq"), QStringLiteral("z")},
        {QStringLiteral("-1"), QStringLiteral("-")},
        {QStringLiteral("+1"), QStringLiteral("+")},
        {QStringLiteral("１２"), QStringLiteral("１")},
        {QStringLiteral("Hi"), QStringLiteral("H")},
        // A Chinese character is two bytes of the Send area, so it fails even
        // where a one-byte character would be the ignored last one.
        {QStringLiteral("12串"), QStringLiteral("串")},
        {QStringLiteral("1串"), QStringLiteral("串")},
        {QStringLiteral("串"), QStringLiteral("串")},
        // A control picture from a Receive area shown as text.
        {QStringLiteral("41") + QChar(0x240A) + QStringLiteral("0"), QString(QChar(0x240A))},
        // A character outside the BMP is named whole.
        {QStringLiteral("😀1"), QStringLiteral("😀")},
    };
    // Both calls raise the same message for each case, so they check the characters in the same
    // order: high digit first, then pairs from the start.
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { HexPairsToBytes(c.text); }), NotInteger(c.bad))
            << c.text.toStdString();
        EXPECT_EQ(ErrorOf([&] { HexPairSum(c.text); }), NotInteger(c.bad)) << c.text.toStdString();
    }
}

// Every byte value goes out as two uppercase digits, the same as Qt's toHex uppercased. Parsing
// reads them back in either case.
TEST(HexPairs, RoundTripOfEveryByteValue) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = BytesToHexPairs(all.constData(), all.size());
    EXPECT_EQ(text, QString::fromLatin1(all.toHex().toUpper()));
    EXPECT_EQ(HexPairsToBytes(text), all);
    EXPECT_EQ(HexPairsToBytes(text.toLower()), all);
}

TEST(BytesToHexPairs, UpperCasePairsWithoutSeparator) {
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {Bytes({72, 105, 0, 255}), QStringLiteral("486900FF")},
        {Bytes({0, 10, 255}), QStringLiteral("000AFF")},
        {Bytes({0xAB}), QStringLiteral("AB")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BytesToHexPairs(c.bytes.constData(), c.bytes.size()), c.text);

    // 2048 bytes give exactly 4096 characters: two per byte, with no separator and no trailing
    // blank.
    const QByteArray block(2048, '\x5A');
    const QString text = BytesToHexPairs(block.constData(), block.size());
    EXPECT_EQ(text.size(), 4096);
    EXPECT_EQ(text, QString(QStringLiteral("5A")).repeated(2048));
}

TEST(BytesToHexPairs, SpacedPairsHaveOneBlankBetween) {
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {Bytes({0x41, 0x0D, 0x0A}), QStringLiteral("41 0D 0A")},
        {Bytes({0, 255}), QStringLiteral("00 FF")},
        {Bytes({0xAB}), QStringLiteral("AB")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BytesToSpacedHexPairs(c.bytes.constData(), size_t(c.bytes.size())), c.text);

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // For all 256 values the spaced form matches Qt's toHex with a blank separator, so a blank
    // falls only between pairs.
    EXPECT_EQ(BytesToSpacedHexPairs(all.constData(), size_t(all.size())),
              QString::fromLatin1(all.toHex(' ').toUpper()));
}

// Commas go every three digits from the right. The noun is singular only for 1, and the largest
// uint64_t value is formatted whole.
TEST(CountText, GroupsOfThreeAndTheNoun) {
    struct Case {
        uint64_t n;
        const char* grouped;
        const char* bytes;
    } cases[] = {
        {0, "0", "0 bytes"},
        {1, "1", "1 byte"},
        {2, "2", "2 bytes"},
        {999, "999", "999 bytes"},
        {1000, "1,000", "1,000 bytes"},
        {123456, "123,456", "123,456 bytes"},
        {1234567, "1,234,567", "1,234,567 bytes"},
        {18446744073709551615ull, "18,446,744,073,709,551,615", "18,446,744,073,709,551,615 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(GroupedCount(c.n), c.grouped);
        EXPECT_EQ(ByteCountText(c.n), c.bytes);
    }
    // CountOf takes the singular and the plural, and groups the number the same way.
    EXPECT_EQ(CountOf(1, "block", "blocks"), "1 block");
    EXPECT_EQ(CountOf(4096, "block", "blocks"), "4,096 blocks");
}

TEST(GbkBytes, LeadAndTrailRanges) {
    struct Case {
        int byte;
        bool lead;
        bool trail;
    } cases[] = {
        {0x00, false, false}, {0x3F, false, false}, {0x40, false, true}, {0x7E, false, true},
        {0x7F, false, false}, {0x80, false, true},  {0x81, true, true},  {0xA1, true, true},
        {0xFE, true, true},   {0xFF, false, false},
    };
    // The endpoints fit leads from 0x81 to 0xFE and trails from 0x40 to 0x7E and 0x80 to 0xFE,
    // with 0x7F and 0xFF in neither. The totals below, 126 and 63 + 127 = 190, agree with that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(IsGbkLead(static_cast<unsigned char>(c.byte)), c.lead);
        EXPECT_EQ(IsGbkTrail(static_cast<unsigned char>(c.byte)), c.trail);
    }
    // GBK's 126 lead bytes and 190 trail bytes, no more.
    int leads = 0;
    int trails = 0;
    for (int b = 0; b < 256; ++b) {
        leads += IsGbkLead(static_cast<unsigned char>(b));
        trails += IsGbkTrail(static_cast<unsigned char>(b));
    }
    EXPECT_EQ(leads, 126);
    EXPECT_EQ(trails, 190);
}

TEST(GbkBytes, ControlPicturesBothWays) {
    // Controls are the bytes below 0x20 plus 0x7F. Each one's picture maps back to the same byte.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const auto byte = static_cast<unsigned char>(b);
        const bool control = b < 0x20 || b == 0x7F;
        EXPECT_EQ(IsControlByte(byte), control);
        if (control) {
            EXPECT_EQ(ControlOfPicture(ControlPicture(byte)), b);
        }
    }
    // The pictures of 0x00 to 0x1F are U+2400 plus the byte, so 0x0D is U+240D; DEL's picture is
    // U+2421.
    EXPECT_EQ(ControlPicture(0x00), u'\u2400');
    EXPECT_EQ(ControlPicture(0x0D), u'\u240D');
    EXPECT_EQ(ControlPicture(0x7F), u'\u2421');
    EXPECT_EQ(ControlOfPicture(u'\u241F'), 0x1F);
    // ControlOfPicture returns -1 for anything that is not a control's picture, including the
    // neighbours U+2420 and U+2422.
    EXPECT_EQ(ControlOfPicture(u'\u2420'), -1); // the picture of the space is no control
    EXPECT_EQ(ControlOfPicture(u'A'), -1);
    EXPECT_EQ(ControlOfPicture(u'\u2422'), -1);
}

// The text stops at the first zero byte, and controls become their pictures. A lead byte without a
// valid trail becomes one U+FFFD, and the byte after it is read afresh. So 0xB4 0x0A 'B' gives the
// replacement, the LF picture, then B. A lone lead before a zero still shows its replacement
// before the text ends.
TEST(BytesToDisplayText, ShowsTheBytesUpToTheFirstZero) {
    const QString bad(QChar(0xFFFD));
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"ascii", Bytes({65}), QStringLiteral("A")},
        {"zero ends the text", Bytes({72, 105, 0, 255}), QStringLiteral("Hi")},
        {"zero in the middle", Bytes({49, 0, 50}), QStringLiteral("1")},
        {"zero first", Bytes({0, 49}), QString()},
        {"empty", QByteArray(), QString()},
        {"chinese", Bytes({0xB4, 0xAE, 0xBF, 0xDA, 0xCA, 0xFD, 0xBE, 0xDD}),
         QStringLiteral("串口数据")},
        {"controls as pictures", Bytes({'a', '\r', '\n', '\t', 0x01, 0x1B, 0x1F, 0x7F, 'b'}),
         QStringLiteral("a") + Chars({0x240D, 0x240A, 0x2409, 0x2401, 0x241B, 0x241F, 0x2421}) +
             QStringLiteral("b")},
        {"space stays a space", Bytes({' ', 'x', ' '}), QStringLiteral(" x ")},
        {"euro is one byte", Bytes({0x80, 'A'}), QStringLiteral("€A")},
        {"lone lead at the end", Bytes({'A', 0xB4}), QStringLiteral("A") + bad},
        {"lead before zero", Bytes({0xB4, 0, 0xAE}), bad},
        {"lead before a control", Bytes({0xB4, 0x0A, 'B'}), bad + QChar(0x240A) + u'B'},
        {"lead before DEL", Bytes({0xB4, 0x7F}), bad + QChar(0x2421)},
        {"lead before a non-trail ascii", Bytes({0xB4, '0'}), bad + u'0'},
        {"lead before 0xFF", Bytes({0xB4, 0xFF}), bad + bad},
        {"lone lead, then a pair", Bytes({0xB4, 0x20, 0xB4, 0xAE}), bad + QStringLiteral(" 串")},
        {"0xFF alone", Bytes({0xFF}), bad},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Display(c.bytes), c.text) << c.what;
}

TEST(BytesToDisplayText, EveryLoneHighByteIsVisible) {
    // 0x80 stands alone as the euro sign, and every other high byte alone shows U+FFFD. Blank and
    // CR lie below 0x40, so they can never be trails. After a high byte they come out as
    // themselves (CR as its picture), with the high byte shown as before.
    for (int b = 0x80; b <= 0xFF; ++b) {
        // Alone, and followed by bytes that can never be trail bytes.
        const QString expected = b == 0x80 ? QStringLiteral("€") : QString(QChar(0xFFFD));
        EXPECT_EQ(Display(Bytes({b})), expected) << b;
        EXPECT_EQ(Display(Bytes({b, ' '})), expected + u' ') << b;
        EXPECT_EQ(Display(Bytes({b, '\r'})), expected + QChar(0x240D)) << b;
    }
}

TEST(BytesToDisplayText, AgreesWithTheDecoderOnValidText) {
    // Every double-byte pair, one after another: each is one character.
    QByteArray pairs;
    // Every lead from 0x81 to 0xFE with every trail from 0x40 to 0xFE except 0x7F. None of these
    // bytes is zero or a control, so the display text covers them all.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) {
                pairs.append(static_cast<char>(lead));
                pairs.append(static_cast<char>(trail));
            }
    const QString shown = Display(pairs);
    // Each pair must become one character, and the same text Qt's decoder gives. Encoding that
    // text back must give the same bytes.
    EXPECT_EQ(shown.size(), pairs.size() / 2);
    EXPECT_EQ(shown, QStringDecoder("GBK").decode(pairs));
    EXPECT_EQ(TextToBytes(shown), pairs);

    // Random printable text mixing single bytes and pairs.
    std::mt19937 rng(7);
    // Seed 7 keeps the 50 rounds the same on every run. Single bytes fall in 0x20 to 0x7E. Pairs
    // take a lead from 0x81 to 0xFE and a trail from 0x40 to 0xFE, with 0x7F moved to 0x80. A
    // round can reach 2049 bytes when a pair crosses the mark.
    for (int round = 0; round < 50; ++round) {
        QByteArray text;
        while (text.size() < 2048) {
            if (rng() % 2) {
                text.append(static_cast<char>(0x20 + rng() % 0x5F));
            } else {
                const int lead = 0x81 + rng() % 0x7E;
                int trail = 0x40 + rng() % 0xBF;
                if (trail == 0x7F)
                    trail = 0x80;
                text.append(static_cast<char>(lead));
                text.append(static_cast<char>(trail));
            }
        }
        ASSERT_EQ(Display(text), QStringDecoder("GBK").decode(text)) << round;
    }
}

TEST(BytesToDisplayText, ChineseRoundTrip) {
    // Mixed Chinese and ASCII, encoded then shown, must give back the original text.
    const QString text = QStringLiteral("串口数据 COM1 波形显示");
    const QByteArray bytes = TextToBytes(text);
    EXPECT_EQ(Display(bytes), text);
}

// HexPairSum adds the byte values without wrapping at a byte. SumHexText prints the total in
// uppercase hex with no leading zeros and no fixed width. So 01 02 FF adds to 258, shown as "102",
// and "ABC" counts only AB, giving 171. 4096 F's are 2048 pairs of 255: 522,240, which is 0x7F800.
TEST(AreaSum, SumsThePairs) {
    struct Case {
        QString text;
        int64_t sum;
        QString dec;
        QString hex;
    } cases[] = {
        {QStringLiteral("0102FF"), 258, QStringLiteral("258"), QStringLiteral("102")},
        {QStringLiteral("414243"), 198, QStringLiteral("198"), QStringLiteral("C6")},
        {QStringLiteral("ff"), 255, QStringLiteral("255"), QStringLiteral("FF")},
        {QStringLiteral("ABC"), 171, QStringLiteral("171"), QStringLiteral("AB")},
        {QStringLiteral("FFFF"), 510, QStringLiteral("510"), QStringLiteral("1FE")},
        {QString(), 0, QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("5"), 0, QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("0000"), 0, QStringLiteral("0"), QStringLiteral("0")},
        {QString(4096, u'F'), 2048 * 255, QStringLiteral("522240"), QStringLiteral("7F800")},
    };
    for (const Case& c : cases) {
        const int64_t sum = HexPairSum(c.text);
        EXPECT_EQ(sum, c.sum) << c.text.left(20).toStdString();
        EXPECT_EQ(SumDecimalText(sum), c.dec);
        EXPECT_EQ(SumHexText(sum), c.hex);
    }
}
