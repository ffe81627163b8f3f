// The ration's ingredient commands on the real window: rounding to the
// desired total, removing the ingredients without quantity, the checks of a
// typed row and a delete from the navigator.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "norms/FullKind.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"

// Drives an open ration through the window's own menu items and grid, then compares the ingredient
// table, the session's total, the matrix and the tree icons. An ingredient enters through put(),
// gets its quantity through type(), and the post runs the checks and the recomputation. init()
// builds a new fixture and window for each test and cleanup() closes them, so a test must open its
// ration and put its ingredients before it touches a row. The helpers share the table's current
// row, which locate() moves.
class TestGridsWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        return FindTreeNode(tree, text);
    }
    void openNewFull() { OpenNewFullRation(w); }
    // The command acts on the tree's current item, so the node is selected before the action is
    // triggered.
    void put(const char *name)
    {
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QString::fromUtf8(name)));
        w->item(QStringLiteral("NInDjb"))->trigger();
    }
    db::Table &srvn() { return w->Session->RcSrvnTable; }
    DBGrid *grid() { return w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid")); }
    // Types a text into a cell of the current row as the user does: the
    // cell is entered and double clicked (editing is off after a scroll).
    bool typeCell(const char *field, const QString &text)
    {
        DBGrid *g = grid();
        const int col = g->columnIndex(QString::fromLatin1(field));
        // The row comes from the table's current record, so the caller must have located the
        // ingredient first.
        const QModelIndex i = g->model()->index(srvn().currentIndex(), col);
        g->setCurrentIndex(i);
        Q_EMIT g->doubleClicked(i);
        // Writes the text into the record but does not post it. The row checks run at post(), so
        // even a wrong value is accepted here.
        return g->model()->setData(i, text, Qt::EditRole);
    }
    // Types a quantity and posts the row.
    void type(qint32 code, double kol)
    {
        QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), code));
        QVERIFY(typeCell("RCSRVN_KOLICH", QString::number(kol)));
        srvn().post();
    }
    // Returns a marker text when the ingredient has no row, which keeps a removed row apart from
    // an empty or zero quantity. It also moves the table's current row.
    QVariant kol(qint32 code)
    {
        if (!srvn().locate(QStringLiteral("RCSRVN_CODE"), code))
            return QStringLiteral("<no row>");
        return srvn().field(QStringLiteral("RCSRVN_KOLICH")).value();
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(5, 1, QStringLiteral("Царевица"), true, 4, 0, 4);
        f->addSrvn(6, 1, QStringLiteral("Слама"), true, 5, 0, 3);
        f->addSrvn(7, 1, QStringLiteral("Сено"), true, 6, 0, 3);
        // An UPDATE reaches only rows that already exist, so it follows the three addSrvn calls.
        // The window is opened last, on the finished data.
        f->exec(QStringLiteral("UPDATE DSrvn SET SRVN_PREC = -1"));
        AddIndicators(*f);
        w = OpenOnCows(*f);
    }
    void cleanup() { CloseWindow(w, f); }

    void roundingToTheDesiredTotal()
    {
        DialogScript script;
        openNewFull();
        put("Царевица");
        put("Слама");
        type(5, 7.6);
        type(6, 7.6);
        QCOMPARE(w->Session->DjbTotalKol, 15.2);
        w->CFullkol->setVisible(true);
        w->CFullkol->setChecked(true);
        w->EFullKol->setText(QStringLiteral("15.2"));
        w->item(QStringLiteral("NRounding"))->trigger();
        // 7.6 is rounded to 8 and the last ingredient takes what is left of the desired total,
        // 15.2 - 8 = 7.2, instead of its own rounded value.
        QCOMPARE(kol(5).toDouble(), 8.0);
        // The remainder comes from binary fractions, so it is compared within 1e-9 and not
        // exactly.
        QVERIFY(qAbs(kol(6).toDouble() - 7.2) < 1e-9);
        QVERIFY(qAbs(w->Session->DjbTotalKol - 15.2) < 1e-9);
        // without the desired total it only rounds
        w->CFullkol->setChecked(false);
        // This pass starts from 8 and 7.2: the 8 stays, 7.2 becomes 7, and the total drops to 15.
        w->item(QStringLiteral("NRounding"))->trigger();
        QCOMPARE(kol(6).toDouble(), 7.0);
        QCOMPARE(w->Session->DjbTotalKol, 15.0);
        QCOMPARE(script.texts(), QStringList());
    }

    void typedRowsAreCheckedAndRecomputed()
    {
        DialogScript script;
        openNewFull();
        put("Царевица");
        type(5, 10.0);
        QCOMPARE(w->Session->DjbTotalKol, 10.0); // recomputed after the post
        script.ok();
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("-1")));
        QVERIFY_THROWS_EXCEPTION(db::Abort, srvn().post());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Количеството трябва да е >=0")});
        // The refused post keeps the record in edit, so the next cells can be typed without
        // starting a new edit.
        QVERIFY(srvn().state() == db::Table::State::Edit);
        // Puts a valid quantity back first, so that the minimum of 0 is the one error left in the
        // row.
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("10")));
        QVERIFY(typeCell("RCSRVN_MIN", QStringLiteral("0")));
        script.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, srvn().post());
        // Only the second message is listed, because texts() hands out what was shown since it was
        // last called.
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Минимумът трябва да е по-голям от 0.")});
        srvn().cancel();
        // the program's own posts are not checked
        srvn().edit();
        // The same minimum of 0 that was refused above is set on the field directly, not through
        // the grid, and the post goes through without a message.
        srvn().field(QStringLiteral("RCSRVN_MIN")).setValue(0.0);
        srvn().post();
        QCOMPARE(script.texts(), QStringList());
    }

    void zeroQuantitiesAndNavigatorDelete()
    {
        DialogScript script;
        openNewFull();
        put("Царевица");
        put("Слама");
        put("Сено");
        // A typed 0 is a value, unlike the empty quantity of Слама, which is never typed. NSZero
        // must tell the two apart.
        type(5, 0.0);
        type(7, 4.0);
        // The node shows state 6 while its ingredient is in the ration; the later checks for
        // another state prove that the removal reached the tree.
        QCOMPARE(TreeView::stateIndex(node(w->SrvnTree, QStringLiteral("Слама"))), 6);
        w->item(QStringLiteral("NSZero"))->trigger();
        // Слама had no quantity; a typed 0 stays
        QCOMPARE(kol(6).toString(), QStringLiteral("<no row>"));
        QCOMPARE(kol(5).toDouble(), 0.0);
        QVERIFY(TreeView::stateIndex(node(w->SrvnTree, QStringLiteral("Слама"))) != 6);
        // rowOf gives -1 for a code without a matrix row. Table, tree and matrix must lose the
        // ingredient together.
        QCOMPARE(w->Session->matrix()->rowOf(6), -1);
        QCOMPARE(srvn().recordCount(), 2);
        // the navigator's delete removes the ingredient as the popup does
        QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), 5));
        // Deletes straight on the table, and the matrix row, the tree state, the order numbers and
        // the total must follow from that alone.
        srvn().deleteRecord();
        QCOMPARE(w->Session->matrix()->rowOf(5), -1);
        QVERIFY(TreeView::stateIndex(node(w->SrvnTree, QStringLiteral("Царевица"))) != 6);
        srvn().first();
        // Сено was put third and is now the one row left, so its order number has closed up to 1.
        QCOMPARE(srvn().field(QStringLiteral("RCSRVN_ORDER")).asInteger(), 1);
        QCOMPARE(w->Session->DjbTotalKol, 4.0);
        QCOMPARE(script.texts(), QStringList());
    }

    // The popup's delete asks and removes the ingredient with its matrix row;
    // cut and paste move a row just before the target.
    void popupDeleteAndMove()
    {
        DialogScript script;
        openNewFull();
        put("Царевица");
        put("Слама");
        put("Сено");
        QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), 5));
        w->item(QStringLiteral("RSrvnCut"))->trigger();
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::Locked);
        // Called directly to bring the menu items up to date, as no menu is opened here. While a
        // cut is pending, delete is disabled and paste enabled.
        w->RcSrvnMenuPopup();
        QVERIFY(!w->item(QStringLiteral("DSPMenu"))->isEnabled());
        QVERIFY(w->item(QStringLiteral("RSrvnPaste"))->isEnabled());
        // The current row is the paste target. With 7 as the target, the cut 5 lands before it and
        // 5, 6, 7 becomes 6, 5, 7.
        srvn().last();
        w->item(QStringLiteral("RSrvnPaste"))->trigger();
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::None);
        QList<int> codes;
        for (srvn().first(); !srvn().eof(); srvn().next())
            codes << srvn().field(QStringLiteral("RCSRVN_CODE")).asInteger();
        QCOMPARE(codes, (QList<int>{6, 5, 7}));

        // The loop above ran to the end of the table, so the row to delete has to be located
        // again.
        QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), 6));
        w->RcSrvnMenuPopup();
        QVERIFY(w->item(QStringLiteral("DSPMenu"))->isEnabled());
        QVERIFY(!w->item(QStringLiteral("RSrvnPaste"))->isEnabled());
        script.no();
        w->item(QStringLiteral("DSPMenu"))->trigger();
        QCOMPARE(srvn().recordCount(), 3);
        script.yes();
        w->item(QStringLiteral("DSPMenu"))->trigger();
        // The question appears twice, once for the refused and once for the confirmed delete,
        // since texts() was not read in between.
        QCOMPARE(script.texts(), (QStringList{"Изтриване на суровината\nСЛАМА\nот дажбата?",
                                              "Изтриване на суровината\nСЛАМА\nот дажбата?"}));
        QCOMPARE(srvn().recordCount(), 2);
        QCOMPARE(w->Session->matrix()->rowOf(6), -1);
        QVERIFY(TreeView::stateIndex(node(w->SrvnTree, QStringLiteral("Слама"))) != 6);
        // After the delete the table stands on a remaining row with a valid order number.
        QCOMPARE(srvn().field(QStringLiteral("RCSRVN_ORDER")).asInteger() > 0, true);
    }
};

QTEST_MAIN(TestGridsWindow)
#include "test_gridswindow.moc"
