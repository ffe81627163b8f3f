// Saving on the real window: "Запис на дажбата" of a base ration stored as a
// new ingredient in the group chosen in the ingredient tree, the question on
// leaving with the ingredient abandoned by Esc, "Запис като друга дажба за
// същата категория животни", and the split command's dialog.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/OsnKnc.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"

class TestSaveWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        return FindTreeNode(tree, text);
    }
    // Opens a new ration of the kind with the corn at the quantity.
    void openNew(const char *command, double quantity)
    {
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (auto *chooser = qobject_cast<TRcChoiseForm *>(d)) {
                    chooser->BNew->click();
                    return chooser->result();
                }
                return int(QDialog::Rejected);
            });
            w->item(QString::fromLatin1(command))->trigger();
        }
        QVERIFY(w->rationViewShown());
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Царевица")));
        w->item(QStringLiteral("NInDjb"))->trigger();
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 5));
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(quantity);
        t.post();
        RationCompose(*w->Session, w->composeHost()).QuantityChanged();
        w->EName->setFocus();
        // As typed: the edit marks the ration changed.
        w->EName->setText(QStringLiteral("Осн 1"));
        Q_EMIT w->EName->textEdited(w->EName->text());
    }
    int count(const QString &sql)
    {
        db::Table t;
        t.setTableName(sql);
        t.open();
        return t.recordCount();
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(5, 1, QStringLiteral("Царевица"), true, 1, 0, 5);
        f->addSrvn(6, 1, QStringLiteral("Ечемик"), true, 2, 0, 4);
        f->addSrvn(7, 0, QStringLiteral("Смески"), false, 2);
        AddIndicators(*f, 2, 0);
        f->exec(QStringLiteral("INSERT INTO DHrSt (HRST_ORDER, HRST_SRVN, HRST_PKZT, HRST_STOIN, "
                               "HRST_DIM) VALUES (1, 5, 1, 12, 1), (2, 5, 2, 88, 1), "
                               "(3, 5, 3, 90, 2)"));
        f->exec(QStringLiteral("UPDATE DSrvn SET SRVN_CENA = 250, SRVN_PREC = 1"));
        w = OpenOnCows(*f);
    }
    void cleanup()
    {
        TDAJBIFORM::GroupChoiceWait = nullptr;
        CloseWindow(w, f);
    }

    // Ctrl+S on a new base ration: stored, then stored as an ingredient in
    // the group chosen with Enter, its node marked in the tree; the editor
    // is usable again afterwards.
    void saveBaseRationAsIngredientInTheChosenGroup()
    {
        DialogScript script;
        openNew("NOsnDajba", 4.0);
        QVERIFY(w->Session->DjbChanged);
        bool inMode = false;
        TDAJBIFORM::GroupChoiceWait = [&](TDAJBIFORM &win) {
            inMode = TDAJBIFORM::groupPickingMode() &&
                     win.Session->state() == RationSession::State::GroupChoice;
            win.SrvnTree->setCurrentItem(node(win.SrvnTree, QStringLiteral("Смески")));
            QTest::keyClick(win.SrvnTree, Qt::Key_Return);
        };
        script.yes().ok().no();
        QAction *save = w->item(QStringLiteral("MSaveRecept"));
        QCOMPARE(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        save->trigger();
        QCOMPARE(script.texts(), (QStringList{"Запис на основната дажба като суровина?",
                                              "Посочете група суровини. ESC - отказ от запис.",
                                              "Витамини и микроелементи\nсамо от премиксите?"}));
        QVERIFY(inMode);
        QVERIFY(!TDAJBIFORM::groupPickingMode());
        QVERIFY(w->item(QStringLiteral("MSaveRecept"))->isEnabled());
        QCOMPARE(w->Session->state(), RationSession::State::Ration);
        QVERIFY(!w->Session->DjbChanged);
        QVERIFY(w->Session->DjbCode > 0);
        QTreeWidgetItem *n = node(w->SrvnTree, QStringLiteral("Осн 1"));
        QVERIFY(n);
        QCOMPARE(n->parent()->text(0), QStringLiteral("Смески"));
        QCOMPARE(TreeView::stateIndex(n), 8);
        QCOMPARE(w->Session->DjbSrvnCode, TDAJBIFORM::srvnRec(n).Code);
        QCOMPARE(w->ESrvn->text(), QStringLiteral("Осн 1"));
        QCOMPARE(count(QStringLiteral("DAllOsn")), 1);

        // Saved as another ration of the category: the question again, a
        // second header; the first one stays.
        script.no();
        w->EName->setText(QStringLiteral("Осн 2"));
        w->item(QStringLiteral("MSaveAsRecept"))->trigger();
        QCOMPARE(script.texts(), QStringList{"Запис на основната дажба като суровина?"});
        QCOMPARE(count(QStringLiteral("DAllOsn")), 2);
    }

    // Leaving with unsaved changes: Yes saves while the ration is still
    // open; Esc in the group choice abandons the ingredient only.
    void leavingSavesAndEscAbandonsOnlyTheIngredient()
    {
        DialogScript script;
        openNew("NOsnDajba", 4.0);
        const int ingredients = count(QStringLiteral("DSrvn"));
        bool open = false;
        TDAJBIFORM::GroupChoiceWait = [&](TDAJBIFORM &win) {
            open = win.rationViewShown() && win.Session->matrix();
            QTest::keyClick(win.SrvnTree, Qt::Key_Escape);
        };
        script.yes().yes().ok();
        w->item(QStringLiteral("NSpis"))->trigger();
        QCOMPARE(script.texts(), (QStringList{"Запис на направените промени?",
                                              "Запис на основната дажба като суровина?",
                                              "Посочете група суровини. ESC - отказ от запис."}));
        QVERIFY(open);
        QVERIFY(!w->rationViewShown());
        QCOMPARE(count(QStringLiteral("DAllOsn")), 1);
        QCOMPARE(count(QStringLiteral("DSrvn")), ingredients);
        QVERIFY(!TDAJBIFORM::groupPickingMode());
    }

    // The split of a full ration: the dialog with its rows; the automatic
    // split and "Запис" store both rations.
    void splitCommandStoresBothRations()
    {
        DialogScript script;
        openNew("NFullDajba", 9.0);
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Ечемик")));
        w->item(QStringLiteral("NInDjb"))->trigger();
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 6));
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(3.0);
        t.post();
        script.texts();
        QStringList cells;
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *form = qobject_cast<TOsnKncForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            form->item(QStringLiteral("NAuto"))->trigger();
            const QAbstractItemModel *grid = form->OKGrid->model();
            for (int r = 0; r < grid->rowCount(); ++r)
                cells << grid->index(r, 2).data().toString() + QLatin1Char('/') +
                             grid->index(r, 3).data().toString();
            cells << form->EOName->text() << form->EKName->text();
            form->BSave->click();
            return form->result();
        });
        w->item(QStringLiteral("NOsnKnc"))->trigger();
        QCOMPARE(cells, (QStringList{"4.5/4.5", "/3.0", "Осн 1", "Осн 1"}));
        QCOMPARE(count(QStringLiteral("DAllOsn")), 1);
        QCOMPARE(count(QStringLiteral("DAllKnc")), 1);
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestSaveWindow)
#include "test_savewindow.moc"
