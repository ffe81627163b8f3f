// The ration menu's commands on the ingredients' quantities: "Закръгляне"
// rounds them (to the desired total when one is set), "Изтриване на
// суровините с нулево съдържание" removes the ingredients without quantity.
// The rules are in RationRounding; these handlers gather the window's state.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include "core/ReadEdit.h"
#include "platform/db/Table.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationRounding.h"
#include "ration/RationSession.h"

void TDAJBIFORM::connectRounding()
{
    if (QAction *a = item(QStringLiteral("NRounding")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::NRoundingClick);
    if (QAction *a = item(QStringLiteral("NSZero")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::NSZeroClick);
}

void TDAJBIFORM::NRoundingClick()
{
    if (!rationViewShown())
        return;
    db::Table &t = Session->RcSrvnTable;
    if (!t.active() || t.isEmpty())
        return;
    std::optional<double> desired;
    if (CFullkol->isVisible() && CFullkol->isChecked()) {
        double v = 0.0;
        bool ok = false;
        // An unreadable total has had its message; nothing changes.
        ReadEditReal(EFullKol, v, QuantityPrecision, 1, 1, ok, 0);
        if (!ok)
            return;
        desired = v;
    }
    RationCompose c(*Session, composeHost());
    RoundRationQuantities(c, desired);
}

void TDAJBIFORM::NSZeroClick()
{
    if (!rationViewShown())
        return;
    auto editing = [](db::Table &t) {
        return t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert;
    };
    if (editing(Session->RcSrvnTable) || editing(Session->RcPkztTable))
        return;
    RationCompose c(*Session, composeHost());
    RemoveEmptyQuantities(c, [this](qint32 code) { UnmarkSrvnInTree(code); });
}

void TDAJBIFORM::UnmarkSrvnInTree(qint32 code)
{
    QTreeWidgetItem *sel = SrvnTree->currentItem();
    if (sel && hasSrvnRec(sel) && srvnRec(sel).Code == code) {
        TreeView::setStateIndex(sel, -1);
        return;
    }
    QTreeWidgetItem *first = SrvnTree->topLevelItemCount() ? SrvnTree->topLevelItem(0) : nullptr;
    for (QTreeWidgetItem *n = first ? SrvnTree->nextInTreeOrder(first) : nullptr; n;
         n = SrvnTree->nextInTreeOrder(n))
        if (hasSrvnRec(n) && TreeView::stateIndex(n) == 6 && srvnRec(n).Code == code) {
            TreeView::setStateIndex(n, -1);
            return;
        }
}
