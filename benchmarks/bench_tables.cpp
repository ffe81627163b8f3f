// Table engine figures on a catalogue of 5,000 ingredients and 100
// indicators (500,000 nutritive values):
//   open DHrSt filtered to one ingredient and walk its rows
//   locate an ingredient by code in DSrvn
//   10,000 posts in one transaction
//   open the data module's two always-open tables (DAnimals, DSrvn)

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace {

// One seeded database and data module for all cases. Members are destroyed in reverse order, so
// the tables go first, then this reference to the session, and the folder with the file last.
struct Catalogue {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    std::unique_ptr<TDM> dm;

    Catalogue()
    {
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        session = db::Session::open(file);
        // The recursive query counts from 1 to 5,000, so a single statement creates all the
        // ingredients.
        session->execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO DSrvn (SRVN_ORDER, SRVN_NAME, SRVN_OWNER, SRVN_SRVN, SRVN_PREC) "
            "SELECT i, 'Суровина ' || i, 0, 1, 3 FROM n"));
        session->execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
            "INSERT INTO DPkzt (PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, PKZT_DDIM, PKZT_PREC) "
            "SELECT i, 'Показател ' || i, 'P' || i, 1, 1, 3 FROM n"));
        // Pairs every ingredient with every indicator, 5,000 * 100 rows, and takes the keys from
        // the tables themselves. The value for code 200 and order 3 is 200 * 0.01 + 3 = 5.
        session->execute(QStringLiteral(
            "INSERT INTO DHrSt (HRST_ORDER, HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM, HRST_PREC) "
            "SELECT p.PKZT_ORDER, s.SRVN_CODE, p.\"PKZT_CODE ID\", s.SRVN_CODE * 0.01 + "
            "p.PKZT_ORDER, 1, 3 "
            "FROM DSrvn s CROSS JOIN DPkzt p ORDER BY s.SRVN_CODE, p.PKZT_ORDER"));
        session->execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO DAnimals (ANIMAL_NAME, ANIMAL_OWNER, ANIMAL_ANML, ANIMAL_ORDER) "
            "SELECT 'Категория ' || i, 0, 1, i FROM n"));
        dm = std::make_unique<TDM>();
        dm->setDatabase(session);
    }

    // Built on the first call, which each case makes before its timed loop. Since the tables are
    // shared, a case has to put back what it changes: filter, order, open state and added rows.
    static Catalogue &get()
    {
        static Catalogue c;
        return c;
    }
};

void BM_WalkOneIngredientsValues(benchmark::State &state)
{
    Catalogue &c = Catalogue::get();
    db::Table &h = c.dm->HrStTable;
    int code = 1;
    double sum = 0;
    for (auto _ : state) {
        // Filter and order are set before open(), and setting them is part of the measured time.
        h.setFilter(QStringLiteral("HRST_SRVN='%1'").arg(code));
        h.setFiltered(true);
        h.setIndexFieldNames(QStringLiteral("HRST_ORDER"));
        h.open();
        int rows = 0;
        for (h.first(); !h.eof(); h.next()) {
            // Read by position, so this depends on the column order of DHrSt. The sum is used
            // after the loop to keep the reads from being optimised away.
            sum += h.field(4).asFloat();
            ++rows;
        }
        h.close();
        h.setFiltered(false);
        if (rows != 100)
            state.SkipWithError("wrong number of rows");
        // Moves to the next ingredient and returns to 1 after 5,000, so the code always names an
        // existing one.
        code = code % 5000 + 1;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_WalkOneIngredientsValues)->Unit(benchmark::kMillisecond);

void BM_LocateIngredientByCode(benchmark::State &state)
{
    Catalogue &c = Catalogue::get();
    db::Table &s = c.dm->SrvnTable;
    // The rows are ordered by owner and order while the search is by code, so the order in use
    // does not lead to the row.
    s.setIndexFieldNames(QStringLiteral("SRVN_OWNER;SRVN_ORDER"));
    s.open();
    int code = 1;
    for (auto _ : state) {
        if (!s.locate(QStringLiteral("SRVN_CODE"), code))
            state.SkipWithError("not found");
        // Jumps about the table instead of walking it: 1, 2920, 3481 and so on. The result stays
        // within 1 to 5,000, and the product, at most 39,595,000, fits an int.
        code = (code * 7919) % 5000 + 1;
    }
    s.close();
    s.setIndexFieldNames(QString());
}
BENCHMARK(BM_LocateIngredientByCode)->Unit(benchmark::kMicrosecond);

void BM_TenThousandPostsInOneTransaction(benchmark::State &state)
{
    Catalogue &c = Catalogue::get();
    db::Table &p = c.dm->CeniTable;
    p.open();
    for (auto _ : state) {
        db::Transaction tr(c.session);
        for (int i = 0; i < 10000; ++i) {
            p.append();
            // Each ingredient gets two prices, as i = 0 and i = 5000 both give code 1. The dates
            // differ for every i, so no pair of code and date repeats.
            p.field(1).setAsInteger(i % 5000 + 1);
            p.field(2).setAsDate(QDate(2004, 1, 1).addDays(i));
            p.field(3).setAsFloat(100.0 + i);
            p.post();
        }
        tr.commit();
        // Emptied outside the timing, so that every iteration posts into an empty table.
        state.PauseTiming();
        p.emptyTable();
        state.ResumeTiming();
    }
    p.close();
}
BENCHMARK(BM_TenThousandPostsInOneTransaction)->Unit(benchmark::kMillisecond);

void BM_OpenAnimalAndSrvnTables(benchmark::State &state)
{
    Catalogue &c = Catalogue::get();
    for (auto _ : state) {
        c.dm->AnimalTable.open();
        c.dm->SrvnTable.open();
        benchmark::DoNotOptimize(c.dm->SrvnTable.recordCount());
        // Only opening and the record count are timed. The tables must be closed again, or the
        // next open() would not start from a closed table.
        state.PauseTiming();
        c.dm->AnimalTable.close();
        c.dm->SrvnTable.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAnimalAndSrvnTables)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
