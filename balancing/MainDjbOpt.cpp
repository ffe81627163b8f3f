/*
 * Connects the balancing to the ration window by wrapping its controls in callbacks, which
 * SessionBalanceRation uses while BalanceDjb runs. The menu command supplies the recalculation.
 */
#include "balancing/MainDjbOpt.h"

#include "balancing/SessionBalance.h"
#include "core/DclDjb.h"
#include "core/ReadEdit.h"
#include "platform/ui/DBGrid.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

#include <QCheckBox>
#include <QLineEdit>

quint8 BalanceOpenRation(TDAJBIFORM &w, const std::function<void()> &recalculate)
{
    TBalanceHost host;
    host.desiredTotalTakesPart = [&w] {
        // Visibility is asked relative to the window, so a window not yet shown does not itself
        // rule the total out.
        return w.CFullkol && w.EFullKol && w.CFullkol->isVisibleTo(&w) &&
               w.EFullKol->isVisibleTo(&w) && w.CFullkol->isChecked();
    };
    host.readDesiredTotal = [&w](double &total) {
        bool ok = false;
        // Min = Max > 0: the number may not be negative.
        ReadEditReal(w.EFullKol, total, QuantityPrecision, 1, 1, ok, 0);
        return ok;
    };
    host.premixRule = [&w] { return w.CBalanceME && w.CBalanceME->isChecked(); };
    host.enableGrids = [&w](bool on) {
        if (w.RcSrvnDBGrid)
            w.RcSrvnDBGrid->setEnabled(on);
        if (w.RcPkztDBGrid)
            w.RcPkztDBGrid->setEnabled(on);
    };
    host.recalculate = recalculate;
    // Stays 255 without a session or matrix, the same value as for a refused total.
    quint8 result = 255;
    if (w.Session && w.Session->matrix()) {
        SessionBalanceRation ration(*w.Session, host);
        result = BalanceDjb(ration);
    }
    // Marked whatever the result, even after a refusal.
    if (w.Session)
        w.Session->DjbChanged = true;
    return result;
}

void TDAJBIFORM::MOptClick()
{
    BalanceOpenRation(*this, [this] { RationCompose(*Session, composeHost()).QuantityChanged(); });
}
