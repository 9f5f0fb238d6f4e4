#include "common/ProgramFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace tarvessa {

namespace {

QStringList ChineseFamilies() {
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
}

// The family a platform font draws with. Its name is often an alias ("Sans
// Serif", "monospace"), which names no font of its own: in a list of families
// the toolkit passes over it to the next real one, the CJK face.
QString RealFamily(const QFont& platformFont) {
    return QFontInfo(platformFont).family();
}

QString PlatformFamily() {
    return RealFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

} // namespace

QFont ProgramFont(const QFont& platformFont) {
    QFont f = platformFont;
    f.setFamilies(ChineseFamilies() << platformFont.family());
    return f;
}

QFont TextProgramFont(const QFont& font) {
    QFont f = font;
    f.setFamilies(QStringList{PlatformFamily()} << ChineseFamilies());
    return f;
}

QFont FixedProgramFont(const QFont& platformFixedFont) {
    QFont f = platformFixedFont;
    f.setFamilies(QStringList{RealFamily(platformFixedFont), PlatformFamily()}
                  << ChineseFamilies());
    return f;
}

QFont PixelFont(const QFont& base, int pixels) {
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

} // namespace tarvessa
