/*
 * Turns a grid into text lines in two passes, first choosing the columns to show and then joining
 * each row's cells from them, so all lines have the same number of fields.
 */
#include "documents/TextGrid.h"

#include "platform/ui/StringGrid.h"

void GridToLines(const StringGrid &grid, ArManyYesCols &colPrint, QStringList &lines)
{
    const int cols = grid.colCount();
    const int rows = grid.rowCount();
    while (colPrint.size() < cols)
        colPrint.append(0);
    if (cols == 0 || rows == 0)
        return;
    QList<int> shown;
    for (int c = 0; c < cols; ++c) {
        if (colPrint[c] != 0 && colPrint[c] != 1)
            continue;
        if (colPrint[c] == 0) {
            bool filled = false;
            // Starts at row 1, so a header alone does not make a column with entry 0 show.
            for (int r = 1; r < rows && !filled; ++r)
                filled = !grid.cell(c, r).isEmpty();
            if (!filled)
                continue;
        }
        shown << c;
    }
    for (int r = 0; r < rows; ++r) {
        QStringList texts;
        for (int c : shown) {
            const QString t = grid.cell(c, r);
            texts << (t.isEmpty() ? QStringLiteral("xxxx") : t);
        }
        lines << texts.join(QLatin1Char('\t'));
    }
}
