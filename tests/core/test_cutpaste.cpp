// Moving rows of an ordered table by cut and paste: the single-row and the
// group moves, the moves that change nothing, gaps in the numbering, a filter,
// the end of the move when the renumbering fails, and the grid adapter.

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "core/CutPasteUtility.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/TableDataLink.h"

namespace {

const QString Order = QStringLiteral("ROW_ORDER");
const QString Key = QStringLiteral("ROW_CODE");

// Rows named A, B, C ... with codes 1, 2, 3 ... and the given orders.
struct OrderedTable {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    db::TableDef def;
    std::unique_ptr<db::Table> table;

    explicit OrderedTable(const QList<int> &orders, const QList<int> &groups = {})
    {
        session = db::Session::create(dir.filePath(QStringLiteral("deved.sqlite")));
        def.name = QStringLiteral("TOrdered");
        def.fields = {db::integerField(Key), db::integerField(Order),
                      db::stringField(QStringLiteral("ROW_NAME"), 10),
                      db::integerField(QStringLiteral("ROW_GROUP"))};
        def.primaryKey = Key;
        session->createTable(def);
        table = std::make_unique<db::Table>(def);
        table->setSession(session);
        table->setIndexFieldNames(Order);
        table->open();
        for (int i = 0; i < orders.size(); ++i) {
            table->append();
            table->field(Key).setAsInteger(i + 1);
            table->field(Order).setAsInteger(orders[i]);
            table->field(QStringLiteral("ROW_NAME")).setAsString(QString(QChar('A' + i)));
            table->field(QStringLiteral("ROW_GROUP")).setAsInteger(groups.value(i, 1));
            table->post();
        }
        table->first();
    }

    // The names in the table's order, read through a new object.
    QString names()
    {
        db::Table t(def);
        t.setSession(session);
        t.setIndexFieldNames(Order);
        t.open();
        QString s;
        for (t.first(); !t.eof(); t.next())
            s += t.field(QStringLiteral("ROW_NAME")).asString();
        return s;
    }
    QList<int> orders()
    {
        db::Table t(def);
        t.setSession(session);
        t.setIndexFieldNames(Order);
        t.open();
        QList<int> o;
        for (t.first(); !t.eof(); t.next())
            o << t.field(Order).asInteger();
        return o;
    }
    void goToOrder(int order) { QVERIFY(table->locate(Order, order)); }
    int currentKey() { return table->field(Key).asInteger(); }
};

} // namespace

class TestCutPaste : public QObject {
    Q_OBJECT
private slots:
    void singleMove_data();
    void singleMove();
    void groupMove_data();
    void groupMove();
    void refusals();
    void lockAndUnlock();
    void filteredView();
    void failureEndsMove();
    void gridAdapter();
    void navigatorKeepsItsOwnButtons();
};

void TestCutPaste::singleMove_data()
{
    QTest::addColumn<QList<int>>("orders");
    QTest::addColumn<int>("cutOrder");
    QTest::addColumn<int>("targetOrder");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QList<int>>("after");

    const QList<int> five{1, 2, 3, 4, 5};
    QTest::newRow("last up onto second") << five << 5 << 2 << "AEBCD" << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("second down onto last")
        << five << 2 << 5 << "ACDBE" << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("onto the row right after") << five << 2 << 3 << "ABCDE" << five;
    QTest::newRow("first onto last") << five << 1 << 5 << "BCDAE" << five;
    QTest::newRow("last onto first") << five << 5 << 1 << "EABCD" << five;
    // Gaps left by deleted rows: the moved row still lands right in front of
    // the target and the other rows keep their relative order.
    QTest::newRow("gap moving up")
        << QList<int>{1, 2, 5, 7} << 5 << 2 << "ACBD" << QList<int>{1, 2, 3, 7};
    QTest::newRow("gap moving down")
        << QList<int>{1, 2, 5, 7} << 2 << 7 << "ACBD" << QList<int>{1, 4, 6, 7};
}

void TestCutPaste::singleMove()
{
    QFETCH(QList<int>, orders);
    QFETCH(int, cutOrder);
    QFETCH(int, targetOrder);
    OrderedTable t(orders);
    CutPasteGrid grid;
    grid.table = t.table.get();
    int cutKey = -1;
    t.goToOrder(cutOrder);
    const int cut = t.currentKey();
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    QCOMPARE(cutKey, cut);
    t.goToOrder(targetOrder);
    PasteCutRows(grid, Order, Key, {}, nullptr, cutKey);
    QCOMPARE(cutKey, -1);
    QTEST(t.names(), "names");
    QTEST(t.orders(), "after");
    QCOMPARE(t.currentKey(), cut);
}

void TestCutPaste::groupMove_data()
{
    QTest::addColumn<QStringList>("group");
    QTest::addColumn<int>("targetOrder");
    QTest::addColumn<QString>("names");

    // The group lands in its list's order, not in the table's.
    QTest::newRow("4 before 1, onto 3") << QStringList{"4", "1"} << 3 << "BDACEF";
    QTest::newRow("2 and 5, onto 4") << QStringList{"2", "5"} << 4 << "ACBEDF";
    QTest::newRow("onto the first row") << QStringList{"3", "6"} << 1 << "CFABDE";
    QTest::newRow("a vanished entry is skipped") << QStringList{"99", "2"} << 5 << "ACDBEF";
}

