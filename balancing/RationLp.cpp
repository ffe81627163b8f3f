/*
 * Turns the open ration into the arrays of a linear programme. BuildRationLp drives a Builder:
 * addColumns picks the ingredients to balance and sums the dry matter of the fixed ones, the other
 * add methods append rows sized to those columns, and store copies the result into the Lp globals.
 * Cell values come through SpValue, and UnitFactor brings them to the unit of the limits. What
 * fixed ingredients supply is taken off the right-hand sides, and finishRow then keeps, drops or
 * refuses each indicator row.
 */
#include "balancing/RationLp.h"

#include "balancing/DclSimpl.h"
#include "balancing/Optima.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "platform/ui/Dialogs.h"

#include <vector>

TReceptPkzt::~TReceptPkzt()
{
    MinTerms.freeObjectsAndClear();
    MaxTerms.freeObjectsAndClear();
}

// Deleting an indicator record runs ~TReceptPkzt through the virtual destructor, so its term
// coefficients go with it.
void FreeReceptList(TStringList &list)
{
    list.freeObjectsAndClear();
}

// The measure is range-checked before it indexes the table, so a column with a measure out of
// range also gives 0.01.
double ColumnAmountFactor(const TRationMatrixView &grid, qint32 pkztCode)
{
    int dim = 0;
    if (grid.ColumnDim(pkztCode, dim) && dim >= 1 && dim <= MeasureCount)
        return Measures[dim].AmountFactor;
    return 0.01;
}

// A Dim out of range yields 0, not the 0.01 of ColumnAmountFactor. The conversion multiplies by
// the limit unit's factor and divides by the column unit's: an amount factor of 1 with unit
// factors 1000 for Dim and 1 for RcDim gives 1 * 1 / 1000 = 0.001.
double UnitFactor(const TRationMatrixView &grid, const TReceptPkzt &pkzt)
{
    const auto inRange = [](int dim) { return dim >= 1 && dim <= MaxMeasures; };
    double f = inRange(pkzt.Dim) ? Measures[pkzt.Dim].AmountFactor : 0.0;
    if (pkzt.RcDim != pkzt.Dim && inRange(pkzt.RcDim) && inRange(pkzt.Dim) &&
        AmountUnits[pkzt.Dim].Factor != 0.0)
        f = f * AmountUnits[pkzt.RcDim].Factor / AmountUnits[pkzt.Dim].Factor;
    return f * grid.AmountScale();
}

// The result is exactly 0 whenever the flag is set, even if the cell held a small number that
// vanishes at the column's precision.
double SpValue(const TRationMatrixView &grid, const QString &pkztCode, const QString &srvnCode,
               bool premixRule, bool *zeroOut)
{
    double value = 0.0;
    bool premix = false, micro = false, zero = true;
    grid.GetSpValue(pkztCode, srvnCode, value, premix, micro, zero);
    if (zero || (premixRule && micro && !premix)) {
        if (zeroOut)
            *zeroOut = true;
        return 0.0;
    }
    if (zeroOut)
        *zeroOut = false;
    return value;
}

namespace {

// One row of the programme while it is built: coefficients of the ingredient
// columns, the right-hand side and the sign of its slack (+1) or surplus (-1)
// column, 0 for an equality.
struct LpRow {
    std::vector<double> coef;
    double rhs = 0.0;
    int slack = 0;
};

// Rows are collected here first because they can still be dropped or change sign before the array
// sizes are known. The grid and both lists are held by reference and must outlive the builder;
// their objects are cast unchecked, so each slot needs a record of the expected type.
class Builder {
public:
    Builder(const TRationMatrixView &grid, const TStringList &pkztList, const TStringList &srvnList,
            int calcPrec, bool premixRule)
        : m_grid(grid), m_pkzt(pkztList), m_srvn(srvnList), m_calcPrec(calcPrec),
          m_premixRule(premixRule)
    {
    }

