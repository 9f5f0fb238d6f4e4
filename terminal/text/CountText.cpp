/*
 * Writes counts with United States English grouping, whatever the system locale, and pairs each
 * count with its singular or plural noun.
 */
#include "terminal/text/CountText.h"

#include <QLocale>

namespace tarvessa {

QString GroupedCount(uint64_t n) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(n));
}

QString CountOf(uint64_t n, const QString& one, const QString& many) {
    // Only exactly 1 takes the singular, so 0 reads "0 bytes".
    return GroupedCount(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString ByteCountText(uint64_t n) {
    return CountOf(n, QStringLiteral("byte"), QStringLiteral("bytes"));
}

} // namespace tarvessa
