#include "app/Demo.h"
#include "app/ExitSignals.h"
#include "app/StartUp.h"
#include "app/TarvessaApplication.h"
#include "common/ErrorBox.h"
#include "notice/TForm2.h"
#include "terminal/window/TForm1.h"

#include <QScreen>
#include <cstdio>
#include <optional>

namespace {

void Print(const QString& text, FILE* stream) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

// Program start: the command line, then the application with its title, the
// main window (which runs FormCreate), then the hidden notice window, then the
// event loop. --help, --version and a wrong command line are answered before
// anything needs a display.
int main(int argc, char** argv) {
    using tarvessa::CommandLine;
    // Before any thread: a terminating signal from here on waits for the
    // event loop, which closes the window as Exit does.
    tarvessa::ExitSignals::Install();
    const QStringList arguments = tarvessa::ArgumentList(argc, argv);
    if (const CommandLine line = tarvessa::ParseCommandLine(arguments);
        line.action == CommandLine::Action::Help || line.action == CommandLine::Action::Version) {
        Print(line.text, stdout);
        return 0;
    }
    if (const QString missing = tarvessa::MissingDisplay(
            arguments, [](const char* name) { return qEnvironmentVariable(name); });
        !missing.isEmpty()) {
        // A mistyped option is told as it is with a display, status 2.
        if (const CommandLine line = tarvessa::ParseCommandLine(arguments, true);
            line.action == CommandLine::Action::Error) {
            Print(line.text, stderr);
            return 2;
        }
        Print(missing, stderr);
        return 1;
    }

    std::optional<tarvessa::TarvessaApplication> app;
    {
        tarvessa::PlatformStartGuard guard;
        app.emplace(argc, argv);
    }
    tarvessa::InstallErrorBox();
    // The toolkit has taken its own options (-platform, -style, ...) out.
    const CommandLine line = tarvessa::ParseCommandLine(QApplication::arguments());
    if (line.action != CommandLine::Action::Run) {
        Print(line.text, line.action == CommandLine::Action::Error ? stderr : stdout);
        return line.action == CommandLine::Action::Error ? 2 : 0;
    }

    // Before the window, which lists the ports; it ends after the window.
    tarvessa::DemoDevice demo;
    if (line.options.demo) {
        QString error;
        if (!demo.Start(tarvessa::DemoDevice::SimulatorBesideProgram(), error)) {
            Print(QStringLiteral("tarvessa: --demo: %1\n").arg(error), stderr);
            return 1;
        }
        Print(QStringLiteral("tarvessa: COM1 is a simulated device on %1 (it echoes what it "
                             "receives and sends a sine wave)\n")
                  .arg(demo.Device()),
              stderr);
    }

    tarvessa::TForm1 form1;
    tarvessa::TForm2 form2;
    form1.Form2 = &form2;
    if (const QString& file = line.options.capture; !file.isEmpty()) {
        QString reason;
        if (!form1.StartCapture(file, tarvessa::CaptureFormatFor(file), reason)) {
            Print(QStringLiteral("tarvessa: cannot capture to %1: %2\n").arg(file, reason), stderr);
            return 1;
        }
    }
    tarvessa::ExitSignals exitSignals([&form1](int) {
        form1.close();
        QCoreApplication::quit(); // also when the window is not shown
    });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = form1.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form1.move(frame.topLeft());
    }
    form1.show();
    return app->exec();
}
