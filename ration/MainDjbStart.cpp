// The start and the end of the main window's life: the least that lets the
// window come up on the database and refuse to close while work is pending.

#include <QCloseEvent>
#include <QShowEvent>

#include "core/DMu.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

using db::Field;
using db::Table;
#include "platform/ui/Dialogs.h"
#include "ration/MainDjb.h"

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
