// The norm editor's rules: the indicator page, the unit change, the formula
// editor, the parameters and the moves.

#include "norms/NormEditor.h"

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/StrUtil.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"

#include <QSet>

using db::Field;
using db::Table;

namespace {

// Turns a field name or an SQL text into a QString. Latin-1 maps each byte to one character, so
// only plain names go through here; the Cyrillic messages use QStringLiteral.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// Insert counts as editing too: a row that was appended but not posted is as unfinished as a
// changed one.
bool isEditing(Table &t)
{
    return t.state() == Table::State::Edit || t.state() == Table::State::Insert;
}

// A refused post: the message was shown, the row stays in edit state.
[[noreturn]] void refuse(const QString &text)
{
    Dialogs::error(text);
    throw db::Abort();
}

} // namespace

// ---- indicator page ---------------------------------------------------------

void NormEditor::ValidatePkztRow(Table &t)
{
    // With NrPkztCalcOn off nothing in this row is checked or adjusted. AddIndicator,
    // EndAddIndicators and DeleteIndicator switch it off around their own posts.
    if (!NrPkztCalcOn)
        return;
    // The tolerances are signed: the minus one is zero or negative, the plus one zero or positive,
    // and null passes for both. So -2 and +3 are accepted, while 2 as the minus tolerance is
    // refused.
    const Field &minus = t.field(S("NRPKZT_MINUS"));
    const Field &plus = t.field(S("NRPKZT_PLUS"));
    if (!minus.isNull() && minus.asFloat() > 0)
        refuse(QStringLiteral("Стойността на \"- %\" трябва да е <=0"));
    if (!plus.isNull() && plus.asFloat() < 0)
        refuse(QStringLiteral("Стойността на \"+ %\" трябва да е >=0"));
    // The limits are compared only when both are present, and at the row's own precision. A result
    // of 255 is the one refused here, as a maximum below the minimum; equal limits pass.
    const Field &kmin = t.field(S("NRPKZT_KMIN"));
    const Field &kmax = t.field(S("NRPKZT_KMAX"));
    if (!kmin.isNull() && !kmax.isNull() &&
        RealCompare(t.field(S("NRPKZT_PREC")).asInteger(), kmax.asFloat(), kmin.asFloat()) == 255)
        refuse(QStringLiteral("Максимумът трябва да е >= минимума"));
    // A typed concentrate limit makes the norm one for concentrates; other
    // edits of the row (a unit change, a flag) leave the flag alone.
    if (PkztGridEditing && (!kmin.isNull() || !kmax.isNull()) &&
        !t.field(S("NRPKZT_KNC")).asBoolean())
        t.field(S("NRPKZT_KNC")).setAsBoolean(true);
}

// Appends one indicator at the end of the norm, with the precision, unit and reference from its
// catalogue entry. Returns false without touching the table when the code is unknown or already in
// the norm, so a repeated call adds no duplicate.
bool NormEditor::AddIndicator(int code)
{
    const Indicator *i = indicator(code);
    if (!i || inNorm(code))
        return false;
    // The table is sorted by NRPKZT_ORDER, so its last row holds the highest number. An empty norm
    // starts at 1.
    int last = 0;
    if (!NrPkztTable.isEmpty()) {
        NrPkztTable.last();
        last = NrPkztTable.field(S("NRPKZT_ORDER")).asInteger();
    }
    {
        const bool calc = NrPkztCalcOn;
        NrPkztCalcOn = false;
        // AllowInsert is open only around this append and is closed again on both the normal and
        // the failing path.
        AllowInsert = true;
        try {
            NrPkztTable.append();
            NrPkztTable.field(S("NRPKZT_CODE")).setAsInteger(code);
            NrPkztTable.field(S("NRPKZT_PREC")).setAsInteger(i->prec);
            NrPkztTable.field(S("NRPKZT_DIM")).setAsInteger(i->ddim);
            // The reference is copied even if the indicator it names is not in the norm yet, since
            // it may be added after this one. EndAddIndicators clears those that stay unresolved.
            if (i->toward.isValid())
                NrPkztTable.field(S("NRPKZT_TOWARD")).setValue(i->toward);
            NrPkztTable.field(S("NRPKZT_ORDER")).setAsInteger(last + 1);
            NrPkztTable.field(S("NRPKZT_OSN")).setAsBoolean(true);
            NrPkztTable.field(S("NRPKZT_KNC")).setAsBoolean(false);
            NrPkztTable.post();
        } catch (...) {
            AllowInsert = false;
            NrPkztCalcOn = calc;
            // The failure may come before or during the post. A half-filled row is dropped here
            // before the exception goes on to the caller.
            if (isEditing(NrPkztTable))
                NrPkztTable.cancel();
            throw;
        }
        AllowInsert = false;
        NrPkztCalcOn = true;
    }
    // The entry is added only after the row is posted, so a failed insert leaves no entry without
    // a row.
    appendPkztEntry(code, i->ozn);
    NrPkztTable.refresh();
    return true;
}

// To be called once a series of AddIndicator calls is over. It clears each reference to an
// indicator that did not get into the norm. Run between two additions, it would also clear a
// reference to an indicator about to be added.
void NormEditor::EndAddIndicators()
{
    const bool calc = NrPkztCalcOn;
    NrPkztCalcOn = false;
    // The walk moves the cursor, so the user's row is remembered here and sought again after the
    // commit, if the bookmark still holds.
    const db::Bookmark here = NrPkztTable.bookmark();
    db::Transaction tx;
    for (NrPkztTable.first(); !NrPkztTable.eof(); NrPkztTable.next()) {
        const Field &t = NrPkztTable.field(S("NRPKZT_TOWARD"));
        if (t.asInteger() > 0 && !inNorm(t.asInteger())) {
            NrPkztTable.edit();
            NrPkztTable.field(S("NRPKZT_TOWARD")).clear();
            NrPkztTable.post();
        }
    }
    tx.commit();
    if (here && NrPkztTable.bookmarkValid(here))
        NrPkztTable.gotoBookmark(here);
    NrPkztCalcOn = calc;
    NrPkztTable.refresh();
}

// Sets what the current indicator refers to. Choosing the indicator itself, or one of the two
// codes SuhoCode and WlagaCode, means no reference, and the field is emptied instead of storing
// that code.
void NormEditor::ChooseReference(int code)
{
    if (NrPkztTable.isEmpty())
        return;
    const int own = NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    NrPkztTable.edit();
    if (code == DM->SuhoCode || code == DM->WlagaCode || code == own)
        NrPkztTable.field(S("NRPKZT_TOWARD")).clear();
    else
        NrPkztTable.field(S("NRPKZT_TOWARD")).setAsInteger(code);
    NrPkztTable.post();
    NormChanged = true;
}

