/*
 * Turns text lines of printed numbers into samples of the rolling series. Feed splits each block
 * at line ends and joins a line cut by a block's end through partial_. It hands each complete line
 * to TakeLine, which first decides whether the line is a header or a value line, then walks its
 * chunks and words, with ForEachLabelled splitting labelled chunks. Labels become series slots
 * through SlotOf and Name, which keep names_ and namesVersion_. used_ marks series that took a
 * value, so a new label never claims one of them. Each value line appends at most one sample per
 * series, at X = valueLines_.
 */
#include "terminal/chart/NumberLines.h"

#include <QByteArrayView>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tarvessa {

namespace {

// A gap in a series: text that reads as nan or infinity gives this NaN rather than being skipped.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

bool IsChunkSeparator(char c) {
    return c == ',' || c == '\t';
}

bool HasLabelSeparator(std::string_view text) {
    return text.find_first_of(":=") != std::string_view::npos;
}

// Trims spaces only; a tab never sits inside a chunk because ForEachChunk splits at it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// lower must be all lower case: each character of text is folded by setting bit 0x20, so "NaN" and
// "INF" match "nan" and "inf".
bool EqualsNoCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(),
                      [](char a, char b) { return (a | 0x20) == b; });
}

// The words of a chunk, split at blanks.
class Words {
public:
    explicit Words(std::string_view chunk) : chunk_(chunk) {}
    // Yields the next run of non-blank characters and leaves at_ just past it, so Mark and Back
    // let a caller look one word ahead and undo it.
    bool Next(std::string_view& word) {
        while (at_ < chunk_.size() && chunk_[at_] == ' ')
            ++at_;
        if (at_ == chunk_.size())
            return false;
        const size_t begin = at_;
        while (at_ < chunk_.size() && chunk_[at_] != ' ')
            ++at_;
        word = chunk_.substr(begin, at_ - begin);
        return true;
    }
    size_t Mark() const { return at_; }
    void Back(size_t mark) { at_ = mark; }

private:
    std::string_view chunk_;
    size_t at_ = 0;
};

// Calls f for each chunk of a line (between commas and tabs), trimmed,
// empty ones left out.
template <class F> void ForEachChunk(std::string_view line, F&& f) {
    size_t begin = 0;
    // Runs one step past the end (i == size) so the chunk after the last separator is handed on
    // too; "1,,2" gives "1" and "2".
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && !IsChunkSeparator(line[i]))
            continue;
        const std::string_view chunk = Trimmed(line.substr(begin, i - begin));
        if (!chunk.empty())
            f(chunk);
        begin = i + 1;
    }
}

// The parts of a chunk that holds a label separator: label(label, value)
// for "label:value" (value empty for a label alone), leftover() for words
// after the last labelled value.
template <class Label, class Leftover>
void ForEachLabelled(std::string_view chunk, Label&& label, Leftover&& leftover) {
    Words words(chunk);
    const char* pending = nullptr; // the first word of a label with blanks
    std::string_view word;
    // A word without ':' or '=' starts or continues a pending label; only the first such word's
    // start is kept, so the name runs from it to the separator, blanks included: "left wheel:3"
    // gives label "left wheel" and value "3".
    while (words.Next(word)) {
        const size_t sep = word.find_first_of(":=");
        if (sep == std::string_view::npos) {
            if (!pending)
                pending = word.data();
            continue;
        }
        const char* begin = pending ? pending : word.data();
        const std::string_view name =
            Trimmed(std::string_view(begin, static_cast<size_t>(word.data() + sep - begin)));
        std::string_view value = word.substr(sep + 1);
        if (value.empty()) {
            // "temp: 23.5": the value is the next word, unless it is a label.
            const size_t mark = words.Mark();
            std::string_view next;
            // A next word holding a separator is a label of its own, so it is put back: "a: b:2"
            // names a alone, then reads b as 2.
            if (words.Next(next) && !HasLabelSeparator(next))
                value = next;
            else
                words.Back(mark);
        }
        label(name, value);
        pending = nullptr;
    }
    // Words after the last labelled value are reported once, however many there are: "a:1 x y"
    // adds one skipped part.
    if (pending)
        leftover();
}

} // namespace

