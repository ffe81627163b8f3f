/*
 * Finds the data root, gives a group rights on it and tells the user the outcome. The database
 * folder comes from the alias configuration or, without an alias path, from a default place under
 * the common application-data folder; after checking it, the work is done on its parent, not on
 * the folder itself. An empty root is the sign of failure passed between the steps. Each outcome
 * adds lines to one report, which is shown once at the end and also returned.
 */
#include "permissions/GrantPermissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "platform/db/Aliases.h"
#include "platform/os/Folders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"

namespace perm {

namespace {

const char *const NoDatabaseFolderText = "Нещо не е наред с директорията с базата данни.";
const char *const FailedText = "Bad DB Permissios.  Error = ";
const char *const DoneText = "DB Directory Permissions - OK.";
const char *const OwnerWriteFailedText = "Bad DB Directory notReadOnly";

// The database folder, checked, and the data root above it.
PermDataRoot checkedRoot(const QString &folder)
{
    // Every refusal returns this value: the root stays empty, while the folder keeps the name as
    // given so that the report can show it.
    PermDataRoot refused;
    refused.folder = folder;
    const QString clean = QDir::cleanPath(folder);
    if (!clean.startsWith(QLatin1Char('/')))
        return refused;
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString name = clean.mid(slash + 1);
    // The slash must not be the first character: "/data" gives slash 0 and is refused, because its
    // parent would be "/".
    if (slash <= 0 || name.isEmpty())
        return refused;
    // Links in the parent are resolved before the comparison, so a link that leads to "/" is
    // refused too. A parent that does not exist gives an empty path.
    const QString root = QFileInfo(clean.left(slash)).canonicalFilePath();
    if (root.isEmpty() || root == QLatin1String("/"))
        return refused;
    const QString database = root + QLatin1Char('/') + name;
    // lstat does not follow a link in the last part of the path, so a database folder that is
    // itself a link fails the S_ISDIR test.
    struct stat st;
    if (::lstat(QFile::encodeName(database).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refused;
    return {root, database};
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString SpecialFolderPath(int folderId)
{
    return os::specialFolderPath(folderId);
}

QString GetAliasPath(const QString &aliasName)
{
    const db::Aliases aliases;
    if (!aliases.exists(aliasName))
        return {};
    return aliases.path(aliasName).left(255);
}

QString PermissionsSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QUELB/ZePermW8.ini");
}

QString PermissionsGroupName()
{
    const QString file = PermissionsSettingsFile();
    QString group;
    if (QFileInfo::exists(file))
        group = QSettings(file, QSettings::IniFormat)
                    .value(QStringLiteral("Permissions/Group"))
                    .toString()
                    .trimmed();
    // A missing file, a missing key and a blank value all end here as an empty name and give the
    // default group.
    return group.isEmpty() ? QString::fromLatin1(DefaultPermissionsGroup) : group;
}

PermDataRoot FindDataRoot()
{
    const QString common = SpecialFolderPath(PermCommonAppDataFolderId);
    const QString aliasPath = GetAliasPath(QString::fromLatin1(PermDatabaseAlias));
    // An alias path decides alone: when checkedRoot refuses it, the default folder is not tried.
    if (!aliasPath.isEmpty())
        return checkedRoot(aliasPath);
    if (common.isEmpty())
        return {};
    const QString folder = common + QStringLiteral("/QUELB/Zelta2004/DevedDB2004");
    if (!QFileInfo(folder).isDir())
        return {};
    return checkedRoot(folder);
}

QString GrantPermissions(os::GroupRightsMethod method)
{
    QStringList report;
    const PermDataRoot found = FindDataRoot();
    if (found.root.isEmpty()) {
        report << QString::fromUtf8(NoDatabaseFolderText);
        if (!found.folder.isEmpty())
            report << found.folder;
    } else {
        const QString groupName = PermissionsGroupName();
        int lookupError = 0;
        const std::optional<gid_t> group = os::groupIdByName(groupName, &lookupError);
        if (!group) {
            // A lookup that leaves lookupError at 0 is reported as ENOENT, so the message does not
            // end in error 0.
            report << QString::fromLatin1(FailedText) +
                          QString::number(lookupError ? lookupError : ENOENT);
            report << QStringLiteral("Unknown group: ") + groupName;
        } else {
            os::GroupRightsResult result;
            int ownerWrite = 0;
            {
                // The inner block ends the life of the Hourglass before the dialog opens.
                Hourglass busy;
                result = os::grantGroupRights(found.root, *group, method);
                ownerWrite = os::addOwnerWrite(found.root);
            }
            if (result.ok()) {
                report << QString::fromLatin1(DoneText);
                // The two texts go into one arg call, so a "%3" inside the group name is not taken
                // for a placeholder.
                report << QStringLiteral("Entries changed: %1 (group %2, %3)")
                              .arg(result.changed)
                              .arg(groupName, found.root);
            } else {
                report << QString::fromLatin1(FailedText) + QString::number(result.firstError);
                report << QStringLiteral("Entries changed: %1, failed: %2 (group %3, %4)")
                              .arg(result.changed)
                              .arg(result.failed)
                              .arg(groupName, found.root);
                report << QStringLiteral("First failed: ") + result.firstFailed +
                              QStringLiteral(": ") + errorText(result.firstError);
            }
            // Reported apart from the group result, so this line can also follow the OK text.
            if (ownerWrite != 0)
                report << QString::fromLatin1(OwnerWriteFailedText);
        }
    }
    const QString text = report.join(QLatin1Char('\n'));
    Dialogs::information(text);
    return text;
}

} // namespace perm
