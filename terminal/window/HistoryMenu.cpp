// The receive history from the main window: made with the window, fed by the
// receive handler and every opening, opened from the Receive area's context
// menu and with Ctrl+H.
#include "terminal/history/view/ReceiveHistoryWindow.h"
#include "terminal/port/PortSummary.h"
#include "terminal/window/TForm1.h"

#include <QMenu>
#include <QShortcut>

namespace tarvessa {

void AddReceiveHistoryItem(QMenu* menu, ReceiveHistory* history) {
    QAction* item =
        menu->addAction(QStringLiteral("Receive history…"), history, &ReceiveHistory::Show);
    item->setObjectName(QStringLiteral("ReceiveHistory"));
    // Shown in the menu only; the main window's own shortcut acts.
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    item->setShortcutContext(Qt::WidgetShortcut);
}

void TForm1::ConnectHistory() {
    History = new ReceiveHistory(
        [this] {
            const QString path = openDevice_.path.isEmpty() ? Comm1->CommName() : openDevice_.path;
            return QStringLiteral("%1 · %2").arg(
                path, LineSettingsText(Comm1->BaudRate(), Comm1->ByteSize(), Comm1->Parity(),
                                       Comm1->StopBits()));
        },
        [this](const QString& title, const QString& text) { ShowNotice(title, text); }, this);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    shortcut->setObjectName(QStringLiteral("ReceiveHistoryShortcut"));
    connect(shortcut, &QShortcut::activated, History, &ReceiveHistory::Show);
}

} // namespace tarvessa
