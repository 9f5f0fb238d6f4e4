#pragma once

#include "serial/UniqueFd.h"
#include "terminal/capture/CaptureFormat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvessa {

// Keeps received blocks in a file. The window's thread only copies each block
// to the end of a batch and hands the batch to a queue every 20 ms (or each
// 256 KiB); a thread of its own writes them, in order, and never drops a
// block. The file is appended to, never truncated. A write error stops the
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
    static constexpr size_t kDefaultBacklogLimit = size_t(64) << 20;
    // A batch is handed over once it holds this much, or after kGatherMs.
    static constexpr qsizetype kGatherBytes = qsizetype(256) << 10;
    static constexpr int kGatherMs = 20;

    // Opens `path` for appending, created when missing. Null, with the
    // system's reason in `reason`, when it cannot be opened.
    static std::unique_ptr<CaptureWriter> Open(const QString& path, CaptureFormat format,
                                               QString& reason,
                                               size_t backlogLimit = kDefaultBacklogLimit);
    // Use Open(); takes the opened file and starts the writer thread.
    CaptureWriter(QString path, CaptureFormat format, UniqueFd file, UniqueFd abortEvent,
                  size_t backlogLimit);
    ~CaptureWriter() override; // finishes as Finish() does, without events

    // Window thread. Keeps a copy of the block with the time it came.
    void Append(const char* data, size_t n);
    void Append(const char* data, size_t n, qint64 msecsSinceEpoch);
    // Everything appended so far goes to the disk (fdatasync), in the background.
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
    // Blocks one after the other in `bytes`, each with its length and time;
    // a batch with `sync` asks for everything before it to go to the disk.
    struct Batch {
        struct Block {
            uint32_t size;
            qint64 msecs;
        };
        QByteArray bytes;
        std::vector<Block> blocks;
        bool sync = false;
    };
    // The queue between the two threads, with the requests that end it.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Batch> batches;
        bool finish = false; // write what is queued, then end
        bool abort = false;  // end now
    };

    void HandOver(); // the batch being gathered goes to the queue
    void Push(Batch batch);
    void RequestStop(bool abort);     // the thread ends by itself
    void StopThread(bool abort);      // and is waited for
    void Fail(const QString& reason); // window thread, from a posted event

    // What the writer thread runs.
    class Writer;

    const QString path_;
    const CaptureFormat format_;
    const size_t backlogLimit_;
    UniqueFd file_;
    UniqueFd abortEvent_; // eventfd: wakes the writer from a wait on a full pipe
    Queue queue_;
    std::thread thread_;

    // Window thread only.
    Batch gathering_;       // blocks not yet handed over
    QTimer handOverTimer_;  // started by the first block of a batch
    uint64_t appended_ = 0; // bytes appended
    Progress written_;
    bool failed_ = false;   // nothing more is queued
    QString failureReason_; // set when Failed() is emitted
};

} // namespace tarvessa
