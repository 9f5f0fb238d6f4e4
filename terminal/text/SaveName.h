#pragma once

// What a save dialog says about the name typed in it, before the file
// system refuses it.

#include <QString>

namespace tarvessa {

// Empty when the last part of path fits in maxBytes bytes as the file system
// stores it (UTF-8), otherwise why it cannot be saved under that name.
QString NameTooLongText(const QString& path, long maxBytes);

} // namespace tarvessa