    void addColumns(double d, double &fo, double &fk);
    void addBoundRows();
    bool addIndicatorRows();
    void addTotalRow(double rest);
    // A dry-matter group's rows; roughage when roughage is true.
    void addDryMatterRows(bool roughage, bool minFlag, bool maxFlag, double min, double max,
                          double fixedPart, double d);
    void store() const;

private:
    // Row type 0 equality, 1 lower limit, 2 upper limit.
    bool addConstantRow(const QString &code, const QString &name, int signPrec, double bound,
                        int type, double x);
    bool addFormulaRow(const QString &code, const QString &name, int signPrec,
                       const TStringList &terms, int type, double x);
    // Signs, removal, refusal and slack of a new row with the content R on its
    // right; the coefficients are in m_rows.back().
    bool finishRow(double r, int signPrec, int type, bool pos, bool neg, const QString &name,
                   int messageIndex);

    const TReceptSrvn &srvn(int i) const
    {
        return *static_cast<const TReceptSrvn *>(m_srvn.object(i));
    }
    double value(const QString &pkztCode, int srvnIndex, bool *zero = nullptr) const
    {
        return SpValue(m_grid, pkztCode, m_srvn.string(srvnIndex), m_premixRule, zero);
    }
    double dryMatterValue(int srvnIndex) const
    {
        return SpValue(m_grid, QString::number(m_grid.DryMatterCode()), m_srvn.string(srvnIndex),
                       false);
    }
    // Sized by the columns known now, so addColumns has to run first. The reference points into
    // m_rows and must not be used after another row is appended.
    LpRow &newRow()
    {
        m_rows.push_back(LpRow{std::vector<double>(m_columns.size(), 0.0), 0.0, 0});
        return m_rows.back();
    }

    const TRationMatrixView &m_grid;
    const TStringList &m_pkzt;
    const TStringList &m_srvn;
    int m_calcPrec;
    bool m_premixRule;
    // Index into the ingredient list of each ingredient column.
    std::vector<int> m_columns;
    std::vector<LpRow> m_rows;
};

// Ingredients whose Fixed is not 1 become columns, numbered by their position in m_columns. The
// others add their dry matter to fo (roughage) and fk (concentrated feed), which addDryMatterRows
// later subtracts from the limits.
void Builder::addColumns(double d, double &fo, double &fk)
{
    fo = fk = 0.0;
    for (int i = 0; i < m_srvn.count(); ++i) {
        const TReceptSrvn &s = srvn(i);
        if (s.Fixed != 1) {
            m_columns.push_back(i);
            continue;
        }
        if (s.Vid == 1 || s.Vid == 2) {
            fo += s.SuObm * s.Kolich;
            fk += s.SuKnc * s.Kolich;
        } else if (s.Vid >= 3 && s.Vid <= 5) {
            bool zero = true;
            const double v = SpValue(m_grid, QString::number(m_grid.DryMatterCode()),
                                     m_srvn.string(i), false, &zero);
            if (zero)
                continue;
            // Kind 5 is split evenly: with d * v = 0.8 and an amount of 10, t is 8 and both sums
            // get 4, while kind 3 puts all 8 into fo.
            const double t = d * v * s.Kolich;
            if (s.Vid == 3)
                fo += t;
            else if (s.Vid == 4)
                fk += t;
            else {
                fo += t / 2;
                fk += t / 2;
            }
        }
    }
}

// Bounds are ordinary rows with a single coefficient of 1: an amount limited to 2 to 5 gives
// amount + slack = 5 and amount - surplus = 2.
void Builder::addBoundRows()
{
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const TReceptSrvn &s = srvn(m_columns[c]);
        if (s.HasMax) {
            LpRow &row = newRow();
            row.coef[c] = 1.0;
            row.rhs = s.Max;
            row.slack = 1;
        }
        if (s.HasMin) {
            LpRow &row = newRow();
            row.coef[c] = 1.0;
            row.rhs = s.Min;
            row.slack = -1;
        }
    }
}

