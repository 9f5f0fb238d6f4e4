#pragma once

#include "serial/CommsError.h"
#include "serial/LineConfig.h"
#include "serial/LineEvents.h"
#include "serial/LineSequence.h"
#include "serial/ReadBlockSize.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarvessa {

class TComm;
class SerialDevice;

using TNotifyEvent = std::function<void(TComm* Sender)>;
using TReceiveDataEvent =
    std::function<void(TComm* Sender, const void* Buffer, uint16_t BufferLength)>;
using TReceiveErrorEvent = std::function<void(TComm* Sender, uint32_t EventMask)>;
using TModemStateChangeEvent = std::function<void(TComm* Sender, uint32_t ModemEvent)>;
using TSendDataEmptyEvent = std::function<void(TComm* Sender)>;
using TModemLinesEvent = std::function<void(TComm* Sender, uint32_t Inputs)>;
// The end of a line sequence: an empty text when every step ran, else why
// it stopped.
using LineSequenceDone = std::function<void(const QString& failure)>;

// Opens a device by name; replaced in tests by a double. Returns the device or
// throws ECommsError with the message of the failing step.
using DeviceOpener = std::function<std::unique_ptr<SerialDevice>(const QString& name)>;

// Owns one serial port: its settings, opening and closing, a reader and a
// writer thread, and the events through which it reports on its owner's
// thread.
class TComm : public QObject {
    Q_OBJECT
public:
    explicit TComm(QObject* owner = nullptr);
    ~TComm() override; // closes an open port first

    void OpenPort();
    void ClosePort();
    bool WriteBytes(const void* Buffer, uint16_t Length);
    // Bytes handed to WriteBytes that the writer has not yet passed to the
    // system; 0 while closed. OnSendDataEmpty says the same later, as an event.
    size_t QueuedBytes() const;
    bool IsOpen() const;
    // Bytes WriteBytes has accepted in the component's life.
    uint64_t Accepted() const { return accepted_; }
    // Of those, the ones that have not left the port yet: held by the writer
    // or in the system's output queue. Nothing when the port is closed or the
    // system cannot tell. Asks the writer nothing, so it never waits for the
    // line.
    std::optional<uint64_t> OutputWaiting() const;
    // The system's reason (errno text) of the last hang-up request, read in
    // OnRequestHangup; empty when the thread ended without one.
    QString HangupReason() const;

    // The modem lines and the break, on the owner's thread; none of them waits
    // for the line. Each raises ECommsError while the port is closed and when
    // the device refuses ("This serial port has no modem lines" for a device
    // without them, such as a pseudo-terminal): nothing changes then.
    //
    // DTR or RTS by hand: the line at once, and DtrControl / RtsControl with
    // it, so a live setting or a reopen keeps the level. RTS is refused while
    // the RTS/CTS flow control drives it.
    void SetDtr(bool on);
    void SetRts(bool on);
    // Every line as it is now (ModemLine bits: DTR, RTS, CTS, DSR, DCD, RI).
    uint32_t ModemLines() const;
    // Runs the steps in order: the first ones (up to the first hold) now, the
    // rest from a timer, so the owner's thread never waits. A refused first
    // step raises; a later one ends the sequence and says so through done,
    // which also hears the end. A DTR or RTS step sets DtrControl / RtsControl
    // as SetDtr and SetRts do. Lines change at once, ahead of bytes that wait
    // in the write queue or the UART (as picocom and tio do): to keep them in
    // order, start after OnSendDataEmpty. One sequence at a time; ClosePort
    // ends it (a break is taken off first) without calling done.
    void RunLineSequence(const LineSequence& sequence, LineSequenceDone done = {});
    void SendBreak(std::chrono::milliseconds length, LineSequenceDone done = {});
    bool LineSequenceRunning() const;

    // Flow control over the settings below (Outx_CtsFlow with the RTS
    // handshake, XON/XOFF both ways), applied at once while open, in one go.
    FlowControl Flow() const { return FlowControlOf(settings_); }
    void SetFlow(FlowControl flow);

    // Stores only.
    QString CommName() const { return commName_; }
    void SetCommName(const QString& value) { commName_ = value; }
    TParity Parity() const { return settings_.Parity; }
    void SetParity(TParity value) { settings_.Parity = value; }

