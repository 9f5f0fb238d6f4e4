#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace tarvessa::test {

// The part of a field's picture inside its border where a pixel differs
// clearly from the background at (2, 2): what the glyphs drew.
inline QRect InkOf(const QImage& picture) {
    const QColor background = picture.pixelColor(2, 2);
    QRect ink;
    for (int y = 2; y < picture.height() - 2; ++y)
        for (int x = 2; x < picture.width() - 2; ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                90)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

} // namespace tarvessa::test
