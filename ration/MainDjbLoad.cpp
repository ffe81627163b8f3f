// Loading the window's lists and the catalogue commands of the main menu.

#include <QAction>
#include <QMenuBar>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/utility.h"
#include "indicators/PkztNew.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

using db::Field;
using db::Table;
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"
#include "ration/SPDjb.h"

void TDAJBIFORM::LoadAllNeed()
{
    TreesLoading = true;
    LoadAnimals();
    LoadSrvn();
    // The key indicators are looked up again in the tables loaded now (a
    // restore may have brought other indicators under the old codes).
    DM->WlagaCode = 0;
    DM->SuhoCode = 0;
    SuhoOzn = QString();
    DM->WlagaAndSuho();
    DM->MassIdentific();
    Table &param = DM->ParamTable;
    Table &dim = DM->PardimTable;
    try {
        BuildFormulaFuncs();
        // The formula parameters: the upper-cased designation of every
        // parameter in table order, with its code and the name of its unit.
        FormulaParams.clear();
        param.open();
        dim.open();
        for (param.first(); !param.eof(); param.next()) {
            QString dimName;
            const Field &unit = param.field(QStringLiteral("PARAM_DIM"));
            if (!unit.isNull() && dim.locate(QStringLiteral("PARDIM_CODE"), unit.asInteger()))
                dimName = dim.field(QStringLiteral("PARDIM_NAME")).asString();
            AppendFormulaParam(FormulaParams, param.field(QStringLiteral("PARAM_OZN")).asString(),
                               param.field(QStringLiteral("PARAM_CODE")).asInteger(), dimName);
        }
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in LoadAllNeed"));
    }
    param.close();
    dim.close();
    TreesLoading = false;
}

void TDAJBIFORM::NSaveClick()
{
    DM->ReopenSrvnAndAnimalTables();
}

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
        FontChangeLevel = CompareFonts(form, this);
    } catch (const std::exception &) {
    }
    delete form;
    show();
    // In the ration view the open ration takes up the catalogue's changes:
    // the titles again, a matrix column for every new indicator, the grids
    // read again.
    if (!rationViewShown())
        return;
    RationSession &s = *Session;
    SetSrvnGridTitles();
    s.RcPkztTable.disableControls();
    struct Enable {
        db::Table &t;
        ~Enable() { t.enableControls(); }
    } enable{s.RcPkztTable};
    if (RationCompose(s, composeHost()).AddCatalogueColumns() > 0 && SPDjbForm)
        SPDjbForm->refresh();
    if (s.RcPkztTable.active())
        s.RcPkztTable.refresh();
    if (s.RADpndTable.active())
        s.RADpndTable.refresh();
    if (s.RestrTable.active()) {
        s.RestrTable.refresh();
        SetRestrGridTitles();
    }
}
