#pragma once

// A line edit's context menu made once and kept: the toolkit's standard
// editing items, refreshed each time it opens, and whatever a feature adds
// after them. A menu made afresh at every opening loses the items it shares
// with the one before from the accessibility tree (their entries stay tied
// to the first menu, which is gone), so a screen reader no longer finds them.

#include <QMenu>

class QLineEdit;

namespace tarvessa {

class EditMenu : public QMenu {
    Q_OBJECT
public:
    // A child of the field. The items depend on whether the field is read
    // only as it is now: Undo, Redo, Cut, Paste and Delete only when it is not.
    explicit EditMenu(QLineEdit* field);

    QLineEdit* Field() const { return field_; }
    // The enabled states as the field now stands; run before each opening.
    void Refresh();

private:
    QAction* AddStandard(const QString& caption, const QString& icon);

    QLineEdit* field_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* selectAll_ = nullptr;
};

// From now on `menu` is the widget's context menu, the same one at every
// request (mouse or keyboard), and a quick second right click leaves it open;
// the widget owns it.
void UseAsContextMenu(QWidget* widget, QMenu* menu);

} // namespace tarvessa
