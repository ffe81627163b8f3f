#pragma once

// Resolution of the program's folders at start-up: the database folder from
// the alias "Deved" of the alias configuration (or the default folder under
// the application-data folder, recorded as the alias on first use), and the
// folders beside it (ArchDay, Settings). Shared by both programs.

#include <QString>

#include <memory>

#include "platform/os/Folders.h"

namespace db {
class Aliases;
class Session;
} // namespace db

// The alias of the database folder.
inline constexpr const char *DatabaseAliasName = "Deved";
// The computer name of a development machine; while it is empty the
// development branch of the folder resolution is never taken.
inline constexpr const char *DevMachineName = "";
// The system folder id of the common application-data folder.
inline constexpr int CommonAppDataFolderId = os::CommonAppDataFolderId;
// The database file inside DataFolder.
inline constexpr const char *DatabaseFileName = "deved.sqlite";

// The alias configuration the program works with, read from aliases.ini at
// its first use and kept for the run (a configuration that could not be saved
// still holds what was added to it).
db::Aliases &EngineAliases();
// Reads the alias configuration again from its file (tests, after changing
// the configuration folder).
void ReloadEngineAliases();

// The network control directory last set. It is accepted and has no effect:
// the database needs no shared lock directory.
QString NetworkControlDirectory();

// Sets ProgramFolder, DataFolder, DataRoot, ArchDayFolder and SettingsFolder
// and the network control directory; shows the messages of a failure. True
// when the database folder is usable.
bool SetFolders();
// Holds the database folder for the whole run through a lock file in it, so
// that a second copy of the program on the same folder is refused. A lock
// left by a process that no longer runs is taken over; a folder where no lock
// file can be made is not refused (the start reports it cannot be written).
// False, with the message to show, when another running copy holds it.
bool LockDataFolder(const QString &folder, QString &message);
// Lets the folder go (the end of the run; tests).
void UnlockDataFolder();
// The lock file's name inside the database folder.
inline constexpr const char *DataFolderLockName = "Zelta2004.lock";

// True when the database file and its folder can be written (the engine
// opened the file for writing and the folder takes new files: journals,
// per-ration files, backups' staging).
bool DataFolderWritable(const std::shared_ptr<db::Session> &session);

// The development branch of SetFolders: the project's own database folder
// beside the program on the development machine.
bool IsMyComputer(const QString &programFolder, const QString &aliasName);

// The alias's PATH, at most 255 characters; empty when there is none.
QString GetAliasPath(const QString &aliasName);
// The system folder of that id without a trailing separator (35: the common
// application-data folder); empty when the system cannot give it.
QString GetCommonDataFolder(int folderId);
// The computer's name, at most 15 characters.
QString GetLocalComputerName();

// The parent of a database folder: the folder with its last component
// removed, or the folder itself when it has no parent in its text.
QString DataRootOf(const QString &dataFolder);

// The database session on DataFolder's database file. Throws db::DbError when
// the file is missing or is not a database.
std::shared_ptr<db::Session> OpenDataFolderDatabase();

// The program setup dialog; true when it was accepted ("Запис" or
// "Текущо установяване").
bool ShowSetupDialog();
