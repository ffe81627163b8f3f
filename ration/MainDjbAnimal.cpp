// The animal tree of the main window: groups and categories of DAnimals.DB.

#include <QAction>
#include <QFocusEvent>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

using db::Field;
using db::Table;
#include "platform/ui/Dialogs.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/PopupKeys.h"
#include "ration/TreeTables.h"

namespace {

// Caption of the root node, which has no row in the table. LoadAnimals gives it code 0, so rows
// directly under it are stored with owner 0.
const QString kAnimalRoot = QStringLiteral("ВИДОВЕ И КАТЕГОРИИ ЖИВОТНИ");

// Case is ignored, so "Крави" and "КРАВИ" count as the same name, both for duplicates and for
// telling whether a node was renamed.
bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Works on the action that QToolBar::addWidget returned, because a widget placed in a tool bar is
// shown or hidden through that action and not through the widget itself. An unknown name gives a
// null action and is ignored.
void TDAJBIFORM::setToolButtonVisible(const QString &name, bool visible)
{
    if (QAction *a = m_toolActions.value(name))
        a->setVisible(visible);
}

// Needs the visibility of the buttons to be final before the call, since it derives the separators
// from it in one pass from left to right.
void TDAJBIFORM::tidyToolBar(QToolBar *bar)
{
    // A separator shows only between two shown groups of buttons.
    QAction *pending = nullptr;
    bool shownBefore = false;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator()) {
            a->setVisible(false);
            // A separator ahead of the first shown button never becomes pending, and of several in
            // a row only the last one does. For shown, sep1, hidden, sep2, shown, sep1 is pending
            // first, sep2 replaces it, and the last button shows sep2. A separator still pending
            // at the end stays hidden.
            if (shownBefore)
                pending = a;
            continue;
        }
        if (!a->isVisible())
            continue;
        if (pending)
            pending->setVisible(true);
        pending = nullptr;
        shownBefore = true;
    }
}

bool TDAJBIFORM::toolButtonShown(const QString &name) const
{
    const QAction *a = m_toolActions.value(name);
    return a && a->isVisible();
}

// Returns 0 both for the root and for a new node that has no row yet. Callers that must tell these
// two apart test TreeView::hasNodeData as well.
int TDAJBIFORM::animalCode(const QTreeWidgetItem *node)
{
    return TreeView::hasNodeData(node) ? TreeView::nodeData(node).toInt() : 0;
}

// Registers the button twice: its tool bar action in m_toolActions for visibility, the button
// itself in toolButtons for text and enabled state. With an itemName the click only triggers that
// menu item, so button and menu share one handler; without one the caller connects the click.
QToolButton *TDAJBIFORM::addToolButton(QToolBar *bar, const QString &name, const QString &hint,
                                       const QString &itemName)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(hint);
    b->setToolTip(hint);
    // A click leaves the keyboard focus where it was, for example in the tree.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolActions.insert(name, bar->addWidget(b));
    toolButtons.insert(name, b);
    if (!itemName.isEmpty())
        onCommand(b, &QToolButton::clicked, [this, itemName] {
            if (QAction *a = item(itemName); a && a->isEnabled())
                a->trigger();
        });
    return b;
}

