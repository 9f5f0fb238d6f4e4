#pragma once

#include <QFont>

namespace tarvessa {

// The program's font: a CJK family first, so that the Chinese texts never show
// as empty boxes, then the platform's own family.
QFont ProgramFont(const QFont& platformFont);

} // namespace tarvessa
