#pragma once

// The check of the database's tables and the automatic backups at the start
// and at the end of a session.

#include <QDateTime>
#include <QString>
#include <QStringList>

// Opens and closes every table of the data module and every working table the
// subsystems declare, with its declared fields, and runs SQLite's quick_check
// on the file: in the database folder when Folder is empty, else on the
// archive in Folder. Report is empty when all is sound, otherwise the text
// that names the damaged or missing tables. A table of the data module that is
// open at this moment is not tested in the database folder; an archive has
// every table tested. Never throws.
void CheckTables(bool AdviseAdministrator, const QString &Folder, QString &Report);

// The tables CheckTables tests, by their names: the data module's in its
// order, then the declared working tables.
QStringList CheckedTableNames();

// "YYYY-MM-DD-HHMMSS" of a local date and time, the name of a backup folder
// before its suffix.
QString BackupStamp(const QDateTime &when);

// Removes what killed or failed backups left in ArchDayFolder: .part files in
// its backup folders, and backup folders (named by a stamp and a suffix) that
// hold no database. Other folders and files are left alone.
void RemoveUnfinishedBackups(const QString &ArchDay);

// The backup offered at the first activation of the main window (suffix "F")
// and when it closes ("S"). Checks the tables; when they are sound, asks and
// on Yes copies the database into ArchDayFolder/<stamp>-<suffix>. Report is
// the check's damage text (no backup is then offered), else empty.
void AutoBackup(bool AdviseAdministrator, const QString &Suffix, QString &Report);