// Creates the menu items before the buttons that name them. SetAnimalToolHints and
// SetAnimalPopupItems look up both by these names, so a renamed item or button has to be renamed
// there too.
void TDAJBIFORM::buildAnimalPopup()
{
    AnimalPopup = new QMenu(this);
    AnimalPopup->setObjectName(QStringLiteral("AnimalPopup"));
    QMenu *add = addSubmenu(AnimalPopup, QStringLiteral("NAAdd"), QStringLiteral("Добавяне на"));
    onCommand(addItem(add, QStringLiteral("NAddAGroup"), QStringLiteral("Група - вид животни"),
                      QKeySequence(Qt::CTRL | Qt::Key_G)),
              &QAction::triggered, [this] { AddAnimalNode(false); });
    onCommand(addItem(add, QStringLiteral("NAddAnimal"), QStringLiteral("Категория животни"),
                      QKeySequence(Qt::CTRL | Qt::Key_A)),
              &QAction::triggered, [this] { AddAnimalNode(true); });
    QMenu *deved = addSubmenu(AnimalPopup, QStringLiteral("NDeved"), QStringLiteral("ДАЖБА"));
    addItem(deved, QStringLiteral("NFullDajba"), QStringLiteral("Пълна дажба"));
    addItem(deved, QStringLiteral("NOsnDajba"), QStringLiteral("Основна дажба"));
    addItem(deved, QStringLiteral("NKncDajba"), QStringLiteral("Концентрат"));
    onCommand(addItem(AnimalPopup, QStringLiteral("NNorm"), QStringLiteral("Норми"),
                      QKeySequence(Qt::CTRL | Qt::Key_N)),
              &QAction::triggered, &TDAJBIFORM::NNormClick);
    onCommand(addItem(AnimalPopup, QStringLiteral("NADelete"), QStringLiteral("Изтриване"),
                      QKeySequence(Qt::CTRL | Qt::Key_Delete)),
              &QAction::triggered, &TDAJBIFORM::NADeleteClick);
    onCommand(addItem(AnimalPopup, QStringLiteral("NACut"), QStringLiteral("Преместване (Cut)"),
                      QKeySequence(Qt::CTRL | Qt::Key_R)),
              &QAction::triggered, &TDAJBIFORM::NACutClick);
    onCommand(addItem(AnimalPopup, QStringLiteral("NAPaste"), QStringLiteral("Поставяне (Paste)"),
                      QKeySequence(Qt::CTRL | Qt::Key_Q)),
              &QAction::triggered, &TDAJBIFORM::NAPasteClick);
    QMenu *copy =
        addSubmenu(AnimalPopup, QStringLiteral("NCopyNorm"), QStringLiteral("Копиране на норми"));
    onCommand(
        addItem(copy, QStringLiteral("NCopyPkzt"), QStringLiteral("Показатели за хранителност")),
        &QAction::triggered, &TDAJBIFORM::NCopyPkztClick);
    onCommand(
        addItem(copy, QStringLiteral("NCopySrvn"), QStringLiteral("Ограничения за суровините")),
        &QAction::triggered, &TDAJBIFORM::NCopySrvnClick);
    onCommand(addItem(copy, QStringLiteral("NCopyRestr"), QStringLiteral("Общи ограничения")),
              &QAction::triggered, &TDAJBIFORM::NCopyRestrClick);
    onCommand(
        addItem(copy, QStringLiteral("NCopyParams"),
                QStringLiteral("Стойности по подразбиране на параметрите, определящи нормите")),
        &QAction::triggered, &TDAJBIFORM::NCopyParamsClick);
    onCommand(addItem(copy, QStringLiteral("NCopyAll"), QStringLiteral("ВСИЧКО")),
              &QAction::triggered, &TDAJBIFORM::NCopyAllClick);
    onCommand(addItem(AnimalPopup, QStringLiteral("NPasteNorm"),
                      QStringLiteral("Запис на копираните норми")),
              &QAction::triggered, &TDAJBIFORM::NPasteNormClick);
    new PopupKeys(AnimalTree, AnimalPopup);

    auto *bar = AnimalToolBar;
    // The three navigation buttons have no menu item behind them, so their clicks are connected
    // directly. Their hint stays as the tool tip after the caption is replaced below.
    onCommand(addToolButton(bar, QStringLiteral("ATBUp"), QStringLiteral("Предишно")),
              &QToolButton::clicked, &TDAJBIFORM::ATBUpClick);
    onCommand(addToolButton(bar, QStringLiteral("ATBDn"), QStringLiteral("Следващо")),
              &QToolButton::clicked, &TDAJBIFORM::ATBDnClick);
    onCommand(addToolButton(bar, QStringLiteral("ATBLUp"), QStringLiteral("Ниво нагоре")),
              &QToolButton::clicked, &TDAJBIFORM::ATBLUpClick);
    bar->addSeparator();
    // The hint is empty because SetAnimalToolHints later copies the tool tip from the text of the
    // linked item.
    addToolButton(bar, QStringLiteral("ATBGPlus"), QString(), QStringLiteral("NAddAGroup"));
    addToolButton(bar, QStringLiteral("ATBIPlus"), QString(), QStringLiteral("NAddAnimal"));
    bar->addSeparator();
    addToolButton(bar, QStringLiteral("ATBFull"), QString(), QStringLiteral("NFullDajba"));
    addToolButton(bar, QStringLiteral("ATBOsn"), QString(), QStringLiteral("NOsnDajba"));
    addToolButton(bar, QStringLiteral("ATBKnc"), QString(), QStringLiteral("NKncDajba"));
    addToolButton(bar, QStringLiteral("ATBNorm"), QString(), QStringLiteral("NNorm"));
    bar->addSeparator();
    addToolButton(bar, QStringLiteral("ATBCut"), QString(), QStringLiteral("NACut"));
    addToolButton(bar, QStringLiteral("ATBPaste"), QString(), QStringLiteral("NAPaste"));
    const struct {
        const char *button;
        const char *text;
    } faces[] = {{"ATBUp", "▲"},       {"ATBDn", "▼"},    {"ATBLUp", "⇧"},     {"ATBGPlus", "+Гр"},
                 {"ATBIPlus", "+Кат"}, {"ATBFull", "ПД"}, {"ATBOsn", "ОД"},    {"ATBKnc", "К"},
                 {"ATBNorm", "Н"},     {"ATBCut", "Изр"}, {"ATBPaste", "Вмък"}};
    // addToolButton used the hint as the caption, so the short captions have to be set after all
    // buttons exist. They hold non-Latin characters and are read as UTF-8, while the names are
    // plain ASCII.
    for (const auto &f : faces)
        toolButton(QString::fromLatin1(f.button))->setText(QString::fromUtf8(f.text));
}

