// The Receive area's context menu, made once and kept (so a screen reader
// finds its items at every opening): the field's own items, then the
// capture's and the history's; and the capture as the command line starts it.
#include "terminal/capture/view/CaptureController.h"
#include "terminal/history/view/ReceiveHistory.h"
#include "terminal/widgets/EditMenu.h"
#include "terminal/window/TForm1.h"

#include <QMenu>

namespace tarvessa {

QMenu* TForm1::CreateReceiveAreaMenu() {
    QMenu* menu = new EditMenu(Edit5);
    menu->setObjectName(QStringLiteral("ReceiveAreaMenu"));
    menu->addSeparator();
    capture_->AddMenuItem(menu);
    history_->AddMenuItem(menu);
    return menu;
}

bool TForm1::StartCapture(const QString& path, CaptureFormat format, QString& reason) {
    return capture_->Start(path, format, reason);
}

} // namespace tarvessa
