// The main window's commands for the nutritive values, properties and prices
// of the ingredients in the ingredient tree.

#include <QAction>
#include <QTreeWidgetItem>

#include "core/DMu.h"
#include "ingredients/FullCeni.h"
#include "ingredients/Hrstoin.h"
#include "ingredients/SManyCn.h"
#include "ingredients/SManyPrp.h"
#include "ingredients/SrPk.h"
#include "ingredients/SrvnCeni.h"
#include "ingredients/SrvnProp.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

using db::Field;
using db::Table;
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

namespace {

// Tells ingredient nodes by their image alone. The four numbers are exactly those imageOfEach can
// return, so the two functions must be changed together: a node refreshed to an image not listed
// here would from then on be handled as a group.
bool isIngredient(const QTreeWidgetItem *node)
{
    const int image = TreeView::imageIndex(node);
    return image == 2 || image == 9 || image == 13 || image == 14;
}

// Gives the tree image for an ingredient's Each value: 1 gives 13, 2 gives 9, 3 gives 14, and
// every other value, 0 included, falls to 2.
int imageOfEach(int each)
{
    return each == 1 ? 13 : each == 2 ? 9 : each == 3 ? 14 : 2;
}

} // namespace

void TDAJBIFORM::NHrStClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    // A node with image 0 goes to the group table before the checks below, which is why
    // NHrStGroupClick repeats the tests for a pending command, an edit and a running copy.
    if (node && hasSrvnRec(node) && TreeView::imageIndex(node) == 0) {
        NHrStGroupClick(node);
        return;
    }
    if (!node || !hasSrvnRec(node) || !isIngredient(node) || commandPending() || SrvnEditing ||
        MarkedSrvnNode || CopyHrStSrvnCode > 0)
        return;
    // The values of an ingredient of the open ration are edited in the
    // ration's matrix.
    const int state = TreeView::stateIndex(node);
    // State 6 is also what NHrStGroupClick gives the nodes of ingredients it has just added to the
    // ration, so they are refused here from then on.
    if (state == 6 || state == 8) {
        Dialogs::error(QStringLiteral("Хранителната стойност се редактира в дажбата."));
        return;
    }
    THrStoinForm form(this);
    form.SrvnCode = srvnRec(node).Code;
    form.setWindowTitle(QStringLiteral("Хранителна стойност на ") + node->text(0).toUpper());
    NSaveClick();
    hide();
    Modal::run(&form);
    show();
    SrvnTree->setFocus();
}

namespace {

// The ingredient nodes below a node, at any depth, in tree order.
void ingredientsBelow(QTreeWidgetItem *node, QList<QTreeWidgetItem *> &out)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        if (isIngredient(child))
            out << child;
        // The walk goes below ingredient nodes too, so a child that is itself an ingredient is
        // listed before those under it.
        ingredientsBelow(child, out);
    }
}

// Holds the controls of the ration's ingredient table still while a price
// window is open.
class HoldRationControls {
public:
    // A null or closed table is kept as null, so the destructor enables controls only where this
    // constructor disabled them, even if the table is opened or closed in between.
    explicit HoldRationControls(db::Table *t) : m_t(t && t->active() ? t : nullptr)
    {
        if (m_t)
            m_t->disableControls();
    }
    ~HoldRationControls()
    {
        if (m_t)
            m_t->enableControls();
    }
    // A copy would enable the controls a second time for a single disable.
    HoldRationControls(const HoldRationControls &) = delete;
    HoldRationControls &operator=(const HoldRationControls &) = delete;

private:
    db::Table *m_t;
};

} // namespace

