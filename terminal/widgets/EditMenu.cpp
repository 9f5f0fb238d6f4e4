#include "terminal/widgets/EditMenu.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QStyleHints>

namespace tarvessa {

namespace {

// The caption as the toolkit's own menu writes it: its translation, and the
// shortcut after a tab where the platform shows shortcuts in context menus.
QString Caption(const char* text, QKeySequence::StandardKey key = QKeySequence::UnknownKey) {
    QString caption = QLineEdit::tr(text);
    if (key != QKeySequence::UnknownKey &&
        QGuiApplication::styleHints()->showShortcutsInContextMenus())
        caption += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    return caption;
}

bool Visible(QLineEdit* field) {
    return field->echoMode() == QLineEdit::Normal;
}

// A right click soon after the menu closed is a double click to the toolkit:
// its press opens the menu again, and the double-click event that repeats the
// press then reaches the open menu, which takes it for a click outside its
// items and closes (the user's next Escape then went to the window). A menu
// has no use for a double click: the press it repeats was delivered already.
class IgnoreDoubleClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return event->type() == QEvent::MouseButtonDblClick;
    }
};

} // namespace

EditMenu::EditMenu(QLineEdit* field) : QMenu(field), field_(field) {
    setObjectName(QStringLiteral("qt_edit_menu"));
    const bool editable = !field->isReadOnly();
    if (editable) {
        undo_ = AddStandard(Caption("&Undo", QKeySequence::Undo), QStringLiteral("edit-undo"));
        connect(undo_, &QAction::triggered, field, &QLineEdit::undo);
        redo_ = AddStandard(Caption("&Redo", QKeySequence::Redo), QStringLiteral("edit-redo"));
        connect(redo_, &QAction::triggered, field, &QLineEdit::redo);
        addSeparator();
        cut_ = AddStandard(Caption("Cu&t", QKeySequence::Cut), QStringLiteral("edit-cut"));
        connect(cut_, &QAction::triggered, field, &QLineEdit::cut);
    }
    copy_ = AddStandard(Caption("&Copy", QKeySequence::Copy), QStringLiteral("edit-copy"));
    connect(copy_, &QAction::triggered, field, &QLineEdit::copy);
    if (editable) {
        paste_ = AddStandard(Caption("&Paste", QKeySequence::Paste), QStringLiteral("edit-paste"));
        connect(paste_, &QAction::triggered, field, &QLineEdit::paste);
        delete_ = AddStandard(Caption("Delete"), QStringLiteral("edit-delete"));
        connect(delete_, &QAction::triggered, field, [field] {
            if (field->hasSelectedText()) // the selection only, never the character after
                field->del();
        });
    }
    addSeparator();
    selectAll_ = AddStandard(Caption("Select All", QKeySequence::SelectAll), {});
    connect(selectAll_, &QAction::triggered, field, &QLineEdit::selectAll);
    connect(this, &QMenu::aboutToShow, this, &EditMenu::Refresh);
    Refresh();
}

QAction* EditMenu::AddStandard(const QString& caption, const QString& icon) {
    QAction* action = addAction(caption);
    if (!icon.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(icon);
        if (!themed.isNull())
            action->setIcon(themed);
    }
    return action;
}

void EditMenu::Refresh() {
    QLineEdit* field = field_;
    const bool selected = field->hasSelectedText();
    const bool editable = !field->isReadOnly();
    if (undo_)
        undo_->setEnabled(editable && field->isUndoAvailable());
    if (redo_)
        redo_->setEnabled(editable && field->isRedoAvailable());
    if (cut_)
        cut_->setEnabled(editable && selected && Visible(field));
    copy_->setEnabled(selected && Visible(field));
    if (paste_)
        paste_->setEnabled(editable && !QGuiApplication::clipboard()->text().isEmpty());
    if (delete_)
        delete_->setEnabled(editable && selected && !field->text().isEmpty());
    const bool allSelected = field->selectedText().size() == field->text().size();
    selectAll_->setEnabled(!field->text().isEmpty() && !allSelected);
}

void UseAsContextMenu(QWidget* widget, QMenu* menu) {
    if (menu->parent() != widget)
        menu->setParent(widget, menu->windowFlags());
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    menu->installEventFilter(new IgnoreDoubleClicks(menu)); // owned by the menu
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
                     [widget, menu](const QPoint& at) { menu->popup(widget->mapToGlobal(at)); });
}

} // namespace tarvessa
