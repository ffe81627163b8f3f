// The main window's commands for the norms of the animal categories and for
// the norm parameters.

#include <QAction>
#include <QTreeWidgetItem>

#include "core/DMu.h"
#include "indicators/Params.h"
#include "norms/NormNew.h"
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

namespace {

// Counts the rows and leaves the table as it was found: a closed table is opened for the count and
// closed again, an open one is only asked.
int countRows(Table &t)
{
    const bool wasOpen = t.active();
    if (!wasOpen)
        t.open();
    const int n = t.recordCount();
    if (!wasOpen)
        t.close();
    return n;
}

// The norm editor needs indicators, ingredients or parameters to work on.
bool normDataPresent()
{
    // The tests are joined with ||, so the first table with a row ends the check and the later
    // ones are not opened. The warning appears only when all three are empty.
    if (countRows(DM->PokazTable) > 0 || countRows(DM->SrvnTable) > 0 ||
        countRows(DM->ParamTable) > 0)
        return true;
    Dialogs::warning(QStringLiteral("Липсват показатели за хранителност, суровини и параметри!"));
    return false;
}

// Climbs from the node to its ancestors and puts each name in front, so the outermost group comes
// first. The climb stops at an item without a parent, whose own name is left out: for B under A
// under a top item the result is "A/B", for the top item itself or a null node an empty text.
QString categoryPath(const QTreeWidgetItem *node)
{
    QStringList names;
    for (const QTreeWidgetItem *n = node; n && n->parent(); n = n->parent())
        names.prepend(n->text(0));
    return names.join(QLatin1Char('/'));
}

} // namespace

void TDAJBIFORM::NNormClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    // The data check stands last because it can show a warning, which should not appear when there
    // is no category to edit.
    if (!node || !TreeView::hasNodeData(node) || animalCode(node) <= 0 || !normDataPresent())
        return;
    TNormForm form(this);
    form.setWindowTitle(node->text(0));
    form.setToolTip(categoryPath(node));
    form.AnimalName = node->text(0);
    form.BaseCaption = node->text(0);
    form.setWindowTitle(node->text(0) + QStringLiteral("    -    норми"));
    form.AnimalCode = animalCode(node);
    // The ingredient rows have to be there before the norm is loaded: NormEditor::LoadNorms fills
    // in limits for existing rows and adds none of its own.
    form.Norms().FillNormSrvn(NormEditor::RawMaterialsInTreeOrder());
    Modal::run(&form);
    AnimalTree->setFocus();
}

// Starts a copy by remembering the source category and which of the four parts to take. Nothing is
// read from the norms yet; NPasteNormClick does the work later.
void TDAJBIFORM::MarkNormCopy(bool pkzt, bool srvn, bool restr, bool params)
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!node || !TreeView::hasNodeData(node) || animalCode(node) <= 0)
        return;
    // The node is kept besides its code, so that the paste can name the source in its question and
    // take the mark off the tree.
    MarkedAnimalNode = node;
    TreeView::setStateIndex(node, 5);
    BeginAnimalPaste();
    CopyNormPkzt = pkzt;
    CopyNormSrvn = srvn;
    CopyNormRestr = restr;
    CopyNormParams = params;
    AnimalTree->setFocus();
    CopyNormSource = animalCode(node);
    AnimalTree->viewport()->update();
}

// Code 0 stands for no source, in line with NormEditor::LoadForShow, which copies only for a
// source above 0. The mark in the tree is left to the caller.
void TDAJBIFORM::ClearNormCopy()
{
    CopyNormPkzt = CopyNormSrvn = CopyNormRestr = CopyNormParams = false;
    CopyNormSource = 0;
}

void TDAJBIFORM::NCopyPkztClick()
{
    MarkNormCopy(true, false, false, false);
}
void TDAJBIFORM::NCopySrvnClick()
{
    MarkNormCopy(false, true, false, false);
}
void TDAJBIFORM::NCopyRestrClick()
{
    MarkNormCopy(false, false, true, false);
}
void TDAJBIFORM::NCopyParamsClick()
{
    MarkNormCopy(false, false, false, true);
}
void TDAJBIFORM::NCopyAllClick()
{
    MarkNormCopy(true, true, true, true);
}

