// A file sent through the real component to a pseudo-terminal whose other
// side reads slowly: the line paces the file, one chunk at a time.
#include "serial/TComm.h"
#include "terminal/send/FileSender.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestMain.h"
#include "tests/terminal/send/FifoWatchdog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

QByteArray Pattern(qsizetype size, uint32_t seed) {
    std::mt19937 rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(rng());
    return bytes;
}

// A file with the given bytes, removed with the object.
struct TempFile {
    QTemporaryFile file;
    explicit TempFile(const QByteArray& bytes) {
        EXPECT_TRUE(file.open());
        EXPECT_EQ(file.write(bytes), bytes.size());
        file.close();
    }
    QString path() const { return file.fileName(); }
};

// Reads the master side of a pseudo-terminal at a low rate, in gulps every
// 10 ms, on a thread of its own.
class SlowPeer {
public:
    SlowPeer(int fd, int bytesPerSecond) : fd_(fd), gulp_(bytesPerSecond / 100) {
        thread_ = std::thread([this] { run(); });
    }
    ~SlowPeer() { Finish(); }
    int64_t Read() const { return read_.load(); }
    // Stops reading; what was read so far.
    QByteArray Finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return got_;
    }

private:
    void run() {
        std::vector<char> buf(static_cast<size_t>(gulp_));
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(fd_, buf.data(), buf.size());
                if (n > 0) {
                    got_.append(buf.data(), n);
                    read_ += n;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int fd_;
    int gulp_;
    QByteArray got_; // the peer thread's until Finish
    std::atomic<int64_t> read_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The component on a pseudo-terminal, feeding its queue-empty event to the
// sender, and counting what was handed over and not yet taken by the line.
struct FileToPty : ::testing::Test {
    Pty pty;
    TComm comm;
    FileSender sender;
    int64_t outstanding = 0; // handed over, no queue-empty event since
    int64_t maxOutstanding = 0;
    qsizetype maxHeld = 0;
    int empties = 0;

    FileToPty() {
        comm.SetCommName(pty.path());
        comm.OpenPort();
        comm.OnSendDataEmpty = [this](TComm*) {
            ++empties;
            outstanding = 0;
            sender.LineEmpty();
            maxHeld = std::max(maxHeld, sender.HeldBytes());
        };
        // The event that follows every opening, before a file is chosen.
        EXPECT_TRUE(WaitUntil([this] { return empties > 0; }));
    }
    FileSender::Line write() {
        return {[this](const char* data, uint16_t n) {
                    outstanding += n;
                    maxOutstanding = std::max(maxOutstanding, outstanding);
                    return comm.WriteBytes(data, n);
                },
                [this] { return comm.Accepted(); }, [this] { return comm.OutputWaiting(); }};
    }
};

constexpr int Chunk = 512;
constexpr int PeerRate = 96 * 1024; // bytes a second
// Much more than the pseudo-terminal's own buffers hold (about 20 KiB), so
// only pacing keeps the component's queue short.
constexpr qsizetype FileSize = 192 * 1024;

} // namespace

TEST_F(FileToPty, TheWholeFileArrivesOneChunkAtATime) {
    const QByteArray content = Pattern(FileSize, 1);
    TempFile file(content);
    SlowPeer peer(pty.master(), PeerRate);
    QSignalSpy finished(&sender, &FileSender::Finished);
    QString why;
    ASSERT_TRUE(sender.Start(file.path(), Chunk, write(), &why)) << why.toStdString();
    EXPECT_EQ(sender.Total(), FileSize);
    // The owner looks now and then; the end comes once all has left the port.
    ASSERT_TRUE(WaitUntil(
        [&] {
            sender.Refresh();
            return !finished.isEmpty();
        },
        30000));
    EXPECT_EQ(finished.first().first().value<FileSender::End>(), FileSender::End::Done);
    EXPECT_EQ(sender.Sent(), FileSize);
    WaitUntil([&] { return peer.Read() >= FileSize; }, 30000);
    const QByteArray got = peer.Finish();
    ASSERT_EQ(got.size(), content.size());
    EXPECT_TRUE(got == content);
    // Memory stays flat: one chunk read from the file, one in the queue.
    EXPECT_LE(maxOutstanding, Chunk);
    EXPECT_LE(maxHeld, Chunk);
    EXPECT_EQ(sender.HeldBytes(), 0); // given back at the end
}

TEST_F(FileToPty, CancelStopsAfterTheChunkInFlight) {
    const QByteArray content = Pattern(FileSize, 2);
    TempFile file(content);
    SlowPeer peer(pty.master(), PeerRate);
    QSignalSpy finished(&sender, &FileSender::Finished);
    QString why;
    ASSERT_TRUE(sender.Start(file.path(), Chunk, write(), &why));
    ASSERT_TRUE(WaitUntil([&] { return sender.Sent() >= FileSize / 3; }, 30000));
    sender.Cancel();
    EXPECT_FALSE(sender.Running());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().value<FileSender::End>(), FileSender::End::Cancelled);
    const int64_t sent = sender.HandedOver();
    EXPECT_LT(sent, FileSize);
    EXPECT_LE(sent - sender.Sent(), Chunk);
    EXPECT_EQ(sent % Chunk, 0);
    // The chunk in flight arrives, and then nothing more.
    WaitUntil([&] { return peer.Read() >= sent; }, 30000);
    SpinFor(300);
    const QByteArray got = peer.Finish();
    EXPECT_EQ(got.size(), sent);
    EXPECT_TRUE(got == content.left(sent));
}

