#pragma once

// A small catalogue and one category with stored norms, in a fresh database:
// the indicators dry matter, moisture, energy (MJ), protein (g/kg) and
// calcium (kg), the parameters live weight and milk yield, three raw
// materials, and the norm editor's model on it.

#include "core/DmFixture.h"
#include "core/IZP.h"
#include "norms/NormEditor.h"
#include "platform/db/Session.h"

#include <QMap>

struct NormFixture {
    DmFixture f;
    int dm = 0, moisture = 0, energy = 0, protein = 0, calcium = 0;
    int weight = 0, milk = 0;
    int cow = 0, calf = 0;
    QList<int> srvn;

    NormFixture()
    {
        TDM &d = f.dm();
        DMRestrGroups = {3, 4};
        auto pkzt = [&](int order, const char *name, const char *ozn, int dim, int prec) {
            return f.add(d.PokazTable, {{"PKZT_ORDER", order},
                                        {"PKZT_NAME", QString::fromUtf8(name)},
                                        {"PKZT_OZN", QString::fromUtf8(ozn)},
                                        {"PKZT_DIM", dim},
                                        {"PKZT_DDIM", dim},
                                        {"PKZT_PREC", prec}});
        };
        dm = pkzt(1, "Сухо вещество", "СВ", 1, 3);
        moisture = pkzt(2, "Влага", "Вл", 1, 3);
        energy = pkzt(3, "Обменна енергия", "ОЕ", 7, 2);
        protein = pkzt(4, "Суров протеин", "СП", 2, 1);
        calcium = pkzt(5, "Калций", "Ca", 1, 3);
        d.SuhoCode = dm;
        d.WlagaCode = moisture;
        const int kg = f.add(d.PardimTable, {{"PARDIM_NAME", "кг"}});
        weight = f.add(d.ParamTable, {{"PARAM_ORDER", 1},
                                      {"PARAM_NAME", QString::fromUtf8("Жива маса")},
                                      {"PARAM_OZN", QString::fromUtf8("Жм")},
                                      {"PARAM_DIM", kg}});
        milk = f.add(d.ParamTable, {{"PARAM_ORDER", 2},
                                    {"PARAM_NAME", QString::fromUtf8("Млечност")},
                                    {"PARAM_OZN", QString::fromUtf8("Мл")},
                                    {"PARAM_DIM", kg}});
        BuildFormulaFuncs();
        BuildFormulaParams();
        for (int i = 1; i <= 3; ++i)
            srvn << f.add(d.SrvnTable, {{"SRVN_ORDER", i},
                                        {"SRVN_NAME", QStringLiteral("Фураж %1").arg(i)},
                                        {"SRVN_PREC", 2},
                                        {"SRVN_VID", 3}});
        cow = f.add(d.AnimalTable, {{"ANIMAL_NAME", QString::fromUtf8("Лактиращи крави")}});
        calf = f.add(d.AnimalTable, {{"ANIMAL_NAME", QString::fromUtf8("Телета")}});
    }

    static QString stored(const QString &display)
    {
        QString s;
        if (!SaveConvert(display, FormulaParams, s))
            return QString();
        return s;
    }

