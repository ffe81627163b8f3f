// The ingredient tree of the main window: groups and ingredients of DSrvn.DB.

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DBGrid.h"

using db::Field;
using db::Table;
#include "platform/ui/Dialogs.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/PopupKeys.h"
#include "ration/TreeTables.h"

namespace {

// Caption of the one node that has no row in the ingredient table. It doubles as a reserved name,
// because SaveSrvnNodeName compares a renamed stored node with the root as well.
const QString kSrvnRoot = QStringLiteral("ФУРАЖИ");

// Equality of names throughout the tree: it decides duplicates, placeholder names and whether a
// node's text differs from SrvnNodeText. Letter case is ignored, so "Corn" and "CORN" are one
// name, and a change of case alone does not make srvnTreeChanging store the node.
bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Image of an ingredient by its standard-inclusion mark, and back.
int imageOfEach(int each)
{
    // SRVN_EACH is read as two bits, 1 for base rations and 2 for concentrates, so 3 has both set.
    // Any other value, 0 included, falls to the plain ingredient image 2.
    switch (each) {
    case 1:
        return 13;
    case 2:
        return 9;
    case 3:
        return 14;
    default:
        return 2;
    }
}

// Inverse of imageOfEach for the marks 1 to 3: mark 2 gives image 9, and image 9 gives 2 again.
// toggleStandard takes the current mark from the node through this function, so the image has to
// stay in step with the row.
int eachOfImage(int image)
{
    switch (image) {
    case 13:
        return 1;
    case 9:
        return 2;
    case 14:
        return 3;
    default:
        return 0;
    }
}

// The image index also serves as the node's type: these values mean ingredient, and whatever else
// is treated as a group. A new ingredient image has to be added here and in both mappings above,
// or its nodes will behave as groups.
bool isIngredientImage(int image)
{
    return image == 2 || image == 9 || image == 13 || image == 14;
}

} // namespace

// A node without a record is one whose row has not been written yet, such as a node just added by
// AddSrvnNode. The handlers use this test to choose between insert and update, and to keep unsaved
// nodes out of moves and marks.
bool TDAJBIFORM::hasSrvnRec(const QTreeWidgetItem *node)
{
    return TreeView::hasNodeData(node);
}

// Returns a copy, so changing it does not change the node; a new record goes back through
// setNodeData. Call hasSrvnRec first, since a node without data yields a default record that looks
// like a real one.
SrvnNodeRec TDAJBIFORM::srvnRec(const QTreeWidgetItem *node)
{
    return TreeView::nodeData(node).value<SrvnNodeRec>();
}

// The picking mode has no flag of its own: it is on while the application's override cursor is the
// pointing hand. Setting that cursor for another purpose would therefore silence the tree's
// handlers, many of which return early on this test.
bool TDAJBIFORM::groupPickingMode()
{
    const QCursor *c = QApplication::overrideCursor();
    return c && c->shape() == Qt::PointingHandCursor;
}

// Pairs each normal image with its selected one. Groups (0) and plain ingredients (2) share 3,
// which the shownImage hook in connectSrvnTree turns into 1 for groups.
int TDAJBIFORM::SrvnSelectedImage(int image)
{
    switch (image) {
    case 0:
    case 2:
        return 3;
    case 9:
        return 10;
    case 13:
        return 15;
    case 14:
        return 16;
    default:
        return -1;
    }
}

// Sets both images together, so that a changed mark shows correctly whether or not the node is
// selected.
void TDAJBIFORM::setSrvnImages(QTreeWidgetItem *node, int image)
{
    TreeView::setImageIndex(node, image);
    TreeView::setSelectedIndex(node, SrvnSelectedImage(image));
}

