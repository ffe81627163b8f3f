/*
 * Checks how TOrderDpnd orders indicators by their terms, recomputes dependent values after a
 * change and lists the results for confirmation. An item holds the texts Stored, Calc and New and
 * a set of terms, each a code with an optional coefficient, where code 0 is the free term. The
 * usual path is Add, OrderByDeterminants, RecalcDependents and then UpdateRows or FillUpdateGrid;
 * the ordering comes first because a value computed for one item feeds the items behind it.
 * Numbers travel as text with a decimal comma, so the tests share one global setting, the
 * separator, which is set again before each run.
 */
#include <QTest>

#include <optional>

#include "core/RclcHrSt.h"
#include "core/RealUtil.h"
#include "platform/ui/StringGrid.h"

// Lets the optional coefficient be stored in a QVariant, which the data tables need for addColumn
// and QFETCH. The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

using Koef = std::optional<double>;

QStringList order(const TOrderDpnd &g)
{
    QStringList r;
    for (int i = 0; i < g.Count(); ++i)
        r << g.Strings(i);
    return r;
}

// A determining indicator A (code 1), B (code 2) and the dependent X (code 9).
struct SmallGraph {
    // The list hands out pointers that the tests keep using after further calls of Add and after
    // reordering, so an item must keep its address for as long as the list holds it.
    TOrderDpnd g;
    TDpnd *a, *b, *x;
    SmallGraph()
    {
        a = g.Add(QStringLiteral("1"));
        b = g.Add(QStringLiteral("2"));
        x = g.Add(QStringLiteral("9"));
        // Two decimals for all three items, which is why the expected results read 24,00 and not
        // 24. B's stored 3 is the value that a second term multiplies.
        a->Prec = b->Prec = x->Prec = 2;
        b->Stored = QStringLiteral("3");
    }
};

} // namespace