void TDAJBIFORM::NPasteNormClick()
{
    QTreeWidgetItem *target = AnimalTree->currentItem();
    if (!target || !TreeView::hasNodeData(target))
        return;
    if (!(CopyNormPkzt || CopyNormSrvn || CopyNormRestr || CopyNormParams))
        return;
    // Ends the copy as a whole: flags, source code, tree mark and paste mode go together, so that
    // no later paste starts from half of them.
    auto endCopy = [this] {
        ClearNormCopy();
        if (MarkedAnimalNode)
            TreeView::setStateIndex(MarkedAnimalNode, -1);
        MarkedAnimalNode = nullptr;
        EndAnimalPaste();
        AnimalTree->viewport()->update();
    };
    if (countRows(DM->AnimalTable) == 0 || !normDataPresent()) {
        endCopy();
        return;
    }
    QString q = QStringLiteral("Копиране на");
    if (CopyNormPkzt)
        q += QStringLiteral("\nнормите по показатели за хранителност");
    if (CopyNormSrvn)
        q += QStringLiteral("\nограниченията за суровините");
    if (CopyNormRestr)
        q += QStringLiteral("\nобщите ограничения");
    if (CopyNormParams)
        q += QStringLiteral("\nстойности по подразбиране на параметрите, определящи нормите");
    const QString source = MarkedAnimalNode ? MarkedAnimalNode->text(0).toUpper() : QString();
    q += QStringLiteral("\nот категория ") + source + QStringLiteral("\nв категория ") +
         target->text(0).toUpper();
    // The three answers end differently. No returns with the copy still pending, so another target
    // can be chosen; Yes pastes and then ends the copy; the remaining answer ends it without
    // pasting.
    const auto answer = Dialogs::yesNoCancel(q);
    if (answer == Dialogs::Answer::No)
        return;
    if (answer == Dialogs::Answer::Yes) {
        TNormForm form(this);
        form.BaseCaption = target->text(0);
        form.setWindowTitle(target->text(0) + QStringLiteral("    -    норми"));
        form.AnimalCode = animalCode(target);
        form.CopyFromAnimal = CopyNormSource;
        form.CopyPkzt = CopyNormPkzt;
        form.CopySrvn = CopyNormSrvn;
        form.CopyRestr = CopyNormRestr;
        form.CopyParams = CopyNormParams;
        form.setToolTip(categoryPath(target));
        form.AnimalName = target->text(0);
        form.Norms().FillNormSrvn(NormEditor::RawMaterialsInTreeOrder());
        Modal::run(&form);
        // Back in the main window with the focus in the tree, so that the
        // tree's toolbar serves the category at once.
        activateWindow();
        AnimalTree->setFocus();
    }
    endCopy();
}

void TDAJBIFORM::NParamsClick()
{
    Table &dim = DM->PardimTable;
    Table &par = DM->ParamTable;
    const bool dimOpen = dim.active();
    const bool parOpen = par.active();
    // Code 0 means there is no row to come back to, the table being closed or empty; restore looks
    // for a row only when the code is above 0.
    const int dimCode =
        dimOpen && !dim.isEmpty() ? dim.field(QStringLiteral("PARDIM_CODE")).asInteger() : 0;
    const int parCode =
        parOpen && !par.isEmpty() ? par.field(QStringLiteral("PARAM_CODE")).asInteger() : 0;
    {
        // The inner block destroys the form before the two tables are put back, so nothing it does
        // on its way out can disturb the restored state.
        TParamsForm form(this);
        NSaveClick();
        Modal::run(&form);
    }
    // Puts back the open state first, then the row. The row is found by its code and not by its
    // position, which may have shifted if rows were added or deleted meanwhile.
    auto restore = [](Table &t, bool open, const QString &field, int code) {
        if (open && !t.active())
            t.open();
        else if (!open && t.active())
            t.close();
        if (open && code > 0)
            t.locate(field, code);
    };
    restore(dim, dimOpen, QStringLiteral("PARDIM_CODE"), dimCode);
    restore(par, parOpen, QStringLiteral("PARAM_CODE"), parCode);
}
