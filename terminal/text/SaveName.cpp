/*
 * Measures a path's last part in the bytes QFile::encodeName produces, and explains when that
 * exceeds the given limit.
 */
#include "terminal/text/SaveName.h"

#include <QFile>

namespace tarvessa {

QString NameTooLongText(const QString& path, long maxBytes) {
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype bytes = QFile::encodeName(name).size();
    // A limit of zero or less is taken as no limit at all.
    if (maxBytes <= 0 || bytes <= maxBytes)
        return {};
    return QStringLiteral("Name too long: %1 bytes, a file name here takes at most %2 "
                          "(a Chinese character is 3 bytes)")
        .arg(bytes)
        .arg(maxBytes);
}

} // namespace tarvessa
