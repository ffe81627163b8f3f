/*
 * Rounds the quantities of the open ration, removes ingredient rows and moves rows, all on the
 * session's working tables. RoundRationQuantities copies the table into RoundingRow vectors, lets
 * RoundQuantities do the arithmetic there and writes back what changed. DelSrvnFromDjb is the
 * shared removal step: it runs BeforeSrvnRemoval while the row still exists, deletes it and has
 * AfterSrvnRemoval close the gap in the numbering. It does not recompute totals, so
 * DeleteSrvnAndRecalc and RemoveEmptyQuantities do that after it, formulas last. The two move
 * methods share MoveRowOrder.
 */
#include "ration/RationRounding.h"

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

namespace {

const QString Kolich = QStringLiteral("RCSRVN_KOLICH");
const QString Code = QStringLiteral("RCSRVN_CODE");
const QString Order = QStringLiteral("RCSRVN_ORDER");

// RealCompare gives 1 when the first value is the greater at the given precision, so differences
// too small for QuantityPrecision do not start another pass. None asks for no pass at all.
bool AdjustmentNeeded(RoundingTarget target, double sum, double desired)
{
    switch (target) {
    case RoundingTarget::Match:
        return !RealEqual(QuantityPrecision, sum, desired);
    case RoundingTarget::Cap:
        return RealCompare(QuantityPrecision, sum, desired) == 1;
    case RoundingTarget::None:
        break;
    }
    return false;
}

// The sum of all quantities and the last of the largest quantities among the
// rows that are not fixed (starting from 0, so a quantity of 0 can be chosen).
void Scan(const std::vector<RoundingRow> &rows, double &sum, int &largest)
{
    sum = 0.0;
    largest = -1;
    double top = 0.0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].kol)
            continue;
        sum += *rows[i].kol;
        // Fixed rows count in the sum but are not candidates. With >= a tie goes to the later row,
        // and since top starts at 0 a negative quantity is not chosen.
        if (!rows[i].fixed && *rows[i].kol >= top) {
            top = *rows[i].kol;
            largest = int(i);
        }
    }
}

// Totals and indicator values after the quantities changed.
void RecalcQuantities(RationCompose &c)
{
    c.QuantityChanged();
}

} // namespace

RoundingTarget RoundingTargetFor(double desired, double currentTotal)
{
    return RealCompare(QuantityPrecision, desired, currentTotal) == 1 ? RoundingTarget::Cap
                                                                      : RoundingTarget::Match;
}

// Example with precision 1 and Match 10: 3.34, 3.33 and 3.33 become 3.3 each, sum 9.9. The last
// row is chosen among equals and becomes 3.3 + 10 - 9.9 = 3.4, which meets the target, so the
// result is 0.
int RoundQuantities(std::vector<RoundingRow> &rows, RoundingTarget target, double desired)
{
    double sum = 0.0;
    int largest = -1;
    double top = 0.0;
    for (size_t i = 0; i < rows.size(); ++i) {
        RoundingRow &r = rows[i];
        if (!r.kol)
            continue;
        // A fixed or zero row keeps its exact value and only joins the sum; unlike in Scan, a row
        // that was zero from the start is not a first candidate.
        if (!r.fixed && !RealEqual(CalcPrecision, *r.kol, 0.0)) {
            r.kol = RoundReal(r.prec.value_or(CalcPrecision), *r.kol);
            if (*r.kol >= top) {
                top = *r.kol;
                largest = int(i);
            }
        }
        sum += *r.kol;
    }
    const int firstLargest = largest;
    // Each pass either meets the target or moves the difference to another
    // row; a pass that changes nothing, or comes back to the first row,
    // cannot get further. The bound keeps any other case from looping.
    for (size_t pass = 0; AdjustmentNeeded(target, sum, desired); ++pass) {
        // Reached when no free row holds a quantity that can take the difference, for example when
        // every row is fixed.
        if (largest < 0)
            return 1;
        RoundingRow &r = rows[size_t(largest)];
        const double before = r.kol.value_or(0.0);
        // Clamped at 0, so one row may not absorb the whole difference. Free rows 5 and 4 with a
        // fixed 10 and a target of 12 sum to 19: 5 + 12 - 19 stops at 0, the new sum is 14, and
        // the next pass lowers 4 to 2.
        r.kol = std::max(0.0, before + desired - sum);
        const bool changed = *r.kol != before;
        Scan(rows, sum, largest);
        // The target is tested before the stop conditions, so a pass that succeeds is not reported
        // as error 2 even when the largest row is the first one again.
        if (AdjustmentNeeded(target, sum, desired) &&
            (largest == firstLargest || !changed || pass > rows.size()))
            return 2;
    }
    return 0;
}

