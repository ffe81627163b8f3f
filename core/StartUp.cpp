/*
 * Finds the database folder through an alias configuration, derives the folders beside it, and
 * then guards and opens the database there. SetFolders drives the resolution: IsMyComputer may
 * point the alias at a project folder, otherwise an existing alias or a default folder is used,
 * and the path is then read back through GetAliasPath. A failed save travels in the shared
 * FolderErrorText until SetFolders shows it. DataFolderWritable and OpenDataFolderDatabase read
 * DataFolder, so SetFolders must succeed before them; LockDataFolder is given its folder instead.
 */
#include "core/StartUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

#include <memory>

#include <sqlite3.h>

#include "core/DclDjb.h"
#include "platform/db/Aliases.h"
#include "platform/db/Session.h"
#include "platform/os/Folders.h"
#include "platform/ui/Dialogs.h"

namespace {

std::unique_ptr<db::Aliases> g_aliases;
QString g_netDir;

// Compares cleaned text without looking at the disk: "C:/Data/" and "c:/data" are the same folder,
// while a link and its target are not.
bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// The folder's text with one trailing separator removed (the root stays).
QString withoutTrailingSeparator(QString folder)
{
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// An empty text gives "/", so SetFolders tests the common folder for emptiness before it builds a
// path on it.
QString withTrailingSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString besideRoot(const QString &root, const char *name)
{
    return withTrailingSeparator(root) + QLatin1String(name);
}

} // namespace

db::Aliases &EngineAliases()
{
    if (!g_aliases)
        g_aliases = std::make_unique<db::Aliases>();
    return *g_aliases;
}

// The old object is destroyed, so a reference obtained earlier from EngineAliases must not be used
// after this call.
void ReloadEngineAliases()
{
    g_aliases = std::make_unique<db::Aliases>();
}

QString NetworkControlDirectory()
{
    return g_netDir;
}

QString GetAliasPath(const QString &aliasName)
{
    const db::Aliases &aliases = EngineAliases();
    // A missing alias and one with an empty path look alike to SetFolders: both end in its failure
    // branch.
    if (!aliases.exists(aliasName))
        return {};
    return ShortText(aliases.path(aliasName));
}

QString GetCommonDataFolder(int folderId)
{
    return os::specialFolderPath(folderId);
}

QString GetLocalComputerName()
{
    return os::localComputerName(15);
}

// "/srv/zelta/db/" gives "/srv/zelta", and "db", having no separator, comes back as it is.
QString DataRootOf(const QString &dataFolder)
{
    const QString folder = withoutTrailingSeparator(dataFolder);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || folder == QLatin1String("/"))
        return folder;
    // For "/db" the part before the separator is empty, so the root is named explicitly.
    if (slash == 0)
        return QStringLiteral("/");
    return folder.left(slash);
}

bool IsMyComputer(const QString &programFolder, const QString &aliasName)
{
    DataFolder.clear();
    const QString devName = QString::fromLatin1(DevMachineName);
    if (devName.isEmpty() || devName.toUpper() != GetLocalComputerName().toUpper())
        return false;
    if (!Dialogs::confirm(QStringLiteral("Използване на проектния Alias?")))
        return false;
    const QString projectFolder =
        withTrailingSeparator(programFolder) + QStringLiteral("DevedDB2004");
    if (!QFileInfo(projectFolder).isDir())
        return false;
    db::Aliases &aliases = EngineAliases();
    if (aliases.exists(aliasName)) {
        // An alias that already leads to the project folder is left alone, so the configuration is
        // saved only on a change.
        if (!sameFolder(aliases.path(aliasName), projectFolder)) {
            aliases.add(aliasName, projectFolder);
            if (!aliases.save())
                FolderErrorText = QStringLiteral("Error 3 in IsMyComputer; SaveConfigFile");
        }
    } else {
        aliases.add(aliasName, projectFolder);
        if (!aliases.save())
            FolderErrorText = QStringLiteral("Error 1 in IsMyComputer; SaveConfigFile");
    }
    // Also reached when saving failed: the alias in memory serves this run, and SetFolders shows
    // the text as a warning.
    return true;
}

