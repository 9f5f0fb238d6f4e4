#include "terminal/capture/CaptureFormat.h"

#include "terminal/text/ByteText.h"

#include <QFileInfo>
#include <QLocale>

namespace tarvessa {

namespace {
const QString kRawFilter = QStringLiteral("Raw bytes (*.bin)");
const QString kLogFilter = QStringLiteral("Log (*.log)");
} // namespace

QStringList CaptureFileFilters() {
    return {kRawFilter, kLogFilter};
}

CaptureFormat CaptureFormatOfFilter(const QString& filter) {
    return filter == kLogFilter ? CaptureFormat::Log : CaptureFormat::Raw;
}

CaptureFormat CaptureFormatFor(const QString& path, std::optional<CaptureFormat> chosen) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("log"), Qt::CaseInsensitive) == 0)
        return CaptureFormat::Log;
    if (suffix.compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0)
        return CaptureFormat::Raw;
    return chosen.value_or(CaptureFormat::Raw);
}

QString ReceiveLogLine(const QDateTime& time, const char* data, size_t n) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString hex(n > 0 ? static_cast<qsizetype>(3 * n - 1) : 0, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(hex.data());
    for (size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (i > 0)
            *out++ = u' ';
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 15];
    }
    const QChar tab = QLatin1Char('\t');
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + tab + QString::number(n) +
           tab + hex + tab + BytesToDisplayText(data, n);
}

QString CaptureToolTip(const QString& path, CaptureFormat format, uint64_t fileBytes,
                       uint64_t receivedBytes) {
    const QLocale numbers(QLocale::English); // 1,234,567
    const QString written = numbers.toString(static_cast<qulonglong>(fileBytes));
    const QString what =
        format == CaptureFormat::Raw
            ? QStringLiteral("原始字节，已写入 %1 字节").arg(written)
            : QStringLiteral("日志，已写入 %1 字节（接收 %2 字节）")
                  .arg(written, numbers.toString(static_cast<qulonglong>(receivedBytes)));
    return QStringLiteral("正在捕获接收数据到文件：\n%1\n%2").arg(path, what);
}

} // namespace tarvessa
