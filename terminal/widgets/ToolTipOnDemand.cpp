/*
 * On each tooltip request, sets the widget's tooltip from the stored function; returning false
 * lets the widget handle the request afterwards.
 */
#include "terminal/widgets/ToolTipOnDemand.h"

#include <QEvent>
#include <QWidget>
#include <utility>

namespace tarvessa {

ToolTipOnDemand::ToolTipOnDemand(QWidget* widget, std::function<QString()> text)
    : QObject(widget), text_(std::move(text)) {
    widget->installEventFilter(this);
}

bool ToolTipOnDemand::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        static_cast<QWidget*>(watched)->setToolTip(text_());
    return false;
}

} // namespace tarvessa
