/*
 * Turns the program's arguments into one decision (run, help, version or error) and keeps the
 * toolkit's platform start from aborting without a clear message. ParseCommandLine builds a
 * QCommandLineParser from OptionTable, adding ToolkitOptionTable when the toolkit has not yet
 * taken its own options, and checks help and version before any error. HelpText lines up the
 * option table through OptionNames. MissingDisplay and HoldMessage both report through
 * NoWindowLine. PlatformStartGuard points the toolkit's message handler at HoldMessage for its
 * lifetime, keeps messages in the global heldMessages, and passes them to the previous handler
 * when it ends.
 */
#include "app/StartUp.h"

#include "notice/Version.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarvessa {

namespace {

// isSet and value look options up by these long names, so each entry in OptionTable must use the
// same constant.
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kCapture = QStringLiteral("capture");
const QString kDemo = QStringLiteral("demo");

// Every option of the program, in the order the help lists them.
std::vector<QCommandLineOption> OptionTable() {
    // A one-letter name is shown with one dash in the help and a longer one with two.
    return {
        {{QStringLiteral("h"), kHelp}, QStringLiteral("Show this help and exit.")},
        {{QStringLiteral("v"), kVersion}, QStringLiteral("Show the version and exit.")},
        {kCapture,
         QStringLiteral("Append every received block to FILE: the raw bytes, or for a\n"
                        "name ending in .log one line per block (time, count, hex, text)."),
         QStringLiteral("FILE")},
        {kDemo,
         QStringLiteral("Start the device simulator tarvessa-sim (beside this program) as COM1:\n"
                        "it echoes what it receives and sends a sine wave. It ends with the\n"
                        "program.")},
    };
}

// The toolkit's own options (QGuiApplication's, QApplication's and the X11
// platform's), passed over when the toolkit cannot take them itself.
std::vector<QCommandLineOption> ToolkitOptionTable() {
    // Each of these takes a value, so "-platform offscreen" uses up its next word; otherwise
    // "offscreen" would be left as a positional argument and reported as unexpected.
    std::vector<QCommandLineOption> options;
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display", "geometry",
          "title", "icon", "name", "visual", "ncols", "qmljsdebugger"})
        options.emplace_back(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    // Plain flags with no value.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap"})
        options.emplace_back(QString::fromLatin1(name));
    return options;
}

// For example {"h", "help"} gives "-h, --help", and the capture option gives "--capture <FILE>".
QString OptionNames(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names()) {
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty()) {
        text += QStringLiteral(" <%1>").arg(option.valueName());
    }
    return text;
}

// width is the longest name column: "--capture <FILE>" gives 16 against 13 for "-v, --version".
// Each description then starts at column width + 4, after two spaces of indent and two of gap.
QString HelpText(const std::vector<QCommandLineOption>& options) {
    qsizetype width = 0;
    for (const auto& option : options) {
        width = std::max(width, OptionNames(option).size());
    }
    QString text = QStringLiteral(
        "Usage: tarvessa [options]\n"
        "A serial-line terminal with a live waveform and a calculator, in one window.\n"
        "\n"
        "Options:\n");
    for (const auto& option : options) {
        QString description = option.description();
        // Continuation lines of a description are indented by that same width + 4, so they line up
        // under its first line.
        description.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(width + 4, ' '));
        text +=
            QStringLiteral("  %1  %2\n").arg(OptionNames(option).leftJustified(width), description);
    }
    text += QStringLiteral(
        "\n"
        "A capture file is appended to, never truncated. The Receive area's context menu\n"
        "starts and stops a capture as well. SIGTERM, SIGINT and SIGHUP end the program\n"
        "as Exit does, with the capture written out and the port closed.\n"
        "\n"
        "The toolkit's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
        "\n"
        "Environment:\n"
        "  TARVESSA_PORTS  device paths joined by ':' that stand for COM1, COM2, ...;\n"
        "                  '*' in the list stands for the devices found on the machine\n");
    return text;
}

// Shared by MissingDisplay, which needs no toolkit, and by HoldMessage, once the platform has
// failed to start.
QString NoWindowLine(const QString& reason) {
    return QStringLiteral("tarvessa: no window can be shown (%1); start it in a desktop session, "
                          "or run it invisibly with TARVESSA_HEADLESS=1 scripts/run\n")
        .arg(reason);
}

