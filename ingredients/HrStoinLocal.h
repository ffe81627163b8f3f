#pragma once

// The nutritive-value dialog in its local mode: the values of one ingredient
// of the open ration, edited for that ration alone (never written to the
// catalogue). The caller gives one row per indicator and reads the rows back.

#include <QList>
#include <QString>

#include "ration/RationMatrixRules.h"

class QWidget;

// Shows THrStoinForm modally for the ingredient with the rows and the view
// (0 as fed, 1 on dry matter). True when the user accepted ("Запис"); rows
// then hold the values typed and dialogView the view the dialog ended in.
bool EditLocalHrSt(QWidget *parent, qint32 srvnCode, const QString &caption, int view,
                   QList<LocalHrStRow> &rows, int &dialogView);
