#include "terminal/capture/CaptureWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvessa {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReportEvery = std::chrono::milliseconds(100);
constexpr qsizetype kLogChunk = qsizetype(1) << 20;

QString SystemReason(int error) {
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

// Writes all of it; 0, ECANCELED when aborted while a pipe was full, or the
// error. `written` counts what reached the file, also before an error.
int WriteAll(int fd, int abortEvent, const char* data, size_t size, uint64_t& written) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            written += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A pipe or terminal that takes nothing now (the file was opened
            // non-blocking so that opening it never waits).
            pollfd fds[2] = {{fd, POLLOUT, 0}, {abortEvent, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return errno;
            if (fds[1].revents != 0)
                return ECANCELED;
            continue;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

// To the disk; a file that cannot be synced (a device, a read-only mount of
// /dev/null's kind) has nothing to sync.
int Sync(int fd) {
    if (::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS)
        return 0;
    return errno;
}

// A file removed while it is written (its folder deleted) takes every byte
// and keeps none: that is an error too.
bool Removed(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}

} // namespace

std::unique_ptr<CaptureWriter> CaptureWriter::Open(const QString& path, CaptureFormat format,
                                                   QString& reason, size_t backlogLimit) {
    // Non-blocking: a pipe that nobody reads fails at once (ENXIO) instead of
    // holding the window. O_APPEND: what the file holds is kept.
    UniqueFd file(::open(QFile::encodeName(path).constData(),
                         O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file) {
        reason = SystemReason(errno);
        return nullptr;
    }
    UniqueFd abortEvent(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!abortEvent) {
        reason = SystemReason(errno);
        return nullptr;
    }
    return std::make_unique<CaptureWriter>(path, format, std::move(file), std::move(abortEvent),
                                           backlogLimit);
}

CaptureWriter::CaptureWriter(QString path, CaptureFormat format, UniqueFd file, UniqueFd abortEvent,
                             size_t backlogLimit)
    : path_(std::move(path)), format_(format), backlogLimit_(backlogLimit), file_(std::move(file)),
      abortEvent_(std::move(abortEvent)) {
    handOverTimer_.setSingleShot(true);
    handOverTimer_.setInterval(kGatherMs);
    connect(&handOverTimer_, &QTimer::timeout, this, &CaptureWriter::handOver);
    thread_ = std::thread(&CaptureWriter::Run, file_.get(), abortEvent_.get(), format_,
                          std::ref(queue_), this);
}

CaptureWriter::~CaptureWriter() {
    // No events from here on: whoever listens may be going away as well.
    if (!failed_)
        handOver();
    stopThread(false);
}

void CaptureWriter::Append(const char* data, size_t n) {
    Append(data, n, QDateTime::currentMSecsSinceEpoch());
}

void CaptureWriter::Append(const char* data, size_t n, qint64 msecsSinceEpoch) {
    if (failed_ || n == 0)
        return;
    appended_ += n;
    if (appended_ - written_.bytes > backlogLimit_) {
        // Not stopped here: this runs inside the receive handler.
        const QString reason =
            QStringLiteral("writing does not keep up: %1 MiB waiting").arg(backlogLimit_ >> 20);
        requestStop(true);
        QMetaObject::invokeMethod(
            this, [this, reason] { fail(reason); }, Qt::QueuedConnection);
        failed_ = true;
        return;
    }
    if (gathering_.blocks.empty()) {
        gathering_.bytes.reserve(kGatherBytes + 4096);
        handOverTimer_.start();
    }
    gathering_.bytes.append(data, static_cast<qsizetype>(n));
    gathering_.blocks.push_back({static_cast<uint32_t>(n), msecsSinceEpoch});
    if (gathering_.bytes.size() >= kGatherBytes)
        handOver();
}

void CaptureWriter::Flush() {
    if (failed_)
        return;
    handOver();
    Batch sync;
    sync.sync = true;
    push(std::move(sync));
}

void CaptureWriter::handOver() {
    handOverTimer_.stop();
    if (gathering_.blocks.empty())
        return;
    push(std::exchange(gathering_, Batch{}));
}

void CaptureWriter::push(Batch batch) {
    {
        std::lock_guard lock(queue_.mutex);
        queue_.batches.push_back(std::move(batch));
    }
    queue_.wake.notify_one();
}

void CaptureWriter::Finish() {
    if (!failed_)
        handOver();
    stopThread(false);
    // The thread's last report (and a failure of its last write) now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CaptureWriter::Abort() {
    handOverTimer_.stop();
    gathering_ = {};
    stopThread(true);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CaptureWriter::requestStop(bool abort) {
    {
        std::lock_guard lock(queue_.mutex);
        (abort ? queue_.abort : queue_.finish) = true;
    }
    queue_.wake.notify_one();
    if (abort) {
        const uint64_t one = 1;
        (void)!::write(abortEvent_.get(), &one, sizeof one);
    }
}

void CaptureWriter::stopThread(bool abort) {
    if (!thread_.joinable())
        return;
    requestStop(abort);
    thread_.join();
}

void CaptureWriter::fail(const QString& reason) {
    failed_ = true;
    if (!failureReason_.isEmpty())
        return;
    failureReason_ = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    emit Failed(failureReason_);
}

void CaptureWriter::Run(int fd, int abortEvent, CaptureFormat format, Queue& queue,
                        CaptureWriter* owner) {
    Progress progress;
    bool reported = true;
    Clock::time_point lastReport = Clock::now();
    auto report = [&] {
        QMetaObject::invokeMethod(
            owner,
            [owner, progress] {
                owner->written_ = progress;
                emit owner->Progressed();
            },
            Qt::QueuedConnection);
        reported = true;
        lastReport = Clock::now();
    };
    auto failWith = [&](int error) {
        report();
        const QString reason = SystemReason(error);
        QMetaObject::invokeMethod(
            owner, [owner, reason] { owner->fail(reason); }, Qt::QueuedConnection);
    };

    std::deque<Batch> batches;
    QByteArray lines;
    // Writes out the log lines made so far.
    auto writeLines = [&]() -> int {
        const int error =
            WriteAll(fd, abortEvent, lines.constData(), size_t(lines.size()), progress.fileBytes);
        lines.clear();
        return error;
    };
    // Writes one batch; its blocks count once they are in the file.
    auto write = [&](const Batch& batch) -> int {
        if (batch.sync)
            return Sync(fd);
        int error = 0;
        if (format == CaptureFormat::Raw) {
            error = WriteAll(fd, abortEvent, batch.bytes.constData(), size_t(batch.bytes.size()),
                             progress.fileBytes);
        } else {
            const char* data = batch.bytes.constData();
            for (const Batch::Block& block : batch.blocks) {
                lines.append(
                    ReceiveLogLine(QDateTime::fromMSecsSinceEpoch(block.msecs), data, block.size)
                        .toUtf8());
                lines.append('\n');
                data += block.size;
                if (lines.size() >= kLogChunk && (error = writeLines()) != 0)
                    return error;
            }
            error = writeLines();
        }
        if (error == 0) {
            progress.blocks += batch.blocks.size();
            progress.bytes += uint64_t(batch.bytes.size());
        }
        return error;
    };

    for (;;) {
        {
            std::unique_lock lock(queue.mutex);
            while (queue.batches.empty() && !queue.finish && !queue.abort) {
                if (reported) {
                    queue.wake.wait(lock);
                } else if (queue.wake.wait_until(lock, lastReport + kReportEvery) ==
                               std::cv_status::timeout &&
                           queue.batches.empty()) {
                    report(); // the blocks have stopped: say where things stand
                }
            }
            if (queue.abort)
                return;
            if (queue.batches.empty())
                break; // finish, with everything written
            batches.swap(queue.batches);
        }
        int error = 0;
        for (const Batch& batch : batches)
            if ((error = write(batch)) != 0)
                break;
        batches.clear();
        if (error == 0 && Removed(fd))
            error = ENOENT;
        if (error == ECANCELED)
            return;
        if (error != 0)
            return failWith(error);
        reported = false;
        if (Clock::now() - lastReport >= kReportEvery)
            report();
    }
    if (const int error = Sync(fd))
        return failWith(error);
    report();
}

} // namespace tarvessa