// Builds the confirmation text for the current row. The wording is stronger when a stored formula
// uses this indicator as a determining one, because DeleteIndicator removes those terms as well.
QString NormEditor::DeleteQuestion()
{
    const int code = NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    db::Statement st(db::Session::current().get(),
                     QStringLiteral("SELECT COUNT(*) FROM TDNADPND WHERE NADPND_OCODE = ?"));
    st.bind(1, code);
    // A count of 0 and a query that returns no row both give the milder wording.
    const bool determining = st.step() && st.int64(0) > 0;
    const Indicator *i = indicator(code);
    return QStringLiteral("Сигурни ли сте, че искате да изтриете") + QLatin1Char(' ') +
           (determining ? QStringLiteral("ОПРЕДЕЛЯЩИЯ показател") : QStringLiteral("показателя")) +
           QLatin1Char(' ') + (i ? i->name.toUpper() : QString()) + QLatin1Char(' ') +
           QStringLiteral("от нормите") + QStringLiteral(" ?");
}

// Removes the current indicator together with what depends on it: its formulas, its terms in other
// formulas, its place in the numbering and the references to it. All of this is written in one
// transaction. Nothing happens during a pending move, and the SuhoCode indicator cannot be
// deleted.
void NormEditor::DeleteIndicator()
{
    if (NrPkztTable.isEmpty() || PkztCutCode != -1)
        return;
    const int code = NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    if (code == DM->SuhoCode)
        return;
    if (!Dialogs::confirm(DeleteQuestion()))
        return;
    Hourglass hourglass;
    // The number is read before the row goes, because the renumbering below needs it.
    const int order = NrPkztTable.field(S("NRPKZT_ORDER")).asInteger();
    db::Transaction tx;
    {
        const bool calc = NrPkztCalcOn;
        NrPkztCalcOn = false;
        NrPkztTable.disableControls();
        const bool filtered = NADpndTable.filtered();
        // The filter must be off, otherwise the loop would miss terms that belong to other
        // indicators. Its former state is put back afterwards.
        setTermsFilter(false);
        // The loop has no step of its own: a deletion brings the following row under the cursor,
        // so calling next() after it would skip a term.
        for (NADpndTable.first(); !NADpndTable.eof();) {
            if (NADpndTable.field(S("NADPND_DCODE")).asInteger() == code ||
                NADpndTable.field(S("NADPND_OCODE")).asInteger() == code)
                NADpndTable.deleteRecord();
            else
                NADpndTable.next();
        }
        setTermsFilter(filtered);
        NrPkztTable.locate(S("NRPKZT_CODE"), code);
        NrPkztTable.deleteRecord();
        // The row the cursor fell on after the deletion becomes the user's current row at the end;
        // -1 stands for an empty table.
        const int current =
            NrPkztTable.isEmpty() ? -1 : NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
        // The codes are collected first and changed later. Lowering NRPKZT_ORDER while walking in
        // that order would move rows under the cursor.
        QList<int> later, pointing;
        for (NrPkztTable.first(); !NrPkztTable.eof(); NrPkztTable.next()) {
            if (NrPkztTable.field(S("NRPKZT_ORDER")).asInteger() > order)
                later << NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
            if (NrPkztTable.field(S("NRPKZT_TOWARD")).asInteger() == code)
                pointing << NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
        }
        // Sorted by code, the rows keep their places while their order numbers change. With orders
        // 1 to 5 and number 3 deleted, the rows at 4 and 5 become 3 and 4, and the numbering has
        // no gap.
        NrPkztTable.setIndexFieldNames(S("NRPKZT_CODE"));
        for (int c : later) {
            NrPkztTable.locate(S("NRPKZT_CODE"), c);
            NrPkztTable.edit();
            NrPkztTable.field(S("NRPKZT_ORDER"))
                .setAsInteger(NrPkztTable.field(S("NRPKZT_ORDER")).asInteger() - 1);
            NrPkztTable.post();
        }
        for (int c : pointing) {
            NrPkztTable.locate(S("NRPKZT_CODE"), c);
            NrPkztTable.edit();
            NrPkztTable.field(S("NRPKZT_TOWARD")).clear();
            NrPkztTable.post();
        }
        NrPkztTable.setIndexFieldNames(S("NRPKZT_ORDER"));
        if (current >= 0)
            NrPkztTable.locate(S("NRPKZT_CODE"), current);
        NrPkztCalcOn = calc;
        NrPkztTable.enableControls();
    }
    tx.commit();
    // The entry goes only after the commit, so the list and the stored rows agree.
    removePkztEntry(code);
    NrPkztTable.refresh();
    // The deleted terms may have held the last use of a parameter, so the need marks are worked
    // out again.
    MarkNeededNormParams();
    NormChanged = true;
}

// The three toggles keep one rule: a row with both NRPKZT_OSN and NRPKZT_KNC set also has
// NRPKZT_FULL set. Each of them flips its flag and then adjusts the others to fit.
void NormEditor::ToggleFull()
{
    Table &t = NrPkztTable;
    if (t.isEmpty())
        return;
    t.edit();
    const bool full = !t.field(S("NRPKZT_FULL")).asBoolean();
    t.field(S("NRPKZT_FULL")).setAsBoolean(full);
    // Taking FULL away from a row with both flags would break that rule, so both are cleared. With
    // only one of them set, the row stays valid and that flag is kept.
    if (!full && t.field(S("NRPKZT_OSN")).asBoolean() && t.field(S("NRPKZT_KNC")).asBoolean()) {
        t.field(S("NRPKZT_OSN")).setAsBoolean(false);
        t.field(S("NRPKZT_KNC")).setAsBoolean(false);
    }
    t.post();
}

void NormEditor::ToggleOsn()
{
    Table &t = NrPkztTable;
    if (t.isEmpty())
        return;
    t.edit();
    const bool osn = !t.field(S("NRPKZT_OSN")).asBoolean();
    t.field(S("NRPKZT_OSN")).setAsBoolean(osn);
    // Switching OSN on may complete the pair, which requires FULL. Switching it off leaves FULL as
    // it was.
    if (osn && t.field(S("NRPKZT_KNC")).asBoolean())
        t.field(S("NRPKZT_FULL")).setAsBoolean(true);
    t.post();
}

