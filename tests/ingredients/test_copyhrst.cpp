// Copying an ingredient's nutritive value in the main window's ingredient
// tree: the source is marked, a No keeps the mark, Yes opens the editor on
// the target, which holds the copy already saved.

#include <QAction>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/UserCommands.h"
#include "core/DMu.h"
#include "ingredients/Hrstoin.h"
#include "platform/db/Session.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

// Each test builds its own database and main window, then drives the tree's copy and paste
// commands. CopyHrStSrvnCode in the window carries the state between the two: the code of the
// marked source, or 0 when no copy is pending.
class TestCopyHrSt : public QObject {
    Q_OBJECT

    static QTreeWidgetItem *node(QTreeWidget *tree, const QString &name)
    {
        // The search is recursive because the ingredients sit below a group node. The first match
        // wins, so names must be unique within a test's tree.
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QVariant stored(qint32 srvn, qint32 pkzt)
    {
        db::Statement q(DM->database().get(), QStringLiteral("SELECT HRST_STOIN FROM DHrSt WHERE "
                                                             "HRST_SRVN = ? AND HRST_PKZT = ?"));
        q.bindAll({srvn, pkzt});
        // A missing row gives the text "no row", which is a valid QVariant, while a NULL value
        // gives an invalid one. A check with isValid() can therefore tell an emptied value from a
        // deleted row.
        return q.step() ? q.value(0) : QVariant(QStringLiteral("no row"));
    }
    static int count(const QString &sql)
    {
        db::Statement q(DM->database().get(), sql);
        // The result of step() is not checked, so the query must return a row, as SELECT COUNT(*)
        // does even when nothing matches.
        q.step();
        return int(q.int64(0));
    }

private slots:
    void copyOntoAnotherIngredient()
    {
        MainWindowFixture f;
        f.addSrvn(1, 0, QStringLiteral("Концентрати"), false, 1);
        f.addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f.addSrvn(3, 1, QStringLiteral("Пшеница"), true, 2, 0, 4);
        f.addSrvn(4, 1, QStringLiteral("Овес"), true, 3, 0, 4);
        f.exec(QStringLiteral(
            "INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_NAME, PKZT_OZN, PKZT_ORDER, PKZT_DIM, "
            "PKZT_PREC) VALUES (1, 'Влага', 'ВЛ', 1, 1, 1), (2, 'Сухо вещество', 'СВ', 2, 1, 1), "
            "(3, 'Протеин', 'СП', 3, 1, 2), (4, 'Мазнини', 'СМ', 4, 1, 2)"));
        // The source, 2, has moisture 12, dry matter 88 and protein 10, but no fat. The target, 4,
        // differs in all three and has fat 2.5 as well, so a value left over from before the copy
        // shows up in the checks.
        f.exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, HRST_STOIN, "
                              "HRST_DIM, HRST_PREC) VALUES (2, 1, 1, 12, 1, 1), "
                              "(2, 2, 2, 88, 1, 1), (2, 3, 3, 10, 1, 2), (4, 1, 1, 14, 1, 1), "
                              "(4, 2, 2, 86, 1, 1), (4, 3, 3, 9, 1, 2), (4, 4, 4, 2.5, 1, 2)"));
        // This term makes the target's fat 0.25 × protein. The source has no terms, so none may
        // remain on the target after the copy.
        f.exec(QStringLiteral("INSERT INTO DSDPND (SDPND_SCODE, SDPND_ORDER, SDPND_DCODE, "
                              "SDPND_OCODE, SDPND_DDIM, SDPND_ODIM, SDPND_KOEF) "
                              "VALUES (4, 1, 4, 3, 1, 1, 0.25)"));
        // The window is declared after the fixture and so is destroyed before it, while the
        // database still exists.
        std::unique_ptr<TDAJBIFORM> w(f.openWindow());
        QVERIFY(ShowActive(w.get()));
        TreeView *tree = w->SrvnTree;
        tree->setCurrentItem(node(tree, QStringLiteral("Ечемик")));
        QVERIFY(ChooseContextItemAtCurrent(tree, QStringLiteral("NCopyHrSt")));
        QCOMPARE(w->CopyHrStSrvnCode, 2);
        // State image 5 marks the source node in the tree; it goes back to -1 once the copy is
        // done.
        QCOMPARE(TreeView::stateIndex(node(tree, QStringLiteral("Ечемик"))), 5);

