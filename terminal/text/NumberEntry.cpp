/*
 * Reads typed text as a whole number within a range. It trims the text, drops a trailing unit,
 * checks for digits, then checks the bounds. It returns either the value or a refusal that names
 * the range.
 */
#include "terminal/text/NumberEntry.h"

#include <QRegularExpression>

namespace tarvessa {

QString RangeText(const NumberRange& range) {
    return QStringLiteral("%1 to %2 %3").arg(range.min).arg(range.max).arg(range.unit);
}

NumberEntry ReadNumber(const QString& typed, const NumberRange& range) {
    QString text = typed.trimmed();
    // The unit matches in any case, so "64 mib" leaves "64".
    if (!range.unit.isEmpty() && text.endsWith(range.unit, Qt::CaseInsensitive))
        text = text.chopped(range.unit.size()).trimmed();
    if (text.isEmpty())
        return {std::nullopt, QStringLiteral("Enter a number from %1").arg(RangeText(range))};
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(text).hasMatch())
        return {std::nullopt, QStringLiteral("“%1” is not a whole number; enter one from %2")
                                  .arg(typed.trimmed(), RangeText(range))};
    bool ok = false;
    // A digit string too long for qlonglong leaves ok false. It then gets the out-of-range
    // refusal, not the not-a-number one.
    const qlonglong value = text.toLongLong(&ok); // too many digits for any type: out of range
    if (ok && value >= range.min && value <= range.max)
        return {int64_t(value), {}};
    return {std::nullopt,
            QStringLiteral("%1 %2 is out of range: %3").arg(text, range.unit, RangeText(range))};
}

} // namespace tarvessa