// Call it after buildAnimalPopup, and again if the item texts change, because the texts are copied
// and not bound. The navigation buttons are left out, having no item to copy from.
void TDAJBIFORM::SetAnimalToolHints()
{
    const struct {
        const char *button;
        const char *item;
    } links[] = {{"ATBGPlus", "NAddAGroup"}, {"ATBIPlus", "NAddAnimal"}, {"ATBFull", "NFullDajba"},
                 {"ATBOsn", "NOsnDajba"},    {"ATBKnc", "NKncDajba"},    {"ATBNorm", "NNorm"},
                 {"ATBCut", "NACut"},        {"ATBPaste", "NAPaste"}};
    for (const auto &l : links)
        toolButton(QString::fromLatin1(l.button))
            ->setToolTip(item(QString::fromLatin1(l.item))->text());
}

void TDAJBIFORM::connectAnimalTree()
{
    AnimalTree->setToolTip(QString());
    AnimalTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AnimalTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The item states are worked out just before the menu opens, so that they fit the current
        // node and any pending mark.
        AnimalPopupPopup();
        AnimalPopup->popup(AnimalTree->viewport()->mapToGlobal(pos));
    });
    // A name that posts (on Enter or on leaving the node) and a drop are
    // commands: a failed write is shown and the tree goes back to the rows.
    AnimalTree->onChanging = [this](QTreeWidgetItem *c, QTreeWidgetItem *n) {
        bool allowed = true;
        // When the body throws, allowed says nothing reliable, so the edit is abandoned and the
        // change of selection refused whatever its value.
        if (!guarded(QStringLiteral("AnimalTreeChanging"),
                     [&] { allowed = animalTreeChanging(c, n); })) {
            abandonNameEdit(AnimalTree, c, true);
            return false;
        }
        return allowed;
    };
    AnimalTree->onEditing = [this](QTreeWidgetItem *i) { return animalTreeEditing(i); };
    AnimalTree->onEdited = [this](QTreeWidgetItem *i, const QString &t) {
        if (!guarded(QStringLiteral("AnimalTreeEdited"), [&] { animalTreeEdited(i, t); }))
            abandonNameEdit(AnimalTree, i, false);
    };
    // Ending an edit with Esc can also write a name, so it needs the same guard as a finished
    // edit.
    AnimalTree->onEditCancelled = [this](QTreeWidgetItem *i) {
        if (!guarded(QStringLiteral("AnimalTreeEdited"), [&] { animalTreeEditCancelled(i); }))
            abandonNameEdit(AnimalTree, i, false);
    };
    AnimalTree->onDragOver = [this](QTreeWidgetItem *d, QTreeWidgetItem *t) {
        return animalTreeDragOver(d, t);
    };
    AnimalTree->onDragDrop = [this](QTreeWidgetItem *d, QTreeWidgetItem *t) {
        guarded(QStringLiteral("AnimalTreeDragDrop"), [&] { animalTreeDragDrop(d, t); });
    };
    connect(AnimalTree, &TreeView::nodeChanged, this, &TDAJBIFORM::animalTreeChange);
    connect(AnimalTree, &TreeView::keyPressed, this,
            [this](int key) { animalTreeKey(key, false); });
    connect(AnimalTree, &TreeView::keyReleased, this,
            [this](int key) { animalTreeKey(key, true); });
    connect(AnimalTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) {
        // A change of selection may have been refused because of a bad name. The double-clicked
        // node is then not the current one and must not open an editor.
        if (i == AnimalTree->currentItem())
            startTreeEdit(AnimalTree, i);
    });
    AnimalTree->installEventFilter(this);
}

// ---------------------------------------------------------------------------

void TDAJBIFORM::LoadAnimals()
{
    AnimalTree->clear();
    // clear() has destroyed the nodes, so a mark kept from before would point to freed memory.
    MarkedAnimalNode = nullptr;
    QTreeWidgetItem *root = AnimalTree->addNode(nullptr, kAnimalRoot, 0, 1, -1);
    // Code 0 makes the root count as a stored node. AddAnimalNode therefore accepts it as a
    // parent, and new top-level rows get owner 0.
    TreeView::setNodeData(root, 0);
    try {
        // All rows are read before the first node is built, so a failed read leaves just the root,
        // which the lines after the catch still select.
        const QList<TreeRow> rows = ReadTreeRows(DM->AnimalTable, TreeRow::Animal);
        BuildTree(AnimalTree, root, 0, rows, [](QTreeWidgetItem *node, const TreeRow &r) {
            TreeView::setNodeData(node, r.code);
            // Images 0 and 1 mean a group, 2 and 3 a category (normal and selected). The other
            // methods recognise the kind of a node by its image index, so these numbers carry
            // meaning and are not just icons.
            TreeView::setImageIndex(node, r.leaf ? 2 : 0);
            TreeView::setSelectedIndex(node, r.leaf ? 3 : 1);
        });
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in LoadAnimals"));
    }
    AnimalTree->setCurrentItem(root);
    root->setExpanded(true);
    // The name to compare with when the root is left. A stale text here would look like a rename
    // to animalTreeChanging.
    AnimalNodeText = root->text(0);
    AnimalTree->viewport()->update();
}

