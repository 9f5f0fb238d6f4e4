#pragma once

// The line ending a text send ("COM-10") may carry after its characters.

#include <QByteArray>

namespace tarvessa {

enum class LineEnding { None, Cr, Lf, CrLf };

// The bytes appended: nothing, "\r", "\n" or "\r\n".
QByteArray LineEndingBytes(LineEnding ending);

} // namespace tarvessa
