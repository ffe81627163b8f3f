#pragma once

// A fresh database with a small indicator catalogue for the catalogue's
// tests: indicators are added as stored rows (orders 1..n), then the
// catalogue model is opened on them.

#include <QTest>

#include <memory>

#include "core/DMu.h"
#include "core/DmFixture.h"
#include "core/IZP.h"
#include "indicators/PkztCatalog.h"
#include "platform/db/Session.h"

class CatalogFixture : public DmFixture {
public:
    CatalogFixture()
    {
        FormulaParams.clear();
        BuildFormulaFuncs();
    }
    ~CatalogFixture() { FormulaParams.clear(); }

    // A stored indicator row; its code.
    qint32 indicator(const QString &name, const QString &ozn, int order, int dim = 1, int prec = 3)
    {
        return add(dm().PokazTable, {{"PKZT_NAME", name},
                                     {"PKZT_OZN", ozn},
                                     {"PKZT_ORDER", order},
                                     {"PKZT_DIM", dim},
                                     {"PKZT_DDIM", dim},
                                     {"PKZT_PREC", prec}});
    }
    // Indicators "P1".."Pn" with orders 1..n; their codes in order.
    QList<qint32> indicators(int n)
    {
        QList<qint32> codes;
        for (int i = 1; i <= n; ++i)
            codes << indicator(QStringLiteral("Показател %1").arg(i), QStringLiteral("P%1").arg(i),
                               i);
        return codes;
    }
    // A stored dependency term.
    qint32 term(qint32 dcode, qint32 ocode, int order, const QVariant &koef, int ddim = 1,
                int odim = 1)
    {
        return add(dm().PDpndTable, {{"PDPND_DCODE", dcode},
                                     {"PDPND_OCODE", ocode},
                                     {"PDPND_ORDER", order},
                                     {"PDPND_DDIM", ddim},
                                     {"PDPND_ODIM", odim},
                                     {"PDPND_KOEF", koef}});
    }
    // The next automatic indicator code becomes next.
    void nextIndicatorCode(int next)
    {
        db::Statement st(&session(),
                         QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'DPkzt'"));
        st.bind(1, next - 1);
        st.exec();
    }

    TPkztCatalog &open()
    {
        dm().WlagaAndSuho();
        m_catalog = std::make_unique<TPkztCatalog>();
        m_catalog->Open();
        return *m_catalog;
    }
    TPkztCatalog &catalog() { return *m_catalog; }

    int order(qint32 code)
    {
        return value(QStringLiteral("DPkzt"), QStringLiteral("PKZT_CODE ID"), code,
                     QStringLiteral("PKZT_ORDER"))
            .toInt();
    }
    // The orders of the codes, as one text "1,2,3".
    QString orders(const QList<qint32> &codes)
    {
        QStringList r;
        for (qint32 c : codes)
            r << QString::number(order(c));
        return r.join(u',');
    }
    // Moves the catalogue to the row of an indicator.
    void go(qint32 code)
    {
        QVERIFY(catalog().PokazTable().locate(QStringLiteral("PKZT_CODE ID"), code));
    }

private:
    std::unique_ptr<TPkztCatalog> m_catalog;
};
