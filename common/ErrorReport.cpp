/*
 * Routes error reports to one replaceable sink held in a function-local static, or to standard
 * error when it is empty. ReportError formats the text first, and RunGuarded turns any exception
 * from a handler into such a report.
 */
#include "common/ErrorReport.h"

#include "common/Exception.h"

#include <cstdio>

namespace tarvessa {

namespace {
ErrorReportSink& Sink() {
    static ErrorReportSink current;
    return current;
}

void WriteToStandardError(const QString& text, const QString& detail) {
    const QString line = detail.isEmpty() ? text : text + u' ' + detail;
    std::fprintf(stderr, "tarvessa: %s\n", line.toLocal8Bit().constData());
}
} // namespace

QString ErrorReportText(const QString& message) {
    // This compares UTF-16 code units, so "Done" gains a full stop while "Done." or "Done!" ('!'
    // sorts before '.') stays as it is.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void SetErrorReportSink(ErrorReportSink newSink) {
    Sink() = std::move(newSink);
}

void ReportError(const QString& message, const QString& detail) {
    const QString text = ErrorReportText(message);
    if (Sink())
        Sink()(text, detail);
    else
        WriteToStandardError(text, detail);
}

void RunGuarded(const std::function<void()>& handler) noexcept {
    try {
        // The outer try catches a throw from ReportError or the sink itself, which would otherwise
        // leave this noexcept function and end the program.
        try {
            handler();
        } catch (const Exception& e) {
            ReportError(e.Message(), e.Detail());
        } catch (const std::exception& e) {
            ReportError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ReportError(QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // The report itself failed (out of memory, a throwing recorder):
        // nothing more can be said, but the event loop must not see it.
    }
}

} // namespace tarvessa
