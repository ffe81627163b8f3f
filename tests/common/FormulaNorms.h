#pragma once

// Norms of the category "Крави" (code 2) whose new rations carry limit
// formulas: "СУРОВ ПРОТЕИН" (3) has the minimum 100 + 2 x Ca with "- %" -10
// and "+ %" 10 and the maximum 300; "КАЛЦИЙ" (4), which defines that
// minimum, has no formula. Both have concentrate limits.

#include "common/MainWindowFixture.h"
#include "core/IZP.h"

inline void AddFormulaNorms(MainWindowFixture &f)
{
    f.exec(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, "
                          "PKZT_DIM, PKZT_DDIM, PKZT_PREC) VALUES (1, 1, 'ВЛАГА', 'ВЛ', 1, 1, 1), "
                          "(2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, 1, 2), (3, 3, 'СУРОВ ПРОТЕИН', 'СП', "
                          "2, 2, 0), (4, 4, 'КАЛЦИЙ', 'Ca', 2, 2, 1)"));
    f.exec(QStringLiteral("INSERT INTO DNPkAll (NPKALL_ACODE, NPKALL_ORDER, NPKALL_PCODE, "
                          "NPKALL_DIM, NPKALL_PREC, NPKALL_MINUS, NPKALL_PLUS, NPKALL_KMIN, "
                          "NPKALL_KMAX, NPKALL_FULL, NPKALL_OSN, NPKALL_KNC) VALUES "
                          "(2, 1, 3, 2, 0, -10, 10, 0.2, 0.4, 1, 1, 1), "
                          "(2, 2, 4, 2, 1, NULL, NULL, 0.01, NULL, 1, 1, 1)"));
    auto stored = [](const char *coef) {
        QString out;
        if (!SaveConvert(QString::fromLatin1(coef), FormulaParams, out))
            out = QString::fromLatin1(coef);
        return out;
    };
    f.exec(QStringLiteral("INSERT INTO DNDPND (NDPND_ACODE, NDPND_ORDER, NDPND_DCODE, "
                          "NDPND_OCODE, NDPND_DDIM, NDPND_ODIM, NDPND_MINMAX, NDPND_MKOEF) VALUES "
                          "(2, 1, 3, 0, 2, 0, 1, '%1'), (2, 2, 3, 4, 2, 2, 1, '%2'), "
                          "(2, 3, 3, 0, 2, 0, 0, '%3')")
               .arg(stored("100"), stored("2"), stored("300")));
}
