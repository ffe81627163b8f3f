/*
 * Builds the starting data that tests of the nutritive-value editor work on. The constructor adds
 * the indicators first and the ingredients after them, and keeps the codes that add() returns in
 * public fields. Tests pass those codes back into the helpers to write values and terms, then read
 * the tables directly to compare what was stored. The two ingredients start without value rows, so
 * a test calls asFed() or value() for the ones it needs.
 */
#pragma once

// A fresh database with a small indicator catalogue (moisture, dry matter,
// protein, nitrogen, fat) and ingredients, for the nutritive-value editor.

#include <QTest>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/DmFixture.h"
#include "core/RealUtil.h"

class HrStFixture : public DmFixture {
public:
    HrStFixture()
    {
        // This separator is a global, set here so that number texts such as 1.6 do not depend on
        // the machine's locale.
        LocaleDecimalSeparator = QLatin1Char('.');
        wlaga = indicator(QStringLiteral("Влага"), QStringLiteral("ВЛ"), 1, 1, 1);
        suho = indicator(QStringLiteral("Сухо вещество"), QStringLiteral("СВ"), 2, 1, 1);
        protein = indicator(QStringLiteral("Протеин"), QStringLiteral("СП"), 3, 1, 2);
        nitrogen = indicator(QStringLiteral("Азот"), QStringLiteral("N"), 4, 1, 3);
        fat = indicator(QStringLiteral("Мазнини"), QStringLiteral("СМ"), 5, 1, 2);
        // Both codes are zeroed before WlagaAndSuho() runs, and the moisture and dry matter rows
        // are already in the table by then.
        dm().WlagaCode = 0;
        dm().SuhoCode = 0;
        dm().WlagaAndSuho();
        barley = ingredient(QStringLiteral("Ечемик"));
        wheat = ingredient(QStringLiteral("Пшеница"));
    }

    // The single dim goes to both PKZT_DIM and PKZT_DDIM, so a test that needs them to differ must
    // change the row itself.
    qint32 indicator(const QString &name, const QString &ozn, int order, int dim, int prec,
                     bool zero = false)
    {
        return add(dm().PokazTable, {{"PKZT_NAME", name},
                                     {"PKZT_OZN", ozn},
                                     {"PKZT_ORDER", order},
                                     {"PKZT_DIM", dim},
                                     {"PKZT_DDIM", dim},
                                     {"PKZT_PREC", prec},
                                     {"PKZT_ZERO", zero}});
    }
    qint32 ingredient(const QString &name, int vid = 4)
    {
        return add(dm().SrvnTable, {{"SRVN_NAME", name}, {"SRVN_SRVN", true}, {"SRVN_VID", vid}});
    }
    // A stored value row of an ingredient.
    qint32 value(qint32 srvn, qint32 pkzt, const QVariant &v, const QVariant &order = QVariant(),
                 int dim = 1, int prec = 2)
    {
        return add(dm().HrStTable, {{"HRST_SRVN", srvn},
                                    {"HRST_PKZT", pkzt},
                                    {"HRST_ORDER", order},
                                    {"HRST_STOIN", v},
                                    {"HRST_DIM", dim},
                                    {"HRST_PREC", prec}});
    }
    // A stored term of an ingredient.
    qint32 term(qint32 srvn, qint32 d, qint32 o, const QVariant &koef, int order = 1, int ddim = 1,
                int odim = 1)
    {
        return add(dm().SDpndTable, {{"SDPND_SCODE", srvn},
                                     {"SDPND_DCODE", d},
                                     {"SDPND_OCODE", o},
                                     {"SDPND_ORDER", order},
                                     {"SDPND_DDIM", ddim},
                                     {"SDPND_ODIM", odim},
                                     {"SDPND_KOEF", koef}});
    }
    // The stored value of an indicator of an ingredient (invalid when none).
    QVariant stored(qint32 srvn, qint32 pkzt, const QString &field = QStringLiteral("HRST_STOIN"))
    {
        // A column name cannot be bound as a parameter, so it is pasted into the SQL text. With
        // duplicate rows the one with the lowest HRST_KEY is returned.
        db::Statement st(&session(), QStringLiteral("SELECT %1 FROM DHrSt WHERE HRST_SRVN = ? AND "
                                                    "HRST_PKZT = ? ORDER BY HRST_KEY")
                                         .arg(field));
        st.bindAll({srvn, pkzt});
        return st.step() ? st.value(0) : QVariant();
    }
    int rowsOf(qint32 srvn)
    {
        return count(QStringLiteral("DHrSt"), QStringLiteral("HRST_SRVN"), srvn);
    }
    int termsOf(qint32 srvn)
    {
        return count(QStringLiteral("DSDPND"), QStringLiteral("SDPND_SCODE"), srvn);
    }
    // A typical as-fed ingredient: moisture 12, dry matter 88, protein 10,
    // nitrogen 1.6, fat empty.
    void asFed(qint32 srvn)
    {
        // Fat gets no row at all, so rowsOf() gives 4 afterwards. Nitrogen is 0.16 × 10 = 1.6, but
        // it is stored as a plain number with no term behind it.
        value(srvn, wlaga, 12.0, 1, 1, 1);
        value(srvn, suho, 88.0, 2, 1, 1);
        value(srvn, protein, 10.0, 3, 1, 2);
        value(srvn, nitrogen, 1.6, 4, 1, 3);
    }

    qint32 wlaga = 0, suho = 0, protein = 0, nitrogen = 0, fat = 0;
    qint32 barley = 0, wheat = 0;
};
