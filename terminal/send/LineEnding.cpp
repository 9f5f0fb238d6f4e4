/*
 * Maps each LineEnding to the bytes appended after a text send; a value outside the enum gives
 * none.
 */
#include "terminal/send/LineEnding.h"

namespace tarvessa {

QByteArray LineEndingBytes(LineEnding ending) {
    switch (ending) {
    case LineEnding::None:
        return {};
    case LineEnding::Cr:
        return QByteArrayLiteral("\r");
    case LineEnding::Lf:
        return QByteArrayLiteral("\n");
    case LineEnding::CrLf:
        return QByteArrayLiteral("\r\n");
    }
    return {};
}

} // namespace tarvessa
