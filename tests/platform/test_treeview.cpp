/*
 * Exercises a tree widget whose owner steers it through handlers: they may veto a change of the
 * current node, the start of an edit or a drop target, and they receive the finished edit or drop.
 * Each test gets a fresh visible tree of six nodes, and most act on it by keys, clicks or direct
 * calls. Some effects come later through the event loop, such as a delayed change report or the
 * closing of an editor, and are waited for.
 */
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "platform/ui/TreeView.h"

namespace {
// Gives n icons of different hues, 20 degrees apart. For 17 the last hue is 16 * 20 = 320; a hue
// must stay below 360, so n may be 18 at most.
QList<QIcon> someImages(int n)
{
    QList<QIcon> images;
    for (int i = 0; i < n; ++i) {
        QPixmap pm(16, 16);
        pm.fill(QColor::fromHsv(i * 20, 200, 200));
        images << QIcon(pm);
    }
    return images;
}

// The open cell editor, or null if there is none. Ask again after an edit restarts, as the new
// edit may have another editor.
QLineEdit *editorOf(TreeView &tree)
{
    return tree.viewport()->findChild<QLineEdit *>();
}
} // namespace

// The tree control under the animal and ingredient trees.
class TestTreeView : public QObject {
    Q_OBJECT

    TreeView *m_tree = nullptr;
    // The items belong to m_tree and die with it; init sets all these pointers again for the next
    // test.
    QTreeWidgetItem *m_root = nullptr, *m_g1 = nullptr, *m_a = nullptr, *m_b = nullptr,
                    *m_g2 = nullptr, *m_c = nullptr;

private Q_SLOTS:
    // From top to bottom the nodes are m_root, m_g1, m_a, m_b, m_g2, m_c, and the key presses in
    // the tests count on this order. Everything is expanded so that Down reaches each node and
    // each has a place to click. The image numbers go up to 15, within the 17 icons. Tests start
    // with m_a current.
    void init()
    {
        m_tree = new TreeView;
        m_tree->setImages(someImages(17));
        m_root = m_tree->addNode(nullptr, QStringLiteral("ФУРАЖИ"), 0, 1);
        m_g1 = m_tree->addNode(m_root, QStringLiteral("Група 1"), 0, 3);
        m_a = m_tree->addNode(m_g1, QStringLiteral("А"), 2, 3);
        m_b = m_tree->addNode(m_g1, QStringLiteral("Б"), 2, 3);
        m_g2 = m_tree->addNode(m_root, QStringLiteral("Група 2"), 0, 3);
        m_c = m_tree->addNode(m_g2, QStringLiteral("В"), 13, 15);
        TreeView::setNodeData(m_g1, 10);
        m_tree->expandAll();
        m_tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tree));
        m_tree->setCurrentItem(m_a);
    }
    // Deleting the tree deletes its nodes too, so none is freed separately.
    void cleanup()
    {
        delete m_tree;
        m_tree = nullptr;
    }

    // The last two arguments of addNode come back as the normal and the selected image, 13 and 15
    // for m_c. A node without a state image reports -1, and node data can be absent, which
    // hasNodeData tells.
    void nodesCarryImagesStateAndData()
    {
        QCOMPARE(TreeView::imageIndex(m_c), 13);
        QCOMPARE(TreeView::selectedIndex(m_c), 15);
        QCOMPARE(TreeView::stateIndex(m_c), -1);
        TreeView::setStateIndex(m_c, 6);
        QCOMPARE(TreeView::stateIndex(m_c), 6);
        QVERIFY(TreeView::hasNodeData(m_g1));
        QCOMPARE(TreeView::nodeData(m_g1).toInt(), 10);
        QVERIFY(!TreeView::hasNodeData(m_a));
        TreeView::clearNodeData(m_g1);
        QVERIFY(!TreeView::hasNodeData(m_g1));
        // Painting a node with a state image does not fail.
        m_tree->viewport()->repaint();
    }

    void treeOrderLevelsAndSubtrees()
    {
        QCOMPARE(TreeView::level(m_root), 0);
        QCOMPARE(TreeView::level(m_a), 2);
        // Tree order goes down into children first, then on to the next branch: after m_b, the
        // last child of its group, comes the second group. The last node has no successor.
        QCOMPARE(m_tree->nextInTreeOrder(m_b), m_g2);
        QCOMPARE(m_tree->nextInTreeOrder(m_root), m_g1);
        QCOMPARE(m_tree->nextInTreeOrder(m_c), nullptr);
        QVERIFY(TreeView::isInSubtree(m_b, m_g1));
        QVERIFY(!TreeView::isInSubtree(m_g1, m_b));
        QCOMPARE(TreeView::previousSibling(m_b), m_a);
        QCOMPARE(TreeView::nextSibling(m_b), nullptr);
    }

    // The third argument is the node to insert before; null puts the moved node last. So m_g1
    // lands at index 1 behind m_c, with both its children, and m_b then goes to index 0 in front
    // of m_c.
    void moveKeepsSubtreeAndRefusesACycle()
    {
        m_tree->moveNode(m_g1, m_g2, nullptr);
        QCOMPARE(m_g1->parent(), m_g2);
        QCOMPARE(m_g2->child(1), m_g1);
        QCOMPARE(m_g1->childCount(), 2);
        m_tree->moveNode(m_b, m_g2, m_c);
        QCOMPARE(m_g2->child(0), m_b);
        // A group cannot go into its own subtree.
        m_tree->moveNode(m_g2, m_g1, nullptr);
        QCOMPARE(m_g2->parent(), m_root);
    }

    // The handler refuses only while m_a is current and allow is false. The key, selectNode and
    // the mouse must all respect that.
    void ownerMayRefuseToLeaveTheCurrentNode()
    {
        bool allow = false;
        int asked = 0;
        m_tree->onChanging = [&](QTreeWidgetItem *cur, QTreeWidgetItem *) {
            ++asked;
            return cur != m_a || allow;
        };
        m_tree->setFocus();
        QTest::keyClick(m_tree, Qt::Key_Down);
        QCOMPARE(m_tree->currentItem(), m_a);
        QVERIFY(!m_tree->selectNode(m_c));
        const QRect r = m_tree->visualItemRect(m_c);
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(m_tree->currentItem(), m_a);
        // Three attempts were made, each asking at least once; one attempt may ask more often, so
        // the count is a lower bound.
        QVERIFY(asked >= 3);
        allow = true;
        QTest::keyClick(m_tree, Qt::Key_Down);
        QCOMPARE(m_tree->currentItem(), m_b);
    }

    // Two quick moves, from m_a over m_b to m_g2, must give a single report naming the last node.
    // Nothing may be reported before the delay of 50 ms is over.
    void aChangeIsReportedAfterItsDelay()
    {
        QList<QTreeWidgetItem *> reported;
        connect(m_tree, &TreeView::nodeChanged, this, [&](QTreeWidgetItem *i) { reported << i; });
        m_tree->setChangeDelay(50);
        m_tree->setFocus();
        QTest::keyClick(m_tree, Qt::Key_Down);
        QTest::keyClick(m_tree, Qt::Key_Down);
        QVERIFY(reported.isEmpty());
        QTRY_COMPARE(reported.size(), 1);
        QCOMPARE(reported[0], m_g2);
    }

    // The text goes to the owner's handler, which stores it and, if it is blank, asks for another
    // edit from inside that same call.
    void editEndsInTheOwnersHandlerWhichMayRestartIt()
    {
        QStringList typed;
        m_tree->onEdited = [&](QTreeWidgetItem *item, const QString &text) {
            typed << text;
            item->setText(0, text);
            if (text.trimmed().isEmpty())
                m_tree->restartEdit(item);
        };
        QVERIFY(m_tree->startEdit(m_b));
        QLineEdit *editor = editorOf(*m_tree);
        QVERIFY(editor);
        editor->setText(QString());
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(typed, QStringList{QString()});
        // Refused: the edit starts again on the same node.
        QTRY_VERIFY(m_tree->isEditing());
        // The editor is fetched again because the earlier pointer belongs to the edit that has
        // ended.
        editor = editorOf(*m_tree);
        QVERIFY(editor);
        editor->setText(QStringLiteral("Царевица"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(typed.size(), 2);
        QCOMPARE(typed.last(), QStringLiteral("Царевица"));
        QCOMPARE(m_b->text(0), QStringLiteral("Царевица"));
        QTRY_VERIFY(!m_tree->isEditing());
    }

    // Esc must neither call the owner's handler nor change the node's text.
    void escapeCancelsTheEditAndOwnerMayRefuseToStart()
    {
        int edited = 0;
        m_tree->onEdited = [&](QTreeWidgetItem *, const QString &) { ++edited; };
        QVERIFY(m_tree->startEdit(m_a));
        QLineEdit *editor = editorOf(*m_tree);
        QVERIFY(editor);
        editor->setText(QStringLiteral("x"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!m_tree->isEditing());
        QCOMPARE(edited, 0);
        QCOMPARE(m_a->text(0), QStringLiteral("А"));

        // Agrees only for nodes with a parent, so the root is refused: startEdit returns false and
        // no editor opens.
        m_tree->onEditing = [&](QTreeWidgetItem *item) { return item->parent() != nullptr; };
        QTRY_VERIFY(!m_tree->isEditing());
        QVERIFY(!m_tree->startEdit(m_root));
        QVERIFY(!m_tree->isEditing());
    }

    // Only startEdit may ask. The count stays 0 through two changes of node, an arrow key, F2 and
    // a letter, and is 1 after the explicit call.
    void onlyRealEditsAreOfferedToTheOwner()
    {
        // Moving through the tree and typing must not ask the owner to start
        // an edit: the owner locks the window when it agrees.
        int asked = 0;
        m_tree->onEditing = [&](QTreeWidgetItem *) {
            ++asked;
            return true;
        };
        m_tree->setFocus();
        m_tree->setCurrentItem(m_b);
        m_tree->setCurrentItem(m_c);
        QTest::keyClick(m_tree, Qt::Key_Up);
        QTest::keyClick(m_tree, Qt::Key_F2);
        QTest::keyClick(m_tree, Qt::Key_X);
        QCOMPARE(asked, 0);
        QVERIFY(!m_tree->isEditing());
        QVERIFY(m_tree->startEdit(m_a));
        QCOMPARE(asked, 1);
    }

    // onDragOver judges each pair of dragged node and target, and onDragDrop runs only for an
    // accepted one. Of the four tries only m_a onto the second group passes, so one drop is
    // recorded. The move itself is made by the owner's handler.
    void dropAsksTheOwnerPerTarget()
    {
        QList<QPair<QTreeWidgetItem *, QTreeWidgetItem *>> drops;
        m_tree->onDragOver = [&](QTreeWidgetItem *dragged, QTreeWidgetItem *target) {
            return target && target != dragged && target != dragged->parent() &&
                   !TreeView::isInSubtree(target, dragged);
        };
        m_tree->onDragDrop = [&](QTreeWidgetItem *dragged, QTreeWidgetItem *target) {
            drops.append(qMakePair(dragged, target));
            m_tree->moveNode(dragged, target, nullptr);
        };
        QVERIFY(!m_tree->dropNode(m_g1, m_a)); // into its own subtree
        QVERIFY(!m_tree->dropNode(m_a, m_g1)); // onto its parent
        QVERIFY(!m_tree->dropNode(m_a, nullptr));
        QVERIFY(m_tree->dropNode(m_a, m_g2));
        QCOMPARE(drops.size(), 1);
        QCOMPARE(m_a->parent(), m_g2);
    }

    void dragFromElsewhereIsIgnored()
    {
        // The handlers as a drag over the tree calls them, for a drag that
        // did not start in this tree.
        struct Tree : TreeView {
            using TreeView::dragMoveEvent;
            using TreeView::dropEvent;
        } tree;
        // A separate tree is needed because the event handlers are protected in TreeView and are
        // opened up only in this local subclass.
        QTreeWidgetItem *a = tree.addNode(nullptr, QStringLiteral("a"));
        tree.addNode(nullptr, QStringLiteral("b"));
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        int drops = 0;
        // The owner would accept any target, so a refusal can come only from the tree itself.
        tree.onDragOver = [](QTreeWidgetItem *, QTreeWidgetItem *) { return true; };
        tree.onDragDrop = [&](QTreeWidgetItem *, QTreeWidgetItem *) { ++drops; };
        QMimeData mime;
        // The data has the tree's own format and even this tree's address; that must not be
        // enough, as no drag was started here.
        mime.setData(TreeView::mimeType(), QByteArray::number(quintptr(&tree)));
        const QPoint at = tree.visualItemRect(a).center();
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        // Called directly, without a real drag; the event must stay unaccepted and the drop must
        // not reach the owner.
        tree.dragMoveEvent(&move);
        QVERIFY(!move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        tree.dropEvent(&drop);
        QCOMPARE(drops, 0);
    }
};

// Widgets, icons and pixmaps need the GUI application that this macro sets up.
QTEST_MAIN(TestTreeView)
#include "test_treeview.moc"
