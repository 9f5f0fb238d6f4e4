/*
 * Keeps every error report of the test binary in one function-local vector, appended to by the
 * sink RecordErrorReports installs.
 */
#include "tests/support/TestMain.h"

namespace tarvessa::test {

std::vector<ReportedError>& ReportedErrors() {
    static std::vector<ReportedError> errors;
    return errors;
}

void RecordErrorReports() {
    SetErrorReportSink([](const QString& text, const QString& detail) {
        ReportedErrors().push_back({text, detail});
    });
}

} // namespace tarvessa::test
