/*
 * Checks file copying, the choice of companion files, database snapshots, damage reports and the
 * swap of a restore, using real files and SQLite databases in temporary folders. The swap tests
 * share a Fixture with an old data folder, an archive and the content expected after either
 * outcome. A swap goes through stage, commit and then finish or rollBack, and
 * completeInterruptedRestore settles what a killed one left behind. The kill tests take the number
 * of steps from countSteps, then fork a child that kills itself at one of them. The step hook is
 * static, so whoever sets it in the test process has to clear it.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/ForkedChild.h"
#include "maintenance/CopyFils.h"
#include "maintenance/DbFiles.h"

using namespace dbfiles;

namespace {

// A repeatable pattern: bytes(3, 1) gives 1, 8, 15. Two different seeds differ at every position,
// so content from the wrong file shows up in a comparison.
QByteArray bytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// A failed check here returns from this helper only; the test is marked as failed but its next
// lines still run. The file is closed on return, so its content can be read at once.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
}

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about the difference ask for existence separately.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The text is copied before SQLite's buffer is freed, because the check below may leave the
    // function.
    const QByteArray message = err ? QByteArray(err) : QByteArray();
    sqlite3_free(err);
    QVERIFY2(rc == SQLITE_OK, message.constData());
}

// A database with one table of the given rows.
void makeDatabase(const QString &path, const QStringList &rows)
{
    // An old file would make CREATE TABLE fail, as the table would already be there.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The keys rise from 1 in the order of insertion, so K=1 is the first row and rowsOf can give
    // the rows back in order.
    exec(db, "CREATE TABLE T(K INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT)");
    exec(db, "CREATE INDEX TV ON T(V)");
    // One transaction for all the rows spares a commit to disk for each of them.
    exec(db, "BEGIN");
    for (const QString &r : rows) {
        // The text goes into the statement unescaped, so a row must not contain an apostrophe.
        const QByteArray sql = "INSERT INTO T(V) VALUES('" + r.toUtf8() + "')";
        exec(db, sql.constData());
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The rows of the table, or an error text when the file is not a sound database.
QStringList rowsOf(const QString &path)
{
    sqlite3 *db = nullptr;
    // Read-only, so that a missing file gives the error text and is not created as an empty
    // database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return {QStringLiteral("<cannot open>")};
    }
    QStringList rows;
    // A sound database answers with the single line "ok". Otherwise the findings are put in front
    // of the rows, so the list cannot equal the expected rows.
    const QStringList check = quickCheck(db);
    if (check != QStringList{QStringLiteral("ok")})
        rows << QStringLiteral("<damaged>") << check;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT V FROM T ORDER BY K", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        rows << QStringLiteral("<no table>");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Every file of a folder (not its subfolders) with its content.
QMap<QString, QByteArray> folderContent(const QString &folder)
{
    QMap<QString, QByteArray> m;
    const QDir d(folder);
    // Only the exact database name is left out. A journal left beside it stays in the map and
    // makes a comparison of the folder fail.
    for (const QString &f : d.entryList(QDir::Files | QDir::Hidden))
        if (f != databaseFileName())
            m.insert(f, readFile(d.filePath(f)));
    return m;
}

} // namespace

// The database's file set, its snapshot and the swap of a restore.
class TestDbFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 300001 is odd, so with any even block size the last block is a partial one.
    void copyOneFileCopiesEverySize_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("two blocks of 2048") << 4096;
        QTest::newRow("several large blocks") << 300001;
    }
    void copyOneFileCopiesEverySize()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.bin"));
        const QString b = dir.filePath(QStringLiteral("b.bin"));
        writeFile(a, bytes(size, 3));
        // The target exists beforehand, so the copy has to cut it: for size 0 none of this text
        // may remain.
        writeFile(b, "old content that is longer than nothing");
        QCOMPARE(CopyOneFile(a, b), 0);
        QCOMPARE(readFile(b), bytes(size, 3));
    }

    // The codes tell the causes apart: 1 for source and target being the same file, 2 for a source
    // that cannot be read, 3 for a target that cannot be made.
    void copyOneFileReportsWhy()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.bin"));
        writeFile(a, "x");
        QCOMPARE(CopyOneFile(a, a), 1);
        // The same file by another path is not truncated either.
        QCOMPARE(CopyOneFile(a, dir.filePath(QStringLiteral("./a.bin"))), 1);
        QCOMPARE(readFile(a), QByteArray("x"));
        const QString missingTarget = dir.filePath(QStringLiteral("b.bin"));
        QCOMPARE(CopyOneFile(dir.filePath(QStringLiteral("none.bin")), missingTarget), 2);
        // The source has to be opened before the target is created, otherwise an empty target
        // would be left.
        QVERIFY(!QFile::exists(missingTarget));
        QCOMPARE(CopyOneFile(a, dir.filePath(QStringLiteral("no/such/folder/a.bin"))), 3);
    }

    // A ration file has eight hexadecimal digits and one of nine extensions, in any letter case;
    // the journal is otdim.otd. The database, its own journal, names without the digits and a
    // folder with a fitting name must not be listed.
    void companionFilesAreTheRationFilesAndTheUnitJournal()
    {
        QTemporaryDir dir;
        for (const char *name :
             {"0000002A.LPH", "0000002A.LSH", "0000002a.lhs", "00000010.OPH", "00000010.osh",
              "00000010.OHS", "0000000B.KPH", "0000000B.KSH", "0000000B.KHS", "otdim.otd",
              "deved.sqlite", "deved.sqlite-journal", "notes.txt", "A.DB", "LPH", ".LPH"})
            writeFile(dir.filePath(QString::fromLatin1(name)), "x");
        QDir(dir.path()).mkdir(QStringLiteral("00000001.LPH"));
        QStringList expected{"0000000B.KHS", "0000000B.KPH", "0000000B.KSH", "0000002A.LPH",
                             "0000002A.LSH", "0000002a.lhs", "00000010.OHS", "00000010.OPH",
                             "00000010.osh", "otdim.otd"};
        // The list above is not in sorted order: 00000010 comes before 0000002A.
        expected.sort();
        QCOMPARE(companionFiles(dir.path()), expected);
        writeFile(dir.filePath(QStringLiteral("DEVED.SQLITE")), "x");
        // With both spellings present the exact name wins; the other one is taken only once the
        // exact one is gone. This needs a file system that tells letter case apart.
        QCOMPARE(databasePath(dir.path()), dir.filePath(QStringLiteral("deved.sqlite")));
        QFile::remove(dir.filePath(QStringLiteral("deved.sqlite")));
        QCOMPARE(databasePath(dir.path()), dir.filePath(QStringLiteral("DEVED.SQLITE")));
    }

    void snapshotHoldsOnlyCommittedRowsAndReplacesTheTarget()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("deved.sqlite"));
        const QString target = dir.filePath(QStringLiteral("copy.sqlite"));
        makeDatabase(source, {"a", "b", "c"});
        makeDatabase(target, {"old"});
        // A stale journal beside the old copy must not be played into the new one.
        writeFile(target + QStringLiteral("-journal"), bytes(2048, 1));

        sqlite3 *writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(source).constData(), &writer), SQLITE_OK);
        // Takes the write lock at once but still lets others read, so the snapshot runs beside an
        // open transaction.
        exec(writer, "BEGIN IMMEDIATE");
        exec(writer, "INSERT INTO T(V) VALUES('uncommitted')");

        QString error;
        QCOMPARE(snapshotDatabase(source, target, &error), 0);
        // Neither the old journal nor the temporary .part file may stay beside the finished copy.
        QVERIFY(!QFile::exists(target + QStringLiteral("-journal")));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        // Rolled back only after the snapshot, so the extra row was pending the whole time the
        // copy was made.
        exec(writer, "ROLLBACK");
        sqlite3_close(writer);
        QCOMPARE(rowsOf(target), (QStringList{"a", "b", "c"}));
    }

    void snapshotFailuresKeepTheOldTarget()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("copy.sqlite"));
        makeDatabase(target, {"old"});
        QCOMPARE(snapshotDatabase(dir.filePath(QStringLiteral("none.sqlite")), target), 2);
        const QString notDb = dir.filePath(QStringLiteral("text.sqlite"));
        // Opening such a file can succeed, as SQLite reads the header only later. The snapshot
        // still has to report 2, the same as for a missing source.
        writeFile(notDb, bytes(8192, 5));
        QCOMPARE(snapshotDatabase(notDb, target), 2);
        QCOMPARE(rowsOf(target), QStringList{"old"});
        // Here the source is sound and the target folder is missing, so the code is 3.
        QCOMPARE(snapshotDatabase(target, dir.filePath(QStringLiteral("no/folder/x.sqlite"))), 3);
    }

    void damagedPagesAreFoundAndNamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deved.sqlite"));
        QStringList rows;
        // The 400 rows hold over 24,000 bytes of text and so fill several pages of 4096 bytes; the
        // query below needs at least four leaf pages.
        for (int i = 0; i < 400; ++i)
            rows << QStringLiteral("row %1 ").arg(i).repeated(8);
        makeDatabase(path, rows);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // A second table shows that only the damaged one is named.
        exec(db, "CREATE TABLE SOUND(X)");
        exec(db, "INSERT INTO SOUND VALUES(1)");
        // Both checks must pass before the damage, so that what they find later comes from the
        // overwritten page.
        QCOMPARE(quickCheck(db), QStringList{"ok"});
        QVERIFY(unreadableTables(db).isEmpty());
        sqlite3_stmt *st = nullptr;
        // The name filter leaves out the index TV, which has pages of its own, and OFFSET 3 takes
        // the fourth leaf. The dbstat table exists only when SQLite is built with it.
        sqlite3_prepare_v2(db,
                           "SELECT pageno FROM dbstat WHERE name='T' AND pagetype='leaf' "
                           "ORDER BY pageno LIMIT 1 OFFSET 3",
                           -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        const int leaf = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        // Closed before the file is changed, so that the next connection reads the pages from disk
        // and not from a cache.
        sqlite3_close(db);

        // Garbage over a leaf page of T.
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Pages are numbered from 1, so page 5 starts at 4 * 4096 = 16384. The 600 bytes cover
            // the page header, without which the rows of the page cannot be found. 4096 is
            // SQLite's default page size and must match that of the file.
            f.seek(qint64(leaf - 1) * 4096);
            f.write(bytes(600, 9));
        }
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        QVERIFY(quickCheck(db) != QStringList{"ok"});
        QCOMPARE(unreadableTables(db), QStringList{"T"});
        sqlite3_close(db);
    }

    // ---- the swap of a restore ----------------------------------------------

    void swapBringsTheArchiveInAndKeepsOtherFiles()
    {
        Fixture fx;
        QString error;
        RestoreSwap swap(fx.data);
        int code = -1;
        QString file;
        // stage reports through code and file; code starts at -1 so that the 0 below must come
        // from the call.
        QVERIFY(swap.stage(fx.archive, code, file));
        QCOMPARE(code, 0);
        // Staging changes nothing of the database folder.
        QCOMPARE(folderContent(fx.data), fx.oldFiles);
        QVERIFY2(swap.commit(error), qPrintable(error));
        // Ends the swap; verifyNew then also requires that no working folder is left.
        swap.finish();
        fx.verifyNew();
    }

    void journalLeftByAKilledWriterDoesNotStopTheRestore_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("hot journal of a killed transaction") << "hot";
        QTest::newRow("journal whose transaction had ended") << "stale";
        QTest::newRow("journal of a writer still at work") << "live";
    }
    // The first two journals have no living owner and must not stop the restore or be played into
    // the new database. The third belongs to an open transaction, so commit has to refuse and
    // leave everything as it was.
    void journalLeftByAKilledWriterDoesNotStopTheRestore()
    {
        QFETCH(QString, journal);
        Fixture fx;
        const QString db = QDir(fx.data).filePath(databaseFileName());
        const QString jr = db + QStringLiteral("-journal");
        sqlite3 *writer = nullptr;
        if (journal == "hot") {
            // The files as a kill in the middle of a write leaves them: the
            // changed database pages with the journal of their old content.
            const QString work = fx.dir.filePath(QStringLiteral("work.sqlite"));
            QVERIFY(QFile::copy(db, work));
            QCOMPARE(sqlite3_open(QFile::encodeName(work).constData(), &writer), SQLITE_OK);
            // With a cache this small SQLite writes changed pages into the database file before
            // the commit. The 200 rows of 800 characters each are far more than it can hold.
            exec(writer, "PRAGMA cache_size=1");
            exec(writer, "BEGIN");
            for (int i = 0; i < 200; ++i)
                exec(writer, "INSERT INTO T(V) VALUES(hex(randomblob(400)))");
            exec(writer, "UPDATE T SET V='half written' WHERE K=1");
            QVERIFY(QFile::exists(work + QStringLiteral("-journal")));
            // QFile::copy does not overwrite an existing file.
            QFile::remove(db);
            QVERIFY(QFile::copy(work, db));
            QVERIFY(QFile::copy(work + QStringLiteral("-journal"), jr));
            // Ends the transaction of the work copy only; the pair copied into the data folder
            // stays as the kill would leave it.
            exec(writer, "ROLLBACK");
            sqlite3_close(writer);
            writer = nullptr;
        } else if (journal == "stale") {
            // A journal that no longer belongs to a transaction: its header
            // is cleared.
            writeFile(jr, QByteArray(4096, '\0'));
        } else {
            // This writer works on the database in the data folder itself and stays open during
            // the commit.
            QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &writer), SQLITE_OK);
            exec(writer, "BEGIN IMMEDIATE");
            exec(writer, "UPDATE T SET V='in progress' WHERE K=1");
            QVERIFY(QFile::exists(jr));
        }

        {
            // The block ends the swap before the folder is checked. In the live case neither
            // finish nor rollBack is called, yet verifyOld requires that no staging folder
            // remains.
            RestoreSwap swap(fx.data);
            int code = -1;
            QString file;
            QVERIFY(swap.stage(fx.archive, code, file));
            QString error;
            const bool committed = swap.commit(error);
            if (journal == "live") {
                QVERIFY(!committed);
                QVERIFY2(error.endsWith(QLatin1String("is still in use")), qPrintable(error));
                // The writer still needs its journal to undo its change, so the refused commit
                // must not remove it.
                QVERIFY(QFile::exists(jr));
                // The rollback restores the row and lets SQLite delete the journal, as the checks
                // after the block expect.
                exec(writer, "ROLLBACK");
                sqlite3_close(writer);
            } else {
                QVERIFY2(committed, qPrintable(error));
                swap.finish();
            }
        }
        QVERIFY(!QFile::exists(jr));
        journal == "live" ? fx.verifyOld() : fx.verifyNew();
    }

    // Called before finish, while the old files are still kept. The companion files have to come
    // back together with the database.
    void rollBackAfterCommitPutsTheOldDatabaseBack()
    {
        Fixture fx;
        QString error;
        RestoreSwap swap(fx.data);
        int code = -1;
        QString file;
        QVERIFY(swap.stage(fx.archive, code, file));
        QVERIFY(swap.commit(error));
        QVERIFY2(swap.rollBack(error), qPrintable(error));
        fx.verifyOld();
    }

    // Only a staging folder exists, as after a kill during staging, so the data folder still holds
    // the old set and the partial copy is thrown away. A second call finds nothing to do, so
    // recovery can be repeated.
    void unfinishedStagingIsDiscarded()
    {
        Fixture fx;
        const QString staging = QDir(fx.data).filePath(RestoreSwap::stagingFolderName());
        QDir().mkpath(staging);
        writeFile(QDir(staging).filePath(QStringLiteral("0000002A.LPH")), "partial");
        QCOMPARE(completeInterruptedRestore(fx.data), RestoreRecovery::RolledBack);
        fx.verifyOld();
        QCOMPARE(completeInterruptedRestore(fx.data), RestoreRecovery::None);
    }

    // A process killed at any step of a restore leaves the old or the new
    // database in the folder, and the recovery makes the companion files agree.
    void killedSwapLeavesOldOrNew_data()
    {
        QTest::addColumn<bool>("rollBack");
        QTest::addColumn<int>("killAt");
        // Counted by real runs, so the rows follow the swap when it gains or loses steps.
        const int commitSteps = countSteps(false);
        const int rollBackSteps = countSteps(true);
        // Without these minimums, a hook that is no longer called would leave almost no rows and
        // the test would pass without killing anything.
        QVERIFY(commitSteps >= 6);
        QVERIFY(rollBackSteps >= 4);
        // The extra row names a step that is not reached: with 6 steps the rows go from 1 to 7,
        // and in the seventh the child runs to its end.
        for (int k = 1; k <= commitSteps + 1; ++k)
            QTest::addRow("commit, killed at step %d", k) << false << k;
        for (int k = 1; k <= rollBackSteps + 1; ++k)
            QTest::addRow("rollback, killed at step %d", k) << true << k;
    }
    void killedSwapLeavesOldOrNew()
    {
        QFETCH(bool, rollBack);
        QFETCH(int, killAt);
        Fixture fx;
        // The child works on the same folder on disk. It leaves through _exit or a kill, so its
        // copy of the fixture is not destroyed; otherwise its QTemporaryDir would delete the
        // folder the parent still has to check.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            RestoreSwap swap(fx.data);
            int code = 0;
            QString file, error;
            if (!swap.stage(fx.archive, code, file))
                _exit(3);
            // Set after staging, so that the numbers match those of countSteps, which does the
            // same.
            RestoreSwap::setStepHook([&](int step) {
                // SIGKILL cannot be caught, so no destructor or other cleanup runs, much as when
                // the process is killed from outside.
                if (step == killAt)
                    raise(SIGKILL);
            });
            if (!rollBack) {
                if (!swap.commit(error))
                    _exit(4);
            } else {
                // The commit must run through undisturbed here; only the steps of the rollback are
                // to be hit.
                RestoreSwap::setStepHook({});
                if (!swap.commit(error))
                    _exit(4);
                RestoreSwap::setStepHook([&](int step) {
                    if (step == killAt)
                        raise(SIGKILL);
                });
                if (!swap.rollBack(error))
                    _exit(5);
            }
            _exit(0);
        }
        int status = 0;
        QVERIFY2(forked::waitChild(child, status), "the swap did not end");
        // A plain exit must have the code 0: 3 stands for a failed stage, 4 for a failed commit, 5
        // for a failed rollback.
        QVERIFY(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        const bool killed = WIFSIGNALED(status);

        // Before any recovery the database file itself is whole: old or new.
        const QStringList rows = rowsOf(QDir(fx.data).filePath(databaseFileName()));
        QVERIFY2(rows == fx.oldRows || rows == fx.newRows, qPrintable(rows.join(',')));

        const RestoreRecovery r = completeInterruptedRestore(fx.data);
        // A child that ran to its end did not call finish. After a commit, recovery therefore has
        // work left and reports Completed; after a rollback there is nothing to do.
        if (!killed)
            QCOMPARE(r, rollBack ? RestoreRecovery::None : RestoreRecovery::Completed);
        // A rollback that was under way is finished; a swap stopped after its
        // database file was replaced is completed.
        const QStringList after = rowsOf(QDir(fx.data).filePath(databaseFileName()));
        // Once the new database is in place, recovery must not go back to the old one. For a
        // rollback both outcomes are accepted.
        if (!rollBack && rows == fx.newRows)
            QCOMPARE(after, fx.newRows);
        // Whichever database is there, the companion files must be of the same set.
        if (after == fx.newRows)
            fx.verifyNew();
        else
            fx.verifyOld();
    }

private:
    // The members are initialised in the order they stand here, so dir has to come before the two
    // paths made from it.
    struct Fixture {
        QTemporaryDir dir;
        QString data = dir.filePath(QStringLiteral("DevedDB2004"));
        QString archive = dir.filePath(QStringLiteral("Archive"));
        QStringList oldRows{"old 1", "old 2"};
        QStringList newRows{"new 1", "new 2", "new 3"};
        QMap<QString, QByteArray> oldFiles;
        QMap<QString, QByteArray> newFiles;

        Fixture()
        {
            QDir().mkpath(data);
            QDir().mkpath(archive);
            makeDatabase(QDir(data).filePath(databaseFileName()), oldRows);
            writeFile(QDir(data).filePath(QStringLiteral("0000002A.LPH")), bytes(3000, 1));
            // Differs in letter case from the archive's file of the same ration, which has to
            // replace it and not end up beside it.
            writeFile(QDir(data).filePath(QStringLiteral("0000002a.lsh")), bytes(100, 2));
            writeFile(QDir(data).filePath(QStringLiteral("00000003.KHS")), bytes(50, 3));
            writeFile(QDir(data).filePath(QStringLiteral("readme.txt")), "not ours");
            // Read back after the files are written, without the database, which is compared by
            // its rows.
            oldFiles = folderContent(data);

            // Spelled differently from the data folder's database, so staging has to find it
            // regardless of letter case.
            makeDatabase(QDir(archive).filePath(QStringLiteral("Deved.SQLite")), newRows);
            writeFile(QDir(archive).filePath(QStringLiteral("0000002A.LPH")), bytes(2000, 11));
            writeFile(QDir(archive).filePath(QStringLiteral("0000002A.LSH")), bytes(90, 12));
            writeFile(QDir(archive).filePath(QStringLiteral("00000005.OHS")), bytes(70, 13));
            writeFile(QDir(archive).filePath(QStringLiteral("OTDim.OTD")), bytes(8, 14));
            writeFile(QDir(archive).filePath(QStringLiteral("other.txt")), "not restored");

            // The folder after the restore: the archive's files replace those of
            // the same name in any letter case; the per-ration files of a ration
            // the archive does not hold go with the old database; other files
            // stay.
            newFiles = oldFiles;
            // Removed by its old spelling; the archive's spelling is inserted below.
            newFiles.remove(QStringLiteral("0000002a.lsh"));
            // The archive has no files for ration 00000003.
            newFiles.remove(QStringLiteral("00000003.KHS"));
            newFiles.insert(QStringLiteral("0000002A.LPH"), bytes(2000, 11));
            newFiles.insert(QStringLiteral("0000002A.LSH"), bytes(90, 12));
            newFiles.insert(QStringLiteral("00000005.OHS"), bytes(70, 13));
            newFiles.insert(QStringLiteral("OTDim.OTD"), bytes(8, 14));
        }

        // Compares rows, companion files and leftovers. A mismatch returns from this helper only,
        // and the calling test goes on.
        void verifyOld() const
        {
            QCOMPARE(rowsOf(QDir(data).filePath(databaseFileName())), oldRows);
            QCOMPARE(folderContent(data), oldFiles);
            verifyClean();
        }
        void verifyNew() const
        {
            QCOMPARE(rowsOf(QDir(data).filePath(databaseFileName())), newRows);
            QCOMPARE(folderContent(data), newFiles);
            verifyClean();
        }
        // The fixture makes no subfolders in the data folder, so any found there, hidden ones
        // included, was left by a swap.
        void verifyClean() const
        {
            QCOMPARE(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        }
    };

    // Runs a whole swap and gives the number of the last step reported, for the commit or for the
    // rollback. This relies on the steps being numbered from 1 without gaps.
    static int countSteps(bool rollBack)
    {
        Fixture fx;
        int steps = 0;
        RestoreSwap swap(fx.data);
        int code = 0;
        QString file, error;
        swap.stage(fx.archive, code, file);
        // For a rollback the hook is set only after the commit, so that the commit's steps are not
        // counted.
        if (!rollBack)
            RestoreSwap::setStepHook([&](int s) { steps = s; });
        swap.commit(error);
        if (rollBack) {
            RestoreSwap::setStepHook([&](int s) { steps = s; });
            swap.rollBack(error);
        }
        // The hook refers to a local variable of this function and is static, so it must not
        // outlive the call.
        RestoreSwap::setStepHook({});
        swap.finish();
        return steps;
    }
};

ZELTA_FORKING_TEST_MAIN(TestDbFiles)
#include "test_dbfiles.moc"
