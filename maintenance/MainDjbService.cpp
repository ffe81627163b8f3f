// The main window's commands of the "Сервиз" menu that work on the database
// as a whole: they hand the window's part (flushing and reloading the trees,
// the packing caption) to the maintenance commands.

#include <QLabel>

#include "maintenance/ServiceCmds.h"
#include "ration/MainDjb.h"

namespace {

ServiceHost hostOf(TDAJBIFORM *window)
{
    ServiceHost host;
    host.window = window;
    host.saveTables = [window] { window->NSaveClick(); };
    host.freeAllNeed = [window] { window->FreeAllNeed(); };
    host.loadAllNeed = [window] { return window->OpenTreeTablesAndLoad(); };
    host.packCaption = window->Label2;
    return host;
}

} // namespace

void TDAJBIFORM::NAFullClick()
{
    ::NAFullClick(hostOf(this));
}

void TDAJBIFORM::NRprFullClick()
{
    ::NRprFullClick(hostOf(this), false);
}

void TDAJBIFORM::NAutClick()
{
    ::NRprFullClick(hostOf(this), true);
}

void TDAJBIFORM::NPackClick()
{
    ::NPackClick(hostOf(this));
}
