#pragma once

// An open new full ration whose ingredients the split lists.

#include "ComposeFixture.h"
#include "platform/db/Table.h"

class SplitFixture : public ComposeFixture {
public:
    // An open new full ration with the ingredients of the given kinds and
    // quantities, all of the precision kprec, or of the precisions listed per
    // ingredient in precs.
    void ration(const QList<std::pair<int, double>> &rows, int kprec = 1,
                const QList<int> &precs = {})
    {
        keyIndicators();
        QList<qint32> codes;
        for (const auto &[vid, q] : rows)
            codes << ingredient(QStringLiteral("С%1").arg(codes.size() + 1), vid, 100.0);
        db().session().execute(
            QStringLiteral("UPDATE DSrvn SET SRVN_KPREC = %1, SRVN_PREC = %1").arg(kprec));
        for (int i = 0; i < precs.size() && i < codes.size(); ++i)
            db().session().execute(QStringLiteral("UPDATE DSrvn SET SRVN_KPREC = %1, SRVN_PREC = "
                                                  "%1 WHERE SRVN_CODE = %2")
                                       .arg(precs[i])
                                       .arg(codes[i]));
        open(RationSession::FullRation, 0);
        RationCompose &c = compose();
        c.openPutTables(Animal);
        bool placed = false, formula = false;
        for (qint32 code : codes)
            c.PutSrvnInRation(0, Animal, code, true, true, true, false, false, false, false, false,
                              255, placed, formula);
        c.closePutTables();
        db::Table &t = session().RcSrvnTable;
        int i = 0;
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(rows[i++].second);
            t.post();
        }
        c.QuantityChanged();
    }
};
