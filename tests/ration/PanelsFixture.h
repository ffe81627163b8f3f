/*
 * Writes one stored ration and opens it through ComposeFixture, giving panel tests known
 * indicators, limit terms and a parameter. build() fills the catalogue, then the header row whose
 * code ties the others together, then those rows, and opens the ration last. After that s() and
 * compose() reach the live objects, and at() picks the working row to act on.
 */
#pragma once

// A stored full ration with a few indicators, their limit terms and a live
// weight, opened without a window, for the tests of the ration's panels.

#include "ComposeFixture.h"

struct PanelsFixture {
    ComposeFixture fx;
    qint32 a = 0, b = 0, c = 0, d = 0, lw = 0, code = 0;

    struct Term {
        // With ocode 0 the term leans on no other indicator, and its ODIM is 0 too.
        qint32 dcode, ocode;
        bool min;
        const char *coef;
    };

    // Indicators A (Ca), B (P), C (Mg), D (Na) in the ration; live weight
    // 600 kg; the terms given.
    void build(const QList<Term> &terms, double liveWeight = 600.0)
    {
        fx.keyIndicators(3);
        a = fx.indicator("КАЛЦИЙ", "Ca", 2, 1);
        b = fx.indicator("ФОСФОР", "P", 2, 1);
        c = fx.indicator("МАГНЕЗИЙ", "Mg", 2, 1);
        d = fx.indicator("НАТРИЙ", "Na", 2, 1);
        // Added before any term is stored, so that a formula may use ЖМ.
        lw = fx.param("ЖМ");
        db::Table *h = fx.dm().tableByName(RationSession::headerTableName(0));
        // row() stamps this code on each row below, so the header has to be added first.
        code = fx.db().add(*h, {{"ALLRCP_ANMCODE", ComposeFixture::Animal}, {"ALLRCP_NAME", "Д"}});
        const QString p = QStringLiteral("RPALL_");
        int order = 0;
        // Orders run from 1 to 5, dry matter first; an indicator added later gets 6.
        for (qint32 pc : {fx.suho, a, b, c, d})
            fx.db().add(fx.dm().RPAllTable, row(p, {{p + "PCODE", pc},
                                                    {p + "ORDER", ++order},
                                                    {p + "DIM", pc == fx.suho ? 1 : 2},
                                                    {p + "PREC", 1}}));
        const QString r = QStringLiteral("RDPND_");
        order = 0;
        for (const Term &t : terms)
            fx.db().add(fx.dm().RDpndTable,
                        row(r, {{r + "DCODE", t.dcode},
                                {r + "OCODE", t.ocode},
                                {r + "ORDER", ++order},
                                {r + "MINMAX", t.min},
                                {r + "DDIM", 2},
                                {r + "ODIM", t.ocode ? 2 : 0},
                                {r + "MKOEF", ComposeFixture::stored(QString::fromUtf8(t.coef))}}));
        fx.db().add(fx.dm().RParamTable, row(QStringLiteral("RPARAM_"),
                                             {{"RPARAM_PCODE", lw}, {"RPARAM_STOIN", liveWeight}}));
        fx.open(RationSession::FullRation, code);
    }

    RationSession &s() { return fx.session(); }
    RationCompose &compose() { return fx.compose(); }
    void at(qint32 indicator)
    {
        // A failure here ends at() alone; the calling test goes on.
        QVERIFY(s().RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), indicator));
    }

private:
    QVariantMap row(const QString &p, QVariantMap more)
    {
        more.insert(p + "RCODE", code);
        more.insert(p + "ACODE", ComposeFixture::Animal);
        return more;
    }
};
