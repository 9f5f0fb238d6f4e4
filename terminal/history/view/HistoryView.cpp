/*
 * Draws the receive history in a scroll area, laying out only entries near the view and caching
 * their lines by entry sequence. Scrolling goes through a HistoryScroll whose line counter reads
 * that cache. Relayout then copies the rows on screen into visible_, prunes the cache, sets the
 * scroll bar and repaints. The selection is a pair of HistoryPos (entry, byte), so it holds across
 * relayouts and mode changes; each shown line maps it to characters for painting, copying and the
 * accessible text. Find turns a query into bytes, selects the next or previous hit and scrolls it
 * into view.
 */
#include "terminal/history/view/HistoryView.h"

#include "common/ProgramFont.h"
#include "terminal/history/HistorySearch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>
#include <optional>

namespace tarvessa {

namespace {

// Pixels left blank before the text; Columns takes it off both sides of the width.
constexpr int kMargin = 4;
// Laid out lines kept: a few screens' worth. Each costs a few hundred bytes
// (its text, and in text mode each character's byte offset).
constexpr size_t kCacheLines = 1024;
constexpr uint64_t kCacheReach = 16; // entries either side of the view kept on a prune

// The text on screen, read as a read-only multi-line text field's (the role
// screen readers let the user walk by character, word and line); its value
// is the same text, for clients that read values only.
class HistoryViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Screen readers see the view under the name "Receive history" in the editable-text role, made
    // read-only by state().
    explicit HistoryViewAccessible(HistoryView* view)
        : QAccessibleWidget(view, QAccessible::EditableText, QStringLiteral("Receive history")) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return View()->VisibleText();
        return QAccessibleWidget::text(t);
    }
    // Hands out the text interface, so clients reach the selection and character methods below.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Only one range ever exists. An index other than 0, or an empty selection, reports 0..0.
    void selection(int index, int* start, int* end) const override {
        const auto [a, b] = View()->VisibleSelection();
        const bool one = index == 0 && b > a;
        *start = one ? a : 0;
        *end = one ? b : 0;
    }
    int selectionCount() const override {
        const auto [a, b] = View()->VisibleSelection();
        return b > a ? 1 : 0;
    }
    void addSelection(int start, int end) override { View()->SelectVisible(start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            View()->ClearSelection();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            View()->SelectVisible(start, end);
    }
    // No caret of its own: the end of the selection stands for it.
    int cursorPosition() const override { return View()->VisibleSelection().second; }
    // Placing the caret selects an empty range at that offset.
    void setCursorPosition(int position) override { View()->SelectVisible(position, position); }

    // Out-of-range or reversed offsets give empty text rather than a clamped part.
    QString text(int start, int end) const override {
        const QString all = View()->VisibleText();
        if (start < 0 || end > all.size() || start > end)
            return {};
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(View()->VisibleText().size()); }
    // Boxes are in viewport coordinates and are mapped to screen coordinates. A null box, for an
    // offset not on screen, stays null.
    QRect characterRect(int offset) const override {
        const QRect box = View()->VisibleCharRect(offset);
        if (box.isNull())
            return {};
        return QRect(View()->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return View()->VisibleOffsetAt(View()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {} // all of it is on screen already
    // No text attributes: one run covering every character.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    HistoryView* View() const { return static_cast<HistoryView*>(widget()); }
};

// Qt asks the factory with the object's class name. Only a widget whose name matches gets this
// interface; null lets other factories answer.
QAccessibleInterface* HistoryViewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tarvessa::HistoryView") && object && object->isWidgetType())
        return new HistoryViewAccessible(static_cast<HistoryView*>(object));
    return nullptr;
}

} // namespace

HistoryView::HistoryView(const HistoryBuffer& buffer, QWidget* parent)
    : QAbstractScrollArea(parent), buffer_(buffer) {
    // The function-local static runs the install once per process, when the first view is built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(HistoryViewFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("HistoryView"));
    QFont font = FixedProgramFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Whole-pixel advances: with the platform's light hinting each glyph is
    // kept rendered at every fraction of a pixel it lands on, and a flood of
    // random GBK text grows those caches by some 20 MB; fully hinted, one
    // rendering a glyph (a few MB for all of GBK), and columns line up.
    font.setHintingPreference(QFont::PreferFullHinting);
    setFont(font);
    viewport()->setFont(font);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cacheGeneration_ = buffer_.Generation();
    selGeneration_ = buffer_.Generation();
    // Bar values count entries from the first one. Reaching the maximum follows the end; anything
    // else jumps to that entry.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (syncingBar_ || buffer_.Empty())
            return;
        if (value >= verticalScrollBar()->maximum())
            scroll_.ScrollToEnd(buffer_, LineCounter());
        else
            scroll_.ScrollTo(buffer_.FirstSeq() + uint64_t(value), buffer_, LineCounter());
        Relayout();
    });
}

