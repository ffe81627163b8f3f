// The ingredient grid's colours and popup enabling, without a window.

#include <QTest>

#include "core/DclDjb.h"
#include "ration/RationSrvnGrid.h"

// Checks the rules for grid cell marks and popup items as plain function calls, with values in and
// a mark or a set of flags out. The colour test is table driven: a few sample rows are built by
// copying one another and changing a field or two, then each is paired with a column name, a focus
// state and the expected mark. Every such case is also run with a move pending, where the row's
// own state must stop mattering. The metatype declaration lets a whole row struct travel through
// the test table.
Q_DECLARE_METATYPE(SrvnColourRow)

class TestSrvnGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any data table is built, so all cases share this precision.
    void initTestCase() { CalcPrecision = 6; }

    void colours_data()
    {
        QTest::addColumn<SrvnColourRow>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("focused");
        // Held as int, so the mark's enum needs no metatype of its own.
        QTest::addColumn<int>("mark");
        using M = SrvnCellMark;
        // Base sample: 4 lies under the minimum of 5. The samples below are copies, so a change
        // here reaches most of them.
        SrvnColourRow low;
        low.kol = 4;
        low.min = 5;
        low.max = 10;
        SrvnColourRow lowBal = low;
        lowBal.balMin = true;
        SrvnColourRow high = low;
        high.kol = 12;
        high.balMax = true;
        SrvnColourRow within = low;
        within.kol = 5; // the limit itself is within
        // The quantity is still 4, below 5, so any mark other than blue comes from the formula.
        SrvnColourRow noValue = low;
        noValue.fmin = QStringLiteral("ЖМ/100");
        // Copied from the balanced sample, so once the formula has a value, red is expected again.
        SrvnColourRow valued = lowBal;
        valued.fmin = QStringLiteral("ЖМ/100");
        valued.minSu = 3;
        SrvnColourRow empty;
        QTest::newRow("below, not balanced: quantity")
            << low << "RCSRVN_KOLICH" << false << int(M::BlueBold);
        QTest::newRow("below, not balanced: min") << low << "RCSRVN_MIN" << false << int(M::Blue);
        QTest::newRow("below, not balanced: max") << low << "RCSRVN_MAX" << false << int(M::Plain);
        QTest::newRow("below, balanced: quantity")
            << lowBal << "RCSRVN_KOLICH" << false << int(M::RedBold);
        QTest::newRow("below, balanced: dm min")
            << lowBal << "RCSRVN_MINSU" << false << int(M::Red);
        QTest::newRow("below, balanced: focused min")
            << lowBal << "RCSRVN_MIN" << true << int(M::Aqua);
        QTest::newRow("above, balanced: dm max") << high << "RCSRVN_MAXSU" << false << int(M::Red);
        QTest::newRow("above: min") << high << "RCSRVN_MIN" << false << int(M::Plain);
        QTest::newRow("at the limit: bold") << within << "RCSRVN_KOLICH" << false << int(M::Bold);
        // Focus alone does not give aqua: a quantity of 5 against a minimum of 5 has no limit
        // colour to replace.
        QTest::newRow("at the limit: focused, bold")
            << within << "RCSRVN_KOLICH" << true << int(M::Bold);
        QTest::newRow("no quantity") << empty << "RCSRVN_KOLICH" << false << int(M::Bold);
        QTest::newRow("at the limit: min") << within << "RCSRVN_MIN" << false << int(M::Plain);
        QTest::newRow("formula without value: quantity")
            << noValue << "RCSRVN_KOLICH" << false << int(M::Green);
        QTest::newRow("formula without value: focused quantity")
            << noValue << "RCSRVN_KOLICH" << true << int(M::Aqua);
        QTest::newRow("formula without value: formula")
            << noValue << "RCSRVN_FMIN" << false << int(M::RedBold);
        // The same 4 against 5 gives blue without a formula.
        QTest::newRow("formula without value: min not judged")
            << noValue << "RCSRVN_MIN" << false << int(M::Plain);
        QTest::newRow("formula with value: judged")
            << valued << "RCSRVN_KOLICH" << false << int(M::RedBold);
    }
    void colours()
    {
        QFETCH(SrvnColourRow, row);
        QFETCH(QString, field);
        QFETCH(bool, focused);
        QFETCH(int, mark);
        QCOMPARE(int(SrvnCellColour(row, field, focused, false, false)), mark);
        // while a move is pending only the moved row is marked
        QCOMPARE(int(SrvnCellColour(row, field, focused, true, false)), int(SrvnCellMark::Plain));
        // Holds for every case above, so the moved row's mark outranks focus, limits and formulas.
        QCOMPARE(int(SrvnCellColour(row, field, focused, true, true)), int(SrvnCellMark::Moving));
    }

    void popupEnabling()
    {
        const SrvnPopupEnabling one = SrvnPopupItems(false, false, 1);
        QVERIFY(one.fixed && one.del && one.price && one.normLimits && one.writeNorm);
        QVERIFY(!one.cut && !one.paste);
        QVERIFY(SrvnPopupItems(false, false, 2).cut);
        // Passes 2, which allows the cut when idle, so its absence here is due to the edit.
        const SrvnPopupEnabling editing = SrvnPopupItems(false, true, 2);
        QVERIFY(!editing.fixed && !editing.del && !editing.cut && !editing.writeNorm);
        QVERIFY(editing.info && editing.normValues && editing.formulaMin);
        // Even 3 does not enable the cut: a pending move leaves only the paste.
        const SrvnPopupEnabling moving = SrvnPopupItems(true, false, 3);
        QVERIFY(moving.paste);
        QVERIFY(!moving.fixed && !moving.del && !moving.price && !moving.normLimits &&
                !moving.normValues && !moving.formulaMin && !moving.formulaMax &&
                !moving.writeNorm && !moving.info && !moving.cut);
    }
};

// Starts without a GUI application, so nothing tested here may need a widget.
QTEST_GUILESS_MAIN(TestSrvnGrid)
#include "test_srvngrid.moc"
