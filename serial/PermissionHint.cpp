/*
 * Explains a refused open of a device node. InspectDeviceAccess gathers the node's mode and its
 * owner and group names. It also records whether the user belongs to that group, both in the group
 * database and in this process. PermissionHint turns that into one line of advice or nothing.
 */
#include "serial/PermissionHint.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvessa {

QString PermissionHint(const DeviceAccess& a) {
    // Read alone is not enough: both the read and the write bits must be set for the group or for
    // others to count.
    const bool groupMayUse = (a.mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const bool othersMayUse = (a.mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH);
    if (othersMayUse)
        return {}; // the modes are not what stops it
    if (groupMayUse && !a.group.isEmpty()) {
        if (a.sessionHasGroup)
            return {}; // not the modes: an ACL or a security module
        if (a.listedInGroup)
            return QStringLiteral("you are in the group %1, but this session started before "
                                  "that: log in again")
                .arg(a.group);
        return QStringLiteral("its group may read and write it: "
                              "sudo usermod -aG %1 $USER, then log in again")
            .arg(a.group);
    }
    // The mode is shown as three octal digits, so 0600 gives "600".
    if (!groupMayUse && !a.owner.isEmpty())
        return QStringLiteral("only its owner %1 may open it (mode %2)")
            .arg(a.owner)
            .arg(a.mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
}

DeviceAccess InspectDeviceAccess(const QString& path) {
    DeviceAccess a;
    struct stat st {};
    // On failure every field keeps its default, and PermissionHint then returns an empty hint.
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return a;
    a.mode = st.st_mode;
    if (const passwd* owner = ::getpwuid(st.st_uid))
        a.owner = QString::fromLocal8Bit(owner->pw_name);
    if (const group* g = ::getgrgid(st.st_gid))
        a.group = QString::fromLocal8Bit(g->gr_name);

    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> mine(count > 0 ? size_t(count) : 0);
    if (count > 0 && ::getgroups(count, mine.data()) == count)
        a.sessionHasGroup = std::find(mine.begin(), mine.end(), st.st_gid) != mine.end();
    // The effective group counts too, since getgroups need not list it.
    a.sessionHasGroup = a.sessionHasGroup || ::getegid() == st.st_gid;

    if (const passwd* me = ::getpwuid(::getuid())) {
        std::vector<gid_t> listed(64);
        int n = int(listed.size());
        // When 64 entries are too few, getgrouplist fails and sets n to the count needed; a second
        // failure leaves an empty list.
        if (::getgrouplist(me->pw_name, me->pw_gid, listed.data(), &n) < 0) {
            listed.resize(size_t(n));
            if (::getgrouplist(me->pw_name, me->pw_gid, listed.data(), &n) < 0)
                n = 0;
        }
        listed.resize(size_t(n));
        a.listedInGroup = std::find(listed.begin(), listed.end(), st.st_gid) != listed.end();
    }
    return a;
}

} // namespace tarvessa
