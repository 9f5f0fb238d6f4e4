#pragma once

// A whole number typed into a box that has a range: taken as typed, or
// refused with a word that names the range. Never cut or nudged to fit, so
// what the user reads in the box is what was taken or what was refused.

#include <QString>
#include <cstdint>
#include <optional>

namespace tarvessa {

struct NumberRange {
    int64_t min;
    int64_t max;
    QString unit; // "ms", "MiB"
};

// "10 to 86400000 ms"
QString RangeText(const NumberRange& range);

struct NumberEntry {
    std::optional<int64_t> value; // set when the text is a number in range
    QString refusal;              // otherwise what is wrong, with the range
};

// Blanks around the number and the unit after it ("64 MiB") are allowed.
NumberEntry ReadNumber(const QString& typed, const NumberRange& range);

} // namespace tarvessa
