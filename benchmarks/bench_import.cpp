// The catalogue import and the table lister on a large catalogue: 2,000 own
// raw materials with 60 nutritive values each and 60 indicators; a source of
// 3,000 raw materials (2,000 of the same names) with 60 values each.

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QDir>
#include <QTemporaryDir>

#include "common/ParadoxWriter.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "maintenance/DBTabsModel.h"
#include "maintenance/DbFiles.h"
#include "maintenance/OtSilmaModel.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "platform/office/ParadoxTable.h"
#include "platform/ui/Dialogs.h"

namespace {

// The source has 1,000 raw materials more than the own catalogue; those are the ones an import can
// add, and the other 2,000 can be updated.
constexpr int Indicators = 60;
constexpr int OwnRawMaterials = 2000;
constexpr int SourceRawMaterials = 3000;

// Members are destroyed in reverse order, so the temporary folder goes last, after the data module
// that works on the database inside it.
struct Catalogue {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    QString source;

    Catalogue()
    {
        SetDclDjbTexts();
        Dialogs::setScripted(true);
        // These globals must point into the temporary folder before anything uses them: the
        // database path, the benchmarks and the rebuilt tables all start from DataFolder.
        DataFolder = dir.filePath(QStringLiteral("DevedDB2004"));
        SettingsFolder = dir.filePath(QStringLiteral("Settings"));
        QDir().mkpath(DataFolder);
        const QString file = QDir(DataFolder).filePath(dbfiles::databaseFileName());
        CreateDatabase(file);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        DM->setDatabase(db::Session::open(file));
        db::Session *s = DM->database().get();
        // One transaction covers all 122,061 inserts (60 indicators, 1 group, 2,000 raw materials,
        // 120,000 values). Without it each insert would be a transaction of its own and the setup
        // would take far longer.
        s->begin();
        const auto run = [s](const QString &sql, const QVariantList &values) {
            db::Statement st(s, sql);
            st.bindAll(values);
            st.exec();
        };
        for (int i = 1; i <= Indicators; ++i)
            run(QStringLiteral("INSERT INTO DPkzt(PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM) "
                               "VALUES (?, ?, ?, 2)"),
                {i, QStringLiteral("Показател %1").arg(i), QStringLiteral("P%1").arg(i)});
        // The group must be the first row of DSrvn: the raw materials name it as owner 1, and
        // their own keys then start at 2.
        run(QStringLiteral("INSERT INTO DSrvn(SRVN_ORDER, SRVN_NAME, SRVN_OWNER, SRVN_SRVN) VALUES "
                           "(1, 'Група', 0, 0)"),
            {});
        for (int i = 1; i <= OwnRawMaterials; ++i) {
            run(QStringLiteral("INSERT INTO DSrvn(SRVN_ORDER, SRVN_NAME, SRVN_OWNER, SRVN_VID, "
                               "SRVN_SRVN) VALUES (?, ?, 1, 4, 1)"),
                {i, QStringLiteral("Суровина %1").arg(i)});
            // Raw material i has key i + 1 because of the group row, so number 1 is stored under 2
            // and number 2,000 under 2,001. Another row inserted before them would attach the
            // values to the wrong owners.
            for (int p = 1; p <= Indicators; ++p)
                run(QStringLiteral("INSERT INTO DHrSt(HRST_SRVN, HRST_PKZT, HRST_STOIN, "
                                   "HRST_DIM, HRST_PREC) VALUES (?, ?, ?, 2, 2)"),
                    {i + 1, p, i * 0.01 + p});
        }
        s->commit();

        source = dir.filePath(QStringLiteral("SILMA"));
        QDir().mkpath(source);
        QList<QVariantList> pkzt, srvn, hrst;
        // The cells are positional and must follow the column order of the matching column list
        // passed to writeTable. The names differ from the own ones in letter case only, so pairing
        // them has to ignore case.
        for (int i = 1; i <= Indicators; ++i)
            pkzt << QVariantList{i,     "",   QStringLiteral("ПОКАЗАТЕЛ %1").arg(i),
                                 "P",   1,    "",
                                 2,     "",   2,
                                 "",    "",   "",
                                 false, false};
        // Runs on across all raw materials, giving the value rows unique keys from 1 to 180,000.
        int key = 0;
        for (int i = 1; i <= SourceRawMaterials; ++i) {
            srvn << QVariantList{i,
                                 "",
                                 QStringLiteral("суровина %1").arg(i),
                                 1.0 + i * 0.01,
                                 1.0,
                                 2,
                                 false,
                                 true,
                                 "",
                                 QStringLiteral("бележка %1").arg(i),
                                 4};
            // The factor is 0.02 where the own catalogue has 0.01, so an update brings a different
            // number: raw material 100, indicator 5 holds 6 here in the own data and 7 in the
            // source.
            for (int p = 1; p <= Indicators; ++p)
                hrst << QVariantList{++key, i, p, i * 0.02 + p, 2, 2};
        }
        const QDir d(source);
        paradoxfixture::writeTable(d.filePath("PKZT.DB"), paradoxfixture::sourceIndicatorColumns(),
                                   pkzt);
        paradoxfixture::writeTable(d.filePath("SRVN.DB"),
                                   paradoxfixture::sourceRawMaterialColumns(), srvn);
        paradoxfixture::writeTable(d.filePath("HrSt.DB"), paradoxfixture::sourceValueColumns(),
                                   hrst);
    }
};

Catalogue &catalogue()
{
    // Built by the first benchmark that asks for it, before its timed loop, and shared by the
    // rest. The library may call a benchmark function several times while it settles the iteration
    // count, and the setup still runs once.
    static Catalogue c;
    return c;
}

void BM_ReadSourceValues(benchmark::State &state)
{
    auto &c = catalogue();
    for (auto _ : state) {
        office::ParadoxTable t;
        t.open(QDir(c.source).filePath(QStringLiteral("HrSt.DB")));
        benchmark::DoNotOptimize(t.recordCount());
    }
}
BENCHMARK(BM_ReadSourceValues)->Unit(benchmark::kMillisecond);

void BM_LoadCatalogs(benchmark::State &state)
{
    auto &c = catalogue();
    for (auto _ : state) {
        OtSilmaModel m;
        m.CatalogFolder = c.source;
        if (!m.LoadCatalogs())
            state.SkipWithError("load failed");
        // Marking the rows is part of the measured time, as is destroying the model at the end of
        // the pass.
        m.Srvn.addAll();
        m.Srvn.markAllUpdate();
    }
}
BENCHMARK(BM_LoadCatalogs)->Unit(benchmark::kMillisecond);

// Adds 1,000 and updates 2,000 raw materials with all their values (180,000
// value rows written), inside a transaction that is rolled back afterwards.
void BM_ImportSave(benchmark::State &state)
{
    auto &c = catalogue();
    for (auto _ : state) {
        state.PauseTiming();
        OtSilmaModel m;
        m.CatalogFolder = c.source;
        m.LoadCatalogs();
        m.Pkzt.markAllUpdate();
        m.Srvn.addAll();
        m.Srvn.markAllUpdate();
        // Opened after loading and marking, so that only the writes of Save fall inside it.
        // Undoing them gives the next pass the same 1,000 additions; otherwise those names would
        // already be in the own catalogue.
        db::Transaction outer;
        state.ResumeTiming();
        m.Save({});
        state.PauseTiming();
        outer.rollback();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportSave)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ListTables(benchmark::State &state)
{
    // Called for its side effect: it sets the global DM that the loop uses.
    catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(ListTables(*DM->database()));
}
BENCHMARK(BM_ListTables)->Unit(benchmark::kMillisecond);

void BM_RebuildTables(benchmark::State &state)
{
    auto &c = catalogue();
    // The listing is taken once, outside the timed loop, and each pass rebuilds from the same
    // rows. The loop clears nothing in the target folder between passes.
    const QVector<ListingRow> rows = ListTables(*DM->database());
    for (auto _ : state)
        RebuildTables(rows, *DM->database(), NewTablesFolder(DataFolder));
    (void)c;
}
BENCHMARK(BM_RebuildTables)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, false);
}
