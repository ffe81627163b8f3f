/*
 * Finds ingredient amounts that meet the ration's limits at the lowest cost. OptimizeDjb leads the
 * run: CheckBalancingData refuses hopeless input, BuildRationLp fills the global Lp arrays,
 * SolveSimplex works on them and archives its solutions, and ChooseArchivedSolution puts the
 * cheapest into Kolich of the records. The programme is copied before the solver changes the
 * arrays, because the solutions are checked against its rows afterwards. The Lp arrays are shared
 * state, cleared at the end of a run, so runs must not overlap. LastBalancedRows outlives the run,
 * and BalancedAmountsToWrite uses such rows to find a rounding that still meets them.
 */
#include "balancing/Optima.h"

#include "balancing/DclSimpl.h"
#include "balancing/Simplex.h"
#include "core/RealUtil.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The code addresses the texts by fixed index, so a text may be reworded but not moved. Indexes
// that SetOptimaMessages does not fill stay empty.
QString OptimaMessages[35];
TBalancedRows LastBalancedRows;

void SetOptimaMessages()
{
    for (QString &text : OptimaMessages)
        text.clear();
    OptimaMessages[0] = QStringLiteral("не съдържа балансиращи показатели.");
    OptimaMessages[1] = QStringLiteral("Преценете дали да фиксирате.");
    OptimaMessages[2] = QStringLiteral("БАЛАНСИРАНЕТО Е НЕВЪЗМОЖНО!");
    OptimaMessages[8] = QStringLiteral("Всички суровини са фиксирани !");
    OptimaMessages[9] = QStringLiteral("Показателите:");
    OptimaMessages[10] = QStringLiteral("не участват в суровините.");
    OptimaMessages[11] = QStringLiteral("Фикс.");
    OptimaMessages[12] = QStringLiteral("надв.MAX на");
    OptimaMessages[13] = QStringLiteral("MIN на");
    OptimaMessages[14] = QStringLiteral("не достига MIN");
    OptimaMessages[15] = QStringLiteral("надвишен MAX от фиксирани и задължителни суровини");
    OptimaMessages[17] = QStringLiteral("НЕСЪВМЕСТИМИ ГРАНИЦИ");
    OptimaMessages[18] = QStringLiteral("Има суровини без цени!");
    OptimaMessages[19] = QStringLiteral("Неудовлетворено равенство за");
    OptimaMessages[20] = QStringLiteral("Липсват суровини!");
    OptimaMessages[21] = QStringLiteral("Липсват показатели!");
    OptimaMessages[34] = QStringLiteral("Невъзможно съотношение за");
}