// Judges the relation sum(coef * amount) =, >= or <= r. As amounts are not negative, the
// coefficient signs in pos and neg show whether the row can be met and whether it can bind. True
// does not mean that a row was added, since a needless one is removed.
bool Builder::finishRow(double r, int signPrec, int type, bool pos, bool neg, const QString &name,
                        int messageIndex)
{
    const int s = RealCompare(signPrec, r, 0.0);
    LpRow &row = m_rows.back();
    // A negative right-hand side is made positive by negating the whole row. pos and neg still
    // describe the coefficients before that, and the tests below rely on it.
    if (s == 255)
        for (double &a : row.coef)
            a = -a;
    if (s == 0 && !pos && !neg) {
        m_rows.pop_back(); // it says 0 = 0
        return true;
    }
    bool ok = true;
    bool remove = false;
    switch (type) {
    case 0:
        // An equality needs a coefficient with the sign of r, or both signs when r is 0.
        ok = (s == 1 && pos) || (s == 255 && neg) || (s == 0 && pos && neg);
        break;
    case 1:
        // A positive lower limit is out of reach without a positive coefficient; a negative one
        // holds for any mix without a negative coefficient. Upper limits below mirror this.
        ok = !(s == 1 && !pos);
        remove = ok && s == 255 && !neg;
        break;
    default:
        ok = !(s == 255 && !neg);
        remove = ok && s == 1 && !pos;
        break;
    }
    if (!ok) {
        row.rhs = r;
        Dialogs::error(OptimaMessages[2] + QStringLiteral("\n\n") + OptimaMessages[messageIndex] +
                       QLatin1Char(' ') + name.toUpper());
        return false;
    }
    if (remove) {
        m_rows.pop_back(); // it can never bind
        return true;
    }
    // Negating a row reverses its inequality, so the slack changes sign too: -2a >= -5 is stored
    // as 2a <= 5, and this lower limit gets +1 instead of -1.
    const int sign = s == 255 ? -1 : 1;
    row.rhs = s == 0 ? 0.0 : sign * r;
    if (type == 1)
        row.slack = -sign;
    else if (type == 2)
        row.slack = sign;
    return true;
}

// The columns only have to supply what the fixed ingredients leave of the bound: with a bound of
// 100, x = 1 and a fixed amount of 2 at 15 per unit, r becomes 70.
bool Builder::addConstantRow(const QString &code, const QString &name, int signPrec, double bound,
                             int type, double x)
{
    double r = bound;
    for (int i = 0; i < m_srvn.count(); ++i) {
        const TReceptSrvn &s = srvn(i);
        if (s.Fixed != 1 || RealEqual(m_calcPrec, s.Kolich, 0.0))
            continue;
        bool zero = true;
        const double v = value(code, i, &zero);
        if (!zero)
            r -= x * s.Kolich * v;
    }
    LpRow &row = newRow();
    bool pos = false, neg = false;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        bool zero = true;
        const double v = value(code, m_columns[c], &zero);
        if (zero)
            continue;
        row.coef[c] = x * v;
        const int sign = RealCompare(signPrec, v, 0.0);
        pos = pos || sign == 1;
        neg = neg || sign == 255;
    }
    return finishRow(r, signPrec, type, pos, neg, name, 19);
}

