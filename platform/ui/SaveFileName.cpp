#include "platform/ui/SaveFileName.h"

#include <QFileDialog>
#include <QFileInfo>

#include "platform/ui/Modal.h"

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
    if (Modal::run(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString file = dialog.selectedFiles().constFirst();
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + suffix;
    return file;
}
