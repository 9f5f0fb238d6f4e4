#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace tarvessa {

// Sets a widget's tooltip from a function right before it shows; an empty
// text shows none. A child of the widget, so it goes with it.
class ToolTipOnDemand : public QObject {
public:
    ToolTipOnDemand(QWidget* widget, std::function<QString()> text);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QString()> text_;
};

} // namespace tarvessa
