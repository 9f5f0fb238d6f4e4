#include "terminal/send/FileSender.h"

#include <algorithm>

namespace tarvessa {

bool FileSender::Start(const QString& path, int chunkSize, Write write, QString* why) {
    if (Running()) {
        *why = QStringLiteral("a file is being sent");
        return false;
    }
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        *why = file_.errorString();
        return false;
    }
    // A pipe or a device would block the window's thread on every read.
    if (file_.isSequential()) {
        file_.close();
        *why = QStringLiteral("not a regular file");
        return false;
    }
    chunkSize_ = std::clamp(chunkSize, 1, 65535);
    write_ = std::move(write);
    sent_ = 0;
    inFlight_ = 0;
    handedOver_ = 0;
    total_ = file_.size();
    error_.clear();
    state_ = State::Starting;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (state_ == State::Starting)
                sendNext();
        },
        Qt::QueuedConnection);
    return true;
}

void FileSender::sendNext() {
    if (!chunk_)
        chunk_ = std::make_unique<char[]>(size_t(chunkSize_));
    const qint64 n = file_.read(chunk_.get(), chunkSize_);
    if (n < 0) {
        error_ = file_.errorString();
        return finish(End::ReadFailed);
    }
    if (n == 0)
        return finish(End::Done);
    if (!write_(chunk_.get(), uint16_t(n)))
        return finish(End::WriteRefused);
    inFlight_ = n;
    handedOver_ += n;
    state_ = State::InFlight;
}

void FileSender::LineEmpty() {
    if (state_ != State::InFlight)
        return;
    sent_ += inFlight_;
    inFlight_ = 0;
    emit Progress(sent_, total_);
    sendNext();
}

void FileSender::Cancel() {
    if (Running())
        finish(End::Cancelled);
}

void FileSender::Stop() {
    if (Running())
        finish(End::Stopped);
}

void FileSender::finish(End end) {
    state_ = State::Idle;
    file_.close();
    chunk_.reset();
    write_ = nullptr;
    inFlight_ = 0;
    emit Finished(end);
}

} // namespace tarvessa
