// Capture of received blocks: the file formats as pure functions, and the
// background writer against real files, a full disk, a folder that goes
// away and a pipe that nobody reads.
#include "terminal/capture/CaptureFormat.h"
#include "terminal/capture/CaptureWriter.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/Bytes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

std::unique_ptr<CaptureWriter> OpenOrFail(const QString& path, CaptureFormat format,
                                          size_t limit = CaptureWriter::kDefaultBacklogLimit) {
    QString reason;
    auto writer = CaptureWriter::Open(path, format, reason, limit);
    EXPECT_TRUE(writer) << reason.toStdString();
    return writer;
}

// A moment of the local day: the log writes local time.
const QDateTime Moment(QDate(2024, 3, 5), QTime(14, 7, 9, 42));

} // namespace

TEST(CaptureFormat, ByExtensionThenByTheChosenFilterThenRaw) {
    using F = CaptureFormat;
    const struct {
        const char* path;
        std::optional<F> chosen;
        F format;
    } cases[] = {
        {"/tmp/a.log", {}, F::Log},      {"/tmp/a.LOG", F::Raw, F::Log},
        {"/tmp/a.bin", F::Log, F::Raw},  {"a.Bin", {}, F::Raw},
        {"/tmp/a.txt", F::Log, F::Log},  {"/tmp/a.txt", {}, F::Raw},
        {"/tmp/a", F::Log, F::Log},      {"/tmp/a", {}, F::Raw},
        {"/tmp/a.log.bin", {}, F::Raw},  {"/tmp/x.log/a", {}, F::Raw},
        {"/tmp/a.logs", F::Raw, F::Raw}, {"capture", F::Raw, F::Raw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CaptureFormatFor(QString::fromUtf8(c.path), c.chosen), c.format);
    }
}

// Each field exact: time to the millisecond, count, hexadecimal pairs, and
// the text as COM-10 shows it, which never holds a tab or a line end.
TEST(CaptureFormat, LogLineOfABlock) {
    const QString time = QStringLiteral("2024-03-05 14:07:09.042\t");
    const struct {
        const char* what;
        QByteArray block;
        QString rest; // after the time
    } cases[] = {
        {"text with CR LF", "A\r\n", QStringLiteral("3\t41 0D 0A\tA\u240D\u240A")},
        {"a tab byte", "a\tb", QStringLiteral("3\t61 09 62\ta\u2409b")},
        {"a 0 byte ends the text", Bytes({0x31, 0x00, 0x32}), QStringLiteral("3\t31 00 32\t1")},
        {"a 0 byte first", Bytes({0x00, 0x41}), QStringLiteral("2\t00 41\t")},
        {"GBK pair", Bytes({0xD6, 0xD0, 0x41}), QStringLiteral("3\tD6 D0 41\t中A")},
        {"no character", Bytes({0xFF}), QStringLiteral("1\tFF\t\uFFFD")},
        {"DEL and ESC", Bytes({0x7F, 0x1B}), QStringLiteral("2\t7F 1B\t\u2421\u241B")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReceiveLogLine(Moment, c.block.constData(), size_t(c.block.size())),
                  time + c.rest);
    }

    // Leading zeros in every part of the time; the largest block.
    const QDateTime early(QDate(2025, 1, 2), QTime(0, 0, 3, 7));
    QByteArray big(2048, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i % 251 + 1);
    const QString line = ReceiveLogLine(early, big.constData(), size_t(big.size()));
    const QStringList fields = line.split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], "2025-01-02 00:00:03.007");
    EXPECT_EQ(fields[1], "2048");
    EXPECT_EQ(fields[2].size(), 3 * 2048 - 1);
    EXPECT_TRUE(fields[2].startsWith("01 02 03 "));
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
}

TEST(CaptureFormat, ToolTipNamesTheFileAndWhatWasWritten) {
    EXPECT_EQ(CaptureToolTip("/home/u/x.bin", CaptureFormat::Raw, 1234567, 1234567),
              "正在捕获接收数据到文件：\n/home/u/x.bin\n原始字节，已写入 1,234,567 字节");
    EXPECT_EQ(
        CaptureToolTip("/home/u/x.log", CaptureFormat::Log, 5200, 1000),
        "正在捕获接收数据到文件：\n/home/u/x.log\n日志，已写入 5,200 字节（接收 1,000 字节）");
}

// The known blocks, in both formats, after what the file already held; a
// second capture into the same file appends again.
TEST(CaptureWriter, WritesBlocksInOrderAfterWhatTheFileHeld) {
    QTemporaryDir dir;
    const std::vector<QByteArray> blocks = {"AT\r\n", Bytes({0x00, 0xFF, 0x41}), "OK",
                                            QByteArray(2048, 'x')};
    const qint64 first = Moment.toMSecsSinceEpoch();
    for (CaptureFormat format : {CaptureFormat::Raw, CaptureFormat::Log}) {
        SCOPED_TRACE(format == CaptureFormat::Raw ? "raw" : "log");
        const QString path = dir.filePath(format == CaptureFormat::Raw ? "c.bin" : "c.log");
        WriteFile(path, "held before\n");
        QByteArray session;
        uint64_t bytes = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const QByteArray& b = blocks[i];
            session += format == CaptureFormat::Raw
                           ? b
                           : ReceiveLogLine(QDateTime::fromMSecsSinceEpoch(first + qint64(i)),
                                            b.constData(), size_t(b.size()))
                                     .toUtf8() +
                                 '\n';
            bytes += uint64_t(b.size());
        }
        for (int round = 0; round < 2; ++round) {
            auto writer = OpenOrFail(path, format);
            ASSERT_TRUE(writer);
            for (size_t i = 0; i < blocks.size(); ++i)
                writer->Append(blocks[i].constData(), size_t(blocks[i].size()), first + qint64(i));
            writer->Flush();
            writer->Finish();
            EXPECT_FALSE(writer->HasFailed());
            EXPECT_EQ(writer->Written().blocks, blocks.size());
            EXPECT_EQ(writer->Written().bytes, bytes);
            EXPECT_EQ(writer->Written().fileBytes, uint64_t(session.size()));
        }
        EXPECT_EQ(FileBytes(path), "held before\n" + session + session);
    }
}

