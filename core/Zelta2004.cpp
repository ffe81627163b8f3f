// The program: the units' start values, the data module, the main window and
// the message loop until the main window closes.

#include <QApplication>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/utility.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/QtTranslations.h"
#include "ration/MainDjb.h"

int main(int argc, char *argv[])
{
    // No exception of a command or an event handler ends the program.
    GuardedApplication app(argc, argv);
    // Qt's own menus and buttons speak Bulgarian as the program does.
    InstallQtTranslations(app);
    // The units' texts (they are also set when the units load).
    SetDclDjbTexts();
    SetMeasureKindNames();
    SetUtilityMessages();
    QApplication::setApplicationName(QStringLiteral("Zelta2004"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelta2004"));

    DM = new TDM;
    auto *window = new TDAJBIFORM;
    DAJBIFORM = window;
    // The program ends when the main window has closed, and only then: no
    // dialog or message closing while the main window is hidden ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QObject::destroyed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window->FormCreate();
    window->showMaximized();
    const int result = app.exec();
    delete DM;
    DM = nullptr;
    return result;
}
