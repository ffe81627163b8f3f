// Granting a group access to a folder tree: ACL entries and default ACLs, the
// group-ownership fallback, links left alone, refusals and failures counted.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/GroupRightsProbe.h"
#include "platform/os/AccessRights.h"

using os::GroupRightsMethod;

// Grants a group rights on a small folder tree and checks the outcome entry by entry through the
// probe helpers, not only from the counters the grant returns. init() rebuilds the tree for each
// test or data row and cleanup() removes it, so no test depends on another. Expected counts come
// from folders() and files(), which must stay in step with buildTree(). Beside the tree lies an
// outside folder, reached from it by links; several tests compare its state before and after a
// grant. The enum is declared to the meta-type system so that data rows can carry it.
Q_DECLARE_METATYPE(os::GroupRightsMethod)

namespace {

// Makes a file immutable for the length of a test (the one kind of entry
// that not even the superuser can change); undone at the end.
class ImmutableFile {
public:
    // m_on keeps whether the flag was really set, because the file system or missing privileges
    // may refuse it.
    explicit ImmutableFile(const QString &path) : m_path(path) { m_on = setFlag(true); }
    ~ImmutableFile()
    {
        // The flag is cleared only if this object set it. Left on, it would also stop the
        // temporary folder from being deleted.
        if (m_on)
            setFlag(false);
    }
    bool on() const { return m_on; }

private:
    bool setFlag(bool on) { return probe::setImmutable(m_path, on); }
    QString m_path;
    bool m_on = false;
};

} // namespace

