/*
 * Checks FilteredDelete, which deletes the rows whose given field equals a value, and the pair
 * FreezeTable and GoFreeBook, which suspend a table's notifications and later restore its
 * position. Before each test a new SQLite file with six rows is made and the table is left closed.
 * The tests act through that table and read the outcome through a second, unfiltered one on the
 * same session.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/DialogScript.h"
#include "core/TableUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"

using namespace db;

namespace {

// The tests address fields by position: 0 is the key, 1 the parent, 3 the code. The blank in the
// name of the last field is deliberate test data for a filter on such a name.
TableDef childDef()
{
    TableDef t;
    t.name = QStringLiteral("TChild");
    t.fields = {autoIncField(QStringLiteral("CH_KEY")), integerField(QStringLiteral("CH_PARENT")),
                stringField(QStringLiteral("CH_NAME"), 20),
                integerField(QStringLiteral("CH_CODE ID"))};
    return t;
}

} // namespace

class TestTableUtil : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::shared_ptr<Session> m_session;
    std::unique_ptr<Table> m_table;
    // Numbers the database files, so each run of init gets a new one in the shared temporary
    // folder.
    int m_n = 0;

    Table &t() { return *m_table; }

    // Reads through a separate table object, so a filter or position left on the tested table
    // can't hide rows. The result is in reading order, which the tests compare as well.
    QList<int> parents()
    {
        Table all(childDef());
        all.setSession(m_session);
        all.open();
        QList<int> result;
        for (all.first(); !all.eof(); all.next())
            result << all.field(1).asInteger();
        return result;
    }

private Q_SLOTS:
    // Runs before each test and before each data row. The keys become 1 to 6 in the order of the
    // parents 7, 3, 7, 5, 7, 3, and each code is ten times its parent.
    void init()
    {
        Schema schema;
        schema.declare(childDef());
        const QString file = m_dir.filePath(QStringLiteral("u%1.sqlite").arg(++m_n));
        createDatabase(file, schema);
        m_session = Session::open(file);
        m_table = std::make_unique<Table>(childDef());
        m_table->setSession(m_session);
        m_table->open();
        for (int parent : {7, 3, 7, 5, 7, 3}) {
            t().append();
            t().field(1).setAsInteger(parent);
            t().field(3).setAsInteger(parent * 10);
            t().post();
        }
        t().close();
    }

    void cleanup()
    {
        // The table goes first because it works on the session.
        m_table.reset();
        m_session.reset();
    }

    void filteredDeleteNeedsDigitsAndAnIntegerKey_data()
    {
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("digits") << "CH_KEY"
                                << "7" << QList<int>{3, 5, 3};
        // From here on the rows expect all six records to remain: a value that isn't purely
        // digits, a key that isn't an integer field or doesn't exist, or a value without matches
        // deletes nothing.
        QTest::newRow("letter in value") << "CH_KEY"
                                         << "12a" << QList<int>{7, 3, 7, 5, 7, 3};
        QTest::newRow("empty value") << "CH_KEY"
                                     << "" << QList<int>{7, 3, 7, 5, 7, 3};
        QTest::newRow("quote in value") << "CH_KEY"
                                        << "7' or '1'='1" << QList<int>{7, 3, 7, 5, 7, 3};
        QTest::newRow("text key") << "CH_NAME"
                                  << "7" << QList<int>{7, 3, 7, 5, 7, 3};
        QTest::newRow("missing key") << "NO_FIELD"
                                     << "7" << QList<int>{7, 3, 7, 5, 7, 3};
        QTest::newRow("no such rows") << "CH_KEY"
                                      << "9" << QList<int>{7, 3, 7, 5, 7, 3};
    }

    void filteredDeleteNeedsDigitsAndAnIntegerKey()
    {
        QFETCH(QString, keyField);
        QFETCH(QString, value);
        QFETCH(QList<int>, left);
        FilteredDelete(t(), keyField, QStringLiteral("CH_PARENT"), value);
        // init left the table closed, so it must be closed again afterwards, also when the
        // deletion was refused.
        QVERIFY(!t().active());
        QCOMPARE(parents(), left);
    }

    void filteredDeleteLeavesAnOpenTableAsFound()
    {
        // The caller's own filter hides the parent-5 row. FilteredDelete has to put this filter
        // back after its work.
        t().setFilter(QStringLiteral("CH_PARENT<>'5'"));
        t().setFiltered(true);
        t().open();
        QVERIFY(t().locate(QStringLiteral("CH_KEY"), 6)); // a parent-3 row
        int deletes = 0;
        t().beforeDelete = [&](Table &) { ++deletes; };
        FilteredDelete(t(), QStringLiteral("CH_KEY"), QStringLiteral("CH_PARENT"),
                       QStringLiteral("7"));
        // The event fires once for each parent-7 row, those with keys 1, 3 and 5.
        QCOMPARE(deletes, 3);
        QVERIFY(t().active());
        QVERIFY(t().filtered());
        QCOMPARE(t().filter(), QStringLiteral("CH_PARENT<>'5'"));
        // The parents left are 3, 5 and 3, and the restored filter hides the 5. The current row,
        // key 6, wasn't deleted and is current again.
        QCOMPARE(t().recordCount(), 2);
        QCOMPARE(t().field(0).asInteger(), 6);
        // The current row itself deleted: the table stands wherever it is.
        FilteredDelete(t(), QStringLiteral("CH_KEY"), QStringLiteral("CH_PARENT"),
                       QStringLiteral("3"));
        // Under the filter nothing is left to see, yet the parent-5 row is still stored, as the
        // unfiltered reading shows.
        QVERIFY(t().isEmpty());
        QCOMPARE(parents(), QList<int>{5});
    }

    void filteredDeleteOnAFieldWithABlank()
    {
        // Code 30 belongs to the two rows of parent 3.
        FilteredDelete(t(), QStringLiteral("CH_KEY"), QStringLiteral("CH_CODE ID"),
                       QStringLiteral("30"));
        QCOMPARE(parents(), (QList<int>{7, 7, 5, 7}));
    }

    void filteredDeleteIsUndoneWhenAnEventRefuses()
    {
        int deletes = 0;
        t().beforeDelete = [&](Table &) {
            // The refusal comes at the third row, after two deletions have gone through. All six
            // rows must be back, so the deletions succeed or fail together.
            if (++deletes == 3)
                throw DbError(QStringLiteral("refused"));
        };
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 FilteredDelete(t(), QStringLiteral("CH_KEY"),
                                                QStringLiteral("CH_PARENT"), QStringLiteral("7")));
        QVERIFY(!t().active());
        QVERIFY(!t().filtered());
        QCOMPARE(parents(), (QList<int>{7, 3, 7, 5, 7, 3}));
    }

    void freezeAndThaw()
    {
        Bookmark b;
        // Freezing a closed table does nothing: no bookmark is taken and the controls stay
        // enabled.
        FreezeTable(t(), b);
        QVERIFY(!b.valid);
        QVERIFY(!t().controlsDisabled());
        t().open();
        t().setRecNo(4);
        FreezeTable(t(), b);
        QVERIFY(b.valid);
        QVERIFY(t().controlsDisabled());
        // The spy starts after the freeze, so the moves below are counted alone; while frozen they
        // must not announce a reset.
        QSignalSpy resets(&t(), &Table::dataReset);
        t().first();
        t().next();
        QCOMPARE(resets.count(), 0);
        // The moves left record 2 current. The bookmark brings back record 4, and thawing
        // announces at least one reset.
        GoFreeBook(t(), b);
        QVERIFY(!b.valid);
        QVERIFY(!t().controlsDisabled());
        QCOMPARE(t().recNo(), 4);
        QVERIFY(resets.count() >= 1);
    }

    void thawingAnEmptyFrozenTableEnablesItsControls()
    {
        t().open();
        t().emptyTable();
        Bookmark b;
        // An open but empty table has no row to mark, yet its controls are disabled. Thawing
        // therefore can't depend on a valid bookmark alone.
        FreezeTable(t(), b);
        QVERIFY(!b.valid);
        QVERIFY(t().controlsDisabled());
        GoFreeBook(t(), b);
        QVERIFY(!t().controlsDisabled());
    }

    void thawingAClosedTableWithABookmarkIsAnError()
    {
        DialogScript script;
        script.ok();
        t().open();
        Bookmark b;
        FreezeTable(t(), b);
        // The bookmark is still valid, but the table it belongs to is closed, so the thaw ends in
        // one error message.
        t().close();
        GoFreeBook(t(), b);
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Error in GoFreeBook,"));
    }
};

QTEST_MAIN(TestTableUtil)
#include "test_tableutil.moc"
