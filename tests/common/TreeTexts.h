#pragma once

// What a tree shows, as texts the tests compare.

#include <QStringList>
#include <QTreeWidgetItem>

// The first-column texts of a node's children, in order.
inline QStringList treeChildTexts(const QTreeWidgetItem *node)
{
    QStringList r;
    for (int i = 0; i < node->childCount(); ++i)
        r << node->child(i)->text(0);
    return r;
}
