#pragma once

// Sends a file's raw bytes in chunks, one at a time: the next chunk is read
// from the file only when the component says that its send queue has run
// empty, so the line paces the reading and no more than one chunk is held.

#include "serial/UniqueFd.h"
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tarvessa {

class FileSender : public QObject {
    Q_OBJECT
public:
    // The port as the file sees it (TComm's WriteBytes, Accepted and
    // OutputWaiting). Without accepted and waiting, or while the system
    // cannot tell, what the component has taken counts as sent.
    struct Line {
        using Write = std::function<bool(const char* data, uint16_t length)>;
        using Accepted = std::function<uint64_t()>;
        using Waiting = std::function<std::optional<uint64_t>()>;
        Line() = default;
        Line(Write w, Accepted a = {}, Waiting wt = {})
            : write(std::move(w)), accepted(std::move(a)), waiting(std::move(wt)) {}
        // Hands bytes to the line; false when refused.
        Write write;
        // All bytes the line has accepted so far, the file's and others'.
        Accepted accepted;
        // Of those, the ones that have not left the port yet.
        Waiting waiting;
    };
    // Shrunk: the file ended before the size it had at the start.
    enum class End { Done, Cancelled, Stopped, ReadFailed, WriteRefused, Shrunk };

    explicit FileSender(QObject* parent = nullptr) : QObject(parent) {}

    // Opens a regular file without waiting for it: a pipe, a device or
    // anything else is refused before a read could block. The first chunk
    // goes out once the events already waiting have been handled, so that a
    // queue-empty event posted for earlier bytes is not taken for this
    // file's. False, with the reason, when the file cannot be sent.
    bool Start(const QString& path, int chunkSize, Line line, QString* why);

    // The component's send queue ran empty: the chunk in flight has gone.
    void LineEmpty();
    // Looks at the line again: what has left the port. Once the whole file
    // is handed over, the end comes with the line's queue empty, so the
    // owner calls this now and then (the progress refresh).
    void Refresh();
    // Ends now, with no chunk after the one in flight, which the component
    // already holds and still sends (a line held by flow control may never
    // take it, so the end does not wait for it).
    void Cancel();
    // Ends now: the port was closed under the file.
    void Stop();

    bool Running() const { return state_ != State::Idle; }
    int64_t Sent() const { return sent_; }             // bytes that have left the port
    int64_t HandedOver() const { return handedOver_; } // those and the ones on their way
    int64_t Total() const { return total_; }
    QString Path() const { return path_; }
    QString ErrorText() const { return error_; } // why a read failed
    // Memory held for chunks; never more than one chunk.
    qsizetype HeldBytes() const { return chunk_ ? chunkSize_ : 0; }

signals:
    void Finished(tarvessa::FileSender::End end);

private:
    // Draining: all handed over, the line still sending; the end is known.
    enum class State { Idle, Starting, InFlight, Draining };
    // A chunk handed over, by where it ends among all the bytes the line
    // has accepted (other sends may come between two chunks).
    struct Handed {
        uint64_t end;
        int64_t size;
    };
    void SendNext();
    void Measure();
    void Finish(End end);

    State state_ = State::Idle;
    UniqueFd file_;
    QString path_;
    std::unique_ptr<char[]> chunk_; // allocated while sending
    int chunkSize_ = 0;
    Line line_;
    int64_t taken_ = 0; // bytes of the chunks the component's queue has let go
    int64_t sent_ = 0;
    bool measured_ = false;      // the line has told what waits at least once
    std::deque<Handed> onWay_;   // chunks not known to have left whole
    int64_t outBeforeOnWay_ = 0; // the file's bytes before them, all gone
    int64_t inFlight_ = 0;
    int64_t handedOver_ = 0;
    int64_t total_ = 0;
    End drainedEnd_ = End::Done;
    QString error_;
};

} // namespace tarvessa
