#pragma once

// Asks how to pulse the modem lines: which line(s) (or the ESP32 boot-loader
// sequence), how long each stays turned over, and in which order.

#include "serial/LineSequence.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

namespace tarvessa {

class PulseDialog : public QDialog {
    Q_OBJECT
public:
    PulseDialog(const PulseChoice& choice, QWidget* parent);

    PulseChoice Choice() const;
    QComboBox* Lines() const { return lines_; }
    QComboBox* Order() const { return order_; }
    QSpinBox* Length() const { return length_; }

private:
    QComboBox* lines_;
    QComboBox* order_;
    QSpinBox* length_;
};

} // namespace tarvessa
