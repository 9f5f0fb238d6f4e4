// The rolling plot's pure side: the rings, the modes' samples across blocks,
// the numbers read from text lines, and the CSV text.
#include "terminal/chart/ChartCsv.h"
#include "terminal/chart/NumberLines.h"
#include "terminal/chart/RollingSeries.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace tarvessa;

namespace {

// A NaN y marks a gap; the ChartCsv cases expect such a sample written as an empty cell.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// NaN is spelled out so gaps compare as text; every other value gets 17 significant digits, enough
// to tell any two doubles apart, which is why -4E-1 is expected as -0.40000000000000002.
std::string Number(double v) {
    if (std::isnan(v))
        return "nan";
    return QString::number(v, 'g', 17).toStdString();
}

// Every series that holds samples, or has a name: "name: x=y x=y".
std::string Render(const RollingSeries& rolling, const NumberLines* lines = nullptr) {
    std::string text;
    for (int s = 0; s < kSeriesCount; ++s) {
        // Names come only from a NumberLines; the BlockStream cases pass none, so their series
        // always print as SeriesN.
        const QByteArray name = lines ? lines->Names()[size_t(s)] : QByteArray();
        // A series with a name but no samples still prints, as "a:" alone in the bad labelled
        // value case, while an unnamed empty one is left out, so a skipped column leaves a hole in
        // the numbering.
        if (rolling.Size(s) == 0 && name.isEmpty())
            continue;
        // The fallback name counts from one: series index 0 prints as Series1.
        text += name.isEmpty() ? "Series" + std::to_string(s + 1) : name.toStdString();
        text += ":";
        for (int i = 0; i < rolling.Size(s); ++i) {
            // Index 0 is the oldest sample still held, so after the ring rolls the first pair
            // shown is not x=0.
            const SamplePoint p = rolling.At(s, i);
            text += " " + Number(p.x) + "=" + Number(p.y);
        }
        text += "\n";
    }
    return text;
}

// Each int is narrowed to one char, so 255 becomes the single raw byte 0xFF and 1, 2 become the
// bytes 1 and 2, not digits.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(v));
    return bytes;
}

} // namespace

