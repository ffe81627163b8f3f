#include "balancing/Simplex.h"

#include "balancing/DclSimpl.h"
#include "core/RealUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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
    // Row for which each artificial column was appended (0 for other columns).
    std::vector<int> artificialRow;
    // The start basis, the basis of every restart.
    std::vector<int> startBasis;
    // The tableau of the method's rules. A basic column is the unit column of
    // its row, so only the other columns are kept: slot s of every row holds
    // column slotColumn[s] (columnSlot[k] is the slot of column k, -1 while k is
    // basic). The entering column takes the slot of the column that leaves; an
    // artificial column that leaves gives its slot up. The artificial columns
    // are kept apart, as the rules treat them apart. LpMatrix gets the whole
    // tableau back when the rules stop.
    int width = 0;  // slots in use
    int stride = 0; // slots per row
    std::vector<double> cells;      // rows 0..m, row 0 unused
    std::vector<int> columnSlot;    // columns 0..firstArtificial - 1
    std::vector<int> slotColumn;    // slots 0..width - 1
    int artificialCount = 0;
    std::vector<double> artificialCells; // rows 0..m, artificialCount each
    bool tableauTaken = false;
    // Whether the rules made a pivot: each pivot leaves row 0 and column 0 of
    // the tableau 0; before it they are as the caller gave them.
    bool rulesPivoted = false;
    // Non-zero flags of the pivot row's artificial part and of the entering
    // column, taken from the tableau before a pivot.
    std::vector<char> pivotArtificialNonZero;
    std::vector<char> enteringColNonZero;
    // The entering column of the tableau before a pivot, row by row.
    RealArrayParam enteringCol;
    // The pivot row of the tableau after a pivot, per slot and per artificial
    // column.
    RealArrayParam newPivotRow;
    RealArrayParam newPivotArtificials;
    // Rows that may hold non-zero entries in artificial columns: every row
    // before the first pivot, then the last pivot row.
    bool everyRowDirty = true;
    int dirtyRow = 0;
    // While the run goes on in a programme whose coarse rows are brought to
    // their own size: the factor that turns the value of each column back
    // into the programme's units (the slack or surplus and the artificial
    // column of such a row count in the row's unit); empty otherwise.
    std::vector<double> valueFactor;
};

double valueFactorOf(const Run &run, int k)
{
    return k >= 1 && k < static_cast<int>(run.valueFactor.size()) ? run.valueFactor[k] : 1.0;
}

