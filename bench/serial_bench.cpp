// Prints figures; run by hand:
//   build/bench/serial_bench [flood|slow|memory|all] [flood: rounds | slow: MB]
// flood: receive rate and CPU against a plain loop; 1-byte sends against
// write(). slow: an owner that takes 20 ms per block during a 12 MB flood
// (peak RSS growth, order). memory: 50 x 32767 one-byte sends towards a
// reader taking 50 kB/s (RSS while queued and after the drain, CPU against a
// plain blocking write loop). Default: flood.
#include "serial/TComm.h"
#include "serial/TCommInternals.h"
#include "serial/Termios2.h"
#include "serial/UniqueFd.h"
#include "tools/PseudoTerminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvessa;
using Clock = std::chrono::steady_clock;

namespace {

// Feeds `total` bytes into fd in 64 KiB writes.
double OwnThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Feeds `total` bytes into fd in 64 KiB writes; `cpu`, when given, receives
// the CPU seconds the feeding cost.
std::thread Feeder(int fd, size_t total, double* cpu = nullptr) {
    return std::thread([fd, total, cpu] {
        const double c0 = OwnThreadCpuSeconds();
        std::vector<uint8_t> chunk(65536);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = uint8_t(i * 7);
        for (size_t sent = 0; sent < total;) {
            const size_t n = std::min(chunk.size(), total - sent);
            WriteAll(fd, chunk.data(), n);
            sent += n;
        }
        if (cpu)
            *cpu = OwnThreadCpuSeconds() - c0;
    });
}

// Reads `total` bytes from fd (blocking in poll).
std::thread Drainer(int fd, size_t total, std::atomic<size_t>& got, size_t readSize = 65536) {
    return std::thread([fd, total, &got, readSize] {
        std::vector<uint8_t> buf(readSize);
        while (got.load() < total) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n > 0)
                got += size_t(n);
        }
    });
}

template <class Pred> void Spin(Pred done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// CPU seconds of the whole process, all threads, user and system. Steadier
// than the rates when other work shares the cores: rates mostly show how the
// threads happened to be scheduled.
double CpuSeconds() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return sec(r.ru_utime) + sec(r.ru_stime);
}

// CPU seconds of this process's thread called `name` (0 when there is none).
// The clock of another thread is reached through its id, as glibc's
// pthread_getcpuclockid builds it.
double ThreadCpuSeconds(const char* name) {
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm(("/proc/self/task/" + tid + "/comm").toStdString());
        std::string line;
        std::getline(comm, line);
        if (line != name)
            continue;
        const clockid_t clock = clockid_t((~clockid_t(tid.toInt()) << 3) | 6);
        timespec ts{};
        if (::clock_gettime(clock, &ts) == 0)
            return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    return 0;
}

UniqueFd OpenRawSlave(const QString& path) {
    UniqueFd fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    DeviceControlBlock dcb;
    dcb.BaudRate = 115200;
    ApplyDcbToTty(fd.get(), dcb);
    return fd;
}

struct FloodFigures {
    double compRate, plainRate; // MB/s
    double compCpu, plainCpu;   // us per 2 KiB block: the process without the feeding device
    double readerCpu, ownerCpu; // us per 2 KiB block
    size_t blocks;
};