void TDAJBIFORM::ReopenAnimalTable()
{
    ReopenOnCode(DM->AnimalTable, QStringLiteral("ANIMAL_CODE"));
}

// Checks the name and writes it: a node with data updates its row, one without gets a new row.
// False means that the name was refused and a message shown, and callers then reopen the editor or
// give the edit up. The text of the node itself is not changed here.
bool TDAJBIFORM::SaveAnimalNodeName(const QString &name, QTreeWidgetItem *node)
{
    if (!node)
        return false;
    const bool stored = TreeView::hasNodeData(node);
    auto refuse = [&](const QString &text) {
        Dialogs::error(text);
        // After a refusal a stored node gets no context menu until the next check or change of
        // node. A new node keeps it, because AnimalPopupPopup then offers deletion as the way to
        // get rid of the node.
        AnimalTree->setContextMenuPolicy(stored ? Qt::NoContextMenu : Qt::CustomContextMenu);
        return false;
    };
    AnimalTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The two placeholder captions given by AddAnimalNode count as no name, so a new node cannot
    // be stored until the user has typed one.
    if (name.isEmpty() || sameText(name, NewAnimalGroupName) || sameText(name, NewAnimalKindName))
        return refuse(QStringLiteral("Липсва име!"));
    const int code = animalCode(node);
    if (QTreeWidgetItem *parent = node->parent()) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *s = parent->child(i);
            // Only siblings that have a row can clash. The same name under another parent is
            // allowed.
            if (s == node || !TreeView::hasNodeData(s) || animalCode(s) == code)
                continue;
            if (sameText(s->text(0), name))
                return refuse(QStringLiteral("Повтярящо се име!"));
        }
    }
    QTreeWidgetItem *parent = node->parent();
    // The root has no row, so an acceptable name there counts as success without a write.
    if (!parent)
        return true;
    Table &t = DM->AnimalTable;
    if (stored) {
        // The filter is switched off first, so that it cannot hide the row from locate.
        t.setFiltered(false);
        if (t.locate(QStringLiteral("ANIMAL_CODE"), code)) {
            t.edit();
            t.field(QStringLiteral("ANIMAL_NAME")).setValue(ShortText(name).left(70));
            t.post();
            ReopenAnimalTable();
        }
    } else {
        const int owner = animalCode(parent);
        // A new row goes behind its siblings: if the highest order under this owner is 5, it gets
        // 6.
        const int order =
            MaxChildOrder(t, QStringLiteral("ANIMAL_OWNER"), QStringLiteral("ANIMAL_ORDER"), owner);
        t.setFiltered(false);
        t.append();
        t.field(QStringLiteral("ANIMAL_NAME")).setValue(name.left(70));
        t.field(QStringLiteral("ANIMAL_ORDER")).setValue(order + 1);
        t.field(QStringLiteral("ANIMAL_OWNER")).setValue(owner);
        // True for a category, false for a group.
        t.field(QStringLiteral("ANIMAL_ANML")).setValue(TreeView::imageIndex(node) == 2);
        t.post();
        // The code is not set above but read back from the posted row, and this has to happen
        // before the reopen moves away from that row.
        const int newCode = t.field(QStringLiteral("ANIMAL_CODE")).asInteger();
        ReopenAnimalTable();
        // From here on the node counts as stored, so the next save updates this row instead of
        // appending a second one.
        TreeView::setNodeData(node, newCode);
    }
    return true;
}

// Adds the node to the tree only, with a placeholder name and no data. The row is written once
// SaveAnimalNodeName accepts a name, so giving up the edit leaves nothing in the table.
void TDAJBIFORM::AddAnimalNode(bool isCategory)
{
    QTreeWidgetItem *sel = AnimalTree->currentItem();
    // The parent must have a code, since that becomes the owner of the new row.
    if (!sel || !TreeView::hasNodeData(sel))
        return;
    QTreeWidgetItem *node =
        AnimalTree->addNode(sel, isCategory ? NewAnimalKindName : NewAnimalGroupName,
                            isCategory ? 2 : 0, isCategory ? 3 : 1, -1);
    sel->setExpanded(true);
    // Selecting the new node first has to get past the name check of the node being left. If that
    // is refused, the new node is removed again.
    if (!AnimalTree->selectNode(node)) {
        AnimalTree->deleteNode(node);
        return;
    }
    // Set after the selection, because animalTreeChanging clears this flag when it lets a node go.
    AnimalEditing = true;
    setPending(Pending::AnimalName);
    startTreeEdit(AnimalTree, node);
}

