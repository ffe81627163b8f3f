// Refreshing the open ration from its category's norms and writing a
// ration's limits back into them.

#include "norms/RationNorms.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/StrUtil.h"
#include "core/TableUtil.h"
#include "platform/db/Table.h"
#include "platform/db/TableTransaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "ration/RationMatrix.h"

#include <QSet>

#include "ration/RationCompose.h"
#include <algorithm>
#include <optional>

using db::Field;
using db::Table;

namespace {

// Short form for field names, which are plain ASCII. Bulgarian text must stay in QStringLiteral,
// because Latin-1 has no Cyrillic letters.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// The code is quoted although it is a number: NPKALL_ACODE with code 12 gives NPKALL_ACODE='12'.
QString categoryFilter(const char *field, int code)
{
    return S(field) + QStringLiteral("='") + QString::number(code) + QLatin1Char('\'');
}

// A stored norm table opened on the category, closed with its filter cleared
// when the scope ends.
struct CategoryTable {
    // A reference to a table shared through DM, not a copy. The destructor closes that table
    // whatever its state was on entry, so two CategoryTable objects on the same table must not
    // overlap in time.
    Table &t;
    CategoryTable(Table &table, const char *field, int code) : t(table)
    {
        // The filter is in place before the table opens, so the first rows read already belong to
        // the category. The store methods count on this: they locate by raw material, group or
        // indicator code alone and would otherwise hit another category's row.
        t.setFilter(categoryFilter(field, code));
        t.setFiltered(true);
        if (!t.active())
            t.open();
        // Needed for a table that was already open, where open() is skipped.
        t.refresh();
    }
    ~CategoryTable()
    {
        // The filter is cleared after closing, so the next user of the shared table does not
        // inherit this category.
        t.close();
        t.setFiltered(false);
        t.setFilter(QString());
    }
};

// The display form of a stored formula: its first line, converted.
QString displayFormula(const Field &f)
{
    // A NULL field gives an empty string. Callers treat empty as "no formula" and clear the
    // ration's field or flag accordingly.
    if (f.isNull())
        return {};
    // Text after the first line break is ignored: "A\nB" is converted as "A".
    const QString first = f.asString().section(QLatin1Char('\n'), 0, 0).trimmed();
    QString shown;
    if (!first.isEmpty())
        LoadConvert(first, FormulaParams, shown);
    return shown;
}

// The stored form of a formula of the ration; NULL when empty.
void storeFormula(Field &to, const QString &display)
{
    // Three cases end as NULL: a display text of blanks, one that SaveConvert does not accept, and
    // one that converts to nothing.
    QString stored;
    if (RemoveBlanks(display).isEmpty() || !SaveConvert(display, FormulaParams, stored) ||
        stored.isEmpty())
        to.clear();
    else
        to.setAsString(stored);
}

// NULL has to stay NULL and not become 0, because a missing limit and a limit of zero differ:
// RepNorm and afterPkztRebuild switch balancing on by testing isNull.
void copyOrClear(Field &to, const Field &from)
{
    if (from.isNull())
        to.clear();
    else
        to.setValue(from.value());
}

// Puts the heading and an empty line before the given lines, and an empty line and the final
// question after them. Four middle lines thus make a text of eight lines.
QString question(const QStringList &middle)
{
    QStringList lines{QStringLiteral("ВНИМАНИЕ!"), QString()};
    lines << middle << QString() << QStringLiteral("СИГУРНИ ЛИ СТЕ, ЧЕ ЩЕ АКТУАЛИЗИРАТЕ НОРМАТА?");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Keeps a reference to the composer, which must outlive this object. The category name serves the
// confirmation texts; tables are filtered by the animal code.
RationNorms::RationNorms(RationCompose &compose, int animalCode, QString categoryName)
    : c(compose), m_animal(animalCode), m_name(std::move(categoryName))
{
}

// Places raw materials of the ration again through PutSrvnInRation, with the switches that concern
// the limits. With all set it goes through the whole table, otherwise it treats the row the cursor
// stands on. Does nothing when the table is closed or empty.
void RationNorms::RestoreSrvnLimits(bool all)
{
    RationSession &s = c.session();
    Table &sv = s.RcSrvnTable;
    if (!sv.active() || sv.isEmpty())
        return;
    Hourglass hourglass;
    bool formulas = false;
    db::inTransaction({&sv}, [&] {
        c.openPutTables(m_animal);
        // The destructor closes the put tables on every way out of the lambda, exceptions
        // included.
        struct Close {
            RationCompose &c;
            ~Close() { c.closePutTables(); }
        } close{c};
        auto one = [&] {
            bool placed = false;
            // The switches are positional. Of the eight booleans after the code the fourth is set
            // here, while RestoreNutritiveValues sets the third, seventh and eighth. Compare both
            // calls before changing the signature.
            c.PutSrvnInRation(s.DjbKind, m_animal, sv.field(S("RCSRVN_CODE")).asInteger(), false,
                              false, false, true, false, false, false, false, 255, placed,
                              formulas);
        };
        if (all) {
            // FreezeSrvn and ThawSrvn form a pair around the loop, and code carries the value from
            // one to the other. The single-row case does not move the cursor and goes without
            // them.
            qint32 code = 0;
            c.FreezeSrvn(code, RationSession::CalcCatalogue);
            for (sv.first(); !sv.eof(); sv.next())
                one();
            c.ThawSrvn(code);
        } else {
            one();
        }
        // Runs once after the last row and not per row, and only if PutSrvnInRation reported
        // through formulas that it is needed.
        if (formulas)
            c.RecalcFormulas();
    });
    s.DjbChanged = true;
}

// Works like RestoreSrvnLimits but for the nutritive values, and recalculates the ration's totals
// afterwards. It also needs the matrix: without one nothing is restored, since the matrix keeps
// the status that is reset at the end.
void RationNorms::RestoreNutritiveValues(bool all)
{
    RationSession &s = c.session();
    Table &sv = s.RcSrvnTable;
    if (!sv.active() || sv.isEmpty() || !s.matrix())
        return;
    Hourglass hourglass;
    db::inTransaction({&sv, &s.RcPkztTable, &s.ROsnKncTable}, [&] {
        c.openPutTables(m_animal);
        struct Close {
            RationCompose &c;
            ~Close() { c.closePutTables(); }
        } close{c};
        qint32 srvn = 0, pkzt = 0;
        // Both tables stay frozen through the rows and the two calculations, so the totals are
        // worked out once, from the final values.
        c.FreezeSrvn(srvn, RationSession::CalcCatalogue);
        c.FreezePkzt(pkzt, RationSession::CalcCatalogue);
        bool formulas = false;
        auto one = [&] {
            bool placed = false;
            c.PutSrvnInRation(s.DjbKind, m_animal, sv.field(S("RCSRVN_CODE")).asInteger(), false,
                              false, true, false, false, false, true, true, 255, placed, formulas);
        };
        if (all) {
            for (sv.first(); !sv.eof(); sv.next())
                one();
        } else {
            one();
        }
        // Totals come before the indicators, the same order as in afterPkztRebuild.
        c.CalcDjbTotals();
        c.CalcDjbPkzt();
        c.ThawSrvn(srvn);
        c.ThawPkzt(pkzt);
    });
    s.DjbChanged = true;
    // The matrix window's status: the values are the catalogue's again.
    s.matrix()->LocalValues = false;
}

// Brings the dry-matter restrictions of the ration back to those of the category. A row known to
// the norm gets its formulas, and a row the norm lacks is emptied on both sides. A concentrate has
// no such restrictions here and is left alone.
void RationNorms::RestoreSumRestr()
{
    RationSession &s = c.session();
    Table &r = s.RestrTable;
    if (s.DjbKind == RationSession::Concentrate || !r.active())
        return;
    // Remembers the current row, because the loop ends behind the last one. Zero stands for an
    // empty table, and then no row is looked up afterwards.
    const qint32 here = r.isEmpty() ? 0 : r.field(S("RESTR_CODE")).asInteger();
    db::inTransaction({&r}, [&] {
        CategoryTable n(DM->NSumAllTable, "NSUMALL_ACODE", m_animal);
        for (r.first(); !r.eof(); r.next()) {
            r.edit();
            if (n.t.locate(S("NSUMALL_VIDCODE"), r.field(S("RESTR_CODE")).asInteger())) {
                // Field names are put together from a prefix and the side, so a search for
                // RESTR_FMIN or RESTR_BMAX does not find this place. If the norm has just a
                // minimum formula, RESTR_FMIN takes it and RESTR_BMIN becomes true, while
                // RESTR_FMAX becomes NULL and RESTR_BMAX false.
                for (const char *side : {"MIN", "MAX"}) {
                    const QString shown = displayFormula(n.t.field(S("NSUMALL_F") + S(side)));
                    Field &f = r.field(S("RESTR_F") + S(side));
                    shown.isEmpty() ? f.clear() : f.setAsString(shown);
                    r.field(S("RESTR_B") + S(side)).setAsBoolean(!shown.isEmpty());
                }
            } else {
                // Clears the constants along with the formulas, so no old limit of the ration
                // survives for a group the norm does not restrict.
                for (const char *f : {"RESTR_FMIN", "RESTR_MIN", "RESTR_FMAX", "RESTR_MAX"})
                    r.field(S(f)).clear();
                r.field(S("RESTR_BMIN")).setAsBoolean(false);
                r.field(S("RESTR_BMAX")).setAsBoolean(false);
            }
            r.post();
        }
        // Must follow the loop, since it has to see the formulas just posted.
        c.RecalcFormulas();
    });
    if (here)
        r.locate(S("RESTR_CODE"), here);
    s.DjbChanged = true;
}

// Restores the current row alone. Unlike RestoreSumRestr it leaves the row as it is when the norm
// has no restriction for the group.
void RationNorms::RestoreOneRestr()
{
    RationSession &s = c.session();
    Table &r = s.RestrTable;
    if (s.DjbKind == RationSession::Concentrate || !r.active() || r.isEmpty())
        return;
    // A row already being edited or inserted receives the values in that open edit. Posting it,
    // recalculating and marking the ration as changed are then left to whoever began the edit.
    const bool wasEditing = r.state() != Table::State::Browse;
    db::inTransaction({&r}, [&] {
        CategoryTable n(DM->NSumAllTable, "NSUMALL_ACODE", m_animal);
        // Leaves the lambda only; the transaction then ends in the normal way with nothing
        // written.
        if (!n.t.locate(S("NSUMALL_VIDCODE"), r.field(S("RESTR_CODE")).asInteger()))
            return;
        if (!wasEditing)
            r.edit();
        for (const char *side : {"MIN", "MAX"}) {
            const QString shown = displayFormula(n.t.field(S("NSUMALL_F") + S(side)));
            Field &f = r.field(S("RESTR_F") + S(side));
            shown.isEmpty() ? f.clear() : f.setAsString(shown);
            r.field(S("RESTR_B") + S(side)).setAsBoolean(!shown.isEmpty());
        }
        if (!wasEditing) {
            r.post();
            c.RecalcFormulas();
            s.DjbChanged = true;
        }
    });
}

// Gives the parameters of the ration the category's default values. A parameter the norm does not
// list, or lists with NULL, ends as NULL and does not keep its earlier value.
void RationNorms::RestoreParams()
{
    RationSession &s = c.session();
    Table &p = s.DParamTable;
    if (s.DjbKind == RationSession::Concentrate || !p.active())
        return;
    db::inTransaction({&p}, [&] {
        CategoryTable n(DM->NParamTable, "NPARAM_ACODE", m_animal);
        qint32 code = 0;
        c.FreezeParam(code, false);
        // Thaws the parameters even after an exception. It refers to code, which must therefore be
        // declared first. Being declared after n, it also runs before the norm table is closed.
        struct Thaw {
            RationCompose &c;
            qint32 &code;
            ~Thaw() { c.ThawParam(code); }
        } thaw{c, code};
        // Switched off for the loop, so that posting row after row does not recalculate each time.
        // The earlier setting is back before RecalcFormulas makes the one calculation needed.
        const bool recalc = s.ParamRecalcOn;
        s.ParamRecalcOn = false;
        for (p.first(); !p.eof(); p.next()) {
            p.edit();
            Field &v = p.field(S("DPARAM_STOIN"));
            if (n.t.locate(S("NPARAM_PCODE"), p.field(S("DPARAM_PCODE")).asInteger()))
                copyOrClear(v, n.t.field(S("NPARAM_STOIN")));
            else
                v.clear();
            p.post();
        }
        s.ParamRecalcOn = recalc;
        c.RecalcFormulas();
    });
    s.DjbChanged = true;
}

// Gives the indicators the order numbers of the catalogue and lets RenumberInOrder settle the
// final numbering. The view is put back afterwards: index, calculation mode and current row are
// those from before the call.
void RationNorms::OrderPkztAsCatalogue()
{
    RationSession &s = c.session();
    Table &t = s.RcPkztTable;
    // A single row needs no ordering, and an empty table has no current code to return to.
    if (!t.active() || t.recordCount() <= 1)
        return;
    const quint8 mode = s.PkztCalcMode;
    s.PkztCalcMode = RationSession::CalcNone;
    const qint32 here = t.field(S("RCPKZT_CODE")).asInteger();
    const QString index = t.indexFieldNames();
    // Reordering does not count as a change of the ration, so the flag is saved here and put back
    // at the end.
    const bool changed = s.DjbChanged;
    t.disableControls();
    struct Back {
        RationSession &s;
        Table &t;
        quint8 mode;
        QString index;
        qint32 here;
        ~Back()
        {
            // The index comes first, because the row has to be found again in the order the user
            // sees. Controls are enabled last, so they show the finished state and not the steps
            // towards it.
            t.setIndexFieldNames(index);
            s.PkztCalcMode = mode;
            t.locate(S("RCPKZT_CODE"), here);
            t.refresh();
            t.enableControls();
        }
    } back{s, t, mode, index, here};
    Table &catalogue = DM->PokazTable;
    const bool catOpen = catalogue.active();
    if (!catOpen)
        catalogue.open();
    db::inTransaction({&t}, [&] {
        // While the loop runs the rows are sorted by code. Sorted by RCPKZT_ORDER, the field being
        // written, a posted row could move and the loop could skip or repeat rows.
        t.setIndexFieldNames(S("RCPKZT_CODE"));
        for (t.first(); !t.eof(); t.next()) {
            // An indicator missing from the catalogue keeps its present number and goes into the
            // renumbering with it.
            if (!catalogue.locate(S("PKZT_CODE ID"), t.field(S("RCPKZT_CODE")).asInteger()))
                continue;
            t.edit();
            t.field(S("RCPKZT_ORDER")).setAsInteger(catalogue.field(S("PKZT_ORDER")).asInteger());
            t.post();
        }
        RenumberInOrder(t, S("RCPKZT_ORDER"));
    });
    if (!catOpen)
        catalogue.close();
    s.DjbChanged = changed;
}

// Builds the text for the current raw material. The catalogue is opened for the lookup if
// necessary and left as it was found. A code the catalogue does not know leaves the name empty,
// and the question is still asked.
QString RationNorms::SrvnWriteQuestion()
{
    Table &sv = c.session().RcSrvnTable;
    QString name;
    Table &catalogue = DM->SrvnTable;
    const bool wasOpen = catalogue.active();
    if (!wasOpen)
        catalogue.open();
    if (catalogue.locate(S("SRVN_CODE"), sv.field(S("RCSRVN_CODE")).asInteger()))
        name = catalogue.field(S("SRVN_NAME")).asString();
    if (!wasOpen)
        catalogue.close();
    return question({QStringLiteral("При актуализиране на нормата записаните ограничения"),
                     QStringLiteral("за суровината ") + name.toUpper(),
                     QStringLiteral("и категорията ") + m_name.toUpper(),
                     QStringLiteral("ще бъдат заменени с тези от текущата дажба.")});
}

QString RationNorms::RestrWriteQuestion()
{
    return question(
        {QStringLiteral(
             "При актуализиране на нормата записанотообщо ограничение за сухото вещество"),
         QStringLiteral("за категорията ") + m_name.toUpper(),
         QStringLiteral("ще бъде заменено с това от текущата дажба.")});
}

// The question comes last in the condition, so the user is not asked when there is no row to
// write. False means either nothing to write or a refusal.
bool RationNorms::WriteSrvnLimits()
{
    Table &sv = c.session().RcSrvnTable;
    if (!sv.active() || sv.isEmpty() || !Dialogs::confirm(SrvnWriteQuestion()))
        return false;
    // Declared before the norm table, so the table is closed before the transaction object goes.
    // Leaving early, for example by an exception, skips the commit.
    db::Transaction tx;
    CategoryTable n(DM->NSrAllTable, "NSRALL_ACODE", m_animal);
    n.t.setIndexFieldNames(S("NSRALL_ORDER"));
    // Minus one tells storeSrvn that the highest order number has not been looked up yet.
    int highest = -1;
    storeSrvn(n.t, highest);
    tx.commit();
    return true;
}

// Writes the current raw material of the ration into t, which must already be filtered to the
// category. The caller owns the transaction and the counter, so one counter can serve a whole
// series of calls, as in WriteParts.
void RationNorms::storeSrvn(Table &t, int &highest)
{
    RationSession &s = c.session();
    Table &sv = s.RcSrvnTable;
    const qint32 code = sv.field(S("RCSRVN_CODE")).asInteger();
    if (t.locate(S("NSRALL_SCODE"), code)) {
        t.edit();
    } else {
        // The table is scanned for the highest number just once per series, at the first new row.
        // With 7 as the highest, two new raw materials get 8 and 9; in a category without rows the
        // first gets 1. Rows that exist keep their number.
        if (highest < 0) {
            highest = 0;
            for (t.first(); !t.eof(); t.next())
                highest = std::max(highest, t.field(S("NSRALL_ORDER")).asInteger());
        }
        t.append();
        t.field(S("NSRALL_ACODE")).setAsInteger(m_animal);
        t.field(S("NSRALL_SCODE")).setAsInteger(code);
        t.field(S("NSRALL_ORDER")).setAsInteger(++highest);
    }
    auto from = [&sv](const char *f) -> const Field & { return sv.field(S("RCSRVN_") + S(f)); };
    auto to = [&t](const char *f) -> Field & { return t.field(S("NSRALL_") + S(f)); };
    // A concentrate writes its own two limits and leaves the others in the norm untouched. The
    // other kinds do the reverse and do not touch KMIN and KMAX.
    if (s.DjbKind == RationSession::Concentrate) {
        copyOrClear(to("KMIN"), from("KMIN"));
        copyOrClear(to("KMAX"), from("KMAX"));
    } else {
        // A formula replaces both constants of its side; no formula clears the
        // stored one and takes the constants.
        struct Side {
            const char *formula, *asFed, *dm;
        };
        // The sides are independent. With a minimum formula and a constant maximum, NSRALL_FMIN
        // takes the formula and MIN and MINSU become NULL, while NSRALL_FMAX becomes NULL and MAX
        // and MAXSU are copied.
        for (const Side &d : {Side{"FMIN", "MIN", "MINSU"}, Side{"FMAX", "MAX", "MAXSU"}}) {
            const QString formula = from(d.formula).asString();
            if (!RemoveBlanks(formula).isEmpty()) {
                storeFormula(to(d.formula), formula);
                to(d.asFed).clear();
                to(d.dm).clear();
            } else {
                to(d.formula).clear();
                copyOrClear(to(d.asFed), from(d.asFed));
                copyOrClear(to(d.dm), from(d.dm));
            }
        }
    }
    t.post();
}

// Writes the current dry-matter restriction after confirmation. Refuses a concentrate, whose
// ration has nothing to offer here, before the user is asked.
bool RationNorms::WriteRestr()
{
    RationSession &s = c.session();
    Table &r = s.RestrTable;
    if (s.DjbKind == RationSession::Concentrate || !r.active() || r.isEmpty() ||
        !Dialogs::confirm(RestrWriteQuestion()))
        return false;
    db::Transaction tx;
    CategoryTable n(DM->NSumAllTable, "NSUMALL_ACODE", m_animal);
    storeRestr(n.t);
    tx.commit();
    return true;
}

// Stores the two formulas of the current group. RESTR_MIN and RESTR_MAX are not written, and
// RESTR_BMIN and RESTR_BMAX are not consulted, so a formula goes into the norm even when its side
// is switched off.
void RationNorms::storeRestr(Table &t)
{
    Table &r = c.session().RestrTable;
    const qint32 group = r.field(S("RESTR_CODE")).asInteger();
    // The group alone identifies the row because t is filtered to the category. A new row must be
    // given both codes, or that filter would not show it later.
    if (t.locate(S("NSUMALL_VIDCODE"), group)) {
        t.edit();
    } else {
        t.append();
        t.field(S("NSUMALL_VIDCODE")).setAsInteger(group);
        t.field(S("NSUMALL_ACODE")).setAsInteger(m_animal);
    }
    storeFormula(t.field(S("NSUMALL_FMIN")), r.field(S("RESTR_FMIN")).asString());
    storeFormula(t.field(S("NSUMALL_FMAX")), r.field(S("RESTR_FMAX")).asString());
    t.post();
}

// ---- indicators ------------------------------------------------------------------

namespace {

// A concentrate shows its limits per kilogram with one decimal more than the
// norm; the write-back takes that decimal off again.
int concentratePrecision(int normPrec)
{
    // Zero decimals are stepped over: 2 becomes 3 and 0 becomes 1, but -1 would become 0 and is
    // raised to 1.
    const int p = normPrec + 1;
    return p == 0 ? 1 : p;
}

int normPrecisionOfConcentrate(int rationPrec)
{
    // Results of zero or less become -1: 3 gives 2, while 1 gives -1. A norm precision of -1 thus
    // survives the round trip through 1, whereas 0 is also shown as 1 and comes back as -1.
    const int p = rationPrec - 1;
    return p <= 0 ? -1 : p;
}

} // namespace

// For a concentrate the answer selects the extent and does not cancel: Yes takes the indicators of
// every kind of ration, No just those marked for concentrates. The indicators are rebuilt in both
// cases.
void RationNorms::RestorePkzt()
{
    RationSession &s = c.session();
    if (s.DjbKind == RationSession::Concentrate) {
        const bool all =
            Dialogs::confirm(QStringLiteral("Допълване с показателите за пълна и основна дажба?"));
        restorePkzt(true, all);
    } else {
        restorePkzt(false, true);
    }
}

// Empties the ration's indicators and builds them again from the category's norm, in one
// transaction. The order is fixed: indicators, then the dry matter, then the formula terms that
// refer to them, then the matrix marks, and last afterPkztRebuild, which needs the finished rows.
// The flag all matters for a concentrate only.
void RationNorms::restorePkzt(bool concentrate, bool all)
{
    RationSession &s = c.session();
    Table &pk = s.RcPkztTable;
    Table &terms = s.RADpndTable;
    Hourglass hourglass;
    Table &catalogue = DM->PokazTable;
    const OpenForUse openCatalogue(catalogue);
    db::inTransaction({&pk, &terms, &s.DParamTable}, [&] {
        qint32 srvn = 0, pkzt = 0;
        // Calculation is off for both tables and for the parameters, because between emptying and
        // refilling the rows do not form a consistent ration.
        c.FreezeSrvn(srvn, RationSession::CalcNone);
        c.FreezePkzt(pkzt, RationSession::CalcNone);
        s.ParamCalcOn = false;
        pk.emptyTable();
        // A concentrate's indicators have plain limits, so its terms are neither emptied here nor
        // filled below.
        if (!concentrate) {
            const bool filtered = terms.filtered();
            // The filter is lifted so that the emptying is not limited to the terms it lets
            // through, and is put back afterwards.
            terms.setFiltered(false);
            terms.emptyTable();
            terms.setFiltered(filtered);
        }
        {
            CategoryTable n(DM->NPkAllTable, "NPKALL_ACODE", m_animal);
            for (n.t.first(); !n.t.eof(); n.t.next()) {
                Table &r = n.t;
                const qint32 code = r.field(S("NPKALL_PCODE")).asInteger();
                // An indicator the catalogue no longer has is left out of the ration, since its
                // unit and name cannot be checked.
                if (!catalogue.locate(S("PKZT_CODE ID"), code))
                    continue;
                const bool knc = r.field(S("NPKALL_KNC")).asBoolean();
                if (concentrate && !all && !knc)
                    continue;
                bool mismatch = false;
                WarnNormMeasureKindMismatch(r.field(S("NPKALL_DIM")).asInteger(),
                                            catalogue.field(S("PKZT_DIM")).asInteger(),
                                            catalogue.field(S("PKZT_NAME")).asString(), code,
                                            mismatch);
                // When the norm's unit is of another kind than the catalogue's, unit and precision
                // are both taken from the catalogue. They are switched together, table and field
                // prefix at once, because a precision belongs to its unit.
                const QString side = mismatch ? S("PKZT_") : S("NPKALL_");
                const Table &from = mismatch ? catalogue : r;
                const int prec = from.field(side + S("PREC")).asInteger();
                pk.append();
                pk.field(S("RCPKZT_CODE")).setAsInteger(code);
                pk.field(S("RCPKZT_ORDER")).setValue(r.field(S("NPKALL_ORDER")).value());
                pk.field(S("RCPKZT_DIM")).setValue(from.field(side + S("DIM")).value());
                bool bal;
                if (concentrate) {
                    // The stored precision is widened here; storePkzt narrows it again on the way
                    // back.
                    pk.field(S("RCPKZT_PREC")).setAsInteger(concentratePrecision(prec));
                    copyOrClear(pk.field(S("RCPKZT_KMIN")), r.field(S("NPKALL_KMIN")));
                    copyOrClear(pk.field(S("RCPKZT_KMAX")), r.field(S("NPKALL_KMAX")));
                    bal = knc;
                } else {
                    pk.field(S("RCPKZT_PREC")).setAsInteger(prec);
                    for (const char *f : {"MINUS", "PLUS", "TOWARD"})
                        copyOrClear(pk.field(S("RCPKZT_") + S(f)), r.field(S("NPKALL_") + S(f)));
                    const bool osn = r.field(S("NPKALL_OSN")).asBoolean();
                    // In a full ration an indicator marked OSN and KNC balances even without FULL,
                    // but OSN alone is not enough. In the remaining kind OSN alone decides.
                    bal = s.DjbKind == RationSession::FullRation
                              ? r.field(S("NPKALL_FULL")).asBoolean() || (osn && knc)
                              : osn;
                    pk.field(S("RCPKZT_YESMINUS")).setAsBoolean(false);
                    pk.field(S("RCPKZT_YESPLUS")).setAsBoolean(false);
                }
                // Both sides start with the same value. afterPkztRebuild relies on that and later
                // switches off the sides that have no limit.
                pk.field(S("RCPKZT_BALMIN")).setAsBoolean(bal);
                pk.field(S("RCPKZT_BALMAX")).setAsBoolean(bal);
                pk.field(S("RCPKZT_PRINT")).setAsBoolean(true);
                pk.post();
            }
        }
        // The dry matter is always observed (a concentrate: after Yes only).
        const qint32 suho = DM->SuhoCode;
        // The last condition prevents a duplicate when the norm already brought the dry matter in.
        if (suho > 0 && (!concentrate || all) && catalogue.locate(S("PKZT_CODE ID"), suho) &&
            !pk.locate(S("RCPKZT_CODE"), suho)) {
            int highest = 0;
            for (pk.first(); !pk.eof(); pk.next())
                highest = std::max(highest, pk.field(S("RCPKZT_ORDER")).asInteger());
            pk.append();
            pk.field(S("RCPKZT_CODE")).setAsInteger(suho);
            // Goes to the end of the list: after a highest order of 14 it gets 15, and in an empty
            // table 1.
            pk.field(S("RCPKZT_ORDER")).setAsInteger(highest + 1);
            pk.field(S("RCPKZT_DIM")).setValue(catalogue.field(S("PKZT_DIM")).value());
            pk.field(S("RCPKZT_PREC")).setValue(catalogue.field(S("PKZT_PREC")).value());
            // The added row is shown and printed but does not balance; with BALMIN false,
            // afterPkztRebuild passes over it.
            for (const char *f : {"YESMINUS", "YESPLUS", "BALMIN", "BALMAX"})
                pk.field(S("RCPKZT_") + S(f)).setAsBoolean(false);
            pk.field(S("RCPKZT_PRINT")).setAsBoolean(true);
            pk.post();
        }
        // The formula terms whose ends are both indicators of the ration.
        if (!concentrate) {
            // Collected after the dry matter has been added, so terms that refer to it are kept
            // too.
            QSet<qint32> codes;
            for (pk.first(); !pk.eof(); pk.next())
                codes.insert(pk.field(S("RCPKZT_CODE")).asInteger());
            CategoryTable d(DM->NDpndTable, "NDPND_ACODE", m_animal);
            const bool filtered = terms.filtered();
            terms.setFiltered(false);
            for (d.t.first(); !d.t.eof(); d.t.next()) {
                const qint32 dc = d.t.field(S("NDPND_DCODE")).asInteger();
                const qint32 oc = d.t.field(S("NDPND_OCODE")).asInteger();
                // A second code of 0 means the term refers to no other indicator, so there is
                // nothing to look for. A term 12/0 needs indicator 12 alone, a term 12/30 needs
                // both.
                if (!codes.contains(dc) || (oc != 0 && !codes.contains(oc)))
                    continue;
                terms.append();
                for (const char *f : {"ORDER", "DCODE", "OCODE", "DDIM", "ODIM", "MINMAX"})
                    terms.field(S("RADPND_") + S(f))
                        .setValue(d.t.field(S("NDPND_") + S(f)).value());
                // The coefficient is converted to its display form, unlike the fields copied
                // above, which share their suffixes in both tables.
                const QString shown = displayFormula(d.t.field(S("NDPND_MKOEF")));
                if (!shown.isEmpty())
                    terms.field(S("RADPND_MKOEF")).setAsString(shown);
                terms.post();
            }
            terms.setFiltered(filtered);
            terms.refresh();
        }
        // Only the rebuilt indicators are observed in the matrix.
        if (RationMatrix *m = s.matrix()) {
            // Columns count from 1. First every data column is marked -1, then those of the
            // rebuilt indicators get 0, so indicators dropped from the ration lose their mark
            // without being tracked.
            for (int col = 1; col <= m->dataColCount(); ++col)
                m->column(col).Mark = -1;
            for (pk.first(); !pk.eof(); pk.next()) {
                const int col = m->colOf(pk.field(S("RCPKZT_CODE")).asInteger());
                // An indicator without a column in the matrix gives no positive number and is
                // skipped.
                if (col > 0)
                    m->column(col).Mark = 0;
            }
        }
        // Has to be on again before afterPkztRebuild, whose formulas are recalculated with the
        // parameters.
        s.ParamCalcOn = true;
        c.ThawPkzt(pkzt);
        c.ThawSrvn(srvn);
        afterPkztRebuild(concentrate);
    });
    s.DjbChanged = true;
}

// Finishes a rebuild: evaluates the formulas, switches balancing off where no limit exists, and
// then calculates the ration. restorePkzt calls it inside its transaction, so rows and flags are
// written together.
void RationNorms::afterPkztRebuild(bool concentrate)
{
    RationSession &s = c.session();
    Table &pk = s.RcPkztTable;
    if (!concentrate) {
        // Comes before the loop, because the loop judges the limits by the calculated texts
        // RCPKZT_CalcFMIN and RCPKZT_CalcFMAX.
        c.RecalcFormulas();
        s.DParamTable.first();
    }
    // A limit takes part in the balancing only when there is one.
    for (pk.first(); !pk.eof(); pk.next()) {
        // Testing the minimum flag is enough, since restorePkzt has just given both flags the same
        // value.
        if (!pk.field(S("RCPKZT_BALMIN")).asBoolean())
            continue;
        pk.edit();
        if (concentrate) {
            pk.field(S("RCPKZT_BALMIN")).setAsBoolean(!pk.field(S("RCPKZT_KMIN")).isNull());
            pk.field(S("RCPKZT_BALMAX")).setAsBoolean(!pk.field(S("RCPKZT_KMAX")).isNull());
        } else {
            // A maximum exists if there is a maximum formula, or if there is a minimum formula and
            // an allowed excess in RCPKZT_PLUS. With a minimum formula, no maximum formula and
            // PLUS 5 both sides balance; with PLUS NULL just the minimum does.
            const bool fmin = !pk.field(S("RCPKZT_CalcFMIN")).asString().isEmpty();
            pk.field(S("RCPKZT_BALMIN")).setAsBoolean(fmin);
            if (pk.field(S("RCPKZT_BALMAX")).asBoolean())
                pk.field(S("RCPKZT_BALMAX"))
                    .setAsBoolean(!pk.field(S("RCPKZT_CalcFMAX")).asString().isEmpty() ||
                                  (fmin && !pk.field(S("RCPKZT_PLUS")).isNull()));
        }
        pk.post();
    }
    pk.first();
    qint32 srvn = 0, pkzt = 0;
    // The tables are frozen again, now with the catalogue mode, as the freeze in restorePkzt had
    // calculation turned off.
    c.FreezePkzt(pkzt, RationSession::CalcCatalogue);
    c.FreezeSrvn(srvn, RationSession::CalcCatalogue);
    c.CalcDjbTotals();
    c.CalcDjbPkzt();
    c.placeTotalsLine();
    // A concentrate is left out because restorePkzt does not copy TOWARD for it.
    if (!concentrate)
        c.CheckToward();
    c.ThawPkzt(pkzt);
    c.ThawSrvn(srvn);
}

// Takes the norm's limits for the current indicator of a concentrate. Other kinds of ration return
// at once.
void RationNorms::RepNorm()
{
    RationSession &s = c.session();
    Table &pk = s.RcPkztTable;
    if (s.DjbKind != RationSession::Concentrate || !pk.active() || pk.isEmpty())
        return;
    Hourglass hourglass;
    db::inTransaction({&pk}, [&] {
        CategoryTable n(DM->NPkAllTable, "NPKALL_ACODE", m_animal);
        // An indicator the norm does not have keeps its limits and flags.
        if (!n.t.locate(S("NPKALL_PCODE"), pk.field(S("RCPKZT_CODE")).asInteger()))
            return;
        pk.edit();
        // The balance flag follows the limit: with a KMIN of 2.5 and a NULL KMAX, RCPKZT_BALMIN
        // becomes true, RCPKZT_KMAX NULL and RCPKZT_BALMAX false.
        for (const char *side : {"MIN", "MAX"}) {
            const Field &v = n.t.field(S("NPKALL_K") + S(side));
            copyOrClear(pk.field(S("RCPKZT_K") + S(side)), v);
            pk.field(S("RCPKZT_BAL") + S(side)).setAsBoolean(!v.isNull());
        }
        pk.field(S("RCPKZT_PRINT")).setAsBoolean(true);
        pk.post();
    });
    s.DjbChanged = true;
}

// Same pattern as SrvnWriteQuestion: the catalogue is left open or closed as it was, and an
// unknown code gives an empty name.
QString RationNorms::PkztWriteQuestion()
{
    Table &pk = c.session().RcPkztTable;
    QString name;
    Table &catalogue = DM->PokazTable;
    const bool wasOpen = catalogue.active();
    if (!wasOpen)
        catalogue.open();
    if (catalogue.locate(S("PKZT_CODE ID"), pk.field(S("RCPKZT_CODE")).asInteger()))
        name = catalogue.field(S("PKZT_NAME")).asString();
    if (!wasOpen)
        catalogue.close();
    return question(
        {QStringLiteral("При актуализиране на нормата записаните ограниченияза показателя ") +
             name.toUpper(),
         QStringLiteral("и категорията ") + m_name.toUpper(),
         QStringLiteral("ще бъдат заменени с тези от текущата дажба.")});
}

// Writes the current indicator and, except for a concentrate, its formula terms.
bool RationNorms::WritePkzt()
{
    RationSession &s = c.session();
    Table &pk = s.RcPkztTable;
    if (!pk.active() || pk.isEmpty() || !Dialogs::confirm(PkztWriteQuestion()))
        return false;
    db::Transaction tx;
    CategoryTable n(DM->NPkAllTable, "NPKALL_ACODE", m_animal);
    // Stays empty for a concentrate. The null pointer then passed to storePkzt makes it skip the
    // terms.
    std::optional<CategoryTable> d;
    if (s.DjbKind != RationSession::Concentrate)
        d.emplace(DM->NDpndTable, "NDPND_ACODE", m_animal);
    int highest = -1;
    // For a single indicator the norm keeps its own order number, and terms the ration no longer
    // has are deleted.
    storePkzt(n.t, d ? &d->t : nullptr, highest, false, true);
    tx.commit();
    return true;
}

// Writes the current indicator into t and its terms into dpnd, both filtered to the category by
// the caller. withOrder takes over the ration's order number; dropStaleTerms removes this
// indicator's terms that the ration lacks. WritePkzt and WriteParts pass opposite values for the
// two.
void RationNorms::storePkzt(Table &t, Table *dpnd, int &highest, bool withOrder,
                            bool dropStaleTerms)
{
    RationSession &s = c.session();
    Table &pk = s.RcPkztTable;
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    const qint32 code = pk.field(S("RCPKZT_CODE")).asInteger();
    // Used for new rows only. An indicator already in the norm keeps its FULL, KNC and OSN marks
    // whatever the ration balances.
    const bool balanced =
        pk.field(S("RCPKZT_BALMIN")).asBoolean() || pk.field(S("RCPKZT_BALMAX")).asBoolean();
    if (t.locate(S("NPKALL_PCODE"), code)) {
        t.edit();
    } else {
        // Same counter as in storeSrvn: a negative value means not looked up, and the table is
        // scanned at most once per series.
        if (highest < 0) {
            highest = 0;
            for (t.first(); !t.eof(); t.next())
                highest = std::max(highest, t.field(S("NPKALL_ORDER")).asInteger());
        }
        t.append();
        t.field(S("NPKALL_ACODE")).setAsInteger(m_animal);
        t.field(S("NPKALL_PCODE")).setAsInteger(code);
        t.field(S("NPKALL_ORDER")).setAsInteger(++highest);
        t.field(S("NPKALL_FULL")).setAsBoolean(balanced);
        t.field(concentrate ? S("NPKALL_KNC") : S("NPKALL_OSN")).setAsBoolean(balanced);
    }
    // Also replaces the number a new row has just been given.
    if (withOrder)
        t.field(S("NPKALL_ORDER")).setValue(pk.field(S("RCPKZT_ORDER")).value());
    copyOrClear(t.field(S("NPKALL_DIM")), pk.field(S("RCPKZT_DIM")));
    const int prec = pk.field(S("RCPKZT_PREC")).asInteger();
    t.field(S("NPKALL_PREC")).setAsInteger(concentrate ? normPrecisionOfConcentrate(prec) : prec);
    if (concentrate) {
        copyOrClear(t.field(S("NPKALL_KMIN")), pk.field(S("RCPKZT_KMIN")));
        copyOrClear(t.field(S("NPKALL_KMAX")), pk.field(S("RCPKZT_KMAX")));
    } else {
        for (const char *f : {"TOWARD", "MINUS", "PLUS"})
            copyOrClear(t.field(S("NPKALL_") + S(f)), pk.field(S("RCPKZT_") + S(f)));
    }
    t.post();
    if (dpnd) {
        // Read after the post, when a new row has been stored as well. The terms below keep this
        // key in NDPND_NCODE.
        const qint32 key = t.field(S("NPKALL_KEY")).asInteger();
        // The ration's terms of the indicator, by (determining indicator, side).
        struct Term {
            qint32 ocode;
            bool minmax;
            QVariant order, ddim, odim;
            QString coef;
        };
        QList<Term> ration;
        Table &terms = s.RADpndTable;
        const bool filtered = terms.filtered();
        // The working table may be filtered, so the filter is lifted to find every term of this
        // indicator. The terms are copied into a list first, which lets the filter return before
        // the norm is written.
        terms.setFiltered(false);
        for (terms.first(); !terms.eof(); terms.next())
            if (terms.field(S("RADPND_DCODE")).asInteger() == code)
                ration << Term{terms.field(S("RADPND_OCODE")).asInteger(),
                               terms.field(S("RADPND_MINMAX")).asBoolean(),
                               terms.field(S("RADPND_ORDER")).value(),
                               terms.field(S("RADPND_DDIM")).value(),
                               terms.field(S("RADPND_ODIM")).value(),
                               terms.field(S("RADPND_MKOEF")).asString()};
        terms.setFiltered(filtered);
        terms.refresh();
        Table &nd = *dpnd;
        // Compares the other indicator and the side with the row nd stands on. The indicator's own
        // code is not part of it and has to be tested beside each call.
        auto same = [&nd](const Term &r) {
            return nd.field(S("NDPND_OCODE")).asInteger() == r.ocode &&
                   nd.field(S("NDPND_MINMAX")).asBoolean() == r.minmax;
        };
        // The loop header does not advance, because after a deletion the cursor already stands on
        // the following row; calling next() there would skip one.
        for (nd.first(); !nd.eof();) {
            if (dropStaleTerms && nd.field(S("NDPND_DCODE")).asInteger() == code &&
                std::none_of(ration.begin(), ration.end(), same))
                nd.deleteRecord();
            else
                nd.next();
        }
        // Updates the matching term or appends a new one. If the ration holds two terms with the
        // same other indicator and side, the second finds the row of the first and overwrites it.
        for (const Term &r : ration) {
            bool found = false;
            for (nd.first(); !nd.eof(); nd.next())
                if (nd.field(S("NDPND_DCODE")).asInteger() == code && same(r)) {
                    found = true;
                    break;
                }
            if (found) {
                nd.edit();
            } else {
                nd.append();
                nd.field(S("NDPND_ACODE")).setAsInteger(m_animal);
                nd.field(S("NDPND_DCODE")).setAsInteger(code);
                nd.field(S("NDPND_OCODE")).setAsInteger(r.ocode);
                nd.field(S("NDPND_MINMAX")).setAsBoolean(r.minmax);
            }
            // Set for existing terms too, so they point to the indicator row written above.
            nd.field(S("NDPND_NCODE")).setAsInteger(key);
            nd.field(S("NDPND_ORDER")).setValue(r.order);
            nd.field(S("NDPND_DDIM")).setValue(r.ddim);
            nd.field(S("NDPND_ODIM")).setValue(r.odim);
            storeFormula(nd.field(S("NDPND_MKOEF")), r.coef);
            nd.post();
        }
    }
}

// ---- the whole norm ----------------------------------------------------------------

QString RationNorms::WholeNormQuestion(const QString &categoryName)
{
    return question({QStringLiteral("При актуализиране на нормата, записаните"),
                     QStringLiteral("норми за показателите,"),
                     QStringLiteral("ограничения за суровините,"),
                     QStringLiteral("общи ограничения за сухото вещество"),
                     QStringLiteral("за категорията ") + categoryName.toUpper(),
                     QStringLiteral("ако бъдат посочени в следващия чек-лист,"),
                     QStringLiteral("ще бъдат заменени с тези от текущата дажба.")});
}

// Asks for confirmation, lets chooseParts tick the parts and writes them. Indicators start ticked,
// raw materials unticked, and restrictions ticked unless the ration is a concentrate. A refusal, a
// missing callback or one that returns false writes nothing.
bool RationNorms::WriteWholeNorm(
    const std::function<bool(bool offerRestr, bool &pkzt, bool &restr, bool &srvn)> &chooseParts)
{
    if (!Dialogs::confirm(WholeNormQuestion(m_name)))
        return false;
    const bool offerRestr = c.session().DjbKind != RationSession::Concentrate;
    bool pkzt = true, restr = offerRestr, srvn = false;
    if (!chooseParts || !chooseParts(offerRestr, pkzt, restr, srvn))
        return false;
    // The restrictions are masked once more, so a callback that ticks them for a concentrate has
    // no effect. With nothing ticked the result is false.
    WriteParts(pkzt, restr && offerRestr, srvn);
    return pkzt || (restr && offerRestr) || srvn;
}

// Writes the chosen parts in one transaction, so they are committed together or not at all. Each
// part opens its norm tables in its own block and closes them before the commit.
void RationNorms::WriteParts(bool pkzt, bool restr, bool srvn)
{
    RationSession &s = c.session();
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    db::Transaction tx;
    // Each pass walks a working table and returns to the row that was current.
    auto walk = [](Table &t, const char *codeField, const std::function<void()> &each) {
        // A closed or empty working table is passed over, which also protects the read of the
        // current code below.
        if (!t.active() || t.isEmpty())
            return;
        const qint32 here = t.field(S(codeField)).asInteger();
        t.disableControls();
        struct Back {
            Table &t;
            const char *f;
            qint32 here;
            // Runs on an exception too, so the controls do not stay disabled. The row is found
            // again before they are enabled.
            ~Back()
            {
                t.locate(S(f), here);
                t.enableControls();
            }
        } back{t, codeField, here};
        for (t.first(); !t.eof(); t.next())
            each();
    };
    if (restr && !concentrate) {
        CategoryTable n(DM->NSumAllTable, "NSUMALL_ACODE", m_animal);
        walk(s.RestrTable, "RESTR_CODE", [&] { storeRestr(n.t); });
    }
    if (pkzt) {
        CategoryTable n(DM->NPkAllTable, "NPKALL_ACODE", m_animal);
        std::optional<CategoryTable> d;
        if (!concentrate)
            d.emplace(DM->NDpndTable, "NDPND_ACODE", m_animal);
        Table &pk = s.RcPkztTable;
        // The deletions come before the walk below, which then updates or appends what is left.
        // This is why storePkzt is called there without dropStaleTerms. For the other kinds of
        // ration, surplus indicators and terms stay in the norm.
        if (s.DjbKind == RationSession::FullRation) {
            // A full ration's norm is the ration's: indicators and terms the
            // ration does not have go.
            QSet<qint32> codes;
            for (pk.first(); !pk.eof(); pk.next())
                codes.insert(pk.field(S("RCPKZT_CODE")).asInteger());
            // A term is identified by both indicators and the side, joined into one text: 12, 0
            // and true give "12/0/1". The norm's terms below must build their text in the same
            // way.
            QSet<QString> terms;
            Table &rt = s.RADpndTable;
            const bool filtered = rt.filtered();
            rt.setFiltered(false);
            for (rt.first(); !rt.eof(); rt.next())
                terms.insert(QStringLiteral("%1/%2/%3")
                                 .arg(rt.field(S("RADPND_DCODE")).asInteger())
                                 .arg(rt.field(S("RADPND_OCODE")).asInteger())
                                 .arg(int(rt.field(S("RADPND_MINMAX")).asBoolean())));
            rt.setFiltered(filtered);
            rt.refresh();
            // Moves on only when the row is kept, since a deletion brings up the next row by
            // itself.
            for (n.t.first(); !n.t.eof();)
                codes.contains(n.t.field(S("NPKALL_PCODE")).asInteger()) ? n.t.next()
                                                                         : n.t.deleteRecord();
            // d is filled here, because a full ration is not a concentrate.
            Table &nd = d->t;
            for (nd.first(); !nd.eof();)
                terms.contains(QStringLiteral("%1/%2/%3")
                                   .arg(nd.field(S("NDPND_DCODE")).asInteger())
                                   .arg(nd.field(S("NDPND_OCODE")).asInteger())
                                   .arg(int(nd.field(S("NDPND_MINMAX")).asBoolean())))
                    ? nd.next()
                    : nd.deleteRecord();
        }
        // Declared outside the walk so that new indicators share one count. The order numbers
        // finally stored are the ration's, as storePkzt is called with withOrder.
        int highest = -1;
        walk(pk, "RCPKZT_CODE", [&] { storePkzt(n.t, d ? &d->t : nullptr, highest, true, false); });
    }
    if (srvn) {
        CategoryTable n(DM->NSrAllTable, "NSRALL_ACODE", m_animal);
        n.t.setIndexFieldNames(S("NSRALL_ORDER"));
        // Shared by the whole walk, so new raw materials get consecutive numbers after the highest
        // stored one.
        int highest = -1;
        walk(s.RcSrvnTable, "RCSRVN_CODE", [&] { storeSrvn(n.t, highest); });
    }
    tx.commit();
}
