#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <functional>

class QTimer;

// A tree of nodes with an image, a selected image and a state image per node
// (indices into one image list), an optional data value per node, in-place
// renaming and drag and drop inside the tree. The owner decides: a change of
// the current node may be refused, an edit may be refused or restarted, and
// a drop is accepted or refused per target.
class QLineEdit;

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    enum Role {
        ImageRole = Qt::UserRole + 100,
        SelectedImageRole,
        StateImageRole,
        NodeDataRole,
    };

    explicit TreeView(QWidget *parent = nullptr);
    ~TreeView() override;

    void setImages(const QList<QIcon> &images);
    const QList<QIcon> &images() const { return m_images; }

    // Adds a last child (a top-level node for a null parent).
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, int image = -1,
                             int selectedImage = -1, int stateImage = -1);
    // Removes a node with its subtree.
    void deleteNode(QTreeWidgetItem *item);
    // Moves a node with its subtree: before `before` among `parent`'s
    // children, or as the last child when `before` is null.
    void moveNode(QTreeWidgetItem *item, QTreeWidgetItem *parent, QTreeWidgetItem *before);

    static int imageIndex(const QTreeWidgetItem *item);
    static int selectedIndex(const QTreeWidgetItem *item);
    static int stateIndex(const QTreeWidgetItem *item);
    static void setImageIndex(QTreeWidgetItem *item, int index);
    static void setSelectedIndex(QTreeWidgetItem *item, int index);
    static void setStateIndex(QTreeWidgetItem *item, int index);
    static QVariant nodeData(const QTreeWidgetItem *item);
    static bool hasNodeData(const QTreeWidgetItem *item);
    static void setNodeData(QTreeWidgetItem *item, const QVariant &data);
    static void clearNodeData(QTreeWidgetItem *item);

    // Depth below the invisible root: 0 for a top-level node.
    static int level(const QTreeWidgetItem *item);
    // True when `item` is `ancestor` or lies in its subtree.
    static bool isInSubtree(const QTreeWidgetItem *item, const QTreeWidgetItem *ancestor);
    static QTreeWidgetItem *previousSibling(const QTreeWidgetItem *item);
    static QTreeWidgetItem *nextSibling(const QTreeWidgetItem *item);
    // The node after `item` in tree order (depth first), or null.
    QTreeWidgetItem *nextInTreeOrder(const QTreeWidgetItem *item) const;

    // Starts editing a node's text; the owner's canEdit may refuse it.
    bool startEdit(QTreeWidgetItem *item);
    // Starts the edit again once the current event is handled (for an edit
    // whose text the owner refused).
    void restartEdit(QTreeWidgetItem *item);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // The most characters a name edit takes (what the stored field holds);
    // 0: no limit.
    void setEditMaxLength(int length) { m_editMaxLength = length; }
    int editMaxLength() const { return m_editMaxLength; }
    // The line edit of the name edit in progress, or null.
    QLineEdit *nameEditor() const;

    // Makes `item` current as the user would; false when the owner refused
    // to leave the current node.
    bool selectNode(QTreeWidgetItem *item);

    // The drag and drop of a node within the tree, without the mouse.
    bool canDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target) const;
    bool dropNode(QTreeWidgetItem *dragged, QTreeWidgetItem *target);
    // The node being dragged from this tree, or null.
    QTreeWidgetItem *draggedNode() const { return m_dragged; }

    // Before the current node is left for another; false keeps it.
    std::function<bool(QTreeWidgetItem *current, QTreeWidgetItem *next)> onChanging;
    // Before an edit starts; false refuses it.
    std::function<bool(QTreeWidgetItem *item)> onEditing;
    // An edit ended with the typed text. The node's text is not changed by
    // the tree: the owner sets it (and may restart the edit).
    std::function<void(QTreeWidgetItem *item, const QString &text)> onEdited;
    // An edit given up with Esc: the node keeps its text and onEdited is not
    // called; the owner ends what the edit had begun.
    std::function<void(QTreeWidgetItem *item)> onEditCancelled;
    // A drag of `dragged` over `target` (null: no node there); true accepts.
    std::function<bool(QTreeWidgetItem *dragged, QTreeWidgetItem *target)> onDragOver;
    // The picture drawn for a node in place of the image it would show
    // (its image, or its selected image while current); unset: that image.
    std::function<int(const QTreeWidgetItem *item, int image)> shownImage;
    // The drop of `dragged` on `target`.
    std::function<void(QTreeWidgetItem *dragged, QTreeWidgetItem *target)> onDragDrop;

    static QString mimeType();

    // The change of the current node is reported this many milliseconds
    // after the last move (0: at once).
    void setChangeDelay(int ms) { m_changeDelay = ms; }
    int changeDelay() const { return m_changeDelay; }

Q_SIGNALS:
    // The current node changed.
    void nodeChanged(QTreeWidgetItem *current);
    void dragStarted(QTreeWidgetItem *item);
    void dragEnded();
    void keyPressed(int key);
    void keyReleased(int key);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class TreeNodeDelegate;
    QIcon composedIcon(const QTreeWidgetItem *item, bool selected) const;
    bool mayLeaveFor(QTreeWidgetItem *next);
    QTreeWidgetItem *dragSourceOf(const QDropEvent *event) const;
    QTreeWidgetItem *itemAtPoint(const QPoint &pos) const;

    QList<QIcon> m_images;
    mutable QHash<quint64, QIcon> m_composed;
    QTreeWidgetItem *m_dragged = nullptr;
    bool m_inChanging = false;
    // A refused name is to be typed again: no node is left until it is.
    bool m_restartPending = false;
    int m_changeDelay = 0;
    int m_editMaxLength = 0;
    QTimer *m_changeTimer = nullptr;
};
