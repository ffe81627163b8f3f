// The program's start on a large catalogue, as a user starts it: the data
// module, the main window created and started (FormCreate) and first shown,
// on a database in the default data folder with 5,233 ingredients in groups
// of 25 (each with a price), 18 indicators and 90,000 nutritive values.
//   build/benchmarks/bench_start
// The second case starts on the same folder with the catalogue of a new
// user (a few ingredients), for the ratio of the two.

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/StartUp.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "ration/MainDjb.h"

namespace {

constexpr int Indicators = 18;

// The default data folder under a temporary home, with a new database whose
// catalogue holds `ingredients` ingredients and `values` nutritive values.
struct StartFolder {
    // The folder is deleted with this object, so a StartFolder has to outlive every start made on
    // it.
    QTemporaryDir dir;
    QString folder;

    StartFolder(int ingredients, int values)
    {
        // Both variables are set before the aliases are reloaded, and the folder built below lies
        // under the second one. They hold for the whole process until the next StartFolder
        // overwrites them.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        ReloadEngineAliases();
        folder = dir.filePath(QStringLiteral("data/QUELB/Zelta2004/DevedDB2004"));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/deved.sqlite");
        CreateDatabase(file);
        auto session = db::Session::open(file);
        // One transaction spans all the inserts, about 100,000 for the large catalogue; without it
        // SQLite would commit each statement on its own.
        db::Transaction tx(session);
        const auto exec = [&](const QString &sql, const QVariantList &v) {
            db::Statement st(session.get(), sql);
            st.bindAll(v);
            st.exec();
        };
        exec(QStringLiteral("INSERT INTO DAnimals (ANIMAL_CODE, ANIMAL_NAME, ANIMAL_OWNER, "
                            "ANIMAL_ANML, ANIMAL_ORDER) VALUES (1, 'Говеда', 0, 0, 1)"),
             {});
        // No code is given here, yet the values further down use 1 to 18 as indicator keys, so
        // these rows must be numbered from 1 in this order.
        for (int i = 1; i <= Indicators; ++i)
            exec(QStringLiteral("INSERT INTO DPkzt (PKZT_NAME, PKZT_OZN, PKZT_ORDER, PKZT_DIM, "
                                "PKZT_DDIM, PKZT_PREC) VALUES (?, ?, ?, 1, 1, 2)"),
                 {i == 1   ? QStringLiteral("ВЛАГА")
                  : i == 2 ? QStringLiteral("СУХО ВЕЩЕСТВО")
                           : QStringLiteral("Показател %1").arg(i),
                  QStringLiteral("P%1").arg(i), i});
        // Groups and ingredients draw their codes from one counter: group 1 has code 1, its
        // ingredients 2 to 26, and group 2 has code 27.
        int code = 0, made = 0, valued = 0;
        // Rounded up, so that the requested total is reached before the ingredients run out. For
        // 90,000 values and 5,233 ingredients this gives 18; the first 5,000 ingredients use up
        // the total and the last 233 get none. For 600 and 40 it is exactly 15 each. A count of
        // zero must not reach the division.
        const int perIngredient = ingredients > 0 ? (values + ingredients - 1) / ingredients : 0;
        // Stops on the number of ingredients, so the last group may be short: 5,233 make 209 full
        // groups and one of 8.
        for (int g = 1; made < ingredients; ++g) {
            const int group = ++code;
            exec(QStringLiteral("INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_OWNER, SRVN_SRVN, "
                                "SRVN_ORDER, SRVN_EACH, SRVN_ME, SRVN_PREC) "
                                "VALUES (?, ?, 0, 0, ?, 0, 0, 6)"),
                 {group, QStringLiteral("Група %1").arg(g), g});
            for (int i = 1; i <= 25 && made < ingredients; ++i, ++made) {
                const int srvn = ++code;
                exec(QStringLiteral("INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_OWNER, "
                                    "SRVN_SRVN, SRVN_ORDER, SRVN_EACH, SRVN_VID, SRVN_ME, "
                                    "SRVN_PREC) VALUES (?, ?, ?, 1, ?, 0, ?, 0, 6)"),
                     {srvn, QStringLiteral("Суровина %1-%2").arg(g).arg(i), group, i, 3 + i % 3});
                // One price per ingredient, dated 2 to 26 January by its place in the group,
                // between 0.10 and 0.59.
                exec(QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, CENI_CENA) "
                                    "VALUES (?, ?, ?)"),
                     {srvn, QDate(2025, 1, 1 + i % 28), 0.1 + 0.01 * (srvn % 50)});
                // Ends at the share of the ingredient, at the overall total or at the last
                // indicator, whichever comes first. Indicator 2 is fixed at 88; the others fall
                // between 1 and 90, for example 1 + (2 * 7 + 1) % 90 = 16 for ingredient 2,
                // indicator 1.
                for (int p = 1; p <= perIngredient && valued < values && p <= Indicators;
                     ++p, ++valued)
                    exec(QStringLiteral("INSERT INTO DHrSt (HRST_ORDER, HRST_SRVN, HRST_PKZT, "
                                        "HRST_STOIN, HRST_DIM, HRST_PREC) "
                                        "VALUES (?, ?, ?, ?, 1, 2)"),
                         {p, srvn, p, p == 2 ? 88.0 : 1.0 + (srvn * 7 + p) % 90});
            }
        }
        tx.commit();
    }
};

void startOn(benchmark::State &state, int ingredients, int values)
{
    StartFolder folder(ingredients, values);
    for (auto _ : state) {
        state.PauseTiming();
        // These globals outlive an iteration. Clearing them lets each start begin from the same
        // state instead of from what the previous one left.
        DataFolder.clear();
        SettingsFolder.clear();
        FolderErrorText.clear();
        StartFailed = false;
        LoginCancelled = false;
        StartStep = 0;
        state.ResumeTiming();

        DM = new TDM;
        auto *window = new TDAJBIFORM;
        DAJBIFORM = window;
        window->FormCreate();
        window->show();
        // Handles the events that show() has queued, so that their cost counts as part of the
        // start.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->isVisible());

        // Teardown is not timed. The window goes while DM still exists, and the current session
        // and the folder lock are given up last, ready for the next start.
        state.PauseTiming();
        delete window;
        DAJBIFORM = nullptr;
        delete DM;
        DM = nullptr;
        db::Session::setCurrent(nullptr);
        UnlockDataFolder();
        state.ResumeTiming();
    }
}

void BM_StartLargeCatalogue(benchmark::State &state)
{
    startOn(state, 5233, 90000);
}
// The fixed count keeps the library from calling the function again with growing counts, each of
// which would build the whole catalogue anew.
BENCHMARK(BM_StartLargeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_StartSmallCatalogue(benchmark::State &state)
{
    startOn(state, 40, 600);
}
BENCHMARK(BM_StartSmallCatalogue)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, true);
}
