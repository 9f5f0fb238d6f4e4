// The chart's rolling ways of plotting on the real window: the simulator's
// labelled lines rolling in two named series, the modes' samples across
// blocks, freezing, the window's size, the CSV, and "Each block" as before.
#include "terminal/chart/view/StreamPlot.h"
#include "terminal/widgets/NumberDialog.h"
#include "tests/support/Bytes.h"
#include "tests/terminal/window/Features.h"
#include "tests/terminal/window/SimulatorProcess.h"
#include "tests/terminal/window/WindowFixture.h"

#include "tools/SimPatterns.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <qcustomplot.h>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

constexpr int kPatience = 15000;

using Points = std::vector<std::pair<double, double>>;

Points PointsOf(const TForm1& form, int series) {
    Points points;
    const auto data = form.Chart1->graph(series)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        points.emplace_back(it->key, it->value);
    return points;
}

// What the chart shows, for comparing two windows.
struct Picture {
    std::array<Points, kSeriesCount> series;
    std::array<QString, kSeriesCount> names;
    bool legend;
    double xLower, xUpper, yLower, yUpper;
    bool operator==(const Picture&) const = default;
};

Picture PictureOf(const TForm1& form) {
    Picture p;
    for (int i = 0; i < kSeriesCount; ++i) {
        p.series[size_t(i)] = PointsOf(form, i);
        p.names[size_t(i)] = form.Chart1->graph(i)->name();
    }
    p.legend = form.Chart1->legend->visible();
    p.xLower = form.Chart1->xAxis->range().lower;
    p.xUpper = form.Chart1->xAxis->range().upper;
    p.yLower = form.Chart1->yAxis->range().lower;
    p.yUpper = form.Chart1->yAxis->range().upper;
    return p;
}

void PrintTo(const Picture& p, std::ostream* os) {
    *os << "x " << p.xLower << ".." << p.xUpper << ", y " << p.yLower << ".." << p.yUpper
        << (p.legend ? ", legend" : "");
    for (size_t i = 0; i < p.series.size(); ++i)
        *os << ", " << p.names[i].toStdString() << ": " << p.series[i].size() << " points";
}

// Named apart from the window fixture's Bytes, which a test body would find first.
constexpr auto Block = &Bytes;

struct ChartStreamWindow : WindowFixture {
    QTemporaryDir dir;

    StreamPlot& stream() { return ChartOf(*form).Stream(); }
    void plot(TForm1& window, const char* item) {
        auto* a = window.findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_TRUE(a);
        a->trigger();
        EXPECT_TRUE(a->isChecked());
    }
    void receive(TForm1& window, const QByteArray& block) {
        window.Comm1ReceiveData(window.Comm1, block.constData(), uint16_t(block.size()));
    }
    // The frame that draws what came.
    void drawn(TForm1& window) {
        window.Pacer.FlushNow();
        ASSERT_TRUE(WaitUntil([&] { return !window.Pacer.Pending(); }));
    }
};

} // namespace

