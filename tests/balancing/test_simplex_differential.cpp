#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include "balancing/DclSimpl.h"
#include "balancing/Simplex.h"
#include "common/LpTestPrograms.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

// The solver against GLPK on generated ration-like programmes and on GLPK's own
// example programmes.

namespace {

constexpr int ProgrammeCount = 1000;
constexpr int InfeasibleCount = 250;
constexpr double Tolerance = 1e-6;

const char *const ExamplesFolder = "/usr/share/doc/glpk-utils/examples";

struct Run {
    int status = -1;
    std::vector<int> basis;
    int columns = 0;     // columns before the run: structural, slack and surplus
    int artificials = 0; // columns the run appended
    // The solver's form of the programme as loaded: every column, slack and
    // surplus ones too.
    realmatrix a;
    RealArrayParam b;
};

Run runSolver(const LpTestProgramme &lp, int zeroPrec = 8)
{
    loadIntoSolver(lp);
    Run run;
    run.columns = LpColCount;
    run.a = LpMatrix;
    run.b = LpRhs;
    run.basis.assign(LpRowCount + 1, 0);
    SolveSimplex(1, zeroPrec, 4, run.status, run.basis);
    run.artificials = LpColCount - run.columns;
    return run;
}

// Rows of the solver's form that have no unit column and so start on an
// artificial column.
std::vector<int> rowsWithoutUnitColumn(const LpTestProgramme &lp)
{
    loadIntoSolver(lp);
    std::vector<int> rows;
    for (int j = 1; j <= LpRowCount; ++j) {
        bool found = false;
        for (int k = 1; k <= LpColCount && !found; ++k) {
            if (!(LpMatrix[j][k] > 0.0))
                continue;
            bool unit = true;
            for (int l = 1; l <= LpRowCount && unit; ++l)
                unit = l == j || LpMatrix[l][k] == 0.0;
            found = unit;
        }
        if (!found)
            rows.push_back(j);
    }
    return rows;
}

// The programme the solver really solves: one artificial column of cost bigM
// in each row without a unit column.
LpTestProgramme withArtificialColumns(const LpTestProgramme &lp, const std::vector<int> &rows,
                                      double bigM)
{
    LpTestProgramme big = lp;
    for (int j : rows) {
        ++big.colCount;
        big.cost.push_back(bigM);
        for (int i = 0; i < static_cast<int>(big.rows.size()); ++i)
            big.rows[i].coef.push_back(i + 1 == j ? 1.0 : 0.0);
    }
    return big;
}

// The archive holds at most 250 entries, none but the last with an artificial
// column, and the last is the final basis.
QString archiveFault(const Run &run)
{
    if (LpSolCount < 1 || LpSolCount > 250)
        return QStringLiteral("archive of %1 entries").arg(LpSolCount);
    for (int s = 1; s < LpSolCount; ++s)
        for (int j = 1; j <= LpRowCount; ++j)
            if (LpBasisArchive[s][j] > run.columns)
                return QStringLiteral("artificial column in archive entry %1").arg(s);
    if (LpBasisArchive[LpSolCount] != run.basis)
        return QStringLiteral("last archive entry is not the final basis");
    if (!std::equal(LpRhs.begin(), LpRhs.end(), LpSolArchive[LpSolCount].begin(),
                    LpSolArchive[LpSolCount].end()))
        return QStringLiteral("last archived solution is not the final one");
    return QString();
}

double relativeGap(double a, double b)
{
    return std::fabs(a - b) / std::max(1.0, std::fabs(b));
}

// Whether a run at the zero precision ends optimal and agrees with GLPK.
bool agreesAt(const LpTestProgramme &lp, const GlpkOutcome &glpk, int zeroPrec)
{
    const Run run = runSolver(lp, zeroPrec);
    if (run.status != 0)
        return false;
    const auto x = solverColumnValues(run.basis, lp.colCount);
    return relativeGap(objectiveOf(lp, x), glpk.objective) <= Tolerance &&
           largestRowViolation(lp, x) <= Tolerance;
}

// Empty when a run ends optimal at GLPK's optimum (1e-6 relative) within 1e-6
// of every row's scale, with a sound archive; else what is wrong.
QString faultAgainstGlpk(const LpTestProgramme &lp, const GlpkOutcome &glpk)
{
    const Run run = runSolver(lp);
    if (run.status != 0)
        return QStringLiteral("status %1").arg(run.status);
    const QString archive = archiveFault(run);
    if (!archive.isEmpty())
        return archive;
    const auto x = solverColumnValues(run.basis, lp.colCount);
    const double objective = objectiveOf(lp, x);
    if (relativeGap(objective, glpk.objective) > Tolerance)
        return QStringLiteral("objective %1 against %2 (%3 pivots, went on: %4%5%6%7%8)")
            .arg(objective, 0, 'g', 12)
            .arg(glpk.objective, 0, 'g', 12)
            .arg(LastSimplexRun.pivots)
            .arg(LastSimplexRun.repeatedBasis)
            .arg(LastSimplexRun.pivotCap)
            .arg(LastSimplexRun.artificialLeft)
            .arg(LastSimplexRun.valuesOffRow)
            .arg(LastSimplexRun.notOptimal);
    const double violation = largestRowViolation(lp, x);
    if (violation > Tolerance)
        return QStringLiteral("row violated by %1").arg(violation, 0, 'g', 3);
    // The slack and surplus values of the result meet the solver's form of
    // every row too.
    const auto all = solverColumnValues(run.basis, run.columns);
    for (int j = 1; j < static_cast<int>(run.b.size()); ++j) {
        double activity = 0.0;
        for (int k = 1; k <= run.columns; ++k)
            activity += run.a[j][k] * all[k - 1];
        if (std::fabs(activity - run.b[j]) > Tolerance * std::max(1.0, std::fabs(run.b[j])))
            return QStringLiteral("row %1 of the solver's form missed by %2")
                .arg(j)
                .arg(activity - run.b[j], 0, 'g', 3);
    }
    return QString();
}

// The programme with about a third of its indicator rows (rows of more than one
// column) stated in a unit factor times coarser: their coefficients and
// right-hand sides divided by factor, as for an indicator kept in kg instead
// of g.
LpTestProgramme inCoarserUnits(LpTestProgramme lp, double factor, std::uint64_t seed)
{
    LpRandom rnd(seed * 7919 + 3);
    for (auto &row : lp.rows) {
        const auto used =
            std::count_if(row.coef.begin(), row.coef.end(), [](double v) { return v != 0.0; });
        if (used < 2 || !rnd.chance(1.0 / 3.0))
            continue;
        for (double &v : row.coef)
            v /= factor;
        row.rhs /= factor;
    }
    return lp;
}

// The programme with one of its lower-limit rows of more than one column
// stated in a unit factor times coarser, as one indicator kept in kg among
// others in g; false when it has no such row.
bool withOneRowCoarser(LpTestProgramme &lp, double factor, std::uint64_t seed)
{
    std::vector<int> candidates;
    for (int j = 0; j < static_cast<int>(lp.rows.size()); ++j) {
        const LpTestRow &row = lp.rows[j];
        const auto used =
            std::count_if(row.coef.begin(), row.coef.end(), [](double v) { return v != 0.0; });
        if (row.sense == 'G' && used >= 2)
            candidates.push_back(j);
    }
    if (candidates.empty())
        return false;
    LpRandom rnd(seed * 104729 + 11);
    LpTestRow &row = lp.rows[candidates[rnd.integer(0, int(candidates.size()) - 1)]];
    for (double &v : row.coef)
        v /= factor;
    row.rhs /= factor;
    return true;
}

} // namespace