// One round: `total` bytes through a pty into OnReceiveData, then the same
// into a plain poll+read(2048) loop. CPU is that of the whole process without
// the feeding device's thread: the reader and the owner's thread (which
// includes being woken by the event loop) against the plain loop's thread.
FloodFigures ReceiveFloodRound(size_t total) {
    FloodFigures f{};
    const double perBlock = 1e6 * 2048.0 / double(total); // s -> us per 2 KiB
    {
        const PseudoTerminal pty = OpenPseudoTerminal();
        TComm comm;
        comm.SetCommName(QString::fromStdString(pty.path));
        size_t bytes = 0, blocks = 0;
        uint64_t sum = 0;
        QEventLoop loop;
        comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
            bytes += n;
            ++blocks;
            sum += static_cast<const uint8_t*>(b)[0];
            if (bytes >= total)
                loop.quit();
        };
        comm.OpenPort();
        Spin([] { return true; });
        double feedCpu = 0;
        const double c0 = CpuSeconds();
        const double r0 = ThreadCpuSeconds("tarvessa-read");
        const double o0 = OwnThreadCpuSeconds();
        const auto t0 = Clock::now();
        std::thread feed = Feeder(pty.master.get(), total, &feedCpu);
        loop.exec();
        const auto t1 = Clock::now();
        f.readerCpu = (ThreadCpuSeconds("tarvessa-read") - r0) * perBlock;
        f.ownerCpu = (OwnThreadCpuSeconds() - o0) * perBlock;
        feed.join();
        f.compCpu = (CpuSeconds() - c0 - feedCpu) * perBlock;
        benchmark::DoNotOptimize(sum);
        f.compRate = double(total) / Seconds(t0, t1) / 1e6;
        f.blocks = blocks;
        comm.ClosePort();
    }
    {
        const PseudoTerminal pty = OpenPseudoTerminal();
        UniqueFd slave = OpenRawSlave(QString::fromStdString(pty.path));
        double feedCpu = 0;
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        std::thread feed = Feeder(pty.master.get(), total, &feedCpu);
        std::thread drain([&] {
            std::vector<uint8_t> buf(2048); // the reader's size
            for (size_t got = 0; got < total;) {
                pollfd p{slave.get(), POLLIN, 0};
                if (::poll(&p, 1, 1000) <= 0)
                    continue;
                const ssize_t n = ::read(slave.get(), buf.data(), buf.size());
                if (n > 0)
                    got += size_t(n);
            }
        });
        feed.join();
        drain.join();
        f.plainRate = double(total) / Seconds(t0, Clock::now()) / 1e6;
        f.plainCpu = (CpuSeconds() - c0 - feedCpu) * perBlock;
    }
    return f;
}

void ReceiveFlood(size_t total, int rounds) {
    std::vector<FloodFigures> all;
    for (int i = 0; i < rounds; ++i) {
        const FloodFigures f = ReceiveFloodRound(total);
        std::printf("receive  round %d: TComm %6.1f MB/s, plain %6.1f MB/s; CPU per 2 KiB: "
                    "TComm %.2f us (reader %.2f, owner %.2f), plain %.2f us, ratio %.2f\n",
                    i + 1, f.compRate, f.plainRate, f.compCpu, f.readerCpu, f.ownerCpu, f.plainCpu,
                    f.compCpu / f.plainCpu);
        all.push_back(f);
    }
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const FloodFigures& f : all)
            v.push_back(field(f));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double compRate = median([](const FloodFigures& f) { return f.compRate; });
    const double plainRate = median([](const FloodFigures& f) { return f.plainRate; });
    std::printf("receive  TComm -> OnReceiveData : %8.1f MB/s  %9.0f blocks/s  (%zu blocks, "
                "avg %.0f B)\n",
                compRate, compRate * 1e6 / 2048.0, all[0].blocks,
                double(total) / double(all[0].blocks));
    std::printf("receive  plain poll+read(2048)  : %8.1f MB/s\n", plainRate);
    std::printf("receive  ratio TComm / plain    : %8.2f\n",
                median([](const FloodFigures& f) { return f.compRate / f.plainRate; }));
    std::printf("receive  CPU per 2 KiB (median of %d): TComm %.2f us (reader %.2f, owner %.2f), "
                "plain %.2f us, ratio %.2f\n\n",
                rounds, median([](const FloodFigures& f) { return f.compCpu; }),
                median([](const FloodFigures& f) { return f.readerCpu; }),
                median([](const FloodFigures& f) { return f.ownerCpu; }),
                median([](const FloodFigures& f) { return f.plainCpu; }),
                median([](const FloodFigures& f) { return f.compCpu / f.plainCpu; }));
}

void SendSingleBytes(size_t total) {
    double compRate = 0, plainRate = 0;
    {
        const PseudoTerminal pty = OpenPseudoTerminal();
        TComm comm;
        comm.SetCommName(QString::fromStdString(pty.path));
        comm.OpenPort();
        std::atomic<size_t> got{0};
        std::thread drain = Drainer(pty.master.get(), total, got);
        const auto t0 = Clock::now();
        size_t refused = 0;
        for (size_t i = 0; i < total; ++i) {
            const uint8_t b = uint8_t(i);
            if (!comm.WriteBytes(&b, 1))
                ++refused;
        }
        const auto tQueued = Clock::now();
        drain.join();
        const auto t1 = Clock::now();
        compRate = double(total) / Seconds(t0, t1);
        std::printf("send     1-byte WriteBytes      : %8.0f bytes/s  (calls alone %.0f ns each, "
                    "%zu refused)\n",
                    compRate, Seconds(t0, tQueued) * 1e9 / double(total), refused);
        comm.ClosePort();
    }
    {
        const PseudoTerminal pty = OpenPseudoTerminal();
        UniqueFd slave = OpenRawSlave(QString::fromStdString(pty.path));
        std::atomic<size_t> got{0};
        std::thread drain = Drainer(pty.master.get(), total, got);
        const auto t0 = Clock::now();
        for (size_t i = 0; i < total; ++i) {
            const uint8_t b = uint8_t(i);
            WriteAll(slave.get(), &b, 1);
        }
        drain.join();
        plainRate = double(total) / Seconds(t0, Clock::now());
        std::printf("send     1-byte plain write()   : %8.0f bytes/s\n", plainRate);
    }
    std::printf("send     ratio TComm / plain    : %8.2f\n\n", compRate / plainRate);
}

