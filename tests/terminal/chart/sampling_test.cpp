/*
 * Tests the chart's sampling helpers without a window: mode lookup from the combo index, user
 * range parsing, the axis chosen per mode, byte-to-series dealing in SampleBlock, and caption
 * cycling. SampleBlock fills a caller-owned array of eight SeriesData and returns how many series
 * it wrote. Later tests therefore reuse one array across blocks, checking that nothing stale
 * survives and that keys count from 0.
 */
#include "terminal/chart/WaveSampling.h"

#include "tests/support/Bytes.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace tarvessa;
using tarvessa::test::Bytes;

namespace {

using Values = std::vector<double>;

// Copies the values into a std::vector so gtest can compare and print them.
Values ValuesOf(const SeriesData& s) {
    return Values(s.values.begin(), s.values.end());
}

// X runs 0, 1, 2, ... in every series.
bool KeysCount(const SeriesData& s) {
    // A length mismatch fails first, which catches keys left over from a longer earlier block.
    if (s.keys.size() != s.values.size())
        return false;
    for (qsizetype i = 0; i < s.keys.size(); ++i)
        if (s.keys[i] != static_cast<double>(i))
            return false;
    return true;
}

} // namespace

// The modes in the order of ComboBox6's entries.
TEST(WaveMode, FromComboIndex) {
    // -1 is ComboBox6 with nothing selected and 8 is one past the last entry; both give no mode.
    EXPECT_FALSE(WaveModeFromIndex(-1));
    EXPECT_FALSE(WaveModeFromIndex(8));
    const WaveMode inListOrder[] = {
        WaveMode::SingleAuto, WaveMode::SingleUser,  WaveMode::Single255,  WaveMode::DoubleAuto,
        WaveMode::DoubleUser, WaveMode::Double65535, WaveMode::Double3000, WaveMode::NoWave};
    // Checked both ways, so index and mode map one to one.
    for (int i = 0; i < kWaveModeCount; ++i) {
        EXPECT_EQ(WaveModeFromIndex(i), inListOrder[i]) << i;
        EXPECT_EQ(WaveModeIndex(inListOrder[i]), i);
    }
}