bool TDAJBIFORM::animalTreeEditing(QTreeWidgetItem *node)
{
    // No renaming of the root, while the panel for another category is open, or while a node is
    // marked for a cut or copy.
    if (!node || !node->parent() || OtherCatPanel->isVisible() || MarkedAnimalNode)
        return false;
    AnimalEditing = true;
    setPending(Pending::AnimalName);
    return true;
}

void TDAJBIFORM::animalTreeEdited(QTreeWidgetItem *node, const QString &text)
{
    if (!AnimalEditing || OtherCatPanel->isVisible())
        return;
    // The typed text goes onto the node even before it is accepted. After a refusal the editor
    // opens again with it and AnimalEditing stays true, so the edit is still open.
    node->setText(0, text);
    if (DM->AnimalTable.active()) {
        if (!SaveAnimalNodeName(text, node)) {
            restartTreeEdit(AnimalTree, node);
            return;
        }
    }
    AnimalNodeText = text;
    AnimalEditing = false;
    unlockAfterNameEdit();
}

// Esc in the name editor ends the rename: a renamed node keeps its name, a
// new node goes away.
void TDAJBIFORM::animalTreeEditCancelled(QTreeWidgetItem *node)
{
    if (!AnimalEditing || OtherCatPanel->isVisible())
        return;
    // a new node is given up with its edit: it goes away
    if (!TreeView::hasNodeData(node)) {
        abandonNameEdit(AnimalTree, node, true);
        return;
    }
    // The text can differ from the remembered name although the edit was cancelled:
    // animalTreeEdited puts a name on the node before the save and leaves it there when the save
    // refuses it.
    if (!sameText(node->text(0), AnimalNodeText)) {
        // a name that cannot be stored is given up with the edit, so that Esc
        // always ends it
        if (DM->AnimalTable.active() && !SaveAnimalNodeName(node->text(0), node)) {
            abandonNameEdit(AnimalTree, node, true);
            return;
        }
    }
    AnimalNodeText = node->text(0);
    AnimalEditing = false;
    unlockAfterNameEdit();
}

// Decides whether the selection may leave the current node. It saves a name not yet in the table
// and returns false, with the editor open again, when that name is refused.
bool TDAJBIFORM::animalTreeChanging(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    // TreesLoading lets code move the selection without this check; NADeleteClick and NAPasteClick
    // rely on that.
    if (TreesLoading || OtherCatPanel->isVisible() || !current)
        return true;
    // A node without data is always saved, even if its text equals the remembered name, because it
    // has no row yet. A stored node is written only when its text has changed.
    if (!TreeView::hasNodeData(current) || !sameText(current->text(0), AnimalNodeText)) {
        if (!SaveAnimalNodeName(current->text(0), current)) {
            restartTreeEdit(AnimalTree, current);
            return false;
        }
    }
    AnimalEditing = false;
    unlockAfterNameEdit();
    return true;
}

void TDAJBIFORM::animalTreeChange(QTreeWidgetItem *current)
{
    // While the panel is open the tree serves to pick a category, so the button is enabled on
    // image 2 only, not on groups.
    if (OtherCatPanel->isVisible())
        BOIzbor->setEnabled(current && TreeView::imageIndex(current) == 2);
    // This is the base for the next comparison in animalTreeChanging, so it has to follow every
    // change of node, including those made while TreesLoading is set.
    AnimalNodeText = current ? current->text(0) : QString();
    // Undoes the missing context menu that a refused name may have left behind.
    AnimalTree->setContextMenuPolicy(Qt::CustomContextMenu);
    if (!TreesLoading)
        SetAnimalPopupItems();
}

void TDAJBIFORM::animalTreeEnter()
{
    UpdateCommandStates();
    // Not during an edit: taking over the unsaved text would make it look unchanged, and leaving
    // the node would then skip the save.
    if (QTreeWidgetItem *c = AnimalTree->currentItem(); c && !AnimalEditing)
        AnimalNodeText = c->text(0);
}

void TDAJBIFORM::animalTreeExit()
{
    UpdateCommandStates();
}