// Creates the menu first and the toolbar after it, because most tool buttons refer to a menu item
// by its object name. Those names are also the keys with which SrvnPopupPopup, SetSrvnPopupItems
// and SetSrvnToolHints find the items, so a renamed item must be renamed there too.
void TDAJBIFORM::buildSrvnPopup()
{
    SrvnPopup = new QMenu(this);
    SrvnPopup->setObjectName(QStringLiteral("SrvnPopup"));
    auto *p = SrvnPopup;
    addItem(p, QStringLiteral("NInDjb"), QStringLiteral("В ДАЖБАТА"),
            QKeySequence(Qt::CTRL | Qt::Key_A));
    addItem(p, QStringLiteral("NWhatKind"), QString());
    p->addSeparator();
    QMenu *add = addSubmenu(p, QStringLiteral("NSAdd"), QStringLiteral("Добавяне на"));
    onCommand(addItem(add, QStringLiteral("NAddSGroup"), QStringLiteral("Група суровини"),
                      QKeySequence(Qt::CTRL | Qt::Key_G)),
              &QAction::triggered, [this] { AddSrvnNode(false); });
    // Ctrl+K is given to this item and to NKncDefault below. SrvnPopupPopup keeps them apart by
    // enabling this one on groups and the other on ingredients.
    onCommand(addItem(add, QStringLiteral("NAddSrvn"), QStringLiteral("Суровина"),
                      QKeySequence(Qt::CTRL | Qt::Key_K)),
              &QAction::triggered, [this] { AddSrvnNode(true); });
    onCommand(addItem(p, QStringLiteral("NHrSt"), QStringLiteral("Хранителна стойност"),
                      QKeySequence(Qt::CTRL | Qt::Key_N)),
              &QAction::triggered, &TDAJBIFORM::NHrStClick);
    onCommand(addItem(p, QStringLiteral("NProperties"), QStringLiteral("Характеристики")),
              &QAction::triggered, &TDAJBIFORM::NPropertiesClick);
    onCommand(addItem(p, QStringLiteral("NPrice"), QStringLiteral("Редакция на цени")),
              &QAction::triggered, &TDAJBIFORM::NPriceClick);
    onCommand(addItem(p, QStringLiteral("NFullCeno"), QStringLiteral("Разгънат ценоразпис")),
              &QAction::triggered, &TDAJBIFORM::NFullCenoClick);
    p->addSeparator();
    onCommand(
        addItem(p, QStringLiteral("NCopyHrSt"), QStringLiteral("Копиране на хранителна стойност")),
        &QAction::triggered, &TDAJBIFORM::NCopyHrStClick);
    onCommand(addItem(p, QStringLiteral("NPasteHrSt"),
                      QStringLiteral("Запис на копираната хранителна стойност")),
              &QAction::triggered, &TDAJBIFORM::NPasteHrStClick);
    p->addSeparator();
    onCommand(addItem(p, QStringLiteral("NDefault"), QStringLiteral("Във всяка нова дажба"),
                      QKeySequence(Qt::CTRL | Qt::Key_W)),
              &QAction::triggered, &TDAJBIFORM::NDefaultClick);
    onCommand(addItem(p, QStringLiteral("NOsnDefault"),
                      QStringLiteral("Във всяка нова основна дажба"),
                      QKeySequence(Qt::CTRL | Qt::Key_O)),
              &QAction::triggered, &TDAJBIFORM::NOsnDefaultClick);
    onCommand(addItem(p, QStringLiteral("NKncDefault"), QStringLiteral("Във всеки нов концентрат"),
                      QKeySequence(Qt::CTRL | Qt::Key_K)),
              &QAction::triggered, &TDAJBIFORM::NKncDefaultClick);
    for (const char *n : {"NDefault", "NOsnDefault", "NKncDefault"})
        item(QString::fromLatin1(n))->setCheckable(true);
    p->addSeparator();
    onCommand(addItem(p, QStringLiteral("NSDelete"), QStringLiteral("Изтриване"),
                      QKeySequence(Qt::CTRL | Qt::Key_Delete)),
              &QAction::triggered, &TDAJBIFORM::NSDeleteClick);
    onCommand(addItem(p, QStringLiteral("NSCut"), QStringLiteral("Преместване (Cut)"),
                      QKeySequence(Qt::CTRL | Qt::Key_R)),
              &QAction::triggered, &TDAJBIFORM::NSCutClick);
    onCommand(addItem(p, QStringLiteral("NSPaste"), QStringLiteral("Поставяне (Paste)"),
                      QKeySequence(Qt::CTRL | Qt::Key_Q)),
              &QAction::triggered, &TDAJBIFORM::NSPasteClick);
    new PopupKeys(SrvnTree, SrvnPopup);

    auto *bar = SrvnToolBar;
    onCommand(addToolButton(bar, QStringLiteral("STBUp"), QStringLiteral("Предишно")),
              &QToolButton::clicked, &TDAJBIFORM::STBUpClick);
    onCommand(addToolButton(bar, QStringLiteral("STBDn"), QStringLiteral("Следващо")),
              &QToolButton::clicked, &TDAJBIFORM::STBDnClick);
    onCommand(addToolButton(bar, QStringLiteral("STBLUp"), QStringLiteral("Ниво нагоре")),
              &QToolButton::clicked, &TDAJBIFORM::STBLUpClick);
    bar->addSeparator();
    // From here on, the buttons pass an item name as their last argument in place of a click
    // handler of their own, so the button and the menu item share one command.
    addToolButton(bar, QStringLiteral("STBGPlus"), QString(), QStringLiteral("NAddSGroup"));
    addToolButton(bar, QStringLiteral("STBIPlus"), QString(), QStringLiteral("NAddSrvn"));
    bar->addSeparator();
    addToolButton(bar, QStringLiteral("STBDajba"), QString(), QStringLiteral("NInDjb"));
    addToolButton(bar, QStringLiteral("STBHranSt"), QString(), QStringLiteral("NHrSt"));
    bar->addSeparator();
    addToolButton(bar, QStringLiteral("STBFull"), QString(), QStringLiteral("NDefault"));
    addToolButton(bar, QStringLiteral("STBOsn"), QString(), QStringLiteral("NOsnDefault"));
    addToolButton(bar, QStringLiteral("STBKnc"), QString(), QStringLiteral("NKncDefault"));
    bar->addSeparator();
    addToolButton(bar, QStringLiteral("STBCut"), QString(), QStringLiteral("NSCut"));
    addToolButton(bar, QStringLiteral("STBPaste"), QString(), QStringLiteral("NSPaste"));
    // Short faces for the buttons, applied after all of them exist. The strings hold non-Latin
    // characters and are decoded as UTF-8, while the object names are plain Latin-1.
    const struct {
        const char *button;
        const char *text;
    } faces[] = {{"STBUp", "▲"},      {"STBDn", "▼"},       {"STBLUp", "⇧"},
                 {"STBGPlus", "+Гр"}, {"STBIPlus", "+Сур"}, {"STBDajba", "→Д"},
                 {"STBHranSt", "ХС"}, {"STBFull", "ВД"},    {"STBOsn", "ОД"},
                 {"STBKnc", "К"},     {"STBCut", "Изр"},    {"STBPaste", "Вмък"}};
    for (const auto &f : faces)
        toolButton(QString::fromLatin1(f.button))->setText(QString::fromUtf8(f.text));
}

// Copies the item texts as they are at the time of the call. SrvnPopupPopup rewrites the texts of
// the inclusion marks as the selection changes, so hints taken earlier do not follow by
// themselves.
void TDAJBIFORM::SetSrvnToolHints()
{
    const struct {
        const char *button;
        const char *item;
    } links[] = {{"STBGPlus", "NAddSGroup"}, {"STBIPlus", "NAddSrvn"}, {"STBDajba", "NInDjb"},
                 {"STBHranSt", "NHrSt"},     {"STBFull", "NDefault"},  {"STBOsn", "NOsnDefault"},
                 {"STBKnc", "NKncDefault"},  {"STBCut", "NSCut"},      {"STBPaste", "NSPaste"}};
    for (const auto &l : links)
        toolButton(QString::fromLatin1(l.button))
            ->setToolTip(item(QString::fromLatin1(l.item))->text());
}

