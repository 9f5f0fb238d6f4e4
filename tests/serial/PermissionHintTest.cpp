// The advice after "Permission denied" for a few owners and modes.
#include "serial/PermissionHint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tarvessa {
namespace {

// DeviceAccess lists the mode, owner and group, then two flags: whether the user is listed in the
// group, and whether this session has it. A group is named only when it may read and write the
// device (660) and has a name. Listed but missing from the session means logging in again. With
// 600 or 640 only the owner may open it. An empty hint is given when the mode allows everyone
// (666), when the session already has the group, or when the group has no name.
TEST(PermissionHint, NamesTheGroupOnceAndOnlyWhereJoiningItHelps) {
    const struct {
        const char* what;
        DeviceAccess access;
        const char* hint;
    } cases[] = {
        {"USB adapter root:dialout 660",
         {S_IFCHR | 0660, "root", "dialout"},
         "its group may read and write it: sudo usermod -aG dialout $USER, then log in again"},
        {"the real group is named, not a guess",
         {S_IFCHR | 0660, "root", "uucp"},
         "its group may read and write it: sudo usermod -aG uucp $USER, then log in again"},
        {"already listed in the group, this session predates it",
         {S_IFCHR | 0660, "root", "dialout", true, false},
         "you are in the group dialout, but this session started before that: log in again"},
        {"root:root 600: no group would help",
         {S_IFCHR | 0600, "root", "root"},
         "only its owner root may open it (mode 600)"},
        {"group may only read",
         {S_IFCHR | 0640, "root", "dialout"},
         "only its owner root may open it (mode 640)"},
        {"the session has the group: something else refuses",
         {S_IFCHR | 0660, "root", "dialout", true, true},
         ""},
        {"group without a name", {S_IFCHR | 0660, "root", ""}, ""},
        {"everyone may use it", {S_IFCHR | 0666, "root", "root"}, ""},
    };
    // The case's description is printed on failure, since the hints alone do not say which case it
    // was.
    for (const auto& c : cases)
        EXPECT_EQ(PermissionHint(c.access).toStdString(), c.hint) << c.what;
}

} // namespace
} // namespace tarvessa
