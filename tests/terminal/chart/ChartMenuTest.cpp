// The chart's context menu on the real window: freeze, zoom and pan while
// frozen, save a picture, copy the points.
#include "tests/support/Bytes.h"
#include "tests/terminal/window/Features.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <qcustomplot.h>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

// What the chart shows: the points of every series and both axes.
struct Picture {
    std::array<std::vector<double>, kSeriesCount> series;
    double xLower, xUpper, yLower, yUpper;
    bool operator==(const Picture&) const = default;
};

Picture PictureOf(const TForm1& form) {
    Picture p;
    for (int i = 0; i < kSeriesCount; ++i) {
        const auto data = form.Chart1->graph(i)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            p.series[size_t(i)].push_back(it->value);
    }
    p.xLower = form.Chart1->xAxis->range().lower;
    p.xUpper = form.Chart1->xAxis->range().upper;
    p.yLower = form.Chart1->yAxis->range().lower;
    p.yUpper = form.Chart1->yAxis->range().upper;
    return p;
}

void PrintTo(const Picture& p, std::ostream* os) {
    *os << "x " << p.xLower << ".." << p.xUpper << ", y " << p.yLower << ".." << p.yUpper;
    for (size_t i = 0; i < p.series.size(); ++i)
        *os << ", Series" << i + 1 << ": " << p.series[i].size() << " points";
}

// Named apart from the window fixture's Bytes, which a test body would find first.
constexpr auto Block = &Bytes;

QPoint PlotCentre(const TForm1& form) {
    return form.Chart1->axisRect()->rect().center();
}