// F2 acts on release and Escape on press. Escape gives up a mark of either kind, cut or copy,
// which is why both the paste state and the copied norms are cleared.
void TDAJBIFORM::animalTreeKey(int key, bool released)
{
    if (released) {
        if (key == Qt::Key_F2 && AnimalTree->currentItem())
            startTreeEdit(AnimalTree, AnimalTree->currentItem());
        return;
    }
    if (key == Qt::Key_Escape && MarkedAnimalNode && !OtherCatPanel->isVisible()) {
        TreeView::setStateIndex(MarkedAnimalNode, -1);
        MarkedAnimalNode = nullptr;
        EndAnimalPaste();
        ClearNormCopy();
        AnimalTree->viewport()->update();
    }
}

// ---------------------------------------------------------------------------
// Popup and tool buttons

void TDAJBIFORM::AnimalPopupPopup()
{
    QTreeWidgetItem *sel = AnimalTree->currentItem();
    auto it = [this](const char *n) { return item(QString::fromLatin1(n)); };
    // Without a usable node, or while another command is pending, only deletion stays available. A
    // new node that has no name yet can thus still be removed. A mark skips this branch, because
    // it is itself a pending command and pasting must stay possible.
    if (!MarkedAnimalNode && (!sel || !TreeView::hasNodeData(sel) || commandPending())) {
        for (QAction *a : AnimalPopup->actions())
            a->setEnabled(false);
        it("NADelete")->setVisible(true);
        it("NADelete")->setEnabled(true);
        return;
    }
    const int code = animalCode(sel);
    const bool group = TreeView::imageIndex(sel) == 0;
    // The root has code 0 and can be neither deleted nor cut.
    it("NADelete")->setVisible(code > 0);
    it("NACut")->setVisible(code > 0);
    it("NAAdd")->setVisible(group);
    for (const char *n : {"NNorm", "NDeved", "NCopyNorm", "NPasteNorm"})
        it(n)->setVisible(!group);
    // The two paste items are not in this list because they depend on the kind of mark and are set
    // separately below.
    const char *guarded[] = {"NAAdd", "NNorm", "NDeved", "NACut", "NADelete", "NCopyNorm"};
    if (MarkedAnimalNode) {
        for (const char *n : guarded)
            if (it(n)->isVisible())
                it(n)->setEnabled(false);
        // State 4 is the cut mark set by NACutClick and leads to NAPaste. A mark with another
        // state leads to NPasteNorm, which needs a category that is not marked itself.
        if (TreeView::stateIndex(MarkedAnimalNode) == 4) {
            it("NAPaste")->setEnabled(animalPasteAllowed(sel));
            it("NPasteNorm")->setEnabled(false);
        } else {
            it("NPasteNorm")
                ->setEnabled(TreeView::stateIndex(sel) < 0 && TreeView::imageIndex(sel) == 2);
            it("NAPaste")->setEnabled(false);
        }
    } else {
        for (const char *n : guarded)
            if (it(n)->isVisible())
                it(n)->setEnabled(true);
        it("NAPaste")->setEnabled(false);
        it("NPasteNorm")->setEnabled(false);
    }
}

void TDAJBIFORM::SetAnimalPopupItems()
{
    AnimalToolBar->setEnabled(true);
    // Must run before the mirroring, which only reads the states set there.
    AnimalPopupPopup();
    auto mirror = [this](const char *button, const char *itemName) {
        QAction *a = item(QString::fromLatin1(itemName));
        QToolButton *b = toolButton(QString::fromLatin1(button));
        // The button stays in its place whatever node is selected: a button
        // that came and went moved the others under the user's mouse (a click
        // meant for one hit its neighbour). Its item hidden, it is disabled.
        setToolButtonVisible(QString::fromLatin1(button), true);
        b->setEnabled(a->isVisible() && a->isEnabled());
    };
    // The buttons follow the submenu and not the item they trigger, because AnimalPopupPopup
    // switches only the submenu as a whole.
    mirror("ATBGPlus", "NAAdd");
    mirror("ATBIPlus", "NAAdd");
    mirror("ATBFull", "NDeved");
    mirror("ATBOsn", "NDeved");
    mirror("ATBKnc", "NDeved");
    mirror("ATBNorm", "NNorm");
    mirror("ATBCut", "NACut");
    mirror("ATBPaste", "NAPaste");
    tidyToolBar(AnimalToolBar);
}

// ---------------------------------------------------------------------------
// Delete

