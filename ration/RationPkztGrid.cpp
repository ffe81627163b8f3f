/*
 * Decides and carries out what the user does to one indicator row of the open ration: its
 * precision, unit, marks and removal, and the look of its cells. PkztRowFactsOf condenses the
 * current row into plain facts, from which the popup states, the double-click action and the
 * balance toggle are worked out without touching a table. StepPkztPrecision, TogglePkztMark,
 * ChangePkztUnit and DeletePkzt work on the current row of RcPkztTable and set DjbChanged when
 * done. A change of unit or a removal can also reach the limit terms in RADpndTable, so each runs
 * in a transaction over both tables.
 */
#include "ration/RationPkztGrid.h"

#include <algorithm>

#include "core/DMu.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/db/TableTransaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

using db::Field;
using db::Table;

namespace {

QString S(const char *name)
{
    return QString::fromLatin1(name);
}

// An empty field becomes an empty optional, so the rules below can tell no value from a value of
// zero.
std::optional<double> realOf(const Field &f)
{
    return f.isNull() ? std::nullopt : std::optional<double>(f.asFloat());
}

// RealCompare's answer 255 is taken as below and 1 as above. An empty value is neither, so it
// fails both this test and above0.
bool below0(const std::optional<double> &v)
{
    return v && RealCompare(3, *v, 0.0) == 255;
}

bool above0(const std::optional<double> &v)
{
    return v && RealCompare(3, *v, 0.0) == 1;
}

// Raised by DeletePkzt just around its deleteRecord and lowered again even when that throws;
// InPkztRemoval reports it.
bool g_inRemoval = false;

// Every term row of the ration (the filter that follows the current
// indicator is off meanwhile); `visit` returns true when it deleted the row.
template <typename F> void forEveryTerm(Table &terms, F &&visit)
{
    const bool filtered = terms.filtered();
    terms.setFiltered(false);
    try {
        // After a delete the cursor already stands on the following row, so stepping on would skip
        // one. The old position is not restored at the end; a caller that needs it keeps a
        // bookmark.
        for (terms.first(); !terms.eof();)
            if (!visit())
                terms.next();
    } catch (...) {
        terms.setFiltered(filtered);
        throw;
    }
    terms.setFiltered(filtered);
}

} // namespace

// ---------------------------------------------------------------------------
// Precision

int PkztPrecisionUp(std::optional<int> prec)
{
    // Steps over 0: from -1 the sum is 0 and becomes 1, from 2 it is 3, and from 9 it is 10, which
    // the cap brings back to 9. A stored -5 gives -4 and is lifted to -1.
    int p = prec ? *prec + 1 : 1;
    if (p < -1)
        p = -1;
    if (p == 0)
        p = 1;
    // As many decimals as a change of unit gives at most.
    return std::min(p, PkztMaxPrecision);
}

int PkztPrecisionDown(std::optional<int> prec)
{
    // Results below 1 become -1: 3 gives 2, 1 gives 0 and so -1, and -1 stays at -1.
    int p = prec ? *prec - 1 : -1;
    if (p < 1)
        p = -1;
    return p;
}

void StepPkztPrecision(RationSession &s, bool up)
{
    Table &t = s.RcPkztTable;
    if (!t.active() || t.isEmpty())
        return;
    Field &f = t.field(S("RCPKZT_PREC"));
    const std::optional<int> prec = f.isNull() ? std::nullopt : std::optional<int>(f.asInteger());
    t.edit();
    f.setAsInteger(up ? PkztPrecisionUp(prec) : PkztPrecisionDown(prec));
    t.post();
    s.DjbChanged = true;
}

// ---------------------------------------------------------------------------
// Facts of the current row, the popup's items, the double click