TEST(NumberLines, ReadsTheFormatsSketchesPrint) {
    // longLine has one character more than kMaxLine and must be counted as a skipped line;
    // fullLine is a 1 padded with blanks to exactly kMaxLine characters and must still be read.
    const std::string longLine(NumberLines::kMaxLine + 1, '7');
    const std::string fullLine = "1" + std::string(NumberLines::kMaxLine - 1, ' ');
    // shown is the expected Render text, whose x is the index of the value line (the first line
    // read is x=0); the two counts are the expected SkippedLines and SkippedParts.
    const struct {
        const char* name;
        std::vector<std::string> blocks;
        const char* shown;
        uint64_t skippedLines;
        uint64_t skippedParts;
    } cases[] = {
        {"blanks between values",
         {"1 2  3\n4 5 6\n"},
         "Series1: 0=1 1=4\nSeries2: 0=2 1=5\nSeries3: 0=3 1=6\n",
         0,
         0},
        // The Arduino plotter takes a comma only between labelled values.
        {"commas between unlabelled values",
         {"1,2, 3\n"},
         "Series1: 0=1\nSeries2: 0=2\nSeries3: 0=3\n",
         0,
         0},
        {"tabs", {"1\t2\n"}, "Series1: 0=1\nSeries2: 0=2\n", 0, 0},
        {"labels with colons", {"a:1,b:2\na:3,b:4\n"}, "a: 0=1 1=3\nb: 0=2 1=4\n", 0, 0},
        // ... and not "=" as a label's separator.
        {"labels with equals signs", {"a=1 b=2\n"}, "a: 0=1\nb: 0=2\n", 0, 0},
        {"a blank after the separator",
         {"temp: 23.5, hum : 40\n"},
         "temp: 0=23.5\nhum: 0=40\n",
         0,
         0},
        {"labels with blanks, by commas",
         {"left wheel:3,right wheel:4\n"},
         "left wheel: 0=3\nright wheel: 0=4\n",
         0,
         0},
        {"labels with blanks, by blanks",
         {"left wheel:3 right wheel:-4\n"},
         "left wheel: 0=3\nright wheel: 0=-4\n",
         0,
         0},
        {"labels in another order",
         {"a:1 b:2\nb:3 a:4\nb:5\n"},
         "a: 0=1 1=4\nb: 0=2 1=3 2=5\n",
         0,
         0},
        {"a header by commas", {"time,left wheel\n1,2\n"}, "time: 0=1\nleft wheel: 0=2\n", 0, 0},
        {"a header by blanks", {"x y\n1 2\n"}, "x: 0=1\ny: 0=2\n", 0, 0},
        {"a label-only line", {"a:,b:\n5 6\nb:7\n"}, "a: 0=5\nb: 0=6 1=7\n", 0, 0},
        {"signs, decimals, exponents",
         {"+1 -2.5 3e2 -4E-1 .5 5.\n"},
         "Series1: 0=1\nSeries2: 0=-2.5\nSeries3: 0=300\nSeries4: 0=-0.40000000000000002\nSeries5: "
         "0=0.5\nSeries6: 0=5\n",
         0,
         0},
        {"nan and inf are gaps",
         {"1 nan -inf INF\n2 3 4 5\n"},
         "Series1: 0=1 1=2\nSeries2: 0=nan 1=3\nSeries3: 0=nan 1=4\nSeries4: 0=nan 1=5\n",
         0,
         0},
        {"a part that is no number keeps the others in place",
         {"1 x 3\n"},
         "Series1: 0=1\nSeries3: 0=3\n",
         0,
         1},
        {"hexadecimal, doubled signs, beyond a double",
         {"0x10 --1 1e999 4\n"},
         "Series4: 0=4\n",
         0,
         3},
        {"a value too many",
         {"1 2 3 4 5 6 7 8 9\n"},
         "Series1: 0=1\nSeries2: 0=2\nSeries3: 0=3\nSeries4: 0=4\nSeries5: 0=5\nSeries6: "
         "0=6\nSeries7: 0=7\nSeries8: 0=8\n",
         0,
         1},
        {"a label too many",
         {"a:1 b:1 c:1 d:1 e:1 f:1 g:1 h:1 i:1\n"},
         "a: 0=1\nb: 0=1\nc: 0=1\nd: 0=1\ne: 0=1\nf: 0=1\ng: 0=1\nh: 0=1\n",
         0,
         1},
        {"unlabelled values beside labelled ones", {"a:1,2\na:3 4\n"}, "a: 0=1 1=3\n", 0, 2},
        {"a bad labelled value", {"a:x b:2\n:5\n"}, "a:\nb: 0=2\n", 0, 2},
        {"LF, CR LF and CR", {"1\r\n2\r3\n4\n"}, "Series1: 0=1 1=2 2=3 3=4\n", 0, 0},
        {"empty lines", {"\n\r\n1\n\n2\n"}, "Series1: 0=1 1=2\n", 0, 0},
        {"a line cut over blocks", {"a:1", "2,b:", "3\n"}, "a: 0=12\nb: 0=3\n", 0, 0},
        {"CR LF cut between blocks", {"1\r", "\n2\r", "\n", "3\n"}, "Series1: 0=1 1=2 2=3\n", 0, 0},
        {"a line too long", {longLine + "\n5\n"}, "Series1: 0=5\n", 1, 0},
        {"a line too long, over blocks",
         {longLine.substr(0, 3000), longLine.substr(3000), "\r\n5\n"},
         "Series1: 0=5\n",
         1,
         0},
        {"a line of the longest length", {fullLine + "\n"}, "Series1: 0=1\n", 0, 0},
        {"a line without its end", {"1\n2"}, "Series1: 0=1\n", 0, 0},
    };
    // Each case gets a fresh reader and ring, so names and counts from one case never reach the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RollingSeries rolling;
        NumberLines lines;
        for (const std::string& block : c.blocks)
            lines.Feed(block.data(), block.size(), rolling);
        EXPECT_EQ(Render(rolling, &lines), c.shown);
        EXPECT_EQ(lines.SkippedLines(), c.skippedLines);
        EXPECT_EQ(lines.SkippedParts(), c.skippedParts);
    }
}

// The stream is read whole once, then split at every point into two blocks, including between CR
// and LF and inside a label, a number or a separator; every split must give the same series.
TEST(NumberLines, EveryCutOfTheStreamReadsTheSame) {
    const std::string stream = "sin:0.5,cos:-1e-3\r\nsin:0.25 cos:2\rleft wheel=3\n1,2,3\n";
    RollingSeries whole;
    NumberLines wholeLines;
    wholeLines.Feed(stream.data(), stream.size(), whole);
    const std::string expected = Render(whole, &wholeLines);
    // The fourth line, 1,2,3, has no labels, so its values go to series by position and land at
    // x=3 in the already named sin, cos and left wheel; "left wheel=3" shows "=" taken as a
    // separator.
    ASSERT_EQ(expected, "sin: 0=0.5 1=0.25 3=1\ncos: 0=-0.001 1=2 3=2\nleft wheel: 2=3 3=3\n");
    // Cuts run from 1 to one short of the end, so neither block is ever empty.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        RollingSeries rolling;
        NumberLines lines;
        lines.Feed(stream.data(), cut, rolling);
        lines.Feed(stream.data() + cut, stream.size() - cut, rolling);
        EXPECT_EQ(Render(rolling, &lines), expected);
    }
}

