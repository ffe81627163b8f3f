#pragma once

// A string grid filled from rows of texts, the first row its header line, for
// the tests of what is printed or exported from a grid.

#include <QList>
#include <QStringList>

#include <memory>

#include "platform/ui/StringGrid.h"

// As many columns as the first row has; a shorter row leaves its last cells
// empty.
inline std::unique_ptr<StringGrid> makeStringGrid(const QList<QStringList> &rows)
{
    auto g = std::make_unique<StringGrid>();
    const int cols = rows.isEmpty() ? 0 : int(rows[0].size());
    g->setColCount(cols);
    g->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            g->setCell(c, r, rows[r].value(c));
    return g;
}