// The values of a group's ingredients side by side; while a ration is open the
// table also chooses ingredients to add to it.
void TDAJBIFORM::NHrStGroupClick(QTreeWidgetItem *group)
{
    if (commandPending() || SrvnEditing || MarkedSrvnNode || CopyHrStSrvnCode > 0)
        return;
    QList<QTreeWidgetItem *> nodes;
    ingredientsBelow(group, nodes);
    TSrPkForm form(this);
    // Decided once, before the window opens, and used again after it closes: outside ration mode
    // an accepted window adds nothing.
    const bool rationMode = Menu() != MainMenu && Session && Session->RcSrvnTable.active();
    {
        Hourglass wait;
        DM->ReopenSrvnAndAnimalTables();
        form.TableMode = rationMode ? 1 : 0;
        form.setWindowTitle(QStringLiteral("Хранителна стойност на ") + group->text(0).toUpper());
        // Stays empty outside ration mode or when the ration's indicator table is closed;
        // FillColumns is called either way.
        QSet<qint32> rationIndicators;
        if (rationMode && Session->RcPkztTable.active()) {
            db::Statement q(
                DM->database().get(),
                QStringLiteral("SELECT RCPKZT_CODE FROM %1").arg(Session->RcPkztTable.tableName()));
            while (q.step())
                rationIndicators.insert(qint32(q.int64(0)));
        }
        form.Model().FillColumns(rationIndicators);
        QList<SrPkSource> sources;
        for (QTreeWidgetItem *n : std::as_const(nodes)) {
            const int state = TreeView::stateIndex(n);
            // The flag marks ingredients already in the open ration, by the same two states that
            // NHrStClick refuses.
            sources.append({srvnRec(n).Code, state == 6 || state == 8});
        }
        form.Model().FillRows(sources);
        QStringList path{group->text(0)};
        // The climb stops at the node without a parent, so the root's text is left out: a group G
        // under A under the root gives "A / G".
        for (QTreeWidgetItem *n = group->parent(); n && n->parent(); n = n->parent())
            path.prepend(n->text(0));
        form.setToolTip(path.join(QStringLiteral(" / ")));
        form.FormShow();
    }
    const int result = Modal::run(&form);
    if (rationMode && result == QDialog::Accepted) {
        const QList<qint32> chosen = form.Model().ChosenCodes();
        if (!chosen.isEmpty()) {
            const int animal = animalCode(AnimalTree->currentItem());
            RationCompose c(*Session, composeHost());
            // One transaction covers all the chosen ingredients, so their rows and balancing flags
            // are committed together after the loop.
            db::Transaction transaction;
            for (qint32 code : chosen) {
                // A refused ingredient is skipped whole: no limits are set, its nodes keep their
                // state, and the loop goes on with the next code.
                if (!c.DropSrvn(animal, code))
                    continue;
                // Both limits of an ingredient added from the table take part
                // in balancing.
                db::Table &rows = Session->RcSrvnTable;
                if (rows.locate(QStringLiteral("RCSRVN_CODE"), code)) {
                    rows.edit();
                    rows.field(QStringLiteral("RCSRVN_BALMIN")).setAsBoolean(true);
                    rows.field(QStringLiteral("RCSRVN_BALMAX")).setAsBoolean(true);
                    rows.post();
                }
                // There is no break after a match, so every listed node with this code is marked.
                for (QTreeWidgetItem *n : std::as_const(nodes))
                    if (srvnRec(n).Code == code)
                        TreeView::setStateIndex(n, 6);
            }
            transaction.commit();
        }
    }
    SrvnTree->setFocus();
}

