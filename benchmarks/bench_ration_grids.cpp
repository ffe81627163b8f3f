// The ration matrix of 100 ingredients by 80 indicators: painting one screen
// of the matrix window, its row sorts, and the rounding of 100 quantities.
//   build/benchmarks/bench_ration_grids
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/ui/StringGrid.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixSort.h"
#include "ration/RationRounding.h"
#include "ration/SPDjb.h"

namespace {

// The columns are added first, then each row with its values. The loop counter r also serves as
// the row index in setValueAndText, so the matrix passed in must be empty. Values repeat from run
// to run and lie between 0 and 32: row 1, column 1 gives 48 % 97 / 3 = 16.
void fill(RationMatrix &m, int rows, int cols)
{
    for (int c = 1; c <= cols; ++c) {
        auto col = std::make_unique<TNaDiPrec>();
        col->Prec = 2;
        col->Dim = 2;
        // Columns 3, 6, 9 and so on get -1, which makes 26 of 80, so both kinds of column occur on
        // the painted screen.
        col->Mark = c % 3 == 0 ? -1 : 0;
        col->Name = QStringLiteral("Показател %1").arg(c);
        m.addColumn(c, std::move(col), QStringLiteral("П%1").arg(c));
    }
    for (int r = 1; r <= rows; ++r) {
        auto row = std::make_unique<TIntShort>();
        row->Order = r;
        m.addRow(1000 + r, std::move(row), QStringLiteral("Суровина %1").arg(r));
        for (int c = 1; c <= cols; ++c)
            m.setValueAndText(c, r, double((r * 37 + c * 11) % 97) / 3.0);
    }
}

// One screen of the matrix window (1280 x 800) painted into an image; with
// the argument 1 the grid scrolls to other rows before each paint.
void BM_MatrixScreenPaint(benchmark::State &state)
{
    // The form is given a pointer to the matrix, so m is declared first and outlives it.
    RationMatrix m;
    fill(m, 100, 80);
    TSPDjbForm form(nullptr, &m);
    form.resize(1280, 800);
    form.refresh();
    form.show();
    // Pending show and resize events are handled here, before the viewport's size is taken for the
    // image.
    QApplication::processEvents();
    QImage image(form.SPGrid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const bool scroll = state.range(0) == 1;
    int top = 1;
    for (auto _ : state) {
        if (scroll)
            form.SPGrid->scrollTo(form.SPGrid->model()->index(top, 1));
        QPainter p(&image);
        form.SPGrid->viewport()->render(&p);
        // The row runs 1, 6, 11 up to 91, then 91 % 90 + 5 = 6 again, so it stays within the 100
        // rows.
        top = top % 90 + 5;
    }
}
BENCHMARK(BM_MatrixScreenPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The matrix is not refilled between iterations, so each call after the first starts from the
// order the previous one left.
void BM_SortRowsByRatio(benchmark::State &state)
{
    RationMatrix m;
    fill(m, 100, 80);
    for (auto _ : state)
        SortMatrixRowsByRatio(m, SortDirection::Descending);
}
BENCHMARK(BM_SortRowsByRatio)->Unit(benchmark::kMicrosecond);

void BM_RoundQuantities(benchmark::State &state)
{
    // The 100 quantities add up to 0.37 * 4950 + 11 = 1842.5, against the 1500.0 passed to the
    // call. The flag is set on every seventh row from 0, 15 in all.
    std::vector<RoundingRow> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back(RoundingRow{0.37 * i + 0.11, i % 7 == 0, 1});
    for (auto _ : state) {
        // A fresh copy makes each call start from the same unrounded rows; the copying is part of
        // the measured time.
        std::vector<RoundingRow> r = rows;
        benchmark::DoNotOptimize(RoundQuantities(r, RoundingTarget::Match, 1500.0));
    }
}
BENCHMARK(BM_RoundQuantities)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so the variable must be
    // set before that. It replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LocaleDecimalSeparator = QLatin1Char('.');
    CalcPrecision = 6;
    QuantityPrecision = 6;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
