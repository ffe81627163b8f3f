#include <benchmark/benchmark.h>

#include "BenchDb.h"
#include "ingredients/CeniModel.h"
#include "platform/db/Transaction.h"

// The expanded price list of a group of 5,000 ingredients, each with 12
// dated prices on days shared among them: the rows are listed, the price
// table is read once and every cell filled.

namespace {

struct PriceDb : BenchDb {
    explicit PriceDb(int ingredients) : BenchDb(false)
    {
        db::Transaction t(session);
        for (int i = 1; i <= ingredients; ++i) {
            db::Statement srvn(session.get(),
                               QStringLiteral("INSERT INTO DSrvn (SRVN_CODE, "
                                              "SRVN_NAME, SRVN_SRVN) VALUES (?, ?, 1)"));
            srvn.bindAll({i, QString::number(i)});
            srvn.exec();
            for (int d = 0; d < 12; ++d) {
                db::Statement ceni(session.get(),
                                   QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, "
                                                  "CENI_CENA) VALUES (?, ?, ?)"));
                ceni.bindAll({i, QDate(2004, 1, 1).addDays(d * 30 + i % 5).toString(Qt::ISODate),
                              100.0 + (i + d) % 9});
                ceni.exec();
            }
        }
        t.commit();
    }
};

void BM_ExpandedPriceList(benchmark::State &state)
{
    static PriceDb db(5000);
    for (auto _ : state) {
        FullCeniModel m;
        for (int i = 1; i <= 5000; ++i)
            m.AddIngredient(i, QString());
        m.Fill();
        benchmark::DoNotOptimize(m.CellText(4999, int(m.Days.size()) - 1));
    }
}
BENCHMARK(BM_ExpandedPriceList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
