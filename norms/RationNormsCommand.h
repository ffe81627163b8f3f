#pragma once

// The shared start of the main window's commands that carry data between the
// open ration and the norms of its category.

#include <QTreeWidgetItem>

#include "norms/RationNorms.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

// Runs act on the norms of the animal tree's current node over the open
// ration; nothing when no ration is open or no node is current. With
// postSrvnRow the ingredient grid's pending row is posted first, and nothing
// runs when that post fails.
template <typename Act> void WithRationNorms(TDAJBIFORM &w, bool postSrvnRow, Act act)
{
    QTreeWidgetItem *node = w.AnimalTree->currentItem();
    if (!w.Session->rationOpen() || !node || (postSrvnRow && !w.PostSrvnRow()))
        return;
    RationCompose c(*w.Session, w.composeHost());
    RationNorms norms(c, TDAJBIFORM::animalCode(node), node->text(0));
    act(norms);
}
