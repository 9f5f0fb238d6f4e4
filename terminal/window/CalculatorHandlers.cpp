// The calculator's buttons: operand checks and notices here, the rules in
// calculator/.
#include "calculator/Arithmetic.h"
#include "calculator/BaseConversion.h"
#include "calculator/Operand.h"
#include "calculator/Refusals.h"
#include "calculator/ResultFormat.h"
#include "common/Beep.h"
#include "common/Convert.h"
#include "notice/NoticeTitles.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

namespace {
using NoticeTitle::Error;
} // namespace

// The first steps of every operand button: beep, read the fields, and refuse
// what its checks refuse. The texts when they pass.
std::optional<std::pair<QString, QString>> TForm1::ReadOperands(CalculatorButton button) {
    // The beep sounds before any check, so a refused click beeps too.
    MessageBeep();
    const QString x = Edit1->text();
    // Sum works on the first field alone; its second operand is left empty for the check.
    const QString y = button == CalculatorButton::Sum ? QString() : Edit2->text();
    if (const auto refused = RefuseOperands(button, x, y)) {
        // Only a badly formed Sum entry selects and focuses the first field for retyping; every
        // other refusal just shows its notice.
        if (button == CalculatorButton::Sum && *refused == Refusal::BadFormat) {
            Edit1->selectAll();
            Edit1->setFocus();
        }
        ShowNotice(Error, RefusalText(*refused));
        return std::nullopt;
    }
    return std::pair{x, y};
}

// Shared by the four two-operand buttons; the button picks the checks, the function pointer the
// arithmetic.
void TForm1::ApplyOperation(CalculatorButton button, double (*operation)(double, double)) {
    const auto operands = ReadOperands(button);
    if (!operands)
        return;
    const auto& [x, y] = *operands;
    // The same locale separator parses both operands and formats the result, so the result reads
    // back in the same form.
    const QChar separator = LocaleDecimalSeparator();
    const double a = OperandToDouble(x, separator);
    const double b = OperandToDouble(y, separator);
    // A zero divisor is caught only after parsing and leaves the result field as it was.
    if (button == CalculatorButton::Divide && b == 0)
        return ShowNotice(Error, RefusalText(Refusal::ZeroDivisor));
    Edit3->setText(FormatResult(operation(a, b), separator));
}

void TForm1::Button1Click() {
    ApplyOperation(CalculatorButton::Add, &Add);
}
void TForm1::Button2Click() {
    ApplyOperation(CalculatorButton::Subtract, &Subtract);
}
void TForm1::Button4Click() {
    ApplyOperation(CalculatorButton::Multiply, &Multiply);
}
void TForm1::Button5Click() {
    ApplyOperation(CalculatorButton::Divide, &Divide);
}

void TForm1::Button8Click() {
    const auto operands = ReadOperands(CalculatorButton::Power);
    if (!operands)
        return;
    const auto& [x, y] = *operands;
    const QChar separator = LocaleDecimalSeparator();
    const double base = OperandToDouble(x, separator);
    // The exponent is read as a whole number, not through the decimal parser used for the base.
    const int32_t exponent = StrToInt(y);
    Edit3->setText(FormatResult(Power(base, exponent), separator));
}

void TForm1::Button3Click() {
    const auto operands = ReadOperands(CalculatorButton::Sum);
    if (!operands)
        return;
    const QChar separator = LocaleDecimalSeparator();
    // RunningSum carries over between clicks: each click adds the first field's value, shows the
    // new total and selects the field for the next entry.
    RunningSum = Add(RunningSum, OperandToDouble(operands->first, separator));
    Edit3->setText(FormatResult(RunningSum, separator));
    Edit1->selectAll();
    Edit1->setFocus();
}

void TForm1::Button7Click() {
    MessageBeep();
    const QString text = Edit3->text();
    if (text.isEmpty())
        return ShowNotice(Error, QStringLiteral("您忘记输入要转换的数了！"));

    // Button7's caption holds the conversion direction.
    if (Button7->text() == QStringLiteral("16 -->10")) {
        // The direction flips before the text is looked at, even when refused.
        Button7->setText(QStringLiteral("10 -->16"));
        const ConversionResult r = HexToDec(text);
        if (r.status != ConversionStatus::Ok)
            return ShowNotice(Error, RefusalText(Refusal::BadFormat));
        Edit3->setText(r.text);
        return;
    }

    // Here the caption flips back only after a successful conversion; a refused one keeps the
    // direction.
    const ConversionResult r = DecToHex(text);
    switch (r.status) {
    case ConversionStatus::InvalidFormat:
        return ShowNotice(Error, RefusalText(Refusal::BadFormat));
    case ConversionStatus::TooLarge:
        return ShowNotice(Error, QStringLiteral("大于2147483647将导致错误的结果！"));
    case ConversionStatus::Ok:
        Button7->setText(QStringLiteral("16 -->10"));
        Edit3->setText(r.text);
        return;
    }
}

} // namespace tarvessa
