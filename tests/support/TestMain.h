#pragma once

#include "common/ErrorReport.h"

#include <QString>
#include <ostream>
#include <vector>

// Failure messages show a QString as its text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tarvessa::test {

struct ReportedError {
    QString text;
    QString detail;
};

// Every error report of the running test binary, oldest first.
std::vector<ReportedError>& ReportedErrors();

} // namespace tarvessa::test