TEST(UserRange, ReadFromTheTwoFields) {
    // Each field must be plain decimal digits that fit a signed 32-bit int. A sign, a space, a
    // letter, empty text or 2147483648 in either field makes the whole result the default
    // UserRange.
    struct Case {
        const char* edit1;
        const char* edit2;
        UserRange range;
    } cases[] = {
        {"300", "100", {300, 100, 100}},
        {"0", "70000", {0, 70000, 70000}},
        {"007", "08", {7, 8, 8}}, // leading zeros are fine
        {"2147483647", "0", {2147483647, 0, 0}},
        // Either field unusable: the whole default range.
        {"12a", "100", {}},
        {"", "100", {}},
        {"5", "", {}},
        {"5", "x", {}},
        {"-5", "10", {}},
        {" 5", "10", {}},
        {"5", "1 0", {}},
        {"+5", "10", {}},
        // Digits beyond 32 bits are unusable like any other text, never an error.
        {"99999999999", "10", {}},
        {"10", "99999999999", {}},
        {"2147483648", "1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadUserRange(QString::fromUtf8(c.edit1), QString::fromUtf8(c.edit2)), c.range)
            << c.edit1 << " / " << c.edit2;
}

TEST(AxisForMode, BoundsPerMode) {
    struct Case {
        std::optional<WaveMode> mode;
        const char* edit1;
        const char* edit2;
        std::optional<AxisBounds> axis;
    } cases[] = {
        {WaveMode::SingleAuto, "300", "100", AxisBounds{true, 0, 255}},
        {WaveMode::DoubleAuto, "300", "100", AxisBounds{true, 0, 65535}},
        {WaveMode::SingleUser, "300", "100", AxisBounds{false, 100, 300}},
        {WaveMode::SingleUser, "100", "300", AxisBounds{false, 100, 300}},
        {WaveMode::SingleUser, "12a", "100", AxisBounds{false, 0, 255}},
        {WaveMode::SingleUser, "1000", "", AxisBounds{false, 0, 255}},
        {WaveMode::DoubleUser, "5", "", AxisBounds{false, 0, 65535}},
        {WaveMode::DoubleUser, "5", "5", AxisBounds{false, 5, 5}},
        {WaveMode::DoubleUser, "70000", "0100", AxisBounds{false, 100, 70000}},
        {WaveMode::SingleUser, "99999999999", "10", AxisBounds{false, 0, 255}},
        {WaveMode::DoubleUser, "99999999999", "10", AxisBounds{false, 0, 65535}},
        {WaveMode::SingleUser, "2147483647", "0", AxisBounds{false, 0, 2147483647}},
        // The fixed modes ignore the fields.
        {WaveMode::Single255, "300", "100", AxisBounds{false, 0, 255}},
        {WaveMode::Double65535, "300", "100", AxisBounds{false, 0, 65535}},
        {WaveMode::Double3000, "300", "100", AxisBounds{false, 0, 3000}},
        // "无波形显示" and no selection leave the axis alone.
        {WaveMode::NoWave, "300", "100", std::nullopt},
        {std::nullopt, "300", "100", std::nullopt},
    };
    // Automatic modes carry their full width with the flag set and ignore the fields. User modes
    // order the two numbers, so 300/100 and 100/300 agree, and fall back to 0..255 or 0..65535 by
    // sample width when the fields are unusable. User bounds are not clamped to that width, so
    // 70000 and 2147483647 pass through.
    for (const Case& c : cases) {
        // The range is read through ReadUserRange as the window reads it, so its rejections reach
        // the axis too.
        const UserRange range =
            ReadUserRange(QString::fromUtf8(c.edit1), QString::fromUtf8(c.edit2));
        EXPECT_EQ(AxisForMode(c.mode, range), c.axis)
            << "mode " << (c.mode ? WaveModeIndex(*c.mode) : -1) << " " << c.edit1 << " / "
            << c.edit2;
    }
}

TEST(ShownRange, ZeroWidthIsCentredOneUnitWide) {
    const struct {
        AxisBounds axis;
        AxisRange shown;
    } cases[] = {
        {{false, 5, 5}, {4.5, 5.5}},
        {{false, 0, 0}, {-0.5, 0.5}},
        {{false, 2147483647, 2147483647}, {2147483646.5, 2147483647.5}},
        {{false, 100, 300}, {100, 300}},
        {{false, 5, 6}, {5, 6}},
        {{true, 0, 255}, {0, 255}},
    };
    // A zero-width range is shown one unit wide, centred on its value, so 5..5 becomes 4.5..5.5;
    // any other range, automatic or not, is shown unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis.lower);
        EXPECT_EQ(ShownRange(c.axis), c.shown);
    }
}

TEST(SampleBlock, SeriesPerMode) {
    // n is the group length and s the series count; with n 3 and s 2, bytes 1..10 go 1 2 3 to
    // Series1, 4 5 6 to Series2, 7 8 9 to Series1 and the short tail 10 to Series2.
    struct Case {
        const char* what;
        WaveMode mode;
        int n;
        int s;
        QByteArray block;
        int fed;
        std::vector<Values> series; // Series1 on; the rest expected empty
    } cases[] = {
        {"SingleAuto", WaveMode::SingleAuto, 1, 1, Bytes({10, 20, 30}), 1, {{10, 20, 30}}},
        {"SingleUser", WaveMode::SingleUser, 1, 1, Bytes({0, 255}), 1, {{0, 255}}},
        {"DoubleAuto pairs", WaveMode::DoubleAuto, 1, 1, Bytes({1, 2, 3, 4}), 1, {{258, 772}}},
        {"DoubleAuto one byte", WaveMode::DoubleAuto, 1, 1, Bytes({5}), 1, {{1280}}},
        {"DoubleAuto odd", WaveMode::DoubleAuto, 1, 1, Bytes({1, 2, 3}), 1, {{258}}},
        {"Double65535 top", WaveMode::Double65535, 1, 1, Bytes({255, 255, 0, 1}), 1, {{65535, 1}}},
        {"Double3000", WaveMode::Double3000, 1, 1, Bytes({0x0B, 0xB8}), 1, {{3000}}},
        {"Single255 N1 S3",
         WaveMode::Single255,
         1,
         3,
         Bytes({1, 2, 3, 4, 5}),
         8,
         {{1, 4}, {2, 5}, {3}}},
        {"Single255 N2 S2",
         WaveMode::Single255,
         2,
         2,
         Bytes({1, 2, 3, 4, 5}),
         8,
         {{1, 2, 5}, {3, 4}}},
        {"Single255 N1 S1", WaveMode::Single255, 1, 1, Bytes({7, 8}), 8, {{7, 8}}},
        {"Single255 N3 S2",
         WaveMode::Single255,
         3,
         2,
         Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
         8,
         {{1, 2, 3, 7, 8, 9}, {4, 5, 6, 10}}},
        {"Single255 short block",
         WaveMode::Single255,
         4,
         8,
         Bytes({1, 2, 3, 4, 5}),
         8,
         {{1, 2, 3, 4}, {5}}},
    };
    for (const Case& c : cases) {
        std::array<SeriesData, kSeriesCount> out;
        const int fed = SampleBlock(c.mode, c.block.constData(), c.block.size(), c.n, c.s, out);
        // fed is 1 for each single-series mode and 8 for Single255, which writes all eight series
        // whatever s is.
        EXPECT_EQ(fed, c.fed) << c.what;
        for (int i = 0; i < kSeriesCount; ++i) {
            const Values expected = i < static_cast<int>(c.series.size()) ? c.series[i] : Values{};
            EXPECT_EQ(ValuesOf(out[i]), expected) << c.what << " Series" << i + 1;
            EXPECT_TRUE(KeysCount(out[i])) << c.what << " Series" << i + 1;
        }
    }
}

TEST(SampleBlock, FullBlocks) {
    // Byte i holds i mod 256, so values can be traced back to their positions.
    QByteArray block(2048, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i);
    std::array<SeriesData, kSeriesCount> out;

    EXPECT_EQ(SampleBlock(WaveMode::SingleAuto, block.constData(), block.size(), 1, 1, out), 1);
    EXPECT_EQ(out[0].values.size(), 2048);
    EXPECT_EQ(SampleBlock(WaveMode::DoubleUser, block.constData(), block.size(), 1, 1, out), 1);
    EXPECT_EQ(out[0].values.size(), 1024);
    // The last of the 1024 pairs is bytes 2046 and 2047, which hold 0xFE and 0xFF.
    EXPECT_EQ(out[0].values.back(), 256.0 * 0xFE + 0xFF);

    // N8 S8: 32 passes of 64 bytes, 256 bytes per series, in block order.
    EXPECT_EQ(SampleBlock(WaveMode::Single255, block.constData(), block.size(), 8, 8, out), 8);
    for (int s = 0; s < kSeriesCount; ++s) {
        ASSERT_EQ(out[s].values.size(), 256);
        // A pass deals eight groups of eight, so Series s starts at byte s·8. Its ninth value, the
        // first of the second pass, is byte 64 + s·8, reduced mod 256 as the bytes wrap.
        EXPECT_EQ(out[s].values[0], s * 8);
        EXPECT_EQ(out[s].values[8], (64 + s * 8) % 256);
        EXPECT_TRUE(KeysCount(out[s]));
    }
}

TEST(SampleBlock, ReusedSeriesKeepNothingOfTheLastBlock) {
    // The window keeps one set of vectors for every block.
    std::array<SeriesData, kSeriesCount> out;
    const QByteArray big(2048, '\x11');
    // Every series now holds 256 bytes of 0x11, so any stale tail left after a shorter refill
    // would show.
    SampleBlock(WaveMode::Single255, big.constData(), big.size(), 1, 8, out);
    const double* before = out[0].values.constData();

    const QByteArray small = Bytes({1, 2, 3, 4, 5});
    SampleBlock(WaveMode::Single255, small.constData(), small.size(), 1, 3, out);
    EXPECT_EQ(ValuesOf(out[0]), (Values{1, 4}));
    EXPECT_EQ(ValuesOf(out[2]), (Values{3}));
    // S3 leaves Series4 to Series8 unfed, and Single255 empties them.
    for (int s = 3; s < kSeriesCount; ++s)
        EXPECT_TRUE(out[s].values.isEmpty()) << "Series" << s + 1;
    EXPECT_EQ(out[0].values.constData(), before) << "refilled in place";

    // A single-series mode touches Series1 only: the others keep their points.
    SampleBlock(WaveMode::DoubleAuto, small.constData(), small.size(), 1, 3, out);
    // The five bytes give the pairs 1 2 and 3 4, that is 258 and 772, and the odd fifth byte is
    // dropped.
    EXPECT_EQ(ValuesOf(out[0]), (Values{258, 772}));
    EXPECT_EQ(ValuesOf(out[1]), (Values{2, 5}));

    // "无波形显示" and no selection touch nothing.
    EXPECT_EQ(SampleBlock(WaveMode::NoWave, big.constData(), big.size(), 1, 3, out), 0);
    EXPECT_EQ(SampleBlock(std::nullopt, big.constData(), big.size(), 1, 3, out), 0);
    // Series1 still holds the DoubleAuto values after the two calls that plot nothing.
    EXPECT_EQ(ValuesOf(out[0]), (Values{258, 772}));

    // Long blocks after short ones: the keys count from 0 all the way in
    // every mode, though only the new ones are written.
    for (const WaveMode mode :
         {WaveMode::Single255, WaveMode::SingleAuto, WaveMode::DoubleAuto, WaveMode::Single255}) {
        // Each big block after a small one makes the keys grow again. Series that a single-series
        // mode leaves alone keep their older points, and their keys must still match.
        SampleBlock(mode, big.constData(), big.size(), 2, 8, out);
        for (int s = 0; s < kSeriesCount; ++s)
            EXPECT_TRUE(KeysCount(out[s])) << WaveModeIndex(mode) << " Series" << s + 1;
        SampleBlock(mode, small.constData(), small.size(), 1, 2, out);
    }
}

TEST(CycleCaption, EightClicksComeBack) {
    for (const char* start : {"N1", "S1", "N5"}) {
        QString caption = QString::fromLatin1(start);
        std::vector<int> seen;
        // From any start, eight clicks visit every number 1..8 once, keep the letter and come
        // back.
        for (int click = 0; click < 8; ++click) {
            caption = NextCycleCaption(caption);
            seen.push_back(CaptionNumber(caption));
        }
        EXPECT_EQ(caption, QString::fromLatin1(start));
        std::vector<int> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << start;
    }
    // The cycle wraps from 8 to 1.
    EXPECT_EQ(NextCycleCaption(QStringLiteral("N8")), QStringLiteral("N1"));
    EXPECT_EQ(NextCycleCaption(QStringLiteral("S3")), QStringLiteral("S4"));
    EXPECT_EQ(CaptionNumber(QStringLiteral("S8")), 8);
}