// Flips NRPKZT_KNC, except that the flag cannot be taken off while a concentrate minimum or
// maximum is entered; both limits have to be emptied first.
void NormEditor::ToggleKnc()
{
    Table &t = NrPkztTable;
    if (t.isEmpty())
        return;
    t.edit();
    const bool knc = t.field(S("NRPKZT_KNC")).asBoolean();
    if (knc) {
        if (t.field(S("NRPKZT_KMIN")).isNull() && t.field(S("NRPKZT_KMAX")).isNull())
            t.field(S("NRPKZT_KNC")).setAsBoolean(false);
    } else {
        t.field(S("NRPKZT_KNC")).setAsBoolean(true);
    }
    // The pair is tested on the values as they now stand, so FULL is also set when the flag had to
    // stay on.
    if (t.field(S("NRPKZT_OSN")).asBoolean() && t.field(S("NRPKZT_KNC")).asBoolean())
        t.field(S("NRPKZT_FULL")).setAsBoolean(true);
    t.post();
}

// Raises the precision one step. Zero is not a value these two methods store: the scale goes from
// -1 straight to 1.
void NormEditor::PrecisionUp()
{
    Table &t = NrPkztTable;
    if (t.isEmpty())
        return;
    const Field &f = t.field(S("NRPKZT_PREC"));
    // Examples: null gives 1, 2 gives 3, -1 gives 0 and so 1, and -5 gives -4, which is lifted to
    // -1. The upper end is 127.
    int p = f.isNull() ? 1 : f.asInteger() + 1;
    if (p < -1)
        p = -1;
    if (p == 0)
        p = 1;
    p = std::min(p, 127);
    t.edit();
    t.field(S("NRPKZT_PREC")).setAsInteger(p);
    t.post();
}

// Lowers the precision one step; -1 is the floor. Examples: 3 gives 2, 1 gives 0 and so -1, and
// both null and -1 give -1.
void NormEditor::PrecisionDown()
{
    Table &t = NrPkztTable;
    if (t.isEmpty())
        return;
    const Field &f = t.field(S("NRPKZT_PREC"));
    int p = f.isNull() ? -1 : f.asInteger() - 1;
    if (p < 1)
        p = -1;
    t.edit();
    t.field(S("NRPKZT_PREC")).setAsInteger(p);
    t.post();
}

// ---- unit of an indicator norm ----------------------------------------------

QList<int> NormEditor::NormUnitCodes()
{
    // The codes run from 1 to MeasureCount without 6, 9, 10 and 11. Whether a unit suits the
    // current row is a separate question, answered by NormUnitOffered.
    QList<int> codes;
    for (int c = 1; c <= MeasureCount; ++c)
        if (c != 6 && c != 9 && c != 10 && c != 11)
            codes << c;
    return codes;
}

// A unit is offered when it is of the same kind as the row's present one, as only then does the
// ratio of their factors convert a value.
bool NormEditor::NormUnitOffered(int code)
{
    if (NrPkztTable.isEmpty())
        return false;
    const int dim = NrPkztTable.field(S("NRPKZT_DIM")).asInteger();
    // Both codes index AmountUnits, so they must lie in 1 to MaxMeasures. A row without a usable
    // unit is offered none.
    if (dim < 1 || dim > MaxMeasures || code < 1 || code > MaxMeasures)
        return false;
    return AmountUnits[code].Kind == AmountUnits[dim].Kind;
}

// Changes the unit of the current indicator and carries it into the formula terms that mention it.
// Coefficients are not converted; the question tells the user to adjust formulas by hand.
void NormEditor::ChangeNormUnit(int n)
{
    Table &t = NrPkztTable;
    if (t.isEmpty())
        return;
    const int u = t.field(S("NRPKZT_DIM")).asInteger();
    if (n == u || !NormUnitOffered(n) || u < 1 || u > MaxMeasures)
        return;
    // Refusing does not stop the change. It only keeps the numbers of the two limits as they are,
    // while the unit and the precision still change.
    const bool yes = Dialogs::confirm(
        QStringLiteral("ВНИМАНИЕ!\nЕвентуалната необходима реакция на ФОРМУЛИ и "
                       "ЗАВИСИМОСТИ\nтрябва да се направи РЪЧНО.\n\nПреизчисляване на норми min "
                       "и max за КОНЦЕНТРАТ?"));
    const int code = t.field(S("NRPKZT_CODE")).asInteger();
    const int p = t.field(S("NRPKZT_PREC")).asInteger();
    t.edit();
    t.field(S("NRPKZT_DIM")).setAsInteger(n);
    // The new precision is derived from the old one and both units, and must be known before the
    // limits are rounded with it.
    const int np = NewPrec(p, u, n, false);
    t.field(S("NRPKZT_PREC")).setAsInteger(np);
    if (yes)
        for (const char *f : {"NRPKZT_KMIN", "NRPKZT_KMAX"}) {
            // The value is scaled by the ratio of the factors. With factor 1 for the old unit and
            // 1000 for the new one, a limit of 5 becomes 5000. An empty limit stays empty.
            Field &v = t.field(S(f));
            if (!v.isNull())
                v.setAsFloat(
                    RoundReal(np, v.asFloat() * AmountUnits[n].Factor / AmountUnits[u].Factor));
        }
    t.post();
    db::Transaction tx;
    {
        const bool calc = NrPkztCalcOn;
        NrPkztCalcOn = false;
        t.disableControls();
        const bool filtered = NADpndTable.filtered();
        // Without the filter the loop also reaches the formulas of other indicators that use this
        // one.
        setTermsFilter(false);
        for (NADpndTable.first(); !NADpndTable.eof(); NADpndTable.next()) {
            // A term carries two units, that of the indicator it defines and that of the one it
            // uses. The changed code may stand on either side, so each side is tested separately.
            const bool own = NADpndTable.field(S("NADPND_DCODE")).asInteger() == code;
            const bool uses = NADpndTable.field(S("NADPND_OCODE")).asInteger() == code;
            if (!own && !uses)
                continue;
            NADpndTable.edit();
            if (own)
                NADpndTable.field(S("NADPND_DDIM")).setAsInteger(n);
            if (uses)
                NADpndTable.field(S("NADPND_ODIM")).setAsInteger(n);
            NADpndTable.post();
        }
        setTermsFilter(filtered);
        NrPkztCalcOn = calc;
        t.enableControls();
    }
    tx.commit();
    t.refresh();
}

