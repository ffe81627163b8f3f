#pragma once

#include <QString>
#include <QStringList>

class QTableView;

// The column layout of a grid kept in a file of the settings folder: order, widths and visibility
// by field name (fields[logical column]). A missing or foreign file keeps the grid as built.
enum class ColumnVisibility { Restore, Keep };

void saveColumnLayout(QTableView *grid, const QStringList &fields, const QString &file);
// With ColumnVisibility::Keep the columns keep the visibility the grid has; only their order and
// widths come from the file. True when the file's layout was taken.
bool loadColumnLayout(QTableView *grid, const QStringList &fields, const QString &file,
                      ColumnVisibility visibility);
