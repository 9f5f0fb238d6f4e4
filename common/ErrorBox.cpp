/*
 * Shows each error report as a modal critical box over the active window, and installs that box as
 * the report sink in place of standard error.
 */
#include "common/ErrorBox.h"

#include "common/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

namespace tarvessa {

void ShowErrorBox(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarvessa"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

void InstallErrorBox() {
    SetErrorReportSink(ShowErrorBox);
}

} // namespace tarvessa