class TestSimplexDifferential : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void generatedProgrammesAgreeWithGlpk()
    {
        QElapsedTimer timer;
        timer.start();
        std::map<std::string, int> causes;
        std::map<std::string, QStringList> examples;
        QStringList wrongOptima;
        int unexplainedWrongOptima = 0;
        int statusCount[4] = {0, 0, 0, 0};
        int largestRows = 0, largestColumns = 0;
        // Rows of the largest programme that ended optimal, of the smallest that
        // reached the pivot cap.
        int largestOptimalRows = 0, smallestCappedRows = 1 << 30;
        // Per 20 rows of programme size: programmes, and those stopped by the cap.
        std::map<int, std::pair<int, int>> bySize;

        for (int seed = 1; seed <= ProgrammeCount; ++seed) {
            const LpTestProgramme lp = generateRationProgramme(seed);
            const GlpkOutcome glpk = solveWithGlpk(lp);
            QVERIFY2(glpk.optimal, qPrintable(QStringLiteral("GLPK, seed %1").arg(seed)));

            const Run run = runSolver(lp);
            QVERIFY(run.status >= 0 && run.status <= 3);
            ++statusCount[run.status];
            auto &size = bySize[LpRowCount / 20 * 20];
            ++size.first;
            size.second += run.status == 1;
            largestRows = std::max(largestRows, LpRowCount);
            largestColumns = std::max(largestColumns, LpColCount);
            const QString fault = archiveFault(run);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(fault)));

            const QString shape = QStringLiteral("seed %1 (%2 rows, %3 columns, %4 artificial)")
                                      .arg(seed)
                                      .arg(LpRowCount)
                                      .arg(run.columns)
                                      .arg(run.artificials);
            if (run.status == 0) {
                largestOptimalRows = std::max(largestOptimalRows, LpRowCount);
                const auto x = solverColumnValues(run.basis, lp.colCount);
                const double objective = objectiveOf(lp, x);
                const double gap = relativeGap(objective, glpk.objective);
                const double violation = largestRowViolation(lp, x);
                if (gap > Tolerance || violation > Tolerance) {
                    // Zero tests at 8 decimals are absolute: entries below half a
                    // unit of the 8th decimal are left out of the elimination.
                    // Such a result must agree once the zero precision is finer.
                    const bool explained = agreesAt(lp, glpk, 10);
                    if (!explained)
                        ++unexplainedWrongOptima;
                    wrongOptima << QStringLiteral("%1: objective %2 against %3 (relative %4), "
                                                  "row violation %5; %6 at zero precision 10")
                                       .arg(shape)
                                       .arg(objective, 0, 'g', 12)
                                       .arg(glpk.objective, 0, 'g', 12)
                                       .arg(gap, 0, 'g', 3)
                                       .arg(violation, 0, 'g', 3)
                                       .arg(explained ? QStringLiteral("agrees")
                                                      : QStringLiteral("still disagrees"));
                }
                continue;
            }

            std::string cause;
            if (run.status == 1) {
                smallestCappedRows = std::min(smallestCappedRows, LpRowCount);
                cause = "1: 250 pivots made, a column could still enter";
            } else if (run.status == 2) {
                cause = "2: no leaving row for the entering column";
            } else {
                const double bigM = LpCost[LpColCount];
                const std::vector<int> rows = rowsWithoutUnitColumn(lp);
                const GlpkOutcome big = solveWithGlpk(withArtificialColumns(lp, rows, bigM));
                double artificialLevel = 0.0;
                for (int c = lp.colCount; c < static_cast<int>(big.x.size()); ++c)
                    artificialLevel += big.x[c];
                cause =
                    big.optimal && artificialLevel > 1e-9
                        ? "3: Big-M too small, the Big-M programme's optimum keeps an artificial"
                        : "3: artificial left basic though the Big-M optimum has none";
            }
            ++causes[cause];
            if (examples[cause].size() < 5)
                examples[cause] << shape;
        }

        qInfo("%d programmes, largest %d rows and %d columns, %lld ms", ProgrammeCount, largestRows,
              largestColumns, static_cast<long long>(timer.elapsed()));
        qInfo("status 0: %d, 1: %d, 2: %d, 3: %d", statusCount[0], statusCount[1], statusCount[2],
              statusCount[3]);
        for (const auto &[cause, count] : causes)
            qInfo("  %4d  status %s; e.g. %s", count, cause.c_str(),
                  qPrintable(examples[cause].join(QStringLiteral("; "))));
        QStringList sizes;
        for (const auto &[rows, counts] : bySize)
            sizes << QStringLiteral("%1-%2 rows: %3 of %4")
                         .arg(rows)
                         .arg(rows + 19)
                         .arg(counts.second)
                         .arg(counts.first);
        qInfo("stopped by the pivot cap: %s", qPrintable(sizes.join(QStringLiteral(", "))));
        qInfo("largest optimal programme %d rows, smallest one stopped by the pivot cap %d rows",
              largestOptimalRows, smallestCappedRows);
        qInfo("%lld status-0 results outside the tolerance",
              static_cast<long long>(wrongOptima.size()));
        for (const QString &wrong : wrongOptima)
            qInfo("  %s", qPrintable(wrong));
        QCOMPARE(unexplainedWrongOptima, 0);
        // Every programme ends optimal at GLPK's optimum.
        QCOMPARE(statusCount[0], ProgrammeCount);
        QCOMPARE(wrongOptima.size(), 0);
    }

    // Programmes of rations balanced on a dry-matter basis: most limits are
    // ratios to dry matter, rows with a right-hand side of 0 whose surplus
    // columns start the method on a degenerate vertex, and a premix minimum of
    // 0.1 kg at feed prices per kg, which makes the artificial cost small.
    void dryMatterProgrammesAgreeWithGlpk()
    {
        QElapsedTimer timer;
        timer.start();
        int continued[5] = {0, 0, 0, 0, 0};
        QStringList examples[5];
        int largestRows = 0;
        for (int seed = 1; seed <= ProgrammeCount; ++seed) {
            const LpTestProgramme lp = generateDryMatterProgramme(seed);
            const GlpkOutcome glpk = solveWithGlpk(lp);
            QVERIFY2(glpk.optimal, qPrintable(QStringLiteral("GLPK, seed %1").arg(seed)));
            const QString fault = faultAgainstGlpk(lp, glpk);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(fault)));
            largestRows = std::max(largestRows, LpRowCount);
            const bool flags[5] = {LastSimplexRun.repeatedBasis, LastSimplexRun.pivotCap,
                                   LastSimplexRun.artificialLeft, LastSimplexRun.valuesOffRow,
                                   LastSimplexRun.notOptimal};
            for (int i = 0; i < 5; ++i)
                if (flags[i]) {
                    ++continued[i];
                    if (examples[i].size() < 8)
                        examples[i] << QString::number(seed);
                }
        }
        qInfo("%d programmes, largest %d rows, %lld ms", ProgrammeCount, largestRows,
              static_cast<long long>(timer.elapsed()));
        const char *const reasons[5] = {"a repeated basis", "the pivot cap",
                                        "an artificial column left basic", "values off a row",
                                        "an optimum not confirmed"};
        for (int i = 0; i < 5; ++i)
            qInfo("  went on after %s: %d, e.g. seeds %s", reasons[i], continued[i],
                  qPrintable(examples[i].join(QStringLiteral(", "))));
    }

    // Rows in a coarse unit are some orders of magnitude smaller than the
    // costs. Values of such a row's columns that the zero tests leave a little
    // below 0, counted as 0 at a tolerance fitted to rows in kg, put the run at
    // a vertex off the optimum by 1e-5 of the cost with no row visibly broken.
    void rowsInCoarseUnitsAgreeWithGlpk_data()
    {
        QTest::addColumn<bool>("dryMatter");
        QTest::addColumn<double>("factor");
        QTest::newRow("ration, 1000 times coarser") << false << 1e3;
        QTest::newRow("ration, 10000 times coarser") << false << 1e4;
        QTest::newRow("dry matter, 1000 times coarser") << true << 1e3;
        QTest::newRow("dry matter, 10000 times coarser") << true << 1e4;
    }
    void rowsInCoarseUnitsAgreeWithGlpk()
    {
        QFETCH(bool, dryMatter);
        QFETCH(double, factor);
        for (int seed = 1; seed <= ProgrammeCount; ++seed) {
            const LpTestProgramme base =
                dryMatter ? generateDryMatterProgramme(seed) : generateRationProgramme(seed);
            const LpTestProgramme lp = inCoarserUnits(base, factor, seed);
            const GlpkOutcome glpk = solveWithGlpk(lp);
            QVERIFY2(glpk.optimal, qPrintable(QStringLiteral("GLPK, seed %1").arg(seed)));
            const QString fault = faultAgainstGlpk(lp, glpk);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(fault)));
        }
    }

    // One row in a unit 10,000 times coarser among rows in the usual units:
    // its coefficients and right-hand side are far below the others'.
    void oneRowInACoarseUnitAgreesWithGlpk_data()
    {
        QTest::addColumn<bool>("dryMatter");
        QTest::newRow("ration") << false;
        QTest::newRow("dry matter") << true;
    }
    void oneRowInACoarseUnitAgreesWithGlpk()
    {
        QFETCH(bool, dryMatter);
        QStringList faults;
        int made = 0;
        for (int seed = 1; seed <= ProgrammeCount; ++seed) {
            LpTestProgramme lp =
                dryMatter ? generateDryMatterProgramme(seed) : generateRationProgramme(seed);
            if (!withOneRowCoarser(lp, 1e4, seed))
                continue;
            ++made;
            const GlpkOutcome glpk = solveWithGlpk(lp);
            QVERIFY2(glpk.optimal, qPrintable(QStringLiteral("GLPK, seed %1").arg(seed)));
            const QString fault = faultAgainstGlpk(lp, glpk);
            if (!fault.isEmpty())
                faults
                    << QStringLiteral("seed %1 (%2 rows): %3").arg(seed).arg(LpRowCount).arg(fault);
        }
        QVERIFY(made >= ProgrammeCount / 2);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Programmes that one lower-limit row in a coarse unit took off GLPK's
    // optimum: ended with a cost below it (the row missed by 5e-7, within a
    // tolerance of 1e-6 absolute but 1e-2 of the row), or with status 1 or 3.
    void oneCoarseRowPinned_data()
    {
        QTest::addColumn<bool>("dryMatter");
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("row");
        QTest::newRow("dry matter 29, row 1: status 1") << true << 29 << 1;
        QTest::newRow("dry matter 163, row 25: below the optimum") << true << 163 << 25;
        QTest::newRow("dry matter 498, row 3: status 1") << true << 498 << 3;
        QTest::newRow("dry matter 895, row 5: status 3") << true << 895 << 5;
        QTest::newRow("dry matter 913, row 1: below the optimum") << true << 913 << 1;
    }
    void oneCoarseRowPinned()
    {
        QFETCH(bool, dryMatter);
        QFETCH(int, seed);
        QFETCH(int, row);
        LpTestProgramme lp =
            dryMatter ? generateDryMatterProgramme(seed) : generateRationProgramme(seed);
        QVERIFY(row < int(lp.rows.size()) && lp.rows[row].sense == 'G');
        for (double &v : lp.rows[row].coef)
            v *= 1e-4;
        lp.rows[row].rhs *= 1e-4;
        const GlpkOutcome glpk = solveWithGlpk(lp);
        QVERIFY(glpk.optimal);
        const QString fault = faultAgainstGlpk(lp, glpk);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The coarse row is met in its own size.
        const auto x = solverColumnValues(runSolver(lp).basis, lp.colCount);
        const LpTestRow &coarse = lp.rows[row];
        double activity = 0.0, size = 0.0;
        for (int c = 0; c < lp.colCount; ++c) {
            activity += coarse.coef[c] * x[c];
            size = std::max(size, std::fabs(coarse.coef[c]));
        }
        QVERIFY(coarse.rhs - activity <= 1e-6 * std::max(std::fabs(coarse.rhs), size));
    }

    void infeasibleProgrammesEndWithStatus3()
    {
        int made = 0, confirmedByPhaseOne = 0;
        for (int seed = 1; made < InfeasibleCount; ++seed) {
            QVERIFY(seed < 4 * InfeasibleCount);
            LpTestProgramme lp =
                seed % 2 ? generateDryMatterProgramme(seed) : generateRationProgramme(seed);
            if (!makeInfeasible(lp, seed))
                continue;
            const GlpkOutcome glpk = solveWithGlpk(lp);
            QVERIFY2(glpk.infeasible && !glpk.optimal,
                     qPrintable(QStringLiteral("GLPK, seed %1").arg(seed)));
            ++made;
            const Run run = runSolver(lp);
            QVERIFY2(run.status == 3,
                     qPrintable(QStringLiteral("seed %1: status %2").arg(seed).arg(run.status)));
            QVERIFY2(archiveFault(run).isEmpty(),
                     qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(archiveFault(run))));
            confirmedByPhaseOne += LastSimplexRun.continued();
        }
        qInfo("%d infeasible programmes, %d of them confirmed by the artificial columns' least "
              "total",
              made, confirmedByPhaseOne);
    }

    // Programmes on which the method's own rules fail, kept with the reason
    // for which the run goes on: they end optimal at GLPK's optimum.
    void pinnedProgrammesAgreeWithGlpk_data()
    {
        QTest::addColumn<bool>("dryMatter");
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("reason");
        // reason: 0 a repeated basis, 1 the pivot cap, 3 values off a row, 4 an
        // optimum that the fresh reduced costs do not confirm.
        QTest::newRow("dry matter 25: the basis repeats") << true << 25 << 0;
        QTest::newRow("dry matter 62: the basis repeats") << true << 62 << 0;
        QTest::newRow("dry matter 3: 250 pivots") << true << 3 << 1;
        QTest::newRow("dry matter 5: 250 pivots") << true << 5 << 1;
        QTest::newRow("dry matter 78: values off a row") << true << 78 << 3;
        QTest::newRow("dry matter 590: values off a row") << true << 590 << 3;
        QTest::newRow("dry matter 2: stopped before the optimum") << true << 2 << 4;
        QTest::newRow("dry matter 11: stopped before the optimum") << true << 11 << 4;
    }
    void pinnedProgrammesAgreeWithGlpk()
    {
        QFETCH(bool, dryMatter);
        QFETCH(int, seed);
        QFETCH(int, reason);
        const LpTestProgramme lp =
            dryMatter ? generateDryMatterProgramme(seed) : generateRationProgramme(seed);
        const GlpkOutcome glpk = solveWithGlpk(lp);
        QVERIFY(glpk.optimal);
        const QString fault = faultAgainstGlpk(lp, glpk);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const bool flags[5] = {LastSimplexRun.repeatedBasis, LastSimplexRun.pivotCap,
                               LastSimplexRun.artificialLeft, LastSimplexRun.valuesOffRow,
                               LastSimplexRun.notOptimal};
        QVERIFY(flags[reason]);
    }

    void bigMTooSmallForTheCoefficientsScale()
    {
        // A feasible programme whose only feed supplies 0.01 units per kg of a
        // required unit: meeting the row costs 2000 / 0.01 = 200,000 per unit,
        // more than the artificial cost of 100,000 that the costs give, so the
        // Big-M optimum keeps the artificial column basic. The run confirms the
        // artificial before it reports status 3: the artificials' total is
        // minimised first, the costs after, and the optimum is found.
        LpTestProgramme lp;
        lp.colCount = 1;
        lp.cost = {2000.0};
        lp.rows.push_back({{0.01}, 'G', 1.0});
        lp.rows.push_back({{1.0}, 'L', 500.0});
        const GlpkOutcome glpk = solveWithGlpk(lp);
        QVERIFY(glpk.optimal);
        QCOMPARE(glpk.objective, 200000.0);
        const Run run = runSolver(lp);
        QCOMPARE(LpCost[LpColCount], 100000.0);
        QCOMPARE(run.status, 0);
        QVERIFY(std::fabs(solverColumnValues(run.basis, 1)[0] - 100.0) < 1e-9);
        QVERIFY(archiveFault(run).isEmpty());
        // The same requirement stated in a unit 100 times smaller is met by
        // the rules of the method alone.
        lp.rows[0] = {{1.0}, 'G', 100.0};
        const Run met = runSolver(lp);
        QCOMPARE(met.status, 0);
        QCOMPARE(solverColumnValues(met.basis, 1), std::vector<double>{100.0});
    }

    void premixMinimumLeftOnItsArtificial()
    {
        // A premix (2 per kg, 1 kg dry matter and 10,000 mg of a micro-element
        // per kg) with its minimum of 0.1 kg, and hay (2 per kg, 0.9 kg dry
        // matter, 10 mg/kg), the micro-element at most 200 mg per kg of dry
        // matter: every kg of premix needs 57.6 kg of hay, so meeting the
        // minimum costs 117 per unit, more than the artificial cost of 100.
        // The Big-M optimum keeps the artificial; the run goes on and finds
        // the mix.
        LpTestProgramme lp;
        lp.colCount = 2;
        lp.cost = {2.0, 2.0};
        lp.rows.push_back({{1.0, 0.0}, 'G', 0.1});
        lp.rows.push_back({{10000.0 - 200.0, 10.0 - 180.0}, 'L', 0.0});
        const GlpkOutcome glpk = solveWithGlpk(lp);
        QVERIFY(glpk.optimal);
        const QString fault = faultAgainstGlpk(lp, glpk);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(LastSimplexRun.artificialLeft);
        QCOMPARE(LpCost[LpColCount], 100.0);
    }

    void coarseZeroPrecisionLeavesNoRowViolated()
    {
        // At 5 decimals the zero tests leave a basic value of about -0.001,
        // cut to 0, in a ratio row with a right-hand side of 0: the values are
        // computed afresh from the programme and no row stays violated.
        const LpTestProgramme lp = generateRationProgramme(1206);
        loadIntoSolver(lp);
        std::vector<int> basis(LpRowCount + 1, 0);
        int status = -1;
        SolveSimplex(1, 5, 3, status, basis);
        QCOMPARE(status, 0);
        QVERIFY(LastSimplexRun.valuesOffRow);
        QVERIFY(largestRowViolation(lp, solverColumnValues(basis, lp.colCount)) <= Tolerance);
    }

    void mpsExamplesAgreeWithGlpk_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("maximise");
        QTest::newRow("plan") << QStringLiteral("plan.mps") << false;
        QTest::newRow("samp1") << QStringLiteral("samp1.mps") << false;
        QTest::newRow("samp2") << QStringLiteral("samp2.mps") << false;
        QTest::newRow("alloy") << QStringLiteral("alloy.mps") << false;
        QTest::newRow("furnace") << QStringLiteral("furnace.mps") << false;
        QTest::newRow("icecream") << QStringLiteral("icecream.mps") << false;
        QTest::newRow("murtagh, maximised") << QStringLiteral("murtagh.mps") << true;
        QTest::newRow("murtagh, minimised: unbounded") << QStringLiteral("murtagh.mps") << false;
    }
    void mpsExamplesAgreeWithGlpk()
    {
        QFETCH(QString, file);
        QFETCH(bool, maximise);
        const QString path = QDir(QString::fromLatin1(ExamplesFolder)).filePath(file);
        if (!QFileInfo::exists(path))
            QSKIP("GLPK's example programmes (package glpk-utils) are not installed");
        LpTestProgramme lp;
        GlpkOutcome onFile;
        QVERIFY(readMpsProgramme(path, maximise, lp, onFile));
        // The conversion keeps the programme: GLPK finds the same on both forms.
        const GlpkOutcome converted = solveWithGlpk(lp);
        QCOMPARE(converted.optimal, onFile.optimal);
        QCOMPARE(converted.unbounded, onFile.unbounded);

        const Run run = runSolver(lp);
        qInfo("%s: %d rows, %d columns, %d artificial, status %d, %d archived", qPrintable(file),
              LpRowCount, run.columns, run.artificials, run.status, LpSolCount);
        QVERIFY(archiveFault(run).isEmpty());
        if (onFile.unbounded) {
            QCOMPARE(run.status, 2);
            return;
        }
        QVERIFY(onFile.optimal);
        QCOMPARE(run.status, 0);
        const auto x = solverColumnValues(run.basis, lp.colCount);
        QVERIFY2(relativeGap(objectiveOf(lp, x), onFile.objective) <= Tolerance,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(objectiveOf(lp, x), 0, 'g', 12)
                                .arg(onFile.objective, 0, 'g', 12)));
        QVERIFY(largestRowViolation(lp, x) <= Tolerance);
    }
};

QTEST_MAIN(TestSimplexDifferential)
#include "test_simplex_differential.moc"
