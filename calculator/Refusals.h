#pragma once

#include <QString>
#include <optional>

namespace tarvessa {

// The calculator's buttons that read the operand fields 1 and 2 ("Sum" reads
// field 1 only).
enum class CalculatorButton { Add, Subtract, Multiply, Divide, Power, Sum };

// Why a button refuses its fields, each with its own notice text.
enum class Refusal {
    FirstMissing,  // field 1 empty
    SecondMissing, // field 2 empty
    ZeroOperand,   // "X ^ Y": a field that reads exactly "0"
    BadFormat,     // a character the operand may not hold
    ZeroDivisor,   // "/": the divisor reads as 0 (checked once both are read)
};

// The checks a button makes on the texts of its fields before it reads a
// number, in their order: empty first, then (for "X ^ Y") a bare "0", then
// the characters (whole numbers only for the exponent). The first that fails
// is the refusal; none when the button goes on to read the numbers.
std::optional<Refusal> RefuseOperands(CalculatorButton button, const QString& first,
                                      const QString& second);

// The notice text of a refusal (titled "错误！").
QString RefusalText(Refusal refusal);

} // namespace tarvessa