// The order of things, with a write of the test's own and no line.
TEST(FileSender, WaitsForEachQueueEmptyAndStopsOnARefusal) {
    const QByteArray content = Pattern(1000, 3);
    TempFile file(content);
    FileSender sender;
    QSignalSpy finished(&sender, &FileSender::Finished);
    std::vector<int> writes;
    bool refuse = false;
    QString why;
    ASSERT_TRUE(sender.Start(file.path(), 300, {[&](const char*, uint16_t n) {
                                 writes.push_back(n);
                                 return !refuse;
                             }},
                             &why));
    // A queue-empty event that was waiting before the start is not this file's.
    sender.LineEmpty();
    EXPECT_TRUE(writes.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, std::vector<int>{300});
    QCoreApplication::processEvents();
    EXPECT_EQ(writes.size(), 1u); // nothing more until the line has taken it
    sender.LineEmpty();
    EXPECT_EQ(writes, (std::vector<int>{300, 300}));
    EXPECT_EQ(sender.Sent(), 300);
    refuse = true;
    sender.LineEmpty();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().value<FileSender::End>(), FileSender::End::WriteRefused);
    EXPECT_EQ(sender.Sent(), 600);
    EXPECT_FALSE(sender.Running());
    sender.LineEmpty(); // late events change nothing
    EXPECT_EQ(writes.size(), 3u);
}

TEST(FileSender, EndsAtTheLastChunkAndOnAStop) {
    TempFile file(Pattern(600, 4));
    TempFile empty{QByteArray()};
    FileSender sender;
    QSignalSpy finished(&sender, &FileSender::Finished);
    int writes = 0;
    const auto write = [&](const char*, uint16_t) { return ++writes, true; };
    QString why;
    ASSERT_TRUE(sender.Start(file.path(), 300, {write}, &why));
    QCoreApplication::processEvents();
    sender.LineEmpty();
    sender.LineEmpty(); // both chunks gone: the end of the file is found
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().first().value<FileSender::End>(), FileSender::End::Done);
    EXPECT_EQ(writes, 2);

    ASSERT_TRUE(sender.Start(empty.path(), 300, {write}, &why));
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().first().value<FileSender::End>(), FileSender::End::Done);
    EXPECT_EQ(writes, 2);

    ASSERT_TRUE(sender.Start(file.path(), 300, {write}, &why));
    QCoreApplication::processEvents();
    sender.Stop();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().first().value<FileSender::End>(), FileSender::End::Stopped);
    EXPECT_EQ(sender.Sent(), 0); // the chunk in flight is not counted
    sender.LineEmpty();
    EXPECT_EQ(writes, 3);
}

TEST(FileSender, RefusesWhatCannotBeReadWithoutWaiting) {
    Fifo fifo;
    ASSERT_TRUE(fifo.ok());
    QTemporaryDir folder;
    const struct {
        QString path;
        const char* why; // "" any reason
    } cases[] = {
        {QStringLiteral("/nonexistent/file"), "No such file or directory"},
        {QStringLiteral("/dev/zero"), "a character device, not a regular file"},
        {folder.path(), "a folder, not a regular file"},
        // No writer: opening it to read would wait for one.
        {fifo.path(), "a named pipe, not a regular file"},
    };
    FileSender sender;
    QSignalSpy finished(&sender, &FileSender::Finished);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString why;
        FifoWatchdog watchdog(fifo.path());
        EXPECT_FALSE(sender.Start(c.path, 64, {[](const char*, uint16_t) { return true; }}, &why));
        EXPECT_FALSE(watchdog.Done()) << "Start waited for a writer";
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(sender.Running());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished.isEmpty());
}

// The line of the test's own: what it has accepted and what of that waits.
struct FakeLine {
    uint64_t accepted = 0;
    std::optional<uint64_t> waiting = 0;
    std::vector<int> writes;
    FileSender::Line line() {
        return {[this](const char*, uint16_t n) {
                    writes.push_back(n);
                    accepted += n;
                    *waiting += n;
                    return true;
                },
                [this] { return accepted; }, [this] { return waiting; }};
    }
    void other(uint64_t n) { // a send of someone else's between the file's chunks
        accepted += n;
        *waiting += n;
    }
};

