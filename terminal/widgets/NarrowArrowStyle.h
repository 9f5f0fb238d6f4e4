#pragma once

#include <QProxyStyle>

namespace tarvessa {

// The boxes' drop-down button is narrow, so that their list texts fit the
// 83-pixel boxes beside it.
class NarrowArrowStyle : public QProxyStyle {
public:
    static constexpr int kArrowWidth = 10;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;

    // One for every box; the application owns it, so it outlives the windows.
    static QStyle* Instance();
};

} // namespace tarvessa
