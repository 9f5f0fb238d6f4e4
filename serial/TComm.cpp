#include "serial/TComm.h"

#include "serial/CommThread.h"
#include "serial/PortNames.h"
#include "serial/PortSession.h"
#include "serial/PosixDevice.h"
#include "serial/ReaderLoop.h"
#include "serial/SerialDevice.h"
#include "serial/TCommInternals.h"
#include "serial/WriteQueue.h"
#include "serial/WriterLoop.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/eventfd.h>
#include <system_error>

namespace tarvessa {

namespace {

constexpr uint32_t kQueueSize = 4096;
constexpr std::chrono::milliseconds kStopPatience{10000};
const QString kInvalidRate = QStringLiteral("Invalid baud rate");
constexpr const char* kReaderName = "tarvessa-read";
constexpr const char* kWriterName = "tarvessa-write";

std::unique_ptr<SerialDevice> OpenByName(const QString& name) {
    const QString path = ResolvePortName(name);
    if (path.isEmpty())
        throw ECommsError(QStringLiteral("Error opening serial port"),
                          QStringLiteral("%1 names no serial device on this machine").arg(name));
    return PosixDevice::Open(path);
}

} // namespace

// How OpenPort makes its events and threads; TCommInternals makes them fail.
struct OpenSteps {
    std::function<int()> makeEvent = [] { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); };
    std::function<std::unique_ptr<CommThread>(const char* name, std::function<void()> body)>
        makeThread = [](const char* name, std::function<void()> body) {
            return std::make_unique<CommThread>(name, std::move(body));
        };
};

struct TComm::Impl {
    explicit Impl(TComm* comm) : notifier(comm) {}

    // Lives as long as the component, so notifications posted before
    // ClosePort are still delivered after it.
    CommNotifier notifier;
    DeviceOpener opener;
    OpenSteps steps;

    // Non-null exactly while the port is open.
    std::unique_ptr<SerialDevice> device;
    UniqueFd shutdown;
    UniqueFd room; // the owner wakes a reader that waits at the receive cap
    std::unique_ptr<WriteQueue> queue;
    std::unique_ptr<PortSession> session;
    std::unique_ptr<CommThread> reader;
    std::unique_ptr<CommThread> writer;

    void SignalShutdown() {
        if (session)
            session->stopping = true;
        const uint64_t one = 1;
        (void)!::write(shutdown.get(), &one, sizeof one);
    }
    void StopThread(std::unique_ptr<CommThread>& thread, uint32_t purgeFlags, const char* name);
    void StopReader() { StopThread(reader, Purge::PURGE_RXABORT | Purge::PURGE_RXCLEAR, "reader"); }
    void StopWriter() { StopThread(writer, Purge::PURGE_TXABORT | Purge::PURGE_TXCLEAR, "writer"); }
    // Undo of a failed open, in the order things were made.
    void Release() {
        session.reset();
        queue.reset();
        room.reset();
        shutdown.reset();
        device.reset();
    }
};

TComm::TComm(QObject* owner) : QObject(owner), impl_(std::make_unique<Impl>(this)) {}

TComm::~TComm() {
    ClosePort();
}

bool TComm::IsOpen() const {
    return impl_->device != nullptr;
}

void TComm::SetDeviceOpener(DeviceOpener opener) {
    impl_->opener = std::move(opener);
}
QString TComm::HangupReason() const {
    return impl_->notifier.LastHangupReason();
}

void TCommInternals::InjectOpenFault(TComm& comm, OpenFault fault) {
    OpenSteps& steps = comm.impl_->steps = OpenSteps{};
    auto refuseThread = [](const char*, std::function<void()>) -> std::unique_ptr<CommThread> {
        throw std::system_error(EAGAIN, std::generic_category());
    };
    switch (fault) {
    case OpenFault::None:
        break;
    case OpenFault::ShutdownEvent:
        steps.makeEvent = [] { return (errno = EMFILE, -1); };
        break;
    case OpenFault::ReadThread:
        steps.makeThread = refuseThread;
        break;
    case OpenFault::WriteThread:
        steps.makeThread = [made = OpenSteps{}.makeThread,
                            refuseThread](const char* name, std::function<void()> body) {
            return std::string_view(name) == kWriterName ? refuseThread(name, std::move(body))
                                                         : made(name, std::move(body));
        };
        break;
    }
}

