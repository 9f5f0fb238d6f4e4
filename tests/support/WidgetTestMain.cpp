// Test entry point of the widget tests: one QApplication for the whole binary
// (widgets need it, the serial component's notifications need its event
// loop), the program's font, and the error report replaced by a recorder.
#include "tests/support/TestMain.h"

#include "common/ProgramFont.h"

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvessa"));
    // The program's own font, so what tests measure is what the user sees.
    QApplication::setFont(tarvessa::ProgramFont(QApplication::font()));
    tarvessa::test::RecordErrorReports();
    return RUN_ALL_TESTS();
}
