/*
 * Builds a device's identity from its path and what DescribeDevice reports, and compares a
 * remembered identity with the present one. Both paths are made absolute and cleaned before the
 * comparison, so a relative name and its absolute form count as the same path.
 */
#include "terminal/port/DeviceIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace tarvessa {

namespace {

// An empty path stays empty instead of being resolved, so two empty paths still compare equal.
QString AbsolutePath(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

DeviceIdentity IdentityOf(const QString& path, const PortEnvironment& env) {
    const PortInfo info = DescribeDevice(path, env);
    return {AbsolutePath(path), info.usbVendorProduct, info.usbSerial};
}

bool IsSameDevice(const DeviceIdentity& remembered, const DeviceIdentity& present) {
    if (AbsolutePath(remembered.path) != AbsolutePath(present.path))
        return false;
    if (remembered.usbVendorProduct.isEmpty())
        return true; // nothing but the path to know it by
    // Ids compare without regard to case. The serial number counts only if the remembered one had
    // one: a remembered "A1" against a present empty serial fails.
    if (present.usbVendorProduct.compare(remembered.usbVendorProduct, Qt::CaseInsensitive) != 0)
        return false;
    return remembered.usbSerial.isEmpty() || present.usbSerial == remembered.usbSerial;
}

} // namespace tarvessa
