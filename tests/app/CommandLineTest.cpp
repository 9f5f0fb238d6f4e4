#include "app/StartUp.h"
#include "notice/Version.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvessa;
using Action = CommandLine::Action;

namespace {

QStringList Line(const QStringList& arguments) {
    return QStringList{QStringLiteral("tarvessa")} + arguments;
}

} // namespace

// Before the application object exists the toolkit's own options are still on
// the line: --help and --version must be found among them, and nothing else
// taken for them.
TEST(CommandLine, ParsesOurOptionsBesideTheToolkits) {
    const struct {
        QStringList arguments;
        Action action;
        const char* textHas;
    } cases[] = {
        {{}, Action::Run, ""},
        {{"--help"}, Action::Help, "Usage: tarvessa [options]"},
        {{"-h"}, Action::Help, "-v, --version"},
        {{"--version"}, Action::Version, "tarvessa "},
        {{"-v"}, Action::Version, "tarvessa "},
        {{"-platform", "offscreen", "--help"}, Action::Help, "Usage:"},
        {{"--bogus", "--version"}, Action::Version, "tarvessa "},
        // Single-dash words are whole options, not bundles of letters: the
        // toolkit's -stylesheet holds an "h" and a "v" but is neither.
        {{"-stylesheet", "x.qss"}, Action::Error, "Unknown option 'stylesheet'"},
        {{"-hv"}, Action::Error, "Unknown option 'hv'"},
        {{"--bogus"}, Action::Error, "Unknown option 'bogus'"},
        {{"COM1"}, Action::Error, "Unexpected argument 'COM1'"},
        {{"--", "--help"}, Action::Error, "Unexpected argument '--help'"},
        {{"--capture", "x.bin"}, Action::Run, ""},
        {{"--capture=a b.log"}, Action::Run, ""},
        {{"--capture"}, Action::Error, "Missing value after '--capture'."},
        {{"--capture="}, Action::Error, "--capture needs a file name."},
        {{"--help"}, Action::Help, "--capture <FILE>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(Line(c.arguments));
        EXPECT_EQ(line.action, c.action);
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(c.textHas))) << line.text.toStdString();
        EXPECT_TRUE(line.action == Action::Run || line.text.endsWith('\n'));
    }
    EXPECT_EQ(ParseCommandLine(Line({"--version"})).text, "tarvessa " + VersionText() + "\n");
    EXPECT_TRUE(ParseCommandLine(Line({})).text.isEmpty());
    EXPECT_EQ(ParseCommandLine(Line({})).options.capture, "");
    EXPECT_EQ(ParseCommandLine(Line({"--capture", "x.bin"})).options.capture, "x.bin");
    EXPECT_EQ(ParseCommandLine(Line({"--capture=a b.log"})).options.capture, "a b.log");
    // Before a toolkit that cannot start: its options are no error, others are.
    EXPECT_EQ(ParseCommandLine(Line({"-stylesheet", "x.qss", "-reverse"}), true).action,
              Action::Run);
    EXPECT_EQ(ParseCommandLine(Line({"-style=Fusion", "--capture", "x.bin"}), true).options.capture,
              "x.bin");
    EXPECT_TRUE(ParseCommandLine(Line({"-style", "Fusion", "--bogus"}), true)
                    .text.contains("Unknown option 'bogus'"));
}

