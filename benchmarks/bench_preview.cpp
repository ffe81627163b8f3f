// The preview of a 5,000-row list: drawing one page (the whole layout is
// walked for every page asked), opening the preview, counting the pages, and
// the list's export to an .xlsx workbook.
//   QT_QPA_PLATFORM=offscreen build/benchmarks/bench_preview
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "documents/ToExcel.h"
#include "documents/WdtPrint.h"
#include "platform/office/Workbook.h"
#include "platform/ui/StringGrid.h"

namespace {

// The count leaves out the heading row, so fillList makes the grid Rows + 1 high.
constexpr int Rows = 5000;

// Row 0 takes the headings and rows 1 to Rows the data. Every text is derived from the row number,
// so each run lays out the same list: row 200 gets group 13 (200 % 17), price 2.7400 and 85.0 in
// the fourth column (80 + 50 * 0.1).
void fillList(StringGrid &g)
{
    g.setColCount(5);
    g.setRowCount(Rows + 1);
    const QStringList headers{"Суровина", "Група", "Цена", "Сухо в-во", "Дата"};
    for (int c = 0; c < 5; ++c)
        g.setCell(c, 0, headers[c]);
    for (int r = 1; r <= Rows; ++r) {
        g.setCell(0, r, QStringLiteral("Суровина номер %1").arg(r));
        g.setCell(1, r, QStringLiteral("Група %1").arg(r % 17));
        g.setCell(2, r, QString::number(r * 0.0137, 'f', 4));
        g.setCell(3, r, QString::number(80 + (r % 150) * 0.1, 'f', 1));
        g.setCell(4, r, QStringLiteral("05.03.2026"));
    }
}

// These are program-wide settings, so the benchmarks that share them set them before filling a
// grid.
void setUp()
{
    ScreenPixelsPerInch = 96;
    PrinterFont.Name = QStringLiteral("DejaVu Sans");
    PrinterFont.Size = 10;
    PageMargins = {15, 15, 20, 10, 1.2};
    LocaleDecimalSeparator = QLatin1Char('.');
}

// The constructor leaves the form ready to draw: settings and grid first, then the per-column
// arrays and titles, then the three layout calls. The benchmarks read PageCount and the size of
// PaintBox1 only after that.
struct ListPreview {
    TWidthPrintForm form;
    ListPreview()
    {
        setUp();
        fillList(*form.FirstGrid);
        // One entry per column of fillList; BM_ExportXlsx passes the same five values for
        // alignment and printing, so a column added to the list needs one in both places.
        form.ColAlign[0] = {1, 1, 4, 4, 3};
        form.ColPrint[0] = {1, 1, 1, 1, 1};
        form.Title = form.Footer = QStringLiteral("ЦЕНИ НА СУРОВИНИТЕ");
        form.PrepareContents();
        form.ResizePreview();
        form.ClampPage();
    }
};

void BM_PreviewPage(benchmark::State &state)
{
    ListPreview p;
    QImage page(p.form.PaintBox1->size(), QImage::Format_RGB32);
    // A page from the middle stands for the average; the division drops the remainder, so 101
    // pages would give 50.
    p.form.CurPage = p.form.PageCount / 2;
    for (auto _ : state) {
        QPainter painter(&page);
        p.form.RenderPreview(painter, page.width(), page.height());
    }
    state.counters["pages"] = p.form.PageCount;
}
BENCHMARK(BM_PreviewPage)->Unit(benchmark::kMillisecond);

// Opening the preview: filling the window, counting the pages with every
// cell measured for the first time, drawing page 1.
void BM_OpenPreview(benchmark::State &state)
{
    // Everything is built inside the loop, so destroying the form and the image is timed too. The
    // painter is declared after the image and thus ends before its paint device goes.
    for (auto _ : state) {
        ListPreview p;
        QImage page(p.form.PaintBox1->size(), QImage::Format_RGB32);
        QPainter painter(&page);
        p.form.RenderPreview(painter, page.width(), page.height());
    }
}
BENCHMARK(BM_OpenPreview)->Unit(benchmark::kMillisecond);

// The constructor has already called ClampPage once, so the loop times repeated calls on an
// unchanged list, not the first count.
void BM_CountPages(benchmark::State &state)
{
    ListPreview p;
    for (auto _ : state)
        p.form.ClampPage();
    state.counters["pages"] = p.form.PageCount;
}
BENCHMARK(BM_CountPages)->Unit(benchmark::kMillisecond);

void BM_ExportXlsx(benchmark::State &state)
{
    setUp();
    StringGrid grid;
    fillList(grid);
    QTemporaryDir dir;
    // Each iteration writes to this same path, so from the second one on the file already exists.
    // The directory is removed when dir goes out of scope.
    const QString file = dir.filePath(QStringLiteral("list.xlsx"));
    for (auto _ : state) {
        office::Worksheet sheet;
        ArManyYesCols align{1, 1, 4, 4, 3}, print{1, 1, 1, 1, 1};
        int lastRow = 0, lastCol = 0;
        GridToExcel(sheet, 1, 1, lastRow, lastCol, grid, align, print);
        QString error;
        if (!office::writeWorkbook(sheet, file, &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Widgets need the application object, so it comes before any benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