int HistoryView::LineHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

// Asked for every entry laid out: the character's width is measured once.
int HistoryView::Columns() const {
    // The width of '0' is measured once and kept. Example: viewport 500 px, char 8 px: (500 - 8) /
    // 8 = 61 columns. A narrow viewport still gets 8 columns.
    if (charWidth_ == 0)
        charWidth_ = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
    return std::max(8, (viewport()->width() - 2 * kMargin) / charWidth_);
}

// A character a fallback font draws (a symbol, the user-defined area) may be
// wider than the fixed font's two columns; rounded up, a line never runs past
// the edge.
int HistoryView::CharColumnsOnScreen(char16_t c) const {
    // A 0 in charColumns_ means not measured yet. The advance is rounded up to whole columns: 17
    // px at 8 px a column gives (17 + 7) / 8 = 3. Clamping to 1..8 keeps it in a uint8_t, and a
    // zero-width glyph still takes a column.
    uint8_t& known = charColumns_[c];
    if (known == 0) {
        Columns(); // measures charWidth_
        const int advance = fontMetrics().horizontalAdvance(QChar(c));
        known = uint8_t(std::clamp((advance + charWidth_ - 1) / charWidth_, 1, 8));
    }
    return known;
}

const std::vector<HistoryLine>& HistoryView::LinesOf(uint64_t seq) const {
    const int width = Columns();
    // A new width or a cleared buffer makes every laid-out entry stale, so the cache is emptied
    // before the lookup.
    if (width != cacheColumns_ || buffer_.Generation() != cacheGeneration_) {
        ForgetLaidOut();
        cacheColumns_ = width;
        cacheGeneration_ = buffer_.Generation();
    }
    // try_emplace adds an empty vector only for an entry not yet laid out. Layout fills it in
    // place, and cacheLines_ grows by its size for the prune in Relayout.
    auto [it, added] = cache_.try_emplace(seq);
    if (added) {
        LayoutEntry(buffer_.At(seq), seq, mode_, width, it->second,
                    [this](char16_t c) { return CharColumnsOnScreen(c); });
        cacheLines_ += it->second.size();
    }
    return it->second;
}

void HistoryView::ForgetLaidOut() const {
    cache_.clear();
    cacheLines_ = 0;
}

void HistoryView::KeepLaidOut(uint64_t from, uint64_t to) const {
    // Erases entries outside from..to (both kept) and takes their lines off cacheLines_, so the
    // count stays equal to what is cached.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->first >= from && it->first <= to) {
            ++it;
        } else {
            cacheLines_ -= it->second.size();
            it = cache_.erase(it);
        }
    }
}

HistoryScroll::LineCount HistoryView::LineCounter() const {
    // The counter lays out on demand through LinesOf, so anything scroll_ asks about lands in the
    // cache.
    return [this](uint64_t seq) { return int(LinesOf(seq).size()); };
}

void HistoryView::SetMode(HistoryMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    // Every cached layout belongs to the old mode, so all are dropped before scroll_ recounts
    // lines.
    ForgetLaidOut();
    scroll_.Update(buffer_, LineCounter());
    Relayout();
}

void HistoryView::Refresh() {
    // Entries that went are let go from the cache as well.
    KeepLaidOut(buffer_.FirstSeq(), std::numeric_limits<uint64_t>::max());
    scroll_.Update(buffer_, LineCounter());
    Relayout();
}

void HistoryView::ScrollToEnd() {
    scroll_.ScrollToEnd(buffer_, LineCounter());
    Relayout();
}

void HistoryView::ScrollLines(int delta) {
    scroll_.ScrollBy(delta, buffer_, LineCounter());
    Relayout();
}