// Qt Test runs all test functions on one object, so the fields carry over between tests unless
// init() and cleanup() renew them.
class TestAccessRights : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    gid_t m_group = 0;
    // Found out in init() by probing the temporary folder's own file system; tests that need ACLs
    // skip without it.
    bool m_acl = false;

    QString path(const QString &rel) const { return m_dir->filePath(rel); }
    QString root() const { return path(QStringLiteral("farm")); }

    // A failed QVERIFY here leaves only this helper, not the test that called it. The permissions
    // are set explicitly after writing, so the final mode does not depend on the umask.
    void writeFile(const QString &rel, QFile::Permissions perms)
    {
        QFile f(path(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QVERIFY(f.setPermissions(perms));
    }
    // The target is stored in the link as given, so a relative one is resolved from the folder
    // that holds the link, not from the working directory.
    void link(const QString &target, const QString &rel)
    {
        QCOMPARE(::symlink(probe::native(target).constData(), probe::native(path(rel)).constData()),
                 0);
    }

    // farm/                       the root
    //   DevedDB2004/deved.sqlite  rw owner
    //   DevedDB2004/run.sh        rwx owner
    //   Settings/a/b/deep.txt
    //   ArchDay/                  empty
    //   out-file -> ../outside/target.txt, out-dir -> ../outside/dir
    // outside/target.txt, outside/dir/inner.txt
    void buildTree()
    {
        // mkpath also makes the missing parents, so farm, farm/Settings and farm/Settings/a need
        // no entry of their own.
        for (const char *d :
             {"farm/DevedDB2004", "farm/Settings/a/b", "farm/ArchDay", "outside/dir"})
            QVERIFY(QDir().mkpath(path(QLatin1String(d))));
        const auto rw = QFile::ReadOwner | QFile::WriteOwner;
        writeFile(QStringLiteral("farm/DevedDB2004/deved.sqlite"), rw);
        writeFile(QStringLiteral("farm/DevedDB2004/run.sh"), rw | QFile::ExeOwner);
        writeFile(QStringLiteral("farm/Settings/a/b/deep.txt"), rw | QFile::ReadOther);
        writeFile(QStringLiteral("outside/target.txt"), rw);
        writeFile(QStringLiteral("outside/dir/inner.txt"), rw);
        // One link is absolute and the other relative, and one leads to a file and the other to a
        // folder, so both forms and both kinds are covered.
        link(path(QStringLiteral("outside/target.txt")), QStringLiteral("farm/out-file"));
        link(QStringLiteral("../outside/dir"), QStringLiteral("farm/out-dir"));
    }
    // Every real folder of the tree, the root included. The links are left out on purpose: with
    // six folders and three files a full grant must count 9.
    QStringList folders() const
    {
        return {root(),
                path(QStringLiteral("farm/DevedDB2004")),
                path(QStringLiteral("farm/Settings")),
                path(QStringLiteral("farm/Settings/a")),
                path(QStringLiteral("farm/Settings/a/b")),
                path(QStringLiteral("farm/ArchDay"))};
    }
    // Tests pick files by position: 0 is the plain file, 1 the one its owner can execute, 2 the
    // deep one that others can read.
    QStringList files() const
    {
        return {path(QStringLiteral("farm/DevedDB2004/deved.sqlite")),
                path(QStringLiteral("farm/DevedDB2004/run.sh")),
                path(QStringLiteral("farm/Settings/a/b/deep.txt"))};
    }
    QStringList outside() const
    {
        return {path(QStringLiteral("outside")), path(QStringLiteral("outside/target.txt")),
                path(QStringLiteral("outside/dir")), path(QStringLiteral("outside/dir/inner.txt"))};
    }
    // What a grant must leave alone: mode, group and both ACLs of each entry
    // outside the tree.
    QStringList outsideState() const
    {
        // One line of text per entry, so that a failed comparison prints which entry differs. The
        // mode is written in octal.
        QStringList state;
        for (const QString &p : outside()) {
            const struct stat st = probe::entryStat(p);
            state << QStringLiteral("%1 %2 %3 [%4] [%5]")
                         .arg(p)
                         .arg(st.st_mode, 0, 8)
                         .arg(st.st_gid)
                         .arg(probe::aclText(p), probe::aclText(p, true));
        }
        return state;
    }

private Q_SLOTS:
    void init()
    {
        // Files are made without group write, whatever the caller's mask, so
        // that a grant shows.
        ::umask(022);
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_group = probe::testGroup();
        // The probe needs the new folder to exist, and buildTree() needs m_dir too, so the folder
        // is made first.
        m_acl = probe::aclSupported(m_dir->path());
        buildTree();
    }
    void cleanup()
    {
        // Must come before the delete, whose destructor removes the tree and could fail on entries
        // that a test left locked.
        probe::makeRemovable(m_dir->path());
        delete m_dir;
        m_dir = nullptr;
    }

    void aclEntriesOnEveryEntry()
    {
        if (!m_acl)
            QSKIP("the temporary folder's file system has no ACLs");
        const QString db = path(QStringLiteral("farm/DevedDB2004/deved.sqlite"));
        // Entries already there stay; an old entry of the group is replaced.
        QVERIFY(probe::setAcl(db, "u::rw-,u:65534:r--,g::---,m::r--,o::---"));
        // The group starts with r-- here. After the grant it must have rw- in a single entry,
        // which the count further down checks.
        QVERIFY(probe::setAcl(
            files()[2],
            qPrintable(QStringLiteral("u::rw-,g::---,g:%1:r--,m::r--,o::r--").arg(m_group))));
        const QStringList before = outsideState();

        const os::GroupRightsResult r = os::grantGroupRights(root(), m_group);

        QVERIFY2(r.ok(), qPrintable(r.firstFailed));
        QCOMPARE(r.changed, folders().size() + files().size());
        QCOMPARE(r.byAcl, r.changed);
        // Folders need both ACLs: the access ACL opens the folder itself, the default ACL is what
        // new entries inherit.
        for (const QString &f : folders()) {
            QCOMPARE(probe::aclGroupPerms(f, m_group), std::optional<int>(7));
            QCOMPARE(probe::aclGroupPerms(f, m_group, true), std::optional<int>(7));
        }
        // 6 is rw-: the owner has no execute right on this file, so the group gets none either.
        QCOMPARE(probe::aclGroupPerms(db, m_group), std::optional<int>(6));
        QCOMPARE(probe::aclGroupPerms(files()[1], m_group), std::optional<int>(7)); // owner has x
        QCOMPARE(probe::aclGroupPerms(files()[2], m_group), std::optional<int>(6));
        QCOMPARE(probe::aclGroupEntryCount(files()[2], m_group), 1);
        QVERIFY2(probe::aclText(db).contains(QStringLiteral("user:65534:r--")),
                 qPrintable(probe::aclText(db)));
        // The mask lets the group's entry work.
        QVERIFY(probe::aclText(db).contains(QStringLiteral("mask::rw-")));
        QCOMPARE(outsideState(), before);

        // A file made after the grant inherits the group's entry.
        const QString fresh = path(QStringLiteral("farm/DevedDB2004/fresh.db"));
        QFile f(fresh);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Only read and write are compared. The inherited entry may still carry x from the
        // folder's rwx, since creating a file narrows the mask and not the entry. A missing entry
        // counts as 0 and fails.
        QCOMPARE(probe::aclGroupPerms(fresh, m_group).value_or(0) & 6, 6);

        // Granting again changes nothing but writes the same entries.
        const QString after = probe::aclText(db);
        // One more than the first time because fresh.db now exists: 10 entries instead of 9.
        QCOMPARE(os::grantGroupRights(root(), m_group).changed, r.changed + 1);
        QCOMPARE(probe::aclText(db), after);
        QCOMPARE(probe::aclGroupEntryCount(db, m_group), 1);
    }

    void existingDefaultAclKeepsItsEntries()
    {
        if (!m_acl)
            QSKIP("the temporary folder's file system has no ACLs");
        const QString folder = path(QStringLiteral("farm/ArchDay"));
        // The last argument selects the default ACL. The entry of user 65534 must survive when the
        // group's entry is merged in.
        QVERIFY(probe::setAcl(folder, "u::rwx,u:65534:r-x,g::r-x,m::r-x,o::---", true));
        QVERIFY(os::grantGroupRights(root(), m_group).ok());
        const QString text = probe::aclText(folder, true);
        QVERIFY2(text.contains(QStringLiteral("user:65534:r-x")), qPrintable(text));
        QCOMPARE(probe::aclGroupPerms(folder, m_group, true), std::optional<int>(7));
    }

    void plainGroupWhereThereAreNoAcls()
    {
        QFile::setPermissions(files()[0], QFile::ReadOwner | QFile::WriteOwner);
        const QStringList before = outsideState();
        // PlainOnly forces the fallback even where ACLs work, so this test needs no skip.
        const os::GroupRightsResult r =
            os::grantGroupRights(root(), m_group, GroupRightsMethod::PlainOnly);
        QVERIFY2(r.ok(), qPrintable(r.firstFailed));
        QCOMPARE(r.changed, folders().size() + files().size());
        QCOMPARE(r.byPlainGroup, r.changed);
        for (const QString &f : folders()) {
            const struct stat st = probe::entryStat(f);
            QCOMPARE(st.st_gid, m_group);
            // The set-group-ID bit on a folder makes new entries take the folder's group, which
            // does the job a default ACL does in the other method.
            QCOMPARE(st.st_mode & (S_IRWXG | S_ISGID), mode_t(S_IRWXG | S_ISGID));
        }
        const struct stat db = probe::entryStat(files()[0]);
        QCOMPARE(db.st_gid, m_group);
        QCOMPARE(db.st_mode & 07777, mode_t(0660)); // others still have nothing
        // The group gets read and write, plus execute where the owner has it: 0700 becomes 0770,
        // and below 0604 becomes 0664 with the others' bit kept. The 07777 mask also shows that
        // files get no set-group-ID bit.
        QCOMPARE(probe::entryStat(files()[1]).st_mode & 07777, mode_t(0770));
        QCOMPARE(probe::entryStat(files()[2]).st_mode & 07777, mode_t(0664));
        QCOMPARE(outsideState(), before);
    }

    // The @ stands for the temporary folder. Qt Test calls this function before init(), when m_dir
    // is still null, so path() cannot be used here.
    void refusedRoots_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("error");
        QTest::newRow("empty") << QString() << EINVAL;
        QTest::newRow("file system root") << QStringLiteral("/") << EINVAL;
        // The path resolves to /, so comparing the text with "/" alone would let it through.
        QTest::newRow("root by another name") << QStringLiteral("/tmp/..") << EINVAL;
        QTest::newRow("relative") << QStringLiteral("farm") << EINVAL;
        QTest::newRow("missing") << QStringLiteral("@/nothing") << ENOENT;
        // The link leads to a real folder, yet it is refused as a root, because following it would
        // grant rights outside the tree.
        QTest::newRow("link to a folder") << QStringLiteral("@/farm/out-dir") << ELOOP;
        QTest::newRow("a file") << QStringLiteral("@/outside/target.txt") << ENOTDIR;
    }
    void refusedRoots()
    {
        QFETCH(QString, root);
        QFETCH(int, error);
        root.replace(QLatin1Char('@'), m_dir->path());
        // The real root folder is recorded too, since a grant that wrongly accepted one of these
        // paths could change it.
        const QString rootAcl = probe::aclText(QStringLiteral("/"));
        const mode_t rootMode = probe::entryStat(QStringLiteral("/")).st_mode;
        const QStringList before = outsideState();
        const os::GroupRightsResult r = os::grantGroupRights(root, m_group);
        QCOMPARE(r.changed, 0);
        // A refused root counts as one failed entry, with its reason in firstError.
        QCOMPARE(r.failed, 1);
        QCOMPARE(r.firstError, error);
        QCOMPARE(outsideState(), before);
        QCOMPARE(probe::aclText(QStringLiteral("/")), rootAcl);
        QCOMPARE(probe::entryStat(QStringLiteral("/")).st_mode, rootMode);
    }

    void trailingSeparatorIsTheSameRoot()
    {
        const os::GroupRightsResult r =
            os::grantGroupRights(root() + QStringLiteral("//"), m_group);
        QVERIFY(r.ok());
        QCOMPARE(r.changed, folders().size() + files().size());
    }

    void unchangeableEntryIsReported_data()
    {
        QTest::addColumn<GroupRightsMethod>("method");
        QTest::newRow("ACL") << GroupRightsMethod::Auto;
        QTest::newRow("plain group") << GroupRightsMethod::PlainOnly;
    }
    void unchangeableEntryIsReported()
    {
        QFETCH(GroupRightsMethod, method);
        const QString db = files()[0];
        // Declared at function scope so that the flag holds during the grant and is cleared when
        // the test returns, even early, before cleanup() deletes the tree.
        std::optional<ImmutableFile> immutable;
        QString failing = db;
        // The superuser passes permission bits, so only an immutable file can make the grant fail;
        // an ordinary user cannot set that flag and gets an unreadable folder instead.
        if (::geteuid() == 0) {
            // emplace builds the object in place. A temporary assigned to the optional would clear
            // the flag again in its destructor.
            immutable.emplace(db);
            if (!immutable->on())
                QSKIP("cannot make a file immutable here");
        } else {
            // A folder its owner cannot read: its rights change, its entries
            // cannot be reached.
            failing = path(QStringLiteral("farm/Settings/a"));
            QVERIFY(QFile::setPermissions(failing, QFile::Permissions()));
        }
        const os::GroupRightsResult r = os::grantGroupRights(root(), m_group, method);
        // Restored before the checks, because a failed check returns at once and would leave the
        // folder closed.
        if (!immutable)
            QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!r.ok());
        QCOMPARE(r.failed, 1);
        QCOMPARE(r.firstFailed, failing);
        // Which code comes depends on the case: EPERM is usual for an immutable file, EACCES for a
        // folder that cannot be read.
        QVERIFY(r.firstError == EPERM || r.firstError == EACCES);
        // The walk went on past the failure.
        QVERIFY(r.changed >= folders().size());
        // run.sh lies beside the immutable file and outside the closed folder, so it must be
        // granted in both cases.
        const QString other = files()[1];
        // Auto falls back to group ownership where there are no ACLs, so the proof to look for
        // depends on the file system as well as on the method.
        if (method == GroupRightsMethod::PlainOnly || !m_acl)
            QCOMPARE(probe::entryStat(other).st_gid, m_group);
        else
            QCOMPARE(probe::aclGroupPerms(other, m_group), std::optional<int>(7));
    }

    // A second name of a file outside the tree is not a way out of it.
    void hardLinkIsLeftAlone_data() { unchangeableEntryIsReported_data(); }
    void hardLinkIsLeftAlone()
    {
        QFETCH(GroupRightsMethod, method);
        const QString inside = path(QStringLiteral("farm/Settings/hard"));
        // Both names share one inode, so a change made through the inner name would show on
        // outside/target.txt. Its link count of 2 is what gives it away.
        QCOMPARE(::link(probe::native(path(QStringLiteral("outside/target.txt"))).constData(),
                        probe::native(inside).constData()),
                 0);
        const QStringList before = outsideState();
        const os::GroupRightsResult r = os::grantGroupRights(root(), m_group, method);
        QCOMPARE(r.failed, 1);
        QCOMPARE(r.firstFailed, inside);
        QCOMPARE(r.firstError, EMLINK);
        // The hard link adds one failure and takes nothing from the rest: 9 changed, 1 failed.
        QCOMPARE(r.changed, folders().size() + files().size());
        QCOMPARE(outsideState(), before);
    }

    void groupByName()
    {
        const QString own = probe::groupName(::getegid());
        QVERIFY(!own.isEmpty());
        // Starts at a value that success cannot leave, so the 0 checked below must have been
        // written by the call.
        int error = -1;
        QCOMPARE(os::groupIdByName(own, &error), std::optional<gid_t>(::getegid()));
        QCOMPARE(error, 0);
        // An unknown name is no error: the result is empty and the code is 0, so callers can tell
        // it from a failed lookup.
        QVERIFY(!os::groupIdByName(QStringLiteral("no-such-group-zelta"), &error));
        QCOMPARE(error, 0);
        QVERIFY(!os::groupIdByName(QString()));
    }

    void ownerWriteBit()
    {
        const QString folder = path(QStringLiteral("farm/ArchDay"));
        // 0551 gives the owner r-x. Adding 0200 makes it 0751, with the group's and others' bits
        // untouched, and a second call must leave it so.
        QCOMPARE(::chmod(probe::native(folder).constData(), 0551), 0);
        QCOMPARE(os::addOwnerWrite(folder), 0);
        QCOMPARE(probe::entryStat(folder).st_mode & 07777, mode_t(0751));
        QCOMPARE(os::addOwnerWrite(folder), 0);
        QCOMPARE(probe::entryStat(folder).st_mode & 07777, mode_t(0751));
        // A link is not followed: its target keeps its bits.
        const QString target = path(QStringLiteral("outside/dir"));
        // The target lacks the owner's write bit, so following the link would show as 0755.
        QCOMPARE(::chmod(probe::native(target).constData(), 0555), 0);
        QCOMPARE(os::addOwnerWrite(path(QStringLiteral("farm/out-dir"))), ELOOP);
        QCOMPARE(probe::entryStat(target).st_mode & 07777, mode_t(0555));
        QCOMPARE(os::addOwnerWrite(path(QStringLiteral("nothing"))), ENOENT);
        ::chmod(probe::native(target).constData(), 0755);
    }
};

// No widgets are used, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestAccessRights)
#include "test_accessrights.moc"
