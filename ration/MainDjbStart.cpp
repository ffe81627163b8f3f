// The start and the end of the main window's life: the least that lets the
// window come up on the database of the alias "Deved" and refuse to close
// while work is pending.

#include <QCloseEvent>
#include <QDir>
#include <QShowEvent>
#include <QStatusBar>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Aliases.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "ration/MainDjb.h"

bool TDAJBIFORM::FormCreate()
{
    DataFolder = QDir::cleanPath(db::Aliases().path(QStringLiteral("Deved")));
    if (DataFolder.isEmpty()) {
        Dialogs::error(QStringLiteral("Error 5 in SetFolders;"));
        return false;
    }
    try {
        auto session = db::Session::open(QDir(DataFolder).filePath(QStringLiteral("deved.sqlite")));
        db::Session::setCurrent(session);
        if (!DM)
            DM = new TDM;
        DM->setDatabase(session);
    } catch (const db::DbError &e) {
        Dialogs::error(e.message());
        return false;
    }
    statusBar()->showMessage(MsgDBFolderLabel + QStringLiteral(": ") + DataFolder);
    return OpenTreeTablesAndLoad();
}

bool TDAJBIFORM::OpenTreeTablesAndLoad()
{
    try {
        DM->AnimalTable.open();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Bad AnimalTable"));
        return false;
    }
    try {
        DM->SrvnTable.open();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Bad SrvnTable"));
        DM->AnimalTable.close();
        return false;
    }
    LoadAllNeed();
    SetAnimalPopupItems();
    SetSrvnPopupItems();
    return true;
}

void TDAJBIFORM::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

void TDAJBIFORM::closeEvent(QCloseEvent *event)
{
    // A pending command or an open ration keeps the window open.
    if (commandPending() || rationViewShown()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
