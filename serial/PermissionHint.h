#pragma once

#include <QString>
#include <sys/types.h>

namespace tarvessa {

// What the system says about a device node the user was not allowed to open.
struct DeviceAccess {
    mode_t mode = 0;              // st_mode
    QString owner;                // user name of the node's owner, empty when unknown
    QString group;                // group name of the node, empty when unknown
    bool listedInGroup = false;   // the group database lists the user in `group`
    bool sessionHasGroup = false; // this process already runs with `group`
};

// The advice that follows "Permission denied": the group is named once, and
// only when membership would help (the group may read and write the node).
// Empty when there is nothing useful to say.
QString PermissionHint(const DeviceAccess& access);

// Looks at the node and at the user's groups.
DeviceAccess InspectDeviceAccess(const QString& path);

} // namespace tarvessa
