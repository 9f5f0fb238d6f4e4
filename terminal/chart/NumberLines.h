#pragma once

// Numbers printed as text lines, one line per reading, as a sketch prints
// them (Serial.println): each line is one sample of every series it names.
//
// A line ends at LF, CR LF or CR; a line cut by a block's end is joined with
// the next block. Parts are separated by commas, tabs and spaces, the same
// with or without labels:
//   1.5 2 -3e2          values only: Series1, Series2, ... in order
//   1,2,3               (commas separate unlabelled values too)
//   a:1,b=2 c:3         labelled: the series of that name (":" or "=")
//   temp: 23.5          a blank after the separator is allowed
//   left wheel:3        a label may hold blanks: the words in front of a
//                       labelled value are its label
//   a:,b:               label-only parts name the next free series
//   time,left wheel     a header (no part a number) names Series1, Series2, ...;
//                       with commas or tabs a name may hold blanks
// A label holds no ':', '=', ',' or tab. Values are decimal numbers with an
// optional sign, fraction and exponent; "nan" and "inf" (any case, signed)
// are gaps. At most eight series: parts beyond them are skipped. A line
// longer than kMaxLine bytes, a part that is not a number (or lies beyond a
// double's range), and words left after a chunk's last labelled value are
// skipped and counted, never read as something else.

#include "terminal/chart/RollingSeries.h"

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvessa {

// A decimal number as a sketch prints it; NaN for nan/inf; none otherwise.
std::optional<double> ReadPlotNumber(std::string_view text);

class NumberLines {
public:
    static constexpr size_t kMaxLine = 4096;

    NumberLines();

    // Takes a block; every complete line that holds values appends one
    // sample, X = the number of such lines before it, to each series it names.
    void Feed(const char* data, size_t n, RollingSeries& out);
    // Forgets the names, the counts and a cut line.
    void Reset();
    // The stream may be in the middle of a line (a port just opened): what
    // comes before the next line end is dropped, not counted.
    void SkipToLineEnd();

    // The series' names as received (empty: not named, "Series<n>" is shown).
    const std::array<QByteArray, kSeriesCount>& Names() const { return names_; }
    // Grows whenever a name is given, so a view redraws its legend only then.
    uint64_t NamesVersion() const { return namesVersion_; }
    // Series that took a value or a name.
    int SeriesInUse() const;
    uint64_t SkippedLines() const { return skippedLines_; }
    uint64_t SkippedParts() const { return skippedParts_; }
    uint64_t ValueLines() const { return valueLines_; }

private:
    void TakeLine(std::string_view line, RollingSeries& out);
    std::optional<int> SlotOf(std::string_view label);
    void Name(int slot, std::string_view name);

    std::string partial_;   // a line cut by the block's end
    bool overlong_ = false; // the line being received is past kMaxLine
    bool dropping_ = false; // up to the next line end (SkipToLineEnd)
    bool afterCr_ = false;  // a LF right now ends nothing (CR LF)
    std::array<QByteArray, kSeriesCount> names_;
    std::array<bool, kSeriesCount> used_{};
    uint64_t namesVersion_ = 0;
    uint64_t skippedLines_ = 0;
    uint64_t skippedParts_ = 0;
    uint64_t valueLines_ = 0;
};

} // namespace tarvessa
