/*
 * Keeps a history view's top as an entry and a line within it, plus whether the view follows the
 * end, working only from a line-count callback so that only entries near the view are ever laid
 * out. Update brings the anchor back in line after the buffer changes: a new generation turns
 * following back on, and a top whose entry has gone moves to the first entry left. Scrolling up or
 * jumping leaves the end and records where the stream and the entries ended, which NewBytes and
 * NewEntries subtract from. Scrolling or jumping to the end turns following back on.
 */
#include "terminal/history/HistoryScroll.h"

#include <algorithm>

namespace tarvessa {

void HistoryScroll::SetViewLines(int lines) {
    viewLines_ = std::max(lines, 1);
}

// The top that shows the last line of the last entry on the view's last line
// (or the first entry at the top when all fits).
HistoryScroll::Anchor HistoryScroll::EndAnchor(const HistoryBuffer& buffer,
                                               const LineCount& lines) const {
    if (buffer.Empty())
        return {buffer.EndSeq(), 0};
    int need = viewLines_;
    for (uint64_t seq = buffer.EndSeq(); seq-- > buffer.FirstSeq();) {
        const int count = std::max(lines(seq), 1);
        if (count >= need)
            return {seq, count - need};
        need -= count;
    }
    return {buffer.FirstSeq(), 0};
}

// Whether the view shows the last line: no more than a view of lines from the
// top to the end.
bool HistoryScroll::AtEnd(const HistoryBuffer& buffer, const LineCount& lines) const {
    if (buffer.Empty() || top_.seq >= buffer.EndSeq())
        return true;
    int left = viewLines_;
    // The top entry gives only its lines from top_.line down. The loop stops as soon as left goes
    // negative, so entries far below the view are never asked about.
    left -= std::max(lines(top_.seq), 1) - top_.line;
    for (uint64_t seq = top_.seq + 1; left >= 0 && seq < buffer.EndSeq(); ++seq)
        left -= std::max(lines(seq), 1);
    return left >= 0;
}

void HistoryScroll::LeaveEnd(const HistoryBuffer& buffer) {
    if (!following_)
        return;
    following_ = false;
    streamAtLeave_ = buffer.StreamEnd();
    seqAtLeave_ = buffer.EndSeq();
}

void HistoryScroll::Update(const HistoryBuffer& buffer, const LineCount& lines) {
    if (buffer.Generation() != generation_) { // cleared: nothing to stay on
        generation_ = buffer.Generation();
        following_ = true;
    }
    if (following_) {
        top_ = EndAnchor(buffer, lines);
        return;
    }
    // Not following: a top whose entry dropped off the front moves to the first entry left.
    // Otherwise its line is clamped, since the entry may now lay out to fewer lines.
    if (top_.seq < buffer.FirstSeq())
        top_ = {buffer.FirstSeq(), 0};
    else if (top_.seq < buffer.EndSeq())
        top_.line = std::clamp(top_.line, 0, std::max(lines(top_.seq), 1) - 1);
}

void HistoryScroll::ScrollBy(int delta, const HistoryBuffer& buffer, const LineCount& lines) {
    if (buffer.Empty() || delta == 0)
        return;
    Update(buffer, lines);
    if (delta < 0) {
        int up = -delta;
        Anchor at = top_;
        // at.line counts the lines above the anchor in its entry, and stepping back sets it to the
        // previous entry's line count. For example, top {7,1} and delta -3: 1 is below 3, so up
        // becomes 2 and at moves to entry 6 with 4 lines; 4 >= 2 gives {6,2}.
        while (up > 0) {
            if (at.line >= up) {
                at.line -= up;
                break;
            }
            up -= at.line;
            if (at.seq == buffer.FirstSeq()) {
                at.line = 0;
                break;
            }
            --at.seq;
            at.line = std::max(lines(at.seq), 1);
        }
        if (at == top_)
            return;
        LeaveEnd(buffer);
        top_ = at;
        return;
    }
    // A following view already shows the end, so scrolling down changes nothing.
    if (following_)
        return;
    int down = delta;
    while (down > 0 && top_.seq < buffer.EndSeq()) {
        const int rest = std::max(lines(top_.seq), 1) - top_.line;
        if (down < rest) {
            top_.line += down;
            break;
        }
        down -= rest;
        ++top_.seq;
        top_.line = 0;
    }
    // Landing where the end shows turns following back on, so data that arrives later keeps the
    // view at the bottom.
    if (AtEnd(buffer, lines))
        ScrollToEnd(buffer, lines);
}

void HistoryScroll::ScrollTo(uint64_t seq, const HistoryBuffer& buffer, const LineCount& lines) {
    if (buffer.Empty())
        return;
    LeaveEnd(buffer);
    top_ = {std::clamp(seq, buffer.FirstSeq(), buffer.EndSeq() - 1), 0};
    if (AtEnd(buffer, lines))
        ScrollToEnd(buffer, lines);
}

void HistoryScroll::ScrollToEnd(const HistoryBuffer& buffer, const LineCount& lines) {
    following_ = true;
    top_ = EndAnchor(buffer, lines);
}

uint64_t HistoryScroll::NewBytes(const HistoryBuffer& buffer) const {
    if (following_ || buffer.Generation() != generation_)
        return 0;
    return buffer.StreamEnd() - streamAtLeave_;
}

uint64_t HistoryScroll::NewEntries(const HistoryBuffer& buffer) const {
    if (following_ || buffer.Generation() != generation_)
        return 0;
    return buffer.EndSeq() - seqAtLeave_;
}

} // namespace tarvessa
