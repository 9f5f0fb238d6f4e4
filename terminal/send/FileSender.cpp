#include "terminal/send/FileSender.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvessa {

namespace {

QString ErrnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Why a file of this type is refused; empty for a regular file.
QString NotRegular(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    const char* kind = S_ISFIFO(mode)   ? "a named pipe"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISDIR(mode)  ? "a folder"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "something else";
    return QStringLiteral("%1, not a regular file").arg(QLatin1String(kind));
}

} // namespace

bool FileSender::Start(const QString& path, int chunkSize, Line line, QString* why) {
    if (Running()) {
        *why = QStringLiteral("a file is being sent");
        return false;
    }
    const QByteArray local = path.toLocal8Bit();
    // The path is looked at before it is opened: opening a device has effects
    // of its own (a tty raises its modem lines), and opening a pipe without a
    // writer waits for one.
    struct stat st {};
    if (::stat(local.constData(), &st) != 0) {
        *why = ErrnoText(errno);
        return false;
    }
    if (*why = NotRegular(st.st_mode); !why->isEmpty())
        return false;
    // Not blocking either if it was swapped for a pipe in between; what was
    // opened is what is checked.
    UniqueFd fd(::open(local.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        *why = ErrnoText(errno);
        return false;
    }
    if (*why = NotRegular(st.st_mode); !why->isEmpty())
        return false;

    file_ = std::move(fd);
    path_ = path;
    chunkSize_ = std::clamp(chunkSize, 1, 65535);
    line_ = std::move(line);
    taken_ = 0;
    sent_ = 0;
    measured_ = false;
    onWay_.clear();
    outBeforeOnWay_ = 0;
    inFlight_ = 0;
    handedOver_ = 0;
    total_ = int64_t(st.st_size);
    error_.clear();
    state_ = State::Starting;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (state_ == State::Starting)
                SendNext();
        },
        Qt::QueuedConnection);
    return true;
}

void FileSender::SendNext() {
    if (!chunk_)
        chunk_ = std::make_unique<char[]>(size_t(chunkSize_));
    ssize_t n;
    do
        n = ::read(file_.get(), chunk_.get(), size_t(chunkSize_));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error_ = ErrnoText(errno);
        return Finish(End::ReadFailed);
    }
    if (n == 0) {
        // All handed over: the end comes when it has left the port.
        drainedEnd_ = handedOver_ < total_ ? End::Shrunk : End::Done;
        file_.reset();
        chunk_.reset();
        state_ = State::Draining;
        return Refresh();
    }
    if (!line_.write(chunk_.get(), uint16_t(n)))
        return Finish(End::WriteRefused);
    inFlight_ = n;
    handedOver_ += n;
    if (line_.accepted && line_.waiting)
        onWay_.push_back({line_.accepted(), int64_t(n)});
    state_ = State::InFlight;
}

// What of the file has left the port: the line's accepted bytes less those
// still waiting are all that went, in order, so a chunk has gone as far as
// that count has passed its start.
void FileSender::Measure() {
    const std::optional<uint64_t> waiting =
        line_.waiting ? line_.waiting() : std::optional<uint64_t>();
    if (!waiting) {
        // Never known: what the component has taken is the best figure. Once
        // known, a line that stops telling (a device going away) keeps the
        // last figure rather than claim its queue went out.
        if (!measured_) {
            onWay_.clear();
            sent_ = std::max(sent_, taken_);
        }
        return;
    }
    measured_ = true;
    const uint64_t accepted = line_.accepted();
    const uint64_t out = accepted - std::min(*waiting, accepted);
    while (!onWay_.empty() && onWay_.front().end <= out) {
        outBeforeOnWay_ += onWay_.front().size;
        onWay_.pop_front();
    }
    int64_t partly = 0;
    if (!onWay_.empty()) {
        const Handed& first = onWay_.front();
        const uint64_t start = first.end - uint64_t(first.size);
        partly = out > start ? int64_t(out - start) : 0;
    }
    sent_ = std::max(sent_, outBeforeOnWay_ + partly);
}

void FileSender::Refresh() {
    if (!Running())
        return;
    Measure();
    if (state_ == State::Draining && (!measured_ || onWay_.empty())) {
        sent_ = handedOver_;
        Finish(drainedEnd_);
    }
}

void FileSender::LineEmpty() {
    if (state_ != State::InFlight)
        return;
    taken_ += inFlight_;
    inFlight_ = 0;
    Measure();
    SendNext();
}

void FileSender::Cancel() {
    if (Running())
        Finish(End::Cancelled);
}

void FileSender::Stop() {
    if (Running())
        Finish(End::Stopped);
}

void FileSender::Finish(End end) {
    if (end != End::Done && end != End::Shrunk)
        Measure(); // the last look, while the line is still there
    state_ = State::Idle;
    file_.reset();
    chunk_.reset();
    line_ = {};
    onWay_.clear();
    inFlight_ = 0;
    emit Finished(end);
}

} // namespace tarvessa
