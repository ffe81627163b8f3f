// The permissions tool's work: the data root found through the alias "Deved"
// or the default folder, refused where it would reach too far, the grant on
// every entry below it and the report of what really happened.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "common/DialogScript.h"
#include "common/GroupRightsProbe.h"
#include "permissions/GrantPermissions.h"

namespace {

// Runs the permissions tool on small directory trees and compares its report with the rights
// really found on the entries. init gives every test and data row a new temporary folder and
// points the XDG variables into it, so aliases, settings and the default data folder are kept
// apart from the user's own. A test then builds a data root, writes the alias, calls the tool
// through run and looks at the tree with the probe functions. Where the file system has ACLs a
// grant is looked for there, otherwise in the owning group and the mode bits, as m_acl says.
const QString NoFolder = QStringLiteral("Нещо не е наред с директорията с базата данни.");
const QString Done = QStringLiteral("DB Directory Permissions - OK.");
const QString Failed = QStringLiteral("Bad DB Permissios.  Error = ");
const QString NotWritable = QStringLiteral("Bad DB Directory notReadOnly");

} // namespace

using namespace perm;

class TestGrantPermissions : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    // The tool gets this group by name through the settings file; the checks compare it as a
    // number.
    gid_t m_group = 0;
    bool m_acl = false;

    QString path(const QString &rel) const { return m_dir->filePath(rel); }
    // Data rows are made before init has created the row's folder, so they write '@' for it and
    // the test fills in the path here.
    QString expand(QString text) const { return text.replace(QLatin1Char('@'), m_dir->path()); }
    QString defaultRoot() const { return path(QStringLiteral("data/QUELB/Zelta2004")); }

    void writeAlias(const QString &folder)
    {
        QDir().mkpath(path(QStringLiteral("config/QUELB")));
        QSettings ini(path(QStringLiteral("config/QUELB/aliases.ini")), QSettings::IniFormat);
        // Stored as key PATH in section Deved; sync() writes the file before the tool reads it.
        ini.setValue(QStringLiteral("Deved/PATH"), folder);
        ini.sync();
    }
    void writeGroup(const QString &group)
    {
        QDir().mkpath(path(QStringLiteral("config/QUELB")));
        QSettings ini(PermissionsSettingsFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Permissions/Group"), group);
        ini.sync();
    }
    void writeFile(const QString &file)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        // On failure this marks the test as failed but returns only from this helper, not from the
        // caller.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A data root as the main program leaves it: the database folder with
    // its file, Settings and ArchDay beside it, and a link to a file outside.
    void buildRoot(const QString &root)
    {
        writeFile(root + QStringLiteral("/DevedDB2004/deved.sqlite"));
        writeFile(root + QStringLiteral("/Settings/MARGINS.STP"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/ArchDay")));
        // A grant that followed this link would change target.txt, which lies outside every data
        // root.
        QFile::link(path(QStringLiteral("outside/target.txt")), root + QStringLiteral("/out"));
    }
    QStringList entriesBelow(const QString &root) const
    {
        QStringList entries{root};
        QDir dir(root);
        for (const QFileInfo &i : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                    QDir::Hidden | QDir::System)) {
            // Must come before isDir(), which follows links. The link to / that refusedRoots makes
            // would otherwise send this walk through the whole file system.
            if (i.isSymLink())
                continue;
            if (i.isDir())
                entries << entriesBelow(i.filePath());
            else
                entries << i.filePath();
        }
        return entries;
    }
    // Whether the group was given rw on the entry, whichever way.
    bool granted(const QString &entry) const
    {
        // 6 is read (4) plus write (2): 7 and 6 pass, 4 does not. A group without an ACL entry
        // counts as 0.
        if (m_acl)
            return (probe::aclGroupPerms(entry, m_group).value_or(0) & 6) == 6;
        const struct stat st = probe::entryStat(entry);
        return st.st_gid == m_group && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    }
    QStringList grantedEntries() const
    {
        QStringList r;
        // Starts at the temporary folder and not at the data root, so a grant that strayed into a
        // neighbouring tree is listed too. QDir sorts by name, so this order matches that of
        // entriesBelow on a single root.
        for (const QString &e : entriesBelow(m_dir->path()))
            if (e != m_dir->path() && granted(e))
                r << e;
        return r;
    }
    // Grants through the tool and gives the one message it showed, which must
    // be the report, as information; anything else gives a text that no
    // comparison accepts.
    QString run(DialogScript &script)
    {
        // Set up before the call, since the message appears while GrantPermissions is still
        // running.
        script.ok();
        const QString report = GrantPermissions();
        const auto shown = script.shown();
        if (shown.size() != 1)
            return QStringLiteral("<%1 messages>").arg(shown.size());
        if (shown[0].kind != Dialogs::Kind::Information || shown[0].text != report)
            return QStringLiteral("<not the report>");
        return shown[0].text;
    }

private Q_SLOTS:
    // Runs before each test function and again before each of its data rows, so no row sees the
    // rights or settings left by another.
    void init()
    {
        // Files are made without group write, whatever the caller's mask, so
        // that a grant shows.
        ::umask(022);
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // Both variables must be set before writeGroup below, which asks the tool's own code where
        // the settings file is.
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
        m_group = probe::testGroup();
        // Asked for the temporary folder itself, as ACL support depends on the file system it is
        // on.
        m_acl = probe::aclSupported(m_dir->path());
        writeGroup(probe::groupName(m_group));
        writeFile(path(QStringLiteral("outside/target.txt")));
    }
    // Also runs after a failed or skipped test. Folders left without write permission would keep
    // their contents from being deleted, so they are opened up before the QTemporaryDir destructor
    // removes the tree.
    void cleanup()
    {
        probe::makeRemovable(m_dir->path());
        delete m_dir;
        m_dir = nullptr;
    }

    void folderRoutines()
    {
        QCOMPARE(SpecialFolderPath(PermCommonAppDataFolderId), path(QStringLiteral("data")));
        QCOMPARE(SpecialFolderPath(5), QString());
        QCOMPARE(GetAliasPath(QStringLiteral("Deved")), QString());
        // One slash and 300 letters make 301 characters, of which the lookup returns 255. The
        // alias is written as "Deved" and found as "DEVED", so case does not matter.
        writeAlias(QStringLiteral("/") + QString(300, QLatin1Char('x')));
        QCOMPARE(GetAliasPath(QStringLiteral("DEVED")).size(), 255);
        QCOMPARE(GetAliasPath(QStringLiteral("Other")), QString());
    }

    void groupFromTheSettings()
    {
        // init has already written a group, so the file must go before the fallback to "users" can
        // show. An empty value falls back in the same way, and blanks around a name are dropped.
        QFile::remove(PermissionsSettingsFile());
        QCOMPARE(PermissionsGroupName(), QStringLiteral("users"));
        writeGroup(QStringLiteral(" staff "));
        QCOMPARE(PermissionsGroupName(), QStringLiteral("staff"));
        writeGroup(QString());
        QCOMPARE(PermissionsGroupName(), QStringLiteral("users"));
    }

    void grantsBelowTheRoot_data()
    {
        QTest::addColumn<QString>("alias"); // "-": no alias; "@": the temporary folder
        QTest::addColumn<QString>("root");
        // The alias names the database folder, and the data root is its parent:
        // "@/farm/DevedDB2004" gives "@/farm".
        QTest::newRow("alias") << "@/farm/DevedDB2004"
                               << "@/farm";
        // Cutting this text at its last slash would give the database folder itself, not its
        // parent.
        QTest::newRow("trailing separator") << "@/farm/DevedDB2004/"
                                            << "@/farm";
        QTest::newRow("dots and doubled separators") << "@/farm/./DevedDB2004//"
                                                     << "@/farm";
        // These characters have a meaning in a shell, so the path must reach the file calls
        // unaltered.
        QTest::newRow("blanks and quotes") << "@/My \"Farm\" 'A' & $HOME; `x`/DevedDB2004"
                                           << "@/My \"Farm\" 'A' & $HOME; `x`";
        QTest::newRow("no alias: default folder") << "-"
                                                  << "@/data/QUELB/Zelta2004";
        // Here the alias file exists with an empty path, while "-" in the row above means that no
        // alias file is written.
        QTest::newRow("alias without path: default folder") << ""
                                                            << "@/data/QUELB/Zelta2004";
    }
    void grantsBelowTheRoot()
    {
        QFETCH(QString, alias);
        QFETCH(QString, root);
        root = expand(root);
        buildRoot(root);
        // Another data root beside it stays as it is.
        buildRoot(root == defaultRoot() ? path(QStringLiteral("farm")) : defaultRoot());
        // Mode 0550, set only after buildRoot because a root without owner write could not be
        // filled. The missing owner write bit is what the S_IWUSR check at the end relies on.
        QVERIFY(QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup));
        if (alias != QLatin1String("-"))
            writeAlias(expand(alias));

        DialogScript script;
        const QStringList report = run(script).split(QLatin1Char('\n'));

        const QStringList below = entriesBelow(root);
        // The root, DevedDB2004, deved.sqlite, Settings, MARGINS.STP and ArchDay; the link is not
        // counted.
        QCOMPARE(below.size(), 6);
        QCOMPARE(report, QStringList({Done, QStringLiteral("Entries changed: 6 (group %1, %2)")
                                                .arg(probe::groupName(m_group), root)}));
        // Equal lists mean that each entry below the root was granted and nothing else in the
        // temporary folder was, the second data root included.
        QCOMPARE(grantedEntries(), below);
        QVERIFY(!granted(path(QStringLiteral("outside/target.txt"))));
        // The owner may write the root again; the others' bits stay.
        const struct stat st = probe::entryStat(root);
        QVERIFY(st.st_mode & S_IWUSR);
        QCOMPARE(st.st_mode & S_IRWXO, mode_t(0));
    }

    // On a read-only data root (and a read-only folder below it) a folder
    // that the program creates later is writable for its owner.
    void laterFoldersAreWritableForTheOwner_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("data root") << "";
        QTest::newRow("read-only folder below") << "/Settings";
    }
    void laterFoldersAreWritableForTheOwner()
    {
        QFETCH(QString, folder);
        // With the mask 022 a new folder gets no group write from its mode; it can only inherit
        // that from a default ACL on its parent.
        if (!m_acl)
            QSKIP("no ACLs on the temporary folder's file system");
        const QString root = path(QStringLiteral("farm"));
        buildRoot(root);
        writeAlias(root + QStringLiteral("/DevedDB2004"));
        const QFile::Permissions readOnly =
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/Settings"), readOnly));
        QVERIFY(QFile::setPermissions(root, readOnly));
        DialogScript script;
        QCOMPARE(run(script).section(QLatin1Char('\n'), 0, 0), Done);
        const QString created = root + folder + QStringLiteral("/ArchNew");
        QVERIFY(QDir().mkdir(created));
        const struct stat st = probe::entryStat(created);
        // A default ACL also sets the owner's rights on new entries. One copied from the read-only
        // parent would give r-x here and lock the owner out of the new folder.
        QCOMPARE(st.st_mode & S_IRWXU, mode_t(S_IRWXU));
        // 7 is read, write and search: 4 + 2 + 1.
        QCOMPARE(probe::aclGroupPerms(created, m_group).value_or(0), 7);
    }

    void refusedRoots_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("report");
        QTest::newRow("no alias, no default folder") << "-" << NoFolder;
        // The second line of a refusal repeats the path as the alias has it, not a resolved form.
        QTest::newRow("relative path") << "DevedDB2004" << NoFolder + "\nDevedDB2004";
        QTest::newRow("missing folder") << "@/farm/Missing" << NoFolder + "\n@/farm/Missing";
        QTest::newRow("database folder under /") << "/DevedDB2004" << NoFolder + "\n/DevedDB2004";
        QTest::newRow("/ itself") << "/" << NoFolder + "\n/";
        // The parent by text is "@/to-top", which looks harmless; only resolving the link shows
        // that it is /.
        QTest::newRow("root reached through a link to /")
            << "@/to-top/tmp" << NoFolder + "\n@/to-top/tmp";
        // The link leads to a real database folder with an acceptable parent, so this row is
        // refused for being a link and for nothing else.
        QTest::newRow("database folder is a link")
            << "@/farm/LinkDB" << NoFolder + "\n@/farm/LinkDB";
    }
    void refusedRoots()
    {
        QFETCH(QString, alias);
        QFETCH(QString, report);
        buildRoot(path(QStringLiteral("farm")));
        QVERIFY(QFile::link(QStringLiteral("/"), path(QStringLiteral("to-top"))));
        QVERIFY(QFile::link(path(QStringLiteral("farm/DevedDB2004")),
                            path(QStringLiteral("farm/LinkDB"))));
        if (alias != QLatin1String("-"))
            writeAlias(expand(alias));
        // Run by the superuser, a wrong grant on / would succeed, so its ACL, mode and group are
        // noted before the call and compared after it.
        const QString topAcl = probe::aclText(QStringLiteral("/"));
        const struct stat top = probe::entryStat(QStringLiteral("/"));

        DialogScript script;
        QCOMPARE(run(script), expand(report));

        QCOMPARE(grantedEntries(), QStringList());
        QCOMPARE(probe::aclText(QStringLiteral("/")), topAcl);
        QCOMPARE(probe::entryStat(QStringLiteral("/")).st_mode, top.st_mode);
        QCOMPARE(probe::entryStat(QStringLiteral("/")).st_gid, top.st_gid);
    }

    void unknownGroupChangesNothing()
    {
        buildRoot(path(QStringLiteral("farm")));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("farm")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        writeAlias(path(QStringLiteral("farm/DevedDB2004")));
        writeGroup(QStringLiteral("no-such-group-zelta"));
        DialogScript script;
        QCOMPARE(run(script), Failed + QStringLiteral("2\nUnknown group: no-such-group-zelta"));
        QCOMPARE(grantedEntries(), QStringList());
        // Still 0500, without the owner's write bit: the root is not touched when the group cannot
        // be found. The mask drops the file type bits from st_mode.
        QCOMPARE(probe::entryStat(path(QStringLiteral("farm"))).st_mode & 0777, mode_t(0500));
    }

    void unchangeableEntryIsReported()
    {
        const QString root = path(QStringLiteral("farm"));
        buildRoot(root);
        writeAlias(root + QStringLiteral("/DevedDB2004"));
        QString failing = root + QStringLiteral("/DevedDB2004/deved.sqlite");
        int error = EPERM;
        // Permission bits do not stop the superuser, so the failure has to come from the immutable
        // flag, with EPERM. An ordinary user cannot set that flag and takes all rights from a
        // folder instead, with EACCES.
        const bool superuser = ::geteuid() == 0;
        if (superuser) {
            if (!probe::setImmutable(failing, true))
                QSKIP("cannot make a file immutable here");
        } else {
            failing = root + QStringLiteral("/Settings");
            error = EACCES;
            QVERIFY(QFile::setPermissions(failing, QFile::Permissions()));
        }
        DialogScript script;
        const QString text = run(script);
        // Undone before the comparisons: a failing QCOMPARE leaves the function at once, and an
        // immutable file could not be deleted in cleanup.
        if (superuser)
            probe::setImmutable(failing, false);
        else
            QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QStringList report = text.split(QLatin1Char('\n'));
        QCOMPARE(report.size(), 3);
        QCOMPARE(report[0], Failed + QString::number(error));
        QCOMPARE(report[1], QStringLiteral("Entries changed: 5, failed: 1 (group %1, %2)")
                                .arg(probe::groupName(m_group), root));
        QCOMPARE(report[2], QStringLiteral("First failed: ") + failing + QStringLiteral(": ") +
                                QString::fromLocal8Bit(std::strerror(error)));
        QVERIFY(!text.contains(QLatin1String("OK")));
        // One failed entry does not keep the others from being granted.
        QVERIFY(granted(root + QStringLiteral("/ArchDay")));
    }

    void rootThatCannotBeChanged()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser can make a folder immutable");
        const QString root = path(QStringLiteral("farm"));
        buildRoot(root);
        writeAlias(root + QStringLiteral("/DevedDB2004"));
        // Must precede the immutable flag, which blocks mode changes for the superuser too.
        QVERIFY(QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner));
        if (!probe::setImmutable(root, true))
            QSKIP("cannot make a folder immutable here");
        DialogScript script;
        const QString text = run(script);
        // Cleared before any check can leave the function, or the folder could not be removed.
        probe::setImmutable(root, false);
        const QStringList report = text.split(QLatin1Char('\n'));
        // One line more than when an entry below fails: error, counts, first failure and the note
        // that the root is not writable.
        QCOMPARE(report.size(), 4);
        QCOMPARE(report[0], Failed + QString::number(EPERM));
        QVERIFY(
            report[2].startsWith(QStringLiteral("First failed: ") + root + QStringLiteral(": ")));
        QCOMPARE(report[3], NotWritable);
        // Below the root the walk went on.
        QVERIFY(granted(root + QStringLiteral("/DevedDB2004/deved.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TestGrantPermissions)
#include "test_grantpermissions.moc"
