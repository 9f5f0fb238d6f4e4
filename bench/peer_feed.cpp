// peer_feed: the two ends that bench/compare_peers.sh puts around each serial
// tool it measures.
//
//   peer_feed source --kind random|text|sine8 (--bytes N | --seconds T --rate B)
//     Opens a pseudo-terminal, prints its device path on the first line and
//     waits for SIGUSR1, so that the tool can open the port and settle first.
//     Then writes the bytes as fast as the line takes them (--bytes), or
//     --rate bytes a second in 1 ms steps (--seconds, or --bytes with
//     --rate), and prints "sent bytes=N fnv1a64=X seconds=S". It then waits
//     until the tool has read everything ("drained seconds=S") and stays until
//     it is ended (SIGTERM): closing earlier would hang up the line.
//     random: the simulator's flood bytes; text: printable ASCII lines of 80
//     bytes ending in CR LF; sine8: the simulator's single-byte sine.
//
//   peer_feed floor DEVICE --bytes N
//     The cheapest reader: open the device raw, read(2048) until N bytes, and
//     print "floor bytes=N fnv1a64=X cpu_ms=C" (its own CPU time).
#include "tools/SimPatterns.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using tarvessa::sim::Fnv1a64;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "peer_feed: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        Fail("tcgetattr");
    }
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        Fail("tcsetattr");
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Printable lines: an 8-digit line number, a space, 69 characters from a
// shifting window of the printable ASCII range, CR LF.
class TextStream {
public:
    void Fill(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (at_ == line_.size()) {
                NextLine();
            }
            out[i] = static_cast<uint8_t>(line_[at_++]);
        }
    }

private:
    void NextLine() {
        char number[16];
        std::snprintf(number, sizeof number, "%08llu ", number_ % 100000000ULL);
        line_ = number;
        for (int i = 0; i < 69; ++i) {
            line_ += static_cast<char>(0x20 + (number_ + i) % 95);
        }
        line_ += "\r\n";
        ++number_;
        at_ = 0;
    }

    std::string line_;
    size_t at_ = 0;
    unsigned long long number_ = 0;
};

class Source {
public:
    Source(const std::string& kind) : kind_(kind), sine_(tarvessa::sim::PatternKind::Sine8) {
        if (kind_ != "random" && kind_ != "text" && kind_ != "sine8") {
            std::fprintf(stderr, "peer_feed: --kind is random, text or sine8\n");
            std::exit(2);
        }
    }
    void Fill(uint8_t* out, size_t count) {
        if (kind_ == "random") {
            flood_.Fill(out, count);
        } else if (kind_ == "text") {
            text_.Fill(out, count);
        } else {
            sine_.Fill(out, count);
        }
    }

private:
    std::string kind_;
    tarvessa::sim::FloodStream flood_;
    TextStream text_;
    tarvessa::sim::PatternStream sine_;
};

void WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail("write to the pseudo-terminal");
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

int RunSource(const std::string& kind, long long bytes, double seconds, long long rate) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        Fail("posix_openpt");
    }
    const char* path = ptsname(master);
    if (path == nullptr) {
        Fail("ptsname");
    }
    // Our own descriptor of the device keeps the line up between users and
    // tells how much of what was written the tool has not read yet.
    const int keeper = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper < 0) {
        Fail("open the device side");
    }
    MakeRaw(keeper);

    // SIGTERM and SIGINT keep their default: they end the source at any point.
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    sigprocmask(SIG_BLOCK, &go, nullptr);
    std::printf("%s\n", path);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&go, &signal);

    Source source(kind);
    Fnv1a64 sum;
    std::vector<uint8_t> buffer(64 * 1024);
    const auto start = std::chrono::steady_clock::now();
    if (rate <= 0) {
        for (long long left = bytes; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<long long>(left, buffer.size()));
            source.Fill(buffer.data(), n);
            sum.Update(buffer.data(), n);
            WriteAll(master, buffer.data(), n);
            left -= static_cast<long long>(n);
        }
    } else {
        // Step k ends at start + k ms and by then k * rate / 1000 bytes are out.
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long long limit = bytes > 0 ? bytes : static_cast<long long>(seconds * rate);
        long long sent = 0;
        for (long long step = 1; sent < limit; ++step) {
            const long long due = std::min(limit, step * rate / 1000);
            const size_t n = static_cast<size_t>(due - sent);
            source.Fill(buffer.data(), n);
            sum.Update(buffer.data(), n);
            WriteAll(master, buffer.data(), n);
            sent = due;
            next.tv_nsec += 1000000;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    std::printf("sent bytes=%llu fnv1a64=%016llx seconds=%.3f\n",
                static_cast<unsigned long long>(sum.Bytes()),
                static_cast<unsigned long long>(sum.Value()), Seconds(start));
    std::fflush(stdout);
    for (;;) {
        int waiting = 0;
        if (ioctl(keeper, FIONREAD, &waiting) != 0 || waiting == 0) {
            break;
        }
        usleep(5000);
    }
    std::printf("drained seconds=%.3f\n", Seconds(start));
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

int RunFloor(const char* device, long long bytes) {
    const int fd = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open");
    }
    MakeRaw(fd);
    Fnv1a64 sum;
    char buffer[2048];
    while (static_cast<long long>(sum.Bytes()) < bytes) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail("read");
        }
        sum.Update(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("floor bytes=%llu fnv1a64=%016llx cpu_ms=%.1f\n",
                static_cast<unsigned long long>(sum.Bytes()),
                static_cast<unsigned long long>(sum.Value()), cpuMs);
    return 0;
}

bool Number(const char* text, long long& value) {
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: peer_feed source --kind random|text|sine8 (--bytes N | --seconds T) "
                 "[--rate BYTES_PER_SECOND]\n"
                 "       peer_feed floor DEVICE --bytes N\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string mode = argv[1];
    std::string kind = "random";
    const char* device = nullptr;
    long long bytes = 0, seconds = 0, rate = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--kind" && next != nullptr) {
            kind = next;
        } else if (arg == "--bytes" && Number(next, bytes)) {
        } else if (arg == "--seconds" && Number(next, seconds)) {
        } else if (arg == "--rate" && Number(next, rate)) {
        } else if (mode == "floor" && device == nullptr && arg.rfind('-', 0) != 0) {
            device = argv[i];
            continue;
        } else {
            return Usage();
        }
        ++i;
    }
    if (mode == "source" && (bytes > 0 || (seconds > 0 && rate > 0))) {
        return RunSource(kind, bytes, static_cast<double>(seconds), rate);
    }
    if (mode == "floor" && device != nullptr && bytes > 0) {
        return RunFloor(device, bytes);
    }
    return Usage();
}
