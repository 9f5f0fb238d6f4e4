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

// The writer thread: takes what is queued, writes it in order and tells the
// window how far it got, at most every kReportEvery.
class CaptureWriter::Writer {
public:
    Writer(int fd, int abortEvent, CaptureFormat format, Queue& queue, CaptureWriter* owner)
        : fd_(fd), abortEvent_(abortEvent), format_(format), queue_(queue), owner_(owner) {}

    void Run();

private:
    enum class Next { Write, Finish, Abort };
    // Waits for batches (reporting once the blocks stop) and takes them all.
    Next WaitForWork(std::deque<Batch>& batches);
    // 0 or the error; a batch's blocks count once they are in the file.
    int WriteBatch(const Batch& batch);
    int WriteLog(const Batch& batch);
    int WriteLines(); // the log lines made so far
    void Report();
    void FailWith(int error);

    const int fd_;
    const int abortEvent_;
    const CaptureFormat format_;
    Queue& queue_;
    CaptureWriter* const owner_;
    Progress progress_;
    bool reported_ = true;
    Clock::time_point lastReport_ = Clock::now();
    QByteArray lines_;
};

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
    connect(&handOverTimer_, &QTimer::timeout, this, &CaptureWriter::HandOver);
    thread_ = std::thread([this, fd = file_.get(), abort = abortEvent_.get(), format = format_] {
        Writer(fd, abort, format, queue_, this).Run();
    });
}

CaptureWriter::~CaptureWriter() {
    // No events from here on: whoever listens may be going away as well.
    if (!failed_)
        HandOver();
    StopThread(false);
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
        RequestStop(true);
        QMetaObject::invokeMethod(
            this, [this, reason] { Fail(reason); }, Qt::QueuedConnection);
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
        HandOver();
}

void CaptureWriter::Flush() {
    if (failed_)
        return;
    HandOver();
    Batch sync;
    sync.sync = true;
    Push(std::move(sync));
}

void CaptureWriter::HandOver() {
    handOverTimer_.stop();
    if (gathering_.blocks.empty())
        return;
    Push(std::exchange(gathering_, Batch{}));
}

void CaptureWriter::Push(Batch batch) {
    {
        std::lock_guard lock(queue_.mutex);
        queue_.batches.push_back(std::move(batch));
    }
    queue_.wake.notify_one();
}

void CaptureWriter::Finish() {
    if (!failed_)
        HandOver();
    StopThread(false);
    // The thread's last report (and a failure of its last write) now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CaptureWriter::Abort() {
    handOverTimer_.stop();
    gathering_ = {};
    StopThread(true);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CaptureWriter::RequestStop(bool abort) {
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

void CaptureWriter::StopThread(bool abort) {
    if (!thread_.joinable())
        return;
    RequestStop(abort);
    thread_.join();
}

void CaptureWriter::Fail(const QString& reason) {
    failed_ = true;
    if (!failureReason_.isEmpty())
        return;
    failureReason_ = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    emit Failed(failureReason_);
}

void CaptureWriter::Writer::Run() {
    std::deque<Batch> batches;
    for (;;) {
        switch (WaitForWork(batches)) {
        case Next::Abort:
            return;
        case Next::Finish: // everything is written
            if (const int error = Sync(fd_))
                return FailWith(error);
            return Report();
        case Next::Write:
            break;
        }
        int error = 0;
        for (const Batch& batch : batches)
            if ((error = WriteBatch(batch)) != 0)
                break;
        batches.clear();
        if (error == 0 && Removed(fd_))
            error = ENOENT;
        if (error == ECANCELED)
            return;
        if (error != 0)
            return FailWith(error);
        reported_ = false;
        if (Clock::now() - lastReport_ >= kReportEvery)
            Report();
    }
}

CaptureWriter::Writer::Next CaptureWriter::Writer::WaitForWork(std::deque<Batch>& batches) {
    std::unique_lock lock(queue_.mutex);
    while (queue_.batches.empty() && !queue_.finish && !queue_.abort) {
        if (reported_) {
            queue_.wake.wait(lock);
        } else if (queue_.wake.wait_until(lock, lastReport_ + kReportEvery) ==
                       std::cv_status::timeout &&
                   queue_.batches.empty()) {
            Report(); // the blocks have stopped: say where things stand
        }
    }
    if (queue_.abort)
        return Next::Abort;
    if (queue_.batches.empty())
        return Next::Finish;
    batches.swap(queue_.batches);
    return Next::Write;
}

int CaptureWriter::Writer::WriteBatch(const Batch& batch) {
    if (batch.sync)
        return Sync(fd_);
    const int error = format_ == CaptureFormat::Raw
                          ? WriteAll(fd_, abortEvent_, batch.bytes.constData(),
                                     size_t(batch.bytes.size()), progress_.fileBytes)
                          : WriteLog(batch);
    if (error == 0) {
        progress_.blocks += batch.blocks.size();
        progress_.bytes += uint64_t(batch.bytes.size());
    }
    return error;
}

int CaptureWriter::Writer::WriteLog(const Batch& batch) {
    const char* data = batch.bytes.constData();
    for (const Batch::Block& block : batch.blocks) {
        lines_.append(
            ReceiveLogLine(QDateTime::fromMSecsSinceEpoch(block.msecs), data, block.size).toUtf8());
        lines_.append('\n');
        data += block.size;
        if (lines_.size() >= kLogChunk)
            if (const int error = WriteLines())
                return error;
    }
    return WriteLines();
}

int CaptureWriter::Writer::WriteLines() {
    const int error =
        WriteAll(fd_, abortEvent_, lines_.constData(), size_t(lines_.size()), progress_.fileBytes);
    lines_.clear();
    return error;
}

void CaptureWriter::Writer::Report() {
    QMetaObject::invokeMethod(
        owner_,
        [owner = owner_, progress = progress_] {
            owner->written_ = progress;
            emit owner->Progressed();
        },
        Qt::QueuedConnection);
    reported_ = true;
    lastReport_ = Clock::now();
}

void CaptureWriter::Writer::FailWith(int error) {
    Report();
    const QString reason = SystemReason(error);
    QMetaObject::invokeMethod(
        owner_, [owner = owner_, reason] { owner->Fail(reason); }, Qt::QueuedConnection);
}

} // namespace tarvessa
