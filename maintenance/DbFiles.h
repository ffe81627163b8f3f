#pragma once

// The files of the database as a whole: the SQLite file deved.sqlite of the
// database folder and the files that belong to it beside it (the per-ration
// files of every kind and the unit-change journal OTDim.OTD). A copy of the
// database is a consistent snapshot taken through SQLite together with those
// files; a restore swaps a checked copy in so that the folder always holds
// either the old or the new database, never a mixture.

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

namespace dbfiles {

// The database's file name inside its folder.
QString databaseFileName();
// The database file of a folder: the file named deved.sqlite in any letter
// case, or the path of the name as written when there is none.
QString databasePath(const QString &folder);

// Whether a file of the database folder belongs to the database: a per-ration
// file (.LPH .LSH .LHS .OPH .OSH .OHS .KPH .KSH .KHS) or OTDim.OTD, letter
// case ignored.
bool isCompanionFile(const QString &fileName);
// The names of those files in a folder (regular files only), sorted.
QStringList companionFiles(const QString &folder);
// The names of the files of a folder whose name equals name, letter case
// ignored.
QStringList filesNamedNoCase(const QString &folder, const QString &name);

// Codes shared with CopyOneFile: 0 done, 2 the source cannot be opened or
// read, 3 the target cannot be created, 4 the target could not be written
// completely (the disk is full).
// Writes a consistent copy of the database file source into target through
// SQLite's backup interface, under a temporary name renamed over target when
// complete; an existing target is replaced only by a complete copy.
int snapshotDatabase(const QString &source, const QString &target, QString *error = nullptr);

// The lines of PRAGMA quick_check; {"ok"} when nothing is wrong, a line of
// its own when the check itself cannot run. Run it on a session's connection,
// which knows the collations the tables' indexes are built with.
QStringList quickCheck(sqlite3 *db);
// The tables (by their name in the database) whose rows or indexes cannot be
// read through, for a file that quick_check finds damaged.
QStringList unreadableTables(sqlite3 *db);

// Makes a file's or a folder's content durable.
bool syncPath(const QString &path);

// ---- Restore ----------------------------------------------------------------

// The swap of a restore. Staging copies the archive into a folder inside the
// database folder while the program still works on the current database.
// Commit, with every connection to the database closed, keeps the current
// files aside (those the staged ones replace, and every per-ration file and
// journal the archive does not hold) and moves the staged ones in; finish()
// removes what was kept aside. The database file goes last, by
// one rename, so that the folder's database is the old or the new one at any
// moment. A manifest written before the first move lets
// completeInterruptedRestore() finish a swap that a killed process left
// half done: undone before the database file was replaced, completed after.
class RestoreSwap {
public:
    explicit RestoreSwap(const QString &dataFolder);
    ~RestoreSwap();
    RestoreSwap(const RestoreSwap &) = delete;
    RestoreSwap &operator=(const RestoreSwap &) = delete;

    // Copies the archive's database (a snapshot) and its other files into the
    // staging folder and checks the copy. False with code (as snapshotDatabase)
    // and the name of the failing file on failure; nothing is left behind.
    bool stage(const QString &archiveFolder, int &code, QString &fileName);

    // Swaps the staged files in. False when a step failed; everything is then
    // as before. The current database must not be open.
    bool commit(QString &error);
    // Puts the kept-aside files back after a commit (the new database did not
    // open). False when the old database could not be put back.
    bool rollBack(QString &error);
    // Removes the kept-aside files once the new database works.
    void finish();

    // Test seam: called before each step of commit and rollBack with the step's
    // number, from 1.
    static void setStepHook(std::function<void(int)> hook);

    static QString stagingFolderName();
    static QString asideFolderName();

private:
    void cleanUp();

    QString m_dataFolder;
    QString m_staging;
    QString m_aside;
    QStringList m_names; // staged file names, the database last
    bool m_committed = false;
};

// What completeInterruptedRestore() found.
enum class RestoreRecovery { None, RolledBack, Completed };
// Finishes a restore that a killed process left in the database folder: a
// swap whose database file had not yet been replaced is undone, one whose
// database file had been is completed. Meant to run before the database is
// opened. With databaseInUse set (the program works on the database) a swap
// that would have to put an old database file back is left for the next
// start; nothing else of the database file is ever touched.
RestoreRecovery completeInterruptedRestore(const QString &dataFolder, bool databaseInUse = false);

} // namespace dbfiles