// ---- formula editor ------------------------------------------------------------

void NormEditor::OpenNormFormula(bool minimum)
{
    if (NrPkztTable.isEmpty() || PkztCutCode != -1)
        return;
    EditedFormulaMin = minimum;
    CoefTyped = false;
    DpndCutCode = -1;
    LDpndTable.close();
    LDpndTable.emptyTable();
    LDpndTable.setIndexFieldNames(S("LDPND_ORDER"));
    LDpndTable.open();
    const int code = NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    // The code is kept apart from the table's cursor, so that CommitFormula can find the indicator
    // again if the user has moved to another row.
    FormulaCode = code;
    db::Statement st(db::Session::current().get(),
                     QStringLiteral("SELECT NADPND_OCODE, NADPND_ORDER, NADPND_ODIM, NADPND_MKOEF, "
                                    "NADPND_MINMAX FROM TDNADPND WHERE NADPND_DCODE = ? ORDER BY "
                                    "NADPND_ORDER"));
    st.bind(1, code);
    struct Row {
        int ocode, order, odim;
        QVariant coef;
    };
    // All rows are read before the first one is appended, so the query is finished when the
    // writing starts. Terms of the other bound are left out here.
    QList<Row> rows;
    // A null coefficient is passed on as an empty variant and so stays null in the working row.
    while (st.step())
        if (st.value(4).toBool() == minimum)
            rows << Row{st.value(0).toInt(), st.value(1).toInt(), st.value(2).toInt(),
                        st.isNull(3) ? QVariant() : st.value(3)};
    for (const Row &r : rows)
        appending(LDpndTable, [&] {
            LDpndTable.field(S("LDPND_CODE")).setAsInteger(r.ocode);
            LDpndTable.field(S("LDPND_ORDER")).setAsInteger(r.order);
            LDpndTable.field(S("LDPND_DIM")).setAsInteger(r.odim);
            LDpndTable.field(S("LDPND_SKOEF")).setValue(r.coef);
        });
    LDpndTable.first();
    const Indicator *i = indicator(code);
    FormulaTarget = (i ? i->ozn : QString()) + QStringLiteral(" = ");
    FormulaText = boundText(code, minimum);
    const int dim = NrPkztTable.field(S("NRPKZT_DIM")).asInteger();
    FormulaHeader = QStringLiteral("    Зависимост на ") +
                    (minimum ? QStringLiteral("минимума") : QStringLiteral("максимума")) +
                    QStringLiteral(" на ") + (i ? i->name.toUpper() : QString()) +
                    QStringLiteral(" [") +
                    (dim >= 1 && dim <= MaxMeasures ? QString(AmountUnits[dim].Name) : QString()) +
                    QStringLiteral("] ") + QStringLiteral(" от");
    // While this is still false, coefficientBeforePost returns at once, so the terms loaded above
    // are not checked as if the user had typed them.
    FormulaOpen = true;
}

// An indicator is offered when it is in the norm, is not the one being edited and has no term in
// the working formula yet.
bool NormEditor::OffersDetermining(int code)
{
    if (!FormulaOpen || !inNorm(code) || code == NrPkztTable.field(S("NRPKZT_CODE")).asInteger())
        return false;
    db::Statement st(db::Session::current().get(),
                     QStringLiteral("SELECT COUNT(*) FROM TDRDpnd WHERE LDPND_CODE = ?"));
    st.bind(1, code);
    return !(st.step() && st.int64(0) > 0);
}

// Adds an indicator to the open formula with an empty coefficient. It is refused if it would
// depend on itself through other formulas, or if the text would grow too long.
bool NormEditor::AddDeterminingIndicator(int code)
{
    if (!FormulaOpen || !OffersDetermining(code))
        return false;
    const int edited = NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    // Walk the determining indicators of the candidate's formulas (both
    // bounds), each indicator once: reaching the edited one is a cycle.
    {
        // Example: A is being edited and B is the candidate. If B uses C and C uses A, the queue
        // grows to B, C, A and the walk stops at A as a cycle. Codes are marked as visited when
        // queued, so the walk ends even if the stored formulas already form a loop.
        QList<int> queue{code};
        QSet<int> visited{code};
        bool cycle = false;
        auto session = db::Session::current();
        for (int i = 0; i < queue.size() && !cycle; ++i) {
            if (queue[i] == edited) {
                cycle = true;
                break;
            }
            // The condition on NADPND_OCODE leaves out free terms, which have code 0 and depend on
            // nothing.
            db::Statement st(session.get(),
                             QStringLiteral("SELECT NADPND_OCODE FROM TDNADPND WHERE "
                                            "NADPND_DCODE = ? AND NADPND_OCODE > 0"));
            st.bind(1, queue[i]);
            while (st.step()) {
                const int next = st.value(0).toInt();
                if (!visited.contains(next)) {
                    visited.insert(next);
                    queue << next;
                }
            }
        }
        if (cycle) {
            const Indicator *a = indicator(edited);
            const Indicator *b = indicator(code);
            Dialogs::error((a ? a->name.toUpper() : QString()) +
                           QStringLiteral(" не може да зависи от ") +
                           (b ? b->name.toUpper() : QString()) +
                           QStringLiteral(" защото е налице обратната зависимост!"));
            return false;
        }
    }
    const Indicator *c = indicator(code);
    // The two lengths together may equal FormulaLimit but not exceed it. The coefficient is not
    // known yet; its length is checked when it is posted.
    if ((c ? c->ozn.size() : 0) + FormulaText.size() >= FormulaLimit + 1) {
        Dialogs::error(QStringLiteral("Прекалено дълга формула."));
        return false;
    }
    int last = 0;
    if (!LDpndTable.isEmpty()) {
        LDpndTable.last();
        last = LDpndTable.field(S("LDPND_ORDER")).asInteger();
    }
    CoefTyped = false;
    appending(LDpndTable, [&] {
        LDpndTable.field(S("LDPND_CODE")).setAsInteger(code);
        // The new term goes to the end. FormulaText is not rebuilt here, since the term has no
        // coefficient so far; that happens once one is typed.
        LDpndTable.field(S("LDPND_ORDER")).setAsInteger(last + 1);
        LDpndTable.field(S("LDPND_DIM")).setAsInteger(c ? c->dim : 0);
    });
    return true;
}