PkztRowFacts PkztRowFactsOf(RationSession &s, qint32 cutCode)
{
    // Without rows the facts read from fields keep their defaults, so users of the result test
    // `rows` first. A negative cutCode means that no row is cut. fmin and fmax tell that a limit
    // formula is there, not that it yields a value.
    PkztRowFacts f;
    Table &t = s.RcPkztTable;
    f.concentrate = s.DjbKind == RationSession::Concentrate;
    f.cutPending = cutCode >= 0;
    f.rows = t.active() && !t.isEmpty();
    if (!f.rows)
        return f;
    f.dryMatter = DM && t.field(S("RCPKZT_CODE")).asInteger() == DM->SuhoCode;
    f.fmin = !t.field(S("RCPKZT_CalcFMIN")).asString().isEmpty();
    f.fmax = !t.field(S("RCPKZT_CalcFMAX")).asString().isEmpty();
    f.minus = realOf(t.field(S("RCPKZT_MINUS")));
    f.plus = realOf(t.field(S("RCPKZT_PLUS")));
    f.kmin = realOf(t.field(S("RCPKZT_KMIN")));
    f.kmax = realOf(t.field(S("RCPKZT_KMAX")));
    f.yesMinus = t.field(S("RCPKZT_YESMINUS")).asBoolean();
    f.yesPlus = t.field(S("RCPKZT_YESPLUS")).asBoolean();
    f.balMin = t.field(S("RCPKZT_BALMIN")).asBoolean();
    f.balMax = t.field(S("RCPKZT_BALMAX")).asBoolean();
    f.toward = !t.field(S("RCPKZT_TOWARD")).asString().isEmpty();
    return f;
}

// A later call for the same item replaces an earlier one: NParOpFu is shown at the start and
// hidden again for a concentrate. The cases are tested in a fixed order, no rows, then a pending
// cut, then a concentrate, and each returns before the rules of the next.
QHash<QString, PkztItemState> FullPopupStates(const PkztRowFacts &f)
{
    QHash<QString, PkztItemState> m;
    auto show = [&](const char *name, bool on) { m[S(name)].visible = on; };
    auto enable = [&](const char *name, bool on) { m[S(name)].enabled = on; };
    show("NParOpFu", true);
    const char *rowItems[] = {"NDelete",        "NEdit",   "NCut",    "NPaste",   "NExtMin",
                              "NOnePkztActual", "NExtMax", "NToward", "NNoToward"};
    for (const char *n : rowItems)
        show(n, f.rows);
    if (!f.rows) {
        // A rule of its own decides it on a row; on no row it is not offered.
        show("NRepNorm", false);
        return m;
    }
    // Items not named in this branch get no enabled state, so they keep the one they had.
    if (f.cutPending) {
        for (const char *n :
             {"NDelete", "NEdit", "NCut", "NParOpFu", "NOnePkztActual", "NToward", "NNoToward"})
            enable(n, false);
        enable("NPaste", true);
        return m;
    }
    enable("NDelete", !f.dryMatter);
    for (const char *n : {"NEdit", "NCut", "NParOpFu", "NOnePkztActual"})
        enable(n, true);
    // A concentrate is counted relative to nothing.
    enable("NToward", !f.concentrate);
    enable("NNoToward", !f.concentrate && f.toward);
    enable("NPaste", false);
    if (f.concentrate) {
        for (const char *n : {"NParOpFu", "NExtMin", "NExtMax", "NMinusProc", "NPlusProc"})
            show(n, false);
        show("NRepNorm", true);
        return m;
    }
    for (const char *n : {"NParOpFu", "NMinusProc", "NPlusProc", "NExtMin", "NExtMax"})
        show(n, true);
    show("NRepNorm", false);
    // NMinusProc needs the lower formula, while NPlusProc accepts either, because an upper limit
    // can also come from the lower formula together with the plus value.
    const bool minusProc = f.fmin;
    const bool plusProc = f.fmin || f.fmax;
    enable("NMinusProc", minusProc);
    enable("NPlusProc", plusProc);
    // The value needs the right sign as well as a formula. With minus -5 and fmin set, NExtMin is
    // enabled and its check follows yesMinus; with minus 0 or empty it is disabled and unchecked.
    const bool extMin = below0(f.minus) && minusProc;
    const bool extMax = above0(f.plus) && plusProc;
    enable("NExtMin", extMin);
    m[S("NExtMin")].checked = extMin && f.yesMinus;
    enable("NExtMax", extMax);
    m[S("NExtMax")].checked = extMax && f.yesPlus;
    return m;
}

