#include "platform/ui/SaveFileName.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include "platform/ui/Modal.h"

namespace {

// The folder of the last file written of each kind (by suffix), for this run.
QHash<QString, QString> &lastFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

} // namespace

QString SaveFileFolder(const QString &suffix)
{
    const QString last = lastFolders().value(suffix.toLower());
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void ForgetSaveFileFolders()
{
    lastFolders().clear();
}

QString AskSaveFileName(QWidget *parent, const QString &objectName, const QString &title,
                        const QString &filter, const QString &suffix)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(objectName);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    // Never the current folder: the folder chooser leaves it at the
    // program's folder, where the user keeps no documents.
    dialog.setDirectory(SaveFileFolder(suffix));
    if (Modal::run(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString file = dialog.selectedFiles().constFirst();
    if (file.isEmpty())
        return QString();
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + suffix;
    lastFolders().insert(suffix.toLower(), QFileInfo(file).absolutePath());
    return file;
}
