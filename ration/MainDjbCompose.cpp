// Composing the ration on the main window: the loader with what only the
// window knows (the layout question, the ingredient tree, the totals line),
// the drop of an ingredient from the tree onto the ration's ingredient grid,
// "В ДАЖБАТА" and the standard-ingredient items of the ration menu. The rules
// are RationCompose's; these methods only gather the window's state.

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>

#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "norms/FullKind.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"
#include "ration/SPDjb.h"

namespace {

// One test of the node's icon decides what counts as an ingredient. The loader's node list, the
// marking and the drop check share it, so an icon accepted here is accepted by all three.
bool ingredientImage(int image)
{
    return image == 2 || image == 9 || image == 13 || image == 14;
}

} // namespace

void TDAJBIFORM::connectCompose()
{
    // The loader receives a function that builds a host, not a finished host.
    RationCompose::installLoader([this] { return composeHost(); });
    RcSrvnDBGrid->onDragOver = [this](QDropEvent *e, int) {
        return RcSrvnDBGridDragOver(e ? e->mimeData() : nullptr);
    };
    RcSrvnDBGrid->onDragDrop = [this](QDropEvent *e, int) {
        guarded(QStringLiteral("RcSrvnDBGridDragDrop"),
                [&] { RcSrvnDBGridDragDrop(e ? e->mimeData() : nullptr); });
    };
    if (QAction *a = item(QStringLiteral("NInDjb")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::NInDjbClick);
    if (QAction *a = item(QStringLiteral("NSOrderAsDB")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::NSOrderAsDBClick);
    // The standard ingredients of every new ration, of base rations, of
    // concentrates.
    const std::pair<const char *, int> defaults[] = {
        {"NADefault", 0}, {"NODefault", 2}, {"NKDefault", 1}};
    // The init-capture copies the number into each handler, because the loop's structured binding
    // is gone once the loop ends. An item the menu lacks is skipped.
    for (const auto &[name, layout] : defaults)
        if (QAction *a = item(QString::fromLatin1(name)))
            onCommand(a, &QAction::triggered,
                      [this, layout = layout] { DefaultSrvnClick(layout); });
}

RationHost TDAJBIFORM::composeHost()
{
    RationHost h;
    // No value means that the form could not be created. Otherwise the index is read after the
    // modal run and before the form is deleted.
    h.askLayout = [this]() -> std::optional<int> {
        TFullKindForm *form = nullptr;
        try {
            form = new TFullKindForm(this);
        } catch (const std::exception &) {
            return std::nullopt;
        }
        Modal::run(form);
        const int index = form->itemIndex();
        delete form;
        return index;
    };
    h.treeNodes = [this] {
        QList<RationTreeNode> nodes;
        QTreeWidgetItem *first =
            SrvnTree->topLevelItemCount() ? SrvnTree->topLevelItem(0) : nullptr;
        // The walk starts at the node after the first top-level item, so that item itself is not
        // tested. An empty tree gives a null start and an empty list.
        for (QTreeWidgetItem *n = first ? SrvnTree->nextInTreeOrder(first) : nullptr; n;
             n = SrvnTree->nextInTreeOrder(n)) {
            const int image = TreeView::imageIndex(n);
            if (!ingredientImage(image) || !hasSrvnRec(n))
                continue;
            const SrvnNodeRec rec = srvnRec(n);
            nodes << RationTreeNode{rec.Code, image, rec.Vid};
        }
        return nodes;
    };
    h.markInRation = [this](qint32 code) {
        QTreeWidgetItem *first =
            SrvnTree->topLevelItemCount() ? SrvnTree->topLevelItem(0) : nullptr;
        for (QTreeWidgetItem *n = first ? SrvnTree->nextInTreeOrder(first) : nullptr; n;
             n = SrvnTree->nextInTreeOrder(n)) {
            // hasSrvnRec is asked before srvnRec, as a node may carry no record. The walk ends at
            // the first match, so of two nodes with the same code only the earlier one gets the
            // mark.
            if (hasSrvnRec(n) && ingredientImage(TreeView::imageIndex(n)) &&
                srvnRec(n).Code == code) {
                TreeView::setStateIndex(n, 6);
                return;
            }
        }
    };
    h.desiredTotal = [this]() -> std::optional<double> {
        if (!LLOst->isVisible())
            return std::nullopt;
        double v = 0.0;
        bool ok = false;
        ReadEditReal(EFullKol, v, QuantityPrecision, 1, 1, ok, 0);
        // A text that cannot be read gives no value, so the caller can tell it from a total of 0.
        return ok ? std::optional<double>(v) : std::nullopt;
    };
    h.fixedTotal = [this]() -> std::optional<double> {
        if (!CFullkol->isVisible() || !CFullkol->isChecked())
            return std::nullopt;
        double v = 0.0;
        bool ok = false;
        ReadRealSilent(EFullKol->text(), v, QuantityPrecision, -1e12, 1e12, ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    };
    // An absent ost leaves the old text of LOst standing. The labels are resized before
    // PlaceTotalsLine, because their widths have just changed with the texts.
    h.totalsLine = [this](const QString &kol, const QString &cena,
                          const std::optional<QString> &ost) {
        LKol->setText(kol);
        LCena->setText(cena);
        if (ost)
            LOst->setText(*ost);
        LKol->adjustSize();
        LCena->adjustSize();
        LOst->adjustSize();
        PlaceTotalsLine();
    };
    h.matrixView = [this] { return SPDjbForm ? SPDjbForm->view() : 0; };
    // A full ration shows all three items, a base ration only NODefault and a concentrate only
    // NKDefault.
    h.showDefaultItems = [this](quint8 kind) {
        QAction *all = item(QStringLiteral("NADefault"));
        QAction *base = item(QStringLiteral("NODefault"));
        QAction *conc = item(QStringLiteral("NKDefault"));
        if (all)
            all->setVisible(kind == RationSession::FullRation);
        if (base)
            base->setVisible(kind != RationSession::Concentrate);
        if (conc)
            conc->setVisible(kind != RationSession::BaseRation);
    };
    return h;
}

bool TDAJBIFORM::CanPutInRation()
{
    if (!rationViewShown() || MarkedSrvnNode)
        return false;
    QTreeWidgetItem *n = SrvnTree->currentItem();
    // State -1 is a node without a mark. An ingredient already put in the ration carries 6 and is
    // refused here.
    return n && ingredientImage(TreeView::imageIndex(n)) && TreeView::stateIndex(n) == -1;
}

bool TDAJBIFORM::RcSrvnDBGridDragOver(const QMimeData *source)
{
    // The drag must carry the address of SrvnTree, written as a number, so a drag that began in
    // another tree is refused.
    if (!CanPutInRation() || SrvnEditing || MarkedSrvnNode || !source ||
        source->data(TreeView::mimeType()) != QByteArray::number(quintptr(SrvnTree)))
        return false;
    db::Table &t = Session->RcSrvnTable;
    // With no open table or no rows there is nothing to collide with, so the duplicate check is
    // skipped.
    if (!t.active() || t.isEmpty())
        return true;
    const QTreeWidgetItem *n = SrvnTree->currentItem();
    RationCompose c(*Session);
    return !c.srvnInRation(srvnRec(n).Code);
}

// The checks of the drag-over are repeated because NInDjbClick comes here directly, with no drag
// before it. The ingredient is the tree's current node, so the mime data is not needed.
void TDAJBIFORM::RcSrvnDBGridDragDrop(const QMimeData *)
{
    if (!CanPutInRation() || SrvnEditing || MarkedSrvnNode)
        return;
    QTreeWidgetItem *node = SrvnTree->currentItem();
    const int animal = animalCode(AnimalTree->currentItem());
    const int srvn = srvnRec(node).Code;
    RationCompose c(*Session, composeHost());
    // The node is marked only when DropSrvn reports success, which keeps the tree's marks in step
    // with the ration.
    if (c.DropSrvn(animal, srvn)) {
        TreeView::setStateIndex(node, 6);
        RcSrvnDBGrid->setFocus();
    }
}

// Tree popup "В ДАЖБАТА" and the tool button STBDajba.
void TDAJBIFORM::NInDjbClick()
{
    RcSrvnDBGridDragDrop(nullptr);
}

// Ration menu "Включване на всички стандартни суровини" (for base rations,
// for concentrates).
void TDAJBIFORM::DefaultSrvnClick(int layoutChoice)
{
    if (!rationViewShown())
        return;
    RationSession &s = *Session;
    const int animal = animalCode(AnimalTree->currentItem());
    const int before = s.RcSrvnTable.recordCount();
    try {
        // Adding the ingredients, the formulas and the quantities form one unit, committed only
        // when all three steps have passed. On an exception the transaction object is destroyed
        // before the catch block runs, so the block sees the tables as they stand after that.
        db::Transaction transaction;
        RationCompose c(s, composeHost());
        c.DefaultSrvn(s.DjbKind, animal, layoutChoice);
        c.RecalcFormulas();
        c.QuantityChanged();
        transaction.commit();
    } catch (...) {
        // The ingredients that did not stay in the ration lose their mark.
        RationCompose c(s);
        // Each marked node is compared with the ration itself: a code no longer found there goes
        // from 6 back to -1, after which the error travels on.
        for (QTreeWidgetItem *n = SrvnTree->topLevelItemCount() ? SrvnTree->topLevelItem(0)
                                                                : nullptr;
             n; n = SrvnTree->nextInTreeOrder(n))
            if (TreeView::stateIndex(n) == 6 && hasSrvnRec(n) && !c.srvnInRation(srvnRec(n).Code))
                TreeView::setStateIndex(n, -1);
        throw;
    }
    if (s.RcSrvnTable.recordCount() != before)
        s.DjbChanged = true;
}

// Ration menu "Суровини" / "Подреждане като в БД": the ingredients in the
// order of the tree.
void TDAJBIFORM::NSOrderAsDBClick()
{
    QHash<qint32, int> positions;
    int i = 0;
    // The counter runs over every node, marked or not, so positions may have gaps but keep the
    // tree's order: marked nodes in the third and sixth place get 2 and 5. A code met twice keeps
    // its first position.
    for (QTreeWidgetItem *n = SrvnTree->topLevelItemCount() ? SrvnTree->topLevelItem(0) : nullptr;
         n; n = SrvnTree->nextInTreeOrder(n), ++i)
        if (TreeView::stateIndex(n) == 6 && hasSrvnRec(n) && !positions.contains(srvnRec(n).Code))
            positions.insert(srvnRec(n).Code, i);
    RationCompose(*Session).OrderSrvnAsTree(positions);
}
