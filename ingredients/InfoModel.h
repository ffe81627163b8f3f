#pragma once

// What "Допълнителна информация" shows about the current ingredient of the
// open ration, read from the ration's working tables and DSrvn, with no
// widget: name, kind line, premix flag, precision, quantity, the two notes
// and, for a base ration or concentrate used as an ingredient, its
// components with the part of the ration's quantity each stands for.

#include <QList>
#include <QString>
#include <QStringList>

class RationCompose;

struct TInfoData {
    int Code = 0;
    QString Name;
    QString VidLine; // empty: no kind line
    bool Me = false;
    QString PrecMask;
    QString Kol;
    QStringList ReadNote;
    QStringList EditNote;
    bool Composite = false;
    // Rows of four cells: number, name, share in the ration, recipe kg.
    QList<QStringList> Components;
    QString TotalTitle; // "В <total> [kg]"
};

// Fills from the current row of TDRcsrvn; false when the ration has no row.
bool FillInfo(RationCompose &compose, TInfoData &info);
