#pragma once

#include <QFont>

namespace tarvessa {

// The program's font: a CJK family first, so that the Chinese texts never show
// as empty boxes, then the platform's own family.
QFont ProgramFont(const QFont& platformFont);

// A fixed-pitch font for columns of bytes: the platform's fixed family, with
// Chinese drawn from the same CJK face as the rest of the program. A CJK
// fallback of the fixed family's own choosing (often the same file's
// monospaced face) would map and read the font file a second time.
QFont FixedProgramFont(const QFont& platformFixedFont);

} // namespace tarvessa
