// The table lister: its listing of fields and indexes, and the rebuild from an
// edited listing into NewTables with rows and codes kept.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/SqlRows.h"
#include "core/DMu.h"
#include "maintenance/DBTabsModel.h"
#include "maintenance/DbFiles.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "ration/RationWorkTables.h"

#include <sqlite3.h>

namespace {

// The eight fields use eight different kinds, from a counter to a memo, and the two indexes cover
// one field and two fields. listsFieldsAndIndexes spells out the same fields in the same order, so
// a change here must be carried into its expected rows.
db::TableDef testTable()
{
    db::TableDef t;
    t.name = QStringLiteral("TSTAB");
    t.fields = {db::autoIncField("T_CODE"),   db::stringField("T_NAME", 40),
                db::smallIntField("T_SMALL"), db::integerField("T_INT"),
                db::floatField("T_FLOAT"),    db::booleanField("T_BOOL"),
                db::dateField("T_DATE"),      db::memoField("T_NOTE")};
    t.indexes = {db::IndexDef{"NAME_INDEX", {"T_NAME"}, false},
                 db::IndexDef{"T_SMALL_T_INT", {"T_SMALL", "T_INT"}, false}};
    return t;
}

} // namespace

// Most tests take a listing of the live database, edit it or leave it alone, pass it to
// RebuildTables with the live session and the target folder, then open the file made there and
// query it. init gives each run a new data folder with two small tables, so nothing rebuilt by one
// test is seen by the next.
class TestDbTabs : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The live database the rows are copied from. It stays open through a test, because
    // RebuildTables reads it while it writes the other file.
    std::shared_ptr<db::Session> m_source;
    QString m_folder;
    // Numbers the data folders data1, data2 and so on. m_dir outlives the single tests, and init
    // also runs for each row of a data-driven test, so a fixed name would meet the files of an
    // earlier run.
    int m_run = 0;

    // Reads the live schema anew on each call and hands back a separate copy, which a test may
    // edit freely.
    QVector<ListingRow> listing() { return ListTables(*m_source); }
    // Opens a new session on the rebuilt file at each call. A test that keeps the session must let
    // it go before it rebuilds into the same folder.
    std::shared_ptr<db::Session> rebuilt()
    {
        return db::Session::open(QDir(m_folder).filePath(dbfiles::databaseFileName()));
    }

