// The data-aware grid over a table of thousands of rows: reading the cells a
// grid shows, copying the table into a string grid for printing, finding a
// text, and loading the grid.
//   build/benchmarks/bench_grid
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QComboBox>

#include "common/DialogScript.h"
#include "common/TableFixture.h"
#include "core/utility.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"

namespace {

struct GridBench {
    std::unique_ptr<TableFixture> fx;
    std::unique_ptr<TableDataLink> link;
    std::unique_ptr<DBGrid> grid;

    explicit GridBench(int rows)
    {
        QList<std::tuple<QString, double, bool>> data;
        for (int i = 0; i < rows; ++i)
            data.append({QStringLiteral("Суровина %1").arg(i), i * 0.25, i % 3 == 0});
        fx = std::make_unique<TableFixture>(data);
        link = std::make_unique<TableDataLink>(fx->table.get());
        grid = std::make_unique<DBGrid>();
        QList<DBGridColumn> cols;
        for (const char *f : {"SRVN_NAME", "SRVN_KOL", "SRVN_EACH", "SRVN_DOUBLE"}) {
            DBGridColumn c;
            c.fieldName = QString::fromLatin1(f);
            c.title = c.fieldName;
            cols.append(c);
        }
        grid->setColumns(cols);
        grid->setDataLink(link.get());
    }
};

// One screen of a grid: 30 rows of 4 columns read through the model.
void BM_VisibleCells(benchmark::State &state)
{
    GridBench b(int(state.range(0)));
    const QAbstractItemModel *m = b.grid->model();
    int top = 0;
    for (auto _ : state) {
        for (int r = top; r < top + 30; ++r)
            for (int c = 0; c < 4; ++c)
                benchmark::DoNotOptimize(m->index(r, c).data());
        top = (top + 30) % (m->rowCount() - 30);
    }
}
BENCHMARK(BM_VisibleCells)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_DBGridToStringGrid(benchmark::State &state)
{
    GridBench b(int(state.range(0)));
    StringGrid strings;
    ArManyYesCols align, print;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DBGridToStringGrid(b.grid.get(), &strings, QString(), align, print));
}
BENCHMARK(BM_DBGridToStringGrid)->Arg(5000)->Unit(benchmark::kMillisecond);

// A text that no row holds: the whole table is searched.
void BM_FindTextInGridMiss(benchmark::State &state)
{
    GridBench b(int(state.range(0)));
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("липсва"));
    Dialogs::setScripted(true);
    for (auto _ : state) {
        FindTextInGrid(&combo, b.grid.get(), {QStringLiteral("SRVN_NAME")},
                       QStringLiteral("SRVN_CODE"));
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
    }
    Dialogs::setScripted(false);
}
BENCHMARK(BM_FindTextInGridMiss)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, false);
}
