// The component on real pseudo-terminals: the test plays the device on the
// master side, the component opens the slave by its path.
#include "serial/PosixDevice.h"
#include "serial/TComm.h"
#include "serial/TCommInternals.h"
#include "serial/Termios2.h"
#include "tests/serial/SerialTestSupport.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tarvessa {
namespace {

using test::Pty;
using test::WaitUntil;

// Collects what OnReceiveData hands out and checks each block's shape.
struct Received {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> blocks;
    int badTerminator = 0;

    void Attach(TComm& comm) {
        comm.OnReceiveData = [this](TComm*, const void* buffer, uint16_t length) {
            auto* p = static_cast<const uint8_t*>(buffer);
            bytes.insert(bytes.end(), p, p + length);
            blocks.push_back(length);
            if (p[length] != 0)
                ++badTerminator;
        };
    }
};

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

QString ExpectOpenError(TComm& comm, const QString& message) {
    try {
        comm.OpenPort();
        ADD_FAILURE() << "no error for " << comm.CommName().toStdString();
    } catch (const ECommsError& e) {
        EXPECT_EQ(e.Message(), message) << comm.CommName().toStdString();
        EXPECT_FALSE(e.Detail().isEmpty());
        return e.Detail();
    }
    return {};
}

// One pseudo-terminal with the component set to its slave and a recorder on
// OnReceiveData; each test opens the port itself, after its own settings.
class TCommPty : public ::testing::Test {
protected:
    TCommPty() {
        comm.SetCommName(pty.path());
        rx.Attach(comm);
    }
    // A descriptor of the test's own on the slave, to look at the tty through.
    UniqueFd OpenProbe() const {
        return UniqueFd(
            ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    }

    ReceiveQueueStats Queue() const { return TCommInternals::ReceiveQueue(comm); }

    Pty pty;
    TComm comm;
    Received rx;
};

// The pty driver forces CS8 without parity whatever it is given, so data bits
// and parity are checked on the block handed to the recording double.
TEST_F(TCommPty, LineSettingsReachTheTty) {
    const UniqueFd probe = OpenProbe();
    ASSERT_GE(probe.get(), 0);
    comm.SetBaudRate(16550);
    comm.SetParityCheck(true);
    comm.SetStopBits(TStopBits::_2);
    comm.SetOutx_XonXoffFlow(true);
    comm.SetXonChar('Q');
    comm.OpenPort();

    TtyLineView v;
    ASSERT_TRUE(ReadTtyLine(probe.get(), v));
    EXPECT_EQ(v.outputSpeed, 16550u);
    EXPECT_EQ(v.inputSpeed, 16550u);
    EXPECT_TRUE(v.inputCheck);
    EXPECT_TRUE(v.twoStopBits);
    EXPECT_TRUE(v.ixon);
    EXPECT_FALSE(v.ixoff);
    EXPECT_FALSE(v.rtsCts);
    EXPECT_EQ(v.startChar, 'Q');
    EXPECT_EQ(v.stopChar, 0x13);
    EXPECT_FALSE(v.canonical);
    EXPECT_FALSE(v.echo);
    EXPECT_FALSE(v.postProcess);
    EXPECT_FALSE(v.markErrors);
    EXPECT_TRUE(v.local);
    EXPECT_TRUE(v.receiverOn);
    EXPECT_EQ(v.vmin, 0);
    EXPECT_EQ(v.vtime, 0);

    // While open: a line change applies at once, with any rate.
    comm.SetBaudRate(250000);
    comm.SetOutx_CtsFlow(true);
    comm.SetReplacedChar('?');
    ASSERT_TRUE(ReadTtyLine(probe.get(), v));
    EXPECT_EQ(v.outputSpeed, 250000u);
    EXPECT_TRUE(v.rtsCts);
    EXPECT_TRUE(v.markErrors);
    comm.ClosePort();
}

// Rate 0 is B0 (hang up) on Linux; the tty keeps the rate it had.
TEST_F(TCommPty, RateZeroNeverReachesTheTty) {
    const UniqueFd probe = OpenProbe();
    ASSERT_GE(probe.get(), 0);
    auto speeds = [&] {
        TtyLineView v;
        EXPECT_TRUE(ReadTtyLine(probe.get(), v));
        return std::make_pair(v.inputSpeed, v.outputSpeed);
    };
    const auto kept = std::make_pair(19200u, 19200u);
    comm.SetBaudRate(19200);
    comm.OpenPort();
    EXPECT_THROW(comm.SetBaudRate(0), ECommsError);
    EXPECT_EQ(speeds(), kept);
    comm.ClosePort();

    comm.SetBaudRate(0);
    EXPECT_THROW(comm.OpenPort(), ECommsError);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(speeds(), kept);
}

TEST_F(TCommPty, OpenErrorsLeaveTheComponentClosedAndReusable) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QTemporaryDir dir;
    TComm& holder = comm;
    holder.OpenPort();

