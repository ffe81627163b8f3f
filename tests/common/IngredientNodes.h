#pragma once

// The ingredient tree's nodes of a database as the main window builds them:
// every ingredient in catalogue order, imaged by its standard mark (in every
// new full ration, base ration or concentrate, or none).

#include <QList>

#include "common/SqlRows.h"
#include "platform/db/Session.h"
#include "ration/RationCompose.h"

inline QList<RationTreeNode> IngredientTreeNodes(db::Session &s)
{
    QList<RationTreeNode> nodes;
    for (const auto &r : queryValues(s, QStringLiteral("SELECT SRVN_CODE, SRVN_EACH, SRVN_VID FROM "
                                                       "DSrvn WHERE SRVN_SRVN = 1 ORDER BY "
                                                       "SRVN_OWNER, SRVN_ORDER"))) {
        const int each = r[1].toInt();
        const int image = each == 3 ? 14 : each == 2 ? 9 : each == 1 ? 13 : 2;
        nodes << RationTreeNode{r[0].toInt(), image, r[2].toInt()};
    }
    return nodes;
}
