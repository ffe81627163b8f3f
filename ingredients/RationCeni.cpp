/*
 * Puts dated prices into the ration's rows, then recomputes the totals and marks the ration
 * changed. SetCenaAtDate edits whichever row is current, so the caller positions the table and
 * handles the transaction and totals.
 */
#include "ingredients/RationCeni.h"

#include "core/RealUtil.h"
#include "ingredients/CeniModel.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

void SetCenaAtDate(RationCompose &compose, const QDate &day)
{
    db::Table &t = compose.session().RcSrvnTable;
    const double price = Ceni::PriceAtDate(t.field(QStringLiteral("RCSRVN_CODE")).asInteger(), day);
    t.edit();
    db::Field &cena = t.field(QStringLiteral("RCSRVN_CENA"));
    if (RealCompare(2, price, 0.0) == 1)
        cena.setAsFloat(price);
    else
        cena.clear();
    t.post();
}

void CeniDataToRation(RationCompose &compose, const QDate &day, bool allRows)
{
    RationSession &s = compose.session();
    db::Table &t = s.RcSrvnTable;
    if (!t.active() || t.isEmpty())
        return;
    db::Transaction transaction(t.session());
    if (allRows) {
        qint32 code = 0;
        // The loop moves the table's cursor, so it runs frozen; code goes from the freeze to the
        // thaw, after the totals.
        compose.FreezeSrvn(code, RationSession::CalcAll);
        for (t.first(); !t.eof(); t.next())
            SetCenaAtDate(compose, day);
        compose.CalcDjbTotals();
        compose.ThawSrvn(code);
    } else {
        SetCenaAtDate(compose, day);
        compose.CalcDjbTotals();
    }
    transaction.commit();
    s.DjbChanged = true;
}