// Adds the term without an indicator, marked by code 0. A formula has at most one, so an existing
// one ends the call, as do a pending move and an unfinished edit.
void NormEditor::AddFreeTerm()
{
    if (!FormulaOpen || DpndCutCode != -1 || isEditing(LDpndTable) ||
        LDpndTable.locate(S("LDPND_CODE"), 0))
        return;
    int last = 0;
    if (!LDpndTable.isEmpty()) {
        LDpndTable.last();
        last = LDpndTable.field(S("LDPND_ORDER")).asInteger();
    }
    appending(LDpndTable, [&] {
        LDpndTable.field(S("LDPND_CODE")).setAsInteger(0);
        LDpndTable.field(S("LDPND_ORDER")).setAsInteger(last + 1);
        LDpndTable.field(S("LDPND_DIM")).setAsInteger(0);
    });
    RebuildNormFormulaText(FormulaLimit);
}

// Deletes the current term after a confirmation and numbers the rest from 1 without gaps, then
// rebuilds the text.
void NormEditor::DeleteTerm()
{
    if (!FormulaOpen || DpndCutCode != -1 || LDpndTable.isEmpty())
        return;
    const int code = LDpndTable.field(S("LDPND_CODE")).asInteger();
    const Indicator *i = indicator(code);
    const QString name = code == 0 ? FreeTermName : (i ? i->name : QString());
    if (!Dialogs::confirm(QStringLiteral("Изтриване на\n") + name.toUpper() +
                          QStringLiteral("\nот определящите показатели?")))
        return;
    db::Transaction tx;
    LDpndTable.deleteRecord();
    const int current = LDpndTable.isEmpty() ? -1 : LDpndTable.field(S("LDPND_CODE")).asInteger();
    // The codes are taken in display order, so a term's position in this list is its new number
    // less one.
    QList<int> codes;
    for (LDpndTable.first(); !LDpndTable.eof(); LDpndTable.next())
        codes << LDpndTable.field(S("LDPND_CODE")).asInteger();
    // Sorting by code keeps the rows in place while the numbers change. With orders 1, 2, 3, 4 and
    // the second deleted, 3 becomes 2 and 4 becomes 3, and the first row is not written at all.
    LDpndTable.setIndexFieldNames(S("LDPND_CODE"));
    for (int k = 0; k < codes.size(); ++k) {
        LDpndTable.locate(S("LDPND_CODE"), codes[k]);
        if (LDpndTable.field(S("LDPND_ORDER")).asInteger() != k + 1) {
            LDpndTable.edit();
            LDpndTable.field(S("LDPND_ORDER")).setAsInteger(k + 1);
            LDpndTable.post();
        }
    }
    tx.commit();
    LDpndTable.setIndexFieldNames(S("LDPND_ORDER"));
    if (current >= 0)
        LDpndTable.locate(S("LDPND_CODE"), current);
    RebuildNormFormulaText(FormulaLimit);
}

// Checks a coefficient in three stages: the syntax, the conversion to postfix and the check of the
// postfix form. The first failure is shown to the user and ends the check.
bool NormEditor::coefficientOk(const QString &text)
{
    TItemArray items, postfix;
    QString error;
    RightSyntax(text, items, error, 255);
    if (!error.isEmpty()) {
        Dialogs::error(error);
        return false;
    }
    bool fail = false;
    IPZ(items, postfix, fail);
    if (!fail) {
        TItemArray check = postfix;
        CheckIPZ(check, fail);
    }
    if (fail) {
        Dialogs::error(QStringLiteral("Неправилна формула"));
        return false;
    }
    return true;
}

// Works as a pair with coefficientAfterPost: this one can still refuse the row, while the length
// of the whole formula can be judged only after the row is stored.
void NormEditor::coefficientBeforePost(Table &t)
{
    // A coefficient that the user typed is checked by the formula language;
    // program posts are not.
    Field &coef = t.field(S("LDPND_SKOEF"));
    // An unchanged coefficient passes too, so the renumbering in DeleteTerm does not start a
    // check.
    if (!FormulaOpen || m_programPost || coef.value() == coef.oldValue())
        return;
    // Kept for coefficientAfterPost, which needs the former text after the post has replaced it.
    m_rememberedCoef = coef.oldValue().toString();
    // Blanks alone are no formula to check: the post clears them.
    const QString text = coef.asString();
    // Abort stops the post and leaves the row in edit state; SetCoefficient catches it and cancels
    // the edit.
    if (!RemoveBlanks(text).isEmpty() && !coefficientOk(text))
        throw db::Abort();
    CoefTyped = true;
}

void NormEditor::coefficientAfterPost(Table &t)
{
    if (!CoefTyped)
        return;
    // Cleared before anything else, because the correcting post below comes back to this method
    // and must end at the test above.
    CoefTyped = false;
    // A typed coefficient is held to a limit five characters tighter than the one used when terms
    // are added, deleted or moved.
    m_coefFits = RebuildNormFormulaText(FormulaLimit - 5);
    Field &coef = t.field(S("LDPND_SKOEF"));
    // A null coefficient does not count as blank, as there is nothing left to clear.
    const bool blank = RemoveBlanks(coef.asString()).isEmpty() && !coef.isNull();
    if (m_coefFits && !blank)
        return;
    // A blank coefficient is stored empty; one that made the formula too long
    // is given back its former text.
    m_programPost = true;
    try {
        t.edit();
        if (m_coefFits)
            coef.clear();
        else
            coef.setAsString(m_rememberedCoef);
        t.post();
    } catch (...) {
        m_programPost = false;
        throw;
    }
    m_programPost = false;
    // The failed rebuild left FormulaText alone. This one builds it from the restored coefficient,
    // under the full limit.
    if (!m_coefFits)
        RebuildNormFormulaText(FormulaLimit);
}

// Sets the coefficient of the current term and reports whether it was accepted. False can mean
// that the check refused it and the edit was cancelled, or that it was stored but made the formula
// too long and the former text was put back.
bool NormEditor::SetCoefficient(const QString &text)
{
    if (!FormulaOpen || LDpndTable.isEmpty())
        return false;
    LDpndTable.edit();
    LDpndTable.field(S("LDPND_SKOEF")).setAsString(text);
    // The handlers set this only when the coefficient has changed. Preset to true, it makes
    // storing the same text again count as a success.
    m_coefFits = true;
    try {
        LDpndTable.post();
    } catch (const db::Abort &) {
        LDpndTable.cancel();
        return false;
    }
    return m_coefFits;
}