        DialogScript script;
        // No: the mark stays for another target.
        tree->setCurrentItem(node(tree, QStringLiteral("Пшеница")));
        // The answer is queued before the command, because the question is asked and answered
        // inside the call that chooses the menu item.
        script.no();
        QVERIFY(ChooseContextItemAtCurrent(tree, QStringLiteral("NPasteHrSt")));
        QCOMPARE(script.texts(), QStringList{"Копиране на хранителната стойност\nот ЕЧЕМИК\n"
                                             "в ПШЕНИЦА"});
        QCOMPARE(w->CopyHrStSrvnCode, 2);

        QString caption;
        QString shownProtein;
        tree->setCurrentItem(node(tree, QStringLiteral("Овес")));
        script.yes();
        // Yes opens the nutritive value editor on the target, modal.
        bool given = false;
        // The paste command does not return until the editor closes, so the second lambda does its
        // reading while the first is still waiting. It only collects texts and closes the form; a
        // QCOMPARE failing in there would leave the lambda before close() is reached.
        QVERIFY(RunInModalForm<THrStoinForm>(
            [&] { given = ChooseContextItemAtCurrent(tree, QStringLiteral("NPasteHrSt")); },
            [&](THrStoinForm *form) {
                caption = form->windowTitle();
                shownProtein = form->Model().ValueTextOf(form->Model().RowOf(3));
                form->close();
            }));
        QVERIFY(given);
        // Only the second question is expected, since the earlier texts() call already took the
        // first one.
        QCOMPARE(script.texts(),
                 QStringList{"Копиране на хранителната стойност\nот ЕЧЕМИК\nв ОВЕС"});
        QCOMPARE(caption, QStringLiteral("Хранителна стойност на ОВЕС"));
        QCOMPARE(shownProtein, QStringLiteral("10"));
        // Protein went from 9 to 10 and moisture from 14 to 12. Both are read from the table, so
        // the copy is known to be saved and not just shown.
        QCOMPARE(stored(4, 3).toDouble(), 10.0);
        QCOMPARE(stored(4, 1).toDouble(), 12.0);
        // The fat value the source lacks is emptied, the target's own term gone.
        QVERIFY(!stored(4, 4).isValid());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM DSDPND WHERE SDPND_SCODE = 4")), 0);
        // A finished paste ends the pending copy, unlike the refused one above, which kept code 2.
        QCOMPARE(w->CopyHrStSrvnCode, 0);
        QCOMPARE(TreeView::stateIndex(node(tree, QStringLiteral("Ечемик"))), -1);
    }

    // While a copy is pending the tree's popup offers only its paste: on
    // another ingredient "Запис на копираната хранителна стойност" is
    // enabled and "Копиране на хранителна стойност" is not; on the marked
    // ingredient neither.
    void pendingCopyOffersOnlyThePaste()
    {
        MainWindowFixture f;
        f.addSrvn(1, 0, QStringLiteral("Концентрати"), false, 1);
        f.addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f.addSrvn(3, 1, QStringLiteral("Пшеница"), true, 2, 0, 4);
        std::unique_ptr<TDAJBIFORM> w(f.openWindow());
        TreeView *tree = w->SrvnTree;
        // The actions are taken from the window and checked directly, without opening the popup.
        // Their enabled state depends on the current node, so it is read again after each
        // setCurrentItem().
        QAction *copy = w->item(QStringLiteral("NCopyHrSt"));
        QAction *paste = w->item(QStringLiteral("NPasteHrSt"));
        tree->setCurrentItem(node(tree, QStringLiteral("Ечемик")));
        // QAction::trigger() does nothing on a disabled action, so this is checked before the copy
        // is started.
        QVERIFY(copy->isEnabled());
        copy->trigger();
        QCOMPARE(w->CopyHrStSrvnCode, 2);
        tree->setCurrentItem(node(tree, QStringLiteral("Пшеница")));
        QVERIFY(!copy->isEnabled());
        QVERIFY(paste->isEnabled());
        // Back on the source, paste is off as well, since the copy would go onto itself.
        tree->setCurrentItem(node(tree, QStringLiteral("Ечемик")));
        QVERIFY(!copy->isEnabled());
        QVERIFY(!paste->isEnabled());
    }
};

QTEST_MAIN(TestCopyHrSt)
#include "test_copyhrst.moc"