// The limit depends on other indicators, so their parts move to the left: own >= 0.5 * other + 10
// becomes own - 0.5 * other >= 10. Free terms make up the right-hand side, from which the fixed
// ingredients' net content is then taken.
bool Builder::addFormulaRow(const QString &code, const QString &name, int signPrec,
                            const TStringList &terms, int type, double x)
{
    // The free terms, and the determining indicators that have a record.
    double r = 0.0;
    struct Term {
        QString code;
        double factor; // F(k) x coefficient
    };
    std::vector<Term> others;
    for (int t = 0; t < terms.count(); ++t) {
        const auto *coefficient = dynamic_cast<const TReal *>(terms.object(t));
        const double k = coefficient ? coefficient->Value : 0.0;
        if (terms.string(t) == QLatin1String("0")) {
            r += k;
            continue;
        }
        // An indicator that is not in the list has no record to take a unit factor from, so its
        // term is left out.
        const int at = m_pkzt.indexOf(terms.string(t));
        if (at < 0)
            continue;
        const auto &other = *static_cast<const TReceptPkzt *>(m_pkzt.object(at));
        others.push_back({terms.string(t), UnitFactor(m_grid, other) * k});
    }
    // Content of one unit of an ingredient in the row.
    const auto content = [&](int srvnIndex) {
        bool zero = true;
        const double v = value(code, srvnIndex, &zero);
        // A zero own value does not end the sum, because the ingredient may still supply a
        // determining indicator and so shift the limit.
        double sum = zero ? 0.0 : x * v;
        for (const Term &term : others) {
            const double w = value(term.code, srvnIndex, &zero);
            if (!zero)
                sum -= term.factor * w;
        }
        return sum;
    };
    for (int i = 0; i < m_srvn.count(); ++i) {
        const TReceptSrvn &s = srvn(i);
        if (s.Fixed != 1 || RealEqual(m_calcPrec, s.Kolich, 0.0))
            continue;
        // Moving net content to the right changes its sign: an own part of 3 and a determining
        // part of 5 give content -2, which raises r by 2 per unit of the fixed amount.
        const double o = -content(i);
        if (!RealEqual(m_calcPrec, o, 0.0))
            r += s.Kolich * o;
    }
    LpRow &row = newRow();
    bool pos = false, neg = false;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const double a = content(m_columns[c]);
        row.coef[c] = a;
        const int sign = RealCompare(signPrec, a, 0.0);
        pos = pos || sign == 1;
        neg = neg || sign == 255;
    }
    return finishRow(r, signPrec, type, pos, neg, name, 34);
}

bool Builder::addIndicatorRows()
{
    for (int i = 0; i < m_pkzt.count(); ++i) {
        const auto &p = *static_cast<const TReceptPkzt *>(m_pkzt.object(i));
        const QString &code = m_pkzt.string(i);
        const double x = UnitFactor(m_grid, p);
        // Constant limits that agree at the record's precision make one equality on Min instead of
        // two inequalities; at 1 decimal, 12.31 and 12.32 do so.
        if (p.MinKind == 1 && p.MaxKind == 1 && RealEqual(p.Prec, p.Max, p.Min)) {
            if (!addConstantRow(code, p.Name, p.Prec, p.Min, 0, x))
                return false;
            continue;
        }
        // Inequality rows are judged at 4 decimals, whatever Prec says. A kind other than 1 or 255
        // adds no row for its side.
        bool ok = true;
        if (p.MinKind == 255)
            ok = addFormulaRow(code, p.Name, 4, p.MinTerms, 1, x);
        else if (p.MinKind == 1)
            ok = addConstantRow(code, p.Name, 4, p.Min, 1, x);
        if (!ok)
            return false;
        if (p.MaxKind == 255)
            ok = addFormulaRow(code, p.Name, 4, p.MaxTerms, 2, x);
        else if (p.MaxKind == 1)
            ok = addConstantRow(code, p.Name, 4, p.Max, 2, x);
        if (!ok)
            return false;
    }
    return true;
}

// Slack stays 0, so this is an equality: with 30 wanted and 12 fixed, the balanced amounts must
// sum to 18.
void Builder::addTotalRow(double rest)
{
    LpRow &row = newRow();
    std::fill(row.coef.begin(), row.coef.end(), 1.0);
    row.rhs = rest;
}

