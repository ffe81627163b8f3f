// The sufficiency estimate: the search on its own (steps, the halving, its
// bound, the texts) and over a composed full ration whose lower limits are
// formulas of the milk yield, with the cases that get no estimate.

#include <QTest>

#include "balancing/Sufficiency.h"
#include "core/RealUtil.h"
#include "ration/ComposeFixture.h"

#include <cmath>

namespace {

QString dec(const char *whole, const char *frac)
{
    return QString::fromLatin1(whole) + LocaleDecimalSeparator + QString::fromLatin1(frac);
}

QVariantMap rationRow(const QString &p, qint32 code, QVariantMap more)
{
    more.insert(p + "RCODE", code);
    more.insert(p + "ACODE", ComposeFixture::Animal);
    return more;
}

// A stored full ration of hay and corn, the milk yield (unit "kg") and the
// live weight as parameters, and indicators whose lower limits are:
//   NEL   5 + 0.5 x yield   (value 90: met up to 170 kg of milk)
//   CP    1000              (a plain number)
//   Ca    4/100 x CP + lw/100 (two terms)
//   P     lw/100            (another parameter only)
//   VA    100 + yield       (value 60: not met at 0)
//   DM    0.001 x yield     (value 12.5: met beyond 10 steps)
//   MG    yield / 10        (micro-element without a premix)
struct Ration {
    ComposeFixture fx;
    qint32 nel = 0, cp = 0, ca = 0, ph = 0, va = 0, mg = 0, yield = 0, lw = 0;

    explicit Ration(double yieldValue = 30.0)
    {
        fx.keyIndicators(3);
        cp = fx.indicator("СУРОВ ПРОТЕИН", "СП", 2, 0);
        nel = fx.indicator("НЕЛ", "НЕЛ", 7, 2);
        ca = fx.indicator("КАЛЦИЙ", "Ca", 2, 1);
        ph = fx.indicator("ФОСФОР", "P", 2, 1);
        va = fx.indicator("ВИТАМИН А", "ВА", 2, 0);
        mg = fx.indicator("МАГНЕЗИЙ", "Mg", 2, 1, true);
        const qint32 kg = fx.db().add(fx.dm().PardimTable, {{"PARDIM_NAME", "kg"}});
        yield = fx.param("НАД");
        fx.db().session().execute(
            QStringLiteral("UPDATE DPARAM SET PARAM_DIM = %1 WHERE PARAM_CODE = %2")
                .arg(kg)
                .arg(yield));
        lw = fx.param("ЖМ");
        const qint32 hay = fx.ingredient("Сено", 3, 200);
        const qint32 corn = fx.ingredient("Царевица", 4, 300);
        struct V {
            qint32 s;
            double w, d, cp, nel, ca, ph, va, mg;
        };
        for (const V &v :
             {V{hay, 15, 85, 100, 5, 5, 2, 6, 1}, V{corn, 12, 80, 90, 8, 0.5, 3, 0, 2}}) {
            fx.value(v.s, fx.wlaga, v.w, 1);
            fx.value(v.s, fx.suho, v.d, 1);
            fx.value(v.s, cp, v.cp, 2);
            fx.value(v.s, nel, v.nel, 7);
            fx.value(v.s, ca, v.ca, 2);
            fx.value(v.s, ph, v.ph, 2);
            fx.value(v.s, va, v.va, 2);
            fx.value(v.s, mg, v.mg, 2);
        }
        const QString hp = RationSession::headerPrefix(RationSession::FullRation);
        db::Table *header = fx.dm().tableByName(RationSession::headerTableName(0));
        const qint32 code =
            fx.db().add(*header, {{hp + "ANMCODE", ComposeFixture::Animal}, {hp + "NAME", "Д"}});
        const QString p = QStringLiteral("RPALL_");
        struct I {
            qint32 pc;
            int dim, prec;
        };
        int order = 0;
        for (const I &i : {I{fx.suho, 1, 3}, I{cp, 2, 0}, I{nel, 7, 2}, I{ca, 2, 1}, I{ph, 2, 1},
                           I{va, 2, 0}, I{mg, 2, 1}})
            fx.db().add(fx.dm().RPAllTable, rationRow(p, code,
                                                      {{p + "PCODE", i.pc},
                                                       {p + "ORDER", ++order},
                                                       {p + "DIM", i.dim},
                                                       {p + "PREC", i.prec}}));
        const QString d = QStringLiteral("RDPND_");
        int ord = 0;
        auto term = [&](qint32 dc, qint32 oc, const char *formula) {
            fx.db().add(fx.dm().RDpndTable,
                        rationRow(d, code,
                                  {{d + "DCODE", dc},
                                   {d + "OCODE", oc},
                                   {d + "ORDER", ++ord},
                                   {d + "MINMAX", true},
                                   {d + "MKOEF", ComposeFixture::stored(formula)}}));
        };
        term(nel, 0, "5+0.5*НАД");
        term(cp, 0, "1000");
        term(ca, cp, "4/100");
        term(ca, 0, "ЖМ/100");
        term(ph, 0, "ЖМ/100");
        term(va, 0, "100+НАД");
        term(fx.suho, 0, "0.001*НАД");
        term(mg, 0, "НАД/10");
        for (auto [pc, v] : {std::pair{yield, yieldValue}, std::pair{lw, 600.0}})
            fx.db().add(fx.dm().RParamTable,
                        rationRow(QStringLiteral("RPARAM_"), code,
                                  {{"RPARAM_PCODE", pc}, {"RPARAM_STOIN", v}}));
        const QString r = QStringLiteral("RSALL_");
        order = 0;
        for (auto [s, q] : {std::pair{hay, 10.0}, std::pair{corn, 5.0}})
            fx.db().add(
                fx.dm().RSAllTable,
                rationRow(r, code, {{r + "SCODE", s}, {r + "ORDER", ++order}, {r + "KOLICH", q}}));
        fx.open(RationSession::FullRation, code);
    }
    RationSession &s() { return fx.session(); }
    // The estimate as its callers run it: the indicator table frozen with
    // every calculated field on.
    void estimate(bool premixRule = true)
    {
        qint32 current = 0;
        fx.compose().FreezePkzt(current, RationSession::CalcAll);
        EstimateSufficiency(s(), premixRule);
        fx.compose().ThawPkzt(current);
    }
    QString dost(qint32 code) { return fx.pkzt(code, "RCPKZT_DOST").toString(); }
    // The parameter row of the step.
    void currentParam(qint32 code)
    {
        QVERIFY(s().DParamTable.locate(QStringLiteral("DPARAM_PCODE"), code));
    }
};

} // namespace

