/*
 * A tree whose nodes keep their image numbers and attached data in item roles, and whose owner
 * rules on edits, node changes and drops through callbacks. Mouse presses, cursor keys and
 * selectNode ask mayLeaveFor before the current node moves; currentChanged then announces the new
 * node, at once or after a delay. Edits begin in startEdit and end in the delegate, which hands
 * the text to the owner and draws nodes with composedIcon. A drag keeps its node in m_dragged
 * while it runs, and the drag handlers accept drags of this same tree alone.
 */
#include "platform/ui/TreeView.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

// Draws a node's state image and its image (the selected image for the
// current node) and hands a finished edit to the tree's owner.
class TreeNodeDelegate : public QStyledItemDelegate {
public:
    explicit TreeNodeDelegate(TreeView *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QTreeWidgetItem *item = m_tree->itemFromIndex(index);
        if (!item)
            return;
        const bool current = m_tree->currentItem() == item;
        // A tree without the focus shows its selection dimmed.
        if (!m_tree->hasFocus()) {
            option->palette.setBrush(QPalette::Highlight,
                                     option->palette.brush(QPalette::Midlight));
            option->palette.setBrush(QPalette::HighlightedText,
                                     option->palette.brush(QPalette::Text));
        }
        const QIcon icon = m_tree->composedIcon(item, current);
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            // The width has to match the picture composedIcon makes: two squares with a gap of 2,
            // so a height of 16 gives 34.
            const int h = option->decorationSize.height();
            option->decorationSize = QSize(TreeView::stateIndex(item) >= 0 ? 2 * h + 2 : h, h);
        }
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_tree->editMaxLength() > 0)
            line->setMaxLength(m_tree->editMaxLength());
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        QTreeWidgetItem *item = m_tree->itemFromIndex(index);
        if (!line || !item) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // With onEdited set the item keeps its old text here and the owner decides what it
        // becomes; without it the typed text is stored directly.
        if (m_tree->onEdited)
            m_tree->onEdited(item, line->text());
        else
            item->setText(0, line->text());
    }

private:
    TreeView *m_tree;
};

TreeView::TreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setItemDelegate(new TreeNodeDelegate(this));
    // With this setting clicks and keys start no edit; startEdit still can, because its
    // AllEditTriggers forces the edit.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

TreeView::~TreeView() = default;

QString TreeView::mimeType()
{
    return QStringLiteral("application/x-zelta-tree-node");
}

void TreeView::setImages(const QList<QIcon> &images)
{
    m_images = images;
    // Composed icons are keyed by image numbers alone, so pictures made from the old list would be
    // served for the new one.
    m_composed.clear();
    viewport()->update();
}

QTreeWidgetItem *TreeView::addNode(QTreeWidgetItem *parent, const QString &text, int image,
                                   int selectedImage, int stateImage)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    item->setData(0, ImageRole, image);
    item->setData(0, SelectedImageRole, selectedImage);
    item->setData(0, StateImageRole, stateImage);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

void TreeView::deleteNode(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The drop handler runs while startDrag is still inside exec, and a node deleted there takes
    // its children with it. Forgetting the dragged node makes dragSourceOf return null instead of
    // a pointer to a deleted item.
    if (m_dragged && isInSubtree(m_dragged, item))
        m_dragged = nullptr;
    delete item;
}

// Takes the item out and inserts it under parent, or at the top level if parent is null. A move
// into the item's own subtree is refused, since it would cut the branch off. If before is not a
// child of the new parent, the item goes last.
void TreeView::moveNode(QTreeWidgetItem *item, QTreeWidgetItem *parent, QTreeWidgetItem *before)
{
    if (!item || item == before || (parent && isInSubtree(parent, item)))
        return;
    const bool wasCurrent = currentItem() == item;
    const bool wasExpanded = item->isExpanded();
    QTreeWidgetItem *oldParent = item->parent();
    if (oldParent)
        oldParent->removeChild(item);
    else
        takeTopLevelItem(indexOfTopLevelItem(item));
    if (parent) {
        // The position is looked up after the removal, which may have shifted it: moving A before
        // C among A, B, C finds C at 1 and gives B, A, C.
        const int at = before && before->parent() == parent ? parent->indexOfChild(before)
                                                            : parent->childCount();
        parent->insertChild(at, item);
    } else {
        const int at =
            before && !before->parent() ? indexOfTopLevelItem(before) : topLevelItemCount();
        insertTopLevelItem(at, item);
    }
    // Leaving the tree loses the item's expanded state and its place as current node, so both are
    // restored once it is back in.
    item->setExpanded(wasExpanded);
    if (wasCurrent) {
        const QSignalBlocker block(this);
        setCurrentItem(item);
    }
}

