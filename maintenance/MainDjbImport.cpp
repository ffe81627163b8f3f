// The main window's "Сервиз" commands of the catalogue import and the table
// lister: they hand the window's part (flushing its tables, the ingredient
// tree) to the commands of this folder.

#include "maintenance/DBTabs.h"
#include "maintenance/ImportCmd.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

#include <QHash>
#include <QTreeWidgetItem>

// Describes this window to the global function of the same name through callbacks. They capture
// this and are called while that function runs, so the window has to outlive the call.
void TDAJBIFORM::NFromSilmaClick()
{
    ImportHost host;
    host.window = this;
    host.saveTables = [this] { NSaveClick(); };
    host.nodeTexts = [this] {
        QStringList texts;
        for (QTreeWidgetItem *n = SrvnTree->topLevelItem(0); n; n = SrvnTree->nextInTreeOrder(n))
            texts << n->text(0);
        return texts;
    };
    // Runs after a save: nodes already in the tree are renamed first, then the new group is added,
    // and the table is reopened last.
    host.fileIntoTree = [this](const OtSilmaModel::SaveResult &saved) {
        QTreeWidgetItem *root = SrvnTree->topLevelItem(0);
        // Updated raw materials show their new names and kinds.
        QHash<int, ImportedRawMaterial> updated;
        for (const ImportedRawMaterial &m : saved.Updated)
            updated.insert(m.Code, m);
        // Looking codes up in a hash lets one pass over the tree serve all updated materials; with
        // none of them the walk is skipped.
        for (QTreeWidgetItem *n = root; n && !updated.isEmpty(); n = SrvnTree->nextInTreeOrder(n)) {
            if (!TreeView::hasNodeData(n))
                continue;
            const auto it = updated.constFind(TreeView::nodeData(n).value<SrvnNodeRec>().Code);
            // Nodes without an updated material, and the code 0, keep their text and data.
            if (it == updated.constEnd() || it->Code == 0)
                continue;
            n->setText(0, it->Name);
            TreeView::setNodeData(n, QVariant::fromValue(SrvnNodeRec{it->Code, it->Vid, it->IsMe}));
        }
        // Without a positive group code no nodes are added, but the table below is still reopened.
        if (saved.GroupCode > 0 && root) {
            // The group's node carries the same record type as a material, with its own code, Vid
            // 0 and IsMe false; its materials become its children.
            QTreeWidgetItem *group = SrvnTree->addNode(root, saved.GroupName, 0, 1);
            TreeView::setNodeData(group,
                                  QVariant::fromValue(SrvnNodeRec{saved.GroupCode, 0, false}));
            for (const ImportedRawMaterial &m : saved.RawMaterials) {
                QTreeWidgetItem *node = SrvnTree->addNode(group, m.Name, 2, 3);
                TreeView::setNodeData(node,
                                      QVariant::fromValue(SrvnNodeRec{m.Code, m.Vid, m.IsMe}));
            }
            SrvnTree->setCurrentItem(group);
        }
        ReopenSrvnTable();
    };
    ::NFromSilmaClick(host);
}

void TDAJBIFORM::NTablesClick()
{
    TBDTabsForm form(this);
    Modal::run(&form);
}