void TDAJBIFORM::connectSrvnTree()
{
    SrvnTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The states are worked out again just before the menu opens, since the pending command or the
    // shown view may have changed since the node was selected.
    connect(SrvnTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        SrvnPopupPopup();
        SrvnPopup->popup(SrvnTree->viewport()->mapToGlobal(pos));
    });
    // A name that posts (on Enter or on leaving the node) and a drop are
    // commands: a failed write is shown and the tree goes back to the rows.
    SrvnTree->onChanging = [this](QTreeWidgetItem *c, QTreeWidgetItem *n) {
        // False keeps the current node selected. That happens when srvnTreeChanging refuses the
        // name, and also when the write fails, after the edit has been abandoned.
        bool allowed = true;
        if (!guarded(QStringLiteral("SrvnTreeChanging"),
                     [&] { allowed = srvnTreeChanging(c, n); })) {
            abandonNameEdit(SrvnTree, c, true);
            return false;
        }
        return allowed;
    };
    // The selected image of a loaded group is the one of a selected
    // ingredient; a group is still drawn as a folder.
    SrvnTree->shownImage = [](const QTreeWidgetItem *i, int image) {
        // Only the drawing is changed, and the stored index stays 3. A selected group (own image
        // 0) is drawn with 1, while a selected plain ingredient (own image 2) keeps 3.
        return image == 3 && TreeView::imageIndex(i) == 0 ? 1 : image;
    };
    SrvnTree->onEditing = [this](QTreeWidgetItem *i) { return srvnTreeEditing(i); };
    SrvnTree->onEdited = [this](QTreeWidgetItem *i, const QString &t) {
        if (!guarded(QStringLiteral("SrvnTreeEdited"), [&] { srvnTreeEdited(i, t); }))
            abandonNameEdit(SrvnTree, i, false);
    };
    SrvnTree->onEditCancelled = [this](QTreeWidgetItem *i) {
        if (!guarded(QStringLiteral("SrvnTreeEdited"), [&] { srvnTreeEditCancelled(i); }))
            abandonNameEdit(SrvnTree, i, false);
    };
    SrvnTree->onDragOver = [this](QTreeWidgetItem *d, QTreeWidgetItem *t) {
        return srvnTreeDragOver(d, t);
    };
    SrvnTree->onDragDrop = [this](QTreeWidgetItem *d, QTreeWidgetItem *t) {
        guarded(QStringLiteral("SrvnTreeDragDrop"), [&] { srvnTreeDragDrop(d, t); });
    };
    connect(SrvnTree, &TreeView::nodeChanged, this, &TDAJBIFORM::srvnTreeChange);
    connect(SrvnTree, &TreeView::keyPressed, this, [this](int key) { srvnTreeKey(key, false); });
    connect(SrvnTree, &TreeView::keyReleased, this, [this](int key) { srvnTreeKey(key, true); });
    connect(SrvnTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) {
        // The double click has to be on the node that is already current. If the selection change
        // was vetoed, the clicked item is not current and no editor opens on it.
        if (!groupPickingMode() && i == SrvnTree->currentItem())
            startTreeEdit(SrvnTree, i);
    });
    // While an ingredient is dragged towards the ration its grid stays still;
    // afterwards the current column decides again whether it may be typed in.
    connect(SrvnTree, &TreeView::dragStarted, this, [this] {
        if (rationViewShown())
            RcSrvnDBGrid->setReadOnly(true);
    });
    connect(SrvnTree, &TreeView::dragEnded, this, [this] {
        // In picking mode the grid is left as it is; otherwise SetSrvnEditOptions takes over from
        // the read-only state set when the drag began.
        if (rationViewShown() && !groupPickingMode())
            SetSrvnEditOptions();
    });
    SrvnTree->installEventFilter(this);
}

// ---------------------------------------------------------------------------

void TDAJBIFORM::LoadSrvn()
{
    // Rebuilds the tree from the table. Clearing destroys the items, so the mark must be dropped
    // with them or MarkedSrvnNode would point to a deleted node.
    SrvnTree->clear();
    MarkedSrvnNode = nullptr;
    QTreeWidgetItem *root = SrvnTree->addNode(nullptr, kSrvnRoot, 0, 1, -1);
    // The root gets an empty record so that hasSrvnRec accepts it: groups can then be added under
    // it and nodes moved into it, although it has no row.
    TreeView::setNodeData(root, QVariant::fromValue(SrvnNodeRec{}));
    try {
        const QList<TreeRow> rows = ReadTreeRows(DM->SrvnTable, TreeRow::Srvn);
        BuildTree(SrvnTree, root, 0, rows, [this](QTreeWidgetItem *node, const TreeRow &r) {
            TreeView::setNodeData(node, QVariant::fromValue(SrvnNodeRec{r.code, r.vid, r.me}));
            // Leaves are ingredients and take the image of their inclusion mark; a group gets 0
            // whatever its mark says. For example, a leaf with mark 3 shows image 14.
            setSrvnImages(node, r.leaf ? imageOfEach(r.each) : 0);
        });
    } catch (const std::exception &) {
        // A failed read is reported and not passed on. The root is still selected and expanded
        // below, so the window keeps a usable tree even when no rows were read.
        Dialogs::error(QStringLiteral("Error in LoadSrvn"));
    }
    SrvnTree->setCurrentItem(root);
    root->setExpanded(true);
    // SrvnNodeText holds the name that the current node's text is compared with. Without this
    // line, leaving the root could be taken for a rename.
    SrvnNodeText = root->text(0);
}

void TDAJBIFORM::ReopenSrvnTable()
{
    ReopenOnCode(DM->SrvnTable, QStringLiteral("SRVN_CODE"));
    // The ration's ingredient table may not exist yet or may be closed; it is refreshed only when
    // open, so that it picks up the changed ingredient rows.
    if (RcSrvnTable && RcSrvnTable->active())
        RcSrvnTable->refresh();
}

