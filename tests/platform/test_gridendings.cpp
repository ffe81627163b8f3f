/*
 * Types a value into a grid cell, ends the edit in many ways and checks that the text reaches the
 * table before the chosen control acts, or is refused and stays open. Form wires the grid, a
 * navigator and several controls to one data link. typeIntoAmount() opens the editor, and each
 * test then sets off an ending and compares the form's counters, the link's state and the value
 * read back through fx.openTable(). Later tests cover a disabled grid, editors left behind by a
 * refresh, and keys that must not move the cursor. Edits must be posted or cancelled before the
 * stored value is judged final.
 */
#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/ModalForm.h"
#include "common/TableFixture.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"
#include "platform/ui/TypedSearch.h"

namespace {

// The order matters: column 0 is the name and column 1 the amount. typeIntoAmount() and the checks
// on index(0, 1) address the amount by that position.
QList<DBGridColumn> columns()
{
    DBGridColumn name;
    name.fieldName = QStringLiteral("SRVN_NAME");
    name.title = QStringLiteral("Name");
    name.width = 150;
    DBGridColumn kol;
    kol.fieldName = QStringLiteral("SRVN_KOL");
    kol.title = QStringLiteral("Amount");
    kol.width = 80;
    return {name, kol};
}

// A form with a grid over a table, its navigator, and one control of each
// kind that acts: a push button, a tool button that takes no focus, a menu
// command, a shortcut, the grid's titles, and a text box.
class Form : public QDialog {
public:
    // The table is captured by reference in the handler below, so it must outlive the form. The
    // child widgets, the link and the actions have the form or one of its children as parent and
    // go with it.
    explicit Form(db::Table &table)
    {
        auto *v = new QVBoxLayout(this);
        auto *bar = new QMenuBar(this);
        menu = bar->addMenu(QStringLiteral("Commands"));
        command = menu->addAction(QStringLiteral("Run"));
        command->setObjectName(QStringLiteral("NRun"));
        shortcut = new QAction(this);
        // The action is added to the form itself and to no menu, so F9 works as a shortcut of the
        // whole window, also while a cell editor has the focus.
        shortcut->setShortcut(QKeySequence(Qt::Key_F9));
        addAction(shortcut);
        v->setMenuBar(bar);
        // Grid and navigator must get the same link: it holds the current row and the edit state,
        // and a navigator button could not end the grid's edit through a link of its own.
        link = new TableDataLink(&table, this);
        grid = new DBGrid(this);
        grid->setColumns(columns());
        grid->setDataLink(link);
        v->addWidget(grid);
        navigator = new DBNavigator(this);
        navigator->setDataLink(link);
        v->addWidget(navigator);
        push = new QPushButton(QStringLiteral("Run"), this);
        // In a dialog an auto-default button can be pressed by Enter from another widget. Switched
        // off, the button acts only when a test presses it, so Enter in a cell cannot raise the
        // counter.
        push->setAutoDefault(false);
        v->addWidget(push);
        tool = new QToolButton(this);
        tool->setText(QStringLiteral("Run"));
        // A click here moves no focus, so the cell editor gets no focus-out event from it. The
        // typed text has to be taken some other way before clicked() is handled.
        tool->setFocusPolicy(Qt::NoFocus);
        v->addWidget(tool);
        other = new QLineEdit(this);
        v->addWidget(other);
        // The handler reads the field at the moment it runs. If the typed text came in too late,
        // seen would hold the old 5 instead of 7.5, so the value proves the order and ran proves
        // the count.
        const auto act = [this, &table] {
            ++ran;
            seen = table.field(QStringLiteral("SRVN_KOL")).asFloat();
        };
        connect(push, &QPushButton::clicked, this, act);
        connect(tool, &QToolButton::clicked, this, act);
        connect(command, &QAction::triggered, this, act);
        connect(shortcut, &QAction::triggered, this, act);
        connect(grid, &DBGrid::titleClicked, this, act);
        resize(420, 360);
    }