PkztDblClick PkztDblClickAction(const QString &field, const PkztRowFacts &f)
{
    if (!f.rows || f.cutPending)
        return PkztDblClick::Nothing;
    // MINUS and PLUS open for editing under the conditions that enable NMinusProc and NPlusProc in
    // FullPopupStates, so the two must change together. When the formula is lacking, no later test
    // matches the column and the result is Nothing.
    if ((field == u"RCPKZT_MINUS" && f.fmin) || (field == u"RCPKZT_PLUS" && (f.fmin || f.fmax)) ||
        field == u"RCPKZT_KMIN" || field == u"RCPKZT_KMAX")
        return PkztDblClick::Edit;
    if (field == u"RCPKZT_CalcMIN" || field == u"RCPKZT_CalcFMIN")
        return f.concentrate ? PkztDblClick::Nothing : PkztDblClick::DpndMin;
    if (field == u"RCPKZT_CalcMAX" || field == u"RCPKZT_CalcFMAX")
        return f.concentrate ? PkztDblClick::Nothing : PkztDblClick::DpndMax;
    if (field == u"RCPKZT_BALMIN")
        return PkztDblClick::BalMin;
    if (field == u"RCPKZT_BALMAX")
        return PkztDblClick::BalMax;
    if (field == u"RCPKZT_PRINT")
        return PkztDblClick::Print;
    if (field == u"RCPKZT_CalcTOWARD")
        return f.concentrate ? PkztDblClick::Nothing : PkztDblClick::Toward;
    return PkztDblClick::Nothing;
}

// A mark that is on can be cleared in either kind of ration; switching it on needs a limit to
// balance against. In a concentrate that is kmin or kmax, elsewhere a formula. Without fmax, the
// upper mark is granted for fmin with plus 5 and refused for fmin with plus empty.
std::optional<bool> PkztBalanceToggle(bool min, const PkztRowFacts &f)
{
    const bool on = min ? f.balMin : f.balMax;
    if (f.concentrate) {
        const bool limit = min ? f.kmin.has_value() : f.kmax.has_value();
        if (on || limit)
            return !on;
        return std::nullopt;
    }
    if (on)
        return false;
    const bool formula = min ? f.fmin : (f.fmax || (f.fmin && f.plus.has_value()));
    return formula ? std::optional<bool>(true) : std::nullopt;
}

bool TogglePkztMark(RationSession &s, PkztDblClick what, const PkztRowFacts &f)
{
    // The facts must describe the row the table stands on: the balance decision is made from f,
    // but the write goes to the current row. The print mark has no condition beyond that row's
    // existence.
    Table &t = s.RcPkztTable;
    if (!f.rows)
        return false;
    QString field;
    bool value = false;
    if (what == PkztDblClick::Print) {
        field = S("RCPKZT_PRINT");
        value = !t.field(field).asBoolean();
    } else if (what == PkztDblClick::BalMin || what == PkztDblClick::BalMax) {
        const bool min = what == PkztDblClick::BalMin;
        const std::optional<bool> v = PkztBalanceToggle(min, f);
        if (!v)
            return false;
        field = min ? S("RCPKZT_BALMIN") : S("RCPKZT_BALMAX");
        value = *v;
    } else {
        return false;
    }
    t.edit();
    t.field(field).setAsBoolean(value);
    t.post();
    s.DjbChanged = true;
    return true;
}

// ---------------------------------------------------------------------------
// Unit

bool PkztUnitOffered(int from, int to)
{
    auto known = [](int m) { return m >= 1 && m <= MeasureCount; };
    // The range tests stand first because both numbers index AmountUnits; 0 or MeasureCount + 1 is
    // refused before the array is read.
    return known(from) && known(to) && AmountUnits[from].Kind == AmountUnits[to].Kind;
}

QList<int> PkztUnitMenuMeasures()
{
    QList<int> out;
    for (int m = 1; m <= MeasureCount; ++m)
        if (m != 6 && m != 9 && m != 10 && m != 11)
            out << m;
    return out;
}

QString PkztUnitQuestion()
{
    return QStringLiteral("Преизчисляване на min и max?");
}

QString PkztUnitWarning()
{
    return QStringLiteral("ВНИМАНИЕ!\nЕвентуалната необходима реакция на формули и зависимости\n"
                          "трябва да се направи ръчно.");
}

