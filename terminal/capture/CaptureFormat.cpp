/*
 * Maps file names and save-dialog filters to a capture format, and builds the text a capture
 * shows: one tab-separated log line per received block, and the tooltip while a capture runs. The
 * same filter strings serve as the dialog's list and as what CaptureFormatOfFilter compares
 * against, so the two cannot drift apart.
 */
#include "terminal/capture/CaptureFormat.h"

#include "terminal/text/ByteText.h"
#include "terminal/text/CountText.h"

#include <QFileInfo>

namespace tarvessa {

namespace {
const QString kRawFilter = QStringLiteral("Raw bytes (*.bin)");
const QString kLogFilter = QStringLiteral("Log (*.log)");
} // namespace

QStringList CaptureFileFilters() {
    return {kRawFilter, kLogFilter};
}

// Any filter other than the log one, including an empty or unknown string, counts as raw.
CaptureFormat CaptureFormatOfFilter(const QString& filter) {
    return filter == kLogFilter ? CaptureFormat::Log : CaptureFormat::Raw;
}

CaptureFormat CaptureFormatFor(const QString& path, std::optional<CaptureFormat> chosen) {
    const QString suffix = QFileInfo(path).suffix();
    // The extension wins over the dialog's choice: "capture.LOG" saved under the raw filter still
    // gives Log.
    if (suffix.compare(QLatin1String("log"), Qt::CaseInsensitive) == 0)
        return CaptureFormat::Log;
    if (suffix.compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0)
        return CaptureFormat::Raw;
    return chosen.value_or(CaptureFormat::Raw);
}

QString ReceiveLogLine(const QDateTime& time, const char* data, size_t n) {
    const QChar tab = QLatin1Char('\t');
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + tab + QString::number(n) +
           tab + BytesToSpacedHexPairs(data, n) + tab + BytesToDisplayText(data, n);
}

QString CaptureToolTip(const QString& path, CaptureFormat format, uint64_t fileBytes,
                       uint64_t receivedBytes) {
    const QString written = GroupedCount(fileBytes);
    // The raw text carries only the written count; the log text also carries the received count,
    // since its lines outgrow the bytes received.
    const QString what = format == CaptureFormat::Raw
                             ? QStringLiteral("原始字节，已写入 %1 字节").arg(written)
                             : QStringLiteral("日志，已写入 %1 字节（接收 %2 字节）")
                                   .arg(written, GroupedCount(receivedBytes));
    return QStringLiteral("正在捕获接收数据到文件：\n%1\n%2").arg(path, what);
}

} // namespace tarvessa
