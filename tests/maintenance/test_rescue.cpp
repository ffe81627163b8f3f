/*
 * Damages, upgrades and copies a small database and compares the resulting reports, dialogs and
 * files. CheckTables writes its finding into a string, empty for a pass, and AutoBackup runs the
 * same check before it asks the user and copies. The tests work on global state: DM, the two
 * folder names and the schema, so a test that declares more tables has to take them out again. The
 * database file is touched from outside only between release and reopen, or after release alone.
 */
#include <QDateTime>
#include <QDir>
#include <QTest>

#include "MaintenanceFixture.h"
#include "common/DialogScript.h"
#include "maintenance/CopyFils.h"
#include "maintenance/Rescue.h"
#include "platform/db/DbError.h"

using namespace maintfixture;

// The table check, the copy of the database into a backup folder and the
// automatic backups.
class TestRescue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void soundDatabaseAndItsBackupPassTheCheck()
    {
        Fixture fx;
        // Filled beforehand, so an empty result proves that the check clears the string and does
        // not just leave it alone.
        QString report = QStringLiteral("x");
        // An empty folder means the database that is open in DM; otherwise the copy in the given
        // folder is checked. The first argument asks for advice when nothing can be opened.
        CheckTables(true, QString(), report);
        QCOMPARE(report, QString());
        // The two open tables were left alone.
        QVERIFY(DM->AnimalTable.active());
        QVERIFY(DM->SrvnTable.active());
        QVERIFY(CheckedTableNames().contains(QStringLiteral("TDTestWork")));
        // The order of this list is also the order of the names in a report, which is why several
        // expected texts below begin with DPkzt.
        QCOMPARE(CheckedTableNames().first(), QStringLiteral("DPkzt"));

        DialogScript script;
        // Answers the message that closes a successful copy.
        script.ok();
        const QString target = ArchDayFolder + QStringLiteral("/copy/");
        QVERIFY(CopyDatabaseTo(target, true));
        CheckTables(false, target, report);
        QCOMPARE(report, QString());
    }

    void declaredTablesAndFieldsAreAddedBeforeTheCheck()
    {
        Fixture fx;
        fx.release();
        // A later version declares a new working table and a new field of
        // an existing one.
        db::TableDef work = *db::Schema::global().find(QStringLiteral("TDTestWork"));
        // Copied before the field is added, because this is what goes back into the schema at the
        // end.
        const db::TableDef original = work;
        work.fields << db::stringField(QStringLiteral("WORK_NOTE"), 40);
        db::TableDef added;
        added.name = QStringLiteral("TDTestAdded");
        added.fields = {db::autoIncField(QStringLiteral("ADDED_CODE")),
                        db::floatField(QStringLiteral("ADDED_KOL"))};
        added.indexes = {{QStringLiteral("ByKol"), {QStringLiteral("ADDED_KOL")}, false}};
        // Declaring a name that exists replaces its definition; the restoring below relies on the
        // same.
        db::Schema::global().declare(work);
        db::Schema::global().declare(added);
        // Restores the global schema in a destructor, because a failed check returns from the test
        // at once. It is made after the fixture and so runs before the fixture is taken down.
        struct Undeclare {
            db::TableDef original;
            ~Undeclare()
            {
                db::Schema::global().declare(original);
                // The tables to keep are collected first, since clear() empties the very list
                // being walked.
                QList<db::TableDef> rest;
                for (const db::TableDef &t : db::Schema::global().tables())
                    if (t.name != QLatin1String("TDTestAdded"))
                        rest << t;
                db::Schema::global().clear();
                db::Schema::global().declare(rest);
            }
        } undeclare{original};

        fx.reopen();
        QString report;
        CheckTables(false, QString(), report);
        // Opening the file does not upgrade it: until upgradeDatabase runs, the new field and
        // table count as damage.
        QVERIFY2(!report.isEmpty(), "the old layout fails the check of the new declarations");

        // The returned list tells what was added, "table.field" for a field and the bare name for
        // a whole table.
        QCOMPARE(
            db::upgradeDatabase(DM->database()),
            (QStringList{QStringLiteral("TDTestWork.WORK_NOTE"), QStringLiteral("TDTestAdded")}));
        CheckTables(false, QString(), report);
        QCOMPARE(report, QString());
        // The rows stay; the new field is empty; a second run has nothing to do.
        db::Statement st(DM->database().get(),
                         QStringLiteral("SELECT WORK_NAME, WORK_NOTE FROM TDTestWork"));
        QVERIFY(st.step());
        QCOMPARE(st.text(0), QStringLiteral("работен ред"));
        // NULL and not an empty text: the old row was never given a value.
        QVERIFY(st.isNull(1));
        QVERIFY(db::upgradeDatabase(DM->database()).isEmpty());
    }

    void anUpgradeThatFailsChangesNothing()
    {
        Fixture fx;
        fx.release();
        db::TableDef added;
        added.name = QStringLiteral("TDTestAdded");
        added.fields = {db::integerField(QStringLiteral("ADDED_CODE"))};
        db::Schema::global().declare(added);
        fx.reopen();
        const QStringList before = databaseContent(fx.databasePath());
        // From here on SQLite refuses every write on this connection, so the upgrade fails at its
        // first change.
        DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::upgradeDatabase(DM->database()));
        QVERIFY(!DM->database()->tableExists(QStringLiteral("TDTestAdded")));
        // The content is compared as well, since the absent table alone would not show a change
        // made elsewhere.
        QCOMPARE(databaseContent(fx.databasePath()), before);
        QList<db::TableDef> rest;
        for (const db::TableDef &t : db::Schema::global().tables())
            if (t.name != QLatin1String("TDTestAdded"))
                rest << t;
        // The copy in rest has to be complete before this. The schema is global, and the added
        // table would otherwise fail the checks of the tests that follow.
        db::Schema::global().clear();
        db::Schema::global().declare(rest);
    }

    void damagedTablesAreNamed_data()
    {
        // SQL run on a good database; one row may hold several statements.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("advise");
        QTest::addColumn<QString>("report");
        // Without advice the report ends with the sentence that no archive is made.
        QTest::newRow("dropped stored table")
            << "DROP TABLE DCENI" << false
            << "Таблиците DCENI на базата данни са повредени или липсват.\nНе се прави архив.";
        // With advice asked that sentence is left out. The hint about administrator rights does
        // not come either, because the other tables opened.
        QTest::newRow("dropped working table, advice asked, some opened")
            << "DROP TABLE TDTestWork" << true
            << "Таблиците TDTestWork на базата данни са повредени или липсват.";
        // A table of the right name is there but lacks its other fields, so finding the name is
        // not enough to pass.
        QTest::newRow("field missing")
            << "ALTER TABLE DNPARAM RENAME TO X; CREATE TABLE DNPARAM(NPARAM_KEY INTEGER)" << false
            << "Таблиците DNPARAM на базата данни са повредени или липсват.\nНе се прави архив.";
        // Dropped in one order and named in the other: the report follows the checked list and not
        // the damage.
        QTest::newRow("two tables in the module's order")
            << "DROP TABLE DKSAll; DROP TABLE DPkzt" << false
            << "Таблиците DPkzt, DKSAll на базата данни са повредени или липсват.\n"
               "Не се прави архив.";
    }
    void damagedTablesAreNamed()
    {
        QFETCH(QString, damage);
        QFETCH(bool, advise);
        QFETCH(QString, report);
        Fixture fx;
        DM->database()->execute(damage);
        QString got;
        CheckTables(advise, QString(), got);
        QCOMPARE(got, report);
    }

    void aCorruptedPageNamesItsTable_data()
    {
        // Damage in an index has to be reported under the table it belongs to, as the user knows
        // no index names.
        QTest::addColumn<bool>("inIndex");
        QTest::newRow("page of the rows") << false;
        QTest::newRow("page of an index") << true;
    }
    void aCorruptedPageNamesItsTable()
    {
        QFETCH(bool, inIndex);
        Fixture fx;
        // Enough rows for the table to have leaf pages of its own.
        db::Session &s = *DM->database();
        // One transaction around all the inserts, so that SQLite does not sync the file 300 times.
        s.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < 300; ++i)
            s.execute(QStringLiteral("INSERT INTO DCENI(CENI_SCODE, CENI_DATE, CENI_CENA) "
                                     "VALUES (%1, '2024-02-03', %2)")
                          .arg(i)
                          .arg(i * 0.5));
        s.execute(QStringLiteral("COMMIT"));
        QString object = QStringLiteral("DCENI");
        // The name of the index is looked up in the database, so the test does not depend on how
        // it is called. The statement ends with this block, before the file is released.
        if (inIndex) {
            db::Statement st(DM->database().get(),
                             QStringLiteral("SELECT name FROM sqlite_schema WHERE type='index' "
                                            "AND tbl_name='DCENI' ORDER BY name LIMIT 1"));
            QVERIFY(st.step());
            object = st.text(0);
        }
        // The file is closed before its bytes are changed and opened anew afterwards; pages still
        // in the cache would hide the damage.
        fx.release();
        corruptTable(fx.databasePath(), object);
        fx.reopen();
        QString report;
        CheckTables(true, QString(), report);
        QCOMPARE(report,
                 QStringLiteral("Таблиците DCENI на базата данни са повредени или липсват."));

        // No backup is offered.
        DialogScript script;
        // No answer is queued: AutoBackup repeats the check itself and has to stop before its
        // question. Not even the backup folder is created.
        AutoBackup(true, QStringLiteral("F"), report);
        QVERIFY(report.startsWith(QStringLiteral("Таблиците DCENI")));
        QVERIFY(!QFileInfo::exists(ArchDayFolder));
        QCOMPARE(script.texts(), QStringList());
    }

    void adviceFollowsOnlyWhenEveryTableFailed_data()
    {
        QTest::addColumn<bool>("oneTableOpens");
        QTest::newRow("every table failed") << false;
        QTest::newRow("one table opened") << true;
    }
    void adviceFollowsOnlyWhenEveryTableFailed()
    {
        QFETCH(bool, oneTableOpens);
        Fixture fx;
        fx.release();
        // A database file that lacks the tables.
        const QString other = DataFolder + QStringLiteral("/other.sqlite");
        // A fresh and empty database: the file opens well, yet no table is found in it.
        auto s = db::Session::create(other);
        // Made from the definition of the program's own table object, so DCENI passes while the
        // rest still fail.
        if (oneTableOpens)
            s->createTable(DM->CeniTable.tableDef());
        DM->setDatabase(s);
        QString report;
        CheckTables(true, QString(), report);
        QVERIFY(report.startsWith(QStringLiteral("Таблиците DPkzt, DPDPND, ")));
        QVERIFY(report.contains(QStringLiteral(", TDTestWork на базата данни са повредени или "
                                               "липсват.")));
        // The one table that opens must be absent from the list, and DCENI is named when it was
        // not created.
        QCOMPARE(report.contains(QStringLiteral("DCENI")), !oneTableOpens);
        const QString advice = QStringLiteral("\n\nСтартирайте програмата като администратор.\n"
                                              "(Run as Administrator)");
        // The advice needs every table to fail. One that opens shows that the file can be reached,
        // and rights are then not the cause.
        QCOMPARE(report.endsWith(advice), !oneTableOpens);
        if (oneTableOpens)
            QVERIFY(report.endsWith(QStringLiteral("са повредени или липсват.")));
    }

    void anArchiveWithoutTheDatabaseNamesEveryTable()
    {
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Empty"));
        QDir().mkpath(archive);
        QString report;
        // The folder is given without a closing slash here and with one in the first test; the
        // check takes both.
        CheckTables(false, archive, report);
        QVERIFY(report.startsWith(QStringLiteral("Таблиците DPkzt, ")));
        // DAnimals and DSrvn are open in DM all the while and are still named, so the check looks
        // into the archive and not at the open tables.
        QVERIFY(report.contains(QStringLiteral("DAnimals")));
        QVERIFY(report.contains(QStringLiteral("DSrvn")));
        // An archive has its own wording: the tables are those of the archive, and the last
        // sentence says that no data are taken from it.
        QVERIFY(report.endsWith(QStringLiteral(
            " на архива са повредени или липсват.\nНе се извличат данни от архив.")));
        // A file of the right name that is no SQLite database gives the same report as no file at
        // all.
        writeFile(archive + QStringLiteral("/deved.sqlite"), bytes(10000, 3));
        QString notDb;
        CheckTables(false, archive, notDb);
        QCOMPARE(notDb, report);
    }

    void backupStamp_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("stamp");
        // Each part is padded to a fixed width, 3 becoming 03, so the names sort by time and are
        // always 17 characters long.
        QTest::newRow("padded") << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))
                                << "2024-03-05-070809";
        QTest::newRow("24-hour clock")
            << QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58)) << "2031-12-31-235958";
    }
    void backupStamp()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, stamp);
        QCOMPARE(BackupStamp(when), stamp);
    }

    void declinedBackupCreatesNothing()
    {
        Fixture fx;
        DialogScript script;
        // The only answer queued, so a second dialog after the refusal would find none.
        script.no();
        QString report = QStringLiteral("x");
        AutoBackup(true, QStringLiteral("S"), report);
        QCOMPARE(report, QString());
        // The question comes before any folder is made, so a refusal has nothing to clean up.
        QVERIFY(!QFileInfo::exists(ArchDayFolder));
        // value(0) gives an empty text when no dialog came up, so the checks below fail in order
        // instead of reading past the end.
        const QString question = script.texts().value(0);
        QVERIFY(question.startsWith(QStringLiteral("Backup на базата данни и дажбите в\nкаталог ") +
                                    ArchDayFolder + QStringLiteral("/")));
        QVERIFY(question.endsWith(QStringLiteral("-S ?")));
    }

    void startBackupCopiesADatabaseThatOpensAndMatches()
    {
        Fixture fx;
        writeFile(fx.dataFile(QStringLiteral("OTDim.OTD")), bytes(8, 9));
        // Lies in the data folder but must stay out of the backup, which picks its files and does
        // not copy the folder whole.
        writeFile(fx.dataFile(QStringLiteral("notes.txt")), "not part of the database");
        DialogScript script;
        // Yes to the question and OK to the message of success, in the order in which they come
        // up.
        script.yes().ok();
        const QDateTime before = QDateTime::currentDateTime();
        QString report;
        AutoBackup(true, QStringLiteral("F"), report);
        QCOMPARE(report, QString());
        const QStringList folders =
            QDir(ArchDayFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        const QString name = folders.first();
        QVERIFY(name.endsWith(QStringLiteral("-F")));
        // The first 17 characters are the stamp, 10 for the date, a hyphen and 6 for the time; the
        // "-F" after them is the kind passed to AutoBackup.
        const QDateTime stamped =
            QDateTime::fromString(name.left(17), QStringLiteral("yyyy-MM-dd-HHmmss"));
        QVERIFY(stamped.isValid());
        // The stamp drops the milliseconds and can thus lie before the time taken above, so the
        // distance is compared without its sign.
        QVERIFY(qAbs(stamped.secsTo(before)) <= 2);
        const QString target = ArchDayFolder + QStringLiteral("/") + name + QStringLiteral("/");
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 2);
        // The folder named in the question is the one found on the disk, so the stamp is taken
        // once and not again after the answer.
        QCOMPARE(texts[0], QStringLiteral("Backup на базата данни и дажбите в\nкаталог ") +
                               ArchDayFolder + QStringLiteral("/") + name + QStringLiteral(" ?"));
        QCOMPARE(texts[1], QStringLiteral("Успешен Backup ") + target +
                               QStringLiteral("\nв директория ") + ArchDayFolder);

        QCOMPARE(databaseContent(target + QStringLiteral("deved.sqlite")),
                 databaseContent(fx.databasePath()));
        // Everything in the data folder except the notes. The maps are compared whole, so a file
        // too many fails like one too few.
        QMap<QString, QByteArray> expected = otherFiles(DataFolder);
        expected.remove(QStringLiteral("notes.txt"));
        QCOMPARE(otherFiles(target), expected);
    }

    void aSecondBackupIntoTheSameFolderReplacesTheFirst()
    {
        Fixture fx;
        DialogScript script;
        script.ok().ok();
        const QString target = ArchDayFolder + QStringLiteral("/2024-01-01-000000-S/");
        QVERIFY(CopyDatabaseTo(target, true));
        // Makes the second copy differ from the first, so that an old database left in place would
        // be noticed.
        DM->database()->execute(QStringLiteral("DELETE FROM DCENI"));
        writeFile(fx.dataFile(QStringLiteral("0000002A.LPH")), bytes(10, 5));
        // A copy spelled in other letters is replaced, not kept beside.
        QFile::rename(target + QStringLiteral("0000002A.LSH"),
                      target + QStringLiteral("0000002a.lsh"));
        // SQLite ties a journal to its database by name alone. One left from an earlier copy must
        // not stay beside the new file.
        writeFile(target + QStringLiteral("deved.sqlite-journal"), bytes(512, 1));
        QVERIFY(CopyDatabaseTo(target, true));
        QCOMPARE(databaseContent(target + QStringLiteral("deved.sqlite")),
                 databaseContent(fx.databasePath()));
        // Equal in both directions: the changed file has its new bytes, and the lower-case copy
        // does not remain as an extra one.
        QCOMPARE(otherFiles(target), otherFiles(DataFolder));
    }

    void aFailedBackupLeavesNoFolderAndNoPart()
    {
        Fixture fx;
        fx.release();
        // Takes the source away so that the copy has nothing to read. The fixture released the
        // file first, as an open file cannot be renamed on every platform.
        QVERIFY(QFile::rename(fx.databasePath(), fx.databasePath() + QStringLiteral(".away")));
        DialogScript script;
        script.ok();
        const QString target = ArchDayFolder + QStringLiteral("/2024-05-06-070809-F/");
        QVERIFY(!CopyDatabaseTo(target, true));
        QCOMPARE(script.texts().size(), 1);
        // The copy made this folder itself and removes it again, so a failure leaves no empty
        // backup behind.
        QVERIFY(!QFileInfo::exists(target));
        // Into a folder that was there: the folder stays, the parts go.
        QDir().mkpath(target);
        writeFile(target + QStringLiteral("deved.sqlite.part"), bytes(100, 1));
        script.ok();
        QVERIFY(!CopyDatabaseTo(target, true));
        QVERIFY(QFileInfo(target).isDir());
        // The part file was there before the call, so the cleaning covers leftovers of an earlier
        // run too.
        QCOMPARE(QDir(target).entryList(QDir::Files), QStringList());
    }

    void startRemovesWhatKilledBackupsLeft()
    {
        Fixture fx;
        // Four folders for four cases: stamped and empty, stamped without a finished database,
        // stamped with one, and a folder whose name is no stamp.
        const QString emptyStamped = ArchDayFolder + QStringLiteral("/2024-01-01-000000-F");
        const QString killed = ArchDayFolder + QStringLiteral("/2024-01-02-101010-S");
        const QString sound = ArchDayFolder + QStringLiteral("/2024-01-03-101010-F");
        const QString mine = ArchDayFolder + QStringLiteral("/my notes");
        for (const QString &f : {emptyStamped, killed, sound, mine})
            QVERIFY(QDir().mkpath(f));
        // The other file here is complete, but without deved.sqlite under its final name the
        // folder is no backup and goes as a whole.
        writeFile(killed + QStringLiteral("/deved.sqlite.part"), bytes(500, 1));
        writeFile(killed + QStringLiteral("/0000002A.LPH"), bytes(50, 2));
        writeFile(sound + QStringLiteral("/deved.sqlite"), bytes(500, 3));
        // Beside a finished database just the part file is removed; the backup itself is kept.
        writeFile(sound + QStringLiteral("/0000002A.LPH.part"), bytes(50, 4));
        writeFile(mine + QStringLiteral("/note.txt"), "mine");
        DialogScript script;
        // The backup is declined, so the changes checked below come from the cleaning alone and do
        // not depend on the answer.
        script.no();
        QString report;
        AutoBackup(true, QStringLiteral("F"), report);
        QCOMPARE(report, QString());
        QVERIFY(!QFileInfo::exists(emptyStamped));
        QVERIFY(!QFileInfo::exists(killed));
        QCOMPARE(QDir(sound).entryList(QDir::Files), QStringList{QStringLiteral("deved.sqlite")});
        // The cleaning goes by the stamped names and leaves the user's own folders alone.
        QVERIFY(QFileInfo::exists(mine + QStringLiteral("/note.txt")));
    }

    void aBackupFolderThatCannotBeMadeIsReported()
    {
        Fixture fx;
        // A file stands where the folder should be, so creating anything below it fails whatever
        // rights the user has.
        writeFile(ArchDayFolder, "a file where the folder should be");
        DialogScript script;
        script.ok();
        QVERIFY(!CopyDatabaseTo(ArchDayFolder + QStringLiteral("/x-F/"), true));
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1);
        // Only the fixed beginning is compared, since the text after the dash can differ from
        // system to system.
        QVERIFY2(texts[0].startsWith(QStringLiteral("ForceDirectories: Error 1 - ")),
                 qPrintable(texts[0]));
    }
};

// Creates the application object that suits the linked Qt modules, unlike a guiless main, which
// always makes a core application.
QTEST_MAIN(TestRescue)
#include "test_rescue.moc"