class TestSufficiency : public QObject {
    Q_OBJECT
private slots:
    void init() { EstimParamCode = 0; }

    void searchOutcomes_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("text");
        // A linear norm crossing V at 612.46 within the first step of 650.
        QTest::newRow("crossing") << "100+P*0.5" << 406.23 << 650.0 << dec("612", "5") + " kg НАД";
        QTest::newRow("equal at 0 is not met") << "90+P" << 90.0 << 200.0 << "0 kg НАД";
        QTest::newRow("below at 0") << "100+P" << 60.0 << 200.0 << "0 kg НАД";
        QTest::newRow("still met at 10 steps") << "P/1000" << 12.5 << 650.0 << "над 6500 kg НАД";
        QTest::newRow("step 650.4") << "P/1000" << 12.5 << 650.4 << "над 6504 kg НАД";
        // A norm that jumps over V never equals it: the halving ends at
        // its bound without an estimate.
        QTest::newRow("jump") << "GR(P|300)*100" << 50.0 << 400.0 << "";
        // The logarithm of 0 at the first trial.
        QTest::newRow("failed evaluation") << "LN(P)" << 5.0 << 200.0 << "";
    }
    void searchOutcomes()
    {
        QFETCH(QString, formula);
        QFETCH(double, v);
        QFETCH(double, step);
        QFETCH(QString, text);
        BuildFormulaFuncs();
        FormulaParams.clear();
        AppendFormulaParam(FormulaParams, QStringLiteral("P"), 5, QStringLiteral("kg"));
        SufficiencyFormula f;
        QVERIFY(f.prepare(formula, 5, {}));
        int trials = 0;
        const SufficiencyResult r = SearchSufficiency(
            [&](double p) {
                ++trials;
                return f.norm(p);
            },
            v, 2, step);
        QCOMPARE(SufficiencyText(r, QStringLiteral("kg НАД")), text);
        QVERIFY(trials <= 11 + SufficiencyMaxHalvings);
    }

    void preparationRefusesAMissingParameter()
    {
        BuildFormulaFuncs();
        FormulaParams.clear();
        AppendFormulaParam(FormulaParams, QStringLiteral("P"), 5, QString());
        AppendFormulaParam(FormulaParams, QStringLiteral("Q"), 6, QString());
        SufficiencyFormula f;
        QVERIFY(!f.prepare(QStringLiteral("P*Q"), 5, {}));
        QVERIFY(f.prepare(QStringLiteral("P*Q"), 5, {{6, 2.0}}));
        QCOMPARE(f.norm(3.0).value_or(-1), 6.0);
        QVERIFY(!f.prepare(QStringLiteral("P*("), 5, {{6, 2.0}}));
    }

    void textIsCutToTheField()
    {
        const SufficiencyResult r{SufficiencyResult::Crossing, 1234.56};
        const QString t = SufficiencyText(r, QString(40, QLatin1Char('x')));
        QCOMPARE(t.size(), 25);
        QVERIFY(t.startsWith(dec("1234", "6") + " x"));
    }

    // Milk yield 30 (below 200: steps of 200): NEL crosses at 170 kg; the
    // plain number, two terms, another parameter only get nothing; VA is
    // short at 0; DM is met beyond 2000; the micro-element is judged by its
    // premix part under the premix rule and by its own value without it.
    void estimateOverTheRation()
    {
        DialogScript script;
        Ration r;
        QCOMPARE(r.fx.pkzt(r.nel, "RCPKZT_STOIN").toDouble(), 90.0);
        EstimParamCode = r.yield;
        r.currentParam(r.yield);
        r.estimate();
        QCOMPARE(r.dost(r.nel), dec("170", "0") + " kg НАД");
        QCOMPARE(r.dost(r.cp), QString());
        QCOMPARE(r.dost(r.ca), QString());
        QCOMPARE(r.dost(r.ph), QString());
        QCOMPARE(r.dost(r.va), QStringLiteral("0 kg НАД"));
        QCOMPARE(r.dost(r.fx.suho), QStringLiteral("над 2000 kg НАД"));
        // Mg has no premix in the ration: its premix part 0 is short at 0.
        QCOMPARE(r.fx.pkzt(r.mg, "RCPKZT_PRESTOIN").toDouble(), 0.0);
        QCOMPARE(r.dost(r.mg), QStringLiteral("0 kg НАД"));
        // Mg 20 g (1 x 10 + 2 x 5) at 1 decimal: the halving from 200 down
        // stops at the first point where yield / 10 shows 20.0, 199.609375.
        r.estimate(false);
        QCOMPARE(r.dost(r.mg), dec("199", "6") + " kg НАД");
        QCOMPARE(r.dost(r.nel), dec("170", "0") + " kg НАД");
    }

    // The step follows the parameter row current when the estimate starts
    // (the live weight, 600: steps of 600), and the parameter grid stays on
    // that row.
    void stepFromTheCurrentParameterRow()
    {
        DialogScript script;
        Ration r;
        EstimParamCode = r.yield;
        r.currentParam(r.lw);
        r.estimate();
        QCOMPARE(r.dost(r.fx.suho), QStringLiteral("над 6000 kg НАД"));
        QCOMPARE(r.dost(r.nel), dec("170", "0") + " kg НАД");
        QCOMPARE(r.s().DParamTable.field(QStringLiteral("DPARAM_PCODE")).asInteger(), r.lw);
    }

    // No estimate without a parameter of the ration; a recomputation
    // clears every result and the hook of the editor estimates again.
    void noParameterAndRecomputation()
    {
        DialogScript script;
        Ration r;
        EstimParamCode = r.yield;
        r.estimate();
        QVERIFY(!r.dost(r.nel).isEmpty());
        EstimParamCode = 999;
        QVERIFY(!RationHasEstimParam(r.s()));
        r.estimate();
        QVERIFY(!r.dost(r.nel).isEmpty()); // untouched
        r.fx.compose().CalcDjbPkzt();
        QVERIFY(r.dost(r.nel).isEmpty());

        EstimParamCode = r.yield;
        QVERIFY(RationHasEstimParam(r.s()));
        int runs = 0;
        r.s().estimateSufficiency = [&](RationSession &s) {
            ++runs;
            EstimateSufficiency(s, true);
        };
        // An after-post processing that estimates again does not re-enter.
        r.s().RcPkztTable.afterPost = [&](db::Table &) {
            QVERIFY(SufficiencyEstimateRunning());
            EstimateSufficiency(r.s(), true);
        };
        r.fx.compose().CalcDjbPkzt();
        r.s().RcPkztTable.afterPost = nullptr;
        QCOMPARE(runs, 1);
        QVERIFY(!SufficiencyEstimateRunning());
        QCOMPARE(r.dost(r.nel), dec("170", "0") + " kg НАД");
    }
};

QTEST_GUILESS_MAIN(TestSufficiency)
#include "test_sufficiency.moc"
