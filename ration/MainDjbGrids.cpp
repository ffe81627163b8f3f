// The events of the ration's indicator and ingredient tables on the main
// window: a user's post is checked by the grids' rules (RationGridRules) and
// followed by the recalculation it needs; a delete from the navigator removes
// the ingredient from the ration as the popup's delete does. The program's own
// posts (a calculation mode other than 0, or the grid disabled) pass
// unchecked.

#include <QCheckBox>
#include <QLineEdit>

#include "core/DclDjb.h"
#include "core/ReadEdit.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationGridRules.h"
#include "ration/RationRounding.h"
#include "ration/RationSession.h"

namespace {

bool changed(const db::Table &t, const char *name)
{
    const db::Field &f = t.field(QString::fromLatin1(name));
    return f.value() != f.oldValue();
}

} // namespace

void TDAJBIFORM::connectGridRules()
{
    GridEdit = std::make_unique<RationGridEdit>();
    RationSession &s = *Session;
    s.RcSrvnTable.beforePost = [this](db::Table &t) { RcSrvnTableBeforePost(t); };
    s.RcSrvnTable.afterPost = [this](db::Table &t) { RcSrvnTableAfterPost(t); };
    s.RcSrvnTable.beforeDelete = [this](db::Table &t) { RcSrvnTableBeforeDelete(t); };
    s.RcSrvnTable.afterDelete = [this](db::Table &t) { RcSrvnTableAfterDelete(t); };
    s.RcPkztTable.beforePost = [this](db::Table &t) { RcPkztTableBeforePost(t); };
    s.RcPkztTable.afterPost = [this](db::Table &t) { RcPkztTableAfterPost(t); };
}

void TDAJBIFORM::RcSrvnTableBeforePost(db::Table &t)
{
    GridEdit->typed = {};
    if (Session->SrvnCalcMode != RationSession::CalcAll || !RcSrvnDBGrid->isEnabled() ||
        !rationViewShown())
        return;
    const bool conc = Session->DjbKind == RationSession::Concentrate;
    SrvnTypedMarks &m = GridEdit->typed;
    m.kolich = changed(t, "RCSRVN_KOLICH");
    m.cena = changed(t, "RCSRVN_CENA");
    m.min = changed(t, conc ? "RCSRVN_KMIN" : "RCSRVN_MIN");
    m.max = changed(t, conc ? "RCSRVN_KMAX" : "RCSRVN_MAX");
    m.minSu = !conc && changed(t, "RCSRVN_MINSU");
    m.maxSu = !conc && changed(t, "RCSRVN_MAXSU");
    const QVariant before = t.field(QStringLiteral("RCSRVN_KOLICH")).oldValue();
    GridEdit->KolichBeforeEdit = before.isValid() && !before.isNull() ? before.toDouble() : 0.0;
    SrvnQuantityContext ctx;
    ctx.kolichBeforeEdit = GridEdit->KolichBeforeEdit;
    ctx.totalKol = Session->DjbTotalKol;
    if (CFullkol->isVisible() && CFullkol->isChecked())
        ctx.desiredTotal = [this]() -> std::optional<double> {
            double v = 0.0;
            bool ok = false;
            ReadEditReal(EFullKol, v, QuantityPrecision, 0.0, 1e12, ok, 0);
            return ok ? std::optional<double>(v) : std::nullopt;
        };
    try {
        GridEdit->srvnBeforePost(t, Session->DjbKind, ctx);
    } catch (...) {
        GridEdit->typed = {};
        throw;
    }
}

void TDAJBIFORM::RcSrvnTableAfterPost(db::Table &)
{
    const SrvnTypedMarks m = GridEdit->typed;
    GridEdit->typed = {};
    if (!m.any())
        return;
    RationCompose c(*Session, composeHost());
    if (m.kolich || m.cena)
        c.QuantityChanged();
    else
        c.CalcSrvnLimits(true, m.min, m.max, m.minSu, m.maxSu, false, true);
    Session->DjbChanged = true;
}

void TDAJBIFORM::RcSrvnTableBeforeDelete(db::Table &)
{
    m_srvnNaviDelete = false;
    if (InSrvnRemoval() || !rationViewShown() || Session->SrvnCalcMode != RationSession::CalcAll)
        return;
    RationCompose c(*Session, composeHost());
    m_srvnDeleteFormula =
        BeforeSrvnRemoval(c, [this](qint32 code) { UnmarkSrvnInTree(code); }).formula;
    m_srvnNaviDelete = true;
}

void TDAJBIFORM::RcSrvnTableAfterDelete(db::Table &)
{
    if (!m_srvnNaviDelete)
        return;
    m_srvnNaviDelete = false;
    RationCompose c(*Session, composeHost());
    AfterSrvnRemoval(c);
    c.QuantityChanged();
    if (m_srvnDeleteFormula)
        c.RecalcFormulas();
}

void TDAJBIFORM::RcPkztTableBeforePost(db::Table &t)
{
    if (Session->PkztCalcMode != RationSession::CalcAll || !RcPkztDBGrid->isEnabled() ||
        !rationViewShown())
        return;
    GridEdit->MinusTyped = GridEdit->MinusTyped || changed(t, "RCPKZT_MINUS");
    GridEdit->PlusTyped = GridEdit->PlusTyped || changed(t, "RCPKZT_PLUS");
    if (changed(t, "RCPKZT_MINUS") || changed(t, "RCPKZT_PLUS") || changed(t, "RCPKZT_KMIN") ||
        changed(t, "RCPKZT_KMAX"))
        GridEdit->PkztGridEdit = true;
    try {
        GridEdit->pkztBeforePost(t);
    } catch (...) {
        GridEdit->PkztGridEdit = GridEdit->MinusTyped = GridEdit->PlusTyped = false;
        throw;
    }
}

void TDAJBIFORM::RcPkztTableAfterPost(db::Table &t)
{
    if (GridEdit->pkztAfterPost(t, Session->DjbKind))
        Session->DjbChanged = true;
}