void HistoryView::Relayout() {
    // The height goes to scroll_ first, so EndTop and the end checks below use the current size.
    scroll_.SetViewLines(std::max(1, viewport()->height() / LineHeight()));
    visible_.clear();
    // One row more than fits whole, so a partly shown last row is drawn as well.
    const int rows = viewport()->height() / LineHeight() + 1;
    HistoryScroll::Anchor at = scroll_.Top();
    if (at.seq < buffer_.FirstSeq())
        at = {buffer_.FirstSeq(), 0};
    for (uint64_t seq = at.seq; int(visible_.size()) < rows && seq < buffer_.EndSeq(); ++seq) {
        const std::vector<HistoryLine>& lines = LinesOf(seq);
        // Only the top entry starts at the anchor's line; later entries start at their first line.
        for (size_t i = seq == at.seq ? size_t(at.line) : 0;
             i < lines.size() && int(visible_.size()) < rows; ++i)
            visible_.push_back(lines[i]);
    }

    // What scrolled far from the view is laid out again when it comes back.
    if (cacheLines_ > kCacheLines && !visible_.empty())
        KeepLaidOut(visible_.front().seq - std::min(visible_.front().seq, kCacheReach),
                    visible_.back().seq + kCacheReach);

    // Raised while the bar is set, so the valueChanged handler ignores these changes instead of
    // scrolling again.
    syncingBar_ = true;
    QScrollBar* bar = verticalScrollBar();
    // One step an entry; the last is the top that shows the end.
    const uint64_t endTop = scroll_.EndTop(buffer_, LineCounter()).seq;
    // Range and value are entry counts from the first entry, capped to the bar's int. Example:
    // first 100, end top 250, top 180 gives range 0..150 and value 80.
    bar->setRange(
        0, int(std::min<uint64_t>(endTop - std::min(endTop, buffer_.FirstSeq()), INT32_MAX)));
    // The page step is the number of entries the view spans, at least 1.
    bar->setPageStep(
        std::max(1, int(visible_.empty() ? 1 : visible_.back().seq - visible_.front().seq)));
    bar->setValue(
        int(std::min<uint64_t>(at.seq - std::min(at.seq, buffer_.FirstSeq()), INT32_MAX)));
    syncingBar_ = false;

    // PositionChanged fires only when following flips or the count of unseen bytes changes, not on
    // every relayout.
    if (scroll_.Following() != wasFollowing_ || scroll_.NewBytes(buffer_) != newShown_) {
        wasFollowing_ = scroll_.Following();
        newShown_ = scroll_.NewBytes(buffer_);
        emit PositionChanged();
    }
    viewport()->update();
    AccessibleTextChanged();
}

// Only whole rows are counted, leaving out Relayout's extra partial row, and rows are joined by
// line feeds. Each accessible offset is measured in this text.
QString HistoryView::VisibleText() const {
    QStringList lines;
    const int rows = std::max(1, viewport()->height() / LineHeight());
    for (const HistoryLine& line : visible_) {
        if (lines.size() >= rows)
            break;
        lines.append(line.text);
    }
    return lines.join(QLatin1Char('\n'));
}

int HistoryView::VisibleRows() const {
    return std::min(int(visible_.size()), std::max(1, viewport()->height() / LineHeight()));
}

// Each row after the first begins one past the previous row's line feed. Example: rows of 5 and 3
// characters: offset 5 is row 0 at its end, and offset 6 is row 1, index 0. An offset past all
// rows gives row -1.
std::pair<int, int> HistoryView::VisibleLineOf(int offset) const {
    const int rows = VisibleRows();
    int start = 0;
    for (int row = 0; row < rows; ++row) {
        const int length = int(visible_[size_t(row)].text.size());
        if (offset <= start + length)
            return {row, std::max(0, offset - start)};
        start += length + 1; // the line feed
    }
    return {-1, 0};
}

// Runs from the first selected character on screen to the last, across rows. The result is 0,0
// when none of the selection is shown.
std::pair<int, int> HistoryView::VisibleSelection() const {
    int first = -1;
    int last = -1;
    int start = 0;
    for (int row = 0; row < VisibleRows(); ++row) {
        const HistoryLine& line = visible_[size_t(row)];
        const auto [a, b] = SelectedChars(line);
        if (b > a) {
            if (first < 0)
                first = start + a;
            last = start + b;
        }
        start += int(line.text.size()) + 1;
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last};
}