void TestCutPaste::groupMove()
{
    QFETCH(QStringList, group);
    QFETCH(int, targetOrder);
    OrderedTable t({1, 2, 3, 4, 5, 6});
    CutPasteGrid grid;
    grid.table = t.table.get();
    int cutKey = -1;
    QStringList list = group;
    t.goToOrder(targetOrder);
    const int current = t.currentKey();
    PasteCutRows(grid, Order, Key, {}, &list, cutKey);
    QTEST(t.names(), "names");
    QCOMPARE(t.orders(), (QList<int>{1, 2, 3, 4, 5, 6}));
    QVERIFY(list.isEmpty());
    QCOMPARE(t.currentKey(), current);
}

void TestCutPaste::refusals()
{
    int ends = 0;
    auto onEnd = [&ends] { ++ends; };
    {
        // A single row offers no move.
        OrderedTable t({1});
        CutPasteGrid grid;
        grid.table = t.table.get();
        int cutKey = -1;
        QVERIFY(!StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
        QCOMPARE(cutKey, -1);
    }
    OrderedTable t({1, 2, 3});
    CutPasteGrid grid;
    grid.table = t.table.get();
    int cutKey = -1;
    // Another order, or a row being edited, starts nothing.
    t.table->setIndexFieldNames(Key);
    QVERIFY(!StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    t.table->setIndexFieldNames(Order);
    t.table->edit();
    QVERIFY(!StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    t.table->cancel();
    // Pasting with nothing cut does nothing and runs no end step.
    PasteCutRows(grid, Order, Key, onEnd, nullptr, cutKey);
    QCOMPARE(ends, 0);
    // A second cut while one is pending is refused.
    t.goToOrder(1);
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    t.goToOrder(2);
    QVERIFY(!StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    QCOMPARE(cutKey, 1);
    // Pasting on the cut row itself ends the move without change.
    t.goToOrder(1);
    PasteCutRows(grid, Order, Key, onEnd, nullptr, cutKey);
    QCOMPARE(cutKey, -1);
    QCOMPARE(ends, 1);
    QCOMPARE(t.names(), QStringLiteral("ABC"));
    // Once the table is ordered otherwise the paste ends without change.
    t.goToOrder(3);
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    t.table->setIndexFieldNames(Key);
    t.table->first();
    PasteCutRows(grid, Order, Key, onEnd, nullptr, cutKey);
    QCOMPARE(cutKey, -1);
    QCOMPARE(t.names(), QStringLiteral("ABC"));
    t.table->setIndexFieldNames(Order);
    // A cut row that vanished ends the move without change.
    t.goToOrder(3);
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    {
        db::Table other(t.def);
        other.setSession(t.session);
        other.open();
        QVERIFY(other.locate(Key, 3));
        other.deleteRecord();
    }
    t.table->refresh();
    t.goToOrder(1);
    PasteCutRows(grid, Order, Key, onEnd, nullptr, cutKey);
    QCOMPARE(cutKey, -1);
    QCOMPARE(t.names(), QStringLiteral("AB"));
    // Cancel clears the move; the free term of a formula has the code 0 and
    // is cancelled like any other row.
    cutKey = 0;
    CancelCutRows(grid, cutKey, nullptr, onEnd);
    QCOMPARE(cutKey, -1);
    QCOMPARE(ends, 4);
    CancelCutRows(grid, cutKey, nullptr, onEnd);
    QCOMPARE(ends, 4);
}

void TestCutPaste::lockAndUnlock()
{
    OrderedTable t({1, 2, 3});
    QStringList calls;
    CutPasteGrid grid;
    grid.table = t.table.get();
    grid.setReadOnly = [&calls](bool on) { calls << (on ? "ro" : "rw"); };
    grid.setMoveNavigator = [&calls](bool m) { calls << (m ? "nav4" : "nav9"); };
    int cutKey = -1;
    QVERIFY(StartCutRows(
        grid, Order, Key, [&calls] { calls << "lock"; }, nullptr, cutKey));
    QCOMPARE(calls, (QStringList{"lock", "nav4", "ro"}));
    calls.clear();
    t.goToOrder(3);
    PasteCutRows(
        grid, Order, Key, [&calls] { calls << "unlock"; }, nullptr, cutKey);
    QCOMPARE(calls, (QStringList{"nav9", "rw", "unlock"}));
    QCOMPARE(t.names(), QStringLiteral("BAC"));
}

void TestCutPaste::filteredView()
{
    // Group 1 holds A, C, E; group 2 B, D. Only the filtered rows are renumbered.
    OrderedTable t({1, 1, 2, 2, 3}, {1, 2, 1, 2, 1});
    t.table->setFilter(QStringLiteral("ROW_GROUP='1'"));
    t.table->setFiltered(true);
    t.table->first();
    CutPasteGrid grid;
    grid.table = t.table.get();
    int cutKey = -1;
    t.goToOrder(3);
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    t.goToOrder(1);
    PasteCutRows(grid, Order, Key, {}, nullptr, cutKey);
    QString view;
    for (t.table->first(); !t.table->eof(); t.table->next())
        view += t.table->field(QStringLiteral("ROW_NAME")).asString();
    QCOMPARE(view, QStringLiteral("EAC"));
    QCOMPARE(t.session->tableExists(QStringLiteral("TOrdered")), true);
    db::Table all(t.def);
    all.setSession(t.session);
    all.open();
    QVERIFY(all.locate(Key, 2));
    QCOMPARE(all.field(Order).asInteger(), 1); // B untouched
    QVERIFY(all.locate(Key, 4));
    QCOMPARE(all.field(Order).asInteger(), 2); // D untouched
}

void TestCutPaste::failureEndsMove()
{
    // A renumbering that fails half-way ends the move, leaves every order as
    // it was and passes the error on.
    OrderedTable t({1, 2, 3, 4, 5});
    t.session->execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE OF ROW_ORDER ON TOrdered WHEN NEW.ROW_CODE = 3 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    CutPasteGrid grid;
    grid.table = t.table.get();
    int cutKey = -1;
    int ends = 0;
    t.goToOrder(5);
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    t.goToOrder(1);
    QVERIFY_THROWS_EXCEPTION(db::DbError,
                             PasteCutRows(
                                 grid, Order, Key, [&ends] { ++ends; }, nullptr, cutKey));
    QCOMPARE(cutKey, -1);
    QCOMPARE(ends, 1);
    QCOMPARE(t.orders(), (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(t.names(), QStringLiteral("ABCDE"));
}

void TestCutPaste::gridAdapter()
{
    OrderedTable t({1, 2, 3, 4});
    TableDataLink link(t.table.get());
    DBGrid view;
    view.setDataLink(&link);
    view.setColumns({DBGridColumn{QStringLiteral("ROW_NAME")}});
    DBNavigator nav;
    nav.setDataLink(&link);
    QWidget markPanel;
    markPanel.show();
    CutPasteGrid grid = GridCutPaste(t.table.get(), &view, &nav, &markPanel);

    // Marking a group: the grid in multi-select, rows B and D selected.
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::MultiSelection);
    view.clearSelection();
    view.selectRow(3);
    view.selectRow(1);
    QStringList group;
    int cutKey = -1;
    QVERIFY(StartCutRows(grid, Order, Key, {}, &group, cutKey));
    QCOMPARE(group, (QStringList{"2", "4"}));
    QCOMPARE(cutKey, -1);
    QVERIFY(markPanel.isHidden());
    QVERIFY(view.isReadOnly());
    QCOMPARE(view.selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!nav.isButtonVisible(DBNavigator::Edit));
    QVERIFY(nav.isButtonVisible(DBNavigator::Last));
    t.goToOrder(1);
    PasteCutRows(grid, Order, Key, {}, &group, cutKey);
    QCOMPARE(t.names(), QStringLiteral("BDAC"));
    QVERIFY(!view.isReadOnly());
    QVERIFY(nav.isButtonVisible(DBNavigator::Edit));
    QVERIFY(!nav.isButtonVisible(DBNavigator::Refresh));
}

// A navigator that offers no insert or delete does not gain them when a move
// ends, by a paste or by a cancel; the moves' buttons stay as they were.
void TestCutPaste::navigatorKeepsItsOwnButtons()
{
    OrderedTable t({1, 2, 3, 4});
    TableDataLink link(t.table.get());
    DBGrid view;
    view.setDataLink(&link);
    view.setColumns({DBGridColumn{QStringLiteral("ROW_NAME")}});
    DBNavigator nav;
    nav.setDataLink(&link);
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Refresh})
        nav.setButtonVisible(b, false);
    auto shown = [&nav] {
        QList<int> out;
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            if (nav.isButtonVisible(DBNavigator::Button(b)))
                out << b;
        return out;
    };
    const QList<int> own = shown();
    CutPasteGrid grid = GridCutPaste(t.table.get(), &view, &nav);
    int cutKey = -1;
    t.goToOrder(2);
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    QVERIFY(!nav.isButtonVisible(DBNavigator::Edit));
    t.goToOrder(4);
    PasteCutRows(grid, Order, Key, {}, nullptr, cutKey);
    QCOMPARE(t.names(), QStringLiteral("ACBD"));
    QCOMPARE(shown(), own);
    t.goToOrder(1);
    QVERIFY(StartCutRows(grid, Order, Key, {}, nullptr, cutKey));
    CancelCutRows(grid, cutKey, nullptr, {});
    QCOMPARE(cutKey, -1);
    QCOMPARE(shown(), own);
}

QTEST_MAIN(TestCutPaste)
#include "test_cutpaste.moc"