namespace {

// The table is filled before any balancing, also where no start-up ran.
const bool MessagesFilled = (SetOptimaMessages(), true);

// Fragments that CheckBalancingData joins into refusals, one a line: T4, T6 and T8 together say
// that the maxima of the roughage dry matter do not reach the wanted minimum.
const QString T1 = QStringLiteral("Фиксираните количества са повече или колкото зададеното.");
const QString T2 = QStringLiteral("Фиксираните и задължителните минимални количества");
const QString T3 = QStringLiteral("са повече или колкото зададеното.");
const QString T4 = QStringLiteral("Сумата от максималните количества");
const QString T5 = QStringLiteral("е по-малка от зададеното.");
const QString T6 = QStringLiteral("на сухото вещество на обемистите фуражи");
const QString T7 = QStringLiteral("на сухото вещество на концентрираните фуражи");
const QString T8 = QStringLiteral("е по-малко или колкото исканото минимално количество.");
const QString T9 = QStringLiteral("са повече или колкото исканото максимално количество.");

// An error message: message 2, an empty line, then the parts, one a line.
void refuse(const QStringList &parts)
{
    Dialogs::error(OptimaMessages[2] + QStringLiteral("\n\n") + parts.join(QLatin1Char('\n')));
}

// RealCompare gives 255 for less, 0 being neither less nor greater, so numbers equal at the
// precision pass both this test and atMost.
bool atLeast(int prec, double a, double b)
{
    return RealCompare(prec, a, b) != 255;
}

bool atMost(int prec, double a, double b)
{
    return RealCompare(prec, a, b) != 1;
}

// One limit kind other than 0 is enough. This is wider than the limit checks at the end of
// CheckBalancingData, which look at kind 1 only.
bool balanced(const TReceptPkzt &p)
{
    return p.MinKind != 0 || p.MaxKind != 0;
}

// The list holds untyped pointers and the cast is not checked, so each object of the ingredient
// list must be a TReceptSrvn; pkztAt needs the same of its own list.
const TReceptSrvn &srvnAt(const TStringList &list, int i)
{
    return *static_cast<const TReceptSrvn *>(list.object(i));
}

const TReceptPkzt &pkztAt(const TStringList &list, int i)
{
    return *static_cast<const TReceptPkzt *>(list.object(i));
}

// A cell of the matrix holds a value that is not 0 at the precision.
bool holdsValue(const TRationMatrixView &grid, const QString &pkztCode, const QString &srvnCode,
                int calcPrec)
{
    // The cell must pass both tests: the flag from SpValue and the comparison at calcPrec, which
    // also drops values too small to matter at that precision.
    bool zero = true;
    const double v = SpValue(grid, pkztCode, srvnCode, false, &zero);
    return !zero && !RealEqual(calcPrec, v, 0.0);
}

// The precisions of the second solver run. They equal the 8 and 4 that the main window's precision
// edits fall back to; keep them in step.
constexpr int DefaultZeroPrec = 8;
constexpr int DefaultCostPrec = 4;
constexpr double RowTolerance = BalancedRowTolerance;

// The programme as built, before the solver turns it into its tableau.
struct Programme {
    // Rows and columns count from 1 and slot 0 is unused. Columns 1 to srvnCols belong to
    // ingredients; the rest, up to cols, are slack or surplus columns.
    int rows = 0;
    int cols = 0;
    int srvnCols = 0;
    realmatrix matrix;
    RealArrayParam rhs;
    RealArrayParam cost;
    LongArrayParam colSrvnCode;
};

Programme takeProgramme()
{
    // The values must follow the order of the members of Programme: two swapped counts would still
    // compile.
    return {LpRowCount, LpColCount, LpSrvnColCount, LpMatrix, LpRhs, LpCost, LpColSrvnCode};
}

void putProgramme(const Programme &p)
{
    LpRowCount = p.rows;
    LpColCount = p.cols;
    LpSrvnColCount = p.srvnCols;
    LpMatrix = p.matrix;
    LpRhs = p.rhs;
    LpCost = p.cost;
    LpColSrvnCode = p.colSrvnCode;
}

// For every archived solution (by entry number) whether its values meet every
// row of the programme within RowTolerance of the row's scale (max(1, |rhs|)),
// with no column below 0 by more than that.
std::vector<char> solutionsMeetingRows(const Programme &p)
{
    // Entry 0 is a placeholder, so that the index equals the solver's entry number.
    std::vector<char> meets(LpSolCount + 1, 0);
    std::vector<double> x;
    for (int s = 1; s <= LpSolCount; ++s) {
        // A basis lists only some of the columns; those it does not name keep the value 0.
        x.assign(p.cols + 1, 0.0);
        bool ok = true;
        for (int r = 1; r <= LpRowCount && r < static_cast<int>(LpBasisArchive[s].size()); ++r) {
            const int col = LpBasisArchive[s][r];
            const double v = LpSolArchive[s][r];
            if (col >= 1 && col <= p.cols)
                x[col] = v;
            else if (std::fabs(v) > RowTolerance)
                ok = false; // an artificial column away from 0
        }
        for (int j = 1; j <= p.rows && ok; ++j) {
            // The allowed miss grows with the right-hand side: 500 allows 0.0005, while 0.2 is
            // scaled as 1 and allows 0.000001.
            const double scale = std::max(1.0, std::fabs(p.rhs[j]));
            double activity = 0.0;
            for (int k = 1; k <= p.cols; ++k)
                if (p.matrix[j][k] != 0.0)
                    activity += p.matrix[j][k] * x[k];
            // Tested as an equality for every row, because x also holds the slack and surplus
            // columns that fill the gap of an inequality.
            ok = std::fabs(activity - p.rhs[j]) <= RowTolerance * scale;
        }
        // Rounding in the solver can leave a tiny negative value, so the bound is just below 0 and
        // not 0 itself.
        for (int k = 1; k <= p.cols && ok; ++k)
            ok = x[k] >= -RowTolerance;
        meets[s] = ok ? 1 : 0;
    }
    return meets;
}

// The programme's rows over the ingredient columns: the slack (+1) or surplus
// (-1) column of a row gives its sense.
TBalancedRows balancedRowsOf(const Programme &p)
{
    TBalancedRows rows;
    // Skips slot 0 and shifts the numbering: with three ingredient columns, elements 1 to 3 become
    // codes[0] to codes[2]. The coefficients below are cut the same way and so stay parallel to
    // codes.
    rows.codes.assign(p.colSrvnCode.begin() + 1, p.colSrvnCode.begin() + p.srvnCols + 1);
    rows.rows.resize(p.rows);
    for (int j = 1; j <= p.rows; ++j) {
        TBalancedRows::Row &row = rows.rows[j - 1];
        row.coef.assign(p.matrix[j].begin() + 1, p.matrix[j].begin() + p.srvnCols + 1);
        row.rhs = p.rhs[j];
        // A row 2a + 3b + s = 10 gets sense 1 (at most 10), and with -s sense -1 (at least 10). A
        // row without such a column keeps 0, an equality. The last non-zero column decides, so a
        // row should have no more than one.
        for (int k = p.srvnCols + 1; k <= p.cols; ++k)
            if (p.matrix[j][k] != 0.0)
                row.sense = p.matrix[j][k] > 0.0 ? 1 : -1;
    }
    return rows;
}

} // namespace

