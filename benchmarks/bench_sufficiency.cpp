// The sufficiency estimate.
// BM_EstimateSufficiency: a stored full ration of 10 ingredients and 80
// indicators, every one with a lower limit that is a formula of the milk
// yield (a crossing found by halving), composed once; each iteration runs
// the estimate over all 80 indicators with the indicator table frozen, as
// "ОЦЕНКА НА ДОСТАТЪЧНОСТ" does.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "balancing/Sufficiency.h"
#include "platform/db/Transaction.h"
#include "ration/ComposeFixture.h"

namespace {

QVariantMap rationRow(const QString &p, qint32 code, QVariantMap more)
{
    more.insert(p + "RCODE", code);
    more.insert(p + "ACODE", ComposeFixture::Animal);
    return more;
}

void BM_EstimateSufficiency(benchmark::State &state)
{
    ComposeFixture fx;
    fx.keyIndicators(3);
    // The dry matter takes place 0 and the loop adds 79 more, which makes the 80 indicators. Later
    // loops over k rely on this order.
    QList<qint32> pkzt{fx.suho};
    for (int i = 1; i < 80; ++i)
        pkzt << fx.indicator(QStringLiteral("Показател %1").arg(i), QStringLiteral("P%1").arg(i), 2,
                             2, i % 7 == 0);
    const qint32 yield = fx.param(QStringLiteral("НАД"));
    const qint32 lw = fx.param(QStringLiteral("ЖМ"));
    QList<qint32> srvn;
    for (int i = 0; i < 10; ++i) {
        const qint32 s = fx.ingredient(QStringLiteral("Суровина %1").arg(i), 3 + i % 2, 100 + i);
        srvn << s;
        fx.value(s, fx.wlaga, 15, 1);
        fx.value(s, fx.suho, 85, 1);
        // Starts at 1 because place 0 already has its 85 from above. The values run from 1 to 9
        // and differ between ingredients.
        for (int k = 1; k < 80; ++k)
            fx.value(s, pkzt[k], 1 + (i + k) % 9, 2);
    }
    const QString hp = RationSession::headerPrefix(RationSession::FullRation);
    db::Table *header = fx.dm().tableByName(RationSession::headerTableName(0));
    const qint32 code =
        fx.db().add(*header, {{hp + "ANMCODE", ComposeFixture::Animal}, {hp + "NAME", "Д"}});
    db::Transaction transaction;
    const QString p = QStringLiteral("RPALL_"), d = QStringLiteral("RDPND_");
    for (int k = 0; k < 80; ++k) {
        // DIM is 1 for the first indicator and 2 for the others, the same numbers that were passed
        // with the values above.
        fx.db().add(fx.dm().RPAllTable, rationRow(p, code,
                                                  {{p + "PCODE", pkzt[k]},
                                                   {p + "ORDER", k + 1},
                                                   {p + "DIM", k == 0 ? 1 : 2},
                                                   {p + "PREC", 2}}));
        // Values of about 50 per indicator: crossings between 0 and 2000.
        const QString formula = QStringLiteral("%1+НАД*0.0%2+ЖМ/1000").arg(k % 5).arg(2 + k % 7);
        // For k = 8 the formula is 3+НАД*0.03+ЖМ/1000, which is 3 + 0.9 + 0.6 = 4.5 at the stored
        // parameters 30 and 600. The ten ingredients, at an amount of 1 each, add up to 54 for
        // this indicator, a limit the formula reaches at a yield of (54 - 3.6) / 0.03 = 1680.
        fx.db().add(fx.dm().RDpndTable,
                    rationRow(d, code,
                              {{d + "DCODE", pkzt[k]},
                               {d + "OCODE", 0},
                               {d + "ORDER", k + 1},
                               {d + "MINMAX", true},
                               {d + "MKOEF", ComposeFixture::stored(formula)}}));
    }
    for (auto [pc, v] : {std::pair{yield, 30.0}, std::pair{lw, 600.0}})
        fx.db().add(fx.dm().RParamTable, rationRow(QStringLiteral("RPARAM_"), code,
                                                   {{"RPARAM_PCODE", pc}, {"RPARAM_STOIN", v}}));
    const QString r = QStringLiteral("RSALL_");
    for (int i = 0; i < srvn.size(); ++i)
        fx.db().add(fx.dm().RSAllTable,
                    rationRow(r, code,
                              {{r + "SCODE", srvn[i]}, {r + "ORDER", i + 1}, {r + "KOLICH", 1.0}}));
    transaction.commit();
    // Opened once all rows of the ration are stored, and outside the loop, so that composing is
    // not measured.
    fx.open(RationSession::FullRation, code);
    RationSession &s = fx.session();
    // A global, set before the first estimate to the code of НАД, the parameter that every limit
    // formula above contains.
    EstimParamCode = yield;
    int estimated = 0;
    for (auto _ : state) {
        // Cleared first so that every iteration writes every result.
        state.PauseTiming();
        // The update goes past the table object straight to the database, so the table needs the
        // refresh to see the emptied fields. Controls stay disabled until both are done.
        s.RcPkztTable.disableControls();
        fx.db().session().execute(QStringLiteral("UPDATE TDRcpkzt SET RCPKZT_DOST = NULL"));
        s.RcPkztTable.refresh();
        s.RcPkztTable.enableControls();
        state.ResumeTiming();
        // FreezePkzt and ThawPkzt share this variable and must stay paired around the estimate.
        // Their cost is part of the measured time.
        qint32 current = 0;
        fx.compose().FreezePkzt(current, RationSession::CalcAll);
        EstimateSufficiency(s, true);
        fx.compose().ThawPkzt(current);
    }
    // Rows left without a result (the field is empty).
    estimated = 80 - fx.db().count(QStringLiteral("TDRcpkzt"), QStringLiteral("RCPKZT_DOST"));
    // Reflects the last iteration only, as each one clears the results first. A figure below 80
    // shows that some indicators got no result.
    state.counters["estimated"] = estimated;
}
BENCHMARK(BM_EstimateSufficiency)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before any case runs, because the cases build their fixture, with its database, only
    // when they are called.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
