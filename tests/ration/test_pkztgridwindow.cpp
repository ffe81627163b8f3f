// The indicator grid on the real window over a ration with limit formulas:
// the popup's items by kind and row, the double click on the limit columns,
// the precision keys and the tolerance edit, the unit change, the delete of a
// defining indicator and the move of a row.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "common/DialogScript.h"
#include "common/FormulaNorms.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "common/SqlRows.h"
#include "common/UserCommands.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationDpnd.h"
#include "ration/RationGridRules.h"
#include "ration/RationMatrix.h"
#include "ration/RationPanels.h"
#include "ration/RationPkztGrid.h"
#include "ration/RationSession.h"

namespace {
// Drives the indicator grid of an open ration through its menu items, keys and signals, then
// checks the result in the table behind it. A test opens a full ration or a concentrate, makes one
// indicator's row current with at(), gives the command and reads the row back with value(). The
// table's current row is shared by the grid, the commands and the helpers, so at() has to come
// before cell(), a popup or a command that works on the row. Answers to questions are queued in a
// DialogScript before the command that asks them. Many tests also check the window's lock and the
// session's DjbChanged flag.
constexpr qint32 Protein = 3, Calcium = 4, DryMatter = 2;
}

// Qt Test runs init() and cleanup() around every test function and every data row, so no ration,
// edit or lock carries over from one case to the next.
class TestPkztGridWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    // Cursor moves made through this reference are seen by the grid too: at() locates here and
    // then asks the grid's data link for the row.
    db::Table &pk() { return w->Session->RcPkztTable; }
    QAction *it(const char *name) { return w->item(QString::fromLatin1(name)); }
    // One menu item, NSpis, serves as the sign of the lock: disabled means locked. The tests use
    // it for cell edits and for a cut row waiting to be pasted.
    bool menuLocked() { return !it("NSpis")->isEnabled(); }

    // The script lives only inside this helper, so a test creates its own afterwards and sees just
    // the messages of its own steps. No answer is queued, as opening a full ration is expected to
    // ask nothing.
    void openFull()
    {
        DialogScript script;
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
    }
    void openConcentrate()
    {
        DialogScript script;
        script.ok(); // a new concentrate needs norms of its own
        OpenNewRation(w, QStringLiteral("NKncDajba"));
        QVERIFY(w->rationViewShown());
    }
    // The indicator's row made current in the grid at the column of field.
    void at(qint32 code, const char *field = "RCPKZT_CalcNAME")
    {
        // The locate comes first because currentRow() follows the table's cursor. The index built
        // from it then sets the column, which decides the popup and what a key acts on.
        QVERIFY(pk().locate(QStringLiteral("RCPKZT_CODE"), code));
        const int row = w->RcPkztDBGrid->dataLink()->currentRow();
        w->RcPkztDBGrid->setCurrentIndex(w->RcPkztDBGrid->model()->index(
            row, w->RcPkztDBGrid->columnIndex(QString::fromLatin1(field))));
    }
    // Takes the row from the table's cursor and not from the grid's current index, so at() must
    // have put the cursor on the wanted indicator before.
    QModelIndex cell(const char *field)
    {
        return w->RcPkztDBGrid->model()->index(
            w->RcPkztDBGrid->dataLink()->currentRow(),
            w->RcPkztDBGrid->columnIndex(QString::fromLatin1(field)));
    }
    // Reads a field of any indicator without disturbing the test: the cursor is bookmarked, moved
    // and put back, so the row made current by at() stays current for the next key or command. An
    // indicator that is not in the ration gives the text "missing", which is not null; a check
    // with isNull() therefore also proves that the row is still there.
    QVariant value(qint32 code, const char *field)
    {
        const db::Bookmark b = pk().bookmark();
        const QVariant v = pk().locate(QStringLiteral("RCPKZT_CODE"), code)
                               ? pk().field(QString::fromLatin1(field)).value()
                               : QVariant(QStringLiteral("missing"));
        pk().gotoBookmark(b);
        return v;
    }
    // Both conditions are needed, since an item may be hidden for one kind of ration and merely
    // disabled for one row. Tests that care which of the two it is ask isVisible() themselves.
    bool offered(const char *name) { return it(name)->isVisible() && it(name)->isEnabled(); }

