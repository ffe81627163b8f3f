/*
 * The tests store indicators and dependency terms through CatalogFixture, build TGreenPokazForm on
 * them, act on the form and compare what its actions and grids show with the table's state and the
 * stored rows. The rows go in first because the form has its catalogue open as soon as it is
 * constructed. Some tests call the form's handlers directly, so a popup's FullPopupPopup or
 * similar has to run before the state of its actions is read; others activate the window and send
 * real clicks and keys. Answers to message boxes are queued in a DialogScript before the step that
 * raises them, since the box runs inside that step. The settings folder is the one thing the tests
 * share.
 */
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/GridTyping.h"
#include "common/SeparatorScope.h"
#include "common/SqlRows.h"
#include "common/UserCommands.h"
#include "core/DclDjb.h"
#include "documents/WdtPrint.h"
#include "indicators/CatalogFixture.h"
#include "indicators/OthrDpnd.h"
#include "indicators/PkztDpnd.h"
#include "indicators/PkztNew.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The indicator catalogue window driven by object name: which popup a column
// shows and what it enables, the keys of the grid, the moves with the mouse's
// selection, the reference chooser and the close.

using db::Table;

namespace {

// Finds an action anywhere below the form by its object name. An unknown name is recorded as a
// test failure carrying that name, so the log tells which object was renamed or removed.
QAction *action(QWidget &form, const char *name)
{
    QAction *a = form.findChild<QAction *>(QString::fromLatin1(name));
    if (!a)
        QTest::qFail(name, __FILE__, __LINE__);
    return a;
}

// Resolves a field name to its column in the main grid, so the tests do not depend on the order of
// the columns. The same number serves as the model column and as the argument of the form's column
// handlers.
int col(TGreenPokazForm &form, const char *field)
{
    return form.PkztDBGrid->columnIndex(QString::fromLatin1(field));
}

// Makes the row current and puts the grid's cursor on a column.
void goTo(TGreenPokazForm &form, int row, int column)
{
    // The row goes first, since it moves the table's record; the index set next only picks the
    // cell in that row. A failed QVERIFY here leaves goTo alone, not the test that called it.
    QVERIFY(form.PkztDBGrid->goToRow(row));
    form.PkztDBGrid->setCurrentIndex(form.PkztDBGrid->model()->index(row, column));
}

} // namespace