// The simulator prints "sin:…,cos:…" lines in bursts that cut them: the
// chart names two series after the labels and rolls them, every point the
// value of its line.
TEST_F(ChartStreamWindow, TheSimulatorsLabelledLinesRollInTwoNamedSeries) {
    const QString link = dir.path() + QStringLiteral("/ttySIM");
    constexpr int kPeriod = 64;
    Simulator sim(link, {"pattern", "--kind", "lines", "--burst", "37", "--gap", "5", "--period",
                         QString::number(kPeriod)});
    qputenv("TARVESSA_PORTS", (link + ":" + com2.path()).toLocal8Bit());
    form->show();
    plot(*form, "PlotTextLinesItem");
    stream().SetWindowSize(50);
    openDefault();

    // Rolled: more lines came than the window holds.
    ASSERT_TRUE(WaitUntil(
        [&] {
            drawn(*form);
            const Points sin = PointsOf(*form, 0);
            return sin.size() == 50 && sin.front().first > 10;
        },
        kPatience));
    EXPECT_EQ(form->Chart1->graph(0)->name(), "sin");
    EXPECT_EQ(form->Chart1->graph(1)->name(), "cos");
    EXPECT_TRUE(form->Chart1->legend->visible());
    EXPECT_EQ(form->Chart1->legend->itemCount(), 2);
    for (int s = 2; s < kSeriesCount; ++s)
        EXPECT_TRUE(PointsOf(*form, s).empty());

    for (int s : {0, 1}) {
        const Points points = PointsOf(*form, s);
        ASSERT_EQ(points.size(), 50u);
        for (size_t i = 0; i < points.size(); ++i) {
            const auto [x, y] = points[i];
            // One point per line, none lost; its value is that line's.
            if (i > 0) {
                EXPECT_EQ(x, points[i - 1].first + 1);
            }
            // The port may open in the middle of a line: its first line is
            // not taken, so point x is the simulator's line x + 1.
            const std::string line = sim::PatternStream::LineAt(uint64_t(x) + 1, kPeriod);
            const size_t at = line.find(s == 0 ? "sin:" : "cos:") + 4;
            EXPECT_DOUBLE_EQ(y, std::stod(line.substr(at))) << "line " << x;
        }
    }
    // The X axis is the window's, ending at the latest line.
    EXPECT_EQ(form->Chart1->xAxis->range().size(), 49);
    EXPECT_GE(form->Chart1->xAxis->range().upper, PointsOf(*form, 0).back().first);
    // The Receive area goes on as ever.
    EXPECT_TRUE(form->Edit5->text().contains("sin:"));
    EXPECT_EQ(stream().Lines().SkippedParts(), 0u);
    EXPECT_EQ(stream().Lines().SkippedLines(), 0u);

    // "Save data as CSV…" writes the two series as the chart holds them.
    ChartOf(*form).FreezeItemClick();
    const Points sin = PointsOf(*form, 0);
    const Points cos = PointsOf(*form, 1);
    const QString path = dir.filePath("lines.csv");
    ASSERT_TRUE(stream().SaveData(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 51);
    EXPECT_EQ(rows[0], "sample,sin,cos");
    EXPECT_EQ(rows[1], QStringLiteral("%1,%2,%3")
                           .arg(sin.front().first)
                           .arg(QString::number(sin.front().second, 'g', 17),
                                QString::number(cos.front().second, 'g', 17)));
    EXPECT_TRUE(ReportedErrors().empty());
}

// Back to "Each block", the chart is the described one: the same blocks draw
// the same picture as on a window that never left it.
TEST_F(ChartStreamWindow, EachBlockGivesBackTheDescribedChart) {
    TForm1 reference;
    plot(*form, "PlotTextLinesItem");
    receive(*form, "a:1,b:2\nleft wheel=3\n");
    drawn(*form);
    ASSERT_TRUE(form->Chart1->legend->visible());
    plot(*form, "PlotRollingItem");
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::Single255));
    form->cxButton2->setText("S3");
    receive(*form, Block({1, 2, 3, 4, 5, 6, 7}));
    drawn(*form);
    ASSERT_FALSE(PointsOf(*form, 2).empty());
    plot(*form, "PlotEachBlockItem");
    EXPECT_EQ(PictureOf(*form), PictureOf(reference)); // as at the start

    const struct {
        WaveMode mode;
        const char* seriesCaption;
        QByteArray block;
    } blocks[] = {
        {WaveMode::SingleAuto, "S1", Block({10, 20, 30})},
        {WaveMode::Single255, "S2", Block({1, 2, 3, 4, 5})},
        {WaveMode::DoubleAuto, "S2", Block({1, 2, 3})},
        {WaveMode::Double3000, "S2", Block({5})},
    };
    for (const auto& b : blocks) {
        for (TForm1* w : {form.get(), &reference}) {
            w->ComboBox6->setCurrentIndex(WaveModeIndex(b.mode));
            w->cxButton2->setText(b.seriesCaption);
            receive(*w, b.block);
            drawn(*w);
        }
        EXPECT_EQ(PictureOf(*form), PictureOf(reference)) << int(b.mode);
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

// Rolling: the mode's samples append across blocks (a pair cut by a block's
// end joined), the window keeps the last N, the mode's axis applies, and a
// frozen chart keeps its picture until Resume.
TEST_F(ChartStreamWindow, RollingAppendsTheModesSamplesAcrossBlocks) {
    plot(*form, "PlotRollingItem");
    stream().SetWindowSize(RollingSeries::kMinCapacity);
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::Double3000));
    receive(*form, Block({0, 10, 0}));
    receive(*form, Block({20, 0}));
    receive(*form, Block({30}));
    drawn(*form);
    EXPECT_EQ(PointsOf(*form, 0), (Points{{0, 10}, {1, 20}, {2, 30}}));
    EXPECT_EQ(form->Chart1->yAxis->range(), QCPRange(0, 3000));
    EXPECT_EQ(form->Chart1->xAxis->range(), QCPRange(0, 9)); // fills from the left

    ChartOf(*form).FreezeItemClick();
    const Picture frozen = PictureOf(*form);
    QByteArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve += Block({0, 100 + i});
    receive(*form, twelve);
    drawn(*form);
    EXPECT_EQ(PictureOf(*form), frozen);
    ChartOf(*form).FreezeItemClick(); // Resume: the latest ten samples
    drawn(*form);
    Points latest;
    for (int i = 2; i < 12; ++i)
        latest.emplace_back(3 + i, 100 + i);
    EXPECT_EQ(PointsOf(*form, 0), latest);
    EXPECT_EQ(form->Chart1->xAxis->range(), QCPRange(5, 14));

    // Dealt over two series in groups of two, carried over the blocks' ends.
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::Single255));
    form->cxButton1->setText("N2");
    form->cxButton2->setText("S2");
    receive(*form, Block({1, 2, 3}));
    receive(*form, Block({4, 5}));
    drawn(*form);
    EXPECT_EQ(PointsOf(*form, 0), (Points{{0, 1}, {1, 2}, {2, 5}}));
    EXPECT_EQ(PointsOf(*form, 1), (Points{{0, 3}, {1, 4}}));
    EXPECT_EQ(form->Chart1->yAxis->range(), QCPRange(0, 255));
    EXPECT_TRUE(ReportedErrors().empty());
}

