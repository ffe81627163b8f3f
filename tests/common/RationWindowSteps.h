#pragma once

// Steps the window tests of the ration editor share: finding a tree node by
// its text and starting a new full ration through the chooser and the kind
// dialog.

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "norms/FullKind.h"
#include "platform/ui/Modal.h"
#include "ration/MainDjb.h"
#include "ration/RcpChois.h"

// The first node anywhere in the tree whose text is Text; null when none.
inline QTreeWidgetItem *FindTreeNode(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// "NFullDajba": a new ration from the chooser, of the fourth kind.
inline void OpenNewFullRation(TDAJBIFORM *w)
{
    Modal::ScopedHandler handler([&](QDialog *d) {
        if (auto *chooser = qobject_cast<TRcChoiseForm *>(d)) {
            chooser->BNew->click();
            return chooser->result();
        }
        if (auto *form = qobject_cast<TFullKindForm *>(d)) {
            form->setItemIndex(3);
            form->YesBtn->click();
            return form->result();
        }
        return int(QDialog::Rejected);
    });
    w->item(QStringLiteral("NFullDajba"))->trigger();
}
