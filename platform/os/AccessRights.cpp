#include "platform/os/AccessRights.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// Closes a descriptor at the end of its scope.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Frees an ACL at the end of its scope; acl_calc_mask may replace it.
class Acl {
public:
    explicit Acl(acl_t acl) : m_acl(acl) {}
    ~Acl()
    {
        if (m_acl)
            acl_free(m_acl);
    }
    Acl(const Acl &) = delete;
    Acl &operator=(const Acl &) = delete;
    acl_t &get() { return m_acl; }
    void reset(acl_t acl)
    {
        if (m_acl)
            acl_free(m_acl);
        m_acl = acl;
    }

private:
    acl_t m_acl;
};

// The path through which the kernel reaches the inode of an open descriptor
// (also one opened with O_PATH) without resolving any name again: the ACL and
// mode calls that take a path act on exactly the entry that was opened.
struct ProcPath {
    explicit ProcPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    char text[32];
};

bool notSupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Adds the group's named entry to the ACL or gives the existing one the
// permissions, then recomputes the mask.
int putGroupEntry(acl_t &acl, gid_t group, bool execute)
{
    acl_entry_t entry = nullptr;
    bool found = false;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_GROUP)
            continue;
        auto *qualifier = static_cast<gid_t *>(acl_get_qualifier(entry));
        const bool same = qualifier && *qualifier == group;
        if (qualifier)
            acl_free(qualifier);
        if (same) {
            found = true;
            break;
        }
    }
    if (!found) {
        if (acl_create_entry(&acl, &entry) != 0 || acl_set_tag_type(entry, ACL_GROUP) != 0 ||
            acl_set_qualifier(entry, &group) != 0)
            return errno;
    }
    acl_permset_t perms;
    if (acl_get_permset(entry, &perms) != 0 || acl_clear_perms(perms) != 0 ||
        acl_add_perm(perms, ACL_READ) != 0 || acl_add_perm(perms, ACL_WRITE) != 0 ||
        (execute && acl_add_perm(perms, ACL_EXECUTE) != 0) || acl_set_permset(entry, perms) != 0)
        return errno;
    if (acl_calc_mask(&acl) != 0)
        return errno;
    return 0;
}

// Writes the group's entry into the entry's access ACL or, for a folder, its
// default ACL. A folder without a default ACL gets one built from its mode
// (owner, owning group, others) plus the group's entry; its owner entry is
// full access whatever the folder's own mode, so that a read-only folder does
// not hand its read-only state on to everything created in it later.
// 0 or the error number.
int grantAcl(const ProcPath &path, acl_type_t type, const struct stat &st, gid_t group,
             bool execute)
{
    Acl acl(acl_get_file(path.text, type));
    if (!acl.get())
        return errno;
    if (type == ACL_TYPE_DEFAULT && acl_entries(acl.get()) == 0) {
        acl.reset(acl_from_mode(st.st_mode | S_IRWXU));
        if (!acl.get())
            return errno;
    }
    if (const int error = putGroupEntry(acl.get(), group, execute))
        return error;
    if (acl_set_file(path.text, type, acl.get()) != 0)
        return errno;
    return 0;
}

// Where there are no ACLs: the entry passes to the group, which gets rwx on a
// folder (with set-group-id, so that new entries belong to the group too) and
// rw plus the owner's x on anything else. The other bits stay, also the ones
// that a change of owning group clears on a file.
int grantPlainGroup(int fd, const ProcPath &path, const struct stat &st, gid_t group)
{
    const bool folder = S_ISDIR(st.st_mode);
    if (st.st_gid != group && ::fchownat(fd, "", static_cast<uid_t>(-1), group, AT_EMPTY_PATH) != 0)
        return errno;
    mode_t mode = st.st_mode & 07777;
    if (folder)
        mode |= S_IRWXG | S_ISGID;
    else
        mode |= S_IRGRP | S_IWGRP | ((st.st_mode & S_IXUSR) ? S_IXGRP : 0);
    if (::chmod(path.text, mode) != 0)
        return errno;
    return 0;
}

class Walker {
public:
    Walker(gid_t group, GroupRightsMethod method) : m_group(group), m_method(method) {}

    GroupRightsResult result;

    void fail(const QString &path, int error)
    {
        ++result.failed;
        if (result.firstFailed.isEmpty()) {
            result.firstFailed = path;
            result.firstError = error;
        }
    }