// Qt Test runs the private slots one by one; a slot ending in _data supplies the rows for the slot
// of the same name. Fixture and form are locals of each test, so no stored row or open edit passes
// from one test to the next.
class TestCatalogWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so that a form built by it reads and writes its grid layout in the
    // temporary folder and not in the user's settings.
    void init() { SettingsFolder = m_settings.path(); }

    // On an ordinary row the measure column has its own popup, as popupsByColumn shows. On the
    // moisture row the same column gives the main popup, with delete, zero, measure and reference
    // closed and only the dependency command among those checked left open.
    void moistureRowGetsTheMainPopup()
    {
        CatalogFixture f;
        const qint32 w = f.indicator(WlagaName, QStringLiteral("W"), 1);
        f.indicator(SuhoName, QStringLiteral("DM"), 2);
        f.indicators(0);
        // Called once both rows are stored and before the form opens on them, the same order that
        // CatalogFixture::open keeps.
        f.dm().WlagaAndSuho();
        TGreenPokazForm form;
        goTo(form, 0, col(form, "PKZT_CalcDIM"));
        // PopupForColumn is called before the actions are looked at, with the cursor already on
        // the row they are to describe.
        QCOMPARE(form.PopupForColumn(col(form, "PKZT_CalcDIM")), form.FullPopup);
        for (const char *n : {"PDel", "NZero", "NMe", "NToward"})
            QVERIFY2(!action(form, n)->isEnabled(), n);
        QVERIFY(action(form, "NDpnd")->isEnabled());
        // The caption carries the code of the current row, which proves that the popup was filled
        // for the moisture row and not for its neighbour.
        QCOMPARE(action(form, "NCode")->text(), QStringLiteral("Код показател: %1").arg(w));
        // A double click on its "-" column still toggles the flag.
        form.PkztDBGridDblClick(col(form, "PKZT_ZERO"));
        // The value is read from DPkzt, not from the form: the toggle is stored at once, with no
        // separate post. It works although the NZero action for the same flag is disabled on this
        // row.
        QVERIFY(f.value("DPkzt", "PKZT_CODE ID", w, "PKZT_ZERO").toBool());
        // The formula column shows 100 minus the other one.
        QCOMPARE(form.Catalog().PokazTable().field(QStringLiteral("PKZT_CalcDPND")).asString(),
                 QStringLiteral("100-DM"));
    }

    // The popup depends on the column: the two measure columns and the precision column have their
    // own, and the name column falls to the main one. The second half checks how the measures are
    // narrowed when the form is not in catalogue mode.
    void popupsByColumn()
    {
        CatalogFixture f;
        f.indicators(2);
        TGreenPokazForm form;
        goTo(form, 0, 0);
        QCOMPARE(form.PopupForColumn(col(form, "PKZT_CalcDIM")), form.PkztDim);
        QCOMPARE(form.PopupForColumn(col(form, "PKZT_CalcDDIM")), form.DjbDim);
        QCOMPARE(form.PopupForColumn(col(form, "PKZT_CalcPREC")), form.PlusMinus);
        QCOMPARE(form.PopupForColumn(col(form, "PKZT_NAME")), form.FullPopup);
        // Measures 6, 9, 10 and 11 are not offered.
        QStringList names;
        // The object names are joined in menu order, so a measure added, dropped or moved changes
        // the text compared below.
        for (QAction *a : form.PkztDim->actions())
            names << a->objectName();
        QCOMPARE(names.join(u','), QStringLiteral("P_1,P_2,P_3,P_4,P_5,P_7,P_8,P_12,P_13"));
        // Outside the catalogue mode only the measures of the indicator's kind.
        form.CatalogMode = false;
        // The popup's handler computes the enabled states, so it has to run after CatalogMode is
        // changed. The fixture's indicators have PKZT_DIM and PKZT_DDIM 1, which keeps P_2 and D_3
        // open and closes P_7 and D_8.
        form.PkztDimPopup();
        QVERIFY(action(form, "P_2")->isEnabled());
        QVERIFY(!action(form, "P_7")->isEnabled());
        form.DjbDimPopup();
        QVERIFY(action(form, "D_3")->isEnabled());
        QVERIFY(!action(form, "D_8")->isEnabled());
    }

    // Without a row there is nothing for a popup to act on, so null is returned even for the name
    // column. A row being inserted is enough to bring the main popup back, although it is not
    // stored yet.
    void emptyCatalogueHasNoPopup()
    {
        CatalogFixture f;
        DialogScript s;
        TGreenPokazForm form;
        QCOMPARE(form.PopupForColumn(col(form, "PKZT_NAME")), nullptr);
        action(form, "NIns")->trigger();
        QCOMPARE(form.Catalog().PokazTable().state(), Table::State::Insert);
        // Leaving the window is locked for as long as the new row is neither posted nor cancelled.
        QVERIFY(!action(form, "NExit")->isEnabled());
        QCOMPARE(form.PopupForColumn(col(form, "PKZT_NAME")), form.FullPopup);
    }

    // PDel has two meanings. On a stored row it deletes, and outside catalogue mode it is hidden;
    // on a row being inserted it cancels the insert, which is allowed in either mode.
    void deleteOnlyInCatalogueModeOrToCancelAnInsert()
    {
        CatalogFixture f;
        f.indicators(2);
        DialogScript s;
        TGreenPokazForm form;
        form.CatalogMode = false;
        goTo(form, 0, col(form, "PKZT_NAME"));
        form.FullPopupPopup();
        QVERIFY(!action(form, "PDel")->isVisible());
        action(form, "NInsert")->trigger();
        QCOMPARE(form.Catalog().PokazTable().state(), Table::State::Insert);
        // The popup's handler runs a second time because the visibility of PDel follows the
        // table's state, which has just changed from Browse to Insert.
        form.FullPopupPopup();
        QVERIFY(action(form, "PDel")->isVisible());
        QVERIFY(action(form, "PDel")->isEnabled());
        action(form, "PDel")->trigger();
        QCOMPARE(form.Catalog().PokazTable().state(), Table::State::Browse);
        // Both stored rows are still there: the command dropped the unposted third row and touched
        // nothing in the database.
        QCOMPARE(f.count("DPkzt"), 2);
        // The navigator's delete follows the same rules: nothing is asked.
        form.DBPkztNavi->click(DBNavigator::Delete);
        QCOMPARE(f.count("DPkzt"), 2);
    }

    // A confirmed delete takes the indicator's dependent rows with it and closes the gap in the
    // order. Of the orders 1, 2, 3 the first goes, and the other two become 1 and 2.
    void navigatorDeleteAsksAndCascades()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(3);
        // A row that refers to the first indicator, so that the cascade has something to remove.
        f.add(f.dm().HrStTable, {{"HRST_PKZT", codes.at(0)}});
        DialogScript s;
        TGreenPokazForm form;
        goTo(form, 0, 0);
        // Queued before the click, because the question is asked and answered inside it.
        s.yes();
        form.DBPkztNavi->click(DBNavigator::Delete);
        QCOMPARE(s.shown().size(), 1);
        QCOMPARE(f.count("DPkzt"), 2);
        QCOMPARE(f.count("DHrSt"), 0);
        QCOMPARE(f.orders({codes.at(1), codes.at(2)}), QStringLiteral("1,2"));
    }

    // The precision steps over zero: plus takes -1 to 1 and minus takes 1 back to -1. Each key
    // writes straight to DPkzt, and the minus command is closed at -1.
    void precisionKeys()
    {
        CatalogFixture f;
        const qint32 code = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1, 1, -1);
        TGreenPokazForm form;
        goTo(form, 0, col(form, "PKZT_CalcPREC"));
        form.PlusMinusPopup();
        QVERIFY(!action(form, "NMinus")->isEnabled());
        QTest::keyClick(form.PkztDBGrid, Qt::Key_Plus);
        QCOMPARE(f.value("DPkzt", "PKZT_CODE ID", code, "PKZT_PREC").toInt(), 1);
        form.PlusMinusPopup();
        QVERIFY(action(form, "NMinus")->isEnabled());
        QTest::keyClick(form.PkztDBGrid, Qt::Key_Minus);
        QCOMPARE(f.value("DPkzt", "PKZT_CODE ID", code, "PKZT_PREC").toInt(), -1);
        // The calculated column leaves out the sign, so a stored -1 reads "1".
        QCOMPARE(form.Catalog().PokazTable().field(QStringLiteral("PKZT_CalcPREC")).asString(),
                 QStringLiteral("1"));
    }

    // Cutting, group selection and pasting work on the catalogue order, so they are open only
    // while the grid is sorted by it. A click on the name's title closes them, and a click on the
    // order's title opens cutting again.
    void sortingByNameDisablesMoves()
    {
        CatalogFixture f;
        f.indicators(3);
        TGreenPokazForm form;
        goTo(form, 1, col(form, "PKZT_NAME"));
        form.FullPopupPopup();
        QVERIFY(action(form, "NCut")->isEnabled());
        QVERIFY(action(form, "NMulti")->isEnabled());
        form.PkztDBGridTitleClick(col(form, "PKZT_NAME"));
        // A title click changes the sorting only; the popup's handler has to run again before the
        // actions show the effect.
        form.FullPopupPopup();
        for (const char *n : {"NCut", "NMulti", "NPaste"})
            QVERIFY2(!action(form, n)->isEnabled(), n);
        form.PkztDBGridTitleClick(col(form, "PKZT_ORDER"));
        form.FullPopupPopup();
        QVERIFY(action(form, "NCut")->isEnabled());
    }

    // A group move has three stages: NMulti opens the panel, the panel's button cuts the selected
    // rows, and NPaste puts them before the current row. From the cut to the paste the window
    // cannot be left and the navigator loses its editing buttons.
    void groupMoveWithTheGridsSelection()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(6);
        TGreenPokazForm form;
        QVERIFY(ShowActive(&form));
        goTo(form, 0, 0);
        form.FullPopupPopup();
        action(form, "NMulti")->trigger();
        QVERIFY(form.CutPanel->isVisibleTo(&form));
        QItemSelectionModel *sel = form.PkztDBGrid->selectionModel();
        // Rows 1 and 4 are the indicators P2 and P5. The Select flag adds to the selection without
        // clearing it, and Rows widens the index to the whole row.
        for (int row : {1, 4})
            sel->select(form.PkztDBGrid->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(ClickEnabled(form.findChild<QToolButton *>(QStringLiteral("CutSpeedButton"))));
        QVERIFY(!form.CutPanel->isVisibleTo(&form));
        QVERIFY(!action(form, "NExit")->isEnabled());
        // Only first, prior, next and last stay on the navigator.
        QVERIFY(!form.DBPkztNavi->isButtonVisible(DBNavigator::Insert));
        // The cut rows stay in the grid until the paste, so row 3 is still P4, the row the group
        // will stand before.
        goTo(form, 3, 0);
        form.FullPopupPopup();
        QVERIFY(action(form, "NPaste")->isEnabled());
        action(form, "NPaste")->trigger();
        // Taking P2 and P5 out leaves P1, P3, P4, P6; putting them before P4 gives P1, P3, P2, P5,
        // P4, P6. Read in the order of the codes, P1 to P6 now have the orders 1, 3, 2, 5, 4, 6.
        QCOMPARE(f.orders(codes), QStringLiteral("1,3,2,5,4,6"));
        QVERIFY(action(form, "NExit")->isEnabled());
        QVERIFY(form.DBPkztNavi->isButtonVisible(DBNavigator::Insert));
    }

    // A cut that has not been pasted holds the window open: done() returns with the form still
    // visible. Esc in the grid gives the move up, after which the same call closes the form and
    // the orders are as they were.
    void closeRefusedWhileAMoveIsPending()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(3);
        TGreenPokazForm form;
        form.show();
        goTo(form, 2, 0);
        form.FullPopupPopup();
        action(form, "NCut")->trigger();
        form.done(QDialog::Accepted);
        QVERIFY(form.isVisible());
        QTest::keyClick(form.PkztDBGrid, Qt::Key_Escape);
        QVERIFY(form.Catalog().Idle());
        form.done(QDialog::Accepted);
        QVERIFY(!form.isVisible());
        QCOMPARE(f.orders(codes), QStringLiteral("1,2,3"));
    }

    // Down on the last row starts an insert at the end, so the new row gets order 4 and the others
    // keep theirs. The insert command differs: it puts the new row before the current one, as
    // newRowKeepsWhatIsTyped shows.
    void downKeyAppendsAfterTheLast()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(3);
        DialogScript s;
        TGreenPokazForm form;
        form.show();
        goTo(form, 2, col(form, "PKZT_NAME"));
        // goTo moves the cursor without a mouse, so the handler of a cell click is called by hand
        // before the key is sent.
        form.PkztDBGridCellClick(col(form, "PKZT_NAME"));
        QTest::keyClick(form.PkztDBGrid, Qt::Key_Down);
        Table &t = form.Catalog().PokazTable();
        QCOMPARE(t.state(), Table::State::Insert);
        // Name and designation are both filled before the post, because a row without a
        // designation is refused.
        t.field(QStringLiteral("PKZT_NAME")).setAsString(QStringLiteral("Нов"));
        t.field(QStringLiteral("PKZT_OZN")).setAsString(QStringLiteral("N"));
        QVERIFY(form.PkztDBGrid->postEdit());
        QCOMPARE(f.order(t.field(QStringLiteral("PKZT_CODE ID")).asInteger()), 4);
        QCOMPARE(f.orders(codes), QStringLiteral("1,2,3"));
    }

    // The chooser is opened twice, by a double click and by the context menu, and ended once with
    // Esc and once with Enter. While it is open the main grid is disabled, so the row that
    // receives the reference cannot change underneath it.
    void referenceChooser()
    {
        CatalogFixture f;
        const qint32 d = f.indicator(SuhoName, QStringLiteral("DM"), 1);
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 2);
        const qint32 b = f.indicator(QStringLiteral("B"), QStringLiteral("B"), 3);
        f.dm().WlagaAndSuho();
        TGreenPokazForm form;
        form.show();
        goTo(form, 1, col(form, "PKZT_CalcTOWARD"));
        form.PkztDBGridDblClick(col(form, "PKZT_CalcTOWARD"));
        QVERIFY(form.AllPkztPanel->isVisible());
        QVERIFY(!form.PkztDBGrid->isEnabled());
        Table &cand = form.Catalog().Candidates();
        QCOMPARE(cand.recordCount(), 1); // neither A itself nor dry matter
        QCOMPARE(cand.field(QStringLiteral("PKZT_CODE ID")).asInteger(), b);
        // Esc writes nothing.
        QTest::keyClick(form.PListDBGrid, Qt::Key_Escape);
        QVERIFY(!form.AllPkztPanel->isVisible());
        // An invalid variant means that the column is still NULL, which is stricter than comparing
        // it with 0.
        QVERIFY(!f.value("DPkzt", "PKZT_CODE ID", a, "PKZT_TOWARD").isValid());
        QVERIFY(ChooseContextItemAtCurrent(form.PkztDBGrid, QStringLiteral("NToward")));
        // Enter takes the chooser's current row. B is the only candidate, so no cursor has to be
        // placed first.
        QTest::keyClick(form.PListDBGrid, Qt::Key_Return);
        QCOMPARE(f.value("DPkzt", "PKZT_CODE ID", a, "PKZT_TOWARD").toInt(), b);
        QVERIFY(form.PkztDBGrid->isEnabled());
        Q_UNUSED(d)
    }

    // The choosers write to the stored row, so they refuse to open while the row is in edit, even
    // when no field has been changed yet.
    void editedRowBlocksTheChoosers()
    {
        CatalogFixture f;
        f.indicators(2);
        DialogScript s;
        TGreenPokazForm form;
        goTo(form, 0, 0);
        form.Catalog().PokazTable().edit();
        s.ok();
        form.PkztDBGridDblClick(col(form, "PKZT_CalcTOWARD"));
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Първо запишете текущите промени.")});
        QVERIFY(!form.AllPkztPanel->isVisible());
        // Ends the edit so that the form is destroyed with its table back in Browse.
        form.Catalog().PokazTable().cancel();
    }

    // On a real display: "Нов показател", one letter typed into the name
    // cell. Opening the cell editor is no leaving of the grid: nothing is
    // posted, no message shows, the letter stays. The row is then completed
    // and posted with the navigator.
    void newRowKeepsWhatIsTyped()
    {
        CatalogFixture f;
        f.indicators(2);
        DialogScript s;
        // The single OK is for the missing designation further down. Up to that point no box may
        // appear.
        s.realBoxes().ok();
        TGreenPokazForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.PkztDBGrid;
        const int name = col(form, "PKZT_NAME");
        const int ozn = col(form, "PKZT_OZN");
        clickCell(g, 1, 0);
        action(form, "NIns")->trigger();
        Table &t = form.Catalog().PokazTable();
        QCOMPARE(t.state(), Table::State::Insert);
        // The insert takes the place of the current row 1, and the cursor goes to the name even
        // though column 0 was clicked.
        QCOMPARE(g->currentIndex(), cellOf(g, 1, name));
        QLineEdit *editor = typeIntoCell(g, QStringLiteral("N"));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("N"));
        QVERIFY(s.texts().isEmpty());
        // Enter closes the cell editor only. The row remains in Insert, and the text moves from
        // the editor into the grid's cell.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!g->isCellEditing());
        QCOMPARE(t.state(), Table::State::Insert);
        QCOMPARE(cellText(g, 1, name), QStringLiteral("N"));
        QVERIFY(!action(form, "NExit")->isEnabled());
        // The navigator's post: the designation is missing; the row stays as
        // typed.
        clickNavigator(form.DBPkztNavi, DBNavigator::Post);
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Липсва означение.")});
        QCOMPARE(t.state(), Table::State::Insert);
        QCOMPARE(cellText(g, 1, name), QStringLiteral("N"));
        // Xvfb has no window manager to give the window back its focus.
        QVERIFY(activateWindow(form));
        clickCell(g, 1, ozn);
        editor = typeIntoCell(g, QStringLiteral("NN"));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!g->isCellEditing());
        clickNavigator(form.DBPkztNavi, DBNavigator::Post);
        QCOMPARE(t.state(), Table::State::Browse);
        // Reading texts() also empties it: the message about the designation was taken by the
        // comparison above, so anything found here would come from the second post.
        QVERIFY(s.texts().isEmpty());
        // The new row was inserted before the second one, so it has order 2 and the old second
        // indicator has moved to 3.
        QCOMPARE(queryRows(f.session(), QStringLiteral("SELECT PKZT_ORDER, PKZT_NAME, PKZT_OZN "
                                                       "FROM DPkzt ORDER BY PKZT_ORDER")),
                 (QStringList{"1|Показател 1|P1", "2|N|NN", "3|Показател 2|P2"}));
        QVERIFY(action(form, "NExit")->isEnabled());
    }

    // A name or designation typed over the old one, the edit ended as a user
    // ends it: the text stands in its row, in the grid and in DPkzt; Esc
    // leaves the old one.
    void typedNameStands_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("kept");
        // Two fields with four endings give eight runs. Only Esc, pressed twice, is expected to
        // bring the old text back.
        for (const char *field : {"PKZT_NAME", "PKZT_OZN"}) {
            const QString f = QString::fromLatin1(field);
            QTest::addRow("%s, Enter, Down", field) << f << "Enter, Down" << true;
            QTest::addRow("%s, click on another row", field) << f << "other row" << true;
            QTest::addRow("%s, Tab, navigator post", field) << f << "Tab, post" << true;
            QTest::addRow("%s, Esc, Esc", field) << f << "Esc, Esc" << false;
        }
    }
    void typedNameStands()
    {
        QFETCH(QString, field);
        QFETCH(QString, ending);
        QFETCH(bool, kept);
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(3);
        DialogScript s;
        // No answer is queued, since none of the endings should raise a message.
        s.realBoxes();
        TGreenPokazForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.PkztDBGrid;
        Table &t = form.Catalog().PokazTable();
        const int c = g->columnIndex(field);
        // Taken from the grid before anything is typed; it is the value the Esc rows expect to
        // find again.
        const QString old = cellText(g, 1, c);
        const QString typed = QStringLiteral("Qx7");
        clickCell(g, 1, c);
        QLineEdit *editor = typeIntoCell(g, typed);
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
        QCOMPARE(g->currentIndex().row(), 1);
        // Typing into a cell reached by a click locks the exit. The tests that reach the cell with
        // an arrow key expect the commands to stay on.
        QVERIFY(!action(form, "NExit")->isEnabled());
        endRowEdit(g, editor, form.DBPkztNavi, 1, c, typed, ending);
        // A check that fails inside endRowEdit returns from the helper only, so the test has to
        // stop itself before comparing the rest.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(t.state(), Table::State::Browse);
        QVERIFY(s.texts().isEmpty());
        const QString expected = kept ? typed : old;
        QCOMPARE(cellText(g, 1, c), expected);
        QCOMPARE(f.value("DPkzt", "PKZT_CODE ID", codes.at(1), field).toString(), expected);
        // The neighbouring row is compared as well, to catch a text that was posted to the wrong
        // record.
        QCOMPARE(f.value("DPkzt", "PKZT_CODE ID", codes.at(0), field).toString(),
                 cellText(g, 0, c));
        QVERIFY(action(form, "NExit")->isEnabled());
    }

    // Leaving the grid for the find combo with a name that the rules refuse:
    // one message, the row stays in edit with the typed name; the focus
    // coming back to the combo from the box posts nothing again.
    void leavingForTheFindPostsOnce()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(2);
        DialogScript s;
        s.realBoxes().ok();
        TGreenPokazForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.PkztDBGrid;
        const int name = col(form, "PKZT_NAME");
        // Reached with the arrow keys, the name cell keeps the commands on.
        clickCell(g, 1, 0);
        QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(g->currentIndex(), cellOf(g, 1, name));
        QLineEdit *editor = typeIntoCell(g, QStringLiteral("P"));
        QVERIFY(editor);
        // One typed letter opens the editor; the full text then replaces it. It equals the name of
        // the first indicator, so the post is refused as a duplicate.
        editor->setText(QStringLiteral("Показател 1"));
        QVERIFY(form.CFind->isEnabled());
        // The click moves the focus out of the grid, which posts the row. The message appears
        // inside this call and takes the OK queued above.
        QTest::mouseClick(form.CFind, Qt::LeftButton);
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Повтарящо се име.")});
        QVERIFY(activateWindow(form));
        // The user is back in the grid to correct the row.
        QTRY_VERIFY(QApplication::focusWidget() == g);
        // The list was emptied by the comparison above. A second post, caused by the focus coming
        // back from the box, would have left another message here.
        QVERIFY(s.texts().isEmpty());
        Table &t = form.Catalog().PokazTable();
        QCOMPARE(t.state(), Table::State::Edit);
        QCOMPARE(t.field(QStringLiteral("PKZT_NAME")).asString(), QStringLiteral("Показател 1"));
        QCOMPARE(f.value("DPkzt", "PKZT_CODE ID", codes.at(1), "PKZT_NAME").toString(),
                 QStringLiteral("Показател 2"));
        // The refused row is still in edit, so the window may not close until it is corrected or,
        // as on the next line, cancelled.
        QVERIFY(!form.CloseAllowed);
        t.cancel();
    }

    // A name typed into a cell reached with the arrow keys keeps the window's
    // commands on; the window's close posts what is in the cell editor.
    void closeKeepsWhatIsTyped()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(2);
        DialogScript s;
        s.realBoxes();
        TGreenPokazForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.PkztDBGrid;
        clickCell(g, 1, 0);
        // The arrow moves the cursor from column 0 to the name. Reaching the cell this way, and
        // not by a click, keeps NExit enabled while the text is typed.
        QTest::keyClick(g, Qt::Key_Right);
        QLineEdit *editor = typeIntoCell(g, QStringLiteral("Qx7"));
        QVERIFY(editor);
        QVERIFY(action(form, "NExit")->isEnabled());
        // The editor is still open and nothing has been posted. The close has to take the text out
        // of the editor, post the row and only then hide the window.
        form.close();
        QVERIFY(!form.isVisible());
        QVERIFY(s.texts().isEmpty());
        QCOMPARE(f.value("DPkzt", "PKZT_CODE ID", codes.at(1), "PKZT_NAME").toString(),
                 QStringLiteral("Qx7"));
    }

    // The record navigator stands in the top bar with every button in
    // reach, and its buttons insert, cancel and delete.
    void navigatorIsInReach()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(3);
        DialogScript s;
        s.realBoxes();
        TGreenPokazForm form;
        QVERIFY(activateWindow(form));
        DBNavigator *navi = form.DBPkztNavi;
        // A navigator narrower than its size hint would cut buttons off, although they would still
        // count as visible.
        QVERIFY(navi->width() >= navi->sizeHint().width());
        // Checks both ways: a button switched off must not show, and one switched on must be
        // within reach of the mouse.
        for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
            const auto button = DBNavigator::Button(b);
            QCOMPARE(navi->button(button)->isVisible(), navi->isButtonVisible(button));
            if (navi->isButtonVisible(button))
                QVERIFY2(buttonReachable(navi->button(button)),
                         qPrintable(navi->button(button)->objectName()));
        }
        DBGrid *g = form.PkztDBGrid;
        Table &t = form.Catalog().PokazTable();
        clickCell(g, 1, col(form, "PKZT_NAME"));
        clickNavigator(navi, DBNavigator::Insert);
        QCOMPARE(t.state(), Table::State::Insert);
        QVERIFY(buttonReachable(navi->button(DBNavigator::Cancel)));
        clickNavigator(navi, DBNavigator::Cancel);
        QCOMPARE(t.state(), Table::State::Browse);
        QCOMPARE(f.count("DPkzt"), 3);
        s.yes();
        // After the cancel the cursor is back on the row the insert started from, so the delete
        // hits the second indicator and the third moves up to order 2.
        clickNavigator(navi, DBNavigator::Delete);
        QCOMPARE(s.texts().size(), 1);
        QCOMPARE(f.count("DPkzt"), 2);
        QCOMPARE(f.count("DPkzt", "PKZT_CODE ID", codes.at(1)), 0);
        QCOMPARE(f.orders({codes.at(0), codes.at(2)}), QStringLiteral("1,2"));
    }

    void layoutIsSavedAndLoaded()
    {
        CatalogFixture f;
        f.indicators(1);
        {
            TGreenPokazForm form;
            form.PkztDBGrid->column(1).width = 150;
            form.PkztDBGrid->columnsChanged();
        }
        // The block has destroyed the first form by now, so the width found by the second form can
        // come only from the file.
        QVERIFY(QFile::exists(m_settings.filePath(QStringLiteral("GPKZT.GRD"))));
        TGreenPokazForm again;
        QCOMPARE(again.PkztDBGrid->currentColumns().at(1).width, 150);
    }

    // The dependency editor from the formula column: a determinant added
    // from the candidate list, its coefficient typed in other units, saved.
    void dependencyEditorPanel()
    {
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1, 7); // MJ/kg
        const qint32 x = f.indicator(QStringLiteral("X"), QStringLiteral("X"), 2, 1); // %
        DialogScript s;
        TGreenPokazForm form;
        form.show();
        goTo(form, 0, col(form, "PKZT_CalcDPND"));
        form.PkztDBGridDblClick(col(form, "PKZT_CalcDPND"));
        QVERIFY(form.DpndPanel->isVisible());
        QVERIFY(!form.PkztDBGrid->isEnabled());
        QVERIFY(!action(form, "NExit")->isEnabled());
        // Only X is offered: an indicator cannot be a term of its own formula.
        QCOMPARE(form.Catalog().Candidates().recordCount(), 1);
        {
            // A double click on the candidate takes it as a term.
            DBGrid *list = form.DListDBGrid;
            // The list has just become visible, and a position to click can be taken only once its
            // current row has been laid out.
            QTRY_VERIFY(list->visualRect(list->currentIndex()).isValid());
            const QPoint at = list->visualRect(list->currentIndex()).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }
        QCOMPARE(form.DpndEditor().DpndTable().recordCount(), 1);
        // Takes the place of the modal loop when NOther opens the units dialog: it fills the
        // fields and returns the dialog's result. A dialog of another type is rejected, so the
        // test cannot hang on it.
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *o = qobject_cast<TOthDpndDimForm *>(d);
            if (!o)
                return int(QDialog::Rejected);
            o->Prepare();
            o->CDpnd->setCurrentText(QStringLiteral("Kcal/kg"));
            o->COpr->setCurrentText(QStringLiteral("g/kg"));
            // One % is 10 g/kg, so 47.77 kcal/kg for each g/kg is 477.7 kcal/kg for each %. At
            // about 4.187 kJ to the kcal that is 2 MJ/kg, hence the formula 2*X in the units of A
            // and X.
            o->EKoef->setText(QStringLiteral("47.77"));
            // QLineEdit::setText clears the modified flag; setting it again makes the text count
            // as typed by the user.
            o->EKoef->setModified(true);
            o->done(QDialog::Accepted);
            return o->result();
        });
        // Fixes the decimal point before the dialog runs, so that "47.77" is read and the formula
        // written alike under any system locale.
        SeparatorScope sep(u'.');
        form.DpndPopupPopup();
        QVERIFY(action(form, "NOther")->isEnabled());
        action(form, "NOther")->trigger();
        QCOMPARE(form.DpndEditor().Formula(), QStringLiteral("2*X"));
        form.BSave->click();
        QVERIFY(!form.DpndPanel->isVisible());
        QVERIFY(action(form, "NExit")->isEnabled());
        QCOMPARE(f.count("DPDPND", "PDPND_DCODE", a), 1);
        QCOMPARE(f.value("DPDPND", "PDPND_DCODE", a, "PDPND_KOEF").toDouble(), 2.0);
        // Saving also refreshes the formula column of the catalogue's current row, without
        // reopening the table.
        QCOMPARE(form.Catalog().PokazTable().field(QStringLiteral("PKZT_CalcDPND")).asString(),
                 QStringLiteral("2*X"));
        Q_UNUSED(x)
    }

    // On a real display: a coefficient typed into the dependency editor's
    // term grid and the edit ended as a user ends it, then "Запис".
    void typedCoefficientIsSaved_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<double>("stored");
        // The stored coefficient starts at 2. Three endings must replace it with 2.5, and Esc must
        // leave it alone.
        QTest::newRow("Enter") << "Enter" << 2.5;
        QTest::newRow("straight to Запис") << "save" << 2.5;
        QTest::newRow("the focus leaves the grid") << "leave" << 2.5;
        QTest::newRow("Esc") << "Esc" << 2.0;
    }
    void typedCoefficientIsSaved()
    {
        QFETCH(QString, ending);
        QFETCH(double, stored);
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        const qint32 x = f.indicator(QStringLiteral("X"), QStringLiteral("X"), 2);
        f.indicator(QStringLiteral("Y"), QStringLiteral("Y"), 3);
        // A starts with one term, 2*X, so the test edits an existing coefficient and adds none.
        f.term(a, x, 1, 2.0);
        SeparatorScope sep(u'.');
        DialogScript s;
        s.realBoxes();
        TGreenPokazForm form;
        QVERIFY(activateWindow(form));
        goTo(form, 0, col(form, "PKZT_CalcDPND"));
        form.PkztDBGridDblClick(col(form, "PKZT_CalcDPND"));
        QVERIFY(form.DpndPanel->isVisible());
        DBGrid *g = form.DpndDBGrid;
        const int koef = g->columnIndex(QStringLiteral("DPND_KOEF"));
        // The position is worked out once, before the first press, and used for the click and the
        // double click that opens the cell editor.
        const QPoint at = g->visualRect(cellOf(g, 0, koef)).center();
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(g->isCellEditing());
        // No determinant can be added while a term is being edited.
        QVERIFY(!form.DListPanel->isEnabled());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // Without this the new digits would be added to the old coefficient instead of replacing
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("2.5"));
        // The "save" ending has no branch here: the editor stays open, and the click on the button
        // has to post the term by itself.
        if (ending == u"Enter") {
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(!g->isCellEditing());
            QCOMPARE(cellText(g, 0, koef), QStringLiteral("2.5"));
        } else if (ending == u"leave") {
            // The focus leaves the term grid for "Запис": the term is posted
            // before the click saves.
            form.BSave->setFocus(Qt::MouseFocusReason);
            QVERIFY(!g->isCellEditing());
            QCOMPARE(form.DpndEditor().DpndTable().state(), Table::State::Browse);
            QCOMPARE(form.DpndEditor().Formula(), QStringLiteral("2.5*X"));
            QVERIFY(form.DListPanel->isEnabled());
        } else if (ending == u"Esc") {
            QTest::keyClick(editor, Qt::Key_Escape);
            QTRY_VERIFY(!g->isCellEditing());
        }
        // Depending on the ending, the term is already posted, has its text in the cell, still has
        // its editor open, or has had the typed text dropped. One click must save correctly from
        // all four.
        QTest::mouseClick(form.BSave, Qt::LeftButton);
        QVERIFY(!form.DpndPanel->isVisible());
        QVERIFY(s.texts().isEmpty());
        QCOMPARE(f.value("DPDPND", "PDPND_DCODE", a, "PDPND_KOEF").toDouble(), stored);
        // Still one row: saving replaced the term and did not add a second one beside it.
        QCOMPARE(f.count("DPDPND"), 1);
    }

    // The preview holds the catalogue as the grid shows it.
    void printPreview()
    {
        CatalogFixture f;
        f.indicators(3);
        TGreenPokazForm form;
        QString title, caption;
        int rows = 0;
        QString firstName;
        // Copies what the preview would show and rejects the dialog, so nothing is displayed or
        // printed. The values are copied out because the dialog need not outlive the command.
        Modal::ScopedHandler handler([&](QDialog *d) {
            if (auto *p = qobject_cast<TWidthPrintForm *>(d)) {
                title = p->Title;
                caption = p->GridCaption[0];
                rows = p->FirstGrid->rowCount();
                firstName = p->FirstGrid->cell(1, 1);
            }
            return int(QDialog::Rejected);
        });
        // Eleven columns do not fit the page: the preview says so.
        DialogScript s;
        s.ok();
        action(form, "PrintPreview1")->trigger();
        QCOMPARE(s.texts().size(), 1);
        QCOMPARE(title, QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНА СТОЙНОСТ НА СУРОВИНИ И ДАЖБИ"));
        QCOMPARE(caption, QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНА СТОЙНОСТ"));
        // Three indicators and one row above them; the first indicator's name is therefore found
        // at index 1, not 0.
        QCOMPARE(rows, 4);
        QCOMPARE(firstName, QStringLiteral("Показател 1"));
    }

    // The window opens on a long catalogue of chained dependencies (its time
    // is measured by bench_indicators, BM_OpenCatalogueWindow).
    void opensWith250Indicators()
    {
        CatalogFixture f;
        {
            // The 250 indicators and 249 terms go in under one commit. Without it SQLite would
            // finish a transaction for each of the 499 inserts, which is far slower.
            db::Transaction transaction(f.dm().database());
            const QList<qint32> codes = f.indicators(250);
            // Each indicator from the second on depends on the one before it with 0.5, so the last
            // formula rests on a chain of 249 terms.
            for (int i = 1; i < codes.size(); ++i)
                f.term(codes.at(i), codes.at(i - 1), 1, 0.5);
            transaction.commit();
        }
        TGreenPokazForm form;
        form.show();
        // Lets the pending show and layout events run, so the test covers the first display of the
        // window and not just its construction.
        QCoreApplication::processEvents();
        QVERIFY(form.isVisible());
        QCOMPARE(form.PkztDBGrid->model()->rowCount(), 250);
    }

private:
    // Lives as long as the test object and is removed with it. The layout saved by
    // layoutIsSavedAndLoaded stays here for the tests after it, so they should not count on
    // default column widths.
    QTemporaryDir m_settings;
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCatalogWindow)
#include "test_catalogwindow.moc"
