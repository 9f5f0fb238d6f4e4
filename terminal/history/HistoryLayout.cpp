/*
 * Turns history entries into display lines and finds byte sequences in them. HistoryDisplayText
 * decodes a block and records, for each character, the offset of its first byte. LayoutEntry uses
 * those offsets to cut an entry into a header and wrapped body lines that carry byte ranges, and
 * ByteAtChar and CharOfByte convert between a line's character positions and its bytes.
 * SearchBytes turns a typed query into the bytes to look for. FindInHistory runs the Horspool
 * Finder over each block, plus enough of the following blocks to catch hits that cross block ends,
 * and returns stream positions, so one result can be the starting point of the next search.
 */
#include "terminal/history/HistoryLayout.h"

#include "terminal/text/ByteText.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cstring>

namespace tarvessa {

namespace {

// What the decoder yields for bytes it cannot map; HistoryDisplayText uses it to tell a decoded
// lead-and-trail pair from a lone lead byte.
constexpr char16_t kReplacement = 0xFFFD;
// The control picture drawn in place of a 0 byte, one character for the one byte.
constexpr char16_t kZeroPicture = 0x2400;

// Lead bytes of a double-byte pair; a lead byte is half of a character only when the next byte is
// a trail byte.
bool IsLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
// The trail range takes in the ASCII letters, which is why a case-folded search leaves trail bytes
// unfolded.
bool IsTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// fromMSecsSinceEpoch gives local time, so the history shows the times of the machine's own zone.
QString LocalTime(qint64 ms, const QString& format) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(format);
}

// Boyer-Moore-Horspool over bytes, ASCII letters folded when asked. Only a
// character of one byte is folded: the trail byte of a GBK pair may be a
// letter (B0 41 and B0 61 are two characters), so the needle's trail bytes
// match exactly. Where a hit starts on a character of the text, the text's
// pairs line up with the needle's, so its trail bytes are matched exactly too.
class Finder {
public:
    Finder(const QByteArray& needle, bool foldCase) {
        // With foldCase, A to Z map to a to z and every other byte to itself; without it the table
        // is the identity, so the same lookups serve both modes.
        for (int c = 0; c < 256; ++c)
            fold_[c] =
                static_cast<unsigned char>(foldCase && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const size_t m = size_t(needle.size());
        needle_.resize(m);
        exact_.assign(m, !foldCase);
        // Example in text mode: needle B0 41 stays B0 41 with the 41 marked exact, while a lone 41
        // becomes 61 and matches either 41 or 61 in the text.
        for (size_t i = 0; i < m; ++i) {
            const auto b = static_cast<unsigned char>(needle[qsizetype(i)]);
            needle_[i] = fold_[b];
            if (foldCase && IsLead(b) && i + 1 < m &&
                IsTrail(static_cast<unsigned char>(needle[qsizetype(i + 1)]))) {
                ++i;
                needle_[i] = static_cast<unsigned char>(needle[qsizetype(i)]);
                exact_[i] = true;
            }
        }
        // The shifts go by folded bytes: never longer than an exact match
        // allows, so no hit is skipped.
        skip_.fill(m);
        // For each needle byte but the last, the distance from its last place to the end; bytes
        // not in the needle shift by its whole length. Example: needle abc gives a 2, b 1, and
        // every other byte 3.
        for (size_t i = 0; i + 1 < m; ++i)
            skip_[fold_[needle_[i]]] = m - 1 - i;
    }
    size_t Size() const { return needle_.size(); }

    // The first match at or after from, or kNoMatch.
    size_t Find(const unsigned char* hay, size_t n, size_t from) const {
        // At each alignment the needle is compared from its end backwards; on a mismatch the shift
        // comes from the text byte under the needle's last place.
        const size_t m = needle_.size();
        if (m == 0 || n < m)
            return kNoMatch;
        // A caller resumes at one past the last hit, so overlapping hits are all found.
        size_t at = from;
        while (at + m <= n) {
            size_t i = m;
            while (i > 0 &&
                   (exact_[i - 1] ? hay[at + i - 1] : fold_[hay[at + i - 1]]) == needle_[i - 1])
                --i;
            if (i == 0)
                return at;
            at += skip_[fold_[hay[at + m - 1]]];
        }
        return kNoMatch;
    }
    // Above any position a haystack can have, so it never stands for a real hit.
    static constexpr size_t kNoMatch = size_t(-1);

private:
    std::array<unsigned char, 256> fold_{};
    std::vector<unsigned char> needle_;
    std::vector<uint8_t> exact_; // the needle's trail bytes, matched unfolded
    std::array<size_t, 256> skip_{};
};

// A block's bytes followed by up to `more` bytes of the blocks after it,
// stopping at a mark of an opening: a hit may start in the block and end in
// the next ones.
void BlockWithFollowing(const HistoryBuffer& buffer, uint64_t seq, size_t more,
                        std::vector<unsigned char>& out) {
    // seq must lie between FirstSeq and EndSeq, as At indexes the entries directly.
    const HistoryEntry& entry = buffer.At(seq);
    out.assign(entry.data, entry.data + entry.size);
    // more starts as the needle length minus one, enough for a hit that begins on the block's last
    // byte; an empty block in between adds nothing and the walk goes on.
    for (uint64_t next = seq + 1; more > 0 && next < buffer.EndSeq(); ++next) {
        const HistoryEntry& e = buffer.At(next);
        // A port opening splits the stream, so no hit is allowed to span it.
        if (e.kind != HistoryEntry::Kind::Block)
            break;
        const size_t take = std::min<size_t>(more, e.size);
        out.insert(out.end(), e.data, e.data + take);
        more -= take;
    }
}

} // namespace

// Example: bytes 41 B0 A1 42, with the pair decoded to one character, give a text of 3 characters
// and charBytes 0, 1, 3, 4: the offsets ascend and hold one entry more than the text has
// characters.
QString HistoryDisplayText(const char* data, size_t n, std::vector<uint32_t>* charBytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(n));
    if (charBytes) {
        charBytes->clear();
        charBytes->reserve(n + 1);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < n) {
        if (bytes[i] == 0) {
            // The Receive area stops at a 0 byte; the history shows it and
            // goes on, so no byte is hidden.
            text.append(QChar(kZeroPicture));
            if (charBytes)
                charBytes->push_back(uint32_t(i));
            ++i;
            continue;
        }
        // Each run between 0 bytes goes to the decoder whole, so a pair inside a run decodes
        // together, and no pair is cut by a 0 byte.
        const void* zero = std::memchr(data + i, 0, n - i);
        const size_t end = zero ? size_t(static_cast<const char*>(zero) - data) : n;
        const QString piece = BytesToDisplayText(data + i, end - i);
        if (charBytes) {
            // A character from a lead byte and its trail byte is never U+FFFD;
            // a lead byte that stands alone is.
            size_t at = i;
            // The walk moves two bytes for a decoded pair and one for anything else, so it stays
            // in step only while the decoder gives one character per byte or per pair.
            for (const QChar c : piece) {
                charBytes->push_back(uint32_t(at));
                const bool pair = IsLead(bytes[at]) && at + 1 < end && IsTrail(bytes[at + 1]) &&
                                  c.unicode() != kReplacement;
                at += pair ? 2 : 1;
            }
        }
        text += piece;
        i = end;
    }
    // The closing offset lets a line's end be read as charBytes[count], also for an empty block.
    if (charBytes)
        charBytes->push_back(uint32_t(n));
    return text;
}

