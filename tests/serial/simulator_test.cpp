// The device simulator: its byte streams, and the program driven through its
// pseudo-terminal as the serial component would use it.
#include "tools/SimPatterns.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using tarvessa::sim::PatternKind;
using tarvessa::sim::PatternStream;

// Builds the expected bytes from a fresh stream in a single Fill, so tests can compare split
// fills, or what the device sent, against one unbroken run of the same kind and period.
Bytes Pattern(PatternKind kind, size_t count, int period = 64) {
    PatternStream stream(kind, period);
    Bytes out(count);
    stream.Fill(out.data(), out.size());
    return out;
}

TEST(SimPatternsTest, StreamsAreContinuousAcrossFills) {
    for (PatternKind kind :
         {PatternKind::Counter, PatternKind::Sine8, PatternKind::Sine16, PatternKind::Lines}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PatternStream stream(kind, 50);
        Bytes pieces(301);
        // Fills of 7, 1 and 293 bytes add up to the reference's 301. With Sine16's two bytes a
        // sample, byte 7 is the low byte of sample 3, so the stream must carry half a sample from
        // one call to the next.
        stream.Fill(pieces.data(), 7);
        stream.Fill(pieces.data() + 7, 1); // splits a 16-bit pair
        stream.Fill(pieces.data() + 8, 293);
        EXPECT_EQ(pieces, Pattern(kind, 301, 50));
    }
}

TEST(SimPatternsTest, PatternValues) {
    const Bytes counter = Pattern(PatternKind::Counter, 258);
    EXPECT_EQ(counter[0], 0);
    EXPECT_EQ(counter[255], 255);
    // Byte 256 reads 0 again, so the counter is the position modulo 256.
    EXPECT_EQ(counter[256], 0);

    // Period 64: start at mid-scale, top a quarter in, bottom three quarters in.
    const Bytes sine8 = Pattern(PatternKind::Sine8, 128);
    // A quarter of period 64 is 16 samples, hence indexes 16 and 48 = 3 × 16. Sample 64 begins the
    // second period.
    EXPECT_EQ(sine8[0], 128);
    EXPECT_EQ(sine8[16], 255);
    EXPECT_EQ(sine8[48], 0);
    EXPECT_EQ(sine8[64], 128);

    const Bytes sine16 = Pattern(PatternKind::Sine16, 128);
    // Each 16-bit sample is two bytes, high byte first: the bytes 0x80 then 0x00 make 0x8000.
    auto sample = [&](size_t n) { return sine16[2 * n] << 8 | sine16[2 * n + 1]; };
    EXPECT_EQ(sample(0), 0x8000);
    EXPECT_EQ(sample(16), 0xFFFF);
    EXPECT_EQ(sample(48), 0x0000);

    // Period 4: a quarter turn a line.
    const Bytes lines = Pattern(PatternKind::Lines, 83, 4);
    // Each line holds sin and cos with three decimals and a newline. The four lines take 20, 20,
    // 21 and 22 bytes, which is why 83 are drawn. The last cos keeps the minus sign of a value
    // that rounds to zero.
    EXPECT_EQ(std::string(lines.begin(), lines.end()),
              "sin:0.000,cos:1.000\nsin:1.000,cos:0.000\nsin:0.000,cos:-1.000\n"
              "sin:-1.000,cos:-0.000\n");
}

// True when needle occurs in haystack as one contiguous run.
bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

