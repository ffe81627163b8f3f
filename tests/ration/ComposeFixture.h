/*
 * Sets the formula and precision settings, fills a database through small insert helpers, then
 * opens a ration over it and reads back its working rows. A stored ration's rows must be in the
 * database before open() loads it. open() prepares the session's tables and matrix and loads the
 * ration through a new composer. The readers work on the live tables and move their current row.
 */
#pragma once

// A small catalogue, norms and stored rations on a fresh database, and the
// ration session and composer over them, for the tests of composing a ration.

#include "common/DialogScript.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/DmFixture.h"
#include "core/IZP.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

#include <QVariantMap>

#include <memory>

class ComposeFixture {
public:
    static constexpr qint32 Animal = 7;

    ComposeFixture()
    {
        DMRestrGroups = {3, 4};
        CalcPrecision = 6;
        QuantityPrecision = 6;
        BuildFormulaFuncs();
    }

    TDM &dm() { return f.dm(); }
    DmFixture &db() { return f; }

    // ---- catalogue
    qint32 indicator(const QString &name, const QString &ozn, int dim, int prec, bool me = false,
                     int order = 0)
    {
        // An explicit order leaves the counter alone, so the next automatic number still follows
        // the last automatic one.
        return f.add(dm().PokazTable, {{"PKZT_NAME", name},
                                       {"PKZT_OZN", ozn},
                                       {"PKZT_DIM", dim},
                                       {"PKZT_PREC", prec},
                                       {"PKZT_ME", me},
                                       {"PKZT_ZERO", false},
                                       {"PKZT_ORDER", order ? order : ++m_pkztOrder}});
    }
    // The moisture and dry-matter indicators, found by their names.
    void keyIndicators(int dmPrec = 3)
    {
        wlaga = indicator(QStringLiteral("ВЛАГА"), QStringLiteral("ВЛ"), 1, 1);
        suho = indicator(QStringLiteral("СУХО ВЕЩЕСТВО"), QStringLiteral("СВ"), 1, dmPrec);
        dm().WlagaCode = dm().SuhoCode = 0;
        dm().WlagaAndSuho();
    }
    qint32 param(const QString &ozn)
    {
        const qint32 c =
            f.add(dm().ParamTable,
                  {{"PARAM_OZN", ozn}, {"PARAM_NAME", ozn}, {"PARAM_ORDER", ++m_paramOrder}});
        // Must follow the insert: stored() converts against FormulaParams, so a formula naming
        // this parameter can be stored only after the list is rebuilt.
        BuildFormulaParams();
        return c;
    }
    qint32 ingredient(const QString &name, int vid, double price, bool me = false, int each = 0)
    {
        QVariantMap v{{"SRVN_NAME", name}, {"SRVN_VID", vid},   {"SRVN_ME", me},
                      {"SRVN_EACH", each}, {"SRVN_SRVN", true}, {"SRVN_ORDER", ++m_srvnOrder},
                      {"SRVN_OWNER", 0}};
        // A price of 0 or less leaves the field out of the row instead of storing a zero.
        if (price > 0)
            v.insert(QStringLiteral("SRVN_CENA"), price);
        return f.add(dm().SrvnTable, v);
    }
    void value(qint32 srvn, qint32 pkzt, double v, int dim)
    {
        f.add(dm().HrStTable, {{"HRST_SRVN", srvn},
                               {"HRST_PKZT", pkzt},
                               {"HRST_STOIN", v},
                               {"HRST_DIM", dim},
                               {"HRST_ORDER", ++m_hrstOrder}});
    }
    // Formula text in stored form.
    static QString stored(const QString &display)
    {
        QString out;
        // A failed conversion only logs a warning, and the caller gets whatever the text holds by
        // then.
        if (!SaveConvert(display, FormulaParams, out))
            qWarning("formula not stored: %s", qPrintable(display));
        return out;
    }

    // ---- opening
    RationSession &session()
    {
        if (!m_session)
            m_session = std::make_unique<RationSession>();
        return *m_session;
    }
    RationCompose &open(quint8 kind, qint32 code, RationHost host = {})
    {
        RationSession &s = session();
        // Reopening reuses the session but replaces the composer. The tables and the matrix are
        // set up before the composer loads into them; code 0 opens a new ration.
        s.prepareTables(kind, false, false);
        s.createMatrix();
        m_compose = std::make_unique<RationCompose>(s, std::move(host));
        m_compose->LoadDjb(kind, Animal, code, false, false);
        return *m_compose;
    }
    // Valid only after open(), which creates the composer.
    RationCompose &compose() { return *m_compose; }

    // One field of the working row of an indicator / ingredient.
    QVariant pkzt(qint32 code, const char *field)
    {
        db::Table &t = session().RcPkztTable;
        // Finding the row makes it the current one of the shared table. A missing row returns a
        // text, so a check for null cannot pass by mistake.
        if (!t.locate(QStringLiteral("RCPKZT_CODE"), code))
            return QVariant(QStringLiteral("<no row>"));
        return t.field(QString::fromLatin1(field)).value();
    }
    QVariant srvn(qint32 code, const char *field)
    {
        db::Table &t = session().RcSrvnTable;
        if (!t.locate(QStringLiteral("RCSRVN_CODE"), code))
            return QVariant(QStringLiteral("<no row>"));
        return t.field(QString::fromLatin1(field)).value();
    }
    QList<int> column(db::Table &t, const char *field)
    {
        QList<int> r;
        for (t.first(); !t.eof(); t.next())
            r << t.field(QString::fromLatin1(field)).asInteger();
        return r;
    }

    qint32 wlaga = 0, suho = 0;

private:
    // Destroyed in reverse order of declaration: the composer goes before the session it was built
    // on, and both before the database.
    DmFixture f;
    std::unique_ptr<RationSession> m_session;
    std::unique_ptr<RationCompose> m_compose;
    int m_pkztOrder = 0, m_paramOrder = 0, m_srvnOrder = 0, m_hrstOrder = 0;
};
