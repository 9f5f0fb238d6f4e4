/*
 * Checks the demo mode that pairs the program with a device simulator on a pseudo-terminal. It
 * covers the port-list string that puts the simulator's device first, DemoDevice's start, failure
 * messages and cleanup, and the built program's --demo run ending under signals. Process liveness
 * and parentage come from Linux /proc stat lines read by Alive, EndsWithin and ChildrenOf.
 * PortsVariable saves and restores TARVESSA_PORTS around tests that change it. DemoRun launches
 * the program with an offscreen platform, a private runtime directory and default signal handling,
 * as from a terminal.
 */
#include "app/Demo.h"
#include "serial/PortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvessa;

namespace {

// Bound in milliseconds for each wait on a child process or its output.
constexpr int kPatienceMs = 30000;

// False once the process is gone or a zombie nobody has reaped yet.
bool Alive(qint64 pid) {
    // If the pid no longer exists the stat file cannot be opened, and the process counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype end = fields.lastIndexOf(')'); // the name may hold spaces
    // The state letter sits two characters past the last ')'. For example, in "123 (a b) Z 1" the
    // ')' is at index 8 and index 10 holds 'Z', so a zombie counts as dead, as does a line with no
    // ')'.
    return end >= 0 && fields.mid(end + 2, 1) != "Z";
}

bool EndsWithin(qint64 pid, int ms) {
    // Polls every 50 ms, so a wait can overrun ms by up to one sleep. The final Alive call
    // decides, so a process that ends during the last sleep still passes.
    for (int waited = 0; waited < ms && Alive(pid); waited += 50)
        QThread::msleep(50);
    return !Alive(pid);
}

// The children of `parent`, from every process's stat line.
QList<qint64> ChildrenOf(qint64 parent) {
    QList<qint64> children;
    // Only numeric entry names are process ids; any other name fails toLongLong and is skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process that ended between the listing and this open is skipped along with non-numeric
        // names.
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        // After ')' and its space come the state and then the parent pid, so after[1] is the
        // parent. For example, "77 (sim) S 42" lists 77 as a child of 42.
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == parent)
            children << pid;
    }
    return children;
}

// Captures TARVESSA_PORTS at construction and puts it back on destruction. It keeps "unset" apart
// from "set but empty", so a test leaves the environment exactly as it found it.
class PortsVariable {
public:
    PortsVariable() : set_(qEnvironmentVariableIsSet(kName)), value_(qgetenv(kName)) {}
    ~PortsVariable() {
        if (set_)
            qputenv(kName, value_);
        else
            qunsetenv(kName);
    }

private:
    static constexpr const char* kName = "TARVESSA_PORTS";
    bool set_;
    QByteArray value_;
};

} // namespace

// The simulator device is joined in front of the user's list with ':'. With no user value, "*"
// follows it; an empty value leaves nothing after the separator.
TEST(Demo, SimulatorGoesFirstInThePortList) {
    const struct {
        std::optional<QString> user;
        QString list;
    } cases[] = {
        {std::nullopt, "/dev/pts/4:*"},
        {QString("/dev/ttyUSB1"), "/dev/pts/4:/dev/ttyUSB1"},
        {QString("/dev/pts/9:*"), "/dev/pts/4:/dev/pts/9:*"},
        {QString(""), "/dev/pts/4:"}, // set but empty: no other port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.value_or("(unset)").toStdString());
        EXPECT_EQ(DemoPortList("/dev/pts/4", c.user), c.list);
    }
}

// COM1 is the simulator's device, the user's own list follows it, and the
// simulator ends with the object.
TEST(Demo, SimulatorIsCom1UntilTheEnd) {
    PortsVariable restore;
    for (const bool userList : {false, true}) {
        SCOPED_TRACE(userList);
        // The second pass puts /dev/null in the user's list, so COM2 must resolve to it behind the
        // simulator's COM1.
        if (userList)
            qputenv("TARVESSA_PORTS", "/dev/null");
        else
            qunsetenv("TARVESSA_PORTS");
        qint64 pid = 0;
        {
            // The inner scope destroys demo before the final Alive check, and that destruction is
            // what must end the simulator.
            DemoDevice demo;
            QString error;
            ASSERT_TRUE(demo.Start(QStringLiteral(TARVESSA_SIM_PATH), error))
                << error.toStdString();
            EXPECT_TRUE(error.isEmpty());
            EXPECT_TRUE(demo.Device().startsWith("/dev/pts/")) << demo.Device().toStdString();
            // Once Start succeeds, COM1 must resolve to the pseudo-terminal the simulator named.
            EXPECT_EQ(ResolvePortName("COM1"), demo.Device());
            if (userList) {
                EXPECT_EQ(ResolvePortName("COM2"), "/dev/null");
            }
            pid = demo.ProcessId();
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(Alive(pid));
        }
        // After DemoDevice is destroyed, the simulator must be gone or an unreaped zombie; Alive
        // treats both as ended.
        EXPECT_FALSE(Alive(pid));
    }
}

