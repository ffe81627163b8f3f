#pragma once

// The catalogue most window tests of the ration editor start from, and the
// main window opened over it on the category of cows.

#include <QString>

#include "common/MainWindowFixture.h"
#include "common/RationWindowSteps.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

// The herd "Говеда" (1) with its category "Крави" (2).
inline void AddCows(MainWindowFixture &f)
{
    f.addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
    f.addAnimal(2, 1, QStringLiteral("Крави"), true, 1);
}

// The cows and the ingredient group "Фуражи" (1).
inline void AddCowsAndFeeds(MainWindowFixture &f)
{
    AddCows(f);
    f.addSrvn(1, 0, QStringLiteral("Фуражи"), false, 1);
}

// The indicators moisture (1, "ВЛАГА") and dry matter (2, "СУХО ВЕЩЕСТВО"),
// and with proteinDim > 0 the crude protein (3, "СУРОВ ПРОТЕИН") in that
// measure with proteinPrec decimals.
inline void AddIndicators(MainWindowFixture &f, int proteinDim = 0, int proteinPrec = 0)
{
    QString rows =
        QStringLiteral("(1, 1, 'ВЛАГА', 'ВЛ', 1, 1), (2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, 2)");
    if (proteinDim > 0)
        rows += QStringLiteral(", (3, 3, 'СУРОВ ПРОТЕИН', 'СП', %1, %2)")
                    .arg(proteinDim)
                    .arg(proteinPrec);
    f.exec(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, "
                          "PKZT_DIM, PKZT_PREC) VALUES ") +
           rows);
}

// The category "Крави" made current in the shown window.
inline void ShowOnCows(TDAJBIFORM *w)
{
    w->show();
    w->AnimalTree->setCurrentItem(FindTreeNode(w->AnimalTree, QStringLiteral("Крави")));
}

// The main window over the fixture, shown, on the category "Крави".
inline TDAJBIFORM *OpenOnCows(MainWindowFixture &f)
{
    TDAJBIFORM *w = f.openWindow();
    ShowOnCows(w);
    return w;
}

// The smallest catalogue of a ration: the cows, the group "Фуражи" with the
// ingredient "Царевица" (5) and the two indicators; the main window opened
// over it on "Крави".
inline TDAJBIFORM *OpenOnCowsWithCorn(MainWindowFixture &f)
{
    AddCowsAndFeeds(f);
    f.addSrvn(5, 1, QStringLiteral("Царевица"), true, 4, 0, 4);
    AddIndicators(f);
    return OpenOnCows(f);
}

// The window, then the fixture, deleted and their pointers cleared.
inline void CloseWindow(TDAJBIFORM *&w, MainWindowFixture *&f)
{
    delete w;
    w = nullptr;
    delete f;
    f = nullptr;
}