    // The entry open as fd (O_PATH, not followed) and, for a folder, what lies
    // below it.
    void visit(int fd, const struct stat &st, const QString &path)
    {
        if (S_ISLNK(st.st_mode))
            return;
        // A file with a second name may be one that lies outside the tree
        // (linked in by whoever can write the tree); it is left as it is.
        if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) {
            fail(path, EMLINK);
            return;
        }
        const int error = grant(fd, st);
        if (error)
            fail(path, error);
        else
            ++result.changed;
        if (S_ISDIR(st.st_mode))
            visitChildren(fd, path, error == 0);
    }

private:
    int grant(int fd, const struct stat &st)
    {
        const ProcPath path(fd);
        const bool folder = S_ISDIR(st.st_mode);
        const bool execute = folder || (st.st_mode & S_IXUSR);
        if (m_method == GroupRightsMethod::Auto) {
            int error = grantAcl(path, ACL_TYPE_ACCESS, st, m_group, execute);
            if (error == 0 && folder)
                error = grantAcl(path, ACL_TYPE_DEFAULT, st, m_group, true);
            if (error == 0) {
                ++result.byAcl;
                return 0;
            }
            if (!notSupported(error))
                return error;
        }
        const int error = grantPlainGroup(fd, path, st, m_group);
        if (error == 0)
            ++result.byPlainGroup;
        return error;
    }

    void visitChildren(int fd, const QString &path, bool countFailure)
    {
        const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            const int error = errno;
            if (listFd >= 0)
                ::close(listFd);
            if (countFailure)
                fail(path, error);
            return;
        }
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        // The names first: the walk below keeps no listing open while it
        // descends, so a deep tree holds two descriptors per level at most.
        std::vector<QByteArray> names;
        errno = 0;
        while (const dirent *e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names.push_back(name);
        }
        const int readError = errno;
        const int dirFd = ::dup(::dirfd(dir));
        ::closedir(dir);
        Fd parent(dirFd);
        if (readError != 0 || !parent.valid()) {
            if (countFailure)
                fail(path, readError ? readError : errno);
            return;
        }
        for (const QByteArray &name : names) {
            const QString childPath = prefix + QFile::decodeName(name);
            Fd child(::openat(parent.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat st;
            if (!child.valid() || ::fstat(child.get(), &st) != 0) {
                fail(childPath, errno);
                continue;
            }
            visit(child.get(), st, childPath);
        }
    }

    gid_t m_group;
    GroupRightsMethod m_method;
};

} // namespace

std::optional<gid_t> groupIdByName(const QString &name, int *error)
{
    if (error)
        *error = 0;
    const QByteArray key = name.toLocal8Bit();
    if (key.isEmpty())
        return std::nullopt;
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    if (size <= 0)
        size = 1024;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (;;) {
        struct group entry;
        struct group *found = nullptr;
        const int rc = ::getgrnam_r(key.constData(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 22)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0) {
            if (error)
                *error = rc;
            return std::nullopt;
        }
        if (!found)
            return std::nullopt;
        return found->gr_gid;
    }
}

GroupRightsResult grantGroupRights(const QString &root, gid_t group, GroupRightsMethod method)
{
    Walker walker(group, method);
    QString path = root;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path == QLatin1String("/")) {
        walker.fail(root, EINVAL);
        return walker.result;
    }
    const Fd fd(::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        walker.fail(path, errno);
        return walker.result;
    }
    // The root named another way ("/tmp/..", a link on the way to it) is
    // still the file system's root.
    struct stat top;
    if (::stat("/", &top) == 0 && top.st_dev == st.st_dev && top.st_ino == st.st_ino) {
        walker.fail(path, EINVAL);
        return walker.result;
    }
    if (S_ISLNK(st.st_mode)) {
        walker.fail(path, ELOOP);
        return walker.result;
    }
    if (!S_ISDIR(st.st_mode)) {
        walker.fail(path, ENOTDIR);
        return walker.result;
    }
    walker.visit(fd.get(), st, path);
    return walker.result;
}

int addOwnerWrite(const QString &path)
{
    const Fd fd(::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (st.st_mode & S_IWUSR)
        return 0;
    if (::chmod(ProcPath(fd.get()).text, (st.st_mode & 07777) | S_IWUSR) != 0)
        return errno;
    return 0;
}

} // namespace os
