// Exit, closing the window, and the keys the window itself answers: Esc
// presses Exit, Enter presses the focused button or else the default button
// "Sum".
#include "common/Beep.h"
#include "terminal/port/view/DeviceLossController.h"
#include "terminal/send/view/SendTools.h"
#include "terminal/window/TForm1.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace tarvessa {

void TForm1::Button9Click() {
    MessageBeep();
    deviceLoss_->EndWait(); // a port the user leaves is never opened again by itself
    close();
}

// Its close ends the program: nothing goes on being sent.
void TForm1::closeEvent(QCloseEvent* event) {
    sending_->Stop();
    QWidget::closeEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        Button9->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()))
            focused->click();
        else
            Button3->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace tarvessa
