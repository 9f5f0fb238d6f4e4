#pragma once

// Sends a file's raw bytes in chunks, one at a time: the next chunk is read
// from the file only when the component says that its send queue has run
// empty, so the line paces the reading and no more than one chunk is held.

#include <QFile>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarvessa {

class FileSender : public QObject {
    Q_OBJECT
public:
    // Hands bytes to the line (TComm::WriteBytes); false when refused.
    using Write = std::function<bool(const char* data, uint16_t length)>;
    enum class End { Done, Cancelled, Stopped, ReadFailed, WriteRefused };

    explicit FileSender(QObject* parent = nullptr) : QObject(parent) {}

    // Opens a regular file. The first chunk goes out once the events already
    // waiting have been handled, so that a queue-empty event posted for
    // earlier bytes is not taken for this file's. False, with the system's
    // reason, when the file cannot be read.
    bool Start(const QString& path, int chunkSize, Write write, QString* why);

    // The component's send queue ran empty: the chunk in flight has gone.
    void LineEmpty();
    // Ends now, with no chunk after the one in flight, which the component
    // already holds and still sends (a line held by flow control may never
    // take it, so the end does not wait for it).
    void Cancel();
    // Ends now: the port was closed under the file.
    void Stop();

    bool Running() const { return state_ != State::Idle; }
    int64_t Sent() const { return sent_; }             // bytes of the chunks that have gone
    int64_t HandedOver() const { return handedOver_; } // those and the chunk in flight
    int64_t Total() const { return total_; }
    QString Path() const { return file_.fileName(); }
    QString ErrorText() const { return error_; } // why a read failed
    // Memory held for chunks; never more than one chunk.
    qsizetype HeldBytes() const { return chunk_ ? chunkSize_ : 0; }

signals:
    void Progress(int64_t sent, int64_t total);
    void Finished(tarvessa::FileSender::End end);

private:
    enum class State { Idle, Starting, InFlight };
    void sendNext();
    void finish(End end);

    State state_ = State::Idle;
    QFile file_;
    std::unique_ptr<char[]> chunk_; // allocated while sending
    int chunkSize_ = 0;
    Write write_;
    int64_t sent_ = 0;
    int64_t inFlight_ = 0;
    int64_t handedOver_ = 0;
    int64_t total_ = 0;
    QString error_;
};

} // namespace tarvessa