// Offsets become HistoryPos through ByteAtChar; a header or mark row maps to byte 0 of its entry.
// If either end falls off screen, the selection stays as it was.
void HistoryView::SelectVisible(int start, int end) {
    const auto pos = [this](int offset) -> std::optional<HistoryPos> {
        const auto [row, index] = VisibleLineOf(offset);
        if (row < 0)
            return std::nullopt;
        const HistoryLine& line = visible_[size_t(row)];
        if (line.kind != HistoryLine::Kind::Body)
            return HistoryPos{line.seq, 0};
        return HistoryPos{line.seq, ByteAtChar(line, mode_, index)};
    };
    const auto from = pos(std::min(start, end));
    const auto to = pos(std::max(start, end));
    if (from && to)
        Select(*from, *to);
}

// x is the advance of the text before the character. At the end of a row the box is 1 px wide,
// marking the caret spot.
QRect HistoryView::VisibleCharRect(int offset) const {
    const auto [row, index] = VisibleLineOf(offset);
    if (row < 0)
        return {};
    const QString& text = visible_[size_t(row)].text;
    const QFontMetrics fm = fontMetrics();
    const int x = kMargin + fm.horizontalAdvance(text.left(index));
    const int width = index < text.size() ? fm.horizontalAdvance(text[index]) : 1;
    return QRect(x, row * LineHeight(), std::max(1, width), LineHeight());
}

// Returns the offset of the character whose advance covers x. It gives -1 left of the view, below
// the whole rows, or past a row's last character.
int HistoryView::VisibleOffsetAt(QPoint point) const {
    const int row = point.y() < 0 ? -1 : point.y() / LineHeight();
    if (row < 0 || row >= VisibleRows() || point.x() < 0)
        return -1;
    int start = 0;
    for (int r = 0; r < row; ++r)
        start += int(visible_[size_t(r)].text.size()) + 1;
    const QString& text = visible_[size_t(row)].text;
    const QFontMetrics fm = fontMetrics();
    int x = kMargin;
    for (int index = 0; index < text.size(); ++index) {
        x += fm.horizontalAdvance(text[index]);
        if (point.x() < x)
            return start + index;
    }
    return -1;
}

