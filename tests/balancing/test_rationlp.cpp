/*
 * Small rations are described with FakeMatrix and ReceptLists, turned into a linear programme by
 * BuildRationLp, and the result is read back as text. The programme lives in global arrays
 * (LpMatrix, LpRhs, LpCost and their counts), which count rows and columns from 1 and are filled
 * anew by each build, so a result has to be read before the next build. The helper build() covers
 * the usual case and keeps copies; tests of the dry-matter limits and the desired total call
 * BuildRationLp themselves, because the helper switches those off. Expected rows are worked out by
 * hand from amounts that cannot be negative.
 */
#include <QTest>

#include "balancing/DclSimpl.h"
#include "balancing/Optima.h"
#include "balancing/RationLp.h"
#include "common/DialogScript.h"

#include "FakeRation.h"

// The linear programme of a ration, compared with hand-built rows. Each row
// reads "a1 a2 ... [+s|-s] = rhs": the ingredient columns' coefficients, the
// sign of its slack or surplus column, the right-hand side.

namespace {

// Ten significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3 and rows can be compared
// as plain strings.
QString number(double v)
{
    // Minus zero compares equal to zero, so the assignment drops its sign; negating a row with a
    // zero coefficient can produce one.
    if (v == 0.0)
        v = 0.0; // no "-0"
    return QString::number(v, 'g', 10);
}

// The rows of the solver's arrays; also checks that each slack column is a
// unit column of its row, in the order of the rows.
QString programmeText()
{
    QStringList rows;
    // The last slack column met so far; the slack columns follow directly after the ingredient
    // columns.
    int slack = LpSrvnColCount;
    for (int j = 1; j <= LpRowCount; ++j) {
        QStringList parts;
        for (int c = 1; c <= LpSrvnColCount; ++c)
            parts << number(LpMatrix[j][c]);
        // An equality row finds nothing here and leaves the counter as it is, so the next row with
        // a slack continues the sequence.
        for (int c = LpSrvnColCount + 1; c <= LpColCount; ++c) {
            if (LpMatrix[j][c] == 0.0)
                continue;
            // With two ingredients the first slack must be column 3 and the next column 4. This
            // also catches a column used by two rows: column 3 met again in row 2 is no longer the
            // expected 4. The text returned then matches no expected programme and names the fault
            // in the failure message.
            if (c != slack + 1)
                return QStringLiteral("slack column %1 out of order in row %2").arg(c).arg(j);
            ++slack;
            parts << (LpMatrix[j][c] > 0 ? QStringLiteral("+s") : QStringLiteral("-s"));
        }
        rows << parts.join(QLatin1Char(' ')) + QStringLiteral(" = ") + number(LpRhs[j]);
    }
    // Finds slack columns that no row uses: 2 ingredients and 5 columns in all, but only 2 slacks
    // met, leave the counter at 4 and not 5.
    if (slack != LpColCount)
        return QStringLiteral("%1 slack columns in %2 rows")
            .arg(LpColCount - LpSrvnColCount)
            .arg(LpRowCount);
    // A programme without rows gives an empty string, which is how the tests express that a row
    // was removed.
    return rows.join(QStringLiteral("; "));
}

// Holds copies, so it stays valid when a later build overwrites the global arrays.
struct Build {
    bool ok = false;
    QString rows;
    QStringList messages;
};

// Builds the programme; refusals are the number of messages expected.
Build build(const FakeMatrix &grid, const ReceptLists &lists, bool premixRule = false,
            double fixedAmount = 0.0, int refusals = 0)
{
    Build b;
    DialogScript script;
    // Each expected refusal shows a message that needs an answer, so its OK is queued before the
    // build starts.
    for (int i = 0; i < refusals; ++i)
        script.ok();
    // After the premix rule come the desired total (switch and value), the amount of the fixed
    // ingredients, and the limits of roughage and of concentrated feed (each two switches, then
    // minimum and maximum). All of these except the fixed amount are off here.
    BuildRationLp(grid, lists.pkzt, lists.srvn, 6, premixRule, false, 0.0, fixedAmount, false,
                  false, 0, 0, false, false, 0, 0, 0.01, b.ok);
    b.messages = script.texts();
    // Read after a refusal too, because the refused row is compared as well.
    b.rows = programmeText();
    return b;
}

} // namespace