// A limit of 0 counts as not given, even with its flag set. fixedPart is the fo or fk of the same
// group, so the weighting of kinds here must match addColumns, and d must be the same.
void Builder::addDryMatterRows(bool roughage, bool minFlag, bool maxFlag, double min, double max,
                               double fixedPart, double d)
{
    const bool minActive = minFlag && min > 0.0;
    const bool maxActive = maxFlag && max > 0.0;
    if (!minActive && !maxActive)
        return;
    std::vector<double> coef(m_columns.size(), 0.0);
    const int ownKind = roughage ? 3 : 4;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const TReceptSrvn &s = srvn(m_columns[c]);
        if (s.Vid == 1 || s.Vid == 2)
            coef[c] = roughage ? s.SuObm : s.SuKnc;
        else if (s.Vid == ownKind)
            coef[c] = d * dryMatterValue(m_columns[c]);
        else if (s.Vid == 5)
            coef[c] = d * dryMatterValue(m_columns[c]) / 2;
    }
    const auto add = [&](double rhs, int slack) { m_rows.push_back(LpRow{coef, rhs, slack}); };
    // A minimum that the fixed ingredients already reach cannot bind and is
    // left out, so that no negative right-hand side reaches the solver.
    const bool minBinds = minActive && min - fixedPart > 0.0;
    if (minActive && maxActive && min == max) {
        add(min - fixedPart, 0);
        return;
    }
    // With a minimum of 6, a fixed part of 2 leaves a row demanding 4, while a fixed part of 8
    // leaves no row.
    if (minBinds)
        add(min - fixedPart, -1);
    if (maxActive)
        add(max - fixedPart, 1);
}

// Indices start at 1 and element 0 stays unused. Ingredient columns come first, then slack columns
// in row order: three ingredients and rows with slack 1, 0 and -1 give n = 5, with 1 in column 4
// of the first row and -1 in column 5 of the third. Slack columns cost 0.
void Builder::store() const
{
    const int m = static_cast<int>(m_rows.size());
    const int columns = static_cast<int>(m_columns.size());
    int slacks = 0;
    for (const LpRow &row : m_rows)
        slacks += row.slack != 0;
    const int n = columns + slacks;
    LpRowCount = m;
    LpSrvnColCount = columns;
    LpColCount = n;
    LpColSrvnCode.assign(columns + 1, 0);
    LpCost.assign(n + 1, 0.0);
    for (int c = 1; c <= columns; ++c) {
        const int i = m_columns[c - 1];
        LpColSrvnCode[c] = m_srvn.string(i).toInt();
        LpCost[c] = srvn(i).Cena;
    }
    LpMatrix.assign(m + 1, RealArrayParam(n + 1, 0.0));
    LpRhs.assign(m + 1, 0.0);
    int slack = columns;
    for (int j = 1; j <= m; ++j) {
        const LpRow &row = m_rows[j - 1];
        for (int c = 1; c <= columns; ++c)
            LpMatrix[j][c] = row.coef[c - 1];
        LpRhs[j] = row.rhs;
        if (row.slack != 0)
            LpMatrix[j][++slack] = row.slack;
    }
}

} // namespace

// Columns must precede rows, and fo and fk must be known before the dry-matter rows. After a
// refusal the arrays are still filled, but with a partial programme, so test ok before solving.
void BuildRationLp(const TRationMatrixView &grid, const TStringList &pkztList,
                   const TStringList &srvnList, int calcPrec, bool premixRule, bool hasTotal,
                   double total, const double &fixedAmount, bool oMinFlag, bool oMaxFlag,
                   double oMin, double oMax, bool kMinFlag, bool kMaxFlag, double kMin, double kMax,
                   double d, bool &ok)
{
    Builder builder(grid, pkztList, srvnList, calcPrec, premixRule);
    double fo = 0.0, fk = 0.0;
    builder.addColumns(d, fo, fk);
    builder.addBoundRows();
    ok = builder.addIndicatorRows();
    if (ok) {
        if (hasTotal)
            builder.addTotalRow(total - fixedAmount);
        builder.addDryMatterRows(true, oMinFlag, oMaxFlag, oMin, oMax, fo, d);
        builder.addDryMatterRows(false, kMinFlag, kMaxFlag, kMin, kMax, fk, d);
    }
    builder.store();
}
