/*
 * Drives a grid bound to a database table through real key presses and mouse clicks, then checks
 * the table, the grid's model and the stored rows against each other. Each test starts from the
 * same three rows, with a link joining the table to the grid; one test hangs a navigator on that
 * same link. Input goes grid to link to table: ending a cell edit changes the field and leaves the
 * table in Edit, and only leaving the row posts it. Grid rows count from 0 and table records from
 * 1, so row 1 is record 2.
 */
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "common/DialogScript.h"
#include "common/TableFixture.h"
#include "platform/db/DbError.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/TableDataLink.h"

namespace {
// The order fixes the column numbers the tests use: 0 the name, 1 the quantity, 2 the calculated
// double. The last one sets no width and so keeps the default of DBGridColumn.
QList<DBGridColumn> ingredientColumns()
{
    DBGridColumn name;
    name.fieldName = QStringLiteral("SRVN_NAME");
    name.title = QStringLiteral("Суровина");
    name.width = 150;
    DBGridColumn kol;
    kol.fieldName = QStringLiteral("SRVN_KOL");
    kol.title = QStringLiteral("Количество");
    kol.width = 80;
    DBGridColumn twice;
    twice.fieldName = QStringLiteral("SRVN_DOUBLE");
    twice.title = QStringLiteral("Двойно");
    return {name, kol, twice};
}
} // namespace

// A grid editing a table of the database: posts on leaving the row, shows the
// table's refusals, cancels on Esc, guards the user's inserts.
class TestTableGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<TableFixture> m_fx;
    // The link holds a pointer to the fixture's table and the grid one to the link, so the members
    // are declared in the order they depend on each other and would be destroyed in reverse.
    std::unique_ptr<TableDataLink> m_link;
    std::unique_ptr<DBGrid> m_grid;

    db::Table &table() { return *m_fx->table; }

    // Opens the cell's editor with F2 and replaces its text without committing, so the caller
    // chooses how the edit ends. Returns null if no editor opened. Row and column count from 0.
    QLineEdit *typeInto(int row, int col, const QString &text)
    {
        m_grid->setFocus();
        m_grid->setCurrentIndex(m_grid->model()->index(row, col));
        QTest::keyClick(m_grid.get(), Qt::Key_F2);
        // An item view parents its cell editors to the viewport, not to the view itself.
        auto *editor = m_grid->viewport()->findChild<QLineEdit *>();
        if (editor)
            editor->setText(text);
        return editor;
    }
    // Return hands the text over and closes the editor, which may take a turn of the event loop,
    // hence the wait. The row is not posted by this. A failed wait leaves this helper only; the
    // calling test runs on, already marked as failed.
    void commitCell(QLineEdit *editor)
    {
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!m_grid->isCellEditing());
    }

