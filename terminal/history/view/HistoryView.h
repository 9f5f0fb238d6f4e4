#pragma once

// The receive history on screen: a view over the HistoryBuffer that lays out
// and draws only the lines it shows, so its cost does not grow with the
// history. It follows the end while it is there and stays where the user put
// it otherwise; it selects, copies and finds. Screen readers read the text on
// screen through its accessible text (and value), told when it changes.

#include "terminal/history/HistoryBuffer.h"
#include "terminal/history/HistoryLines.h"
#include "terminal/history/HistoryScroll.h"

#include <QAbstractScrollArea>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tarvessa {

// A place in the history: an entry and a byte boundary in it. An entry's
// header (or an opening's mark) sits at its byte 0.
struct HistoryPos {
    uint64_t seq = 0;
    uint32_t byte = 0;
    auto operator<=>(const HistoryPos&) const = default;
};

class HistoryView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit HistoryView(const HistoryBuffer& buffer, QWidget* parent = nullptr);

    HistoryMode Mode() const { return mode_; }
    void SetMode(HistoryMode mode);

    // The buffer changed (blocks came, went, or it was cleared): the caller
    // asks at most once per frame.
    void Refresh();

    bool Following() const { return scroll_.Following(); }
    void ScrollToEnd();
    void ScrollLines(int delta);
    uint64_t NewBytes() const { return scroll_.NewBytes(buffer_); }
    uint64_t NewEntries() const { return scroll_.NewEntries(buffer_); }

    bool HasSelection() const { return selEnd_ > selStart_ && !SelectionStale(); }
    void SelectAll();
    void ClearSelection();
    void Select(HistoryPos start, HistoryPos end);
    // The selection as the view shows it, lines joined by line feeds.
    QString SelectedText() const;
    // The received bytes in the selection (headers and marks not counted).
    uint64_t SelectedBytes() const;
    // The most a copy takes: as text the clipboard holds several times the
    // bytes (hexadecimal pairs three characters a byte, two bytes a
    // character, again when another program takes it); more is saved to a
    // file instead.
    static constexpr uint64_t kCopyLimit = uint64_t{4} << 20;
    // Puts the selection on the clipboard; one over kCopyLimit is refused
    // with CopyRefused.
    void CopySelection();
    // The bytes of each block in the scope.
    void
    ForEachBlock(HistoryScope scope,
                 const std::function<void(const HistoryEntry&, uint32_t, uint32_t)>& take) const;

    // Finds the query from the selection on (or from the start / end),
    // selects the hit and shows it; wraps round once. False when the query
    // does not read or is nowhere.
    enum class FindResult { Found, Wrapped, NotFound, Unreadable };
    FindResult Find(const QString& query, bool forward);

    // The lines on screen, joined by line feeds.
    QString VisibleText() const;
    // The same text as accessibility sees it, by character offsets into
    // VisibleText(): the part of the selection on screen (start == end when
    // none), selecting, a character's box and the character at a point (both
    // in viewport coordinates; -1 off the text).
    std::pair<int, int> VisibleSelection() const;
    void SelectVisible(int start, int end);
    QRect VisibleCharRect(int offset) const;
    int VisibleOffsetAt(QPoint point) const;
    // Frames drawn since the view was made, for benchmarks.
    uint64_t Paints() const { return paints_; }

signals:
    void SelectionChanged();
    void PositionChanged(); // followed or left the end, or more came while away
    void CopyRefused(uint64_t selectedBytes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int, int) override {} // drawn from the scroll position

private:
    const std::vector<HistoryLine>& LinesOf(uint64_t seq) const;
    HistoryScroll::LineCount LineCounter() const;
    int Columns() const;
    int CharColumnsOnScreen(char16_t c) const;
    int LineHeight() const;
    void Relayout(); // the visible lines, the scroll bar, a repaint
    HistoryPos PosAt(QPoint point) const;
    void SelectRange(HistoryPos start, HistoryPos end, bool bytesOnly);
    bool SelectionStale() const { return selGeneration_ != buffer_.Generation(); }
    // The part of a line in the selection, as character indexes.
    std::pair<int, int> SelectedChars(const HistoryLine& line) const;
    QString NewSinceText() const;
    int VisibleRows() const; // whole lines on screen
    // Where offset lies: the visible line and the character in it.
    std::pair<int, int> VisibleLineOf(int offset) const;
    // Tells accessibility what changed on screen, when it listens.
    void AccessibleTextChanged();
    void ForgetLaidOut() const;
    void KeepLaidOut(uint64_t from, uint64_t to) const; // entries from..to stay

    const HistoryBuffer& buffer_;
    HistoryMode mode_ = HistoryMode::Text;
    HistoryScroll scroll_;
    std::vector<HistoryLine> visible_;
    // Laid out entries near the view, dropped on a change of mode, width or
    // generation, and when too many pile up.
    mutable std::unordered_map<uint64_t, std::vector<HistoryLine>> cache_;
    mutable size_t cacheLines_ = 0;
    mutable int cacheColumns_ = 0;
    mutable uint64_t cacheGeneration_ = 0;
    HistoryPos selStart_;
    HistoryPos selEnd_;
    HistoryPos dragAnchor_;
    uint64_t selGeneration_ = 0;
    // A search hit selects its bytes only, not the headers between its blocks.
    bool selBytesOnly_ = false;
    bool syncingBar_ = false;
    bool wasFollowing_ = true;
    uint64_t newShown_ = 0;
    uint64_t paints_ = 0;
    QString accessibleText_;    // as accessibility was last told
    mutable int charWidth_ = 0; // of the fixed font the view sets once
    // Columns of each character as the font draws it, fallbacks included;
    // 0 until measured.
    mutable std::vector<uint8_t> charColumns_ = std::vector<uint8_t>(0x10000, 0);
};

} // namespace tarvessa