int TreeView::imageIndex(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ImageRole).toInt() : -1;
}
int TreeView::selectedIndex(const QTreeWidgetItem *item)
{
    return item ? item->data(0, SelectedImageRole).toInt() : -1;
}
int TreeView::stateIndex(const QTreeWidgetItem *item)
{
    if (!item)
        return -1;
    const QVariant v = item->data(0, StateImageRole);
    return v.isValid() ? v.toInt() : -1;
}
void TreeView::setImageIndex(QTreeWidgetItem *item, int index)
{
    if (item)
        item->setData(0, ImageRole, index);
}
void TreeView::setSelectedIndex(QTreeWidgetItem *item, int index)
{
    if (item)
        item->setData(0, SelectedImageRole, index);
}
void TreeView::setStateIndex(QTreeWidgetItem *item, int index)
{
    if (item)
        item->setData(0, StateImageRole, index);
}
QVariant TreeView::nodeData(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NodeDataRole) : QVariant();
}
bool TreeView::hasNodeData(const QTreeWidgetItem *item)
{
    return nodeData(item).isValid();
}
void TreeView::setNodeData(QTreeWidgetItem *item, const QVariant &data)
{
    if (item)
        item->setData(0, NodeDataRole, data);
}
void TreeView::clearNodeData(QTreeWidgetItem *item)
{
    if (item)
        item->setData(0, NodeDataRole, QVariant());
}

int TreeView::level(const QTreeWidgetItem *item)
{
    // Starting at -1 gives 0 for a top-level node, 1 for its children and -1 for null.
    int n = -1;
    for (; item; item = item->parent())
        ++n;
    return n;
}

// A node counts as part of its own subtree, which lets moveNode refuse a node as its own parent.
bool TreeView::isInSubtree(const QTreeWidgetItem *item, const QTreeWidgetItem *ancestor)
{
    for (; item; item = item->parent())
        if (item == ancestor)
            return true;
    return false;
}

QTreeWidgetItem *TreeView::previousSibling(const QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    if (QTreeWidgetItem *p = item->parent()) {
        const int i = p->indexOfChild(const_cast<QTreeWidgetItem *>(item));
        return i > 0 ? p->child(i - 1) : nullptr;
    }
    QTreeWidget *tree = item->treeWidget();
    const int i = tree ? tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
    return i > 0 ? tree->topLevelItem(i - 1) : nullptr;
}

QTreeWidgetItem *TreeView::nextSibling(const QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    if (QTreeWidgetItem *p = item->parent()) {
        const int i = p->indexOfChild(const_cast<QTreeWidgetItem *>(item));
        return i >= 0 && i + 1 < p->childCount() ? p->child(i + 1) : nullptr;
    }
    QTreeWidget *tree = item->treeWidget();
    const int i = tree ? tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
    return i >= 0 && i + 1 < tree->topLevelItemCount() ? tree->topLevelItem(i + 1) : nullptr;
}

// Visits parents before their children, expanded or not; null starts the walk and null ends it.
// For A with children B and C, followed by D, the calls give A, B, C, D: from C the loop climbs to
// A, whose next sibling is D.
QTreeWidgetItem *TreeView::nextInTreeOrder(const QTreeWidgetItem *item) const
{
    if (!item)
        return topLevelItemCount() ? topLevelItem(0) : nullptr;
    if (item->childCount())
        return item->child(0);
    for (const QTreeWidgetItem *p = item; p; p = p->parent())
        if (QTreeWidgetItem *n = nextSibling(p))
            return n;
    return nullptr;
}

