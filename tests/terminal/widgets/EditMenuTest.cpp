// A line edit's context menu made once: the same items, texts and enabled
// states as the toolkit's own menu, acting on the field, and readable through
// accessibility at every opening.
#include "terminal/widgets/EditMenu.h"
#include "tests/support/TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvessa;

namespace {

// Each item as "text" or "text (off)", separators as "|".
QStringList Items(const QMenu& menu) {
    QStringList items;
    for (const QAction* a : menu.actions())
        items << (a->isSeparator() ? QStringLiteral("|")
                                   : a->text() + (a->isEnabled() ? "" : " (off)"));
    return items;
}

QAction* Item(const QMenu& menu, const QString& startingWith) {
    for (QAction* a : menu.actions())
        if (QString(a->text()).remove(QLatin1Char('&')).startsWith(startingWith))
            return a;
    ADD_FAILURE() << "no item " << startingWith.toStdString();
    return nullptr;
}

// The popup open now, after a context-menu request on the widget.
QMenu* OpenOn(QWidget* widget) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

struct FieldState {
    const char* name;
    bool readOnly;
    QLineEdit::EchoMode echo;
    const char* text;
    int selFrom, selLength; // -1: nothing selected
    bool edited;            // something to undo
    const char* clipboard;
};

// Whatever the field's state, the kept menu shows what a menu the toolkit
// makes now would show.
TEST(EditMenu, MatchesTheToolkitsMenuInEveryState) {
    const FieldState states[] = {
        {"empty", false, QLineEdit::Normal, "", -1, 0, false, ""},
        {"text, no selection", false, QLineEdit::Normal, "hello", -1, 0, false, "x"},
        {"part selected", false, QLineEdit::Normal, "hello", 1, 2, false, ""},
        {"all selected", false, QLineEdit::Normal, "hello", 0, 5, false, "x"},
        {"edited: undo", false, QLineEdit::Normal, "hello", -1, 0, true, "x"},
        {"password, selected", false, QLineEdit::Password, "secret", 0, 3, false, "x"},
        {"read only, selected", true, QLineEdit::Normal, "received", 2, 3, false, "x"},
        {"read only, empty", true, QLineEdit::Normal, "", -1, 0, false, ""},
    };
    for (const FieldState& s : states) {
        SCOPED_TRACE(s.name);
        QLineEdit field;
        field.setReadOnly(s.readOnly);
        field.setEchoMode(s.echo);
        auto* menu = new EditMenu(&field); // made before the state, as in use
        if (s.edited) {
            field.setReadOnly(false);
            field.insert(QString::fromUtf8(s.text));
            field.setReadOnly(s.readOnly);
        } else {
            field.setText(QString::fromUtf8(s.text));
        }
        if (s.selFrom >= 0)
            field.setSelection(s.selFrom, s.selLength);
        QApplication::clipboard()->setText(QString::fromUtf8(s.clipboard));

        const std::unique_ptr<QMenu> standard(field.createStandardContextMenu());
        menu->Refresh();
        EXPECT_EQ(Items(*menu), Items(*standard));
        EXPECT_EQ(menu->parent(), &field);
    }
}

TEST(EditMenu, ItemsActOnTheField) {
    QLineEdit field;
    EditMenu menu(&field);
    // As when the menu opens: its states refreshed, then the item picked.
    const auto choose = [&](const char* item) {
        menu.Refresh();
        Item(menu, item)->trigger();
    };
    field.setText("abcdef");
    field.setSelection(1, 2);
    choose("Delete");
    EXPECT_EQ(field.text(), "adef");
    field.setCursorPosition(0);
    choose("Delete"); // without a selection nothing goes
    EXPECT_EQ(field.text(), "adef");
    choose("Select All");
    EXPECT_EQ(field.selectedText(), "adef");
    choose("Cut");
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "adef");
    choose("Paste");
    choose("Paste");
    EXPECT_EQ(field.text(), "adefadef");
    choose("Undo");
    EXPECT_EQ(field.text(), "adef");
    choose("Redo");
    EXPECT_EQ(field.text(), "adefadef");
    field.setSelection(0, 4);
    QApplication::clipboard()->clear();
    choose("Copy");
    EXPECT_EQ(QApplication::clipboard()->text(), "adef");
}

// The fault it is made for: an item kept by its feature (as "Send file…") and
// shown in a menu made afresh at each opening turns unreadable from the second
// opening on, its accessible entry still tied to the first menu.
TEST(EditMenu, OneMenuAtEveryOpeningStaysReadable) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    QAction kept(QStringLiteral("Send file…"));
    auto* menu = new EditMenu(field);
    menu->addSeparator();
    menu->addAction(&kept);
    UseAsContextMenu(field, menu);
    window.show();

    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        QMenu* shown = OpenOn(field);
        ASSERT_EQ(shown, menu);
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(shown);
        ASSERT_NE(a11y, nullptr);
        QStringList names;
        for (int i = 0; i < a11y->childCount(); ++i) {
            QAccessibleInterface* child = a11y->child(i);
            names << (child && child->isValid() ? child->text(QAccessible::Name) : "(invalid)");
        }
        EXPECT_EQ(names.size(), menu->actions().size());
        EXPECT_FALSE(names.contains("(invalid)")) << names.join(", ").toStdString();
        EXPECT_EQ(names.last(), "Send file…");
        shown->close();
    }
}

// Right click, Escape, right click again at once: to the toolkit the second
// click is a double click, whose repeat of the press reached the menu it had
// just opened and closed it, so the user's next Escape reached the window.
TEST(EditMenu, AQuickSecondRightClickKeepsTheMenuOpen) {
    QWidget window;
    window.resize(200, 60);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 180, 24);
    auto* menu = new EditMenu(field);
    UseAsContextMenu(field, menu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* on = window.windowHandle();
    const QPointF at = field->mapTo(&window, QPoint(20, 12));
    // Clicks with their own times: QTest keeps its clicks apart so that they
    // never make a double click.
    int ms = QTest::lastMouseTimestamp + 10'000;
    const auto rightClick = [&] {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool down = type == QEvent::MouseButtonPress;
            qt_handleMouseEvent(on, at, on->mapToGlobal(at), down ? Qt::RightButton : Qt::NoButton,
                                Qt::RightButton, type, {}, ms += 40);
            QCoreApplication::processEvents();
        }
    };

    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        rightClick();
        ASSERT_EQ(QApplication::activePopupWidget(), menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_FALSE(menu->isVisible());
    }
    QTest::lastMouseTimestamp = ms + 10'000;
}

} // namespace
