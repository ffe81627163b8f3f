#pragma once

// Keeps what a routine of the data module changes on a shared table object
// only for its own work: the open state, the filter text and switch, and the
// current row (by a key field). The destructor puts them back: an open table
// is refreshed and returns to its row, a closed one is closed again.

#include <QString>
#include <QVariant>

#include "platform/db/Table.h"

class TableState {
public:
    TableState(db::Table &table, const QString &keyField)
        : m_table(table), m_keyField(keyField), m_wasOpen(table.active()), m_filter(table.filter()),
          m_filtered(table.filtered())
    {
        if (m_wasOpen && !table.isEmpty()) {
            const db::Field *key = table.findField(keyField);
            if (key && !key->isNull())
                m_key = key->value();
        }
    }
    ~TableState()
    {
        try {
            restore();
        } catch (...) {
            // The routine's own outcome counts; a failed restore of the view
            // leaves the table where it is.
        }
        if (m_held)
            m_table.enableControls();
    }
    TableState(const TableState &) = delete;
    TableState &operator=(const TableState &) = delete;

    bool wasOpen() const { return m_wasOpen; }
    const QVariant &key() const { return m_key; }

    void openWhenClosed()
    {
        if (!m_table.active())
            m_table.open();
    }
    // Opens the table when closed and shows all its rows: no filter.
    void openAllRows()
    {
        openWhenClosed();
        m_table.setFilter(QString());
        m_table.setFiltered(false);
        m_table.refresh();
    }
    // Holds the bound controls still while the routine works on an open table.
    void holdControls()
    {
        if (m_wasOpen && !m_held) {
            m_table.disableControls();
            m_held = true;
        }
    }

private:
    void restore()
    {
        if (!m_wasOpen) {
            if (m_table.active())
                m_table.close();
            m_table.setFilter(m_filter);
            m_table.setFiltered(m_filtered);
            return;
        }
        if (!m_table.active())
            m_table.open();
        m_table.checkBrowseMode();
        if (m_table.filter() != m_filter)
            m_table.setFilter(m_filter);
        if (m_table.filtered() != m_filtered)
            m_table.setFiltered(m_filtered);
        m_table.refresh();
        if (m_held) {
            m_held = false;
            m_table.enableControls();
        }
        if (m_key.isValid())
            m_table.locate(m_keyField, m_key);
    }

    db::Table &m_table;
    QString m_keyField;
    bool m_wasOpen;
    QString m_filter;
    bool m_filtered;
    QVariant m_key;
    bool m_held = false;
};
