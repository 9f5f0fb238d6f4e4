#include "terminal/widgets/PacedLineEdit.h"

#include "terminal/widgets/FramePacer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>

namespace tarvessa {

PacedLineEdit::PacedLineEdit(FramePacer& pacer, QWidget* parent)
    : QLineEdit(parent), pacer_(&pacer) {
    connect(&pacer, &FramePacer::Frame, this, &PacedLineEdit::ApplyPending);
    // A write through the base class (or the user's typing) is newer than
    // anything pending.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!applying_)
            pending_.reset();
    });
}

void PacedLineEdit::SetTextAtFrame(QString text) {
    pending_ = std::move(text);
    pacer_->Request();
}

void PacedLineEdit::ApplyPending() {
    if (!pending_)
        return;
    QString text = std::move(*pending_);
    pending_.reset();
    // A periodic device sends the same block again and again: laying out
    // the same text again would be all the cost of a frame.
    if (text != QLineEdit::text()) {
        applying_ = true;
        QLineEdit::setText(text);
        applying_ = false;
    }
    if (cursorPosition() != 0 || hasSelectedText())
        home(false);
}

QString PacedLineEdit::text() const {
    // The laid-out text is only a picture of the latest one.
    const_cast<PacedLineEdit*>(this)->ApplyPending();
    return QLineEdit::text();
}

void PacedLineEdit::setText(const QString& text) {
    pending_.reset();
    QLineEdit::setText(text);
    home(false);
}

bool PacedLineEdit::event(QEvent* e) {
    if (pending_ && e->type() != QEvent::Paint)
        ApplyPending();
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
        *start = *end = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = *start + Edit()->selectionLength();
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            Edit()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            Edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override {
        Edit()->ApplyPending();
        return Edit()->cursorPosition();
    }
    void setCursorPosition(int position) override {
        Edit()->ApplyPending();
        Edit()->setCursorPosition(position);
    }
    QString text(int start, int end) const override {
        return Edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    QRect characterRect(int) const override {
        const QRect r = Edit()->cursorRect();
        return QRect(Edit()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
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
