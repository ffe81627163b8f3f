#pragma once

// Access rights of a folder tree for a group: the stand-in for editing the
// access lists of the database folder so that every user of the machine can
// write it. Library calls only; no symbolic link is ever followed.

#include <QString>

#include <optional>

#include <sys/types.h>

namespace os {

// The group of that name; empty when the system knows no such group (error,
// when given, receives 0 for "no such group" or the lookup's error number).
std::optional<gid_t> groupIdByName(const QString &name, int *error = nullptr);

// How the rights are written.
enum class GroupRightsMethod {
    // An ACL group entry (and a default ACL on folders); group ownership, the
    // group permission bits and set-group-id where the file system has no ACLs.
    Auto,
    // Only the group ownership, the group permission bits and set-group-id on
    // folders (for file systems without ACLs, and to test that path).
    PlainOnly,
};

struct GroupRightsResult {
    int changed = 0;      // entries whose rights were written
    int failed = 0;       // entries that could not be changed or read
    int byAcl = 0;        // of the changed: through an ACL entry
    int byPlainGroup = 0; // of the changed: through group ownership and bits
    QString firstFailed;  // the first entry that failed, as a path
    int firstError = 0;   // its error number
    bool ok() const { return failed == 0; }
};

// Grants the group access to root and to everything below it: rwx on folders,
// rw (and x where the owner has x) on other entries. With ACLs the group's
// named entry is added or replaced and the other entries are kept; folders
// also get it in their default ACL so that new files inherit it. Symbolic
// links are left alone and never followed (the root itself included); a file
// with more than one hard link is not changed either and counts as failed
// (EMLINK), for its other name may lie outside the tree. An entry that fails
// is counted and the walk goes on. An empty root, a relative
// one or the file system's root "/" is refused with nothing changed.
GroupRightsResult grantGroupRights(const QString &root, gid_t group,
                                   GroupRightsMethod method = GroupRightsMethod::Auto);

// Gives the entry's owner the write permission when it lacks it, leaving the
// other bits as they are; the entry itself is not followed when it is a link.
// 0 on success, else the error number.
int addOwnerWrite(const QString &path);

} // namespace os
