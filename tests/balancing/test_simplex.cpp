#include <QTest>

#include "balancing/DclSimpl.h"
#include "balancing/Simplex.h"
#include "common/LpTestPrograms.h"

#include <cmath>
#include <vector>

using Rows = std::vector<std::vector<double>>;

namespace {

// Puts a tableau into the solver's arrays. rows[j] holds the entries of columns
// 1..n of row j + 1 (slack and surplus columns written out), cost the costs of
// columns 1..n.
void setProgramme(const Rows &rows, const std::vector<double> &rhs, const std::vector<double> &cost,
                  int ingredientColumns = -1)
{
    const int m = static_cast<int>(rows.size());
    const int n = static_cast<int>(cost.size());
    LpRowCount = m;
    LpColCount = n;
    LpSrvnColCount = ingredientColumns < 0 ? n : ingredientColumns;
    LpMatrix.assign(m + 1, RealArrayParam(n + 1, 0.0));
    LpRhs.assign(m + 1, 0.0);
    LpCost.assign(n + 1, 0.0);
    for (int j = 1; j <= m; ++j) {
        for (int i = 1; i <= n; ++i)
            LpMatrix[j][i] = rows[j - 1][i - 1];
        LpRhs[j] = rhs[j - 1];
    }
    for (int i = 1; i <= n; ++i)
        LpCost[i] = cost[i - 1];
}

struct Outcome {
    int status = -1;
    std::vector<int> basis;
};

Outcome solve(int direction = 1, int zeroPrec = 8, int costPrec = 4)
{
    Outcome out;
    out.basis.assign(LpRowCount + 1, 0);
    SolveSimplex(direction, zeroPrec, costPrec, out.status, out.basis);
    return out;
}

// Value of column c in the final basis.
double valueOf(const Outcome &out, int c)
{
    for (int j = 1; j <= LpRowCount; ++j)
        if (out.basis[j] == c)
            return LpRhs[j];
    return 0.0;
}

// Klee and Minty's cube in n dimensions, least-cost form: the largest-reduced-
// cost rule visits all 2^n vertices. Each row's slack column comes before the
// cube's columns (columns n + 1..2n), so that the start basis is the origin.
void setKleeMinty(int n)
{
    Rows rows(n, std::vector<double>(2 * n, 0.0));
    std::vector<double> rhs(n), cost(2 * n, 0.0);
    for (int i = 0; i < n; ++i) {
        rows[i][i] = 1.0;
        for (int j = 0; j < i; ++j)
            rows[i][n + j] = 2.0 * std::pow(10.0, i - j);
        rows[i][n + i] = 1.0;
        rhs[i] = std::pow(100.0, i);
        cost[n + i] = -std::pow(10.0, n - i - 1);
    }
    setProgramme(rows, rhs, cost, 0);
}

} // namespace

