#include "core/DimGrid.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QStyleOptionViewItem>
#include <cmath>
#include <cstdlib>

#include "platform/ui/StringGrid.h"

namespace {
// The room the grid's delegate needs to draw a cell whole: the text in the
// font the cell is drawn with (its own, or the fallback its characters take)
// inside the item view's margins.
QSize drawnSize(const StringGrid *Grid, int col, int row)
{
    const QModelIndex i = Grid->model()->index(row, col);
    const QAbstractItemDelegate *d = Grid->itemDelegateForIndex(i);
    if (!d)
        return {};
    QStyleOptionViewItem option;
    option.initFrom(Grid);
    option.widget = Grid; // the grid's own style
    return d->sizeHint(option, i);
}
} // namespace

void FitStringGrid(StringGrid *Grid, int &TotalWidth, int &TotalHeight)
{
    if (!Grid)
        return;
    const QFontMetrics fm(Grid->font());
    const int h = fm.height();
    const int cols = Grid->colCount();
    const int rows = Grid->rowCount();
    // The rule's heights and widths, never less than the cells need as they
    // are drawn: a font whose letters are narrower than its "н" allows for,
    // or a style with wider margins, does not cut a text.
    int rowHeight = std::abs(h) + qMin(5, int(std::lround(h * 0.5)));
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            if (!Grid->cell(c, r).isEmpty())
                rowHeight = qMax(rowHeight, drawnSize(Grid, c, r).height());
    Grid->setDefaultRowHeight(rowHeight);

    const int en = fm.horizontalAdvance(QChar(0x043D)); // Cyrillic "н"
    const int line = Grid->gridLineWidth();
    TotalWidth = line + 5;
    for (int c = 0; c < cols; ++c) {
        int widest = -1;
        int drawn = 0;
        for (int r = 0; r < rows; ++r) {
            const QString text = Grid->cell(c, r);
            if (text.isEmpty())
                continue;
            widest = qMax(widest, fm.horizontalAdvance(text));
            // the cell inside the grid line
            drawn = qMax(drawn, drawnSize(Grid, c, r).width() + Grid->gridLineWidth());
        }
        const int w = widest < 0 ? fm.horizontalAdvance(QLatin1Char(' ')) : widest + 1;
        const int width = qMax(w + en, drawn);
        Grid->setColWidth(c, width);
        TotalWidth += width + line;
    }
    TotalHeight = line + rows * (rowHeight + line);
}
