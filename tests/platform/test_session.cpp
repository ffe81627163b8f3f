/*
 * Drives sessions on real SQLite files: good ones, empty, foreign, cut and damaged ones, and files
 * whose writer process was killed. The tests share one temporary directory and take a fresh file
 * name each, and makeDatabase() fills a file through the same table and transaction classes that
 * the tests read it with. In the two kill tests the parent lets go of its session before the fork
 * and opens another only after the child has ended, because an SQLite connection must not be
 * carried across a fork. The last test stands apart and covers the alias file.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/ForkedChild.h"
#include "platform/db/Aliases.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace db;

namespace {

TableDef rowsDef()
{
    TableDef t;
    t.name = QStringLiteral("TRows");
    t.fields = {autoIncField(QStringLiteral("ROW_KEY")), integerField(QStringLiteral("ROW_BATCH")),
                stringField(QStringLiteral("ROW_TEXT"), 40)};
    t.indexes = {IndexDef{QStringLiteral("BY_BATCH"), {QStringLiteral("ROW_BATCH")}, false}};
    return t;
}

// Builds the file and fills it in one transaction, so even 3000 rows need a single commit. All
// rows get batch 0, which the kill tests tell apart from the batches of their child, counted from
// 1. The table and the session handle are released on return, so the caller starts without a hold
// on the file.
QString makeDatabase(const QString &file, int rows)
{
    Schema schema;
    schema.declare(rowsDef());
    createDatabase(file, schema);
    auto session = Session::open(file);
    Table t(rowsDef());
    t.setSession(session);
    t.open();
    Transaction tr(session);
    for (int i = 0; i < rows; ++i) {
        t.append();
        t.field(1).setAsInteger(0);
        t.field(2).setAsString(QStringLiteral("row %1 with some text").arg(i));
        t.post();
    }
    tr.commit();
    return file;
}

int countRows(const QString &file)
{
    auto session = Session::open(file);
    Table t(rowsDef());
    t.setSession(session);
    t.open();
    return t.recordCount();
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_n = 0;

    // The number is raised before use, so every call gives a new path, also for each data row of
    // one test. The file itself is not created.
    QString newFile() { return m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_n)); }

private Q_SLOTS:
    void oneSessionPerFile()
    {
        const QString file = makeDatabase(newFile(), 1);
        auto a = Session::open(file);
        // The extra "/./" spells the same file differently, so the lookup cannot rest on comparing
        // the path text as given.
        auto b = Session::open(m_dir.path() + QStringLiteral("/./") + QFileInfo(file).fileName());
        QCOMPARE(a.get(), b.get());
        // Table names match without regard to case, and a ".DB" ending is accepted as part of the
        // name.
        QVERIFY(a->tableExists(QStringLiteral("trows")));
        QVERIFY(a->tableExists(QStringLiteral("TRows.DB")));
    }

    void badFilesFailTheOpen_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // 35 bytes repeated 200 times make 7000, well past the 100 bytes of an SQLite header, so
        // shortness cannot be the cause of the refusal.
        QTest::newRow("text file")
            << QByteArray("This is a Paradox table, honestly.\n").repeated(200)
            << "not an SQLite database";
        QTest::newRow("empty file") << QByteArray() << "empty";
        // The 15 letters and the closing zero byte are the full 16-byte signature, but the header
        // that should follow is absent.
        QTest::newRow("short header")
            << QByteArray("SQLite format 3", 16) << "not an SQLite database";
        QByteArray badPage("SQLite format 3\0", 16);
        // 16 and 84 bytes give a complete 100-byte header with a valid signature, so the refusal
        // has to come from the header's fields.
        badPage += QByteArray(84, '\0');
        badPage[16] = char(0x03); // page size 0x0300 is no power of two
        badPage += QByteArray(4096, '\0');
        QTest::newRow("damaged header") << badPage << "header";
    }

    void badFilesFailTheOpen()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString file = newFile();
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        try {
            // If the open succeeds, QFAIL returns from the test; a DbError must give the reason
            // and also name the file.
            Session::open(file);
            QFAIL("the open did not fail");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
            QVERIFY(e.message().contains(file));
        }
    }

    void missingFileFailsTheOpen()
    {
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 Session::open(m_dir.filePath(QStringLiteral("none.sqlite"))));
        // SQLite by default creates a database that it is asked to open, so a failed open must
        // also leave no new file behind.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.sqlite"))));
    }

    void truncatedFileFailsTheOpen()
    {
        const QString file = makeDatabase(newFile(), 3000);
        const qint64 size = QFileInfo(file).size();
        // The size check makes sure that the half left after the cut still holds the header and
        // many pages, so only the missing tail can fail the open.
        QVERIFY(size > 40000);
        QVERIFY(QFile::resize(file, size / 2));
        try {
            Session::open(file);
            QFAIL("the open did not fail");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("truncated")), qPrintable(e.message()));
        }
    }

    // Damage inside the pages is found when they are read: the read fails
    // with the engine's error, never a crash.
    void damagedPagesFailTheRead()
    {
        const QString file = makeDatabase(newFile(), 3000);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // The first 8192 bytes stay whole, so the header is readable; after them the start of each
        // 4096-byte block is overwritten.
        for (qint64 at = 4096 * 2; at < size; at += 4096) {
            f.seek(at);
            f.write(QByteArray(64, char(0xA5)));
        }
        f.close();
        bool failed = false;
        try {
            auto session = Session::open(file);
            Table t(rowsDef());
            t.setSession(session);
            t.open();
            for (t.first(); !t.eof(); t.next())
                t.field(2).asString();
            // Reached only if the open and the whole walk got through; then the integrity check
            // has to report the damage. An error at any earlier step counts as well.
            failed = session->integrityCheck() != QLatin1String("ok");
        } catch (const DbError &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // A child process posts rows in transactions of 500 and is killed at some
    // moment; the file then passes the integrity check and holds whole
    // transactions only.
    void killedWriterLeavesWholeTransactions_data()
    {
        QTest::addColumn<int>("delayMs");
        for (int d : {0, 3, 7, 15, 40, 90})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(d))) << d;
    }

    void killedWriterLeavesWholeTransactions()
    {
        QFETCH(int, delayMs);
        const QString file = makeDatabase(newFile(), 100);
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            try {
                auto session = Session::open(file);
                Table t(rowsDef());
                t.setSession(session);
                t.open();
                for (int batch = 1;; ++batch) {
                    Transaction tr(session);
                    for (int i = 0; i < 500; ++i) {
                        t.append();
                        t.field(1).setAsInteger(batch);
                        t.field(2).setAsString(QStringLiteral("batch %1 row %2").arg(batch).arg(i));
                        t.post();
                        // The byte goes out after 251 rows of the first batch, before any commit,
                        // so the parent's delay starts in the middle of an open transaction.
                        if (batch == 1 && i == 250) {
                            const char c = 'x';
                            if (write(ready[1], &c, 1) != 1)
                                _exit(2);
                        }
                    }
                    tr.commit();
                }
            } catch (...) {
                // _exit ends the child at once; returning would let it carry on with the parent's
                // test run.
                _exit(1);
            }
            _exit(0);
        }
        ::close(ready[1]);
        // The parent has closed its own write end, so if the child dies without writing, no writer
        // is left and a read on the pipe meets its end.
        const bool started = forked::readSignal(ready[0]);
        ::close(ready[0]);
        if (!started) {
            int status = 0;
            forked::waitChild(child, status, 0);
            QFAIL("the writer did not start");
        }
        if (delayMs > 0)
            usleep(useconds_t(delayMs) * 1000);
        QCOMPARE(kill(child, SIGKILL), 0);
        int status = 0;
        QVERIFY2(forked::waitChild(child, status), "the writer did not end");
        // A child that left through _exit after an error was not ended by a signal and fails here,
        // so a broken writer cannot pass as a killed one.
        QVERIFY2(WIFSIGNALED(status), "the writer ended before it was killed");

        auto session = Session::open(file);
        QCOMPARE(session->integrityCheck(), QStringLiteral("ok"));
        Table t(rowsDef());
        t.setSession(session);
        t.setIndexFieldNames(QStringLiteral("ROW_BATCH"));
        t.open();
        const int rows = t.recordCount();
        qInfo("rows after the kill: %d", rows);
        // With two batches committed there are 1100 rows, and 1000 % 500 is 0; a half-written
        // batch would leave a remainder.
        QVERIFY2((rows - 100) % 500 == 0, qPrintable(QString::number(rows)));
        if (rows > 100) {
            // In batch order the last row carries the highest batch number. If it is 2, exactly
            // 100 + 500 * 2 = 1100 rows must be there, so no earlier batch may be missing.
            t.last();
            const int batches = t.field(1).asInteger();
            QCOMPARE(rows, 100 + 500 * batches);
        }
        t.close();
    }

    // A post outside a transaction is on disk when it returns: the writer
    // kills itself right after it.
    void postIsDurableWhenItReturns()
    {
        const QString file = makeDatabase(newFile(), 100);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            try {
                auto session = Session::open(file);
                Table t(rowsDef());
                t.setSession(session);
                t.open();
                t.append();
                t.field(1).setAsInteger(1);
                t.post();
                t.first();
                t.edit();
                t.field(2).setAsString(QStringLiteral("changed"));
                t.post();
                // The signal ends the process before any destructor or closing of the session can
                // run, so nothing but the two posts can have written the data.
                raise(SIGKILL);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        QVERIFY2(forked::waitChild(child, status), "the writer did not end");
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(countRows(file), 101);
        auto session = Session::open(file);
        Table t(rowsDef());
        t.setSession(session);
        t.open();
        // Opening puts the table on its first row, the one that the child edited.
        QCOMPARE(t.field(2).asString(), QStringLiteral("changed"));
    }

    void aliasesAreKeptInTheirFile()
    {
        const QString ini = m_dir.filePath(QStringLiteral("cfg/QUELB/aliases.ini"));
        {
            Aliases a(ini);
            QVERIFY(!a.exists(QStringLiteral("Deved")));
            QCOMPARE(a.path(QStringLiteral("Deved")), QString());
            a.add(QStringLiteral("Deved"), QStringLiteral("/data/Зелта/DevedDB2004"));
            QVERIFY(a.exists(QStringLiteral("DEVED")));
            // The folders cfg/QUELB do not exist yet, so save() has to create them.
            QVERIFY(a.save());
        }
        Aliases b(ini);
        QVERIFY(b.exists(QStringLiteral("deved")));
        QCOMPARE(b.path(QStringLiteral("Deved")), QStringLiteral("/data/Зелта/DevedDB2004"));
        // Adding a known name in another case replaces the path but keeps the first spelling, as
        // the list read back by the third object shows.
        b.add(QStringLiteral("deved"), QStringLiteral("/other"));
        QVERIFY(b.save());
        Aliases c(ini);
        QCOMPARE(c.names(), QStringList{QStringLiteral("Deved")});
        QCOMPARE(c.path(QStringLiteral("Deved")), QStringLiteral("/other"));
        QVERIFY(Aliases::defaultFile().endsWith(QStringLiteral("/QUELB/aliases.ini")));
    }
};

ZELTA_FORKING_TEST_MAIN(TestSession)
#include "test_session.moc"