// Builds the formula text from the working terms in their order. When the text exceeds the limit,
// the user is told, FormulaText keeps its former content and the result is false.
bool NormEditor::RebuildNormFormulaText(int limit)
{
    QString first, second;
    const db::Bookmark here = LDpndTable.bookmark();
    bool ok = true;
    for (LDpndTable.first(); !LDpndTable.eof() && ok; LDpndTable.next()) {
        const int code = LDpndTable.field(S("LDPND_CODE")).asInteger();
        // A free term has code 0 and so contributes its coefficient with an empty name.
        const Indicator *i = code > 0 ? indicator(code) : nullptr;
        AppendDependencyTerm(LDpndTable.field(S("LDPND_SKOEF")).asString(),
                             i ? QString(i->ozn) : QString(), first, second, limit, ok);
    }
    // The user's row is restored before the result is looked at, so a formula that is too long
    // does not move the cursor either.
    if (here && LDpndTable.bookmarkValid(here))
        LDpndTable.gotoBookmark(here);
    if (!ok) {
        Dialogs::error(QStringLiteral("Прекалено дълга формула."));
        return false;
    }
    FormulaText = first;
    // AppendDependencyTerm spreads the terms over two texts. The semicolon stands between them
    // only when both have content.
    if (!first.isEmpty() && !second.isEmpty())
        FormulaText += QLatin1Char(';');
    FormulaText += second;
    return true;
}

// Replaces the stored terms of the edited bound with the working ones, adjusts the tolerance that
// belongs to the bound and closes the editor. On a refusal the editor stays open with the working
// terms kept.
bool NormEditor::CommitFormula()
{
    if (!FormulaOpen)
        return false;
    if (isEditing(LDpndTable)) {
        Dialogs::error(QStringLiteral("Запишете или откажете промените."));
        return false;
    }
    // A term needs a coefficient in LDPND_RKOEF or in LDPND_SKOEF. On a refusal the cursor stays
    // on the incomplete row, ready to be filled in.
    for (LDpndTable.first(); !LDpndTable.eof(); LDpndTable.next())
        if (LDpndTable.field(S("LDPND_RKOEF")).isNull() &&
            LDpndTable.field(S("LDPND_SKOEF")).asString().isEmpty()) {
            Dialogs::error(QStringLiteral("Попълнете всички коефициенти!"));
            return false;
        }
    // The formula goes to the indicator it was opened on, wherever the
    // indicator table stands now.
    if (NrPkztTable.field(S("NRPKZT_CODE")).asInteger() != FormulaCode &&
        !NrPkztTable.locate(S("NRPKZT_CODE"), FormulaCode))
        return false;
    const int code = NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    const int ddim = NrPkztTable.field(S("NRPKZT_DIM")).asInteger();
    db::Transaction tx;
    {
        const bool calc = DParamCalcOn;
        DParamCalcOn = false;
        // With the filter on, some of the old terms could be out of sight and would remain beside
        // the new ones.
        setTermsFilter(false);
        // Whether the bound had terms before: a tolerance is given its 0 only
        // when its bound first gets terms; one the user left empty on a
        // bound that had them stays empty.
        bool had = false;
        for (NADpndTable.first(); !NADpndTable.eof();) {
            // Only terms of this indicator and this bound are replaced; the formula of the other
            // bound is untouched. As in DeleteIndicator, a deletion already brings up the next
            // row.
            if (NADpndTable.field(S("NADPND_DCODE")).asInteger() == code &&
                NADpndTable.field(S("NADPND_MINMAX")).asBoolean() == EditedFormulaMin) {
                had = true;
                NADpndTable.deleteRecord();
            } else {
                NADpndTable.next();
            }
        }
        bool any = false;
        for (LDpndTable.first(); !LDpndTable.eof(); LDpndTable.next()) {
            any = true;
            appending(NADpndTable, [&] {
                // The indicator side of the term comes from the norm row, the other side from the
                // working row. The unit is the one the row has now.
                NADpndTable.field(S("NADPND_DCODE")).setAsInteger(code);
                NADpndTable.field(S("NADPND_OCODE"))
                    .setAsInteger(LDpndTable.field(S("LDPND_CODE")).asInteger());
                NADpndTable.field(S("NADPND_MINMAX")).setAsBoolean(EditedFormulaMin);
                NADpndTable.field(S("NADPND_DDIM")).setAsInteger(ddim);
                NADpndTable.field(S("NADPND_ODIM"))
                    .setAsInteger(LDpndTable.field(S("LDPND_DIM")).asInteger());
                NADpndTable.field(S("NADPND_ORDER"))
                    .setAsInteger(LDpndTable.field(S("LDPND_ORDER")).asInteger());
                NADpndTable.field(S("NADPND_MKOEF"))
                    .setValue(LDpndTable.field(S("LDPND_SKOEF")).value());
            });
        }
        setTermsFilter(true);
        NrPkztTable.edit();
        Field &minus = NrPkztTable.field(S("NRPKZT_MINUS"));
        Field &plus = NrPkztTable.field(S("NRPKZT_PLUS"));
        // A minimum formula goes with the minus tolerance, a maximum formula with the plus one.
        // Without terms on its bound, a tolerance is removed.
        if (EditedFormulaMin) {
            if (any && !had && minus.isNull())
                minus.setAsFloat(0);
            if (!any) {
                minus.clear();
                // When the minimum formula is emptied and the maximum has none either, no formula
                // is left and the plus tolerance goes as well.
                if (boundText(code, false).isEmpty())
                    plus.clear();
            }
        } else {
            if (any && !had && plus.isNull())
                plus.setAsFloat(0);
            if (!any)
                plus.clear();
        }
        NrPkztTable.post();
        DParamCalcOn = calc;
    }
    tx.commit();
    LDpndTable.close();
    LDpndTable.emptyTable();
    FormulaOpen = false;
    DpndCutCode = -1;
    NrPkztTable.refresh();
    // The new coefficients may use other parameters than the old ones, so the marks are renewed
    // after the commit.
    MarkNeededNormParams();
    NormChanged = true;
    return true;
}

// Drops the working terms and closes the editor. An unfinished row is cancelled first, so that
// closing the table does not meet an open edit.
void NormEditor::CancelFormula()
{
    if (isEditing(LDpndTable))
        LDpndTable.cancel();
    LDpndTable.close();
    LDpndTable.emptyTable();
    FormulaOpen = false;
    DpndCutCode = -1;
    CoefTyped = false;
    NADpndTable.refresh();
}

// ---- parameters ------------------------------------------------------------------

