#pragma once

#include "serial/PortNames.h"

#include <QString>

namespace tarvessa {

// What tells one device from another at the same path: for a USB adapter its
// ids and serial number; for anything else the path alone.
struct DeviceIdentity {
    QString path;             // absolute, as the port name resolved to
    QString usbVendorProduct; // "0403:6001"; empty when not on USB
    QString usbSerial;        // empty when the device has none
};

// The identity of whatever is at the path now.
DeviceIdentity IdentityOf(const QString& path,
                          const PortEnvironment& env = PortEnvironment::FromSystem());

// Whether the device now at the path is the one that was there: same path;
// for a USB device also the same ids, and the same serial number where the
// remembered one had one.
bool IsSameDevice(const DeviceIdentity& remembered, const DeviceIdentity& present);

} // namespace tarvessa
