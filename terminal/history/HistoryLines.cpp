/*
 * Builds the history's display lines. It decodes a block's bytes to text and records where each
 * character starts. It cuts an entry into an opening line, or into a header followed by body
 * lines, wrapped to a width in text mode or split into fixed groups of bytes in hex. It also
 * converts between a line's character positions and its byte offsets. The functions share no
 * state; each works from the entry and the charBytes offsets it is given.
 */
#include "terminal/history/HistoryLines.h"

#include "terminal/text/ByteText.h"
#include "terminal/text/CountText.h"
#include "terminal/text/GbkBytes.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace tarvessa {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

QString LocalTime(qint64 ms, const QString& format) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(format);
}

} // namespace

// charBytes gets each character's first byte offset and then n, so it ascends and holds one entry
// more than the text has characters; bytes 41 B0 A1 42, with the pair decoded to one character,
// give 0, 1, 3, 4.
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
            text.append(QChar(ControlPicture(0)));
            if (charBytes)
                charBytes->push_back(uint32_t(i));
            ++i;
            continue;
        }
        // Each run between 0 bytes is decoded whole, so a pair inside a run decodes together.
        const void* zero = std::memchr(data + i, 0, n - i);
        const size_t end = zero ? size_t(static_cast<const char*>(zero) - data) : n;
        const QString piece = BytesToDisplayText(data + i, end - i);
        if (charBytes) {
            // A character from a lead byte and its trail byte is never U+FFFD;
            // a lead byte that stands alone is.
            size_t at = i;
            // Two bytes for a decoded pair and one otherwise: the offsets stay in step only while
            // the decoder gives one character per byte or per pair.
            for (const QChar c : piece) {
                charBytes->push_back(uint32_t(at));
                const bool pair = IsGbkLead(bytes[at]) && at + 1 < end &&
                                  IsGbkTrail(bytes[at + 1]) && c.unicode() != kReplacement;
                at += pair ? 2 : 1;
            }
        }
        text += piece;
        i = end;
    }
    if (charBytes)
        charBytes->push_back(uint32_t(n));
    return text;
}

QString HistoryNewSinceText(uint64_t bytes, uint64_t blocks) {
    return QStringLiteral("▼ %1 since (%2) · End follows")
        .arg(ByteCountText(bytes),
             CountOf(blocks, QStringLiteral("block"), QStringLiteral("blocks")));
}

QString HistoryHeaderText(const HistoryEntry& entry) {
    return QStringLiteral("%1 · %2").arg(LocalTime(entry.timeMs, QStringLiteral("HH:mm:ss.zzz")),
                                         ByteCountText(entry.size));
}

QString HistoryOpenedText(const HistoryEntry& entry) {
    return QStringLiteral("── %1 opened %2 ──")
        .arg(LocalTime(entry.timeMs, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
             QString::fromUtf8(entry.data, entry.size));
}

// Whole groups of 8 that fit at three columns a byte: 80 columns give 81 / 3 = 27, rounded down to
// 24; the result stays within 8 to 64.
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
        out.push_back({HistoryLine::Kind::Opened, seq, 0, 0, HistoryOpenedText(entry), {}});
        return;
    }
    out.push_back({HistoryLine::Kind::Header, seq, 0, 0, HistoryHeaderText(entry), {}});
    if (mode == HistoryMode::Hex) {
        const uint32_t perLine = uint32_t(HexBytesPerLine(columns));
        for (uint32_t at = 0; at < entry.size; at += perLine) {
            const uint32_t end = std::min(entry.size, at + perLine);
            // Hex body lines carry their byte range but no charBytes: positions in them are worked
            // out at three characters a byte.
            out.push_back({HistoryLine::Kind::Body,
                           seq,
                           at,
                           end,
                           BytesToSpacedHexPairs(entry.data + at, end - at),
                           {}});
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
        // k > start keeps at least one character on each line, even one wider than columns; a
        // newline then ends its line after its own character.
        if (used + width > columns && k > start) {
            emitLine(start, k);
            start = k;
            used = 0;
        }
        used += width;
        if (entry.data[charBytes[size_t(k)]] == '\n') { // shown as its picture, then a break
            emitLine(start, k + 1);
            start = k + 1;
            used = 0;
        }
    }
    if (start < count)
        emitLine(start, count);
}

// In hex, (index + 1) / 3 counts the pairs to the left of the index: in "41 54", index 1 gives
// byte 0 and index 2 to 4 give byte 1.
uint32_t ByteAtChar(const HistoryLine& line, HistoryMode mode, int index) {
    if (index <= 0)
        return line.byteStart;
    if (mode == HistoryMode::Hex)
        return std::min(line.byteEnd, line.byteStart + uint32_t(index + 1) / 3);
    if (size_t(index) >= line.charBytes.size())
        return line.byteEnd;
    return line.charBytes[size_t(index)];
}

int CharOfByte(const HistoryLine& line, HistoryMode mode, uint32_t byte) {
    if (byte <= line.byteStart)
        return 0;
    if (byte >= line.byteEnd)
        return int(line.text.size());
    if (mode == HistoryMode::Hex)
        return int(3 * (byte - line.byteStart));
    // A byte inside a pair maps to the character after the pair, as lower_bound finds the first
    // offset not below the byte.
    const auto at = std::lower_bound(line.charBytes.begin(), line.charBytes.end(), byte);
    return int(at - line.charBytes.begin());
}

} // namespace tarvessa