bool SetFolders()
{
    const QString alias = QString::fromLatin1(DatabaseAliasName);
    ProgramFolder = withTrailingSeparator(QCoreApplication::applicationDirPath());

    // IsMyComputer must come first, because it may itself add the alias. The default folder is
    // tried only when neither test finds one, so it does not replace an existing alias.
    if (!IsMyComputer(ProgramFolder, alias) && !EngineAliases().exists(alias)) {
        // With no alias, the default folder becomes the alias when it exists.
        // Adding to the configuration cannot fail; only saving it can.
        const QString common = GetCommonDataFolder(CommonAppDataFolderId);
        if (!common.isEmpty()) {
            const QString folder =
                withTrailingSeparator(common) + QStringLiteral("QUELB/Zelta2004/DevedDB2004");
            if (QFileInfo(folder).isDir()) {
                EngineAliases().add(alias, folder);
                if (!EngineAliases().save())
                    FolderErrorText = QStringLiteral("Error 1 in SetFolders; SaveConfigFile ");
            }
        }
    }

    DataFolder = GetAliasPath(alias);
    if (DataFolder.isEmpty()) {
        if (FolderErrorText.isEmpty())
            FolderErrorText = QStringLiteral("Error 5 in SetFolders;");
        Dialogs::error(FolderErrorText);
        return false;
    }
    DataFolder = withoutTrailingSeparator(DataFolder);
    if (!FolderErrorText.isEmpty())
        Dialogs::warning(FolderErrorText);
    FolderErrorText.clear();

    // The root of the file system is no database folder: the folders beside
    // it would be made at the root.
    if (!QFileInfo(DataFolder).isDir() || QDir(DataFolder).isRoot()) {
        Dialogs::error(QStringLiteral("Директорията ") + DataFolder +
                       QStringLiteral(" с базата данни не съществува."));
        return false;
    }
    // With DataFolder "/srv/zelta/db" this holds "/srv/zelta/db/", DataRoot becomes "/srv/zelta"
    // and the settings go to "/srv/zelta/Settings".
    g_netDir = withTrailingSeparator(DataFolder);

    DataRoot = DataRootOf(DataFolder);
    ArchDayFolder = besideRoot(DataRoot, "ArchDay");
    SettingsFolder = besideRoot(DataRoot, "Settings");

    // Failures are gathered into one warning and do not change the result, since the database
    // folder itself is usable.
    QStringList lines;
    for (const QString &folder : {ArchDayFolder, SettingsFolder}) {
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            lines << QStringLiteral("Не може да се създаде директория ") + folder +
                         QStringLiteral(" . Проверете правата за достъп.");
    }
    if (!lines.isEmpty())
        Dialogs::warning(lines.join(QLatin1Char('\n')));
    return true;
}

namespace {
std::unique_ptr<QLockFile> g_folderLock;
// The full path of the lock file, not of the folder.
QString g_lockedFolder;
} // namespace

bool LockDataFolder(const QString &folder, QString &message)
{
    message.clear();
    const QString path = QDir(folder).absoluteFilePath(QLatin1String(DataFolderLockName));
    // Without this test a repeated call would drop the lock and take it again, leaving a gap for
    // another copy.
    if (g_folderLock && g_lockedFolder == path)
        return true;
    UnlockDataFolder();
    auto lock = std::make_unique<QLockFile>(path);
    // Held for the whole run: only a lock whose process is gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        g_folderLock = std::move(lock);
        g_lockedFolder = path;
        return true;
    }
    // Any other error means that the lock file could not be made. The result is then true with no
    // lock held, and a later call tries again.
    if (lock->error() != QLockFile::LockFailedError)
        return true;
    message = QStringLiteral("Базата данни в каталог\n") + QDir::toNativeSeparators(folder) +
              QStringLiteral("\nсе използва от друго копие на програмата.\n\n"
                             "Затворете го и стартирайте отново.");
    return false;
}

void UnlockDataFolder()
{
    g_folderLock.reset();
    g_lockedFolder.clear();
}

// The session is expected to be on DataFolder's file. Without a session only the file system is
// asked, and a database file that does not exist yet does not count against the folder.
bool DataFolderWritable(const std::shared_ptr<db::Session> &session)
{
    if (session && session->handle() && sqlite3_db_readonly(session->handle(), "main") == 1)
        return false;
    const QFileInfo folder(DataFolder);
    const QFileInfo file(withTrailingSeparator(DataFolder) + QLatin1String(DatabaseFileName));
    return folder.isWritable() && (!file.exists() || file.isWritable());
}

std::shared_ptr<db::Session> OpenDataFolderDatabase()
{
    return db::Session::open(withTrailingSeparator(DataFolder) + QLatin1String(DatabaseFileName));
}
