#pragma once

// What the tests of the permissions tool read back of an entry's rights: the
// group entries of its ACLs, its owner, group and mode, and whether the file
// system of a folder supports ACLs at all.

#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace probe {

inline QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The entry's status, not following a link.
inline struct stat entryStat(const QString &path)
{
    struct stat st = {};
    ::lstat(native(path).constData(), &st);
    return st;
}

// Calls visit(entry) for every group entry of the entry's ACL that names that
// group; false when the ACL cannot be read.
template <class Visit>
bool forEachGroupEntry(const QString &path, gid_t group, bool defaultAcl, Visit visit)
{
    acl_t acl =
        acl_get_file(native(path).constData(), defaultAcl ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS);
    if (!acl)
        return false;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_get_tag_type(entry, &tag);
        if (tag != ACL_GROUP)
            continue;
        auto *q = static_cast<gid_t *>(acl_get_qualifier(entry));
        const bool same = q && *q == group;
        acl_free(q);
        if (same)
            visit(entry);
    }
    acl_free(acl);
    return true;
}

// The permission bits (rwx as 4, 2, 1) of the ACL entry of that group, or
// empty when the ACL has no entry for it.
inline std::optional<int> aclGroupPerms(const QString &path, gid_t group, bool defaultAcl = false)
{
    std::optional<int> perms;
    forEachGroupEntry(path, group, defaultAcl, [&perms](acl_entry_t entry) {
        acl_permset_t set;
        acl_get_permset(entry, &set);
        perms = (acl_get_perm(set, ACL_READ) ? 4 : 0) | (acl_get_perm(set, ACL_WRITE) ? 2 : 0) |
                (acl_get_perm(set, ACL_EXECUTE) ? 1 : 0);
    });
    return perms;
}

// The number of ACL entries of that group (a grant must replace, not add).
inline int aclGroupEntryCount(const QString &path, gid_t group)
{
    int count = 0;
    forEachGroupEntry(path, group, false, [&count](acl_entry_t) { ++count; });
    return count;
}

// The entry's ACL as text ("" when it cannot be read): compared before and
// after to show that an entry was left alone.
inline QString aclText(const QString &path, bool defaultAcl = false)
{
    acl_t acl =
        acl_get_file(native(path).constData(), defaultAcl ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS);
    if (!acl)
        return {};
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const QString result = text ? QString::fromLocal8Bit(text) : QString();
    acl_free(text);
    acl_free(acl);
    return result;
}

// Sets an ACL from its text form; false when it cannot.
inline bool setAcl(const QString &path, const char *text, bool defaultAcl = false)
{
    acl_t acl = acl_from_text(text);
    if (!acl)
        return false;
    const int rc = acl_set_file(native(path).constData(),
                                defaultAcl ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, acl);
    acl_free(acl);
    return rc == 0;
}

// Whether the file system of the folder keeps ACL entries: one is written on
// a scratch file there.
inline bool aclSupported(const QString &folder)
{
    const QString file = folder + QStringLiteral("/.acl-probe");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    const bool ok = setAcl(file, "u::rw-,g::r--,g:0:rw-,m::rw-,o::---");
    QFile::remove(file);
    return ok;
}

// A group for the grants: "users" where the test runs with the rights to give
// files to any group, else one of the test user's own groups, preferably not
// the one its files are created with, so that a change of group shows.
inline gid_t testGroup()
{
    if (::geteuid() == 0) {
        if (const struct group *g = ::getgrnam("users"))
            return g->gr_gid;
    }
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return ::getegid();
}

inline QString groupName(gid_t group)
{
    const struct group *g = ::getgrgid(group);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

// Gives the owner rwx on the folder and every folder below it (links not
// followed), so that a test's folder can be removed whatever it took away.
inline void makeRemovable(const QString &folder)
{
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOwner |
                                      QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &child : children)
        if (!child.isSymLink())
            makeRemovable(child.filePath());
}

// Sets or clears the immutable flag of a file (the one kind of entry that not
// even the superuser can change); false when the file system or the test's
// rights do not allow it.
inline bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace probe
