/*
 * Checks the text shown for errors. ErrorReportText adds a full stop only after a final character
 * that sorts after '.'. RunGuarded turns each kind of thrown value into a report, collected
 * through the test support's ReportedErrors list.
 */
#include "common/ErrorReport.h"
#include "common/Exception.h"
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tarvessa;

// A trailing space, '.' and '!' sort at or before '.' and get no stop. Letters, the digit 7 (code
// 55 against 46) and CJK characters get one, and an empty message stays empty.
TEST(ErrorReport, FullStopAddedOnlyAfterCharactersThatSortAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Error opening serial port", "Error opening serial port."},
        {"File handle is not a comm handle ", "File handle is not a comm handle "},
        {"'G' is not a valid integer value", "'G' is not a valid integer value."},
        {"Already ends with a stop.", "Already ends with a stop."},
        {"Ends with a bang!", "Ends with a bang!"},
        {"Ends with a digit 7", "Ends with a digit 7."},
        {"中文", "中文."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReportText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << c.message;
}

TEST(ErrorReport, GuardCatchesEveryKindOfException) {
    auto& reports = test::ReportedErrors();
    reports.clear();
    RunGuarded([] { throw EConvertError("'x' is not a valid integer value"); });
    RunGuarded([] { throw Exception("Error opening serial port", "No such file or directory"); });
    RunGuarded([] { throw std::runtime_error("library failure"); });
    RunGuarded([] { throw 42; });
    // One report per throw: the converted text, Exception's text with its second argument as
    // detail, std::exception's what(), and "Unknown error." for a thrown int.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].text, "'x' is not a valid integer value.");
    EXPECT_EQ(reports[1].text, "Error opening serial port.");
    EXPECT_EQ(reports[1].detail, "No such file or directory");
    EXPECT_EQ(reports[2].text, "library failure.");
    EXPECT_EQ(reports[3].text, "Unknown error.");
}
