/*
 * Implements the serial port component: the setters store settings and time-outs, and apply them
 * to the device only while it is open. OpenPort opens the device, sizes and purges its queues,
 * applies time-outs and line settings, then makes two eventfds and a PortSession that the reader
 * and writer threads share. The threads start only after both exist. ClosePort ends any running
 * line sequence, stops the reader and then the writer through the shutdown eventfd and a purge,
 * and releases everything in reverse order. Modem lines, break and line sequences run on the
 * owner's thread, with a single-shot timer for the holds.
 */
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

#include <QTimer>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/eventfd.h>
#include <system_error>

namespace tarvessa {

namespace {

// Both driver queue sizes asked of the device at open; if SetupQueues refuses them, OpenPort
// fails.
constexpr uint32_t kQueueSize = 4096;
// How long StopThread waits for a thread before warning; the warning text says 10 s, so the two
// must change together.
constexpr std::chrono::milliseconds kStopPatience{10000};
const QString kInvalidRate = QStringLiteral("Invalid baud rate");
// The WriteThread fault of InjectOpenFault finds the writer by comparing its name with
// kWriterName.
constexpr const char* kReaderName = "tarvessa-read";
constexpr const char* kWriterName = "tarvessa-write";
const QString kNotOpen = QStringLiteral("This serial port is not open");
const QString kNoModemLines = QStringLiteral("This serial port has no modem lines");
const QString kLineRefused = QStringLiteral("The serial port refused the line change");
const QString kSequenceRunning = QStringLiteral("A line sequence is still running");
const QString kRtsHandshake = QStringLiteral("RTS follows the RTS/CTS flow control");

// Names the signal in the detail that LineRefusal builds; a value outside the enum gives an empty
// name.
QString SignalName(LineSignal signal) {
    switch (signal) {
    case LineSignal::Dtr:
        return QStringLiteral("DTR");
    case LineSignal::Rts:
        return QStringLiteral("RTS");
    case LineSignal::Break:
        return QStringLiteral("break");
    }
    return {};
}

// A device without modem lines answers ENOTTY or EINVAL; anything else is a
// refusal of this change.
ECommsError LineRefusal(const QString& what, int err) {
    // For example, ENOTTY from a pseudo-terminal on a DTR step gives the message kNoModemLines and
    // the detail "DTR: " followed by the strerror text.
    const bool noLines = err == ENOTTY || err == EINVAL;
    return ECommsError(
        noLines ? kNoModemLines : kLineRefused,
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))));
}

// The text handed to a sequence's done callback when a step after a hold is refused: the message
// alone, or "message (detail)".
QString FailureText(const ECommsError& e) {
    return e.Detail().isEmpty() ? e.Message()
                                : QStringLiteral("%1 (%2)").arg(e.Message(), e.Detail());
}

// The default opener when SetDeviceOpener gave none. An empty resolved path throws here; a null
// device from PosixDevice::Open is caught by OpenPort.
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
    // The counter starts at 0 and the descriptor is non-blocking. OpenPort treats -1 as failure
    // and reads errno right after.
    std::function<int()> makeEvent = [] { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); };
    // Makes a thread without starting it; OpenPort calls Start on both threads only after both
    // were made.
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
    // SignalShutdown writes to this eventfd to wake both threads.
    UniqueFd shutdown;
    UniqueFd room; // the owner wakes a reader that waits at the receive cap
    std::unique_ptr<WriteQueue> queue;
    std::unique_ptr<PortSession> session;
    std::unique_ptr<CommThread> reader;
    std::unique_ptr<CommThread> writer;

    // The line sequence that runs, and its timer on the owner's thread.
    struct SequenceRun {
        std::vector<LineStep> steps;
        size_t next = 0;
        LineSequenceDone done;
        bool breakOn = false;
    };
    // Engaged only while a sequence runs, which enforces one sequence at a time;
    // LineSequenceRunning reports it.
    std::optional<SequenceRun> run;
    // Single-shot timer; its timeout calls ContinueSequence.
    QTimer hold;
    // When set, each hold is appended here instead of starting the timer, and EndHold continues
    // the sequence.
    std::vector<std::chrono::milliseconds>* holdsByHand = nullptr; // tests

    // Sets the stopping flag, then adds 1 to the eventfd counter, ignoring the write result. Each
    // StopThread calls it, and since eventfd writes add up, two calls leave the counter readable.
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

