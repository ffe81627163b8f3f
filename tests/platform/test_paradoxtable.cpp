// The Paradox table reader on tables written by the tests: every field kind
// the import reads, empty values, the code page of texts, memos in the record
// and in both kinds of memo block, tables of several data blocks, file names
// in another letter case, and files that are not tables.

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/ParadoxWriter.h"
#include "platform/office/ParadoxTable.h"

using office::ParadoxTable;
using office::ParadoxType;
using paradoxfixture::Column;

// Each test writes its own table with paradoxfixture::writeTable(), opens it with a fresh
// ParadoxTable and compares what comes back. The tests need no order among themselves.
class TestParadoxTable : public QObject {
    Q_OBJECT
private:
    // One directory serves all tests of the object and is removed with it, so each test uses a
    // file name of its own.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The position in this list is the field index used with value(): CODE is 0, NAME 1, and so on
    // to NOTE, which is 7. Inserting a column shifts the indexes in several tests.
    static QList<Column> columns()
    {
        return {{"CODE", ParadoxType::AutoInc, 4}, {"NAME", ParadoxType::Alpha, 30},
                {"DIM", ParadoxType::Short, 2},    {"REF", ParadoxType::Long, 4},
                {"VALUE", ParadoxType::Number, 8}, {"ON", ParadoxType::Logical, 1},
                {"DAY", ParadoxType::Date, 4},     {"NOTE", ParadoxType::Memo, 20}};
    }

private Q_SLOTS:
    void valuesOfEveryKind()
    {
        // 300 letters and the 5 characters of the ending make 305, far more than the memo field's
        // size of 20, so this text cannot fit in the record. "кратко" with its 6 letters can.
        const QString longNote = QString(300, QChar(0x0436)) + QStringLiteral(" край");
        paradoxfixture::writeTable(
            path("ALL.DB"), columns(),
            {{1, "Суров протеин", 3, 70000, 12.5, true, QDate(2024, 2, 29), "кратко"},
             {2, "Ca", -4, -12, -0.125, false, QDate(1, 1, 1), longNote},
             {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
              QVariant()},
             {7, "Zero", 0, 0, 0.0, false, QVariant(), ""}});
        ParadoxTable t;
        t.open(path("ALL.DB"));
        QCOMPARE(t.fields().size(), 8);
        QCOMPARE(t.fields()[0].name, QStringLiteral("CODE"));
        QCOMPARE(t.fields()[0].type, ParadoxType::AutoInc);
        QCOMPARE(t.fields()[7].type, ParadoxType::Memo);
        QCOMPARE(t.codePage(), 1251);
        QCOMPARE(t.recordCount(), 4);
        // Compared as whole variants, so this row checks the type handed back for each kind as
        // well as its value.
        const QVariantList first{1,    "Суров протеин",    3,       70000, 12.5,
                                 true, QDate(2024, 2, 29), "кратко"};
        for (int f = 0; f < first.size(); ++f)
            QCOMPARE(t.value(0, f), first[f]);
        QCOMPARE(t.value(1, 2).toInt(), -4);
        QCOMPARE(t.value(1, 3).toInt(), -12);
        QCOMPARE(t.value(1, 4).toDouble(), -0.125);
        QCOMPARE(t.value(1, 5).toBool(), false);
        QCOMPARE(t.value(1, 6).toDate(), QDate(1, 1, 1));
        QCOMPARE(t.value(1, 7).toString(), longNote);
        // Starts at 1 because CODE is filled with 3 in this row. An empty field must give an
        // invalid variant, not a 0 or an empty text.
        for (int f = 1; f < 8; ++f)
            QVERIFY2(!t.value(2, f).isValid(), qPrintable(QString::number(f)));
        // A stored 0 is a value; only an empty field is empty.
        QCOMPARE(t.value(3, 0).toInt(), 7);
        // Compared as a variant on purpose: toInt() on an invalid variant also gives 0 and would
        // hide a zero that was read as empty.
        QCOMPARE(t.value(3, 2), QVariant(0));
        QCOMPARE(t.value(3, 4), QVariant(0.0));
        // A memo written as an empty text reads back as an empty field.
        QVERIFY(!t.value(3, 7).isValid());
    }

    void memoInSharedBlock()
    {
        // With 47 characters the text is longer than the field's size of 20 but short enough for a
        // shared block, which the last argument of writeTable() asks for.
        const QString note = QStringLiteral("Бележка за суровината, по-дълга от началото си.");
        paradoxfixture::writeTable(path("SHARED.DB"), columns(),
                                   {{1, "a", 1, 1, 1.0, true, QDate(2020, 1, 1), note}}, 1251,
                                   true);
        ParadoxTable t;
        t.open(path("SHARED.DB"));
        QCOMPARE(t.value(0, 7).toString(), note);
    }

    void textsInTheTablesCodePage()
    {
        // The page number is written into the table and read back from it: the caller does not
        // pass one to open(). Read as 1251, these bytes would give other letters.
        paradoxfixture::writeTable(path("DOS.DB"), {{"NAME", ParadoxType::Alpha, 20}},
                                   {{"Ечемик"}, {"ЖЪЛТ"}}, 866);
        ParadoxTable t;
        t.open(path("DOS.DB"));
        QCOMPARE(t.codePage(), 866);
        QCOMPARE(t.value(0, 0).toString(), QStringLiteral("Ечемик"));
        QCOMPARE(t.value(1, 0).toString(), QStringLiteral("ЖЪЛТ"));
    }