// A port opened on a device that already prints: the first line may be cut.
TEST(NumberLines, AStreamMetMidLineStartsAtTheNextLine) {
    const struct {
        const char* name;
        std::vector<std::string> blocks;
        const char* shown;
    } cases[] = {
        {"the rest of a line", {"5,b:2\nc:3\n"}, "c: 0=3\n"},
        {"over blocks, CR LF cut", {"5,b:", "2\r", "\nc:3\n"}, "c: 0=3\n"},
        {"at a line's start", {"\n7\n"}, "Series1: 0=7\n"},
        {"a cut line dropped", {"a:1", "\n2\n"}, "Series1: 0=2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RollingSeries rolling;
        NumberLines lines;
        // Only this case skips after data was fed: the half line "a:1" must be dropped whole,
        // leaving no name "a", and the next full line "2" becomes Series1 at x=0.
        if (std::string(c.name) == "a cut line dropped") {
            lines.Feed(c.blocks[0].data(), c.blocks[0].size(), rolling); // kept, cut
            lines.SkipToLineEnd();
        } else {
            // Skipping first ignores everything up to the first line end; when the stream starts
            // with a line end, only that empty line goes.
            lines.SkipToLineEnd();
            lines.Feed(c.blocks[0].data(), c.blocks[0].size(), rolling);
        }
        for (size_t b = 1; b < c.blocks.size(); ++b)
            lines.Feed(c.blocks[b].data(), c.blocks[b].size(), rolling);
        EXPECT_EQ(Render(rolling, &lines), c.shown);
        // Text passed over by SkipToLineEnd counts neither as a skipped line nor as a skipped
        // part.
        EXPECT_EQ(lines.SkippedLines(), 0u);
        EXPECT_EQ(lines.SkippedParts(), 0u);
    }
}

TEST(NumberLines, NamesCountAndReset) {
    RollingSeries rolling;
    NumberLines lines;
    // The version is read first so only its change is checked: a name seen twice must bump it
    // once.
    const uint64_t before = lines.NamesVersion();
    const std::string text = "a:1\na:2\nx 1\n";
    lines.Feed(text.data(), text.size(), rolling);
    EXPECT_EQ(lines.NamesVersion(), before + 1); // "a" once
    EXPECT_EQ(lines.SeriesInUse(), 2);           // "a", and Series2 for the 1
    // The line "x 1" counts as a value line even though its first part is no number; that part is
    // the one skipped part.
    EXPECT_EQ(lines.ValueLines(), 3u);
    EXPECT_EQ(lines.SkippedParts(), 1u);
    // After Reset the names, the skipped parts and the series in use are all back to none.
    lines.Reset();
    EXPECT_TRUE(lines.Names()[0].isEmpty());
    EXPECT_EQ(lines.SkippedParts(), 0u);
    EXPECT_EQ(lines.SeriesInUse(), 0);
}

// The whole text must be one decimal number: an empty text, a lone or doubled sign, trailing
// characters, hexadecimal, a decimal comma, a missing mantissa or exponent, or a value beyond a
// double all give no value.
TEST(ReadPlotNumber, TakesNumbersOnly) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0", 0.0},
        {"-0.5", -0.5},
        {"+3", 3.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"1.", 1.0},
        {".5", 0.5},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1x", std::nullopt},
        {"0x1F", std::nullopt},
        {"1,5", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadPlotNumber(c.text), c.value);
    }
    // Every spelling of nan or inf, in any case, with or without a sign, including "infinity",
    // reads as NaN, a gap, never as an infinite value.
    for (const char* gap : {"nan", "NaN", "-nan", "inf", "-Inf", "+INF", "infinity"}) {
        SCOPED_TRACE(gap);
        const auto v = ReadPlotNumber(gap);
        ASSERT_TRUE(v);
        EXPECT_TRUE(std::isnan(*v));
    }
}

