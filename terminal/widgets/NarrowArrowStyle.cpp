/*
 * Narrows a combo box's arrow to kArrowWidth pixels at the box's trailing edge. The edit field
 * widens over the rest, and other controls keep the base rectangles.
 */
#include "terminal/widgets/NarrowArrowStyle.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStyleOptionComplex>

namespace tarvessa {

QRect NarrowArrowStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl sub, const QWidget* widget) const {
    const QRect base = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control != CC_ComboBox)
        return base;
    const QRect box = option->rect;
    // For an 83-pixel box at x 0, the arrow spans x 73 to 82. visualRect mirrors it for
    // right-to-left.
    const QRect arrow(box.right() - kArrowWidth + 1, box.top(), kArrowWidth, box.height());
    if (sub == SC_ComboBoxArrow)
        return visualRect(option->direction, box, arrow);
    if (sub == SC_ComboBoxEditField) {
        const QRect field(QPoint(box.left() + 1, base.top()),
                          QPoint(arrow.left() - 1, base.bottom()));
        return visualRect(option->direction, box, field);
    }
    return base;
}

QStyle* NarrowArrowStyle::Instance() {
    static QPointer<NarrowArrowStyle> style;
    if (!style) {
        style = new NarrowArrowStyle;
        // The application parents it, so it is deleted with the application, and the QPointer then
        // reads null.
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace tarvessa
