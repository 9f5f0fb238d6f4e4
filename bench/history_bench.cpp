// The receive history under load, on the offscreen platform.
//
// 1. A flood through a pseudo-terminal into the real window at full speed,
//    in turns with the history window closed and open following the end:
//    receive rate, what the history keeps against the flood's tail
//    (checksum), peak RSS against the cap + 40 MB, the history's repaints a
//    second, how long a click posted to the history waits, and the longest
//    wait of a 10 ms timer.
// 2. Taking one block into the ring (the receive handler's share).
// 3. Search through a full 64 MiB history, text and hexadecimal, a hit at
//    the far end; one frame of the view over it.
//
// 4. Every GBK character drawn once, in a process of its own: what the
//    toolkit's glyph caches can add at most.
//
// Usage: history_bench [flood MiB, default 1024] [rounds, default 2]
//        history_bench glyphs   (4. alone)

#include "notice/TForm2.h"
#include "terminal/history/HistoryLines.h"
#include "terminal/history/HistorySearch.h"
#include "terminal/history/view/HistoryView.h"
#include "terminal/history/view/ReceiveHistory.h"
#include "terminal/history/view/ReceiveHistoryWindow.h"
#include "terminal/window/TForm1.h"
#include "tests/terminal/window/Features.h"
#include "tools/PseudoTerminal.h"
#include "tools/SimPatterns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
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
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

// The flood: byte i of the stream, cheap to make and to make again for the
// tail's checksum, never repeating with a period of a block size.
class FloodStream {
public:
    // Being prime, the period never lines up with power-of-two block or chunk sizes. Each later
    // pass over the pattern is XORed with its pass number, so byte 1048573 is pattern[0] ^ 1.
    static constexpr uint64_t kPeriod = 1048573; // a prime
    FloodStream() : pattern_(kPeriod) {
        // Fills the pattern from a linear congruential sequence seeded with 12345, so every run
        // produces the same stream.
        uint32_t state = 12345;
        for (auto& b : pattern_)
            b = uint8_t((state = state * 1103515245u + 12345u) >> 23);
    }
    // Works from any offset, which lets the tail be built again later without storing the flood.
    uint8_t At(uint64_t i) const { return uint8_t(pattern_[i % kPeriod] ^ (i / kPeriod)); }
    void Fill(uint64_t from, uint8_t* out, size_t n) const {
        for (size_t k = 0; k < n; ++k)
            out[k] = At(from + k);
    }

private:
    std::vector<uint8_t> pattern_;
};

// Takes the first number after a /proc/self/status field such as "VmRSS:", in KiB; 0 when the file
// cannot be read or the field is missing.
long RssKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// Example: 1000 KiB is 1.024 MB, where MB is 10^6 bytes as in every figure printed.
double KiBToMB(long kib) {
    return double(kib) * 1024 / 1e6;
}

// The largest parts of the resident memory, by mapping (anonymous memory
// under one name), to see where a figure over the goal comes from.
void PrintResidentParts(int count) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    std::map<QByteArray, long> kib;
    QByteArray name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping's header line starts with an address range holding '-'. Its sixth field, when
        // present, is the path, and the Rss lines that follow add to that path.
        if (fields.size() >= 5 && fields[0].contains('-') && !line.endsWith(':'))
            name = fields.size() >= 6 ? fields[5] : QByteArrayLiteral("(anonymous)");
        else if (line.startsWith("Rss:") && fields.size() >= 2)
            kib[name.startsWith('[') ? QByteArrayLiteral("(anonymous)") : name] +=
                fields[1].toLong();
    }
    std::vector<std::pair<long, QByteArray>> parts;
    for (const auto& [n, k] : kib)
        parts.emplace_back(k, n);
    // Sorted on the pair in reverse, which gives the largest KiB first.
    std::sort(parts.rbegin(), parts.rend());
    std::printf("  resident memory by mapping, the largest %d:\n", count);
    for (int i = 0; i < count && i < int(parts.size()); ++i)
        std::printf("    %7.1f MB  %s\n", KiBToMB(parts[size_t(i)].first),
                    parts[size_t(i)].second.constData());
}

