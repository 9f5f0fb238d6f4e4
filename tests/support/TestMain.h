#pragma once

#include "common/ErrorReport.h"

#include <QString>
#include <ostream>
#include <vector>

// Failure messages show a QString as its text (a long one by its start and
// its length).
inline void PrintTo(const QString& s, std::ostream* os) {
    if (s.size() <= 200)
        *os << '"' << s.toStdString() << '"';
    else
        *os << '"' << s.left(40).toStdString() << "...\" (" << s.size() << " characters)";
}

namespace tarvessa::test {

struct ReportedError {
    QString text;
    QString detail;
};

// Every error report of the running test binary, oldest first.
std::vector<ReportedError>& ReportedErrors();

// Replaces the error report's sink by the recorder above (each test main does).
void RecordErrorReports();

} // namespace tarvessa::test