// Checks a name and writes it: an update for a node with a record, an insert for one without.
// False means the name was refused and the user has been told, and the callers then reopen or
// abandon the edit. A failed write is not caught here but leaves as an exception, which the hooks
// in connectSrvnTree handle through guarded.
bool TDAJBIFORM::SaveSrvnNodeName(const QString &name, QTreeWidgetItem *node)
{
    if (!node)
        return false;
    const bool stored = hasSrvnRec(node);
    auto refuse = [&](const QString &text) {
        Dialogs::error(text);
        // After a refusal a stored node loses its context menu until a name is accepted or the
        // selection changes. A new node keeps it, because SrvnPopupPopup then offers the delete
        // command that discards the node.
        SrvnTree->setContextMenuPolicy(stored ? Qt::NoContextMenu : Qt::CustomContextMenu);
        return false;
    };
    SrvnTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The captions given by AddSrvnNode count as no name at all, so a new node cannot be stored
    // until the user has really typed something.
    if (name.isEmpty() || sameText(name, NewSrvnGroupName) || sameText(name, NewSrvnName))
        return refuse(QStringLiteral("Липсва име!"));
    QTreeWidgetItem *root = SrvnTree->topLevelItem(0);
    for (QTreeWidgetItem *n = root; n; n = SrvnTree->nextInTreeOrder(n)) {
        // Names are unique across the whole tree, not just within a group. The node itself and
        // other unsaved nodes are skipped; the root is skipped for a new node but compared for a
        // stored one.
        if (n == node || !hasSrvnRec(n) || (!stored && n == root))
            continue;
        if (sameText(n->text(0), name))
            return refuse(QStringLiteral("Повтарящо се име!"));
    }
    QTreeWidgetItem *parent = node->parent();
    // The root passes the checks without a write, as there is no row behind it.
    if (!parent)
        return true;
    Table &t = DM->SrvnTable;
    if (stored) {
        // The filter is removed first so that locate searches all rows, not just those the current
        // filter lets through.
        t.setFiltered(false);
        if (t.locate(QStringLiteral("SRVN_CODE"), srvnRec(node).Code)) {
            t.edit();
            t.field(QStringLiteral("SRVN_NAME")).setValue(ShortText(name));
            t.post();
            ReopenSrvnTable();
        }
    } else {
        const int owner = srvnRec(parent).Code;
        // The new row goes to the end of its group: with a highest SRVN_ORDER of 7, it gets 8. The
        // search for the highest value runs before append, while the table is not yet in the
        // middle of an insert.
        const int order =
            MaxChildOrder(t, QStringLiteral("SRVN_OWNER"), QStringLiteral("SRVN_ORDER"), owner);
        t.setFiltered(false);
        t.append();
        t.field(QStringLiteral("SRVN_NAME")).setValue(ShortText(name));
        t.field(QStringLiteral("SRVN_ORDER")).setValue(order + 1);
        t.field(QStringLiteral("SRVN_PREC")).setValue(int(CalcPrecision));
        t.field(QStringLiteral("SRVN_OWNER")).setValue(owner);
        // The image chosen by AddSrvnNode decides the kind of the row: 0 stores a group, any other
        // image an ingredient.
        t.field(QStringLiteral("SRVN_SRVN")).setValue(TreeView::imageIndex(node) != 0);
        t.field(QStringLiteral("SRVN_ME")).setValue(false);
        t.field(QStringLiteral("SRVN_EACH")).setValue(0);
        t.post();
        SrvnNodeRec rec;
        // The record is read back after the post, while the table still stands on the new row; the
        // code is not set above, so this is where the node learns it. Reopening first could lose
        // that position.
        rec.Code = t.field(QStringLiteral("SRVN_CODE")).asInteger();
        rec.Vid = t.field(QStringLiteral("SRVN_VID")).asInteger();
        rec.IsMe = t.field(QStringLiteral("SRVN_ME")).asBoolean();
        ReopenSrvnTable();
        // Attached last, so that an exception in the steps above leaves the node marked as
        // unsaved.
        TreeView::setNodeData(node, QVariant::fromValue(rec));
    }
    return true;
}

// Adds a placeholder node under the selected one and opens its name editor. Nothing is written
// here: the row appears when SaveSrvnNodeName accepts a name. The selected node must itself be
// stored, because its code becomes the owner of the new row.
void TDAJBIFORM::AddSrvnNode(bool isIngredient)
{
    QTreeWidgetItem *sel = SrvnTree->currentItem();
    if (!sel || !hasSrvnRec(sel))
        return;
    QTreeWidgetItem *node = SrvnTree->addNode(sel, isIngredient ? NewSrvnName : NewSrvnGroupName,
                                              isIngredient ? 2 : 0, isIngredient ? 3 : 1, -1);
    sel->setExpanded(true);
    // Selecting the new node first leaves the old one, and srvnTreeChanging may veto that because
    // of a bad name. The new node is then removed again.
    if (!SrvnTree->selectNode(node)) {
        SrvnTree->deleteNode(node);
        return;
    }
    // This has to follow the selection, because srvnTreeChanging clears SrvnEditing and releases
    // the pending state when it lets the old node go.
    SrvnEditing = true;
    setPending(Pending::SrvnName);
    startTreeEdit(SrvnTree, node);
}

bool TDAJBIFORM::srvnTreeEditing(QTreeWidgetItem *node)
{
    // The root has no row to rename, and a node cannot be renamed while another is marked for a
    // move or a copy.
    if (!node || !node->parent() || groupPickingMode() || MarkedSrvnNode)
        return false;
    SrvnEditing = true;
    // The pending state holds back other commands until unlockAfterNameEdit releases it.
    setPending(Pending::SrvnName);
    return true;
}

void TDAJBIFORM::srvnTreeEdited(QTreeWidgetItem *node, const QString &text)
{
    // An edit that has already ended, for instance because its node was deleted, clears
    // SrvnEditing, and a late notification is then ignored.
    if (!SrvnEditing || groupPickingMode())
        return;
    // The text goes into the node before it is checked, so that a refused name stays there for the
    // restarted editor. SrvnNodeText keeps the last accepted name meanwhile.
    node->setText(0, text);
    if (DM->SrvnTable.active() && !SaveSrvnNodeName(text, node)) {
        restartTreeEdit(SrvnTree, node);
        return;
    }
    SrvnNodeText = text;
    SrvnEditing = false;
    unlockAfterNameEdit();
}

// Esc in the name editor ends the rename: a renamed node keeps its name, a
// new node goes away, and the menus and trees are free again.
void TDAJBIFORM::srvnTreeEditCancelled(QTreeWidgetItem *node)
{
    if (!SrvnEditing || groupPickingMode())
        return;
    // a new node is given up with its edit: it goes away
    if (!hasSrvnRec(node)) {
        abandonNameEdit(SrvnTree, node, true);
        return;
    }
    // The two differ when an earlier attempt was refused. Say "A" was changed to the duplicate
    // "B": srvnTreeEdited left "B" in the node while SrvnNodeText is still "A". Esc then tries "B"
    // once more, and if it is refused again the edit is abandoned.
    if (!sameText(node->text(0), SrvnNodeText)) {
        // a name that cannot be stored is given up with the edit, so that Esc
        // always ends it
        if (DM->SrvnTable.active() && !SaveSrvnNodeName(node->text(0), node)) {
            abandonNameEdit(SrvnTree, node, true);
            return;
        }
    }
    SrvnNodeText = node->text(0);
    SrvnEditing = false;
    unlockAfterNameEdit();
}

