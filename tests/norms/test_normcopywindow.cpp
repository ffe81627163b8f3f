// Copying norms between categories from the main window's animal tree, on the
// real window: after the norm editor of the copy has closed, the tree's move
// buttons serve the category again without the focus having to move.

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QToolButton>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "norms/NormNew.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

class TestNormCopyWindow : public QObject {
    Q_OBJECT
private slots:
    void moveButtonsAfterACopy();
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
    // The editor is a window of its own that takes the focus, and is closed.
    Modal::ScopedHandler modal([](QDialog *d) {
        d->show();
        d->activateWindow();
        QApplication::setActiveWindow(d);
        if (!QTest::qWaitForWindowActive(d))
            return int(QDialog::Rejected);
        d->close();
        return int(QDialog::Rejected);
    });
    DialogScript script;
    script.yes();
    w->NPasteNormClick();
    QVERIFY(!w->MarkedAnimalNode);
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_VERIFY(w->AnimalTree->hasFocus());
    QVERIFY(up->isEnabled());
}

QTEST_MAIN(TestNormCopyWindow)
#include "test_normcopywindow.moc"