std::optional<double> ReadPlotNumber(std::string_view text) {
    bool negative = false;
    // One sign is taken here because from_chars accepts no leading '+'; a second sign after it is
    // refused below, so "+-1" reads as none.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    if (EqualsNoCase(text, "nan") || EqualsNoCase(text, "inf") || EqualsNoCase(text, "infinity"))
        return kGap;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // A part is a number only if from_chars reads all of it: "1.5x" and a value beyond a double's
    // range both give none.
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    // from_chars can still give a value that is not finite, as for "nan(1)"; such a value is a gap
    // too, its sign dropped.
    if (!std::isfinite(value))
        return kGap;
    return negative ? -value : value;
}

NumberLines::NumberLines() {
    // Reserved once so a cut line of up to kMaxLine bytes is appended without reallocating.
    partial_.reserve(kMaxLine);
}

void NumberLines::Reset() {
    partial_.clear();
    overlong_ = false;
    dropping_ = false;
    afterCr_ = false;
    names_ = {};
    used_ = {};
    // The names were emptied, so the version grows for views to redraw their legends; the series'
    // samples are not touched here.
    ++namesVersion_;
    skippedLines_ = 0;
    skippedParts_ = 0;
    valueLines_ = 0;
}

void NumberLines::SkipToLineEnd() {
    partial_.clear();
    overlong_ = false;
    afterCr_ = false;
    dropping_ = true;
}

int NumberLines::SeriesInUse() const {
    // The number of the highest series with a value or a name, not a count: with only Series3
    // named this gives 3.
    int last = 0;
    for (int i = 0; i < kSeriesCount; ++i)
        if (used_[static_cast<size_t>(i)] || !names_[static_cast<size_t>(i)].isEmpty())
            last = i + 1;
    return last;
}

void NumberLines::Feed(const char* data, size_t n, RollingSeries& out) {
    size_t i = 0;
    // A CR ended the last block, so a LF opening this one completes that CR LF and ends no second,
    // empty line.
    if (afterCr_ && n > 0) {
        afterCr_ = false;
        if (data[0] == '\n')
            i = 1; // the LF of a CR LF cut between two blocks
    }
    while (i < n) {
        size_t j = i;
        while (j < n && data[j] != '\n' && data[j] != '\r')
            ++j;
        const std::string_view piece(data + i, j - i);
        // No line end in the rest of the block: while dropping it is discarded, otherwise kept;
        // once the joined line would pass kMaxLine it is marked overlong and partial_ emptied, so
        // memory stays bounded and the line is counted skipped at its end.
        if (j == n) {
            // Cut by the block's end: kept for the next block.
            if (dropping_)
                return;
            if (!overlong_ && partial_.size() + piece.size() <= kMaxLine)
                partial_.append(piece);
            else {
                overlong_ = true;
                partial_.clear();
            }
            return;
        }
        // At a line end the dropped head of a stream ends uncounted, an overlong line is counted,
        // and a line whole in this block is read in place without a copy.
        if (dropping_) {
            dropping_ = false;
        } else if (overlong_ || partial_.size() + piece.size() > kMaxLine) {
            ++skippedLines_;
        } else if (partial_.empty()) {
            TakeLine(piece, out);
        } else {
            partial_.append(piece);
            TakeLine(partial_, out);
        }
        partial_.clear();
        overlong_ = false;
        // A CR followed by LF ends one line only; a CR as the block's last byte leaves afterCr_
        // for the next Feed.
        if (data[j] == '\r') {
            if (j + 1 == n)
                afterCr_ = true;
            else if (data[j + 1] == '\n')
                ++j;
        }
        i = j + 1;
    }
}

