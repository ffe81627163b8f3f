#pragma once

// The table services of the utility unit that the editors and the delete
// cascades share: holding a table still while it is worked on, and deleting
// every row of a table that carries one value.

#include "platform/db/Table.h"

#include <QString>

// When the table is open: remembers its current row (none when it has no
// rows) and disables its bound controls. When it is closed: no bookmark and
// nothing disabled.
void FreezeTable(db::Table &table, db::Bookmark &bookmark);

// Undoes FreezeTable: returns to the remembered row when it is still there,
// frees the bookmark, enables the bound controls and refreshes the table.
// On a closed table with a bookmark it shows "Error in GoFreeBook,".
void GoFreeBook(db::Table &table, db::Bookmark &bookmark);

// Deletes every row of the table whose Field equals Value, in one
// transaction, each delete running the table's delete events. Nothing is
// done unless Value is a non-empty run of the digits 0 to 9 and KeyField is
// an integer field of the table. The table is left as it was found: open or
// closed, its filter and filter switch, and its current row by KeyField when
// that row survived.
void FilteredDelete(db::Table &table, const QString &keyField, const QString &field,
                    const QString &value);

// Renumbers the table's rows 1, 2, 3, ... in OrderField, walking them in the
// order of that field: the table's index is left on OrderField. Runs inside
// the caller's transaction.
void RenumberInOrder(db::Table &table, const QString &orderField);

// Opens a closed table for the span of a routine and closes it again at the
// end (also when the routine throws); a table found open stays open.
class OpenForUse {
public:
    explicit OpenForUse(db::Table &table) : m_table(table), m_close(!table.active())
    {
        if (m_close)
            m_table.open();
    }
    ~OpenForUse()
    {
        if (m_close)
            m_table.close();
    }
    OpenForUse(const OpenForUse &) = delete;
    OpenForUse &operator=(const OpenForUse &) = delete;

private:
    db::Table &m_table;
    bool m_close;
};
