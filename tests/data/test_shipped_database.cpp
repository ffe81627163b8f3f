#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "common/DialogScript.h"

// The shipped database (built by data/zelta_build_database from data/content)
// and its installation by tools/install-database.
class TestShippedDatabase : public QObject {
    Q_OBJECT

    static QString shippedDatabase() { return QStringLiteral(ZELTA_SHIPPED_DATABASE); }

    static QByteArray fileHash(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    // Runs tools/install-database for a user whose home is home.
    static int install(const QString &home, QString *output = nullptr)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QString script =
            QDir(qEnvironmentVariable("ZELTA_SOURCE_DIR")).filePath(QStringLiteral("tools/install-database"));
        const QString build = QFileInfo(shippedDatabase()).dir().absolutePath() + QStringLiteral("/..");
        process.start(QStringLiteral("bash"), {script, build});
        if (!process.waitForFinished(30000))
            return -1;
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    static QString defaultFolder(const QString &home)
    {
        return home + QStringLiteral("/.local/share/QUELB/Zelta2004/DevedDB2004");
    }
    static QString aliasesFile(const QString &home) { return home + QStringLiteral("/.config/QUELB/aliases.ini"); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFile::exists(shippedDatabase()), qPrintable(shippedDatabase())); }

    // A new user gets the database, the folders beside it and the alias; a
    // second install leaves the user's database as it is.
    void installPutsTheDatabaseInPlaceOnce_data()
    {
        QTest::addColumn<QString>("homeName");
        QTest::newRow("plain home") << QStringLiteral("home");
        // a comma must not turn the alias path into a list when read back
        QTest::newRow("home with comma and blank") << QStringLiteral("Иван, Петров");
    }
    void installPutsTheDatabaseInPlaceOnce()
    {
        QFETCH(QString, homeName);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString home = tmp.filePath(homeName);
        QVERIFY(QDir().mkpath(home));

        QString output;
        QCOMPARE(install(home, &output), 0);
        const QString folder = defaultFolder(home);
        const QString database = folder + QStringLiteral("/deved.sqlite");
        QVERIFY2(QFile::exists(database), qPrintable(output));
        QCOMPARE(fileHash(database), fileHash(shippedDatabase()));
        QVERIFY(QFileInfo(folder + QStringLiteral("/../Settings")).isDir());
        QVERIFY(QFileInfo(folder + QStringLiteral("/../ArchDay")).isDir());
        QVERIFY(QFileInfo(database).isWritable());

        QSettings aliases(aliasesFile(home), QSettings::IniFormat);
        aliases.beginGroup(QStringLiteral("Deved"));
        const QVariant path = aliases.value(QStringLiteral("PATH"));
        QCOMPARE(path.typeId(), QMetaType::QString);
        QCOMPARE(path.toString(), folder);

        // the user's own data since the first install
        {
            QFile file(database);
            QVERIFY(file.open(QIODevice::Append));
            file.write("user data");
        }
        const QByteArray userHash = fileHash(database);
        const QByteArray aliasesBefore = fileHash(aliasesFile(home));
        QCOMPARE(install(home, &output), 0);
        QCOMPARE(fileHash(database), userHash);
        QCOMPARE(fileHash(aliasesFile(home)), aliasesBefore);
    }

    // A user who already has an alias "Deved" (any letter case) or the
    // default folder gets nothing: neither database nor alias.
    void installLeavesAnExistingSetupAlone()
    {
        {
            QTemporaryDir home;
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config/QUELB"))));
            QFile ini(aliasesFile(home.path()));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Other]\nPATH=/srv/x\n\n[deved]\nPATH=/srv/zelta\n");
            ini.close();
            const QByteArray before = fileHash(ini.fileName());
            QCOMPARE(install(home.path()), 0);
            QVERIFY(!QFileInfo::exists(defaultFolder(home.path())));
            QCOMPARE(fileHash(ini.fileName()), before);
        }
        {
            QTemporaryDir home;
            const QString folder = defaultFolder(home.path());
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(install(home.path()), 0);
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/deved.sqlite")));
            QVERIFY(!QFileInfo::exists(aliasesFile(home.path())));
        }
    }

    // An existing aliases file keeps its groups; the new alias is added.
    void installAddsTheAliasToAnExistingFile()
    {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config/QUELB"))));
        QFile ini(aliasesFile(home.path()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Other]\nPATH=/srv/other");
        ini.close();
        QCOMPARE(install(home.path()), 0);
        QSettings aliases(ini.fileName(), QSettings::IniFormat);
        QCOMPARE(aliases.value(QStringLiteral("Other/PATH")).toString(), QStringLiteral("/srv/other"));
        QCOMPARE(aliases.value(QStringLiteral("Deved/PATH")).toString(), defaultFolder(home.path()));
    }
};

QTEST_MAIN(TestShippedDatabase)
#include "test_shipped_database.moc"
