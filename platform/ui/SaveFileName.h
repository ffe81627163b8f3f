#pragma once

#include <QString>

class QWidget;

// Asks, through the modal seam, for the name of a file to write: a save
// dialog named objectName, with the given title (none when empty), name
// filter and default suffix. The suffix is added to a name typed without
// one. Empty when the user cancels.
QString AskSaveFileName(QWidget *parent, const QString &objectName, const QString &title,
                        const QString &filter, const QString &suffix);
