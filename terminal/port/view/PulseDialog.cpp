/*
 * Shows a modal form seeded from an earlier PulseChoice, and Choice returns the edited one. Combo
 * indexes are cast straight to and from PulseLines and PulseOrder, so the item lists must follow
 * the enums' order. Order is enabled only when both lines pulse.
 */
#include "terminal/port/view/PulseDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace tarvessa {

namespace {
// The longest pulse: a minute covers any reset; longer is a typing slip.
constexpr int kLongestMs = 60000;
} // namespace

PulseDialog::PulseDialog(const PulseChoice& choice, QWidget* parent)
    : QDialog(parent), lines_(new QComboBox(this)), order_(new QComboBox(this)),
      length_(new QSpinBox(this)) {
    setObjectName(QStringLiteral("PulseDialog"));
    setWindowTitle(QStringLiteral("Reset pulse"));
    lines_->setObjectName(QStringLiteral("PulseLines"));
    // These four entries must keep the order of the PulseLines values, since indexes convert to
    // them directly.
    lines_->addItems({QStringLiteral("DTR"), QStringLiteral("RTS"), QStringLiteral("DTR and RTS"),
                      QStringLiteral("ESP32 boot loader (RTS/DTR)")});
    lines_->setCurrentIndex(int(choice.lines));
    order_->setObjectName(QStringLiteral("PulseOrder"));
    order_->addItems(
        {QStringLiteral("Together"), QStringLiteral("DTR first"), QStringLiteral("RTS first")});
    order_->setCurrentIndex(int(choice.order));
    length_->setObjectName(QStringLiteral("PulseLength"));
    // The range 1 to 60000 rules out a zero-length pulse. setValue clamps a stored length outside
    // that range to its nearest end.
    length_->setRange(1, kLongestMs);
    length_->setSuffix(QStringLiteral(" ms"));
    length_->setValue(int(choice.length.count()));

    // Order is disabled for every entry but Both, the ESP32 one included.
    const auto orderMatters = [this] {
        order_->setEnabled(PulseLines(lines_->currentIndex()) == PulseLines::Both);
    };
    connect(lines_, &QComboBox::currentIndexChanged, this, orderMatters);
    // Called once here so the initial state matches the choice passed in.
    orderMatters();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Lines:"), lines_);
    form->addRow(QStringLiteral("Turned over (off) for:"), length_);
    form->addRow(QStringLiteral("Order:"), order_);
    form->addRow(buttons);
}

// Order is returned even while it is disabled, with whatever index it kept.
PulseChoice PulseDialog::Choice() const {
    return {PulseLines(lines_->currentIndex()), PulseOrder(order_->currentIndex()),
            std::chrono::milliseconds(length_->value())};
}

} // namespace tarvessa
