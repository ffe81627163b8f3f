// The ration view's panels on the real window: the dependency editor locks
// the window until "ДА" or "Отказ", the chooser adds an indicator from the
// catalogue, and the palette opens from the term grid's popup.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/OperFunc.h"
#include "norms/FullKind.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"

class TestPanelsWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    void openNewFull() { OpenNewFullRation(w); }
    bool menuLocked() { return !w->item(QStringLiteral("NSpis"))->isEnabled(); }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        f->addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
        f->addAnimal(2, 1, QStringLiteral("Крави"), true, 1);
        f->exec(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, "
                               "PKZT_OZN, PKZT_DIM, PKZT_DDIM, PKZT_PREC) VALUES "
                               "(1, 1, 'ВЛАГА', 'ВЛ', 1, 1, 1), (2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, "
                               "1, 2), (3, 3, 'СУРОВ ПРОТЕИН', 'СП', 2, 2, 0), (4, 4, "
                               "'КАЛЦИЙ', 'Ca', 2, 2, 1)"));
        f->exec(QStringLiteral("INSERT INTO DPARAM (PARAM_CODE, PARAM_OZN, PARAM_NAME, "
                               "PARAM_ORDER) VALUES (1, 'ЖМ', 'Жива маса', 1), (2, 'НАД', "
                               "'Надой', 2), (3, 'П3', 'П3', 3), (4, 'П4', 'П4', 4), (5, "
                               "'П5', 'П5', 5)"));
        f->exec(QStringLiteral("INSERT INTO DNPkAll (NPKALL_ACODE, NPKALL_ORDER, NPKALL_PCODE, "
                               "NPKALL_DIM, NPKALL_PREC, NPKALL_FULL) VALUES (2, 1, 3, 2, 0, 1)"));
        w = f->openWindow();
        w->show();
        const auto found = w->AnimalTree->findItems(QStringLiteral("Крави"),
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!found.isEmpty());
        w->AnimalTree->setCurrentItem(found.first());
        DialogScript script;
        openNewFull();
        QVERIFY(w->rationViewShown());
        QVERIFY(w->Session->RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), 3));
    }
    void cleanup()
    {
        delete w;
        w = nullptr;
        delete f;
        f = nullptr;
    }

    // The editor locks the window; "ДА" with a free term lacking its
    // coefficient keeps it open; with the coefficient it writes the minimum,
    // sets "- %" to 0 and the balancing mark, and unlocks.
    void dependencyEditorLocksUntilSaved()
    {
        DialogScript script;
        QVERIFY(!menuLocked());
        w->OpenDpndEditor(1);
        auto *panel = w->findChild<QWidget *>(QStringLiteral("DpndPanel"));
        QVERIFY(panel && panel->isVisible());
        QVERIFY(menuLocked());
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LDpnd"))->text(), QStringLiteral("СП = "));
        QVERIFY(w->findChild<QLabel *>(QStringLiteral("LDpndUp"))
                    ->text()
                    .startsWith(QStringLiteral("Зависимост на минимума на СУРОВ ПРОТЕИН [")));
        w->DpndPopupPopup();
        QAction *free = w->item(QStringLiteral("NFreeTerm"));
        QVERIFY(free->isEnabled());
        free->trigger();
        w->DpndPopupPopup();
        QVERIFY(!free->isEnabled());
        script.ok();
        w->findChild<QPushButton *>(QStringLiteral("BSave"))->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Попълнете всички коефициенти!")});
        QVERIFY(panel->isVisible());
        QVERIFY(menuLocked());
        QVERIFY(w->panels()->dpnd.SetCoefficient(QStringLiteral("250")));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LForm"))->text(), QStringLiteral("250"));
        w->findChild<QPushButton *>(QStringLiteral("BSave"))->click();
        QVERIFY(!panel->isVisible());
        QVERIFY(!menuLocked());
        db::Table &pk = w->Session->RcPkztTable;
        QVERIFY(pk.locate(QStringLiteral("RCPKZT_CODE"), 3));
        QCOMPARE(pk.field(QStringLiteral("RCPKZT_CalcFMIN")).asString(), QStringLiteral("250"));
        QCOMPARE(pk.field(QStringLiteral("RCPKZT_MINUS")).asFloat(), 0.0);
        QVERIFY(pk.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean());
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(script.texts(), QStringList());
    }

    // A move of terms takes no lock of its own and gives none back: the
    // window stays locked by the editor until "Отказ".
    void termMoveKeepsTheEditorsLock()
    {
        DialogScript script;
        w->OpenDpndEditor(1);
        w->item(QStringLiteral("NFreeTerm"))->trigger();
        db::Table &list = w->panels()->PListTable;
        QVERIFY(list.locate(QStringLiteral("PKZT_CODE ID"), 2));
        w->DListDBGridDblClick();
        RationDpndEditor &e = w->panels()->dpnd;
        db::Table &t = e.terms();
        QCOMPARE(t.recordCount(), 2);
        t.first();
        w->DpndPopupPopup();
        QVERIFY(w->item(QStringLiteral("NDpndCut"))->isEnabled());
        w->item(QStringLiteral("NDpndCut"))->trigger();
        QVERIFY(e.DpndCutState != -1);
        QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("BSave"))->isEnabled());
        w->DpndPopupPopup();
        QVERIFY(!w->item(QStringLiteral("NDelTerm"))->isEnabled());
        t.last();
        w->item(QStringLiteral("NDpndPaste"))->trigger();
        QCOMPARE(e.DpndCutState, -1);
        QVERIFY(menuLocked());
        QVERIFY(w->findChild<QPushButton *>(QStringLiteral("BSave"))->isEnabled());
        // the free term was cut and put before the last row: nothing moved
        t.first();
        QCOMPARE(t.field(QStringLiteral("LDPND_CODE")).asInteger(), 0);
        w->findChild<QPushButton *>(QStringLiteral("BCancel"))->click();
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
    }

    // "Отказ" changes nothing and unlocks; the palette opens from the popup
    // and puts a function's name into the formula edit.
    void cancelAndPalette()
    {
        DialogScript script;
        w->OpenDpndEditor(0);
        w->item(QStringLiteral("NFreeTerm"))->trigger();
        w->DpndPopupPopup();
        w->item(QStringLiteral("NDpndOperFunc"))->trigger();
        QVERIFY(OperFuncForm && OperFuncForm->isVisible());
        QLineEdit formula;
        OperFuncForm->setTarget(&formula);
        OperFuncForm->FuncGridDblClick(2);
        QCOMPARE(formula.text(), QStringLiteral("ABS"));
        w->findChild<QPushButton *>(QStringLiteral("BCancel"))->click();
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("DpndPanel"))->isVisible());
        QVERIFY(!menuLocked());
        db::Table &pk = w->Session->RcPkztTable;
        QVERIFY(pk.locate(QStringLiteral("RCPKZT_CODE"), 3));
        QCOMPARE(pk.field(QStringLiteral("RCPKZT_CalcFMAX")).asString(), QString());
        QCOMPARE(script.texts(), QStringList());
    }

    // Cut row 2 of the parameter grid, paste on row 5: 1, 3, 4, 2, 5, with
    // none of the table's handlers run; the window is locked meanwhile.
    void moveParameterRows()
    {
        DialogScript script;
        db::Table &t = w->Session->DParamTable;
        QCOMPARE(t.recordCount(), 5);
        QList<int> before;
        for (t.first(); !t.eof(); t.next())
            before << t.field(QStringLiteral("DPARAM_PCODE")).asInteger();
        int handlerRuns = 0;
        const auto post = t.afterPost;
        t.afterPost = [&](db::Table &tt) {
            ++handlerRuns;
            post(tt);
        };
        t.first();
        t.next();
        w->CutPastePopupPopup();
        QVERIFY(w->item(QStringLiteral("PCut"))->isEnabled());
        QVERIFY(!w->item(QStringLiteral("PPaste"))->isEnabled());
        w->item(QStringLiteral("PCut"))->trigger();
        QVERIFY(menuLocked());
        t.last();
        w->CutPastePopupPopup();
        QVERIFY(w->item(QStringLiteral("PPaste"))->isEnabled());
        w->item(QStringLiteral("PPaste"))->trigger();
        QList<int> after, orders;
        for (t.first(); !t.eof(); t.next()) {
            after << t.field(QStringLiteral("DPARAM_PCODE")).asInteger();
            orders << t.field(QStringLiteral("DPARAM_ORDER")).asInteger();
        }
        QCOMPARE(after, (QList<int>{before[0], before[2], before[3], before[1], before[4]}));
        QCOMPARE(orders, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(handlerRuns, 0);
        QVERIFY(!menuLocked());
        QVERIFY(w->Session->DjbChanged);
        t.afterPost = post;
        QCOMPARE(script.texts(), QStringList());
    }

    // The reference list of the current indicator: the indicators of the
    // ration but itself and its reference (the dry matter); Esc closes it.
    void referenceListAndEsc()
    {
        DialogScript script;
        w->OpenPkztList(1);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LNabl"))->text(),
                 QStringLiteral("Отчита се относно"));
        QVERIFY(menuLocked());
        db::Table &list = w->panels()->PListTable;
        QList<int> codes;
        for (list.first(); !list.eof(); list.next())
            codes << list.field(QStringLiteral("PKZT_CODE ID")).asInteger();
        QVERIFY(!codes.contains(3));
        QVERIFY(!codes.contains(2));
        QVERIFY(!codes.contains(4));
        w->findChild<QAction *>(QStringLiteral("PListEsc"))->trigger();
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("AllPkztPanel"))->isVisible());
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
    }

    // "Добавяне" lists only the indicators outside the ration; the chosen one
    // comes in without limits and leaves the list; the close button unlocks.
    void chooserAddsAnIndicator()
    {
        DialogScript script;
        w->item(QStringLiteral("NAddPkzt"))->trigger();
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("AllPkztPanel"))->isVisible());
        QVERIFY(menuLocked());
        db::Table &list = w->panels()->PListTable;
        QList<int> codes;
        for (list.first(); !list.eof(); list.next())
            codes << list.field(QStringLiteral("PKZT_CODE ID")).asInteger();
        QCOMPARE(codes, (QList<int>{1, 4}));
        QVERIFY(list.locate(QStringLiteral("PKZT_CODE ID"), 4));
        auto *grid = w->findChild<DBGrid *>(QStringLiteral("PListDBGrid"));
        emit grid->doubleClicked(grid->model()->index(0, 0));
        db::Table &pk = w->Session->RcPkztTable;
        QVERIFY(pk.locate(QStringLiteral("RCPKZT_CODE"), 4));
        QVERIFY(!pk.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean());
        QVERIFY(pk.field(QStringLiteral("RCPKZT_MINUS")).isNull());
        QCOMPARE(pk.field(QStringLiteral("RCPKZT_PREC")).asInteger(), 1);
        codes.clear();
        for (list.first(); !list.eof(); list.next())
            codes << list.field(QStringLiteral("PKZT_CODE ID")).asInteger();
        QCOMPARE(codes, (QList<int>{1}));
        w->findChild<QToolButton *>(QStringLiteral("SBEdit"))->click();
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("AllPkztPanel"))->isVisible());
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestPanelsWindow)
#include "test_panelswindow.moc"
