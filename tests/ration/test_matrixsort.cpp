// Finding, sorting and printing the ration matrix: the insertion sorts with
// their reversal of equal keys, the four groups of the ratio sort, the
// refusal in the dry-matter view, the wrapping find and the printed table.

#include <QTest>

#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixRules.h"
#include "ration/RationMatrixSort.h"

namespace {

// One row per entry: name and the texts of the columns A and B.
struct RowSpec {
    QString name;
    // An empty text takes the place of a zero in the sorts: the ratio test puts the pair "9" and
    // "" in the same group as "5" and "0".
    QString a;
    QString b;
};

// Puts codes 10 and 11 into columns 1 and 2, then gives the rows the codes 101, 102 and so on in
// the order of the list. Row and column 0 belong to the titles, so the texts start at index 1.
void fill(RationMatrix &m, const QList<RowSpec> &rows)
{
    for (qint32 code : {10, 11}) {
        auto c = std::make_unique<TNaDiPrec>();
        c->Prec = 2;
        c->Dim = 1;
        c->Name = code == 10 ? QStringLiteral("Протеин") : QStringLiteral("Енергия");
        // Gives 1 and 2, the places to which the sort by Order has to bring the columns back.
        c->Order = code - 9;
        m.addColumn(code, std::move(c), code == 10 ? QStringLiteral("СП") : QStringLiteral("ОЕ"));
    }
    int order = 0;
    for (const RowSpec &s : rows) {
        auto r = std::make_unique<TIntShort>();
        // Numbers the rows from 1 as they are listed. This has to happen before the move in the
        // next line, which leaves r empty.
        r->Order = ++order;
        const int row = m.addRow(100 + order, std::move(r), s.name);
        m.setText(1, row, s.a);
        m.setText(2, row, s.b);
    }
}

// Reads the titles from top to bottom into one string, so that a single comparison checks the
// whole row order.
QString names(const RationMatrix &m)
{
    QStringList n;
    for (int r = 1; r <= m.dataRowCount(); ++r)
        n << m.rowTitle(r);
    return n.join(QLatin1Char(' '));
}

} // namespace

