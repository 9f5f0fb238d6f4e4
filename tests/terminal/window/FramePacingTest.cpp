// Received blocks are handled one by one, but laid out and drawn once per
// frame: what a reader sees is always the latest block.
#include "terminal/chart/WaveSampling.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <algorithm>
#include <qcustomplot.h>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

struct FramePacing : WindowFixture {
    void receive(const QByteArray& bytes) {
        form->Comm1ReceiveData(form->Comm1, bytes.constData(), uint16_t(bytes.size()));
    }
    // The laid-out text, which is what the screen shows.
    static QString shown(QLineEdit* edit) { return edit->QLineEdit::text(); }
    void waitForFrame() {
        ASSERT_TRUE(WaitUntil([&] {
            QCoreApplication::processEvents();
            return !form->Pacer.Pending();
        }));
    }
};

} // namespace

TEST_F(FramePacing, EveryWayOfReadingAFieldSeesTheLatestBlock) {
    form->Button6->setText("COM-16");
    receive("\x01\x02");
    receive("AB");
    EXPECT_EQ(form->Edit5->text(), "4142");
    EXPECT_EQ(form->Edit3->text(), "Receive Data By COM-16");

    receive("C");
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(form->Edit5);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Value), "43");
    receive("DE");
    ASSERT_NE(a11y->textInterface(), nullptr);
    EXPECT_EQ(a11y->textInterface()->characterCount(), 4);
    EXPECT_EQ(a11y->textInterface()->text(0, 4), "4445");

    // A key or a click in the field (copy, select all) acts on the latest text.
    receive("F");
    QTest::keyClick(form->Edit5, Qt::Key_End);
    EXPECT_EQ(shown(form->Edit5), "46");
}

TEST_F(FramePacing, ABurstIsLaidOutAndDrawnOnceWithTheLastBlock) {
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::SingleAuto));
    QSignalSpy layouts(form->Edit5, &QLineEdit::textChanged);
    QSignalSpy replots(form->Chart1, &QCustomPlot::afterReplot);
    waitForFrame();
    layouts.clear();
    replots.clear();

    // The event loop is held while 200 blocks are handled.
    QByteArray last;
    for (int i = 0; i < 200; ++i) {
        last = QByteArray(64, char(i));
        receive(last);
    }
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(replots.count(), 0);

    waitForFrame();
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(replots.count(), 1);
    // Every block was sampled; the chart took the last one's samples.
    ASSERT_EQ(form->Chart1->graph(0)->dataCount(), 64);
    EXPECT_EQ(form->Chart1->graph(0)->data()->at(63)->value, 199.0);
    EXPECT_EQ(shown(form->Edit5), QString(last.toHex().toUpper()));
}

// A long block is laid out only as far as the field shows it, while every
// reader (text(), accessibility, the user's keys) gets the whole block.
TEST_F(FramePacing, ALongBlockIsLaidOutAsFarAsSeenAndReadWhole) {
    for (const bool hex : {true, false}) {
        SCOPED_TRACE(hex ? "COM-16" : "COM-10");
        form->Button6->setText(hex ? "COM-16" : "COM-10");
        QByteArray block(2048, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char('0' + i % 43);
        const auto textOf = [hex](const QByteArray& b) {
            return hex ? QString(b.toHex().toUpper()) : QString::fromLatin1(b);
        };
        receive(block);
        waitForFrame();
        const QString whole = textOf(block);
        EXPECT_LT(shown(form->Edit5).size(), whole.size());
        EXPECT_TRUE(whole.startsWith(shown(form->Edit5)));
        EXPECT_EQ(form->Edit5->text(), whole);

        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(form->Edit5);
        ASSERT_NE(a11y, nullptr);
        EXPECT_EQ(a11y->text(QAccessible::Value), whole);
        ASSERT_NE(a11y->textInterface(), nullptr);
        EXPECT_EQ(a11y->textInterface()->characterCount(), whole.size());
        // A selection placed by a reader reaches the end of the block.
        a11y->textInterface()->setSelection(0, 0, int(whole.size()));
        EXPECT_EQ(form->Edit5->selectedText(), whole);

        // Keys act on the whole block: select all, copy.
        std::reverse(block.begin(), block.end());
        receive(block);
        waitForFrame();
        ASSERT_LT(shown(form->Edit5).size(), whole.size());
        QTest::keyClick(form->Edit5, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Edit5, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), textOf(block));
        EXPECT_EQ(shown(form->Edit5), textOf(block));
    }
}

namespace {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// The chart is drawn again only when its picture changes, and on the same
// axes only its lines are: the picture is the one a whole redraw gives.
TEST_F(FramePacing, TheChartRedrawsOnlyWhatChanged) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::SingleUser)); // fixed axis
    QByteArray block(64, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 4);
    receive(block);
    waitForFrame();
    QCoreApplication::processEvents();

    PaintCounter counter;
    form->Chart1->installEventFilter(&counter);
    QSignalSpy wholeRedraws(form->Chart1, &QCustomPlot::afterReplot);
    receive(block);
    waitForFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(wholeRedraws.count(), 0);

    std::reverse(block.begin(), block.end());
    receive(block);
    waitForFrame();
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(wholeRedraws.count(), 0);
    const QImage drawn = form->Chart1->grab().toImage();
    form->Chart1->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_EQ(drawn, form->Chart1->grab().toImage());
}

