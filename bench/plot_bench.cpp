// The chart's ways of plotting on the real window (offscreen), fed as the
// serial component would feed it, in 2048-byte blocks:
// 1. a second of a 3 Mbaud stream of short text lines, 8 numbers a line, at
//    30 000 lines a second: 30 frames, each after 1000 lines, in "Each
//    block" (waveform mode 0), "Rolling" (mode 0) and "Numbers in text
//    lines": the handler's CPU per line, a frame's CPU, the CPU of the second;
// 2. a window of 100 000 samples x 8 series held: the CPU of a frame that
//    takes 1000 new lines and redraws, and of a redraw alone.
// Prints figures; compare the ways as ratios within one run.
//   plot_bench [seconds]   (default 3: the first part's seconds, medians)
#include "notice/TForm2.h"
#include "terminal/chart/view/ChartView.h"
#include "terminal/chart/view/StreamPlot.h"
#include "terminal/window/TForm1.h"

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <qcustomplot.h>
#include <string>
#include <thread>
#include <vector>

using namespace tarvessa;

namespace {

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Lines of eight small numbers, as a sketch prints readings.
std::string Lines(size_t first, size_t count) {
    std::string text;
    char line[96];
    for (size_t n = first; n < first + count; ++n) {
        const int v = int(n % 200);
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d\n", v, 200 - v, v / 2, v % 7,
                      v * 3 % 101, -v, v % 13 * 9, 42);
        text += line;
    }
    return text;
}

void Feed(TForm1& form, const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 2048) {
        const size_t n = std::min<size_t>(2048, text.size() - at);
        form.Comm1ReceiveData(form.Comm1, text.data() + at, uint16_t(n));
    }
}

// Waits out the chart's spacing between pictures, then draws; the CPU of
// the drawing.
double Frame(TForm1& form) {
    std::this_thread::sleep_for(std::chrono::milliseconds(35));
    const double before = ThreadCpuMs();
    form.Pacer.FlushNow();
    return ThreadCpuMs() - before;
}

void Choose(TForm1& form, const char* item) {
    form.findChild<QAction*>(QString::fromLatin1(item))->trigger();
}

struct Second {
    double handlerUsPerLine;
    double frameMs;
    double cpuMs; // the whole second: handler and frames
};

Second OneSecond(TForm1& form, size_t& line) {
    constexpr int kFrames = 30;
    constexpr size_t kLinesPerFrame = 1000;
    double handler = 0;
    std::vector<double> frames;
    for (int f = 0; f < kFrames; ++f) {
        const std::string text = Lines(line, kLinesPerFrame);
        line += kLinesPerFrame;
        const double before = ThreadCpuMs();
        Feed(form, text);
        handler += ThreadCpuMs() - before;
        frames.push_back(Frame(form));
    }
    double frameTotal = 0;
    for (double f : frames)
        frameTotal += f;
    return {handler * 1000 / (kFrames * kLinesPerFrame), Median(frames), handler + frameTotal};
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QApplication app(argc, argv);
    TForm1 form;
    TForm2 notices;
    form.Form2 = &notices;
    form.show();
    QCoreApplication::processEvents();
    auto* chart = form.findChild<ChartView*>(QStringLiteral("ChartView"));
    form.ComboBox6->setCurrentIndex(WaveModeIndex(WaveMode::SingleAuto));

    const struct {
        const char* name;
        const char* item;
    } ways[] = {
        {"Each block (mode 0)", "PlotEachBlockItem"},
        {"Rolling (mode 0), N=500", "PlotRollingItem"},
        {"Numbers in text lines, N=500", "PlotTextLinesItem"},
    };
    std::printf("1. 30 000 lines/s of 8 numbers (%zu bytes a line), 30 frames a second; "
                "medians of %d seconds\n",
                Lines(0, 1).size(), seconds);
    std::printf("%-32s %14s %10s %14s %8s\n", "way", "handler us/line", "frame ms", "CPU ms/second",
                "ratio");
    double base = 0;
    for (const auto& way : ways) {
        Choose(form, way.item);
        size_t line = 0;
        OneSecond(form, line); // warm-up: the window fills
        std::vector<double> perLine, frame, cpu;
        for (int s = 0; s < seconds; ++s) {
            const Second r = OneSecond(form, line);
            perLine.push_back(r.handlerUsPerLine);
            frame.push_back(r.frameMs);
            cpu.push_back(r.cpuMs);
        }
        if (base == 0)
            base = Median(cpu);
        std::printf("%-32s %14.3f %10.3f %14.1f %8.2f\n", way.name, Median(perLine), Median(frame),
                    Median(cpu), Median(cpu) / base);
    }

    std::printf("\n2. Numbers in text lines, a window of 100 000 samples x 8 series held\n");
    Choose(form, "PlotEachBlockItem");
    Choose(form, "PlotTextLinesItem");
    chart->Stream().SetWindowSize(RollingSeries::kMaxCapacity);
    size_t line = 0;
    const double fillBefore = ThreadCpuMs();
    for (int i = 0; i < 100; ++i) {
        Feed(form, Lines(line, 1000));
        line += 1000;
    }
    const double fillMs = ThreadCpuMs() - fillBefore;
    const double firstFrame = Frame(form);
    size_t points = 0;
    for (int s = 0; s < kSeriesCount; ++s)
        points += size_t(form.Chart1->graph(s)->data()->size());
    std::vector<double> frames, redraws;
    for (int f = 0; f < 20; ++f) {
        Feed(form, Lines(line, 1000));
        line += 1000;
        frames.push_back(Frame(form));
        const double before = ThreadCpuMs();
        form.Chart1->replot(QCustomPlot::rpImmediateRefresh);
        redraws.push_back(ThreadCpuMs() - before);
    }
    std::printf("points held by the graphs: %zu\n", points);
    std::printf("100 000 lines into the rings: %.1f ms CPU (%.3f us a line)\n", fillMs,
                fillMs * 1000 / 100000);
    std::printf("first frame (all 800 000 points handed to the graphs): %.1f ms\n", firstFrame);
    std::printf("frame with 1000 new lines: median %.2f ms, max %.2f ms (a 60 Hz frame: 16.7 ms)\n",
                Median(frames), *std::max_element(frames.begin(), frames.end()));
    std::printf("redraw alone: median %.2f ms, max %.2f ms\n", Median(redraws),
                *std::max_element(redraws.begin(), redraws.end()));
    return 0;
}
