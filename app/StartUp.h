#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tarvessa {

// The options of the program. A new option is one field here and one entry in
// StartUp.cpp's option table.
struct StartOptions {
    QString capture;   // --capture FILE: keep every received block in FILE
    bool demo = false; // --demo: a simulated device as COM1
};

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString text; // the help, the version or the error, ready to print
    StartOptions options;
};

// The arguments as the toolkit would decode them (argv[0] first).
QStringList ArgumentList(int argc, char** argv);

// --help and --version win over anything else on the line, so they work before
// the application object exists, while the toolkit's own options (-platform,
// -style, ...) are still in the list. Any other option or argument that is not
// ours is an error: call this once more with the application's arguments(),
// from which the toolkit has removed its own.
//
// toolkitOptionsToo: the toolkit has not taken its options out (no display
// for it to start on), so its documented options are passed over here and
// only the rest can be an error.
CommandLine ParseCommandLine(const QStringList& arguments, bool toolkitOptionsToo = false);

// The one line to print when no window can be shown, or empty when a display
// may be there. `env` reads an environment variable.
QString MissingDisplay(const QStringList& arguments,
                       const std::function<QString(const char*)>& env);

// While it lives, the toolkit's messages are held back; when the toolkit cannot
// start its platform (a display that cannot be opened), the process prints
// one line and exits with status 1 instead of the toolkit's abort. The held
// messages are passed on when it ends.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

} // namespace tarvessa
