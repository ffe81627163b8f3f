/*
 * Hooks handlers onto the session's parameter and restriction tables, so that posting a row
 * recalculates the ration's limits, refuses bad input and lets the window go again. A parameter
 * post recalculates first and then reads the limits back to judge the new value, while a
 * restriction post is judged before it is written and evaluated afterwards. The program writes to
 * the same tables, so flags and marks tell its posts from the user's: ParamRecalcOn for
 * parameters, the two old formula texts and ValueTyped for restrictions. Code that switches a
 * flag, handler or filter off puts it back on failure too. The host at the end owns both panels
 * and the filtered indicator list.
 */
#include "ration/RationPanels.h"

#include <cmath>

#include "core/CutPasteUtility.h"
#include "core/DMu.h"
#include "core/IZP.h"
#include "core/StrUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationCompose.h"
#include "ration/RationDpnd.h"
#include "ration/RationSession.h"
#include <QHash>
#include <QSet>

namespace {

const QString P_CODE = QStringLiteral("DPARAM_PCODE");
const QString P_ORDER = QStringLiteral("DPARAM_ORDER");
const QString P_STOIN = QStringLiteral("DPARAM_STOIN");
const QString P_DEFAULT = QStringLiteral("DPARAM_DEFAULT");

// The colour of a restriction cell by the code alone.
PanelCellMark restrMark(int outCode, const QString &field)
{
    // The code packs two digits, one for each limit. With 12, lower is 2 and upper is 1, so the
    // RESTR_MIN cell is red, the RESTR_MAX cell is blue and the RESTR_KOLICH cell is red.
    const int lower = outCode % 10, upper = (outCode / 10) % 10;
    auto byDigit = [](int d) {
        return d == 1   ? PanelCellMark::Blue
               : d == 2 ? PanelCellMark::Red
               : d == 3 ? PanelCellMark::RedBold
                        : PanelCellMark::Plain;
    };
    if (field == QLatin1String("RESTR_FMIN") || field == QLatin1String("RESTR_MIN"))
        return byDigit(lower);
    if (field == QLatin1String("RESTR_FMAX") || field == QLatin1String("RESTR_MAX"))
        return byDigit(upper);
    // The quantity cell has one colour for both limits, so the tests go from the highest digit
    // down and the worse side wins: 13 gives green although the upper digit alone would give blue.
    if (field == QLatin1String("RESTR_KOLICH")) {
        if (lower == 3 || upper == 3)
            return PanelCellMark::Green;
        if (lower == 2 || upper == 2)
            return PanelCellMark::Red;
        if (lower == 1 || upper == 1)
            return PanelCellMark::Blue;
    }
    return PanelCellMark::Plain;
}

} // namespace

PanelCellMark RestrCellMark(int outCode, const QString &field, bool focused)
{
    const PanelCellMark m = restrMark(outCode, field);
    // Focus recolours marked cells alone. A plain cell is returned as it is, and RedBold keeps its
    // weight as AquaBold, so the bold warning survives the focus.
    if (!focused || m == PanelCellMark::Plain)
        return m;
    return m == PanelCellMark::RedBold ? PanelCellMark::AquaBold : PanelCellMark::Aqua;
}

PanelCellMark ParamCellMark(bool needed, bool valued, bool moving, bool focused)
{
    // The order of the tests is the precedence. A moving row hides the other states, a row that is
    // not needed is never checked for a value, and a needed row without a value stays red even
    // when focused.
    if (moving)
        return PanelCellMark::Moving;
    if (!needed)
        return focused ? PanelCellMark::White : PanelCellMark::Gray;
    if (!valued)
        return PanelCellMark::RedBold;
    return focused ? PanelCellMark::WhiteBold : PanelCellMark::Bold;
}

// ---------------------------------------------------------------------------
// Parameters