bool isZero(int prec, double x)
{
    // An exact zero shows as zero at every precision. Far from half a unit of
    // the last decimal the answer is plain: a value below 0.4 units rounds to
    // zero, one of a whole unit or more does not; only between them does the
    // text decide.
    if (x == 0.0)
        return true;
    static constexpr double Units[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (prec >= 0 && prec <= 15) {
        const double units = std::fabs(x) * Units[prec];
        if (units >= 1.0)
            return false;
        if (units < 0.4)
            return true;
    }
    return RealEqual(prec, x, 0.0);
}

bool isPositive(int prec, double x)
{
    return x > 0.0 && !isZero(prec, x);
}

bool isLess(int prec, double a, double b)
{
    return RealCompare(prec, a, b) == 255;
}

// The factor of the plain cases of the zero test at prec (NaN where the text
// decides every case).
double unitsOf(int prec)
{
    static constexpr double Units[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    return prec >= 0 && prec <= 15 ? Units[prec] : std::numeric_limits<double>::quiet_NaN();
}

// !isZero(prec, x), unit being unitsOf(prec): the plain cases without a branch.
inline bool notZero(int prec, double unit, double x)
{
    const double units = std::fabs(x) * unit;
    bool nonZero = units >= 1.0;
    if (!nonZero && !(units < 0.4))
        nonZero = !isZero(prec, x);
    return nonZero;
}

// flags[i] := x[i] is not zero at prec, for i in from..to: the test of isZero,
// with the plain cases decided without a branch and only the values near half
// a unit of the last decimal passed on to the text.
void nonZeroFlags(int prec, const double *x, char *flags, int from, int to)
{
    static constexpr double Units[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (prec < 0 || prec > 15) {
        for (int i = from; i <= to; ++i)
            flags[i] = !isZero(prec, x[i]);
        return;
    }
    const double unit = Units[prec];
    bool unclear = false;
    for (int i = from; i <= to; ++i) {
        const double units = std::fabs(x[i]) * unit;
        flags[i] = units >= 1.0;
        unclear |= !(units >= 1.0) && !(units < 0.4);
    }
    if (unclear)
        for (int i = from; i <= to; ++i) {
            const double units = std::fabs(x[i]) * unit;
            if (!(units >= 1.0) && !(units < 0.4))
                flags[i] = !isZero(prec, x[i]);
        }
}

// target[i] -= factor * source[i] for i in from..to: the row operation of
// every pivot, in the widest vectors the processor has (no fused multiply-add,
// so every processor computes the same values).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void subtractScaled(double *__restrict target, const double *__restrict source, double factor,
                    int from, int to)
{
    for (int i = from; i <= to; ++i)
        target[i] = target[i] - factor * source[i];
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

// The archive keeps the latest ArchiveLimit bases: a run that goes on past the
// pivot cap drops its oldest entries, whose costs are not below the later ones.
constexpr int ArchiveLimit = 250;

void archiveBasis(const Run &run)
{
    const int m = LpRowCount;
    // The entry dropped at the limit lends its storage to the new one.
    RealArrayParam values;
    std::vector<int> basis;
    if (LpSolCount >= ArchiveLimit) {
        values = std::move(LpSolArchive[1]);
        basis = std::move(LpBasisArchive[1]);
        LpSolArchive.erase(LpSolArchive.begin() + 1);
        LpBasisArchive.erase(LpBasisArchive.begin() + 1);
        --LpSolCount;
    }
    ++LpSolCount;
    if (static_cast<int>(LpSolArchive.size()) < LpSolCount)
        LpSolArchive.resize(LpSolCount, RealArrayParam(m + 1, 0.0));
    if (static_cast<int>(LpBasisArchive.size()) < LpSolCount)
        LpBasisArchive.resize(LpSolCount, std::vector<int>(m + 1, 0));
    values.assign(LpRhs.begin(), LpRhs.begin() + m + 1);
    basis.assign(run.basis->begin(), run.basis->begin() + m + 1);
    if (static_cast<int>(LpSolArchive.size()) == LpSolCount)
        LpSolArchive.push_back(std::move(values));
    else
        LpSolArchive[LpSolCount] = std::move(values);
    if (static_cast<int>(LpBasisArchive.size()) == LpSolCount)
        LpBasisArchive.push_back(std::move(basis));
    else
        LpBasisArchive[LpSolCount] = std::move(basis);
    if (!run.valueFactor.empty())
        for (int j = 1; j <= m; ++j)
            LpSolArchive[LpSolCount][j] *= valueFactorOf(run, (*run.basis)[j]);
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
    run.artificialRow.push_back(row);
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
    run.artificialRow.assign(LpColCount + 1, 0);
    run.basicArtificialCount = 0;
    for (int i = 1; i <= LpColCount; ++i)
        run.nonBasicCols[i] = 1;

    const double bigM = artificialCost();
    run.firstArtificial = LpColCount + 1;
    // Room for an artificial column per row, so that appending them moves no
    // row.
    for (auto &matrixRow : LpMatrix)
        matrixRow.reserve(LpColCount + m + 1);

    // Rows in which each column is not 0: a column with one such row is a
    // unit column of that row where its entry is positive. Appended artificial
    // columns are unit columns of earlier rows only, so they need no count.
    const int n = LpColCount;
    std::vector<int> nonZeroRows(n + 1, 0);
    for (int j = 1; j <= m; ++j) {
        const double *row = LpMatrix[j].data();
        for (int k = 1; k <= n; ++k)
            nonZeroRows[k] += row[k] != 0.0;
    }

    for (int j = 1; j <= m; ++j) {
        basis[j] = 0;
        int found = 0;
        {
            const double *row = LpMatrix[j].data();
            for (int k = 1; k <= n && found == 0; ++k)
                if (row[k] > 0.0 && nonZeroRows[k] == 1)
                    found = k;
        }
        if (found == 0) {
            appendArtificialColumn(run, j, bigM);
            continue;
        }
        auto &row = LpMatrix[j];
        const double pivot = row[found];
        if (pivot != 1.0) {
            for (int i = 1; i <= LpColCount; ++i)
                if (i != found && !isZero(run.p1, row[i])) {
                    row[i] /= pivot;
                    // A quotient that underflows to 0 leaves the row.
                    if (row[i] == 0.0 && i <= n)
                        --nonZeroRows[i];
                }
            if (!isZero(run.p1, LpRhs[j]))
                LpRhs[j] /= pivot;
            row[found] = 1.0;
        }
        basis[j] = found;
        run.nonBasicCols[found] = 0;
        run.basicCols[found] = 1;
    }
    run.startBasis = basis;
    run.everyRowDirty = true;
    run.dirtyRow = 0;
}

void ComputeReducedCosts(const Run &run)
{
    const int m = LpRowCount;
    const int n = LpColCount;
    const auto &basis = *run.basis;
    LpRedCost.assign(n + 1, 0.0);
    // Row by row, each column's sum taking its terms in row order.
    std::vector<char> entryNonZero(n + 1, 0);
    double *sum = LpRedCost.data();
    const char *nonBasic = run.nonBasicCols.data();
    for (int j = 1; j <= m; ++j) {
        const double basicCost = LpCost[basis[j]];
        if (isZero(run.p1, basicCost))
            continue;
        const double *row = LpMatrix[j].data();
        nonZeroFlags(run.p1, row, entryNonZero.data(), 1, n);
        for (int i = 1; i <= n; ++i)
            if (nonBasic[i] && entryNonZero[i])
                sum[i] += row[i] * basicCost;
    }
    for (int i = 1; i <= n; ++i)
        LpRedCost[i] = nonBasic[i] ? sum[i] - LpCost[i] : 0.0;
}

// The column with the largest direction-weighted reduced cost that is positive
// at the cost precision; of equal values the first column. 0 when none.
int ChooseEnteringColumn(const Run &run)
{
    double best = 0.0;
    int entering = 0;
    for (int i = 1; i <= LpColCount; ++i) {
        const double v = run.direction * LpRedCost[i];
        // Only a larger value can compare greater.
        if (v > best && RealCompare(run.p2, v, best) == 1) {
            entering = i;
            best = v;
        }
    }
    return entering;
}

// The row of the smallest ratio among rows whose entry in the entering column is
// positive (the entering column as takeEnteringColumn left it). Ties of a zero
// ratio go to the larger pivot entry, all other ties to the earlier row. 0 when
// no row qualifies.
int ChooseLeavingRow(const Run &run, int e)
{
    int leaving = 0;
    double bestRatio = 0.0;
    double bestEntry = 0.0;
    (void)e;
    for (int i = 1; i <= LpRowCount; ++i) {
        const double entry = run.enteringCol[i];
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

// A kept column's slot given up: the last kept column takes it.
void dropSlot(Run &run, int slot)
{
    const int last = run.width - 1;
    if (slot != last) {
        for (int p = 1; p <= LpRowCount; ++p) {
            double *row = run.cells.data() + static_cast<size_t>(p) * run.stride;
            row[slot] = row[last];
        }
        run.slotColumn[slot] = run.slotColumn[last];
        run.columnSlot[run.slotColumn[slot]] = slot;
    }
    run.slotColumn.pop_back();
    --run.width;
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

// The tableau of the rules from LpMatrix, before the first pivot.
void takeTableau(Run &run)
{
    const int m = LpRowCount;
    const int lastOriginal = run.firstArtificial - 1;
    run.columnSlot.assign(lastOriginal + 1, -1);
    run.slotColumn.clear();
    for (int k = 1; k <= lastOriginal; ++k)
        if (!run.basicCols[k]) {
            run.columnSlot[k] = static_cast<int>(run.slotColumn.size());
            run.slotColumn.push_back(k);
        }
    run.width = static_cast<int>(run.slotColumn.size());
    run.stride = std::max(1, run.width);
    run.cells.assign(static_cast<size_t>(m + 1) * run.stride, 0.0);
    run.artificialCount = LpColCount - lastOriginal;
    run.artificialCells.assign(static_cast<size_t>(m + 1) * run.artificialCount, 0.0);
    for (int p = 1; p <= m; ++p) {
        const double *row = LpMatrix[p].data();
        double *cells = run.cells.data() + static_cast<size_t>(p) * run.stride;
        for (int s = 0; s < run.width; ++s)
            cells[s] = row[run.slotColumn[s]];
        double *artificials =
            run.artificialCells.data() + static_cast<size_t>(p) * run.artificialCount;
        for (int a = 0; a < run.artificialCount; ++a)
            artificials[a] = row[run.firstArtificial + a];
    }
    run.newPivotRow.assign(run.stride, 0.0);
    run.pivotArtificialNonZero.assign(run.artificialCount + 1, 0);
    run.newPivotArtificials.assign(run.artificialCount + 1, 0.0);
    run.enteringCol.assign(m + 1, 0.0);
    run.enteringColNonZero.assign(m + 1, 0);
    run.tableauTaken = true;
}

// LpMatrix as the whole tableau: the kept columns, the unit columns of the
// basic ones, the artificial columns; row 0 and column 0 are 0 once the rules
// have made a pivot, else as they were.
void giveTableauBack(Run &run)
{
    if (!run.tableauTaken)
        return;
    const int m = LpRowCount;
    const int n = LpColCount;
    if (run.rulesPivoted)
        LpMatrix[0].assign(n + 1, 0.0);
    for (int p = 1; p <= m; ++p) {
        auto &row = LpMatrix[p];
        const double border = run.rulesPivoted ? 0.0 : row[0];
        row.assign(n + 1, 0.0);
        row[0] = border;
        const double *cells = run.cells.data() + static_cast<size_t>(p) * run.stride;
        for (int s = 0; s < run.width; ++s)
            row[run.slotColumn[s]] = cells[s];
        const double *artificials =
            run.artificialCells.data() + static_cast<size_t>(p) * run.artificialCount;
        for (int a = 0; a < run.artificialCount; ++a)
            row[run.firstArtificial + a] = artificials[a];
        const int k = (*run.basis)[p];
        if (k >= 1 && k < run.firstArtificial)
            row[k] = 1.0;
    }
    run.tableauTaken = false;
}

// The continuation's tableau from LpMatrix: every column but the basic ones
// of the programme, which stay unit columns of their rows; the artificial
// columns are kept as they are, basic or not, as the continuation leaves a
// basic one as the rules left it.
void takeWholeTableau(Run &run)
{
    const int m = LpRowCount;
    const int n = LpColCount;
    const int lastOriginal = run.firstArtificial - 1;
    run.columnSlot.assign(n + 1, -1);
    run.slotColumn.clear();
    for (int k = 1; k <= n; ++k)
        if (!(run.basicCols[k] && k <= lastOriginal)) {
            run.columnSlot[k] = static_cast<int>(run.slotColumn.size());
            run.slotColumn.push_back(k);
        }
    run.width = static_cast<int>(run.slotColumn.size());
    run.stride = std::max(1, run.width);
    run.cells.assign(static_cast<size_t>(m + 1) * run.stride, 0.0);
    run.artificialCount = 0;
    run.artificialCells.clear();
    for (int p = 1; p <= m; ++p) {
        const double *row = LpMatrix[p].data();
        double *cells = run.cells.data() + static_cast<size_t>(p) * run.stride;
        for (int s = 0; s < run.width; ++s)
            cells[s] = row[run.slotColumn[s]];
    }
    run.enteringCol.assign(m + 1, 0.0);
    run.tableauTaken = true;
}

// Entry of column k in row p of the tableau the run keeps.
double tableauEntry(const Run &run, int p, int k)
{
    const int slot = run.columnSlot[k];
    if (slot < 0)
        return (*run.basis)[p] == k ? 1.0 : 0.0;
    return run.cells[static_cast<size_t>(p) * run.stride + slot];
}

// The entering column of the tableau before the pivot, row by row.
void takeEnteringColumn(Run &run, int e)
{
    const int m = LpRowCount;
    const int slot = run.columnSlot[e];
    const double *cells = run.cells.data() + slot;
    run.enteringCol[0] = 0.0;
    for (int p = 1; p <= m; ++p)
        run.enteringCol[p] = cells[static_cast<size_t>(p) * run.stride];
}

// Non-zero flags of the artificial part of the pivot row and of the entering
// column before the pivot; the updates below decide on them.
void takePivotFlags(Run &run, int r, int e)
{
    (void)e;
    nonZeroFlags(run.p1,
                 run.artificialCells.data() + static_cast<size_t>(r) * run.artificialCount,
                 run.pivotArtificialNonZero.data(), 0, run.artificialCount - 1);
    run.enteringColNonZero[0] = 0;
    nonZeroFlags(run.p1, run.enteringCol.data(), run.enteringColNonZero.data(), 1, LpRowCount);
}

// On the tableau before the pivot; leaving is the column that left row r, its
// entry there 1 as in every basic column. The same pass over the pivot row
// divides it by the pivot entry for PivotMatrix: an entry that is zero at the
// zero precision changes neither the reduced costs nor the other rows, and is
// 0 in the new pivot row.
void UpdateReducedCosts(Run &run, int r, int e, int leaving)
{
    const double enteringCost = LpRedCost[e];
    const bool enteringCostNonZero = !isZero(run.p1, enteringCost);
    const double *pivotRow = run.cells.data() + static_cast<size_t>(r) * run.stride;
    const double pivot = run.enteringCol[r];
    const int *column = run.slotColumn.data();
    double *red = LpRedCost.data();
    double *next = run.newPivotRow.data();
    const int prec = run.p1;
    const double unit = unitsOf(prec);
    // Every kept column may enter; the basic and artificial columns keep
    // their reduced cost of 0, and so does the entering column.
    if (enteringCostNonZero) {
        for (int s = 0; s < run.width; ++s) {
            const double x = pivotRow[s];
            const bool changes = notZero(prec, unit, x);
            const double scaled = x / pivot;
            next[s] = changes ? scaled : 0.0;
            const int i = column[s];
            const double current = red[i];
            const double updated = current - enteringCost * x / pivot;
            red[i] = changes ? updated : current;
        }
        if (run.nonBasicCols[leaving] && !isZero(run.p1, 1.0))
            red[leaving] = red[leaving] - enteringCost * 1.0 / pivot;
    } else {
        for (int s = 0; s < run.width; ++s) {
            const double x = pivotRow[s];
            const double scaled = x / pivot;
            next[s] = notZero(prec, unit, x) ? scaled : 0.0;
        }
    }
    red[e] = 0.0;
}

void UpdateRhs(const Run &run, int r, int e)
{
    if (!isZero(run.p1, LpRhs[r]))
        LpRhs[r] /= run.enteringCol[r];
    const double leavingValue = LpRhs[r];
    const bool leavingValueNonZero = !isZero(run.p1, leavingValue);
    const double *column = run.enteringCol.data();
    const char *columnNonZero = run.enteringColNonZero.data();
    double *rhs = LpRhs.data();
    for (int i = 1; i <= LpRowCount; ++i) {
        if (i == r)
            continue;
        if (leavingValueNonZero && columnNonZero[i])
            rhs[i] = rhs[i] - leavingValue * column[i];
        if (rhs[i] < 0.0)
            rhs[i] = 0.0;
    }
    (void)e;
}

// Builds the tableau after the pivot in place: each row other than the pivot
// row depends only on itself and on the new pivot row. The leaving column
// takes the entering column's slot: 0 in every row before the pivot but its
// own, where it is 1.
void PivotMatrix(Run &run, int r, int e, int leaving)
{
    const int m = LpRowCount;
    const int width = run.width;
    const int slot = run.columnSlot[e];
    const bool leavingKept = leaving < run.firstArtificial;

    // The pivot row divided by the pivot entry; only its entries that are not
    // zero at the zero precision change the other rows.
    double *pivotRow = run.cells.data() + static_cast<size_t>(r) * run.stride;
    const double pivot = run.enteringCol[r];
    double *next = run.newPivotRow.data(); // divided by UpdateReducedCosts
    next[slot] = leavingKept && !isZero(run.p1, 1.0) ? 1.0 / pivot : 0.0;

    for (int p = 1; p <= m; ++p) {
        if (p == r)
            continue;
        double *row = run.cells.data() + static_cast<size_t>(p) * run.stride;
        row[slot] = 0.0;
        // Every slot, as the entries that are 0 in the new pivot row leave
        // the row's entries as they are.
        if (run.enteringColNonZero[p])
            subtractScaled(row, next, run.enteringCol[p], 0, width - 1);
    }
    std::copy(next, next + width, pivotRow);

    // Artificial columns are zero outside the pivot row; only a former pivot
    // row or a row with its own artificial column has entries there.
    const int count = run.artificialCount;
    if (count > 0) {
        double *artificialPivotRow = run.artificialCells.data() + static_cast<size_t>(r) * count;
        for (int a = 0; a < count; ++a) {
            const double scaled = artificialPivotRow[a] / pivot;
            run.newPivotArtificials[a] = run.pivotArtificialNonZero[a] ? scaled : 0.0;
        }
        const auto clear = [&](int p) {
            double *row = run.artificialCells.data() + static_cast<size_t>(p) * count;
            std::fill(row, row + count, 0.0);
        };
        if (run.everyRowDirty) {
            for (int p = 1; p <= m; ++p)
                if (p != r)
                    clear(p);
        } else if (run.dirtyRow >= 1 && run.dirtyRow != r) {
            clear(run.dirtyRow);
        }
        std::copy(run.newPivotArtificials.begin(), run.newPivotArtificials.begin() + count,
                  artificialPivotRow);
    }
    run.everyRowDirty = false;
    run.dirtyRow = r;
    run.rulesPivoted = true;

    run.columnSlot[e] = -1;
    if (leavingKept) {
        run.slotColumn[slot] = leaving;
        run.columnSlot[leaving] = slot;
    } else {
        // An artificial column that leaves never comes back.
        dropSlot(run, slot);
    }
}

// ---------------------------------------------------------------------------
// Continuation of a run that the rules above do not bring to an optimum: a
// basis that repeats (the largest-reduced-cost rule cycles on degenerate
// vertices, typically at rows with a right-hand side of 0), the pivot cap, or an
// artificial column still basic when no column can enter (the artificial cost
// may be too small for the coefficients' scale, or the artificial may sit at
// level 0 on a redundant equality). The tableau is rebuilt from the original
// programme at the current basis, a phase one minimises the artificial columns'
// total, and a phase two minimises the cost; the largest reduced cost enters
// until a stretch of degenerate pivots, where Bland's rule (lowest entering
// column, lowest leaving basic column) takes over until the objective moves
// again, so that no basis repeats.

// Tolerances of the continuation, relative to the scale of what they test.
constexpr double PivotTolerance = 1e-9;
constexpr double ReducedCostTolerance = 1e-9;
constexpr double LevelTolerance = 1e-9; // an artificial at level 0, per unit of its row's scale
constexpr double RowTolerance = 1e-6;   // largest row violation of a final result
// Degenerate pivots in a row after which Bland's rule takes over.
constexpr int DegenerateStretch = 30;

// The programme as given, before the start basis normalised any row.
struct Original {
    int m = 0;
    int n = 0; // columns before the artificial ones
    realmatrix a;
    RealArrayParam b;
    RealArrayParam c;
    // Scale of each row for the zero tests: max(1, |b|), or the row's own size
    // (its largest ingredient coefficient or |b|) where both are below 1.
    RealArrayParam rowScale;
    // Largest negative value each column may take as a basic column and count
    // as 0: the value that moves none of its rows by more than the zero
    // tests' tolerance of the row's scale. A fixed figure would let a column of a row stated in
    // a coarse unit (entries of 1e-4) go negative by more than such a row can
    // bear, or hold a slack of a row in thousands to a needless precision.
    RealArrayParam valueTolerance;

    double toleranceOf(const Run &run, int k) const
    {
        if (k <= n)
            return valueTolerance[k];
        return LevelTolerance * rowScale[run.artificialRow[k]];
    }
};

// Largest negative value of each column that still counts as 0, from the
// rows' scales.
void fillValueTolerance(Original &o, int zeroPrec)
{
    // The rules count a value within half a unit of the zero precision's last
    // decimal as 0: so does the test, in each row's own scale.
    const double zero = std::max(LevelTolerance, 0.5 * std::pow(10.0, -zeroPrec));
    o.valueTolerance.assign(o.n + 1, 0.0);
    // Row by row: the least of each column's quotients.
    std::vector<double> room(o.n + 1, std::numeric_limits<double>::infinity());
    for (int j = 1; j <= o.m; ++j) {
        const double *row = o.a[j].data();
        const double scale = o.rowScale[j];
        for (int k = 1; k <= o.n; ++k)
            if (row[k] != 0.0)
                room[k] = std::min(room[k], scale / std::fabs(row[k]));
    }
    for (int k = 1; k <= o.n; ++k)
        o.valueTolerance[k] = zero * (std::isfinite(room[k]) ? room[k] : 1.0);
}

Original takeOriginal(int zeroPrec)
{
    Original o;
    o.m = LpRowCount;
    o.n = LpColCount;
    o.a.assign(LpMatrix.begin(), LpMatrix.begin() + o.m + 1);
    o.b.assign(LpRhs.begin(), LpRhs.begin() + o.m + 1);
    o.c.assign(LpCost.begin(), LpCost.begin() + o.n + 1);
    // A row stated in a coarse unit (coefficients and right-hand side far
    // below 1, as an indicator kept in kg among others in g) is measured in
    // its own size: at a scale of 1 a miss of 1e-6 would be 1e-2 of such a
    // row, and the optimum would be bought with it.
    o.rowScale.assign(o.m + 1, 1.0);
    for (int j = 1; j <= o.m; ++j) {
        double size = 0.0;
        // Only what the zero tests see as a coefficient gives the row a size.
        for (int k = 1; k <= LpSrvnColCount && k <= o.n; ++k)
            if (!isZero(zeroPrec, o.a[j][k]))
                size = std::max(size, std::fabs(o.a[j][k]));
        const double b = isZero(zeroPrec, o.b[j]) ? 0.0 : std::fabs(o.b[j]);
        const double own = std::max(b, size);
        o.rowScale[j] = own > 0.0 ? std::min(std::max(1.0, b), own) : 1.0;
    }
    fillValueTolerance(o, zeroPrec);
    return o;
}

// The programme with every row whose scale is below 1 divided by it, its
// slack or surplus column kept at +-1: such a row's slack then counts in the
// row's own unit, and the tests of the continuation see it at the size of
// the others. factor gets, per column, what turns a value of the copy back
// into the programme's units. factor is left empty, and u as it is, when no
// row is scaled, or when a column beyond the ingredient columns has more than
// one entry: the continuation then works on o itself.
void inOwnUnits(const Original &o, int zeroPrec, std::vector<double> &factor, Original &u)
{
    factor.clear();
    bool any = false;
    for (int j = 1; j <= o.m; ++j)
        any = any || o.rowScale[j] < 1.0;
    if (!any)
        return;
    const int ingredients = std::min(LpSrvnColCount, o.n);
    std::vector<double> columnFactor(o.n + 1, 1.0);
    for (int k = ingredients + 1; k <= o.n; ++k) {
        int entries = 0;
        for (int j = 1; j <= o.m; ++j)
            if (o.a[j][k] != 0.0) {
                ++entries;
                columnFactor[k] = std::min(1.0, o.rowScale[j]);
            }
        if (entries > 1)
            return;
    }
    u = o;
    for (int j = 1; j <= o.m; ++j) {
        const double f = o.rowScale[j];
        if (!(f < 1.0))
            continue;
        for (int k = 1; k <= ingredients; ++k)
            u.a[j][k] /= f;
        u.b[j] /= f;
        u.rowScale[j] = std::max(1.0, std::fabs(u.b[j]));
    }
    fillValueTolerance(u, zeroPrec);
    factor = columnFactor;
}

// Entry of column k in row j of the programme with its artificial columns.
double originalEntry(const Original &o, const Run &run, int j, int k)
{
    if (k <= o.n)
        return o.a[j][k];
    return run.artificialRow[k] == j ? 1.0 : 0.0;
}

// Largest violation of an original row by the values of the basis in LpRhs,
// per unit of the row's scale; a negative value counts as a violation too.
double largestViolation(const Original &o, const Run &run)
{
    const auto &basis = *run.basis;
    std::vector<double> x(o.n + 1, 0.0);
    double worst = 0.0;
    for (int j = 1; j <= o.m; ++j) {
        const int k = basis[j];
        if (k >= 1 && k <= o.n)
            x[k] = LpRhs[j];
        worst = std::max(worst, -LpRhs[j] / o.rowScale[j]);
    }
    for (int j = 1; j <= o.m; ++j) {
        double activity = 0.0;
        const auto &row = o.a[j];
        for (int k = 1; k <= o.n; ++k)
            if (x[k] != 0.0)
                activity += row[k] * x[k];
        worst = std::max(worst, std::fabs(activity - o.b[j]) / o.rowScale[j]);
    }
    return worst;
}

// LU factors of a basis of the programme with its artificial columns, with
// partial pivoting: the basis matrix B has column j = the basic column of row j.
class BasisFactors {
public:
    // False when the basis is singular.
    bool factor(const Original &o, const Run &run, const std::vector<int> &basis)
    {
        m_size = o.m;
        const int m = m_size;
        m_lu.assign(static_cast<size_t>(m) * m, 0.0);
        m_perm.resize(m);
        for (int i = 0; i < m; ++i) {
            m_perm[i] = i;
            for (int j = 0; j < m; ++j)
                at(i, j) = originalEntry(o, run, i + 1, basis[j + 1]);
        }
        for (int k = 0; k < m; ++k) {
            int p = k;
            double best = std::fabs(at(k, k));
            for (int i = k + 1; i < m; ++i)
                if (std::fabs(at(i, k)) > best) {
                    best = std::fabs(at(i, k));
                    p = i;
                }
            if (!(best > 1e-12))
                return false;
            if (p != k) {
                for (int j = 0; j < m; ++j)
                    std::swap(at(k, j), at(p, j));
                std::swap(m_perm[k], m_perm[p]);
            }
            const double pivot = at(k, k);
            for (int i = k + 1; i < m; ++i) {
                const double f = at(i, k) / pivot;
                at(i, k) = f;
                if (f == 0.0)
                    continue;
                subtractScaled(&at(i, 0), &at(k, 0), f, k + 1, m - 1);
            }
        }
        return true;
    }

    // B x = b, b and x indexed 1..m.
    std::vector<double> solve(const RealArrayParam &b) const
    {
        const int m = m_size;
        std::vector<double> x(m + 1, 0.0), z(m);
        for (int i = 0; i < m; ++i) {
            double v = b[m_perm[i] + 1];
            for (int j = 0; j < i; ++j)
                v -= at(i, j) * z[j];
            z[i] = v;
        }
        for (int i = m - 1; i >= 0; --i) {
            double v = z[i];
            for (int j = i + 1; j < m; ++j)
                v -= at(i, j) * z[j];
            z[i] = v / at(i, i);
        }
        for (int i = 0; i < m; ++i)
            x[i + 1] = z[i];
        return x;
    }

    // y with y B = c, c and y indexed 1..m.
    std::vector<double> solveTransposed(const std::vector<double> &c) const
    {
        const int m = m_size;
        std::vector<double> w(m), y(m + 1, 0.0);
        for (int i = 0; i < m; ++i) { // U^T w = c
            double v = c[i + 1];
            for (int j = 0; j < i; ++j)
                v -= at(j, i) * w[j];
            w[i] = v / at(i, i);
        }
        for (int i = m - 1; i >= 0; --i) { // L^T w' = w
            double v = w[i];
            for (int j = i + 1; j < m; ++j)
                v -= at(j, i) * w[j];
            w[i] = v;
        }
        for (int i = 0; i < m; ++i)
            y[m_perm[i] + 1] = w[i];
        return y;
    }

private:
    double &at(int i, int j) { return m_lu[static_cast<size_t>(i) * m_size + j]; }
    double at(int i, int j) const { return m_lu[static_cast<size_t>(i) * m_size + j]; }
    int m_size = 0;
    std::vector<double> m_lu;
    std::vector<int> m_perm;
};

// Whether the optimum that the method's rules reached is one: its values
// computed afresh from the programme are feasible within the rows' tolerance,
// and no column that may enter has a reduced cost, computed afresh, that is
// positive at the cost precision once the programme is scaled (each row by its
// largest entry, then each column by its largest scaled entry). Unscaled, the
// test at a fixed number of decimals stops the rules early on the surplus
// column of a row whose coefficients are in thousands, as in a limit per kg of
// dry matter.
bool confirmedOptimum(const Original &o, const Run &run, std::vector<double> *values = nullptr)
{
    const auto &basis = *run.basis;
    BasisFactors factors;
    if (!factors.factor(o, run, basis))
        return false;
    const std::vector<double> x = factors.solve(o.b);
    if (values)
        *values = x;
    for (int j = 1; j <= o.m; ++j)
        if (x[j] < -o.toleranceOf(run, basis[j]))
            return false;
    std::vector<double> basicCost(o.m + 1, 0.0);
    for (int j = 1; j <= o.m; ++j)
        basicCost[j] = LpCost[basis[j]];
    const std::vector<double> y = factors.solveTransposed(basicCost);
    std::vector<double> rowSize(o.m + 1, 0.0);
    for (int j = 1; j <= o.m; ++j) {
        for (int k = 1; k <= o.n; ++k)
            rowSize[j] = std::max(rowSize[j], std::fabs(o.a[j][k]));
        if (!(rowSize[j] > 0.0))
            rowSize[j] = 1.0;
    }
    std::vector<char> basic(o.n + 1, 0);
    for (int j = 1; j <= o.m; ++j)
        if (basis[j] <= o.n)
            basic[basis[j]] = 1;
    // Row by row, each column's terms in row order.
    std::vector<double> reduced(o.n + 1, 0.0), columnSize(o.n + 1, 0.0);
    for (int k = 1; k <= o.n; ++k)
        reduced[k] = -o.c[k];
    for (int j = 1; j <= o.m; ++j) {
        const double *row = o.a[j].data();
        const double yj = y[j];
        const double size = rowSize[j];
        for (int k = 1; k <= o.n; ++k)
            if (row[k] != 0.0) {
                reduced[k] += yj * row[k];
                columnSize[k] = std::max(columnSize[k], std::fabs(row[k]) / size);
            }
    }
    for (int k = 1; k <= o.n; ++k) {
        if (basic[k])
            continue;
        if (run.artificialCols[k])
            continue;
        const double size = columnSize[k] > 0.0 ? columnSize[k] : 1.0;
        if (RealCompare(run.p2, run.direction * reduced[k] / size, 0.0) == 1)
            return false;
    }
    return true;
}

// Rebuilds the tableau LpMatrix and the values LpRhs of the programme with its
// artificial columns at the given basis by Gauss-Jordan elimination with
// partial pivoting. False when the basis is singular; the arrays are then
// unchanged.
bool rebuildTableau(const Original &o, const Run &run, const std::vector<int> &basis)
{
    const int m = o.m;
    const int n = LpColCount;
    realmatrix t(m + 1, RealArrayParam(n + 2, 0.0)); // column n + 1 holds the right-hand side
    for (int j = 1; j <= m; ++j) {
        for (int k = 1; k <= n; ++k)
            t[j][k] = originalEntry(o, run, j, k);
        t[j][n + 1] = o.b[j];
    }
    std::vector<int> rowOf(m + 1, 0); // tableau row that ends as row j
    std::vector<char> used(m + 1, 0);
    for (int j = 1; j <= m; ++j) {
        const int k = basis[j];
        int p = 0;
        double best = 0.0;
        double columnSize = 0.0;
        for (int i = 1; i <= m; ++i) {
            columnSize = std::max(columnSize, std::fabs(t[i][k]));
            if (!used[i] && std::fabs(t[i][k]) > best) {
                best = std::fabs(t[i][k]);
                p = i;
            }
        }
        if (p == 0 || best <= 1e-11 * std::max(1.0, columnSize))
            return false;
        used[p] = 1;
        rowOf[j] = p;
        auto &pivotRow = t[p];
        const double pivot = pivotRow[k];
        for (double &entry : pivotRow)
            entry /= pivot;
        pivotRow[k] = 1.0;
        for (int i = 1; i <= m; ++i) {
            if (i == p || t[i][k] == 0.0)
                continue;
            const double f = t[i][k];
            auto &row = t[i];
            // A zero of the pivot row leaves the entry as it is.
            subtractScaled(row.data(), pivotRow.data(), f, 1, n + 1);
            row[k] = 0.0;
        }
    }
    LpMatrix.assign(m + 1, RealArrayParam(n + 1, 0.0));
    LpRhs.assign(m + 1, 0.0);
    for (int j = 1; j <= m; ++j) {
        auto &row = t[rowOf[j]];
        LpRhs[j] = row[n + 1];
        row.resize(n + 1);
        row[0] = 0.0;
        LpMatrix[j] = std::move(row);
    }
    return true;
}

// Sets the basis bookkeeping of the run to the given basis.
void takeBasis(Run &run, const std::vector<int> &basis)
{
    auto &current = *run.basis;
    current = basis;
    std::fill(run.basicCols.begin(), run.basicCols.end(), 0);
    run.basicArtificialCount = 0;
    for (int k = 1; k <= LpColCount; ++k)
        run.nonBasicCols[k] = !run.artificialCols[k];
    for (int j = 1; j <= LpRowCount; ++j) {
        const int k = current[j];
        run.basicCols[k] = 1;
        run.nonBasicCols[k] = 0;
        if (run.artificialCols[k])
            ++run.basicArtificialCount;
    }
}

bool artificialAtLevel(const Original &o, const Run &run, int j)
{
    return run.artificialCols[(*run.basis)[j]] && LpRhs[j] > LevelTolerance * o.rowScale[j];
}

bool anyArtificialAtLevel(const Original &o, const Run &run)
{
    if (run.basicArtificialCount == 0)
        return false;
    for (int j = 1; j <= LpRowCount; ++j)
        if (artificialAtLevel(o, run, j))
            return true;
    return false;
}

// Reduced costs of the current tableau for the costs cost: basic and
// artificial columns get 0.
void reducedCostsFor(const Run &run, const RealArrayParam &cost)
{
    const auto &basis = *run.basis;
    LpRedCost.assign(LpColCount + 1, 0.0);
    // Only kept columns may enter; each column's sum takes its terms in row
    // order.
    double *red = LpRedCost.data();
    const int *column = run.slotColumn.data();
    for (int j = 1; j <= LpRowCount; ++j) {
        const double cb = cost[basis[j]];
        if (cb == 0.0)
            continue;
        const double *row = run.cells.data() + static_cast<size_t>(j) * run.stride;
        for (int s = 0; s < run.width; ++s) {
            const int i = column[s];
            if (run.nonBasicCols[i] && row[s] != 0.0)
                red[i] += row[s] * cb;
        }
    }
    for (int i = 1; i <= LpColCount; ++i)
        LpRedCost[i] = run.nonBasicCols[i] ? LpRedCost[i] - cost[i] : 0.0;
}

// One pivot of the continuation on row r and column e, with the reduced costs.
// A column of the programme that leaves takes the entering column's slot, as
// the unit column it was; an artificial one keeps its own, and the entering
// column's slot goes.
void continuationPivot(Run &run, int r, int e)
{
    const int m = LpRowCount;
    const int width = run.width;
    const int slot = run.columnSlot[e];
    auto &basis = *run.basis;
    const int old = basis[r];
    const bool oldKept = run.columnSlot[old] >= 0;
    double *pivotRow = run.cells.data() + static_cast<size_t>(r) * run.stride;
    const double pivot = pivotRow[slot];
    const double inverse = 1.0 / pivot;
    for (int s = 0; s < width; ++s) {
        const double v = pivotRow[s] * inverse;
        pivotRow[s] = std::fabs(v) < 1e-14 ? 0.0 : v;
    }
    if (!oldKept) {
        const double v = 1.0 * inverse;
        pivotRow[slot] = std::fabs(v) < 1e-14 ? 0.0 : v;
    } else {
        pivotRow[slot] = 1.0;
    }
    LpRhs[r] /= pivot;
    if (LpRhs[r] < 0.0)
        LpRhs[r] = 0.0;
    const double *source = pivotRow;
    for (int p = 1; p <= m; ++p) {
        if (p == r)
            continue;
        double *row = run.cells.data() + static_cast<size_t>(p) * run.stride;
        const double f = row[slot];
        if (f == 0.0)
            continue;
        if (!oldKept)
            row[slot] = 0.0;
        subtractScaled(row, source, f, 0, width - 1);
        LpRhs[p] -= f * LpRhs[r];
        if (LpRhs[p] < 0.0)
            LpRhs[p] = 0.0;
    }
    if (!oldKept) {
        run.slotColumn[slot] = old;
        run.columnSlot[old] = slot;
    }
    const double d = LpRedCost[e];
    const int *column = run.slotColumn.data();
    if (d != 0.0)
        for (int s = 0; s < width; ++s)
            LpRedCost[column[s]] -= d * source[s];

    run.basicCols[old] = 0;
    if (run.artificialCols[old])
        --run.basicArtificialCount;
    else
        run.nonBasicCols[old] = 1;
    basis[r] = e;
    run.basicCols[e] = 1;
    run.nonBasicCols[e] = 0;
    // Every other column that may not enter has a reduced cost of 0 already.
    for (int s = 0; s < width; ++s)
        if (!run.nonBasicCols[column[s]])
            LpRedCost[column[s]] = 0.0;
    LpRedCost[e] = 0.0;

    run.columnSlot[e] = -1;
    if (oldKept)
        dropSlot(run, slot);
}

enum class PhaseEnd { Optimal, Unbounded, Bound };

struct Continuation {
    const Original *original = nullptr;
    int pivots = 0; // pivots of the whole run
    int bound = 0;  // the whole run's pivot bound
    int degenerate = 0;
    bool bland = false;
    int sinceRebuild = 0; // pivots since the tableau was last rebuilt
    int firstPivot = 0;   // pivots of the run when the continuation began
    int longRun = 0;      // pivots of the continuation after which it rebuilds
};

// Pivots after which a long continuation (more pivots of its own than the
// programme has rows and columns) rebuilds its tableau from the programme,
// so that the rounding of a long run does not carry its values off the rows.
constexpr int RebuildInterval = 50;

// Simplex iterations on the current tableau with reduced costs in LpRedCost;
// factor multiplies every reduced cost before the entering column is chosen.
// With holdArtificials an artificial column left basic at level 0 stays there.
PhaseEnd iterate(Run &run, Continuation &cont, double factor, double costScale,
                 bool holdArtificials, const RealArrayParam &cost)
{
    const int m = LpRowCount;
    const auto &basis = *run.basis;
    const double costTolerance = ReducedCostTolerance * std::max(1.0, costScale);
    std::vector<double> edge(LpColCount + 1, 0.0);
    std::vector<int> candidates, candidateSlots;
    std::vector<double> slotEdge;
    for (;;) {
        int e = 0;
        if (cont.bland) {
            for (int i = 1; i <= LpColCount && e == 0; ++i)
                if (run.nonBasicCols[i] && factor * LpRedCost[i] > costTolerance)
                    e = i;
        } else {
            // Steepest edge: the reduced cost per unit of the length of the
            // entering column's edge, 1 + the squares of its tableau entries,
            // for the columns that can enter.
            candidates.clear();
            for (int i = 1; i <= LpColCount; ++i)
                if (run.nonBasicCols[i] && factor * LpRedCost[i] > costTolerance)
                    candidates.push_back(i);
            const size_t count = candidates.size();
            if (3 * count < static_cast<size_t>(run.width)) {
                candidateSlots.clear();
                for (int i : candidates) {
                    edge[i] = 1.0;
                    candidateSlots.push_back(run.columnSlot[i]);
                }
                for (int j = 1; j <= m; ++j) {
                    const double *row = run.cells.data() + static_cast<size_t>(j) * run.stride;
                    for (size_t c = 0; c < count; ++c) {
                        const double entry = row[candidateSlots[c]];
                        edge[candidates[c]] += entry * entry;
                    }
                }
            } else {
                // Many candidates: the sums of every kept column, row by row
                // in whole rows, the same sums in the same order.
                slotEdge.assign(run.width, 1.0);
                double *sums = slotEdge.data();
                const int width = run.width;
                for (int j = 1; j <= m; ++j) {
                    const double *row = run.cells.data() + static_cast<size_t>(j) * run.stride;
                    for (int c = 0; c < width; ++c)
                        sums[c] += row[c] * row[c];
                }
                for (int i : candidates)
                    edge[i] = sums[run.columnSlot[i]];
            }
            double best = 0.0;
            for (int i : candidates) {
                const double v = factor * LpRedCost[i];
                if (v * v > best * edge[i]) {
                    e = i;
                    best = v * v / edge[i];
                }
            }
        }
        if (e == 0)
            return PhaseEnd::Optimal;
        if (cont.pivots >= cont.bound)
            return PhaseEnd::Bound;

        int r = 0;
        double bestRatio = 0.0;
        const double *column = run.cells.data() + run.columnSlot[e];
        const size_t stride = static_cast<size_t>(run.stride);
        for (int i = 1; i <= m; ++i) {
            double entry = column[i * stride];
            double ratio = 0.0;
            if (entry > PivotTolerance) {
                ratio = std::max(0.0, LpRhs[i]) / entry;
            } else if (holdArtificials && run.artificialCols[basis[i]] &&
                       std::fabs(entry) > PivotTolerance) {
                // An artificial left basic at level 0 would grow along a
                // negative entry: it leaves at once, with a step of 0.
                entry = std::fabs(entry);
            } else {
                continue;
            }
            if (r == 0) {
                r = i;
                bestRatio = ratio;
                continue;
            }
            const double slack = 1e-12 * std::max(1.0, bestRatio);
            if (ratio < bestRatio - slack) {
                r = i;
                bestRatio = ratio;
            } else if (ratio <= bestRatio + slack) {
                // A tie: Bland's rule takes the lowest basic column, otherwise
                // the larger pivot entry keeps the tableau well conditioned.
                const bool take =
                    cont.bland ? basis[i] < basis[r] : entry > std::fabs(column[r * stride]);
                if (take) {
                    r = i;
                    bestRatio = std::min(ratio, bestRatio);
                }
            }
        }
        if (r == 0)
            return PhaseEnd::Unbounded;

        if (cont.pivots > 0 && run.basicArtificialCount == 0)
            archiveBasis(run);
        const bool degeneratePivot = bestRatio <= 1e-12;
        continuationPivot(run, r, e);
        ++cont.pivots;
        if (++cont.sinceRebuild >= RebuildInterval &&
            cont.pivots - cont.firstPivot > cont.longRun) {
            cont.sinceRebuild = 0;
            const std::vector<int> current = *run.basis;
            if (rebuildTableau(*cont.original, run, current)) {
                takeWholeTableau(run);
                for (int j = 1; j <= m; ++j)
                    if (LpRhs[j] < 0.0)
                        LpRhs[j] = 0.0;
                reducedCostsFor(run, cost);
            }
        }
        if (degeneratePivot) {
            if (++cont.degenerate >= DegenerateStretch)
                cont.bland = true;
        } else {
            cont.degenerate = 0;
            cont.bland = false;
        }
    }
}

// Pivots every artificial column left basic at level 0 out of the basis where
// its row has an entry in a column that may enter; a row without one is a
// redundant equality, and its artificial stays basic at 0.
void driveOutArtificials(Run &run, Continuation &cont)
{
    for (int j = 1; j <= LpRowCount; ++j) {
        if (!run.artificialCols[(*run.basis)[j]])
            continue;
        LpRhs[j] = 0.0;
        int k = 0;
        double best = PivotTolerance;
        for (int i = 1; i <= LpColCount; ++i)
            if (run.nonBasicCols[i] && std::fabs(tableauEntry(run, j, i)) > best) {
                best = std::fabs(tableauEntry(run, j, i));
                k = i;
            }
        if (k == 0)
            continue;
        if (cont.pivots > 0 && run.basicArtificialCount == 0)
            archiveBasis(run);
        continuationPivot(run, j, k);
        ++cont.pivots;
    }
}

// Goes on from the state the rules above left, and returns the status. The
// tableau as the rules left it serves first; the result is confirmed on the
// programme itself (values and reduced costs computed afresh from a
// factorisation of the basis), and when it is not, the tableau is rebuilt from
// the programme and the run goes on.
int continueRun(Run &run, const Original &o, int &pivots, bool rebuildFirst)
{
    struct CountBack {
        int &pivots;
        const int &made;
        ~CountBack() { pivots = made; }
    };
    Continuation cont;
    cont.original = &o;
    cont.pivots = pivots;
    cont.bound = PivotCap + 25 * (LpRowCount + LpColCount);
    cont.firstPivot = pivots;
    cont.longRun = LpRowCount + LpColCount;
    const CountBack countBack{pivots, cont.pivots};

    double costScale = 0.0;
    for (int k = 1; k <= o.n; ++k)
        costScale = std::max(costScale, std::fabs(o.c[k]));

    for (int round = 0; round < 3; ++round) {
        if (round > 0 || rebuildFirst) {
            // The tableau afresh at the current basis; the start basis when the
            // current one is singular or its values are not feasible.
            giveTableauBack(run);
            const std::vector<int> current = *run.basis;
            bool rebuilt = rebuildTableau(o, run, current);
            for (int j = 1; j <= LpRowCount && rebuilt; ++j)
                rebuilt = LpRhs[j] >= -o.toleranceOf(run, current[j]);
            if (!rebuilt) {
                rebuildTableau(o, run, run.startBasis);
                takeBasis(run, run.startBasis);
            } else {
                takeBasis(run, current);
            }
        }
        if (!run.tableauTaken)
            takeWholeTableau(run);
        for (int j = 1; j <= LpRowCount; ++j)
            if (LpRhs[j] < 0.0)
                LpRhs[j] = 0.0;

        // Phase one: the artificial columns' total, as a cost of 1 each. Their
        // least total above 0 on a rebuilt tableau confirms status 3.
        if (anyArtificialAtLevel(o, run)) {
            RealArrayParam phaseOne(LpColCount + 1, 0.0);
            for (int k = 1; k <= LpColCount; ++k)
                phaseOne[k] = run.artificialCols[k] ? 1.0 : 0.0;
            reducedCostsFor(run, phaseOne);
            const PhaseEnd end = iterate(run, cont, 1.0, 1.0, false, phaseOne);
            if (end == PhaseEnd::Bound)
                return 1;
            if (anyArtificialAtLevel(o, run)) {
                if (round > 0)
                    return 3;
                continue;
            }
        }
        driveOutArtificials(run, cont);

        // Phase two: the costs.
        reducedCostsFor(run, LpCost);
        const PhaseEnd end =
            iterate(run, cont, static_cast<double>(run.direction), costScale, true, LpCost);
        if (end == PhaseEnd::Unbounded)
            return 2;
        if (end == PhaseEnd::Bound)
            return 1;
        std::vector<double> values;
        if (confirmedOptimum(o, run, &values)) {
            for (int j = 1; j <= LpRowCount; ++j)
                LpRhs[j] = std::max(0.0, values[j]);
            return 0;
        }
    }
    // No optimum confirmed: the basis reached stands as the method's result
    // only where its values meet every row; values off a row are no result.
    return largestViolation(o, run) <= RowTolerance ? 0 : 1;
}

// Order-independent fingerprint of a basis, for the test of a repeated basis.
std::uint64_t columnFingerprint(int column)
{
    std::uint64_t z = static_cast<std::uint64_t>(column) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The sum of its columns' fingerprints: a pivot changes it by the entering
// column's less the leaving one's.
std::uint64_t basisFingerprint(const std::vector<int> &basis)
{
    std::uint64_t sum = 0;
    for (size_t j = 1; j < basis.size(); ++j)
        sum += columnFingerprint(basis[j]);
    return sum;
}

// The fingerprints of the bases a run has passed, in a table of open
// addressing that grows as it fills.
class BasisSet {
public:
    // False when the fingerprint is in the set already.
    bool insert(std::uint64_t fingerprint)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = static_cast<size_t>(fingerprint) & mask;; i = (i + 1) & mask) {
            if (!m_used[i]) {
                m_used[i] = 1;
                m_slots[i] = fingerprint;
                ++m_count;
                return true;
            }
            if (m_slots[i] == fingerprint)
                return false;
        }
    }

private:
    void grow()
    {
        std::vector<std::uint64_t> entries = std::move(m_slots);
        std::vector<char> used = std::move(m_used);
        const size_t size = std::max<size_t>(1024, 2 * entries.size());
        m_slots.assign(size, 0);
        m_used.assign(size, 0);
        m_count = 0;
        for (size_t i = 0; i < entries.size(); ++i)
            if (used[i])
                insert(entries[i]);
    }
    std::vector<std::uint64_t> m_slots;
    std::vector<char> m_used;
    size_t m_count = 0;
};

} // namespace

SimplexRunReport LastSimplexRun;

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

    const Original original = takeOriginal(zeroPrec);
    BuildStartBasis(run);
    ComputeReducedCosts(run);

    // The rules of the method as they stand, as long as they make progress: no
    // basis repeats, no artificial column is left basic, the cap is not reached.
    BasisSet seen;
    std::uint64_t fingerprint = basisFingerprint(basis);
    seen.insert(fingerprint);
    bool goOn = false;
    int pivots = 0;
    LastSimplexRun = SimplexRunReport();
    for (;;) {
        const int e = ChooseEnteringColumn(run);
        if (e == 0) {
            status = 0;
            goOn = LastSimplexRun.artificialLeft = run.basicArtificialCount > 0;
            break;
        }
        if (!run.tableauTaken)
            takeTableau(run);
        takeEnteringColumn(run, e);
        const int r = ChooseLeavingRow(run, e);
        if (r == 0) {
            status = 2;
            break;
        }
        if (pivots > 0 && run.basicArtificialCount == 0)
            archiveBasis(run);

        takePivotFlags(run, r, e);
        const int leaving = basis[r];
        ExchangeBasis(run, r, e);
        UpdateReducedCosts(run, r, e, leaving);
        UpdateRhs(run, r, e);
        PivotMatrix(run, r, e, leaving);

        ++pivots;
        fingerprint += columnFingerprint(e) - columnFingerprint(leaving);
        if (!seen.insert(fingerprint)) {
            goOn = LastSimplexRun.repeatedBasis = true;
            break;
        }
        if (pivots == PivotCap && ChooseEnteringColumn(run) != 0) {
            goOn = LastSimplexRun.pivotCap = true;
            break;
        }
    }
    giveTableauBack(run);
    // An optimum whose values the zero tests have carried off a row goes on
    // from its basis, which rebuilds the values from the programme.
    if (!goOn && status == 0 && largestViolation(original, run) > RowTolerance)
        goOn = LastSimplexRun.valuesOffRow = true;
    // A confirmed optimum takes the values of its basis computed afresh: the
    // tableau's, cut by the zero tests, put a row in a coarse unit off its
    // vertex at a cost above the optimum.
    if (!goOn && status == 0) {
        std::vector<double> values;
        if (!confirmedOptimum(original, run, &values))
            goOn = LastSimplexRun.notOptimal = true;
        else
            for (int j = 1; j <= LpRowCount; ++j)
                LpRhs[j] = std::max(0.0, values[j]);
    }
    LastSimplexRun.pivots = pivots;
    if (goOn) {
        // Coarse rows are brought to their own size for the continuation; its
        // values are turned back into the programme's units at the end.
        std::vector<double> factor;
        Original own;
        inOwnUnits(original, zeroPrec, factor, own);
        if (!factor.empty()) {
            factor.resize(LpColCount + 1, 1.0);
            for (int k = original.n + 1; k <= LpColCount; ++k)
                factor[k] = std::min(1.0, original.rowScale[run.artificialRow[k]]);
            run.valueFactor = factor;
        }
        status = continueRun(run, factor.empty() ? original : own, LastSimplexRun.pivots,
                             !factor.empty());
        giveTableauBack(run);
        if (!run.valueFactor.empty()) {
            for (int j = 1; j <= LpRowCount; ++j)
                LpRhs[j] *= valueFactorOf(run, basis[j]);
            run.valueFactor.clear();
        }
    }
    archiveBasis(run);
}