// Single-shot so each hold fires once; precise so hold lengths stay close to what the step asks
// for.
TComm::TComm(QObject* owner) : QObject(owner), impl_(std::make_unique<Impl>(this)) {
    impl_->hold.setSingleShot(true);
    impl_->hold.setTimerType(Qt::PreciseTimer);
    connect(&impl_->hold, &QTimer::timeout, this, &TComm::ContinueSequence);
}

TComm::~TComm() {
    ClosePort();
}

// The device pointer is the open flag: set in OpenPort once the queues are set up, cleared by
// Release.
bool TComm::IsOpen() const {
    return impl_->device != nullptr;
}

void TComm::SetDeviceOpener(DeviceOpener opener) {
    impl_->opener = std::move(opener);
}
QString TComm::HangupReason() const {
    return impl_->notifier.LastHangupReason();
}

// Steps are reset to the defaults first, so each call replaces the previous fault and None
// restores normal opening.
void TCommInternals::InjectOpenFault(TComm& comm, OpenFault fault) {
    OpenSteps& steps = comm.impl_->steps = OpenSteps{};
    auto refuseThread = [](const char*, std::function<void()>) -> std::unique_ptr<CommThread> {
        // OpenPort catches this as std::exception and reports its what() text.
        throw std::system_error(EAGAIN, std::generic_category());
    };
    switch (fault) {
    case OpenFault::None:
        break;
    case OpenFault::ShutdownEvent:
        // OpenPort sees a null shutdown fd, skips making room, and reports strerror(EMFILE).
        steps.makeEvent = [] { return (errno = EMFILE, -1); };
        break;
    case OpenFault::ReadThread:
        steps.makeThread = refuseThread;
        break;
    case OpenFault::WriteThread:
        // Wraps the default maker and refuses only the writer, so the reader is made and must then
        // be stopped on the writer's failure path.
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

void TCommInternals::HoldByHand(TComm& comm, std::vector<std::chrono::milliseconds>* holds) {
    comm.impl_->holdsByHand = holds;
}

void TCommInternals::EndHold(TComm& comm) {
    comm.ContinueSequence();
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
    // Open at 9600, SetBaudRate(0) throws with "it keeps 9600 baud" and stores nothing. While
    // closed, 0 is stored and OpenPort refuses it later.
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
    // Starts from the device's current state, so fields outside settings_ come from the device.
    device.SetState(BuildDeviceControlBlock(device.GetState(), settings_));
}

void TComm::ApplyTimeouts() {
    impl_->device->SetTimeouts(timeouts_);
}

// ---- opening and closing ----------------------------------------------------

void TComm::OpenPort() {
    Impl& m = *impl_;
    // Every check that can fail before the device is stored throws without touching Impl, so
    // IsOpen stays false.
    if (IsOpen())
        throw ECommsError(QStringLiteral("This serial port already opened"));
    if (settings_.BaudRate == 0)
        throw ECommsError(
            kInvalidRate,
            QStringLiteral("a rate of 0 would hang up the line; %1 stays closed").arg(commName_));

    // The opener may throw ECommsError itself, or return null, which is handled below.
    std::unique_ptr<SerialDevice> device = m.opener ? m.opener(commName_) : OpenByName(commName_);
    if (!device)
        throw ECommsError(QStringLiteral("Error opening serial port"),
                          QStringLiteral("%1 could not be opened").arg(commName_));
    // The device is still a local here, so throwing closes it.
    if (!device->SetupQueues(kQueueSize, kQueueSize))
        throw ECommsError(QStringLiteral("Cannot setup comm buffer")); // device closes with it

    // From here on, every failure path must call Release.
    m.device = std::move(device); // open from here on
    // Stale bytes in both directions are dropped before the time-outs and line settings take
    // effect.
    m.device->PurgeQueues(Purge::PURGE_TXABORT | Purge::PURGE_RXABORT | Purge::PURGE_TXCLEAR |
                          Purge::PURGE_RXCLEAR);
    ApplyTimeouts();
    ApplyLineSettings();

    // Room is only made when the shutdown event succeeded, so errno below comes from whichever
    // call failed.
    m.shutdown.reset(m.steps.makeEvent());
    if (m.shutdown)
        m.room.reset(m.steps.makeEvent());
    if (!m.shutdown || !m.room) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        m.Release();
        throw ECommsError(QStringLiteral("Unable to create event"), reason);
    }
    // The session points into Impl, so its life ends in Release, before the objects it names.
    m.session = std::make_unique<PortSession>();
    m.session->device = m.device.get();
    m.session->shutdownFd = m.shutdown.get();
    m.session->roomFd = m.room.get();
    m.session->notifier = &m.notifier;

    PortSession* session = m.session.get();
    try {
        // The reader is made before the queue exists; session->queue is filled in before either
        // thread starts.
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
        // Drops a partly made writer; Release then also drops the queue.
        m.writer.reset();
        m.Release();
        throw ECommsError(QStringLiteral("Unable to create write thread"),
                          QString::fromLocal8Bit(e.what()));
    }

    // Started only after the session is complete, reader first.
    m.reader->Start();
    m.writer->Start();
}

void TComm::ClosePort() {
    if (!IsOpen())
        return;
    // A running sequence ends without calling done, and an active break is taken off first so the
    // line is not left in break.
    if (impl_->run) {
        impl_->hold.stop();
        if (impl_->run->breakOn)
            (void)impl_->device->SetBreak(false);
        impl_->run.reset();
    }
    // Both threads are joined before Release, so no thread touches a freed session or device.
    impl_->StopReader();
    impl_->StopWriter();
    impl_->Release();
}

// Ends one of the port's threads: the shutdown eventfd wakes it, the purge
// drops what its direction still holds, then it is joined.
void TComm::Impl::StopThread(std::unique_ptr<CommThread>& thread, uint32_t purgeFlags,
                             const char* name) {
    // A thread that was never made is skipped; otherwise shutdown is signalled again for each
    // thread.
    if (!thread)
        return;
    SignalShutdown();
    device->PurgeQueues(purgeFlags);
    // After kStopPatience it only warns; the thread object is still dropped.
    if (!thread->Finish(kStopPatience))
        qWarning("serial %s took more than 10 s to end", name);
    thread.reset();
}

// ---- modem lines and break ---------------------------------------------------

void TComm::RequireOpen() const {
    if (!IsOpen())
        throw ECommsError(kNotOpen, commName_);
}

void TComm::SetDtr(bool on) {
    RequireOpen();
    // The same step a sequence runs, here outside any sequence; on success it also updates
    // DtrControl.
    if (const auto refused = RunStep({LineSignal::Dtr, on, {}}))
        throw *refused;
}

void TComm::SetRts(bool on) {
    RequireOpen();
    // Same rule as RunLineSequence: under the RTS/CTS handshake, RTS is refused.
    if (settings_.RtsControl == TRtsControl::RtsHandshake)
        throw ECommsError(kRtsHandshake);
    if (const auto refused = RunStep({LineSignal::Rts, on, {}}))
        throw *refused;
}

uint32_t TComm::ModemLines() const {
    RequireOpen();
    uint32_t lines = 0;
    // GetModemLines answers 0 or an errno; any errno becomes an ECommsError and nothing is
    // returned.
    if (const int err = impl_->device->GetModemLines(lines))
        throw LineRefusal(QStringLiteral("modem lines"), err);
    return lines;
}

bool TComm::LineSequenceRunning() const {
    return impl_->run.has_value();
}

void TComm::SendBreak(std::chrono::milliseconds length, LineSequenceDone done) {
    RunLineSequence(LineSequence::Break(length), std::move(done));
}

void TComm::RunLineSequence(const LineSequence& sequence, LineSequenceDone done) {
    RequireOpen();
    if (impl_->run)
        throw ECommsError(kSequenceRunning);
    // The whole sequence is checked before any step runs, so a refused sequence changes no line.
    if (settings_.RtsControl == TRtsControl::RtsHandshake)
        for (const LineStep& step : sequence.Steps())
            if (step.signal == LineSignal::Rts)
                throw ECommsError(kRtsHandshake);
    // Set before RunSteps, which reads it. A refusal before the first hold resets it and throws
    // without calling done. A sequence with no holds ends inside this call, calling done with
    // empty text.
    impl_->run = Impl::SequenceRun{sequence.Steps(), 0, std::move(done), false};
    if (const auto refused = RunSteps()) {
        impl_->run.reset();
        throw *refused;
    }
}

// Runs the steps up to the next hold; the end of the sequence tells done.
std::optional<ECommsError> TComm::RunSteps() {
    Impl& m = *impl_;
    while (m.run && m.run->next < m.run->steps.size()) {
        const LineStep step = m.run->steps[m.run->next++];
        if (auto refused = RunStep(step)) {
            // The break is taken off before the refusal is returned.
            if (m.run->breakOn)
                (void)m.device->SetBreak(false);
            return refused;
        }
        // Tracks whether the break is on, for the refusal path here and for ClosePort.
        if (step.signal == LineSignal::Break)
            m.run->breakOn = step.on;
        // A hold on the last step is not waited for. For example, with steps [DTR off, hold 100
        // ms] and [DTR on, hold 50 ms], the first step starts the timer for 100 ms;
        // ContinueSequence then runs the second, skips its 50 ms, and ends the sequence.
        if (step.hold.count() > 0 && m.run->next < m.run->steps.size()) {
            if (m.holdsByHand)
                m.holdsByHand->push_back(step.hold);
            else
                m.hold.start(step.hold);
            return std::nullopt;
        }
    }
    EndSequence({});
    return std::nullopt;
}

std::optional<ECommsError> TComm::RunStep(const LineStep& step) {
    // Only DTR and RTS store their level in settings_, and directly rather than through the
    // setters, so ApplyLineSettings is not run again. The break level is not stored.
    SerialDevice& device = *impl_->device;
    int err = 0;
    switch (step.signal) {
    case LineSignal::Dtr:
        err = device.SetModemLines(ModemLine::kDtr, step.on);
        if (err == 0)
            settings_.DtrControl = step.on ? TDtrControl::DtrEnable : TDtrControl::DtrDisable;
        break;
    case LineSignal::Rts:
        err = device.SetModemLines(ModemLine::kRts, step.on);
        if (err == 0)
            settings_.RtsControl = step.on ? TRtsControl::RtsEnable : TRtsControl::RtsDisable;
        break;
    case LineSignal::Break:
        err = device.SetBreak(step.on);
        break;
    }
    if (err != 0)
        return LineRefusal(SignalName(step.signal), err);
    return std::nullopt;
}

void TComm::ContinueSequence() {
    // A step refused after a hold cannot throw to anyone, so it ends the sequence through done. If
    // no sequence is engaged, RunSteps reaches EndSequence, which returns at once.
    if (const auto refused = RunSteps())
        EndSequence(FailureText(*refused));
}

void TComm::EndSequence(const QString& failure) {
    if (!impl_->run)
        return;
    // The callback is moved out and run is cleared before calling it, so done may start a new
    // sequence.
    LineSequenceDone done = std::move(impl_->run->done);
    impl_->run.reset();
    if (done)
        done(failure);
}

void TComm::SetFlow(FlowControl flow) {
    if (flow == Flow())
        return;
    // Changes several fields at once, then applies them to the device in one ApplyLineSettings.
    ApplyFlowControl(settings_, flow);
    if (IsOpen())
        ApplyLineSettings();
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
    // For example, 10 bytes held by the writer and 30 in the system's output queue give 40.
    return uint64_t(held) + *system;
}

bool TComm::WriteBytes(const void* Buffer, uint16_t Length) {
    Impl& m = *impl_;
    // Refused while closed (no writer), for an empty or null buffer, and when Push refuses;
    // accepted_ counts only bytes that were pushed.
    if (!m.writer || !m.queue || Length == 0 || Buffer == nullptr)
        return false;
    if (!m.queue->Push(Buffer, Length))
        return false;
    accepted_ += Length;
    return true;
}

size_t TComm::QueuedBytes() const {
    // While closed there is no queue, so the answer is 0.
    return impl_->queue ? impl_->queue->Size() : 0;
}

} // namespace tarvessa
