#pragma once

// The command "Копиране на суровини от СИЛМА2000": finds and confirms the
// folder of the other feed product's database, opens the import window on it
// and, after a save, remembers the folder in OTSILMA.SLM and hands the new
// group of raw materials to the window's ingredient tree.

#include "maintenance/OtSilmaModel.h"

#include <QStringList>

#include <functional>

class QWidget;

struct ImportHost {
    // Parent of the folder chooser and the import window.
    QWidget *window = nullptr;
    // Makes pending changes of the always-open tables reach the disk.
    std::function<void()> saveTables;
    // The texts of the ingredient tree's nodes (for the new group's name).
    std::function<QStringList()> nodeTexts;
    // After a save: shows the new group (when there is one) and its raw
    // materials in the ingredient tree and reopens the raw-material table.
    std::function<void(const OtSilmaModel::SaveResult &)> fileIntoTree;
};

// The folder of the last saved import: the first line of
// SettingsFolder/OTSILMA.SLM, empty when there is none.
QString RememberedImportFolder();
// Replaces OTSILMA.SLM by the folder as its only line; a failure is ignored.
void RememberImportFolder(const QString &folder);

void NFromSilmaClick(const ImportHost &host);