TEST(Demo, SimulatorThatCannotServeIsReported) {
    QTemporaryDir dir;
    // Writes a script into the temporary directory, sets the given permission bits with chmod, and
    // returns its path.
    const auto script = [&](const QString& name, const QByteArray& text, int mode) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    // Four failures: a simulator that is absent, one that is not executable, one that exits with
    // status 3 before naming a device, and one that prints an empty line and then stays alive for
    // a minute without naming one.
    const struct {
        QString simulator;
        QString errorHas;
    } cases[] = {
        {dir.filePath("missing"), "was not found"},
        {script("not-executable", "#!/bin/sh\n", 0644), "could not be started"},
        {script("ends", "#!/bin/sh\nexit 3\n", 0755),
         "ended before naming its device (exit status 3)"},
        {script("silent", "#!/bin/sh\necho\nexec sleep 60\n", 0755), "named no device"},
    };
    PortsVariable restore;
    qunsetenv("TARVESSA_PORTS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simulator.toStdString());
        DemoDevice demo;
        QString error;
        EXPECT_FALSE(demo.Start(c.simulator, error));
        // Each message must name the simulator path as well as the particular failure.
        EXPECT_TRUE(error.contains(c.simulator)) << error.toStdString();
        EXPECT_TRUE(error.contains(c.errorHas)) << error.toStdString();
        // A failed start must leave the variable unset, as it was cleared before the loop.
        EXPECT_FALSE(qEnvironmentVariableIsSet("TARVESSA_PORTS"));
    }
}

namespace {

// The runtime directory is declared before the process, so the process is destroyed first and the
// directory outlives it.
struct DemoRun {
    QTemporaryDir runtime;
    QProcess process;

    explicit DemoRun(const QString& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window come up without a display. The private
        // XDG_RUNTIME_DIR keeps runs apart, and removing TARVESSA_PORTS keeps the caller's list
        // out of the program.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("TARVESSA_PORTS"));
        process.setProcessEnvironment(env);
        // Runs in the child between fork and exec, so the test runner's signal dispositions and
        // mask do not reach the program, and the kills below act on it as they would from a shell.
        process.setChildProcessModifier([] {
            // As from a terminal: the signals at their defaults, none blocked.
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
        });
        process.start(program, {QStringLiteral("--demo")});
    }
    // Standard error up to the line that names the simulated device.
    QString WaitForDeviceLine() {
        QString seen;
        // Reads stderr chunk by chunk until the device sentence appears. A timed-out wait ends the
        // loop, and what was seen is returned so the caller's assertion can print it.
        while (!seen.contains("COM1 is a simulated device on ") &&
               process.waitForReadyRead(kPatienceMs)) {
            seen += QString::fromLocal8Bit(process.readAllStandardError());
        }
        return seen;
    }
};

} // namespace

// The program started with --demo runs the simulator beside it as its child,
// and the simulator ends with the program however the program ends.
TEST(Demo, ProgramEndsItsSimulator) {
    // SIGTERM and SIGINT must end the program normally with status 0. SIGKILL gives it no chance
    // to tidy up, yet the simulator must still end.
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        DemoRun run(QStringLiteral(TARVESSA_APP_PATH));
        run.process.setReadChannel(QProcess::StandardError);
        ASSERT_TRUE(run.process.waitForStarted(kPatienceMs));
        const QString line = run.WaitForDeviceLine();
        ASSERT_TRUE(line.startsWith("tarvessa: COM1 is a simulated device on /dev/pts/"))
            << line.toStdString();
        // The program must have exactly one child, the simulator.
        const QList<qint64> children = ChildrenOf(run.process.processId());
        ASSERT_EQ(children.size(), 1);
        const qint64 simulator = children[0];
        // The simulator beside the program (in the build tree a link to it).
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(simulator));
        ASSERT_TRUE(command.open(QIODevice::ReadOnly));
        const QString beside =
            QFileInfo(QStringLiteral(TARVESSA_APP_PATH)).dir().filePath("tarvessa-sim");
        // cmdline holds NUL-terminated arguments: the simulator path next to the program, then
        // "demo".
        EXPECT_EQ(command.readAll(), QFile::encodeName(beside) + '\0' + "demo" + '\0');
        // The exe link resolves to the real file, so comparing canonical paths accepts the build
        // tree's link to the simulator.
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(simulator)).canonicalFilePath(),
                  QFileInfo(QStringLiteral(TARVESSA_SIM_PATH)).canonicalFilePath());
        // A Ctrl+C in the terminal goes to the program's process group only.
        EXPECT_EQ(::getpgid(static_cast<pid_t>(simulator)), simulator);
        QThread::msleep(300); // let the window come up
        ::kill(static_cast<pid_t>(run.process.processId()), signal);
        // Waiting for the finish also collects the program's exit status and code for the checks
        // below.
        ASSERT_TRUE(run.process.waitForFinished(kPatienceMs));
        if (signal != SIGKILL) {
            EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run.process.exitCode(), 0);
        }
        // The extra kill only stops a failing run from leaving a stray simulator behind.
        EXPECT_TRUE(EndsWithin(simulator, kPatienceMs)) << "the simulator outlived the program";
        if (Alive(simulator))
            ::kill(static_cast<pid_t>(simulator), SIGKILL);
    }
}

// A program without its simulator beside it says so and shows no window.
TEST(Demo, ProgramWithoutSimulatorSaysSo) {
    // A copy in a fresh directory has no tarvessa-sim next to it, so --demo must exit with code 1
    // and print exactly one stderr line naming the path it looked for.
    QTemporaryDir dir;
    const QString copy = dir.filePath("tarvessa");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVESSA_APP_PATH), copy));
    DemoRun run(copy);
    ASSERT_TRUE(run.process.waitForFinished(kPatienceMs));
    EXPECT_EQ(run.process.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(run.process.readAllStandardError()),
              QStringLiteral("tarvessa: --demo: the device simulator %1 was not found\n")
                  .arg(dir.filePath("tarvessa-sim")));
}