    TableDataLink *link;
    DBGrid *grid;
    DBNavigator *navigator;
    QPushButton *push;
    QToolButton *tool;
    QLineEdit *other;
    QMenu *menu;
    QAction *command;
    QAction *shortcut;
    int ran = 0;
    // No test row stores a negative amount, so -1 means that the handler has not run.
    double seen = -1;
};

// Clicks the amount cell, opens its editor with the first character and types the rest into that
// editor: for "7.5" the 7 goes to the viewport and ".5" to the line edit. The text must not be
// empty and must start with a Latin-1 character. Returns null when no editor inside the grid took
// the focus, so callers check the result before using it.
QLineEdit *typeIntoAmount(DBGrid *grid, int row, const QString &text)
{
    const QModelIndex at = grid->model()->index(row, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    QTest::keyClick(grid->viewport(), text.at(0).toLatin1());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // The focus may still be on some other line edit, such as the form's text box. Only one inside
    // the grid counts as the cell's editor.
    if (!editor || !grid->isAncestorOf(editor))
        return nullptr;
    QTest::keyClicks(editor, text.mid(1));
    return editor;
}

// Opens the menu with a real click and then clicks the command in it, as a user would. The checks
// here return only from this function when they fail, so the caller has to ask
// QTest::currentTestFailed() before going on.
void clickMenuCommand(Form &form)
{
    QMenuBar *bar = form.findChild<QMenuBar *>();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(form.menu->menuAction()).center());
    // The popup must be the active one and exposed before the second click, or that click could
    // arrive before the menu can handle it.
    QTRY_VERIFY(QApplication::activePopupWidget() == form.menu);
    QTRY_VERIFY(QTest::qWaitForWindowExposed(form.menu));
    QTest::mouseClick(form.menu, Qt::LeftButton, {},
                      form.menu->actionGeometry(form.command).center());
}

} // namespace

// Whatever control of a form ends a cell's edit, the typed text is taken
// before the control acts; a refused text is told once, keeps its editor,
// and the control does nothing. The same in a modal form, where the form
// runs in its own loop.
class TestGridEndings : public QObject {
    Q_OBJECT

