#pragma once

#include <QString>

class QWidget;

// Asks, through the modal seam, for the name of a file to write: a save
// dialog named objectName, with the given title (none when empty), name
// filter and default suffix. The suffix is added to a name typed without
// one. Empty when the user cancels. The dialog opens in SaveFileFolder(suffix).
QString AskSaveFileName(QWidget *parent, const QString &objectName, const QString &title,
                        const QString &filter, const QString &suffix);

// Where a save dialog for files of this suffix opens: the folder of the last
// such file chosen in this run, else the user's documents folder (the home
// folder when there is none).
QString SaveFileFolder(const QString &suffix);
// Forgets the folders chosen so far (a new run, for tests).
void ForgetSaveFileFolders();