// Converts the current row to measure n. The refusals come before the dialogs, so choosing the
// same unit or one of another kind shows nothing. A concentrate is finished once its row is
// posted; for a full or base ration the graphs, the stored terms and the computed bounds must
// follow, all within the same transaction.
bool ChangePkztUnit(RationCompose &c, int n)
{
    RationSession &s = c.session();
    Table &t = s.RcPkztTable;
    if (!t.active() || t.isEmpty())
        return false;
    const int d = t.field(S("RCPKZT_DIM")).asInteger();
    if (n == d || !PkztUnitOffered(d, n))
        return false;
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    bool limits = false;
    // Answering no still changes the unit: STOIN and PRESTOIN are converted, while KMIN and KMAX
    // keep their numbers.
    if (concentrate)
        limits = Dialogs::confirm(PkztUnitQuestion());
    else
        Dialogs::warning(PkztUnitWarning());
    // Worked out from the old precision and unit, before the edit below overwrites both.
    const int p = NewPrec(t.field(S("RCPKZT_PREC")).asInteger(), d, n, false);
    // If the factors were 1 for d and 1000 for n, a value of 2.5 would become 2500, rounded to the
    // new precision p. Empty values are skipped and stay empty.
    const double factor = AmountUnits[n].Factor / AmountUnits[d].Factor;
    const qint32 code = t.field(S("RCPKZT_CODE")).asInteger();
    const QString key = QString::number(code);
    Table &terms = s.RADpndTable;
    db::inTransaction({&t, &terms}, [&] {
        t.edit();
        t.field(S("RCPKZT_DIM")).setAsInteger(n);
        t.field(S("RCPKZT_PREC")).setAsInteger(p);
        QList<const char *> values{"RCPKZT_STOIN", "RCPKZT_PRESTOIN"};
        if (limits)
            values << "RCPKZT_KMIN"
                   << "RCPKZT_KMAX";
        for (const char *name : values) {
            Field &f = t.field(S(name));
            if (!f.isNull())
                f.setAsFloat(RoundReal(p, f.asFloat() * factor));
        }
        t.post();
        // This leaves the lambda and not the method, so DjbChanged is still set for a concentrate.
        if (concentrate)
            return;
        // The graphs in memory carry the unit too, so they have to agree with the table before the
        // bounds are computed from them below. Items are found by the indicator's code as text.
        for (TOrderDpnd *g : {s.MinDpndOrder.get(), s.MaxDpndOrder.get()})
            if (g)
                if (TDpnd *item = g->Find(key))
                    item->Dim = n;
        if (!terms.active())
            return;
        // The terms follow: where the indicator is limited and where it
        // limits others.
        const quint8 mode = s.PkztCalcMode;
        s.PkztCalcMode = RationSession::CalcNone;
        t.disableControls();
        try {
            forEveryTerm(terms, [&] {
                // A term holds the code and unit of the indicator it limits and of the one that
                // defines it. If this indicator is both, the two units change in one post.
                const bool own = terms.field(S("RADPND_DCODE")).asInteger() == code;
                const bool defines = terms.field(S("RADPND_OCODE")).asInteger() == code;
                if (own || defines) {
                    terms.edit();
                    if (own)
                        terms.field(S("RADPND_DDIM")).setAsInteger(n);
                    if (defines)
                        terms.field(S("RADPND_ODIM")).setAsInteger(n);
                    terms.post();
                }
                return false;
            });
            if (s.MinDpndOrder)
                c.CalcDpndBounds(*s.MinDpndOrder, true);
            if (s.MaxDpndOrder)
                c.CalcDpndBounds(*s.MaxDpndOrder, false);
        } catch (...) {
            s.PkztCalcMode = mode;
            t.enableControls();
            throw;
        }
        // The bounds may leave the cursor elsewhere, so the changed indicator is found again
        // before the controls follow the table.
        t.locate(S("RCPKZT_CODE"), code);
        s.PkztCalcMode = RationSession::CalcAll;
        t.enableControls();
        t.refresh();
    });
    s.DjbChanged = true;
    return true;
}

// ---------------------------------------------------------------------------
// Removal

PkztDeletedRow PkztRowBeforeDelete(Table &t)
{
    // Call it while the row still exists: after the delete the table stands on another row or on
    // none.
    return {t.field(S("RCPKZT_CODE")).asString(), t.field(S("RCPKZT_ORDER")).asInteger()};
}

