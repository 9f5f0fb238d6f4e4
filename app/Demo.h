#pragma once

#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

namespace tarvessa {

// The TARVESSA_PORTS that makes `device` COM1: before the list the user set
// (`userList`, when TARVESSA_PORTS was set at all), else before the devices
// found on the machine ('*').
QString DemoPortList(const QString& device, const std::optional<QString>& userList);

// `tarvessa --demo`: the device simulator (`tarvessa-sim demo`: it echoes what
// it receives and sends a sine wave) on a pseudo-terminal, as COM1. It ends
// with this object; when the program dies without running its destructors
// (SIGKILL, a crash) the kernel sends the simulator SIGTERM.
class DemoDevice {
public:
    DemoDevice() = default;
    ~DemoDevice();
    DemoDevice(const DemoDevice&) = delete;
    DemoDevice& operator=(const DemoDevice&) = delete;

    // tarvessa-sim in the folder of the running program, so the installed
    // program finds the installed simulator and a build tree its own.
    static QString SimulatorBesideProgram();

    // Starts `simulator demo`, waits for its device and sets TARVESSA_PORTS so
    // that COM1 is that device. False, with `error` saying why, when the
    // simulator is missing, cannot start or ends before naming its device.
    bool Start(const QString& simulator, QString& error);

    QString Device() const { return device_; }
    qint64 ProcessId() const { return process_ ? process_->processId() : 0; }

private:
    void Stop();

    std::unique_ptr<QProcess> process_;
    QString device_;
};

} // namespace tarvessa