    const int fds = test::OpenFdCount();
    struct Case {
        QString name;
        QString message;
    };
    const QString kOpen = QStringLiteral("Error opening serial port");
    const QString kNotComm = QStringLiteral("File handle is not a comm handle ");
    const std::vector<Case> cases = {
        {QStringLiteral("/dev/tarvessa-no-such-port"), kOpen},
        {file.fileName(), kNotComm},
        {dir.path(), kOpen},
        {QStringLiteral("/dev/null"), kNotComm},
        {pty.path(), kOpen}, // held by another open
    };
    TComm other;
    for (const Case& c : cases) {
        other.SetCommName(c.name);
        const QString detail = ExpectOpenError(other, c.message);
        EXPECT_FALSE(other.IsOpen());
        EXPECT_EQ(test::OpenFdCount(), fds) << c.name.toStdString();
        if (c.name == pty.path()) {
            EXPECT_TRUE(detail.contains(QStringLiteral("in use"))) << detail.toStdString();
        }
    }

    // A COM name that maps to no device.
    qputenv("TARVESSA_PORTS", pty.path().toLocal8Bit());
    other.SetCommName(QStringLiteral("COM2"));
    ExpectOpenError(other, kOpen);
    holder.ClosePort();

    // Reusable: COM1 is now the pty, free again.
    other.SetCommName(QStringLiteral("COM1"));
    other.OpenPort();
    EXPECT_TRUE(other.IsOpen());
    qunsetenv("TARVESSA_PORTS");
    other.ClosePort();
}

TEST_F(TCommPty, ReopenRunsNewThreadsAndDataStillFlows) {
    comm.OpenPort(); // warm-up: lazily started helper threads (the sanitizer's) stay
    comm.ClosePort();
    const int threads = test::ThreadCount();
    for (int round = 0; round < 3; ++round) {
        comm.OpenPort();
        EXPECT_EQ(test::ThreadCount(), threads + 2);
        const std::string text = "round " + std::to_string(round);
        pty.Send(text);
        ASSERT_TRUE(WaitUntil([&] { return rx.bytes.size() >= text.size(); }));
        EXPECT_EQ(std::string(rx.bytes.begin(), rx.bytes.end()), text);
        rx.bytes.clear();
        comm.ClosePort();
        EXPECT_EQ(test::SettledThreadCount(threads), threads);
    }
}

TEST_F(TCommPty, FloodInRandomBurstsArrivesInOrderInBlocksOfAtMost2048) {
    comm.OpenPort();

    const std::vector<uint8_t> data = Pattern(3 << 20, 7);
    std::thread device([&] {
        std::mt19937 rng(11);
        size_t at = 0;
        while (at < data.size()) {
            const size_t burst = std::min(data.size() - at, size_t(1 + rng() % 20000));
            pty.Send(data.data() + at, burst);
            at += burst;
            if (rng() % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        }
    });
    const bool all = WaitUntil([&] { return rx.bytes.size() >= data.size(); }, 40000);
    device.join();
    ASSERT_TRUE(all) << rx.bytes.size() << " of " << data.size();
    EXPECT_TRUE(rx.bytes == data);
    EXPECT_EQ(rx.badTerminator, 0);
    for (uint16_t n : rx.blocks) {
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 2048);
    }
    EXPECT_GT(rx.blocks.size(), data.size() / 2048 - 1);
    comm.ClosePort();
}

// An owner that takes nothing for a while: the reader stops at the cap, the
// device's writes block in the kernel, and afterwards every byte arrives.
TEST_F(TCommPty, AtTheCapTheReaderWaitsAndNothingIsLost) {
    comm.OpenPort();

    const std::vector<uint8_t> data = Pattern(3 * ReceiveBudget::kCap, 9);
    std::atomic<bool> fed{false};
    std::thread device([&] {
        pty.Send(data.data(), data.size());
        fed = true;
    });
    // Nobody runs the event loop: blocks pile up until the cap stops the reader.
    for (int i = 0; i < 10000 && Queue().pendingBytes + 2048 <= ReceiveBudget::kCap; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(Queue().pendingBytes, ReceiveBudget::kCap);
    EXPECT_GT(Queue().pendingBytes + 2048, ReceiveBudget::kCap);
    EXPECT_FALSE(fed.load()); // the rest waits in the kernel, not in the program

    const bool all = WaitUntil([&] { return rx.bytes.size() >= data.size(); }, 40000);
    device.join();
    ASSERT_TRUE(all) << rx.bytes.size() << " of " << data.size();
    EXPECT_TRUE(rx.bytes == data);
    EXPECT_LE(Queue().peakBytes, ReceiveBudget::kCap);
    comm.ClosePort();
}

// Margins that do not depend on scheduling: the pause is five intervals
// long (a reader that wakes late still ends the block at it), and the short
// gap is 30 ms against an interval of a second.
TEST_F(TCommPty, PauseLongerThanTheIntervalSplitsBlocks) {
    comm.OpenPort();

    pty.Send("abc");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // > 100 ms interval
    pty.Send("def");
    ASSERT_TRUE(WaitUntil([&] { return rx.bytes.size() == 6; }));
    EXPECT_EQ(rx.blocks, (std::vector<uint16_t>{3, 3}));

    // A gap shorter than the interval keeps one block. The read already
    // waiting keeps the interval it started with; the next one has the new.
    comm.SetReadIntervalTimeout(1000);
    pty.Send("x");
    ASSERT_TRUE(WaitUntil([&] { return rx.bytes.size() == 7; }));
    rx = {};
    rx.Attach(comm);
    pty.Send("ghi");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pty.Send("jkl");
    ASSERT_TRUE(WaitUntil([&] { return rx.bytes.size() == 6; }, 10000));
    EXPECT_EQ(rx.blocks, (std::vector<uint16_t>{6}));
    comm.ClosePort();
}

// The component in a child process that the test can stop and continue; it
// prints "open" and then one line per received block.
class ChildReader {
public:
    explicit ChildReader(const QString& device) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        toChild_.reset(in[1]);
        fromChild_.reset(out[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const QByteArray path = device.toLocal8Bit();
        char* args[] = {const_cast<char*>(TARVESSA_BLOCK_READER), const_cast<char*>(path.data()),
                        nullptr};
        const int err =
            ::posix_spawn(&pid_, TARVESSA_BLOCK_READER, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (err != 0)
            throw std::runtime_error("spawn");
    }
    ~ChildReader() {
        if (stopped_)
            Continue();
        toChild_.reset(); // its input closes: it ends
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // The next line it printed, or "" when none came in time.
    std::string NextLine(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t eol = pending_.find('\n');
            if (eol != std::string::npos) {
                std::string line = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fromChild_.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return {};
            char buf[256];
            const ssize_t n = ::read(fromChild_.get(), buf, sizeof buf);
            if (n <= 0)
                return {};
            pending_.append(buf, size_t(n));
        }
    }
    // Returns once every thread of the child has stopped or runs again.
    void Stop() {
        ::kill(pid_, SIGSTOP);
        int status = 0;
        ::waitpid(pid_, &status, WUNTRACED);
        stopped_ = true;
    }
    void Continue() {
        ::kill(pid_, SIGCONT);
        int status = 0;
        ::waitpid(pid_, &status, WCONTINUED);
        stopped_ = false;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
    UniqueFd toChild_, fromChild_;
    std::string pending_;
};

// A pause longer than the interval ends a block also when the reader wakes
// late: "A" is taken, the process is stopped until the interval has run out
// and "B" waits, then it continues. Bytes that arrive while the reader is not
// running at all cannot be told apart, so "A" is taken before the stop.
TEST_F(TCommPty, ReaderThatWakesLateStillEndsTheBlockAtThePause) {
    const UniqueFd probe = OpenProbe();
    ASSERT_GE(probe.get(), 0);
    auto waiting = [&] {
        int n = 0;
        ::ioctl(probe.get(), FIONREAD, &n);
        return n;
    };
    auto until = [](auto pred) {
        for (int i = 0; i < 10000 && !pred(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pred();
    };
    ChildReader child(pty.path());
    ASSERT_EQ(child.NextLine(), "open");

    child.Stop();
    pty.Send("A");
    ASSERT_TRUE(until([&] { return waiting() == 1; }));
    child.Continue();
    ASSERT_TRUE(until([&] { return waiting() == 0; })); // taken: its 100 ms run
    child.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pty.Send("B");
    ASSERT_TRUE(until([&] { return waiting() == 1; }));
    child.Continue(); // late: the interval is over and "B" is waiting

    EXPECT_EQ(child.NextLine(), "block 41");
    EXPECT_EQ(child.NextLine(), "block 42");
    pty.Send("C");
    EXPECT_EQ(child.NextLine(), "block 43");
}

// With a total time-out, a line that never pauses long enough still gives
// blocks as the time-out runs out, not only when 2048 bytes have come.
TEST_F(TCommPty, TotalTimeoutEndsAReadOnALineThatNeverPauses) {
    comm.SetReadIntervalTimeout(0); // no interval limit
    comm.SetReadTotalTimeoutConstant(100);
    comm.OpenPort();

    // One byte every 5 ms for about 1.5 s: 300 bytes, never a pause.
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        for (int i = 0; i < 300; ++i) {
            pty.Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        feeding = false;
    });
    const bool blocksWhileFeeding = WaitUntil([&] { return rx.blocks.size() >= 3; }, 10000);
    const bool stillFeeding = feeding.load();
    feeder.join();
    EXPECT_TRUE(blocksWhileFeeding);
    EXPECT_TRUE(stillFeeding) << "blocks came only after the line went quiet";
    comm.ClosePort();
}

TEST_F(TCommPty, ParityMarksAreUndoneWithAReplacementCharacter) {
    comm.SetReplacedChar('?');
    comm.OpenPort();
    // No error can be made on a pty, but a real 0xFF must come through whole.
    const std::string sent("a\xFF\xFF"
                           "b\xFF",
                           5);
    pty.Send(sent);
    ASSERT_TRUE(WaitUntil([&] { return rx.bytes.size() >= 5; }));
    EXPECT_EQ(std::string(rx.bytes.begin(), rx.bytes.end()), sent);
    comm.ClosePort();
}

// With parity marking on, a real 0xFF reaches the reader as FF FF. A receive
// purge between the two halves takes the second away, and the byte after the
// purge must not be read as the end of that escape (it came out as FF 41).
TEST(PosixDevicePty, AReceivePurgeEndsAHalfSeenEscape) {
    Pty pty;
    const std::unique_ptr<PosixDevice> device = PosixDevice::Open(pty.path());
    DeviceControlBlock dcb = device->GetState();
    dcb.Flags |= DcbFlag::fErrorChar;
    dcb.ErrorChar = '?';
    device->SetState(dcb);
    const auto readSome = [&](size_t most) {
        std::string got;
        pollfd ready{device->DataFd(), POLLIN, 0};
        if (::poll(&ready, 1, 2000) == 1) {
            char buffer[16];
            const ssize_t n = device->Read(buffer, std::min(most, sizeof buffer));
            if (n > 0)
                got.assign(buffer, size_t(n));
        }
        return got;
    };

    pty.Send("\xFF");
    EXPECT_EQ(readSome(1), "") << "the first half of the escape alone";
    device->PurgeQueues(Purge::PURGE_RXCLEAR);
    pty.Send("A");
    EXPECT_EQ(readSome(16), "A");

    pty.Send("\xFF");
    EXPECT_EQ(readSome(16), "\xFF") << "an escape read whole is undone as before";
}

TEST_F(TCommPty, WritesGoOutInOrderAndComplete) {
    comm.OpenPort();

    const std::vector<uint8_t> data = Pattern(300000, 3);
    std::mt19937 rng(5);
    std::vector<uint8_t> scratch;
    size_t at = 0;
    while (at < data.size()) {
        const size_t n = std::min(data.size() - at, size_t(rng() % 3 ? 1 : 1 + rng() % 60000));
        scratch.assign(data.begin() + long(at), data.begin() + long(at + n));
        ASSERT_TRUE(comm.WriteBytes(scratch.data(), uint16_t(n)));
        std::fill(scratch.begin(), scratch.end(), 0xEE); // the copy was taken
        at += n;
    }
    std::vector<uint8_t> out;
    ASSERT_TRUE(WaitUntil(
        [&] {
            pty.Drain(out);
            return out.size() >= data.size();
        },
        20000));
    EXPECT_TRUE(out == data);
    EXPECT_FALSE(comm.WriteBytes("x", 0));
    comm.ClosePort();
    EXPECT_FALSE(comm.WriteBytes("x", 1));
}

TEST_F(TCommPty, SendDataEmptyOnceAfterOpenAndOncePerRun) {
    int empties = 0;
    comm.OnSendDataEmpty = [&](TComm*) { ++empties; };
    comm.OpenPort();
    ASSERT_TRUE(WaitUntil([&] { return empties == 1; }));
    test::SpinFor(50);
    EXPECT_EQ(empties, 1);

    // The master reads nothing yet, so the first block stalls the writer and
    // the rest queue behind it: one run, one notice.
    const std::vector<uint8_t> big(60000, 'A');
    ASSERT_TRUE(comm.WriteBytes(big.data(), uint16_t(big.size())));
    for (char c : std::string("BCDE"))
        ASSERT_TRUE(comm.WriteBytes(&c, 1));
    std::vector<uint8_t> out;
    ASSERT_TRUE(WaitUntil([&] {
        pty.Drain(out);
        return out.size() == big.size() + 4 && empties == 2;
    }));
    test::SpinFor(50);
    EXPECT_EQ(empties, 2);
    EXPECT_EQ(std::string(out.end() - 4, out.end()), "BCDE");

    // A later block is a new run.
    ASSERT_TRUE(comm.WriteBytes("F", 1));
    ASSERT_TRUE(WaitUntil([&] { return empties == 3; }));
    comm.ClosePort();
}

TEST_F(TCommPty, CloseWithQueuedWritesReturnsAndSendsNoneOfThem) {
    comm.OpenPort();
    // Two fillers are more than the pty can hold while the test reads
    // nothing, so the writer stalls inside them with B and C queued behind.
    const std::vector<uint8_t> f(65535, 'F'), g(65535, 'G'), b(1000, 'B'), c(1000, 'C');
    for (const auto* block : {&f, &g, &b, &c})
        ASSERT_TRUE(comm.WriteBytes(block->data(), uint16_t(block->size())));
    ASSERT_TRUE(WaitUntil([&] {
        pollfd p{pty.master(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }));
    test::SpinFor(50); // let the writer run into the full pty
    comm.ClosePort();
    EXPECT_FALSE(comm.IsOpen());
    std::vector<uint8_t> out;
    pty.Drain(out);
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.size(), f.size() + g.size());
    for (uint8_t x : out)
        ASSERT_TRUE(x == 'F' || x == 'G') << int(x);
}

TEST_F(TCommPty, VanishingDeviceAsksForHangupOnce) {
    int hangups = 0;
    QString reason;
    comm.OnRequestHangup = [&](TComm* c) {
        ++hangups;
        reason = c->HangupReason();
    };
    comm.OpenPort();
    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return hangups >= 1; }));
    EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(EIO)));
    comm.WriteBytes("after", 5); // the writer finds it gone too
    test::SpinFor(150);
    EXPECT_EQ(hangups, 1);
    EXPECT_TRUE(comm.IsOpen()); // the component closes nothing itself
    comm.ClosePort();
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(TCommPty, ThousandOpenCloseCyclesWithTrafficLeaveNothingBehind) {
    size_t received = 0;
    comm.OnReceiveData = [&](TComm*, const void*, uint16_t n) { received += n; };
    comm.OpenPort(); // warm-up: Qt's own lazily made resources
    comm.ClosePort();
    test::SpinFor(10);
    const int fds = test::OpenFdCount();
    const int threads = test::ThreadCount();

    std::vector<uint8_t> sink;
    for (int i = 0; i < 1000; ++i) {
        comm.OpenPort();
        pty.Send("0123456789abcdef");
        ASSERT_TRUE(comm.WriteBytes("fedcba9876543210", 16));
        if (i % 50 == 0) {
            ASSERT_TRUE(WaitUntil([&] { return received >= 16; }));
        }
        QCoreApplication::processEvents();
        comm.ClosePort();
        pty.Drain(sink);
    }
    test::SpinFor(20);
    EXPECT_EQ(test::OpenFdCount(), fds);
    EXPECT_EQ(test::SettledThreadCount(threads), threads);
    EXPECT_GT(received, 0u);
    EXPECT_EQ(Queue().pendingBlocks, 0u);
}

} // namespace
} // namespace tarvessa
