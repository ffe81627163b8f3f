#include "balancing/Simplex.h"

#include "balancing/DclSimpl.h"
#include "core/RealUtil.h"

#include <algorithm>
#include <utility>

namespace {

// A run stops with status 1 once it has made this many pivots and a column can
// still enter.
constexpr int PivotCap = 250;

// Working state of one run. Column sets are flags indexed by column number;
// they grow with the artificial columns.
struct Run {
    int direction = 1;
    int p1 = 8; // decimals of the zero tests
    int p2 = 4; // decimals of the reduced-cost test
    std::vector<int> *basis = nullptr;
    std::vector<char> basicCols;
    std::vector<char> nonBasicCols;
    std::vector<char> artificialCols;
    // Artificial columns are appended after all others: columns
    // firstArtificial..LpColCount.
    int firstArtificial = 1;
    int basicArtificialCount = 0;
    // Non-zero flags of the pivot row and the entering column, taken from the
    // tableau before a pivot.
    std::vector<char> pivotRowNonZero;
    std::vector<char> enteringColNonZero;
    // Columns of the pivot row that change the other rows in a pivot.
    std::vector<int> changingCols;
    // The pivot row of the tableau after a pivot.
    RealArrayParam newPivotRow;
};

bool isZero(int prec, double x)
{
    // An exact zero shows as zero at every precision.
    return x == 0.0 || RealEqual(prec, x, 0.0);
}

bool isPositive(int prec, double x)
{
    return RealCompare(prec, x, 0.0) == 1;
}

bool isLess(int prec, double a, double b)
{
    return RealCompare(prec, a, b) == 255;
}

// Brings the input arrays to the sizes of the programme, so that no step reads
// past their ends and appended columns start as zero.
void fitInputArrays(int m, int n)
{
    LpMatrix.resize(m + 1);
    for (auto &row : LpMatrix)
        row.resize(n + 1, 0.0);
    LpRhs.resize(m + 1, 0.0);
    LpCost.resize(n + 1, 0.0);
}

void archiveBasis(const Run &run)
{
    const int m = LpRowCount;
    ++LpSolCount;
    LpSolArchive.resize(LpSolCount + 1, RealArrayParam(m + 1, 0.0));
    LpBasisArchive.resize(LpSolCount + 1, std::vector<int>(m + 1, 0));
    LpSolArchive[LpSolCount].assign(LpRhs.begin(), LpRhs.begin() + m + 1);
    LpBasisArchive[LpSolCount].assign(run.basis->begin(), run.basis->begin() + m + 1);
}

// Big-M cost of the artificial columns: ten times the first power of ten above
// the largest cost.
double artificialCost()
{
    double largest = 0.0;
    for (int i = 1; i <= LpColCount; ++i)
        if (LpCost[i] > largest)
            largest = LpCost[i];
    double d = 10.0;
    while (largest >= d)
        d *= 10.0;
    return 10.0 * d;
}

// A column is a unit column of row j when its entry there is positive and it is
// zero in every other row.
bool isUnitColumnOf(int j, int k)
{
    if (!(LpMatrix[j][k] > 0.0))
        return false;
    for (int l = 1; l <= LpRowCount; ++l)
        if (l != j && LpMatrix[l][k] != 0.0)
            return false;
    return true;
}

void appendArtificialColumn(Run &run, int row, double cost)
{
    const int n = ++LpColCount;
    for (auto &matrixRow : LpMatrix)
        matrixRow.push_back(0.0);
    LpMatrix[row][n] = 1.0;
    LpCost.push_back(cost);
    run.basicCols.push_back(1);
    run.nonBasicCols.push_back(0);
    run.artificialCols.push_back(1);
    ++run.basicArtificialCount;
    (*run.basis)[row] = n;
}

void BuildStartBasis(Run &run)
{
    const int m = LpRowCount;
    auto &basis = *run.basis;
    run.basicCols.assign(LpColCount + 1, 0);
    run.nonBasicCols.assign(LpColCount + 1, 0);
    run.artificialCols.assign(LpColCount + 1, 0);
    run.basicArtificialCount = 0;
    for (int i = 1; i <= LpColCount; ++i)
        run.nonBasicCols[i] = 1;

    const double bigM = artificialCost();
    run.firstArtificial = LpColCount + 1;

    for (int j = 1; j <= m; ++j) {
        basis[j] = 0;
        int found = 0;
        for (int k = 1; k <= LpColCount && found == 0; ++k)
            if (isUnitColumnOf(j, k))
                found = k;
        if (found == 0) {
            appendArtificialColumn(run, j, bigM);
            continue;
        }
        auto &row = LpMatrix[j];
        const double pivot = row[found];
        if (pivot != 1.0) {
            for (int i = 1; i <= LpColCount; ++i)
                if (i != found && !isZero(run.p1, row[i]))
                    row[i] /= pivot;
            if (!isZero(run.p1, LpRhs[j]))
                LpRhs[j] /= pivot;
            row[found] = 1.0;
        }
        basis[j] = found;
        run.nonBasicCols[found] = 0;
        run.basicCols[found] = 1;
    }
}

void ComputeReducedCosts(const Run &run)
{
    const int m = LpRowCount;
    const auto &basis = *run.basis;
    LpRedCost.assign(LpColCount + 1, 0.0);
    std::vector<char> basicCostNonZero(m + 1, 0);
    for (int j = 1; j <= m; ++j)
        basicCostNonZero[j] = !isZero(run.p1, LpCost[basis[j]]);
    for (int i = 1; i <= LpColCount; ++i) {
        if (!run.nonBasicCols[i])
            continue;
        double sum = 0.0;
        for (int j = 1; j <= m; ++j)
            if (basicCostNonZero[j] && !isZero(run.p1, LpMatrix[j][i]))
                sum += LpMatrix[j][i] * LpCost[basis[j]];
        LpRedCost[i] = sum - LpCost[i];
    }
}

// The column with the largest direction-weighted reduced cost that is positive
// at the cost precision; of equal values the first column. 0 when none.
int ChooseEnteringColumn(const Run &run)
{
    double best = 0.0;
    int entering = 0;
    for (int i = 1; i <= LpColCount; ++i) {
        const double v = run.direction * LpRedCost[i];
        if (RealCompare(run.p2, v, best) == 1) {
            entering = i;
            best = v;
        }
    }
    return entering;
}

// The row of the smallest ratio among rows whose entry in the entering column is
// positive. Ties of a zero ratio go to the larger pivot entry, all other ties to
// the earlier row. 0 when no row qualifies.
int ChooseLeavingRow(const Run &run, int e)
{
    int leaving = 0;
    double bestRatio = 0.0;
    double bestEntry = 0.0;
    for (int i = 1; i <= LpRowCount; ++i) {
        const double entry = LpMatrix[i][e];
        if (!isPositive(run.p1, entry))
            continue;
        const double ratio = isZero(run.p1, LpRhs[i]) ? 0.0 : LpRhs[i] / entry;
        bool take = leaving == 0;
        if (!take) {
            if (isLess(run.p1, ratio, bestRatio))
                take = true;
            else if (RealEqual(run.p1, ratio, bestRatio) && isZero(run.p1, ratio) &&
                     isLess(run.p1, bestEntry, entry))
                take = true;
        }
        if (take) {
            leaving = i;
            bestRatio = ratio;
            bestEntry = entry;
        }
    }
    return leaving;
}

void ExchangeBasis(Run &run, int r, int e)
{
    auto &basis = *run.basis;
    const int old = basis[r];
    if (old != 0) {
        if (!run.artificialCols[old])
            run.nonBasicCols[old] = 1;
        else
            --run.basicArtificialCount;
        run.basicCols[old] = 0;
    }
    basis[r] = e;
    run.basicCols[e] = 1;
    run.nonBasicCols[e] = 0;
}

// Non-zero flags of the pivot row and of the entering column before the pivot;
// the updates below all decide on them.
void takePivotFlags(Run &run, int r, int e)
{
    run.pivotRowNonZero.assign(LpColCount + 1, 0);
    for (int i = 1; i <= LpColCount; ++i)
        run.pivotRowNonZero[i] = !isZero(run.p1, LpMatrix[r][i]);
    run.enteringColNonZero.assign(LpRowCount + 1, 0);
    for (int p = 1; p <= LpRowCount; ++p)
        run.enteringColNonZero[p] = !isZero(run.p1, LpMatrix[p][e]);
}

void UpdateReducedCosts(const Run &run, int r, int e)
{
    const double enteringCost = LpRedCost[e];
    const bool enteringCostNonZero = !isZero(run.p1, enteringCost);
    const auto &pivotRow = LpMatrix[r];
    const double pivot = pivotRow[e];
    for (int i = 1; i <= LpColCount; ++i) {
        if (i == e)
            continue;
        if (!run.nonBasicCols[i])
            LpRedCost[i] = 0.0;
        else if (enteringCostNonZero && run.pivotRowNonZero[i])
            LpRedCost[i] = LpRedCost[i] - enteringCost * pivotRow[i] / pivot;
    }
    LpRedCost[e] = 0.0;
}

void UpdateRhs(const Run &run, int r, int e)
{
    if (!isZero(run.p1, LpRhs[r]))
        LpRhs[r] /= LpMatrix[r][e];
    const double leavingValue = LpRhs[r];
    const bool leavingValueNonZero = !isZero(run.p1, leavingValue);
    for (int i = 1; i <= LpRowCount; ++i) {
        if (i == r)
            continue;
        if (leavingValueNonZero && run.enteringColNonZero[i])
            LpRhs[i] = LpRhs[i] - leavingValue * LpMatrix[i][e];
        if (LpRhs[i] < 0.0)
            LpRhs[i] = 0.0;
    }
}

// Builds the tableau after the pivot in place: each row other than the pivot
// row depends only on itself and on the new pivot row.
void PivotMatrix(Run &run, int r, int e)
{
    const int m = LpRowCount;
    const int n = LpColCount;
    const int lastOriginal = run.firstArtificial - 1;

    // The pivot row divided by the pivot entry; only its entries that are not
    // zero at the zero precision change the other rows.
    const auto &pivotRow = LpMatrix[r];
    const double pivot = pivotRow[e];
    auto &newPivotRow = run.newPivotRow;
    newPivotRow.assign(n + 1, 0.0);
    auto &changing = run.changingCols;
    changing.clear();
    for (int i = 1; i <= n; ++i) {
        if (!run.pivotRowNonZero[i])
            continue;
        newPivotRow[i] = pivotRow[i] / pivot;
        if (i <= lastOriginal && i != e)
            changing.push_back(i);
    }
    newPivotRow[e] = 1.0;

    std::fill(LpMatrix[0].begin(), LpMatrix[0].end(), 0.0);
    for (int p = 1; p <= m; ++p) {
        if (p == r)
            continue;
        auto &row = LpMatrix[p];
        row[0] = 0.0;
        if (run.enteringColNonZero[p]) {
            const double factor = row[e];
            for (int i : changing)
                row[i] = row[i] - factor * newPivotRow[i];
        }
        // Artificial columns are zero outside the pivot row.
        std::fill(row.begin() + lastOriginal + 1, row.end(), 0.0);
        row[e] = 0.0;
    }
    std::swap(LpMatrix[r], newPivotRow);
}

} // namespace