void Wheel(QWidget* w, QPoint at, int delta) {
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to) {
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

struct ChartMenuWindow : WindowFixture {
    QAction* item(const QString& text) {
        for (QAction* a : ChartOf(*form).Menu()->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    void trigger(const QString& text) {
        if (QAction* a = item(text))
            a->trigger();
    }
    // A block from the device, handled by the window (shown in hex).
    void fromDevice(const QByteArray& block) {
        com1.Send(block.constData(), size_t(block.size()));
        const QString shown = QString::fromLatin1(block.toHex().toUpper());
        ASSERT_TRUE(WaitUntil([&] { return form->Edit5->text() == shown; }))
            << "the Receive area shows " << form->Edit5->text().toStdString();
    }
    void openInHex() {
        openDefault();
        click(form->Button6); // "COM-16"
        ASSERT_EQ(form->Button6->text(), "COM-16");
    }
    // A block handed straight to the handler, as the component would.
    void receive(TForm1& window, const QByteArray& block) {
        window.Comm1ReceiveData(window.Comm1, block.constData(), uint16_t(block.size()));
        window.Pacer.FlushNow(); // the chart takes the samples at the frame
    }
};

// One block with the window's settings of the moment.
struct Step {
    WaveMode mode;
    const char* edit1;
    const char* edit2;
    const char* seriesCaption;
    QByteArray block;
};

void Apply(TForm1& window, const Step& s) {
    window.ComboBox6->setCurrentIndex(WaveModeIndex(s.mode));
    window.Edit1->setText(s.edit1);
    window.Edit2->setText(s.edit2);
    window.cxButton2->setText(s.seriesCaption);
}

} // namespace

TEST_F(ChartMenuWindow, FrozenChartKeepsItsPictureAndResumeShowsTheLatest) {
    const struct {
        const char* name;
        Step before;              // the picture that is frozen
        std::vector<Step> during; // blocks while frozen
    } cases[] = {
        {"automatic axis",
         {WaveMode::SingleAuto, "", "", "S1", Block({10, 20, 30})},
         {{WaveMode::SingleAuto, "", "", "S1", Block({100, 200})},
          {WaveMode::SingleAuto, "", "", "S1", Block({5, 6, 7, 8, 9})}}},
        {"dealt over three series, then one series",
         {WaveMode::Single255, "", "", "S3", Block({1, 2, 3, 4, 5, 6, 7})},
         {{WaveMode::Single255, "", "", "S2", Block({9, 8, 7, 6})},
          {WaveMode::SingleAuto, "", "", "S2", Block({50, 60})}}},
        {"user range changed while frozen",
         {WaveMode::DoubleUser, "0", "1000", "S1", Block({0, 1, 0, 2})},
         {{WaveMode::DoubleUser, "300", "100", "S1", Block({0, 150, 0, 250})}}},
        {"no waveform while frozen",
         {WaveMode::SingleAuto, "", "", "S1", Block({1, 2, 3})},
         {{WaveMode::NoWave, "", "", "S1", Block({4, 5})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, and one fed the same blocks that
        // never freezes.
        form = std::make_unique<TForm1>();
        form->Form2 = notices.get();
        TForm1 reference;
        openInHex();

        Apply(*form, c.before);
        Apply(reference, c.before);
        fromDevice(c.before.block);
        receive(reference, c.before.block);
        const Picture frozen = PictureOf(*form);
        ASSERT_EQ(frozen, PictureOf(reference));

        trigger("Freeze");
        EXPECT_TRUE(ChartOf(*form).Frozen());
        EXPECT_TRUE(item("Resume"));
        for (const Step& s : c.during) {
            Apply(*form, s);
            Apply(reference, s);
            fromDevice(s.block); // the Receive area follows every block
            receive(reference, s.block);
            EXPECT_EQ(form->Edit3->text(), "Receive Data By COM-16");
            EXPECT_EQ(PictureOf(*form), frozen);
        }

        trigger("Resume");
        EXPECT_FALSE(ChartOf(*form).Frozen());
        EXPECT_EQ(PictureOf(*form), PictureOf(reference)); // at once, no new block
        EXPECT_TRUE(item("Freeze"));
        EXPECT_TRUE(ReportedErrors().empty());
    }
}

TEST_F(ChartMenuWindow, WheelAndDragMoveTheAxesOnlyWhileFrozen) {
    QWidget* chart = form->Chart1;
    form->show(); // the chart lays its plot out at its real size
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::SingleAuto));
    receive(*form, Block({10, 200, 30, 40, 50, 60, 70, 80}));
    form->Pacer.FlushNow(); // drawn, so the chart knows where its plot lies
    const Picture plotted = PictureOf(*form);
    const QPoint centre = PlotCentre(*form);
    ASSERT_FALSE(centre.isNull());

    Wheel(chart, centre, 120);
    Drag(chart, centre, centre + QPoint(40, 20));
    EXPECT_EQ(PictureOf(*form), plotted);

    trigger("Freeze");
    Wheel(chart, centre, 120); // zooms in
    const Picture zoomed = PictureOf(*form);
    EXPECT_LT(zoomed.xUpper - zoomed.xLower, plotted.xUpper - plotted.xLower);
    EXPECT_LT(zoomed.yUpper - zoomed.yLower, plotted.yUpper - plotted.yLower);
    Drag(chart, centre, centre + QPoint(40, 20)); // the picture follows the mouse
    const Picture panned = PictureOf(*form);
    EXPECT_LT(panned.xLower, zoomed.xLower);
    EXPECT_GT(panned.yLower, zoomed.yLower);
    EXPECT_EQ(panned.series, plotted.series);

    // A double click gives back the axes of the picture, which stays frozen.
    Mouse(chart, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(PictureOf(*form), plotted);
    EXPECT_TRUE(ChartOf(*form).Frozen());

    // Zoomed again, Resume with no new block: the picture as it was plotted.
    Wheel(chart, centre, -240);
    EXPECT_NE(PictureOf(*form), plotted);
    trigger("Resume");
    EXPECT_EQ(PictureOf(*form), plotted);
    Wheel(chart, centre, 120);
    Mouse(chart, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(PictureOf(*form), plotted);
}

TEST_F(ChartMenuWindow, ChartButtonsKeepTheirWayWhileFrozen) {
    trigger("Freeze");
    click(form->cxButton1);
    click(form->cxButton2);
    EXPECT_EQ(form->cxButton1->text(), "N2");
    EXPECT_EQ(form->cxButton2->text(), "S2");
    // "单字节0-255" deals by the new captions once the chart shows blocks again.
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::Single255));
    receive(*form, Block({1, 2, 3, 4, 5}));
    trigger("Resume");
    const Picture p = PictureOf(*form);
    EXPECT_EQ(p.series[0], (std::vector<double>{1, 2, 5}));
    EXPECT_EQ(p.series[1], (std::vector<double>{3, 4}));
}

TEST_F(ChartMenuWindow, RightClickOpensTheMenuAlsoOverTheChartButtons) {
    for (QWidget* target :
         {static_cast<QWidget*>(form->Chart1), static_cast<QWidget*>(form->cxButton1)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5),
                            target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &e);
        ASSERT_TRUE(WaitUntil([&] { return ChartOf(*form).Menu()->isVisible(); }));
        QStringList texts;
        for (QAction* a : ChartOf(*form).Menu()->actions())
            texts << a->text();
        EXPECT_EQ(texts, (QStringList{"Freeze", "Save picture…", "Copy data", "Save data as CSV…",
                                      "", "Plot"}));
        // Nothing plotted yet: nothing to copy or save.
        EXPECT_FALSE(item("Copy data")->isEnabled());
        EXPECT_FALSE(item("Save data as CSV…")->isEnabled());
        ChartOf(*form).Menu()->hide();
    }
    EXPECT_EQ(form->cxButton1->text(), "N1");
}

TEST_F(ChartMenuWindow, CopyDataPutsThePlottedPointsOnTheClipboard) {
    const QByteArray seven = Block({1, 2, 3, 4, 5, 6, 7});
    const struct {
        const char* name;
        std::vector<Step> blocks;
        const char* table;
    } cases[] = {
        {"单字节自动",
         {{WaveMode::SingleAuto, "", "", "S1", Block({0, 10, 255})}},
         "Series1\n0\n10\n255\n"},
        {"单字节0-255 over three series",
         {{WaveMode::Single255, "", "", "S3", seven}},
         "Series1\tSeries2\tSeries3\n1\t2\t3\n4\t5\t6\n7\t\t\n"},
        {"双字节自选",
         {{WaveMode::DoubleUser, "0", "300", "S1", Block({0x01, 0x02, 0xFF, 0xFF, 0x09})}},
         "Series1\n258\n65535\n"},
        // Series a mode does not feed keep their points on the chart.
        {"单字节自动 after three series",
         {{WaveMode::Single255, "", "", "S3", seven},
          {WaveMode::SingleAuto, "", "", "S3", Block({9})}},
         "Series1\tSeries2\tSeries3\n9\t2\t3\n\t5\t6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 window;
        for (const Step& s : c.blocks) {
            Apply(window, s);
            receive(window, s.block);
        }
        QGuiApplication::clipboard()->setText("before");
        window.findChild<QAction*>("CopyDataItem")->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(c.table));
    }
}

TEST_F(ChartMenuWindow, SavePictureWritesPngsOfTheChartsSize) {
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::Single255));
    receive(*form, Block({0, 255, 0, 255, 0, 255}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const struct {
        int filter; // the dialog's choice; -1 leaves it as it was
        const char* typed;
        const char* written;
        QSize size;
    } cases[] = {
        {0, "one.png", "one.png", {440, 177}},
        {1, "sub/two.png", "sub/two.png", {880, 354}},
        {-1, "plain", "plain.png", {880, 354}}, // the dialog keeps the last choice
    };
    QString lastFolder; // the dialog opens where the last picture went
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        trigger("Save picture…");
        auto* dialog = form->findChild<QFileDialog*>("SavePictureDialog");
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); }));
        EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(".png"));
        if (!lastFolder.isEmpty()) {
            EXPECT_EQ(dialog->directory().absolutePath(), lastFolder);
        }
        if (c.filter >= 0)
            dialog->selectNameFilter(dialog->nameFilters().value(c.filter));
        // Typed with its folder into the name field, as a user may.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText(dir.filePath(c.typed));
        static_cast<QDialog*>(dialog)->accept(); // as its Save button does
        lastFolder = QFileInfo(dir.filePath(c.written)).absolutePath();

        QImage image;
        ASSERT_TRUE(image.load(dir.filePath(c.written), "PNG"));
        EXPECT_EQ(image.size(), c.size);
        // The chart's picture: Series1 drawn in red on white.
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += image.pixelColor(x, y) == QColor(255, 0, 0);
        EXPECT_GT(red, 10);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