TEST(CommandLine, NoDisplayIsOneLineThatSaysWhatToDo) {
    const struct {
        std::map<QString, QString> env;
        QStringList arguments;
        bool missing;
    } cases[] = {
        {{}, {}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, {}, true},
        {{{"DISPLAY", ":0"}}, {}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {{}, {"-platform", "offscreen"}, false},
        {{}, {"--platform", "vnc"}, false},
    };
    for (const auto& c : cases) {
        const QString missing = MissingDisplay(Line(c.arguments), [&](const char* name) {
            const auto it = c.env.find(QString::fromLatin1(name));
            return it == c.env.end() ? QString() : it->second;
        });
        EXPECT_EQ(!missing.isEmpty(), c.missing) << missing.toStdString();
        if (c.missing) {
            EXPECT_EQ(missing.count('\n'), 1);
            EXPECT_TRUE(missing.endsWith('\n'));
            EXPECT_TRUE(missing.contains("desktop session"));
            EXPECT_TRUE(missing.contains("TARVESSA_HEADLESS=1 scripts/run"));
        }
    }
}

// The programs themselves, as a shell runs them. Without a display the window
// program must neither open a window nor let the toolkit abort.
TEST(CommandLine, ProgramsAnswerAndExit) {
    QTemporaryDir runtime; // keeps the toolkit quiet about XDG_RUNTIME_DIR
    ASSERT_TRUE(runtime.isValid());
    const QString app = QStringLiteral(TARVESSA_APP_PATH);
    const QString sim = QStringLiteral(TARVESSA_SIM_PATH);
    const QString noWindow = QStringLiteral("tarvessa: no window can be shown (");
    const struct {
        QString program;
        QStringList arguments;
        std::map<QString, QString> env; // on top of an environment without any display
        int status;
        QString out; // standard output starts with this
        QString err; // standard error is one line that starts with this, or empty
    } cases[] = {
        {app, {"--help"}, {}, 0, "Usage: tarvessa [options]\n", ""},
        {app, {"-h"}, {}, 0, "Usage: tarvessa [options]\n", ""},
        {app, {"--version"}, {}, 0, "tarvessa " + VersionText() + "\n", ""},
        {app, {"-v"}, {}, 0, "tarvessa " + VersionText() + "\n", ""},
        {app,
         {"--bogus"},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         2,
         "",
         "tarvessa: Unknown option 'bogus'."},
        {app,
         {"-platform", "offscreen", "--bogus"},
         {},
         2,
         "",
         "tarvessa: Unknown option 'bogus'."},
        {app,
         {"-platform", "offscreen", "COM1"},
         {},
         2,
         "",
         "tarvessa: Unexpected argument 'COM1'."},
        {app, {}, {}, 1, "", noWindow + "$DISPLAY and $WAYLAND_DISPLAY are empty)"},
        // Without a display the line is read first, the toolkit's options passed over.
        {app, {"--bogus"}, {}, 2, "", "tarvessa: Unknown option 'bogus'."},
        {app, {"-style", "Fusion", "--bogus"}, {}, 2, "", "tarvessa: Unknown option 'bogus'."},
        {app, {"--capture"}, {}, 2, "", "tarvessa: Missing value after '--capture'."},
        {app, {"-style", "Fusion", "-reverse"}, {}, 1, "", noWindow},
        // A display that is named but cannot be reached, and a platform that
        // cannot start without one: the toolkit's own fatal error, told in one line.
        {app, {}, {{"DISPLAY", ":4093"}}, 1, "", noWindow + "could not connect to display :4093)"},
        {app, {}, {{"QT_QPA_PLATFORM", "xcb"}}, 1, "", noWindow},
        {app, {}, {{"QT_QPA_PLATFORM", "no-such-platform"}}, 1, "", noWindow},
        {sim, {"--version"}, {}, 0, "tarvessa-sim " + VersionText() + "\n", ""},
        {sim, {"--help"}, {}, 0, "usage: tarvessa-sim", ""},
        {sim, {"--bogus"}, {}, 2, "", "tarvessa-sim: unknown argument: --bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.program.section('/', -1) + ' ' + c.arguments.join(' ')).toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const auto& [name, value] : c.env) {
            env.insert(name, value);
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(c.program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.status);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        if (c.out.isEmpty()) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
        }
        if (c.err.isEmpty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(err.startsWith(c.err)) << err.toStdString();
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
    }
}

namespace {

// The window program on the offscreen platform, as a user the test chooses:
// root's override of file modes would hide a read-only file.
struct ProgramRun {
    QTemporaryDir runtime;
    QProcess process;

    ProgramRun(const QStringList& arguments, uid_t user) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("TARVESSA_PORTS"), QStringLiteral("/dev/null"));
        ::chown(QFile::encodeName(runtime.path()).constData(), user, user);
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([user] {
            // As from a terminal: the signals at their defaults, none blocked
            // (a background job of a script would ignore SIGINT).
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (user != ::geteuid() && (::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(99);
        });
        process.start(QStringLiteral(TARVESSA_APP_PATH), arguments);
    }
    QString lastErrorLine() {
        const QStringList lines =
            QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

// An ordinary user: the test's own, or nobody when the test runs as root.
uid_t OrdinaryUser() {
    return ::geteuid() == 0 ? 65534 : ::geteuid();
}

} // namespace

// A capture file that cannot be opened ends the program before its window,
// in one line that names the file and the reason.
TEST(CommandLine, CaptureFileThatCannotBeOpened) {
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString readOnly = dir.filePath("read-only.bin");
    {
        QFile file(readOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    const struct {
        QString path;
        int error;
    } cases[] = {
        {dir.filePath("missing/c.bin"), ENOENT},
        {readOnly, EACCES},
        {dir.path(), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ProgramRun run({"--capture", c.path}, OrdinaryUser());
        // A checkout in a folder only its owner may enter (mktemp -d) keeps
        // nobody from running the program at all.
        if (!run.process.waitForStarted(30000) && OrdinaryUser() != ::geteuid())
            GTEST_SKIP() << "user " << OrdinaryUser() << " cannot run " << TARVESSA_APP_PATH;
        ASSERT_TRUE(run.process.waitForFinished(30000));
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 1);
        EXPECT_EQ(run.lastErrorLine(),
                  QStringLiteral("tarvessa: cannot capture to %1: %2")
                      .arg(c.path, QString::fromLocal8Bit(std::strerror(c.error))));
    }
    QFile file(readOnly);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept");
}

// SIGTERM, SIGINT and SIGHUP end the program the way Exit does (status 0),
// not on the spot; what the capture file held is kept.
TEST(CommandLine, TerminatingSignalsEndTheProgramAsExitDoes) {
    QTemporaryDir dir;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const QString file = dir.filePath(QStringLiteral("capture-%1.bin").arg(signal));
        {
            QFile held(file);
            ASSERT_TRUE(held.open(QIODevice::WriteOnly));
            held.write("held");
        }
        ProgramRun run({"--capture", file}, ::geteuid());
        ASSERT_TRUE(run.process.waitForStarted(30000));
        // The window exists once the program reads its events; a signal
        // that comes earlier waits for it.
        QThread::msleep(300);
        ::kill(static_cast<pid_t>(run.process.processId()), signal);
        ASSERT_TRUE(run.process.waitForFinished(30000));
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit) << "killed by the signal";
        EXPECT_EQ(run.process.exitCode(), 0);
        QFile held(file);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        EXPECT_EQ(held.readAll(), "held");
    }
}