// A message of the toolkit kept for later, with its context copied: the
// context's strings may belong to a platform plugin that is unloaded when it
// fails.
struct HeldMessage {
    // The pointers in a QMessageLogContext are copied into QByteArrays here; a null pointer
    // becomes a null array, so the difference between null and empty survives.
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

// The toolkit's message handler is a plain function, so what it holds is
// global. Only the main thread touches it, while the application object is
// being built (PlatformStartGuard's lifetime).
QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

// Gives back the null pointer that a null array came from, so the replayed context matches the one
// the toolkit passed.
const char* OrNull(const QByteArray& text) {
    return text.isNull() ? nullptr : text.constData();
}

// Other messages are only collected. A fatal one is answered here, because the toolkit aborts as
// soon as this returns.
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The toolkit aborts right after this call: its platform could not
        // start. The first thing it complained about is the reason.
        QString reason = text.section(QLatin1Char('\n'), 0, 0);
        // Debug and info messages are passed over. With a held warning "A\nB" and a fatal "C", the
        // reason is "A"; with no warning held it is "C".
        for (const HeldMessage& message : heldMessages) {
            if (message.type != QtDebugMsg && message.type != QtInfoMsg) {
                reason = message.text.section(QLatin1Char('\n'), 0, 0);
                break;
            }
        }
        std::fputs(NoWindowLine(reason.trimmed()).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        // _Exit runs no destructors, so the held messages are never replayed, and the toolkit
        // never reaches its abort.
        std::_Exit(1);
    }
    // Messages are kept in the order they arrive, which is the order the guard replays them.
    heldMessages.push_back(
        {type, context.file, context.function, context.category, context.line, text});
}

} // namespace

// Each argument is decoded with the local 8-bit codec; argc of 0 gives an empty list.
QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// Checks run in a fixed order: help, then version, then the parse result, then a positional
// argument, then an empty capture. "--help --bogus" therefore prints the help, while "--bogus
// stray" reports the parse error rather than "stray".
CommandLine ParseCommandLine(const QStringList& arguments, bool toolkitOptionsToo) {
    const std::vector<QCommandLineOption> options = OptionTable();
    QCommandLineParser parser;
    // "-platform" and "-style" are single words, not bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const auto& option : options) {
        parser.addOption(option);
    }
    if (toolkitOptionsToo) {
        for (const auto& option : ToolkitOptionTable()) {
            parser.addOption(option);
        }
    }
    // The result is kept rather than returned, so that help and version can still be honoured on a
    // line that fails to parse.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(kHelp)) {
        // The help lists only the program's own options, even when the toolkit's options were
        // added to the parser.
        return {CommandLine::Action::Help, HelpText(options), {}};
    }
    if (parser.isSet(kVersion)) {
        return {
            CommandLine::Action::Version, QStringLiteral("tarvessa %1\n").arg(VersionText()), {}};
    }
    QString error;
    if (!parsed) {
        error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]);
    } else if (parser.isSet(kCapture) && parser.value(kCapture).isEmpty()) {
        error = QStringLiteral("--capture needs a file name.");
    }
    if (!error.isEmpty()) {
        return {CommandLine::Action::Error,
                QStringLiteral("tarvessa: %1 See tarvessa --help.\n").arg(error),
                {}};
    }
    StartOptions start;
    // Empty when --capture was not given, and callers take empty to mean no capture.
    start.capture = parser.value(kCapture);
    start.demo = parser.isSet(kDemo);
    return {CommandLine::Action::Run, {}, start};
}

// Returns empty as soon as any way to a window is named. For example, with no -platform and
// QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY all empty, it returns the no-window line.
QString MissingDisplay(const QStringList& arguments,
                       const std::function<QString(const char*)>& env) {
    // A platform named on the line or in QT_QPA_PLATFORM (offscreen, vnc, ...)
    // may need no display; if it cannot start, PlatformStartGuard says so.
    for (const QString& argument : arguments.mid(1)) {
        // Only a separate -platform or --platform word is matched; mid(1) leaves out the program
        // path.
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform")) {
            return {};
        }
    }
    if (!env("QT_QPA_PLATFORM").isEmpty() || !env("DISPLAY").isEmpty() ||
        !env("WAYLAND_DISPLAY").isEmpty()) {
        return {};
    }
    return NoWindowLine(QStringLiteral("$DISPLAY and $WAYLAND_DISPLAY are empty"));
}

PlatformStartGuard::PlatformStartGuard() {
    // Drops messages left by an earlier guard, so one guard's replay never repeats another's.
    heldMessages.clear();
    // qInstallMessageHandler returns the handler it replaces, which the destructor puts back.
    previousHandler = qInstallMessageHandler(HoldMessage);
}

PlatformStartGuard::~PlatformStartGuard() {
    // The handler is restored before the replay, so the replayed messages reach it and are not
    // held again.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : heldMessages) {
        const QMessageLogContext context(OrNull(message.file), message.line,
                                         OrNull(message.function), OrNull(message.category));
        if (previousHandler != nullptr) {
            previousHandler(message.type, context, message.text);
        } else {
            // With no earlier handler installed, only the text is printed, one message per line.
            std::fprintf(stderr, "%s\n", message.text.toLocal8Bit().constData());
        }
    }
    heldMessages.clear();
}

} // namespace tarvessa
