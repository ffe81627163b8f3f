#pragma once

// The main window's commands of the "Сервиз" menu that work on the database
// as a whole: the full archive, the restore (from an archive or from an
// automatic backup) and the packing, with the closing and reopening of the
// two tables the program keeps open.

#include <QtGlobal>

#include <functional>

class QWidget;

// What the commands need of the main window. Every member may be left empty:
// the commands then do the data module's part alone.
struct ServiceHost {
    // Parent of the folder chooser.
    QWidget *window = nullptr;
    // Makes pending changes of the ingredient and animal tables reach the
    // disk (NSaveClick). Empty: they are closed and reopened on their rows.
    std::function<void()> saveTables;
    // Closes the ingredient and animal tables and frees the trees and the
    // lists built from the database (FreeAllNeed and the trees' nodes).
    // Empty: the two tables are closed.
    std::function<void()> freeAllNeed;
    // Opens the ingredient and animal tables again and rebuilds the trees and
    // lists (LoadAllNeed); false, with its message shown, when they do not
    // open. Empty: the two tables are opened.
    std::function<bool()> loadAllNeed;
    // The caption shown while the database is packed (Label2).
    QWidget *packCaption = nullptr;
};

// Closes the data module's ingredient and animal tables, remembering the
// codes of their current rows (0 for a table that was closed, OpenWithoutRow
// for an open table with no current row, an empty one).
inline constexpr qint32 OpenWithoutRow = -1;
void CloseDMTables(qint32 &SrvnCode, qint32 &AnimalCode);
// Opens them again on those rows (a code of 0 leaves its table closed; a row
// no longer there leaves the table on its first row).
void ReopenDMTables(qint32 SrvnCode, qint32 AnimalCode);

// "Пълен архив на базата данни": copies the database into a chosen folder.
void NAFullClick(const ServiceHost &host);
// "Възстановяване на базата данни" and, with fromAutomaticBackups,
// "Възстановяване от автоматичен архив": replaces the database by a checked
// archive. The folder of the database holds the old or the new database at
// every moment; on any failure the old one is put back.
void NRprFullClick(const ServiceHost &host, bool fromAutomaticBackups);
// "Пакетиране": compacts the database file and rebuilds its indexes.
void NPackClick(const ServiceHost &host);