// Times a posted mouse click from posting to the view's handling.
class ClickProbe : public QObject {
public:
    QElapsedTimer posted;
    std::vector<double> waitsMs;
    bool eventFilter(QObject*, QEvent* event) override {
        // posted is only valid from the click's posting until its press arrives here. Invalidating
        // it records one wait per click and lets the clicker post the next.
        if (event->type() == QEvent::MouseButtonPress && posted.isValid()) {
            waitsMs.push_back(double(posted.nsecsElapsed()) / 1e6);
            posted.invalidate();
        }
        // Returning false lets the press go on to the target, so the probe only watches.
        return false;
    }
};

struct FloodResult {
    double seconds = 0;
    double mbPerSecond = 0;
    double repaintsPerSecond = 0;
    double longestStallMs = 0;
    double clickMedianMs = 0;
    double clickMaxMs = 0;
    long peakRssKiB = 0;
    long peakAnonKiB = 0; // anonymous memory: the ring, caches, heap
    long peakFileKiB = 0; // file pages: libraries and the fonts' glyphs read
    bool tailMatches = false;
    uint64_t kept = 0;
};

// Takes its argument by value, so sorting leaves the caller's vector as it was. For an even count
// it picks the upper middle: {1, 2, 3, 4} gives 3. An empty vector gives 0.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

