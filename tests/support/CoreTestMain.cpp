// Test entry point of the rule libraries' tests: Qt Core alone, so a test
// that reaches for a widget does not link. The event loop serves the serial
// component's notifications.
#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvessa"));
    tarvessa::test::RecordErrorReports();
    return RUN_ALL_TESTS();
}
