/*
 * Turns a column name and the current row of the ingredient table into answers for the grid:
 * editability, double-click action, menu state and cell mark. A double click is first classified,
 * then either toggled and posted at once or, for a formula column, begun as a formula edit. That
 * edit is remembered in SrvnFormulaEdit, checked before the post and finished after it by cleaning
 * the text, recalculating and marking the edited sides. The colouring works on a plain copy of the
 * row's values and touches no table.
 */
#include "ration/RationSrvnGrid.h"

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "core/StrUtil.h"
#include "platform/db/Table.h"
#include "ration/RationCompose.h"
#include "ration/RationDpnd.h"
#include "ration/RationSession.h"

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// A formula made only of blanks counts as no formula throughout these rules.
bool blank(const QString &text)
{
    return RemoveBlanks(text).isEmpty();
}

bool isField(const QString &field, const char *name)
{
    return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

// Wider than SrvnCellEditable: the two formula columns count as typed here but are refused there,
// since their editing starts through a double click.
bool SrvnTypedColumn(const QString &field)
{
    for (const char *f :
         {"RCSRVN_KOLICH", "RCSRVN_CENA", "RCSRVN_MIN", "RCSRVN_KMIN", "RCSRVN_MAX", "RCSRVN_KMAX",
          "RCSRVN_MINSU", "RCSRVN_MAXSU", "RCSRVN_FMIN", "RCSRVN_FMAX"})
        if (isField(field, f))
            return true;
    return false;
}

bool SrvnCellEditable(db::Table &t, const QString &field, bool movePending)
{
    if (movePending || !t.active() || t.isEmpty())
        return false;
    for (const char *f : {"RCSRVN_KOLICH", "RCSRVN_CENA", "RCSRVN_KMIN", "RCSRVN_KMAX"})
        if (isField(field, f))
            return true;
    // The lower formula locks both forms of the lower limit, and the upper formula both forms of
    // the upper one; RCSRVN_KMIN and RCSRVN_KMAX stay open either way.
    if (isField(field, "RCSRVN_MIN") || isField(field, "RCSRVN_MINSU"))
        return blank(t.field(S("RCSRVN_FMIN")).asString());
    if (isField(field, "RCSRVN_MAX") || isField(field, "RCSRVN_MAXSU"))
        return blank(t.field(S("RCSRVN_FMAX")).asString());
    return false;
}

SrvnDblClick SrvnDblClickAction(db::Table &t, const QString &field, bool movePending)
{
    if (movePending || !t.active() || t.isEmpty())
        return SrvnDblClick::Ignore;
    if (isField(field, "RCSRVN_FMIN"))
        return SrvnDblClick::FormulaMin;
    if (isField(field, "RCSRVN_FMAX"))
        return SrvnDblClick::FormulaMax;
    // Comes after the formula columns, which this test would refuse. A limit locked by its formula
    // fails here too and falls through to Nothing.
    if (SrvnCellEditable(t, field, false))
        return SrvnDblClick::Edit;
    if (isField(field, "RCSRVN_CalcFIXED"))
        return SrvnDblClick::ToggleFixed;
    if (isField(field, "RCSRVN_CalcBMIN"))
        return SrvnDblClick::ToggleBalMin;
    if (isField(field, "RCSRVN_CalcBMAX"))
        return SrvnDblClick::ToggleBalMax;
    if (isField(field, "RCSRVN_CalcNAME"))
        return SrvnDblClick::FindInTree;
    return SrvnDblClick::Nothing;
}

bool ApplySrvnToggle(db::Table &t, quint8 kind, SrvnDblClick action)
{
    // A concentrate keeps its limits in the K columns, so the limit that permits a balancing mark
    // is looked up there.
    const bool conc = kind == RationSession::Concentrate;
    QString mark;
    switch (action) {
    case SrvnDblClick::ToggleFixed: {
        const int fixed = t.field(S("RCSRVN_FIXED")).asInteger();
        t.edit();
        t.field(S("RCSRVN_FIXED")).setAsInteger(fixed == 0 ? 1 : 0);
        t.post();
        return true;
    }
    case SrvnDblClick::ToggleBalMin:
        // The test precedes edit(), so a refused toggle leaves the table out of edit mode.
        if (t.field(conc ? S("RCSRVN_KMIN") : S("RCSRVN_MIN")).isNull())
            return false;
        mark = S("RCSRVN_BALMIN");
        break;
    case SrvnDblClick::ToggleBalMax:
        if (t.field(conc ? S("RCSRVN_KMAX") : S("RCSRVN_MAX")).isNull())
            return false;
        mark = S("RCSRVN_BALMAX");
        break;
    default:
        return false;
    }
    const bool on = t.field(mark).asBoolean();
    t.edit();
    t.field(mark).setAsBoolean(!on);
    t.post();
    return true;
}

SrvnPopupEnabling SrvnPopupItems(bool movePending, bool editing, int rows)
{
    SrvnPopupEnabling e;
    if (movePending) {
        e.paste = true;
        return e;
    }
    const bool idle = !editing && rows > 0;
    e.fixed = e.del = e.price = e.normLimits = e.writeNorm = idle;
    // Moving a row needs another row to move it against, so a single row cannot be cut.
    e.cut = idle && rows > 1;
    e.normValues = e.formulaMin = e.formulaMax = e.info = true;
    return e;
}

// Without a current row the old text stays at the idle mark and no edit is pending. An empty
// formula still counts as pending, because the idle mark is one null character, not an empty
// string.
void SrvnFormulaEdit::begin(db::Table &t, bool lowerSide)
{
    if (!t.active() || t.isEmpty())
        return;
    (lowerSide ? FMinOldText : FMaxOldText) =
        t.field(lowerSide ? S("RCSRVN_FMIN") : S("RCSRVN_FMAX")).asString();
}

SrvnFormulaRefusal CheckSrvnFormula(const db::Table &t, const SrvnFormulaEdit &edit)
{
    if (!edit.pending())
        return {};
    const QString field = edit.lower() ? S("RCSRVN_FMIN") : S("RCSRVN_FMAX");
    const QString text = t.field(field).asString();
    if (text.isEmpty())
        return {};
    const QString error = FormulaError(text);
    if (error.isEmpty())
        return {};
    return {error, field};
}

// Expects the edited row to be current and already posted. The sides arrive as flags, so they must
// be taken from the SrvnFormulaEdit before its reset.
void AfterSrvnFormulaPost(RationCompose &c, bool lowerEdited, bool upperEdited)
{
    db::Table &t = c.session().RcSrvnTable;
    // Remembered before the recalculation so that the row can be found again by its code; if it is
    // not found, no mark is set.
    const qint32 code = t.field(S("RCSRVN_CODE")).asInteger();
    for (const auto &[edited, name] :
         {std::pair{lowerEdited, "RCSRVN_FMIN"}, std::pair{upperEdited, "RCSRVN_FMAX"}}) {
        db::Field &f = t.field(S(name));
        if (edited && !f.isNull() && blank(f.asString())) {
            t.edit();
            t.field(S(name)).clear();
            t.post();
        }
    }
    c.RecalcFormulas();
    if (!t.locate(S("RCSRVN_CODE"), code))
        return;
    t.edit();
    if (lowerEdited)
        t.field(S("RCSRVN_BALMIN")).setAsBoolean(true);
    if (upperEdited)
        t.field(S("RCSRVN_BALMAX")).setAsBoolean(true);
    t.post();
}

// Each side gets a state: 0 within its limit or not comparable, 1 violated, 2 violated and marked
// for balancing. With quantity 2, minimum 3 and balMin set, lower is 2: the quantity is RedBold
// and the minimum Red, or Aqua when focused.
SrvnCellMark SrvnCellColour(const SrvnColourRow &r, const QString &field, bool focused,
                            bool movePending, bool moving)
{
    if (movePending)
        return moving ? SrvnCellMark::Moving : SrvnCellMark::Plain;
    const bool kolField = isField(field, "RCSRVN_KOLICH");
    // A side is valued when it has no formula or its formula produced a result. One unvalued side
    // is enough to stop the judging of both.
    const bool minValued = blank(r.fmin) || r.minSu.has_value();
    const bool maxValued = blank(r.fmax) || r.maxSu.has_value();
    if (!minValued || !maxValued) {
        // A formula that has no value: the quantity is not judged.
        if (kolField)
            return focused ? SrvnCellMark::Aqua : SrvnCellMark::Green;
        if ((isField(field, "RCSRVN_FMIN") && !minValued) ||
            (isField(field, "RCSRVN_FMAX") && !maxValued))
            return focused ? SrvnCellMark::AquaBold : SrvnCellMark::RedBold;
        return SrvnCellMark::Plain;
    }
    int lower = 0, upper = 0;
    if (r.kol) {
        // RealCompare's 255 is taken as below and 1 as above, at CalcPrecision; a quantity equal
        // to its limit violates nothing.
        if (r.min && RealCompare(CalcPrecision, *r.kol, *r.min) == 255)
            lower = r.balMin ? 2 : 1;
        if (r.max && RealCompare(CalcPrecision, *r.kol, *r.max) == 1)
            upper = r.balMax ? 2 : 1;
    }
    auto mark = [focused](int state) {
        if (state == 0)
            return SrvnCellMark::Plain;
        if (focused)
            return SrvnCellMark::Aqua;
        return state == 2 ? SrvnCellMark::Red : SrvnCellMark::Blue;
    };
    // Red outranks blue when the two sides differ, and focus does not change the mark here, unlike
    // in the limit cells.
    if (kolField) {
        // The judged quantity is bold, also within its limits.
        if (lower == 2 || upper == 2)
            return SrvnCellMark::RedBold;
        if (lower == 1 || upper == 1)
            return SrvnCellMark::BlueBold;
        return SrvnCellMark::Bold;
    }
    if (isField(field, "RCSRVN_MIN") || isField(field, "RCSRVN_MINSU"))
        return mark(lower);
    if (isField(field, "RCSRVN_MAX") || isField(field, "RCSRVN_MAXSU"))
        return mark(upper);
    return SrvnCellMark::Plain;
}
