// The indicator grid of a new full ration with 80 indicators, every second
// one with a minimum formula and tolerances: one screen of the grid (1280 x
// 800) painted into an image with its colours; with the argument 1 the grid
// scrolls to other rows before each paint, with 2 a row is cut for moving
// (every cell then asks its colour), with 3 the grid paints without its
// colours (the cost of the grid alone).
//   build/benchmarks/bench_pkzt_grid

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

namespace {

void BM_PkztGridScreenPaint(benchmark::State &state)
{
    MainWindowFixture fixture;
    SettingsFolder = fixture.folder();
    fixture.addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
    fixture.addAnimal(2, 1, QStringLiteral("Крави"), true, 1);
    fixture.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
        "INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, "
        "PKZT_DDIM, PKZT_PREC) SELECT i, i, CASE i WHEN 2 THEN 'СУХО ВЕЩЕСТВО' ELSE "
        "'Показател ' || i END, 'P' || i, 2, 2, 1 FROM n"));
    fixture.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
        "INSERT INTO DNPkAll (NPKALL_ACODE, NPKALL_ORDER, NPKALL_PCODE, NPKALL_DIM, "
        "NPKALL_PREC, NPKALL_MINUS, NPKALL_PLUS, NPKALL_FULL) SELECT 2, i, i, 2, 1, -10, 10, 1 "
        "FROM n"));
    fixture.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO DNDPND (NDPND_ACODE, NDPND_ORDER, NDPND_DCODE, NDPND_OCODE, NDPND_DDIM, "
        "NDPND_ODIM, NDPND_MINMAX, NDPND_MKOEF) SELECT 2, i, 2 * i, 0, 2, 0, 1, '10' FROM n"));
    TDAJBIFORM *w = fixture.openWindow();
    w->resize(1280, 800);
    ShowOnCows(w);
    OpenNewFullRation(w);
    if (!w->rationViewShown() || w->Session->RcPkztTable.recordCount() < 80) {
        state.SkipWithError("the ration did not open with its indicators");
        delete w;
        return;
    }
    DBGrid *g = w->RcPkztDBGrid;
    g->resize(1280, 800);
    QApplication::processEvents();
    if (state.range(0) == 2) {
        w->Session->RcPkztTable.first();
        w->item(QStringLiteral("NCut"))->trigger();
    }
    if (state.range(0) == 3)
        g->onDrawCell = nullptr;
    QImage image(g->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const bool scroll = state.range(0) == 1;
    int top = 0;
    for (auto _ : state) {
        if (scroll)
            g->scrollTo(g->model()->index(top, 1));
        QPainter p(&image);
        g->viewport()->render(&p);
        top = (top + 17) % 80;
    }
    delete w;
}
BENCHMARK(BM_PkztGridScreenPaint)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, true);
}
