#include "app/StartUp.h"
#include "notice/Version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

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