QString RoundingErrorText(int error)
{
    return QStringLiteral("Error #%1 in SRounding/MajnDjb").arg(error);
}

void RoundRationQuantities(RationCompose &c, std::optional<double> desired)
{
    RationSession &s = c.session();
    db::Table &t = s.RcSrvnTable;
    if (!t.active() || t.isEmpty())
        return;
    RoundingTarget target = RoundingTarget::None;
    if (desired)
        target = RoundingTargetFor(*desired, s.DjbTotalKol);

    // Kept outside the transaction's block so that the message appears after the commit; the
    // quantities are stored even when the adjustment ended with an error.
    int error = 0;
    {
        db::Transaction transaction;
        qint32 current = 0;
        c.FreezeSrvn(current, RationSession::CalcCatalogue);
        std::vector<RoundingRow> rows;
        std::vector<qint32> codes;
        for (t.first(); !t.eof(); t.next()) {
            RoundingRow r;
            const db::Field &k = t.field(Kolich);
            if (!k.isNull())
                r.kol = k.asFloat();
            r.fixed = t.field(QStringLiteral("RCSRVN_FIXED")).asInteger() == 1;
            const db::Field &p = t.field(QStringLiteral("RCSRVN_CalcPREC"));
            if (!p.isNull())
                r.prec = p.asInteger();
            rows.push_back(r);
            codes.push_back(t.field(Code).asInteger());
        }
        const std::vector<RoundingRow> before = rows;
        error = RoundQuantities(rows, target, desired.value_or(0.0));
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].kol == before[i].kol)
                continue;
            if (!t.locate(Code, codes[i]))
                continue;
            t.edit();
            t.field(Kolich).setValue(rows[i].kol ? QVariant(*rows[i].kol) : QVariant());
            t.post();
        }
        c.ThawSrvn(current);
        s.DjbChanged = true;
        RecalcQuantities(c);
        transaction.commit();
    }
    if (error)
        Dialogs::error(RoundingErrorText(error));
}

namespace {
// Set while DelSrvnFromDjb deletes its row, so that the table's delete
// events (the navigator's delete) do not run the removal a second time.
bool removalRunning = false;
} // namespace

bool InSrvnRemoval()
{
    return removalRunning;
}

// Must run while the row to be removed is still current: the code and the formula flag are read
// from it and are out of reach after the delete.
SrvnRemoval BeforeSrvnRemoval(RationCompose &c, const std::function<void(qint32)> &unmark)
{
    RationSession &s = c.session();
    db::Table &t = s.RcSrvnTable;
    SrvnRemoval r;
    r.code = t.field(Code).asInteger();
    if (unmark)
        unmark(r.code);
    if (RationMatrix *m = s.matrix()) {
        const int row = m->rowOf(r.code);
        if (row > 0)
            c.DelSpRow(row);
    }
    r.formula = !t.field(QStringLiteral("RCSRVN_FMIN")).asString().trimmed().isEmpty() ||
                !t.field(QStringLiteral("RCSRVN_FMAX")).asString().trimmed().isEmpty();
    db::Table &k = s.ROsnKncTable;
    if (k.active()) {
        // With the filter off the walk also reaches hidden component rows. After a delete the
        // following row is current, so next() is called only for rows that stay.
        const bool wasFiltered = k.filtered();
        k.setFiltered(false);
        k.first();
        while (!k.eof()) {
            if (k.field(QStringLiteral("ROSNKNC_SCODE")).asInteger() == r.code)
                k.deleteRecord();
            else
                k.next();
        }
        k.setFiltered(wasFiltered);
    }
    return r;
}

void AfterSrvnRemoval(RationCompose &c)
{
    RationSession &s = c.session();
    db::Table &t = s.RcSrvnTable;
    if (!t.isEmpty()) {
        const qint32 current = t.field(Code).asInteger();
        const quint8 mode = s.SrvnCalcMode;
        s.SrvnCalcMode = RationSession::CalcNone;
        t.disableControls();
        // Renumbered by codes in the present order, so that the index moving
        // under the writes cannot skip a row.
        std::vector<qint32> codes;
        for (t.first(); !t.eof(); t.next())
            codes.push_back(t.field(Code).asInteger());
        for (size_t i = 0; i < codes.size(); ++i) {
            // Orders 1, 3, 4 become 1, 2, 3; the first row already fits and is not written.
            if (!t.locate(Code, codes[i]) || t.field(Order).asInteger() == int(i) + 1)
                continue;
            t.edit();
            t.field(Order).setAsInteger(int(i) + 1);
            t.post();
        }
        s.SrvnCalcMode = mode;
        t.enableControls();
        t.locate(Code, current);
    }
    s.DjbChanged = true;
}

