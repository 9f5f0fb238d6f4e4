#include "common/ProgramFont.h"

#include <QStringList>

namespace tarvessa {

namespace {

QStringList ChineseFamilies() {
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
}

} // namespace

QFont ProgramFont(const QFont& platformFont) {
    QFont f = platformFont;
    f.setFamilies(ChineseFamilies() << platformFont.family());
    return f;
}

QFont FixedProgramFont(const QFont& platformFixedFont) {
    QFont f = platformFixedFont;
    f.setFamilies(QStringList{platformFixedFont.family()} << ChineseFamilies());
    return f;
}

} // namespace tarvessa