void NormEditor::MarkNeededNormParams()
{
    QSet<int> needed;
    // Collects the parameter codes of one formula. A text that does not parse contributes nothing
    // and does not stop the marking.
    auto scan = [&needed](const QString &formula) {
        if (formula.isEmpty())
            return;
        TItemArray items, postfix;
        QString error;
        RightSyntax(formula, items, error, 255);
        if (!error.isEmpty())
            return;
        bool fail = false;
        IPZ(items, postfix, fail);
        if (fail)
            return;
        for (const TFormulaItem &i : postfix)
            if (i.Kind == FormulaKind::Parameter)
                needed.insert(i.Code);
    };
    auto session = db::Session::current();
    for (const char *sql : {"SELECT NADPND_MKOEF FROM TDNADPND", "SELECT NRESTR_FMIN FROM TDNRESTR",
                            "SELECT NRESTR_FMAX FROM TDNRESTR", "SELECT NRSRVN_FMIN FROM TDNrsrvn",
                            "SELECT NRSRVN_FMAX FROM TDNrsrvn"}) {
        db::Statement st(session.get(), S(sql));
        while (st.step())
            scan(st.text(0));
    }
    if (!DParamTable.active())
        return;
    const bool calc = DParamCalcOn;
    DParamCalcOn = false;
    DParamTable.disableControls();
    const db::Bookmark here = DParamTable.bookmark();
    db::Transaction tx;
    for (DParamTable.first(); !DParamTable.eof(); DParamTable.next()) {
        const bool need = needed.contains(DParamTable.field(S("DPARAM_PCODE")).asInteger());
        // Only rows whose mark is missing or different are written, so a repeated call changes
        // nothing.
        if (DParamTable.field(S("DPARAM_NEED")).isNull() ||
            DParamTable.field(S("DPARAM_NEED")).asBoolean() != need) {
            const bool changed = NormChanged;
            DParamTable.edit();
            DParamTable.field(S("DPARAM_NEED")).setAsBoolean(need);
            DParamTable.post();
            NormChanged = changed; // the marking is not an edit of the norms
        }
    }
    tx.commit();
    // Back on the user's row with its calculated fields computed again.
    DParamCalcOn = calc;
    if (here && DParamTable.bookmarkValid(here))
        DParamTable.gotoBookmark(here);
    DParamTable.enableControls();
}

// Puts the needed parameters before the others and keeps the order within each group. It relies on
// the marks set by MarkNeededNormParams.
void NormEditor::OrderNeededNormParams()
{
    // Both lists are complete before the first number is written, since new numbers would re-sort
    // the table under the walk.
    QList<int> need, other;
    for (DParamTable.first(); !DParamTable.eof(); DParamTable.next())
        (DParamTable.field(S("DPARAM_NEED")).asBoolean() ? need : other)
            << DParamTable.field(S("DPARAM_PCODE")).asInteger();
    db::Transaction tx;
    DParamTable.setIndexFieldNames(S("DPARAM_PCODE"));
    auto renumber = [this](const QList<int> &codes, int from) {
        for (int k = 0; k < codes.size(); ++k) {
            DParamTable.locate(S("DPARAM_PCODE"), codes[k]);
            DParamTable.edit();
            // DPARAM_REORDER restarts at 1 in each group, DPARAM_ORDER runs through both. With
            // needed codes 7 and 3 and another code 5, the pairs of REORDER and ORDER are 1 and 1
            // for code 7, 2 and 2 for code 3, and 1 and 3 for code 5.
            DParamTable.field(S("DPARAM_REORDER")).setAsInteger(k + 1);
            DParamTable.field(S("DPARAM_ORDER")).setAsInteger(from + k + 1);
            DParamTable.post();
        }
    };
    renumber(need, 0);
    renumber(other, int(need.size()));
    tx.commit();
    DParamTable.setIndexFieldNames(S("DPARAM_ORDER"));
    DParamTable.first();
    NormChanged = true;
}

// Brings the norm in line with a changed parameter catalogue: missing parameters get a row and, if
// names changed, the formulas are rewritten with the new ones.
void NormEditor::AfterParamCatalogue(bool oznChanged)
{
    RefreshCatalogue();
    // The rows the user was on, current again afterwards: the appends and
    // the rewrite walk every table.
    struct Here {
        Table &t;
        QString key;
        QVariant code;
    };
    // A closed or empty table leaves the code invalid, and such a table is not positioned again at
    // the end.
    QList<Here> rows{{NrPkztTable, S("NRPKZT_CODE"), {}},
                     {DParamTable, S("DPARAM_PCODE"), {}},
                     {NrSrvnTable, S("NRSRVN_CODE"), {}},
                     {NRestrTable, S("NRESTR_CODE"), {}}};
    for (Here &h : rows)
        if (h.t.active() && !h.t.isEmpty())
            h.code = h.t.field(h.key).value();
    db::Transaction tx;
    // Read before the loop, because locate moves the cursor. Each new parameter then takes the
    // next number at the end.
    int last = 0;
    if (!DParamTable.isEmpty()) {
        DParamTable.last();
        last = DParamTable.field(S("DPARAM_ORDER")).asInteger();
    }
    for (const auto &p : FormulaParams) {
        if (DParamTable.locate(S("DPARAM_PCODE"), p.second.Code))
            continue;
        appending(DParamTable, [&] {
            DParamTable.field(S("DPARAM_PCODE")).setAsInteger(p.second.Code);
            DParamTable.field(S("DPARAM_ORDER")).setAsInteger(++last);
        });
    }
    if (oznChanged && !OldFormulaParams.isEmpty()) {
        // Each text passes through SaveConvert with the old parameters and back through
        // LoadConvert with the new ones. If a parameter was written A and is now written B, 2*A
        // becomes 2*B.
        auto rewrite = [](Table &t, const QStringList &fields) {
            const bool filtered = t.filtered();
            // Rows hidden by a filter hold formulas too and would otherwise keep the old names.
            t.setFiltered(false);
            for (t.first(); !t.eof(); t.next()) {
                t.edit();
                for (const QString &f : fields) {
                    const QString text = t.field(f).asString();
                    // A text that does not convert keeps what it says.
                    QString stored, shown = text;
                    if (!text.isEmpty() && SaveConvert(text, OldFormulaParams, stored))
                        LoadConvert(stored, FormulaParams, shown);
                    t.field(f).setAsString(text.isEmpty() ? QString() : shown);
                }
                t.post();
            }
            t.setFiltered(filtered);
        };
        const bool calc = NrPkztCalcOn;
        NrPkztCalcOn = false;
        rewrite(NADpndTable, {S("NADPND_MKOEF")});
        rewrite(NRestrTable, {S("NRESTR_FMIN"), S("NRESTR_FMAX")});
        rewrite(NrSrvnTable, {S("NRSRVN_FMIN"), S("NRSRVN_FMAX")});
        NrPkztCalcOn = calc;
        // The old names are used up. With the list empty, a later call does not convert the new
        // texts a second time.
        OldFormulaParams.clear();
    }
    tx.commit();
    DParamTable.refresh();
    NrPkztTable.refresh();
    for (Here &h : rows)
        if (h.code.isValid() && h.t.active())
            h.t.locate(h.key, h.code);
}