bool DelSrvnFromDjb(RationCompose &c, const std::function<void(qint32)> &unmark)
{
    db::Table &t = c.session().RcSrvnTable;
    if (!t.active() || t.isEmpty())
        return false;
    db::Transaction transaction;
    const SrvnRemoval r = BeforeSrvnRemoval(c, unmark);
    // The flag must fall on both ways out. If it stayed set after a failed delete, InSrvnRemoval
    // would keep answering true for later deletes.
    removalRunning = true;
    try {
        t.deleteRecord();
    } catch (...) {
        removalRunning = false;
        throw;
    }
    removalRunning = false;
    AfterSrvnRemoval(c);
    transaction.commit();
    return r.formula;
}

void DeleteSrvnAndRecalc(RationCompose &c, const std::function<void(qint32)> &unmark)
{
    db::Transaction transaction;
    const bool formula = DelSrvnFromDjb(c, unmark);
    RecalcQuantities(c);
    if (formula)
        c.RecalcFormulas();
    transaction.commit();
}

int RemoveEmptyQuantities(RationCompose &c, const std::function<void(qint32)> &unmark)
{
    RationSession &s = c.session();
    db::Table &t = s.RcSrvnTable;
    if (!t.active())
        return 0;
    t.checkBrowseMode();
    int removed = 0;
    bool formula = false;
    {
        db::Transaction transaction;
        t.first();
        while (!t.eof()) {
            const db::Field &k = t.field(Kolich);
            // 255 is RealCompare's answer for less; a negative value that vanishes at
            // CalcPrecision counts as 0 and stays.
            const bool empty = k.isNull() || RealCompare(CalcPrecision, k.asFloat(), 0.0) == 255;
            if (!empty) {
                t.next();
                continue;
            }
            const qint32 order = t.field(Order).asInteger();
            // The call stands first in the expression: the other way round, || would skip the
            // removal once formula is true.
            formula = DelSrvnFromDjb(c, unmark) || formula;
            ++removed;
            // The walk goes on at the row that took the removed one's place.
            if (t.isEmpty())
                break;
            // If order 2 of 1, 2, 3 was removed, the old 3 is now 2; the walk resumes at the first
            // order not below 2.
            t.first();
            while (!t.eof() && t.field(Order).asInteger() < order)
                t.next();
        }
        if (removed) {
            RecalcQuantities(c);
            if (formula)
                c.RecalcFormulas();
        }
        transaction.commit();
    }
    return removed;
}

bool MoveRowOrder(db::Table &t, const QString &codeField, const QString &orderField,
                  qint32 movedCode, qint32 targetCode)
{
    // The moved row stays current in every case.
    if (!t.locate(codeField, movedCode) || movedCode == targetCode)
        return false;
    const int from = t.field(orderField).asInteger();
    if (!t.locate(codeField, targetCode))
        return false;
    const int to = t.field(orderField).asInteger();
    if (from + 1 == to) {
        t.locate(codeField, movedCode);
        return false;
    }
    db::Transaction transaction;
    std::vector<std::pair<qint32, int>> rows; // code, order
    for (t.first(); !t.eof(); t.next())
        rows.emplace_back(t.field(codeField).asInteger(), t.field(orderField).asInteger());
    // Moving order 4 before order 2 lands on 2, after 3 and 2 became 4 and 3. Moving 1 before 4
    // lands on 3, since 2 and 3 first became 1 and 2.
    const int landing = to < from ? to : to - 1;
    auto setOrder = [&t, &codeField, &orderField](qint32 code, int n) {
        t.locate(codeField, code);
        t.edit();
        t.field(orderField).setAsInteger(n);
        t.post();
    };
    // The moved row leaves its number free first; the rows between then
    // shift into the free number one by one.
    setOrder(movedCode, 0);
    if (to < from) {
        // Highest first when shifting up, lowest first when shifting down, so each row steps into
        // the number just left free.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (it->first != movedCode && it->second >= to && it->second < from)
                setOrder(it->first, it->second + 1);
    } else {
        for (const auto &[code, order] : rows)
            if (code != movedCode && order > from && order < to)
                setOrder(code, order - 1);
    }
    setOrder(movedCode, landing);
    t.locate(codeField, movedCode);
    transaction.commit();
    return true;
}

bool MoveSrvnOrder(RationCompose &c, qint32 movedCode, qint32 targetCode)
{
    if (!MoveRowOrder(c.session().RcSrvnTable, Code, Order, movedCode, targetCode))
        return false;
    c.session().DjbChanged = true;
    return true;
}

bool MovePkztOrder(RationCompose &c, qint32 movedCode, qint32 targetCode)
{
    if (!MoveRowOrder(c.session().RcPkztTable, QStringLiteral("RCPKZT_CODE"),
                      QStringLiteral("RCPKZT_ORDER"), movedCode, targetCode))
        return false;
    c.session().DjbChanged = true;
    return true;
}