RationParamsPanel::RationParamsPanel(RationCompose &compose) : c(compose), s(compose.session())
{
    // The value before the user's edit, for a refused one.
    s.DParamTable.afterEdit = [this](db::Table &t) { m_oldValue = t.field(P_STOIN).value(); };
    s.DParamTable.afterPost = [this](db::Table &t) {
        // The program's own posts (recalculation, defaults, moves) run with
        // the recalculation off.
        if (!s.ParamRecalcOn)
            return;
        // This has to come before absurdLimit, which reads the limits that the recalculation has
        // just written into the tables and not the parameter itself.
        RationCompose(s, c.host()).RecalcFormulas(); // a fresh catalogue cache
        const QString absurd = absurdLimit();
        if (!absurd.isEmpty()) {
            // Refused: the old value and the limits it gives come back.
            const QVariant old = m_oldValue;
            // The edit below runs afterEdit, which overwrites m_oldValue with the refused value,
            // hence the local copy. With the flag off, the restoring post returns early from this
            // handler instead of starting another recalculation inside it.
            s.ParamRecalcOn = false;
            try {
                t.edit();
                t.field(P_STOIN).setValue(old);
                t.post();
            } catch (...) {
                // If the flag stayed off after a failure, later edits by the user would be posted
                // without any recalculation or check.
                s.ParamRecalcOn = true;
                throw;
            }
            s.ParamRecalcOn = true;
            // The tables still hold the limits calculated from the refused value, so they are
            // worked out again from the restored one.
            RationCompose(s, c.host()).RecalcFormulas();
            if (unlock)
                unlock();
            Dialogs::error(absurdValueText());
            // DjbChanged is not set on this path, because the value and its limits are back to
            // what they were.
            return;
        }
        if (unlock)
            unlock();
        s.DjbChanged = true;
    };
    // A cancelled edit never reaches afterPost, so the window is unlocked here.
    s.DParamTable.afterCancel = [this](db::Table &) {
        if (unlock)
            unlock();
    };
}

QString RationParamsPanel::absurdValueText()
{
    return QStringLiteral("Недопустима стойност на параметъра: с нея ограничение на дажбата "
                          "става отрицателно или безкрайно.\nСтойността не е променена.");
}

// Walks the indicators, the restriction groups and then the RcSrvnTable rows, and returns the name
// of the first row with a bad limit. Once a name is found the remaining walks return at once.
// Callers test the result for emptiness, so a bad row has to yield some text.
QString RationParamsPanel::absurdLimit()
{
    auto bad = [](const db::Field &f, bool mayBeNegative) {
        // A null limit means there is none, so it passes. Otherwise infinity and NaN are bad for
        // every row, while -0.5 is bad only where the row may not be negative.
        if (f.isNull())
            return false;
        const double v = f.asFloat();
        return !std::isfinite(v) || (!mayBeNegative && v < 0.0);
    };
    QString found;
    // Every table walked with its controls off and its row given back.
    auto walk = [&](db::Table &t, const QString &key, auto &&test) {
        if (!found.isEmpty() || !t.active() || t.isEmpty())
            return;
        const qint32 at = t.field(key).asInteger();
        t.disableControls();
        for (t.first(); !t.eof() && found.isEmpty(); t.next())
            found = test(t);
        // The walk moves the table's current row, so the row is found again by its key. If that
        // fails, the first row becomes current.
        if (!t.locate(key, at))
            t.first();
        t.enableControls();
    };
    walk(s.RcPkztTable, QStringLiteral("RCPKZT_CODE"), [&](db::Table &t) {
        // Rows with this flag set may have negative limits, but a limit that is not finite is
        // still refused for them.
        const bool negative = t.field(QStringLiteral("RCPKZT_CalcZERO")).asBoolean();
        for (const char *f : {"RCPKZT_CalcMIN", "RCPKZT_CalcMAX"})
            if (bad(t.field(QLatin1String(f)), negative))
                return t.field(QStringLiteral("RCPKZT_CalcNAME")).asString();
        return QString();
    });
    walk(s.RestrTable, QStringLiteral("RESTR_CODE"), [&](db::Table &t) {
        // The space added to the name keeps the result non-empty for a row whose name is empty.
        // Without it such a bad row would read as no error.
        for (const char *f : {"RESTR_MIN", "RESTR_MAX"})
            if (bad(t.field(QLatin1String(f)), false))
                return t.field(QStringLiteral("RESTR_CalcNAME")).asString() + QLatin1Char(' ');
        return QString();
    });
    walk(s.RcSrvnTable, QStringLiteral("RCSRVN_CODE"), [&](db::Table &t) {
        for (const char *f : {"RCSRVN_MIN", "RCSRVN_MAX", "RCSRVN_MINSU", "RCSRVN_MAXSU"})
            if (bad(t.field(QLatin1String(f)), false))
                return t.field(QStringLiteral("RCSRVN_CalcNAME")).asString() + QLatin1Char(' ');
        return QString();
    });
    return found;
}