// Runs before the selection leaves a node and stores its name if it is new or was changed. False
// keeps the selection there with the editor open. While TreesLoading is set the change passes
// unchecked, which the delete and paste code relies on.
bool TDAJBIFORM::srvnTreeChanging(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    if (groupPickingMode() || TreesLoading || !current)
        return true;
    if (!hasSrvnRec(current) || !sameText(current->text(0), SrvnNodeText)) {
        if (!SaveSrvnNodeName(current->text(0), current)) {
            restartTreeEdit(SrvnTree, current);
            return false;
        }
    }
    SrvnEditing = false;
    unlockAfterNameEdit();
    return true;
}

// Runs after the selection has moved. It takes the new node's text as the name to compare with,
// and gives back the context menu that a refused name may have taken away.
void TDAJBIFORM::srvnTreeChange(QTreeWidgetItem *current)
{
    if (groupPickingMode())
        return;
    SrvnNodeText = current ? current->text(0) : QString();
    SrvnTree->setContextMenuPolicy(Qt::CustomContextMenu);
    if (!TreesLoading)
        SetSrvnPopupItems();
}

void TDAJBIFORM::srvnTreeEnter()
{
    UpdateCommandStates();
    // During an edit SrvnNodeText must stay the last accepted name, or a pending rename would look
    // unchanged when the tree gets the focus back.
    if (QTreeWidgetItem *c = SrvnTree->currentItem(); c && !SrvnEditing)
        SrvnNodeText = c->text(0);
}

void TDAJBIFORM::srvnTreeExit()
{
    if (!groupPickingMode())
        UpdateCommandStates();
}

void TDAJBIFORM::srvnTreeKey(int key, bool released)
{
    // F2 acts when the key is released, Esc when it is pressed.
    if (released) {
        if (key == Qt::Key_F2 && SrvnTree->currentItem() && !groupPickingMode())
            startTreeEdit(SrvnTree, SrvnTree->currentItem());
        return;
    }
    // Esc gives up a pending cut or nutrition copy. Nothing has been written by then, so it is
    // enough to clear the node's mark, the pending state and the remembered source code.
    if (key == Qt::Key_Escape && MarkedSrvnNode && !groupPickingMode()) {
        TreeView::setStateIndex(MarkedSrvnNode, -1);
        MarkedSrvnNode = nullptr;
        EndSrvnPaste();
        CopyHrStSrvnCode = 0;
        SrvnTree->viewport()->update();
    }
}

// ---------------------------------------------------------------------------
// Popup and tool buttons

void TDAJBIFORM::SrvnPopupPopup()
{
    // Sets visibility, text and enabled state of the items from the selected node, the pending
    // mark and the shown view. SetSrvnPopupItems copies the result to the toolbar, so a rule
    // changed here applies to both.
    auto it = [this](const char *n) { return item(QString::fromLatin1(n)); };
    QTreeWidgetItem *sel = SrvnTree->currentItem();
    if (groupPickingMode()) {
        for (QAction *a : SrvnPopup->actions())
            a->setEnabled(false);
        return;
    }
    // An unsaved node, or a command pending without a marked node, leaves just the delete command,
    // which is how a new node can be discarded before it has a name.
    if (!sel || !hasSrvnRec(sel) || (commandPending() && !MarkedSrvnNode)) {
        for (QAction *a : SrvnPopup->actions())
            a->setEnabled(false);
        it("NSDelete")->setVisible(true);
        it("NSDelete")->setEnabled(true);
        return;
    }
    const SrvnNodeRec rec = srvnRec(sel);
    const int image = TreeView::imageIndex(sel);
    // A negative state means the node carries no mark. NSCutClick sets 4; another value on the
    // marked node is treated below as a nutrition copy.
    const int state = TreeView::stateIndex(sel);
    const bool ingredient = isIngredientImage(image);
    const bool group = !ingredient;
    const bool root = !sel->parent();
    const bool ration = rationViewShown();

    static const char *kinds[] = {
        nullptr,         "Суровина - основна дажба", "Суровина - концентрат",
        "Обемист фураж", "Концентриран фураж",       "Обемист/конц. фураж"};
    QAction *kind = it("NWhatKind");
    // Vid indexes the table directly. The range check keeps out the null entry at 0 and anything
    // past 5, and the item is then hidden.
    if (rec.Vid >= 1 && rec.Vid <= 5) {
        kind->setText(QString::fromUtf8(kinds[rec.Vid]));
        kind->setVisible(true);
        kind->setEnabled(true);
    } else {
        kind->setVisible(false);
        kind->setEnabled(false);
    }
    // The root can be neither deleted nor moved, which matches the parent checks in NSDeleteClick
    // and NSCutClick.
    it("NSDelete")->setVisible(!root);
    it("NSCut")->setVisible(!root);
    it("NSAdd")->setVisible(group);
    it("NFullCeno")->setVisible(group);
    for (const char *n : {"NCopyHrSt", "NPasteHrSt", "NDefault", "NOsnDefault", "NKncDefault"})
        it(n)->setVisible(ingredient);
    it("NInDjb")->setVisible(ingredient && ration);

    QAction *d = it("NDefault");
    QAction *o = it("NOsnDefault");
    QAction *k = it("NKncDefault");
    // The checks show the two bits of the mark. Image 9 is the concentrate bit alone and image 13
    // the base ration bit alone, while 14 has both and so ticks all three items.
    switch (image) {
    case 2:
        d->setText(QStringLiteral("Да се включва във всяка нова дажба"));
        o->setText(QStringLiteral("Да се включва във всяка нова осн.дажба"));
        k->setText(QStringLiteral("Да се включва във всеки нов концентрат"));
        d->setChecked(false);
        o->setChecked(false);
        k->setChecked(false);
        break;
    case 9:
        k->setText(QStringLiteral("Включва се във всеки нов концентрат"));
        d->setChecked(false);
        o->setChecked(false);
        k->setChecked(true);
        break;
    case 13:
        o->setText(QStringLiteral("Включва се във всяка нова осн.дажба"));
        d->setChecked(false);
        o->setChecked(true);
        k->setChecked(false);
        break;
    case 14:
        d->setText(QStringLiteral("Включва се във всяка нова дажба"));
        d->setChecked(true);
        o->setChecked(true);
        k->setChecked(true);
        break;
    default:
        break;
    }

    if (!MarkedSrvnNode) {
        it("NSAdd")->setEnabled(it("NSAdd")->isVisible());
        // Kinds 1 and 2 are base rations and concentrates that serve as ingredients themselves;
        // they cannot be marked for standard inclusion.
        const bool standardOk = rec.Vid != 1 && rec.Vid != 2;
        for (QAction *a : {d, o, k})
            a->setEnabled(a->isVisible() && standardOk);
        // Whether the ingredient can go into the ration is the ration
        // editor's rule; outside the ration the item is hidden.
        it("NInDjb")->setEnabled(it("NInDjb")->isVisible() && state < 0);
        it("NSCut")->setEnabled(state < 0);
        // Deleting is blocked while the ration is shown; NSDeleteClick makes the same check, so a
        // shortcut cannot get past it.
        it("NSDelete")->setEnabled(state < 0 && !ration);
        it("NCopyHrSt")->setEnabled(it("NCopyHrSt")->isVisible());
        it("NSPaste")->setEnabled(false);
        it("NPasteHrSt")->setEnabled(false);
        it("NHrSt")->setEnabled(state < 0);
        it("NPrice")->setEnabled(true);
        it("NFullCeno")->setEnabled(true);
        it("NProperties")->setEnabled(true);
    } else {
        // While a move or a copy is pending no other copy starts.
        for (const char *n : {"NInDjb", "NDefault", "NSAdd", "NHrSt", "NPrice", "NProperties",
                              "NSCut", "NSDelete", "NFullCeno", "NCopyHrSt"})
            it(n)->setEnabled(false);
        // State 4 is a cut, so the node paste may be offered. Otherwise the nutrition paste is, on
        // an ingredient without a mark, which rules out the source of the copy.
        if (TreeView::stateIndex(MarkedSrvnNode) == 4) {
            it("NSPaste")->setEnabled(srvnPasteAllowed(sel));
            it("NPasteHrSt")->setEnabled(false);
        } else {
            it("NPasteHrSt")->setEnabled(ingredient && state < 0);
            it("NSPaste")->setEnabled(false);
        }
    }
    // The items of "Добавяне на" act only while it does (Ctrl+K names a new
    // ingredient under a group and the concentrate mark on an ingredient).
    const bool addOn = it("NSAdd")->isVisible() && it("NSAdd")->isEnabled();
    it("NAddSGroup")->setEnabled(addOn);
    it("NAddSrvn")->setEnabled(addOn);
}

