// Refreshing the open ration from its category's norms and writing a
// ration's limits back into them.

#include "norms/RationNorms.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/StrUtil.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "ration/RationCompose.h"

using db::Field;
using db::Table;

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

QString categoryFilter(const char *field, int code)
{
    return S(field) + QStringLiteral("='") + QString::number(code) + QLatin1Char('\'');
}

// A stored norm table opened on the category, closed with its filter cleared
// when the scope ends.
struct CategoryTable {
    Table &t;
    CategoryTable(Table &table, const char *field, int code) : t(table)
    {
        t.setFilter(categoryFilter(field, code));
        t.setFiltered(true);
        if (!t.active())
            t.open();
        t.refresh();
    }
    ~CategoryTable()
    {
        t.close();
        t.setFiltered(false);
        t.setFilter(QString());
    }
};

// The display form of a stored formula: its first line, converted.
QString displayFormula(const Field &f)
{
    if (f.isNull())
        return {};
    const QString first = f.asString().section(QLatin1Char('\n'), 0, 0).trimmed();
    QString shown;
    if (!first.isEmpty())
        LoadConvert(first, FormulaParams, shown);
    return shown;
}

// The stored form of a formula of the ration; NULL when empty.
void storeFormula(Field &to, const QString &display)
{
    QString stored;
    if (RemoveBlanks(display).isEmpty() || !SaveConvert(display, FormulaParams, stored) ||
        stored.isEmpty())
        to.clear();
    else
        to.setAsString(stored);
}

void copyOrClear(Field &to, const Field &from)
{
    if (from.isNull())
        to.clear();
    else
        to.setValue(from.value());
}

// Runs a change of the working tables in one transaction; after a failure the
// tables show their rows as they were again.
template <typename F> void inTransaction(std::initializer_list<Table *> tables, F &&change)
{
    try {
        db::Transaction tx;
        change();
        tx.commit();
    } catch (...) {
        for (Table *t : tables)
            if (t->active()) {
                if (t->state() != Table::State::Browse)
                    t->cancel();
                t->refresh();
            }
        throw;
    }
}

