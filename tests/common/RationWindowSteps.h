#pragma once

// Steps the window tests of the ration editor share: finding a tree node by
// its text, starting a new ration through the chooser (a full one also
// through the kind dialog) and finding a popup's item.

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "norms/FullKind.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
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

// The node whose text is Text made current in the tree; false when none.
inline bool SelectTreeNode(QTreeWidget *tree, const QString &text)
{
    QTreeWidgetItem *node = FindTreeNode(tree, text);
    if (node)
        tree->setCurrentItem(node);
    return node != nullptr;
}

// A new ration by the menu item Command ("NFullDajba", "NOsnDajba",
// "NKncDajba") through the chooser's new button; the caller scripts the
// messages on the way.
inline void OpenNewRation(TDAJBIFORM *w, const QString &command)
{
    Modal::ScopedHandler handler([](QDialog *d) {
        auto *form = qobject_cast<TRcChoiseForm *>(d);
        if (!form)
            return int(QDialog::Rejected);
        form->BNew->click();
        return form->result();
    });
    w->item(command)->trigger();
}

// The category "Крави" made current and a new ration of it opened by the menu
// item Command; with concentrateNote the note a new concentrate shows on
// norms of its own is answered, and no other message is expected. True when
// the ration view shows.
inline bool OpenNewRationOfCows(TDAJBIFORM *w, const QString &command, bool concentrateNote)
{
    if (!SelectTreeNode(w->AnimalTree, QStringLiteral("Крави")))
        return false;
    DialogScript script;
    if (concentrateNote)
        script.ok();
    OpenNewRation(w, command);
    return w->rationViewShown();
}

// The item of the window's popup Menu whose object name is Name; null when the
// popup or the item is missing.
inline QAction *PopupItem(QObject *window, const char *menu, const char *name)
{
    auto *m = window->findChild<QMenu *>(QString::fromLatin1(menu));
    if (!m)
        return nullptr;
    for (QAction *a : m->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}