void PkztCleanUpAfterDelete(RationSession &s, const PkztDeletedRow &row)
{
    // An empty code means there is no deleted row to clean up after, as PkztDeletedRow starts out.
    if (row.code.isEmpty())
        return;
    Table &t = s.RcPkztTable;
    if (RationMatrix *m = s.matrix()) {
        // The column stays in the matrix and is just marked; an indicator without one gives no
        // index above 0.
        const int col = m->colOf(row.code.toInt());
        if (col > 0)
            m->column(col).Mark = -1;
    }
    const db::Bookmark here = t.bookmark();
    const qint32 current = t.isEmpty() ? 0 : t.field(S("RCPKZT_CODE")).asInteger();
    const quint8 mode = s.PkztCalcMode;
    s.PkztCalcMode = RationSession::CalcNone;
    t.disableControls();
    try {
        // Walked by code: renumbering the working order moves the rows.
        QList<qint32> codes;
        for (t.first(); !t.eof(); t.next())
            codes << t.field(S("RCPKZT_CODE")).asInteger();
        for (qint32 code : codes) {
            if (!t.locate(S("RCPKZT_CODE"), code))
                continue;
            // With the row of order 3 deleted, orders 4 and 5 become 3 and 4, while 1 and 2 are
            // left alone unless they refer to the deleted code. One edit covers both changes of a
            // row.
            const bool behind = t.field(S("RCPKZT_ORDER")).asInteger() > row.order;
            const bool toward = t.field(S("RCPKZT_TOWARD")).asString() == row.code;
            if (!behind && !toward)
                continue;
            t.edit();
            if (behind)
                t.field(S("RCPKZT_ORDER")).setAsInteger(t.field(S("RCPKZT_ORDER")).asInteger() - 1);
            if (toward)
                t.field(S("RCPKZT_TOWARD")).clear();
            t.post();
        }
    } catch (...) {
        s.PkztCalcMode = mode;
        t.enableControls();
        throw;
    }
    // The mode has to be back before the refresh, or the rows would be read again with calculation
    // still off.
    s.PkztCalcMode = mode;
    // The rows posted meanwhile show their calculated fields again.
    t.refresh();
    // Renumbering moves rows, so the current one is found by its code; the bookmark is the
    // fallback when there is no such code.
    if (!current || !t.locate(S("RCPKZT_CODE"), current)) {
        if (t.bookmarkValid(here))
            t.gotoBookmark(here);
    }
    t.enableControls();
}

bool InPkztRemoval()
{
    return g_inRemoval;
}

bool PkztDefinesOthers(RationSession &s, qint32 code)
{
    Table &terms = s.RADpndTable;
    if (!terms.active())
        return false;
    bool found = false;
    const db::Bookmark here = terms.bookmark();
    forEveryTerm(terms, [&] {
        found = found || terms.field(S("RADPND_OCODE")).asInteger() == code;
        // Jumping to the last row ends the walk early, since the step that follows runs off the
        // end. `found` is kept by the test above, so the visit order does not matter.
        if (found)
            terms.last();
        return false;
    });
    // Done after the filter is on again, and the bookmark is checked first because its row may not
    // be reachable then.
    if (terms.bookmarkValid(here))
        terms.gotoBookmark(here);
    return found;
}

QString PkztDeleteQuestion(const QString &name, bool defining)
{
    return QStringLiteral("Сигурни ли сте, че искате да изтриете") + u' ' +
           (defining ? QStringLiteral("ОПРЕДЕЛЯЩИЯ показател") : QStringLiteral("показателя")) +
           u' ' + name.toUpper() + u' ' + QStringLiteral("от дажбата") + QStringLiteral(" ?");
}

// Works in dependency order: the terms that mention the indicator, its row, the numbering and
// references of the other rows, then the formulas. A concentrate skips the terms and the
// recalculation. The code and order are taken first because the later steps need them when the row
// is gone.
void DeletePkzt(RationCompose &c)
{
    RationSession &s = c.session();
    Table &t = s.RcPkztTable;
    if (!t.active() || t.isEmpty())
        return;
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    Table &terms = s.RADpndTable;
    std::optional<Hourglass> busy;
    if (!concentrate)
        busy.emplace();
    const PkztDeletedRow row = PkztRowBeforeDelete(t);
    const qint32 code = row.code.toInt();
    db::inTransaction({&t, &terms}, [&] {
        if (!concentrate && terms.active()) {
            t.disableControls();
            try {
                // The indicator's own formulas first, then the terms it defines.
                for (const char *side : {"RADPND_DCODE", "RADPND_OCODE"})
                    forEveryTerm(terms, [&] {
                        if (terms.field(S(side)).asInteger() != code)
                            return false;
                        terms.deleteRecord();
                        return true;
                    });
            } catch (...) {
                t.enableControls();
                throw;
            }
            // deleteRecord below takes whatever row is current, so the cursor must stand on this
            // indicator again after the walks over its terms.
            t.locate(S("RCPKZT_CODE"), code);
            t.enableControls();
        }
        g_inRemoval = true;
        try {
            t.deleteRecord();
        } catch (...) {
            g_inRemoval = false;
            throw;
        }
        g_inRemoval = false;
        // Called here directly because InPkztRemoval was true during the delete. It runs inside
        // the transaction, and the formulas are computed only after the row's references are gone.
        PkztCleanUpAfterDelete(s, row);
        if (!concentrate)
            c.RecalcFormulas();
    });
    s.DjbChanged = true;
}

