/*
 * Takes the user through an import in a fixed order: pending edits are flushed, a folder is chosen
 * and tested for three tables, the catalogues are loaded and the import window runs modally. Only
 * an accepted window leads to the last step, where the folder is remembered and the saved result
 * goes to the caller's tree. Leaving earlier changes neither of them. The remembered folder is a
 * one-line file in the 1251 code page, read back as the first proposal of the next import.
 */
#include "maintenance/ImportCmd.h"

#include "core/DclDjb.h"
#include "core/StartUp.h"
#include "maintenance/ChoisDir.h"
#include "maintenance/OtSilma.h"
#include "platform/db/Aliases.h"
#include "platform/office/ParadoxTable.h"
#include "platform/os/Cp1251.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>

namespace {

const QString SettingsFileName = QStringLiteral("OTSILMA.SLM");

QString settingsFile()
{
    return QDir(SettingsFolder).filePath(SettingsFileName);
}

// Asking exists() first turns an undefined alias into an empty string, which the choice of the
// start folder reads as "try the next one".
QString aliasPath(const QString &alias)
{
    return EngineAliases().exists(alias) ? GetAliasPath(alias) : QString();
}

QString withoutTrailingSeparator(QString folder)
{
    // Takes off one separator, so "D:\feed\" becomes "D:\feed"; the size test keeps a lone "/"
    // from becoming empty.
    if (folder.size() > 1 &&
        (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

const QString CannotWork = QStringLiteral("С базата данни на СИЛМА\nв момента не може да се "
                                          "работи.\n\nСлед малко опитайте отново.");

} // namespace

QString RememberedImportFolder()
{
    QFile f(settingsFile());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Both line-end characters are stripped, whichever way the file was written, and the folder is
    // cut to 255 characters as in the chooser's result.
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return Cp1251::decode(line).left(255);
}

void RememberImportFolder(const QString &folder)
{
    // QSaveFile puts the new content in place only at commit, so a write that fails leaves the
    // previously remembered folder readable.
    QSaveFile f(settingsFile());
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(Cp1251::encode(folder) + "\r\n");
    f.commit();
}

void NFromSilmaClick(const ImportHost &host)
{
    // The callbacks of the host are optional, and calling an empty std::function throws, hence the
    // test before each call. The flush happens even if the user then cancels the chooser.
    if (host.saveTables)
        host.saveTables();
    // The default folder: the last import's, else the other product's
    // shared database, else its local one.
    QString start = RememberedImportFolder();
    const QString varnet = aliasPath(QStringLiteral("VARNET"));
    if (start.isEmpty())
        start = varnet;
    if (start.isEmpty())
        start = aliasPath(QStringLiteral("VARNEW"));
    // The inner block destroys the chooser before the import window is built; only the folder text
    // outlives it.
    QString folder;
    {
        TDirForm chooser(host.window);
        chooser.Mode = 3;
        chooser.LCatalog->setText(start);
        if (!start.isEmpty())
            chooser.SetDirectory(start);
        if (Modal::run(&chooser) != QDialog::Accepted)
            return;
        folder = chooser.EFolder->text().left(255);
    }
    if (folder.trimmed().isEmpty())
        return;
    folder = withoutTrailingSeparator(folder);

    TOtSilmaForm form(host.window);
    form.CatalogFolder = folder;
    // One missing table is enough to stop, before any catalogue is loaded.
    for (const char *table : {"PKZT.DB", "SRVN.DB", "HrSt.DB"}) {
        if (office::ParadoxTable::findFile(folder, QString::fromLatin1(table)).isEmpty()) {
            Dialogs::error(QStringLiteral("Посоченият каталог не съдържа\nвалидна база данни на "
                                          "СИЛМА 2000."));
            return;
        }
    }
    if (!form.LoadCatalogs()) {
        // The other product's users may be holding its shared database; the
        // shared control directory of the original engine has no counterpart
        // here, so the retry simply reads the tables again.
        if (!varnet.isEmpty() && folder.compare(varnet, Qt::CaseInsensitive) == 0) {
            // A single second attempt is offered, and only for the shared database; with another
            // folder, or after a second failure, the command ends.
            if (!Dialogs::confirm(QStringLiteral("С базата данни на СИЛМА\nв момента работи друг "
                                                 "потребител\nи може би актуализира "
                                                 "информацията.\n\nЩе копирате ли суровини?")))
                return;
            if (!form.LoadCatalogs()) {
                Dialogs::information(CannotWork);
                return;
            }
        } else {
            Dialogs::information(CannotWork);
            return;
        }
    }
    // Has to be set before the window runs, since its save command passes these texts to the
    // model.
    if (host.nodeTexts)
        form.NodeTexts = host.nodeTexts();
    if (Modal::run(&form) != QDialog::Accepted)
        return;
    RememberImportFolder(folder);
    if (host.fileIntoTree)
        host.fileIntoTree(form.Saved);
}
