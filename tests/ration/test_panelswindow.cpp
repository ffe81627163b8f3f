// The ration view's panels on the real window: the dependency editor locks
// the window until "ДА" or "Отказ", the chooser adds an indicator from the
// catalogue, the palette opens from the term grid's popup, the restriction
// grid carries formulas between the ration and the norms, and the parameter
// catalogue opened from the ration gives the ration's tables back.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/OperFunc.h"
#include "documents/WdtPrint.h"
#include "indicators/Params.h"
#include "norms/FullKind.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"

enum class TermEnd { Esc, NavigatorPost, OtherRow, EnterThenPost, Refused };
Q_DECLARE_METATYPE(TermEnd)

class TestPanelsWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    void openNewFull() { OpenNewFullRation(w); }
    bool menuLocked() { return !w->item(QStringLiteral("NSpis"))->isEnabled(); }
    // A double click on the current indicator of the editor's list: it
    // becomes a term. False when the list shows no such row.
    bool doubleClickListRow()
    {
        DBGrid *g = w->DListDBGrid;
        const QRect r = g->visualRect(g->currentIndex());
        if (!g->isVisible() || !r.isValid())
            return false;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
        return true;
    }

    static QString S(const char *s) { return QString::fromUtf8(s); }
    static QString stored(const QString &display)
    {
        QString text;
        if (!SaveConvert(display, FormulaParams, text))
            return {};
        return text;
    }
    // One value of the stored norms.
    QVariant normValue(const char *sql)
    {
        db::Statement q(DM->database().get(), S(sql));
        return q.step() ? q.value(0) : QVariant();
    }
    QList<int> column(db::Table &t, const char *field)
    {
        QList<int> values;
        for (t.first(); !t.eof(); t.next())
            values << t.field(S(field)).asInteger();
        return values;
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCows(*f);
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
        DMRestrGroups = {3, 4}; // as the window's start-up sets them
        w = f->openWindow();
        w->show();
        QVERIFY(SelectTreeNode(w->AnimalTree, QStringLiteral("Крави")));
        DialogScript script;
        openNewFull();
        QVERIFY(w->rationViewShown());
        QVERIFY(w->Session->RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), 3));
    }
    void cleanup() { CloseWindow(w, f); }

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
        // No grid, name or totals panel acts while the editor is open.
        const char *held[] = {"RcSrvnDBGrid", "RcPkztDBGrid", "ParamDBGrid", "RestrDBGrid",
                              "DNPanel",      "SrvnAllPanel", "NaviPanel"};
        for (const char *name : held)
            QVERIFY2(!w->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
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
        for (const char *name : held)
            QVERIFY2(w->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
        db::Table &pk = w->Session->RcPkztTable;
        QVERIFY(pk.locate(QStringLiteral("RCPKZT_CODE"), 3));
        QCOMPARE(pk.field(QStringLiteral("RCPKZT_CalcFMIN")).asString(), QStringLiteral("250"));
        QCOMPARE(pk.field(QStringLiteral("RCPKZT_MINUS")).asFloat(), 0.0);
        QVERIFY(pk.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean());
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(script.texts(), QStringList());
    }

    // The dependency editor at 1366 x 768: the chooser's navigator stays
    // inside its caption strip and the list shows all its columns.
    void chooserShowsItsCaptionAndColumns()
    {
        DialogScript script;
        w->resize(1366, 768);
        w->OpenDpndEditor(1);
        QWidget *strip = w->findChild<QWidget *>(QStringLiteral("CapOprPanel"));
        QWidget *navi = w->findChild<QWidget *>(QStringLiteral("LioDBNavi"));
        QVERIFY(strip && navi);
        QTRY_VERIFY(navi->isVisible());
        QVERIFY2(navi->geometry().right() < strip->width(),
                 qPrintable(
                     QStringLiteral("%1 >= %2").arg(navi->geometry().right()).arg(strip->width())));
        DBGrid *list = w->DListDBGrid;
        QVERIFY2(list->horizontalHeader()->length() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(list->horizontalHeader()->length())
                                .arg(list->viewport()->width())));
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
        QVERIFY(doubleClickListRow());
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

    // A click and the second press that the display reports as a double
    // click, on the term grid's viewport.
    void doubleClickTerms(const QPoint &at)
    {
        DBGrid *g = w->DpndDBGrid;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    }
    QPoint termCell(int row, const char *field)
    {
        DBGrid *g = w->DpndDBGrid;
        return g->visualRect(g->model()->index(row, g->columnIndex(S(field)))).center();
    }
    // The editor on the minimum with the free term and the dry matter.
    void openWithTwoTerms()
    {
        w->OpenDpndEditor(1);
        w->item(QStringLiteral("NFreeTerm"))->trigger();
        QVERIFY(w->panels()->PListTable.locate(QStringLiteral("PKZT_CODE ID"), 2));
        QVERIFY(doubleClickListRow());
        QCOMPARE(w->panels()->dpnd.terms().recordCount(), 2);
    }

    // A double click on the empty term grid adds the free term; on a row it
    // goes to the coefficient; while a move is pending it does nothing.
    void termGridDoubleClick()
    {
        DialogScript script;
        QVERIFY(ShowActive(w));
        w->OpenDpndEditor(1);
        DBGrid *g = w->DpndDBGrid;
        db::Table &t = w->panels()->dpnd.terms();
        const int koef = g->columnIndex(QStringLiteral("LDPND_SKOEF"));
        const int name = g->columnIndex(QStringLiteral("LDPND_CalcNAME"));
        QCOMPARE(t.recordCount(), 0);
        doubleClickTerms(QPoint(10, 10));
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.field(QStringLiteral("LDPND_CODE")).asInteger(), 0);
        QCOMPARE(t.field(QStringLiteral("LDPND_ORDER")).asInteger(), 1);
        QCOMPARE(g->currentIndex().column(), koef);
        w->DpndPopupPopup();
        QVERIFY(!w->item(QStringLiteral("NFreeTerm"))->isEnabled());
        // Below the rows of a grid that has some: no second free term.
        doubleClickTerms(QPoint(10, g->viewport()->height() - 5));
        QCOMPARE(t.recordCount(), 1);

        QVERIFY(w->panels()->PListTable.locate(QStringLiteral("PKZT_CODE ID"), 2));
        QVERIFY(doubleClickListRow());
        QCOMPARE(t.recordCount(), 2);
        doubleClickTerms(termCell(1, "LDPND_CalcNAME"));
        QCOMPARE(g->currentIndex(), g->model()->index(1, koef));
        QCOMPARE(t.field(QStringLiteral("LDPND_CODE")).asInteger(), 2);
        QCOMPARE(t.recordCount(), 2);

        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, termCell(0, "LDPND_CalcNAME"));
        w->DpndPopupPopup();
        w->item(QStringLiteral("NDpndCut"))->trigger();
        QVERIFY(w->panels()->dpnd.DpndCutState != -1);
        doubleClickTerms(termCell(1, "LDPND_CalcNAME"));
        QCOMPARE(g->currentIndex().column(), name);
        QVERIFY(!g->isCellEditing());
        QTest::keyClick(g, Qt::Key_Escape);
        QCOMPARE(w->panels()->dpnd.DpndCutState, -1);
        QCOMPARE(script.texts(), QStringList());
    }

    // While a coefficient is typed the list of defining indicators rests; a
    // post or a cancel of the row, however it comes, gives it back with "ДА".
    void listRestsWhileACoefficientIsTyped_data()
    {
        QTest::addColumn<TermEnd>("end");
        QTest::newRow("Esc") << TermEnd::Esc;
        QTest::newRow("navigator post") << TermEnd::NavigatorPost;
        QTest::newRow("click on the other row") << TermEnd::OtherRow;
        QTest::newRow("Enter, then post") << TermEnd::EnterThenPost;
        QTest::newRow("refused, then Esc") << TermEnd::Refused;
    }
    void listRestsWhileACoefficientIsTyped()
    {
        QFETCH(TermEnd, end);
        DialogScript script;
        QVERIFY(ShowActive(w));
        openWithTwoTerms();
        DBGrid *g = w->DpndDBGrid;
        auto *opr = w->findChild<QWidget *>(QStringLiteral("OprPanel"));
        QVERIFY(opr && opr->isEnabled());
        QVERIFY(w->DListDBGrid->isEnabled());
        db::Table &t = w->panels()->dpnd.terms();
        doubleClickTerms(termCell(0, "LDPND_SKOEF"));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && g->isAncestorOf(editor));
        QVERIFY(!opr->isEnabled());
        QVERIFY(!w->DListDBGrid->isEnabled());
        QVERIFY(!w->COFind->isEnabled());
        editor->selectAll();
        QTest::keyClicks(editor,
                         end == TermEnd::Refused ? QStringLiteral("2*(") : QStringLiteral("12"));
        switch (end) {
        case TermEnd::Esc:
            QTest::keyClick(editor, Qt::Key_Escape);
            QTest::keyClick(g, Qt::Key_Escape);
            break;
        case TermEnd::NavigatorPost:
            QTest::mouseClick(w->DpndDBNavi->button(DBNavigator::Post), Qt::LeftButton);
            break;
        case TermEnd::OtherRow:
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, termCell(1, "LDPND_CalcNAME"));
            break;
        case TermEnd::EnterThenPost:
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::qWait(20);
            QVERIFY(!g->isCellEditing());
            // The row is still in its edit: the list still rests.
            QVERIFY(t.state() != db::Table::State::Browse);
            QVERIFY(!opr->isEnabled());
            QTest::mouseClick(w->DpndDBNavi->button(DBNavigator::Post), Qt::LeftButton);
            break;
        case TermEnd::Refused:
            script.ok();
            QTest::mouseClick(w->DpndDBNavi->button(DBNavigator::Post), Qt::LeftButton);
            QCOMPARE(script.texts().size(), 1);
            QVERIFY(t.state() != db::Table::State::Browse);
            QVERIFY(!opr->isEnabled());
            if (QWidget *ed = QApplication::focusWidget(); ed && g->isAncestorOf(ed))
                QTest::keyClick(ed, Qt::Key_Escape);
            QTest::keyClick(g, Qt::Key_Escape);
            break;
        }
        QTest::qWait(20);
        QCOMPARE(t.state(), db::Table::State::Browse);
        QVERIFY(opr->isEnabled());
        QVERIFY(w->DListDBGrid->isEnabled());
        QVERIFY(w->BSave->isEnabled());
        QVERIFY(t.locate(QStringLiteral("LDPND_CODE"), 0));
        const bool taken = end != TermEnd::Esc && end != TermEnd::Refused;
        QCOMPARE(t.field(QStringLiteral("LDPND_SKOEF")).asString(),
                 taken ? QStringLiteral("12") : QString());
        if (end != TermEnd::Refused)
            QCOMPARE(script.texts(), QStringList());
    }

    // The editor's own edits give the list back too: deleting the first term
    // renumbers the other through an edit and a post of its row.
    void deleteRenumbersAndGivesTheListBack()
    {
        DialogScript script;
        openWithTwoTerms();
        db::Table &t = w->panels()->dpnd.terms();
        t.first();
        QCOMPARE(t.field(QStringLiteral("LDPND_CODE")).asInteger(), 0);
        script.yes();
        w->DpndPopupPopup();
        w->item(QStringLiteral("NDelTerm"))->trigger();
        QCOMPARE(script.texts().size(), 1);
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.field(QStringLiteral("LDPND_ORDER")).asInteger(), 1);
        QCOMPARE(t.state(), db::Table::State::Browse);
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("OprPanel"))->isEnabled());
        QVERIFY(w->BSave->isEnabled());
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

    // A group marked with the mouse and pasted on the last row lands in
    // front of it, and the last row of the group is the current one, in the
    // table and in the grid.
    void groupPasteLeavesTheLastMovedRowCurrent()
    {
        DialogScript script;
        QVERIFY(ShowActive(w));
        db::Table &t = w->Session->DParamTable;
        auto *grid = w->findChild<DBGrid *>(S("ParamDBGrid"));
        const QList<int> before = column(t, "DPARAM_PCODE");
        QCOMPARE(before.size(), 5);
        t.first();
        w->CutPastePopupPopup();
        QVERIFY(w->item(S("PMulti"))->isEnabled());
        w->item(S("PMulti"))->trigger();
        auto *cut = w->findChild<QToolButton *>(S("CutSpeedButton"));
        QVERIFY(cut->isVisible());
        for (int row : {1, 3})
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, 0)).center());
        QTest::mouseClick(cut, Qt::LeftButton);
        QCOMPARE(w->panels()->params.ParamCutCodes,
                 (QStringList{QString::number(before[1]), QString::number(before[3])}));
        t.last();
        w->CutPastePopupPopup();
        QVERIFY(w->item(S("PPaste"))->isEnabled());
        w->item(S("PPaste"))->trigger();
        QCOMPARE(t.field(S("DPARAM_PCODE")).asInteger(), before[3]);
        QCOMPARE(grid->currentIndex().row(), 3);
        QCOMPARE(column(t, "DPARAM_PCODE"),
                 (QList<int>{before[0], before[2], before[1], before[3], before[4]}));
        QCOMPARE(column(t, "DPARAM_ORDER"), (QList<int>{1, 2, 3, 4, 5}));
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
    }

    // The focused current cell is drawn white in the parameter grid (red in
    // a needed row without a value) and aqua in the restriction grid where
    // it has a colour of its own; the other cells and the cells of a grid
    // without the focus keep their colours.
    void focusedCellColours()
    {
        DialogScript script;
        QVERIFY(ShowActive(w));
        db::Table &p = w->Session->DParamTable;
        db::Table &r = w->Session->RestrTable;
        // ЖМ needed with a value, П4 needed without one, the rest not needed.
        QVERIFY(p.locate(S("DPARAM_PCODE"), 1));
        p.edit();
        p.field(S("DPARAM_STOIN")).setValue(500.0);
        p.post();
        QVERIFY(r.locate(S("RESTR_CODE"), 3));
        QVERIFY(w->panels()->restr.SetFormula(true, S("2*П4")));
        QVERIFY(r.locate(S("RESTR_CODE"), 4));
        QVERIFY(w->panels()->restr.SetFormula(true, S("0.01*ЖМ")));
        auto *params = w->findChild<DBGrid *>(S("ParamDBGrid"));
        auto *restr = w->findChild<DBGrid *>(S("RestrDBGrid"));
        auto rowOf = [](DBGrid *g, const char *field, int value) {
            for (int row = 0; row < g->dataLink()->rowCount(); ++row)
                if (g->dataLink()->value(row, S(field)).toInt() == value)
                    return row;
            return -1;
        };
        // The colour the cell's text is drawn with, selected or not.
        auto colour = [](DBGrid *g, int row, int col) {
            const QStyleOptionViewItem o = g->cellOption(row, col);
            return std::pair{o.palette.color(QPalette::Text),
                             o.palette.color(QPalette::HighlightedText)};
        };
        auto both = [](QColor c) { return std::pair{c, c}; };
        const int value = params->columnIndex(S("DPARAM_STOIN"));
        const int lw = rowOf(params, "DPARAM_PCODE", 1);
        const int p4 = rowOf(params, "DPARAM_PCODE", 4);
        const int p2 = rowOf(params, "DPARAM_PCODE", 2);
        QVERIFY(lw >= 0 && p4 >= 0 && p2 >= 0);

        params->setFocus();
        QTRY_VERIFY(params->hasFocus());
        params->setCurrentIndex(params->model()->index(lw, value));
        QCOMPARE(colour(params, lw, value), both(Qt::white));
        QVERIFY(params->cellOption(lw, value).font.bold());
        QCOMPARE(colour(params, lw, 0), both(Qt::black));
        QCOMPARE(colour(params, p2, value), both(Qt::gray));
        params->setCurrentIndex(params->model()->index(p2, value));
        QCOMPARE(colour(params, p2, value), both(Qt::white));
        QCOMPARE(colour(params, lw, value), both(Qt::black));
        params->setCurrentIndex(params->model()->index(p4, value));
        QCOMPARE(colour(params, p4, value), both(Qt::red));

        const int fmin = restr->columnIndex(S("RESTR_FMIN"));
        const int minKg = restr->columnIndex(S("RESTR_MIN"));
        const int rough = rowOf(restr, "RESTR_CODE", 3);
        const int conc = rowOf(restr, "RESTR_CODE", 4);
        QVERIFY(rough >= 0 && conc >= 0);
        restr->setFocus();
        QTRY_VERIFY(restr->hasFocus());
        // The parameter grid without the focus: its current cell as the others.
        QCOMPARE(colour(params, p4, value), both(Qt::red));
        params->setCurrentIndex(params->model()->index(lw, value));
        QCOMPARE(colour(params, lw, value), both(Qt::black));
        restr->setCurrentIndex(restr->model()->index(rough, fmin));
        QCOMPARE(colour(restr, rough, fmin), both(Qt::cyan));
        QVERIFY(restr->cellOption(rough, fmin).font.bold());
        QCOMPARE(colour(restr, rough, minKg), both(Qt::red));
        QCOMPARE(colour(restr, conc, fmin), both(Qt::red));
        restr->setCurrentIndex(restr->model()->index(conc, fmin));
        QCOMPARE(colour(restr, conc, fmin), both(Qt::cyan));
        QVERIFY(!restr->cellOption(conc, fmin).font.bold());
        QCOMPARE(colour(restr, rough, fmin), both(Qt::red));
        // A cell without a colour of its own keeps the grid's.
        const int name = restr->columnIndex(S("RESTR_CalcNAME"));
        restr->setCurrentIndex(restr->model()->index(conc, name));
        QCOMPARE(colour(restr, conc, name).second,
                 restr->palette().color(QPalette::HighlightedText));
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
        // Ctrl+F in the find box finds the typed name in the list.
        QVERIFY(list.locate(QStringLiteral("PKZT_CODE ID"), 4));
        const QString name = list.field(QStringLiteral("PKZT_NAME")).asString();
        list.first();
        auto *find = w->findChild<QComboBox *>(QStringLiteral("CPFind"));
        find->setEditText(name);
        find->setFocus();
        QTest::keyClick(find, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(list.field(QStringLiteral("PKZT_CODE ID")).asInteger(), 4);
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

    // The restriction grid's popup: the norm items behind their separators.
    // "Ограничения от БД" takes the category's formulas for the row, with the
    // limits evaluated and the balancing marks set by their values (an upper
    // formula the norm lacks is cleared). "Актуализация на нормата" asks;
    // "No" writes nothing, "Yes" writes the row's formulas into the norm.
    void restrictionNormItems()
    {
        DialogScript script;
        QStringList names;
        for (QAction *a : w->RestrPopup->actions())
            names << (a->isSeparator() ? S("|") : a->objectName());
        QCOMPARE(names, (QStringList{S("NRestrMin"), S("NRestrMax"), S("|"), S("NSVRestr"), S("|"),
                                     S("NOneRestrUpdate")}));
        QCOMPARE(w->item(S("NSVRestr"))->text(), S("Ограничения от БД"));
        QCOMPARE(w->item(S("NOneRestrUpdate"))->text(), S("Актуализация на нормата"));
        w->RestrPopupPopup();
        QVERIFY(w->item(S("NSVRestr"))->isEnabled());
        QVERIFY(w->item(S("NOneRestrUpdate"))->isVisible());
        QVERIFY(w->item(S("NOneRestrUpdate"))->isEnabled());

        db::Table &p = w->Session->DParamTable;
        QVERIFY(p.locate(S("DPARAM_PCODE"), 1));
        w->panels()->params.SetValue(600.0);
        f->exec(S("INSERT INTO DNSumAll (NSUMALL_ACODE, NSUMALL_VIDCODE, NSUMALL_FMIN) VALUES "
                  "(2, 3, '") +
                stored(S("0.01*ЖМ")) + S("')"));
        db::Table &r = w->Session->RestrTable;
        QVERIFY(r.locate(S("RESTR_CODE"), 3));
        QVERIFY(w->panels()->restr.SetFormula(false, S("5")));
        QVERIFY(r.field(S("RESTR_BMAX")).asBoolean());
        QVERIFY(!menuLocked());
        w->Session->DjbChanged = false;
        w->item(S("NSVRestr"))->trigger();
        QCOMPARE(r.field(S("RESTR_CODE")).asInteger(), 3);
        // in display form: designations capitalised
        QCOMPARE(r.field(S("RESTR_FMIN")).asString(), S("0.01*Жм"));
        QCOMPARE(r.field(S("RESTR_MIN")).asFloat(), 6.0);
        QVERIFY(r.field(S("RESTR_BMIN")).asBoolean());
        QCOMPARE(r.field(S("RESTR_FMAX")).asString(), QString());
        QVERIFY(r.field(S("RESTR_MAX")).isNull());
        QVERIFY(!r.field(S("RESTR_BMAX")).asBoolean());
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(w->panels()->restr.RestrFMinOldText, RationRestrPanel::idleMark());
        QCOMPARE(w->panels()->restr.RestrFMaxOldText, RationRestrPanel::idleMark());
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());

        // Without a norm row the row keeps its formula, with no edit pending.
        QVERIFY(r.locate(S("RESTR_CODE"), 4));
        QVERIFY(w->panels()->restr.SetFormula(true, S("2")));
        w->item(S("NSVRestr"))->trigger();
        QCOMPARE(r.field(S("RESTR_FMIN")).asString(), S("2"));
        QVERIFY(r.field(S("RESTR_BMIN")).asBoolean());
        QCOMPARE(w->panels()->restr.RestrFMinOldText, RationRestrPanel::idleMark());
        QCOMPARE(w->panels()->restr.RestrFMaxOldText, RationRestrPanel::idleMark());
        // A norm formula over a parameter without value gives no limit and
        // no balancing mark.
        f->exec(S("INSERT INTO DNSumAll (NSUMALL_ACODE, NSUMALL_VIDCODE, NSUMALL_FMIN) VALUES "
                  "(2, 4, '") +
                stored(S("2*НАД")) + S("')"));
        w->item(S("NSVRestr"))->trigger();
        QCOMPARE(r.field(S("RESTR_FMIN")).asString(), S("2*Над"));
        QVERIFY(r.field(S("RESTR_MIN")).isNull());
        QVERIFY(!r.field(S("RESTR_BMIN")).asBoolean());

        QVERIFY(r.locate(S("RESTR_CODE"), 3));
        QVERIFY(w->panels()->restr.SetFormula(false, S("7")));
        script.no();
        w->item(S("NOneRestrUpdate"))->trigger();
        const QStringList asked = script.texts();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().startsWith(S("ВНИМАНИЕ!")));
        QVERIFY(asked.first().contains(S("за категорията КРАВИ")));
        QVERIFY(asked.first().endsWith(S("СИГУРНИ ЛИ СТЕ, ЧЕ ЩЕ АКТУАЛИЗИРАТЕ НОРМАТА?")));
        const char *fmax = "SELECT NSUMALL_FMAX FROM DNSumAll WHERE NSUMALL_ACODE = 2 AND "
                           "NSUMALL_VIDCODE = 3";
        QVERIFY(normValue(fmax).isNull());
        script.yes();
        w->item(S("NOneRestrUpdate"))->trigger();
        QCOMPARE(script.texts().size(), 1);
        QCOMPARE(normValue(fmax).toString(), stored(S("7")));
        QCOMPARE(normValue("SELECT NSUMALL_FMIN FROM DNSumAll WHERE NSUMALL_ACODE = 2 AND "
                           "NSUMALL_VIDCODE = 3")
                     .toString(),
                 stored(S("0.01*ЖМ")));

        // A row in the user's edit takes the texts; the user's post
        // evaluates them.
        w->panels()->restr.BeginFormulaEdit(false);
        r.edit();
        r.field(S("RESTR_FMAX")).setAsString(S("8"));
        w->item(S("NSVRestr"))->trigger();
        QCOMPARE(r.state(), db::Table::State::Edit);
        QCOMPARE(r.field(S("RESTR_FMAX")).asString(), S("7"));
        r.post();
        QCOMPARE(r.field(S("RESTR_MAX")).asFloat(), 7.0);
        QVERIFY(r.field(S("RESTR_BMAX")).asBoolean());
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
    }

    // "Редакция в БД": the catalogue opens modally without its delete
    // button; a parameter added there comes in as a new last row without
    // value, a renamed designation shows at once in every formula of the
    // ration, and the ration's tables have their controls, their filter and
    // their current rows back.
    void parameterCatalogueFromTheRation()
    {
        DialogScript script;
        // A coefficient and a restriction over the live weight.
        w->OpenDpndEditor(1);
        w->item(S("NFreeTerm"))->trigger();
        QVERIFY(w->panels()->dpnd.SetCoefficient(S("0.1*ЖМ")));
        w->findChild<QPushButton *>(S("BSave"))->click();
        db::Table &r = w->Session->RestrTable;
        QVERIFY(r.locate(S("RESTR_CODE"), 4));
        QVERIFY(w->panels()->restr.SetFormula(true, S("0.01*ЖМ")));
        db::Table &p = w->Session->DParamTable;
        QVERIFY(p.locate(S("DPARAM_PCODE"), 2));
        db::Table &pk = w->Session->RcPkztTable;
        QVERIFY(pk.locate(S("RCPKZT_CODE"), 3));

        bool deleteShown = true;
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *form = qobject_cast<TParamsForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            deleteShown = form->ParamDBNavi->isButtonVisible(DBNavigator::Delete);
            db::Table &t = form->Params().ParamTable();
            if (!t.locate(S("PARAM_CODE"), 1))
                return int(QDialog::Rejected);
            t.edit();
            t.field(S("PARAM_OZN")).setAsString(S("LW"));
            t.post();
            t.append();
            t.field(S("PARAM_NAME")).setAsString(S("Мляко"));
            t.field(S("PARAM_OZN")).setAsString(S("МЛ"));
            t.post();
            form->done(QDialog::Accepted);
            return form->result();
        });
        w->findChild<QPushButton *>(S("BDBEdit"))->click();
        QVERIFY(!deleteShown);
        QCOMPARE(script.texts(), QStringList());

        QCOMPARE(p.recordCount(), 6);
        QCOMPARE(p.field(S("DPARAM_PCODE")).asInteger(), 2);
        p.last();
        QCOMPARE(p.field(S("DPARAM_ORDER")).asInteger(), 6);
        QVERIFY(p.field(S("DPARAM_STOIN")).isNull());
        QCOMPARE(p.field(S("DPARAM_CalcOZN")).asString(), S("МЛ"));

        QCOMPARE(r.field(S("RESTR_CODE")).asInteger(), 4);
        QCOMPARE(r.field(S("RESTR_FMIN")).asString(), S("0.01*Lw"));
        QCOMPARE(pk.field(S("RCPKZT_CODE")).asInteger(), 3);
        QCOMPARE(pk.field(S("RCPKZT_CalcFMIN")).asString(), S("0.1*Lw"));
        db::Table &terms = w->Session->RADpndTable;
        QVERIFY(terms.filtered());
        QCOMPARE(column(terms, "RADPND_DCODE"), QList<int>{3});
        terms.first();
        QCOMPARE(terms.field(S("RADPND_MKOEF")).asString(), S("0.1*Lw"));
        for (db::Table *t : {&p, &r, &pk, &w->Session->RcSrvnTable})
            QVERIFY(!t->controlsDisabled());
        QVERIFY(w->Session->ParamCalcOn);
        QCOMPARE(w->Session->PkztCalcMode, RationSession::CalcAll);
        QCOMPARE(w->Session->SrvnCalcMode, RationSession::CalcAll);
        QVERIFY(OldFormulaParams.isEmpty());
        QVERIFY(OperFuncForm && !OperFuncForm->isVisible());
        QVERIFY(!menuLocked());
    }

    // Esc during a move of terms puts nothing out of order, ends the move,
    // gives "ДА" and the list back and leaves the editor's lock in place;
    // meanwhile the term being moved is drawn fuchsia and bold.
    void escCancelsATermMove()
    {
        DialogScript script;
        w->OpenDpndEditor(1);
        w->item(S("NFreeTerm"))->trigger();
        QVERIFY(w->panels()->PListTable.locate(S("PKZT_CODE ID"), 2));
        QVERIFY(doubleClickListRow());
        RationDpndEditor &e = w->panels()->dpnd;
        db::Table &t = e.terms();
        QCOMPARE(column(t, "LDPND_CODE"), (QList<int>{0, 2}));
        t.last();
        w->item(S("NDpndCut"))->trigger();
        QCOMPARE(e.DpndCutState, 2);
        auto *grid = w->findChild<DBGrid *>(S("DpndDBGrid"));
        auto *list = w->findChild<QWidget *>(S("DListDBGrid"));
        auto *save = w->findChild<QPushButton *>(S("BSave"));
        QVERIFY(!list->isEnabled() && !save->isEnabled());
        auto style = [&](int row) {
            DBGridCellStyle st;
            grid->onDrawCell(row, 0, st);
            return st;
        };
        QCOMPARE(style(1).foreground, QColor(Qt::magenta));
        QVERIFY(style(1).font.bold());
        QVERIFY(!style(0).foreground.isValid());

        t.first();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(e.DpndCutState, -1);
        QCOMPARE(column(t, "LDPND_CODE"), (QList<int>{0, 2}));
        QCOMPARE(column(t, "LDPND_ORDER"), (QList<int>{1, 2}));
        QVERIFY(list->isEnabled() && save->isEnabled());
        QVERIFY(!style(1).foreground.isValid());
        QVERIFY(menuLocked());
        w->DpndPopupPopup();
        QVERIFY(!w->item(S("NDpndPaste"))->isEnabled());
        QVERIFY(w->item(S("NDpndCut"))->isEnabled());
        w->findChild<QPushButton *>(S("BCancel"))->click();
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
    }

    // Esc in the parameter grid ends a cut without moving anything; a click
    // on the title "Параметър" puts the needed parameters first.
    void parameterGridKeysAndTitle()
    {
        DialogScript script;
        db::Table &t = w->Session->DParamTable;
        const QList<int> before = column(t, "DPARAM_PCODE");
        QVERIFY(t.locate(S("DPARAM_PCODE"), 2));
        w->item(S("PCut"))->trigger();
        QCOMPARE(w->panels()->params.ParamCutCode, 2);
        QVERIFY(menuLocked());
        auto *grid = w->findChild<DBGrid *>(S("ParamDBGrid"));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(w->panels()->params.ParamCutCode, -1);
        QVERIFY(!menuLocked());
        QCOMPARE(column(t, "DPARAM_PCODE"), before);

        // A restriction over "П4" makes it needed.
        db::Table &r = w->Session->RestrTable;
        QVERIFY(r.locate(S("RESTR_CODE"), 3));
        QVERIFY(w->panels()->restr.SetFormula(true, S("2*П4")));
        QVERIFY(t.locate(S("DPARAM_PCODE"), 4));
        QVERIFY(t.field(S("DPARAM_NEED")).asBoolean());
        emit grid->titleClicked(grid->columnIndex(S("DPARAM_CalcNAME")));
        QCOMPARE(column(t, "DPARAM_PCODE"), (QList<int>{4, 1, 2, 3, 5}));
        QCOMPARE(column(t, "DPARAM_ORDER"), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(script.texts(), QStringList());
    }

    // The palette is created hidden with a full ration, prints its three
    // tables under "ФОРМУЛИ" and is freed when the ration is left; a
    // concentrate has none, and its restriction popup has no
    // "Актуализация на нормата".
    void paletteLivesWithTheRation()
    {
        QVERIFY(OperFuncForm);
        QVERIFY(!OperFuncForm->isVisible());
        QCOMPARE(OperFuncForm->NPrint->text(), S("Преглед и печат"));
        // The palette lists the norm parameters of the norm editor's table.
        f->exec(S("INSERT INTO TDParam (DPARAM_ORDER, DPARAM_PCODE) VALUES (1, 1), (2, 2)"));
        OperFuncForm->paramTable().refresh();
        QString title;
        int functions = 0, operations = 0, params = 0;
        DialogScript wide;
        wide.ok(); // the function descriptions are wider than a page
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (auto *form = qobject_cast<TWidthPrintForm *>(d)) {
                    title = form->Title;
                    params = form->FirstGrid->rowCount();
                    functions = form->SecondGrid->rowCount();
                    operations = form->ThirdGrid->rowCount();
                }
                return int(QDialog::Rejected);
            });
            OperFuncForm->NPrint->trigger();
        }
        QCOMPARE(title, S("ФОРМУЛИ"));
        QCOMPARE(params, 3);
        QCOMPARE(wide.texts().size(), 1);
        QCOMPARE(functions, 12);
        QCOMPARE(operations, 6);

        DialogScript script;
        w->Session->DjbChanged = false;
        w->item(S("NSpis"))->trigger();
        QVERIFY(!w->rationViewShown());
        QVERIFY(!OperFuncForm);
        script.ok(); // a new concentrate needs norms of its own
        OpenNewRation(w, S("NKncDajba"));
        QVERIFY(w->rationViewShown());
        QVERIFY(!OperFuncForm);
        w->RestrPopupPopup();
        QVERIFY(!w->item(S("NOneRestrUpdate"))->isVisible());
        QCOMPARE(script.texts().size(), 1);
    }
    // Leaving the parameter grid posts the value typed; a refused value
    // brings the focus back and keeps the ration locked (no "СПИСЪК
    // ЖИВОТНИ") until it is mended.
    void leavingTheParameterGrid()
    {
        DialogScript script;
        QApplication::setActiveWindow(w);
        auto *grid = w->findChild<DBGrid *>(S("ParamDBGrid"));
        // The lock holds the other grids and panels: the focus leaves for a
        // control outside them.
        auto *other = new QLineEdit(w);
        other->show();
        db::Table &t = w->Session->DParamTable;
        QVERIFY(t.locate(S("DPARAM_PCODE"), 1));
        grid->setFocus();
        QVERIFY(grid->hasFocus());
        t.edit();
        t.field(S("DPARAM_STOIN")).setValue(550.0);
        QVERIFY(menuLocked());
        t.beforePost = [](db::Table &) {
            Dialogs::error(QStringLiteral("Отказана стойност"));
            throw db::Abort();
        };
        script.ok();
        other->setFocus();
        QCOMPARE(script.texts(), QStringList{S("Отказана стойност")});
        QVERIFY(grid->hasFocus());
        QVERIFY(t.state() != db::Table::State::Browse);
        QVERIFY(menuLocked());
        t.beforePost = nullptr;
        other->setFocus();
        QVERIFY(other->hasFocus());
        QCOMPARE(t.state(), db::Table::State::Browse);
        QCOMPARE(t.field(S("DPARAM_STOIN")).asFloat(), 550.0);
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
        delete other;
    }
    // The double clicks on "БMin" and "Подр." write their mark and leave the
    // window unlocked.
    void doubleClickMarksUnlock()
    {
        DialogScript script;
        db::Table &r = w->Session->RestrTable;
        QVERIFY(r.locate(S("RESTR_CODE"), 3));
        QVERIFY(w->panels()->restr.SetFormula(true, S("2")));
        QVERIFY(r.field(S("RESTR_BMIN")).asBoolean());
        auto *restr = w->findChild<DBGrid *>(S("RestrDBGrid"));
        w->RestrDBGridDblClick(restr->columnIndex(S("RESTR_BMIN")));
        QVERIFY(!r.field(S("RESTR_BMIN")).asBoolean());
        QVERIFY(!menuLocked());
        db::Table &p = w->Session->DParamTable;
        QVERIFY(p.locate(S("DPARAM_PCODE"), 2));
        auto *params = w->findChild<DBGrid *>(S("ParamDBGrid"));
        w->ParamDBGridDblClick(params->columnIndex(S("DPARAM_DEFAULT")));
        QVERIFY(p.field(S("DPARAM_DEFAULT")).asBoolean());
        QVERIFY(!menuLocked());
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestPanelsWindow)
#include "test_panelswindow.moc"
