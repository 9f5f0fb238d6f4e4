#pragma once

// Asks for one whole number in a range. The text is never changed while it
// is typed or pasted; OK (or Return) with a number out of range, or with no
// number, keeps the dialog open with the text as typed and says the range.

#include "terminal/text/NumberEntry.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;

namespace tarvessa {

class NumberDialog : public QDialog {
    Q_OBJECT
public:
    NumberDialog(QWidget* parent, const QString& title, const QString& prompt, NumberRange range,
                 int64_t initial);

    int64_t Value() const { return value_; }
    QLineEdit* Field() const { return field_; }
    QLabel* Refusal() const { return refusal_; }

    void done(int result) override;

private:
    NumberRange range_;
    int64_t value_;
    QLineEdit* field_;
    QLabel* refusal_;
};

// The number, or nothing when the dialog was cancelled.
std::optional<int64_t> AskNumber(QWidget* parent, const QString& title, const QString& prompt,
                                 const NumberRange& range, int64_t initial);

} // namespace tarvessa
