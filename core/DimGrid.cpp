#include "core/DimGrid.h"

#include <QFontMetrics>
#include <cmath>
#include <cstdlib>

#include "platform/ui/StringGrid.h"

void FitStringGrid(StringGrid *Grid, int &TotalWidth, int &TotalHeight)
{
    if (!Grid)
        return;
    const QFontMetrics fm(Grid->font());
    const int h = fm.height();
    const int rowHeight = std::abs(h) + qMin(5, int(std::lround(h * 0.5)));
    Grid->setDefaultRowHeight(rowHeight);

    const int en = fm.horizontalAdvance(QChar(0x043D)); // Cyrillic "н"
    const int line = Grid->gridLineWidth();
    const int cols = Grid->colCount();
    const int rows = Grid->rowCount();
    TotalWidth = line + 5;
    for (int c = 0; c < cols; ++c) {
        int widest = -1;
        for (int r = 0; r < rows; ++r) {
            const QString text = Grid->cell(c, r);
            if (!text.isEmpty())
                widest = qMax(widest, fm.horizontalAdvance(text));
        }
        const int w = widest < 0 ? fm.horizontalAdvance(QLatin1Char(' ')) : widest + 1;
        Grid->setColWidth(c, w + en);
        TotalWidth += w + en + line;
    }
    TotalHeight = line + rows * (rowHeight + line);
}