void TDAJBIFORM::SetSrvnPopupItems()
{
    SrvnToolBar->setEnabled(true);
    // Must come before the mirroring, which reads the item states set by this call.
    SrvnPopupPopup();
    auto mirror = [this](const char *button, const char *itemName) {
        QAction *a = item(QString::fromLatin1(itemName));
        QToolButton *b = toolButton(QString::fromLatin1(button));
        // The button stays in its place whatever node is selected: a button
        // that came and went moved the others under the user's mouse (a click
        // meant for one hit its neighbour). Its item hidden, it is disabled.
        setToolButtonVisible(QString::fromLatin1(button), true);
        b->setEnabled(a->isVisible() && a->isEnabled());
    };
    // Both add buttons follow the submenu item, because it alone carries the rule that nodes are
    // added under groups.
    mirror("STBGPlus", "NSAdd");
    mirror("STBIPlus", "NSAdd");
    mirror("STBFull", "NDefault");
    mirror("STBOsn", "NOsnDefault");
    mirror("STBKnc", "NKncDefault");
    mirror("STBHranSt", "NHrSt");
    mirror("STBDajba", "NInDjb");
    mirror("STBCut", "NSCut");
    mirror("STBPaste", "NSPaste");
    // Comes last, once the visibility of the buttons is settled.
    tidyToolBar(SrvnToolBar);
}

// ---------------------------------------------------------------------------
// Standard inclusion

void TDAJBIFORM::toggleStandard(int which)
{
    // Changes the inclusion mark of the selected ingredient by the bits in which, writing the row
    // first and the image after it. A failed write thus leaves the node showing the mark that is
    // stored.
    QTreeWidgetItem *node = SrvnTree->currentItem();
    if (!node || !hasSrvnRec(node) || !isIngredientImage(TreeView::imageIndex(node)))
        return;
    const int each = eachOfImage(TreeView::imageIndex(node));
    // 3: both bits ("every new ration"), 1: base ration, 2: concentrate.
    const int next = which == 3 ? (each == 3 ? 0 : 3) : (each ^ which);
    Table &t = DM->SrvnTable;
    t.setFiltered(false);
    if (!t.locate(QStringLiteral("SRVN_CODE"), srvnRec(node).Code))
        return;
    t.edit();
    t.field(QStringLiteral("SRVN_EACH")).setValue(next);
    t.post();
    ReopenSrvnTable();
    setSrvnImages(node, imageOfEach(next));
    SrvnTree->viewport()->update();
    // The item texts, checks and buttons depend on the image just set, so they are worked out
    // again.
    SetSrvnPopupItems();
}

void TDAJBIFORM::NDefaultClick()
{
    toggleStandard(3);
}
void TDAJBIFORM::NOsnDefaultClick()
{
    toggleStandard(1);
}
void TDAJBIFORM::NKncDefaultClick()
{
    toggleStandard(2);
}

// ---------------------------------------------------------------------------
// Delete

bool TDAJBIFORM::SrvnFreeToDelete(QTreeWidgetItem *node)
{
    // Groups and unsaved nodes count as free here. For a group the caller has to test every node
    // below it, as NSDeleteClick does.
    if (!node || !hasSrvnRec(node) || !isIngredientImage(TreeView::imageIndex(node)))
        return true;
    // An ingredient that is part of a stored base ration or concentrate must stay, or that
    // composite would lose a component.
    return !IsComponentOfStoredComposite(srvnRec(node).Code);
}

