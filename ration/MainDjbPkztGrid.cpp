// The main window's side of the ration's indicator grid: its popups, its
// double clicks and keys, and the post events of the indicator table. The
// rules are the grid's model's (ration/RationPkztGrid.h) and the grid rules'
// (ration/RationGridRules.h); these handlers show their results and take the
// window's locks.

#include <QAction>
#include <QMenu>

#include "balancing/Sufficiency.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "ration/MainDjb.h"
#include "ration/RationGridRules.h"
#include "ration/RationSession.h"

void TDAJBIFORM::buildFullPopup()
{
    auto gridItem = [this](QMenu *menu, QWidget *grid, const char *name, const QString &caption,
                           const QKeySequence &key, void (TDAJBIFORM::*handler)()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            grid->addAction(a);
        }
        items.insert(a->objectName(), a);
        // Items without a handler here are connected with the balancing
        // commands.
        if (handler)
            onCommand(a, &QAction::triggered, handler);
    };
    // The indicator grid's popup: the extended limits and the reference
    // indicator (connected with the balancing commands).
    FullPopup = new QMenu(RcPkztDBGrid);
    FullPopup->setObjectName(QStringLiteral("FullPopup"));
    gridItem(FullPopup, RcPkztDBGrid, "NExtMin", QStringLiteral("Разширен минимум"),
             QKeySequence(Qt::CTRL | Qt::Key_E), nullptr);
    gridItem(FullPopup, RcPkztDBGrid, "NExtMax", QStringLiteral("Разширен максимум"),
             QKeySequence(Qt::CTRL | Qt::Key_G), nullptr);
    FullPopup->addSeparator();
    gridItem(FullPopup, RcPkztDBGrid, "NToward", QStringLiteral("Отчитане спрямо ..."), {},
             nullptr);
    gridItem(FullPopup, RcPkztDBGrid, "NNoToward", QStringLiteral("Без относително отчитане"), {},
             nullptr);
    for (const char *name : {"NExtMin", "NExtMax"})
        item(QString::fromLatin1(name))->setCheckable(true);
    RcPkztDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RcPkztDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        db::Table &t = Session->RcPkztTable;
        if (!t.active() || t.isEmpty())
            return;
        FullPopupPopup();
        FullPopup->popup(RcPkztDBGrid->viewport()->mapToGlobal(pos));
    });
    connect(RcPkztDBGrid, &DBGrid::titleClicked, this, [this](int column) {
        if (column == RcPkztDBGrid->columnIndex(QStringLiteral("RCPKZT_DOST")))
            guarded(QStringLiteral("DostTitleClick"), [this] { DostTitleClick(); });
    });
}

void TDAJBIFORM::FullPopupPopup()
{
    db::Table &t = Session->RcPkztTable;
    const bool row = t.active() && !t.isEmpty();
    const bool concentrate = Session->DjbKind == RationSession::Concentrate;
    QAction *extMin = item(QStringLiteral("NExtMin"));
    QAction *extMax = item(QStringLiteral("NExtMax"));
    extMin->setVisible(!concentrate);
    extMax->setVisible(!concentrate);
    bool minOn = false, maxOn = false, toward = false;
    bool yesMinus = false, yesPlus = false;
    if (row) {
        const bool fmin = !t.field(QStringLiteral("RCPKZT_CalcFMIN")).asString().isEmpty();
        const bool fmax = !t.field(QStringLiteral("RCPKZT_CalcFMAX")).asString().isEmpty();
        const db::Field &minus = t.field(QStringLiteral("RCPKZT_MINUS"));
        const db::Field &plus = t.field(QStringLiteral("RCPKZT_PLUS"));
        minOn = !concentrate && !minus.isNull() && fmin;
        maxOn = !concentrate && !plus.isNull() && RealCompare(3, plus.asFloat(), 0.0) == 1 &&
                (fmin || fmax);
        yesMinus = t.field(QStringLiteral("RCPKZT_YESMINUS")).asBoolean();
        yesPlus = t.field(QStringLiteral("RCPKZT_YESPLUS")).asBoolean();
        toward = !t.field(QStringLiteral("RCPKZT_TOWARD")).asString().isEmpty();
    }
    extMin->setEnabled(minOn);
    extMin->setChecked(yesMinus);
    extMax->setEnabled(maxOn);
    extMax->setChecked(yesPlus);
    item(QStringLiteral("NToward"))->setEnabled(row && !concentrate);
    item(QStringLiteral("NNoToward"))->setEnabled(row && !concentrate && toward);
}

void TDAJBIFORM::RcPkztTableBeforePost(db::Table &t)
{
    if (Session->PkztCalcMode != RationSession::CalcAll || !RcPkztDBGrid->isEnabled() ||
        !rationViewShown())
        return;
    GridEdit->pkztBeforePost(t);
}

void TDAJBIFORM::RcPkztTableAfterPost(db::Table &t)
{
    if (!GridEdit->pkztAfterPost(t, Session->DjbKind))
        return;
    Session->DjbChanged = true;
    // A changed tolerance of a full or base ration changes the bounds the
    // estimate is measured against.
    if (Session->DjbKind != RationSession::Concentrate && !SufficiencyEstimateRunning())
        EstimateFrozen();
}
