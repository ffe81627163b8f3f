/*
 * Runs the archive, restore and pack commands against a small fixture database, with scripted
 * dialog answers and a preset folder in place of the user. A restore case usually archives the
 * fixture, alters the live database and the files beside it, runs the command, and compares whole
 * snapshots taken before and after. The commands reach their surroundings through a ServiceHost,
 * whose callbacks are filled in where a case has to count, close, reopen or fail something. The
 * cases share the global DM and its tables, so each builds a Fixture of its own, and whatever
 * releases the connection must reopen it before DM is used again.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "ChooseFolder.h"
#include "MaintenanceFixture.h"
#include "common/DialogScript.h"
#include "common/ForkedChild.h"
#include "maintenance/ChoisDir.h"
#include "maintenance/DbFiles.h"
#include "maintenance/ServiceCmds.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/Modal.h"

using namespace maintfixture;

namespace {

// Compared whole with the text of the dialog, so the line breaks count as much as the words.
const QString RestoreQuestion = QStringLiteral(
    "При възстановяване от архива\nнастоящата база данни ще се изтрие\n\nЩе възстановявате ли?");
const QString PackQuestion = QStringLiteral("Преди пакетиране е добре предварително\n"
                                            "да архивирате базата данни за предпазване\n"
                                            "от случаен срив по време на пакетиране.\n\n"
                                            "Ще пакетирате ли?");

// Builds a new QFileInfo on each call, because a kept one may answer with a cached size, and the
// pack case measures the same path before and after the file shrinks.
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

// The full archive, the restore and the packing of the database.
class TestServiceCmds : public QObject {
    Q_OBJECT

    // Makes an archive of the fixture's database in folder, through the command.
    static void archiveTo(const QString &folder)
    {
        // Makes missing parents too, as for Archive/one, and succeeds if the folder is already
        // there.
        QDir().mkpath(folder);
        DialogScript script;
        ChooseFolder choose(folder);
        NAFullClick(ServiceHost{});
        QCOMPARE(choose.runs, 1);
        // Mode 0 is what the archive command gives the folder dialog; the restore gives it 1.
        QCOMPARE(choose.mode, quint8(0));
        // No question may come up, so the caller has to pass a folder without an old archive in
        // it; otherwise the command asks before overwriting and this comparison fails.
        QCOMPARE(script.texts(), QStringList());
    }

    // Changes the database and its per-ration files after an archive.
    static void changeEverything(Fixture &fx)
    {
        auto s = DM->database();
        // Rows are deleted, changed and added, so that a restore which only added missing rows or
        // only overwrote present ones would still differ from the archive.
        s->execute(QStringLiteral("DELETE FROM DCENI"));
        // The restore case looks this row up again at its end and expects the archived name back.
        s->execute(QStringLiteral("UPDATE DSrvn SET SRVN_NAME='Овес' WHERE SRVN_CODE=2"));
        s->execute(QStringLiteral("INSERT INTO DAnimals(ANIMAL_NAME, ANIMAL_OWNER, ANIMAL_ANML, "
                                  "ANIMAL_ORDER) VALUES ('Овце', 0, 0, 2)"));
        s->execute(QStringLiteral("DELETE FROM TDTestWork"));
        // The files beside the database change as well, two written and one removed, since a
        // restore has to bring them back into step with the database.
        writeFile(fx.dataFile(QStringLiteral("0000002A.LPH")), bytes(123, 9));
        QFile::remove(fx.dataFile(QStringLiteral("00000003.KHS")));
        writeFile(fx.dataFile(QStringLiteral("00000007.OHS")), bytes(55, 8));
    }

private Q_SLOTS:
    void archiveThenRestoreGivesBackTheExactContent()
    {
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Archive/one"));
        archiveTo(archive);
        // Taken before anything is altered, these two snapshots serve twice: as what the archive
        // must hold now and as what the live folder must hold after the restore.
        const QStringList archived = databaseContent(fx.databasePath());
        const auto archivedFiles = otherFiles(DataFolder);
        QCOMPARE(databaseContent(archive + QStringLiteral("/deved.sqlite")), archived);
        QCOMPARE(otherFiles(archive), archivedFiles);

        DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 3);
        changeEverything(fx);
        // Without a real difference here the comparison after the restore would pass even if the
        // command had done nothing.
        QVERIFY(databaseContent(fx.databasePath()) != archived);

        DialogScript script;
        script.yes();
        ChooseFolder choose(archive);
        int freed = 0, loaded = 0;
        ServiceHost host;
        // The host gives up its hold on the database here and takes it again in loadAllNeed. The
        // counters show that a successful restore calls each callback once; a second load would
        // mean that the first one was taken as failed.
        host.freeAllNeed = [&] {
            ++freed;
            DM->SrvnTable.close();
            DM->AnimalTable.close();
        };
        host.loadAllNeed = [&] {
            ++loaded;
            DM->AnimalTable.open();
            DM->SrvnTable.open();
            return true;
        };
        NRprFullClick(host, false);
        QCOMPARE(choose.mode, quint8(1));
        QCOMPARE(script.texts(), QStringList{RestoreQuestion});
        QCOMPARE(freed, 1);
        QCOMPARE(loaded, 1);

        QCOMPARE(databaseContent(fx.databasePath()), archived);
        // The files of a ration made after the archive went with the old
        // database: the next new ration, which may take its code, never reads
        // them.
        QCOMPARE(otherFiles(DataFolder), archivedFiles);
        // Hidden folders are listed too, so a working folder left behind by the restore would show
        // up here.
        QCOMPARE(QDir(DataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        // The program works on the restored database.
        QVERIFY(DM->SrvnTable.active());
        QVERIFY(DM->AnimalTable.active());
        QVERIFY(DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 2));
        QCOMPARE(DM->SrvnTable.field(QStringLiteral("SRVN_NAME")).asString(),
                 QStringLiteral("Царевица"));
        // Three rows again: the one that changeEverything inserted is gone.
        QCOMPARE(DM->AnimalTable.recordCount(), 3);
    }

    void restoreFromAutomaticBackupsStartsInTheirFolder()
    {
        Fixture fx;
        QDir().mkpath(ArchDayFolder);
        DialogScript script;
        QString start;
        // Takes the place of the user at the folder dialog: it notes the folder the dialog starts
        // in and answers Rejected, so the command ends before it checks or asks anything. The
        // static_cast is unchecked, so the folder dialog has to be the only dialog opened on this
        // path.
        Modal::ScopedHandler handler([&](QDialog *d) {
            start = static_cast<TDirForm *>(d)->Directory();
            return int(QDialog::Rejected);
        });
        // The second argument true is what selects the automatic backups; the other restore cases
        // pass false and choose the folder themselves.
        NRprFullClick(ServiceHost{}, true);
        QCOMPARE(start, ArchDayFolder);
        QCOMPARE(script.texts(), QStringList());
    }

    // The file name alone decides, as the file written holds just the word "old". The database
    // name counts in capitals too, while a foreign name or a leading dot does not make the folder
    // an old archive.
    void archiveAsksBeforeOverwritingAnOldArchive_data()
    {
        QTest::addColumn<QString>("present");
        QTest::addColumn<bool>("asks");
        QTest::newRow("empty folder") << QString() << false;
        QTest::newRow("a concentrate's file") << "0000000A.KSH" << true;
        QTest::newRow("an old database") << "DEVED.SQLITE" << true;
        QTest::newRow("some other file") << "notes.txt" << false;
        QTest::newRow("a hidden ration file") << ".0000000A.KSH" << false;
    }
    void archiveAsksBeforeOverwritingAnOldArchive()
    {
        QFETCH(QString, present);
        QFETCH(bool, asks);
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Archive"));
        QDir().mkpath(archive);
        // The empty-folder row has no name to write, so the folder stays empty.
        if (!present.isEmpty())
            writeFile(archive + QStringLiteral("/") + present, "old");
        DialogScript script;
        // The answer is No, so that the check below can tell a declined archive from one written
        // in spite of it.
        if (asks)
            script.no();
        ChooseFolder choose(archive);
        NAFullClick(ServiceHost{});
        const QStringList texts = script.texts();
        if (asks) {
            // The message shows the folder with a slash at its end, which the path passed in does
            // not have.
            QCOMPARE(texts, QStringList{QStringLiteral("Каталог ") + archive +
                                        QStringLiteral("/ съдържа стар архив.\n"
                                                       "Да се създаде ли нов на негово място?")});
            QVERIFY(!QFileInfo::exists(archive + QStringLiteral("/deved.sqlite")));
        } else {
            QCOMPARE(texts, QStringList());
            QCOMPARE(databaseContent(archive + QStringLiteral("/deved.sqlite")),
                     databaseContent(fx.databasePath()));
        }
    }

    // The damage column is SQL run on the archive, except for the word "corrupt", which stands for
    // spoiling the file itself. The report column is the exact message, or empty where more than
    // one message is acceptable.
    void aDamagedArchiveIsRefusedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("report");
        QTest::newRow("a table missing")
            << "DROP TABLE DHrSt"
            << "Таблиците DHrSt на архива са повредени или липсват.\nНе се извличат данни от "
               "архив.";
        // The two tables the program keeps open are checked in an archive too.
        QTest::newRow("the ingredient table missing")
            << "DROP TABLE DSrvn"
            << "Таблиците DSrvn на архива са повредени или липсват.\nНе се извличат данни от "
               "архив.";
        QTest::newRow("a corrupted page") << "corrupt" << QString();
    }
    void aDamagedArchiveIsRefusedAndChangesNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, report);
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Archive"));
        archiveTo(archive);
        const QString archiveDb = archive + QStringLiteral("/deved.sqlite");
        if (damage == QLatin1String("corrupt")) {
            auto s = db::Session::open(archiveDb);
            // One transaction around the inserts spares SQLite a commit for each row.
            s->execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < 300; ++i)
                s->execute(QStringLiteral("INSERT INTO DHrSt(HRST_SRVN, HRST_PKZT, HRST_STOIN) "
                                          "VALUES (%1, 1, 2.5)")
                               .arg(i));
            s->execute(QStringLiteral("COMMIT"));
            // The connection has to be gone before the file is altered from outside: an open one
            // could keep sound pages in its cache or write over the damage.
            s.reset();
            corruptTable(archiveDb, QStringLiteral("DHrSt"));
        } else {
            // The session is a temporary that goes at the end of this statement, so nothing here
            // holds the archive open while the restore reads it.
            db::Session::open(archiveDb)->execute(damage);
        }
        // Makes the live data differ from the archive, so that a restore which went ahead in spite
        // of the damage would be noticed.
        changeEverything(fx);
        const QStringList current = databaseContent(fx.databasePath());
        // The bytes are kept besides the content, since the content would stay equal even if the
        // file were rewritten with the same rows.
        const QByteArray currentBytes = readFile(fx.databasePath());
        const auto currentFiles = otherFiles(DataFolder);

        DialogScript script;
        // Only the report gets an answer. The archive is checked before the user is asked, so a
        // Yes would have no question to go to.
        script.ok();
        ChooseFolder choose(archive);
        NRprFullClick(ServiceHost{}, false);
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1); // the report, no question
        // A spoiled page may be noticed while one table is checked or make the whole file
        // unreadable, so a report that names DHrSt and the general one both pass.
        if (!report.isEmpty())
            QCOMPARE(texts[0], report);
        else
            QVERIFY2(texts[0].contains(QStringLiteral("DHrSt")) ||
                         texts[0] == QStringLiteral("Архивът е повреден.\nНе се извличат данни "
                                                    "от архив."),
                     qPrintable(texts[0]));
        QCOMPARE(readFile(fx.databasePath()), currentBytes);
        QCOMPARE(databaseContent(fx.databasePath()), current);
        QCOMPARE(otherFiles(DataFolder), currentFiles);
        QVERIFY(DM->SrvnTable.active());
    }

    void declinedRestoreChangesNothing()
    {
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Archive"));
        archiveTo(archive);
        changeEverything(fx);
        const QByteArray currentBytes = readFile(fx.databasePath());
        DialogScript script;
        // The archive is sound here, because a damaged one would be refused before the question
        // that this No answers.
        script.no();
        ChooseFolder choose(archive);
        NRprFullClick(ServiceHost{}, false);
        QCOMPARE(script.texts(), QStringList{RestoreQuestion});
        QCOMPARE(readFile(fx.databasePath()), currentBytes);
    }

    // A failure of the program's own is shown as it is; the engine's is told
    // in Bulgarian with its text after it.
    void aRestoredDatabaseThatDoesNotLoadIsTakenBack_data()
    {
        // The first column is the text thrown by the first load, the second the text the user must
        // then see.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("told");
        QTest::newRow("own text") << "Bad AnimalTable"
                                  << "Bad AnimalTable";
        QTest::newRow("engine's text")
            << "disk I/O error"
            << "Грешка при четене или запис на диска: базата данни не е достъпна.\nПроверете "
               "дали папката с данните е достъпна и дали има място на диска, и повторете "
               "действието.\n\n(disk I/O error)";
    }
    void aRestoredDatabaseThatDoesNotLoadIsTakenBack()
    {
        QFETCH(QString, error);
        QFETCH(QString, told);
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Archive"));
        archiveTo(archive);
        changeEverything(fx);
        // The database to be put back is the altered one, as it stood just before the command, and
        // not the content that went into the archive.
        const QStringList current = databaseContent(fx.databasePath());
        const auto currentFiles = otherFiles(DataFolder);

        DialogScript script;
        // Yes goes to the restore question, OK to the report of the failed load.
        script.yes().ok();
        ChooseFolder choose(archive);
        int loads = 0;
        ServiceHost host;
        host.loadAllNeed = [&] {
            // The first load (of the restored database) fails with the
            // engine's error; the second (of the old one) works.
            if (++loads == 1)
                throw db::DbError(error);
            DM->AnimalTable.open();
            DM->SrvnTable.open();
            return true;
        };
        NRprFullClick(host, false);
        QCOMPARE(loads, 2);
        QCOMPARE(script.texts(), (QStringList{RestoreQuestion, told}));
        QCOMPARE(databaseContent(fx.databasePath()), current);
        QCOMPARE(otherFiles(DataFolder), currentFiles);
        QVERIFY(DM->SrvnTable.active());
        QCOMPARE(QDir(DataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // The restored database does not load, and the old one, put back, does
    // not load either: the user learns it, and where the old database and
    // the archive are.
    void anOldDatabaseThatDoesNotOpenAgainIsNamed_data()
    {
        QTest::addColumn<bool>("engineError");
        QTest::newRow("the engine's reason") << true;
        QTest::newRow("the tables refused") << false;
    }
    void anOldDatabaseThatDoesNotOpenAgainIsNamed()
    {
        QFETCH(bool, engineError);
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Archive"));
        archiveTo(archive);
        changeEverything(fx);
        const QStringList current = databaseContent(fx.databasePath());

        DialogScript script;
        script.yes().ok();
        ChooseFolder choose(archive);
        int loads = 0;
        ServiceHost host;
        host.loadAllNeed = [&]() -> bool {
            // The first call is for the restored database, the second for the old one put back;
            // both fail here, by an exception or by returning false.
            if (++loads == 1)
                throw db::DbError(QStringLiteral("Bad restored tables"));
            if (engineError)
                throw db::DbError(QStringLiteral("Bad old tables"));
            return false;
        };
        NRprFullClick(host, false);
        QCOMPARE(loads, 2);
        // The reason of the first failure leads, then the news about the old database, then both
        // paths. When the second load throws, its text takes a line of its own before the paths;
        // when it returns false there is no text, and the paths follow at once.
        const QString told =
            QStringLiteral("Bad restored tables\n\nСтарата база данни не може да бъде отворена "
                           "отново.\n") +
            (engineError ? QStringLiteral("Bad old tables\n") : QString()) +
            QStringLiteral("Старата база данни: ") + fx.databasePath() +
            QStringLiteral("\nАрхивът: ") + archive;
        QCOMPARE(script.texts(), (QStringList{RestoreQuestion, told}));
        // The old database is back in its folder, whole.
        QCOMPARE(databaseContent(fx.databasePath()), current);
    }

    void aDatabaseStillInUseIsNotReplaced()
    {
        Fixture fx;
        const QString archive = fx.dir.filePath(QStringLiteral("Archive"));
        archiveTo(archive);
        changeEverything(fx);
        const QStringList current = databaseContent(fx.databasePath());
        // An editor's table object that holds the connection.
        db::Table editor;
        editor.setTableName(QStringLiteral("TDTestWork"));
        // The table is never opened: holding the session is enough to stop the replacement. It
        // lives until the end of the case, so the hold lasts through the whole command.
        editor.setSession(DM->database());
        DialogScript script;
        script.yes().ok();
        ChooseFolder choose(archive);
        // The host without callbacks is not what stops the restore, as
        // aKilledRestoreLeavesTheOldOrTheNewDatabase completes one with the same empty host.
        NRprFullClick(ServiceHost{}, false);
        const QStringList texts = script.texts();
        // The question still comes first; that the database is in use is found only after the Yes.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], QStringLiteral("Error #3 - copyfile deved.sqlitein ARCHIV: MAINPROG"));
        QCOMPARE(databaseContent(fx.databasePath()), current);
        QVERIFY(DM->SrvnTable.active());
    }

    // The restore command killed at every step of its swap: the folder holds
    // the old or the new database, and the next start's recovery makes the
    // per-ration files agree with it.
    void aKilledRestoreLeavesTheOldOrTheNewDatabase()
    {
        // The number of steps is not written down anywhere here. Round 1 kills the child at step
        // 1, round 2 at step 2, and so on, until the number lies beyond the last step, the hook
        // does not fire and the child ends by itself, which ends the loop.
        int step = 1;
        for (;; ++step) {
            // Made anew in each round, because a killed child leaves the folder in whatever state
            // it had reached.
            Fixture fx;
            const QString archive = fx.dir.filePath(QStringLiteral("Archive"));
            archiveTo(archive);
            const QStringList newContent = databaseContent(fx.databasePath());
            const auto archiveFiles = otherFiles(archive);
            changeEverything(fx);
            const QStringList oldContent = databaseContent(fx.databasePath());
            const auto oldFiles = otherFiles(DataFolder);
            // After the restore: the archive's files, and of the others only
            // those that belong to no ration.
            auto newFiles = archiveFiles;
            // Adds the old folder's files that are not companions of a ration, since a restore
            // leaves those in place. Companion files are skipped, so for them only the archive's
            // copies are expected.
            for (auto it = oldFiles.begin(); it != oldFiles.end(); ++it)
                if (!dbfiles::isCompanionFile(it.key()))
                    newFiles.insert(it.key(), it.value());

            // The child works on a connection of its own.
            fx.release();
            // An SQLite connection must not be carried across a fork, so the parent has released
            // its own before this and takes a new one only at the end of the round.
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                fx.reopen();
                DM->AnimalTable.open();
                DM->SrvnTable.open();
                Dialogs::setScripted(true);
                // A single answer is enough, for the restore question; the child checks no texts,
                // as only its effect on the folder matters to the parent.
                Dialogs::pushAnswer(Dialogs::Answer::Yes);
                ChooseFolder choose(archive);
                // SIGKILL cannot be caught, so no destructor or clean-up code of the child runs,
                // and the parent finds just what had reached the folder by that step.
                dbfiles::RestoreSwap::setStepHook([step](int s) {
                    if (s == step)
                        raise(SIGKILL);
                });
                NRprFullClick(ServiceHost{}, false);
                // Ends the child on the spot. Returning instead would run the Fixture's destructor
                // and then the remaining cases a second time, in the child.
                _exit(0);
            }
            int status = 0;
            QVERIFY2(forked::waitChild(child, status),
                     qPrintable(QStringLiteral("step %1: the restore did not end").arg(step)));
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            // Only two endings are accepted, the kill from the hook and a normal exit with 0.
            // Another signal or exit code means that the restore itself broke down.
            QVERIFY(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

            // Read before the recovery runs: the database has to be whole at every step, without
            // help from the next start.
            const QStringList found = databaseContent(fx.databasePath());
            QVERIFY2(found == oldContent || found == newContent,
                     qPrintable(QStringLiteral("step %1").arg(step)));
            // The recovery may not switch to the other database. It only brings the files beside
            // it into line with the one found, and clears away leftover folders.
            dbfiles::completeInterruptedRestore(DataFolder);
            QCOMPARE(databaseContent(fx.databasePath()), found);
            QCOMPARE(otherFiles(DataFolder), found == newContent ? newFiles : oldFiles);
            QCOMPARE(QDir(DataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
            fx.reopen();
            // A kill may leave either database, but the round that ran to its end must have the
            // new one.
            if (!killed) {
                QCOMPARE(found, newContent);
                break;
            }
        }
        // Each round before the last one was killed, so ending at step 6 or later proves at least
        // five kills; a hook that never fired would have ended the loop at step 1.
        QVERIFY(step > 5);
    }

    void packKeepsEveryRowAndShrinksTheFile()
    {
        Fixture fx;
        auto s = DM->database();
        s->execute(QStringLiteral("BEGIN"));
        // HRST_SRVN runs through 0 to 39, 500 rows for each value. The DELETE below keeps 0 and 1,
        // so 1000 of these 20000 rows stay and 19000 go.
        for (int i = 0; i < 20000; ++i)
            s->execute(QStringLiteral("INSERT INTO DHrSt(HRST_ORDER, HRST_SRVN, HRST_PKZT, "
                                      "HRST_STOIN) VALUES (%1, %2, 7, %3)")
                           .arg(i)
                           .arg(i % 40)
                           .arg(i * 0.25));
        s->execute(QStringLiteral("COMMIT"));
        s->execute(QStringLiteral("DELETE FROM DHrSt WHERE HRST_SRVN > 1"));
        const QStringList before = databaseContent(fx.databasePath());
        // Measured after the DELETE: SQLite normally keeps the freed pages in the file, so the
        // size falls only when the pack rewrites it.
        const qint64 sizeBefore = fileSize(fx.databasePath());

        // The pack closes both tables and opens them again, so the rows with codes 3 and 2 are
        // looked for at the end to see that each table came back to its place.
        QVERIFY(DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 3));
        QVERIFY(DM->AnimalTable.locate(QStringLiteral("ANIMAL_CODE"), 2));
        QLabel caption;
        bool captionShownAtQuestion = false;
        DialogScript script;
        script.yes();
        ServiceHost host;
        host.packCaption = &caption;
        // Hidden before the filter is installed, so the event it sees can come only from the
        // command.
        caption.hide();
        // The caption comes up for the question.
        struct Watch : QObject {
            bool *seen;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::ShowToParent || e->type() == QEvent::Show)
                    *seen = true;
                // The filter only watches; false passes the event on to the label as usual.
                return false;
            }
        } watch;
        watch.seen = &captionShownAtQuestion;
        caption.installEventFilter(&watch);
        NPackClick(host);
        QCOMPARE(script.texts(), QStringList{PackQuestion});
        QVERIFY(captionShownAtQuestion);
        QVERIFY(caption.isHidden());

        QCOMPARE(databaseContent(fx.databasePath()), before);
        // About a twentieth of the inserted rows is left, so half the former size is a generous
        // limit that does not depend on the exact page layout.
        QVERIFY2(fileSize(fx.databasePath()) < sizeBefore / 2,
                 qPrintable(
                     QStringLiteral("%1 -> %2").arg(sizeBefore).arg(fileSize(fx.databasePath()))));
        // The content comparison reads rows; this also covers the structure of the file, such as
        // its indexes.
        QCOMPARE(DM->database()->integrityCheck(), QStringLiteral("ok"));
        // The two tables are open again on their rows.
        QVERIFY(DM->SrvnTable.active());
        QVERIFY(DM->AnimalTable.active());
        QCOMPARE(DM->SrvnTable.field(QStringLiteral("SRVN_CODE")).asInteger(), 3);
        QCOMPARE(DM->AnimalTable.field(QStringLiteral("ANIMAL_CODE")).asInteger(), 2);
    }

    void declinedPackChangesNothing()
    {
        Fixture fx;
        DM->database()->execute(QStringLiteral("DELETE FROM DCENI"));
        // Taken after the DELETE, so the command alone is measured. A pack that ran in spite of
        // the No would rewrite the file and change its bytes.
        const QByteArray bytesBefore = readFile(fx.databasePath());
        QLabel caption;
        caption.hide();
        ServiceHost host;
        host.packCaption = &caption;
        DialogScript script;
        script.no();
        NPackClick(host);
        QCOMPARE(script.texts(), QStringList{PackQuestion});
        QVERIFY(caption.isHidden());
        QCOMPARE(readFile(fx.databasePath()), bytesBefore);
        QVERIFY(DM->SrvnTable.active());
    }

    // The failure is told in Bulgarian, the engine's own text after it.
    void aFailedPackReopensTheTablesAndShowsTheError_data()
    {
        QTest::addColumn<bool>("damagedFile");
        QTest::addColumn<QString>("told");
        QTest::newRow("inside a transaction")
            << false << "Базата данни не може да бъде пакетирана, докато в нея се записва.";
        QTest::newRow("a damaged page") << true << "Файлът на базата данни е повреден.";
    }
    void aFailedPackReopensTheTablesAndShowsTheError()
    {
        QFETCH(bool, damagedFile);
        QFETCH(QString, told);
        Fixture fx;
        if (damagedFile) {
            auto s = DM->database();
            s->execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < 400; ++i)
                s->execute(QStringLiteral("INSERT INTO DHrSt(HRST_SRVN, HRST_PKZT, HRST_STOIN) "
                                          "VALUES (%1, 1, 2.5)")
                               .arg(i));
            s->execute(QStringLiteral("COMMIT"));
            // This handle shares the connection with DM, so keeping it would hold the file open
            // past the release below.
            s.reset();
            fx.release();
            corruptTable(fx.databasePath(), QStringLiteral("DHrSt"));
            fx.reopen();
            // Reopening the fixture brings back the connection but not the tables, and the command
            // is expected to find them open.
            DM->AnimalTable.open();
            DM->SrvnTable.open();
        }
        QVERIFY(DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 2));
        // Taken only now, since a reference from before the release would belong to a connection
        // that is gone.
        db::Session &s = *DM->database();
        if (!damagedFile)
            s.begin(); // VACUUM cannot run inside a transaction
        DialogScript script;
        script.yes().ok();
        NPackClick(ServiceHost{});
        // Ends the transaction begun above, which the failed pack leaves open. The damaged-file
        // row passes here too, with none begun.
        s.rollback();
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 2);
        // Only the beginning is compared, because the engine's own text follows it.
        QVERIFY2(texts[1].startsWith(told), qPrintable(texts[1]));
        QVERIFY(DM->SrvnTable.active());
        // The row is found again after a failed pack just as after a successful one.
        QCOMPARE(DM->SrvnTable.field(QStringLiteral("SRVN_CODE")).asInteger(), 2);
    }

    void closingAndReopeningTheAlwaysOpenTables()
    {
        Fixture fx;
        QVERIFY(DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 4));
        DM->AnimalTable.close();
        // Both start at -1, a value the call should not leave in place: an open table gives the
        // code of its current row, here 4, and a closed one gives 0.
        qint32 srvn = -1, animal = -1;
        CloseDMTables(srvn, animal);
        QCOMPARE(srvn, 4);
        QCOMPARE(animal, 0);
        QVERIFY(!DM->SrvnTable.active());
        // A row that is gone leaves the table on its first row.
        DM->database()->execute(QStringLiteral("DELETE FROM DSrvn WHERE SRVN_CODE=4"));
        ReopenDMTables(srvn, animal);
        QVERIFY(DM->SrvnTable.active());
        // The 0 noted for this table says that it was closed before, so reopening leaves it
        // closed.
        QVERIFY(!DM->AnimalTable.active());
        QCOMPARE(DM->SrvnTable.recNo(), 1);
    }

    void packingKeepsAnEmptyTreeTableOpen()
    {
        Fixture fx;
        DM->database()->execute(QStringLiteral("DELETE FROM DAnimals"));
        // The rows were deleted by SQL, past the table object, so it is opened again to see itself
        // empty.
        DM->AnimalTable.close();
        DM->AnimalTable.open();
        QVERIFY(DM->AnimalTable.active());
        QCOMPARE(DM->AnimalTable.recordCount(), 0);
        qint32 srvn = 0, animal = 0;
        CloseDMTables(srvn, animal);
        // An open table without rows has no code to note, and 0 already means closed. The separate
        // value keeps the two apart; with 0 the reopening would leave the tree table closed.
        QCOMPARE(animal, OpenWithoutRow);
        ReopenDMTables(srvn, animal);
        // The next tree edit finds the table open.
        QVERIFY(DM->AnimalTable.active());
        QVERIFY(DM->SrvnTable.active());
        DM->AnimalTable.append();
        DM->AnimalTable.field(QStringLiteral("ANIMAL_NAME")).setValue(QStringLiteral("Кози"));
        DM->AnimalTable.post();
        QCOMPARE(DM->AnimalTable.recordCount(), 1);
    }
};

ZELTA_FORKING_TEST_MAIN(TestServiceCmds)
#include "test_servicecmds.moc"