void NumberLines::TakeLine(std::string_view line, RollingSeries& out) {
    // First what kind of line it is: values, or names alone.
    bool labelled = false;
    bool numbers = false;
    bool chunks = false; // commas or tabs: a name may hold blanks
    // Any comma or tab in the line lets header names hold blanks.
    for (char c : line)
        chunks = chunks || IsChunkSeparator(c);
    ForEachChunk(line, [&](std::string_view chunk) {
        if (HasLabelSeparator(chunk)) {
            labelled = true;
            return;
        }
        Words words(chunk);
        std::string_view word;
        while (words.Next(word))
            numbers = numbers || ReadPlotNumber(word).has_value();
    });

    // No label and no word that reads as a number: a header. An empty line lands here too and
    // names nothing.
    if (!labelled && !numbers) {
        // A header: the series in order.
        int slot = 0;
        // Header names fill Series1 onwards in order; each one past the eighth is counted skipped.
        const auto name = [&](std::string_view text) {
            if (slot < kSeriesCount)
                Name(slot++, text);
            else
                ++skippedParts_;
        };
        ForEachChunk(line, [&](std::string_view chunk) {
            if (chunks)
                return name(chunk);
            Words words(chunk);
            std::string_view word;
            while (words.Next(word))
                name(word);
        });
        return;
    }

    std::array<std::optional<double>, kSeriesCount> values;
    int position = 0; // of an unlabelled value
    ForEachChunk(line, [&](std::string_view chunk) {
        if (HasLabelSeparator(chunk)) {
            ForEachLabelled(
                chunk,
                [&](std::string_view label, std::string_view text) {
                    // An empty label, as in "=5", is skipped; otherwise SlotOf finds or claims the
                    // series for it.
                    const std::optional<int> slot = label.empty() ? std::nullopt : SlotOf(label);
                    if (!slot) {
                        ++skippedParts_;
                        return;
                    }
                    if (text.empty())
                        return; // a label alone names its series
                    // A label repeated in one line keeps its last value: "a:1 a:2" appends 2 only.
                    if (const std::optional<double> v = ReadPlotNumber(text))
                        values[static_cast<size_t>(*slot)] = *v;
                    else
                        ++skippedParts_;
                },
                [&] { ++skippedParts_; });
            return;
        }
        Words words(chunk);
        std::string_view word;
        while (words.Next(word)) {
            // position counts every unlabelled word, number or not, across all chunks: in "abc 1"
            // the word "abc" is skipped and 1 goes to Series2.
            const int slot = position++;
            // Unlabelled values beside labelled ones have no series of
            // their own: skipped rather than guessed.
            const std::optional<double> v = labelled ? std::nullopt : ReadPlotNumber(word);
            if (v && slot < kSeriesCount)
                values[static_cast<size_t>(slot)] = *v;
            else
                ++skippedParts_;
        }
    });

    // All samples of a line share one X; a line whose parts were all skipped appends nothing and
    // leaves valueLines_ as it was.
    bool any = false;
    for (size_t s = 0; s < values.size(); ++s) {
        if (!values[s])
            continue;
        out.Append(static_cast<int>(s), static_cast<double>(valueLines_), *values[s]);
        used_[s] = true;
        any = true;
    }
    if (any)
        ++valueLines_;
}

std::optional<int> NumberLines::SlotOf(std::string_view label) {
    const QByteArrayView wanted(label.data(), static_cast<qsizetype>(label.size()));
    // Names match exactly, case included.
    for (int i = 0; i < kSeriesCount; ++i)
        if (names_[static_cast<size_t>(i)] == wanted)
            return i;
    // An unknown label claims the first series that has neither a name nor a value yet; with none
    // left the part is skipped.
    for (int i = 0; i < kSeriesCount; ++i) {
        const auto s = static_cast<size_t>(i);
        if (names_[s].isEmpty() && !used_[s]) {
            Name(i, label);
            return i;
        }
    }
    return std::nullopt;
}

void NumberLines::Name(int slot, std::string_view name) {
    QByteArray& held = names_[static_cast<size_t>(slot)];
    const QByteArrayView given(name.data(), static_cast<qsizetype>(name.size()));
    // The same name given again leaves namesVersion_ alone, so a header repeated on every line
    // does not redraw the legend.
    if (held == given)
        return;
    held = given.toByteArray();
    ++namesVersion_;
}

} // namespace tarvessa