// Calculates a formula with the current parameter values. The result is meaningful only when true
// is returned; a syntax error, a parameter without a value or a failed calculation gives false.
bool NormEditor::EvaluateFormula(const QString &text, double &result)
{
    TItemArray items, postfix;
    QString error;
    RightSyntax(text, items, error, 255);
    if (!error.isEmpty())
        return false;
    bool fail = false;
    IPZ(items, postfix, fail);
    if (fail)
        return false;
    QHash<int, QVariant> values;
    db::Statement st(db::Session::current().get(),
                     QStringLiteral("SELECT DPARAM_PCODE, DPARAM_STOIN FROM TDParam"));
    while (st.step())
        values.insert(st.value(0).toInt(), st.isNull(1) ? QVariant() : st.value(1));
    // Each parameter is turned into a number in the postfix form. With a = 3, the formula a*2 is
    // calculated as 3*2 and gives 6.
    for (TFormulaItem &i : postfix)
        if (i.Kind == FormulaKind::Parameter) {
            const QVariant v = values.value(i.Code);
            // Covers both a parameter that has no row and one whose value is null, as each yields
            // an invalid variant.
            if (!v.isValid())
                return false;
            i.Kind = FormulaKind::Number;
            i.Value = v.toDouble();
            i.Code = 0;
        }
    int status = 0;
    CalcIPZ(postfix, result, status);
    return status == FormulaStatus::Ok;
}

// ---- moves ----------------------------------------------------------------------

bool NormEditor::PkztCut()
{
    if (isEditing(NrPkztTable))
        NrPkztTable.post();
    return StartCutRows(PkztGrid, S("NRPKZT_ORDER"), S("NRPKZT_CODE"),
                        LockForPkztMove ? LockForPkztMove : LockForMove, nullptr, PkztCutCode);
}

void NormEditor::PkztPaste()
{
    const bool pending = PkztCutCode != -1;
    PasteCutRows(PkztGrid, S("NRPKZT_ORDER"), S("NRPKZT_CODE"), UnlockAfterMove, nullptr,
                 PkztCutCode);
    // The move is complete when a code was pending before and is -1 now. A paste without a cut, or
    // one that did not take place, leaves NormChanged alone.
    if (pending && PkztCutCode == -1)
        NormChanged = true;
}

void NormEditor::PkztCancel()
{
    CancelCutRows(PkztGrid, PkztCutCode, nullptr, UnlockAfterMove);
}

// Moves a term within the open formula. No lock or unlock function is passed, unlike in the other
// moves.
bool NormEditor::DpndCut()
{
    if (isEditing(LDpndTable))
        LDpndTable.post();
    return StartCutRows(DpndGrid, S("LDPND_ORDER"), S("LDPND_CODE"), {}, nullptr, DpndCutCode);
}

void NormEditor::DpndPaste()
{
    const bool pending = DpndCutCode != -1;
    PasteCutRows(DpndGrid, S("LDPND_ORDER"), S("LDPND_CODE"), {}, nullptr, DpndCutCode);
    // The order of the terms decides the text, so it is rebuilt after a completed move.
    // NormChanged waits for CommitFormula, since only the working rows have changed.
    if (pending && DpndCutCode == -1)
        RebuildNormFormulaText(FormulaLimit);
}

void NormEditor::DpndCancel()
{
    CancelCutRows(DpndGrid, DpndCutCode, nullptr, {});
}

// Unlike the other moves, this one can carry a group of rows: ParamGroupList holds their codes as
// text and ParamCutCode the single row.
bool NormEditor::ParamCut()
{
    if (isEditing(DParamTable))
        DParamTable.post();
    return StartCutRows(ParamGrid, S("DPARAM_ORDER"), S("DPARAM_PCODE"), LockForMove,
                        &ParamGroupList, ParamCutCode);
}

void NormEditor::ParamPaste()
{
    // A group is never pasted on one of its own rows.
    if (!ParamGroupList.isEmpty() && !DParamTable.isEmpty() &&
        ParamGroupList.contains(QString::number(DParamTable.field(S("DPARAM_PCODE")).asInteger())))
        return;
    // The state is asked through CutPending, because ParamCutCode alone does not tell whether a
    // group is waiting.
    const bool pending = CutPending(ParamCutCode, &ParamGroupList);
    PasteCutRows(ParamGrid, S("DPARAM_ORDER"), S("DPARAM_PCODE"), UnlockAfterMove, &ParamGroupList,
                 ParamCutCode);
    if (pending && !CutPending(ParamCutCode, &ParamGroupList))
        NormChanged = true;
}

void NormEditor::ParamCancel()
{
    CancelCutRows(ParamGrid, ParamCutCode, &ParamGroupList, UnlockAfterMove);
}

bool NormEditor::SrvnCut()
{
    // A second cut is refused while one is pending, before the current row is posted.
    if (SrvnCutCode != -1)
        return false;
    if (isEditing(NrSrvnTable))
        NrSrvnTable.post();
    return StartCutRows(SrvnGrid, S("NRSRVN_ORDER"), S("NRSRVN_CODE"), LockForSrvnMove, nullptr,
                        SrvnCutCode);
}

void NormEditor::SrvnPaste()
{
    const bool pending = SrvnCutCode != -1;
    PasteCutRows(SrvnGrid, S("NRSRVN_ORDER"), S("NRSRVN_CODE"), UnlockAfterMove, nullptr,
                 SrvnCutCode);
    // As on the indicator page, only a move that was pending and is now finished counts as a
    // change of the norms.
    if (pending && SrvnCutCode == -1)
        NormChanged = true;
}

void NormEditor::SrvnCancel()
{
    CancelCutRows(SrvnGrid, SrvnCutCode, nullptr, UnlockAfterMove);
}
