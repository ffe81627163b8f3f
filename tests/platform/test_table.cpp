/*
 * Checks the table class against a fresh SQLite file for every test: init() creates the file,
 * opens it and adds five known rows, and cleanup() drops the table before the session. Most
 * expected values follow from those rows, their keys and their order. The tests move a cursor over
 * a view made by filter and index, change rows through the edit, insert, post and cancel states,
 * and hook event handlers that may refuse or repeat work. Further Table objects on the same
 * session show what is shared through the database and what each object keeps to itself until it
 * refreshes.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

using namespace db;

namespace {

// A small table with a field of every type and a key spelt with a blank.
TableDef itemsDef()
{
    TableDef t;
    t.name = QStringLiteral("TItems");
    // The tests rely on these types and sizes: names are cut at 20 characters, ITEM_SMALL takes
    // 16-bit values, and the key is assigned by the database layer. The blank in "ITEM_CODE ID"
    // makes the filter, locate and index code cope with names that need quoting in SQL.
    t.fields = {
        autoIncField(QStringLiteral("ITEM_CODE ID")), integerField(QStringLiteral("ITEM_GROUP")),
        stringField(QStringLiteral("ITEM_NAME"), 20), floatField(QStringLiteral("ITEM_VALUE")),
        booleanField(QStringLiteral("ITEM_FLAG")),    dateField(QStringLiteral("ITEM_DATE")),
        memoField(QStringLiteral("ITEM_NOTE")),       smallIntField(QStringLiteral("ITEM_SMALL"))};
    t.indexes = {IndexDef{QStringLiteral("BY_GROUP"),
                          {QStringLiteral("ITEM_GROUP"), QStringLiteral("ITEM_NAME")},
                          false},
                 IndexDef{QStringLiteral("BY_NAME"), {QStringLiteral("ITEM_NAME")}, false}};
    return t;
}

// Walks the view in its current order and filter and leaves the table at its end, so a caller that
// needs a certain row has to position again.
QStringList names(Table &t)
{
    QStringList result;
    t.first();
    while (!t.eof()) {
        result << t.field(QStringLiteral("ITEM_NAME")).asString();
        t.next();
    }
    return result;
}

// Without a value ITEM_VALUE is stored as null, not as 0. The table has to be open, and after the
// post the new row is the current one if the filter admits it.
void addItem(Table &t, int group, const QString &name, const QVariant &value = QVariant())
{
    t.append();
    t.field(QStringLiteral("ITEM_GROUP")).setAsInteger(group);
    t.field(QStringLiteral("ITEM_NAME")).setAsString(name);
    t.field(QStringLiteral("ITEM_VALUE")).setValue(value);
    t.post();
}

} // namespace

class TestTable : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_items, so on destruction the table also goes first.
    std::shared_ptr<Session> m_session;
    std::unique_ptr<Table> m_items;

    // Valid only between init() and cleanup(), which create and drop the object.
    Table &items() { return *m_items; }

    // Five rows: groups 1 and 2, names out of order.
    void fill()
    {
        // The keys follow the order of adding: 1 delta, 2 bravo, 3 alpha, 4 echo, 5 charlie. Echo
        // has no value, for the tests of null. Changing the order or number of these calls changes
        // the expected results of most tests below.
        Table &t = items();
        addItem(t, 2, QStringLiteral("delta"), 4.0);
        addItem(t, 1, QStringLiteral("bravo"), 2.0);
        addItem(t, 1, QStringLiteral("alpha"), 1.0);
        addItem(t, 2, QStringLiteral("echo"));
        addItem(t, 1, QStringLiteral("charlie"), 3.0);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each of its data rows, so no row
    // sees the changes of another.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The directory lives as long as the test object, so the counter is static and each run
        // gets a file name not used before.
        static int n = 0;
        const QString file = m_dir.filePath(QStringLiteral("t%1.sqlite").arg(++n));
        Schema schema;
        schema.declare(itemsDef());
        createDatabase(file, schema);
        m_session = Session::open(file);
        m_items = std::make_unique<Table>(itemsDef());
        m_items->setSession(m_session);
        m_items->open();
        fill();
    }

    void cleanup()
    {
        // The table goes before the session it works on.
        m_items.reset();
        m_session.reset();
    }

    void keysAreAssignedAndNeverReused()
    {
        Table &t = items();
        QCOMPARE(t.recordCount(), 5);
        t.last();
        QCOMPARE(t.field(QStringLiteral("ITEM_CODE ID")).asInteger(), 5);
        QVERIFY(t.field(QStringLiteral("ITEM_CODE ID")).isReadOnly());
        // Deletes the row with the highest key, 5. A key taken as highest plus one would hand out
        // 5 again; the next row must get 6, and even after the table is emptied the count goes on
        // with 7.
        t.deleteRecord();
        addItem(t, 3, QStringLiteral("foxtrot"));
        QCOMPARE(t.field(QStringLiteral("ITEM_CODE ID")).asInteger(), 6);
        t.emptyTable();
        QCOMPARE(t.recordCount(), 0);
        addItem(t, 3, QStringLiteral("golf"));
        QCOMPARE(t.field(QStringLiteral("ITEM_CODE ID")).asInteger(), 7);
    }

    void filterSelectsRows_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Expected names stand in key order, since no index is set. A number may be given in
        // quotes or bare.
        QTest::newRow("quoted integer")
            << "ITEM_GROUP='1'" << QStringList{"bravo", "alpha", "charlie"};
        QTest::newRow("bare integer") << "ITEM_GROUP=2" << QStringList{"delta", "echo"};
        QTest::newRow("and in parentheses")
            << "(ITEM_GROUP='1') and (ITEM_NAME='alpha')" << QStringList{"alpha"};
        // Echo is in group 2 too, but its value is null, and a comparison with null selects
        // nothing.
        QTest::newRow("AND upper case")
            << "ITEM_GROUP='2' AND ITEM_VALUE>'3'" << QStringList{"delta"};
        // A name with a blank is understood without brackets as well, so the parser has to take
        // everything up to the operator as the name.
        QTest::newRow("blank in name") << "ITEM_CODE ID='3'" << QStringList{"alpha"};
        QTest::newRow("bracketed name") << "[ITEM_CODE ID]<='2'" << QStringList{"delta", "bravo"};
        // A comparison with an empty text asks for null: = '' finds only echo, and <> '' finds the
        // four rows that have a value.
        QTest::newRow("empty is null") << "ITEM_VALUE=''" << QStringList{"echo"};
        QTest::newRow("not empty")
            << "ITEM_VALUE<>''" << QStringList{"delta", "bravo", "alpha", "charlie"};
        // A doubled quote stands for one quote inside the value, so the whole rest is a single
        // name to look for, and no row has it. Were the text passed on as SQL, the condition would
        // hold for every row.
        QTest::newRow("quote inside value") << "ITEM_NAME='x'' OR ''1''=''1'" << QStringList{};
        QTest::newRow("empty filter")
            << "" << QStringList{"delta", "bravo", "alpha", "echo", "charlie"};
    }

    void filterSelectsRows()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        Table &t = items();
        t.setFilter(filter);
        t.setFiltered(true);
        QCOMPARE(names(t), expected);
        // Switching the filter off brings all rows back, while the filter text may stay set.
        t.setFiltered(false);
        QCOMPARE(t.recordCount(), 5);
    }

    void badFiltersAreRefused_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("unknown field") << "NO_SUCH='1'";
        // Everything here must be refused as a whole, not cut at the first part that makes sense,
        // and the text must never reach the database as a second statement.
        QTest::newRow("sql in the name") << "ITEM_GROUP=1;DROP TABLE TItems";
        QTest::newRow("not a number") << "ITEM_GROUP='12a'";
        QTest::newRow("unterminated") << "ITEM_NAME='abc";
        QTest::newRow("no operator") << "ITEM_GROUP";
        QTest::newRow("or is not part of the syntax") << "ITEM_GROUP='1' or 1=1";
    }

    void badFiltersAreRefused()
    {
        QFETCH(QString, filter);
        Table &t = items();
        // Setting the text is accepted even when it is wrong; it is switching the filter on that
        // checks it. After the refusal the table stays unfiltered with its five rows.
        t.setFilter(filter);
        QVERIFY_THROWS_EXCEPTION(DbError, t.setFiltered(true));
        QVERIFY(!t.filtered());
        QCOMPARE(t.recordCount(), 5);
        QVERIFY(m_session->tableExists(QStringLiteral("TItems")));
    }

    void recordFilterEventNarrowsTheView()
    {
        Table &t = items();
        // The handler runs on top of the filter text, and a row needs both: group 1 gives bravo
        // 2.0, alpha 1.0 and charlie 3.0, and alpha falls out.
        t.onFilterRecord = [](Table &tb) {
            return tb.field(QStringLiteral("ITEM_VALUE")).asFloat() >= 2.0;
        };
        t.setFilter(QStringLiteral("ITEM_GROUP='1'"));
        t.setFiltered(true);
        QCOMPARE(names(t), (QStringList{"bravo", "charlie"}));
        t.onFilterRecord = nullptr;
        // Taking the handler away does not rebuild the view by itself here; the refresh brings
        // alpha back.
        t.refresh();
        QCOMPARE(t.recordCount(), 3);
    }

    void orderChangeWhileWalkingKeepsTheCurrentRow()
    {
        Table &t = items();
        t.setIndexFieldNames(QStringLiteral("ITEM_NAME"));
        QCOMPARE(names(t), (QStringList{"alpha", "bravo", "charlie", "delta", "echo"}));
        t.first();
        t.next(); // bravo
        // BY_GROUP sorts by group and then by name: alpha, bravo, charlie, delta, echo. The change
        // must keep the row and not the start of the view, so the walk goes on from bravo to
        // charlie and delta.
        t.setIndexName(QStringLiteral("BY_GROUP"));
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("bravo"));
        t.next();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("charlie"));
        t.next();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("delta"));
        // An empty list of fields returns to key order, in which delta, key 1, is followed by
        // bravo, key 2.
        t.setIndexFieldNames(QString());
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("delta"));
        t.next();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("bravo"));
    }

    void textOrderIgnoresCase()
    {
        Table &t = items();
        // By plain character codes the capitals would come first, as Бета, Ясен, алфа, вода.
        // SQLite's built-in NOCASE folds only ASCII letters, so Cyrillic text needs an ordering of
        // its own.
        addItem(t, 3, QStringLiteral("Бета"));
        addItem(t, 3, QStringLiteral("алфа"));
        addItem(t, 3, QStringLiteral("Ясен"));
        addItem(t, 3, QStringLiteral("вода"));
        t.setFilter(QStringLiteral("ITEM_GROUP='3'"));
        t.setFiltered(true);
        t.setIndexFieldNames(QStringLiteral("ITEM_NAME"));
        QCOMPARE(names(t), (QStringList{"алфа", "Бета", "вода", "Ясен"}));
    }

    void eofAndBofFollowTheWalk()
    {
        Table &t = items();
        t.first();
        QVERIFY(t.bof());
        QVERIFY(!t.eof());
        t.last();
        // last() reports the end at once although it stands on a row. A step with next() onto the
        // last row does not, or the usual walk would leave that row out.
        QVERIFY(t.eof());
        t.prior();
        QVERIFY(!t.eof());
        t.setFilter(QStringLiteral("ITEM_GROUP='9'"));
        t.setFiltered(true);
        // An empty view is at its beginning and its end together, so a walk in either direction
        // stops at once. Its record number is 0 and its fields read as null.
        QVERIFY(t.eof());
        QVERIFY(t.bof());
        QVERIFY(t.isEmpty());
        QCOMPARE(t.recNo(), 0);
        QVERIFY(t.field(QStringLiteral("ITEM_NAME")).isNull());
    }

    void locateFindsInTheView_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("found");
        // The options column holds flag values as a plain int, and an empty found column means
        // that the search has to fail.
        QTest::newRow("code as integer") << "ITEM_CODE ID" << QVariantList{3} << 0 << "alpha";
        QTest::newRow("code as text")
            << "ITEM_CODE ID" << QVariantList{QStringLiteral("4")} << 0 << "echo";
        // Field names are split at the semicolon and paired with the values in order.
        QTest::newRow("two fields") << "ITEM_GROUP;ITEM_NAME"
                                    << QVariantList{1, QStringLiteral("charlie")} << 0 << "charlie";
        QTest::newRow("case insensitive") << "ITEM_NAME" << QVariantList{QStringLiteral("BRAVO")}
                                          << int(LocateOption::CaseInsensitive) << "bravo";
        QTest::newRow("partial") << "ITEM_NAME" << QVariantList{QStringLiteral("ch")}
                                 << int(LocateOption::PartialKey) << "charlie";
        // A null value finds the row whose field is null, unlike an SQL comparison with =.
        QTest::newRow("null value") << "ITEM_VALUE" << QVariantList{QVariant()} << 0 << "echo";
        QTest::newRow("not found") << "ITEM_CODE ID" << QVariantList{99} << 0 << "";
        QTest::newRow("case differs")
            << "ITEM_NAME" << QVariantList{QStringLiteral("BRAVO")} << 0 << "";
    }

    void locateFindsInTheView()
    {
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(QString, found);
        Table &t = items();
        // The search starts from the last row, so finding alpha or bravo shows that the whole view
        // is searched and not just the rows after the current one. A failed search must leave the
        // table on this row, charlie.
        t.last();
        const bool ok = t.locate(fields, values, LocateOptions(options));
        QCOMPARE(ok, !found.isEmpty());
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(),
                 found.isEmpty() ? QStringLiteral("charlie") : found);
    }

    void locateDoesNotFindRowsOutsideTheFilter()
    {
        Table &t = items();
        t.setFilter(QStringLiteral("ITEM_GROUP='2'"));
        t.setFiltered(true);
        // Key 3 is alpha in group 1, so it exists in the table but not in the view.
        QVERIFY(!t.locate(QStringLiteral("ITEM_CODE ID"), 3));
        QVERIFY(t.locate(QStringLiteral("ITEM_CODE ID"), 4));
        t.setIndexFieldNames(QStringLiteral("ITEM_NAME"));
        // findKey() takes its values for the fields of the current order, so ITEM_NAME has to be
        // set first. Of delta and echo, delta comes first, and record numbers count from 1.
        QVERIFY(t.findKey({QStringLiteral("delta")}));
        QCOMPARE(t.recNo(), 1);
    }

    void editPostAndCancel()
    {
        Table &t = items();
        QSignalSpy states(&t, &Table::stateChanged);
        QVERIFY(t.locate(QStringLiteral("ITEM_NAME"), QStringLiteral("alpha")));
        t.edit();
        QCOMPARE(t.state(), Table::State::Edit);
        t.field(QStringLiteral("ITEM_VALUE")).setAsFloat(10.5);
        // While the edit is open the field keeps both values: 10.5 as typed and 1.0 as last read.
        // cancel() goes back to the old one.
        QCOMPARE(t.field(QStringLiteral("ITEM_VALUE")).oldValue().toDouble(), 1.0);
        t.cancel();
        QCOMPARE(t.state(), Table::State::Browse);
        QCOMPARE(t.field(QStringLiteral("ITEM_VALUE")).asFloat(), 1.0);
        t.edit();
        t.field(QStringLiteral("ITEM_VALUE")).setAsFloat(10.5);
        t.post();
        // A second object reads through the session, so it sees the value only if the post has
        // really written it.
        Table other(itemsDef());
        other.setSession(m_session);
        other.open();
        QVERIFY(other.locate(QStringLiteral("ITEM_NAME"), QStringLiteral("alpha")));
        QCOMPARE(other.field(QStringLiteral("ITEM_VALUE")).asFloat(), 10.5);
        // Two edits, one cancel and one post change the state four times. More signals are
        // allowed, so the test does not fix their exact number.
        QVERIFY(states.count() >= 4);
    }

    void insertCancelKeepsThePosition()
    {
        Table &t = items();
        t.first();
        t.next();
        const QString was = t.field(QStringLiteral("ITEM_NAME")).asString();
        t.insert();
        QCOMPARE(t.state(), Table::State::Insert);
        // The key is null until the row is posted, so code that needs it must not read it during
        // the insert.
        QVERIFY(t.field(QStringLiteral("ITEM_CODE ID")).isNull());
        t.field(QStringLiteral("ITEM_NAME")).setAsString(QStringLiteral("zulu"));
        t.cancel();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), was);
        QCOMPARE(t.recordCount(), 5);
    }

    void writesOutsideEditAreRefused()
    {
        Table &t = items();
        t.first();
        QVERIFY_THROWS_EXCEPTION(
            DbError, t.field(QStringLiteral("ITEM_NAME")).setAsString(QStringLiteral("x")));
        t.edit();
        // The key stays read-only in the edit state too.
        QVERIFY_THROWS_EXCEPTION(DbError, t.field(QStringLiteral("ITEM_CODE ID")).setAsInteger(9));
        // 40000 is above 32767, the largest 16-bit value; it has to be refused and not wrapped
        // around.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 t.field(QStringLiteral("ITEM_SMALL")).setAsInteger(40000));
        QVERIFY_THROWS_EXCEPTION(
            DbError, t.field(QStringLiteral("ITEM_GROUP")).setValue(QStringLiteral("abc")));
        // An unknown name fails at the lookup itself, before anything is read or written.
        QVERIFY_THROWS_EXCEPTION(DbError, t.field(QStringLiteral("NO_FIELD")));
        t.cancel();
    }

    void editOnAnEmptyViewInserts()
    {
        Table &t = items();
        t.emptyTable();
        // There is no row to edit, so edit() begins an insert, and the post then adds the row.
        t.edit();
        QCOMPARE(t.state(), Table::State::Insert);
        t.field(QStringLiteral("ITEM_NAME")).setAsString(QStringLiteral("one"));
        t.post();
        QCOMPARE(t.recordCount(), 1);
    }

    void valuesAndNullsRoundTrip()
    {
        Table &t = items();
        t.append();
        t.field(QStringLiteral("ITEM_NAME"))
            .setAsString(QStringLiteral("a name longer than twenty"));
        t.field(QStringLiteral("ITEM_FLAG")).setAsBoolean(false);
        t.field(QStringLiteral("ITEM_DATE")).setAsDate(QDate(2004, 3, 5));
        t.field(QStringLiteral("ITEM_NOTE")).setAsString(QStringLiteral("123"));
        t.field(QStringLiteral("ITEM_SMALL")).setAsInteger(-2);
        t.field(QStringLiteral("ITEM_VALUE")).setAsFloat(0.0);
        t.post();
        // The refresh rereads the row, so the checks look at what was stored and not at the values
        // still held from the insert.
        t.refresh();
        // Text longer than the field is cut silently: the first 20 characters end with the "t" of
        // "twenty".
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(),
                 QStringLiteral("a name longer than t"));
        // False and 0.0 are values and must not turn into null. ITEM_GROUP was never set, so it is
        // null, though it still reads as 0; only isNull() tells the two apart.
        QVERIFY(!t.field(QStringLiteral("ITEM_FLAG")).isNull());
        QCOMPARE(t.field(QStringLiteral("ITEM_FLAG")).asBoolean(), false);
        QCOMPARE(t.field(QStringLiteral("ITEM_DATE")).asDate(), QDate(2004, 3, 5));
        // A memo that holds only digits has to come back as text, not as a number.
        QCOMPARE(t.field(QStringLiteral("ITEM_NOTE")).value().typeId(), int(QMetaType::QString));
        QCOMPARE(t.field(QStringLiteral("ITEM_SMALL")).asInteger(), -2);
        QVERIFY(!t.field(QStringLiteral("ITEM_VALUE")).isNull());
        QVERIFY(t.field(QStringLiteral("ITEM_GROUP")).isNull());
        QCOMPARE(t.field(QStringLiteral("ITEM_GROUP")).asInteger(), 0);
        t.edit();
        t.field(QStringLiteral("ITEM_VALUE")).clear();
        // A null text is stored as null, just as clear() does it.
        t.field(QStringLiteral("ITEM_NOTE")).setAsString(QString());
        t.post();
        QVERIFY(t.field(QStringLiteral("ITEM_VALUE")).isNull());
        QVERIFY(t.field(QStringLiteral("ITEM_NOTE")).isNull());
    }

    void refusedPostStaysInEdit()
    {
        Table &t = items();
        // A before-post handler refuses the post by throwing; Abort serves to stop without a
        // message, DbError carries one.
        t.beforePost = [](Table &tb) {
            if (tb.field(QStringLiteral("ITEM_NAME")).asString().isEmpty())
                throw Abort();
        };
        t.first();
        t.edit();
        t.field(QStringLiteral("ITEM_NAME")).clear();
        t.field(QStringLiteral("ITEM_VALUE")).setAsFloat(77);
        QVERIFY_THROWS_EXCEPTION(Abort, t.post());
        QCOMPARE(t.state(), Table::State::Edit);
        // The refused post must not lose what was typed: the value 77 and the emptied name both
        // stay for correction.
        QCOMPARE(t.field(QStringLiteral("ITEM_VALUE")).asFloat(), 77.0);
        // Moving posts first, so a refused post also keeps the row.
        QVERIFY_THROWS_EXCEPTION(Abort, t.next());
        QCOMPARE(t.state(), Table::State::Edit);
        t.field(QStringLiteral("ITEM_NAME")).setAsString(QStringLiteral("fixed"));
        t.post();
        QCOMPARE(t.state(), Table::State::Browse);
        t.beforePost = [](Table &) { throw DbError(QStringLiteral("Липсва име.")); };
        t.append();
        try {
            t.post();
            QFAIL("post was not refused");
        } catch (const DbError &e) {
            // The handler's message has to arrive unchanged.
            QCOMPARE(e.message(), QStringLiteral("Липсва име."));
        }
        // A refused post of a new row stays in the insert state, and cancel() then drops the row
        // without a trace in the table.
        QCOMPARE(t.state(), Table::State::Insert);
        t.cancel();
        QCOMPARE(t.recordCount(), 5);
    }

    // An after-post handler that renumbers every row through the same object
    // (each post running the handler again), as the catalogue's insert rule does.
    void reentrantAfterPost()
    {
        Table &t = items();
        int depth = 0;
        int maxDepth = 0;
        t.afterPost = [&](Table &tb) {
            ++depth;
            maxDepth = std::max(maxDepth, depth);
            // Only the outermost call renumbers. Each post in the loop calls the handler again
            // with depth 2, where this test stops it; without it the handler would call itself
            // without end.
            if (depth == 1) {
                const Bookmark b = tb.bookmark();
                // The walk goes by key, which the loop does not change, so no post can move a row
                // to another place and make the walk skip or repeat it.
                tb.setIndexFieldNames(QStringLiteral("ITEM_CODE ID"));
                int k = 0;
                tb.first();
                while (!tb.eof()) {
                    tb.edit();
                    tb.field(QStringLiteral("ITEM_SMALL")).setAsInteger(++k);
                    tb.post();
                    tb.next();
                }
                tb.setIndexFieldNames(QString());
                // The bookmark brings back the row just added. With key 6 it is the sixth and last
                // in the walk, so its number is 6.
                tb.gotoBookmark(b);
            }
            --depth;
        };
        addItem(t, 4, QStringLiteral("new"));
        QCOMPARE(maxDepth, 2);
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("new"));
        QCOMPARE(t.field(QStringLiteral("ITEM_SMALL")).asInteger(), 6);
        t.afterPost = nullptr;
        QList<int> numbers;
        for (t.first(); !t.eof(); t.next())
            numbers << t.field(QStringLiteral("ITEM_SMALL")).asInteger();
        QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5, 6}));
    }

    // A before-delete handler that deletes child rows through a second object
    // and the same object's view stays sound.
    void reentrantBeforeDeleteCascade()
    {
        Table &t = items();
        Table children(itemsDef());
        children.setSession(m_session);
        t.beforeDelete = [&](Table &tb) {
            const int group = tb.field(QStringLiteral("ITEM_GROUP")).asInteger();
            // Deleting delta, group 2, looks for group 12 with a null value. That takes child1 and
            // child2 and spares "kept", whose value is 1.0.
            children.setFilter(QStringLiteral("ITEM_GROUP='%1' and ITEM_VALUE=''").arg(group + 10));
            children.setFiltered(true);
            children.open();
            // Each delete moves to the next row of the view, so the loop needs no next() and ends
            // when the view is empty.
            while (!children.isEmpty())
                children.deleteRecord();
            children.close();
        };
        addItem(t, 12, QStringLiteral("child1"));
        addItem(t, 12, QStringLiteral("child2"));
        addItem(t, 12, QStringLiteral("kept"), 1.0);
        QVERIFY(t.locate(QStringLiteral("ITEM_NAME"), QStringLiteral("delta")));
        t.deleteRecord();
        // Bravo follows delta in key order and becomes current, although the handler has deleted
        // rows in between.
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("bravo"));
        // Rows deleted through the other object leave this view at its refresh.
        t.refresh();
        // Eight rows less delta and two children leave five.
        QCOMPARE(t.recordCount(), 5);
        QVERIFY(!t.locate(QStringLiteral("ITEM_NAME"), QStringLiteral("child1")));
        QVERIFY(t.locate(QStringLiteral("ITEM_NAME"), QStringLiteral("kept")));
        // A refused delete undoes what its handler did.
        t.beforeDelete = [&](Table &) {
            // The filter from the first handler is switched off before opening, so the first row
            // is bravo, a row that has nothing to do with the one being deleted.
            children.setFiltered(false);
            children.open();
            children.first();
            children.deleteRecord();
            children.close();
            throw Abort();
        };
        QVERIFY_THROWS_EXCEPTION(Abort, t.deleteRecord());
        QCOMPARE(t.recordCount(), 5);
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("kept"));
    }

    void deleteMovesToTheNextRow()
    {
        Table &t = items();
        t.first();
        t.next();
        t.deleteRecord();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("alpha"));
        t.last();
        // Charlie is the last row and has none after it, so the row before it, echo, becomes
        // current.
        t.deleteRecord();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("echo"));
        t.emptyTable();
        // With no row left a delete is an error, not a call without effect.
        QVERIFY_THROWS_EXCEPTION(DbError, t.deleteRecord());
    }

    void postedRowsTakeTheirPlaceInTheView()
    {
        Table &t = items();
        t.setFilter(QStringLiteral("ITEM_GROUP='1'"));
        t.setFiltered(true);
        t.setIndexFieldNames(QStringLiteral("ITEM_NAME"));
        addItem(t, 1, QStringLiteral("able"));
        // In name order "able" goes before alpha, so the new row is found at once as number 1,
        // without a refresh.
        QCOMPARE(t.recNo(), 1);
        QCOMPARE(t.recordCount(), 4);
        // The row is written to the table, but group 2 does not pass the filter, so the view keeps
        // its four rows.
        addItem(t, 2, QStringLiteral("elsewhere"));
        QCOMPARE(t.recordCount(), 4);
        // An edited row that leaves the filter leaves the view; the row after
        // it becomes current.
        QVERIFY(t.locate(QStringLiteral("ITEM_NAME"), QStringLiteral("alpha")));
        t.edit();
        t.field(QStringLiteral("ITEM_GROUP")).setAsInteger(2);
        t.post();
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("bravo"));
    }

    void objectsOnOneTableSeeEachOtherAfterRefresh()
    {
        Table &a = items();
        Table b(itemsDef());
        b.setSession(m_session);
        b.open();
        QCOMPARE(b.recordCount(), 5);
        addItem(a, 5, QStringLiteral("new"));
        // Each object keeps its own list of rows; b learns of the sixth only at its refresh.
        QCOMPARE(b.recordCount(), 5);
        b.refresh();
        QCOMPARE(b.recordCount(), 6);
        // A row deleted through the other object drops out when this one reads it.
        b.last();
        a.last();
        a.deleteRecord();
        // b still shows the values that it has already read. edit() is where it notices that the
        // row is gone, and it must refuse, so that no change is made to a row that no longer
        // exists.
        QCOMPARE(b.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("new"));
        QVERIFY_THROWS_EXCEPTION(DbError, b.edit());
        b.refresh();
        QCOMPARE(b.recordCount(), 5);
        b.last();
        QCOMPARE(b.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("charlie"));
    }

    void bookmarks()
    {
        Table &t = items();
        t.first();
        t.next();
        const Bookmark b = t.bookmark();
        QVERIFY(b.valid);
        t.last();
        t.gotoBookmark(b);
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("bravo"));
        t.setFilter(QStringLiteral("ITEM_GROUP='2'"));
        t.setFiltered(true);
        // Bravo is in group 1 and outside the view, so the bookmark is not valid for now. It works
        // again once the filter is off, because it marks the row and not a position.
        QVERIFY(!t.bookmarkValid(b));
        QVERIFY_THROWS_EXCEPTION(DbError, t.gotoBookmark(b));
        t.setFiltered(false);
        t.gotoBookmark(b);
        t.deleteRecord();
        QVERIFY(!t.bookmarkValid(b));
        t.emptyTable();
        QVERIFY(!t.bookmark().valid);
    }

    void calculatedFieldsFollowTheRow()
    {
        TableDef def = itemsDef();
        // The calculated field is not in the file, and the open must not take it for a missing
        // one.
        def.fields << calcField(QStringLiteral("ITEM_CalcTWICE"), FieldType::Float);
        Table t(def);
        t.setSession(m_session);
        int calls = 0;
        t.onCalcFields = [&](Table &tb) {
            ++calls;
            // For a null value the handler sets nothing, so the field has to start out null for
            // every row; otherwise echo would show the result of a row calculated before it.
            if (!tb.field(QStringLiteral("ITEM_VALUE")).isNull())
                tb.field(QStringLiteral("ITEM_CalcTWICE"))
                    .setAsFloat(2 * tb.field(QStringLiteral("ITEM_VALUE")).asFloat());
            // During the calculation only calculated fields may be written, even though the row is
            // not in the edit state.
            QVERIFY_THROWS_EXCEPTION(
                DbError, tb.field(QStringLiteral("ITEM_NAME")).setAsString(QStringLiteral("x")));
        };
        t.setIndexFieldNames(QStringLiteral("ITEM_NAME"));
        t.open();
        QCOMPARE(t.field(QStringLiteral("ITEM_CalcTWICE")).asFloat(), 2.0);
        t.last();
        QVERIFY(t.field(QStringLiteral("ITEM_CalcTWICE")).isNull());
        const int twice = t.field(QStringLiteral("ITEM_CalcTWICE")).index();
        // Row 2, counted from 0 in name order, is charlie with 3.0. The calculation for it must
        // not move the current row, which stays on echo.
        QCOMPARE(t.valueAt(2, twice).toDouble(), 6.0);
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("echo"));
        t.edit();
        t.field(QStringLiteral("ITEM_VALUE")).setAsFloat(21);
        // The field follows the value as soon as it is typed, before the post.
        QCOMPARE(t.field(QStringLiteral("ITEM_CalcTWICE")).asFloat(), 42.0);
        t.post();
        QCOMPARE(t.field(QStringLiteral("ITEM_CalcTWICE")).asFloat(), 42.0);
        QVERIFY(calls > 0);
    }

    void disabledControlsGetOneResetAtTheEnd()
    {
        Table &t = items();
        QSignalSpy resets(&t, &Table::dataReset);
        QSignalSpy moves(&t, &Table::currentChanged);
        t.disableControls();
        // The calls are counted: two of them need two calls of enableControls(), and the first of
        // those changes nothing for the listeners.
        t.disableControls();
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            t.field(QStringLiteral("ITEM_SMALL")).setAsInteger(1);
            t.post();
        }
        t.enableControls();
        QVERIFY(t.controlsDisabled());
        QCOMPARE(resets.count(), 0);
        t.enableControls();
        QVERIFY(!t.controlsDisabled());
        // The whole walk with its five posts comes out as one reset and no separate moves.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(moves.count(), 0);
        // The walk ended on the last row, so this is a real move, and signals are sent again.
        t.first();
        QCOMPARE(moves.count(), 1);
    }

    void eventsComeInOrder()
    {
        Table &t = items();
        QStringList seen;
        auto log = [&](const char *name) {
            // Only the pointer to the name is kept, which is enough because string literals live
            // as long as the program. The list is taken by reference and has to outlive the
            // handlers' use.
            return [&seen, name](Table &) { seen << QString::fromLatin1(name); };
        };
        t.beforeInsert = log("beforeInsert");
        t.onNewRecord = [&](Table &tb) {
            seen << QStringLiteral("onNewRecord");
            tb.field(QStringLiteral("ITEM_GROUP")).setAsInteger(9); // defaults may be set here
        };
        t.afterInsert = log("afterInsert");
        t.beforeEdit = log("beforeEdit");
        t.afterEdit = log("afterEdit");
        t.beforePost = log("beforePost");
        t.afterPost = log("afterPost");
        t.beforeCancel = log("beforeCancel");
        t.afterCancel = log("afterCancel");
        t.beforeDelete = log("beforeDelete");
        t.afterDelete = log("afterDelete");
        // Moves to the first row before the scroll handlers are set, so this step is not in the
        // list.
        t.first();
        t.beforeScroll = log("beforeScroll");
        t.afterScroll = log("afterScroll");
        t.append();
        // A default set in onNewRecord can be read right after append().
        QCOMPARE(t.field(QStringLiteral("ITEM_GROUP")).asInteger(), 9);
        t.post();
        t.edit();
        t.cancel();
        t.edit();
        t.deleteRecord(); // an edit is dropped, not posted
        t.insert();
        t.deleteRecord(); // a delete while inserting cancels the insert
        // In order: append, post, edit with cancel, edit with delete, insert with delete.
        // Inserting, deleting and cancelling an insert change the current row and so bring scroll
        // events; posting and cancelling an edit do not. In each pair beforeScroll comes ahead of
        // the move and afterScroll last.
        QCOMPARE(seen, (QStringList{"beforeInsert", "beforeScroll", "onNewRecord",  "afterInsert",
                                    "afterScroll",  "beforePost",   "afterPost",    "beforeEdit",
                                    "afterEdit",    "beforeCancel", "afterCancel",  "beforeEdit",
                                    "afterEdit",    "beforeDelete", "beforeScroll", "afterDelete",
                                    "afterScroll",  "beforeInsert", "beforeScroll", "onNewRecord",
                                    "afterInsert",  "afterScroll",  "beforeCancel", "beforeScroll",
                                    "afterCancel",  "afterScroll"}));
        QCOMPARE(t.recordCount(), 5);
    }

    void scrollEventsFire()
    {
        Table &t = items();
        QStringList seen;
        t.beforeScroll = [&](Table &tb) {
            seen << "before:" + tb.field(QStringLiteral("ITEM_NAME")).asString();
        };
        t.afterScroll = [&](Table &tb) {
            seen << "after:" + tb.field(QStringLiteral("ITEM_NAME")).asString();
        };
        t.first();
        t.next();
        // Only the last two entries are compared, since first() may add its own. The handler
        // before the move still reads the old row, the one after it the new.
        QCOMPARE(seen.mid(seen.size() - 2), (QStringList{"before:delta", "after:bravo"}));
    }

    // Reading the view while a row is being edited (a grid asks for the row
    // count) keeps the edited values, also after a rollback elsewhere.
    void viewReadsKeepTheEditedRow()
    {
        Table &t = items();
        Table other(itemsDef());
        other.setSession(m_session);
        other.open();
        t.first();
        t.edit();
        t.field(QStringLiteral("ITEM_NAME")).setAsString(QStringLiteral("typed"));
        {
            // The transaction ends without a commit, so the row added through the other object is
            // rolled back while this table is still editing.
            Transaction tr(m_session);
            addItem(other, 5, QStringLiteral("undone"));
        }
        QCOMPARE(t.recordCount(), 5);
        QCOMPARE(t.currentIndex(), 0);
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("typed"));
        // The edit has to be still open after all this, and its post has to reach the file.
        t.post();
        t.refresh();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("typed"));
    }

    void transactionIsAllOrNothing()
    {
        Table &t = items();
        {
            Transaction tr(m_session);
            addItem(t, 7, QStringLiteral("kept1"));
            addItem(t, 7, QStringLiteral("kept2"));
            tr.commit();
        }
        {
            Transaction tr(m_session);
            addItem(t, 8, QStringLiteral("lost1"));
            {
                Transaction inner(m_session);
                addItem(t, 8, QStringLiteral("lost2"));
                // An inner commit is not final: the outer transaction ends without one, and both
                // rows are lost, so the count goes from 9 back to 7.
                inner.commit();
            }
            QCOMPARE(t.recordCount(), 9);
            // no commit: rolled back
        }
        // The view follows the rollback without an explicit refresh.
        QCOMPARE(t.recordCount(), 7);
        t.last();
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).asString(), QStringLiteral("kept2"));
        {
            Transaction tr(m_session);
            addItem(t, 8, QStringLiteral("outer"));
            {
                Transaction inner(m_session);
                addItem(t, 8, QStringLiteral("inner"));
            }
            // The other way round, the inner transaction is rolled back alone and the outer one
            // still commits, so just "outer" remains.
            tr.commit();
        }
        t.setFilter(QStringLiteral("ITEM_GROUP='8'"));
        t.setFiltered(true);
        QCOMPARE(names(t), QStringList{"outer"});
    }

    void tablesWithoutDeclaredFieldsTakeThePhysicalOnes()
    {
        Table t;
        t.setSession(m_session);
        t.setTableName(QStringLiteral("titems.DB"));
        t.open();
        // The fields come from the file with their declared nature: the name keeps its size of 20
        // and the key is still an AutoInc field, not a plain integer.
        QCOMPARE(t.fieldCount(), 8);
        QCOMPARE(t.field(1).fieldName(), QStringLiteral("ITEM_GROUP"));
        QCOMPARE(t.field(QStringLiteral("ITEM_NAME")).size(), 20);
        QCOMPARE(t.field(0).dataType(), FieldType::AutoInc);
        QCOMPARE(t.recordCount(), 5);
    }

    void layoutIsCheckedOnOpen_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("opens");
        QTest::newRow("same") << "ITEM_NAME" << int(FieldType::String) << 20 << true;
        QTest::newRow("other size") << "ITEM_NAME" << int(FieldType::String) << 30 << false;
        QTest::newRow("other type") << "ITEM_VALUE" << int(FieldType::Integer) << 0 << false;
        QTest::newRow("short for integer")
            << "ITEM_GROUP" << int(FieldType::SmallInt) << 0 << false;
        QTest::newRow("missing field") << "ITEM_OTHER" << int(FieldType::Integer) << 0 << false;
        // An assigned key may be declared as a plain integer, but a plain integer column may not
        // be declared as an assigned key. Sizes and the other types have to agree exactly.
        QTest::newRow("autoinc as integer")
            << "ITEM_CODE ID" << int(FieldType::Integer) << 0 << true;
        QTest::newRow("integer as autoinc")
            << "ITEM_GROUP" << int(FieldType::AutoInc) << 0 << false;
    }

    void layoutIsCheckedOnOpen()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(bool, opens);
        TableDef def = itemsDef();
        bool replaced = false;
        for (FieldDef &f : def.fields) {
            if (f.name == field) {
                f.type = FieldType(type);
                f.size = size;
                replaced = true;
            }
        }
        // A name not found in the definition is added to it, which gives a field that the file
        // does not have.
        if (!replaced) {
            FieldDef f;
            f.name = field;
            f.type = FieldType(type);
            def.fields << f;
        }
        Table t(def);
        t.setSession(m_session);
        if (opens) {
            t.open();
            QVERIFY(t.active());
        } else {
            try {
                t.open();
                QFAIL("the open did not fail");
            } catch (const DbError &e) {
                // The message has to name the field at fault, and a failed open has to leave the
                // table closed.
                QVERIFY2(e.message().contains(field), qPrintable(e.message()));
            }
            QVERIFY(!t.active());
        }
    }

    void missingTableFailsTheOpen()
    {
        Table t;
        t.setSession(m_session);
        t.setTableName(QStringLiteral("DAnimals.DB"));
        QVERIFY(!t.exists());
        QVERIFY_THROWS_EXCEPTION(DbError, t.open());
        QVERIFY(!t.active());
    }

    void alterTableAddsAField()
    {
        Query q(m_session);
        q.setSql(QStringLiteral("ALTER TABLE TItems ADD OK_ORDER INTEGER"));
        q.execSql();
        Table t;
        t.setSession(m_session);
        t.setTableName(QStringLiteral("TItems"));
        t.open();
        QVERIFY(t.findField(QStringLiteral("OK_ORDER")));
        // The declared object still opens: extra physical fields are allowed.
        items().close();
        items().open();
        for (const QString &bad :
             {QStringLiteral("DROP TABLE TItems"),
              QStringLiteral("ALTER TABLE TItems ADD X INTEGER; DROP TABLE TItems"),
              QStringLiteral("ALTER TABLE Nothing ADD X INTEGER"),
              QStringLiteral("ALTER TABLE TItems ADD X WEIRD")}) {
            // Refused are a statement of another kind, a second statement after a good one, an
            // unknown table and an unknown type.
            q.setSql(bad);
            QVERIFY_THROWS_EXCEPTION(DbError, q.execSql());
        }
        QVERIFY(m_session->tableExists(QStringLiteral("TItems")));
    }

    void valueAtReadsRowsWithoutMoving()
    {
        Table &t = items();
        t.first();
        const int name = t.field(QStringLiteral("ITEM_NAME")).index();
        // Rows count from 0 here, so 3 is echo, the fourth in key order.
        QCOMPARE(t.valueAt(3, name).toString(), QStringLiteral("echo"));
        QCOMPARE(t.currentIndex(), 0);
        t.insert();
        QCOMPARE(t.currentIndex(), 0);
        // The row being inserted takes index 0, the place of the current row, and pushes delta to
        // 1. Code that reads by index has to allow for this shift until the post or cancel.
        QCOMPARE(t.valueAt(1, name).toString(), QStringLiteral("delta"));
        t.cancel();
    }

    void displayFormats_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("price") << "#.00" << 12.5 << "12.50";
        // "#" shows a digit only if there is one, so 0.5 has no leading zero, while "0" always
        // shows a digit.
        QTest::newRow("below one") << "#.00" << 0.5 << ".50";
        QTest::newRow("rounded") << "#.00" << 2.345 << "2.35";
        // The second decimal is optional and is left out, and the sign stays in front.
        QTest::newRow("negative") << "0.0#" << -1.5 << "-1.5";
        QTest::newRow("whole") << "0" << 7.6 << "8";
    }

    void displayFormats()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatFloat(pattern, value), text);
    }
};

QTEST_MAIN(TestTable)
#include "test_table.moc"
