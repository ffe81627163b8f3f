// The nutritive-value window driven by object name: a value typed in the
// grid with its dependent confirmed in the update panel, the view switch, a
// measure change from the measure popup, the term editor's loop refusal, the
// copy and the local mode.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "common/DialogScript.h"
#include "ingredients/HrStFixture.h"
#include "ingredients/Hrstoin.h"

// Drives the window from outside: a slot fills a fixture with stored values, sets the ingredient
// code on the form, shows it, acts on child widgets and compares grid text, dialog texts and what
// the fixture reads back from storage. Values go in by two routes: type() writes straight to the
// grid's model, while typeByKeys() sends mouse and key events and needs activate() first, because
// it follows the application's focus. Answers to message boxes are queued in a DialogScript before
// the step that raises the box, since a modal box would hold up the test. A slot ending in _data
// supplies the rows for the slot of the same name without that ending.
class TestHrStoinForm : public QObject {
    Q_OBJECT

    template <class T> static T *child(QWidget *w, const char *name)
    {
        // The search is recursive, so actions and widgets nested in panels and menus are reached
        // from the form. A wrong type gives null just as a missing name does, and the warning then
        // tells which lookup it was, as callers use the result without testing it.
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qWarning("no child %s", name);
        return c;
    }
    // Tests address an indicator by its code and look the row up at each use, so they do not
    // depend on the order of the rows.
    static int rowOf(THrStoinForm &form, qint32 code) { return form.Model().RowOf(code); }
    // Writes through setData() without opening a cell editor, so the menus are not locked by
    // typing and the window need not be active. Use typeByKeys() where the open editor itself is
    // under test.
    static void type(THrStoinForm &form, qint32 code, const QString &text)
    {
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        const QModelIndex i = grid->model()->index(rowOf(form, code), THrStGridModel::ColValue);
        grid->setCurrentIndex(i);
        grid->model()->setData(i, text);
    }
    // Returns the display text, not the number behind it, so expected strings must carry the
    // grid's rounding: 11.3636... is compared as "11.364".
    static QString shown(THrStoinForm &form, qint32 code, int col = THrStGridModel::ColValue)
    {
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        return grid->model()->index(rowOf(form, code), col).data().toString();
    }