TEST(SimPatternsTest, NoiseCarriesZeroAndInvalidGbkInEveryBurst) {
    tarvessa::sim::NoiseStream noise(7);
    Bytes all;
    // Sizes start at 8, so even the smallest burst must fit every required byte.
    for (size_t size : {8, 9, 64, 1000}) {
        Bytes burst(size);
        noise.Fill(burst.data(), size);
        SCOPED_TRACE(size);
        // Each burst on its own must hold a zero byte, the pair 0x81 0x7F, a 0x80 or 0xFF, and
        // must end on a byte of 0x81 or more.
        EXPECT_TRUE(Contains(burst, {0x00}));
        EXPECT_TRUE(Contains(burst, {0x81, 0x7F}));
        EXPECT_TRUE(Contains(burst, {0x80}) || Contains(burst, {0xFF}));
        EXPECT_GE(burst.back(), 0x81); // a lead byte cut off by the burst's end
        all.insert(all.end(), burst.begin(), burst.end());
    }
    tarvessa::sim::NoiseStream other(8);
    Bytes first(64);
    other.Fill(first.data(), first.size());
    // The bursts of 8 and 9 bytes end at offset 17, so all[17..81) is seed 7's 64-byte burst. Seed
    // 8's first 64 bytes must differ from it.
    EXPECT_NE(first, Bytes(all.begin() + 17, all.begin() + 81));
}