    // The stored norms of the cow: dry matter, energy with a minimum over
    // live weight and milk and a maximum, protein over dry matter; two
    // parameter defaults; limits for two raw materials; both general
    // restrictions.
    void storeCowNorms()
    {
        TDM &d = f.dm();
        auto norm = [&](int order, int code, int dim, int prec, QVariantMap extra = {}) {
            QVariantMap v{{"NPKALL_ACODE", cow}, {"NPKALL_ORDER", order}, {"NPKALL_PCODE", code},
                          {"NPKALL_DIM", dim},   {"NPKALL_PREC", prec},   {"NPKALL_OSN", true},
                          {"NPKALL_KNC", false}, {"NPKALL_FULL", true}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                v.insert(it.key(), it.value());
            return f.add(d.NPkAllTable, v);
        };
        norm(1, dm, 1, 3);
        const int e = norm(2, energy, 7, 2, {{"NPKALL_MINUS", -5.0}, {"NPKALL_PLUS", 10.0}});
        const int p = norm(3, protein, 2, 1, {{"NPKALL_TOWARD", energy}, {"NPKALL_PLUS", 0.0}});
        auto term = [&](int key, int order, int dcode, int ocode, bool min, const QString &coef,
                        int ddim, int odim) {
            f.add(d.NDpndTable, {{"NDPND_NCODE", key},
                                 {"NDPND_ACODE", cow},
                                 {"NDPND_ORDER", order},
                                 {"NDPND_DCODE", dcode},
                                 {"NDPND_OCODE", ocode},
                                 {"NDPND_DDIM", ddim},
                                 {"NDPND_ODIM", odim},
                                 {"NDPND_MINMAX", min},
                                 {"NDPND_MKOEF", stored(coef)}});
        };
        term(e, 1, energy, 0, true, QStringLiteral("Жм*0.05+Мл*5"), 7, 0);
        term(e, 2, energy, 0, false, QStringLiteral("200"), 7, 0);
        term(p, 1, protein, dm, true, QStringLiteral("160"), 2, 1);
        f.add(d.NParamTable, {{"NPARAM_ORDER", 1},
                              {"NPARAM_ACODE", cow},
                              {"NPARAM_PCODE", weight},
                              {"NPARAM_STOIN", 650.0}});
        f.add(d.NParamTable, {{"NPARAM_ORDER", 2},
                              {"NPARAM_ACODE", cow},
                              {"NPARAM_PCODE", milk},
                              {"NPARAM_STOIN", 30.0}});
        f.add(d.NSrAllTable, {{"NSRALL_ORDER", 1},
                              {"NSRALL_ACODE", cow},
                              {"NSRALL_SCODE", srvn[0]},
                              {"NSRALL_MAX", 10.0}});
        f.add(d.NSrAllTable, {{"NSRALL_ORDER", 2},
                              {"NSRALL_ACODE", cow},
                              {"NSRALL_SCODE", srvn[1]},
                              {"NSRALL_MAXSU", 0.0},
                              {"NSRALL_FMIN", stored(QStringLiteral("Жм*0.002"))}});
        f.add(d.NormZblTable, {{"NORMZBL_ACODE", cow},
                               {"NORMZBL_SCODE", srvn[1]},
                               {"NORMZBL_NOTE", QStringLiteral("ред 1\nред 2")}});
        f.add(d.NSumAllTable,
              {{"NSUMALL_ACODE", cow}, {"NSUMALL_VIDCODE", 3}, {"NSUMALL_MINSUW", 5.0}});
        f.add(d.NSumAllTable,
              {{"NSUMALL_ACODE", cow}, {"NSUMALL_VIDCODE", 4}, {"NSUMALL_MAXSUW", 8.5}});
    }

    // Raw materials for the information panel, appended to srvn: raw
    // material 2 gets a general note and an information text; 4 stands for a
    // stored base ration of raw material 1 (2.5 kg; a 0 kg row, a NULL row
    // and a deleted ingredient are left out) with an information text; 5 for
    // a stored concentrate of raw material 2 (0.4 kg; a deleted ingredient
    // left out); 6 for a stored base ration whose ingredients all weigh 0.
    void storeComposites()
    {
        TDM &d = f.dm();
        db::Statement(&f.session(),
                      QStringLiteral("UPDATE DSrvn SET SRVN_EDIT = 'обща', SRVN_READ = 'инфо' "
                                     "WHERE SRVN_CODE = %1")
                          .arg(srvn[1]))
            .step();
        auto composite = [&](int order, const char *name, int vid, int ok, const QVariant &read) {
            srvn << f.add(d.SrvnTable, {{"SRVN_ORDER", order},
                                        {"SRVN_NAME", QString::fromUtf8(name)},
                                        {"SRVN_PREC", 2},
                                        {"SRVN_VID", vid},
                                        {"SRVN_OKCODE", ok},
                                        {"SRVN_READ", read}});
        };
        composite(4, "Основна дажба", 1, 11, QStringLiteral("от склада"));
        composite(5, "Концентрат", 2, 12, QVariant());
        composite(6, "Празна дажба", 1, 13, QVariant());
        auto osn = [&](int ration, int part, const QVariant &q) {
            f.add(d.OSAllTable,
                  {{"OSALL_RCODE", ration}, {"OSALL_SCODE", part}, {"OSALL_KOLICH", q}});
        };
        osn(11, srvn[0], 0.0);
        osn(11, 9999, 1.0);
        osn(11, srvn[0], 2.5);
        osn(11, srvn[2], QVariant());
        osn(13, srvn[0], 0.0000004);
        f.add(d.KSAllTable, {{"KSALL_RCODE", 12}, {"KSALL_SCODE", srvn[1]}, {"KSALL_KOLICH", 0.4}});
        f.add(d.KSAllTable, {{"KSALL_RCODE", 12}, {"KSALL_SCODE", 9998}, {"KSALL_KOLICH", 0.6}});
        // A stored base ration with the concentrate's number: a concentrate's
        // components come from the stored concentrates only.
        osn(12, srvn[2], 7.0);
    }

    // The editor created and loaded for a category.
    std::unique_ptr<NormEditor> open(int category)
    {
        auto e = std::make_unique<NormEditor>();
        e->AnimalCode = category;
        e->Create();
        e->FillNormSrvn(srvn);
        e->LoadForShow();
        return e;
    }

    // Every row of the stored norm tables, as text, in key order.
    QMap<QString, QStringList> dump()
    {
        QMap<QString, QStringList> all;
        for (const char *t : {"DNPkAll", "DNDPND", "DNPARAM", "DNSrAll", "DNORMZBL", "DNSumAll"}) {
            db::Statement st(&f.session(), QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(t));
            while (st.step()) {
                QStringList cells;
                for (int c = 0; c < st.columnCount(); ++c)
                    cells << (st.isNull(c) ? QStringLiteral("NULL") : st.value(c).toString());
                all[QString::fromLatin1(t)] << cells.join(QLatin1Char('|'));
            }
        }
        return all;
    }

    QVariant stored(const char *table, const char *keyField, qint64 key, const char *field)
    {
        return f.value(QString::fromLatin1(table), QString::fromLatin1(keyField), key,
                       QString::fromLatin1(field));
    }
};