// The window's size is asked for with its range; a number out of it is
// refused with the range, the dialog stays.
TEST_F(ChartStreamWindow, TheWindowsSizeIsAskedWithinItsRange) {
    QString refusal;
    QTimer::singleShot(0, [&] {
        auto* dialog = form->findChild<NumberDialog*>("NumberDialog");
        ASSERT_TRUE(dialog);
        dialog->Field()->setText("100001");
        dialog->accept();
        refusal = dialog->Refusal()->text();
        EXPECT_TRUE(dialog->isVisible());
        dialog->Field()->setText("2000");
        dialog->accept();
    });
    auto* item = form->findChild<QAction*>("PlotWindowItem");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Window: 500 samples…");
    item->trigger();
    EXPECT_EQ(stream().WindowSize(), 2000);
    EXPECT_TRUE(refusal.contains("10 to 100000 samples")) << refusal.toStdString();
    ChartOf(*form).Menu()->popup({0, 0}); // the menu reads the new size
    EXPECT_EQ(item->text(), "Window: 2000 samples…");
    ChartOf(*form).Menu()->hide();
}

TEST_F(ChartStreamWindow, AFailedCsvSaveSaysWhy) {
    receive(*form, "1\n");
    const QString missing = dir.filePath("gone/data.csv");
    EXPECT_FALSE(stream().SaveData(missing));
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_TRUE(noticeText().startsWith("数据未能保存：" + missing + "（"))
        << noticeText().toStdString();
    EXPECT_FALSE(QFile::exists(missing));
}

// Chosen while a line is coming, the chart starts at the next line.
// "Copy data" in a rolling way gives the series side by side by sample under
// their names: a series a line leaves out is not pulled up into its row.
TEST_F(ChartStreamWindow, CopyDataKeepsTheSeriesInStep) {
    plot(*form, "PlotTextLinesItem");
    receive(*form, "a:1,b:2\na:3\na:5,b:nan\na:7,b:8\n");
    drawn(*form);
    QGuiApplication::clipboard()->clear();
    ChartOf(*form).CopyDataItemClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "sample\ta\tb\n0\t1\t2\n1\t3\t\n2\t5\t\n3\t7\t8\n");

    // "Each block" copies as before: Series1.. row by row.
    plot(*form, "PlotEachBlockItem");
    form->ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::SingleAuto));
    receive(*form, Block({7, 9}));
    drawn(*form);
    ChartOf(*form).CopyDataItemClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Series1\n7\n9\n");
}

TEST_F(ChartStreamWindow, NumbersChosenMidLineStartAtTheNextLine) {
    receive(*form, "a:1\nb:");
    plot(*form, "PlotTextLinesItem");
    receive(*form, "2\nc:3\n");
    drawn(*form);
    EXPECT_EQ(PointsOf(*form, 0), (Points{{0, 3}}));
    EXPECT_EQ(form->Chart1->graph(0)->name(), "c");
    EXPECT_TRUE(PointsOf(*form, 1).empty());

    // At a line's start it takes the first line.
    plot(*form, "PlotEachBlockItem");
    plot(*form, "PlotTextLinesItem");
    receive(*form, "d:4\n");
    drawn(*form);
    EXPECT_EQ(PointsOf(*form, 0), (Points{{0, 4}}));
    EXPECT_EQ(form->Chart1->graph(0)->name(), "d");
}
