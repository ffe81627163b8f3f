// Composing a ration on the real window: a new full ration with the layout
// question, its standard ingredients marked in the tree, the drop of an
// ingredient from the tree onto the ingredient grid and "В ДАЖБАТА".

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "norms/FullKind.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"

class TestComposeWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        return FindTreeNode(tree, text);
    }
    // Opens a new full ration, answering the layout question with layout.
    void openNewFull(int layout, QString *question = nullptr)
    {
        Modal::ScopedHandler handler([&](QDialog *d) {
            if (auto *chooser = qobject_cast<TRcChoiseForm *>(d)) {
                chooser->BNew->click();
                return chooser->result();
            }
            if (auto *form = qobject_cast<TFullKindForm *>(d)) {
                if (question)
                    *question = form->windowTitle() + QLatin1Char('|') + form->RadioGroup1->title();
                form->setItemIndex(layout);
                form->YesBtn->click();
                return form->result();
            }
            return int(QDialog::Rejected);
        });
        w->item(QStringLiteral("NFullDajba"))->trigger();
    }
    QMimeData *treeDrag()
    {
        auto *m = new QMimeData;
        m->setData(TreeView::mimeType(), QByteArray::number(quintptr(w->SrvnTree)));
        return m;
    }
    bool dragOver()
    {
        std::unique_ptr<QMimeData> m(treeDrag());
        QDropEvent e(QPointF(5, 5), Qt::CopyAction, m.get(), Qt::LeftButton, Qt::NoModifier);
        auto *grid = w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid"));
        return grid && grid->onDragOver(&e, 0);
    }
    void drop()
    {
        std::unique_ptr<QMimeData> m(treeDrag());
        QDropEvent e(QPointF(5, 5), Qt::CopyAction, m.get(), Qt::LeftButton, Qt::NoModifier);
        auto *grid = w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid"));
        QVERIFY(grid);
        grid->onDragDrop(&e, 0);
    }
    QStringList rationIngredients()
    {
        QStringList names;
        db::Table &t = w->Session->RcSrvnTable;
        for (t.first(); !t.eof(); t.next()) {
            const int code = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
            names << f->srvn(code).name;
        }
        return names;
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(2, 1, QStringLiteral("Сено"), true, 1, 1, 3);   // standard in base rations
        f->addSrvn(3, 1, QStringLiteral("Ечемик"), true, 2, 2, 4); // standard in concentrates
        f->addSrvn(4, 1, QStringLiteral("Сол"), true, 3, 3, 0);    // standard in both
        f->addSrvn(5, 1, QStringLiteral("Царевица"), true, 4, 0, 4);
        f->addSrvn(6, 1, QStringLiteral("Слама"), true, 5, 0, 3);
        AddIndicators(*f, 2, 0);
        f->exec(QStringLiteral("INSERT INTO DNPkAll (NPKALL_ACODE, NPKALL_ORDER, NPKALL_PCODE, "
                               "NPKALL_DIM, NPKALL_PREC, NPKALL_FULL) VALUES (2, 1, 3, 2, 0, 1)"));
        f->exec(QStringLiteral("INSERT INTO DHrSt (HRST_ORDER, HRST_SRVN, HRST_PKZT, HRST_STOIN, "
                               "HRST_DIM) VALUES (1, 5, 1, 12, 1), (2, 5, 2, 88, 1), "
                               "(3, 5, 3, 90, 2)"));
        w = OpenOnCows(*f);
    }
    void cleanup() { CloseWindow(w, f); }

    // The layout answer decides the standard ingredients; each is marked in
    // the tree as an ingredient of the open ration.
    void newFullRationTakesTheStandardIngredientsOfItsLayout_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no ready components") << 0 << QStringList{"Сено", "Ечемик", "Сол"};
        QTest::newRow("ready base ration") << 1 << QStringList{"Ечемик", "Сол"};
        QTest::newRow("ready concentrate") << 2 << QStringList{"Сено", "Сол"};
        QTest::newRow("both ready") << 3 << QStringList{};
    }
    void newFullRationTakesTheStandardIngredientsOfItsLayout()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, names);
        DialogScript script;
        QString question;
        openNewFull(layout, &question);
        QCOMPARE(question,
                 QStringLiteral("Стандартно включени суровини| КАКВА ДАЖБА ЩЕ СЪСТАВЯТЕ ? "));
        QVERIFY(w->rationViewShown());
        QCOMPARE(rationIngredients(), names);
        for (const char *n : {"Сено", "Ечемик", "Сол", "Царевица"}) {
            const QString name = QString::fromUtf8(n);
            QCOMPARE(TreeView::stateIndex(node(w->SrvnTree, name)) == 6, names.contains(name));
        }
        // the norm's indicator and the dry-matter row
        QCOMPARE(w->Session->RcPkztTable.recordCount(), 2);
        QVERIFY(!w->Session->DjbChanged);
        QCOMPARE(w->LKol->text(), QStringLiteral(" kg"));
    }

    // A drop from the tree puts the ingredient in with its values; the
    // same ingredient is not accepted a second time.
    void dropFromTheTreeAndSecondDropRefused()
    {
        DialogScript script;
        openNewFull(3);
        QTreeWidgetItem *corn = node(w->SrvnTree, QStringLiteral("Царевица"));
        w->SrvnTree->setCurrentItem(corn);
        QVERIFY(w->CanPutInRation());
        QVERIFY(dragOver());
        drop();
        QCOMPARE(rationIngredients(), QStringList{QStringLiteral("Царевица")});
        QCOMPARE(TreeView::stateIndex(corn), 6);
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(w->Session->matrix()->valueByCode(5, 3), 90.0);
        QVERIFY(!w->CanPutInRation());
        QVERIFY(!dragOver());
        // A quantity typed: the indicator grid shows the recomputed value.
        auto *pkztGrid = w->findChild<DBGrid *>(QStringLiteral("RcPkztDBGrid"));
        QVERIFY(pkztGrid);
        const int stoin = pkztGrid->columnIndex(QStringLiteral("RCPKZT_STOIN"));
        auto shown = [&] { return pkztGrid->model()->index(0, stoin).data().toString(); };
        w->Session->RcPkztTable.last(); // the grid reads row 0 as another row
        QCOMPARE(shown(), QStringLiteral("0"));
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 5));
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(10.0);
        t.post();
        RationCompose(*w->Session).QuantityChanged();
        QCOMPARE(shown(), QStringLiteral("900"));
        // A drag that does not come from the ingredient tree is refused.
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Слама")));
        {
            QMimeData other;
            other.setText(QStringLiteral("Слама"));
            QDropEvent e(QPointF(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
            QVERIFY(!w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid"))->onDragOver(&e, 0));
        }
        // "В ДАЖБАТА" does the same as the drop.
        QVERIFY(dragOver());
        w->item(QStringLiteral("NInDjb"))->trigger();
        QCOMPARE(rationIngredients(),
                 (QStringList{QStringLiteral("Царевица"), QStringLiteral("Слама")}));
        QCOMPARE(script.texts(), QStringList());
    }

    // The dialog closed at once gives the first item; its items in order.
    void layoutDialogStartsOnTheFirstItem()
    {
        TFullKindForm form;
        QCOMPARE(form.itemCount(), 4);
        QCOMPARE(form.itemIndex(), 0);
        QCOMPARE(TFullKindForm::items().last(),
                 QStringLiteral("ще съдържа готови основна дажба и концентрат"));
        Modal::ScopedHandler handler([](QDialog *d) {
            auto *ff = qobject_cast<TFullKindForm *>(d);
            ff->YesBtn->click();
            return ff->result();
        });
        QCOMPARE(Modal::run(&form), int(QDialog::Accepted));
        QCOMPARE(form.itemIndex(), 0);
        QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
        // the longest item fits in the group
        const QFontMetrics fm(form.font());
        QVERIFY(form.RadioGroup1->width() >
                fm.horizontalAdvance(TFullKindForm::items().last()) + 2 * CtrlHeightUnit - 1);
    }
};

QTEST_MAIN(TestComposeWindow)
#include "test_composewindow.moc"
