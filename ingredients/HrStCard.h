#pragma once

// The texts of an ingredient's printed nutritive-value card: its title and
// the text blocks before and after the value list.

#include <QString>
#include <QStringList>

struct THrStCard {
    QString Title;      // the ingredient's name in capitals (also the footer)
    QStringList Before; // above the value list
    QStringList After;  // "Допълнителни данни" and what follows
};

// view: 0 as fed, 1 per kg of dry matter.
THrStCard SrvnCardTexts(qint32 srvnCode, int view);
