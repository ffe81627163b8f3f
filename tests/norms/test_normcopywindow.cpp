// Copying norms between categories from the main window's animal tree, on the
// real window: after the norm editor of the copy has closed, the tree's move
// buttons serve the category again without the focus having to move.

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/UserCommands.h"
#include "norms/NormNew.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

class TestNormCopyWindow : public QObject {
    Q_OBJECT
private slots:
    void moveButtonsAfterACopy();
    void toolbarAfterACopy();
};

void TestNormCopyWindow::moveButtonsAfterACopy()
{
    MainWindowFixture f;
    AddTwoSpeciesTrees(f);
    f.exec(QStringLiteral(
        "INSERT INTO DPARAM (PARAM_CODE, PARAM_NAME, PARAM_OZN) VALUES (1, 'ЖИВА МАСА', 'ЖМ')"));
    std::unique_ptr<TDAJBIFORM> w(f.openWindow());
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto child = [](QTreeWidgetItem *node, const QString &text) -> QTreeWidgetItem * {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    };
    QTreeWidgetItem *cattle = child(w->AnimalTree->topLevelItem(0), QStringLiteral("Говеда"));
    QTreeWidgetItem *heifers = child(cattle, QStringLiteral("Юници"));
    QTreeWidgetItem *cows = child(cattle, QStringLiteral("Крави"));
    QVERIFY(heifers && cows);
    w->AnimalTree->setFocus();
    QVERIFY(w->AnimalTree->selectNode(heifers));
    w->findChild<QAction *>(QStringLiteral("NCopyAll"))->trigger();
    QVERIFY(w->AnimalTree->selectNode(cows));
    auto *up = w->findChild<QToolButton *>(QStringLiteral("ATBUp"));
    QVERIFY(up);
    QVERIFY(up->isEnabled());
    // The copy pasted from the tree's popup; the editor is a window of its
    // own that takes the focus, and is closed.
    DialogScript script;
    script.yes();
    bool given = false;
    QVERIFY(RunInModalForm<TNormForm>(
        [&] {
            given = ChooseContextItemAtCurrent(w->AnimalTree, QStringLiteral("NPasteNorm"));
        },
        [](TNormForm *form) { form->close(); }));
    QVERIFY(given);
    QVERIFY(!w->MarkedAnimalNode);
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_VERIFY(w->AnimalTree->hasFocus());
    QVERIFY(up->isEnabled());
}

// The copy pasted through the main window's menu, its editor run in its own
// modal loop and left with "Изход": the main window is active again with the
// focus in the tree, and the animal toolbar serves the category at once,
// without a click on the tree.
void TestNormCopyWindow::toolbarAfterACopy()
{
    MainWindowFixture f;
    AddTwoSpeciesTrees(f);
    f.exec(QStringLiteral(
        "INSERT INTO DPARAM (PARAM_CODE, PARAM_NAME, PARAM_OZN) VALUES (1, 'ЖИВА МАСА', 'ЖМ')"));
    std::unique_ptr<TDAJBIFORM> w(f.openWindow());
    QVERIFY(ShowActive(w.get()));
    auto child = [](QTreeWidgetItem *node, const QString &text) -> QTreeWidgetItem * {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    };
    QTreeWidgetItem *cattle = child(w->AnimalTree->topLevelItem(0), QStringLiteral("Говеда"));
    QTreeWidgetItem *heifers = child(cattle, QStringLiteral("Юници"));
    QTreeWidgetItem *cows = child(cattle, QStringLiteral("Крави"));
    QVERIFY(heifers && cows);
    w->AnimalTree->setFocus();
    QTRY_VERIFY(w->AnimalTree->hasFocus());
    QVERIFY(w->AnimalTree->selectNode(heifers));
    w->item(QStringLiteral("NCopyAll"))->trigger();
    QVERIFY(w->AnimalTree->selectNode(cows));
    QVERIFY(w->AnimalToolBar->isEnabled());
    QAction *paste = w->item(QStringLiteral("NPasteNorm"));
    QVERIFY(paste->isEnabled());
    DialogScript script;
    script.realBoxes().yes();
    const bool ran =
        RunInModalForm<TNormForm>([paste] { paste->trigger(); },
                                  [](TNormForm *form) {
                                      QMenuBar *bar = form->MainPkztMenu;
                                      const QPoint at = bar->actionGeometry(form->NPExit).center();
                                      QTest::mouseMove(bar, at);
                                      QTest::mousePress(bar, Qt::LeftButton, {}, at, 50);
                                      QTest::mouseRelease(bar, Qt::LeftButton, {}, at, 50);
                                      QTRY_VERIFY(!form->isVisible());
                                  });
    QVERIFY(ran);
    QVERIFY(!w->MarkedAnimalNode);
    // No click on the tree and no other window's help: the main window is
    // active again with the focus in the tree.
    QTRY_VERIFY(w->isActiveWindow());
    QTRY_VERIFY(w->AnimalTree->hasFocus());
    QTRY_VERIFY(w->AnimalToolBar->isEnabled());
    auto *norm = w->findChild<QToolButton *>(QStringLiteral("ATBNorm"));
    QVERIFY(norm);
    QTRY_VERIFY(norm->isEnabled());
    QVERIFY(w->findChild<QToolButton *>(QStringLiteral("ATBUp"))->isEnabled());
}

QTEST_MAIN(TestNormCopyWindow)
#include "test_normcopywindow.moc"
