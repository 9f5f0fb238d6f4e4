// Prints figures; run by hand: build/bench/file_send_bench [MiB] [peer KiB/s]
//
// A file sent through the serial component to a pseudo-terminal whose other
// side a thread reads (as fast as it can, or at the given rate): the paced
// FileSender (one chunk at a time, on the send-queue-empty event) beside the
// plain way of handing the whole file to WriteBytes at once. Peak resident
// memory above the start of each run, sampled every 2 ms.
#include "serial/TComm.h"
#include "terminal/send/FileSendFigures.h"
#include "terminal/send/FileSender.h"
#include "tools/PseudoTerminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryFile>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

using namespace tarvessa;
using Clock = std::chrono::steady_clock;

namespace {

int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Samples the resident size on a thread until stopped; the peak above the
// size at the start.
class RssPeak {
public:
    RssPeak() : start_(ResidentBytes()), peak_(start_) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const int64_t now = ResidentBytes();
                if (now > peak_)
                    peak_ = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    int64_t Stop() {
        stop_ = true;
        thread_.join();
        return peak_ - start_;
    }

private:
    int64_t start_;
    std::atomic<int64_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Reads the master side until `total` bytes have come, at most `rate` bytes a
// second (0: as fast as it can).
std::thread Reader(int fd, int64_t total, int64_t rate, std::atomic<int64_t>& got) {
    return std::thread([=, &got] {
        std::vector<char> buf(65536);
        const auto start = Clock::now();
        while (got < total) {
            if (rate > 0) {
                const double allowed =
                    std::chrono::duration<double>(Clock::now() - start).count() * double(rate);
                if (double(got) >= allowed) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n > 0)
                got += n;
        }
    });
}

void WaitFor(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

struct Figures {
    double seconds;
    int64_t peak;
    int64_t outstanding;
};

Figures Paced(const QString& path, int64_t size, int chunk, int64_t rate) {
    const PseudoTerminal pty = OpenPseudoTerminal();
    TComm comm;
    comm.SetCommName(QString::fromStdString(pty.path));
    comm.OpenPort();
    FileSender sender;
    int64_t outstanding = 0, maxOutstanding = 0;
    bool opened = false;
    comm.OnSendDataEmpty = [&](TComm*) {
        opened = true;
        outstanding = 0;
        sender.LineEmpty();
    };
    WaitFor([&] { return opened; });
    std::atomic<int64_t> got{0};
    ::malloc_trim(0);
    RssPeak rss;
    const auto start = Clock::now();
    std::thread reader = Reader(pty.master.get(), size, rate, got);
    QString why;
    sender.Start(path, chunk, {[&](const char* data, uint16_t n) {
                     outstanding += n;
                     maxOutstanding = std::max(maxOutstanding, outstanding);
                     return comm.WriteBytes(data, n);
                 }},
                 &why);
    WaitFor([&] { return got >= size; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    reader.join();
    return {seconds, rss.Stop(), maxOutstanding};
}

// The whole file handed over at once, in the largest blocks WriteBytes takes.
Figures AllAtOnce(const QString& path, int64_t size, int64_t rate) {
    const PseudoTerminal pty = OpenPseudoTerminal();
    TComm comm;
    comm.SetCommName(QString::fromStdString(pty.path));
    comm.OpenPort();
    std::atomic<int64_t> got{0};
    ::malloc_trim(0);
    RssPeak rss;
    const auto start = Clock::now();
    std::thread reader = Reader(pty.master.get(), size, rate, got);
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray all = file.readAll();
        for (qsizetype at = 0; at < all.size(); at += 65535)
            comm.WriteBytes(all.constData() + at,
                            uint16_t(std::min<qsizetype>(65535, all.size() - at)));
    }
    WaitFor([&] { return got >= size; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    reader.join();
    return {seconds, rss.Stop(), size};
}

void Print(const char* what, int64_t size, const Figures& f) {
    std::printf("%-34s %7.2f s %8.2f MB/s   peak RSS +%8.2f MiB   queued at most %9lld B\n", what,
                f.seconds, double(size) / f.seconds / 1e6, double(f.peak) / (1 << 20),
                (long long)f.outstanding);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 32;
    const int64_t rate = argc > 2 ? std::atoll(argv[2]) * 1024 : 0;
    const int64_t size = mib << 20;

    QTemporaryFile file;
    file.open();
    {
        std::mt19937 rng(7);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int64_t i = 0; i < mib; ++i) {
            for (char& c : block)
                c = char(rng());
            file.write(block);
        }
        file.flush();
    }
    std::printf("file of %lld MiB to a pseudo-terminal read %s\n", (long long)mib,
                rate ? QStringLiteral("at %1 KiB/s").arg(rate / 1024).toUtf8().constData()
                     : "as fast as it can");
    for (const uint32_t baud : {115200u, 921600u}) {
        const int chunk = ChunkSizeFor(baud, TByteSize::_8, TParity::None, TStopBits::_1);
        const QString what = QStringLiteral("paced, %1 B chunks (%2 baud)").arg(chunk).arg(baud);
        Print(what.toUtf8().constData(), size, Paced(file.fileName(), size, chunk, rate));
    }
    Print("all at once (baseline)", size, AllAtOnce(file.fileName(), size, rate));
    return 0;
}