private Q_SLOTS:
    // Qt Test runs this before each test and each data row, so changes to the stored rows do not
    // carry over.
    void init()
    {
        m_fx = std::make_unique<TableFixture>(
            QList<std::tuple<QString, double, bool>>{{QStringLiteral("Царевица"), 5, true},
                                                     {QStringLiteral("Ечемик"), 3.25, false},
                                                     {QStringLiteral("Соя"), 1, true}});
        m_link = std::make_unique<TableDataLink>(m_fx->table.get());
        m_grid = std::make_unique<DBGrid>();
        m_grid->setColumns(ingredientColumns());
        m_grid->setDataLink(m_link.get());
        m_grid->resize(500, 300);
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    }
    // Users go before what they point to: the grid, then the link, then the fixture with its
    // table.
    void cleanup()
    {
        m_grid.reset();
        m_link.reset();
        m_fx.reset();
    }

    void showsTheTableWithFormatsAndCalculatedFields()
    {
        const QAbstractItemModel *m = m_grid->model();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("Ечемик"));
        // The quantity is shown with two decimals, so 5 reads 5.00, while the calculated column is
        // not padded: 3.25 doubled reads 6.5.
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("3.25"));
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("5.00"));
        QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("6.5"));
        // A calculated field is never typed into.
        QVERIFY(!(m->flags(m->index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
        // Reading the rows does not move the table.
        QCOMPARE(table().recNo(), 1);
    }

    // The click lands on row 1, Right changes only the column and Down goes to row 2, which is
    // record 3. The table follows each step and stays in Browse.
    void movingAboutStartsNoEdit()
    {
        const QRect r = m_grid->visualRect(m_grid->model()->index(1, 1));
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, r.center());
        QTest::keyClick(m_grid.get(), Qt::Key_Right);
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        QCOMPARE(table().recNo(), 3);
        QCOMPARE(table().state(), db::Table::State::Browse);
    }

    void anEditIsPostedWhenTheRowIsLeft()
    {
        // A decimal comma is accepted: 7,5 becomes 7.5 and is shown as 7.50. The calculated column
        // already gives 15 while the row is still unposted.
        commitCell(typeInto(1, 1, QStringLiteral("7,5")));
        QCOMPARE(table().state(), db::Table::State::Edit);
        QCOMPARE(m_grid->model()->index(1, 1).data().toString(), QStringLiteral("7.50"));
        QCOMPARE(m_grid->model()->index(1, 2).data().toString(), QStringLiteral("15"));
        // Moving up from row 1 is what posts the edit; the table ends on record 1.
        QTest::keyClick(m_grid.get(), Qt::Key_Up);
        QCOMPARE(table().state(), db::Table::State::Browse);
        QCOMPARE(table().recNo(), 1);
        // A second table reads the row afresh, so the value must have reached the database and not
        // just the first table's buffer.
        auto other = m_fx->openTable();
        QVERIFY(other->locate(QStringLiteral("SRVN_NAME"), QStringLiteral("Ечемик")));
        QCOMPARE(other->field(QStringLiteral("SRVN_KOL")).asFloat(), 7.5);
    }

    // Both rows refuse the same post. They differ in the exception: DbError carries a text to
    // show, Abort must stop the post without any dialog.
    void aRefusedPostShowsTheTablesMessageAndKeepsTheEdit_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("refusal with a message") << false;
        QTest::newRow("refusal already told") << true;
    }
    void aRefusedPostShowsTheTablesMessageAndKeepsTheEdit()
    {
        QFETCH(bool, silent);
        // Throwing from beforePost stops the post. Only a negative quantity is refused, so -1
        // trips it.
        table().beforePost = [silent](db::Table &t) {
            if (t.field(QStringLiteral("SRVN_KOL")).asFloat() < 0) {
                if (silent)
                    throw db::Abort();
                throw db::DbError(QStringLiteral("Отрицателно количество!"));
            }
        };
        commitCell(typeInto(0, 1, QStringLiteral("-1")));
        {
            // The answer has to be queued before the key press, since the dialog comes up while
            // Down is being handled. In the silent case none is queued and the list of shown texts
            // must stay empty.
            DialogScript script;
            if (!silent)
                script.ok();
            QTest::keyClick(m_grid.get(), Qt::Key_Down);
            const QStringList texts = script.texts();
            QCOMPARE(texts, silent ? QStringList{}
                                   : QStringList{QStringLiteral("Отрицателно количество!")});
        }
        // The refusal also holds the move back: table and grid both stay on the first row, and the
        // typed -1 is kept for the user to correct.
        QCOMPARE(table().state(), db::Table::State::Edit);
        QCOMPARE(table().recNo(), 1);
        QCOMPARE(m_grid->currentIndex().row(), 0);
        QCOMPARE(table().field(QStringLiteral("SRVN_KOL")).asFloat(), -1.0);
        // Esc gives the edit up: the stored value shows again.
        QTest::keyClick(m_grid.get(), Qt::Key_Escape);
        QCOMPARE(table().state(), db::Table::State::Browse);
        QCOMPARE(m_grid->model()->index(0, 1).data().toString(), QStringLiteral("5.00"));
        // With the edit cancelled there is nothing left to post, so the hook no longer blocks the
        // way down.
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        QCOMPARE(table().recNo(), 2);
    }

    // 1.2.3 is no number, so Return brings up an error and the cell is left in editing. The field
    // keeps its stored 1.
    void anInvalidNumberIsRefusedInTheCell()
    {
        QLineEdit *editor = typeInto(2, 1, QStringLiteral("1.2.3"));
        QVERIFY(editor);
        DialogScript script;
        script.ok();
        QTest::keyClick(editor, Qt::Key_Return);
        // No pending answers means that the dialog has come up and used the queued OK.
        QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
        QCOMPARE(script.shown().value(0).kind, Dialogs::Kind::Error);
        QTRY_VERIFY(m_grid->isCellEditing());
        QCOMPARE(table().field(QStringLiteral("SRVN_KOL")).asFloat(), 1.0);
    }

    // Down on the last row and the Insert key both ask for a new record. With the guard on and
    // ProgramInserting false, neither may start one.
    void theUsersInsertIsGuarded()
    {
        m_grid->setInsertGuarded(true);
        ProgramInserting = false;
        m_grid->setFocus();
        m_grid->setCurrentIndex(m_grid->model()->index(2, 0));
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        QTest::keyClick(m_grid.get(), Qt::Key_Insert);
        QCOMPARE(table().state(), db::Table::State::Browse);
        QCOMPARE(table().recordCount(), 3);

        m_grid->setInsertGuarded(false);
        // The same key now appends: the unposted record counts as a fourth row at once and becomes
        // the current one.
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        QCOMPARE(table().state(), db::Table::State::Insert);
        QCOMPARE(m_grid->model()->rowCount(), 4);
        QCOMPARE(m_grid->currentIndex().row(), 3);
        commitCell(typeInto(3, 0, QStringLiteral("Слънчоглед")));
        // Leaving the new row posts it, just as with an edited one.
        QTest::keyClick(m_grid.get(), Qt::Key_Up);
        QCOMPARE(table().state(), db::Table::State::Browse);
        QCOMPARE(m_fx->storedNames(), (QStringList{"Царевица", "Ечемик", "Соя", "Слънчоглед"}));
    }

    // The table is changed directly, without a key reaching the grid, and the grid must still
    // follow the append, the field change, the cancel and the post.
    void theProgramsAppendShowsAtOnce()
    {
        ProgramInserting = true;
        table().append();
        QCOMPARE(m_grid->model()->rowCount(), 4);
        QCOMPARE(m_grid->currentIndex().row(), 3);
        table().field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Овес"));
        QCOMPARE(m_grid->model()->index(3, 0).data().toString(), QStringLiteral("Овес"));
        table().cancel();
        // ProgramInserting lives outside the fixture and init does not reset it, so it is set back
        // here. The second append runs with it false and shows up just the same.
        ProgramInserting = false;
        QCOMPARE(m_grid->model()->rowCount(), 3);
        table().append();
        table().field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Ръж"));
        table().post();
        QCOMPARE(m_grid->model()->rowCount(), 4);
        QCOMPARE(m_grid->model()->index(3, 0).data().toString(), QStringLiteral("Ръж"));
        // Compares the two positions with each other, allowing for records counting from 1 and
        // rows from 0.
        QCOMPARE(m_grid->currentIndex().row(), table().recNo() - 1);
    }

    // The navigator and the grid share one link, so a click on the navigator moves the grid too.
    // Its buttons follow the table: Prior is off on the first record, Next on the last, and Post
    // is on only once an edit has begun.
    void navigatorFollowsTheTable()
    {
        DBNavigator nav;
        nav.setDataLink(m_link.get());
        QVERIFY(!nav.button(DBNavigator::Prior)->isEnabled());
        QVERIFY(nav.button(DBNavigator::Next)->isEnabled());
        QVERIFY(!nav.button(DBNavigator::Post)->isEnabled());
        nav.click(DBNavigator::Last);
        QCOMPARE(table().recNo(), 3);
        QCOMPARE(m_grid->currentIndex().row(), 2);
        QVERIFY(!nav.button(DBNavigator::Next)->isEnabled());
        nav.click(DBNavigator::Edit);
        QVERIFY(nav.button(DBNavigator::Post)->isEnabled());
        table().field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Соев шрот"));
        nav.click(DBNavigator::Post);
        QCOMPARE(table().state(), db::Table::State::Browse);
        QCOMPARE(m_fx->storedNames().last(), QStringLiteral("Соев шрот"));
        nav.click(DBNavigator::First);
        QCOMPARE(m_grid->currentIndex().row(), 0);
    }
};

// The grid is a widget and needs the full QApplication that this macro creates.
QTEST_MAIN(TestTableGrid)
#include "test_tablegrid.moc"
