/*
 * Walks a grid cell by cell for a text and lays out the panel in which that text is typed. A
 * search begins just after the grid's current cell and makes one round over the data rows. The
 * match becomes the current cell, so calling again steps on to the next one with no other state
 * kept. The layout measures with the form's font and has to be run again once that font has
 * changed.
 */
#include "maintenance/GridSearch.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/StringGrid.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLineEdit>
#include <QWidget>

void FindInGrid(const QString &text, StringGrid *grid, const QSet<int> &columns, bool reportMiss)
{
    const int fixedRows = grid->fixedRows();
    const int rows = grid->rowCount();
    const int cols = grid->colCount();
    // Past this test there is a data row and a column, so the wrap to fixedRows below lands on a
    // real row.
    if (rows <= fixedRows || cols <= 0)
        return;
    grid->setFocus();
    if (text.isEmpty())
        return;
    const QString wanted = text.toUpper();
    int row = grid->row() < fixedRows ? fixedRows : grid->row();
    int col = grid->col() < 0 ? 0 : grid->col();
    // The cell after the current one: the next row's first cell in a grid
    // that selects whole rows.
    int startRow = row, startCol = col + 1;
    // In a row-selecting grid a second match in the same row would leave the highlight where it
    // is, so the search goes on from the next row.
    if (grid->selectionBehavior() == QAbstractItemView::SelectRows || startCol >= cols) {
        startCol = 0;
        startRow = row + 1;
    }
    if (startRow >= rows)
        startRow = fixedRows;
    // With 4 rows, 1 of them fixed, and 3 columns, total is 9. From cell (row 2, column 1) the
    // round starts at column 2 and ends on the starting cell itself, so a sole match is found
    // again.
    const int total = (rows - fixedRows) * cols;
    int r = startRow, c = startCol;
    for (int visited = 0; visited < total; ++visited) {
        if (columns.contains(c) && grid->cell(c, r).toUpper().contains(wanted)) {
            // A match in a fixed column selects its row but keeps the current column, or the first
            // column that is not fixed.
            grid->setCurrentCell(c < grid->fixedCols() ? qMax(grid->col(), grid->fixedCols()) : c,
                                 r);
            grid->setFocus();
            return;
        }
        if (++c >= cols) {
            c = 0;
            if (++r >= rows)
                r = fixedRows;
        }
    }
    if (reportMiss)
        Dialogs::information(QStringLiteral("Текстът \"") + text + QStringLiteral("\" липсва!"));
}

void LayoutFindPanel(QWidget *panel)
{
    QWidget *form = panel->window();
    const QFontMetrics fm(form->font());
    const int h = fm.height();
    QLineEdit *edit = panel->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    QAbstractButton *find = nullptr;
    QAbstractButton *second = nullptr;
    for (QAbstractButton *b :
         panel->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        int w = b->icon().isNull() ? 0 : b->iconSize().width();
        w += fm.horizontalAdvance(b->text()) + 5;
        // The first button found is the find button, a later one the second; both are placed after
        // the loop, when their widths are known.
        if (b->icon().isNull() && find) {
            w += 5;
            second = b;
        } else if (!find) {
            find = b;
        } else {
            second = b;
            w += 5;
        }
        b->resize(w, h + 8);
        b->move(b->x(), 12);
    }
    if (edit) {
        edit->resize(20 * fm.horizontalAdvance(QStringLiteral("н")), h + 8);
        edit->move(12, 12);
    }
    // With a font height of 16 the controls are 24 high at 12 from the top, and a panel of 48
    // leaves 12 below them.
    panel->setFixedHeight(h + 32);
    const int editRight = edit ? edit->x() + edit->width() : 0;
    if (find)
        find->move(editRight + 12, 12);
    if (second && find)
        second->move(find->x() + find->width() + 12, 12);
}