TEST(RollingSeries, KeepsTheLastSamplesWithinItsBounds) {
    // With the smallest capacity, 25 appends leave the ten newest, x 15 to 24, in Size, while
    // Total still counts all 25.
    RollingSeries rolling(RollingSeries::kMinCapacity);
    for (int i = 0; i < 25; ++i)
        rolling.Append(0, i, i * 10);
    // A later append to another series with a smaller x leaves LastX at 24.
    rolling.Append(1, 7, 1);
    EXPECT_EQ(rolling.Size(0), 10);
    EXPECT_EQ(rolling.Total(0), 25u);
    EXPECT_EQ(rolling.At(0, 0), (SamplePoint{15, 150}));
    EXPECT_EQ(rolling.At(0, 9), (SamplePoint{24, 240}));
    EXPECT_EQ(rolling.LastX(), 24);

    // Growing past the largest capacity clamps to it and keeps the held samples in their order, so
    // an eleventh sample fits.
    rolling.SetCapacity(RollingSeries::kMaxCapacity + 1); // taken as the largest
    EXPECT_EQ(rolling.Capacity(), RollingSeries::kMaxCapacity);
    EXPECT_EQ(rolling.At(0, 0), (SamplePoint{15, 150})); // nothing lost, order kept
    rolling.Append(0, 25, 250);
    EXPECT_EQ(rolling.Size(0), 11);
    EXPECT_EQ(rolling.At(0, 10), (SamplePoint{25, 250}));

    // Shrinking keeps the newest: of samples 15 to 25 the oldest one goes, so x 16 to 25 stay, and
    // series 1's single sample is untouched.
    rolling.SetCapacity(1); // taken as the smallest: the latest ten stay
    EXPECT_EQ(rolling.Capacity(), RollingSeries::kMinCapacity);
    EXPECT_EQ(rolling.Size(0), 10);
    EXPECT_EQ(rolling.At(0, 0), (SamplePoint{16, 160}));
    EXPECT_EQ(rolling.At(0, 9), (SamplePoint{25, 250}));
    EXPECT_EQ(rolling.Size(1), 1);

    // Clear empties every ring, resets Total and leaves no last x.
    rolling.Clear();
    EXPECT_EQ(rolling.Size(0), 0);
    EXPECT_EQ(rolling.Total(0), 0u);
    EXPECT_FALSE(rolling.LastX());
}

