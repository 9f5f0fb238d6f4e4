#include "app/TarvessaApplication.h"

#include "common/ErrorReport.h"

#include <QFont>
#include <QFontDatabase>

namespace tarvessa {

TarvessaApplication::TarvessaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name only: a display name would be appended to every window's
    // caption ("错误！ — Tarvessa"), and a notice's caption is its title.
    setApplicationName(QStringLiteral("Tarvessa"));
    // The captions are Chinese: prefer a CJK font so no glyph shows as a box.
    QFont f = font();
    f.setFamilies(
        {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), f.family()});
    setFont(f);
}

bool TarvessaApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace tarvessa