QLineEdit *TreeView::nameEditor() const
{
    if (!isEditing() || !currentItem())
        return nullptr;
    return qobject_cast<QLineEdit *>(indexWidget(indexFromItem(currentItem())));
}

bool TreeView::startEdit(QTreeWidgetItem *item)
{
    if (!item)
        return false;
    // The node becomes current without mayLeaveFor being asked. It has to be current before the
    // edit, since nameEditor and closeEditor look for the edited node there.
    if (currentItem() != item)
        setCurrentItem(item);
    return edit(indexFromItem(item), QAbstractItemView::AllEditTriggers, nullptr);
}

void TreeView::restartEdit(QTreeWidgetItem *item)
{
    // The item may be gone by then: look it up again through its index.
    const QPersistentModelIndex index(indexFromItem(item));
    // Stays set until the timer fires, after the event being handled now has finished. Meanwhile
    // mayLeaveFor refuses other nodes where the owner has an onChanging handler.
    m_restartPending = true;
    QTimer::singleShot(0, this, [this, index] {
        m_restartPending = false;
        if (index.isValid())
            startEdit(itemFromIndex(index));
    });
}

bool TreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    QTreeWidgetItem *item = itemFromIndex(index);
    if (!item)
        return false;
    // The view offers an edit on every change of the current node and on
    // every key; only an edit the view accepts (startEdit's, or one of its
    // edit triggers) is put to the owner, so that a refusal has no side
    // effects for offers that would never start an edit anyway.
    const bool accepted =
        trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
    if (!accepted)
        return QTreeWidget::edit(index, trigger, event);
    if (onEditing && !onEditing(item))
        return false;
    return QTreeWidget::edit(index, trigger, event);
}

void TreeView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The node being edited is the current one (an edit starts on it).
    QTreeWidgetItem *item = currentItem();
    // The item is fetched before this call, as the hint can ask the view to move on to another
    // node.
    QTreeWidget::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::RevertModelCache && item && onEditCancelled)
        onEditCancelled(item);
}

// Asks the owner whether the current node may be left. The answer is yes without asking when there
// is no current node, no real change or no handler. m_inChanging also gives yes to moves made from
// inside the handler, which would otherwise be entered again.
bool TreeView::mayLeaveFor(QTreeWidgetItem *next)
{
    QTreeWidgetItem *cur = currentItem();
    if (!cur || cur == next || !onChanging || m_inChanging)
        return true;
    // The name just refused (the focus leaving its editor for the node
    // clicked ended the edit first) is asked for again: the click that took
    // the focus does not put it to the owner a second time.
    if (m_restartPending)
        return false;
    m_inChanging = true;
    const bool ok = onChanging(cur, next);
    m_inChanging = false;
    return ok;
}

bool TreeView::selectNode(QTreeWidgetItem *item)
{
    if (!mayLeaveFor(item))
        return false;
    setCurrentItem(item);
    return true;
}

void TreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // A refused press stops here, so the view neither selects nor starts a drag from it. A press
    // on empty space has no target and goes through unasked.
    if (target && !mayLeaveFor(target))
        return;
    QTreeWidget::mousePressEvent(event);
}

QModelIndex TreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTreeWidget::moveCursor(cursorAction, modifiers);
    // Handing back the present index makes the key move nothing. The question comes before the
    // view moves, while the old node is still current.
    if (next.isValid() && next != currentIndex() && !mayLeaveFor(itemFromIndex(next)))
        return currentIndex();
    return next;
}

void TreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeWidget::currentChanged(current, previous);
    // The selected image follows the current node.
    if (previous.isValid())
        update(previous);
    if (current.isValid())
        update(current);
    if (m_changeDelay <= 0) {
        Q_EMIT nodeChanged(itemFromIndex(current));
        return;
    }
    if (!m_changeTimer) {
        m_changeTimer = new QTimer(this);
        m_changeTimer->setSingleShot(true);
        connect(m_changeTimer, &QTimer::timeout, this,
                [this] { Q_EMIT nodeChanged(currentItem()); });
    }
    // Each change restarts the single-shot timer, so a run of quick moves is reported once: with a
    // delay of 300, changes at 0, 100 and 200 give one nodeChanged at about 500, for the node
    // current by then.
    m_changeTimer->start(m_changeDelay);
}