void SolveSimplex(int direction, int zeroPrec, int costPrec, int &status, std::vector<int> &basis)
{
    const int m = LpRowCount;
    fitInputArrays(m, LpColCount);
    basis.assign(m + 1, 0);

    LpSolCount = 0;
    LpSolArchive.clear();
    LpBasisArchive.clear();

    Run run;
    run.direction = direction;
    run.p1 = zeroPrec;
    run.p2 = costPrec;
    run.basis = &basis;

    BuildStartBasis(run);
    ComputeReducedCosts(run);

    int pivots = 0;
    for (;;) {
        const int e = ChooseEnteringColumn(run);
        if (e == 0) {
            status = run.basicArtificialCount > 0 ? 3 : 0;
            break;
        }
        const int r = ChooseLeavingRow(run, e);
        if (r == 0) {
            status = 2;
            break;
        }
        if (pivots > 0 && run.basicArtificialCount == 0)
            archiveBasis(run);

        takePivotFlags(run, r, e);
        ExchangeBasis(run, r, e);
        UpdateReducedCosts(run, r, e);
        UpdateRhs(run, r, e);
        PivotMatrix(run, r, e);

        ++pivots;
        if (pivots == PivotCap && ChooseEnteringColumn(run) != 0) {
            status = 1;
            break;
        }
    }
    archiveBasis(run);
}