// Every test fills its own grid and lists, and nothing is carried over: two builds in one test
// each give only their own rows.
class TestRationLp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In minKind and maxKind, 1 stands for a constant limit and 0 for none. An empty refusal means
    // that the build must succeed.
    void constantLimitRows_data()
    {
        // Indicator 10 (g/kg, unit factor 1) in two free ingredients and in a
        // fixed one of the given amount.
        QTest::addColumn<double>("v1");
        QTest::addColumn<double>("v2");
        QTest::addColumn<double>("fixedValue");
        QTest::addColumn<double>("fixedAmount");
        QTest::addColumn<int>("minKind");
        QTest::addColumn<double>("min");
        QTest::addColumn<int>("maxKind");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("refusal");
        const QString refusedEquality =
            QStringLiteral("БАЛАНСИРАНЕТО Е НЕВЪЗМОЖНО!\n\nНеудовлетворено равенство за ПРОТЕИН");
        QTest::newRow("lower limit: surplus column")
            << 1.0 << 2.0 << 0.0 << 0.0 << 1 << 10.0 << 0 << 0.0 << "1 2 -s = 10"
            << "";
        QTest::newRow("upper limit: slack column")
            << 1.0 << 2.0 << 0.0 << 0.0 << 0 << 0.0 << 1 << 20.0 << "1 2 +s = 20"
            << "";
        QTest::newRow("both: the lower limit first")
            << 1.0 << 2.0 << 0.0 << 0.0 << 1 << 10.0 << 1 << 20.0 << "1 2 -s = 10; 1 2 +s = 20"
            << "";
        // The limits differ by less than the precision, so they count as the same number, and one
        // row without a slack replaces two.
        QTest::newRow("equal at the indicator's precision: one equality, no slack")
            << 1.0 << 2.0 << 0.0 << 0.0 << 1 << 10.0 << 1 << 10.0004 << "1 2 = 10"
            << "";
        // The fixed ingredient brings 3 x 2 = 6 of the 10 required, so the free ones owe 4.
        QTest::newRow("fixed part moves to the right")
            << 1.0 << 2.0 << 3.0 << 2.0 << 1 << 10.0 << 0 << 0.0 << "1 2 -s = 4"
            << "";
        // With coefficients 0 and -1 the left side cannot rise above 0, so 10 is out of reach for
        // any amounts.
        QTest::newRow("minimum of 10 without a positive value: refused, name in capitals")
            << 0.0 << -1.0 << 0.0 << 0.0 << 1 << 10.0 << 0 << 0.0 << "0 -1 = 10" << refusedEquality;
        // The left side is at most 0 and so always below 20; the row would restrict nothing.
        QTest::newRow("upper limit no ingredient reaches: never binds, removed")
            << 0.0 << -1.0 << 0.0 << 0.0 << 0 << 0.0 << 1 << 20.0 << ""
            << "";
        // The fixed part gives 5 x 4 = 20, leaving 10 - 20 = -10 on the right, and a left side
        // without negative coefficients is never below that.
        QTest::newRow("minimum the fixed part exceeds, no negative value: removed")
            << 1.0 << 2.0 << 5.0 << 4.0 << 1 << 10.0 << 0 << 0.0 << ""
            << "";
        // Here x1 - 2 x2 >= -10 can be broken by a large x2, so the row stays. Multiplied by -1 it
        // reads -x1 + 2 x2 <= 10, which keeps the right side positive and turns the surplus into a
        // slack.
        QTest::newRow("minimum the fixed part exceeds, a negative value: negated, slack +1")
            << 1.0 << -2.0 << 5.0 << 4.0 << 1 << 10.0 << 0 << 0.0 << "-1 2 +s = 10"
            << "";
        // 5 x 2 = 10 uses up the whole limit, and x1 + 2 x2 = 0 would force both free ingredients
        // to zero.
        QTest::newRow("equality the fixed part meets, values of one sign: refused")
            << 1.0 << 2.0 << 5.0 << 2.0 << 1 << 10.0 << 1 << 10.0 << "1 2 = 0" << refusedEquality;
        // Opposite signs can cancel out, for example with x1 = 2 and x2 = 1, so the equality can
        // be met with real amounts.
        QTest::newRow("equality the fixed part meets, values of both signs: kept")
            << 1.0 << -2.0 << 5.0 << 2.0 << 1 << 10.0 << 1 << 10.0 << "1 -2 = 0"
            << "";
        // The fixed part gives exactly the 10 wanted and the free ingredients contribute nothing,
        // so no condition is left.
        QTest::newRow("0 = 0: removed") << 0.0 << 0.0 << 5.0 << 2.0 << 1 << 10.0 << 1 << 10.0 << ""
                                        << "";
    }
    void constantLimitRows()
    {
        QFETCH(double, v1);
        QFETCH(double, v2);
        QFETCH(double, fixedValue);
        QFETCH(double, fixedAmount);
        QFETCH(int, minKind);
        QFETCH(double, min);
        QFETCH(int, maxKind);
        QFETCH(double, max);
        QFETCH(QString, rows);
        QFETCH(QString, refusal);
        FakeMatrix grid;
        grid.col(10, 2).row(1, "A").row(2, "B").row(3, "F");
        // Cells are addressed by indicator first and ingredient second.
        grid.cell(10, 1, v1).cell(10, 2, v2).cell(10, 3, fixedValue);
        ReceptLists lists;
        lists.addSrvn(1);
        lists.addSrvn(2);
        TReceptSrvn &fixed = lists.addSrvn(3);
        fixed.Fixed = 1;
        fixed.Kolich = fixedAmount;
        TReceptPkzt &p = lists.addPkzt(10, QStringLiteral("Протеин"));
        p.MinKind = static_cast<quint8>(minKind);
        p.Min = min;
        p.MaxKind = static_cast<quint8>(maxKind);
        p.Max = max;
        // The fixed amount goes in twice: as the quantity of ingredient 3 and as the total of the
        // fixed ingredients, which are the same number here.
        const Build b = build(grid, lists, false, fixedAmount, refusal.isEmpty() ? 0 : 1);
        QCOMPARE(b.ok, refusal.isEmpty());
        QCOMPARE(b.messages, refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // Only the coefficients before the equals sign are compared for a refused row, not its
        // right side.
        if (!refusal.isEmpty()) {
            // The refused row stays in the arrays.
            QCOMPARE(b.rows.section(QStringLiteral(" = "), 0, 0),
                     rows.section(QStringLiteral(" = "), 0, 0));
            return;
        }
        QCOMPARE(b.rows, rows);
        QCOMPARE(LpSrvnColCount, 2);
        // Maps a column to its ingredient code. Entry 0 is filler, since columns count from 1, and
        // the fixed ingredient 3 has no column.
        QCOMPARE(LpColSrvnCode, (std::vector<int>{0, 1, 2}));
        QCOMPARE(LpCost[1], 100.0);
    }

    void ingredientBoundsComeBeforeIndicatorRows()
    {
        // Upper bound first, then the lower bound; a fixed ingredient is no
        // column.
        FakeMatrix grid;
        grid.col(10, 2).row(1, "A").row(2, "B").row(3, "C").cell(10, 1, 1).cell(10, 2, 1);
        ReceptLists lists;
        // The second argument is the price, which appears again in LpCost below.
        TReceptSrvn &a = lists.addSrvn(1, 120.0);
        a.HasMax = true;
        a.Max = 5;
        a.HasMin = true;
        a.Min = 1;
        lists.addSrvn(2, 80.0).Fixed = 0;
        TReceptSrvn &fixed = lists.addSrvn(3);
        fixed.Fixed = 1;
        TReceptPkzt &p = lists.addPkzt(10, QStringLiteral("Протеин"));
        p.MinKind = 1;
        p.Min = 3;
        const Build b = build(grid, lists);
        QVERIFY(b.ok);
        // The rows say x1 <= 5, x1 >= 1 and x1 + x2 >= 3.
        QCOMPARE(b.rows, QStringLiteral("1 0 +s = 5; 1 0 -s = 1; 1 1 -s = 3"));
        // Entry 0 is filler, the two prices follow, and the three slack columns cost nothing.
        QCOMPARE(LpCost, (RealArrayParam{0, 120, 80, 0, 0, 0}));
    }

    void formulaLimitPerDryMatter_data()
    {
        QTest::addColumn<double>("fixedAmount");
        QTest::addColumn<QString>("rows");
        // Protein (g/kg) >= 150 x dry matter (%: 0.01 kg per kg and %):
        // ingredient 1 has 100 g/kg at 90 %, ingredient 2 200 g/kg at 30 %:
        // 100 - 1.5 x 90 = -35 and 200 - 1.5 x 30 = 155. The right-hand side
        // is 0: the row gets a surplus column.
        QTest::newRow("no fixed part") << 0.0 << "-35 155 -s = 0";
        // A fixed ingredient of 50 g/kg at 90 %, 2 kg: 2 x (135 - 50) = 170.
        QTest::newRow("fixed part moves to the right") << 2.0 << "-35 155 -s = 170";
    }
    void formulaLimitPerDryMatter()
    {
        QFETCH(double, fixedAmount);
        QFETCH(QString, rows);
        FakeMatrix grid;
        grid.col(1, 1).col(10, 2).row(1, "A").row(2, "B").row(3, "F");
        grid.cell(10, 1, 100).cell(1, 1, 90).cell(10, 2, 200).cell(1, 2, 30);
        grid.cell(10, 3, 50).cell(1, 3, 90);
        ReceptLists lists;
        lists.addSrvn(1);
        lists.addSrvn(2);
        TReceptSrvn &fixed = lists.addSrvn(3);
        fixed.Fixed = 1;
        fixed.Kolich = fixedAmount;
        // Dry matter has no limit of its own and so yields no row; it is listed because the
        // protein formula can only use indicators that have a record.
        lists.addPkzt(1, QStringLiteral("СВ"), 1);
        TReceptPkzt &p = lists.addPkzt(10, QStringLiteral("Протеин"));
        // With this kind the limit is taken from the terms and not from Min. Each term is an
        // indicator code and its factor, and its share moves to the left side of the row.
        p.MinKind = 255;
        ReceptLists::addTerm(p.MinTerms, 1, 150.0);
        // A term of an indicator without a record is ignored.
        ReceptLists::addTerm(p.MinTerms, 77, 5.0);
        const Build b = build(grid, lists, false, fixedAmount);
        QVERIFY(b.ok);
        QCOMPARE(b.rows, rows);
    }

    // The coefficient is 100 - 1.5 x 90 = -35, so every kilogram of the only ingredient takes the
    // ration further from the limit. A formula limit is refused with a different text from that of
    // an equality.
    void formulaLimitThatCannotBeMetIsRefused()
    {
        FakeMatrix grid;
        grid.col(1, 1).col(10, 2).row(1, "A").cell(10, 1, 100).cell(1, 1, 90);
        ReceptLists lists;
        lists.addSrvn(1);
        lists.addPkzt(1, QStringLiteral("СВ"), 1);
        TReceptPkzt &p = lists.addPkzt(10, QStringLiteral("Протеин"));
        p.MinKind = 255;
        ReceptLists::addTerm(p.MinTerms, 0, 5.0);
        ReceptLists::addTerm(p.MinTerms, 1, 150.0);
        const Build b = build(grid, lists, false, 0.0, 1);
        QVERIFY(!b.ok);
        QCOMPARE(b.messages,
                 QStringList{QStringLiteral(
                     "БАЛАНСИРАНЕТО Е НЕВЪЗМОЖНО!\n\nНевъзможно съотношение за ПРОТЕИН")});
    }

    void premixRuleLeavesMicroElementsToPremixes()
    {
        // Zinc (micro-element) in a premix, a feed and a fixed feed: with the
        // rule only the premix counts, also for the fixed part.
        FakeMatrix grid;
        // The last argument marks the indicator as a micro-element and, in row(), the ingredient
        // as a premix.
        grid.col(20, 3, true).row(1, "Премикс", true).row(2, "Фураж").row(3, "Фикс");
        grid.cell(20, 1, 5000).cell(20, 2, 30).cell(20, 3, 40);
        ReceptLists lists;
        lists.addSrvn(1);
        lists.addSrvn(2);
        TReceptSrvn &fixed = lists.addSrvn(3);
        fixed.Fixed = 1;
        fixed.Kolich = 2;
        TReceptPkzt &p = lists.addPkzt(20, QStringLiteral("Цинк"), 3);
        p.MinKind = 1;
        p.Min = 500;
        // The feed's coefficient becomes 0 and the fixed feed's 2 x 40 is not deducted, so the
        // full 500 must come from the premix.
        QCOMPARE(build(grid, lists, true, 2).rows, QStringLiteral("5000 0 -s = 500"));
        // Without the rule the feed counts with its 30, and the fixed feed covers 80 of the 500.
        QCOMPARE(build(grid, lists, false, 2).rows, QStringLiteral("5000 30 -s = 420"));
    }

    void dryMatterRows_data()
    {
        QTest::addColumn<bool>("roughage");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("fixedAmount");
        QTest::addColumn<QString>("rows");
        // Columns: a base ration (kind 1, 0.8 kg roughage and 0.1 kg
        // concentrated dry matter per kg), a roughage (kind 3, 90 %), an
        // intermediate feed (kind 5, 40 %: half of 0.4 to each group) and a
        // concentrated feed (kind 4, 88 %). A fixed roughage of 50 % adds
        // 0.5 kg per kg to the roughage group.
        QTest::newRow("roughage minimum and maximum")
            << true << 5.0 << 8.0 << 0.0 << "0.8 0.9 0.2 0 -s = 5; 0.8 0.9 0.2 0 +s = 8";
        QTest::newRow("roughage 5 kg minimum and maximum: one equality")
            << true << 5.0 << 5.0 << 0.0 << "0.8 0.9 0.2 0 = 5";
        // 4 kg of the fixed roughage bring 4 x 0.5 = 2 kg of dry matter, which lowers both limits:
        // 5 to 3 and 8 to 6.
        QTest::newRow("fixed roughage moves to the right")
            << true << 5.0 << 8.0 << 4.0 << "0.8 0.9 0.2 0 -s = 3; 0.8 0.9 0.2 0 +s = 6";
        // The minimum becomes 2 - 2 = 0 and can no longer be missed; the maximum still binds at 8
        // - 2 = 6.
        QTest::newRow("a minimum the fixed part reaches is left out")
            << true << 2.0 << 8.0 << 4.0 << "0.8 0.9 0.2 0 +s = 6";
        QTest::newRow("concentrated-feed minimum")
            << false << 2.0 << 0.0 << 0.0 << "0.1 0 0.2 0.88 -s = 2";
        QTest::newRow("no active limit: no row") << false << 0.0 << 0.0 << 0.0 << "";
    }
    void dryMatterRows()
    {
        QFETCH(bool, roughage);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, fixedAmount);
        QFETCH(QString, rows);
        FakeMatrix grid;
        grid.col(1, 1).row(1, "Б").row(2, "Р").row(3, "М").row(4, "К").row(5, "Ф");
        // The base ration has no dry-matter cell; its shares of the two groups come from SuObm and
        // SuKnc.
        grid.cell(1, 2, 90).cell(1, 3, 40).cell(1, 4, 88).cell(1, 5, 50);
        ReceptLists lists;
        TReceptSrvn &base = lists.addSrvn(1, 100, 1);
        base.SuObm = 0.8;
        base.SuKnc = 0.1;
        lists.addSrvn(2, 100, 3);
        lists.addSrvn(3, 100, 5);
        lists.addSrvn(4, 100, 4);
        TReceptSrvn &fixed = lists.addSrvn(5, 100, 3);
        fixed.Fixed = 1;
        fixed.Kolich = fixedAmount;
        bool ok = false;
        // A zero in the data means no limit and becomes a switch here. Both groups receive the
        // same two numbers, but only the tested group has its switches on.
        const bool hasMin = min > 0, hasMax = max > 0;
        BuildRationLp(grid, lists.pkzt, lists.srvn, 6, false, false, 0, fixedAmount,
                      roughage && hasMin, roughage && hasMax, min, max, !roughage && hasMin,
                      !roughage && hasMax, min, max, 0.01, ok);
        QVERIFY(ok);
        QCOMPARE(programmeText(), rows);
    }

    void desiredTotalRow()
    {
        FakeMatrix grid;
        grid.row(1, "A").row(2, "B").row(3, "C");
        ReceptLists lists;
        lists.addSrvn(1);
        lists.addSrvn(2);
        TReceptSrvn &fixed = lists.addSrvn(3);
        fixed.Fixed = 1;
        fixed.Kolich = 4;
        bool ok = false;
        BuildRationLp(grid, lists.pkzt, lists.srvn, 6, false, true, 20, 4.0, false, false, 0, 0,
                      false, false, 0, 0, 0.01, ok);
        QVERIFY(ok);
        // The fixed 4 kg count towards the 20, so the free ingredients must add up to exactly 16;
        // being an equality, the row has no slack.
        QCOMPARE(programmeText(), QStringLiteral("1 1 = 16"));
    }

    void concentrateRowsUseAHundredthOfTheAmount()
    {
        // 10 % protein (unit factor 0.01 kg) in % of the mixture: 0.001 kg per
        // % of the ingredient, so 50 % of it give 0.05 kg per kg of mixture.
        FakeMatrix grid;
        // The scale applies to every coefficient: the second ingredient gives 20 x 0.01 x 0.01 =
        // 0.002.
        grid.amountScale = 0.01;
        grid.col(10, 1).row(1, "A").row(2, "B").cell(10, 1, 10).cell(10, 2, 20);
        ReceptLists lists;
        lists.addSrvn(1);
        lists.addSrvn(2);
        TReceptPkzt &p = lists.addPkzt(10, QStringLiteral("Протеин"), 1);
        p.MinKind = 1;
        p.Min = 0.05;
        QCOMPARE(build(grid, lists).rows, QStringLiteral("0.001 0.002 -s = 0.05"));
    }

    void limitsInAnotherUnitOfTheSameKind()
    {
        // Values in g/kg (amount unit g), limits in % (amount unit kg): the
        // factor is 1 x 1 / 1000.
        FakeMatrix grid;
        grid.col(10, 2).row(1, "A").cell(10, 1, 200);
        ReceptLists lists;
        lists.addSrvn(1);
        TReceptPkzt &p = lists.addPkzt(10, QStringLiteral("Протеин"));
        // The record's unit differs from that of the grid's column. The values are converted to
        // the record's unit, 200 / 1000 = 0.2, and the limit of 2 stays as entered.
        p.RcDim = 1;
        p.MinKind = 1;
        p.Min = 2;
        QCOMPARE(build(grid, lists).rows, QStringLiteral("0.2 -s = 2"));
    }
};

// A core application is enough here, as DialogScript answers the messages.
QTEST_GUILESS_MAIN(TestRationLp)
#include "test_rationlp.moc"