RationParamsPanel::~RationParamsPanel()
{
    // The handlers capture this panel while the table belongs to the session, so they are taken
    // off before the panel goes. Otherwise a later post would call into a destroyed object.
    s.DParamTable.afterEdit = nullptr;
    s.DParamTable.afterPost = nullptr;
    s.DParamTable.afterCancel = nullptr;
}

void RationParamsPanel::SetValue(const QVariant &value)
{
    db::Table &t = s.DParamTable;
    if (t.isEmpty() || movePending())
        return;
    // An edit that is already open is continued, so the old value noted when it began is still the
    // one a refusal brings back. The post at the end runs the recalculation and check in
    // afterPost, which also unlocks the window.
    if (t.state() == db::Table::State::Browse)
        t.edit();
    if (lock)
        lock();
    t.field(P_STOIN).setValue(value);
    t.post();
}

void RationParamsPanel::ToggleDefault()
{
    db::Table &t = s.DParamTable;
    if (t.isEmpty() || movePending())
        return;
    // The default mark enters no formula here, so the post runs with recalculation off. The
    // handler then returns early, which is why this method sets DjbChanged and unlocks by itself.
    // The flag goes back to its former value, not simply to true.
    const bool recalc = s.ParamRecalcOn;
    s.ParamRecalcOn = false;
    try {
        t.edit();
        t.field(P_DEFAULT).setValue(!t.field(P_DEFAULT).asBoolean());
        t.post();
    } catch (...) {
        s.ParamRecalcOn = recalc;
        throw;
    }
    s.ParamRecalcOn = recalc;
    s.DjbChanged = true;
    // The mark is written at once: no edit is left to hold the window.
    if (unlock)
        unlock();
}