class TestDependency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before every test function and every data row. The comma must be set
    // before a text such as 1,5 is read or a result is written.
    void init() { LocaleDecimalSeparator = u','; }

    // The typed text wins over the computed one and that over the stored one. A typed 0 is a value
    // like others and hides the stored 1,5; just three empty texts mean that there is no value,
    // reported as 0 with the flag false.
    void currentValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("calc");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("has");
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << 0.0 << false;
        QTest::newRow("stored") << "1,5"
                                << ""
                                << "" << 1.5 << true;
        QTest::newRow("computed over stored") << "1,5"
                                              << "2"
                                              << "" << 2.0 << true;
        QTest::newRow("typed over computed") << "1,5"
                                             << "2"
                                             << "3" << 3.0 << true;
        QTest::newRow("typed zero") << "1,5"
                                    << ""
                                    << "0" << 0.0 << true;
    }
    void currentValue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, calc);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(bool, has);
        TDpnd item;
        item.Stored = stored;
        item.Calc = calc;
        item.New = typed;
        // Both outputs start with values the row does not expect, so DpndValue has to write them
        // even when the item is empty.
        double v = -1.0;
        bool h = !has;
        DpndValue(&item, v, h);
        QCOMPARE(v, value);
        QCOMPARE(h, has);
    }

    // X's terms over A and B; A's value changes from aStored to aNew.
    void recalculation_data()
    {
        QTest::addColumn<Koef>("koefA");
        QTest::addColumn<bool>("withB");
        QTest::addColumn<Koef>("koefB");
        QTest::addColumn<Koef>("freeTerm");
        QTest::addColumn<QString>("xStored");
        QTest::addColumn<QString>("aStored");
        QTest::addColumn<QString>("aNew");
        QTest::addColumn<QString>("calc");
        QTest::addColumn<bool>("changed");
        const Koef none;
        // 2 times the new value 12 gives 24; A's old value 10 plays no part when there is a
        // coefficient.
        QTest::newRow("coefficient") << Koef(2.0) << false << none << none << ""
                                     << "10"
                                     << "12"
                                     << "24,00" << true;
        // A sole term without a coefficient scales X's stored value by the change of its
        // determinant: 30 * 12 / 10 = 36.
        QTest::newRow("proportion") << none << false << none << none << "30"
                                    << "10"
                                    << "12"
                                    << "36,00" << true;
        // A coefficient of 0 is handled like a missing one, so the result is again 36,00 and not
        // 0,00.
        QTest::newRow("proportion, coefficient 0") << Koef(0.0) << false << none << none << "30"
                                                   << "10"
                                                   << "12"
                                                   << "36,00" << true;
        // The old value is the divisor of the proportion, so with 0 there, or with no text as in
        // the next row, no result can be formed and Calc ends empty.
        QTest::newRow("proportion, determinant stored as 0")
            << none << false << none << none << "30"
            << "0"
            << "12"
            << "" << false;
        QTest::newRow("proportion, determinant not stored") << none << false << none << none << "30"
                                                            << ""
                                                            << "12"
                                                            << "" << false;
        // There is a ratio of 12 to 10 here, but X has no stored value that it could scale.
        QTest::newRow("proportion, nothing stored") << none << false << none << none << ""
                                                    << "10"
                                                    << "12"
                                                    << "" << false;
        // At A's two decimals 10,001 equals 10, so the change does not count and the proportion is
        // not applied.
        QTest::newRow("proportion, value unchanged at precision")
            << none << false << none << none << "30"
            << "10"
            << "10,001"
            << "" << false;
        // The proportion serves a sole term only. With B as a second term a missing coefficient
        // leaves X without a result, although A's own part, 2 * 12, could be computed.
        QTest::newRow("two terms, one without coefficient")
            << Koef(2.0) << true << none << none << ""
            << "10"
            << "12"
            << "" << false;
        // 0.000004 rounds to 0 at five decimals and so counts as no coefficient, with the same
        // outcome as the row before.
        QTest::newRow("two terms, one 0 at 5 decimals")
            << Koef(2.0) << true << Koef(0.000004) << none << ""
            << "10"
            << "12"
            << "" << false;
        // A gives 2 * 12 = 24 and B's stored 3 gives 0.5 * 3 = 1.5, together 25,50.
        QTest::newRow("two terms") << Koef(2.0) << true << Koef(0.5) << none << ""
                                   << "10"
                                   << "12"
                                   << "25,50" << true;
        // The free term is added as it is, without a determinant: 2 * 12 + 1.25 = 25,25.
        QTest::newRow("free term") << Koef(2.0) << false << none << Koef(1.25) << ""
                                   << "10"
                                   << "12"
                                   << "25,25" << true;
        // A coefficient alone is not enough: with A's stored and new texts both empty there is
        // nothing to multiply, and the missing value is not taken as 0.
        QTest::newRow("determinant without value") << Koef(2.0) << false << none << none << ""
                                                   << ""
                                                   << ""
                                                   << "" << false;
        // Calc is filled in, yet the return value is false, because it reports a difference from
        // the stored text and not that something was computed.
        QTest::newRow("same as stored") << Koef(2.0) << false << none << none << "24,00"
                                        << "10"
                                        << "12"
                                        << "24,00" << false;
    }
    void recalculation()
    {
        QFETCH(Koef, koefA);
        QFETCH(bool, withB);
        QFETCH(Koef, koefB);
        QFETCH(Koef, freeTerm);
        QFETCH(QString, xStored);
        QFETCH(QString, aStored);
        QFETCH(QString, aNew);
        QFETCH(QString, calc);
        QFETCH(bool, changed);
        SmallGraph s;
        s.x->Add(QStringLiteral("1"), koefA);
        if (withB)
            s.x->Add(QStringLiteral("2"), koefB);
        if (freeTerm)
            s.x->Add(QStringLiteral("0"), freeTerm);
        s.x->Stored = xStored;
        // The rows that expect an empty Calc prove with this text that an old result is cleared
        // and not left standing.
        s.x->Calc = QStringLiteral("stale");
        QVERIFY(s.g.OrderByDeterminants());
        QCOMPARE(s.g.RecalcDependents(QStringLiteral("1"), aStored, aNew, false), changed);
        QCOMPARE(s.x->Calc, calc);
        // The two texts passed in become the Stored and New of the changed indicator itself, so
        // the caller need not set them beforehand.
        QCOMPARE(s.a->Stored, aStored);
        QCOMPARE(s.a->New, aNew);
    }

    // X has the free term as its only term. A term that is 0, or rounds to 0 at five decimals,
    // gives no result rather than 0,00.
    void freeTermOnly_data()
    {
        QTest::addColumn<double>("term");
        QTest::addColumn<QString>("calc");
        QTest::newRow("5") << 5.0 << "5,00";
        QTest::newRow("0") << 0.0 << "";
        QTest::newRow("0 at 5 decimals") << 0.000001 << "";
    }
    void freeTermOnly()
    {
        QFETCH(double, term);
        QFETCH(QString, calc);
        SmallGraph s;
        s.x->Add(QStringLiteral("0"), term);
        // With true as the last argument the named item is computed from its own terms too, which
        // is why X can be passed here itself. X has nothing stored, so a result always differs
        // from it and the return value follows from whether Calc is filled.
        QCOMPARE(s.g.RecalcDependents(QStringLiteral("9"), QString(), QString(), true),
                 !calc.isEmpty());
        QCOMPARE(s.x->Calc, calc);
    }

    // C depends on B, B on A, added in the wrong order: after ordering, a
    // change of A reaches B first and C then uses B's new value.
    void chainIsRecomputedInOrder()
    {
        TOrderDpnd g;
        TDpnd *c = g.Add(QStringLiteral("3"));
        TDpnd *b = g.Add(QStringLiteral("2"));
        TDpnd *a = g.Add(QStringLiteral("1"));
        c->Add(QStringLiteral("2"), 1.0);
        c->Add(QStringLiteral("0"), 1.0);
        b->Add(QStringLiteral("1"), 2.0);
        a->Prec = b->Prec = 1;
        c->Prec = 0;
        // The stored texts fit A's old value 10: B is 2 * 10 = 20 and C is 20 + 1 = 21. With 12,5
        // they become 25,0 and 26, each written with its item's own precision.
        b->Stored = QStringLiteral("20,0");
        c->Stored = QStringLiteral("21");
        QVERIFY(g.OrderByDeterminants());
        QCOMPARE(order(g), (QStringList{"1", "2", "3"}));
        QVERIFY(g.RecalcDependents(QStringLiteral("1"), QStringLiteral("10"),
                                   QStringLiteral("12,5"), false));
        QCOMPARE(b->Calc, QStringLiteral("25,0"));
        QCOMPARE(c->Calc, QStringLiteral("26"));

        // The changed indicator comes first, with its typed text in Shown and an empty Calc. The
        // dependents whose values differ from the stored ones follow in the list's order.
        const auto rows = g.UpdateRows(QStringLiteral("1"), false);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].Code, QStringLiteral("1"));
        QCOMPARE(rows[0].Calc, QString());
        QCOMPARE(rows[0].Shown, QStringLiteral("12,5"));
        QCOMPARE(rows[1].Stored, QStringLiteral("20,0"));
        QCOMPARE(rows[1].Calc, QStringLiteral("25,0"));
        QCOMPARE(rows[1].Shown, QStringLiteral("25,0"));
        QCOMPARE(rows[2].Code, QStringLiteral("3"));

        // Recomputing everything from A once its value is stored: A itself has
        // no terms, B and C follow.
        a->Stored = a->New;
        a->New.clear();
        // The empty texts do not overwrite A's value when the last argument is true: 26 can only
        // come from the stored 12,5, as 2 * 12,5 + 1.
        QVERIFY(g.RecalcDependents(QStringLiteral("1"), QString(), QString(), true));
        QCOMPARE(c->Calc, QStringLiteral("26"));
        // With true the starting indicator is left out, so the listing begins with B.
        const auto all = g.UpdateRows(QStringLiteral("1"), true);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].Code, QStringLiteral("2"));
        QCOMPARE(all[0].Calc, QStringLiteral("25,0"));
    }

    // Without a typed value the changed indicator is not listed; the first
    // listed row is then a dependent and keeps its computed value.
    void listingWithoutTypedValueKeepsDependents()
    {
        SmallGraph s;
        s.x->Add(QStringLiteral("1"), 2.0);
        s.x->Stored = QStringLiteral("1");
        // A has 3 stored and nothing typed, so its current value is 3 and X becomes 2 * 3 = 6,00,
        // which differs from the stored 1.
        QVERIFY(s.g.RecalcDependents(QStringLiteral("1"), QStringLiteral("3"), QString(), false));
        QCOMPARE(s.x->Calc, QStringLiteral("6,00"));
        const auto rows = s.g.UpdateRows(QStringLiteral("1"), false);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].Code, QStringLiteral("9"));
        QCOMPARE(rows[0].Calc, QStringLiteral("6,00"));
    }

    // The confirmation grid: the changed indicator above as a fixed row, then
    // each changed dependent; a later, shorter listing leaves no old rows.
    void updateGrid()
    {
        TOrderDpnd g;
        TDpnd *a = g.Add(QStringLiteral("1"));
        TDpnd *b = g.Add(QStringLiteral("2"));
        TDpnd *c = g.Add(QStringLiteral("3"));
        b->Add(QStringLiteral("1"), 2.0);
        c->Add(QStringLiteral("1"), 3.0);
        a->Prec = b->Prec = c->Prec = 0;
        b->Stored = QStringLiteral("20");
        c->Stored = QStringLiteral("30");
        // The grid asks this callback for the name and the short sign of a code; true says that
        // the code was found.
        const TIndicatorNames names = [](int code, QString &name, QString &ozn) {
            name = QStringLiteral("Показател %1").arg(code);
            ozn = QStringLiteral("P%1").arg(code);
            return true;
        };
        StringGrid grid;
        grid.setColCount(5);
        grid.setRowCount(9);
        // A leftover in the last of the nine rows, so that the grid has to shrink and not just
        // overwrite its upper rows.
        grid.setCell(2, 8, QStringLiteral("old"));

        QVERIFY(g.RecalcDependents(QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("11"),
                                   false));
        g.FillUpdateGrid(QStringLiteral("1"), false, grid, names);
        // One heading row, A, B and C make four. The heading and A are fixed, and the dependents
        // start at row 2.
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(grid.fixedRows(), 2);
        // Cells are addressed by column, then row. The columns hold name, sign, stored, computed
        // and current value; A's computed cell stays empty because its 11 was typed.
        const QStringList own{grid.cell(0, 1), grid.cell(1, 1), grid.cell(2, 1), grid.cell(3, 1),
                              grid.cell(4, 1)};
        QCOMPARE(own, (QStringList{"Показател 1", "P1", "10", "", "11"}));
        const QStringList dependent{grid.cell(0, 3), grid.cell(1, 3), grid.cell(2, 3),
                                    grid.cell(3, 3), grid.cell(4, 3)};
        QCOMPARE(dependent, (QStringList{"Показател 3", "P3", "30", "33", "33"}));
        // The first cell of a row carries the indicator's code as its object, here 2 for B.
        QCOMPARE(grid.object(0, 2).toInt(), 2);

        // B's new value stored: only C and A's typed value remain.
        b->Stored = b->Calc;
        c->Stored = c->Calc;
        a->New.clear();
        // Stored and computed texts now agree and nothing is typed, so there is no row to list.
        // The grid still keeps one blank row under the heading, without a code attached.
        g.FillUpdateGrid(QStringLiteral("1"), false, grid, names);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.fixedRows(), 1);
        for (int col = 0; col < 5; ++col)
            QCOMPARE(grid.cell(col, 1), QString());
        QVERIFY(!grid.object(0, 1).isValid());

        // A typed value is enough to list C, although its stored and computed texts are both 33.
        // The last column shows the typed 40, and no fixed row for A appears with true.
        c->New = QStringLiteral("40");
        g.FillUpdateGrid(QStringLiteral("1"), true, grid, names);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.fixedRows(), 1);
        QCOMPARE(grid.cell(4, 1), QStringLiteral("40"));
        QCOMPARE(grid.cell(3, 1), QStringLiteral("33"));
    }

    void unknownIndicatorChangesNothing()
    {
        SmallGraph s;
        s.x->Add(QStringLiteral("1"), 2.0);
        QVERIFY(!s.g.RecalcDependents(QStringLiteral("77"), QStringLiteral("1"),
                                      QStringLiteral("2"), false));
        // A code without an item is an ordinary outcome here, answered with false or an empty
        // listing; none of the calls adds an item for it.
        QVERIFY(s.g.UpdateRows(QStringLiteral("77"), false).isEmpty());
        QVERIFY(!s.g.SetStoredValue(QStringLiteral("77"), QStringLiteral("1")));
        QVERIFY(s.g.SetStoredValue(QStringLiteral("9"), QStringLiteral("1")));
        QCOMPARE(s.x->Stored, QStringLiteral("1"));
    }

    // The graph is 3 on 2, 42 and the free term, 2 on 1, and 5 on its own. The search follows
    // terms from an item towards what determines it, never back. A code equals itself even without
    // an item, and a code that occurs only as a term, such as 42, is found too.
    void reachability_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("reached");
        QTest::newRow("itself") << "5"
                                << "5" << true;
        QTest::newRow("itself, no item") << "99"
                                         << "99" << true;
        QTest::newRow("direct") << "3"
                                << "2" << true;
        QTest::newRow("through another") << "3"
                                         << "1" << true;
        QTest::newRow("not an item, as term") << "3"
                                              << "42" << true;
        QTest::newRow("backwards") << "1"
                                   << "3" << false;
        QTest::newRow("free term is no indicator") << "3"
                                                   << "0" << false;
        QTest::newRow("unrelated") << "5"
                                   << "1" << false;
    }
    void reachability()
    {
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(bool, reached);
        TOrderDpnd g;
        g.Add(QStringLiteral("1"));
        g.Add(QStringLiteral("2"))->Add(QStringLiteral("1"), 1.0);
        TDpnd *three = g.Add(QStringLiteral("3"));
        three->Add(QStringLiteral("2"), 1.0);
        three->Add(QStringLiteral("42"), 1.0);
        three->Add(QStringLiteral("0"), 1.0);
        g.Add(QStringLiteral("5"));
        QCOMPARE(g.HasDeterminant(from, target), reached);
    }

    // An item moves behind the last of its determining items; items that need
    // not move keep their relative order.
    void ordering_data()
    {
        QTest::addColumn<QStringList>("items"); // code:determinants
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("already ordered")
            << QStringList{"1", "2:1", "3:2"} << QStringList{"1", "2", "3"};
        QTest::newRow("reversed chain")
            << QStringList{"3:2", "2:1", "1"} << QStringList{"1", "2", "3"};
        // The outcome matches moving 1 right behind 3, giving 2, 3, 1, 4, and then 2 right behind
        // 3, giving 3, 2, 1, 4. That is why 2 ends in front of 1.
        QTest::newRow("two behind one")
            << QStringList{"1:3", "2:3", "3", "4"} << QStringList{"3", "2", "1", "4"};
        // Neither 0 nor 77 has an item in the list, so they put no demand on the place of 1.
        QTest::newRow("unknown and free terms")
            << QStringList{"1:0,77", "2", "3:1"} << QStringList{"1", "2", "3"};
        // 4 has to wait for both 2 and 3, so standing behind just one of its determinants is not
        // enough.
        QTest::newRow("diamond") << QStringList{"4:2,3", "3:1", "2:1", "1"}
                                 << QStringList{"1", "2", "3", "4"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void ordering()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, ordered);
        TOrderDpnd g;
        for (const QString &spec : items) {
            // The comma splits the determinants of one item here and is no decimal sign; an item
            // without a colon gets no terms.
            const QStringList parts = spec.split(u':');
            TDpnd *item = g.Add(parts.at(0));
            if (parts.size() > 1)
                for (const QString &d : parts.at(1).split(u','))
                    item->Add(d, 1.0);
        }
        QVERIFY(!g.HasCycle());
        QVERIFY(g.OrderByDeterminants());
        QCOMPARE(order(g), ordered);
        // The lookup by code must follow the moves, since a stale position would lead to the wrong
        // item.
        for (int i = 0; i < g.Count(); ++i)
            QCOMPARE(g.IndexOf(g.Strings(i)), i);
    }

    // Terms that form a cycle are reported; every walk over them ends.
    void cycleIsReported_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::newRow("two") << QStringList{"1:2", "2:1"};
        // Item 4 is not part of the cycle 1, 2, 3 but depends on it.
        QTest::newRow("three") << QStringList{"3:1", "1:2", "2:3", "4:3"};
        QTest::newRow("itself") << QStringList{"1:1", "2:1"};
    }
    void cycleIsReported()
    {
        QFETCH(QStringList, items);
        TOrderDpnd g;
        for (const QString &spec : items) {
            const QStringList parts = spec.split(u':');
            TDpnd *item = g.Add(parts.at(0));
            item->Prec = 2;
            item->Add(parts.at(1), 2.0);
        }
        // When the ordering fails, the list must stay as it was and not be left half rearranged.
        const QStringList before = order(g);
        QVERIFY(g.HasCycle());
        QVERIFY(!g.OrderByDeterminants());
        QCOMPARE(order(g), before);
        // 99 is nowhere in the graph, so the search has to exhaust the cycle and still come back.
        // In contrast, 1 is reachable from 2 in all three rows, in the second one by way of 3.
        QVERIFY(!g.HasDeterminant(QStringLiteral("1"), QStringLiteral("99")));
        QVERIFY(g.HasDeterminant(QStringLiteral("2"), QStringLiteral("1")));
        // The results are not compared, since a cycle has no proper value. What counts is that
        // both ways of recomputing return.
        g.RecalcDependents(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), true);
        g.RecalcDependents(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), false);
    }

    // A long chain in the worst order is put right without deep recursion
    // (its time is measured by bench_formula, BM_OrderByDeterminants).
    void longChain()
    {
        const int n = 400;
        TOrderDpnd g;
        // The items go in from 400 down to 1, each one determined by the next added, so the order
        // has to be fully reversed.
        for (int i = n; i >= 1; --i) {
            TDpnd *item = g.Add(QString::number(i));
            item->Prec = 0;
            if (i > 1)
                item->Add(QString::number(i - 1), 1.0);
        }
        QVERIFY(g.OrderByDeterminants());
        for (int i = 0; i < n; ++i)
            QCOMPARE(g.Strings(i), QString::number(i + 1));
        // Every coefficient is 1, so the 2 typed for the first item has to pass unchanged through
        // 399 dependents to reach the last.
        QVERIFY(g.RecalcDependents(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
                                   false));
        QCOMPARE(g.Objects(n - 1)->Calc, QStringLiteral("2"));
    }

    void clearFreesItems()
    {
        TOrderDpnd g;
        g.Add(QStringLiteral("1"))->Add(QStringLiteral("0"), 1.0);
        g.Clear();
        QCOMPARE(g.Count(), 0);
        QCOMPARE(g.IndexOf(QStringLiteral("1")), -1);
        // The same code can be added again after Clear and gets an item without the old free term,
        // at position 0.
        TDpnd *again = g.Add(QStringLiteral("1"));
        QCOMPARE(again->Count(), 0);
        QCOMPARE(g.IndexOf(QStringLiteral("1")), 0);
    }
};

QTEST_MAIN(TestDependency)
#include "test_dependency.moc"