// The N and S buttons stand on the chart; a frame never changes them, so it
// repaints the chart around them and not them, whether only the lines or the
// whole chart (new axes) are drawn. The screen shows what a whole redraw gives.
TEST_F(FramePacing, AFrameLeavesTheChartsButtonsAlone) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::SingleUser)); // 0 to 255
    const auto onScreen = [&] {
        QCoreApplication::processEvents();
        const QRect chart(form->Chart1->mapTo(form.get(), QPoint()), form->Chart1->size());
        return form->screen()->grabWindow(form->winId()).copy(chart).toImage();
    };
    const auto ramp = [](int step) {
        QByteArray block(64, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * step);
        return block;
    };
    receive(ramp(2));
    waitForFrame();
    QCoreApplication::processEvents();

    PaintCounter chart;
    PaintCounter buttons;
    form->Chart1->installEventFilter(&chart);
    form->cxButton1->installEventFilter(&buttons);
    form->cxButton2->installEventFilter(&buttons);
    const struct {
        WaveMode mode;
        int wholeRedraws;
    } frames[] = {{WaveMode::SingleUser, 0}, {WaveMode::SingleAuto, 1}}; // the lines; new axes
    for (const auto& f : frames) {
        SCOPED_TRACE(WaveModeIndex(f.mode));
        form->ComboBox6->setCurrentIndex(WaveModeIndex(f.mode));
        QCoreApplication::processEvents();
        chart.paints = 0;
        buttons.paints = 0;
        QSignalSpy wholeRedraws(form->Chart1, &QCustomPlot::afterReplot);
        receive(ramp(3));
        waitForFrame();
        const QImage shown = onScreen();
        EXPECT_EQ(wholeRedraws.count(), f.wholeRedraws);
        EXPECT_GT(chart.paints, 0);
        EXPECT_EQ(buttons.paints, 0);
        form->Chart1->replot(QCustomPlot::rpImmediateRefresh);
        EXPECT_EQ(shown, onScreen());
    }

    form->cxButton1->click(); // its own change still shows
    QCoreApplication::processEvents();
    EXPECT_GT(buttons.paints, 0);
}

// A new block repaints the Receive area, not the window under it.
TEST_F(FramePacing, ANewBlockRepaintsTheFieldAlone) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    receive("AB");
    waitForFrame();
    QCoreApplication::processEvents();
    PaintCounter window;
    PaintCounter field;
    form->installEventFilter(&window);
    form->Edit5->installEventFilter(&field);
    receive("CD");
    waitForFrame();
    QCoreApplication::processEvents();
    EXPECT_GT(field.paints, 0);
    EXPECT_EQ(window.paints, 0);
}

TEST_F(FramePacing, AWriteAfterABlockIsNotUndoneByTheFrame) {
    receive("A");
    form->Edit3->setText("12"); // e.g. a calculator result
    static_cast<QLineEdit*>(form->Edit5)->setText("typed");
    waitForFrame();
    EXPECT_EQ(shown(form->Edit3), "12");
    EXPECT_EQ(shown(form->Edit5), "typed");
}

TEST_F(FramePacing, ASingleBlockIsShownOnTheNextPassOfTheEventLoop) {
    waitForFrame();
    QTest::qWait(2 * form->Pacer.FrameMs()); // quiet for more than a frame
    receive("Hi");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(form->Edit5), "4869"); // hexadecimal while closed
}

// A pacer may space its frames wider than the screen's (the receive history
// does): the next frame waits for the spacing, counted from a frame drawn
// outside the pacer too.
TEST_F(FramePacing, APacersOwnSpacingHoldsTheNextFrame) {
    using namespace std::chrono_literals;
    FramePacer pacer;
    int frames = 0;
    QObject::connect(&pacer, &FramePacer::Frame, [&] { ++frames; });
    pacer.Request();
    ASSERT_TRUE(WaitUntil([&] { return frames == 1; })); // after a quiet spell, at once

    pacer.SetMinSpacing(1h);
    pacer.Request();
    QTest::qWait(3 * pacer.FrameMs());
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(pacer.Pending());
    pacer.FlushNow();
    EXPECT_EQ(frames, 2);

    pacer.SetMinSpacing(0ms);
    pacer.Request(); // due within a frame
    pacer.SetMinSpacing(1h);
    pacer.MarkDrawn();
    QTest::qWait(3 * pacer.FrameMs());
    EXPECT_EQ(frames, 2);
    pacer.SetMinSpacing(0ms);
    pacer.MarkDrawn();
    ASSERT_TRUE(WaitUntil([&] { return frames == 3; }));
}