private Q_SLOTS:
    void init()
    {
        // The cows, feeds and norms are stored before the window is opened, so that it finds them
        // when it loads. The tree node can be selected only after that, once the window and its
        // tree exist.
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        AddFormulaNorms(*f);
        w = f->openWindow();
        w->show();
        QVERIFY(SelectTreeNode(w->AnimalTree, QStringLiteral("Крави")));
    }
    void cleanup() { CloseWindow(w, f); }

    // The lists of the indicator catalogue that the chooser and the
    // dependency editor show only move through it: first, prior, next and
    // last; no button of theirs inserts, deletes or posts a catalogue row.
    void listNavigatorsOnlyMove_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("indicator chooser") << "AllPkztDBNavi";
        QTest::newRow("dependency editor's list") << "LioDBNavi";
    }
    void listNavigatorsOnlyMove()
    {
        QFETCH(QString, name);
        openFull();
        // Only the chooser is opened here. The editor's navigator is found and its buttons are
        // read while its panel stays closed, which is why visibility on screen is checked for the
        // chooser alone.
        if (name == u"AllPkztDBNavi")
            QVERIFY(ChooseMenuItem(w, QStringLiteral("NAddPkzt")));
        auto *n = w->findChild<DBNavigator *>(name);
        QVERIFY(n);
        QList<int> shown;
        // Buttons are gathered in the order of the enumeration, so the comparison fails on an
        // extra button as well as on a lacking one.
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            if (n->isButtonVisible(DBNavigator::Button(b)))
                shown << b;
        QCOMPARE(shown, (QList<int>{DBNavigator::First, DBNavigator::Prior, DBNavigator::Next,
                                    DBNavigator::Last}));
        if (name == u"AllPkztDBNavi")
            QTRY_VERIFY(n->isVisible());
    }

    void itemsOfThePopups()
    {
        // An empty key is an expectation too: such an item must have no shortcut. Captions are
        // compared exactly, including the two spaces in the caption of NMinus.
        const struct {
            const char *menu, *name;
            QString caption;
            QKeySequence key;
        } cases[] = {
            {"FullPopup", "NEdit", QStringLiteral("Редакция"), {}},
            {"NEditMenu", "NEditMin", QStringLiteral("Минимум"),
             QKeySequence(Qt::CTRL | Qt::Key_I)},
            {"NEditMenu", "NEditMax", QStringLiteral("Максимум"),
             QKeySequence(Qt::CTRL | Qt::Key_A)},
            {"NEditMenu", "NMinusProc", QStringLiteral("- %"), {}},
            {"NEditMenu", "NPlusProc", QStringLiteral("+ %"), {}},
            {"FullPopup",
             "NRepNorm",
             QStringLiteral("Възстановяване на ограниченията от нормата"),
             {}},
            {"FullPopup", "NOnePkztActual", QStringLiteral("Актуализация на нормата"), {}},
            {"FullPopup", "NCut", QStringLiteral("Преместване (Cut)"),
             QKeySequence(Qt::CTRL | Qt::Key_R)},
            {"FullPopup", "NPaste", QStringLiteral("Поставяне (Paste)"),
             QKeySequence(Qt::CTRL | Qt::Key_Q)},
            {"FullPopup", "NDelete", QStringLiteral("Изтриване"),
             QKeySequence(Qt::CTRL | Qt::Key_Delete)},
            {"FullPopup", "NParOpFu", QStringLiteral("Параметри, операции, функции"), {}},
            {"PlusMinus", "NPlus", QStringLiteral("Нарастване (+)"), {}},
            {"PlusMinus", "NMinus", QStringLiteral("Намаляне  (-)"), {}},
            {"PkztDim", "P_2", QStringLiteral("g"), {}},
        };
        for (const auto &c : cases) {
            QAction *a = PopupItem(w, c.menu, c.name);
            // The item found inside the named menu must be the same object that the window returns
            // by name. This proves that it hangs in the right menu, not just that it exists.
            QVERIFY2(a && a == it(c.name), c.name);
            QCOMPARE(a->text(), c.caption);
            QCOMPARE(a->shortcut(), c.key);
        }
        // the unit menu leaves out the measures 6, 9, 10 and 11
        for (const char *n : {"P_6", "P_9", "P_10", "P_11"})
            QVERIFY2(!it(n), n);
    }

    void popupOfAFullRation()
    {
        openFull();
        at(Protein);
        QCOMPARE(w->ChoosePkztPopup(), w->FullPopup);
        // Called directly in place of opening the menu. It sets the items for the row that is
        // current at that moment, so it is repeated after each at() below.
        w->FullPopupPopup();
        for (const char *n : {"NEdit", "NEditMin", "NMinusProc", "NPlusProc", "NExtMin", "NExtMax",
                              "NToward", "NOnePkztActual", "NCut", "NDelete", "NParOpFu"})
            QVERIFY2(offered(n), n);
        QVERIFY(!it("NRepNorm")->isVisible());
        QVERIFY(!offered("NPaste"));
        QVERIFY(!offered("NNoToward"));
        // The extended minimum is on offer for this row but not yet switched on.
        QVERIFY(!it("NExtMin")->isChecked());
        // Calcium has no formula: no tolerance to type, no extended limit
        at(Calcium);
        w->FullPopupPopup();
        for (const char *n : {"NMinusProc", "NPlusProc", "NExtMin", "NExtMax"})
            QVERIFY2(!offered(n), n);
        QVERIFY(offered("NDelete"));
        // the dry matter cannot leave the ration
        at(DryMatter);
        w->FullPopupPopup();
        QVERIFY(!offered("NDelete"));
        {
            // The command is also triggered directly, past the popup, and the row has to survive
            // that as well.
            DialogScript script;
            it("NDelete")->trigger();
        }
        // Comparing the code with itself tests that the row is present: a removed row would give
        // "missing", which toInt() turns into 0 and not 2.
        QCOMPARE(value(DryMatter, "RCPKZT_CODE").toInt(), DryMatter);
        // the precision and the unit columns have popups of their own
        at(Protein, "RCPKZT_CalcPREC");
        // The row is the same protein row as before; only the current column changes the popup
        // that is chosen.
        QCOMPARE(w->ChoosePkztPopup(), w->PlusMinus);
        at(Protein, "RCPKZT_CalcDIM");
        QCOMPARE(w->ChoosePkztPopup(), w->PkztDim);
    }

    void popupOfAConcentrate()
    {
        openConcentrate();
        at(Protein);
        w->FullPopupPopup();
        // The reverse of a full ration, where this item is hidden. The items for formulas and
        // tolerances are hidden here instead of being disabled.
        QVERIFY(offered("NRepNorm"));
        for (const char *n : {"NParOpFu", "NExtMin", "NExtMax", "NMinusProc", "NPlusProc"})
            QVERIFY2(!it(n)->isVisible(), n);
        QVERIFY(offered("NDelete"));
        QVERIFY(offered("NEditMin"));
        // "Минимум" of a concentrate edits its constant limit
        {
            // The edit is cancelled at the end, so the limit keeps its value and the window is
            // unlocked for the steps below.
            DialogScript script;
            it("NEditMin")->trigger();
            QVERIFY(w->RcPkztDBGrid->isCellEditing());
            QCOMPARE(w->RcPkztDBGrid->currentIndex().column(),
                     w->RcPkztDBGrid->columnIndex(QStringLiteral("RCPKZT_KMIN")));
            QVERIFY(menuLocked());
            w->RcPkztDBGrid->cancelEdit();
            QVERIFY(!menuLocked());
        }
        // below its balanced minimum: the value is red
        {
            // The drawing hook is called directly with an empty style, so the colour is read from
            // what the hook fills in and no painting is needed.
            DBGridCellStyle style;
            w->RcPkztDBGrid->onDrawCell(
                w->RcPkztDBGrid->dataLink()->currentRow(),
                w->RcPkztDBGrid->columnIndex(QStringLiteral("RCPKZT_STOIN")), style);
            QCOMPARE(style.foreground, QColor(Qt::red));
        }
        // the norm's limits come back
        DialogScript script;
        // The limit and its balancing mark are wiped first. The 0.2 and the set mark found
        // afterwards can then come only from the command.
        pk().edit();
        pk().field(QStringLiteral("RCPKZT_KMIN")).clear();
        pk().field(QStringLiteral("RCPKZT_BALMIN")).setAsBoolean(false);
        pk().post();
        it("NRepNorm")->trigger();
        QCOMPARE(value(Protein, "RCPKZT_KMIN").toDouble(), 0.2);
        QVERIFY(value(Protein, "RCPKZT_BALMIN").toBool());
    }

    // A delete of a row that does not come from the popup cleans up all the
    // same.
    void anyDeleteCleansUp()
    {
        openFull();
        at(Protein);
        // The protein is made to refer to calcium, so that the delete has a reference to clear.
        pk().edit();
        pk().field(QStringLiteral("RCPKZT_TOWARD")).setAsInteger(Calcium);
        pk().post();
        at(Calcium);
        // The row is deleted through the table itself, with no menu command and no question, so
        // the cleaning up must hang on the table's delete.
        pk().deleteRecord();
        QVERIFY(value(Protein, "RCPKZT_TOWARD").isNull());
        RationMatrix *m = w->Session->matrix();
        // The matrix can still find a column for the deleted indicator; a Mark of -1 shows that it
        // is no longer in the ration.
        QCOMPARE(m->column(m->colOf(Calcium)).Mark, -1);
        // Walking the table from the top, the order must equal the record number: 1, 2, 3 and so
        // on, with no gap where calcium stood.
        for (pk().first(); !pk().eof(); pk().next())
            QCOMPARE(pk().field(QStringLiteral("RCPKZT_ORDER")).asInteger(), pk().recNo());
        QVERIFY(w->DeletedPkztCode.isEmpty());
    }

    // A concentrate's indicator goes with a plain question; the rows behind
    // it move up and keep their names.
    void deleteInAConcentrate()
    {
        openConcentrate();
        // The first row is chosen because its removal shifts all the others. The delete command
        // works on the current row, so first() also selects what is deleted.
        pk().first();
        const qint32 first = pk().field(QStringLiteral("RCPKZT_CODE")).asInteger();
        const QString name = pk().field(QStringLiteral("RCPKZT_CalcNAME")).asString();
        const int rows = pk().recordCount();
        // With at least two rows one is left after the delete, so the loop below has something to
        // check.
        QVERIFY(rows >= 2);
        DialogScript script;
        script.yes();
        it("NDelete")->trigger();
        // The second argument is false for the plain wording; the delete of a defining indicator
        // further down expects the text built with true.
        QCOMPARE(script.texts(), QStringList{PkztDeleteQuestion(name, false)});
        QCOMPARE(pk().recordCount(), rows - 1);
        for (pk().first(); !pk().eof(); pk().next()) {
            QVERIFY(pk().field(QStringLiteral("RCPKZT_CODE")).asInteger() != first);
            QVERIFY(!pk().field(QStringLiteral("RCPKZT_CalcNAME")).asString().isEmpty());
            QCOMPARE(pk().field(QStringLiteral("RCPKZT_ORDER")).asInteger(), pk().recNo());
        }
    }

    void doubleClickOnTheLimits_data()
    {
        // A byte array is used because at() and cell() take a plain character pointer, which stays
        // valid as long as the fetched value lives.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<bool>("minimum");
        QTest::newRow("Min") << QByteArray("RCPKZT_CalcMIN") << true;
        QTest::newRow("min formula") << QByteArray("RCPKZT_CalcFMIN") << true;
        QTest::newRow("Max") << QByteArray("RCPKZT_CalcMAX") << false;
    }
    void doubleClickOnTheLimits()
    {
        QFETCH(QByteArray, field);
        QFETCH(bool, minimum);
        openFull();
        DialogScript script;
        at(Protein, field.constData());
        // The signal is emitted by hand, so the test does not depend on where the cell lies on the
        // screen.
        emit w->RcPkztDBGrid->doubleClicked(cell(field.constData()));
        auto *panel = w->findChild<QWidget *>(QStringLiteral("DpndPanel"));
        QVERIFY(panel && panel->isVisible());
        // Both minimum columns must open the editor for the minimum. The flag and the caption are
        // checked separately, as one could be right and the other wrong.
        QCOMPARE(w->panels()->dpnd.DpndEditMin, minimum);
        QVERIFY(w->findChild<QLabel *>(QStringLiteral("LDpndUp"))
                    ->text()
                    .startsWith(minimum ? QStringLiteral("Зависимост на минимума")
                                        : QStringLiteral("Зависимост на максимума")));
        w->findChild<QPushButton *>(QStringLiteral("BCancel"))->click();
        QVERIFY(!panel->isVisible());
    }

    // "+" and "-" step the precision; a double click on "- %" opens the cell
    // with the window locked, and the typed tolerance sets its flag.
    void precisionKeysAndTolerance()
    {
        openFull();
        DialogScript script;
        at(Protein, "RCPKZT_CalcPREC");
        // The start value is set by hand to make the steps known: -3 goes to -1, then to 1, and
        // the menu item takes it back to -1. Each of these steps is two wide, so zero is passed
        // over.
        pk().edit();
        pk().field(QStringLiteral("RCPKZT_PREC")).setAsInteger(-3);
        pk().post();
        w->RcPkztDBGrid->setFocus();
        QTest::keyClick(w->RcPkztDBGrid, '+');
        QCOMPARE(value(Protein, "RCPKZT_PREC").toInt(), -1);
        QTest::keyClick(w->RcPkztDBGrid, '+');
        QCOMPARE(value(Protein, "RCPKZT_PREC").toInt(), 1);
        it("NMinus")->trigger();
        QCOMPARE(value(Protein, "RCPKZT_PREC").toInt(), -1);
        QVERIFY(w->Session->DjbChanged);

        at(Protein, "RCPKZT_MINUS");
        // The grid is read-only by default. The double click lifts that for one edit, and posting
        // the cell has to bring it back together with the menus.
        QVERIFY(w->RcPkztDBGrid->isReadOnly());
        emit w->RcPkztDBGrid->doubleClicked(cell("RCPKZT_MINUS"));
        QVERIFY(w->RcPkztDBGrid->isCellEditing());
        QVERIFY(menuLocked());
        // Finds the line edit that is visible at the moment of the call. It is asked again after
        // each opening, so no pointer to an editor that was closed before is used.
        auto openEditor = [&]() -> QLineEdit * {
            for (QLineEdit *e : w->RcPkztDBGrid->findChildren<QLineEdit *>())
                if (e->isVisible())
                    return e;
            return nullptr;
        };
        QLineEdit *editor = openEditor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("-5"));
        QVERIFY(w->RcPkztDBGrid->postEdit());
        QCOMPARE(value(Protein, "RCPKZT_MINUS").toDouble(), -5.0);
        QVERIFY(value(Protein, "RCPKZT_YESMINUS").toBool());
        QVERIFY(!menuLocked());
        QVERIFY(w->RcPkztDBGrid->isReadOnly());
        // The tolerance was taken without a message. Reading the texts also empties the list: the
        // refusal read further down no longer appears in the empty list expected at the end.
        QCOMPARE(script.texts(), QStringList());

        // a positive "- %" is refused and the cell stays open, locked
        emit w->RcPkztDBGrid->doubleClicked(cell("RCPKZT_MINUS"));
        // While the cell is being edited no popup is chosen at all; the last check of this part
        // sees the usual one return after the cancel.
        QCOMPARE(w->ChoosePkztPopup(), nullptr);
        editor = openEditor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("5"));
        // The OK is queued before postEdit(), because the refusal is shown and must be answered
        // while that call is still running.
        script.ok();
        QVERIFY(!w->RcPkztDBGrid->postEdit());
        QCOMPARE(script.texts(), QStringList{PkztToleranceRefusal(5.0, QVariant())});
        QVERIFY(menuLocked());
        w->RcPkztDBGrid->cancelEdit();
        QVERIFY(!menuLocked());
        // The refused 5 has left no trace: the row still holds the -5 posted earlier.
        QCOMPARE(value(Protein, "RCPKZT_MINUS").toDouble(), -5.0);
        QCOMPARE(w->ChoosePkztPopup(), w->FullPopup);

        // F2 in a tolerance column switches its editing on
        at(Protein, "RCPKZT_MINUS");
        w->RcPkztDBGrid->setFocus();
        QTest::keyClick(w->RcPkztDBGrid, Qt::Key_F2);
        QVERIFY(w->RcPkztDBGrid->isCellEditing());
        QVERIFY(menuLocked());
        w->RcPkztDBGrid->cancelEdit();
        QVERIFY(!menuLocked());

        // moving on to another column posts the typed "+ %"
        at(Protein, "RCPKZT_PLUS");
        emit w->RcPkztDBGrid->doubleClicked(cell("RCPKZT_PLUS"));
        editor = openEditor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("7"));
        // Nothing is posted explicitly here. The change of the current cell alone has to end the
        // edit, store the 7, set its flag and lift the lock.
        w->RcPkztDBGrid->setCurrentIndex(cell("RCPKZT_CalcPREC"));
        QCOMPARE(pk().state(), db::Table::State::Browse);
        QCOMPARE(value(Protein, "RCPKZT_PLUS").toDouble(), 7.0);
        QVERIFY(value(Protein, "RCPKZT_YESPLUS").toBool());
        QVERIFY(!menuLocked());
        QVERIFY(w->RcPkztDBGrid->isReadOnly());
        QCOMPARE(script.texts(), QStringList());
    }

    void unitChangeOfAFullRationWarns()
    {
        openFull();
        at(Protein, "RCPKZT_CalcDIM");
        // Prepares the unit menu for the current row, leaving visible only units that suit the
        // indicator's present one.
        w->PkztDimPopup();
        QVERIFY(it("P_3")->isVisible());
        QVERIFY(!it("P_7")->isVisible()); // energy, another kind
        DialogScript script;
        script.ok();
        it("P_3")->trigger();
        QCOMPARE(script.texts(), QStringList{PkztUnitWarning()});
        // The number in the item's name is the code stored in the row: P_3 writes 3, which is
        // shown as mg.
        QCOMPARE(value(Protein, "RCPKZT_DIM").toInt(), 3);
        QCOMPARE(value(Protein, "RCPKZT_CalcDIM").toString(), QStringLiteral("mg"));
        // the formula stays as it was
        QCOMPARE(value(Protein, "RCPKZT_CalcMIN").toDouble(), 100.0);
        QVERIFY(w->Session->DjbChanged);
    }

    void unitChangeOfAConcentrateAsks_data()
    {
        // Yes converts the constant limit along with the unit: from g to mg, 0.2 becomes 200. No
        // leaves the number at 0.2 although the unit changes all the same.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<double>("kmin");
        QTest::newRow("yes") << true << 200.0;
        QTest::newRow("no") << false << 0.2;
    }
    void unitChangeOfAConcentrateAsks()
    {
        QFETCH(bool, yes);
        QFETCH(double, kmin);
        openConcentrate();
        at(Protein, "RCPKZT_CalcDIM");
        DialogScript script;
        // The answer decides only about the limit, so the new unit code is expected in both cases.
        yes ? script.yes() : script.no();
        it("P_3")->trigger();
        QCOMPARE(script.texts(), QStringList{PkztUnitQuestion()});
        QCOMPARE(value(Protein, "RCPKZT_DIM").toInt(), 3);
        QCOMPARE(value(Protein, "RCPKZT_KMIN").toDouble(), kmin);
    }

    // Calcium defines the protein's minimum and is its reference: the
    // question names it so; No keeps it; Yes removes it, its term and the
    // reference.
    void deleteOfADefiningIndicator()
    {
        openFull();
        at(Protein);
        pk().edit();
        pk().field(QStringLiteral("RCPKZT_TOWARD")).setAsInteger(Calcium);
        pk().post();
        // Makes sure that calcium really has one term in the formula before the delete; otherwise
        // its absence afterwards would prove nothing.
        QCOMPARE(value(Protein, "RCPKZT_CalcFMIN").toString().count(QStringLiteral("Ca")), 1);
        const int rows = pk().recordCount();
        at(Calcium);
        const QString question = PkztDeleteQuestion(QStringLiteral("КАЛЦИЙ"), true);
        {
            // The refusal has a script of its own, so its question is not counted again when the
            // second attempt is checked.
            DialogScript script;
            script.no();
            it("NDelete")->trigger();
            QCOMPARE(script.texts(), QStringList{question});
            QCOMPARE(pk().recordCount(), rows);
        }
        // The edits above may have set the flag already. Once cleared, it can be set again only by
        // the delete that follows.
        w->Session->DjbChanged = false;
        DialogScript script;
        script.yes();
        it("NDelete")->trigger();
        QCOMPARE(script.texts(), QStringList{question});
        QCOMPARE(pk().recordCount(), rows - 1);
        QCOMPARE(value(Calcium, "RCPKZT_CODE").toString(), QStringLiteral("missing"));
        QVERIFY(value(Protein, "RCPKZT_TOWARD").isNull());
        QVERIFY(!value(Protein, "RCPKZT_CalcFMIN").toString().contains(QStringLiteral("Ca")));
        RationMatrix *m = w->Session->matrix();
        QCOMPARE(m->column(m->colOf(Calcium)).Mark, -1);
        // The orders are sorted before the comparison, so this checks that they are exactly 1 to n
        // without gap or duplicate, whatever the sequence of the rows.
        QList<int> orders;
        for (pk().first(); !pk().eof(); pk().next())
            orders << pk().field(QStringLiteral("RCPKZT_ORDER")).asInteger();
        std::sort(orders.begin(), orders.end());
        for (int i = 0; i < orders.size(); ++i)
            QCOMPARE(orders.at(i), i + 1);
        QVERIFY(w->Session->DjbChanged);
    }

    // The balancing marks follow the formulas; the print mark toggles.
    void doubleClickOnTheMarks()
    {
        openFull();
        DialogScript script;
        // Returns the mark as it stands after the double click, so the result is compared with the
        // state before it.
        auto click = [&](qint32 code, const char *field) {
            at(code, field);
            emit w->RcPkztDBGrid->doubleClicked(cell(field));
            return value(code, field).toBool();
        };
        QVERIFY(value(Protein, "RCPKZT_BALMIN").toBool());
        QVERIFY(!click(Protein, "RCPKZT_BALMIN"));
        QVERIFY(click(Protein, "RCPKZT_BALMIN"));
        at(Calcium);
        // Calcium's mark is cleared by hand first, so that a double click that wrongly set it
        // would show. The change flag is cleared after this post, since a click without effect
        // must leave it unset.
        pk().edit();
        pk().field(QStringLiteral("RCPKZT_BALMIN")).setAsBoolean(false);
        pk().post();
        w->Session->DjbChanged = false;
        QVERIFY(!click(Calcium, "RCPKZT_BALMIN")); // no minimum formula
        QVERIFY(!w->Session->DjbChanged);
        // The present print mark is read instead of assumed; the test needs only that the click
        // turns it round.
        const bool print = value(Calcium, "RCPKZT_PRINT").toBool();
        QCOMPARE(click(Calcium, "RCPKZT_PRINT"), !print);
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(script.texts(), QStringList());
    }

    // "Актуализация на нормата" writes the row's limits into the category's
    // norm after the question.
    void rowWrittenIntoTheNorm()
    {
        openFull();
        at(Protein);
        pk().edit();
        // The new -7 differs from the -10 stored in the norm, so the query tells whether the
        // command has written: -10 after No, -7 after Yes.
        pk().field(QStringLiteral("RCPKZT_MINUS")).setAsFloat(-7);
        pk().post();
        const QString sql =
            QStringLiteral("SELECT NPKALL_MINUS FROM DNPkAll WHERE NPKALL_PCODE = 3");
        {
            DialogScript script;
            script.no();
            it("NOnePkztActual")->trigger();
            const QStringList texts = script.texts();
            QCOMPARE(texts.size(), 1);
            QVERIFY(texts.first().endsWith(
                QStringLiteral("СИГУРНИ ЛИ СТЕ, ЧЕ ЩЕ АКТУАЛИЗИРАТЕ НОРМАТА?")));
            // The norm is read from the database by a query, not from the row in the grid, which
            // holds -7 in both cases.
            QCOMPARE(queryRows(*db::Session::current(), sql), QStringList{QStringLiteral("-10")});
        }
        DialogScript script;
        script.yes();
        it("NOnePkztActual")->trigger();
        QCOMPARE(queryRows(*db::Session::current(), sql), QStringList{QStringLiteral("-7")});
    }

    // A cut row is drawn fuchsia and bold until Esc or a paste; meanwhile
    // the popup offers the paste alone and the window is locked.
    // The commands that take the ration's limits, values and order again from
    // the norms and the catalogue leave the view as they found it: unlocked,
    // every grid and panel usable.
    void normCommandsLeaveTheViewUsable()
    {
        openFull();
        {
            // One ingredient is put into the ration first, so that the commands below run on a
            // ration with something in it.
            DialogScript script;
            QVERIFY(SelectTreeNode(w->SrvnTree, QStringLiteral("Ечемик")));
            it("NInDjb")->trigger();
            QCOMPARE(w->Session->RcSrvnTable.recordCount(), 1);
            script.texts();
        }
        const char *widgets[] = {"RcSrvnDBGrid", "RcPkztDBGrid", "ParamDBGrid", "RestrDBGrid",
                                 "DNPanel",      "SrvnAllPanel", "NaviPanel"};
        for (const char *command :
             {"NRestrDB", "NSumRestr", "NRestoreParams", "NRestrPkzt", "NOrderAsDB", "NHrStBD"}) {
            DialogScript script;
            // Four Yes answers are queued for each command. How many of them it uses is not
            // checked, only the state it leaves behind.
            for (int i = 0; i < 4; ++i)
                script.yes();
            it(command)->trigger();
            QVERIFY2(!menuLocked(), command);
            for (const char *name : widgets)
                QVERIFY2(
                    w->findChild<QWidget *>(QLatin1String(name))->isEnabled(),
                    qPrintable(QLatin1String(command) + QLatin1Char(' ') + QLatin1String(name)));
            script.texts();
        }
    }

    void moveOfARow()
    {
        openFull();
        DialogScript script;
        pk().first();
        // Codes are remembered instead of positions, because the paste changes the positions.
        const qint32 first = pk().field(QStringLiteral("RCPKZT_CODE")).asInteger();
        pk().last();
        const qint32 last = pk().field(QStringLiteral("RCPKZT_CODE")).asInteger();
        at(first);
        it("NCut")->trigger();
        // The code of the cut row is held here until the move ends; -1 means that no row is cut.
        QCOMPARE(w->PkztCutCode, first);
        QVERIFY(menuLocked());
        w->FullPopupPopup();
        QVERIFY(offered("NPaste"));
        QVERIFY(!offered("NCut"));
        QVERIFY(!offered("NDelete"));
        // The style starts with the grid's own font and no colour, so bold type and a valid
        // foreground can come only from the drawing hook.
        auto look = [&](int row) {
            DBGridCellStyle style;
            style.font = w->RcPkztDBGrid->font();
            w->RcPkztDBGrid->onDrawCell(row, 1, style);
            return style;
        };
        const DBGridCellStyle moving = look(w->RcPkztDBGrid->dataLink()->currentRow());
        QCOMPARE(moving.foreground, QColor(Qt::magenta));
        QVERIFY(moving.font.bold());
        w->RcPkztDBGrid->setFocus();
        QTest::keyClick(w->RcPkztDBGrid, Qt::Key_Escape);
        QCOMPARE(w->PkztCutCode, -1);
        QVERIFY(!menuLocked());
        QVERIFY(!look(w->RcPkztDBGrid->dataLink()->currentRow()).foreground.isValid());

        // paste onto the last row: the first row lands just before it
        at(first);
        it("NCut")->trigger();
        at(last);
        it("NPaste")->trigger();
        QCOMPARE(w->PkztCutCode, -1);
        QVERIFY(!menuLocked());
        // With five rows, for example, the cut row goes from 1 to 4, the rows 2 to 4 move up to 1
        // to 3, and the last one keeps 5.
        QCOMPARE(value(first, "RCPKZT_ORDER").toInt(), pk().recordCount() - 1);
        QCOMPARE(value(last, "RCPKZT_ORDER").toInt(), pk().recordCount());
        // The pasted row is the current one after the move. The reads above do not disturb this,
        // as value() puts the cursor back.
        QCOMPARE(pk().field(QStringLiteral("RCPKZT_CODE")).asInteger(), first);
    }
};

// The test class is declared in a source file and not in a header, so the generated moc code has
// to be included after it.
QTEST_MAIN(TestPkztGridWindow)
#include "test_pkztgridwindow.moc"
