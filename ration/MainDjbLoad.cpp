// Loading the window's lists and the catalogue commands of the main menu.

#include <QAction>
#include <QMenuBar>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "indicators/PkztNew.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

using db::Field;
using db::Table;
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "ration/MainDjb.h"

void TDAJBIFORM::LoadAllNeed()
{
    TreesLoading = true;
    LoadAnimals();
    LoadSrvn();
    DM->WlagaAndSuho();
    DM->MassIdentific();
    try {
        BuildFormulaFuncs();
        BuildFormulaParams();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in LoadAllNeed"));
    }
    if (DM->ParamTable->active())
        DM->ParamTable->close();
    if (DM->PardimTable->active())
        DM->PardimTable->close();
    TreesLoading = false;
}

void TDAJBIFORM::NSaveClick() { DM->ReopenSrvnAndAnimalTables(); }

void TDAJBIFORM::NDBPkztClick()
{
    TGreenPokazForm *form = nullptr;
    try {
        form = new TGreenPokazForm(this);
    } catch (const std::exception &) {
        return;
    }
    NSaveClick();
    hide();
    const bool catalogue = !rationViewShown();
    form->CatalogMode = catalogue;
    form->NSinh->setEnabled(catalogue);
    try {
        Modal::run(form);
        // The next show applies the catalogue's font when it differs.
        FontChangeLevel = form->font() == font() ? 0 : 1;
    } catch (const std::exception &) {
    }
    delete form;
    show();
    // In the ration view the open ration takes up the catalogue's changes;
    // the ration session brings its matrix and grids up to date.
}