    // Shows the form as the active window on the X server.
    static void activate(THrStoinForm &form)
    {
        form.show();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the key helpers send their keys to that widget.
        QApplication::setActiveWindow(&form);
        form.activateWindow();
        // QVERIFY returns from the function it stands in, so a timeout here fails the test but the
        // calling slot still runs on.
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    // Clicks the value cell of an indicator and types into it as a user does.
    static void typeByKeys(THrStoinForm &form, qint32 code, const QString &text)
    {
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        const QModelIndex i = grid->model()->index(rowOf(form, code), THrStGridModel::ColValue);
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the grid around it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
        // The first key opens the cell's editor, which takes the rest.
        QTest::keyClicks(grid->viewport(), text.left(1));
        // Waits until the editor has the focus; otherwise the remaining keys could go to another
        // widget. For "20" the grid gets the 2 and the editor gets the 0.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
    }
    // The open cell editor of the value grid.
    static QLineEdit *editor(THrStoinForm &form)
    {
        // Qt hides a closed cell editor and deletes it later, so a leftover line edit may still be
        // found here. Visibility tells the open one apart.
        for (auto *line : child<QTableView>(&form, "PkztDBGrid")->viewport()->findChildren<QLineEdit *>())
            if (line->isVisible())
                return line;
        return nullptr;
    }
    // The placeholder makes a comparison fail with a readable text when no editor is open, instead
    // of dereferencing null.
    static QString editorText(THrStoinForm &form)
    {
        QLineEdit *line = editor(form);
        return line ? line->text() : QStringLiteral("<no editor>");
    }
    // Clicks the bar at the action's place instead of triggering the action, so the test also
    // covers what such a click does to the focus and to an open cell editor.
    static void clickMenu(THrStoinForm &form, const char *name)
    {
        auto *bar = child<QMenuBar>(&form, "MainMenu");
        QAction *a = child<QAction>(&form, name);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
    }

private slots:
    // A value typed without Enter is neither dropped by a close nor by
    // "Изход": while it is typed the menus are locked, and the window's close
    // posts it and asks the save question.
    void typedValueSurvivesTheClose_data()
    {
        // The one flag selects both the answer given and the value expected in storage: 20 after
        // yes, the original 10 after no.
        QTest::addColumn<bool>("save");
        QTest::newRow("yes saves") << true;
        QTest::newRow("no drops") << false;
    }
    void typedValueSurvivesTheClose()
    {
        QFETCH(bool, save);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        // Must be set before the form is shown, because the form works on this ingredient while it
        // is being shown.
        form.SrvnCode = f.barley;
        activate(form);
        typeByKeys(form, f.protein, QStringLiteral("20"));
        for (const char *name : {"NExit", "NSave", "NFind", "NPrint", "NPOrder"})
            QVERIFY2(!child<QAction>(&form, name)->isEnabled(), name);
        QVERIFY(!child<QComboBox>(&form, "CSuhoAll")->isEnabled());
        // The locked item must swallow the click: the window stays open and the half-finished "20"
        // is still in its editor.
        clickMenu(form, "NExit");
        QVERIFY(form.isVisible());
        QCOMPARE(editorText(form), QStringLiteral("20"));
        DialogScript script;
        // Queued before close(), which does not return until the save question has been answered.
        save ? script.yes() : script.no();
        form.close();
        QCOMPARE(script.texts(), QStringList{"Запис на направените промени?"});
        QVERIFY(!form.isVisible());
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), save ? 20.0 : 10.0);
    }

    // Shown modally, as its callers show it: a click on another row posts
    // the value being typed (the window's other controls are locked).
    void clickElsewherePostsInTheModalWindow()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        // Sets the modality by hand and uses show(), because exec() would not return to the test
        // until the window closed.
        form.setWindowModality(Qt::ApplicationModal);
        activate(form);
        typeByKeys(form, f.protein, QStringLiteral("20"));
        QVERIFY(!child<QComboBox>(&form, "CSFind")->isEnabled());
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        const QModelIndex other = grid->model()->index(rowOf(form, f.fat), 1);
        // Column 1 of another row is clicked, so the current cell leaves the edited row and the
        // pending 20 has to be posted.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(other).center());
        QTRY_COMPARE(shown(form, f.protein), QStringLiteral("20"));
        QTRY_VERIFY(child<QAction>(&form, "NExit")->isEnabled());
        QVERIFY(!editor(form));
        DialogScript script;
        // Posting changed the form's data but not the stored value, so the close still has a
        // question to ask.
        script.no();
        form.close();
        QCOMPARE(script.texts(), QStringList{"Запис на направените промени?"});
    }

    // The window may go while a value is still being typed in its grid.
    void destroyedWhileAValueIsTyped()
    {
        HrStFixture f;
        f.asFed(f.barley);
        {
            THrStoinForm form;
            form.SrvnCode = f.barley;
            activate(form);
            typeByKeys(form, f.protein, QStringLiteral("20"));
            QVERIFY(editor(form));
        }
        // Lets deferred deletions and queued calls run, so that one still reaching for the
        // destroyed form would show up inside this test.
        QTest::qWait(20);
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 10.0);
    }

    // A refused value brings its message and stays in the editor, whichever
    // way the edit was ended; Esc then gives back the old value.
    void refusedValueStaysInTheEditor_data()
    {
        QTest::addColumn<bool>("dryMatter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("message");
        const QString number = QStringLiteral("Неправилно въведено реално число");
        const QString dm = QStringLiteral(
            "Стойността на сухото вещество е\nпо-голяма от 0 и\nпо-малка или равна на 100%");
        // The test slot cannot see this local enum and switches on the plain numbers 0 to 3, with
        // Close as its default branch. Keep the order here and the cases there in step.
        enum { Enter, Tab, OtherRow, Close };
        // The cast is needed because a data row must match its column's declared type exactly, and
        // the column is an int.
        QTest::newRow("letters, Enter") << false << "abc" << int(Enter) << number;
        QTest::newRow("letters, Tab") << false << "abc" << int(Tab) << number;
        QTest::newRow("letters, other row") << false << "abc" << int(OtherRow) << number;
        QTest::newRow("letters, close") << false << "abc" << int(Close) << number;
        // 150 parses as a number but breaks the range above 0 and up to 100, so it brings the
        // range message and not the number message.
        QTest::newRow("dry matter 150, Enter") << true << "150" << int(Enter) << dm;
        QTest::newRow("dry matter 150, close") << true << "150" << int(Close) << dm;
    }
    void refusedValueStaysInTheEditor()
    {
        QFETCH(bool, dryMatter);
        QFETCH(QString, typed);
        QFETCH(int, ending);
        QFETCH(QString, message);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        activate(form);
        const qint32 code = dryMatter ? f.suho : f.protein;
        typeByKeys(form, code, typed);
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        {
            // This block ends the first script before the second one is created further down for
            // the final close.
            DialogScript script;
            script.realBoxes().ok();
            switch (ending) {
            case 0:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                break;
            case 1:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                break;
            case 2: {
                const QModelIndex other = grid->model()->index(rowOf(form, f.fat), 1);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(other).center());
                break;
            }
            default:
                form.close();
            }
            // Enter posts once the editor has taken the key.
            QStringList texts;
            // Each poll appends the texts gathered so far and then tests the list. The inner
            // parentheses keep the comma from splitting the macro's argument. texts() hands a text
            // out once, or the later append would double it.
            QTRY_VERIFY((texts << script.texts(), !texts.isEmpty()));
            // Leaves time for a second box. A refusal raised twice for one edit, say by the key
            // and again by the loss of focus, would make the list longer than one.
            QTest::qWait(50);
            texts << script.texts();
            QCOMPARE(texts, QStringList{message});
            QTRY_COMPARE(editorText(form), typed);
            // As the window manager does once the message box is gone.
            QApplication::setActiveWindow(&form);
            QTRY_COMPARE(QApplication::focusWidget(), editor(form));
        }
        // Holds for the close case too: a refused value stops the window from closing, and the
        // menus stay locked because the edit is still open.
        QVERIFY(form.isVisible());
        QVERIFY(!child<QAction>(&form, "NExit")->isEnabled());
        // A click on the fat row must not carry the current row away from the refused cell.
        QCOMPARE(grid->currentIndex().row(), rowOf(form, code));
        QTest::keyClick(editor(form), Qt::Key_Escape);
        QTRY_VERIFY(child<QAction>(&form, "NExit")->isEnabled());
        // Esc restores what the cell held before typing: 88 for dry matter, 10 for protein.
        QCOMPARE(shown(form, code), dryMatter ? QStringLiteral("88") : QStringLiteral("10"));
        // No answer is queued, since after Esc nothing differs from storage and the close has
        // nothing to ask.
        DialogScript script;
        form.close();
        QVERIFY(!form.isVisible());
        QCOMPARE(f.stored(f.barley, code).toDouble(), dryMatter ? 88.0 : 10.0);
    }

    // The top bar's navigator moves through the rows and posts or cancels the
    // value being typed.
    void navigatorPostsAndCancels()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        activate(form);
        auto *nav = child<QWidget>(&form, "HranDBNavigator");
        QVERIFY(nav);
        QVERIFY(nav->isVisible());
        QVERIFY(nav->width() > 100);
        QVERIFY(child<QWidget>(&form, "TopPanel")->isAncestorOf(nav));
        // Looks only below the navigator, because names as general as "First" or "Edit" could also
        // match another button of the form.
        auto button = [nav](const char *name) {
            return nav->findChild<QToolButton *>(QLatin1String(name));
        };
        for (const char *name : {"First", "Prior", "Next", "Last", "Edit", "Post", "Cancel"})
            QVERIFY2(button(name)->isVisible(), name);
        for (const char *name : {"Insert", "Delete", "Refresh"})
            QVERIFY2(!button(name)->isVisible(), name);
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        QTest::mouseClick(button("Last"), Qt::LeftButton);
        QCOMPARE(grid->currentIndex().row(), grid->model()->rowCount() - 1);
        QTest::mouseClick(button("First"), Qt::LeftButton);
        QCOMPARE(grid->currentIndex().row(), 0);

        typeByKeys(form, f.protein, QStringLiteral("20"));
        QVERIFY(button("Post")->isEnabled());
        QTest::mouseClick(button("Post"), Qt::LeftButton);
        // Compared without waiting: the click itself must post the value. The unlocking of the
        // menus is polled, as it may need a turn of the event loop.
        QCOMPARE(shown(form, f.protein), QStringLiteral("20"));
        QTRY_VERIFY(child<QAction>(&form, "NExit")->isEnabled());
        QVERIFY(!button("Post")->isEnabled());

        typeByKeys(form, f.protein, QStringLiteral("30"));
        QTest::mouseClick(button("Cancel"), Qt::LeftButton);
        // Cancel goes back to the last posted value, 20, and not to the stored 10, because the
        // earlier post has already changed the form's data.
        QCOMPARE(shown(form, f.protein), QStringLiteral("20"));
        QTRY_VERIFY(child<QAction>(&form, "NExit")->isEnabled());

        // A value being typed goes in before the navigator moves the row.
        typeByKeys(form, f.protein, QStringLiteral("25"));
        QTest::mouseClick(button("Next"), Qt::LeftButton);
        QCOMPARE(shown(form, f.protein), QStringLiteral("25"));
        // Both effects of the one click count: 25 is posted to the protein row, and then the
        // current row moves one down.
        QCOMPARE(grid->currentIndex().row(), rowOf(form, f.protein) + 1);
        DialogScript script;
        script.yes();
        form.close();
        // Of the values typed, 20 was overwritten and 30 cancelled, so the last posted value, 25,
        // is the one saved.
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 25.0);
    }


    // A typed value with dependents is held back in a panel until confirmed. Protein goes from 10
    // to 20, and nitrogen, defined as 0.16 times protein, follows to 3.2.
    void valueEditWithDependentConfirmedAndSaved()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        QCOMPARE(child<QTableView>(&form, "PkztDBGrid")->model()->rowCount(), 5);
        QCOMPARE(shown(form, f.nitrogen, THrStGridModel::ColDpnd), QStringLiteral("0.16*СП"));
        QCOMPARE(shown(form, f.wlaga, THrStGridModel::ColDpnd), QStringLiteral("100-СВ"));
        type(form, f.protein, QStringLiteral("20"));
        auto *panel = child<QWidget>(&form, "UpdatePanel");
        QVERIFY(panel->isVisible());
        auto *update = child<QTableWidget>(&form, "UpdateGrid");
        // One typed value gives two rows, the indicator itself and its dependent. The dependent's
        // new value is 0.16 * 20, shown here with three decimals while the grid shows "3.2".
        QCOMPARE(update->rowCount(), 2);
        QCOMPARE(update->item(1, 4)->text(), QStringLiteral("3.200"));
        // The main grid is locked while the panel waits, so no second edit can start on values
        // that are still unconfirmed.
        QVERIFY(!child<QTableView>(&form, "PkztDBGrid")->isEnabled());
        child<QPushButton>(&form, "UpdateSave")->click();
        QVERIFY(!panel->isVisible());
        QCOMPARE(shown(form, f.nitrogen), QStringLiteral("3.2"));
        child<QAction>(&form, "NSave")->trigger();
        // Confirming in the panel changes the form's data; it is the save action before this line
        // that must bring both numbers to storage.
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 20.0);
        QCOMPARE(f.stored(f.barley, f.nitrogen).toDouble(), 3.2);
        // Nothing left to save: "Изход" closes without a question.
        DialogScript script;
        child<QAction>(&form, "NExit")->trigger();
        QVERIFY(!form.isVisible());
        // The flag can still be read after the window has closed, which lets a caller learn that
        // something was written.
        QVERIFY(form.SavedChanges);
    }

    // Follows one number through two conversions. Per kg of dry matter, protein is 10 / 88 * 100 =
    // 11.364; in g/kg it is ten times that, 113.64.
    void viewSwitchAndMeasurePopup()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        auto *view = child<QComboBox>(&form, "CSuhoAll");
        QCOMPARE(view->currentIndex(), 0);
        view->setCurrentIndex(1);
        QCOMPARE(shown(form, f.suho), QStringLiteral("100"));
        QCOMPARE(shown(form, f.protein), QStringLiteral("11.364"));
        // Per kg of dry matter the dry-matter cell takes no typing.
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        QVERIFY(!(grid->model()->flags(
                      grid->model()->index(rowOf(form, f.suho), THrStGridModel::ColValue)) &
                  Qt::ItemIsEditable));
        // The measure action works on the current row, so the row must be chosen before the action
        // is triggered. The popup itself is not opened.
        grid->setCurrentIndex(grid->model()->index(rowOf(form, f.protein), THrStGridModel::ColDim));
        child<QMenu>(&form, "PkztDim")->findChild<QAction *>(QStringLiteral("P_2"))->trigger();
        QCOMPARE(shown(form, f.protein, THrStGridModel::ColDim), QStringLiteral("g/kg"));
        QCOMPARE(shown(form, f.protein), QStringLiteral("113.64"));
        // The coefficient shrinks by ten because the protein figure grew by ten: 0.016 * 113.64
        // and 0.16 * 11.364 give the same nitrogen value.
        QCOMPARE(shown(form, f.nitrogen, THrStGridModel::ColDpnd), QStringLiteral("0.016*СП"));
        DialogScript script;
        // No value was typed, yet the view switch and the new measure leave something to save, so
        // the close asks.
        script.no();
        form.close();
        QCOMPARE(script.texts(), QStringList{"Запис на направените промени?"});
        QVERIFY(!form.isVisible());
    }

    // Fat already depends on protein with 0.5. Adding fat as a term of protein would close a
    // circle in which neither value could be worked out first.
    void termEditorRefusesALoop()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.fat, f.protein, 0.5);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        grid->setCurrentIndex(
            grid->model()->index(rowOf(form, f.protein), THrStGridModel::ColName));
        // The term editor opens for the grid's current row, here protein, and keeps the exit
        // action locked until it is left.
        child<QAction>(&form, "NAddDpnd")->trigger();
        QVERIFY(child<QWidget>(&form, "DpndPanel")->isVisible());
        QVERIFY(!child<QAction>(&form, "NExit")->isEnabled());
        auto *list = child<QTableWidget>(&form, "PListDBGrid");
        // The list is searched by the code kept in the first column's user data. A result of -1
        // means not found, and the check after the loop stops the test before the row is used.
        int fatRow = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->data(Qt::UserRole).toInt() == f.fat)
                fatRow = r;
        QVERIFY(fatRow >= 0);
        list->setCurrentCell(fatRow, 1);
        DialogScript script;
        // The answer must be ready before the double click, because the refusal box comes up while
        // that click is being handled.
        script.ok();
        {
            // A double click on the indicator in the list.
            const QPoint at = list->visualItemRect(list->item(fatRow, 1)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }
        QCOMPARE(script.texts(), QStringList{"ПРОТЕИН не може да зависи от МАЗНИНИ защото е "
                                             "налице обратната зависимост!"});
        // The refused term leaves no trace in the term grid.
        QCOMPARE(child<QTableWidget>(&form, "DpndDBGrid")->rowCount(), 0);
        child<QPushButton>(&form, "BCancel")->click();
        QVERIFY(!child<QWidget>(&form, "DpndPanel")->isVisible());
        QVERIFY(child<QAction>(&form, "NExit")->isEnabled());
    }

    // Wheat starts with protein 14 and barley with 10, so a 10 shown for wheat can come only from
    // the copy.
    void copyShowsTheTargetWithTheCopiedValues()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.value(f.wheat, f.protein, 14.0, 1);
        THrStoinForm form;
        form.setWindowTitle(QStringLiteral("Хранителна стойност на ПШЕНИЦА"));
        form.SrvnCode = f.wheat;
        form.CopyFromCode = f.barley;
        form.show();
        QCOMPARE(shown(form, f.protein), QStringLiteral("10"));
        // The copied value is in storage without the save action having been used, so leaving the
        // window needs no answer.
        QCOMPARE(f.stored(f.wheat, f.protein).toDouble(), 10.0);
        DialogScript script;
        child<QAction>(&form, "NExit")->trigger();
        QVERIFY(!form.isVisible());
    }

    void failedCopyBlocksSaving()
    {
        HrStFixture f;
        f.asFed(f.wheat);
        THrStoinForm form;
        form.SrvnCode = f.wheat;
        // The fixture was given no values for this code, so the copy fails while the form is being
        // shown. The answer to the error box is therefore queued before show().
        form.CopyFromCode = 4711;
        DialogScript script;
        script.ok();
        form.show();
        QCOMPARE(script.texts(), QStringList{"Error ##1 in HrStoin"});
        QVERIFY(!child<QAction>(&form, "NSave")->isEnabled());
        QVERIFY(!child<QComboBox>(&form, "CSuhoAll")->isEnabled());
        form.close();
        // A failed copy must leave the target's own values as they were.
        QCOMPARE(f.stored(f.wheat, f.protein).toDouble(), 10.0);
    }

    void popupByRowAndColumn_data()
    {
        QTest::addColumn<bool>("moisture");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("dpnd");
        QTest::addColumn<bool>("otherDim");
        // Moisture is tried in the name column, where protein allows both actions. The row can
        // thus rule them out whatever the column would permit.
        QTest::newRow("moisture row") << true << int(THrStGridModel::ColName) << false << false;
        QTest::newRow("value column") << false << int(THrStGridModel::ColValue) << false << true;
        QTest::newRow("name column") << false << int(THrStGridModel::ColName) << true << true;
    }
    void popupByRowAndColumn()
    {
        QFETCH(bool, moisture);
        QFETCH(int, column);
        QFETCH(bool, dpnd);
        QFETCH(bool, otherDim);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        const int row = rowOf(form, moisture ? f.wlaga : f.protein);
        // Called directly, so the actions are set up for the given cell without a menu opening and
        // waiting for the mouse.
        form.FullPopupPopup(row, column);
        QCOMPARE(child<QAction>(&form, "NAddDpnd")->isEnabled(), dpnd);
        QCOMPARE(child<QAction>(&form, "NOtherDim")->isEnabled(), otherDim);
        QCOMPARE(child<QAction>(&form, "NCode")->text(),
                 QStringLiteral("Код показател %1").arg(moisture ? f.wlaga : f.protein));
        QVERIFY(child<QAction>(&form, "NCut")->isEnabled());
        // Nothing has been cut in this test, so there is nothing to paste, while cutting is
        // already possible.
        QVERIFY(!child<QAction>(&form, "NPaste")->isEnabled());
        QVERIFY(child<QAction>(&form, "NOtherType")->isEnabled());
        QVERIFY(form.windowState() & Qt::WindowMaximized);
    }

    // On an empty term grid a double click or F2 makes a free term ready for
    // its coefficient.
    void emptyTermGridStartsAFreeTerm_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("double click") << false;
        QTest::newRow("F2") << true;
    }
    void emptyTermGridStartsAFreeTerm()
    {
        QFETCH(bool, byKey);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        // The window must be active because the coefficient editor is later fetched as the
        // application's focus widget.
        activate(form);
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        grid->setCurrentIndex(grid->model()->index(rowOf(form, f.fat), THrStGridModel::ColName));
        child<QAction>(&form, "NAddDpnd")->trigger();
        auto *terms = child<QTableWidget>(&form, "DpndDBGrid");
        QVERIFY(terms->isVisible());
        QCOMPARE(terms->rowCount(), 0);
        terms->setFocus();
        // Both ways must work without a cell: the grid has no rows, so the double click lands on
        // bare viewport and F2 finds no current item.
        if (byKey)
            QTest::keyClick(terms, Qt::Key_F2);
        else
            QTest::mouseDClick(terms->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(terms->rowCount(), 1);
        // Code 0 marks a term without an indicator. Its coefficient stands alone, which is why the
        // finished formula reads just "5".
        QCOMPARE(form.DpndEditor().Work().at(0).Code, 0);
        // Column 2 holds the coefficient, and its editor must already be open with the focus so
        // that typing can start at once.
        QCOMPARE(terms->currentColumn(), 2);
        auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(line);
        QTest::keyClicks(line, QStringLiteral("5"));
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE(*form.DpndEditor().Work().at(0).Koef, 5.0);
        child<QPushButton>(&form, "BSave")->click();
        QCOMPARE(shown(form, f.fat, THrStGridModel::ColDpnd), QStringLiteral("5"));
        DialogScript script;
        script.no();
        form.close();
    }

    // Ctrl+R and Ctrl+Q move a term from the term grid itself; Esc drops a
    // marked term.
    void termMoveByKeysInTheGrid()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16, 1);
        f.term(f.barley, f.nitrogen, f.fat, 0.1, 2);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        activate(form);
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        grid->setCurrentIndex(
            grid->model()->index(rowOf(form, f.nitrogen), THrStGridModel::ColName));
        child<QAction>(&form, "NAddDpnd")->trigger();
        auto *terms = child<QTableWidget>(&form, "DpndDBGrid");
        terms->setFocus();
        terms->setCurrentCell(1, 0);
        QTest::keyClick(terms, Qt::Key_R, Qt::ControlModifier);
        // CutTermCode holds the code of the marked term, and -1 when none is marked. Row 1 is the
        // fat term, the second of the two added.
        QCOMPARE(form.DpndEditor().CutTermCode, f.fat);
        QTest::keyClick(terms, Qt::Key_Escape);
        QCOMPARE(form.DpndEditor().CutTermCode, -1);
        // With a term marked, Esc drops the mark and goes no further; the panel must stay open.
        QVERIFY(child<QWidget>(&form, "DpndPanel")->isVisible());
        QTest::keyClick(terms, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(form.DpndEditor().CutTermCode, f.fat);
        terms->setCurrentCell(0, 0);
        QTest::keyClick(terms, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(form.DpndEditor().CutTermCode, -1);
        // The marked term lands in front of the current row: 0.16*СП+0.1*СМ becomes
        // 0.1*СМ+0.16*СП. The pasting also clears the mark.
        QCOMPARE(form.DpndEditor().Work().at(0).Code, f.fat);
        QCOMPARE(form.DpndEditor().Formula(), QStringLiteral("0.1*СМ+0.16*СП"));
        // The new order exists only in the editor's working list, so cancelling discards it and
        // the close that follows has nothing to save.
        child<QPushButton>(&form, "BCancel")->click();
        DialogScript script;
        form.close();
    }

    void compositeIngredientIsShownOnly()
    {
        HrStFixture f;
        const qint32 base = f.ingredient(QStringLiteral("Дажба"), 1);
        f.asFed(base);
        THrStoinForm form;
        form.SrvnCode = base;
        DialogScript script;
        // Queued before show(), because the notice that a base ration cannot be edited directly
        // comes up while the form is being shown.
        script.ok();
        form.show();
        QCOMPARE(script.texts(), QStringList{"Суровина - основна дажба. \nХранителната стойност "
                                             "не се редактира директно."});
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        QVERIFY(!(grid->model()->flags(
                      grid->model()->index(rowOf(form, f.protein), THrStGridModel::ColValue)) &
                  Qt::ItemIsEditable));
        // A QMenu counts as visible only while it is popped up, so whether it is offered in the
        // menu bar has to be read from its menu action.
        QVERIFY(!child<QMenu>(&form, "NDpnd")->menuAction()->isVisible());
    }

    void columnLayoutKeptBetweenShowings()
    {
        HrStFixture f;
        f.asFed(f.barley);
        // The settings folder is a global. It is pointed at the fixture's folder, so the test
        // finds the layout file there, and is put back at the end.
        const QString oldSettings = SettingsFolder;
        SettingsFolder = f.path(QString());
        {
            THrStoinForm form;
            form.SrvnCode = f.barley;
            form.show();
            child<QTableView>(&form, "PkztDBGrid")->setColumnWidth(THrStGridModel::ColName, 123);
        }
        QVERIFY(f.exists(QStringLiteral("HrSt.GRD")));
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        QCOMPARE(child<QTableView>(&form, "PkztDBGrid")->columnWidth(THrStGridModel::ColName), 123);
        SettingsFolder = oldSettings;
    }

    void localModeAcceptsWithoutWriting()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.EditMode = 0;
        // The rows handed in replace the stored ones: protein starts here at 100 while storage
        // holds 10, so the two sources cannot be mistaken for each other.
        form.SetLocalRows(
            {{f.wlaga, 1, 1, 1, 12.0}, {f.suho, 2, 1, 1, 88.0}, {f.protein, 3, 2, 2, 100.0}}, 0);
        form.show();
        QVERIFY(!child<QMenu>(&form, "NDpnd")->menuAction()->isVisible());
        type(form, f.protein, QStringLiteral("120"));
        child<QAction>(&form, "NSave")->trigger();
        // EditMode works both ways: the caller sets 0 before showing, and 1 afterwards reports
        // that the values were accepted. The caller then reads them from the model, as storage
        // keeps its 10.
        QCOMPARE(form.EditMode, 1);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(*form.Model().Row(rowOf(form, f.protein)).Value, 120.0);
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 10.0);
    }
};

// Creates the QApplication that widgets need and runs the private slots. The .moc file is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestHrStoinForm)
#include "test_hrstoinform.moc"
