// A rename in the trees given up with Esc, as the user does it: the node
// double clicked (or a new node added), Esc in its name editor. Nothing stays
// pending: the menus, "СПИСЪК ЖИВОТНИ" and the trees answer again at once,
// the node keeps its name (a new one goes away).

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

class TestTreeRename : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    static bool enabled(QAction *a) { return a && a->isEnabled(); }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        w = OpenOnCowsWithCorn(*f);
        QVERIFY(ShowActive(w));
    }
    void cleanup() { CloseWindow(w, f); }

    void escEndsTheRename_data()
    {
        QTest::addColumn<bool>("srvnTree");
        QTest::addColumn<bool>("rationView");
        QTest::addColumn<QString>("node");
        QTest::newRow("ingredient, ration view") << true << true << "Царевица";
        QTest::newRow("ingredient group, ration view") << true << true << "Фуражи";
        QTest::newRow("ingredient, catalogue") << true << false << "Царевица";
        QTest::newRow("category, catalogue") << false << false << "Крави";
    }
    void escEndsTheRename()
    {
        QFETCH(bool, srvnTree);
        QFETCH(bool, rationView);
        QFETCH(QString, node);
        DialogScript script;
        if (rationView) {
            OpenNewFullRation(w);
            QVERIFY(w->rationViewShown());
        }
        TreeView *tree = srvnTree ? w->SrvnTree : w->AnimalTree;
        QTreeWidgetItem *item = FindTreeNode(tree, node);
        QVERIFY(item);
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(tree->isEditing());
        QVERIFY(w->commandPending());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("X"));
        QTest::keyClick(editor, Qt::Key_Escape);

        QVERIFY(!tree->isEditing());
        QVERIFY(!w->commandPending());
        QCOMPARE(item->text(0), node);
        if (rationView)
            QVERIFY(enabled(w->item(QStringLiteral("NSpis"))));
        else
            QVERIFY(enabled(w->item(QStringLiteral("NExit"))));
        // the same node can be renamed again at once
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(tree->isEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w->commandPending());
        QCOMPARE(script.texts(), QStringList());
    }

    // A name refused with a message (a real box that takes the focus) and
    // then corrected: the node takes the new name and the keyboard is back
    // on the tree, in the active main window.
    void focusBackAfterARefusedName_data()
    {
        QTest::addColumn<bool>("srvnTree");
        QTest::addColumn<bool>("rationView");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("inRation"); // the ingredient is one of the ration's
        // the blank name left with a click on another node instead of Enter
        QTest::addColumn<bool>("byClick");
        for (bool byClick : {false, true}) {
            const char *end = byClick ? ", left by a click" : "";
            QTest::addRow("ingredient, ration view%s", end) << true << true << "Царевица" << false
                                                            << byClick;
            QTest::addRow("ingredient of the ration%s", end)
                << true << true << "Царевица" << true << byClick;
            QTest::addRow("ingredient, catalogue%s", end) << true << false << "Царевица" << false
                                                          << byClick;
            QTest::addRow("category, catalogue%s", end) << false << false << "Крави" << false
                                                        << byClick;
        }
    }
    void focusBackAfterARefusedName()
    {
        QFETCH(bool, srvnTree);
        QFETCH(bool, rationView);
        QFETCH(QString, node);
        QFETCH(bool, inRation);
        QFETCH(bool, byClick);
        if (rationView) {
            DialogScript quiet;
            OpenNewFullRation(w);
            QVERIFY(w->rationViewShown());
            if (inRation) {
                QVERIFY(SelectTreeNode(w->SrvnTree, node));
                w->item(QStringLiteral("NInDjb"))->trigger();
                QCOMPARE(w->Session->RcSrvnTable.recordCount(), 1);
            }
        }
        DialogScript script;
        script.realBoxes().ok().ok();
        TreeView *tree = srvnTree ? w->SrvnTree : w->AnimalTree;
        QTreeWidgetItem *item = FindTreeNode(tree, node);
        QVERIFY(item);
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(tree->isEditing());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        if (byClick)
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualItemRect(tree->topLevelItem(0)).center());
        else
            QTest::keyClick(editor, Qt::Key_Return);
        // "Липсва име!", once, answered; the name is asked for again.
        QStringList seen;
        QTRY_VERIFY((seen << script.texts(), !seen.isEmpty()));
        QCOMPARE(seen, QStringList{QStringLiteral("Липсва име!")});
        QTRY_VERIFY(tree->isEditing());
        // The box gone, the window manager gives the main window the focus.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(ShowActive(w));
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("N 2"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!tree->isEditing());
        QCOMPARE(item->text(0), QStringLiteral("N 2"));
        QVERIFY(!w->commandPending());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tree));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(w));
        QCOMPARE(script.texts(), QStringList());
    }

    // A new ingredient given up with Esc goes away with its edit.
    void escOnANewNodeDropsIt()
    {
        DialogScript script;
        SetDclDjbTexts(); // the name a new node shows, as at start
        QTreeWidgetItem *group = FindTreeNode(w->SrvnTree, QStringLiteral("Фуражи"));
        const int children = group->childCount();
        w->SrvnTree->setCurrentItem(group);
        w->SrvnTree->setFocus();
        w->item(QStringLiteral("NAddSrvn"))->trigger();
        QTRY_VERIFY(w->SrvnTree->isEditing());
        QCOMPARE(group->childCount(), children + 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w->SrvnTree->isEditing());
        QTRY_COMPARE(group->childCount(), children);
        QVERIFY(!w->commandPending());
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestTreeRename)
#include "test_treerename.moc"
