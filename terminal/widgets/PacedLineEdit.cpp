#include "terminal/widgets/PacedLineEdit.h"

#include "terminal/widgets/FramePacer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <algorithm>
#include <utility>

namespace tarvessa {

PacedLineEdit::PacedLineEdit(FramePacer& pacer, QWidget* parent)
    : QLineEdit(parent), pacer_(&pacer) {
    connect(&pacer, &FramePacer::Frame, this, &PacedLineEdit::ApplyPending);
    // A write through the base class (or the user's typing) is newer than
    // anything pending.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (applying_)
            return;
        pending_.reset();
        make_ = nullptr;
        part_ = false;
        whole_.clear();
    });
}

void PacedLineEdit::SetTextAtFrame(QString text) {
    make_ = nullptr;
    pending_ = std::move(text);
    pacer_->Request();
}

void PacedLineEdit::SetTextAtFrame(std::function<QString()> make) {
    pending_.reset();
    make_ = std::move(make);
    pacer_->Request();
}

namespace {

// Characters whose order on screen may depend on text beyond a cut: right to
// left scripts and the explicit direction marks.
bool MayReorder(QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x0590)
            continue;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDF:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Events of someone who works in the field (keys, the mouse, a menu, focus)
// or that change what the field can show: they get the whole text laid out.
bool WorksOnText(const QEvent* e) {
    if (e->isInputEvent())
        return true;
    switch (e->type()) {
    case QEvent::FocusIn:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
        return true;
    default:
        return false;
    }
}

} // namespace

QString PacedLineEdit::ShownPart(const QString& text) const {
    // A start long enough for a wide field and a few blocks of a slow line.
    constexpr qsizetype kShortestPart = 256;
    if (text.size() <= kShortestPart || hasFocus() || QApplication::activePopupWidget() ||
        QAccessible::isActive() || layoutDirection() != Qt::LeftToRight ||
        (alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft || MayReorder(text))
        return text;
    // Twice the field's width, so that nothing drawn depends on the cut.
    const int wanted = 2 * std::max(width(), 1);
    const QFontMetrics metrics = fontMetrics();
    // Printable ASCII (all of a hexadecimal block) is measured by a table of
    // its advances, far cheaper than shaping the text; other characters count
    // as nothing, so the sum never exceeds what the start really takes.
    if (!asciiAdvancesKnown_) {
        for (char16_t c = kFirstAscii; c <= kLastAscii; ++c)
            asciiAdvances_[c - kFirstAscii] = metrics.horizontalAdvance(QChar(c));
        asciiAdvancesKnown_ = true;
    }
    int advance = 0;
    bool allAscii = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < kFirstAscii || c > kLastAscii) {
            allAscii = false;
            continue;
        }
        advance += asciiAdvances_[c - kFirstAscii];
        if (advance > wanted && i + 1 >= kShortestPart)
            return text.first(i + 1);
    }
    if (allAscii)
        return text;
    for (qsizetype n = kShortestPart; n < text.size(); n *= 2) {
        qsizetype cut = n;
        if (text[cut - 1].isHighSurrogate())
            ++cut;
        if (metrics.horizontalAdvance(text, static_cast<int>(cut)) > wanted)
            return text.first(cut);
    }
    return text;
}

void PacedLineEdit::LayOut(const QString& text) {
    QString shown = ShownPart(text);
    const bool part = shown.size() < text.size();
    applying_ = true;
    // The same picture again (a periodic device sends the same block) is no
    // work at all.
    if (shown != QLineEdit::text())
        QLineEdit::setText(shown);
    applying_ = false;
    part_ = part;
    whole_ = part ? text : QString();
}

void PacedLineEdit::LayOutWhole() {
    if (HasPending())
        ApplyPending();
    if (!part_)
        return;
    const QString whole = std::exchange(whole_, {});
    part_ = false;
    applying_ = true;
    QLineEdit::setText(whole);
    applying_ = false;
    home(false);
}

void PacedLineEdit::ApplyPending() {
    if (make_) {
        pending_ = make_();
        make_ = nullptr;
    }
    if (!pending_)
        return;
    QString text = std::move(*pending_);
    pending_.reset();
    // A periodic device sends the same block again and again: laying out
    // the same text again would be all the cost of a frame.
    if (text != (part_ ? whole_ : QLineEdit::text()))
        LayOut(text);
    if (cursorPosition() != 0 || hasSelectedText())
        home(false);
}

QString PacedLineEdit::text() const {
    // The laid-out text is only a picture of the latest one.
    const_cast<PacedLineEdit*>(this)->ApplyPending();
    return part_ ? whole_ : QLineEdit::text();
}

void PacedLineEdit::setText(const QString& text) {
    pending_.reset();
    make_ = nullptr;
    part_ = false;
    whole_.clear();
    QLineEdit::setText(text);
    home(false);
}

bool PacedLineEdit::event(QEvent* e) {
    if (e->type() == QEvent::FontChange)
        asciiAdvancesKnown_ = false;
    if (e->type() != QEvent::Paint) {
        if (HasPending())
            ApplyPending();
        if (part_ && WorksOnText(e))
            LayOutWhole();
    }
    return QLineEdit::event(e);
}

namespace {

// The toolkit's own interface for a line edit reads the laid-out text; this
// one reads through PacedLineEdit::text().
class PacedLineEditAccessible : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit PacedLineEditAccessible(PacedLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    PacedLineEdit* Edit() const { return static_cast<PacedLineEdit*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Edit()->text();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value && !Edit()->isReadOnly())
            Edit()->setText(text);
        else
            QAccessibleWidget::setText(t, text);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !Edit()->isReadOnly();
        s.readOnly = Edit()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    // Text interface.
    void selection(int index, int* start, int* end) const override {
        Edit()->LayOutWhole();
        *start = *end = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = *start + Edit()->selectionLength();
        }
    }
    int selectionCount() const override {
        Edit()->LayOutWhole();
        return Edit()->hasSelectedText() ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            Edit()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        Edit()->LayOutWhole();
        if (index == 0)
            Edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override {
        Edit()->LayOutWhole();
        return Edit()->cursorPosition();
    }
    void setCursorPosition(int position) override {
        Edit()->LayOutWhole();
        Edit()->setCursorPosition(position);
    }
    QString text(int start, int end) const override {
        return Edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    QRect characterRect(int) const override {
        Edit()->LayOutWhole();
        const QRect r = Edit()->cursorRect();
        return QRect(Edit()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        Edit()->LayOutWhole();
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // Editable text interface.
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        if (Edit()->isReadOnly())
            return;
        QString s = Edit()->text();
        s.replace(start, end - start, text);
        Edit()->setText(s);
    }
};

QAccessibleInterface* PacedLineEditFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(PacedLineEdit::staticMetaObject.className()) &&
        object->isWidgetType())
        // The toolkit owns accessibility interfaces once they are returned.
        return new PacedLineEditAccessible(static_cast<PacedLineEdit*>(object));
    return nullptr;
}

} // namespace

void PacedLineEdit::InstallAccessibility() {
    static const bool installed = (QAccessible::installFactory(PacedLineEditFactory), true);
    (void)installed;
}

} // namespace tarvessa
