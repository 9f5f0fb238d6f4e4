/*
 * Before the port list drops down, each item's tooltip is rewritten from a fresh serial port
 * listing, so it matches the devices present when the list opens.
 */
#include "terminal/widgets/PortComboBox.h"

#include "serial/PortNames.h"

namespace tarvessa {

void PortComboBox::RefreshDeviceTips() {
    const std::vector<PortInfo> ports = ListSerialPorts();
    for (int i = 0; i < count(); ++i) {
        QString tip = tr("no device");
        // Items and ports are paired by position: item i takes the i-th listed port, and any item
        // past the listing's end gets "no device".
        if (static_cast<size_t>(i) < ports.size()) {
            const PortInfo& p = ports[static_cast<size_t>(i)];
            QStringList parts{p.path};
            if (!p.driver.isEmpty())
                parts << p.driver;
            if (!p.usbVendorProduct.isEmpty())
                parts << QStringLiteral("USB %1").arg(p.usbVendorProduct);
            tip = parts.join(QStringLiteral(" · "));
        }
        setItemData(i, tip, Qt::ToolTipRole);
    }
}

void PortComboBox::showPopup() {
    RefreshDeviceTips();
    QComboBox::showPopup();
}

} // namespace tarvessa
