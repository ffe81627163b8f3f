#pragma once

// Moving rows of an ordered table by cut and paste: "cut" marks the row to
// move (or the group of rows marked beforehand), "paste" on another row puts
// the moved rows directly in front of it and renumbers the integer order
// field, Esc cancels. Every grid of the program that lets the user reorder
// rows uses these routines.
//
// The routines keep no state of their own: the caller owns the move state
// (CutKey, CutList) and passes it to every call with its lock and unlock
// steps. What they need of the grid is given as a CutPasteGrid, so that the
// rules run on a table without a window; GridCutPaste() fills one for a data
// grid with its navigator.

#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Table;
}
class DBGrid;
class DBNavigator;
class QWidget;

// The grid side of a move. Only the table is required; every other member
// may be left empty when the caller has no such control.
struct CutPasteGrid {
    db::Table *table = nullptr;
    // The grid refuses edits while a move is pending.
    std::function<void(bool readOnly)> setReadOnly;
    // The navigator shows only first, prior, next and last while a move is
    // pending (true), and the buttons it showed before the move, refresh
    // excepted, when the move ends (false).
    std::function<void(bool moving)> setMoveNavigator;
    // The grid is in row selection with multi-select (a group is being marked).
    std::function<bool()> multiSelect;
    // The view indexes of the marked rows, in the grid's display order.
    std::function<QList<int>()> markedRows;
    // Switches row selection and multi-select off.
    std::function<void()> endMultiSelect;
    // The panel shown while the user marks a group; hidden when marking ends.
    std::function<void()> hideMarkPanel;
};

// The table shown by a data grid, with the grid's navigator and the optional
// marking panel.
CutPasteGrid GridCutPaste(db::Table *table, DBGrid *grid, DBNavigator *navigator,
                          QWidget *markPanel = nullptr);

// True while a move is pending: a row is cut or a group is held.
bool CutPending(int cutKey, const QStringList *cutList);

// True when the table's order is the order field (compared without regard to
// case), the condition of every move.
bool OrderedBy(db::Table &table, const QString &orderField);

// Begins a move: does nothing unless the table has at least 2 rows, is ordered
// by the order field, is neither editing nor inserting, and no move is
// pending. Runs onStart, then cuts the current row (or, in multi-select,
// collects the marked rows into cutList). True when a move began.
bool StartCutRows(CutPasteGrid &grid, const QString &orderField, const QString &keyField,
                  const std::function<void()> &onStart, QStringList *cutList, int &cutKey);

// Puts the codes of the marked rows, in display order, into cutList, ends the
// multi-selection and hides the marking panel; the current row stays.
void CollectMarkedRows(CutPasteGrid &grid, const QString &keyField, QStringList *cutList);

// Completes a move at the table's current row: the cut row (or the group)
// ends up directly in front of it, only the rows in between are renumbered,
// all in one transaction. Pasting on the cut row itself, or once the table is
// no longer ordered by the order field, ends the move without change; a cut
// row that has vanished ends it too. With nothing pending, or fewer than 2
// rows, nothing happens. After a single row the cut row is current; after a
// group the current row stays. The move ends (onEnd runs) also when the
// renumbering fails; the error then passes on with nothing renumbered.
void PasteCutRows(CutPasteGrid &grid, const QString &orderField, const QString &keyField,
                  const std::function<void()> &onEnd, QStringList *cutList, int &cutKey);

// Abandons a pending move (also a group being marked); the order field is not
// touched.
void CancelCutRows(CutPasteGrid &grid, int &cutKey, QStringList *cutList,
                   const std::function<void()> &onEnd);
