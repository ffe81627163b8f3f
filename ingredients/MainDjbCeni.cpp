// The ration's price commands of the main window (every ingredient, or the
// current one, takes the price valid at a chosen day) and the additional
// information on the current ration ingredient.

#include <QDateEdit>
#include <QTreeWidgetItemIterator>

#include "core/DclDjb.h"
#include "ingredients/InfoForm.h"
#include "ingredients/NewDate.h"
#include "ingredients/RationCeni.h"
#include "platform/db/Table.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

namespace {

// Runs the date dialog and writes the picked day to day only when it was accepted; after a cancel
// day is left as it was. With atRight the dialog's right edge ends 10 units inside the owner's: an
// owner 1000 wide, a form 200 wide and a unit of 20 give left = 1000 - 200 - 200 = 600.
bool chooseDay(QWidget *owner, const QString &caption, bool atRight, QDate &day)
{
    TNewDateForm form(owner);
    form.setWindowTitle(caption);
    // The caption is set before this, since it can widen the form and the right-hand position uses
    // form.width().
    form.adjustSize();
    const int left =
        atRight ? owner->width() - 10 * CtrlHeightUnit - form.width() : 10 * CtrlHeightUnit;
    form.move(owner->mapToGlobal(QPoint(left, (atRight ? 6 : 2) * CtrlHeightUnit)));
    if (Modal::run(&form) != QDialog::Accepted)
        return false;
    day = form.CnrDate->date();
    return true;
}

} // namespace

void TDAJBIFORM::NCeniDataClick()
{
    db::Table &t = Session->RcSrvnTable;
    if (!t.active() || t.isEmpty())
        return;
    QDate day;
    if (!chooseDay(this, QStringLiteral("Ценоразпис от дата"), false, day))
        return;
    RationCompose c(*Session, composeHost());
    CeniDataToRation(c, day, true);
}

void TDAJBIFORM::CPMenuClick()
{
    db::Table &t = Session->RcSrvnTable;
    if (!t.active() || t.isEmpty())
        return;
    QDate day;
    if (!chooseDay(this, QStringLiteral("Цена от дата"), true, day))
        return;
    RationCompose c(*Session, composeHost());
    CeniDataToRation(c, day, false);
}

void TDAJBIFORM::DopMenuClick()
{
    TInfoData info;
    {
        RationCompose c(*Session, composeHost());
        qint32 srvn = 0;
        c.FreezeSrvn(srvn, RationSession::CalcAll);
        const bool filled = FillInfo(c, info);
        // The thaw comes before the test of filled, so a ration without a row does not stay
        // frozen.
        c.ThawSrvn(srvn);
        if (!filled)
            return;
    }
    TInfoForm form(this);
    form.Fill(info);
    if (Modal::run(&form) != TInfoForm::Retry)
        return;
    // NPropertiesClick works on the tree's current node, so the node with the shown code is made
    // current first. When no node has that code, nothing opens.
    for (QTreeWidgetItemIterator it(SrvnTree); *it; ++it)
        if (hasSrvnRec(*it) && srvnRec(*it).Code == info.Code) {
            SrvnTree->setCurrentItem(*it);
            NPropertiesClick();
            return;
        }
}
