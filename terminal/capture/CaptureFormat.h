#pragma once

// What a capture of received blocks puts into its file, and how the window
// speaks of it: pure functions, no file and no widget.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvessa {

enum class CaptureFormat {
    Raw, // exactly the bytes that arrived, nothing added
    Log, // one ReceiveLogLine per block
};

// The format for a file: by its extension (".log" a log, ".bin" raw bytes, in
// any letter case), else the one chosen in the file dialog, else raw bytes,
// which keep everything that arrived.
CaptureFormat CaptureFormatFor(const QString& path, std::optional<CaptureFormat> chosen = {});

// The save dialogs' filters, raw bytes first, and the format each one means.
QStringList CaptureFileFilters();
CaptureFormat CaptureFormatOfFilter(const QString& filter);

// One line of the receive log, without a line end: the local time with
// milliseconds, the byte count, the bytes as upper-case hexadecimal pairs
// separated by blanks, and the text as the Receive area shows it in COM-10
// (GBK, control bytes as control pictures, nothing after a 0 byte), separated
// by tabs. The text holds no tab and no line end, so each field is exact:
//   2024-03-05 14:07:09.042<TAB>3<TAB>41 0D 0A<TAB>A␍␊
QString ReceiveLogLine(const QDateTime& time, const char* data, size_t n);

// The Receive area's tooltip while a capture runs: the file, its format and
// what has been written to it (for a log also the bytes received).
QString CaptureToolTip(const QString& path, CaptureFormat format, uint64_t fileBytes,
                       uint64_t receivedBytes);

} // namespace tarvessa
