#pragma once

// Where a view of the receive history stands: the entry and the line in it
// at the top of the view, and whether it follows the end. At the end it
// follows what comes; scrolled up it stays on the same entry while more
// comes, and counts what came since. Pure code: the view says how many lines
// an entry takes, and only entries near the view are ever asked about.

#include "terminal/history/HistoryBuffer.h"

#include <cstdint>
#include <functional>

namespace tarvessa {

class HistoryScroll {
public:
    using LineCount = std::function<int(uint64_t seq)>; // at least 1

    struct Anchor {
        uint64_t seq = 0;
        int line = 0;
        bool operator==(const Anchor&) const = default;
    };

    // The view's height in lines; at least 1.
    void SetViewLines(int lines);

    // After entries came or went, or the layout changed: follows the end, or
    // stays (on the first entry left when its own went).
    void Update(const HistoryBuffer& buffer, const LineCount& lines);

    // By lines, down when positive. Reaching the end follows it; leaving it
    // stays.
    void ScrollBy(int delta, const HistoryBuffer& buffer, const LineCount& lines);
    // To an entry's first line (the scroll bar), or to the end.
    void ScrollTo(uint64_t seq, const HistoryBuffer& buffer, const LineCount& lines);
    void ScrollToEnd(const HistoryBuffer& buffer, const LineCount& lines);

    // The top that shows the end.
    Anchor EndTop(const HistoryBuffer& buffer, const LineCount& lines) const {
        return EndAnchor(buffer, lines);
    }

    bool Following() const { return following_; }
    Anchor Top() const { return top_; }

    // What came since the view left the end (nothing while it follows).
    uint64_t NewBytes(const HistoryBuffer& buffer) const;
    uint64_t NewEntries(const HistoryBuffer& buffer) const;

private:
    Anchor EndAnchor(const HistoryBuffer& buffer, const LineCount& lines) const;
    bool AtEnd(const HistoryBuffer& buffer, const LineCount& lines) const;
    void LeaveEnd(const HistoryBuffer& buffer);

    int viewLines_ = 1;
    bool following_ = true;
    Anchor top_;
    uint64_t generation_ = 0;
    // Where the stream and the entries ended when the view left the end.
    uint64_t streamAtLeave_ = 0;
    uint64_t seqAtLeave_ = 0;
};

} // namespace tarvessa