// As fast as the window could hand them over, and the writer let go at once
// (as at the end of the program): every block is in the file, in order.
// Meanwhile the writer tells where it stands, a few times, not per block.
TEST(CaptureWriter, FloodIsWrittenWholeAndProgressComesAtAPace) {
    QTemporaryDir dir;
    const QString path = dir.filePath("flood.bin");
    std::mt19937 random(7);
    QByteArray expected;
    auto writer = OpenOrFail(path, CaptureFormat::Raw);
    ASSERT_TRUE(writer);
    QSignalSpy progress(writer.get(), &CaptureWriter::Progressed);
    constexpr int Blocks = 20000;
    for (int i = 0; i < Blocks; ++i) {
        QByteArray block(int(random() % 2048 + 1), Qt::Uninitialized);
        for (char& c : block)
            c = char(random());
        writer->Append(block.constData(), size_t(block.size()));
        expected += block;
        if (i % 500 == 0)
            QCoreApplication::processEvents();
    }
    // The writer reports when the blocks stop, without being asked.
    EXPECT_TRUE(WaitUntil([&] { return writer->Written().blocks == Blocks; }, 20000));
    EXPECT_EQ(writer->Written().bytes, uint64_t(expected.size()));
    EXPECT_GE(progress.count(), 1);
    EXPECT_LT(progress.count(), Blocks / 100);

    writer->Append("end", 3);
    expected += "end";
    writer.reset();
    EXPECT_TRUE(FileBytes(path) == expected)
        << FileBytes(path).size() << " of " << expected.size() << " bytes";
}

// A write that fails stops the writer for good, once, with the system's
// reason; later blocks are not queued, and finishing does not wait.
TEST(CaptureWriter, WriteErrorsStopTheCapture) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("gone");
    const struct {
        const char* what;
        QString path;
        std::function<void()> breakIt; // after the first block is written
        int error;
    } cases[] = {
        {"disk full", "/dev/full", [] {}, ENOSPC},
        {"folder removed", folder + "/c.bin",
         [&] {
             ASSERT_TRUE(QFile::remove(folder + "/c.bin"));
             ASSERT_TRUE(QDir().rmdir(folder));
         },
         ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        auto writer = OpenOrFail(c.path, CaptureFormat::Raw);
        ASSERT_TRUE(writer);
        QSignalSpy failed(writer.get(), &CaptureWriter::Failed);
        writer->Append("first", 5);
        if (c.error != ENOSPC) {
            ASSERT_TRUE(WaitUntil([&] { return writer->Written().blocks == 1; }));
        }
        c.breakIt();
        writer->Append("second", 6);
        ASSERT_TRUE(WaitUntil([&] { return failed.count() > 0; }));
        EXPECT_EQ(failed.at(0).at(0).toString(), Reason(c.error));
        EXPECT_TRUE(writer->HasFailed());
        EXPECT_EQ(writer->FailureReason(), Reason(c.error));
        writer->Append("third", 5); // dropped: nobody writes any more
        writer->Finish();
        SpinFor(50);
        EXPECT_EQ(failed.count(), 1);
    }
}

TEST(CaptureWriter, FilesThatCannotBeOpened) {
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("read-only.bin");
    WriteFile(readOnly, "kept");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const struct {
        QString path;
        int error;
    } cases[] = {
        {dir.filePath("missing/c.bin"), ENOENT},
        {dir.path(), EISDIR},
        {readOnly, EACCES}, // only for a user without root's override
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.error == EACCES && ::geteuid() == 0)
            continue; // the program's own test runs this as an ordinary user
        QString reason;
        EXPECT_EQ(CaptureWriter::Open(c.path, CaptureFormat::Raw, reason), nullptr);
        EXPECT_EQ(reason, Reason(c.error));
    }
    EXPECT_EQ(FileBytes(readOnly), "kept");
}

// A pipe whose reader takes nothing: the blocks waiting reach the limit and
// the capture stops instead of growing without end; letting the writer go
// does not wait for the pipe.
TEST(CaptureWriter, StalledTargetStopsAtTheBacklogLimit) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        QString reason;
        EXPECT_EQ(CaptureWriter::Open(fifo, CaptureFormat::Raw, reason), nullptr)
            << "a pipe without a reader must not hold the window";
        EXPECT_EQ(reason, Reason(ENXIO));
    }
    const UniqueFd reader(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader);
    auto writer = OpenOrFail(fifo, CaptureFormat::Raw, size_t(1) << 20);
    ASSERT_TRUE(writer);
    QSignalSpy failed(writer.get(), &CaptureWriter::Failed);
    const QByteArray block(2048, 'z');
    for (int i = 0; i < 1024 && failed.isEmpty(); ++i) {
        writer->Append(block.constData(), size_t(block.size()));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitUntil([&] { return failed.count() > 0; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), "writing does not keep up: 1 MiB waiting");
    writer.reset(); // returns although the pipe is still full
}
