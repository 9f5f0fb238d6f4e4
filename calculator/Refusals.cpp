/*
 * Decides from the raw texts of a button's two fields whether the button refuses them, and maps
 * each refusal to its notice text. RefuseOperands returns the first check that fails, so the order
 * of its tests fixes which refusal the user sees.
 */
#include "calculator/Refusals.h"

#include "calculator/Operand.h"

namespace tarvessa {

std::optional<Refusal> RefuseOperands(CalculatorButton button, const QString& first,
                                      const QString& second) {
    if (first.isEmpty())
        return Refusal::FirstMissing;
    // Sum reads field 1 only, so it returns before field 2 is looked at; an empty second field
    // never refuses it.
    if (button == CalculatorButton::Sum)
        return CheckOperand(first, false) ? std::nullopt : std::optional(Refusal::BadFormat);
    if (second.isEmpty())
        return Refusal::SecondMissing;
    const bool power = button == CalculatorButton::Power;
    // This compares text, so "00" or "0.0" is not caught here and is left to CheckOperand.
    if (power && (first == QStringLiteral("0") || second == QStringLiteral("0")))
        return Refusal::ZeroOperand;
    // For Power the second field is checked with true, the exponent's rule.
    if (!CheckOperand(first, false) || !CheckOperand(second, power))
        return Refusal::BadFormat;
    return std::nullopt;
}

QString RefusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::FirstMissing:
        return QStringLiteral("您忘记输入第一个数了！");
    case Refusal::SecondMissing:
        return QStringLiteral("您忘记输入第二个数了！");
    case Refusal::ZeroOperand:
        return QStringLiteral("您输入数据是0！");
    case Refusal::BadFormat:
        return QStringLiteral("您输入数据格式不对！");
    case Refusal::ZeroDivisor:
        return QStringLiteral("倒数不能是0吧！");
    }
    return {};
}

} // namespace tarvessa
