#pragma once

#include "serial/UniqueFd.h"
#include "terminal/CaptureFormat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvessa {

// Keeps received blocks in a file. The window's thread only copies each block
// into a queue; a thread of its own writes them, in order, and never drops
// one. The file is appended to, never truncated. A write error stops the
// writing for good and is reported once through Failed().
//
// The queue is the only thing the two threads share. What the writer thread
// tells the window (progress, a failure) travels as events posted to this
// object, which lives on the window's thread.
class CaptureWriter : public QObject {
    Q_OBJECT
public:
    // What has reached the file, as the writer thread last reported it.
    struct Progress {
        uint64_t blocks = 0;
        uint64_t bytes = 0;     // received bytes
        uint64_t fileBytes = 0; // bytes written to the file (a log's lines)
    };

    // More than this waiting for the file (a disk or pipe that stalls) stops
    // the capture rather than let memory grow without end.
    static constexpr size_t DefaultBacklogLimit = size_t(64) << 20;
    // Enough waiting to be worth a write of its own.
    static constexpr size_t GatherBytes = size_t(256) << 10;

    // Opens `path` for appending, created when missing. Null, with the
    // system's reason in `reason`, when it cannot be opened.
    static std::unique_ptr<CaptureWriter> Open(const QString& path, CaptureFormat format,
                                               QString& reason,
                                               size_t backlogLimit = DefaultBacklogLimit);
    // Use Open(); takes the opened file and starts the writer thread.
    CaptureWriter(QString path, CaptureFormat format, UniqueFd file, UniqueFd abortEvent,
                  size_t backlogLimit);
    ~CaptureWriter() override; // finishes as Finish() does, without events

    // Window thread. Queues a copy of the block with the time it came.
    void Append(const char* data, size_t n);
    void Append(const char* data, size_t n, qint64 msecsSinceEpoch);
    // Everything queued so far goes to the disk (fdatasync), in the background.
    void Flush();
    // Writes everything queued, syncs and closes the file; returns when done.
    void Finish();
    // Stops at once; what is still queued is dropped. Used after a failure.
    void Abort();

    const QString& Path() const { return path_; }
    CaptureFormat Format() const { return format_; }
    Progress Written() const { return written_; }
    bool HasFailed() const { return failed_; }
    // The reason given with Failed(), once it has been emitted.
    const QString& FailureReason() const { return failureReason_; }

signals:
    // At most every 100 ms while blocks come, and once when they stop.
    void Progressed();
    // Posted once: the capture can go no further. `reason` is the system's.
    void Failed(const QString& reason);

private:
    struct Item {
        enum class Kind { Block, Sync } kind;
        QByteArray bytes;
        qint64 msecs = 0;
    };
    // The queue between the two threads, with the requests that end it.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Item> items;
        size_t bytes = 0;    // of the blocks in `items`
        bool finish = false; // write what is queued, then end
        bool abort = false;  // end now
    };

    void push(Item item);
    void requestStop(bool abort);     // the thread ends by itself
    void stopThread(bool abort);      // and is waited for
    void fail(const QString& reason); // window thread, from a posted event

    // Writer thread.
    static void Run(int fd, int abortEvent, CaptureFormat format, Queue& queue,
                    CaptureWriter* owner);

    const QString path_;
    const CaptureFormat format_;
    const size_t backlogLimit_;
    UniqueFd file_;
    UniqueFd abortEvent_; // eventfd: wakes the writer from a wait on a full pipe
    Queue queue_;
    std::thread thread_;

    // Window thread only.
    uint64_t appended_ = 0; // bytes handed to the queue
    Progress written_;
    bool failed_ = false;   // nothing more is queued
    QString failureReason_; // set when Failed() is emitted
};

} // namespace tarvessa