void TDAJBIFORM::NADeleteClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!node || !node->parent())
        return;
    Table &t = DM->AnimalTable;
    const bool stored = TreeView::hasNodeData(node);
    if (stored) {
        const QString q = ShortText(QStringLiteral("С изтриването на\n") + node->text(0).toUpper() +
                                    QStringLiteral("\nЩе се изтрият всички принадлежащи\n"
                                                   "дажби, основни дажби и концентрати\n"
                                                   "и съответстващите им суровини.\n\n"
                                                   "Сигурни ли сте, че искате да изтриете?"));
        if (!Dialogs::confirm(q)) {
            AnimalTree->setFocus();
            return;
        }
    } else if (!Dialogs::confirm(QStringLiteral("Изтриване на ") + node->text(0) +
                                 QStringLiteral("?"))) {
        AnimalTree->setFocus();
        return;
    }
    if (stored) {
        // The rows go while the branch is still in the tree, since their codes are taken from its
        // nodes. A node without a row gives -1, because animalCode would return 0, the code of the
        // root.
        DeleteTreeRows(t, QStringLiteral("ANIMAL_CODE"), node, [](const QTreeWidgetItem *n) {
            return TreeView::hasNodeData(n) ? animalCode(n) : -1;
        });
    }
    QTreeWidgetItem *parent = node->parent();
    AnimalEditing = false; // an open edit of the node ends with it
    // A mark inside the deleted branch would point to a destroyed node.
    if (MarkedAnimalNode && TreeView::isInSubtree(MarkedAnimalNode, node))
        MarkedAnimalNode = nullptr;
    {
        // The node goes without the name check of a change of selection.
        const bool loading = TreesLoading;
        TreesLoading = true;
        AnimalTree->setCurrentItem(parent);
        AnimalTree->deleteNode(node);
        TreesLoading = loading;
    }
    AnimalNodeText = parent->text(0);
    unlockAfterNameEdit();
    AnimalTree->setFocus();
    // animalTreeChange skipped this refresh while TreesLoading was set, so it is made up for here.
    SetAnimalPopupItems();
}

// ---------------------------------------------------------------------------
// Moves

bool TDAJBIFORM::animalPasteAllowed(QTreeWidgetItem *target) const
{
    QTreeWidgetItem *m = MarkedAnimalNode;
    if (!m || !target || !TreeView::hasNodeData(target))
        return false;
    if (target == m)
        return false;
    // The marked node already stands right before this category: with A, B and A cut, pasting on B
    // would leave A, B.
    if (TreeView::imageIndex(target) == 2 && TreeView::previousSibling(target) == m)
        return false;
    if (TreeView::imageIndex(target) == 0 && m->parent() == target)
        return false;
    if (TreeView::imageIndex(m) == 0 && TreeView::isInSubtree(target, m))
        return false;
    return true;
}

// A group as target takes the node in as its last child; a category gets it placed directly before
// itself, under the same parent. False means that nothing was moved. After a success m_moveClash
// tells whether the new parent already has a child of that name, which does not stop the move.
bool TDAJBIFORM::MoveAnimalNode(QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    if (!node || !target || !TreeView::hasNodeData(node))
        return false;
    const int image = TreeView::imageIndex(target);
    if (image != 0 && image != 2)
        return false;
    // Moving a node into its own branch would cut that branch off from the root.
    if (TreeView::isInSubtree(target, node))
        return false;
    Table &t = DM->AnimalTable;
    t.setFiltered(false);
    QTreeWidgetItem *oldParent = node->parent();
    QTreeWidgetItem *newParent = image == 0 ? target : target->parent();
    if (!newParent)
        return false;
    const int code = animalCode(node);
    const auto codeOf = [](const QTreeWidgetItem *n) { return animalCode(n); };
    const QString codeField = QStringLiteral("ANIMAL_CODE");
    const QString orderField = QStringLiteral("ANIMAL_ORDER");
    bool clash = false;
    // The rows first, in one transaction; the node moves only once they are
    // committed, so that a failed write leaves the tree as the table is.
    db::Transaction tx(t.session());
    if (newParent != oldParent) {
        int maxOrder = 0;
        for (int i = 0; i < newParent->childCount(); ++i) {
            QTreeWidgetItem *s = newParent->child(i);
            // Looks up the highest order among the new siblings; with 1, 2 and 4 the node gets 5.
            // For a category as target this is provisional and the renumbering below replaces it.
            if (s != node && TreeView::hasNodeData(s))
                maxOrder = std::max(maxOrder, RowInt(t, codeField, animalCode(s), orderField));
        }
        if (t.locate(codeField, code)) {
            t.edit();
            t.field(QStringLiteral("ANIMAL_OWNER")).setValue(animalCode(newParent));
            t.field(orderField).setValue(maxOrder + 1);
            t.post();
        }
        QList<int> rest = ChildCodes(oldParent, codeOf);
        // The node still hangs under its old parent in the tree, so its code must be taken out
        // before the remaining siblings are renumbered.
        rest.removeAll(code);
        RenumberCodes(t, codeField, orderField, rest);
        for (int i = 0; i < newParent->childCount(); ++i) {
            QTreeWidgetItem *s = newParent->child(i);
            if (s != node && sameText(s->text(0), node->text(0)))
                clash = true;
        }
    }
    // Only a category as target fixes a position. With children 10, 11, 12 and node 20 dropped on
    // 11, the wanted order is 10, 20, 11, 12. A node moved into a group already has the last
    // order.
    if (image == 2)
        RenumberCodes(t, codeField, orderField, ChildCodes(newParent, codeOf, node, target));
    tx.commit();

    AnimalTree->moveNode(node, newParent, image == 2 ? target : nullptr);
    ReopenAnimalTable();
    newParent->setExpanded(true);
    m_moveClash = clash;
    return true;
}