// Digits are grouped the English way whatever the system locale: 1234567 shows as 1,234,567.
QString HistoryCount(uint64_t n) {
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(n));
}

// Only exactly 1 takes the singular: 0 bytes, 1 byte, 2 bytes.
QString HistoryAmount(uint64_t n, const QString& one, const QString& many) {
    return HistoryCount(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString HistoryNewSinceText(uint64_t bytes, uint64_t blocks) {
    return QStringLiteral("▼ %1 since (%2) · End follows")
        .arg(HistoryAmount(bytes, QStringLiteral("byte"), QStringLiteral("bytes")),
             HistoryAmount(blocks, QStringLiteral("block"), QStringLiteral("blocks")));
}

QString HistoryHeaderText(const HistoryEntry& entry) {
    return QStringLiteral("%1 · %2").arg(
        LocalTime(entry.timeMs, QStringLiteral("HH:mm:ss.zzz")),
        HistoryAmount(entry.size, QStringLiteral("byte"), QStringLiteral("bytes")));
}

// An opening mark's bytes are the UTF-8 text stored with it, shown after the full date and time.
QString HistoryOpenedText(const HistoryEntry& entry) {
    return QStringLiteral("── %1 opened %2 ──")
        .arg(LocalTime(entry.timeMs, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
             QString::fromUtf8(entry.data, entry.size));
}

// Whole groups of 8 bytes that fit at three columns a byte, less the last space. Example: 80
// columns give 81 / 3 = 27, rounded down to 24 bytes, 71 characters; the result stays within 8 to
// 64.
int HexBytesPerLine(int columns) {
    return std::clamp((columns + 1) / 3 / 8 * 8, 8, 64);
}

// Characters in these ranges take two columns and all others one; this is the width used when no
// charColumns callback is given.
int CharColumns(char16_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

void LayoutEntry(const HistoryEntry& entry, uint64_t seq, HistoryMode mode, int columns,
                 std::vector<HistoryLine>& out, const CharColumnsFn& charColumns) {
    columns = std::max(columns, 8);
    if (entry.kind == HistoryEntry::Kind::Opened) {
        // Opening and header lines carry the byte range 0 to 0; only body lines map to bytes.
        out.push_back({HistoryLine::Kind::Opened, seq, 0, 0, HistoryOpenedText(entry), {}});
        return;
    }
    out.push_back({HistoryLine::Kind::Header, seq, 0, 0, HistoryHeaderText(entry), {}});
    if (mode == HistoryMode::Hex) {
        const uint32_t perLine = uint32_t(HexBytesPerLine(columns));
        for (uint32_t at = 0; at < entry.size; at += perLine) {
            const uint32_t end = std::min(entry.size, at + perLine);
            QString text = BytesToHexPairs(entry.data + at, end - at);
            // "41542B" -> "41 54 2B"
            QString spaced(qsizetype(3 * (end - at) - 1), QLatin1Char(' '));
            for (uint32_t i = 0; i < end - at; ++i) {
                spaced[qsizetype(3 * i)] = text[qsizetype(2 * i)];
                spaced[qsizetype(3 * i + 1)] = text[qsizetype(2 * i + 1)];
            }
            out.push_back({HistoryLine::Kind::Body, seq, at, end, std::move(spaced), {}});
        }
        return;
    }
    std::vector<uint32_t> charBytes;
    const QString text = HistoryDisplayText(entry.data, entry.size, &charBytes);
    const qsizetype count = text.size();
    // A line of characters [from, to) covers bytes charBytes[from] to charBytes[to] and keeps to −
    // from + 1 offsets, the last being where the next line starts.
    auto emitLine = [&](qsizetype from, qsizetype to) {
        HistoryLine line{HistoryLine::Kind::Body,   seq,
                         charBytes[size_t(from)],   charBytes[size_t(to)],
                         text.mid(from, to - from), {}};
        line.charBytes.assign(charBytes.begin() + from, charBytes.begin() + to + 1);
        out.push_back(std::move(line));
    };
    qsizetype start = 0;
    int used = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const char16_t c = text[k].unicode();
        const int width = charColumns ? charColumns(c) : CharColumns(c);
        // k > start puts at least one character on each line, even one wider than columns.
        if (used + width > columns && k > start) {
            emitLine(start, k);
            start = k;
            used = 0;
        }
        used += width;
        if (entry.data[charBytes[size_t(k)]] == '\n') { // shown as its picture, then a break
            // The break comes after the newline's own character; a newline that also overflows the
            // width first ends the line before it and then stands alone.
            emitLine(start, k + 1);
            start = k + 1;
            used = 0;
        }
    }
    // The tail without a closing newline; an empty block yields its header line alone.
    if (start < count)
        emitLine(start, count);
}

// In hex, (index + 1) / 3 counts the pairs to the left of the index: in "41 54", index 1 gives
// byte 0 and index 2 to 4 give byte 1, so a position inside a pair points at that pair's byte.
uint32_t ByteAtChar(const HistoryLine& line, HistoryMode mode, int index) {
    if (index <= 0)
        return line.byteStart;
    if (mode == HistoryMode::Hex)
        return std::min(line.byteEnd, line.byteStart + uint32_t(index + 1) / 3);
    // Past the recorded offsets the answer is the line's end.
    if (size_t(index) >= line.charBytes.size())
        return line.byteEnd;
    return line.charBytes[size_t(index)];
}

// The inverse of ByteAtChar; in text, a byte inside a pair maps to the character after the pair,
// as lower_bound finds the first offset not below the byte.
int CharOfByte(const HistoryLine& line, HistoryMode mode, uint32_t byte) {
    if (byte <= line.byteStart)
        return 0;
    if (byte >= line.byteEnd)
        return int(line.text.size());
    if (mode == HistoryMode::Hex)
        return int(3 * (byte - line.byteStart));
    const auto at = std::lower_bound(line.charBytes.begin(), line.charBytes.end(), byte);
    return int(at - line.charBytes.begin());
}

// Hex queries accept only digits and whitespace, in an even count: "41 54 2b" gives 41 54 2B,
// while "415" or "4G" gives nothing. An empty result is nothing too.
std::optional<QByteArray> SearchBytes(const QString& query, HistoryMode mode) {
    QByteArray bytes;
    if (mode == HistoryMode::Hex) {
        QString digits;
        for (const QChar c : query) {
            if (c.isSpace())
                continue;
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
                return std::nullopt;
            digits.append(c);
        }
        if (digits.isEmpty() || digits.size() % 2 != 0)
            return std::nullopt;
        bytes = QByteArray::fromHex(digits.toLatin1());
    } else {
        QString run;
        for (const QChar c : query) {
            const char16_t u = c.unicode();
            // Control pictures stand for the bytes drawn as them: U+2400 to U+241F give 00 to 1F
            // and U+2421 gives 7F. The text between pictures is encoded run by run, so "OK"
            // followed by the pictures for 0D and 0A gives 4F 4B 0D 0A.
            const bool picture = (u >= 0x2400 && u <= 0x241F) || u == 0x2421;
            if (!picture) {
                run.append(c);
                continue;
            }
            bytes += TextToBytes(run);
            run.clear();
            bytes.append(char(u == 0x2421 ? 0x7F : u - 0x2400));
        }
        bytes += TextToBytes(run);
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// The binary search relies on StreamEnd never decreasing along the entries. An opening mark ends
// where it starts, so a mark at pos is passed over for the next block.
std::optional<uint64_t> SeqAtStreamPos(const HistoryBuffer& buffer, uint64_t pos) {
    if (buffer.Empty())
        return std::nullopt;
    size_t lo = 0;
    size_t hi = buffer.Count();
    const uint64_t first = buffer.FirstSeq();
    while (lo < hi) { // the first entry that ends after pos
        const size_t mid = lo + (hi - lo) / 2;
        if (buffer.At(first + mid).StreamEnd() <= pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (size_t i = lo; i < buffer.Count(); ++i)
        if (buffer.At(first + i).kind == HistoryEntry::Kind::Block)
            return first + i;
    // A pos at or past the stream's end gives the last block; a history of opening marks only
    // gives nothing.
    for (size_t i = buffer.Count(); i-- > 0;) // past the end: the last block
        if (buffer.At(first + i).kind == HistoryEntry::Kind::Block)
            return first + i;
    return std::nullopt;
}

// Forward finds the first hit that starts at or after from; backward finds the last hit that
// starts before it. Both work in stream positions.
std::optional<HistoryHit> FindInHistory(const HistoryBuffer& buffer, const QByteArray& needle,
                                        HistoryMode mode, uint64_t from, bool forward) {
    if (needle.isEmpty() || buffer.Empty())
        return std::nullopt;
    // Letters fold only in text mode; a hex search matches bytes exactly.
    const bool text = mode == HistoryMode::Text;
    const Finder finder(needle, text);
    const size_t m = finder.Size();
    std::vector<unsigned char> hay;
    std::vector<uint32_t> charBytes;

    // The hits starting in one block that count, in order; false to stop.
    auto scan = [&](uint64_t seq, auto&& take) {
        const HistoryEntry& entry = buffer.At(seq);
        if (entry.kind != HistoryEntry::Kind::Block || entry.size == 0)
            return true;
        // The m − 1 following bytes let a hit that starts here end in later blocks; a hit starting
        // at or past entry.size belongs to a later block and ends the loop.
        BlockWithFollowing(buffer, seq, m - 1, hay);
        bool decoded = false;
        for (size_t at = finder.Find(hay.data(), hay.size(), 0);
             at != Finder::kNoMatch && at < entry.size;
             at = finder.Find(hay.data(), hay.size(), at + 1)) {
            if (text) { // a hit inside a double-byte character is no hit
                if (!decoded) {
                    HistoryDisplayText(entry.data, entry.size, &charBytes);
                    decoded = true;
                }
                // charBytes lists character starts in ascending order, so a hit on a trail byte is
                // dropped: needle 41 against B0 41 matches at offset 1, which is not a start. The
                // block is decoded at most once, and only when it has a hit.
                if (!std::binary_search(charBytes.begin(), charBytes.end(), uint32_t(at)))
                    continue;
            }
            if (!take(HistoryHit{entry.streamPos + at, entry.streamPos + at + m}))
                return false;
        }
        return true;
    };

    std::optional<HistoryHit> found;
    if (forward) {
        const std::optional<uint64_t> start = SeqAtStreamPos(buffer, from);
        // A from at or past the stream's end finds nothing, rather than hits in the last block
        // that lie before it.
        if (!start || from >= buffer.StreamEnd())
            return std::nullopt;
        for (uint64_t seq = *start; seq < buffer.EndSeq() && !found; ++seq)
            scan(seq, [&](const HistoryHit& hit) {
                // The start block can hold hits before from; they are passed over, and the first
                // hit at or after from ends the search.
                if (hit.start < from)
                    return true;
                found = hit;
                return false;
            });
        return found;
    }
    if (from == 0)
        return std::nullopt;
    const std::optional<uint64_t> start = SeqAtStreamPos(buffer, from - 1);
    if (!start)
        return std::nullopt;
    // Blocks are scanned from the one holding from − 1 down to the oldest. Within a block the hits
    // come in order, so each hit before from replaces the one kept, and the scan stops after the
    // first block that had any.
    for (uint64_t seq = *start + 1; seq-- > buffer.FirstSeq() && !found;)
        scan(seq, [&](const HistoryHit& hit) {
            // Hits at or past from can only occur in the start block, and they end its scan.
            if (hit.start >= from)
                return false;
            found = hit;
            return true;
        });
    return found;
}

} // namespace tarvessa