FloodResult Flood(TForm1& form, const PseudoTerminal& pty, const FloodStream& stream,
                  uint64_t total, bool historyOpen) {
    HistoryBuffer& buffer = HistoryOf(form).Buffer();
    // Emptied first, so kept bytes, drops and the checksum cover this flood alone.
    buffer.Clear();
    ReceiveHistoryWindow* window = HistoryOf(form).Window();
    if (historyOpen) {
        window = HistoryOf(form).Show();
        window->View()->ScrollToEnd();
    } else if (window) {
        window->hide();
    }
    QCoreApplication::processEvents();
    // Read before the flood, so the repaint rate counts only this flood's paints.
    const uint64_t paintsBefore = window ? window->View()->Paints() : 0;

    ClickProbe probe;
    // With the history closed, clicks go to a widget of the main window, which still measures how
    // long the event loop lags.
    QWidget* target = historyOpen ? window->View()->viewport() : form.Edit5;
    target->installEventFilter(&probe);
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // Only one click is ever waiting. A queue of them would add its own delay to each wait
        // measured.
        if (probe.posted.isValid())
            return; // the last one not handled yet
        const QPointF at(20, 20);
        probe.posted.start();
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, at, at,
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
        // The release follows the press, so no button is left held down between clicks.
        QCoreApplication::postEvent(target,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, at, at,
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    clicker.start(200);

    long peakRss = 0, peakAnon = 0, peakFile = 0;
    const auto sampleRss = [&] {
        peakRss = std::max(peakRss, RssKiB("VmRSS:"));
        peakAnon = std::max(peakAnon, RssKiB("RssAnon:"));
        peakFile = std::max(peakFile, RssKiB("RssFile:"));
    };
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    // A precise 10 ms timer. The longest gap between its ticks, less the 10 ms interval itself, is
    // the stall: a 35 ms gap is recorded as 25 ms.
    ticker.setTimerType(Qt::PreciseTimer);
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.nsecsElapsed());
        sinceTick.start();
        // Memory is sampled on every tenth tick, about every 100 ms, since each sample reads /proc
        // three times.
        if (++ticks % 10 == 0)
            sampleRss();
    });
    ticker.start(10);
    sinceTick.start();

    QElapsedTimer t;
    t.start();
    // The device writes the stream into the master side in 64 KiB pieces and keeps the offset of a
    // short write. When a write takes nothing it waits up to 10 ms for room.
    std::thread device([&] {
        std::vector<uint8_t> chunk(65536);
        uint64_t sent = 0;
        size_t filled = 0, offset = 0;
        while (sent < total) {
            if (offset == filled) {
                filled = size_t(std::min<uint64_t>(chunk.size(), total - sent));
                stream.Fill(sent, chunk.data(), filled);
                offset = 0;
            }
            const ssize_t w = ::write(pty.master.get(), chunk.data() + offset, filled - offset);
            if (w > 0) {
                sent += uint64_t(w);
                offset += size_t(w);
            } else {
                pollfd p{pty.master.get(), POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
    });
    // Dropped bytes are counted too, so the wait ends once the history has taken all total bytes,
    // including those the cap pushed out.
    auto received = [&] { return buffer.Bytes() + buffer.DroppedBytes(); };
    // Waits for all of the flood or 600 seconds; WaitForMoreEvents sleeps until something arrives.
    while (received() < total && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FloodResult r;
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    device.join();
    ticker.stop();
    clicker.stop();
    // Lets posted clicks still queued be handled before the probe is removed.
    QCoreApplication::processEvents();
    target->removeEventFilter(&probe);
    sampleRss();

    r.mbPerSecond = double(received()) / 1e6 / r.seconds;
    r.repaintsPerSecond =
        window && historyOpen ? double(window->View()->Paints() - paintsBefore) / r.seconds : 0;
    r.longestStallMs = double(longestStall) / 1e6 - 10.0;
    r.clickMedianMs = Median(probe.waitsMs);
    r.clickMaxMs =
        probe.waitsMs.empty() ? 0 : *std::max_element(probe.waitsMs.begin(), probe.waitsMs.end());
    r.peakRssKiB = peakRss;
    r.peakAnonKiB = peakAnon;
    r.peakFileKiB = peakFile;

    // kept hashes the history's blocks in order. tail regenerates the same number of bytes from
    // the end of the stream. Equal hashes mean the history holds exactly the flood's last bytes,
    // in order.
    sim::Fnv1a64 kept, tail;
    for (uint64_t s = buffer.FirstSeq(); s < buffer.EndSeq(); ++s) {
        const HistoryEntry& e = buffer.At(s);
        if (e.kind == HistoryEntry::Kind::Block)
            kept.Update(reinterpret_cast<const uint8_t*>(e.data), e.size);
    }
    std::vector<uint8_t> piece(1 << 20);
    // Example: a 1024 MiB flood with 64 MiB kept hashes the stream from 960 MiB up to 1024 MiB.
    for (uint64_t at = received() - buffer.Bytes(); at < received();) {
        const size_t n = size_t(std::min<uint64_t>(piece.size(), received() - at));
        stream.Fill(at, piece.data(), n);
        tail.Update(piece.data(), n);
        at += n;
    }
    r.kept = buffer.Bytes();
    r.tailMatches = received() == total && kept.Value() == tail.Value();
    return r;
}

void AppendCost() {
    std::printf("\nTaking a block into a full ring (64 MiB cap, wrapping)\n");
    for (const size_t size : {size_t(2048), size_t(64), size_t(1)}) {
        HistoryBuffer buffer;
        const std::vector<char> block(size, 'x');
        // Twice as many blocks as the cap can hold, at size plus kEntryCost each, so the ring is
        // full and wrapping before the timing starts.
        const size_t warm = (HistoryBuffer::kDefaultCap / (size + HistoryBuffer::kEntryCost)) * 2;
        for (size_t i = 0; i < warm; ++i)
            buffer.Append(block.data(), size, 0);
        const int n = 2000000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i)
            buffer.Append(block.data(), size, i);
        // Held is printed against the 64 MiB cap to show what the bookkeeping adds on top of it.
        std::printf("  %4zu-byte blocks: %6.1f ns/block (%7.0f MB/s), memory held %5.1f MiB "
                    "for a cap of 64 MiB\n",
                    size, double(t.nsecsElapsed()) / n,
                    double(size) * n / (double(t.nsecsElapsed()) / 1e9) / 1e6,
                    double(buffer.Held()) / (1 << 20));
    }
}

void SearchCost() {
    std::printf("\nSearch through a full 64 MiB history (2048-byte blocks of printable "
                "text), the only hit in the first block\n");
    HistoryBuffer buffer;
    std::vector<char> block(2048);
    uint32_t state = 7;
    // Appends until the first drop, which leaves the ring full. The blocks are printable bytes
    // from 0x20 up, 90 values.
    for (uint64_t i = 0; buffer.DroppedBytes() == 0; ++i) {
        for (char& c : block)
            c = char(0x20 + ((state = state * 1103515245u + 12345u) >> 16) % 90);
        if (i == 0)
            std::memcpy(block.data() + 2040, "NEEDLE~1\x0D\x0A", 8);
        buffer.Append(block.data(), block.size(), qint64(i));
    }
    // The first block went to make room: put the hit in the oldest kept one.
    HistoryEntry& oldest = const_cast<HistoryEntry&>(buffer.At(buffer.FirstSeq()));
    // The needle is split over the last 4 bytes of the oldest kept block and the first 4 of the
    // next, so the hit spans a block boundary at the far end of the history.
    std::memcpy(const_cast<char*>(oldest.data) + 2044, "NEED", 4);
    std::memcpy(const_cast<char*>(buffer.At(buffer.FirstSeq() + 1).data), "LE~1", 4);
    std::printf("  %.1f MiB in %zu blocks\n", double(buffer.Bytes()) / (1 << 20), buffer.Count());
    const struct {
        const char* name;
        QString query;
        HistoryMode mode;
    } cases[] = {
        {"text \"needle~1\" (either case)", QStringLiteral("needle~1"), HistoryMode::Text},
        {"hex  \"4E 45 45 44 4C 45\"     ", QStringLiteral("4E 45 45 44 4C 45"), HistoryMode::Hex},
        {"text \"nowhere at all\"        ", QStringLiteral("nowhere at all"), HistoryMode::Text},
    };
    for (const auto& c : cases) {
        const QByteArray needle = *SearchBytes(c.query, c.mode);
        QElapsedTimer t;
        t.start();
        // Searching backwards from the end, with the only hit near the start, means the whole
        // history is scanned; the "nowhere" case scans all of it and finds nothing.
        const auto hit = FindPreviousInHistory(buffer, needle, c.mode, buffer.StreamEnd());
        std::printf("  previous from the end, %s: %7.1f ms, %s\n", c.name,
                    double(t.nsecsElapsed()) / 1e6, hit ? "found" : "no hit");
    }

    HistoryView view(buffer);
    view.resize(760, 480);
    view.show();
    QCoreApplication::processEvents();
    for (const HistoryMode mode : {HistoryMode::Text, HistoryMode::Hex}) {
        view.SetMode(mode);
        const int n = 200;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            // Scrolls 37 lines up and down in turn. repaint() draws at once, so each of the 200
            // turns times one laid-out, drawn frame.
            view.ScrollLines(i % 2 ? 37 : -37);
            view.repaint();
        }
        std::printf("  a frame of the view over it (%s, scrolled 37 lines, laid out and "
                    "drawn): %.2f ms\n",
                    mode == HistoryMode::Text ? "text" : "hex", double(t.nsecsElapsed()) / 1e6 / n);
    }

    // Following the end: a block comes, the view follows and is drawn.
    view.ScrollToEnd();
    for (const HistoryMode mode : {HistoryMode::Text, HistoryMode::Hex}) {
        view.SetMode(mode);
        const int n = 300;
        timespec a{}, b{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        for (int i = 0; i < n; ++i) {
            for (char& c : block)
                c = char(0x20 + ((state = state * 1103515245u + 12345u) >> 16) % 224);
            // Each block is appended, then the view is refreshed and drawn, as when it follows
            // live data; bytes run from 0x20 to 0xFF.
            buffer.Append(block.data(), block.size(), i);
            view.Refresh();
            view.repaint();
        }
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        // CPU time of this thread per block. The share of a core at 30 frames a second is ms × 30
        // / 1000 × 100, so 2 ms gives 6%.
        const double ms =
            (double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6) / n;
        std::printf("  following, a 2048-byte block of GBK text in and a frame (%s): %.2f ms of "
                    "CPU (at 30 frames a second %.0f%% of a core)\n",
                    mode == HistoryMode::Text ? "text" : "hex", ms, ms * 30 / 10);
    }

    // The largest copy there is: the last kCopyLimit bytes selected, and the
    // text a copy puts on the clipboard.
    uint64_t from = buffer.EndSeq();
    // Walks back from the newest block, adding sizes, until kCopyLimit bytes are covered or the
    // oldest block is reached.
    for (uint64_t bytes = 0; from > buffer.FirstSeq() && bytes < HistoryView::kCopyLimit;)
        bytes += buffer.At(--from).size;
    view.Select({from, 1}, {buffer.EndSeq() - 1, buffer.At(buffer.EndSeq() - 1).size});
    for (const HistoryMode mode : {HistoryMode::Text, HistoryMode::Hex}) {
        view.SetMode(mode);
        // The RSS difference is read while text is still alive, so it includes the copy's QString.
        const long before = RssKiB("VmRSS:");
        QElapsedTimer t;
        t.start();
        const QString text = view.SelectedText();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("  a copy of %.1f MiB, its text (%s): %.0f ms, %.1f M characters, RSS %+.1f MB "
                    "while held\n",
                    double(view.SelectedBytes()) / (1 << 20),
                    mode == HistoryMode::Text ? "text" : "hex", ms, double(text.size()) / 1e6,
                    KiBToMB(RssKiB("VmRSS:") - before));
    }
}

// The whole history window (view, toolbar, status line) following the end:
// a block through the history and one picture, in the window thread's CPU.
void WindowFrameCost(TForm1& form) {
    // Goes the way a live block does, through BlockReceived, then RefreshNow and processEvents for
    // the picture. All of it is timed in this thread's CPU.
    ReceiveHistoryWindow* window = HistoryOf(form).Show();
    std::vector<char> block(2048);
    uint32_t state = 99;
    for (const HistoryMode mode : {HistoryMode::Text, HistoryMode::Hex}) {
        window->View()->SetMode(mode);
        window->View()->ScrollToEnd();
        const int n = 300;
        double total = 0;
        // Frames 0 to 49 are run but not added to total, so the average is taken over frames 50 to
        // 349.
        for (int i = 0; i < n + 50; ++i) { // the first 50 warm the glyph caches
            for (char& c : block)
                c = char(0x20 + ((state = state * 1103515245u + 12345u) >> 16) % 224);
            timespec a{}, b{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            HistoryOf(form).BlockReceived(block.data(), block.size());
            window->RefreshNow();
            QCoreApplication::processEvents(); // the picture
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            if (i >= 50)
                total += double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
        }
        std::printf("  the window following, a 2048-byte block of GBK text in and a picture "
                    "(%s): %.2f ms of CPU (at 30 pictures a second %.0f%% of a core)\n",
                    mode == HistoryMode::Text ? "text" : "hex", total / n, total / n * 30 / 10);
    }
    window->hide();
}

// "Save as…" of the whole history the floods left, raw and as log lines.
void SaveCost(TForm1& form) {
    ReceiveHistoryWindow* window = HistoryOf(form).Show();
    QTemporaryDir dir;
    // Saves the whole history twice, raw and as log lines, into a temporary folder that is deleted
    // on return; "FAILED" is printed when Save returns false.
    for (const bool log : {false, true}) {
        const QString path = dir.filePath(log ? QStringLiteral("h.log") : QStringLiteral("h.bin"));
        QString reason;
        QElapsedTimer t;
        t.start();
        const bool saved = window->Save(path, log ? CaptureFormat::Log : CaptureFormat::Raw,
                                        HistoryScope::All, reason);
        std::printf("  \"Save as…\" of %.1f MiB (%s): %.0f ms, %.1f MB written%s\n",
                    double(HistoryOf(form).Buffer().Bytes()) / (1 << 20), log ? "log" : "raw",
                    double(t.nsecsElapsed()) / 1e6, double(QFileInfo(path).size()) / 1e6,
                    saved ? "" : " FAILED");
    }
    window->hide();
}

// Every two-byte GBK character drawn once by a history view in text mode:
// the glyph caches the toolkit keeps for them are then complete, so the RSS
// after this is the most text of any kind can make the view cost.
void AllCharactersDrawn() {
    HistoryBuffer buffer;
    std::string block;
    // Lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE, leaving out 0x7F, give 126 × 190 =
    // 23940 characters in 47880 bytes.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            block += char(lead);
            block += char(trail);
        }
        // Each lead adds 380 bytes, so a block is appended every six leads (2280 bytes), and
        // whatever is left when the last lead is reached.
        if (block.size() >= 2000 || lead == 0xFE) {
            buffer.Append(block.data(), block.size(), 0);
            block.clear();
        }
    }
    HistoryView view(buffer);
    view.resize(760, 480);
    view.show();
    QCoreApplication::processEvents(); // shown, so that a repaint draws
    view.SetMode(HistoryMode::Text);
    // A very large negative scroll moves to the top. Paging then goes down 20 lines at a time
    // until the view follows the end, or for at most 2000 pages.
    view.ScrollLines(-1 << 20);
    view.repaint();
    const long before = RssKiB("VmRSS:");
    const uint64_t paints = view.Paints();
    for (int page = 0; page < 2000 && !view.Following(); ++page) {
        view.repaint();
        view.ScrollLines(20);
    }
    view.repaint();
    std::printf("Every two-byte GBK character (%.0f thousand) drawn once in text (%llu "
                "pictures), in a process of its own: RSS %.1f MB -> %.1f MB\n",
                double(buffer.Bytes()) / 2e3,
                static_cast<unsigned long long>(view.Paints() - paints), KiBToMB(before),
                KiBToMB(RssKiB("VmRSS:")));
}

} // namespace