bool TDAJBIFORM::animalTreeDragOver(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    if (!dragged || OtherCatPanel->isVisible() || MarkedAnimalNode || AnimalEditing)
        return false;
    // Dropping a node on its own parent would not change its group.
    if (!target || target == dragged || target == dragged->parent())
        return false;
    return !TreeView::isInSubtree(target, dragged);
}

void TDAJBIFORM::animalTreeDragDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    // Checked again at the drop, so that the move does not depend on an earlier answer given while
    // dragging.
    if (!animalTreeDragOver(dragged, target))
        return;
    // m_moveClash is set only by a move that succeeded, so it is read after that test. On a clash
    // the editor opens so that the user can choose another name.
    if (MoveAnimalNode(dragged, target) && m_moveClash) {
        AnimalTree->selectNode(dragged);
        startTreeEdit(AnimalTree, dragged);
    }
}

// Nothing is moved yet: the node is only marked, and NAPasteClick does the work. The test for a
// positive code leaves out the root and nodes without a row.
void TDAJBIFORM::NACutClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!node || animalCode(node) <= 0)
        return;
    MarkedAnimalNode = node;
    TreeView::setStateIndex(node, 4);
    BeginAnimalPaste();
    AnimalTree->setFocus();
    AnimalTree->viewport()->update();
}

void TDAJBIFORM::NAPasteClick()
{
    QTreeWidgetItem *target = AnimalTree->currentItem();
    if (!target || !TreeView::hasNodeData(target))
        return;
    // Without a cut mark there is nothing to paste, so only the pending state is ended.
    if (!MarkedAnimalNode || TreeView::stateIndex(MarkedAnimalNode) != 4) {
        EndAnimalPaste();
        return;
    }
    // The mark stays, so the user can choose another target or press Escape.
    if (!animalPasteAllowed(target))
        return;
    QTreeWidgetItem *m = MarkedAnimalNode;
    if (!MoveAnimalNode(m, target))
        return;
    const bool clash = m_moveClash;
    {
        const bool loading = TreesLoading;
        // The moved node is selected without the name check on the node being left.
        TreesLoading = true;
        AnimalTree->setCurrentItem(m);
        TreesLoading = loading;
    }
    TreeView::setStateIndex(m, -1);
    // The mark must be gone before the editor starts, because animalTreeEditing refuses any edit
    // while a node is marked.
    MarkedAnimalNode = nullptr;
    EndAnimalPaste();
    AnimalNodeText = m->text(0);
    if (clash)
        startTreeEdit(AnimalTree, m);
    AnimalTree->viewport()->update();
}

void TDAJBIFORM::BeginAnimalPaste()
{
    setPending(Pending::AnimalMark);
}

void TDAJBIFORM::EndAnimalPaste()
{
    // A mark in the other tree may still be waiting, and its pending state is then restored
    // instead of cleared.
    setPending(MarkedSrvnNode ? Pending::SrvnMark : Pending::None);
}

void TDAJBIFORM::ATBUpClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    QTreeWidgetItem *prev = TreeView::previousSibling(node);
    if (!node || !prev || !node->parent())
        return;
    // Only the two order numbers change places: with 3 before 4, the lower node gets 3 and the
    // upper one 4. The tree follows only if the swap in the table succeeded.
    if (SwapOrders(DM->AnimalTable, QStringLiteral("ANIMAL_CODE"), QStringLiteral("ANIMAL_ORDER"),
                   animalCode(node), animalCode(prev))) {
        AnimalTree->moveNode(node, node->parent(), prev);
        ReopenAnimalTable();
    }
}

void TDAJBIFORM::ATBDnClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    QTreeWidgetItem *next = TreeView::nextSibling(node);
    if (!node || !next || !node->parent())
        return;
    if (SwapOrders(DM->AnimalTable, QStringLiteral("ANIMAL_CODE"), QStringLiteral("ANIMAL_ORDER"),
                   animalCode(node), animalCode(next))) {
        // Moves the next node in front of the current one, which gives the same order while the
        // current node itself stays where it is.
        AnimalTree->moveNode(next, node->parent(), node);
        ReopenAnimalTable();
    }
}

void TDAJBIFORM::ATBLUpClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    // Goes through selectNode, so an unsaved or changed name is checked before the selection
    // leaves. On the root nothing happens.
    if (node && node->parent())
        AnimalTree->selectNode(node->parent());
}
