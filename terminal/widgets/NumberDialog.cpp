/*
 * Asks for one whole number in a modal dialog. The dialog holds a label naming the range, a line
 * edit with the initial value, a hidden refusal label and OK/Cancel. Accepting passes through
 * done(), which reads the text with ReadNumber; on refusal it shows why and stays open, so only a
 * valid number replaces value_. AskNumber runs the dialog and returns that value, or nothing.
 */
#include "terminal/widgets/NumberDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvessa {

NumberDialog::NumberDialog(QWidget* parent, const QString& title, const QString& prompt,
                           NumberRange range, int64_t initial)
    : QDialog(parent), range_(std::move(range)), value_(initial) {
    setObjectName(QStringLiteral("NumberDialog"));
    setWindowTitle(title);
    auto* label = new QLabel(QStringLiteral("%1 (%2):").arg(prompt, RangeText(range_)), this);
    field_ = new QLineEdit(QString::number(initial), this);
    field_->setObjectName(QStringLiteral("NumberField"));
    // The text is selected so that the first key typed replaces the initial value.
    field_->selectAll();
    label->setBuddy(field_);
    refusal_ = new QLabel(this);
    refusal_->setObjectName(QStringLiteral("NumberRefusal"));
    QPalette palette = refusal_->palette();
    palette.setColor(QPalette::WindowText, QColor(0xC0, 0x10, 0x10));
    refusal_->setPalette(palette);
    refusal_->setWordWrap(true);
    refusal_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A word typed after a refusal is a new try: the old word goes.
    connect(field_, &QLineEdit::textEdited, refusal_, &QLabel::hide);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(refusal_);
    layout->addWidget(buttons);
    // The dialog follows its size hint, so it grows when the wrapped refusal appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void NumberDialog::done(int result) {
    if (result == Accepted) {
        const NumberEntry entry = ReadNumber(field_->text(), range_);
        // Returning without the base done() keeps the dialog open and exec() waiting.
        if (!entry.value) {
            refusal_->setText(entry.refusal);
            refusal_->show();
            field_->setFocus();
            field_->selectAll();
            return;
        }
        value_ = *entry.value;
    }
    QDialog::done(result);
}

std::optional<int64_t> AskNumber(QWidget* parent, const QString& title, const QString& prompt,
                                 const NumberRange& range, int64_t initial) {
    NumberDialog dialog(parent, title, prompt, range, initial);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Value();
}

} // namespace tarvessa