// Makes the category's norms equal to the marked rows by merging. With parameters 3 and 7 wanted
// and norms 3, 3 and 5 stored, the first 3 is updated, the second 3 and the 5 are deleted, and 7
// is appended. With nothing marked, the category ends with no norms.
void RationParamsPanel::StoreDefaults(qint32 animalCode)
{
    db::Table &n = DM->NParamTable;
    db::Table &t = s.DParamTable;
    struct Row {
        qint32 code;
        int order;
        double value;
    };
    // The ration's rows marked default with a value.
    QHash<qint32, Row> wanted;
    s.ParamCalcOn = false;
    const qint32 current = t.isEmpty() ? -1 : t.field(P_CODE).asInteger();
    t.disableControls();
    for (t.first(); !t.eof(); t.next())
        if (t.field(P_DEFAULT).asBoolean() && !t.field(P_STOIN).isNull())
            wanted.insert(t.field(P_CODE).asInteger(),
                          {t.field(P_CODE).asInteger(), t.field(P_ORDER).asInteger(),
                           t.field(P_STOIN).asFloat()});
    // Runs on success and on failure, each time after the transaction object has gone out of scope
    // with the try block. It leaves the norms table closed and without a filter, and brings back
    // the row that was current.
    auto restore = [&] {
        n.close();
        n.setFilter(QString());
        n.setFiltered(false);
        s.ParamCalcOn = true;
        if (current >= 0)
            t.locate(P_CODE, current);
        t.enableControls();
    };
    try {
        db::Transaction tr(DM->database());
        n.setFilter(QStringLiteral("NPARAM_ACODE='%1'").arg(animalCode));
        n.setFiltered(true);
        n.open();
        QSet<qint32> kept;
        // The loop header has no step because a deletion already brings the following row under
        // the cursor. Calling next after it as well would skip a row, so only the update branch
        // moves on.
        for (n.first(); !n.eof();) {
            const qint32 pc = n.field(QStringLiteral("NPARAM_PCODE")).asInteger();
            if (!wanted.contains(pc) || kept.contains(pc)) {
                n.deleteRecord();
                continue;
            }
            kept.insert(pc);
            const Row &r = wanted[pc];
            n.edit();
            n.field(QStringLiteral("NPARAM_ORDER")).setValue(r.order);
            n.field(QStringLiteral("NPARAM_STOIN")).setValue(r.value);
            n.post();
            n.next();
        }
        // The hash gives the rows in no particular order. That does no harm, since each row
        // carries its position in NPARAM_ORDER.
        for (const Row &r : std::as_const(wanted)) {
            if (kept.contains(r.code))
                continue;
            n.append();
            n.field(QStringLiteral("NPARAM_ACODE")).setValue(animalCode);
            n.field(QStringLiteral("NPARAM_PCODE")).setValue(r.code);
            n.field(QStringLiteral("NPARAM_ORDER")).setValue(r.order);
            n.field(QStringLiteral("NPARAM_STOIN")).setValue(r.value);
            n.post();
        }
        tr.commit();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

bool RationParamsPanel::Cut(CutPasteGrid &grid)
{
    db::Table &t = s.DParamTable;
    // Moving rows means renumbering DPARAM_ORDER, so a cut is possible only while the table is
    // shown in that order, and only one move can be pending.
    if (movePending() || !OrderedBy(t, P_ORDER))
        return false;
    // An open edit is finished first, through the usual handlers, so a typed value is recalculated
    // and checked before its row is cut. If the post is aborted, nothing is cut; other exceptions
    // go to the caller.
    if (t.state() != db::Table::State::Browse) {
        try {
            t.post();
        } catch (const db::Abort &) {
            return false;
        }
    }
    return StartCutRows(grid, P_ORDER, P_CODE, lock, &ParamCutCodes, ParamCutCode);
}

void RationParamsPanel::Paste(CutPasteGrid &grid)
{
    if (!movePending())
        return;
    // A group moved leaves its last row current, as a single row moved does.
    db::Table &t = s.DParamTable;
    // Worked out before the paste, which receives the list of codes by pointer and may change it.
    // A group pasted onto one of its own rows does not count as a move, and a single row leaves
    // the list empty, so in both cases no row is located afterwards.
    const bool moves = !ParamCutCodes.isEmpty() && t.active() && !t.isEmpty() &&
                       OrderedBy(t, P_ORDER) && !ParamCutCodes.contains(t.field(P_CODE).asString());
    const QString last = moves ? ParamCutCodes.last() : QString();
    // The rows are renumbered through a second cursor: no recalculation runs.
    PasteCutRows(grid, P_ORDER, P_CODE, unlock, &ParamCutCodes, ParamCutCode);
    if (!last.isEmpty())
        t.locate(P_CODE, last.toInt());
    // The renumbering does not pass through this table's afterPost, so the ration is marked as
    // changed here.
    s.DjbChanged = true;
}

void RationParamsPanel::CancelMove(CutPasteGrid &grid)
{
    CancelCutRows(grid, ParamCutCode, &ParamCutCodes, unlock);
}

namespace {

// A formula in display form written again for renamed designations: stored
// form against the former designations, display form against the new ones.
QString renamedFormula(const QString &text)
{
    // If A was renamed to B, a formula using A is read with the former names and written out with
    // B in its place. A text that cannot be converted with the former names is returned unchanged,
    // so it is not lost.
    QString stored, shown;
    if (text.isEmpty() || !SaveConvert(text, OldFormulaParams, stored))
        return text;
    LoadConvert(stored, FormulaParams, shown);
    return shown;
}

// Rewrites the formula fields of every row of a working table, as the
// program's own posts: the table's post handlers do not run, the filter is
// off meanwhile.
void renameFormulas(db::Table &t, const QStringList &fields)
{
    if (!t.active())
        return;
    const auto before = t.beforePost;
    const auto after = t.afterPost;
    const bool filtered = t.filtered();
    // The destructor puts the handlers and the filter back on every way out, including an
    // exception from a post halfway through the rows.
    struct Restore {
        db::Table &t;
        db::Table::Event before, after;
        bool filtered;
        ~Restore()
        {
            t.beforePost = before;
            t.afterPost = after;
            t.setFiltered(filtered);
        }
    } restore{t, before, after, filtered};
    t.beforePost = nullptr;
    t.afterPost = nullptr;
    t.setFiltered(false);
    for (t.first(); !t.eof(); t.next()) {
        // The new texts are collected first, in the order of the fields, so a row whose formulas
        // stay the same is neither edited nor posted.
        bool changed = false;
        QList<QString> texts;
        for (const QString &f : fields) {
            const QString text = t.field(f).asString();
            texts << renamedFormula(text);
            changed = changed || texts.last() != text;
        }
        if (!changed)
            continue;
        t.edit();
        // Null fields are skipped and so stay null instead of becoming empty texts.
        for (int i = 0; i < fields.size(); ++i)
            if (!t.field(fields[i]).isNull())
                t.field(fields[i]).setAsString(texts[i]);
        t.post();
    }
}

} // namespace

void RationParamsPanel::AfterParamCatalogue(bool oznChanged, qint32 paramCode)
{
    db::Table &p = s.DParamTable;
    db::Table &restr = s.RestrTable;
    qint32 pkzt = 0, srvn = 0;
    c.FreezePkzt(pkzt, RationSession::CalcNone);
    s.RADpndTable.setFiltered(false);
    // Zero stands for no current group. The test for a group below 1 in thaw then selects the
    // first row.
    const qint32 group = restr.active() && !restr.isEmpty()
                             ? restr.field(QStringLiteral("RESTR_CODE")).asInteger()
                             : 0;
    restr.disableControls();
    c.FreezeSrvn(srvn, RationSession::CalcNone);
    s.ParamCalcOn = false;
    // The ration's tables come back whatever happened in between.
    auto thaw = [&] {
        // An append that failed leaves the parameter table outside the browse state, so it is
        // cancelled before the refresh. The former designations are cleared last: they serve one
        // call, and an empty list makes the next call skip the renaming.
        s.ParamCalcOn = true;
        if (p.active()) {
            if (p.state() != db::Table::State::Browse)
                p.cancel();
            p.refresh();
            if (paramCode < 1 || !p.locate(P_CODE, paramCode))
                p.first();
        }
        p.enableControls();
        s.RADpndTable.setFiltered(true);
        if (s.RADpndTable.active())
            s.RADpndTable.refresh();
        c.ThawPkzt(pkzt);
        if (restr.active()) {
            restr.refresh();
            if (group < 1 || !restr.locate(QStringLiteral("RESTR_CODE"), group))
                restr.first();
        }
        restr.enableControls();
        c.ThawSrvn(srvn);
        OldFormulaParams.clear();
    };
    const bool recalc = s.ParamRecalcOn;
    try {
        db::Transaction tx;
        if (p.active()) {
            int last = 0;
            QSet<qint32> present;
            for (p.first(); !p.eof(); p.next()) {
                present.insert(p.field(P_CODE).asInteger());
                // New rows are numbered after the highest order found, not after the number of
                // rows: with orders 1, 2 and 5 the next rows get 6 and 7.
                last = std::max(last, p.field(P_ORDER).asInteger());
            }
            // The program's own rows: no recalculation.
            s.ParamRecalcOn = false;
            for (const auto &entry : FormulaParams) {
                const qint32 code = entry.second.Code;
                if (present.contains(code))
                    continue;
                // The code is noted as present at once, so two catalogue entries with the same
                // code still give a single row.
                present.insert(code);
                p.append();
                p.field(P_CODE).setValue(code);
                p.field(P_ORDER).setValue(++last);
                p.field(QStringLiteral("DPARAM_NEED")).setValue(false);
                p.post();
            }
            s.ParamRecalcOn = recalc;
        }
        // Without the former designations the stored texts could not be read, so both conditions
        // are needed. The renaming shares the transaction with the new rows, and the commit is
        // reached only when both have succeeded.
        if (oznChanged && !OldFormulaParams.isEmpty()) {
            renameFormulas(s.RADpndTable, {QStringLiteral("RADPND_MKOEF")});
            renameFormulas(restr, {QStringLiteral("RESTR_FMIN"), QStringLiteral("RESTR_FMAX")});
            renameFormulas(s.RcSrvnTable,
                           {QStringLiteral("RCSRVN_FMIN"), QStringLiteral("RCSRVN_FMAX")});
        }
        tx.commit();
    } catch (...) {
        s.ParamRecalcOn = recalc;
        thaw();
        throw;
    }
    thaw();
}

// ---------------------------------------------------------------------------
// Dry-matter restrictions

RationRestrPanel::RationRestrPanel(RationCompose &compose) : c(compose), s(compose.session())
{
    s.RestrTable.beforePost = [this](db::Table &t) { beforePost(t); };
    s.RestrTable.afterPost = [this](db::Table &t) { afterPost(t); };
    s.RestrTable.afterCancel = [this](db::Table &) {
        // Both marks return to idle, or the next post of a row would be taken for the end of the
        // cancelled formula edit.
        RestrFMinOldText = RestrFMaxOldText = idleMark();
        ValueTyped = false;
        if (unlock)
            unlock();
    };
}

RationRestrPanel::~RationRestrPanel()
{
    s.RestrTable.beforePost = nullptr;
    s.RestrTable.afterPost = nullptr;
    s.RestrTable.afterCancel = nullptr;
}

void RationRestrPanel::BeginFormulaEdit(bool lower)
{
    db::Table &t = s.RestrTable;
    if (t.isEmpty())
        return;
    // Any text other than the idle mark, even an empty one, says that this side is being edited.
    // That is why the idle mark is a string holding one null character and not an empty string.
    const QString text =
        t.field(lower ? QStringLiteral("RESTR_FMIN") : QStringLiteral("RESTR_FMAX")).asString();
    (lower ? RestrFMinOldText : RestrFMaxOldText) = text;
}

bool RationRestrPanel::SetFormula(bool lower, const QString &text)
{
    db::Table &t = s.RestrTable;
    if (t.isEmpty())
        return false;
    // An edit already begun keeps the text noted at its start.
    if ((lower ? RestrFMinOldText : RestrFMaxOldText) == idleMark())
        BeginFormulaEdit(lower);
    if (t.state() == db::Table::State::Browse)
        t.edit();
    t.field(lower ? QStringLiteral("RESTR_FMIN") : QStringLiteral("RESTR_FMAX")).setValue(text);
    // The abort comes from the formula check in beforePost. The mark is not reset on that path, so
    // the next post of the row checks the formula again.
    try {
        t.post();
    } catch (const db::Abort &) {
        return false;
    }
    return true;
}

void RationRestrPanel::beforePost(db::Table &t)
{
    // With both marks idle the post comes from the program or from a typed limit value, and no
    // formula is checked.
    QString field;
    if (RestrFMinOldText != idleMark())
        field = QStringLiteral("RESTR_FMIN");
    else if (RestrFMaxOldText != idleMark())
        field = QStringLiteral("RESTR_FMAX");
    else
        return;
    const QString text = t.field(field).asString();
    // A blank formula is accepted, as it is the way to remove one; afterPost then clears the field
    // and its limit.
    if (RemoveBlanks(text).isEmpty())
        return;
    const QString error = FormulaError(text);
    if (!error.isEmpty()) {
        // The silent mode drops the message alone. The post is aborted either way.
        if (!SilentPost)
            Dialogs::error(error);
        throw db::Abort();
    }
}

void RationRestrPanel::afterPost(db::Table &t)
{
    // Read before the marks are reset below, since the rest of the method needs to know which side
    // was edited.
    const bool lower = RestrFMinOldText != idleMark();
    const bool upper = RestrFMaxOldText != idleMark();
    // A formula edit or a typed value ends here; the recalculation's own
    // posts pass.
    const bool typed = ValueTyped;
    ValueTyped = false;
    if (!lower && !upper) {
        if (typed)
            s.DjbChanged = true;
        return;
    }
    // Reset before the program's own posts, because beforePost stays attached and would otherwise
    // treat them as formula edits.
    RestrFMinOldText = RestrFMaxOldText = idleMark();
    s.DjbChanged = true;
    // The window is unlocked once the program's own posts below are done:
    // their edits lock it as a user's edit does.
    struct Unlock {
        const std::function<void()> &f;
        ~Unlock()
        {
            if (f)
                f();
        }
    } unlockAtEnd{unlock};
    // The recalculation may leave another row current, so the group is kept to find this one
    // again.
    const int group = t.field(QStringLiteral("RESTR_CODE")).asInteger();
    const auto saved = t.afterPost;
    t.afterPost = nullptr;
    try {
        // A formula blanked by this edit takes its limit with it; the
        // recalculation keeps the limits of sides without a formula.
        const struct {
            const char *formula, *limit;
            bool edited;
        } sides[] = {{"RESTR_FMIN", "RESTR_MIN", lower}, {"RESTR_FMAX", "RESTR_MAX", upper}};
        for (const auto &side : sides) {
            db::Field &formula = t.field(QString::fromLatin1(side.formula));
            db::Field &limit = t.field(QString::fromLatin1(side.limit));
            // A blank formula that is not null becomes null on either side, but a limit is cleared
            // only on the edited side. If the user blanks RESTR_FMIN while RESTR_MAX holds a typed
            // 12 without a formula, RESTR_MIN is cleared and the 12 stays.
            const bool blank = RemoveBlanks(formula.asString()).isEmpty();
            const bool clearFormula = !formula.isNull() && blank;
            const bool clearLimit = side.edited && blank && !limit.isNull();
            if (clearFormula || clearLimit) {
                t.edit();
                if (clearFormula)
                    formula.clear();
                if (clearLimit)
                    limit.clear();
                t.post();
            }
        }
        RationCompose(s, c.host()).RecalcFormulas(); // a fresh catalogue cache
        // The marks are set after the recalculation because they depend on its outcome: a formula
        // that gave a limit switches its side's mark on, one that gave none switches it off. The
        // side that was not edited keeps its mark.
        if (t.locate(QStringLiteral("RESTR_CODE"), group)) {
            t.edit();
            if (lower)
                t.field(QStringLiteral("RESTR_BMIN"))
                    .setValue(!t.field(QStringLiteral("RESTR_MIN")).isNull());
            if (upper)
                t.field(QStringLiteral("RESTR_BMAX"))
                    .setValue(!t.field(QStringLiteral("RESTR_MAX")).isNull());
            t.post();
        }
    } catch (...) {
        t.afterPost = saved;
        throw;
    }
    t.afterPost = saved;
}

void RationRestrPanel::ToggleBalance(bool lower)
{
    db::Table &t = s.RestrTable;
    if (t.isEmpty())
        return;
    const QString bal = lower ? QStringLiteral("RESTR_BMIN") : QStringLiteral("RESTR_BMAX");
    const QString formula = lower ? QStringLiteral("RESTR_FMIN") : QStringLiteral("RESTR_FMAX");
    // Switching off is possible whatever the formula. The post below runs the panel's handlers
    // with both marks idle, so afterPost does not unlock the window and this method does it.
    const bool on = t.field(bal).asBoolean();
    if (!on && t.field(formula).asString().trimmed().isEmpty())
        return;
    t.edit();
    t.field(bal).setValue(!on);
    t.post();
    s.DjbChanged = true;
    // The mark is written at once: no edit is left to hold the window.
    if (unlock)
        unlock();
}

// ---------------------------------------------------------------------------

RationPanelsHost::RationPanelsHost(RationSession &session)
    : compose(session), dpnd(compose), chooser(compose), params(compose), restr(compose)
{
    PListTable.setObjectName(QStringLiteral("PListTable"));
    // The flags and the mode are read whenever a row is tested, so they may change while the list
    // is open. The dependency editor comes before the chooser when both flags are set, and with
    // neither set every row passes.
    PListTable.onFilterRecord = [this](db::Table &t) {
        const qint32 c = t.field(QStringLiteral("PKZT_CODE ID")).asInteger();
        if (dpndShown)
            return dpnd.listAccepts(c);
        if (listShown)
            return chooser.accepts(mode, c);
        return true;
    };
}

RationPanelsHost::~RationPanelsHost()
{
    PListTable.close();
}

void RationPanelsHost::openList()
{
    if (!PListTable.active()) {
        if (!DM)
            return;
        // Set up anew at each opening, because closeList takes the session away. The list uses the
        // catalogue's definition but is a table of its own, so its filter and current row are
        // separate from those of PokazTable.
        PListTable.setTableDef(DM->PokazTable.tableDef());
        PListTable.setSession(DM->database());
        PListTable.setIndexFieldNames(QStringLiteral("PKZT_ORDER"));
        PListTable.setFiltered(true);
        PListTable.open();
    } else {
        // An open list is refreshed so that it follows a changed mode or flag.
        PListTable.refresh();
    }
}

void RationPanelsHost::closeList()
{
    // The table is closed before its session is taken away. The filter switched off here is
    // switched on again by openList.
    PListTable.close();
    PListTable.setFiltered(false);
    // The list lets go of the database until it opens again, so that a
    // restore or a pack finds nothing holding it.
    PListTable.setSession(nullptr);
}
