// Resolution of the database folder and of the folders beside it.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "core/StartUp.h"
#include "platform/db/Aliases.h"

// QtTest runs init() before and cleanup() after each test slot, so every test gets its own
// temporary folder. The folders under test are global strings, which is why init() has to empty
// them: a value left by an earlier test could otherwise satisfy a later check.
class TestStartUp : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    // Only joins names. Nothing is created on disk, so a test that needs the folder calls mkpath
    // itself.
    QString path(const QString &rel) const { return m_dir->filePath(rel); }
    QString defaultFolder() const
    {
        return path(QStringLiteral("data/QUELB/Zelta2004/DevedDB2004"));
    }
    QString aliasFile() const { return path(QStringLiteral("config/QUELB/aliases.ini")); }
    // Stores the folder under key PATH of section Deved. The explicit sync() puts the file on disk
    // before the aliases are reloaded; the destructor of ini would write it too, but only after
    // the reload.
    void writeAlias(const QString &folder)
    {
        QDir().mkpath(path(QStringLiteral("config/QUELB")));
        QSettings ini(aliasFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Deved/PATH"), folder);
        ini.sync();
        ReloadEngineAliases();
    }

private Q_SLOTS:
    // The two variables are set before the reload, so that no alias from the previous test's
    // folder carries over. After this there is neither an alias file nor a data folder, and each
    // test adds just what it needs.
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
        ReloadEngineAliases();
        DataFolder.clear();
        DataRoot.clear();
        ArchDayFolder.clear();
        SettingsFolder.clear();
        FolderErrorText.clear();
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    // With neither source of a folder, SetFolders() reports once and returns false. The failure
    // must leave no trace: DataFolder stays empty and no alias file is written.
    void noAliasAndNoDefaultFolderFails()
    {
        DialogScript script;
        script.ok();
        QVERIFY(!SetFolders());
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, QStringLiteral("Error 5 in SetFolders;"));
        QVERIFY(DataFolder.isEmpty());
        QVERIFY(!QFile::exists(aliasFile()));
    }

    // Only the database folder is made beforehand, so the ArchDay and Settings folders found
    // afterwards were created by SetFolders() beside it, under its parent.
    void defaultFolderBecomesTheAlias()
    {
        QVERIFY(QDir().mkpath(defaultFolder()));
        DialogScript script;
        QVERIFY(SetFolders());
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(DataFolder, defaultFolder());
        QCOMPARE(DataRoot, path(QStringLiteral("data/QUELB/Zelta2004")));
        QCOMPARE(ArchDayFolder, path(QStringLiteral("data/QUELB/Zelta2004/ArchDay")));
        QCOMPARE(SettingsFolder, path(QStringLiteral("data/QUELB/Zelta2004/Settings")));
        QVERIFY(QFileInfo(ArchDayFolder).isDir());
        QVERIFY(QFileInfo(SettingsFolder).isDir());
        QVERIFY(ProgramFolder.endsWith(QLatin1Char('/')));
        // The alias is recorded for the next start and for the other program.
        QCOMPARE(db::Aliases(aliasFile()).path(QStringLiteral("DEVED")), defaultFolder());
    }

    // The separator is dropped from DataFolder and put back by NetworkControlDirectory(). If it
    // stayed, the parent of "feed/db/" could come out as "feed/db" and Settings would land inside
    // the database folder.
    void aliasWithTrailingSeparator()
    {
        const QString folder = path(QStringLiteral("feed/db"));
        QVERIFY(QDir().mkpath(folder));
        writeAlias(folder + QStringLiteral("/"));
        DialogScript script;
        QVERIFY(SetFolders());
        QCOMPARE(DataFolder, folder);
        QCOMPARE(NetworkControlDirectory(), folder + QStringLiteral("/"));
        QCOMPARE(DataRoot, path(QStringLiteral("feed")));
        QCOMPARE(SettingsFolder, path(QStringLiteral("feed/Settings")));
    }

    // Both folders exist, so the result shows precedence and not a fallback from a missing one.
    void aliasOverridesTheDefaultFolder()
    {
        QVERIFY(QDir().mkpath(defaultFolder()));
        const QString folder = path(QStringLiteral("elsewhere/DB"));
        QVERIFY(QDir().mkpath(folder));
        writeAlias(folder);
        DialogScript script;
        QVERIFY(SetFolders());
        QCOMPARE(DataFolder, folder);
    }

    // The alias names a folder that is never created. SetFolders() must stop before making the
    // folders beside it, hence the check that gone/Settings is absent.
    void missingDatabaseFolder()
    {
        const QString folder = path(QStringLiteral("gone/DB"));
        writeAlias(folder);
        DialogScript script;
        script.ok();
        QVERIFY(!SetFolders());
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, QStringLiteral("Директорията ") + folder +
                                    QStringLiteral(" с базата данни не съществува."));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone/Settings"))));
    }

    // A plain file named config makes it impossible to create config/QUELB, even for a user whom
    // permissions don't stop. Failing to record the alias costs a warning only: the folders are
    // still resolved and the result is true.
    void configurationThatCannotBeSavedOnlyWarns()
    {
        // The configuration folder's place is taken by a file.
        QFile blocker(path(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ReloadEngineAliases();
        QVERIFY(QDir().mkpath(defaultFolder()));
        DialogScript script;
        script.ok();
        QVERIFY(SetFolders());
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Warning);
        QCOMPARE(shown[0].text, QStringLiteral("Error 1 in SetFolders; SaveConfigFile "));
        QCOMPARE(DataFolder, defaultFolder());
        QVERIFY(FolderErrorText.isEmpty());
    }

    // Files occupy both names, so neither folder can be created. The two failures are gathered
    // into one warning, ArchDay first and a line break between, which is why a single ok() is
    // enough.
    void foldersBesideThatCannotBeCreated()
    {
        const QString folder = path(QStringLiteral("feed/db"));
        QVERIFY(QDir().mkpath(folder));
        for (const char *name : {"feed/ArchDay", "feed/Settings"}) {
            QFile f(path(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        writeAlias(folder);
        DialogScript script;
        script.ok();
        QVERIFY(SetFolders());
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Warning);
        QCOMPARE(shown[0].text, QStringLiteral("Не може да се създаде директория ") +
                                    path(QStringLiteral("feed/ArchDay")) +
                                    QStringLiteral(" . Проверете правата за достъп.\n") +
                                    QStringLiteral("Не може да се създаде директория ") +
                                    path(QStringLiteral("feed/Settings")) +
                                    QStringLiteral(" . Проверете правата за достъп."));
    }

    // The root is the parent after a trailing separator is dropped: "/feed/db/" becomes
    // "/feed/db", then "/feed". The edge rows keep the result from being empty: "/db" gives "/",
    // while "db" and "/" have no parent to give and return themselves.
    void dataRoot_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("root");
        QTest::newRow("two levels") << "/feed/db"
                                    << "/feed";
        QTest::newRow("trailing separator") << "/feed/db/"
                                            << "/feed";
        QTest::newRow("under the root") << "/db"
                                        << "/";
        QTest::newRow("no separator") << "db"
                                      << "db";
        QTest::newRow("the root") << "/"
                                  << "/";
    }
    void dataRoot()
    {
        QFETCH(QString, folder);
        QFETCH(QString, root);
        QCOMPARE(DataRootOf(folder), root);
    }

    // IsMyComputer() returns false and also empties DataFolder, so a folder set before the call is
    // lost. The value assigned first makes that side effect visible.
    void developmentBranchIsDead()
    {
        DataFolder = QStringLiteral("/somewhere");
        DialogScript script; // no question may be asked
        QVERIFY(!IsMyComputer(ProgramFolder, QStringLiteral("Deved")));
        QVERIFY(DataFolder.isEmpty());
        QVERIFY(script.shown().isEmpty());
    }

    // The first lookup runs before any alias exists and gives an empty string. The alias then
    // written has 301 characters and is cut to 255.
    void aliasPathAndComputerName()
    {
        QCOMPARE(GetAliasPath(QStringLiteral("Deved")), QString());
        writeAlias(QStringLiteral("/") + QString(300, QLatin1Char('x')));
        QCOMPARE(GetAliasPath(QStringLiteral("deved")).size(), 255);
        // One byte less than the buffer is offered, so the last zero stays as terminator even if
        // the name fills the rest. The expected computer name is its first 15 characters.
        char host[256] = {};
        QCOMPARE(gethostname(host, sizeof host - 1), 0);
        QCOMPARE(GetLocalComputerName(), QString::fromLocal8Bit(host).left(15));
        QCOMPARE(GetCommonDataFolder(CommonAppDataFolderId), path(QStringLiteral("data")));
        QCOMPARE(GetCommonDataFolder(5), QString());
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// here.
QTEST_MAIN(TestStartUp)
#include "test_startup.moc"