// The figure is what has left the port, not what the component has taken:
// the system's output queue holds seconds of a slow line.
TEST(FileSender, CountsWhatHasLeftThePort) {
    TempFile file(Pattern(1000, 5));
    FileSender sender;
    QSignalSpy finished(&sender, &FileSender::Finished);
    FakeLine port;
    QString why;
    ASSERT_TRUE(sender.Start(file.path(), 300, port.line(), &why));
    QCoreApplication::processEvents();
    ASSERT_EQ(port.writes, std::vector<int>{300});

    const auto look = [&](std::optional<uint64_t> waiting) {
        port.waiting = waiting;
        sender.Refresh();
        return sender.Sent();
    };
    EXPECT_EQ(look(300), 0);
    EXPECT_EQ(look(100), 200);
    // The component has handed the chunk on; 100 of it are still queued.
    sender.LineEmpty();
    EXPECT_EQ(sender.Sent(), 200);
    ASSERT_EQ(port.writes, (std::vector<int>{300, 300}));
    port.other(50);                     // [0,300) file, [300,600) file, [600,650) other
    EXPECT_EQ(look(440), 210);          // 210 of the line's 650 have gone
    EXPECT_EQ(look(60), 590);           //
    EXPECT_EQ(look(40), 600);           // the other send's bytes are not the file's
    EXPECT_EQ(look(std::nullopt), 600); // the system cannot tell: the last figure stays
    EXPECT_EQ(look(200), 600);          // never backwards
    EXPECT_EQ(sender.HandedOver(), 600);

    sender.LineEmpty();
    sender.LineEmpty();
    sender.LineEmpty(); // the end of the file is found, 100 bytes still to go
    EXPECT_EQ(port.writes, (std::vector<int>{300, 300, 300, 100}));
    EXPECT_TRUE(sender.Running());
    EXPECT_EQ(look(30), 970);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(look(0), 1000);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().value<FileSender::End>(), FileSender::End::Done);
    EXPECT_FALSE(sender.Running());
}

// A file cut short while it is sent ends saying so, once what was read has
// left the port.
TEST(FileSender, AFileThatShrinksEndsSayingSo) {
    const struct {
        qint64 cutTo;
        int64_t sent;
    } cases[] = {{0, 300}, {300, 300}, {450, 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutTo);
        TempFile file(Pattern(1000, 6));
        FileSender sender;
        QSignalSpy finished(&sender, &FileSender::Finished);
        FakeLine port;
        QString why;
        ASSERT_TRUE(sender.Start(file.path(), 300, port.line(), &why));
        QCoreApplication::processEvents();
        ASSERT_TRUE(QFile::resize(file.path(), c.cutTo));
        port.waiting = 0;
        while (sender.Running() && port.writes.size() < 10) {
            sender.LineEmpty();
            port.waiting = 0;
            sender.Refresh();
        }
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.first().first().value<FileSender::End>(), FileSender::End::Shrunk);
        EXPECT_EQ(sender.Sent(), c.sent);
        EXPECT_EQ(sender.Total(), 1000);
    }
}

// A slow line behind a device whose own queue is large: the figures follow
// what the far end has taken, whatever the device has accepted.
TEST(FileToSlowLine, FiguresFollowWhatTheLineTook) {
    auto state = std::make_shared<FakeDeviceState>();
    TComm comm;
    comm.SetDeviceOpener([state](const QString&) -> std::unique_ptr<SerialDevice> {
        return std::make_unique<FakeDevice>(state);
    });
    comm.OpenPort();
    FileSender sender;
    int empties = 0;
    comm.OnSendDataEmpty = [&](TComm*) {
        ++empties;
        sender.LineEmpty();
    };
    ASSERT_TRUE(WaitUntil([&] { return empties > 0; }));
    constexpr qsizetype Size = 24 * 1024; // far less than the socket takes at once
    constexpr int Chunk = 64;
    const QByteArray content = Pattern(Size, 7);
    TempFile file(content);
    constexpr int Rate = 9600;
    constexpr int64_t Gulp = Rate / 100;
    SlowPeer peer(state->peer.get(), Rate);
    QSignalSpy finished(&sender, &FileSender::Finished);
    QString why;
    ASSERT_TRUE(
        sender.Start(file.path(), Chunk,
                     {[&](const char* data, uint16_t n) { return comm.WriteBytes(data, n); },
                      [&] { return comm.Accepted(); }, [&] { return comm.OutputWaiting(); }},
                     &why));
    int looks = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const int64_t before = peer.Read();
            sender.Refresh();
            const int64_t sent = sender.Sent();
            const int64_t after = peer.Read();
            // A chunk the writer is moving may be counted as waiting for a
            // moment, so the figure may lag by one; the peer counts a gulp
            // only after reading it.
            EXPECT_LE(sent, after + Gulp);
            EXPECT_GE(sent, before - Chunk);
            ++looks;
            return !finished.isEmpty();
        },
        30000));
    EXPECT_GT(looks, 10);
    EXPECT_EQ(finished.first().first().value<FileSender::End>(), FileSender::End::Done);
    EXPECT_EQ(sender.Sent(), Size);
    EXPECT_TRUE(peer.Finish() == content);
}