private Q_SLOTS:
    void init()
    {
        const QString data = m_dir.filePath(QStringLiteral("data%1").arg(++m_run));
        QDir().mkpath(data);
        m_folder = NewTablesFolder(data);
        m_source = db::Session::create(QDir(data).filePath(dbfiles::databaseFileName()));
        m_source->createTable(testTable());
        // A table with neither a counter nor an index. Its listing still gets the "Indexes"
        // heading I000, with no rows under it.
        db::TableDef second;
        second.name = QStringLiteral("TSECOND");
        second.fields = {db::integerField("S_CODE"), db::stringField("S_TEXT", 10)};
        m_source->createTable(second);
        // T_CODE is left out, so the counter gives the five rows the codes 1 to 5.
        m_source->execute(
            "INSERT INTO TSTAB (T_NAME, T_SMALL, T_INT, T_FLOAT, T_BOOL, T_DATE, T_NOTE) VALUES "
            "('едно', 1, 10, 1.5, 1, '2024-01-02', 'бележка'), ('две', 2, 20, 2.5, 0, NULL, NULL), "
            "('три', 3, 30, NULL, NULL, NULL, NULL), ('четири', 4, 40, NULL, NULL, NULL, NULL), "
            "('пет', 5, 50, 5.5, 1, '2024-05-05', 'пета')");
        // Leaves a gap in the codes: 1, 2, 5. A rebuild that numbered the rows afresh would give
        // 1, 2, 3 and be noticed.
        m_source->execute("DELETE FROM TSTAB WHERE T_CODE IN (3, 4)");
        m_source->execute("INSERT INTO TSECOND VALUES (7, 'седем')");
    }
    void cleanup() { m_source.reset(); }

    void listsFieldsAndIndexes()
    {
        const QVector<ListingRow> rows = listing();
        // A blank row stands before each table, and TSECOND comes before TSTAB though it was
        // created after it. The spaces around types, letters and sizes belong to the cells. The
        // counter field is listed as I001 without an index name, although testTable declares no
        // index for it, so the declared ones start at I002.
        const QVector<ListingRow> expected{
            {"", "", "", "", "", ""},
            {"TSECOND.DB", "F000", "Fields", "", "", ""},
            {"TSECOND.DB", "F001", "S_CODE", " TIntegerField ", " I ", ""},
            {"TSECOND.DB", "F002", "S_TEXT", " TStringField ", " A ", " 10 "},
            {"TSECOND.DB", "I000", "Indexes", "", "", ""},
            {"", "", "", "", "", ""},
            {"TSTAB.DB", "F000", "Fields", "", "", ""},
            {"TSTAB.DB", "F001", "T_CODE", " TAutoIncField ", " + ", ""},
            {"TSTAB.DB", "F002", "T_NAME", " TStringField ", " A ", " 40 "},
            {"TSTAB.DB", "F003", "T_SMALL", " TSmallintField ", " S ", ""},
            {"TSTAB.DB", "F004", "T_INT", " TIntegerField ", " I ", ""},
            {"TSTAB.DB", "F005", "T_FLOAT", " TFloatField ", " N ", ""},
            {"TSTAB.DB", "F006", "T_BOOL", " TBooleanField ", " L ", ""},
            {"TSTAB.DB", "F007", "T_DATE", " TDateField ", " D ", ""},
            {"TSTAB.DB", "F008", "T_NOTE", " TMemoField ", " M ", ""},
            {"TSTAB.DB", "I000", "Indexes", "", "", ""},
            {"TSTAB.DB", "I001", "T_CODE", "", "", ""},
            {"TSTAB.DB", "I002", "T_NAME", "NAME_INDEX", "", ""},
            {"TSTAB.DB", "I003", "T_SMALL;T_INT", "T_SMALL_T_INT", "", ""},
        };
        QCOMPARE(rows, expected);
        QCOMPARE(ListingTitle(),
                 (QStringList{"Таблица", "№", "Поле", "Вид поле/име индекс", "Означение", "Size"}));
    }

    void rebuildKeepsCodesAndIndexes()
    {
        RebuildTables(listing(), *m_source, m_folder);
        auto t = rebuilt();
        // queryRows joins the columns of a row with "|" and writes NULL as a word, so a NULL
        // turned into an empty text or a zero would show in the comparison.
        QCOMPARE(queryRows(*t, "SELECT * FROM TSTAB ORDER BY T_CODE"),
                 (QStringList{"1|едно|1|10|1.5|1|2024-01-02|бележка", "2|две|2|20|2.5|0|NULL|NULL",
                              "5|пет|5|50|5.5|1|2024-05-05|пета"}));
        // The code is left to the counter, which must go on after the highest copied code: 5 is
        // there, so the new row gets 6.
        t->execute("INSERT INTO TSTAB (T_NAME) VALUES ('шест')");
        QCOMPARE(queryRows(*t, "SELECT max(T_CODE) FROM TSTAB"), QStringList{"6"});
        QCOMPARE(queryRows(*t, "SELECT * FROM TSECOND"), QStringList{"7|седем"});
        // The same listing; the secondary index compares as the live one.
        QCOMPARE(ListTables(*t), listing());
        // In the database the index carries its table's name in front, TSTAB__NAME_INDEX, while
        // the listing shows NAME_INDEX. The condition on key leaves out the row id that SQLite
        // appends to the index's columns.
        const char *collation =
            "SELECT coll FROM pragma_index_xinfo('TSTAB__NAME_INDEX') WHERE key";
        QCOMPARE(queryRows(*t, collation), queryRows(*m_source, collation));
        // Running it again replaces the tables.
        t.reset();
        // The first rebuilt file now holds four rows, the added one with code 6. After the second
        // run there must be three again with 5 as the highest, so the old contents are neither
        // kept nor added to.
        RebuildTables(listing(), *m_source, m_folder);
        QCOMPARE(queryRows(*rebuilt(), "SELECT count(*), max(T_CODE) FROM TSTAB"),
                 QStringList{"3|5"});
    }

    // A unique secondary index (one row per feed group, as the ration's
    // restriction table has) is listed as unique and rebuilt unique, beside
    // a plain one; the rebuilt schema lists the same indexes.
    void uniqueIndexesStayUnique()
    {
        db::TableDef restr;
        restr.name = QStringLiteral("TDRESTR");
        restr.fields = {db::smallIntField("RESTR_CODE"), db::floatField("RESTR_MIN"),
                        db::stringField("RESTR_FMIN", 255)};
        restr.indexes = {db::IndexDef{"RESTR_CODE", {"RESTR_CODE"}, true},
                         db::IndexDef{"RESTR_FMIN", {"RESTR_FMIN"}, false}};
        m_source->createTable(restr);
        // The codes differ, as their unique index demands, but both rows have 'a' in RESTR_FMIN.
        // Were the plain index rebuilt as unique, the second row could not be copied.
        m_source->execute("INSERT INTO TDRESTR VALUES (3, 1.5, 'a'), (4, NULL, 'a')");
        const QVector<ListingRow> rows = listing();
        // The mark of a unique index stands in the fifth cell, where a field row has its type
        // letter; a plain index leaves that cell empty.
        QVERIFY(rows.contains(
            ListingRow{"TDRESTR.DB", "I001", "RESTR_CODE", "RESTR_CODE", " Unique ", ""}));
        QVERIFY(
            rows.contains(ListingRow{"TDRESTR.DB", "I002", "RESTR_FMIN", "RESTR_FMIN", "", ""}));
        RebuildTables(rows, *m_source, m_folder);
        auto t = rebuilt();
        // Joins each table to its own index list and gives rows of table, index and 0 or 1. The
        // column name unique is quoted because it is an SQL keyword.
        const char *indexes = "SELECT m.name, i.name, i.\"unique\" FROM sqlite_schema m, "
                              "pragma_index_list(m.name) i WHERE m.type = 'table' ORDER BY 1, 2";
        QCOMPARE(queryRows(*t, indexes), queryRows(*m_source, indexes));
        // Names one expected row outright, since the comparison before it shows only that both
        // databases agree.
        QVERIFY(queryRows(*t, indexes).contains(QStringLiteral("TDRESTR|TDRESTR__RESTR_CODE|1")));
        QCOMPARE(queryRows(*t, "SELECT * FROM TDRESTR ORDER BY RESTR_CODE"),
                 (QStringList{"3|1.5|a", "4|NULL|a"}));
        // The flag alone is not enough: a second row with code 3 must really be turned down by the
        // rebuilt index.
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 t->execute("INSERT INTO TDRESTR (RESTR_CODE) VALUES (3)"));
        QCOMPARE(ListTables(*t), rows);
    }

    void aChangedSizeAndADroppedField()
    {
        QVector<ListingRow> rows = listing();
        // Goes from the last row to the first, so removing a row does not shift those still to be
        // visited.
        for (int i = rows.size() - 1; i >= 0; --i) {
            // T_NAME also stands in the third cell of the index row I002. The number starting with
            // F picks the field row, the one that holds a size.
            if (rows[i][0] == "TSTAB.DB" && rows[i][2] == "T_NAME" && rows[i][1].startsWith('F'))
                rows[i][5] = " 60 ";
            // T_FLOAT is in no index, so a single row goes. The numbers then jump from F004 to
            // F006, and the rebuild has to accept the gap.
            if (rows[i][0] == "TSTAB.DB" && rows[i][2] == "T_FLOAT")
                rows.removeAt(i);
        }
        RebuildTables(rows, *m_source, m_folder);
        auto t = rebuilt();
        QCOMPARE(queryRows(*t, "SELECT type FROM pragma_table_info('TSTAB') WHERE name = 'T_NAME'"),
                 QStringList{"VARCHAR(60)"});
        QCOMPARE(queryRows(*t, "SELECT count(*) FROM pragma_table_info('TSTAB') WHERE name = "
                               "'T_FLOAT'"),
                 QStringList{"0"});
        // With a field missing from the middle, values copied by position would land in the wrong
        // columns; T_INT must still hold 10, 20 and 50 beside their codes.
        QCOMPARE(queryRows(*t, "SELECT T_CODE, T_NAME, T_INT FROM TSTAB ORDER BY 1"),
                 (QStringList{"1|едно|10", "2|две|20", "5|пет|50"}));
    }

    void namesOutsideTheFolderAreRefused_data()
    {
        // Four names, each put in place of TSTAB.DB: a parent folder, both kinds of separator, and
        // one that leaves a lone dot once its .DB ending is taken off.
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../TSTAB.DB";
        QTest::newRow("slash") << "sub/TSTAB.DB";
        QTest::newRow("backslash") << "sub\\TSTAB.DB";
        QTest::newRow("dots") << "..DB";
    }
    void namesOutsideTheFolderAreRefused()
    {
        QFETCH(QString, name);
        QVector<ListingRow> rows = listing();
        // The name is changed on the field rows and the index rows alike, so the edited rows still
        // describe one table.
        for (ListingRow &r : rows)
            if (r[0] == "TSTAB.DB")
                r[0] = name;
        const QStringList before =
            QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Caught by hand rather than with QVERIFY_THROWS_EXCEPTION, because the message must also
        // name the refused table.
        try {
            RebuildTables(rows, *m_source, m_folder);
            QFAIL("the name was taken");
        } catch (const RebuildError &e) {
            QVERIFY(e.message().contains(name));
        }
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // The table before it was made; nothing else is in the folder.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{dbfiles::databaseFileName()});
        // TSECOND comes first in the listing, so it is finished before the bad name is reached.
        // Tables made before a refusal stay in the file.
        QCOMPARE(rebuilt()->tableNames(), QStringList{"TSECOND"});
    }

    // The program's own database, working tables included: the rebuilt file
    // declares every table and index as the live one does (a plain row key
    // stays without a counter, indexes keep their collation), so SQLite's
    // own tools, which know no collation of the program's, check it whole.
    void theRebuiltSchemaIsTheLiveOne()
    {
        // Without any definitions of working tables the schema comparison below would pass while
        // covering less than it is meant to.
        QVERIFY(!RationWorkTableDefs().isEmpty());
        const QString data = m_dir.filePath(QStringLiteral("program%1").arg(m_run));
        QDir().mkpath(data);
        const QString live = QDir(data).filePath(dbfiles::databaseFileName());
        CreateDatabase(live);
        auto source = db::Session::open(live);
        QVERIFY(source->tableExists(QStringLiteral("TDRcpkzt")));
        // The codes 7 and 9 are given outright; had the rebuild numbered the rows itself, they
        // would come out as other values.
        source->execute("INSERT INTO TDRcpkzt (RCPKZT_CODE) VALUES (7), (9)");
        const QString folder = NewTablesFolder(data);
        RebuildTables(ListTables(*source), *source, folder);
        const QString rebuiltFile = QDir(folder).filePath(dbfiles::databaseFileName());
        // Compares the SQL text of the declarations, not only the names. SQLite's own objects,
        // whose names begin with sqlite_, are left out.
        const char *schema = "SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE name NOT "
                             "LIKE 'sqlite_%' ORDER BY type, name";
        const QStringList liveSchema = queryRows(*source, schema);
        QCOMPARE(queryRows(*db::Session::open(rebuiltFile), schema), liveSchema);
        QCOMPARE(queryRows(*db::Session::open(rebuiltFile), "SELECT * FROM TDRcpkzt"),
                 queryRows(*source, "SELECT * FROM TDRcpkzt"));
        // The program's session is closed first, so that the connection below works on the live
        // file by itself.
        source.reset();

        // A connection of SQLite alone, as the sqlite3 shell opens the file.
        for (const QString &file : {live, rebuiltFile}) {
            sqlite3 *plain = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &plain,
                                     SQLITE_OPEN_READONLY, nullptr),
                     SQLITE_OK);
            sqlite3_stmt *check = nullptr;
            QCOMPARE(sqlite3_prepare_v2(plain, "PRAGMA integrity_check", -1, &check, nullptr),
                     SQLITE_OK);
            QStringList result;
            int rc = 0;
            // The check returns a single row "ok", or rows describing what it found. rc is
            // declared outside the loop because its last value tells a finished check from one
            // stopped by an error.
            while ((rc = sqlite3_step(check)) == SQLITE_ROW)
                result << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
            // The text belongs to the connection and may change with the next call on it, so it is
            // copied before the statement is finalized and the connection closed.
            const QString error = QString::fromUtf8(sqlite3_errmsg(plain));
            sqlite3_finalize(check);
            sqlite3_close(plain);
            QVERIFY2(rc == SQLITE_DONE, qPrintable(file + QStringLiteral(": ") + error));
            QCOMPARE(result, QStringList{"ok"});
        }
    }

    void anUnknownTypeStopsTheRebuild()
    {
        QVector<ListingRow> rows = listing();
        // Only the letter in the fifth cell changes; the fourth still reads TBooleanField. The
        // rebuild therefore has to go by the letter.
        for (ListingRow &r : rows)
            if (r[2] == "T_BOOL")
                r[4] = " Q ";
        QVERIFY_THROWS_EXCEPTION(RebuildError, RebuildTables(rows, *m_source, m_folder));
        // As with a refused name, the table before the bad one remains and TSTAB itself is not
        // made.
        QCOMPARE(rebuilt()->tableNames(), QStringList{"TSECOND"});
    }
};

QTEST_GUILESS_MAIN(TestDbTabs)
#include "test_dbtabs.moc"
