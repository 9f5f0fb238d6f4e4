#include "calculator/Refusals.h"

#include <gtest/gtest.h>

namespace tarvessa {
namespace {

using B = CalculatorButton;

// Which check of the operand buttons speaks first, with no window.
TEST(RefuseOperands, ChecksInTheirOrder) {
    const struct {
        B button;
        const char* first;
        const char* second;
        std::optional<Refusal> refusal;
    } cases[] = {
        // Empty fields come before anything else, field 1 first.
        {B::Add, "", "", Refusal::FirstMissing},
        {B::Add, "", "x", Refusal::FirstMissing},
        {B::Subtract, "x", "", Refusal::SecondMissing},
        {B::Power, "0", "", Refusal::SecondMissing},
        {B::Divide, "1", "", Refusal::SecondMissing},
        // "X ^ Y": a bare "0" is refused before the characters are looked at.
        {B::Power, "0", "x", Refusal::ZeroOperand},
        {B::Power, "x", "0", Refusal::ZeroOperand},
        {B::Power, "00", "2", std::nullopt},
        {B::Power, "0.0", "3", std::nullopt},
        {B::Power, "5", "00", std::nullopt},
        // The characters: the exponent is a whole number, the rest decimals.
        {B::Power, "2", "-1", Refusal::BadFormat},
        {B::Power, "2", "1.5", Refusal::BadFormat},
        {B::Power, "-2", "3", std::nullopt},
        {B::Add, "1.2.3", "1", Refusal::BadFormat},
        {B::Multiply, "1", "1,5", Refusal::BadFormat},
        {B::Subtract, " 1", "1", Refusal::BadFormat},
        {B::Add, "5-", "1", std::nullopt}, // left to reading the number
        {B::Add, "1", "1.5", std::nullopt},
        // A zero divisor is told only once both numbers are read.
        {B::Divide, "1", "0", std::nullopt},
        {B::Add, "0", "0", std::nullopt},
        // "Sum" reads field 1 only.
        {B::Sum, "", "", Refusal::FirstMissing},
        {B::Sum, "5", "", std::nullopt},
        {B::Sum, "5", "x", std::nullopt},
        {B::Sum, "1e5", "", Refusal::BadFormat},
        {B::Sum, "0", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("button ") + std::to_string(static_cast<int>(c.button)) + " '" +
                     c.first + "' '" + c.second + "'");
        EXPECT_EQ(RefuseOperands(c.button, QString::fromUtf8(c.first), QString::fromUtf8(c.second)),
                  c.refusal);
    }
}

TEST(RefusalText, EachRefusalHasItsNotice) {
    const struct {
        Refusal refusal;
        const char* text;
    } cases[] = {
        {Refusal::FirstMissing, "您忘记输入第一个数了！"},
        {Refusal::SecondMissing, "您忘记输入第二个数了！"},
        {Refusal::ZeroOperand, "您输入数据是0！"},
        {Refusal::BadFormat, "您输入数据格式不对！"},
        {Refusal::ZeroDivisor, "倒数不能是0吧！"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalText(c.refusal), QString::fromUtf8(c.text));
}

} // namespace
} // namespace tarvessa
