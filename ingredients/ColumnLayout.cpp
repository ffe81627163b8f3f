/*
 * Carries a grid's column order, widths and visibility to and from a layout file in
 * SettingsFolder. Saving walks the header from left to right, so the order of the records is the
 * visual order; loading checks the whole record list before it moves the first section, so a
 * refused file leaves the grid untouched.
 */
#include "ingredients/ColumnLayout.h"

#include <QDir>
#include <QHeaderView>
#include <QTableView>

#include "core/DclDjb.h"
#include "platform/ui/GridColumns.h"

void saveColumnLayout(QTableView *grid, const QStringList &fields, const QString &file)
{
    if (SettingsFolder.isEmpty() || !QDir(SettingsFolder).exists())
        return;
    QHeaderView *h = grid->horizontalHeader();
    QList<DBGridColumn> columns;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical < 0 || logical >= fields.size())
            continue;
        DBGridColumn c;
        c.fieldName = fields.at(logical);
        c.title = grid->model()->headerData(logical, Qt::Horizontal).toString();
        c.width = h->sectionSize(logical);
        c.visible = !h->isSectionHidden(logical);
        columns << c;
    }
    GridLayoutFile::save(QDir(SettingsFolder).filePath(file), columns);
}

bool loadColumnLayout(QTableView *grid, const QStringList &fields, const QString &file,
                      ColumnVisibility visibility)
{
    if (SettingsFolder.isEmpty())
        return false;
    const auto columns = GridLayoutFile::load(QDir(SettingsFolder).filePath(file));
    // The count must match too: a file written for a grid with one column fewer is refused whole.
    if (!columns || columns->size() != fields.size())
        return false;
    for (const DBGridColumn &c : *columns)
        if (!fields.contains(c.fieldName))
            return false;
    QHeaderView *h = grid->horizontalHeader();
    for (int visual = 0; visual < columns->size(); ++visual) {
        const DBGridColumn &c = columns->at(visual);
        const int logical = int(fields.indexOf(c.fieldName));
        // Places are filled from the left, so a later move takes its section from further right
        // and leaves the columns already placed where they are. The current visual index is asked
        // anew because earlier moves shift it.
        h->moveSection(h->visualIndex(logical), visual);
        h->resizeSection(logical, c.width);
        if (visibility == ColumnVisibility::Restore)
            h->setSectionHidden(logical, !c.visible);
    }
    return true;
}
