// The history view read as a screen reader reads it: the text on screen
// through the accessible text interface, a selection either way, character
// boxes. (That a client is told of changes is checked by the end-to-end test
// with a real accessibility client: the offscreen platform sends nothing.)
#include "terminal/history/view/HistoryView.h"
#include "tests/support/TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <gtest/gtest.h>

using namespace tarvessa;

namespace {

// One opened mark and three blocks are laid out in a shown 600×200 view before its accessible
// interface is fetched, so the interface has text on screen to report.
struct HistoryViewAccessible : ::testing::Test {
    HistoryBuffer buffer;
    HistoryView view{buffer};
    QAccessibleInterface* a11y = nullptr;
    QAccessibleTextInterface* text = nullptr;

    void SetUp() override {
        buffer.AppendOpened("opened COM1", 0);
        for (const char* block : {"alpha", "beta", "gamma"})
            buffer.Append(block, strlen(block), 0);
        view.resize(600, 200);
        view.show();
        view.Refresh();
        a11y = QAccessible::queryAccessibleInterface(&view);
        ASSERT_NE(a11y, nullptr);
        text = a11y->textInterface();
        ASSERT_NE(text, nullptr);
    }
    // The whole text the interface offers, from offset 0 to characterCount.
    QString all() const { return text->text(0, text->characterCount()); }
};

TEST_F(HistoryViewAccessible, ReadsTheTextOnScreen) {
    EXPECT_EQ(a11y->role(), QAccessible::EditableText);
    EXPECT_TRUE(a11y->state().readOnly);
    EXPECT_TRUE(a11y->state().multiLine);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Receive history");
    EXPECT_EQ(all(), view.VisibleText());
    EXPECT_EQ(a11y->text(QAccessible::Value), view.VisibleText());
    for (const char* block : {"opened COM1", "alpha", "beta", "gamma"})
        EXPECT_TRUE(all().contains(block)) << all().toStdString();

    // By line, as a screen reader walks it.
    const int beta = int(all().indexOf("beta"));
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(beta + 1, QAccessible::LineBoundary, &start, &end).trimmed(),
              "beta");
    EXPECT_EQ(start, beta);
    EXPECT_EQ(text->text(beta, beta + 4), "beta");
    // A range that starts below zero or ends past the last character gives an empty text, not a
    // clipped one.
    EXPECT_EQ(text->text(-1, 3), "");
    EXPECT_EQ(text->text(0, text->characterCount() + 1), "");
}

TEST_F(HistoryViewAccessible, CharacterBoxesAndPointsAgree) {
    const int gamma = int(all().indexOf("gamma"));
    // The first character, the first of "gamma" and its last: each box's centre must map back to
    // the same offset.
    for (int offset : {0, gamma, gamma + 4}) {
        SCOPED_TRACE(offset);
        const QRect box = text->characterRect(offset);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(text->offsetAtPoint(box.center()), offset);
    }
    EXPECT_LT(text->characterRect(0).top(), text->characterRect(gamma).top());
    // A point above and left of the viewport is on no character and gives -1.
    EXPECT_EQ(text->offsetAtPoint(view.viewport()->mapToGlobal(QPoint(-5, -5))), -1);
}

TEST_F(HistoryViewAccessible, SelectsEitherWay) {
    int start = -1, end = -1;
    EXPECT_EQ(text->selectionCount(), 0);
    const int alpha = int(all().indexOf("alpha"));
    // The end is exclusive: offsets alpha+1 to alpha+4 select "lph", and the cursor sits at the
    // selection's end.
    text->setSelection(0, alpha + 1, alpha + 4);
    EXPECT_EQ(view.SelectedText(), "lph");
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), "lph");
    EXPECT_EQ(text->cursorPosition(), alpha + 4);

    // A selection made in the view shows through the interface as one span from 0 to
    // characterCount.
    view.SelectAll();
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, text->characterCount());
    text->removeSelection(0);
    EXPECT_FALSE(view.HasSelection());
    EXPECT_EQ(text->selectionCount(), 0);
}

} // namespace