int main(int argc, char** argv) {
    // Output is unbuffered, so each result appears as soon as it is printed, including during a
    // long flood.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Set before any QApplication exists, so the toolkit starts on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Part 4 runs on its own in a fresh process, so glyph caches filled by the earlier parts do
    // not inflate its RSS.
    if (argc > 1 && std::strcmp(argv[1], "glyphs") == 0) {
        QApplication app(argc, argv);
        AllCharactersDrawn();
        return 0;
    }
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const PseudoTerminal pty = OpenPseudoTerminal();
    // Set before the window exists, so that the port it lists as COM1 is the pseudo-terminal.
    qputenv("TARVESSA_PORTS", QByteArray::fromStdString(pty.path));
    QApplication app(argc, argv);
    TForm1 form;
    TForm2 notices;
    form.Form2 = &notices;
    form.show();
    QCoreApplication::processEvents();
    form.Button10->click();
    // Nothing below can measure anything without the port, so the run stops here with status 1.
    if (!form.Comm1->IsOpen()) {
        std::fprintf(stderr, "could not open the pseudo-terminal\n");
        return 1;
    }
    form.Button6->setText(QStringLiteral("COM-16"));
    const FloodStream stream;
    const uint64_t total = megabytes << 20;
    const double startMB = KiBToMB(RssKiB("VmRSS:"));
    // The cap is turned into MB (10^6 bytes), the same unit as the RSS figures it is compared
    // with.
    const double capMB = double(HistoryBuffer::kDefaultCap) / 1e6;
    std::printf("Flood of %llu MiB into the window (Receive area in COM-16, waveform off), "
                "history cap %zu MiB; RSS before: %.1f MB, so start + cap = %.1f MB "
                "(MB = 10^6 bytes)\n",
                static_cast<unsigned long long>(megabytes), HistoryBuffer::kDefaultCap >> 20,
                startMB, startMB + capMB);
    // A warm-up of at most 64 MiB with the history closed; its result is thrown away.
    Flood(form, pty, stream, std::min<uint64_t>(total, 64 << 20), false); // warm-up, not counted
    std::vector<double> closedRates, openRates;
    for (int round = 0; round < rounds; ++round) {
        for (const bool open : {false, true}) {
            // The mode is set before the open turn: hex on even rounds and text on odd ones,
            // matching the label printed.
            if (open)
                HistoryOf(form).Show()->View()->SetMode(round % 2 ? HistoryMode::Text
                                                                  : HistoryMode::Hex);
            const FloodResult r = Flood(form, pty, stream, total, open);
            (open ? openRates : closedRates).push_back(r.mbPerSecond);
            std::printf(
                "  history %-22s %6.1f s %7.1f MB/s  kept %5.1f MiB, tail checksum %s, "
                "peak RSS %6.1f MB (goal: cap + 40 MB = %.1f MB; anonymous %.1f, files %.1f)\n"
                "      repaints %5.1f/s, click waits median %.1f ms max %.1f ms, "
                "longest 10 ms-timer stall %.1f ms\n",
                open ? (round % 2 ? "open, text, following" : "open, hex, following") : "closed",
                r.seconds, r.mbPerSecond, double(r.kept) / (1 << 20),
                r.tailMatches ? "matches" : "DIFFERS", KiBToMB(r.peakRssKiB), capMB + 40,
                KiBToMB(r.peakAnonKiB), KiBToMB(r.peakFileKiB), r.repaintsPerSecond,
                r.clickMedianMs, r.clickMaxMs, r.longestStallMs);
        }
    }
    // A ratio of medians, so one slow round does not skew the comparison.
    std::printf("  receive rate open / closed (medians): %.2f\n",
                Median(openRates) / Median(closedRates));
    PrintResidentParts(12);
    WindowFrameCost(form);
    SaveCost(form);
    const double beforeClear = KiBToMB(RssKiB("VmRSS:"));
    HistoryOf(form).Show()->Clear();
    std::printf("  \"Clear\": RSS %.1f MB before, %.1f MB after (start %.1f MB)\n", beforeClear,
                KiBToMB(RssKiB("VmRSS:")), startMB);
    if (auto* window = HistoryOf(form).Window())
        window->hide();
    form.Button11->click();

    AppendCost();
    SearchCost();
    std::printf("\n");
    // Runs this program again with "glyphs"; QProcess::execute forwards the child's output to this
    // process's stdout.
    QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("glyphs")});
    return 0;
}