// Edits the properties of the current ingredient, or of all ingredients below the current group,
// then brings the tree nodes and the open ration in line with what is stored. A single ingredient
// is refreshed only when its dialog is accepted; a group is refreshed however its window was
// closed.
void TDAJBIFORM::NPropertiesClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    if (!node || !hasSrvnRec(node)) {
        SrvnTree->setFocus();
        return;
    }
    // A node follows its stored row: kind, premix flag and image.
    auto refresh = [this](QTreeWidgetItem *n) {
        SrvnPropModel stored;
        if (!stored.Load(srvnRec(n).Code))
            return;
        // Only Vid and IsMe are replaced; the rest of the node's record, Code among it, is carried
        // over by this copy.
        SrvnNodeRec rec = srvnRec(n);
        rec.Vid = stored.Vid;
        rec.IsMe = stored.Me;
        TreeView::setNodeData(n, QVariant::fromValue(rec));
        const int image = imageOfEach(stored.Each);
        TreeView::setImageIndex(n, image);
        TreeView::setSelectedIndex(n, SrvnSelectedImage(image));
        // The open ration's matrix row carries the kind and premix flag that
        // its dry-matter totals and premix indicators are computed from.
        if (Session && Session->RcSrvnTable.active())
            if (RationMatrix *m = Session->matrix()) {
                const int row = m->rowOf(rec.Code);
                // The matrix is written only for a row number above 0; for other results only the
                // tree node changes.
                if (row > 0) {
                    m->row(row).Vid = quint8(rec.Vid);
                    m->row(row).IsMe = rec.IsMe;
                }
            }
    };
    bool saved = false;
    if (isIngredient(node)) {
        TSrvnPropForm form(this);
        form.SrvnCode = srvnRec(node).Code;
        if (Modal::run(&form) == QDialog::Accepted) {
            refresh(node);
            saved = true;
        }
    } else {
        QList<QTreeWidgetItem *> items;
        ingredientsBelow(node, items);
        TSManyPrpForm form(this);
        QList<int> codes;
        for (QTreeWidgetItem *item : items)
            codes << srvnRec(item).Code;
        form.AddIngredients(codes);
        // A group that gives no rows opens no window and leaves saved false, so the ration is not
        // recalculated.
        if (form.RowsCount() > 0) {
            form.setWindowTitle(QStringLiteral("Характеристики на ") + node->text(0));
            form.FormShow();
            Modal::run(&form);
            // The window's result is not needed here: refresh reads the stored row again, so an
            // ingredient that was not changed gets its old values back.
            for (QTreeWidgetItem *item : items)
                refresh(item);
            saved = true;
        }
    }
    if (saved) {
        SetSrvnPopupItems();
        // An open ration's totals and indicators follow the new kinds and
        // premix flags.
        if (Session && Session->RcSrvnTable.active()) {
            RationCompose c(*Session, composeHost());
            qint32 srvn = 0, pkzt = 0;
            // The order matters: both tables are frozen before they are refreshed and
            // recalculated, and thawed only after the commit. The two variables are handed to the
            // freeze calls and must reach the matching thaw calls unchanged.
            c.FreezeSrvn(srvn, RationSession::CalcCatalogue);
            c.FreezePkzt(pkzt, RationSession::CalcCatalogue);
            Session->RcSrvnTable.refresh();
            if (Session->RcPkztTable.active())
                Session->RcPkztTable.refresh();
            db::Transaction transaction(Session->RcSrvnTable.session());
            c.CalcDjbTotals();
            c.CalcDjbPkzt();
            transaction.commit();
            c.ThawSrvn(srvn);
            c.ThawPkzt(pkzt);
        }
    }
    SrvnTree->setFocus();
}

void TDAJBIFORM::NPriceClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    if (!node || !hasSrvnRec(node))
        return;
    if (isIngredient(node)) {
        // Declared before the form, so it is destroyed after it: the controls stay held until the
        // price window is gone. The group branch below relies on the same order, and its early
        // return also releases them.
        HoldRationControls hold(RcSrvnTable);
        TSrvnCeniForm form(this);
        form.SrvnCode = srvnRec(node).Code;
        form.FillHistory();
        Modal::run(&form);
    } else {
        HoldRationControls hold(RcSrvnTable);
        QList<QTreeWidgetItem *> items;
        ingredientsBelow(node, items);
        if (items.isEmpty())
            return;
        TSManyCnForm form(this);
        for (QTreeWidgetItem *item : items)
            form.AddRow(srvnRec(item).Code, item->text(0));
        form.FillPrices();
        Modal::run(&form);
    }
    SrvnTree->setFocus();
}