ReceiveQueueStats TCommInternals::ReceiveQueue(const TComm& comm) {
    return comm.impl_->notifier.Budget().Stats();
}

void TCommInternals::ResetReceiveQueuePeak(TComm& comm) {
    comm.impl_->notifier.Budget().ResetPeak();
}

// ---- setters ----------------------------------------------------------------

template <class T> void TComm::SetLineField(T& field, T value) {
    if (field == value)
        return;
    field = value;
    if (IsOpen())
        ApplyLineSettings();
}

template <class T> void TComm::SetTimeoutField(T& field, T value) {
    if (field == value)
        return;
    field = value;
    if (IsOpen())
        ApplyTimeouts();
}

// A rate of 0 is B0 on Linux: the line hangs up (modem lines drop, many boards
// reset). It is refused where it would reach the line; while closed it is only
// stored, and OpenPort refuses it.
void TComm::SetBaudRate(uint32_t v) {
    if (v == 0 && v != settings_.BaudRate && IsOpen())
        throw ECommsError(kInvalidRate, QStringLiteral("a rate of 0 would hang up the line; "
                                                       "it keeps %1 baud")
                                            .arg(settings_.BaudRate));
    SetLineField(settings_.BaudRate, v);
}
void TComm::SetParityCheck(bool v) {
    SetLineField(settings_.ParityCheck, v);
}
void TComm::SetOutx_CtsFlow(bool v) {
    SetLineField(settings_.Outx_CtsFlow, v);
}
void TComm::SetOutx_DsrFlow(bool v) {
    SetLineField(settings_.Outx_DsrFlow, v);
}
void TComm::SetDtrControl(TDtrControl v) {
    SetLineField(settings_.DtrControl, v);
}
void TComm::SetDsrSensitivity(bool v) {
    SetLineField(settings_.DsrSensitivity, v);
}
void TComm::SetTxContinueOnXoff(bool v) {
    SetLineField(settings_.TxContinueOnXoff, v);
}
void TComm::SetOutx_XonXoffFlow(bool v) {
    SetLineField(settings_.Outx_XonXoffFlow, v);
}
void TComm::SetInx_XonXoffFlow(bool v) {
    SetLineField(settings_.Inx_XonXoffFlow, v);
}
void TComm::SetReplaceWhenParityError(bool v) {
    SetLineField(settings_.ReplaceWhenParityError, v);
}
void TComm::SetIgnoreNullChar(bool v) {
    SetLineField(settings_.IgnoreNullChar, v);
}
void TComm::SetRtsControl(TRtsControl v) {
    SetLineField(settings_.RtsControl, v);
}
void TComm::SetXonLimit(uint16_t v) {
    SetLineField(settings_.XonLimit, v);
}
void TComm::SetXoffLimit(uint16_t v) {
    SetLineField(settings_.XoffLimit, v);
}
void TComm::SetByteSize(TByteSize v) {
    SetLineField(settings_.ByteSize, v);
}
void TComm::SetStopBits(TStopBits v) {
    SetLineField(settings_.StopBits, v);
}
void TComm::SetXonChar(char v) {
    SetLineField(settings_.XonChar, v);
}
void TComm::SetXoffChar(char v) {
    SetLineField(settings_.XoffChar, v);
}
void TComm::SetReplacedChar(char v) {
    SetLineField(settings_.ReplacedChar, v);
}

void TComm::SetReadIntervalTimeout(uint32_t v) {
    SetTimeoutField(timeouts_.ReadIntervalTimeout, v);
}
void TComm::SetReadTotalTimeoutMultiplier(uint32_t v) {
    SetTimeoutField(timeouts_.ReadTotalTimeoutMultiplier, v);
}
void TComm::SetReadTotalTimeoutConstant(uint32_t v) {
    SetTimeoutField(timeouts_.ReadTotalTimeoutConstant, v);
}
void TComm::SetWriteTotalTimeoutMultiplier(uint32_t v) {
    SetTimeoutField(timeouts_.WriteTotalTimeoutMultiplier, v);
}
void TComm::SetWriteTotalTimeoutConstant(uint32_t v) {
    SetTimeoutField(timeouts_.WriteTotalTimeoutConstant, v);
}

