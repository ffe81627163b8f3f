// Filling the ingredient tree of the main window from DSrvn.DB: 5,000
// ingredients in 200 groups, the tables already open.

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QTreeWidgetItem>

#include "common/MainWindowFixture.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

static void BM_LoadSrvn5000(benchmark::State &state)
{
    MainWindowFixture fixture;
    fixture.addCatalogue(200, 25);
    TDAJBIFORM *window = fixture.openWindow();
    for (auto _ : state) {
        window->LoadSrvn();
        benchmark::DoNotOptimize(window->SrvnTree->topLevelItem(0)->childCount());
    }
    delete window;
}
BENCHMARK(BM_LoadSrvn5000)->Unit(benchmark::kMillisecond);

// Renaming one ingredient: the name check over the whole tree and the row
// update, no reload.
static void BM_RenameIngredient(benchmark::State &state)
{
    MainWindowFixture fixture;
    fixture.addCatalogue(200, 25);
    TDAJBIFORM *window = fixture.openWindow();
    QTreeWidgetItem *node = window->SrvnTree->topLevelItem(0)->child(100)->child(10);
    int n = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("Преименувана %1").arg(++n);
        benchmark::DoNotOptimize(window->SaveSrvnNodeName(name, node));
    }
    delete window;
}
BENCHMARK(BM_RenameIngredient)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, false);
}
