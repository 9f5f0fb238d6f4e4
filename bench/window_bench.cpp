// The main window under load, on the offscreen platform at its real size.
//
// 1. Comm1ReceiveData per 2048-byte block, text and hexadecimal mode, waveform
//    off and on, including the repaint work the event loop does afterwards.
// 2. End to end: a device floods a pseudo-terminal as fast as it takes bytes;
//    the real component reads, the real window handles every block. Figures:
//    MB/s and blocks/s the window sustains, the peak backlog of blocks posted
//    but not yet handled, and whether any byte was lost.
// 3. Capture: the same flood with the received blocks kept in a file (raw
//    and log) beside no capture, in turns, with medians; the raw file's
//    checksum against the bytes sent; the CPU time of each at 5 MB/s.
// 4. Send: a 2048-byte Send area from click to last byte at the other end.
//
// 5. Paints: paced at a steady rate (a 3 Mbaud line) in each view and
//    waveform mode, the CPU share and the paint events each widget gets a
//    second.
//
// Usage: window_bench [megabytes for the flood, default 64] [capture]
//        "capture" runs only the capture comparison.
//        window_bench paints [seconds, default 5] runs only the paints.
// Environment: BENCH_BLOCKS (blocks per handler figure), BENCH_PACED_RATE
// (bytes a second of the paced runs, default 5000000).

#include "notice/TForm2.h"
#include "serial/TCommInternals.h"
#include "terminal/capture/CaptureFormat.h"
#include "terminal/chart/WaveSampling.h"
#include "terminal/window/TForm1.h"
#include "tests/terminal/window/Features.h"
#include "tools/PseudoTerminal.h"
#include "tools/SimPatterns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <qcustomplot.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

QByteArray randomBlock(size_t n, bool text) {
    std::mt19937 rng(42);
    QByteArray b(qsizetype(n), '\0');
    for (auto& c : b)
        c = text ? char(0x20 + rng() % 0x5F) : char(1 + rng() % 255);
    return b;
}

double cpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double processCpuSeconds() {
    return cpuSeconds(RUSAGE_SELF);
}
// The calling thread's own (the window's, when called from main()), to the
// nanosecond.
double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Mode index of ComboBox6 (-1: none), Button6 caption.
double microsPerBlock(TForm1& form, int waveMode, const char* caption, const QByteArray& first,
                      int blocks, bool withEventLoop) {
    // Two different blocks in turn: a field given the text it already has
    // does no work, which would flatter the figure.
    QByteArray second = first;
    std::reverse(second.begin(), second.end());
    form.ComboBox6->setCurrentIndex(waveMode);
    form.Button6->setText(QString::fromLatin1(caption));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < blocks; ++i) {
        const QByteArray& block = i % 2 ? second : first;
        form.Comm1ReceiveData(form.Comm1, block.constData(), uint16_t(block.size()));
        if (withEventLoop)
            QCoreApplication::processEvents(); // one pass: repaint, queued replot
    }
    return double(t.nsecsElapsed()) / 1000.0 / blocks;
}

struct FloodResult {
    double seconds;
    double cpuSeconds;       // the whole process: component, window and the device thread
    double windowCpuSeconds; // the window's thread alone
    double framesPerSecond;
    double longestStallMs; // longest wait of a 10 ms timer: how long a click would wait
    uint64_t bytes;
    uint64_t blocks;
    uint64_t peakBacklogBlocks;
    uint64_t peakBacklogBytes;
};

