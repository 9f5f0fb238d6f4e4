#include "app/TarvessaApplication.h"

#include "common/ErrorReport.h"
#include "common/ProgramFont.h"

namespace tarvessa {

TarvessaApplication::TarvessaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name only: a display name would be appended to every window's
    // caption ("错误！ — Tarvessa"), and a notice's caption is its title.
    setApplicationName(QStringLiteral("Tarvessa"));
    // The desktop entry's name: on Wayland the window gets its icon and its
    // menu entry by it.
    setDesktopFileName(QStringLiteral(TARVESSA_APP_ID));
    setFont(ProgramFont(font()));
}

bool TarvessaApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace tarvessa
