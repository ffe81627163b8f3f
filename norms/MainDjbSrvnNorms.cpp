// The ingredient grid's popup items that carry one ingredient's limits and
// nutritive values between the open ration and its category's norms and the
// catalogue.

#include <QTreeWidgetItem>

#include "norms/RationNormsCommand.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

void TDAJBIFORM::OPMenuClick()
{
    WithRationNorms(*this, true, [&](RationNorms &n) { n.RestoreSrvnLimits(false); });
}

void TDAJBIFORM::NOneHrStDBClick()
{
    WithRationNorms(*this, true, [&](RationNorms &n) { n.RestoreNutritiveValues(false); });
}

void TDAJBIFORM::NOneSrvnActualClick()
{
    WithRationNorms(*this, true, [&](RationNorms &n) { n.WriteSrvnLimits(); });
}