// At most once a frame, as Relayout runs; only the part that changed, so a
// client hears what came rather than the whole screen again.
void HistoryView::AccessibleTextChanged() {
    if (!QAccessible::isActive()) {
        accessibleText_.clear(); // a client that comes is told it all
        return;
    }
    const QString text = VisibleText();
    if (text == accessibleText_)
        return;
    const QString& old = accessibleText_;
    const qsizetype shorter = std::min(old.size(), text.size());
    // Trims the common head and tail and sends only the middle that changed. Example: old "abcd",
    // new "abXd": head 2, tail 1, so "c" is replaced by "X" at 2. Capping tail at shorter - head
    // keeps the two trims from overlapping.
    qsizetype head = 0;
    while (head < shorter && old[head] == text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    QAccessibleTextUpdateEvent event(this, int(head), old.mid(head, old.size() - head - tail),
                                     text.mid(head, text.size() - head - tail));
    accessibleText_ = text;
    QAccessible::updateAccessibility(&event);
}

QString HistoryView::NewSinceText() const {
    const uint64_t bytes = scroll_.NewBytes(buffer_);
    if (bytes == 0)
        return {};
    return HistoryNewSinceText(bytes, scroll_.NewEntries(buffer_));
}

// A header or mark row is selected whole when byte 0 of its entry lies inside the half-open
// selection. A search hit (selBytesOnly_) leaves these rows out, so only its bytes show.
std::pair<int, int> HistoryView::SelectedChars(const HistoryLine& line) const {
    if (!HasSelection())
        return {0, 0};
    if (line.kind != HistoryLine::Kind::Body) {
        if (selBytesOnly_)
            return {0, 0};
        const HistoryPos at{line.seq, 0};
        const bool in = selStart_ <= at && at < selEnd_;
        return {0, in ? int(line.text.size()) : 0};
    }
    const HistoryPos lineStart{line.seq, line.byteStart};
    const HistoryPos lineEnd{line.seq, line.byteEnd};
    // Clamps the selection to the line's own bytes; if they do not overlap, nothing on the line is
    // selected.
    const HistoryPos from = std::max(selStart_, lineStart);
    const HistoryPos to = std::min(selEnd_, lineEnd);
    if (!(from < to))
        return {0, 0};
    const int a = CharOfByte(line, mode_, from.byte);
    int b = CharOfByte(line, mode_, to.byte);
    if (mode_ == HistoryMode::Hex && b < line.text.size())
        --b; // not the blank after the last pair
    return {a, std::max(a, b)};
}

void HistoryView::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.base());
    const QFontMetrics fm = fontMetrics();
    const int height = LineHeight();
    const QColor headerColor = pal.color(QPalette::PlaceholderText);
    const QColor markColor(0x1F, 0x4E, 0x99);
    int y = 0;
    for (const HistoryLine& line : visible_) {
        // Paints the highlight, then the text, then the selected part again clipped to the
        // highlight. Only those characters take the highlighted-text colour.
        const auto [a, b] = SelectedChars(line);
        if (b > a) {
            const int x0 = kMargin + fm.horizontalAdvance(line.text.left(a));
            const int x1 = kMargin + fm.horizontalAdvance(line.text.left(b));
            painter.fillRect(QRect(x0, y, x1 - x0, height), pal.highlight());
        }
        switch (line.kind) {
        case HistoryLine::Kind::Header:
            painter.setPen(headerColor);
            break;
        case HistoryLine::Kind::Opened:
            painter.setPen(markColor);
            break;
        case HistoryLine::Kind::Body:
            painter.setPen(pal.color(QPalette::Text));
            break;
        }
        painter.drawText(kMargin, y + fm.ascent(), line.text);
        if (b > a) { // the selected characters again, in the highlight's colour
            painter.setClipRect(QRect(kMargin + fm.horizontalAdvance(line.text.left(a)), y,
                                      fm.horizontalAdvance(line.text.mid(a, b - a)), height));
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(kMargin, y + fm.ascent(), line.text);
            painter.setClipping(false);
        }
        y += height;
    }
    // Over the bottom row while the view is scrolled up and data has come. mousePressEvent
    // hit-tests the same LineHeight() + 4 px strip.
    const QString since = NewSinceText();
    if (!since.isEmpty()) {
        const QRect band(0, viewport()->height() - height - 4, viewport()->width(), height + 4);
        painter.fillRect(band, QColor(0xFF, 0xF4, 0xC2));
        painter.setPen(QColor(0x60, 0x40, 0x00));
        painter.drawText(band, Qt::AlignCenter, since);
    }
}

void HistoryView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    scroll_.SetViewLines(std::max(1, viewport()->height() / LineHeight()));
    scroll_.Update(buffer_, LineCounter());
    Relayout();
}

void HistoryView::wheelEvent(QWheelEvent* event) {
    // Integer division drops deltas under 40, as some touchpads send, so they scroll nothing.
    const int steps = event->angleDelta().y() / 40; // three lines a notch
    if (steps != 0)
        ScrollLines(-steps);
    event->accept();
}

