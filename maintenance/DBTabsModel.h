#pragma once

// The table lister's work without its window: the listing of every table of
// the database with its fields and indexes (read from SQLite's own catalogue
// and named by the nine field kinds of the original tables), and the rebuild
// of the tables from an edited listing into a new database file in the
// folder NewTables, with their rows and their codes, gaps included.

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <stdexcept>

namespace db {
class Session;
}

// The six columns of a listing row: table file, number, field name or index
// fields, type text or index name, type letter, size.
using ListingRow = QStringList;

// A failure of the rebuild that the lister shows as it is.
class RebuildError : public std::runtime_error {
public:
    explicit RebuildError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The title row: "Таблица", "№", "Поле", "Вид поле/име индекс", "Означение",
// "Size".
ListingRow ListingTitle();

// The rows of the listing (without the title row): per table an empty row,
// its field rows and its index rows. A named index that admits no two equal
// keys carries " Unique " in the designation column, and the rebuild makes
// it unique again.
QVector<ListingRow> ListTables(db::Session &session);

// The folder of the rebuilt tables: DataFolder/NewTables.
QString NewTablesFolder(const QString &dataFolder);

// Creates the tables that the rows define in the database of folder (made
// when missing), replacing tables of the same names, then copies the rows of
// every table of source into its namesake there. A table name must be a plain
// name (no separator, no ".."). Throws RebuildError or db::DbError; tables
// created before a failure stay.
void RebuildTables(const QVector<ListingRow> &rows, db::Session &source, const QString &folder);