double TBalancedRows::largestMiss(const std::map<qint32, double> &amounts) const
{
    std::vector<double> x(codes.size(), 0.0);
    // Starting from 0 keeps the result from going negative: a row met with room to spare adds
    // nothing.
    double worst = 0.0;
    for (size_t c = 0; c < codes.size(); ++c) {
        const auto found = amounts.find(codes[c]);
        x[c] = found == amounts.end() ? 0.0 : found->second;
        // A negative amount counts unscaled: -0.5 is a miss of 0.5.
        worst = std::max(worst, -x[c]);
    }
    for (const Row &row : rows) {
        double activity = 0.0;
        for (size_t c = 0; c < x.size(); ++c)
            if (row.coef[c] != 0.0)
                activity += row.coef[c] * x[c];
        // Positive only when the row is broken. With at most 200, an activity of 201 gives 1 and,
        // scaled, a miss of 0.005; 190 gives -10 and is ignored.
        const double over = row.sense > 0   ? activity - row.rhs
                            : row.sense < 0 ? row.rhs - activity
                                            : std::fabs(activity - row.rhs);
        worst = std::max(worst, over / std::max(1.0, std::fabs(row.rhs)));
    }
    return worst;
}

QList<QPair<qint32, std::optional<double>>>
BalancedAmountsToWrite(const TStringList &srvnList, const TBalancedRows &rows, int calcPrec)
{
    // Decimals beyond 15 are below a double's resolution for amounts in kg:
    // the amounts are then written as the solver gave them.
    constexpr int NoRounding = 16;
    const auto amountsAt = [&](int prec) {
        QList<QPair<qint32, std::optional<double>>> amounts;
        for (int i = 0; i < srvnList.count(); ++i) {
            const auto *s = static_cast<const TReceptSrvn *>(srvnList.object(i));
            // Fixed ingredients are not solved for, so finer decimals are tried only on the
            // others.
            const int p = s->Fixed == 1 ? calcPrec : prec;
            const double q = p >= NoRounding ? s->Kolich : RoundReal(p, s->Kolich);
            // Amounts that round to nothing are cleared: at 2 decimals 0.003 becomes nullopt, at 3
            // it is kept. The comparison is limited to 15 because p can be 16, the mark for no
            // rounding.
            const bool zero = RealEqual(std::min(p, 15), q, 0.0) || q == 0.0;
            amounts.append(
                {srvnList.string(i).toInt(), zero ? std::nullopt : std::optional<double>(q)});
        }
        return amounts;
    };
    const auto missOf = [&](const QList<QPair<qint32, std::optional<double>>> &amounts) {
        std::map<qint32, double> x;
        // A cleared field is checked as 0, which is what the row will find after the write-back.
        for (const auto &[code, q] : amounts)
            x[code] = q.value_or(0.0);
        return rows.largestMiss(x);
    };
    auto amounts = amountsAt(calcPrec);
    // The usual rounding stands when there are no rows, when it meets them, or when even the
    // unrounded amounts miss them, since more decimals could not help then.
    if (rows.empty() || missOf(amounts) <= BalancedRowTolerance ||
        missOf(amountsAt(NoRounding)) > BalancedRowTolerance)
        return amounts;
    // For a row 3a = 2 and a = 0.6666..., 2 decimals give 2.01, a scaled miss of 0.005, and 5
    // decimals still miss by 0.000005; 6 give 0.0000005 and end the search. The last step does not
    // round and is known to meet the rows.
    for (int prec = calcPrec + 1; prec <= NoRounding; ++prec) {
        amounts = amountsAt(prec);
        if (missOf(amounts) <= BalancedRowTolerance)
            break;
    }
    return amounts;
}

