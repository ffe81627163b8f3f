/*
 * Looks up the user's data folder and the host name through Qt and POSIX, giving an empty string
 * when there is no answer.
 */
#include "platform/os/Folders.h"

#include <QStandardPaths>

#include <unistd.h>

namespace os {

QString commonDataFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString specialFolderPath(int folderId)
{
    if (folderId != CommonAppDataFolderId)
        return {};
    return commonDataFolder();
}

QString localComputerName(int maxChars)
{
    char buffer[256] = {};
    // The last byte stays zero, so a name cut short still ends.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer).left(maxChars);
}

} // namespace os
