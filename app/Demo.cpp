#include "app/Demo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tarvessa {

namespace {

// The simulator prints its device at once; a loaded machine may take a while
// to start it.
constexpr int kStartPatienceMs = 15000;
constexpr int kStopPatienceMs = 3000;

} // namespace

QString DemoPortList(const QString& device, const std::optional<QString>& userList) {
    return device + QLatin1Char(':') + userList.value_or(QStringLiteral("*"));
}

QString DemoDevice::SimulatorBesideProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarvessa-sim"));
}

bool DemoDevice::Start(const QString& simulator, QString& error) {
    const QFileInfo file(simulator);
    if (!file.exists()) {
        error = QStringLiteral("the device simulator %1 was not found").arg(simulator);
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(simulator);
    process_->setArguments({QStringLiteral("demo")});
    // Its complaints reach the user as they are.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t program = ::getpid();
    process_->setChildProcessModifier([program] {
        // The program may have been started with SIGTERM ignored; the
        // simulator must still end on it.
        std::signal(SIGTERM, SIG_DFL);
        // Out of the terminal's foreground group: Ctrl+C reaches the program
        // alone, which closes the port first and then ends the simulator.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != program) // the program died before the line above
            ::_exit(1);
    });
    process_->start();
    if (!process_->waitForStarted(kStartPatienceMs)) {
        error = QStringLiteral("the device simulator %1 could not be started: %2")
                    .arg(simulator, process_->errorString());
        process_.reset();
        return false;
    }
    const QDeadlineTimer deadline(kStartPatienceMs);
    while (!process_->canReadLine() && process_->state() == QProcess::Running &&
           !deadline.hasExpired()) {
        process_->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    device_ = QString::fromLocal8Bit(process_->readLine()).trimmed();
    if (device_.isEmpty()) {
        if (process_->state() == QProcess::NotRunning) {
            error = QStringLiteral("the device simulator %1 ended before naming its device "
                                   "(exit status %2)")
                        .arg(simulator)
                        .arg(process_->exitCode());
        } else {
            error = QStringLiteral("the device simulator %1 named no device").arg(simulator);
        }
        Stop();
        return false;
    }
    std::optional<QString> userList;
    if (qEnvironmentVariableIsSet("TARVESSA_PORTS"))
        userList = qEnvironmentVariable("TARVESSA_PORTS");
    qputenv("TARVESSA_PORTS", DemoPortList(device_, userList).toLocal8Bit());
    return true;
}

DemoDevice::~DemoDevice() {
    Stop();
}

void DemoDevice::Stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate(); // it removes what it made and ends with status 0
        if (!process_->waitForFinished(kStopPatienceMs)) {
            process_->kill();
            process_->waitForFinished(kStopPatienceMs);
        }
    }
    process_.reset();
}

} // namespace tarvessa