void HistoryView::keyPressEvent(QKeyEvent* event) {
    // A page keeps one line of the previous screen in view.
    const int page = std::max(1, viewport()->height() / LineHeight() - 1);
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->key() == Qt::Key_Up) {
        ScrollLines(-1);
    } else if (event->key() == Qt::Key_Down) {
        ScrollLines(1);
    } else if (event->key() == Qt::Key_PageUp) {
        ScrollLines(-page);
    } else if (event->key() == Qt::Key_PageDown) {
        ScrollLines(page);
    } else if (event->key() == Qt::Key_Home) {
        scroll_.ScrollTo(buffer_.FirstSeq(), buffer_, LineCounter());
        Relayout();
    } else if (event->key() == Qt::Key_End) {
        ScrollToEnd();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// Above the view gives the first shown position. Below the last row gives the end of the last
// line, or byte 0 for a header or mark.
HistoryPos HistoryView::PosAt(QPoint point) const {
    if (visible_.empty())
        return {buffer_.EndSeq(), 0};
    const int row = point.y() / LineHeight();
    if (point.y() < 0)
        return {visible_.front().seq, visible_.front().byteStart};
    if (row >= int(visible_.size())) {
        const HistoryLine& last = visible_.back();
        return {last.seq, last.kind == HistoryLine::Kind::Body ? last.byteEnd : 0};
    }
    const HistoryLine& line = visible_[size_t(row)];
    if (line.kind != HistoryLine::Kind::Body)
        return {line.seq, 0};
    // The character boundary nearest to the point.
    const QFontMetrics fm = fontMetrics();
    int x = kMargin;
    int index = 0;
    for (; index < line.text.size(); ++index) {
        const int w = fm.horizontalAdvance(line.text[index]);
        // Rounds to the nearer boundary. Example: an 8 px character starting at x 4: a point at 7
        // lands before it, a point at 8 after it.
        if (point.x() < x + w / 2)
            break;
        x += w;
    }
    return {line.seq, ByteAtChar(line, mode_, index)};
}

void HistoryView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A click on the band jumps to the end instead of starting a selection.
    const QString since = NewSinceText();
    if (!since.isEmpty() &&
        event->position().y() >= viewport()->height() - LineHeight() - 4) { // the band
        ScrollToEnd();
        return;
    }
    dragAnchor_ = PosAt(event->position().toPoint());
    Select(dragAnchor_, dragAnchor_);
}

void HistoryView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom scrolls one line per move event, and the selection follows
    // to the new row under the pointer.
    if (point.y() < 0)
        ScrollLines(-1);
    else if (point.y() > viewport()->height())
        ScrollLines(1);
    const HistoryPos at = PosAt(point);
    // min and max keep start before end, whichever way the drag goes.
    Select(std::min(dragAnchor_, at), std::max(dragAnchor_, at));
}

void HistoryView::Select(HistoryPos start, HistoryPos end) {
    SelectRange(start, end, false);
}

void HistoryView::SelectRange(HistoryPos start, HistoryPos end, bool bytesOnly) {
    selStart_ = start;
    selEnd_ = end;
    // Records the buffer generation the selected positions belong to.
    selGeneration_ = buffer_.Generation();
    selBytesOnly_ = bytesOnly;
    viewport()->update();
    if (QAccessible::isActive()) {
        const auto [a, b] = VisibleSelection();
        QAccessibleTextSelectionEvent selected(this, a, b);
        QAccessible::updateAccessibility(&selected);
    }
    emit SelectionChanged();
}

void HistoryView::SelectAll() {
    if (buffer_.Empty())
        return;
    const HistoryEntry& last = buffer_.At(buffer_.EndSeq() - 1);
    // Ends at the last entry's size, or at byte 1 for an empty entry or a mark. Then its byte 0,
    // where its header or mark row sits, falls inside the half-open range.
    Select({buffer_.FirstSeq(), 0}, {buffer_.EndSeq() - 1, std::max<uint32_t>(last.size, 1)});
}

void HistoryView::ClearSelection() {
    Select({}, {});
}

// Hands take each block's byte range within the scope, clamped to the entry's size; marks are
// skipped. For All, `to` is {EndSeq, 0}, so every block passes whole.
void HistoryView::ForEachBlock(
    HistoryScope scope,
    const std::function<void(const HistoryEntry&, uint32_t, uint32_t)>& take) const {
    const bool selectionOnly = scope == HistoryScope::Selection;
    if (buffer_.Empty() || (selectionOnly && !HasSelection()))
        return;
    HistoryPos from{buffer_.FirstSeq(), 0};
    HistoryPos to{buffer_.EndSeq(), 0};
    if (selectionOnly) {
        from = std::max(from, selStart_);
        to = std::min(to, selEnd_);
    }
    for (uint64_t seq = from.seq; seq < buffer_.EndSeq() && seq <= to.seq; ++seq) {
        const HistoryEntry& entry = buffer_.At(seq);
        if (entry.kind != HistoryEntry::Kind::Block)
            continue;
        const uint32_t a = seq == from.seq ? std::min(from.byte, entry.size) : 0;
        const uint32_t b = seq == to.seq ? std::min(to.byte, entry.size) : entry.size;
        if (b > a)
            take(entry, a, b);
    }
}

