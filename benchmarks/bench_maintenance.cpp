// The table check of the start, the copy of the database into a backup folder
// and the packing, on a catalogue of 5,000 ingredients with 60 nutritive
// values each (300,000 rows) and 200 indicators.

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QDir>
#include <QTemporaryDir>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "maintenance/CopyFils.h"
#include "maintenance/DbFiles.h"
#include "maintenance/Rescue.h"
#include "platform/db/Session.h"

namespace {

// The folder is declared first and therefore removed last, after the data module has been
// destroyed.
struct Catalogue {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;

    Catalogue()
    {
        // Both globals are set before the database is created, so the benchmarks work on files
        // inside the temporary folder.
        DataFolder = dir.filePath(QStringLiteral("DevedDB2004"));
        ArchDayFolder = dir.filePath(QStringLiteral("ArchDay"));
        QDir().mkpath(DataFolder);
        const QString file = QDir(DataFolder).filePath(dbfiles::databaseFileName());
        CreateDatabase(file);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        DM->setDatabase(db::Session::open(file));
        db::Session *s = DM->database().get();
        // Groups 305,200 inserts into one transaction; committing them one by one would dominate
        // the setup.
        s->begin();
        const auto run = [s](const QString &sql, const QVariantList &values) {
            db::Statement st(s, sql);
            st.bindAll(values);
            st.exec();
        };
        const QString pkzt = QStringLiteral(
            "INSERT INTO DPkzt(PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM) VALUES (?, ?, ?, 1)");
        const QString srvn = QStringLiteral(
            "INSERT INTO DSrvn(SRVN_ORDER, SRVN_NAME, SRVN_OWNER, SRVN_VID) VALUES (?, ?, 0, 4)");
        const QString hrst = QStringLiteral(
            "INSERT INTO DHrSt(HRST_ORDER, HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM, HRST_PREC) "
            "VALUES (?, ?, ?, ?, 1, 2)");
        for (int i = 1; i <= 200; ++i)
            run(pkzt, {i, QStringLiteral("Показател %1").arg(i), QStringLiteral("P%1").arg(i)});
        for (int i = 1; i <= 5000; ++i) {
            run(srvn, {i, QStringLiteral("Суровина %1").arg(i)});
            // Uses i and p directly as keys, which needs both tables to number their rows from 1
            // in insertion order. Only indicators 1 to 60 receive values; the other 140 have none.
            for (int p = 1; p <= 60; ++p)
                run(hrst, {p, i, p, i * 0.01 + p});
        }
        s->commit();
        // Opened after the commit and left open, so the benchmarks run with these two tables in
        // use.
        DM->AnimalTable.open();
        DM->SrvnTable.open();
    }
};

Catalogue &catalogue()
{
    static Catalogue c;
    return c;
}

void BM_CheckTablesAtStart(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
        // Created anew on each pass, so that text from an earlier check cannot be taken for
        // damage. An empty report means that nothing was found.
        QString report;
        CheckTables(true, QString(), report);
        if (!report.isEmpty())
            state.SkipWithError("damaged");
    }
}
BENCHMARK(BM_CheckTablesAtStart)->Unit(benchmark::kMillisecond);

// The part of the check that reads the whole file.
void BM_QuickCheck(benchmark::State &state)
{
    catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(dbfiles::quickCheck(DM->database()->handle()));
}
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond);

void BM_CopyDatabaseFiles(benchmark::State &state)
{
    auto &c = catalogue();
    // The folder is made once and not emptied, so from the second pass on the copy meets the files
    // of the pass before.
    const QString target = c.dir.filePath(QStringLiteral("Backup"));
    QDir().mkpath(target);
    for (auto _ : state) {
        QString failed;
        if (CopyDatabaseFiles(DataFolder, target, failed) != 0)
            state.SkipWithError("copy failed");
    }
}
BENCHMARK(BM_CopyDatabaseFiles)->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State &state)
{
    catalogue();
    db::Session *s = DM->database().get();
    for (auto _ : state) {
        // VACUUM cannot run inside a transaction, so the fixture must have committed by now. The
        // first pass packs the file as it was filled; later ones work on a file that is already
        // packed.
        s->execute(QStringLiteral("REINDEX"));
        s->execute(QStringLiteral("VACUUM"));
    }
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, false);
}