// Shows the prices of all ingredients below a group in one table; on an ingredient node it does
// nothing. The table is filled under the hourglass, and the window opens only if there is
// something to show.
void TDAJBIFORM::NFullCenoClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    if (!node || !hasSrvnRec(node) || isIngredient(node))
        return;
    QList<QTreeWidgetItem *> items;
    ingredientsBelow(node, items);
    TFullCeniForm form(this);
    bool any = false;
    {
        Hourglass wait;
        // The call stands left of the || so that it runs for every ingredient; with any first, the
        // calls would stop after the first success.
        for (QTreeWidgetItem *item : items)
            any = form.AddIngredient(srvnRec(item).Code, QString()) || any;
        form.FillTable();
        QStringList path;
        for (QTreeWidgetItem *n = node; n && n->parent(); n = n->parent())
            path.prepend(n->text(0));
        form.setToolTip(path.join(QStringLiteral(" / ")));
    }
    // Even when ingredients were added, the table can have no days, so both cases end in the
    // message.
    if (!any || form.Model().Days.isEmpty()) {
        Dialogs::information(QStringLiteral("Липсват цени или суровини"));
        return;
    }
    Modal::run(&form);
    SrvnTree->setFocus();
}

// Starts a copy by marking the current ingredient as its source. Until NPasteHrStClick ends the
// copy, the mark and the code keep the nutritive value commands from opening.
void TDAJBIFORM::NCopyHrStClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    if (!node || !hasSrvnRec(node) || !isIngredient(node))
        return;
    MarkedSrvnNode = node;
    TreeView::setStateIndex(node, 5);
    BeginSrvnPaste(false);
    SrvnTree->setFocus();
    CopyHrStSrvnCode = srvnRec(node).Code;
    SrvnTree->viewport()->update();
}

void TDAJBIFORM::NPasteHrStClick()
{
    QTreeWidgetItem *target = SrvnTree->currentItem();
    // Every way of ending the copy goes through here. The node's state must be reset before the
    // pointer to it is dropped.
    auto endCopy = [this] {
        CopyHrStSrvnCode = 0;
        if (MarkedSrvnNode)
            TreeView::setStateIndex(MarkedSrvnNode, -1);
        MarkedSrvnNode = nullptr;
        EndSrvnPaste();
        SrvnTree->viewport()->update();
    };
    if (!MarkedSrvnNode || !target || !hasSrvnRec(target))
        return;
    if (DM->SrvnTable.recordCount() == 0) {
        endCopy();
        return;
    }
    Table &pkzt = DM->PokazTable;
    // The indicator table is opened just for the count and closed again only if it was closed
    // before, so a user of the open table is not disturbed.
    const bool wasOpen = pkzt.active();
    if (!wasOpen)
        pkzt.open();
    const int indicators = pkzt.recordCount();
    if (!wasOpen)
        pkzt.close();
    if (indicators == 0) {
        Dialogs::warning(QStringLiteral("Липсват показатели!"));
        endCopy();
        return;
    }
    const auto answer = Dialogs::yesNoCancel(
        QStringLiteral("Копиране на хранителната стойност\nот ") +
        MarkedSrvnNode->text(0).toUpper() + QStringLiteral("\nв ") + target->text(0).toUpper());
    // "No" turns down this target only: the source stays marked and another target can be chosen.
    // Cancel falls through to endCopy without copying.
    if (answer == Dialogs::Answer::No)
        return;
    if (answer == Dialogs::Answer::Yes) {
        THrStoinForm form(this);
        form.setWindowTitle(QStringLiteral("Хранителна стойност на ") + target->text(0).toUpper());
        form.SrvnCode = srvnRec(target).Code;
        // The form takes the source code from the member, so endCopy, which sets it to 0, has to
        // come after.
        form.CopyFromCode = CopyHrStSrvnCode;
        Modal::run(&form);
    }
    endCopy();
}