// bytesPerSecond 0: as fast as the pseudo-terminal takes them.
// paced false: every block laid out and drawn at once, as before frame pacing.
// sentSum, when given, gets the checksum of every byte the device wrote.
FloodResult flood(TForm1& form, const PseudoTerminal& pty, int waveMode, const char* caption,
                  uint64_t totalBytes, double bytesPerSecond = 0, bool paced = true,
                  sim::Fnv1a64* sentSum = nullptr, size_t chunkBytes = 0) {
    form.ComboBox6->setCurrentIndex(waveMode);
    form.Button6->setText(QString::fromLatin1(caption));
    std::atomic<uint64_t> received{0};
    uint64_t blocks = 0;
    form.Comm1->OnReceiveData = [&](TComm* s, const void* b, uint16_t n) {
        if (waveMode > -2) { // -2: the component alone, for comparison
            form.Comm1ReceiveData(s, b, n);
            if (!paced)
                form.Pacer.FlushNow();
        }
        received += n;
        ++blocks;
    };
    TCommInternals::ResetReceiveQueuePeak(*form.Comm1);

    int frames = 0;
    const QMetaObject::Connection counter =
        QObject::connect(&form.Pacer, &FramePacer::Frame, [&] { ++frames; });
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    ticker.start(10);
    sinceTick.start();

    const double cpuStart = processCpuSeconds();
    const double windowCpuStart = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    std::thread device([&] {
        const QByteArray chunk = randomBlock(chunkBytes > 0       ? chunkBytes
                                             : bytesPerSecond > 0 ? 2048
                                                                  : 4096,
                                             false);
        uint64_t sent = 0;
        QElapsedTimer clock;
        clock.start();
        while (sent < totalBytes) {
            if (bytesPerSecond > 0) {
                const double due = double(sent) / bytesPerSecond * 1e9;
                const double now = double(clock.nsecsElapsed());
                if (due > now)
                    std::this_thread::sleep_for(std::chrono::nanoseconds(qint64(due - now)));
            }
            const size_t n = size_t(std::min<uint64_t>(uint64_t(chunk.size()), totalBytes - sent));
            const ssize_t w = ::write(pty.master.get(), chunk.constData(), n);
            if (w > 0 && sentSum)
                sentSum->Update(reinterpret_cast<const uint8_t*>(chunk.constData()), size_t(w));
            if (w > 0)
                sent += uint64_t(w);
            else {
                pollfd p{pty.master.get(), POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
    });
    while (received < totalBytes && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // sleeps while idle
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    device.join();
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    const double windowCpuSeconds = threadCpuSeconds() - windowCpuStart;
    ticker.stop();
    QObject::disconnect(counter);
    const ReceiveQueueStats q = TCommInternals::ReceiveQueue(*form.Comm1);
    form.Comm1->OnReceiveData = [&form](TComm* s, const void* b, uint16_t n) {
        form.Comm1ReceiveData(s, b, n);
    };
    return {
        seconds,  cpuSeconds, windowCpuSeconds, frames / seconds, double(longestStall) / 1e6 - 10.0,
        received, blocks,     q.peakBlocks,     q.peakBytes};
}

// Paint events per widget, counted by a filter on the whole application.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
    std::map<QObject*, uint64_t> counts;
};

QString WidgetName(QObject* o) {
    QString name = o->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(o->metaObject()->className());
    if (o->parent() && !o->parent()->objectName().isEmpty())
        name = o->parent()->objectName() + QLatin1Char('/') + name;
    return name;
}

// Paced at a steady line's rate: CPU share, frames and paints per second.
int paintsComparison(TForm1& form, const PseudoTerminal& pty, double seconds) {
    const double rate =
        std::getenv("BENCH_PACED_RATE") ? std::atof(std::getenv("BENCH_PACED_RATE")) : 300000.0;
    std::printf("Paced at %.0f B/s for %.0f s: CPU %% of a core, frames and paint events a "
                "second (most painted widgets)\n",
                rate, seconds);
    const struct {
        const char* name;
        int mode;
        const char* caption;
    } runs[] = {{"hex, waveform off ", -1, "COM-16"}, {"text, waveform off", -1, "COM-10"},
                {"text, mode 0      ", 0, "COM-10"},  {"hex, mode 0       ", 0, "COM-16"},
                {"hex, mode 1       ", 1, "COM-16"},  {"hex, mode 2 (S=8) ", 2, "COM-16"},
                {"hex, mode 3       ", 3, "COM-16"},  {"hex, mode 4       ", 4, "COM-16"},
                {"hex, mode 5       ", 5, "COM-16"},  {"hex, mode 6       ", 6, "COM-16"}};
    form.cxButton2->setText(QStringLiteral("S8"));
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    for (const auto& r : runs) {
        counter.counts.clear();
        // Rate 0: a flood of 10 MB for every second asked for.
        const auto bytes = uint64_t(rate > 0 ? rate * seconds : 1e7 * seconds);
        // Written in steps of 1 ms, as a line delivers them.
        const FloodResult f = flood(form, pty, r.mode, r.caption, bytes, rate, true, nullptr,
                                    rate > 0 ? std::max<size_t>(1, size_t(rate / 1000)) : 0);
        uint64_t paints = 0;
        std::vector<std::pair<uint64_t, QObject*>> top;
        for (const auto& [o, n] : counter.counts) {
            paints += n;
            top.emplace_back(n, o);
        }
        std::sort(top.rbegin(), top.rend());
        std::printf(
            "  %s  process %5.1f %% (%5.2f ms/MB)  window thread %5.1f %%  %5.1f frames/s  "
            "paints %6.1f/s:",
            r.name, 100.0 * f.cpuSeconds / f.seconds, f.cpuSeconds * 1e3 / (double(f.bytes) / 1e6),
            100.0 * f.windowCpuSeconds / f.seconds, f.framesPerSecond, double(paints) / f.seconds);
        for (size_t i = 0; i < std::min<size_t>(4, top.size()); ++i)
            std::printf(" %s %.1f", qPrintable(WidgetName(top[i].second)),
                        double(top[i].first) / f.seconds);
        std::printf("  %s\n", f.bytes == bytes ? "no loss" : "LOST BYTES");
    }
    qApp->removeEventFilter(&counter);
    return 0;
}

uint64_t fileChecksum(const QString& path, uint64_t& size) {
    QFile file(path);
    sim::Fnv1a64 sum;
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray piece = file.read(1 << 20);
            sum.Update(reinterpret_cast<const uint8_t*>(piece.constData()), size_t(piece.size()));
        }
    }
    size = sum.Bytes();
    return sum.Value();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The same flood without a capture, into a raw file and into a log, in turns
// (so a change in the machine's load touches all three alike), each rate
// beside the rate without capture of its own round; then the medians.
int captureComparison(TForm1& form, const PseudoTerminal& pty, uint64_t total) {
    const int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 5;
    {
        const QByteArray block = randomBlock(2048, false);
        const QDateTime now = QDateTime::currentDateTime();
        QElapsedTimer t;
        t.start();
        size_t out = 0;
        for (int i = 0; i < 2000; ++i)
            out += size_t(ReceiveLogLine(now, block.constData(), 2048).toUtf8().size());
        const double us = double(t.nsecsElapsed()) / 1e3 / 2000;
        std::printf("\nLog line of a 2048-byte block: %.1f us (%.0f MB/s received, %zu B of "
                    "log), on the writer's thread\n",
                    us, 2048 / us, out / 2000);
    }
    {
        // What a capture adds to the window's thread for each block (into
        // /dev/null, so that the writer takes no time from it).
        QString reason;
        auto writer = CaptureWriter::Open(QStringLiteral("/dev/null"), CaptureFormat::Raw, reason);
        const QByteArray block = randomBlock(2048, false);
        const int blocks = 200000;
        const double cpuStart = threadCpuSeconds();
        for (int i = 0; i < blocks; ++i)
            writer->Append(block.constData(), 2048);
        const double us = (threadCpuSeconds() - cpuStart) * 1e6 / blocks;
        writer->Finish();
        std::printf("Append of a 2048-byte block: %.2f us of the window thread's CPU\n", us);
    }
    std::printf("Capture during floods of %llu MiB (hex), %d rounds of none, raw, log in turns\n",
                static_cast<unsigned long long>(total >> 20), rounds);
    QTemporaryDir dir;
    const struct {
        const char* name;
        int mode;
    } views[] = {{"waveform off", -1}, {"waveform 0  ", 0}};
    const char* const captures[] = {"none", "raw", "log"};
    // [view][capture]: rates, and ratios to the same round's rate without.
    std::vector<double> rates[2][3], ratios[2][3], windowCpu[2][3];
    int file = 0;
    bool allSumsEqual = true;
    for (int round = 1; round <= rounds; ++round) {
        for (int v = 0; v < 2; ++v) {
            double offRate = 0;
            for (int c = 0; c < 3; ++c) {
                const QString path =
                    dir.filePath(QStringLiteral("c%1.%2").arg(++file).arg(c == 2 ? "log" : "bin"));
                if (c > 0) {
                    QString reason;
                    if (!form.StartCapture(path, CaptureFormatFor(path), reason)) {
                        std::fprintf(stderr, "cannot capture: %s\n", qPrintable(reason));
                        return 1;
                    }
                }
                sim::Fnv1a64 sent;
                const FloodResult f =
                    flood(form, pty, views[v].mode, "COM-16", total, 0, true, &sent);
                const double mbs = double(f.bytes) / f.seconds / 1e6;
                if (c == 0)
                    offRate = mbs;
                rates[v][c].push_back(mbs);
                const double windowMsPerMB = f.windowCpuSeconds * 1e3 / (double(f.bytes) / 1e6);
                windowCpu[v][c].push_back(windowMsPerMB);
                ratios[v][c].push_back(mbs / offRate);
                QElapsedTimer drain;
                drain.start();
                const bool failed =
                    CaptureOf(form).Writer() && CaptureOf(form).Writer()->HasFailed();
                CaptureOf(form).Stop(); // writes what is still queued
                const double drainMs = double(drain.nsecsElapsed()) / 1e6;
                std::printf("  round %d  %s  capture %-4s  %7.2f MB/s  %.2f x without  CPU %5.1f "
                            "ms/MB (window %4.1f)  stall %6.1f ms  %s",
                            round, views[v].name, captures[c], mbs, mbs / offRate,
                            f.cpuSeconds * 1e3 / (double(f.bytes) / 1e6), windowMsPerMB,
                            f.longestStallMs, f.bytes == total ? "no loss" : "LOST BYTES");
                if (c == 1) {
                    uint64_t size = 0;
                    const uint64_t sum = fileChecksum(path, size);
                    const bool equal = sum == sent.Value() && size == total;
                    allSumsEqual = allSumsEqual && equal;
                    std::printf("  file %llu B fnv1a64 %016llx %s, stop %.1f ms",
                                static_cast<unsigned long long>(size),
                                static_cast<unsigned long long>(sum), equal ? "= sent" : "!= SENT",
                                drainMs);
                } else if (c == 2) {
                    std::printf("  file %.1f MB, stop %.1f ms", double(QFile(path).size()) / 1e6,
                                drainMs);
                }
                std::printf("%s\n", failed ? "  CAPTURE FAILED" : "");
                QFile::remove(path);
            }
        }
    }
    std::printf("Medians over %d rounds:\n", rounds);
    for (int v = 0; v < 2; ++v)
        std::printf("  %s  none %7.2f MB/s   raw %7.2f MB/s (%.2f x)   log %7.2f MB/s (%.2f x)   "
                    "window thread CPU per MB: none %.2f ms, raw %.2f ms, log %.2f ms\n",
                    views[v].name, median(rates[v][0]), median(rates[v][1]), median(ratios[v][1]),
                    median(rates[v][2]), median(ratios[v][2]), median(windowCpu[v][0]),
                    median(windowCpu[v][1]), median(windowCpu[v][2]));
    std::printf("  raw files: %s\n",
                allSumsEqual ? "every checksum equals the flood's" : "A CHECKSUM DIFFERS");

    // A rate the window keeps up with: what the capture costs in CPU time,
    // which depends less on what else the machine runs than a flood's rate.
    std::printf("Paced at 5 MB/s for 3 s, hex, waveform 0: CPU time\n");
    for (int c = 0; c < 3; ++c) {
        const QString path = dir.filePath(QStringLiteral("paced.%1").arg(c == 2 ? "log" : "bin"));
        QString reason;
        if (c > 0 && !form.StartCapture(path, CaptureFormatFor(path), reason))
            return 1;
        const FloodResult f = flood(form, pty, 0, "COM-16", 15'000'000, 5e6);
        CaptureOf(form).Stop();
        QFile::remove(path);
        std::printf("  capture %-4s  %5.2f MB/s  process %5.1f %% of a core  window thread %5.1f "
                    "%%  peak backlog %llu blocks  %s\n",
                    captures[c], double(f.bytes) / f.seconds / 1e6,
                    100.0 * f.cpuSeconds / f.seconds, 100.0 * f.windowCpuSeconds / f.seconds,
                    static_cast<unsigned long long>(f.peakBacklogBlocks),
                    f.bytes == 15'000'000 ? "no loss" : "LOST BYTES");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool paintsOnly = argc > 1 && std::strcmp(argv[1], "paints") == 0;
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const bool captureOnly = argc > 2 && std::strcmp(argv[2], "capture") == 0;
    const PseudoTerminal pty = OpenPseudoTerminal();
    qputenv("TARVESSA_PORTS", QByteArray::fromStdString(pty.path));
    QApplication app(argc, argv);
    TForm1 form;
    TForm2 notices;
    form.Form2 = &notices;
    form.show();
    QCoreApplication::processEvents();

    if (paintsOnly) {
        form.Button10->click();
        if (!form.Comm1->IsOpen())
            return 1;
        return paintsComparison(form, pty, argc > 2 ? std::atof(argv[2]) : 5.0);
    }
    std::printf("Comm1ReceiveData per 2048-byte block (us, incl. the event loop's pass)\n");
    const QByteArray binary = randomBlock(2048, false);
    const QByteArray text = randomBlock(2048, true);
    const int n = std::getenv("BENCH_BLOCKS") ? std::atoi(std::getenv("BENCH_BLOCKS")) : 2000;
    const struct {
        const char* name;
        int mode;
        const char* caption;
        const QByteArray* block;
    } micro[] = {
        {"text,  waveform off", -1, "COM-10", &text},
        {"hex,   waveform off", -1, "COM-16", &binary},
        {"text,  mode 0      ", 0, "COM-10", &text},
        {"hex,   mode 0      ", 0, "COM-16", &binary},
        {"hex,   mode 2 (S=8)", 2, "COM-16", &binary},
        {"hex,   mode 3      ", 3, "COM-16", &binary},
    };
    form.cxButton2->setText(QStringLiteral("S8"));
    for (const auto& m : micro) {
        microsPerBlock(form, m.mode, m.caption, *m.block, 20, true); // warm up
        const double handler = microsPerBlock(form, m.mode, m.caption, *m.block, n, false);
        const double withPass = microsPerBlock(form, m.mode, m.caption, *m.block, n / 10 + 1, true);
        std::printf("  %s  handler %8.1f us/block (%7.0f blocks/s)   handler + one event-loop "
                    "pass %8.1f us\n",
                    m.name, handler, 1e6 / handler, withPass);
    }

    form.Button10->click();
    if (!form.Comm1->IsOpen()) {
        std::fprintf(stderr, "could not open the pseudo-terminal\n");
        return 1;
    }
    const uint64_t total = megabytes << 20;
    if (captureOnly)
        return captureComparison(form, pty, total);
    std::printf("\nFlood of %llu MiB through a pseudo-terminal into the window\n",
                static_cast<unsigned long long>(megabytes));
    double offRate = 0;
    const struct {
        const char* name;
        int mode;
        const char* caption;
        bool paced = true;
    } runs[] = {
        {"component only      ", -2, "COM-16"},        {"hex, waveform off   ", -1, "COM-16"},
        {"  same, unpaced     ", -1, "COM-16", false}, {"hex, waveform on 0  ", 0, "COM-16"},
        {"hex, waveform on 2  ", 2, "COM-16"},         {"  same, unpaced     ", 2, "COM-16", false},
        {"text, waveform on 0 ", 0, "COM-10"}};
    for (const auto& r : runs) {
        const FloodResult f = flood(form, pty, r.mode, r.caption, total, 0, r.paced);
        const double mbs = double(f.bytes) / f.seconds / 1e6;
        if (r.mode == -1 && r.paced)
            offRate = mbs;
        std::printf("  %s  %7.2f MB/s  CPU %6.1f ms/MB  %5.1f frames/s  stall %6.1f ms  %7.0f "
                    "blocks/s  avg %6.0f B/block  peak backlog %llu blocks (%llu KiB)  %s  %.2f x "
                    "off\n",
                    r.name, mbs, f.cpuSeconds * 1e3 / (double(f.bytes) / 1e6), f.framesPerSecond,
                    f.longestStallMs, double(f.blocks) / f.seconds,
                    double(f.bytes) / double(f.blocks),
                    static_cast<unsigned long long>(f.peakBacklogBlocks),
                    static_cast<unsigned long long>(f.peakBacklogBytes >> 10),
                    f.bytes == total ? "no loss" : "LOST BYTES", mbs / offRate);
    }

    // Paced: 5 MB/s by default; 300000 is a 3 Mbaud line.
    const double pacedRate =
        std::getenv("BENCH_PACED_RATE") ? std::atof(std::getenv("BENCH_PACED_RATE")) : 5e6;
    const uint64_t pacedBytes = uint64_t(pacedRate * 6);
    std::printf("\nPaced at %.2f MB/s for about 6 s: does the window keep up?\n", pacedRate / 1e6);
    for (const auto& r : runs) {
        if (r.mode == -2)
            continue;
        const FloodResult f = flood(form, pty, r.mode, r.caption, pacedBytes, pacedRate, r.paced);
        std::printf("  %s  %7.2f MB/s  CPU %5.1f %% of a core  peak backlog %llu blocks  %s\n",
                    r.name, double(f.bytes) / f.seconds / 1e6, 100.0 * f.cpuSeconds / f.seconds,
                    static_cast<unsigned long long>(f.peakBacklogBlocks),
                    f.bytes == pacedBytes ? "no loss" : "LOST BYTES");
    }

    // One chart refresh at the window's size, after a block of random bytes.
    std::printf("\nOne chart refresh (replot) after a 2048-byte block\n");
    for (int mode : {0, 2, 3}) {
        form.ComboBox6->setCurrentIndex(mode);
        form.Comm1ReceiveData(form.Comm1, binary.constData(), 2048);
        QElapsedTimer t;
        t.start();
        const int rounds = 50;
        for (int i = 0; i < rounds; ++i)
            form.Chart1->replot(QCustomPlot::rpImmediateRefresh);
        std::printf("  mode %d  %6.2f ms\n", mode, double(t.nsecsElapsed()) / 1e6 / rounds);
    }

    // Send: click to last byte at the other end.
    form.Button6->setText(QStringLiteral("COM-10"));
    form.Edit4->setText(QString(2048, QLatin1Char('x')));
    double best = 1e9;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer t;
        t.start();
        form.Button12->click();
        size_t got = 0;
        char buf[4096];
        while (got < 2048 && t.elapsed() < 5000) {
            QCoreApplication::processEvents();
            pollfd p{pty.master.get(), POLLIN, 1};
            if (::poll(&p, 1, 1) > 0) {
                const ssize_t r = ::read(pty.master.get(), buf, sizeof buf);
                if (r > 0)
                    got += size_t(r);
            }
        }
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("\nSend of a 2048-byte Send area, click to last byte: best %.2f ms\n", best);
    captureComparison(form, pty, total);
    form.Button11->click();
    return 0;
}