TEST(SimPatternsTest, Fnv1aKnownValues) {
    tarvessa::sim::Fnv1a64 empty;
    // A hash fed nothing returns its start value, and Bytes counts how many bytes Update was
    // given.
    EXPECT_EQ(empty.Value(), 0xcbf29ce484222325ULL);
    tarvessa::sim::Fnv1a64 a;
    const uint8_t letter = 'a';
    a.Update(&letter, 1);
    EXPECT_EQ(a.Value(), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(a.Bytes(), 1u);
}

// One running simulator; killed if a test leaves it running.
class SimProcess {
public:
    // If pipe fails, pid_ and stdout_ both stay -1, so the destructor has nothing to kill or
    // close.
    explicit SimProcess(std::vector<std::string> args) {
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the simulator after exec. The copy that dup2 puts
        // on standard output lacks the flag, so only that one survives.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid_ = ::fork();
        // In the child, the argument strings are this process's own copies after fork, so their
        // data() pointers stay valid up to execv. Status 127 means execv failed.
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            std::string program = TARVESSA_SIM_PATH;
            argv.push_back(program.data());
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    // Kills and reaps a simulator that is still running. After a successful Wait, pid_ is -1 and
    // this is skipped.
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) {
            ::close(stdout_);
        }
    }

    // One line of the simulator's standard output, without its newline.
    std::string ReadLine(std::chrono::milliseconds timeout = 5s) {
        // Reads one byte at a time, so nothing past the newline is taken from the pipe and a later
        // call sees the next line whole. A read of 0 (the simulator gone) or the timeout returns
        // what was gathered, often an empty string.
        std::string line;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char c;
            if (::read(stdout_, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        return line;
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    // The exit status, or -1 when the process did not end in time.
    int Wait(std::chrono::milliseconds timeout = 5s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // WNOHANG lets the loop check every 10 ms until the timeout. Clearing pid_ marks the
            // process as reaped. Death by a signal reads as 128 plus its number, for example 137
            // for SIGKILL.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

class Port {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal, and
    // O_NONBLOCK keeps reads from waiting. On failure fd_ is -1 and errno is left for the caller's
    // message.
    explicit Port(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

    void Write(const Bytes& data) {
        // A short write fails the test. ASSERT here only returns from Write, so the caller carries
        // on.
        ASSERT_EQ(::write(fd_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }

    // Up to count bytes, waiting at most timeout for them.
    Bytes Read(size_t count, std::chrono::milliseconds timeout = 5s) {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        // Polls in 20 ms slices and never asks read for more than is still missing, so bytes
        // beyond count stay queued. On timeout fewer than count come back. A failed or empty read
        // just loops.
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            uint8_t buffer[65536];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
            }
        }
        return out;
    }

private:
    int fd_;
};

TEST(SimulatorTest, EchoSurvivesReopeningAndAnExclusiveFlagLeftBehind) {
    SimProcess sim({"echo"});
    const std::string path = sim.ReadLine();
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;

    // Besides text, the message carries a zero byte, 0xFF, CR LF and control bytes that a terminal
    // not in raw mode would translate or act on.
    const Bytes message = {'h', 'i', 0x00, 0xFF, '\r', '\n', 0x11, 0x13, 0x03, 0x7F};
    // Five rounds, each opening and closing the port anew and leaving the exclusive flag set on
    // it.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Port port(path);
        ASSERT_GE(port.fd(), 0) << std::strerror(errno);
        port.Write(message);
        EXPECT_EQ(port.Read(message.size()), message); // raw: nothing translated
        // A user that set the exclusive flag and forgot to clear it.
        ::ioctl(port.fd(), TIOCEXCL);
    }

    // Root ignores the exclusive flag; the check needs an unprivileged opener.
    std::this_thread::sleep_for(200ms);
    // The device must be openable by the unprivileged id that the child switches to.
    if (::geteuid() == 0) {
        ::chmod(path.c_str(), 0666);
    }
    // The opener runs in a forked child that ends with _exit, so it never returns into the test
    // framework. Its result is its exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, since without root setgid would no longer be
        // allowed. Exit code 3 means the switch failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        Port port(path);
        if (port.fd() < 0) {
            ::_exit(errno == EBUSY ? 1 : 2);
        }
        port.Write({'x'});
        ::_exit(port.Read(1) == Bytes{'x'} ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: busy, 2: cannot open, 4: no echo";

    sim.Signal(SIGTERM);
    // SIGTERM must end the echo simulator with status 0.
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(SimulatorTest, FloodChecksumMatchesWhatArrives) {
    constexpr size_t kBytes = 300000;
    SimProcess sim({"flood", "--bytes", std::to_string(kBytes)});
    const std::string path = sim.ReadLine();
    Port port(path);
    ASSERT_GE(port.fd(), 0);
    // Allows up to 20 s for all 300000 bytes. A short read fails before the contents are compared.
    const Bytes received = port.Read(kBytes, 20s);
    ASSERT_EQ(received.size(), kBytes);

    tarvessa::sim::FloodStream stream;
    Bytes expected(kBytes);
    stream.Fill(expected.data(), expected.size());
    // EXPECT_TRUE on the comparison reports only the mismatch, without printing both 300000-byte
    // vectors.
    EXPECT_TRUE(received == expected);

    tarvessa::sim::Fnv1a64 sum;
    sum.Update(received.data(), received.size());
    char line[80];
    std::snprintf(line, sizeof line, "flood bytes=%zu fnv1a64=%016llx", kBytes,
                  static_cast<unsigned long long>(sum.Value()));
    // The summary line comes after the data. It must give the byte count and the FNV-1a hash of
    // what arrived, as 16 zero-padded hex digits.
    EXPECT_EQ(sim.ReadLine(), line);
    EXPECT_EQ(port.Read(1, 100ms).size(), 0u) << "nothing after the flood";
}

// A program purges its input right after opening the port, after setting the
// line up for a while: nothing the device sends may fall into that purge.
// Fresh simulators, many times in a row, with the purge early and late.
TEST(SimulatorTest, SendingStartsAfterTheOpenersPurge) {
    constexpr size_t kBytes = 100000;
    // The reference flood and its summary line are built once and reused in every flood round.
    tarvessa::sim::FloodStream stream;
    Bytes flood(kBytes);
    stream.Fill(flood.data(), flood.size());
    tarvessa::sim::Fnv1a64 sum;
    sum.Update(flood.data(), flood.size());
    char floodLine[80];
    std::snprintf(floodLine, sizeof floodLine, "flood bytes=%zu fnv1a64=%016llx", kBytes,
                  static_cast<unsigned long long>(sum.Value()));

    const std::chrono::milliseconds setUpTimes[] = {0ms, 2ms, 10ms, 40ms, 150ms};
    for (int round = 0; round < 20; ++round) {
        // Rounds cycle through the five set-up times and alternate the mode. Round 7, for example,
        // purges after 10 ms and runs the counter pattern, since 7 % 5 is 2 and 7 is odd.
        const auto setUp = setUpTimes[round % std::size(setUpTimes)];
        SCOPED_TRACE("round " + std::to_string(round) + ", purge after " +
                     std::to_string(setUp.count()) + " ms");
        const bool isFlood = round % 2 == 0;
        SimProcess sim(isFlood
                           ? std::vector<std::string>{"flood", "--bytes", std::to_string(kBytes)}
                           : std::vector<std::string>{"pattern", "--kind", "counter", "--burst",
                                                      "300", "--gap", "5"});
        Port port(sim.ReadLine());
        ASSERT_GE(port.fd(), 0);
        std::this_thread::sleep_for(setUp);
        // TCIOFLUSH drops everything queued in both directions. Any byte the simulator had sent
        // before this point would be lost, giving a short flood or a counter that does not start
        // at 0.
        ASSERT_EQ(::tcflush(port.fd(), TCIOFLUSH), 0);
        if (isFlood) {
            const Bytes received = port.Read(kBytes, 20s);
            ASSERT_EQ(received.size(), kBytes);
            EXPECT_TRUE(received == flood);
            EXPECT_EQ(sim.ReadLine(), floodLine);
        } else {
            // The 1000 bytes span four bursts of 300 and must be the counter from 0 onward.
            const Bytes received = port.Read(1000);
            ASSERT_EQ(received.size(), 1000u);
            EXPECT_TRUE(received == Pattern(PatternKind::Counter, 1000))
                << "the counter starts at " << int(received[0]);
        }
    }
}

TEST(SimulatorTest, PatternsWaitForTheOpenerAndEndWhenClosed) {
    struct Case {
        const char* kind;
        PatternKind stream;
    };
    for (const Case& c : {Case{"counter", PatternKind::Counter}, Case{"sine8", PatternKind::Sine8},
                          Case{"sine16", PatternKind::Sine16}}) {
        SCOPED_TRACE(c.kind);
        // Five bursts of 40 bytes make 200 in all, with period 30. The first Read takes
        // everything, and a sixth burst would show up in the second.
        SimProcess sim({"pattern", "--kind", c.kind, "--burst", "40", "--gap", "10", "--count", "5",
                        "--period", "30"});
        const std::string path = sim.ReadLine();
        std::this_thread::sleep_for(300ms); // nothing may be sent into the void
        {
            Port port(path);
            ASSERT_GE(port.fd(), 0);
            EXPECT_EQ(port.Read(200), Pattern(c.stream, 200, 30));
            EXPECT_EQ(port.Read(1, 100ms).size(), 0u) << "more than --count bursts";
        }
        EXPECT_EQ(sim.Wait(), 0) << "a finished pattern ends when the port closes";
    }
}

TEST(SimulatorTest, DemoEchoesBetweenSineBursts) {
    SimProcess sim({"demo"});
    // The device path is the first line the simulator prints.
    Port port(sim.ReadLine());
    ASSERT_GE(port.fd(), 0);
    // No purge here: the first burst comes after the simulator stops waiting.
    EXPECT_EQ(port.Read(64), Pattern(PatternKind::Sine8, 64));
    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    port.Write(hello);
    // The echo may come before or after part of the next 64-byte burst. So up to 64 + 5 = 69 bytes
    // are read within 2 s, and hello need only appear somewhere among them.
    const Bytes next = port.Read(64 + hello.size(), 2s);
    EXPECT_TRUE(Contains(next, hello));
    // SIGINT must end the demo with status 0.
    sim.Signal(SIGINT);
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(SimulatorTest, SignalsEndCleanlyAndRemoveTheLink) {
    char dirTemplate[] = "/tmp/tarvessa-sim-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so dirTemplate then holds the directory's name.
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string link = std::string(dirTemplate) + "/port";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // --link comes before the mode and names a symbolic link the simulator makes to its
        // device.
        SimProcess sim({"--link", link, "noise", "--gap", "5"});
        const std::string path = sim.ReadLine();
        char target[256] = {};
        // readlink writes no terminating zero, so the buffer starts zeroed and one byte is kept
        // free.
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(path, target);
        {
            Port port(link); // busy: the noise is flowing when the signal comes
            EXPECT_EQ(port.Read(100).size(), 100u);
            sim.Signal(signal);
            // Wait is called while the port is still open, so the simulator must end on the signal
            // with an opener attached.
            EXPECT_EQ(sim.Wait(), 0);
        }
        struct stat st {};
        // lstat rather than stat, so a link left dangling after the device went away still counts.
        EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link left behind";
    }
    ::rmdir(dirTemplate);
}

// Returns the whole file as raw bytes. A file that cannot be opened reads as empty.
std::string FileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(f);
    }
    return text;
}

// The log holds exactly what the program wrote, raw, whatever the simulator
// sends itself, across reopening, and after what the file already held.
TEST(SimulatorTest, LogAppendsEveryByteThatArrives) {
    char dirTemplate[] = "/tmp/tarvessa-sim-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string log = std::string(dirTemplate) + "/received";
    const Bytes message = {'A', 'T', 0x00, 0xFF, '\r', '\n', 0x03, 0x11, 0x7F};
    const std::vector<std::vector<std::string>> modes = {
        {"echo"}, {"pattern", "--gap", "5"}, {"flood", "--bytes", "100000"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode[0]);
        {
            // Each mode starts from a log holding only "old:", so the expected text begins with it
            // and the simulator must append rather than replace.
            FILE* f = std::fopen(log.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("old:", f);
            std::fclose(f);
        }
        std::vector<std::string> args = {"--log", log};
        args.insert(args.end(), mode.begin(), mode.end());
        SimProcess sim(args);
        const std::string path = sim.ReadLine();
        std::string expected = "old:";
        for (int round = 0; round < 2; ++round) {
            // Two rounds reopen the port. Each waits up to 5 s, polling every 10 ms, for the log
            // to reach the expected size before the port closes.
            Port port(path);
            ASSERT_GE(port.fd(), 0);
            port.Write(message);
            expected.append(message.begin(), message.end());
            const auto end = std::chrono::steady_clock::now() + 5s;
            while (FileText(log).size() < expected.size() &&
                   std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(10ms);
            }
        }
        // The whole content is compared after both rounds, so anything the simulator sent itself
        // would make it differ.
        EXPECT_EQ(FileText(log), expected);
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(), 0);
    }
    ::unlink(log.c_str());

    // The log's directory does not exist, so opening it fails. The simulator exits with status 1
    // and prints no device path, which ReadLine returns as an empty string once the pipe closes.
    SimProcess bad({"--log", std::string(dirTemplate) + "/missing/received", "echo"});
    EXPECT_EQ(bad.Wait(), 1) << "a log that cannot be opened";
    EXPECT_EQ(bad.ReadLine(100ms), "") << "no device offered";
    ::rmdir(dirTemplate);
}

TEST(SimulatorTest, BadArgumentsAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"flood"},
        {"sing"},
        {"pattern", "--kind", "square"},
        {"pattern", "--burst", "0"},
        {"pattern", "--gap", "-1"},
        {"noise", "--seed"},
        {"echo", "extra"},
        {"echo", "--log"},
    };
    for (const auto& args : cases) {
        // The trace names each case by its first one or two arguments, e.g. "noise --seed".
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        SimProcess sim(args);
        // Each refused command line must exit with status 2, distinct from the 1 for a log that
        // cannot be opened.
        EXPECT_EQ(sim.Wait(), 2);
    }
}

} // namespace