void CheckBalancingData(const TRationMatrixView &grid, const TStringList &pkztList,
                        const TStringList &srvnList, int calcPrec, bool premixRule, bool hasTotal,
                        double total, double &fixedAmount, bool oMinFlag, bool oMaxFlag,
                        double oMin, double oMax, bool kMinFlag, bool kMaxFlag, double kMin,
                        double kMax, double &d, bool &ok)
{
    (void)MessagesFilled;
    // Stays false on every early return; only a run through all the checks sets it.
    ok = false;
    fixedAmount = 0.0;
    const qint32 suho = grid.DryMatterCode();
    const QString suhoText = QString::number(suho);
    d = ColumnAmountFactor(grid, suho);
    // Lower and upper bounds of three sums: the whole amount, the dry matter of the roughage (o)
    // and that of the concentrates (k). A fixed ingredient adds the same to both bounds.
    double sumMin = 0, sumMax = 0, oSumMin = 0, oSumMax = 0, kSumMin = 0, kSumMax = 0;
    int fixedCount = 0;
    // An upper sum is a real bound only while each free ingredient that adds to it has a maximum;
    // these flags record that.
    bool allHaveMax = true, oMaxBounded = true, kMaxBounded = true, allPriced = true;
    QString withoutIndicator;

    for (int i = 0; i < srvnList.count(); ++i) {
        const TReceptSrvn &s = srvnAt(srvnList, i);
        const QString &code = srvnList.string(i);
        const double w = SpValue(grid, suhoText, code, false);
        if (s.Fixed == 1) {
            ++fixedCount;
            fixedAmount += s.Kolich;
            sumMin += s.Kolich;
            sumMax += s.Kolich;
            // Vid decides the split of the dry matter. Kinds 1 and 2 bring their own shares per
            // unit, 3 goes to the roughage, 4 to the concentrates and 5 half to each. A fixed 10
            // of kind 5 with w 86 and d 0.01 gives 8.6, so 4.3 to either side.
            if (s.Vid == 1 || s.Vid == 2) {
                oSumMin += s.SuObm * s.Kolich;
                oSumMax += s.SuObm * s.Kolich;
                kSumMin += s.SuKnc * s.Kolich;
                kSumMax += s.SuKnc * s.Kolich;
            } else if (s.Vid >= 3 && s.Vid <= 5) {
                const double t = s.Kolich * w * d;
                if (s.Vid == 3) {
                    oSumMin += t;
                    oSumMax += t;
                } else if (s.Vid == 4) {
                    kSumMin += t;
                    kSumMax += t;
                } else {
                    oSumMin += t / 2;
                    oSumMax += t / 2;
                    kSumMin += t / 2;
                    kSumMax += t / 2;
                }
            }
        } else {
            // An ingredient without a value for some balanced indicator gives the solver nothing
            // to weigh. It is only collected for a warning.
            bool found = false;
            for (int p = 0; p < pkztList.count() && !found; ++p)
                found = balanced(pkztAt(pkztList, p)) &&
                        holdsValue(grid, pkztList.string(p), code, calcPrec);
            if (!found)
                withoutIndicator += QLatin1Char('\n') + grid.RowTitle(code.toInt()).toUpper();
            if (s.HasMax) {
                sumMax += s.Max;
                if (s.Vid == 1 || s.Vid == 2) {
                    oSumMax += s.SuObm * s.Max;
                    kSumMax += s.SuKnc * s.Max;
                } else if (s.Vid == 3) {
                    oSumMax += s.MaxSu;
                } else if (s.Vid == 4) {
                    kSumMax += s.MaxSu;
                } else if (s.Vid == 5) {
                    oSumMax += s.MaxSu / 2;
                    kSumMax += s.MaxSu / 2;
                }
            } else {
                allHaveMax = false;
                // A composite lifts the bound of a side only where its share there is above 0:
                // with SuObm 0.6 and SuKnc 0, the concentrate sum stays bounded.
                const bool composite = s.Vid == 1 || s.Vid == 2;
                if (s.Vid == 3 || s.Vid == 5 || (composite && RealCompare(3, s.SuObm, 0.0) == 1))
                    oMaxBounded = false;
                if (s.Vid == 4 || s.Vid == 5 || (composite && RealCompare(3, s.SuKnc, 0.0) == 1))
                    kMaxBounded = false;
            }
            if (s.HasMin) {
                sumMin += s.Min;
                if (s.Vid == 1 || s.Vid == 2) {
                    oSumMin += s.SuObm * s.Min;
                    kSumMin += s.SuKnc * s.Min;
                } else if (s.Vid == 3) {
                    oSumMin += s.MinSu;
                } else if (s.Vid == 4) {
                    kSumMin += s.MinSu;
                } else if (s.Vid == 5) {
                    oSumMin += s.MinSu / 2;
                    kSumMin += s.MinSu / 2;
                }
            }
        }
        // Fixed ingredients are included, and a price that is 0 at 2 decimals counts as missing.
        // The outcome is told only after all checks have passed.
        allPriced = allPriced && RealCompare(2, s.Cena, 0.0) == 1;
    }

    // The narrowest cause comes first: fixed amounts also count in sumMin, so in the other order
    // the next test would usually answer for them with a less exact text.
    if (hasTotal && atLeast(3, fixedAmount, total))
        return refuse({T1});
    // Equality is refused too: with a total of 100, 40 fixed and minima of 60 nothing is left to
    // distribute.
    if (hasTotal && atLeast(3, sumMin, total))
        return refuse({T2, T3});
    // One free ingredient without a maximum could fill the rest, so allHaveMax must hold as well.
    if (hasTotal && atMost(3, sumMax, total) && allHaveMax)
        return refuse({T4, T5});
    if (oMinFlag && atLeast(3, oMin, oSumMax) && oMaxBounded)
        return refuse({T4, T6, T8});
    if (kMinFlag && atLeast(3, kMin, kSumMax) && kMaxBounded)
        return refuse({T4, T7, T8});
    // The lower sums need no such flag: they hold whether or not the ingredients have maxima.
    if (oMaxFlag && atMost(3, oMax, oSumMin))
        return refuse({T2, T6, T9});
    if (kMaxFlag && atMost(3, kMax, kSumMin))
        return refuse({T2, T7, T9});

    // A warning only: the user is advised to consider fixing these ingredients, and the checks go
    // on.
    if (!withoutIndicator.isEmpty())
        Dialogs::warning(withoutIndicator + QLatin1Char('\n') + OptimaMessages[0] +
                         QStringLiteral("\n\n") + OptimaMessages[1]);

    // With everything fixed there is no amount left for the solver to change.
    if (fixedCount >= srvnList.count())
        return refuse({OptimaMessages[8]});

    // The reverse search: a balanced indicator that no ingredient contains, fixed ones included,
    // cannot be influenced. All such names are gathered before the stop, so one message shows them
    // all.
    QString missing;
    for (int p = 0; p < pkztList.count(); ++p) {
        if (!balanced(pkztAt(pkztList, p)))
            continue;
        bool found = false;
        for (int i = 0; i < srvnList.count() && !found; ++i)
            found = holdsValue(grid, pkztList.string(p), srvnList.string(i), calcPrec);
        if (!found)
            missing += QLatin1Char('\n') + pkztAt(pkztList, p).Name.toUpper();
    }
    if (!missing.isEmpty()) {
        Dialogs::warning(OptimaMessages[2] + QStringLiteral("\n\n") + OptimaMessages[9] + missing +
                         QStringLiteral("\n\n") + OptimaMessages[10]);
        return;
    }

    // Limits against the fixed and mandatory amounts. Only what an ingredient
    // can add counts towards the reach of a minimum: an indicator with
    // negative values does not refuse a feasible ration.
    QString lines;
    for (int p = 0; p < pkztList.count(); ++p) {
        const TReceptPkzt &pk = pkztAt(pkztList, p);
        if (!balanced(pk))
            continue;
        const double x = UnitFactor(grid, pk);
        const QString name = pk.Name.toUpper();
        // fixedPart is what the fixed and mandatory amounts already bring, reach the most that can
        // be attained; open marks an ingredient without a maximum, for which reach is no limit.
        double fixedPart = 0.0, reach = 0.0;
        bool open = false, failed = false;
        for (int i = 0; i < srvnList.count(); ++i) {
            const TReceptSrvn &s = srvnAt(srvnList, i);
            bool zero = true;
            const double v =
                SpValue(grid, pkztList.string(p), srvnList.string(i), premixRule, &zero);
            const bool someValue = !RealEqual(6, v, 0.0);
            if (s.Fixed == 1) {
                const double t = s.Kolich * v * x;
                fixedPart += t;
                reach += t;
                // A single ingredient that breaks the maximum alone is named, and failed then
                // suppresses the general line for the same indicator.
                if (pk.MaxKind == 1 && RealCompare(4, t, pk.Max) == 1) {
                    failed = true;
                    lines += OptimaMessages[11] + s.Name.toUpper() + QStringLiteral(" - ") +
                             OptimaMessages[12] + QLatin1Char(' ') + name + QLatin1Char('\n');
                }
            } else if (s.Fixed == 2) {
                // A mandatory ingredient enters with at least its minimum: Min 5, value 20 and
                // factor 0.1 make 10. Its reach is counted from Max alone, since Max already
                // contains that minimum.
                const double t = s.Min * v * x;
                fixedPart += t;
                if (s.HasMax)
                    reach += std::max(0.0, s.Max * v * x);
                else if (someValue)
                    open = true;
                if (pk.MaxKind == 1 && RealCompare(4, t, pk.Max) == 1) {
                    failed = true;
                    lines += OptimaMessages[13] + QLatin1Char(' ') + s.Name.toUpper() +
                             QStringLiteral(" - ") + OptimaMessages[12] + QLatin1Char(' ') + name +
                             QLatin1Char('\n');
                }
            } else {
                // A free ingredient can be left out altogether, so it adds nothing to fixedPart.
                if (s.HasMax && !zero)
                    reach += std::max(0.0, s.Max * v * x);
                else if (someValue)
                    open = true;
            }
        }
        if (failed)
            continue;
        // With Min 12 and a reach of 6 + 5 = 11 the minimum is out of range, unless open is set.
        // The else keeps it to one line for an indicator.
        if (pk.MinKind == 1 && RealCompare(4, pk.Min, reach) == 1 && !open)
            lines += name + QLatin1Char(' ') + OptimaMessages[14] + QLatin1Char('\n');
        else if (pk.MaxKind == 1 && RealCompare(4, pk.Max, fixedPart) == 255)
            lines += name + QLatin1Char(' ') + OptimaMessages[15] + QLatin1Char('\n');
    }
    if (!lines.isEmpty()) {
        Dialogs::error(OptimaMessages[2] + QStringLiteral("\n\n") + OptimaMessages[17] +
                       QStringLiteral("\n\n") + lines);
        return;
    }

    // Missing prices do not stop the run, but they enter the cost as they stand and so influence
    // which solution is cheapest.
    ok = true;
    if (!allPriced)
        Dialogs::warning(OptimaMessages[18]);
}