    void runForm(bool modal, db::Table &table, const std::function<void(Form &)> &inside)
    {
        // The form lives only for this call, so everything that needs it has to happen in the
        // callback. A check that fails there leaves the callback, not the calling test, which is
        // why the callbacks hold all checks up to their end.
        Form form(table);
        if (!modal) {
            QVERIFY(ShowActive(&form));
            inside(form);
            return;
        }
        // The modal run blocks in its own loop, so the checks are handed over to be run inside
        // that loop and cannot simply follow the call.
        const bool ran =
            RunInModalForm<QDialog>([&] { Modal::run(&form); }, [&](QDialog *) { inside(form); });
        QVERIFY(ran);
    }

private Q_SLOTS:
    // Crosses 8 endings with modal or modeless and refused or taken, giving 32 rows such as "push
    // button, modal, refused". The ending's text is also what endings() compares, so a new ending
    // needs a branch there too.
    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("refused");
        for (const char *e : {"push button", "tool button", "menu command", "shortcut",
                              "title click", "other control", "navigator post", "navigator next"})
            for (bool modal : {false, true})
                for (bool refused : {false, true})
                    QTest::addRow("%s, %s, %s", e, modal ? "modal" : "modeless",
                                  refused ? "refused" : "taken")
                        << QString::fromLatin1(e) << modal << refused;
    }
    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(bool, modal);
        QFETCH(bool, refused);
        // Two rows are needed: "navigator next" starts on row 0 and must have row 1 to move to.
        TableFixture fx(
            {{QStringLiteral("Maize"), 5, false}, {QStringLiteral("Barley"), 3, false}});
        DialogScript script;
        // An answer is queued only when a refusal is expected. With valid text no message may
        // appear at all, which the later check on the collected texts confirms.
        script.realBoxes();
        if (refused)
            script.ok();
        // "abc" is no number and must be refused for the amount; "7.5" differs from the stored 5,
        // so a value taken, shown or stored can be told from the old one.
        const QString typed = refused ? QStringLiteral("abc") : QStringLiteral("7.5");
        runForm(modal, *fx.table, [&](Form &form) {
            DBGrid *grid = form.grid;
            QLineEdit *editor = typeIntoAmount(grid, 0, typed);
            QVERIFY(editor);
            // Makes sure that the first character was not lost when the editor opened, before any
            // ending is tried.
            QCOMPARE(editor->text(), typed);
            if (ending == u"push button") {
                QTest::mouseClick(form.push, Qt::LeftButton);
            } else if (ending == u"tool button") {
                QTest::mouseClick(form.tool, Qt::LeftButton);
            } else if (ending == u"menu command") {
                clickMenuCommand(form);
                if (QTest::currentTestFailed())
                    return;
            } else if (ending == u"shortcut") {
                // The key goes to the editor because it holds the focus; the shortcut has to be
                // reached from there.
                QTest::keyClick(editor, Qt::Key_F9);
            } else if (ending == u"title click") {
                QHeaderView *h = grid->horizontalHeader();
                // Aims 10 pixels into the title of column 0, at half the header's height: well
                // inside the section, away from its left edge.
                QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                                  QPoint(h->sectionViewportPosition(0) + 10, h->height() / 2));
            } else if (ending == u"other control") {
                QTest::mouseClick(form.other, Qt::LeftButton);
            } else if (ending == u"navigator post") {
                QTest::mouseClick(form.navigator->button(DBNavigator::Post), Qt::LeftButton);
            } else if (ending == u"navigator next") {
                QTest::mouseClick(form.navigator->button(DBNavigator::Next), Qt::LeftButton);
            }
            // The message may be answered from the event loop after the click returns. Waiting
            // until no answer is pending keeps the checks below from running too early; with
            // nothing queued it passes at once.
            QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
            const QStringList texts = script.texts();
            const bool navigates = ending.startsWith(u"navigator");
            // The navigator's buttons and the text box are not connected to the form's handler, so
            // for these endings ran says nothing and is not checked as 1.
            const bool acts = !navigates && ending != u"other control";
            if (refused) {
                // Exactly one message: losing focus and the control's own click could each try to
                // take the text, and the user must not be told twice.
                QCOMPARE(texts.size(), 1);
                // The message box took the activation. The form is made active again before the
                // state of its editor is checked.
                QVERIFY(ShowActive(&form));
                QCOMPARE(form.ran, 0);
                QTRY_VERIFY(grid->isCellEditing());
                auto *open = grid->viewport()->findChild<QLineEdit *>();
                QVERIFY(open && open->isVisible());
                QCOMPARE(open->text(), typed);
                // Even "navigator next" must stay on row 0 here, with the row still in edit and
                // the stored amount still 5.
                QCOMPARE(form.link->currentRow(), 0);
                QVERIFY(form.link->isEditing());
                QCOMPARE(fx.openTable()->field(QStringLiteral("SRVN_KOL")).asFloat(), 5.0);
                // The user corrects nothing and leaves: the row stays as stored.
                form.grid->cancelEdit();
                return;
            }
            QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u'\n')));
            QVERIFY(!grid->isCellEditing());
            if (acts) {
                // One click gives one run, and that run already saw 7.5 in the table's field.
                QCOMPARE(form.ran, 1);
                QCOMPARE(form.seen, 7.5);
            }
            // The grid shows amounts with two decimals, so the typed 7.5 appears as "7.50" once
            // the editor is closed.
            QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("7.50"));
            if (navigates) {
                // Both navigator buttons post the row, so 7.5 is stored without a further call.
                // Next then stands on row 1, while Post stays on row 0.
                QVERIFY(!form.link->isEditing());
                auto stored = fx.openTable();
                QCOMPARE(stored->field(QStringLiteral("SRVN_KOL")).asFloat(), 7.5);
                QCOMPARE(form.link->currentRow(), ending == u"navigator next" ? 1 : 0);
            } else {
                // The other endings take the text into the row but do not store the row. It is
                // still in edit, and postEdit() is what writes 7.5 to the table.
                QVERIFY(form.link->isEditing());
                QVERIFY(form.grid->postEdit());
                QCOMPARE(fx.openTable()->field(QStringLiteral("SRVN_KOL")).asFloat(), 7.5);
            }
        });
    }

    // A command set off from code, not by a click or a key of the user (a
    // trigger from another handler, a timer, a button clicked by the
    // program, a command of the window that no menu shows), takes the typed
    // text first as a click does: it acts on the value typed, or a refused
    // text is told once, keeps its editor, and the command does not run.
    void commandsSetOffFromCodeTakeTheTextFirst_data()
    {
        // Four ways of setting a command off, each modal or modeless and refused or taken: 16
        // rows. The first column's text selects the branch in the test.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("refused");
        for (const char *how : {"menu command triggered", "timer", "button clicked by code",
                                "window command triggered"})
            for (bool modal : {false, true})
                for (bool refused : {false, true})
                    QTest::addRow("%s, %s, %s", how, modal ? "modal" : "modeless",
                                  refused ? "refused" : "taken")
                        << QString::fromLatin1(how) << modal << refused;
    }
    void commandsSetOffFromCodeTakeTheTextFirst()
    {
        QFETCH(QString, how);
        QFETCH(bool, modal);
        QFETCH(bool, refused);
        TableFixture fx(
            {{QStringLiteral("Maize"), 5, false}, {QStringLiteral("Barley"), 3, false}});
        DialogScript script;
        script.realBoxes();
        if (refused)
            script.ok();
        const QString typed = refused ? QStringLiteral("abc") : QStringLiteral("7.5");
        runForm(modal, *fx.table, [&](Form &form) {
            // These counters stand apart from the form's own ran and seen, which belong to
            // handlers connected in the plain way.
            int ran = 0;
            double seen = -1;
            const auto act = [&] {
                ++ran;
                seen = fx.table->field(QStringLiteral("SRVN_KOL")).asFloat();
            };
            auto *menuCommand = form.menu->addAction(QStringLiteral("Recalculate"));
            menuCommand->setObjectName(QStringLiteral("NRecalc"));
            // Belongs to the form but is put in no menu and given no shortcut, so only code can
            // trigger it.
            auto *windowCommand = new QAction(&form);
            windowCommand->setObjectName(QStringLiteral("NWindowCommand"));
            auto *button = new QPushButton(QStringLiteral("Recalculate"), &form);
            button->setAutoDefault(false);
            form.layout()->addWidget(button);
            // The three commands are connected through ConnectCommand instead of connect().
            // trigger() and click() send no mouse or key event, so nothing before the signal
            // itself could make the grid give up its text.
            ConnectCommand(menuCommand, &QAction::triggered, &form, act);
            ConnectCommand(windowCommand, &QAction::triggered, &form, act);
            ConnectCommand(button, &QPushButton::clicked, &form, act);
            QLineEdit *editor = typeIntoAmount(form.grid, 0, typed);
            QVERIFY(editor);
            // Only the timer case is delayed: its zero timeout fires once the event loop runs,
            // which happens in the waits below. The other cases set the command off within the
            // call.
            if (how == u"menu command triggered")
                menuCommand->trigger();
            else if (how == u"timer")
                QTimer::singleShot(0, menuCommand, &QAction::trigger);
            else if (how == u"button clicked by code")
                button->click();
            else if (how == u"window command triggered")
                windowCommand->trigger();
            // Done once the command ran or the refusal was answered.
            if (refused)
                QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
            else
                QTRY_VERIFY(ran > 0);
            const QStringList texts = script.texts();
            if (refused) {
                QCOMPARE(texts.size(), 1);
                // The command must not run late either: by now the refusal has been answered, and
                // the count is still 0.
                QCOMPARE(ran, 0);
                QTRY_VERIFY(form.grid->isCellEditing());
                auto *open = form.grid->viewport()->findChild<QLineEdit *>();
                QVERIFY(open && open->isVisible());
                QCOMPARE(open->text(), typed);
                QCOMPARE(fx.openTable()->field(QStringLiteral("SRVN_KOL")).asFloat(), 5.0);
                form.grid->cancelEdit();
                return;
            }
            QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u'\n')));
            // The wait above only asks for more than 0 runs. This check rules out a second one,
            // for instance a run both held back and repeated.
            QCOMPARE(ran, 1);
            QCOMPARE(seen, 7.5);
            QVERIFY(!form.grid->isCellEditing());
            QVERIFY(form.link->isEditing());
            QVERIFY(form.grid->postEdit());
            QCOMPARE(fx.openTable()->field(QStringLiteral("SRVN_KOL")).asFloat(), 7.5);
        });
    }

    // A string grid's typed cell is taken the same way before a tool button
    // (which takes no focus) acts.
    void stringGridCellIsTakenBeforeAToolButtonActs()
    {
        // Uses no table and no data link, so the text must land in the grid's own cells.
        QWidget window;
        auto *v = new QVBoxLayout(&window);
        auto *grid = new StringGrid(&window);
        grid->setColCount(3);
        grid->setRowCount(3);
        grid->setEditable(true);
        v->addWidget(grid);
        auto *tool = new QToolButton(&window);
        tool->setText(QStringLiteral("Run"));
        tool->setFocusPolicy(Qt::NoFocus);
        v->addWidget(tool);
        // The start text differs from an empty cell, so a failure shows whether the handler never
        // ran or ran before the text was taken.
        QString seen = QStringLiteral("<not run>");
        connect(tool, &QToolButton::clicked, &window, [&] { seen = grid->cell(1, 1); });
        QVERIFY(ShowActive(&window));
        grid->setFocus();
        grid->setCurrentCell(1, 1);
        // The key 4 opens the editor and starts its text; the 2 typed next goes into the editor.
        // The handler must therefore read "42", not "4" or nothing.
        QTest::keyClick(grid->viewport(), Qt::Key_4);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && grid->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("2"));
        QTest::mouseClick(tool, Qt::LeftButton);
        QCOMPARE(seen, QStringLiteral("42"));
        QVERIFY(!grid->hasPendingCellEdit());
    }

    // The navigator's cancel drops a refused text with its row: nothing to
    // take, nothing told.
    void navigatorCancelDropsARefusedText()
    {
        TableFixture fx(
            {{QStringLiteral("Maize"), 5, false}, {QStringLiteral("Barley"), 3, false}});
        // No answer is queued, since the cancel must raise no message.
        DialogScript script;
        Form form(*fx.table);
        QVERIFY(ShowActive(&form));
        QLineEdit *editor = typeIntoAmount(form.grid, 0, QStringLiteral("abc"));
        QVERIFY(editor);
        QTest::mouseClick(form.navigator->button(DBNavigator::Cancel), Qt::LeftButton);
        QVERIFY(script.texts().isEmpty());
        QVERIFY(!form.link->isEditing());
        // The editor may close through the event loop, so this is waited for, while the row's edit
        // must have ended by the time the click returns.
        QTRY_VERIFY(!form.grid->isCellEditing());
        // The row is back to its stored amount 5, shown with two decimals.
        QCOMPARE(form.grid->model()->index(0, 1).data().toString(), QStringLiteral("5.00"));
    }

    // No button of a navigator acts while a grid of its table is disabled
    // where it is shown (a sub-editor or a lock holds the rows); a grid that
    // is not shown does not hold it.
    void navigatorIsNotLiveWhileItsGridIsDisabled_data()
    {
        // "grid" disables the shown grid itself, "panel" disables it through its parent, and
        // "hidden" disables a second grid that is not shown and so must have no effect.
        QTest::addColumn<QString>("how");
        QTest::newRow("grid disabled") << "grid";
        QTest::newRow("the grid's panel disabled") << "panel";
        QTest::newRow("a hidden grid disabled") << "hidden";
    }
    void navigatorIsNotLiveWhileItsGridIsDisabled()
    {
        QFETCH(QString, how);
        TableFixture fx({{QStringLiteral("Maize"), 5, false},
                         {QStringLiteral("Barley"), 3, false},
                         {QStringLiteral("Soy"), 1, false}});
        QWidget window;
        auto *v = new QVBoxLayout(&window);
        auto *panel = new QWidget(&window);
        auto *pv = new QVBoxLayout(panel);
        TableDataLink link(fx.table.get());
        auto *grid = new DBGrid(panel);
        grid->setColumns(columns());
        grid->setDataLink(&link);
        pv->addWidget(grid);
        // Shares the link with the shown grid, so the navigator has two grids on its table and
        // must tell them apart by visibility.
        auto *hidden = new DBGrid(&window);
        hidden->setColumns(columns());
        hidden->setDataLink(&link);
        hidden->hide();
        v->addWidget(panel);
        v->addWidget(hidden);
        auto *navigator = new DBNavigator(&window);
        navigator->setDataLink(&link);
        v->addWidget(navigator);
        QVERIFY(ShowActive(&window));
        // Proves that the button was live to begin with, so that the change below comes from the
        // disabling alone.
        QVERIFY(navigator->button(DBNavigator::Next)->isEnabled());
        if (how == u"grid")
            grid->setEnabled(false);
        else if (how == u"panel")
            panel->setEnabled(false);
        else
            hidden->setEnabled(false);
        const bool live = how == u"hidden";
        // Four buttons are left out because they also depend on the row and the edit state. On row
        // 0, for example, Prior is off even on a live navigator, as the check near the end shows.
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            if (b != DBNavigator::Prior && b != DBNavigator::First && b != DBNavigator::Post &&
                b != DBNavigator::Cancel)
                QVERIFY2(navigator->button(DBNavigator::Button(b))->isEnabled() == live,
                         qPrintable(navigator->button(DBNavigator::Button(b))->objectName()));
        QTest::mouseClick(navigator->button(DBNavigator::Next), Qt::LeftButton);
        QTest::mouseClick(navigator->button(DBNavigator::Insert), Qt::LeftButton);
        // Live, Next moves from row 0 to row 1 and Insert then opens a row, which is cancelled
        // below. Not live, both clicks must do nothing: the row stays 0, no edit is open and three
        // names are stored.
        QCOMPARE(link.currentRow(), live ? 1 : 0);
        if (live) {
            link.cancel();
            return;
        }
        QVERIFY(!link.isEditing());
        QCOMPARE(fx.storedNames().size(), 3);
        // Enabled again, the grid gives its navigator back.
        grid->setEnabled(true);
        // Both are enabled whichever one was disabled; enabling a widget that is already enabled
        // changes nothing.
        panel->setEnabled(true);
        QVERIFY(navigator->button(DBNavigator::Next)->isEnabled());
        QVERIFY(!navigator->button(DBNavigator::Prior)->isEnabled());
        QTest::mouseClick(navigator->button(DBNavigator::Next), Qt::LeftButton);
        QCOMPARE(link.currentRow(), 1);
    }

    // A value whose change shows the table again (a recalculation) closes
    // the cell's editor with its cell: no editor outlives it, however the
    // edit ends, and Qt never finds an editor that is not the view's.
    void noEditorOutlivesItsCell_data()
    {
        QTest::addColumn<QString>("ending");
        for (const char *e :
             {"Enter, click on another row", "Enter, click on another column", "Enter, Down",
              "Enter, navigator post", "Tab, click on another row", "click on another row",
              "click on another column", "push button", "Enter, push button"})
            QTest::newRow(e) << QString::fromLatin1(e);
    }
    void noEditorOutlivesItsCell()
    {
        QFETCH(QString, ending);
        // Turns Qt's warning about a foreign editor into a test failure. It must be set before the
        // first edit, because only later messages are matched.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("does not belong to this view")));
        TableFixture fx({{QStringLiteral("Maize"), 5, false},
                         {QStringLiteral("Barley"), 3, false},
                         {QStringLiteral("Soy"), 1, false}});
        DialogScript script;
        Form form(*fx.table);
        // The table is shown again after every change of a value.
        connect(fx.table.get(), &db::Table::fieldChanged, &form,
                [&form] { Q_EMIT form.link->dataChanged(); });
        QVERIFY(ShowActive(&form));
        DBGrid *grid = form.grid;
        QLineEdit *editor = typeIntoAmount(grid, 0, QStringLiteral("7.5"));
        QVERIFY(editor);
        const auto click = [grid](int row, int column) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, column)).center());
        };
        // The row's name is its script: "Enter, click on another row" becomes Enter and then a
        // click on row 2, column 1. A step's text must match a branch below, or it does nothing.
        const QStringList steps = ending.split(QStringLiteral(", "));
        for (const QString &step : steps) {
            // Read anew for each step, because the step before may have closed the editor and
            // moved the focus. A pointer kept from the start could name a deleted widget.
            QWidget *focus = QApplication::focusWidget();
            if (step == u"Enter")
                QTest::keyClick(focus, Qt::Key_Return);
            else if (step == u"Tab")
                QTest::keyClick(focus, Qt::Key_Tab);
            else if (step == u"Down")
                QTest::keyClick(focus, Qt::Key_Down);
            else if (step == u"click on another row")
                click(2, 1);
            else if (step == u"click on another column")
                click(0, 0);
            else if (step == u"navigator post")
                QTest::mouseClick(form.navigator->button(DBNavigator::Post), Qt::LeftButton);
            else if (step == u"push button")
                QTest::mouseClick(form.push, Qt::LeftButton);
        }
        // The queued closes and deletions run.
        QCoreApplication::processEvents();
        // Deletions asked for with deleteLater() are not certain to run in a plain processEvents()
        // call, so they are delivered by name. Otherwise a dying editor could still be found
        // below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(script.texts().isEmpty());
        // Either no editor is left, or the one found is visible exactly when the grid says it is
        // editing.
        QTRY_VERIFY(!grid->viewport()->findChild<QLineEdit *>() ||
                    grid->viewport()->findChild<QLineEdit *>()->isVisible() ==
                        grid->isCellEditing());
        // Some endings have posted the row and others have only taken the text. postEdit() must
        // succeed in both cases, after which 7.5 is stored.
        QVERIFY(form.grid->postEdit());
        QCOMPARE(fx.openTable()->field(QStringLiteral("SRVN_KOL")).asFloat(), 7.5);
    }

    // A key typed into a grid that does not edit the cell is no search: the
    // cursor stays where the user put it (with Down, then a click).
    void typedKeysDoNotMoveTheCursor_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("data grid") << "DBGrid";
        QTest::newRow("string grid") << "StringGrid";
        QTest::newRow("other table view") << "QTableView";
    }
    void typedKeysDoNotMoveTheCursor()
    {
        QFETCH(QString, view);
        // The names start with digits so that a search would show: typing 3 on "2 Barley" would
        // jump to "3 Soy" below it.
        TableFixture fx({{QStringLiteral("1 Maize"), 5, false},
                         {QStringLiteral("2 Barley"), 3, false},
                         {QStringLiteral("3 Soy"), 1, false},
                         {QStringLiteral("3 Oats"), 1, false}});
        std::unique_ptr<QAbstractItemView> v;
        std::unique_ptr<TableDataLink> link;
        QStandardItemModel model(4, 2);
        const QStringList names{"1 Maize", "2 Barley", "3 Soy", "3 Oats"};
        if (view == u"DBGrid") {
            link = std::make_unique<TableDataLink>(fx.table.get());
            auto *g = new DBGrid;
            g->setColumns(columns());
            g->setDataLink(link.get());
            // Without this the typed digit would open a cell editor, and the test would say
            // nothing about searching.
            g->setReadOnly(true);
            v.reset(g);
        } else if (view == u"StringGrid") {
            auto *g = new StringGrid;
            g->setColCount(2);
            g->setRowCount(5);
            // Row 0 is a fixed title row, so four names need five rows and name r goes to row r +
            // 1.
            g->setFixedRows(1);
            g->setFixedCols(0);
            for (int r = 0; r < names.size(); ++r)
                g->setCell(0, r + 1, names.at(r));
            v.reset(g);
        } else {
            for (int r = 0; r < names.size(); ++r) {
                model.setItem(r, 0, new QStandardItem(names.at(r)));
                model.item(r, 0)->setEditable(false);
            }
            auto *t = new QTableView;
            t->setModel(&model);
            // A plain table view searches typed keys by itself, so the search has to be switched
            // off for it explicitly. The two grids above are tested without such a call.
            SwitchOffTypedSearch(t);
            v.reset(t);
        }
        v->resize(400, 300);
        QVERIFY(ShowActive(v.get()));
        // The first row with a name: 1 below the string grid's fixed row, 0 in the other views.
        const int first = view == u"StringGrid" ? 1 : 0;
        v->setFocus();
        v->setCurrentIndex(v->model()->index(first, 0));
        QTest::keyClick(v.get(), Qt::Key_Down);
        QCOMPARE(v->currentIndex().row(), first + 1);
        QTest::keyClick(v.get(), Qt::Key_3);
        QCOMPARE(v->currentIndex().row(), first + 1);
        // Places the cursor by mouse this time. The 2 typed next would find "2 Barley" one row
        // down if a search were still at work.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          v->visualRect(v->model()->index(first, 0)).center());
        QCOMPARE(v->currentIndex().row(), first);
        QTest::keyClick(v.get(), Qt::Key_2);
        QTest::keyClick(v.get(), Qt::Key_3);
        QCOMPARE(v->currentIndex().row(), first);
    }
};

// Widgets need a full QApplication, which this macro creates. The moc include below it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGridEndings)
#include "test_gridendings.moc"
