#include "terminal/history/HistorySearch.h"

#include "terminal/text/ByteText.h"
#include "terminal/text/GbkBytes.h"

#include <algorithm>
#include <array>

namespace tarvessa {

namespace {

// Boyer-Moore-Horspool over bytes, ASCII letters folded when asked. Only a
// character of one byte is folded: the trail byte of a GBK pair may be a
// letter (B0 41 and B0 61 are two characters), so the needle's trail bytes
// match exactly. Where a hit starts on a character of the text, the text's
// pairs line up with the needle's, so its trail bytes are matched exactly too.
class Finder {
public:
    Finder(const QByteArray& needle, bool foldCase) {
        for (int c = 0; c < 256; ++c)
            fold_[c] =
                static_cast<unsigned char>(foldCase && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const size_t m = size_t(needle.size());
        needle_.resize(m);
        exact_.assign(m, !foldCase);
        for (size_t i = 0; i < m; ++i) {
            const auto b = static_cast<unsigned char>(needle[qsizetype(i)]);
            needle_[i] = fold_[b];
            if (foldCase && IsGbkLead(b) && i + 1 < m &&
                IsGbkTrail(static_cast<unsigned char>(needle[qsizetype(i + 1)]))) {
                ++i;
                needle_[i] = static_cast<unsigned char>(needle[qsizetype(i)]);
                exact_[i] = true;
            }
        }
        // The shifts go by folded bytes: never longer than an exact match
        // allows, so no hit is skipped.
        skip_.fill(m);
        for (size_t i = 0; i + 1 < m; ++i)
            skip_[fold_[needle_[i]]] = m - 1 - i;
    }
    size_t Size() const { return needle_.size(); }

    // The first match at or after from, or kNoMatch.
    size_t Find(const unsigned char* hay, size_t n, size_t from) const {
        const size_t m = needle_.size();
        if (m == 0 || n < m)
            return kNoMatch;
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
    const HistoryEntry& entry = buffer.At(seq);
    out.assign(entry.data, entry.data + entry.size);
    for (uint64_t next = seq + 1; more > 0 && next < buffer.EndSeq(); ++next) {
        const HistoryEntry& e = buffer.At(next);
        if (e.kind != HistoryEntry::Kind::Block)
            break;
        const size_t take = std::min<size_t>(more, e.size);
        out.insert(out.end(), e.data, e.data + take);
        more -= take;
    }
}

// The hits of a needle that start in one block, the bytes of the blocks after
// it included; in text mode only those starting on a shown character.
class BlockScanner {
public:
    BlockScanner(const HistoryBuffer& buffer, const QByteArray& needle, HistoryMode mode)
        : buffer_(buffer), text_(mode == HistoryMode::Text), finder_(needle, text_) {}

    // Calls take(hit) for each hit in order until it returns false.
    template <class Take> void Scan(uint64_t seq, Take&& take) {
        const HistoryEntry& entry = buffer_.At(seq);
        if (entry.kind != HistoryEntry::Kind::Block || entry.size == 0)
            return;
        const size_t m = finder_.Size();
        BlockWithFollowing(buffer_, seq, m - 1, hay_);
        bool decoded = false;
        for (size_t at = finder_.Find(hay_.data(), hay_.size(), 0);
             at != Finder::kNoMatch && at < entry.size;
             at = finder_.Find(hay_.data(), hay_.size(), at + 1)) {
            if (text_) { // a hit inside a double-byte character is no hit
                if (!decoded) {
                    HistoryDisplayText(entry.data, entry.size, &charBytes_);
                    decoded = true;
                }
                if (!std::binary_search(charBytes_.begin(), charBytes_.end(), uint32_t(at)))
                    continue;
            }
            if (!take(HistoryHit{entry.streamPos + at, entry.streamPos + at + m}))
                return;
        }
    }

private:
    const HistoryBuffer& buffer_;
    const bool text_;
    const Finder finder_;
    std::vector<unsigned char> hay_;
    std::vector<uint32_t> charBytes_;
};

} // namespace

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
            const int control = ControlOfPicture(c.unicode());
            if (control < 0) {
                run.append(c);
                continue;
            }
            bytes += TextToBytes(run);
            run.clear();
            bytes.append(char(control));
        }
        bytes += TextToBytes(run);
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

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
    for (size_t i = buffer.Count(); i-- > 0;) // past the end: the last block
        if (buffer.At(first + i).kind == HistoryEntry::Kind::Block)
            return first + i;
    return std::nullopt;
}

std::optional<HistoryHit> FindNextInHistory(const HistoryBuffer& buffer, const QByteArray& needle,
                                            HistoryMode mode, uint64_t from) {
    if (needle.isEmpty() || buffer.Empty() || from >= buffer.StreamEnd())
        return std::nullopt;
    const std::optional<uint64_t> start = SeqAtStreamPos(buffer, from);
    if (!start)
        return std::nullopt;
    BlockScanner scanner(buffer, needle, mode);
    std::optional<HistoryHit> found;
    for (uint64_t seq = *start; seq < buffer.EndSeq() && !found; ++seq)
        scanner.Scan(seq, [&](const HistoryHit& hit) {
            if (hit.start < from)
                return true;
            found = hit;
            return false;
        });
    return found;
}

std::optional<HistoryHit> FindPreviousInHistory(const HistoryBuffer& buffer,
                                                const QByteArray& needle, HistoryMode mode,
                                                uint64_t from) {
    if (needle.isEmpty() || buffer.Empty() || from == 0)
        return std::nullopt;
    const std::optional<uint64_t> start = SeqAtStreamPos(buffer, from - 1);
    if (!start)
        return std::nullopt;
    BlockScanner scanner(buffer, needle, mode);
    std::optional<HistoryHit> found;
    // The last hit before from in the newest block that has one.
    for (uint64_t seq = *start + 1; seq-- > buffer.FirstSeq() && !found;)
        scanner.Scan(seq, [&](const HistoryHit& hit) {
            if (hit.start >= from)
                return false;
            found = hit;
            return true;
        });
    return found;
}

} // namespace tarvessa