// ---------------------------------------------------------------------------
// Colours

namespace {

// Place 0 is the units digit: for 2010, place 1 gives 1 and place 3 gives 2.
int digit(int out, int place)
{
    for (int i = 0; i < place; ++i)
        out /= 10;
    return out % 10;
}

// Red for a balanced limit missed, blue for one that is not balanced.
PkztColour missColour(int a, int b)
{
    if (a == 2 || b == 2)
        return PkztColour::Red;
    if (a == 1 || b == 1)
        return PkztColour::Blue;
    return PkztColour::Default;
}

} // namespace

PkztCellLook PkztCellLookOf(const PkztRowLook &r, const QString &field, bool focused,
                            qint32 cutCode)
{
    PkztCellLook look;
    // While a row is cut, its cells alone are coloured; the other rows stay plain and no limit is
    // looked at.
    if (cutCode >= 0) {
        if (r.code == cutCode)
            look = {PkztColour::Fuchsia, true};
        return look;
    }
    const bool value = field == u"RCPKZT_STOIN";
    const bool premix = field == u"RCPKZT_PRESTOIN";
    look.bold = value;
    const bool minSound = !r.fmin || r.calcMin;
    // Without an upper formula, a plus value makes the upper limit depend on the lower one. So
    // with fmin set but no value for it, plus 5 makes maxSound false too, whereas an empty plus
    // leaves it true.
    const bool maxSound = (!r.fmax || r.calcMax) && (r.fmax || !r.plus.has_value() || minSound);
    // Focus turns a coloured cell aqua and leaves a plain one plain, so focus alone does not look
    // like a missed limit.
    auto focusable = [&](PkztColour c) {
        return focused && c != PkztColour::Default ? PkztColour::Aqua : c;
    };
    if (minSound && maxSound) {
        // Units and tens are the lower and upper limit of the value, hundreds and thousands those
        // of the premix value. An `out` of 12 has 2 in the units and 1 in the tens: the lower
        // limit and RCPKZT_STOIN turn red, the upper limit blue, and RCPKZT_PRESTOIN stays plain.
        const int units = digit(r.out, 0), tens = digit(r.out, 1);
        const int hundreds = digit(r.out, 2), thousands = digit(r.out, 3);
        const PkztColour minColour = missColour(units, hundreds);
        const PkztColour maxColour = missColour(tens, thousands);
        if (value)
            look.colour = focusable(missColour(units, tens));
        else if (premix)
            look.colour = focusable(missColour(hundreds, thousands));
        else if (field == u"RCPKZT_CalcMIN" || field == u"RCPKZT_KMIN")
            look.colour = minColour;
        else if (field == u"RCPKZT_CalcMAX" || field == u"RCPKZT_KMAX")
            look.colour = maxColour;
        else if (field == u"RCPKZT_MINUS" && r.minus) {
            // Silver shows a minus that has no effect: wrong sign, no lower formula, or not
            // switched on. One in effect takes the colour of the lower limit; the plus below works
            // the same way.
            look.colour = below0(r.minus) && r.fmin && r.yesMinus ? minColour : PkztColour::Silver;
        } else if (field == u"RCPKZT_PLUS" && r.plus) {
            look.colour =
                above0(r.plus) && (r.fmin || r.fmax) && r.yesPlus ? maxColour : PkztColour::Silver;
        }
        return look;
    }
    if (value || premix) {
        // A formula without a value leaves nothing to compare with, so both values turn green
        // whatever `out` says, and the formula at fault is shown bold below.
        look.colour = focused ? PkztColour::Aqua : PkztColour::Green;
    } else if ((field == u"RCPKZT_CalcFMIN" && !minSound) ||
               (field == u"RCPKZT_CalcFMAX" && !maxSound)) {
        look = {focused ? PkztColour::Aqua : PkztColour::Red, true};
    } else if ((field == u"RCPKZT_MINUS" && !minSound) || (field == u"RCPKZT_PLUS" && !maxSound)) {
        look.colour = PkztColour::Silver;
    }
    return look;
}