// Pairs are read high byte first: 1, 2 give 258 and 3, 4 give 772; a lone last byte waits for its
// partner. Bytes are dealt over the series, group at a time: with group 2 over two series, 1 and 2
// go to Series1, 3 and 4 to Series2, 5 back to Series1; x counts each series' own samples.
TEST(BlockStream, TakesTheModesSamplesAcrossBlocks) {
    const struct {
        const char* name;
        WaveMode mode;
        int group, series;
        std::vector<std::string> blocks;
        const char* shown;
    } cases[] = {
        {"single bytes",
         WaveMode::SingleAuto,
         1,
         1,
         {Bytes({1, 2}), Bytes({3})},
         "Series1: 0=1 1=2 2=3\n"},
        {"a pair cut after its first byte",
         WaveMode::DoubleAuto,
         1,
         1,
         {Bytes({1, 2, 3}), Bytes({4})},
         "Series1: 0=258 1=772\n"},
        {"pairs one byte a block",
         WaveMode::Double65535,
         1,
         1,
         {Bytes({1}), Bytes({2}), Bytes({3, 4}), Bytes({255})},
         "Series1: 0=258 1=772\n"},
        {"dealt one by one over three series",
         WaveMode::Single255,
         1,
         3,
         {Bytes({1, 2}), Bytes({3, 4, 5})},
         "Series1: 0=1 1=4\nSeries2: 0=2 1=5\nSeries3: 0=3\n"},
        {"dealt in twos over two series",
         WaveMode::Single255,
         2,
         2,
         {Bytes({1, 2, 3}), Bytes({4, 5})},
         "Series1: 0=1 1=2 2=5\nSeries2: 0=3 1=4\n"},
        {"no waveform takes nothing", WaveMode::NoWave, 1, 1, {Bytes({1, 2})}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RollingSeries rolling;
        BlockStream stream;
        for (const std::string& block : c.blocks)
            stream.Feed(c.mode, c.group, c.series, block.data(), block.size(), rolling);
        EXPECT_EQ(Render(rolling), c.shown);
    }
}

// 9, 8, 7 are three byte samples; a one-byte block in the user-range mode keeps the same line as
// x=3, and a call with no mode adds nothing.
TEST(BlockStream, AnotherKindOfSampleStartsAfresh) {
    RollingSeries rolling;
    BlockStream stream;
    const std::string a = Bytes({9, 8, 7});
    stream.Feed(WaveMode::SingleAuto, 1, 1, a.data(), a.size(), rolling);
    // The user range and the axis do not break the line ...
    stream.Feed(WaveMode::SingleUser, 1, 1, a.data(), 1, rolling);
    EXPECT_EQ(Render(rolling), "Series1: 0=9 1=8 2=7 3=9\n");
    stream.Feed(std::nullopt, 1, 1, a.data(), a.size(), rolling);
    EXPECT_EQ(rolling.Size(0), 4);
    // ... pairs instead of bytes do, and so does a pair's lone first byte.
    stream.Feed(WaveMode::DoubleAuto, 1, 1, a.data(), a.size(), rolling);
    // Switching to pairs clears the series: 9 and 8 make 9×256+8 = 2312, and 7 waits.
    EXPECT_EQ(Render(rolling), "Series1: 0=2312\n");
    stream.Feed(WaveMode::Single255, 1, 2, a.data(), 1, rolling);
    // Back to bytes clears again and drops the waiting 7, so only the new 9 remains.
    EXPECT_EQ(Render(rolling), "Series1: 0=9\n");
    // Only the series count changes here, from 2 to 3, yet the series start afresh and dealing
    // restarts at Series1.
    stream.Feed(WaveMode::Single255, 1, 3, a.data(), 2, rolling); // S changed
    EXPECT_EQ(Render(rolling), "Series1: 0=9\nSeries2: 0=8\n");
}

// Resync keeps the samples already taken but drops the waiting byte 3, so 0, 5 make 5 rather than
// 3×256+0; for dealt bytes it restarts at Series1, so after 1 and 2 went to Series1 and Series2,
// the 4 goes to Series1, not Series3.
TEST(BlockStream, ANewConnectionDropsAWaitingByteAndDealsAfresh) {
    RollingSeries rolling;
    BlockStream pairs;
    pairs.Feed(WaveMode::DoubleAuto, 1, 1, Bytes({1, 2, 3}).data(), 3, rolling);
    pairs.Resync();
    pairs.Feed(WaveMode::DoubleAuto, 1, 1, Bytes({0, 5}).data(), 2, rolling);
    EXPECT_EQ(Render(rolling), "Series1: 0=258 1=5\n");

    RollingSeries dealt;
    BlockStream bytes;
    bytes.Feed(WaveMode::Single255, 1, 3, Bytes({1, 2}).data(), 2, dealt);
    bytes.Resync();
    bytes.Feed(WaveMode::Single255, 1, 3, Bytes({4}).data(), 1, dealt);
    EXPECT_EQ(Render(dealt), "Series1: 0=1 1=4\nSeries2: 0=2\n");
}

// Rows cover every x any series holds, in order, one column per series; a cell is empty where that
// series has no sample at that x or holds NaN. Empty series get no column, all empty gives no
// text, names holding the separator or a quote are quoted with quotes doubled, and values get 17
// significant digits.
TEST(ChartCsv, WritesTheSeriesSideBySide) {
    const struct {
        const char* name;
        std::vector<CsvSeries> series;
        const char* csv;
    } cases[] = {
        {"nothing", {{"a", {}, {}}}, ""},
        {"two series, one shorter",
         {{"sin", {0, 1, 2}, {0.5, -1, 2}}, {"cos", {0, 1}, {1, 0}}},
         "sample,sin,cos\n0,0.5,1\n1,-1,0\n2,2,\n"},
        {"rolled off at different places, a gap",
         {{"a", {5, 6, 7}, {1, kNan, 3}}, {"b", {3, 7}, {9, 8}}},
         "sample,a,b\n3,,9\n5,1,\n6,,\n7,3,8\n"},
        {"names quoted where needed",
         {{"a,b", {0}, {1}}, {"say \"hi\"", {0}, {2}}, {"left wheel", {0}, {0.1}}},
         "sample,\"a,b\",\"say \"\"hi\"\"\",left wheel\n0,1,2,0.10000000000000001\n"},
        {"an empty series left out",
         {{"Series1", {}, {}}, {"Series2", {0}, {65535}}},
         "sample,Series2\n0,65535\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChartCsv(c.series), QString::fromUtf8(c.csv));
    }

    // With tabs for the clipboard: a comma needs no quotes there, a tab does.
    const std::vector<CsvSeries> tabbed{{"a,b", {0, 2}, {1, 3}}, {"c\td", {1}, {2}}};
    // The separator is the second argument: with a tab, "a,b" stays bare while "c\td" is quoted.
    EXPECT_EQ(ChartCsv(tabbed, u'\t'), "sample\ta,b\t\"c\td\"\n0\t1\t\n1\t\t2\n2\t3\t\n");
}