// Each test builds its own matrix with fill, calls the free functions on it and reads the new
// order back through names, so no test depends on the order left by another.
class TestMatrixSort : public QObject {
    Q_OBJECT
private slots:
    // Both values are program-wide and not kept in a matrix, so they are set once before the
    // tests. The cell texts, such as "2.00", are written with a point.
    void initTestCase()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        CalcPrecision = 6;
    }

    void sortByFirst_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("once");
        // The keys run 3, 2, 2, empty. b1 was filled in before b2 and now stands behind it.
        QTest::newRow("descending") << true << "c b2 b1 a";
        QTest::newRow("ascending") << false << "a b2 b1 c";
    }
    // Equal keys end reversed; the same sort again restores their order.
    void sortByFirst()
    {
        QFETCH(bool, descending);
        QFETCH(QString, once);
        RationMatrix m;
        // "2" and "2.00" differ as texts but have to count as equal keys, so the comparison must
        // go by the number.
        fill(m, {{"b1", "2", ""}, {"a", "", ""}, {"b2", "2.00", ""}, {"c", "3", ""}});
        const auto dir = descending ? SortDirection::Descending : SortDirection::Ascending;
        SortMatrixRowsByFirst(m, dir);
        QCOMPARE(names(m), once);
        SortMatrixRowsByFirst(m, dir);
        // The second sort starts from the reversed pair and reverses it again: "c b2 b1 a" becomes
        // "c b1 b2 a".
        QCOMPARE(names(m), once.replace(QStringLiteral("b2 b1"), QStringLiteral("b1 b2")));
        // The whole row moves: codes, texts and the row objects.
        QCOMPARE(m.text(1, m.rowOf(104)), QStringLiteral("3"));
        // Code 104 is c, the fourth row filled in. Its Order stays 4 wherever the row stands,
        // which is what allows a later return to the first order.
        QCOMPARE(m.row(m.rowOf(104)).Order, 4);
    }

    void sortByRatio_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("expected");
        // a: 5/0 and 9/0 (first only), b: ratios 1, 3, 0.5, c: 0/0 twice in
        // their order, d: 0/2 and 0/7 against the direction.
        QTest::newRow("descending") << true << "a9 a5 r3 r1 r05 c1 c2 d2 d7";
        // The groups keep their places in both directions. Inside them the order turns: 5 before
        // 9, then 0.5, 1, 3, and at the end 7 before 2. The pairs without values, c1 and c2, do
        // not turn.
        QTest::newRow("ascending") << false << "a5 a9 r05 r1 r3 c1 c2 d7 d2";
    }
    void sortByRatio()
    {
        QFETCH(bool, descending);
        QFETCH(QString, expected);
        RationMatrix m;
        // The groups are mixed here, and zeros are written both as "0" and as an empty text, so
        // that neither the filling order nor the spelling can produce the expected result by
        // chance.
        fill(m, {{"c1", "0", "0"},
                 {"r1", "2", "2"},
                 {"d7", "", "7"},
                 {"a5", "5", "0"},
                 {"r3", "3", "1"},
                 {"c2", "", ""},
                 {"d2", "0", "2"},
                 {"r05", "1", "2"},
                 {"a9", "9", ""}});
        SortMatrixRowsByRatio(m, descending ? SortDirection::Descending : SortDirection::Ascending);
        QCOMPARE(names(m), expected);
    }

    void sortByRatioEqualKeysTwiceRestore()
    {
        RationMatrix m;
        // x and y both have the ratio 2 from different numbers, 2/1 and 4/2; z has 1. The equal
        // pair is therefore found by the quotient and not by the first value.
        fill(m, {{"x", "2", "1"}, {"y", "4", "2"}, {"z", "1", "1"}});
        SortMatrixRowsByRatio(m, SortDirection::Descending);
        QCOMPARE(names(m), QStringLiteral("y x z"));
        SortMatrixRowsByRatio(m, SortDirection::Descending);
        QCOMPARE(names(m), QStringLiteral("x y z"));
    }

    void backToOrderAndColumnSorts()
    {
        RationMatrix m;
        fill(m, {{"b1", "2", ""}, {"a", "", ""}, {"c", "3", ""}});
        // Leaves c b1 a, so the sort by Order in the next line has something to undo.
        SortMatrixRowsByFirst(m, SortDirection::Descending);
        SortMatrixRowsByOrder(m);
        QCOMPARE(names(m), QStringLiteral("b1 a c"));

        auto c3 = std::make_unique<TNaDiPrec>();
        c3->Order = 3;
        m.addColumn(12, std::move(c3), QStringLiteral("Ca"));
        // Mark 0 stands for an indicator of the ration and goes in front of -1. Columns 2 and 3
        // share the mark 0 and keep their order, which gives the codes 11, 12, 10.
        m.column(1).Mark = -1;
        m.column(2).Mark = 0;
        m.column(3).Mark = 0;
        SortMatrixColumnsByMark(m);
        QCOMPARE(m.colCode(1), 11);
        QCOMPARE(m.colCode(2), 12);
        QCOMPARE(m.colCode(3), 10);
        QCOMPARE(m.text(3, 1), QStringLiteral("2")); // the texts moved with the column
        SortMatrixColumnsByOrder(m);
        QCOMPARE(m.colCode(1), 10);
        QCOMPARE(m.colCode(3), 12);
    }

    void refusedInDryMatterView()
    {
        RationMatrix m;
        fill(m, {{"a", "1", "1"}});
        // wlaga holds a column number and not an indicator code: the columns here have the codes
        // 10 and 11, while the keys compared are 1 and 2. A refusal needs both the dry-matter view
        // and a sort by that very column.
        MatrixKeyColumns keys;
        keys.wlaga = 2;
        QVERIFY(!MatrixSortRefused(m, 1, MatrixDryMatter, keys));
        QVERIFY(MatrixSortRefused(m, 2, MatrixDryMatter, keys));
        QVERIFY(!MatrixSortRefused(m, 2, MatrixAsFed, keys));
        keys.wlaga = 1;
        QVERIFY(MatrixSortRefused(m, 1, MatrixDryMatter, keys));
    }

    void findWrapsAndTestsCurrentLast()
    {
        RationMatrix m;
        fill(m, {{"Царевица", "", ""}, {"Ечемик", "", ""}, {"Пшеница", "", ""}});
        // Row 1 contains the text too, but the search begins behind the current row, so row 3 is
        // found first. From row 3 it wraps round to row 1.
        QCOMPARE(FindMatrixRow(m, QStringLiteral("ца"), 1), 3);
        QCOMPARE(FindMatrixRow(m, QStringLiteral("ца"), 3), 1);
        QCOMPARE(FindMatrixRow(m, QStringLiteral("ЕЧЕ"), 2), 2); // only the current one
        QCOMPARE(FindMatrixRow(m, QStringLiteral("соя"), 1), -1);
        QCOMPARE(FindMatrixColumn(m, QStringLiteral("енер"), 1), 2); // by the indicator's name
        QCOMPARE(FindMatrixColumn(m, QStringLiteral("сп"), 2), 1);   // by the designation
        RationMatrix empty;
        // Without rows there is nothing to go round; the current row 0 must give -1 as well.
        QCOMPARE(FindMatrixRow(empty, QStringLiteral("a"), 0), -1);
    }

    void printRows()
    {
        RationMatrix m;
        fill(m, {{"a", "1.50", "0.00"}, {"b", "", "2"}});
        // The marks choose the printed columns: column 1 with mark 0 is printed and column 2 with
        // -1 is left out.
        m.column(1).Mark = 0;
        m.column(2).Mark = -1;
        QList<QStringList> rows = MatrixPrintRows(m);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], (QStringList{QString(), QStringLiteral("СП")}));
        // The second heading row holds the measure, taken from Dim, which fill sets to 1. The
        // ingredients therefore start at index 2.
        QCOMPARE(rows[1], (QStringList{QString(), Measures[1].Name.text()}));
        QCOMPARE(rows[2], (QStringList{QStringLiteral("a"), QStringLiteral("1.50")}));
        QCOMPARE(rows[3], (QStringList{QStringLiteral("b"), QString()}));
        // No indicator of the ration: the names column alone.
        m.column(1).Mark = -1;
        rows = MatrixPrintRows(m);
        QCOMPARE(rows[2], QStringList{QStringLiteral("a")});
    }
};

// The tests use the matrix and its functions without a window, so an application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestMatrixSort)
#include "test_matrixsort.moc"