class TestSimplex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slackRowsNeedNoArtificialColumn()
    {
        // max 3x + 2y, x + y <= 4, x + 3y <= 6, x <= 3: optimum x = 3, y = 1.
        setProgramme({{1, 1, 1, 0, 0}, {1, 3, 0, 1, 0}, {1, 0, 0, 0, 1}}, {4, 6, 3},
                     {3, 2, 0, 0, 0}, 2);
        const Outcome out = solve(-1);
        QCOMPARE(out.status, 0);
        QCOMPARE(LpColCount, 5);
        QCOMPARE(LpCost.size(), size_t(6));
        QCOMPARE(valueOf(out, 1), 3.0);
        QCOMPARE(valueOf(out, 2), 1.0);
        // Every archived basis is a feasible one of the original columns.
        for (int s = 1; s <= LpSolCount; ++s)
            for (int j = 1; j <= LpRowCount; ++j) {
                QVERIFY(LpBasisArchive[s][j] >= 1 && LpBasisArchive[s][j] <= 5);
                QVERIFY(LpSolArchive[s][j] >= 0.0);
            }
    }

    void artificialCostFollowsLargestCost_data()
    {
        QTest::addColumn<std::vector<double>>("cost");
        QTest::addColumn<double>("bigM");
        QTest::newRow("all costs 0") << std::vector<double>{0, 0} << 100.0;
        QTest::newRow("largest 9.5") << std::vector<double>{9.5, 3} << 100.0;
        QTest::newRow("largest exactly 10") << std::vector<double>{2, 10} << 1000.0;
        QTest::newRow("largest 250") << std::vector<double>{250, 7} << 10000.0;
        QTest::newRow("negative costs count as 0") << std::vector<double>{-500, -3} << 100.0;
        QTest::newRow("largest 2000") << std::vector<double>{1999.99, 2000} << 100000.0;
    }
    void artificialCostFollowsLargestCost()
    {
        QFETCH(std::vector<double>, cost);
        QFETCH(double, bigM);
        // x1 + x2 = 1 has no unit column (both columns are in the second row).
        setProgramme({{1, 1, 0}, {1, 1, 1}}, {1, 5}, {cost[0], cost[1], 0});
        solve();
        QCOMPARE(LpColCount, 4);
        QCOMPARE(LpCost[4], bigM);
    }

    void unitColumnRowIsNormalisedBeforeTheFirstPivot()
    {
        // 4 x1 + 2 x2 = 8; x1 is the unit column of the row. x2 is too dear to enter.
        setProgramme({{4, 2}}, {8}, {1, 10});
        const Outcome out = solve();
        QCOMPARE(out.status, 0);
        QCOMPARE(LpColCount, 2);
        QCOMPARE(out.basis[1], 1);
        QCOMPARE(LpMatrix[1][1], 1.0);
        QCOMPARE(LpMatrix[1][2], 0.5);
        QCOMPARE(LpRhs[1], 2.0);
        QCOMPARE(LpRedCost[2], 0.5 * 1 - 10.0);
        QCOMPARE(LpSolCount, 1);
        QCOMPARE(LpSolArchive[1][1], 2.0);
    }

    void emptyProgrammeArchivesOnlyTheEmptyBasis()
    {
        setProgramme({}, {}, {3, 0, 7});
        const Outcome out = solve();
        QCOMPARE(out.status, 0);
        QCOMPARE(LpRedCost.size(), size_t(4));
        QCOMPARE(LpRedCost[1], -3.0);
        QCOMPARE(LpRedCost[2], 0.0);
        QCOMPARE(LpRedCost[3], -7.0);
        QCOMPARE(LpSolCount, 1);
        QCOMPARE(LpBasisArchive.size(), size_t(2));
        QCOMPARE(LpBasisArchive[1], std::vector<int>{0});
        QCOMPARE(LpSolArchive[1].size(), size_t(1));
    }

    void leavingRowTies_data()
    {
        // The entering column x1 (cost -1) against slack rows; x1's entry and
        // right-hand side per row.
        QTest::addColumn<std::vector<double>>("entry");
        QTest::addColumn<std::vector<double>>("rhs");
        QTest::addColumn<int>("leaving");
        QTest::newRow("smallest ratio")
            << std::vector<double>{1, 2, 1} << std::vector<double>{5, 4, 3} << 2;
        QTest::newRow("equal non-zero ratios: earlier row")
            << std::vector<double>{1, 2} << std::vector<double>{2, 4} << 1;
        QTest::newRow("ratios equal at the zero precision: earlier row")
            << std::vector<double>{1, 1} << std::vector<double>{2.000000001, 2} << 1;
        QTest::newRow("ratios apart at the zero precision: smaller")
            << std::vector<double>{1, 1} << std::vector<double>{2.0000001, 2} << 2;
        QTest::newRow("zero ratios: larger entry")
            << std::vector<double>{1, 3, 2} << std::vector<double>{0, 0, 0} << 2;
        QTest::newRow("zero ratios, equal entries: earlier row")
            << std::vector<double>{2, 2} << std::vector<double>{0, 0} << 1;
        QTest::newRow("right-hand side zero at the precision counts as zero")
            << std::vector<double>{1, 3} << std::vector<double>{0.000000001, 0} << 2;
        QTest::newRow("entry zero at the precision is no candidate")
            << std::vector<double>{0.000000001, 1} << std::vector<double>{0, 4} << 2;
    }
    void leavingRowTies()
    {
        QFETCH(std::vector<double>, entry);
        QFETCH(std::vector<double>, rhs);
        QFETCH(int, leaving);
        const int m = static_cast<int>(entry.size());
        Rows rows(m, std::vector<double>(m + 1, 0.0));
        std::vector<double> cost(m + 1, 0.0);
        cost[0] = -1;
        for (int j = 0; j < m; ++j) {
            rows[j][0] = entry[j];
            rows[j][j + 1] = 1;
        }
        setProgramme(rows, rhs, cost, 1);
        const Outcome out = solve();
        QCOMPARE(out.status, 0);
        QCOMPARE(out.basis[leaving], 1);
        QCOMPARE(LpSolCount, 1);
    }

    void enteringColumnTies_data()
    {
        QTest::addColumn<double>("cost1");
        QTest::addColumn<double>("cost2");
        QTest::addColumn<int>("entering");
        QTest::newRow("equal at the cost precision: lower column") << -1.0 << -1.00001 << 1;
        QTest::newRow("equal, the first one larger") << -1.00001 << -1.0 << 1;
        QTest::newRow("apart at the cost precision: larger") << -1.0 << -1.001 << 2;
        QTest::newRow("equal costs") << -2.0 << -2.0 << 1;
    }
    void enteringColumnTies()
    {
        QFETCH(double, cost1);
        QFETCH(double, cost2);
        QFETCH(int, entering);
        // x1 + x2 + s = 1: whichever enters first fills the row, and the other
        // one's reduced cost is then below the cost precision or negative.
        setProgramme({{1, 1, 1}}, {1}, {cost1, cost2, 0}, 2);
        const Outcome out = solve();
        QCOMPARE(out.status, 0);
        QCOMPARE(out.basis[1], entering);
        QCOMPARE(LpSolCount, 1);
    }

    void infeasibleProgrammeEndsWithStatus3AndArchivesTheFinalBasis()
    {
        // x1 >= 2 and x1 <= 1.
        setProgramme({{1, -1, 0}, {1, 0, 1}}, {2, 1}, {5, 0, 0}, 1);
        const Outcome out = solve();
        QCOMPARE(out.status, 3);
        QCOMPARE(LpColCount, 4);
        QVERIFY(LpSolCount >= 1);
        QCOMPARE(LpBasisArchive[LpSolCount], out.basis);
        QCOMPARE(std::vector<double>(LpSolArchive[LpSolCount]),
                 std::vector<double>(LpRhs.begin(), LpRhs.begin() + LpRowCount + 1));
        bool artificialBasic = false;
        for (int j = 1; j <= LpRowCount; ++j)
            artificialBasic = artificialBasic || out.basis[j] == 4;
        QVERIFY(artificialBasic);
    }

    void redundantEqualityLeavesAnArtificialAtLevelZero()
    {
        // x1 + x2 = 10 twice: after x1 enters, the second row's artificial stays
        // basic at level 0 with no column to replace it. The mix is feasible
        // and optimal: status 0, not 3.
        setProgramme({{1, 1}, {1, 1}}, {10, 10}, {1, 2}, 2);
        const Outcome out = solve();
        QCOMPARE(out.status, 0);
        QVERIFY(LastSimplexRun.artificialLeft);
        QCOMPARE(valueOf(out, 1), 10.0);
        QCOMPARE(valueOf(out, 2), 0.0);
        QCOMPARE(LpBasisArchive[LpSolCount], out.basis);
    }

    void unboundedProgrammeEndsWithStatus2()
    {
        // min -x1 with x1 - x2 <= 1: x1 and x2 grow together without end.
        setProgramme({{1, -1, 1}}, {1}, {-1, 0, 0}, 2);
        const Outcome out = solve();
        QCOMPARE(out.status, 2);
        QCOMPARE(out.basis[1], 1);
        QCOMPARE(LpSolCount, 1);
    }

    void equalityNeedsArtificialAndFindsTheCheapestMix()
    {
        // Two feeds of 10 and 20 energy at costs 60 and 150; at least 150
        // energy, at most 12 kg in total, feed 1 at most 8 kg.
        // Optimum: 8 kg of the cheaper energy of feed 1, 3.5 kg of feed 2.
        setProgramme({{10, 20, -1, 0, 0}, {1, 1, 0, 1, 0}, {1, 0, 0, 0, 1}}, {150, 12, 8},
                     {60, 150, 0, 0, 0}, 2);
        const Outcome out = solve();
        QCOMPARE(out.status, 0);
        QCOMPARE(LpColCount, 6);
        QCOMPARE(LpCost[6], 10000.0);
        QVERIFY(std::fabs(valueOf(out, 1) - 8.0) < 1e-12);
        QVERIFY(std::fabs(valueOf(out, 2) - 3.5) < 1e-12);
        // No intermediate archived basis holds the artificial column.
        for (int s = 1; s < LpSolCount; ++s)
            for (int j = 1; j <= LpRowCount; ++j)
                QVERIFY(LpBasisArchive[s][j] != 6);
        QCOMPARE(LpBasisArchive[LpSolCount], out.basis);
    }

    void pivotCountOnKleeMintyCube_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("archived");
        // 2^n - 1 pivots; every pivot after the first archives the basis before
        // it, and the final basis is archived too. The archive keeps the
        // latest 250 bases. A run goes on past 250 pivots up to a bound of
        // 250 + 25 (rows + columns) pivots, 925 for 9 dimensions.
        QTest::newRow("7: 127 pivots") << 7 << 0 << 127;
        QTest::newRow("8: 255 pivots, optimal past the cap of 250") << 8 << 0 << 250;
        QTest::newRow("9: 511 pivots, within the bound of 925") << 9 << 0 << 250;
    }
    void pivotCountOnKleeMintyCube()
    {
        QFETCH(int, dimension);
        QFETCH(int, status);
        QFETCH(int, archived);
        setKleeMinty(dimension);
        const Outcome out = solve();
        QCOMPARE(out.status, status);
        QCOMPARE(LpSolCount, archived);
        if (status == 0)
            QCOMPARE(valueOf(out, 2 * dimension), std::pow(100.0, dimension - 1));
    }

    void programmeAbove255RowsAndColumnsIsSolved()
    {
        // 300 feeds of at most 1 kg each, 3.5 kg in total, at the least cost.
        const int n = 300;
        LpTestProgramme lp;
        lp.colCount = n;
        for (int c = 0; c < n; ++c) {
            lp.cost.push_back(100.0 + (c * 37) % n);
            LpTestRow bound;
            bound.coef.assign(n, 0.0);
            bound.coef[c] = 1.0;
            bound.sense = 'L';
            bound.rhs = 1.0;
            lp.rows.push_back(bound);
        }
        LpTestRow total;
        total.coef.assign(n, 1.0);
        total.sense = 'E';
        total.rhs = 3.5;
        lp.rows.push_back(total);
        loadIntoSolver(lp);
        const Outcome out = solve();
        QCOMPARE(out.status, 0);
        QCOMPARE(LpRowCount, 301);
        QCOMPARE(LpColCount, 601);
        const auto x = solverColumnValues(out.basis, n);
        // The four cheapest costs are 100, 101, 102, 103.
        QVERIFY(std::fabs(objectiveOf(lp, x) - (100 + 101 + 102 + 0.5 * 103)) < 1e-9);
        QVERIFY(largestRowViolation(lp, x) < 1e-12);
    }

    void sizesOfTheInputArraysAreFitted()
    {
        // Arrays left longer or shorter than the counts say by an earlier use.
        setProgramme({{1, 1, 0}, {1, 1, 1}}, {1, 5}, {1, 2, 0});
        LpMatrix[1].resize(10, 7.0);
        LpMatrix[2].resize(10, 7.0);
        LpCost.pop_back();
        std::vector<int> basis; // not sized by the caller
        int status = -1;
        SolveSimplex(1, 8, 4, status, basis);
        QCOMPARE(status, 0);
        QCOMPARE(basis.size(), size_t(3));
        QCOMPARE(LpColCount, 4);
        QCOMPARE(LpMatrix[1].size(), size_t(5));
    }
};

QTEST_MAIN(TestSimplex)
#include "test_simplex.moc"
