// The events of the ration's indicator and ingredient tables on the main
// window: a cell the user typed into in a grid marks its row, and a post of a
// marked row is checked by the grids' rules (RationGridRules) and followed by
// the recalculation it needs; a delete from the navigator removes the
// ingredient from the ration as the popup's delete does. The program's own
// posts (no typed cell, a calculation mode other than 0, or the grid
// disabled) pass unchecked.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>

#include "balancing/Sufficiency.h"
#include "core/DclDjb.h"
#include "core/ReadEdit.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationGridRules.h"
#include "ration/RationRounding.h"
#include "ration/RationSession.h"

namespace {

// The field of the grid's current column (the cell the user just typed into).
QString typedField(DBGrid *grid)
{
    const int c = grid->currentIndex().column();
    return c >= 0 && c < grid->model()->columnCount() ? grid->column(c).fieldName : QString();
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
    buildRcSrvnMenu();
    // A text the user typed into a cell marks what the post will check.
    connect(RcSrvnDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this] {
        const QString f = typedField(RcSrvnDBGrid);
        SrvnTypedMarks &m = GridEdit->typed;
        m.kolich = m.kolich || f == QLatin1String("RCSRVN_KOLICH");
        m.cena = m.cena || f == QLatin1String("RCSRVN_CENA");
        m.min = m.min || f == QLatin1String("RCSRVN_MIN") || f == QLatin1String("RCSRVN_KMIN");
        m.max = m.max || f == QLatin1String("RCSRVN_MAX") || f == QLatin1String("RCSRVN_KMAX");
        m.minSu = m.minSu || f == QLatin1String("RCSRVN_MINSU");
        m.maxSu = m.maxSu || f == QLatin1String("RCSRVN_MAXSU");
    });
    connect(RcPkztDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this] {
        const QString f = typedField(RcPkztDBGrid);
        if (f == QLatin1String("RCPKZT_MINUS"))
            GridEdit->MinusTyped = true;
        else if (f == QLatin1String("RCPKZT_PLUS"))
            GridEdit->PlusTyped = true;
        else if (f != QLatin1String("RCPKZT_KMIN") && f != QLatin1String("RCPKZT_KMAX"))
            return;
        GridEdit->PkztGridEdit = true;
    });
    // A cancelled edit leaves no mark behind.
    s.RcSrvnTable.afterCancel = [this](db::Table &) { GridEdit->typed = {}; };
    s.RcPkztTable.afterCancel = [this](db::Table &) {
        GridEdit->PkztGridEdit = GridEdit->MinusTyped = GridEdit->PlusTyped = false;
    };
}

void TDAJBIFORM::RcSrvnTableBeforePost(db::Table &t)
{
    if (Session->SrvnCalcMode != RationSession::CalcAll || !RcSrvnDBGrid->isEnabled() ||
        !rationViewShown() || !GridEdit->typed.any())
        return;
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
    // A refusal keeps the marks: the row stays in edit with what was typed.
    GridEdit->srvnBeforePost(t, Session->DjbKind, ctx);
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

// ---------------------------------------------------------------------------
// The ingredient grid's popup

void TDAJBIFORM::buildRcSrvnMenu()
{
    RcSrvnMenu = new QMenu(RcSrvnDBGrid);
    RcSrvnMenu->setObjectName(QStringLiteral("RcSrvnMenu"));
    onCommand(addItem(RcSrvnMenu, QStringLiteral("DSPMenu"), QStringLiteral("Изтриване"),
                      QKeySequence(Qt::CTRL | Qt::Key_Delete)),
              &QAction::triggered, &TDAJBIFORM::DSPMenuClick);
    RcSrvnMenu->addSeparator();
    onCommand(addItem(RcSrvnMenu, QStringLiteral("RSrvnCut"), QStringLiteral("Преместване (Cut)"),
                      QKeySequence(Qt::CTRL | Qt::Key_R)),
              &QAction::triggered, &TDAJBIFORM::RSrvnCutClick);
    onCommand(addItem(RcSrvnMenu, QStringLiteral("RSrvnPaste"), QStringLiteral("Поставяне (Paste)"),
                      QKeySequence(Qt::CTRL | Qt::Key_Q)),
              &QAction::triggered, &TDAJBIFORM::RSrvnPasteClick);
    for (QAction *a : RcSrvnMenu->actions())
        if (!a->isSeparator()) {
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            RcSrvnDBGrid->addAction(a);
        }
    RcSrvnDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RcSrvnDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        RcSrvnMenuPopup();
        RcSrvnMenu->popup(RcSrvnDBGrid->viewport()->mapToGlobal(pos));
    });
}

void TDAJBIFORM::RcSrvnMenuPopup()
{
    db::Table &t = Session->RcSrvnTable;
    const bool editing =
        t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert;
    const bool idle = SrvnCutCode < 0 && !editing && t.active() && !t.isEmpty();
    item(QStringLiteral("DSPMenu"))->setEnabled(idle);
    item(QStringLiteral("RSrvnCut"))->setEnabled(idle && t.recordCount() > 1);
    item(QStringLiteral("RSrvnPaste"))->setEnabled(SrvnCutCode >= 0);
}

bool TDAJBIFORM::PostSrvnRow()
{
    if (SrvnCutCode >= 0)
        return false;
    db::Table &t = Session->RcSrvnTable;
    if (t.state() != db::Table::State::Edit && t.state() != db::Table::State::Insert)
        return true;
    try {
        t.post();
    } catch (const db::Abort &) {
        RcSrvnDBGrid->setFocus();
        return false;
    }
    return true;
}

void TDAJBIFORM::DSPMenuClick()
{
    db::Table &t = Session->RcSrvnTable;
    if (!rationViewShown() || !t.active() || t.isEmpty() || !PostSrvnRow())
        return;
    const QString name = t.field(QStringLiteral("RCSRVN_CalcNAME")).asString().toUpper();
    if (!Dialogs::confirm(QStringLiteral("Изтриване на суровината\n") + name +
                          QStringLiteral("\nот дажбата?")))
        return;
    RationCompose c(*Session, composeHost());
    DeleteSrvnAndRecalc(c, [this](qint32 code) { UnmarkSrvnInTree(code); });
}

void TDAJBIFORM::RSrvnCutClick()
{
    db::Table &t = Session->RcSrvnTable;
    if (!rationViewShown() || !t.active() || t.recordCount() < 2 ||
        t.indexFieldNames() != QLatin1String("RCSRVN_ORDER") || !PostSrvnRow())
        return;
    LockRationUi();
    SrvnCutCode = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
    RcSrvnDBGrid->viewport()->update();
}

void TDAJBIFORM::RSrvnPasteClick()
{
    if (SrvnCutCode < 0)
        return;
    const qint32 moved = SrvnCutCode;
    auto end = [this] {
        SrvnCutCode = -1;
        UnlockRationUi();
        RcSrvnDBGrid->viewport()->update();
    };
    db::Table &t = Session->RcSrvnTable;
    try {
        if (t.indexFieldNames() == QLatin1String("RCSRVN_ORDER") && !t.isEmpty()) {
            const qint32 target = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
            RationCompose c(*Session);
            MoveSrvnOrder(c, moved, target);
        }
    } catch (...) {
        t.locate(QStringLiteral("RCSRVN_CODE"), moved);
        end();
        throw;
    }
    end();
}
