#pragma once

// A named pipe with no writer, and a watchdog for code that must not wait
// for one: if the code under test is still busy when the time is up, the
// watchdog opens the pipe for writing, which frees an open() blocked on it,
// so the test fails instead of hanging.

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarvessa::test {

class Fifo {
public:
    Fifo() : path_(dir_.filePath(QStringLiteral("pipe"))) {
        ok_ = ::mkfifo(path_.toLocal8Bit().constData(), 0600) == 0;
    }
    bool ok() const { return ok_; }
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
    bool ok_ = false;
};

class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString& path,
                          std::chrono::seconds patience = std::chrono::seconds(20))
        : path_(path.toLocal8Bit()) {
        thread_ = std::thread([this, patience] { run(patience); });
    }
    ~FifoWatchdog() { Done(); }
    // The code under test has returned; true when the watchdog had to free it.
    bool Done() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return fired_;
    }

private:
    void run(std::chrono::seconds patience) {
        std::unique_lock lock(mutex_);
        if (woken_.wait_for(lock, patience, [this] { return done_; }))
            return;
        fired_ = true;
        // Fails with ENXIO until a reader waits in open(); keep trying.
        while (!done_) {
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            woken_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
        }
    }

    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    bool fired_ = false; // the watchdog thread's until joined
    std::thread thread_;
};

} // namespace tarvessa::test