QString question(const QStringList &middle)
{
    QStringList lines{QStringLiteral("ВНИМАНИЕ!"), QString()};
    lines << middle << QString() << QStringLiteral("СИГУРНИ ЛИ СТЕ, ЧЕ ЩЕ АКТУАЛИЗИРАТЕ НОРМАТА?");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

RationNorms::RationNorms(RationCompose &compose, int animalCode, QString categoryName)
    : c(compose), m_animal(animalCode), m_name(std::move(categoryName))
{
}

void RationNorms::RestoreSrvnLimits(bool all)
{
    RationSession &s = c.session();
    Table &sv = s.RcSrvnTable;
    if (!sv.active() || sv.isEmpty())
        return;
    Hourglass hourglass;
    bool formulas = false;
    inTransaction({&sv}, [&] {
        c.openPutTables(m_animal);
        struct Close {
            RationCompose &c;
            ~Close() { c.closePutTables(); }
        } close{c};
        auto one = [&] {
            bool placed = false;
            c.PutSrvnInRation(s.DjbKind, m_animal, sv.field(S("RCSRVN_CODE")).asInteger(), false,
                              false, false, true, false, false, false, false, 255, placed,
                              formulas);
        };
        if (all) {
            qint32 code = 0;
            c.FreezeSrvn(code, RationSession::CalcCatalogue);
            for (sv.first(); !sv.eof(); sv.next())
                one();
            c.ThawSrvn(code);
        } else {
            one();
        }
        if (formulas)
            c.RecalcFormulas();
    });
    s.DjbChanged = true;
}

void RationNorms::RestoreSumRestr()
{
    RationSession &s = c.session();
    Table &r = s.RestrTable;
    if (s.DjbKind == RationSession::Concentrate || !r.active())
        return;
    const qint32 here = r.isEmpty() ? 0 : r.field(S("RESTR_CODE")).asInteger();
    inTransaction({&r}, [&] {
        CategoryTable n(DM->NSumAllTable, "NSUMALL_ACODE", m_animal);
        for (r.first(); !r.eof(); r.next()) {
            r.edit();
            if (n.t.locate(S("NSUMALL_VIDCODE"), r.field(S("RESTR_CODE")).asInteger())) {
                for (const char *side : {"MIN", "MAX"}) {
                    const QString shown = displayFormula(n.t.field(S("NSUMALL_F") + S(side)));
                    Field &f = r.field(S("RESTR_F") + S(side));
                    shown.isEmpty() ? f.clear() : f.setAsString(shown);
                    r.field(S("RESTR_B") + S(side)).setAsBoolean(!shown.isEmpty());
                }
            } else {
                for (const char *f : {"RESTR_FMIN", "RESTR_MIN", "RESTR_FMAX", "RESTR_MAX"})
                    r.field(S(f)).clear();
                r.field(S("RESTR_BMIN")).setAsBoolean(false);
                r.field(S("RESTR_BMAX")).setAsBoolean(false);
            }
            r.post();
        }
        c.RecalcFormulas();
    });
    if (here)
        r.locate(S("RESTR_CODE"), here);
    s.DjbChanged = true;
}

void RationNorms::RestoreOneRestr()
{
    RationSession &s = c.session();
    Table &r = s.RestrTable;
    if (s.DjbKind == RationSession::Concentrate || !r.active() || r.isEmpty())
        return;
    const bool wasEditing = r.state() != Table::State::Browse;
    inTransaction({&r}, [&] {
        CategoryTable n(DM->NSumAllTable, "NSUMALL_ACODE", m_animal);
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

void RationNorms::RestoreParams()
{
    RationSession &s = c.session();
    Table &p = s.DParamTable;
    if (s.DjbKind == RationSession::Concentrate || !p.active())
        return;
    inTransaction({&p}, [&] {
        CategoryTable n(DM->NParamTable, "NPARAM_ACODE", m_animal);
        qint32 code = 0;
        c.FreezeParam(code, false);
        struct Thaw {
            RationCompose &c;
            qint32 &code;
            ~Thaw() { c.ThawParam(code); }
        } thaw{c, code};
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

void RationNorms::OrderPkztAsCatalogue()
{
    RationSession &s = c.session();
    Table &t = s.RcPkztTable;
    if (!t.active() || t.recordCount() <= 1)
        return;
    const quint8 mode = s.PkztCalcMode;
    s.PkztCalcMode = RationSession::CalcNone;
    const qint32 here = t.field(S("RCPKZT_CODE")).asInteger();
    const QString index = t.indexFieldNames();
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
    inTransaction({&t}, [&] {
        t.setIndexFieldNames(S("RCPKZT_CODE"));
        for (t.first(); !t.eof(); t.next()) {
            if (!catalogue.locate(S("PKZT_CODE ID"), t.field(S("RCPKZT_CODE")).asInteger()))
                continue;
            t.edit();
            t.field(S("RCPKZT_ORDER")).setAsInteger(catalogue.field(S("PKZT_ORDER")).asInteger());
            t.post();
        }
        t.setIndexFieldNames(S("RCPKZT_ORDER"));
        QList<db::Bookmark> rows;
        for (t.first(); !t.eof(); t.next())
            rows << t.bookmark();
        int n = 0;
        for (const db::Bookmark &b : rows) {
            t.gotoBookmark(b);
            t.edit();
            t.field(S("RCPKZT_ORDER")).setAsInteger(++n);
            t.post();
        }
    });
    if (!catOpen)
        catalogue.close();
    s.DjbChanged = changed;
}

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

bool RationNorms::WriteSrvnLimits()
{
    RationSession &s = c.session();
    Table &sv = s.RcSrvnTable;
    if (!sv.active() || sv.isEmpty() || !Dialogs::confirm(SrvnWriteQuestion()))
        return false;
    const qint32 code = sv.field(S("RCSRVN_CODE")).asInteger();
    db::Transaction tx;
    CategoryTable n(DM->NSrAllTable, "NSRALL_ACODE", m_animal);
    Table &t = n.t;
    t.setIndexFieldNames(S("NSRALL_ORDER"));
    if (t.locate(S("NSRALL_SCODE"), code)) {
        t.edit();
    } else {
        int highest = 0;
        for (t.first(); !t.eof(); t.next())
            highest = std::max(highest, t.field(S("NSRALL_ORDER")).asInteger());
        t.append();
        t.field(S("NSRALL_ACODE")).setAsInteger(m_animal);
        t.field(S("NSRALL_SCODE")).setAsInteger(code);
        t.field(S("NSRALL_ORDER")).setAsInteger(highest + 1);
    }
    auto from = [&sv](const char *f) -> const Field & { return sv.field(S("RCSRVN_") + S(f)); };
    auto to = [&t](const char *f) -> Field & { return t.field(S("NSRALL_") + S(f)); };
    if (s.DjbKind == RationSession::Concentrate) {
        copyOrClear(to("KMIN"), from("KMIN"));
        copyOrClear(to("KMAX"), from("KMAX"));
    } else {
        // A formula replaces both constants of its side; no formula clears the
        // stored one and takes the constants.
        struct Side {
            const char *formula, *asFed, *dm;
        };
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
    tx.commit();
    return true;
}

bool RationNorms::WriteRestr()
{
    RationSession &s = c.session();
    Table &r = s.RestrTable;
    if (s.DjbKind == RationSession::Concentrate || !r.active() || r.isEmpty() ||
        !Dialogs::confirm(RestrWriteQuestion()))
        return false;
    const qint32 group = r.field(S("RESTR_CODE")).asInteger();
    db::Transaction tx;
    CategoryTable n(DM->NSumAllTable, "NSUMALL_ACODE", m_animal);
    Table &t = n.t;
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
    tx.commit();
    return true;
}