int ChooseArchivedSolution(TStringList &srvnList, const std::vector<char> *usable)
{
    // Settled before the search, because the marks in usable filter the entries only if at least
    // one is set.
    bool anyUsable = false;
    for (int s = 1; usable && s <= LpSolCount && !anyUsable; ++s)
        anyUsable = s < static_cast<int>(usable->size()) && (*usable)[s];
    std::vector<double> x;
    // Records are looked up once by the code's text, not again for each solution. A column whose
    // code is not in the list stays null and is left out of amounts and cost.
    std::vector<TReceptSrvn *> columnRecord(LpSrvnColCount + 1, nullptr);
    for (int c = 1; c <= LpSrvnColCount; ++c) {
        const int at = srvnList.indexOf(QString::number(LpColSrvnCode[c]));
        if (at >= 0)
            columnRecord[c] = static_cast<TReceptSrvn *>(srvnList.object(at));
    }
    // Writes solution s into the records and returns its cost. The search below uses it for every
    // candidate, so Kolich changes repeatedly until the final call.
    const auto apply = [&](int s) {
        x.assign(std::max(LpColCount, LpRowCount) + 1, 0.0);
        for (int r = 1; r <= LpRowCount; ++r) {
            const int col = LpBasisArchive[s][r];
            if (col >= 0 && col < static_cast<int>(x.size()))
                x[col] = LpSolArchive[s][r];
        }
        // Cleared first, so that nothing from the candidate tried before remains in a free
        // ingredient that has no column.
        for (int i = 0; i < srvnList.count(); ++i) {
            auto *rec = static_cast<TReceptSrvn *>(srvnList.object(i));
            if (rec->Fixed != 1)
                rec->Kolich = 0.0;
        }
        double cost = 0.0;
        for (int c = 1; c <= LpSrvnColCount; ++c)
            if (columnRecord[c]) {
                columnRecord[c]->Kolich = x[c];
                cost += x[c] * columnRecord[c]->Cena;
            }
        return cost;
    };
    double best = 1e38;
    int chosen = LpSolCount;
    for (int s = LpSolCount; s >= 1; --s) {
        if (anyUsable && !(s < static_cast<int>(usable->size()) && (*usable)[s]))
            continue;
        const double cost = apply(s);
        // Going down from the last entry with a strict comparison settles ties: costs 12, 10 and
        // 10 for entries 1 to 3 choose entry 3.
        if (cost < best) {
            best = cost;
            chosen = s;
        }
    }
    // The records still hold the last candidate tried, so the chosen one is applied again. With an
    // empty archive chosen is 0 and no record is touched.
    if (chosen >= 1)
        apply(chosen);
    return chosen;
}

