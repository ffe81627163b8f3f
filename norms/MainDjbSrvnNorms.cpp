// The ingredient grid's popup items that carry one ingredient's limits and
// nutritive values between the open ration and its category's norms and the
// catalogue.

#include <QTreeWidgetItem>

#include "norms/RationNorms.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

void TDAJBIFORM::OPMenuClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!Session->rationOpen() || !node || !PostSrvnRow())
        return;
    RationCompose c(*Session, composeHost());
    RationNorms(c, animalCode(node), node->text(0)).RestoreSrvnLimits(false);
}

void TDAJBIFORM::NOneHrStDBClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!Session->rationOpen() || !node || !PostSrvnRow())
        return;
    RationCompose c(*Session, composeHost());
    RationNorms(c, animalCode(node), node->text(0)).RestoreNutritiveValues(false);
}

void TDAJBIFORM::NOneSrvnActualClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!Session->rationOpen() || !node || !PostSrvnRow())
        return;
    RationCompose c(*Session, composeHost());
    RationNorms(c, animalCode(node), node->text(0)).WriteSrvnLimits();
}
