// The receive history's pure parts: the ring of blocks, the lines of the text
// and hexadecimal views, search, and where the view stands while data comes.
#include "terminal/history/HistoryBuffer.h"
#include "terminal/history/HistoryLines.h"
#include "terminal/history/HistoryScroll.h"
#include "terminal/history/HistorySearch.h"
#include "tests/support/TestMain.h"

#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace tarvessa;

namespace {

constexpr size_t kCost = HistoryBuffer::kEntryCost;
// Every entry in a chunk of its own size: the memory held is exactly the
// bytes plus kCost an entry, so a cap can be written in those terms.
constexpr size_t kExact = 1;

std::string Kept(const HistoryBuffer& buffer) {
    std::string all;
    for (uint64_t seq = buffer.FirstSeq(); seq < buffer.EndSeq(); ++seq)
        if (buffer.At(seq).kind == HistoryEntry::Kind::Block)
            all += buffer.At(seq).Bytes();
    return all;
}

void Add(HistoryBuffer& buffer, const std::string& bytes, qint64 ms = 0) {
    buffer.Append(bytes.data(), bytes.size(), ms);
}

std::vector<QString> Texts(const std::vector<HistoryLine>& lines) {
    std::vector<QString> texts;
    for (const HistoryLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

std::vector<QString> Lines(const std::string& bytes, HistoryMode mode, int columns) {
    HistoryBuffer buffer;
    Add(buffer, bytes);
    std::vector<HistoryLine> lines;
    LayoutEntry(buffer.At(0), 0, mode, columns, lines);
    lines.erase(lines.begin()); // the header
    return Texts(lines);
}

} // namespace

TEST(HistoryBuffer, KeepsTheNewestBlocksInOrderUnderTheCap) {
    struct Case {
        const char* name;
        size_t cap;
        std::vector<std::string> blocks;
        std::string kept;
        uint64_t droppedBytes;
        uint64_t droppedBlocks;
    };
    const Case cases[] = {
        {"all fit", 3 * (4 + kCost), {"aaaa", "bbbb", "cccc"}, "aaaabbbbcccc", 0, 0},
        {"one over: the oldest goes",
         3 * (4 + kCost),
         {"aaaa", "bbbb", "cccc", "d"},
         "bbbbccccd",
         4,
         1},
        {"a big block pushes out several",
         3 * (4 + kCost),
         {"aaaa", "bbbb", "cccc", std::string(kCost + 8, 'x')},
         "cccc" + std::string(kCost + 8, 'x'),
         8,
         2},
        {"a block over the cap stays alone",
         10,
         {"ab", "cd", std::string(50, 'z')},
         std::string(50, 'z'),
         4,
         2},
        // The memory held stays the bytes and records kept, exactly:
        {"an empty block keeps no room of a dropped one",
         2 * (4 + kCost),
         {"aaaa", "", "bbbb"},
         "bbbb",
         4,
         1},
        {"a drained big block's room goes with it",
         100 + 4 + 2 * kCost,
         {std::string(100, 'x'), "aaaa", "bbbb"},
         "aaaabbbb",
         100,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryBuffer buffer(c.cap, kExact);
        for (const std::string& block : c.blocks) {
            Add(buffer, block);
            EXPECT_EQ(buffer.Held(), buffer.Bytes() + buffer.Count() * kCost);
        }
        EXPECT_EQ(Kept(buffer), c.kept);
        EXPECT_EQ(buffer.DroppedBytes(), c.droppedBytes);
        EXPECT_EQ(buffer.DroppedBlocks(), c.droppedBlocks);
        EXPECT_EQ(buffer.Bytes(), c.kept.size());
        EXPECT_EQ(buffer.Blocks(), c.blocks.size() - c.droppedBlocks);
        EXPECT_EQ(buffer.FirstSeq(), c.droppedBlocks);
        EXPECT_EQ(buffer.EndSeq(), c.blocks.size());
    }
}

// Many times round its storage: what is kept is always the stream's tail,
// each block where the stream put it, and the memory held never passes the
// cap while most of it holds bytes.
TEST(HistoryBuffer, WrapsRoundItsStorageKeepingTheTail) {
    const size_t cap = size_t{256} << 10;
    const size_t chunk = cap / 16;
    HistoryBuffer buffer(cap);
    std::string stream;
    uint32_t state = 1;
    for (int i = 0; i < 20000; ++i) {
        std::string block(1 + (i * 37) % 300, '\0');
        for (char& c : block)
            c = char((state = state * 1103515245u + 12345u) >> 24);
        stream += block;
        Add(buffer, block, i);
        ASSERT_LE(buffer.Held(), cap);
    }
    EXPECT_EQ(Kept(buffer), stream.substr(stream.size() - buffer.Bytes()));
    EXPECT_EQ(buffer.DroppedBytes() + buffer.Bytes(), stream.size());
    // The slack: the drained part of the oldest chunk, the unfilled part of
    // the newest, and what a block too big for a chunk's end leaves there.
    EXPECT_GT(buffer.Bytes() + buffer.Count() * kCost, cap - 3 * chunk);
    for (uint64_t seq = buffer.FirstSeq() + 1; seq < buffer.EndSeq(); ++seq) {
        EXPECT_EQ(buffer.At(seq).streamPos, buffer.At(seq - 1).StreamEnd());
        EXPECT_EQ(buffer.At(seq).timeMs, qint64(seq));
    }
}

TEST(HistoryBuffer, MarksCountAgainstTheCapButAreNoDroppedBytes) {
    HistoryBuffer buffer(2 * (4 + kCost) + 10 + kCost, kExact);
    buffer.AppendOpened("/dev/pts/1", 5);
    Add(buffer, "aaaa");
    Add(buffer, "bbbb");
    EXPECT_EQ(buffer.Count(), 3u);
    Add(buffer, "cccc"); // the mark goes first
    EXPECT_EQ(buffer.At(buffer.FirstSeq()).kind, HistoryEntry::Kind::Block);
    EXPECT_EQ(Kept(buffer), "aaaabbbbcccc");
    EXPECT_EQ(buffer.DroppedBytes(), 0u);
    Add(buffer, "dddd");
    EXPECT_EQ(Kept(buffer), "bbbbccccdddd");
    EXPECT_EQ(buffer.DroppedBlocks(), 1u);
    EXPECT_EQ(buffer.DroppedBytes(), 4u);
}

TEST(HistoryBuffer, ALowerCapDropsAtOnceAndClearStartsAfresh) {
    HistoryBuffer buffer(HistoryBuffer::kDefaultCap, kExact);
    for (int i = 0; i < 10; ++i)
        Add(buffer, std::string(100, char('0' + i)));
    buffer.SetCap(2 * (100 + kCost));
    EXPECT_EQ(Kept(buffer), std::string(100, '8') + std::string(100, '9'));
    EXPECT_EQ(buffer.DroppedBlocks(), 8u);
    const uint64_t generation = buffer.Generation();
    buffer.Clear();
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(buffer.DroppedBytes(), 0u);
    EXPECT_EQ(buffer.StreamEnd(), 0u);
    EXPECT_NE(buffer.Generation(), generation);
    Add(buffer, "x");
    EXPECT_EQ(buffer.FirstSeq(), 10u); // numbers are never reused
    EXPECT_EQ(Kept(buffer), "x");
}

// A flood fills fresh chunks: each comes with its pages already in memory,
// so the blocks that fill it take no page fault each (the default 1 MiB
// chunks); a small cap's small chunks come from the heap.
TEST(HistoryBuffer, AChunkIsInMemoryAsSoonAsItIsTaken) {
    HistoryBuffer buffer;
    Add(buffer, std::string(100, 'a'));
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t chunk = size_t{1} << 20;
    const auto* start = buffer.At(0).data; // the first entry opens its chunk
    ASSERT_EQ(reinterpret_cast<uintptr_t>(start) % page, 0u) << "a chunk starts a mapping";
    std::vector<unsigned char> resident(chunk / page);
    ASSERT_EQ(::mincore(const_cast<char*>(start), chunk, resident.data()), 0);
    EXPECT_EQ(std::count(resident.begin(), resident.end(), 1), ptrdiff_t(resident.size()));

    HistoryBuffer small(size_t{256} << 10); // 16 KiB chunks
    Add(small, "b");
    EXPECT_EQ(Kept(small), "b");
}

// Lowered from 64 MiB (1 MiB chunks) to 1 MiB: the newest blocks move into
// chunks of the new size instead of one old chunk taking the whole cap.
TEST(HistoryBuffer, ALowerCapKeepsTheNewestInSmallerChunks) {
    HistoryBuffer buffer;
    std::string stream;
    for (int i = 0; i < 1536; ++i) {
        const std::string block(2048, char('a' + i % 26));
        stream += block;
        Add(buffer, block);
    }
    const size_t cap = size_t{1} << 20;
    buffer.SetCap(cap);
    EXPECT_LE(buffer.Held(), cap);
    EXPECT_GT(buffer.Bytes(), cap - 3 * (cap / 16));
    EXPECT_EQ(Kept(buffer), stream.substr(stream.size() - buffer.Bytes()));
    EXPECT_EQ(buffer.DroppedBytes() + buffer.Bytes(), stream.size());
    EXPECT_EQ(buffer.EndSeq(), 1536u);
    Add(buffer, "more");
    EXPECT_LE(buffer.Held(), cap);
    EXPECT_EQ(Kept(buffer), stream.substr(stream.size() - buffer.Bytes() + 4) + "more");
}

TEST(HistoryLines, TextAndHexLinesOfKnownBlocks) {
    const std::string zhong = "\xD6\xD0"; // 中 in GBK
    struct Case {
        const char* name;
        std::string bytes;
        HistoryMode mode;
        int columns;
        std::vector<QString> lines;
    };
    const Case cases[] = {
        {"a break after each line feed", "AT\r\nOK\r\n", HistoryMode::Text, 80, {"AT␍␊", "OK␍␊"}},
        {"wrapped at the width", "0123456789", HistoryMode::Text, 8, {"01234567", "89"}},
        {"wide characters take two columns",
         zhong + zhong + zhong + zhong + zhong,
         HistoryMode::Text,
         8,
         {"中中中中", "中"}},
        {"a 0 byte shows and the text goes on",
         std::string("A\0B", 3),
         HistoryMode::Text,
         80,
         {"A␀B"}},
        {"control bytes as pictures, a lone lead byte",
         "\x01\x7F\x81",
         HistoryMode::Text,
         80,
         {"␁␡\uFFFD"}},
        {"hex: 8 to a line at 40 columns",
         "0123456789",
         HistoryMode::Hex,
         40,
         {"30 31 32 33 34 35 36 37", "38 39"}},
        {"hex: 32 to a line at 100 columns",
         std::string(33, '\xAB'),
         HistoryMode::Hex,
         100,
         {QString("AB ").repeated(31) + "AB", "AB"}},
        {"hex: a line feed breaks nothing", "A\nB", HistoryMode::Hex, 80, {"41 0A 42"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(c.bytes, c.mode, c.columns), c.lines);
    }
}

// The view gives the columns its font draws: a character from a wider
// fallback font must not run the line past the edge.
TEST(HistoryLines, TextWrapsAtTheColumnsTheScreenGives) {
    HistoryBuffer buffer;
    const std::string circledOne = "\xA2\xD9"; // GBK
    Add(buffer, circledOne + circledOne + circledOne + "AB");
    std::vector<HistoryLine> lines;
    LayoutEntry(buffer.At(0), 0, HistoryMode::Text, 8, lines,
                [](char16_t c) { return c < 0x80 ? 1 : 3; });
    lines.erase(lines.begin()); // the header
    EXPECT_EQ(Texts(lines), (std::vector<QString>{"\u2460\u2460", "\u2460AB"}));
}

TEST(HistoryLines, HeaderMarkAndTheBytesBehindEachCharacter) {
    HistoryBuffer buffer;
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
    buffer.AppendOpened("/dev/ttyUSB0 · 19200 8N1", at.toMSecsSinceEpoch() - 1000);
    Add(buffer,
        "\xD6\xD0"
        "A\n"
        "\xCE\xC4",
        at.toMSecsSinceEpoch());
    std::vector<HistoryLine> lines;
    LayoutEntry(buffer.At(0), 0, HistoryMode::Text, 80, lines);
    LayoutEntry(buffer.At(1), 1, HistoryMode::Text, 80, lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "── 2024-03-05 14:07:08.042 opened /dev/ttyUSB0 · 19200 8N1 ──");
    EXPECT_EQ(lines[1].text, "14:07:09.042 · 6 bytes");
    EXPECT_EQ(lines[2].text, "中A␊");
    EXPECT_EQ(lines[2].charBytes, (std::vector<uint32_t>{0, 2, 3, 4}));
    EXPECT_EQ(lines[3].text, "文");
    EXPECT_EQ(lines[3].byteStart, 4u);
    EXPECT_EQ(lines[3].byteEnd, 6u);
    EXPECT_EQ(CharOfByte(lines[2], HistoryMode::Text, 2), 1);
    EXPECT_EQ(ByteAtChar(lines[2], HistoryMode::Text, 1), 2u);
    EXPECT_EQ(ByteAtChar(lines[2], HistoryMode::Text, 3), 4u);

    std::vector<HistoryLine> hex;
    LayoutEntry(buffer.At(1), 1, HistoryMode::Hex, 80, hex);
    EXPECT_EQ(hex[1].text, "D6 D0 41 0A CE C4");
    EXPECT_EQ(CharOfByte(hex[1], HistoryMode::Hex, 2), 6);
    EXPECT_EQ(ByteAtChar(hex[1], HistoryMode::Hex, 6), 2u);
    EXPECT_EQ(ByteAtChar(hex[1], HistoryMode::Hex, 17), 6u);
    Add(buffer, "x");
    EXPECT_EQ(HistoryHeaderText(buffer.At(2)).right(6), "1 byte");
}

// The band over a view scrolled up counts in the singular for one.
TEST(HistoryLines, TheBandCountsWhatCameSince) {
    const struct {
        uint64_t bytes;
        uint64_t blocks;
        QString text;
    } cases[] = {
        {1, 1, "▼ 1 byte since (1 block) · End follows"},
        {300, 1, "▼ 300 bytes since (1 block) · End follows"},
        {4096, 2, "▼ 4,096 bytes since (2 blocks) · End follows"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryNewSinceText(c.bytes, c.blocks), c.text);
}

TEST(HistorySearch, QueriesReadAsBytes) {
    struct Case {
        QString query;
        HistoryMode mode;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"0d0A", HistoryMode::Hex, QByteArray("\r\n")},
        {" 41 54 ", HistoryMode::Hex, QByteArray("AT")},
        {"0d 0", HistoryMode::Hex, std::nullopt},
        {"zz", HistoryMode::Hex, std::nullopt},
        {"", HistoryMode::Text, std::nullopt},
        {"OK␍␊", HistoryMode::Text, QByteArray("OK\r\n")},
        {"中", HistoryMode::Text, QByteArray("\xD6\xD0")},
        {"a␀b", HistoryMode::Text, QByteArray("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(SearchBytes(c.query, c.mode), c.bytes);
    }
    // Latin-1 letters are no digits, nor a byte's worth of char.
    for (char16_t u = 0x80; u <= 0xFF; ++u) {
        if (QChar(u).isSpace())
            continue;
        SCOPED_TRACE(int(u));
        EXPECT_EQ(SearchBytes(QString(QChar(u)) + QChar(u), HistoryMode::Hex), std::nullopt);
        EXPECT_EQ(SearchBytes(QStringLiteral("4") + QChar(u), HistoryMode::Hex), std::nullopt);
    }
}

TEST(HistorySearch, HitsRunAcrossBlocksButNotAcrossAnOpening) {
    HistoryBuffer buffer;
    Add(buffer, "say hel"); // 0..7
    Add(buffer, "lo wor");  // 7..13
    Add(buffer, "ld, ");    // 13..17
    Add(buffer, "HELLO");   // 17..22
    buffer.AppendOpened("x", 0);
    Add(buffer, "ab"); // 22..24
    buffer.AppendOpened("y", 0);
    Add(buffer, "cd");               // 24..26
    Add(buffer, "\xB0\x61\xB0\x41"); // 癮癆 26..30
    using H = HistoryHit;
    struct Case {
        const char* name;
        QByteArray needle;
        HistoryMode mode;
        uint64_t from;
        bool forward;
        std::optional<HistoryHit> hit;
    };
    const Case cases[] = {
        {"over a boundary", "hello", HistoryMode::Text, 0, true, H{4, 9}},
        {"over three blocks", "lo world", HistoryMode::Text, 0, true, H{7, 15}},
        {"next after the first", "hello", HistoryMode::Text, 5, true, H{17, 22}},
        {"letters in either case in text", "HeLLo", HistoryMode::Text, 0, true, H{4, 9}},
        {"exact bytes in hex", "HELLO", HistoryMode::Hex, 0, true, H{17, 22}},
        {"none after the last", "hello", HistoryMode::Text, 18, true, std::nullopt},
        {"previous from the end", "hello", HistoryMode::Text, 26, false, H{17, 22}},
        {"previous before a hit's start", "hello", HistoryMode::Text, 17, false, H{4, 9}},
        {"previous over a boundary", "wor", HistoryMode::Text, 26, false, H{10, 13}},
        {"none before the first", "hello", HistoryMode::Text, 4, false, std::nullopt},
        {"not over an opening", "bc", HistoryMode::Text, 0, true, std::nullopt},
        {"within a block after a mark", "cd", HistoryMode::Text, 0, true, H{24, 26}},
        {"a pair's trail byte is no letter to fold", "\xB0\x41", HistoryMode::Text, 0, true,
         H{28, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto find = c.forward ? FindNextInHistory : FindPreviousInHistory;
        EXPECT_EQ(find(buffer, c.needle, c.mode, c.from), c.hit);
    }
}

// In text mode a hit must begin where a character of the shown text begins:
// the trail byte of one GBK character and the lead byte of the next may read
// as a third character, which is not on the screen.
TEST(HistorySearch, TextHitsStartOnCharacterBoundaries) {
    HistoryBuffer buffer;
    Add(buffer, "\xD6\xD0\xCE\xC4"); // 中文
    Add(buffer, "\x81"
                "A"); // 丂, whose trail byte is 'A'
    Add(buffer, "A");
    const QString straddling = QStringDecoder("GBK").decode(QByteArray("\xD0\xCE"));
    ASSERT_EQ(straddling.size(), 1);
    const QByteArray needle = *SearchBytes(straddling, HistoryMode::Text);
    EXPECT_EQ(FindNextInHistory(buffer, needle, HistoryMode::Text, 0), std::nullopt);
    EXPECT_EQ(FindNextInHistory(buffer, needle, HistoryMode::Hex, 0), (HistoryHit{1, 3}));
    EXPECT_EQ(FindNextInHistory(buffer, "A", HistoryMode::Text, 0), (HistoryHit{6, 7}));
    EXPECT_EQ(FindNextInHistory(buffer, "A", HistoryMode::Hex, 0), (HistoryHit{5, 6}));
    EXPECT_EQ(FindNextInHistory(buffer, "\xCE\xC4\x81", HistoryMode::Text, 0), (HistoryHit{2, 5}));
}

// Entries of known line counts; the view shows four lines.
struct ScrollFixture : ::testing::Test {
    HistoryBuffer buffer{HistoryBuffer::kDefaultCap, kExact};
    HistoryScroll scroll;
    // Entry seq takes 1 + (its size / 10) lines.
    HistoryScroll::LineCount lines = [this](uint64_t seq) {
        return 1 + int(buffer.At(seq).size / 10);
    };
    void Add(size_t bytes) {
        buffer.Append(std::string(bytes, 'x').data(), bytes, 0);
        scroll.Update(buffer, lines);
    }
    ScrollFixture() { scroll.SetViewLines(4); }
};

TEST_F(ScrollFixture, FollowsTheEndAndStaysWhenScrolledUp) {
    using A = HistoryScroll::Anchor;
    Add(5); // 1 line
    EXPECT_TRUE(scroll.Following());
    EXPECT_EQ(scroll.Top(), (A{0, 0}));
    Add(25); // 3 lines: exactly full
    EXPECT_EQ(scroll.Top(), (A{0, 0}));
    Add(15); // 2 lines: the top moves on
    EXPECT_EQ(scroll.Top(), (A{1, 1}));

    scroll.ScrollBy(-1, buffer, lines);
    EXPECT_FALSE(scroll.Following());
    EXPECT_EQ(scroll.Top(), (A{1, 0}));
    Add(5);
    Add(100);
    EXPECT_EQ(scroll.Top(), (A{1, 0})) << "new data does not move a view scrolled up";
    EXPECT_EQ(scroll.NewBytes(buffer), 105u);
    EXPECT_EQ(scroll.NewEntries(buffer), 2u);

    scroll.ScrollBy(-10, buffer, lines);
    EXPECT_EQ(scroll.Top(), (A{0, 0}));
    scroll.ScrollBy(3, buffer, lines);
    EXPECT_EQ(scroll.Top(), (A{1, 2}));
    EXPECT_FALSE(scroll.Following());
    // Down to the last lines: following again, and nothing counted as new.
    scroll.ScrollBy(100, buffer, lines);
    EXPECT_TRUE(scroll.Following());
    EXPECT_EQ(scroll.Top(), (A{4, 7}));
    EXPECT_EQ(scroll.NewBytes(buffer), 0u);
}

TEST_F(ScrollFixture, AViewOnDroppedEntriesMovesToTheOldestKept) {
    for (int i = 0; i < 10; ++i)
        Add(5);
    scroll.ScrollTo(2, buffer, lines);
    EXPECT_FALSE(scroll.Following());
    EXPECT_EQ(scroll.Top().seq, 2u);
    buffer.SetCap(5 * (5 + HistoryBuffer::kEntryCost)); // keeps 5..9
    scroll.Update(buffer, lines);
    EXPECT_EQ(scroll.Top().seq, 5u);
    EXPECT_FALSE(scroll.Following()) << "shows 5..8, not the end";
    buffer.Clear();
    Add(5);
    EXPECT_TRUE(scroll.Following()) << "a cleared history follows again";
}

TEST_F(ScrollFixture, ScrollingToTheLastScreenFollows) {
    for (int i = 0; i < 10; ++i)
        Add(5);
    scroll.ScrollTo(0, buffer, lines);
    EXPECT_FALSE(scroll.Following());
    scroll.ScrollTo(7, buffer, lines); // 7, 8, 9 fit
    EXPECT_TRUE(scroll.Following());
    EXPECT_EQ(scroll.Top().seq, 6u);
}