    void manyBlocks()
    {
        QList<QVariantList> rows;
        // Each value follows from the row's number, so a record taken from a wrong place shows at
        // once. Record 999 holds CODE 1000, the text "ред 1000" and the day 1000 days after 1
        // January 2024.
        for (int i = 1; i <= 1000; ++i)
            rows << QVariantList{
                i,          QStringLiteral("ред %1").arg(i), i % 7,     i * 3, i / 4.0,
                i % 2 == 0, QDate(2024, 1, 1).addDays(i),    QVariant()};
        paradoxfixture::writeTable(path("MANY.DB"), columns(), rows);
        ParadoxTable t;
        t.open(path("MANY.DB"));
        QCOMPARE(t.recordCount(), 1000);
        // Indexes count from 0 while CODE counts from 1, hence i + 1 in each comparison.
        for (int i : {0, 57, 58, 500, 999}) {
            QCOMPARE(t.value(i, 0).toInt(), i + 1);
            QCOMPARE(t.value(i, 1).toString(), QStringLiteral("ред %1").arg(i + 1));
            QCOMPARE(t.value(i, 6).toDate(), QDate(2024, 1, 1).addDays(i + 1));
        }
    }

    void fileNamesInAnyCase()
    {
        QDir d(path("case"));
        // Creates the subdirectory itself, which the writer needs in place. Apart from the other
        // tests' files, the lookups below see only what this test wrote.
        d.mkpath(".");
        paradoxfixture::writeTable(d.filePath("hrst.db"), {{"HRST_KEY", ParadoxType::AutoInc, 4}},
                                   {{5}});
        // The result carries the name as it stands on disk, "hrst.db", not the spelling asked for.
        QCOMPARE(QFileInfo(ParadoxTable::findFile(d.path(), "HrSt.DB")).fileName(),
                 QStringLiteral("hrst.db"));
        // A file that is not there gives an empty path and no exception, so callers must check for
        // it.
        QVERIFY(ParadoxTable::findFile(d.path(), "PKZT.DB").isEmpty());
        // The memo file is found in any letter case too.
        paradoxfixture::writeTable(d.filePath("Srvn.DB"), {{"NOTE", ParadoxType::Memo, 12}},
                                   {{QStringLiteral("дълга бележка")}});
        // The text has 13 letters and the field a size of 12, so a memo file was written. The
        // check on the rename also proves that it existed.
        QVERIFY(QFile::rename(d.filePath("Srvn.MB"), d.filePath("SRVN.mb")));
        ParadoxTable t;
        t.open(d.filePath("Srvn.DB"));
        QCOMPARE(t.value(0, 0).toString(), QStringLiteral("дълга бележка"));
    }

    void requiredFields()
    {
        // A table without records is valid: it opens, reports 0 records and still knows its
        // fields.
        paradoxfixture::writeTable(path("REQ.DB"), columns(), {});
        ParadoxTable t;
        t.open(path("REQ.DB"));
        QCOMPARE(t.recordCount(), 0);
        // The name is matched in any letter case and the field's index is returned. A known name
        // with a type not in the list throws, just as an unknown name does.
        QCOMPARE(t.requireField("name", {ParadoxType::Alpha}), 1);
        QVERIFY_THROWS_EXCEPTION(office::ParadoxError,
                                 t.requireField("NAME", {ParadoxType::Short}));
        QVERIFY_THROWS_EXCEPTION(office::ParadoxError,
                                 t.requireField("MISSING", {ParadoxType::Alpha}));
    }

    void notTables_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("PKZT_CODE;PKZT_NAME\n1;Суров протеин\n");
        // These 0x800 = 2048 bytes are the whole file. Any block the header speaks of would have
        // to come after them, where nothing is left to read.
        QByteArray header(0x800, '\0');
        header[0] = 10;
        header[2] = char(0x00);
        header[3] = char(0x08);
        header[4] = 2;
        header[5] = 4;
        header[0x0E] = 9; // a first block beyond the file
        header[0x21] = 1;
        header[0x39] = 0x0C;
        header[0x78] = 1;
        header[0x79] = 10;
        QTest::newRow("block beyond the file") << header;
    }
    void notTables()
    {
        QFETCH(QByteArray, content);
        QFile f(path("BAD.DB"));
        // All data rows reuse the same name, so the old content has to be cut off first. Without
        // that, a shorter content would keep the tail of the one before.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closing flushes the bytes to disk, so the reader sees the full content.
        f.close();
        ParadoxTable t;
        QVERIFY_THROWS_EXCEPTION(office::ParadoxError, t.open(path("BAD.DB")));
    }

    void missingMemoFile()
    {
        paradoxfixture::writeTable(path("NOMB.DB"), {{"NOTE", ParadoxType::Memo, 12}},
                                   {{QStringLiteral("бележка, по-дълга от записа")}});
        // The memo is longer than its field's size of 12, so the writer made a memo file. Removing
        // it must succeed, or the test would prove nothing.
        QVERIFY(QFile::remove(path("NOMB.MB")));
        ParadoxTable t;
        // The failure must come from open() itself, before any value is asked for, so that an
        // import cannot begin on a table whose memos are lost.
        QVERIFY_THROWS_EXCEPTION(office::ParadoxError, t.open(path("NOMB.DB")));
    }
};

// Only files and values are tested here, so an application object without a GUI is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestParadoxTable)
#include "test_paradoxtable.moc"