// The dialog greys its Save button for a name longer than a file name can
// be; a line under the name says why, counting bytes as the disk does.
TEST_F(ChartMenuWindow, SavePictureSaysWhenTheNameIsTooLong) {
    trigger("Save picture…");
    auto* dialog = form->findChild<QFileDialog*>("SavePictureDialog");
    ASSERT_TRUE(dialog);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* why = dialog->findChild<QLabel*>("NameTooLong");
    ASSERT_TRUE(name);
    ASSERT_TRUE(why);
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); }));
    QTemporaryDir dir;
    const struct {
        QString typed;
        const char* says; // nullptr: nothing shown
    } cases[] = {
        {QString(300, 'a'), "Name too long: 300 bytes, a file name here takes at most 255"},
        {dir.filePath(QString(251, 'b') + ".png"), nullptr},
        {dir.filePath(QString(252, 'b') + ".png"), "Name too long: 256 bytes"},
        {QString(100, QChar(0x4E2D)), "Name too long: 300 bytes"}, // 中, 3 bytes each
        {"chart.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        name->setText(c.typed);
        EXPECT_EQ(why->isVisible(), c.says != nullptr);
        if (c.says) {
            EXPECT_TRUE(why->text().startsWith(c.says)) << why->text().toStdString();
        }
    }
    dialog->reject();
}

TEST_F(ChartMenuWindow, AFailedSaveSaysWhy) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone/chart.png");
    EXPECT_FALSE(ChartOf(*form).SavePicture(missing, 1));
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_TRUE(noticeText().startsWith("图片未能保存：" + missing + "（"))
        << noticeText().toStdString();
    EXPECT_FALSE(QFile::exists(missing));
}