// Anonymous resident memory of the process in KiB (the heap, stacks; not the
// code pages that a first call into a library brings in).
long RssAnonKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}

// Samples RssAnonKiB every 2 ms while it lives; Peak() is the highest seen,
// Cpu() the CPU seconds the sampling itself has cost.
class PeakRss {
public:
    PeakRss() : peak_(RssAnonKiB()) {
        thread_ = std::thread([this] {
            const double c0 = OwnThreadCpuSeconds();
            while (!done_) {
                long seen = peak_.load();
                const long now = RssAnonKiB();
                while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                }
                cpu_ = OwnThreadCpuSeconds() - c0;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PeakRss() {
        done_ = true;
        thread_.join();
    }
    long Peak() const { return peak_.load(); }
    double Cpu() const { return cpu_.load(); }

private:
    std::atomic<bool> done_{false};
    std::atomic<long> peak_;
    std::atomic<double> cpu_{0};
    std::thread thread_;
};

double MB(long kib) {
    return double(kib) / 1024.0;
}

void SlowOwner(size_t total) {
    const PseudoTerminal pty = OpenPseudoTerminal();
    TComm comm;
    comm.SetCommName(QString::fromStdString(pty.path));
    size_t bytes = 0, blocks = 0;
    bool ordered = true;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
        auto* p = static_cast<const uint8_t*>(b);
        for (uint16_t i = 0; i < n; ++i)
            ordered &= p[i] == uint8_t(((bytes + i) % 65536) * 7);
        bytes += n;
        ++blocks;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    comm.OpenPort();
    Spin([] { return true; });
    PeakRss peak; // its own thread runs before the first figure
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long rss0 = RssAnonKiB();
    const auto t0 = Clock::now();
    std::thread feed = Feeder(pty.master.get(), total);
    Spin([&] { return bytes >= total; });
    const double s = Seconds(t0, Clock::now());
    feed.join();
    const ReceiveQueueStats q = TCommInternals::ReceiveQueue(comm);
    std::printf("slow owner (20 ms per block), %zu bytes flooded, handled in %.1f s\n", total, s);
    std::printf("  received %zu bytes in %zu blocks, in order: %s, lost: %zu\n", bytes, blocks,
                ordered ? "yes" : "NO", total - std::min(total, bytes));
    std::printf("  peak held for the owner: %llu blocks, %llu bytes (cap %zu)\n",
                (unsigned long long)q.peakBlocks, (unsigned long long)q.peakBytes,
                ReceiveBudget::kCap);
    std::printf("  anonymous RSS %ld KiB before; peak growth %.2f MB; %.2f MB after\n\n", rss0,
                MB(peak.Peak() - rss0), MB(RssAnonKiB() - rss0));
    comm.ClosePort();
}

// A device that takes `rate` bytes per second in reads of rate/50 bytes and
// checks them against `expected` as they come.
struct SlowDevice {
    std::atomic<size_t> got{0};
    bool ordered = true;

    std::thread Run(int fd, size_t total, size_t rate, uint8_t (*expected)(size_t)) {
        return std::thread([this, fd, total, rate, expected] {
            std::vector<uint8_t> buf(rate / 50);
            auto next = Clock::now();
            size_t at = 0;
            while (at < total) {
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0)
                    continue;
                const ssize_t n = ::read(fd, buf.data(), buf.size());
                for (ssize_t i = 0; i < n; ++i)
                    ordered &= buf[size_t(i)] == expected(at++);
                got = at;
            }
        });
    }
};

uint8_t SendPattern(size_t i) {
    return uint8_t(i % 251);
}

// The sends of the Send button: one WriteBytes per byte, `rounds` times
// `size` bytes, one round every 30 ms, towards a device taking 50 kB/s.
void SendMemory(int rounds, size_t size) {
    const size_t total = size_t(rounds) * size;
    const size_t rate = 50000;
    double writerCpu = 0, ownerCpu = 0, processCpu = 0, plainCpu = 0, compSeconds = 0,
           plainSeconds = 0;
    {
        const PseudoTerminal pty = OpenPseudoTerminal();
        TComm comm;
        comm.SetCommName(QString::fromStdString(pty.path));
        comm.OpenPort();
        // The device's thread runs before the measurement starts: its stack
        // and heap are not the queue's.
        SlowDevice device;
        std::thread drain = device.Run(pty.master.get(), total, rate, SendPattern);
        Spin([] { return true; });
        PeakRss peak;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long rss0 = RssAnonKiB();
        const double w0 = ThreadCpuSeconds("tarvessa-write");
        const double o0 = OwnThreadCpuSeconds();
        const double p0 = CpuSeconds() - peak.Cpu();
        const auto t0 = Clock::now();
        size_t at = 0;
        double pushSeconds = 0;
        for (int r = 0; r < rounds; ++r) {
            const auto p0 = Clock::now();
            for (size_t i = 0; i < size; ++i, ++at) {
                const uint8_t b = SendPattern(at);
                comm.WriteBytes(&b, 1);
            }
            pushSeconds += Seconds(p0, Clock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ownerCpu = OwnThreadCpuSeconds() - o0;
        const long rssQueued = RssAnonKiB();
        drain.join();
        compSeconds = Seconds(t0, Clock::now());
        writerCpu = ThreadCpuSeconds("tarvessa-write") - w0;
        processCpu = CpuSeconds() - peak.Cpu() - p0;
        Spin([] { return true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::printf("send memory: %d x %zu one-byte WriteBytes towards %zu B/s\n", rounds, size,
                    rate);
        std::printf("  delivered %zu of %zu bytes, in order: %s, in %.1f s; %.0f ns per call\n",
                    device.got.load(), total, device.ordered ? "yes" : "NO", compSeconds,
                    pushSeconds * 1e9 / double(total));
        std::printf("  anonymous RSS %ld KiB before; all queued +%.2f MB (%.2f bytes per queued "
                    "byte), peak +%.2f MB, after the drain +%.2f MB\n",
                    rss0, MB(rssQueued - rss0), double(rssQueued - rss0) * 1024.0 / double(total),
                    MB(peak.Peak() - rss0), MB(RssAnonKiB() - rss0));
        comm.ClosePort();
    }
    {
        const PseudoTerminal pty = OpenPseudoTerminal();
        UniqueFd slave = OpenRawSlave(QString::fromStdString(pty.path));
        const int flags = ::fcntl(slave.get(), F_GETFL);
        ::fcntl(slave.get(), F_SETFL, flags & ~O_NONBLOCK);
        std::vector<uint8_t> block(size);
        const double c0 = OwnThreadCpuSeconds();
        const auto t0 = Clock::now();
        SlowDevice device;
        std::thread drain = device.Run(pty.master.get(), total, rate, SendPattern);
        size_t at = 0;
        for (int r = 0; r < rounds; ++r) {
            for (auto& b : block)
                b = SendPattern(at++);
            WriteAll(slave.get(), block.data(), block.size());
        }
        plainCpu = OwnThreadCpuSeconds() - c0;
        drain.join();
        plainSeconds = Seconds(t0, Clock::now());
    }
    std::printf("  CPU of the sending: writer thread %.3f s, owner's WriteBytes calls %.3f s, "
                "whole process without the memory sampling %.3f s, in %.1f s; plain blocking "
                "write() loop %.3f s in %.1f s; "
                "writer / plain %.2f\n\n",
                writerCpu, ownerCpu, processCpu, compSeconds, plainCpu, plainSeconds,
                writerCpu / plainCpu);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "flood";
    const bool all = what == "all";
    if (all || what == "flood") {
        ReceiveFlood(64u << 20, argc > 2 ? std::atoi(argv[2]) : 5);
        SendSingleBytes(1u << 20);
    }
    if (all || what == "slow")
        SlowOwner(size_t(argc > 2 ? std::atof(argv[2]) * 1e6 : 12e6));
    if (all || what == "memory" || what == "send")
        SendMemory(50, 32767);
    return 0;
}