void OptimizeDjb(bool premixRule, const TRationMatrixView &grid, TStringList &pkztList,
                 TStringList &srvnList, int calcPrec, bool hasTotal, double total, bool oMinFlag,
                 bool oMaxFlag, double oMin, double oMax, bool kMinFlag, bool kMaxFlag, double kMin,
                 double kMax, quint8 &result, quint8 &solverStatus)
{
    // The result is set ahead of each stage, so an early return already carries the right code.
    result = OptimaNothingToBalance;
    solverStatus = 0;
    // Dropped at once, so that a run stopped early does not leave the rows of an earlier ration
    // for the write-back.
    LastBalancedRows = TBalancedRows();
    if (srvnList.isEmpty()) {
        Dialogs::error(OptimaMessages[20]);
        return;
    }
    bool anyBalanced = false;
    for (int p = 0; p < pkztList.count() && !anyBalanced; ++p)
        anyBalanced = balanced(pkztAt(pkztList, p));
    if (!anyBalanced) {
        Dialogs::error(OptimaMessages[21]);
        return;
    }

    result = OptimaRefused;
    double fixedAmount = 0.0, d = 0.01;
    bool ok = false;
    CheckBalancingData(grid, pkztList, srvnList, calcPrec, premixRule, hasTotal, total, fixedAmount,
                       oMinFlag, oMaxFlag, oMin, oMax, kMinFlag, kMaxFlag, kMin, kMax, d, ok);
    if (!ok)
        return;
    BuildRationLp(grid, pkztList, srvnList, calcPrec, premixRule, hasTotal, total, fixedAmount,
                  oMinFlag, oMaxFlag, oMin, oMax, kMinFlag, kMaxFlag, kMin, kMax, d, ok);
    // Used on both ways out once the programme has been built, so the global arrays do not carry
    // over into the next run.
    const auto clearArrays = [] {
        LpSolArchive.clear();
        LpBasisArchive.clear();
        LpColSrvnCode.clear();
        LpMatrix.clear();
        LpCost.clear();
        LpRedCost.clear();
        LpRhs.clear();
    };
    if (!ok) {
        clearArrays();
        return;
    }

    // Must come before SolveSimplex, which turns the arrays into its tableau; both the check of
    // the solutions and a second run need the rows as built.
    const Programme programme = takeProgramme();
    LastBalancedRows = balancedRowsOf(programme);
    std::vector<int> basis(LpRowCount + 1, 0);
    int status = 0;
    // Zero tests at whole units or coarser would take every entry of the
    // tableau for zero: such a setting keeps the default of 8 decimals.
    const int zeroPrec = SimplexPrec > 0 ? SimplexPrec : 8;
    SolveSimplex(1, zeroPrec, CompyPrec, status, basis);
    // Solutions are judged by the rows themselves and not by status alone, which rests on the
    // solver's own zero tests.
    std::vector<char> usable = solutionsMeetingRows(programme);
    bool met = std::find(usable.begin(), usable.end(), char(1)) != usable.end();
    // Coarse zero or cost tests can take real entries for zero and leave
    // solutions that miss rows: the run goes on at the default precisions.
    if (!met && (zeroPrec != DefaultZeroPrec || CompyPrec != DefaultCostPrec)) {
        // The counts are restored first, since the new basis is sized by LpRowCount.
        putProgramme(programme);
        basis.assign(LpRowCount + 1, 0);
        SolveSimplex(1, DefaultZeroPrec, DefaultCostPrec, status, basis);
        // The archive now belongs to the second run, so marks from the first would point at the
        // wrong entries.
        usable = solutionsMeetingRows(programme);
        met = std::find(usable.begin(), usable.end(), char(1)) != usable.end();
    }
    solverStatus = static_cast<quint8>(status);

    // When no entry meets the rows, the cheapest of them all is still applied, and the result
    // below reports it as approximate.
    const int chosen = ChooseArchivedSolution(srvnList, &usable);
    // Success only for quantities that meet every row of the programme.
    const bool chosenMeets =
        met && chosen >= 1 && chosen < static_cast<int>(usable.size()) && usable[chosen];
    // Both conditions are needed: status 0 with a missed row is approximate, and so is a solution
    // that meets the rows under another status.
    result = status == 0 && chosenMeets ? OptimaBalanced : OptimaApproximate;
    // Only now, because ChooseArchivedSolution reads the archive and the column codes.
    clearArrays();
}