void TreeView::keyPressEvent(QKeyEvent *event)
{
    QTreeWidget::keyPressEvent(event);
    Q_EMIT keyPressed(event->key());
}

void TreeView::keyReleaseEvent(QKeyEvent *event)
{
    QTreeWidget::keyReleaseEvent(event);
    Q_EMIT keyReleased(event->key());
}

QIcon TreeView::composedIcon(const QTreeWidgetItem *item, bool selected) const
{
    int image = imageIndex(item);
    if (selected && selectedIndex(item) >= 0)
        image = selectedIndex(item);
    if (shownImage)
        image = shownImage(item, image);
    const int state = stateIndex(item);
    const bool hasImage = image >= 0 && image < m_images.size();
    const bool hasState = state >= 0 && state < m_images.size();
    if (!hasState)
        return hasImage ? m_images[image] : QIcon();
    // The state fills the upper 32 bits and the image the lower. State 3 with image 5 gives
    // 0x300000005; an image of -1 becomes 0xFFFFFFFF in the lower half, where without the cast to
    // quint32 its sign would overwrite the state.
    const quint64 key = (quint64(quint32(state)) << 32) | quint32(image);
    auto it = m_composed.constFind(key);
    if (it != m_composed.constEnd())
        return *it;
    const int h = iconSize().isValid() ? iconSize().height() : 16;
    const int e = h > 0 ? h : 16;
    // With e at 16 the picture is 34 by 16, the state drawn at 0 and the image at 18. A missing
    // image leaves its half transparent.
    QPixmap pm(2 * e + 2, e);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        m_images[state].paint(&p, QRect(0, 0, e, e));
        if (hasImage)
            m_images[image].paint(&p, QRect(e + 2, 0, e, e));
    }
    QIcon icon(pm);
    m_composed.insert(key, icon);
    return icon;
}

bool TreeView::canDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target) const
{
    if (!dragged)
        return false;
    // The owner's rule replaces the default entirely, so it also answers for a null target, the
    // empty space of the tree.
    if (onDragOver)
        return onDragOver(dragged, target);
    return target && target != dragged && !isInSubtree(target, dragged);
}

bool TreeView::dropNode(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    if (!canDrop(dragged, target))
        return false;
    if (onDragDrop)
        onDragDrop(dragged, target);
    return true;
}

void TreeView::startDrag(Qt::DropActions supportedActions)
{
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    m_dragged = item;
    Q_EMIT dragStarted(item);
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // The payload is this tree's address as decimal text, which dragSourceOf compares to tell its
    // own drags from those of another tree.
    mime->setData(mimeType(), QByteArray::number(quintptr(this)));
    mime->setText(item->text(0));
    drag->setMimeData(mime);
    const QIcon icon = composedIcon(item, true);
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(iconSize().isValid() ? iconSize() : QSize(16, 16)));
    // The drop decides what happens to the node: the drag itself never
    // removes anything from the tree.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    m_dragged = nullptr;
    Q_EMIT dragEnded();
}

// Returns the node being dragged, or null for a drag from elsewhere, even from another TreeView,
// whose payload holds a different address.
QTreeWidgetItem *TreeView::dragSourceOf(const QDropEvent *event) const
{
    const QMimeData *mime = event->mimeData();
    if (!m_dragged || !mime || !mime->hasFormat(mimeType()))
        return nullptr;
    if (mime->data(mimeType()) != QByteArray::number(quintptr(this)))
        return nullptr;
    return m_dragged;
}

QTreeWidgetItem *TreeView::itemAtPoint(const QPoint &pos) const
{
    return itemAt(pos);
}

void TreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (dragSourceOf(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeWidgetItem *dragged = dragSourceOf(event);
    if (dragged && canDrop(dragged, itemAtPoint(event->position().toPoint()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TreeView::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *dragged = dragSourceOf(event);
    QTreeWidgetItem *target = itemAtPoint(event->position().toPoint());
    // The base handler is not called, so QTreeWidget's own moving of items on a drop does not take
    // place.
    if (dragged && dropNode(dragged, target)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