    // Line settings: applied at once when changed while open.
    uint32_t BaudRate() const { return settings_.BaudRate; }
    void SetBaudRate(uint32_t value); // 0 while open: ECommsError, nothing changes
    bool ParityCheck() const { return settings_.ParityCheck; }
    void SetParityCheck(bool value);
    bool Outx_CtsFlow() const { return settings_.Outx_CtsFlow; }
    void SetOutx_CtsFlow(bool value);
    bool Outx_DsrFlow() const { return settings_.Outx_DsrFlow; }
    void SetOutx_DsrFlow(bool value);
    TDtrControl DtrControl() const { return settings_.DtrControl; }
    void SetDtrControl(TDtrControl value);
    bool DsrSensitivity() const { return settings_.DsrSensitivity; }
    void SetDsrSensitivity(bool value);
    bool TxContinueOnXoff() const { return settings_.TxContinueOnXoff; }
    void SetTxContinueOnXoff(bool value);
    bool Outx_XonXoffFlow() const { return settings_.Outx_XonXoffFlow; }
    void SetOutx_XonXoffFlow(bool value);
    bool Inx_XonXoffFlow() const { return settings_.Inx_XonXoffFlow; }
    void SetInx_XonXoffFlow(bool value);
    bool ReplaceWhenParityError() const { return settings_.ReplaceWhenParityError; }
    void SetReplaceWhenParityError(bool value);
    bool IgnoreNullChar() const { return settings_.IgnoreNullChar; }
    void SetIgnoreNullChar(bool value);
    TRtsControl RtsControl() const { return settings_.RtsControl; }
    void SetRtsControl(TRtsControl value);
    uint16_t XonLimit() const { return settings_.XonLimit; }
    void SetXonLimit(uint16_t value);
    uint16_t XoffLimit() const { return settings_.XoffLimit; }
    void SetXoffLimit(uint16_t value);
    TByteSize ByteSize() const { return settings_.ByteSize; }
    void SetByteSize(TByteSize value);
    TStopBits StopBits() const { return settings_.StopBits; }
    void SetStopBits(TStopBits value);
    char XonChar() const { return settings_.XonChar; }
    void SetXonChar(char value);
    char XoffChar() const { return settings_.XoffChar; }
    void SetXoffChar(char value);
    char ReplacedChar() const { return settings_.ReplacedChar; }
    void SetReplacedChar(char value);

    // Time-outs: applied at once when changed while open.
    uint32_t ReadIntervalTimeout() const { return timeouts_.ReadIntervalTimeout; }
    void SetReadIntervalTimeout(uint32_t value);
    uint32_t ReadTotalTimeoutMultiplier() const { return timeouts_.ReadTotalTimeoutMultiplier; }
    void SetReadTotalTimeoutMultiplier(uint32_t value);
    uint32_t ReadTotalTimeoutConstant() const { return timeouts_.ReadTotalTimeoutConstant; }
    void SetReadTotalTimeoutConstant(uint32_t value);
    uint32_t WriteTotalTimeoutMultiplier() const { return timeouts_.WriteTotalTimeoutMultiplier; }
    void SetWriteTotalTimeoutMultiplier(uint32_t value);
    uint32_t WriteTotalTimeoutConstant() const { return timeouts_.WriteTotalTimeoutConstant; }
    void SetWriteTotalTimeoutConstant(uint32_t value);

    // Events, raised on the owner's thread; an empty function is skipped.
    TReceiveDataEvent OnReceiveData;
    TReceiveErrorEvent OnReceiveError;
    TModemStateChangeEvent OnModemStateChange;
    TNotifyEvent OnRequestHangup;
    TSendDataEmptyEvent OnSendDataEmpty;
    // An input line (CTS, DSR, DCD, RI) changed: their levels now, ModemLine
    // bits. Heard where the reader looks at the line (a device with modem
    // lines); a device without them never raises it.
    TModemLinesEvent OnModemLinesChange;

    // Test seam: how a name becomes a device. The default opens a POSIX tty.
    void SetDeviceOpener(DeviceOpener opener);

    const CommTimeouts& Timeouts() const { return timeouts_; }

private:
    friend class TCommInternals; // tests' fault injection and queue figures

    void ApplyLineSettings();
    void ApplyTimeouts();
    void RequireOpen() const;
    // Runs steps until a hold or the end; the reason when one is refused.
    std::optional<ECommsError> RunSteps();
    std::optional<ECommsError> RunStep(const LineStep& step);
    void ContinueSequence(); // after a hold
    void EndSequence(const QString& failure);
    template <class T> void SetLineField(T& field, T value);
    template <class T> void SetTimeoutField(T& field, T value);

    QString commName_ = QStringLiteral("COM1");
    LineSettings settings_;
    CommTimeouts timeouts_{100, 0, 0, 0, 0};
    uint64_t accepted_ = 0; // the owner's thread only, like WriteBytes

    struct Impl; // open port, threads, notification object
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvessa
