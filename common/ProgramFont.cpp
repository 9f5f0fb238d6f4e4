#include "common/ProgramFont.h"

#include <QStringList>

namespace tarvessa {

QFont ProgramFont(const QFont& platformFont) {
    QFont f = platformFont;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                   platformFont.family()});
    return f;
}

} // namespace tarvessa