uint64_t HistoryView::SelectedBytes() const {
    uint64_t bytes = 0;
    ForEachBlock(HistoryScope::Selection,
                 [&](const HistoryEntry&, uint32_t a, uint32_t b) { bytes += b - a; });
    return bytes;
}

void HistoryView::CopySelection() {
    if (!HasSelection())
        return;
    // Above kCopyLimit the copy is refused with the byte count, before any text is built.
    if (const uint64_t bytes = SelectedBytes(); bytes > kCopyLimit)
        emit CopyRefused(bytes);
    else
        QApplication::clipboard()->setText(SelectedText());
}

// Lays out each selected entry again into a local vector, leaving the cache alone. Entries already
// gone are skipped, and the pieces are joined by line feeds.
QString HistoryView::SelectedText() const {
    if (!HasSelection())
        return {};
    QStringList out;
    const uint64_t first = std::max(selStart_.seq, buffer_.FirstSeq());
    for (uint64_t seq = first; seq < buffer_.EndSeq() && seq <= selEnd_.seq; ++seq) {
        std::vector<HistoryLine> lines;
        LayoutEntry(buffer_.At(seq), seq, mode_, Columns(), lines,
                    [this](char16_t c) { return CharColumnsOnScreen(c); });
        for (const HistoryLine& line : lines) {
            const auto [a, b] = SelectedChars(line);
            if (b > a)
                out.append(line.text.mid(a, b - a));
        }
    }
    return out.join(QLatin1Char('\n'));
}

HistoryView::FindResult HistoryView::Find(const QString& query, bool forward) {
    const std::optional<QByteArray> needle = SearchBytes(query, mode_);
    if (!needle)
        return FindResult::Unreadable;
    // From the selection: past its start going forward, before it going back.
    uint64_t from = forward ? 0 : buffer_.StreamEnd();
    // The selection counts only while its entry is still in the buffer. Going forward starts one
    // byte past it, so the current hit is not found again.
    if (HasSelection() && selStart_.seq >= buffer_.FirstSeq() && selStart_.seq < buffer_.EndSeq()) {
        const uint64_t at = buffer_.At(selStart_.seq).streamPos + selStart_.byte;
        from = forward ? at + 1 : at;
    }
    FindResult result = FindResult::Found;
    const auto find = forward ? FindNextInHistory : FindPreviousInHistory;
    std::optional<HistoryHit> hit = find(buffer_, *needle, mode_, from);
    // No hit: search once more from the start or the end, reporting Wrapped.
    if (!hit) {
        hit = find(buffer_, *needle, mode_, forward ? 0 : buffer_.StreamEnd());
        result = FindResult::Wrapped;
    }
    if (!hit)
        return FindResult::NotFound;
    // The end is looked up at hit->end - 1, so a hit ending at its block's end stays in that
    // block, with byte equal to its size. The hit is selected by bytes only.
    const uint64_t startSeq = *SeqAtStreamPos(buffer_, hit->start);
    const uint64_t endSeq = *SeqAtStreamPos(buffer_, hit->end - 1);
    SelectRange({startSeq, uint32_t(hit->start - buffer_.At(startSeq).streamPos)},
                {endSeq, uint32_t(hit->end - buffer_.At(endSeq).streamPos)}, true);
    // Shown a few lines below the top unless already on screen.
    const bool onScreen = std::any_of(visible_.begin(), visible_.end(), [&](const HistoryLine& l) {
        return l.seq == startSeq && l.kind == HistoryLine::Kind::Body &&
               l.byteStart <= selStart_.byte && selStart_.byte < l.byteEnd;
    });
    if (!onScreen) {
        scroll_.ScrollTo(startSeq, buffer_, LineCounter());
        const std::vector<HistoryLine>& lines = LinesOf(startSeq);
        int line = 0;
        while (line + 1 < int(lines.size()) &&
               lines[size_t(line + 1)].byteStart <= selStart_.byte &&
               lines[size_t(line + 1)].kind == HistoryLine::Kind::Body)
            ++line;
        if (!scroll_.Following())
            scroll_.ScrollBy(line - 2, buffer_, LineCounter());
        Relayout();
    }
    return result;
}

} // namespace tarvessa