// The outcome is not examined: a refused value stays in the property and the
// device keeps what it has.
void TComm::ApplyLineSettings() {
    SerialDevice& device = *impl_->device;
    device.SetState(BuildDeviceControlBlock(device.GetState(), settings_));
}

void TComm::ApplyTimeouts() {
    impl_->device->SetTimeouts(timeouts_);
}

// ---- opening and closing ----------------------------------------------------

void TComm::OpenPort() {
    Impl& m = *impl_;
    if (IsOpen())
        throw ECommsError(QStringLiteral("This serial port already opened"));
    if (settings_.BaudRate == 0)
        throw ECommsError(
            kInvalidRate,
            QStringLiteral("a rate of 0 would hang up the line; %1 stays closed").arg(commName_));

    std::unique_ptr<SerialDevice> device = m.opener ? m.opener(commName_) : OpenByName(commName_);
    if (!device)
        throw ECommsError(QStringLiteral("Error opening serial port"),
                          QStringLiteral("%1 could not be opened").arg(commName_));
    if (!device->SetupQueues(kQueueSize, kQueueSize))
        throw ECommsError(QStringLiteral("Cannot setup comm buffer")); // device closes with it

    m.device = std::move(device); // open from here on
    m.device->PurgeQueues(Purge::PURGE_TXABORT | Purge::PURGE_RXABORT | Purge::PURGE_TXCLEAR |
                          Purge::PURGE_RXCLEAR);
    ApplyTimeouts();
    ApplyLineSettings();

    m.shutdown.reset(m.steps.makeEvent());
    if (m.shutdown)
        m.room.reset(m.steps.makeEvent());
    if (!m.shutdown || !m.room) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        m.Release();
        throw ECommsError(QStringLiteral("Unable to create event"), reason);
    }
    m.session = std::make_unique<PortSession>();
    m.session->device = m.device.get();
    m.session->shutdownFd = m.shutdown.get();
    m.session->roomFd = m.room.get();
    m.session->notifier = &m.notifier;

    PortSession* session = m.session.get();
    try {
        m.reader = m.steps.makeThread(kReaderName, [session] { RunReader(*session); });
    } catch (const std::exception& e) {
        m.reader.reset();
        m.Release();
        throw ECommsError(QStringLiteral("Unable to create read thread"),
                          QString::fromLocal8Bit(e.what()));
    }

    try {
        m.queue = std::make_unique<WriteQueue>();
        session->queue = m.queue.get();
        m.writer = m.steps.makeThread(kWriterName, [session] { RunWriter(*session); });
    } catch (const std::exception& e) {
        m.StopReader(); // it never entered its loop
        m.writer.reset();
        m.Release();
        throw ECommsError(QStringLiteral("Unable to create write thread"),
                          QString::fromLocal8Bit(e.what()));
    }

    m.reader->Start();
    m.writer->Start();
}

void TComm::ClosePort() {
    if (!IsOpen())
        return;
    impl_->StopReader();
    impl_->StopWriter();
    impl_->Release();
}

// Ends one of the port's threads: the shutdown eventfd wakes it, the purge
// drops what its direction still holds, then it is joined.
void TComm::Impl::StopThread(std::unique_ptr<CommThread>& thread, uint32_t purgeFlags,
                             const char* name) {
    if (!thread)
        return;
    SignalShutdown();
    device->PurgeQueues(purgeFlags);
    if (!thread->Finish(kStopPatience))
        qWarning("serial %s took more than 10 s to end", name);
    thread.reset();
}

std::optional<uint64_t> TComm::OutputWaiting() const {
    const Impl& m = *impl_;
    if (!m.device || !m.queue)
        return std::nullopt;
    // The queue first: a byte the writer moves in between is counted twice
    // (a moment's underestimate of what went), never missed.
    const size_t held = m.queue->Size();
    const std::optional<uint32_t> system = m.device->OutputQueued();
    if (!system)
        return std::nullopt;
    return uint64_t(held) + *system;
}

bool TComm::WriteBytes(const void* Buffer, uint16_t Length) {
    Impl& m = *impl_;
    if (!m.writer || !m.queue || Length == 0 || Buffer == nullptr)
        return false;
    if (!m.queue->Push(Buffer, Length))
        return false;
    accepted_ += Length;
    return true;
}

size_t TComm::QueuedBytes() const {
    return impl_->queue ? impl_->queue->Size() : 0;
}

} // namespace tarvessa
