/*
 * Times LoadLastPrice on one generated database in two situations: with all current prices cleared
 * and with all of them already up to date. The database is built on first use and shared by both
 * benchmarks, so each brings the prices into the state it needs before its timed part.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"

// The start-up load of the current prices: every ingredient takes its latest
// non-zero dated price. 5,000 ingredients with 5 dated prices each.

namespace {

struct PriceDb {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    std::unique_ptr<TDM> dm;

    explicit PriceDb(int ingredients)
    {
        DataFolder = dir.path();
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        session = db::Session::open(file);
        dm = std::make_unique<TDM>();
        dm->setDatabase(session);
        // One transaction around all 30,000 posts; committing each on its own would make the
        // set-up far slower.
        db::Transaction t(session);
        dm->SrvnTable.open();
        dm->CeniTable.open();
        for (int i = 1; i <= ingredients; ++i) {
            dm->SrvnTable.append();
            dm->SrvnTable.field(QStringLiteral("SRVN_NAME")).setAsString(QString::number(i));
            dm->SrvnTable.field(QStringLiteral("SRVN_SRVN")).setAsBoolean(true);
            dm->SrvnTable.post();
            // The code is read back after the post, since the price rows below need it as their
            // key.
            const int code = dm->SrvnTable.field(QStringLiteral("SRVN_CODE")).asInteger();
            for (int d = 0; d < 5; ++d) {
                dm->CeniTable.append();
                dm->CeniTable.field(QStringLiteral("CENI_SCODE")).setAsInteger(code);
                // Dates lie 30 days apart, shifted by up to 6 days between ingredients.
                dm->CeniTable.field(QStringLiteral("CENI_DATE"))
                    .setAsDate(QDate(2004, 1, 1).addDays(d * 30 + i % 7));
                // The newest price is 0, so the load has to pass over it and take the one before,
                // 103.
                dm->CeniTable.field(QStringLiteral("CENI_CENA")).setAsFloat(d == 4 ? 0 : 100 + d);
                dm->CeniTable.post();
            }
        }
        dm->CeniTable.close();
        t.commit();
    }
    // The update goes past the open table by SQL, so SrvnTable is refreshed to see the cleared
    // prices.
    void clearPrices()
    {
        db::Transaction t(session);
        session->execute(QStringLiteral("UPDATE DSrvn SET SRVN_CENA = NULL"));
        t.commit();
        dm->SrvnTable.refresh();
    }
};

PriceDb &priceDb()
{
    static PriceDb db(5000);
    return db;
}

// The first start after prices changed: every ingredient's price is written.
void BM_LoadLastPriceWritingAll(benchmark::State &state)
{
    PriceDb &db = priceDb();
    for (auto _ : state) {
        // Clearing is repeated in each pass, untimed; without it only the first pass would have
        // prices to write.
        state.PauseTiming();
        db.clearPrices();
        state.ResumeTiming();
        db.dm->LoadLastPrice();
    }
}
BENCHMARK(BM_LoadLastPriceWritingAll)->Unit(benchmark::kMillisecond);

// An ordinary start: the stored prices are already the latest ones.
void BM_LoadLastPriceUnchanged(benchmark::State &state)
{
    PriceDb &db = priceDb();
    // An untimed load first, as the prices are still unset when this benchmark runs alone.
    db.dm->LoadLastPrice();
    for (auto _ : state)
        db.dm->LoadLastPrice();
}
BENCHMARK(BM_LoadLastPriceUnchanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