// Deletes the selected node after a confirmation. An unsaved node just leaves the tree; a stored
// one has its rows deleted first, and the node goes afterwards, while DeleteSrvnRows can still use
// it and its children.
void TDAJBIFORM::NSDeleteClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    if (!node || !node->parent() || rationViewShown())
        return;
    QTreeWidgetItem *parent = node->parent();
    auto dropNode = [&] {
        SrvnEditing = false; // an open edit of the node ends with it
        // The marked node may be the deleted one or lie below it; the pointer must not outlive the
        // item.
        if (MarkedSrvnNode && TreeView::isInSubtree(MarkedSrvnNode, node))
            MarkedSrvnNode = nullptr;
        const bool loading = TreesLoading;
        // Keeps srvnTreeChanging from checking or storing the name of the node that is about to
        // go. The former value is put back rather than false, in case a load was already running.
        TreesLoading = true;
        // The parent becomes current before the node is destroyed, so the selection does not land
        // on some other node.
        SrvnTree->setCurrentItem(parent);
        SrvnTree->deleteNode(node);
        TreesLoading = loading;
        SrvnNodeText = parent->text(0);
    };
    // There is no row yet, so neither the usage check nor the table is needed. If the user
    // declines, the node stays unsaved, and srvnTreeChanging tries to store it when the selection
    // leaves.
    if (!hasSrvnRec(node)) {
        if (Dialogs::confirm(QStringLiteral("Изтриване на ") + node->text(0) + QStringLiteral("?")))
            dropNode();
        unlockAfterNameEdit();
        SrvnEditing = false;
        SrvnTree->setFocus();
        SetSrvnPopupItems();
        return;
    }
    Table &t = DM->SrvnTable;
    // Remembers the table's row so that it can be restored at the end; 0 stands for a closed or
    // empty table and means there is nothing to restore.
    const int current =
        t.active() && !t.isEmpty() ? t.field(QStringLiteral("SRVN_CODE")).asInteger() : 0;
    const QString upper = node->text(0).toUpper();
    const bool ingredient = isIngredientImage(TreeView::imageIndex(node));
    bool deleted = false;
    if (ingredient) {
        if (SrvnFreeToDelete(node)) {
            if (Dialogs::confirm(
                    QStringLiteral("Сигурни ли сте, че искате да изтриете суровината\n") + upper +
                    QStringLiteral("?\nТя ще се изтрие от всички норми и дажби."))) {
                DeleteSrvnRows(node);
                deleted = true;
            }
        } else {
            Dialogs::information(
                upper + QStringLiteral(" влиза в състава на \nосновни дажби или концентрати,\n"
                                       "използуващи се като суровини.\n\nНе може да се трие."));
        }
    } else {
        bool free = true;
        // In tree order the descendants follow their group directly, so the walk ends at the first
        // node outside the subtree. One ingredient in use is enough to keep the whole group.
        for (QTreeWidgetItem *n = node; n && TreeView::isInSubtree(n, node);
             n = SrvnTree->nextInTreeOrder(n))
            if (!SrvnFreeToDelete(n)) {
                free = false;
                break;
            }
        if (free) {
            if (Dialogs::confirm(
                    QStringLiteral("Сигурни ли сте, че искате да изтриете групата\n") + upper +
                    QStringLiteral("?\nЩе се изтрият всички суровини от групата.\n"
                                   "Изтритите суровини ще се изтрият от всички норми и дажби."))) {
                DeleteSrvnRows(node);
                deleted = true;
            }
        } else {
            Dialogs::information(
                QStringLiteral("Суровини от групата\n") + upper +
                QStringLiteral("\nса компоненти на основни дажби или концентрати\n"
                               "използуващи се като суровини.\n\nГрупата няма да се изтрие."));
        }
    }
    if (deleted)
        dropNode();
    if (current > 0) {
        t.setFiltered(false);
        // If the remembered row was itself deleted, the search finds nothing; the result is not
        // needed.
        t.locate(QStringLiteral("SRVN_CODE"), current);
    }
    SrvnTree->setFocus();
    SetSrvnPopupItems();
}

// ---------------------------------------------------------------------------
// Moves

bool TDAJBIFORM::srvnPasteAllowed(QTreeWidgetItem *target) const
{
    // Tells whether a paste on this target would change anything and keep the tree valid. An
    // ingredient as target means "insert before it", a group means "append to it".
    QTreeWidgetItem *m = MarkedSrvnNode;
    if (!m || !target || !hasSrvnRec(target) || target == m)
        return false;
    const bool targetIngredient = isIngredientImage(TreeView::imageIndex(target));
    // The marked node already stands right before this ingredient, so the move would change
    // nothing.
    if (targetIngredient && TreeView::previousSibling(target) == m)
        return false;
    if (!targetIngredient && m->parent() == target)
        return false;
    // A group cannot go into its own subtree, as that would cut the branch off from the root.
    if (!isIngredientImage(TreeView::imageIndex(m)) && TreeView::isInSubtree(target, m))
        return false;
    return true;
}

// Moves a node to the end of a group, or in front of an ingredient within that ingredient's group,
// in the table and then in the tree. False means that nothing was changed. The result also sets
// m_moveClash, which callers read right after the call to decide whether the name must be edited.
bool TDAJBIFORM::MoveSrvnNode(QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    m_moveClash = false;
    if (!node || !target || !hasSrvnRec(node) || !hasSrvnRec(target) || node == target)
        return false;
    if (TreeView::isInSubtree(target, node))
        return false;
    const bool targetIngredient = isIngredientImage(TreeView::imageIndex(target));
    QTreeWidgetItem *oldParent = node->parent();
    QTreeWidgetItem *newParent = targetIngredient ? target->parent() : target;
    if (!newParent || !oldParent)
        return false;
    Table &t = DM->SrvnTable;
    t.setFiltered(false);
    const int code = srvnRec(node).Code;
    const auto codeOf = [](const QTreeWidgetItem *n) { return srvnRec(n).Code; };
    const QString codeField = QStringLiteral("SRVN_CODE");
    const QString orderField = QStringLiteral("SRVN_ORDER");
    // The rows first, in one transaction; the node moves only once they are
    // committed, so that a failed write leaves the tree as the table is.
    db::Transaction tx(t.session());
    if (!targetIngredient) {
        int maxOrder = 0;
        for (int i = 0; i < newParent->childCount(); ++i) {
            QTreeWidgetItem *s = newParent->child(i);
            // The moved node is left out so that its old order does not count. Siblings with
            // orders 1, 2 and 4 give it 5, and an empty group gives it 1.
            if (s != node && hasSrvnRec(s))
                maxOrder = std::max(maxOrder, RowInt(t, codeField, srvnRec(s).Code, orderField));
        }
        if (t.locate(codeField, code)) {
            t.edit();
            t.field(QStringLiteral("SRVN_OWNER")).setValue(srvnRec(newParent).Code);
            t.field(orderField).setValue(maxOrder + 1);
            t.post();
        }
    } else if (oldParent != newParent && t.locate(codeField, code)) {
        t.edit();
        t.field(QStringLiteral("SRVN_OWNER")).setValue(srvnRec(newParent).Code);
        t.post();
    }
    if (oldParent != newParent) {
        // The tree has not changed yet, so the old parent's children still include the moved node.
        // Its code is taken out before the remaining ones are renumbered.
        QList<int> rest = ChildCodes(oldParent, codeOf);
        rest.removeAll(code);
        RenumberCodes(t, codeField, orderField, rest);
    }
    if (targetIngredient)
        RenumberCodes(t, codeField, orderField, ChildCodes(newParent, codeOf, node, target));
    tx.commit();

    if (!targetIngredient)
        for (int i = 0; i < newParent->childCount(); ++i) {
            // A sibling in the receiving group with the same name does not stop the move; it
            // raises the flag, and the caller then opens the name editor.
            QTreeWidgetItem *s = newParent->child(i);
            if (s != node && sameText(s->text(0), node->text(0)))
                m_moveClash = true;
        }
    SrvnTree->moveNode(node, newParent, targetIngredient ? target : nullptr);
    newParent->setExpanded(true);
    return true;
}

