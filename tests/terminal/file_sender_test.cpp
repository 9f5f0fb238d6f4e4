// A file sent through the real component to a pseudo-terminal whose other
// side reads slowly: the line paces the file, one chunk at a time.
#include "serial/TComm.h"
#include "terminal/send/FileSender.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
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
    FileSender::Write write() {
        return [this](const char* data, uint16_t n) {
            outstanding += n;
            maxOutstanding = std::max(maxOutstanding, outstanding);
            return comm.WriteBytes(data, n);
        };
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
    ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 30000));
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
    ASSERT_TRUE(sender.Start(
        file.path(), 300,
        [&](const char*, uint16_t n) {
            writes.push_back(n);
            return !refuse;
        },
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
    ASSERT_TRUE(sender.Start(file.path(), 300, write, &why));
    QCoreApplication::processEvents();
    sender.LineEmpty();
    sender.LineEmpty(); // both chunks gone: the end of the file is found
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().first().value<FileSender::End>(), FileSender::End::Done);
    EXPECT_EQ(writes, 2);

    ASSERT_TRUE(sender.Start(empty.path(), 300, write, &why));
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().first().value<FileSender::End>(), FileSender::End::Done);
    EXPECT_EQ(writes, 2);

    ASSERT_TRUE(sender.Start(file.path(), 300, write, &why));
    QCoreApplication::processEvents();
    sender.Stop();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().first().value<FileSender::End>(), FileSender::End::Stopped);
    EXPECT_EQ(sender.Sent(), 0); // the chunk in flight is not counted
    sender.LineEmpty();
    EXPECT_EQ(writes, 3);
}

TEST(FileSender, RefusesWhatCannotBeRead) {
    FileSender sender;
    QString why;
    const auto write = [](const char*, uint16_t) { return true; };
    EXPECT_FALSE(sender.Start(QStringLiteral("/nonexistent/file"), 64, write, &why));
    EXPECT_FALSE(why.isEmpty());
    // A device or a pipe would block the window's thread.
    EXPECT_FALSE(sender.Start(QStringLiteral("/dev/zero"), 64, write, &why));
    EXPECT_EQ(why, "not a regular file");
    EXPECT_FALSE(sender.Running());
}