// Used both while the mouse hovers and again at the drop. Dropping on the node itself, on its
// present parent or inside its own subtree is refused, and so is a drag during an open edit or a
// pending mark.
bool TDAJBIFORM::srvnTreeDragOver(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    if (!dragged || MarkedSrvnNode || SrvnEditing || groupPickingMode())
        return false;
    if (!target || target == dragged || target == dragged->parent())
        return false;
    return !TreeView::isInSubtree(target, dragged);
}

void TDAJBIFORM::srvnTreeDragDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    if (!srvnTreeDragOver(dragged, target))
        return;
    const bool moved = MoveSrvnNode(dragged, target);
    DM->SrvnTable.setFiltered(false);
    // The table is reopened whether or not the move succeeded, so that its position and contents
    // are fresh again.
    ReopenSrvnTable();
    if (moved && m_moveClash) {
        SrvnTree->selectNode(dragged);
        startTreeEdit(SrvnTree, dragged);
    }
}

// Only marks the node; the rows stay as they are until NSPasteClick, and Esc takes the mark away.
// State 4 is what SrvnPopupPopup recognizes as a cut.
void TDAJBIFORM::NSCutClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    if (!node || !node->parent() || !hasSrvnRec(node))
        return;
    MarkedSrvnNode = node;
    TreeView::setStateIndex(node, 4);
    BeginSrvnPaste(false);
    SrvnTree->setFocus();
    SrvnTree->viewport()->update();
}

void TDAJBIFORM::NSPasteClick()
{
    DM->SrvnTable.setFiltered(false);
    // With no mark left there is nothing to paste, but the pending state is still released so that
    // the commands do not stay blocked.
    if (!MarkedSrvnNode) {
        EndSrvnPaste();
        return;
    }
    QTreeWidgetItem *target = SrvnTree->currentItem();
    QTreeWidgetItem *m = MarkedSrvnNode;
    // An unsuitable target keeps the mark, so the user can choose another one.
    if (!srvnPasteAllowed(target))
        return;
    if (!MoveSrvnNode(m, target))
        return;
    const bool clash = m_moveClash;
    {
        const bool loading = TreesLoading;
        // Makes the moved node current without the name check of srvnTreeChanging and without
        // refreshing the menu while the mark still exists. SrvnNodeText is then set by hand.
        TreesLoading = true;
        SrvnTree->setCurrentItem(m);
        TreesLoading = loading;
    }
    SrvnNodeText = m->text(0);
    TreeView::setStateIndex(m, -1);
    // The mark and its pending state must be gone before the editor opens: srvnTreeEditing refuses
    // while a node is marked, and a later EndSrvnPaste would overwrite the pending state of the
    // name edit.
    MarkedSrvnNode = nullptr;
    EndSrvnPaste();
    if (clash)
        startTreeEdit(SrvnTree, m);
    ReopenSrvnTable();
    SrvnTree->viewport()->update();
}

// With keepLocked the pending state is the full lock instead of the one for a marked ingredient.
void TDAJBIFORM::BeginSrvnPaste(bool keepLocked)
{
    setPending(keepLocked ? Pending::Locked : Pending::SrvnMark);
}

// A mark in the animal tree outlasts the end of the ingredient paste, so the state goes back to
// that mark and becomes free only without one.
void TDAJBIFORM::EndSrvnPaste()
{
    setPending(MarkedAnimalNode ? Pending::AnimalMark : Pending::None);
}

void TDAJBIFORM::STBUpClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    QTreeWidgetItem *prev = TreeView::previousSibling(node);
    if (!node || !prev || !node->parent() || !hasSrvnRec(node) || !hasSrvnRec(prev))
        return;
    // The node moves only if the two orders were swapped in the table, so the tree does not run
    // ahead of the rows.
    if (SwapOrders(DM->SrvnTable, QStringLiteral("SRVN_CODE"), QStringLiteral("SRVN_ORDER"),
                   srvnRec(node).Code, srvnRec(prev).Code)) {
        SrvnTree->moveNode(node, node->parent(), prev);
        ReopenSrvnTable();
    }
}

void TDAJBIFORM::STBDnClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    QTreeWidgetItem *next = TreeView::nextSibling(node);
    if (!node || !next || !node->parent() || !hasSrvnRec(node) || !hasSrvnRec(next))
        return;
    if (SwapOrders(DM->SrvnTable, QStringLiteral("SRVN_CODE"), QStringLiteral("SRVN_ORDER"),
                   srvnRec(node).Code, srvnRec(next).Code)) {
        // moveNode inserts before a given sibling, so moving down is done by putting the next node
        // in front of this one. The selected node itself is not taken out of the tree.
        SrvnTree->moveNode(next, node->parent(), node);
        ReopenSrvnTable();
    }
}

void TDAJBIFORM::STBLUpClick()
{
    QTreeWidgetItem *node = SrvnTree->currentItem();
    // Goes through selectNode, so a bad name in the current node can still veto the step up.
    if (node && node->parent())
        SrvnTree->selectNode(node->parent());
}
