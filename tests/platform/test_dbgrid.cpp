/*
 * Drives a DBGrid with key and mouse events over an in-memory DataLink and checks what reaches the
 * stored rows. The link keeps the row being edited in a buffer: a cell's text goes there first,
 * post copies it over the stored row and cancel drops it, and signals tell the grid to read again.
 * A fresh link and grid are made before each test. Where a message is expected, its answer is
 * queued in a DialogScript before the event that raises it.
 */
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"

namespace {
// A table of names and amounts in memory, with a refusal hook on post.
class MemoryLink : public DataLink {
public:
    struct Row {
        QString name;
        double amount = 0;
    };
    QList<Row> rows;
    // -1 stands for no current row; insert then adds at the end. edit and post index rows with it
    // unchecked, so they need a valid row.
    int current = -1;
    State st = State::Browse;
    // The row as edited so far. It counts while st is Edit or Insert; in Browse it may hold
    // leftovers of the last edit.
    Row buffer;
    bool modified = false;
    // A refused post returns before the counter, so posts holds the accepted ones.
    int posts = 0, cancels = 0;
    // Called with the buffer before it is stored. A non-empty text refuses the post and becomes
    // its error message; an unset hook lets the row through.
    std::function<QString(const Row &)> beforePost;

    bool isOpen() const override { return true; }
    int rowCount() const override { return int(rows.size()); }
    int currentRow() const override { return current; }
    // Moves without posting or cancelling. An edit has to be ended before the call, otherwise
    // rowAt would show the buffer in place of the new row. A row out of range is refused with no
    // signal.
    bool moveTo(int row) override
    {
        if (row < 0 || row >= rows.size())
            return false;
        current = row;
        Q_EMIT currentRowChanged(row);
        return true;
    }
    State state() const override { return st; }
    bool isModified() const override { return modified; }
    bool controlsDisabled() const override { return false; }
    FieldInfo fieldInfo(const QString &f) const override
    {
        FieldInfo i;
        i.exists = f == "NAME" || f == "AMOUNT";
        i.isNumber = i.isReal = f == "AMOUNT";
        return i;
    }
    // While a row is edited its reads come from the buffer, so the grid shows typed text that rows
    // does not hold yet. The reference is good until rows or the buffer changes.
    const Row &rowAt(int r) const { return r == current && st != State::Browse ? buffer : rows[r]; }
    QString displayText(int r, const QString &f) const override
    {
        const Row &row = rowAt(r);
        return f == "NAME" ? row.name : QString::number(row.amount);
    }
    QVariant value(int r, const QString &f) const override
    {
        const Row &row = rowAt(r);
        return f == "NAME" ? QVariant(row.name) : QVariant(row.amount);
    }
    QString editText(const QString &f) const override { return displayText(current, f); }
    bool edit(QString *) override
    {
        // The edit starts from a copy of the stored row, so fields that are not typed into keep
        // their values when the whole buffer is posted.
        buffer = rows[current];
        st = State::Edit;
        modified = false;
        Q_EMIT stateChanged();
        return true;
    }
    bool insert(bool append, QString *) override
    {
        // Appending, or having no current row, puts the new row last; otherwise it goes before the
        // current one. With three rows and current 2, append gives index 3 and a plain insert
        // gives 2.
        const int at = append || current < 0 ? int(rows.size()) : current;
        // The blank row enters rows at once, so rowCount grows before any post; cancel has to take
        // it out again.
        rows.insert(at, Row{});
        current = at;
        buffer = Row{};
        st = State::Insert;
        modified = false;
        Q_EMIT dataChanged();
        Q_EMIT stateChanged();
        return true;
    }
    bool setFieldText(const QString &f, const QString &text, QString *error) override
    {
        if (f == "AMOUNT") {
            bool ok = false;
            // The text is parsed before anything is changed: a bad number leaves the buffer and
            // the modified flag as they were.
            const double v = text.toDouble(&ok);
            if (!ok) {
                *error = QStringLiteral("'%1' is not a valid number").arg(text);
                return false;
            }
            buffer.amount = v;
        } else {
            buffer.name = text;
        }
        // Set even when the new text equals the old one.
        modified = true;
        return true;
    }
    // On refusal the state, the buffer and the stored row stay untouched, so the edit can go on or
    // be cancelled.
    bool post(QString *error) override
    {
        if (beforePost) {
            const QString refusal = beforePost(buffer);
            if (!refusal.isEmpty()) {
                *error = refusal;
                return false;
            }
        }
        // The row is stored and the state set before the signals, because slots connected to them
        // may read the link at once and rowAt then looks in rows.
        rows[current] = buffer;
        st = State::Browse;
        ++posts;
        Q_EMIT stateChanged();
        Q_EMIT dataChanged();
        return true;
    }
    void cancel() override
    {
        // A cancelled insert removes its placeholder row, while a cancelled edit has nothing to
        // undo in rows. If row 3 of four was the new one, three remain and current becomes min(3,
        // 2) = 2; with no rows left it becomes -1.
        if (st == State::Insert)
            rows.removeAt(current), current = qMin(current, int(rows.size()) - 1);
        st = State::Browse;
        ++cancels;
        Q_EMIT stateChanged();
        Q_EMIT dataChanged();
    }
    bool remove(QString *) override { return false; }
    void refresh() override {}
};

// The tests address the columns by their place here: 0 is NAME, 1 is AMOUNT.
QList<DBGridColumn> twoColumns()
{
    DBGridColumn name;
    name.fieldName = "NAME";
    name.title = QStringLiteral("Име");
    name.width = 120;
    DBGridColumn amount;
    amount.fieldName = "AMOUNT";
    amount.title = QStringLiteral("Количество");
    amount.width = 80;
    return {name, amount};
}
} // namespace

// The grid's row edits follow the table: post on leaving the row, Esc
// cancels, a refusal keeps the edit.
class TestDBGrid : public QObject {
    Q_OBJECT

    MemoryLink *m_link = nullptr;
    DBGrid *m_grid = nullptr;

    // Makes the cell current, opens its editor with F2 and replaces the text, but does not commit
    // it; the caller ends the edit with a key, a click or the navigator. Returns null when no
    // editor opens, as in a read-only grid. Making a cell of another row current also leaves the
    // old row, with whatever that does to a pending edit.
    QLineEdit *typeInto(int row, int col, const QString &text)
    {
        m_grid->setFocus();
        m_grid->setCurrentIndex(m_grid->model()->index(row, col));
        QTest::keyClick(m_grid, Qt::Key_F2);
        auto *editor = m_grid->viewport()->findChild<QLineEdit *>();
        if (editor)
            editor->setText(text);
        return editor;
    }

private Q_SLOTS:
    void init()
    {
        m_link = new MemoryLink;
        m_link->rows = {{"Царевица", 5}, {"Ечемик", 3}, {"Соя", 1}};
        // Set directly, without a signal, because the grid is not attached yet.
        m_link->current = 0;
        m_grid = new DBGrid;
        m_grid->setColumns(twoColumns());
        m_grid->setDataLink(m_link);
        m_grid->resize(400, 300);
        m_grid->show();
        // The tests use cell rectangles and send mouse events, so they wait until the window is
        // really shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_grid));
    }
    void cleanup()
    {
        // The grid goes first because it was given a pointer to the link.
        delete m_grid;
        delete m_link;
    }

    // A column of names widens to its longest name as the grid draws it
    // when the rows are read again, as far as the other columns leave room
    // or to half the grid; it never narrows.
    void nameColumnTakesTheRoomItsNamesNeed_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::newRow("room beside the other columns") << 700;
        QTest::newRow("a narrow grid: half of it") << 300;
    }
    void nameColumnTakesTheRoomItsNamesNeed()
    {
        QFETCH(int, gridWidth);
        m_grid->resize(gridWidth, 300);
        m_grid->setFitColumn(QStringLiteral("NAME"));
        const QString longName =
            QStringLiteral("НЕУТРАЛНО-ДЕТЕРГЕНТНИ ВЛАКНА В СУХОТО ВЕЩЕСТВО (НДВ)");
        m_link->rows[1].name = longName;
        Q_EMIT m_link->dataChanged();
        // The needed width is asked from the grid's own delegate, so the test holds for whatever
        // font and style the machine has.
        QStyleOptionViewItem option;
        option.initFrom(m_grid);
        option.widget = m_grid;
        const QModelIndex cell = m_grid->model()->index(1, 0);
        const int need = m_grid->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
        const int viewport = m_grid->viewport()->width();
        // The limit is the larger of what the amount column leaves and half the viewport. In a
        // viewport of 700 with an amount column of 80 that is max(620, 350) = 620.
        const int room = qMax(viewport - m_grid->columnWidth(1), viewport / 2);
        // The column gets one pixel more than the delegate asks for, unless the limit is lower.
        QCOMPARE(m_grid->columnWidth(0), qMin(need + 1, room));
        QVERIFY(m_grid->columnWidth(0) > 120);
        // The column's description has to follow the fitted width too, not keep the 120 it was
        // created with.
        QCOMPARE(m_grid->columns().at(0).width, m_grid->columnWidth(0));
        // a shorter name keeps the width
        const int wide = m_grid->columnWidth(0);
        m_link->rows[1].name = QStringLiteral("Соя");
        Q_EMIT m_link->dataChanged();
        QCOMPARE(m_grid->columnWidth(0), wide);
    }

    // A text wider than its column shows on one line cut at its end (not
    // wrapped after "0." into "0...."), with the whole text in the tooltip;
    // a text that fits has no tooltip.
    void wideTextIsCutAtItsEndWithATooltip()
    {
        const QString formula = QStringLiteral("0.4*(0.372*НАД*(0.4+0.15*МАСЛ)+0.0968*ЖМ^0.75)");
        m_link->rows[0].name = formula;
        m_link->rows[1].amount = 9.448;
        // Narrow enough that the formula and "9.448" do not fit, while the "1" in the third row
        // still does and so has no tooltip.
        m_grid->setColumnWidth(0, 60);
        m_grid->setColumnWidth(1, 30);
        Q_EMIT m_link->dataChanged();
        QVERIFY(!m_grid->wordWrap());
        QCOMPARE(m_grid->textElideMode(), Qt::ElideRight);
        QCOMPARE(m_grid->model()->index(0, 0).data(Qt::ToolTipRole).toString(), formula);
        QCOMPARE(m_grid->model()->index(1, 1).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("9.448"));
        QVERIFY(m_grid->model()->index(2, 1).data(Qt::ToolTipRole).isNull());
        // one line: the row's height holds one line of text
        QVERIFY(m_grid->rowHeight(0) < 2 * m_grid->fontMetrics().height());
    }

    void showsTheRowsWithTitlesAndAlignment()
    {
        QCOMPARE(m_grid->model()->rowCount(), 3);
        QCOMPARE(m_grid->model()->index(1, 0).data().toString(), QStringLiteral("Ечемик"));
        QCOMPARE(m_grid->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Количество"));
        QVERIFY(m_grid->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
        QCOMPARE(m_grid->columnWidth(0), 120);
    }

    void leavingTheRowPosts()
    {
        QLineEdit *editor = typeInto(0, 1, QStringLiteral("7.5"));
        QVERIFY(editor);
        // Enter hands the text to the link's buffer; the row itself is not posted.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!m_grid->isCellEditing());
        // Typed, not yet posted.
        QCOMPARE(m_link->st, DataLink::State::Edit);
        QCOMPARE(m_link->rows[0].amount, 5.0);
        // The model reads through rowAt and shows the buffer's 7.5 while the stored amount is
        // still 5.
        QCOMPARE(m_grid->model()->index(0, 1).data().toString(), QStringLiteral("7.5"));
        // Leaving the row posts the buffer first and moves the link afterwards, so both are
        // checked after this one key.
        QTest::keyClick(m_grid, Qt::Key_Down);
        QCOMPARE(m_link->st, DataLink::State::Browse);
        QCOMPARE(m_link->rows[0].amount, 7.5);
        QCOMPARE(m_link->posts, 1);
        QCOMPARE(m_link->current, 1);
    }

    void aRefusedPostKeepsTheRowAndItsEdit()
    {
        // "-2" is a valid number, so the cell accepts it and the refusal comes later, when the row
        // is posted.
        m_link->beforePost = [](const MemoryLink::Row &r) {
            return r.amount < 0 ? QStringLiteral("Отрицателно количество!") : QString();
        };
        QLineEdit *editor = typeInto(0, 1, QStringLiteral("-2"));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!m_grid->isCellEditing());
        {
            DialogScript script;
            // The answer is queued before the key because the message comes up while the key is
            // being handled.
            script.ok();
            QTest::keyClick(m_grid, Qt::Key_Down);
            const auto shown = script.shown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
            QCOMPARE(shown[0].text, QStringLiteral("Отрицателно количество!"));
        }
        // The link and the grid must agree on the row: had just one of them moved, the buffer
        // would be shown beside the wrong cursor.
        QCOMPARE(m_link->current, 0);
        QCOMPARE(m_grid->currentIndex().row(), 0);
        QCOMPARE(m_link->st, DataLink::State::Edit);
        QCOMPARE(m_link->buffer.amount, -2.0);
        // A click on another row is refused the same way.
        {
            // A second script, so that the count below covers the click's message and not the
            // earlier one.
            DialogScript script;
            script.ok();
            const QRect r = m_grid->visualRect(m_grid->model()->index(2, 0));
            QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, r.center());
            QCOMPARE(script.shown().size(), 1);
        }
        QCOMPARE(m_grid->currentIndex().row(), 0);
        // Esc gives up the edit.
        QTest::keyClick(m_grid, Qt::Key_Escape);
        QCOMPARE(m_link->st, DataLink::State::Browse);
        // The refused -2 never left the buffer, so dropping the buffer is enough to bring back 5.
        QCOMPARE(m_link->rows[0].amount, 5.0);
        QCOMPARE(m_link->posts, 0);
    }

    void aRefusedCellTextKeepsItsEditor()
    {
        // This text cannot be parsed, so setFieldText refuses it and the edit fails at the cell,
        // before any post.
        QLineEdit *editor = typeInto(1, 1, QStringLiteral("абв"));
        QVERIFY(editor);
        DialogScript script;
        script.ok();
        QTest::keyClick(editor, Qt::Key_Return);
        // The queued answer is used up when the message has been shown, so this waits for the
        // message.
        QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("'абв' is not a valid number")});
        QTRY_VERIFY(m_grid->isCellEditing());
        // The editor is looked up again because the grid may have opened a new one in place of the
        // old pointer.
        editor = m_grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("абв"));
    }

    // On a desktop the message box of a refusal takes the focus from the
    // editor: the editor stays open with what was typed, whether the edit was
    // ended by Enter, Tab or a click on another cell, and the click does not
    // move the cursor.
    void aRefusalShownInARealBoxKeepsTheTypedText_data()
    {
        // The number selects the branch of the switch in the test.
        QTest::addColumn<int>("ending");
        QTest::newRow("Enter") << 0;
        QTest::newRow("Tab") << 1;
        QTest::newRow("click on another column") << 2;
        QTest::newRow("click on another row") << 3;
    }
    void aRefusalShownInARealBoxKeepsTheTypedText()
    {
        QFETCH(int, ending);
        // The window has to be active, since the test is about the editor losing the focus to the
        // message box and having it back.
        QVERIFY(ShowActive(m_grid));
        QLineEdit *editor = typeInto(1, 1, QStringLiteral("абв"));
        QVERIFY(editor);
        DialogScript script;
        script.realBoxes().ok();
        // Item views take mouse events on their viewport, and visualRect gives the cell in the
        // same coordinates.
        auto click = [&](int row, int col) {
            QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {},
                              m_grid->visualRect(m_grid->model()->index(row, col)).center());
        };
        switch (ending) {
        case 0:
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case 1:
            QTest::keyClick(editor, Qt::Key_Tab);
            break;
        case 2:
            click(1, 0);
            break;
        default:
            click(2, 1);
            break;
        }
        QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("'абв' is not a valid number")});
        // Lets the event loop run a little longer, so that an editor closing late would be caught
        // by the checks below.
        QTest::qWait(20);
        QVERIFY(m_grid->isCellEditing());
        editor = m_grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("абв"));
        // Holds for the clicks on (1, 0) and (2, 1) as well: the refused text keeps the cursor in
        // its cell.
        QCOMPARE(m_grid->currentIndex(), m_grid->model()->index(1, 1));
        QCOMPARE(m_link->current, 1);
    }

    // The navigator's post takes what is still typed in the grid's editor; a
    // refused text stays there and nothing is posted.
    void navigatorPostTakesTheTypedText()
    {
        // The navigator is given the link and not the grid, yet its post has to collect the text
        // of an editor that was never committed.
        DBNavigator nav;
        nav.setDataLink(m_link);
        QLineEdit *editor = typeInto(0, 1, QStringLiteral("7.5"));
        QVERIFY(editor);
        nav.click(DBNavigator::Post);
        QCOMPARE(m_link->st, DataLink::State::Browse);
        QCOMPARE(m_link->rows[0].amount, 7.5);
        QVERIFY(!m_grid->isCellEditing());
        // A closed editor may still wait for its deferred deletion. It is deleted here, otherwise
        // typeInto could find the old editor instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        editor = typeInto(1, 1, QStringLiteral("абв"));
        DialogScript script;
        script.ok();
        nav.click(DBNavigator::Post);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("'абв' is not a valid number")});
        // The one post is that of 7.5; the refused text added none.
        QCOMPARE(m_link->posts, 1);
        QVERIFY(m_grid->isCellEditing());
        QCOMPARE(m_grid->viewport()->findChild<QLineEdit *>()->text(), QStringLiteral("абв"));
        // The navigator's cancel ends the edit and its editor.
        nav.click(DBNavigator::Cancel);
        QVERIFY(!m_grid->isCellEditing());
        QCOMPARE(m_link->rows[1].amount, 3.0);
    }

    void escapeInTheEditorRevertsOnlyTheCell()
    {
        QLineEdit *editor = typeInto(2, 0, QStringLiteral("Соя шрот"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!m_grid->isCellEditing());
        // The same row stays current, so the name typed before is still waiting in the buffer when
        // this editor opens.
        editor = typeInto(2, 1, QStringLiteral("9"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!m_grid->isCellEditing());
        QCOMPARE(m_link->st, DataLink::State::Edit);
        QCOMPARE(m_link->buffer.name, QStringLiteral("Соя шрот"));
        // Esc drops the typed 9, and the buffer keeps the 1 it copied from the stored row when the
        // edit began.
        QCOMPARE(m_link->buffer.amount, 1.0);
        // Posts without leaving the row, and with it the name that survived the Esc.
        QVERIFY(m_grid->postEdit());
        QCOMPARE(m_link->rows[2].name, QStringLiteral("Соя шрот"));
    }

    // A click on the cell that is already current, then typing at once: the
    // first key opens the editor and every key is in it (the view's own
    // delayed editing would drop them until the double-click time is over).
    void typingRightAfterAClickOnTheCurrentCell()
    {
        m_grid->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_grid));
        const QModelIndex cell = m_grid->model()->index(1, 0);
        // The first click makes the cell current and the second finds it current already. The
        // delay of 600 ms keeps them from counting as a double click.
        for (int click = 0; click < 2; ++click)
            QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {},
                              m_grid->visualRect(cell).center(), 600);
        QCOMPARE(m_grid->currentIndex(), cell);
        QTest::keyClick(m_grid->viewport(), 'R');
        // The key was sent to the viewport, but the focus must now be in a new editor that already
        // holds the R.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("ye"));
        QCOMPARE(editor->text(), QStringLiteral("Rye"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!m_grid->isCellEditing());
        QCOMPARE(m_link->buffer.name, QStringLiteral("Rye"));
    }

    void anUnchangedEditIsCancelledNotPosted()
    {
        QString e;
        // Starts an edit and changes no field, so modified stays false and leaving the row has
        // nothing to store.
        m_link->edit(&e);
        QVERIFY(m_grid->goToRow(2));
        QCOMPARE(m_link->posts, 0);
        QCOMPARE(m_link->cancels, 1);
        QCOMPARE(m_link->current, 2);
    }

    void userInsertIsGuarded()
    {
        m_grid->setInsertGuarded(true);
        // The flag is global and outlives the test, so it is set to a known value here and put
        // back after its one use below.
        ProgramInserting = false;
        m_grid->setFocus();
        m_grid->setCurrentIndex(m_grid->model()->index(2, 0));
        // On the last row Down would append a row, and Insert would add one; with the guard on and
        // the flag false, neither key may do so.
        QTest::keyClick(m_grid, Qt::Key_Down);
        QTest::keyClick(m_grid, Qt::Key_Insert);
        QCOMPARE(m_link->rows.size(), 3);
        QCOMPARE(m_link->st, DataLink::State::Browse);

        ProgramInserting = true;
        QTest::keyClick(m_grid, Qt::Key_Down);
        ProgramInserting = false;
        // The count rises before any post because insert puts the blank row into rows; leaving it
        // unmodified cancels and takes it out again.
        QCOMPARE(m_link->rows.size(), 4);
        QCOMPARE(m_link->st, DataLink::State::Insert);
        QCOMPARE(m_grid->currentIndex().row(), 3);
        // An unmodified new row goes away when it is left.
        QTest::keyClick(m_grid, Qt::Key_Up);
        QCOMPARE(m_link->rows.size(), 3);
        QCOMPARE(m_link->st, DataLink::State::Browse);
    }

    void readOnlyColumnsAndGrid()
    {
        m_grid->column(0).readOnly = true;
        // The field is assigned directly, so the grid is told afterwards to take up the change.
        m_grid->columnsChanged();
        QVERIFY(!(m_grid->model()->flags(m_grid->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(m_grid->model()->flags(m_grid->model()->index(0, 1)) & Qt::ItemIsEditable);
        m_grid->setReadOnly(true);
        // With the whole grid read-only even the editable amount column opens no editor, and the
        // link must not enter Edit.
        QVERIFY(!typeInto(0, 1, QStringLiteral("1")));
        QCOMPARE(m_link->st, DataLink::State::Browse);
    }

    void cellCallbackAndTitleClick()
    {
        QList<int> drawnRows;
        m_grid->onDrawCell = [&](int row, int col, DBGridCellStyle &s) {
            // Recording one column is enough to list the rows that were drawn.
            if (col == 1)
                drawnRows << row;
            if (row == 1)
                s.background = Qt::red;
        };
        // repaint draws at once, not through a later event, so the list is filled when the next
        // line reads it.
        m_grid->viewport()->repaint();
        QVERIFY(drawnRows.contains(0) && drawnRows.contains(2));
        QSignalSpy clicks(m_grid, &DBGrid::titleClicked);
        const QHeaderView *h = m_grid->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
        QCOMPARE(clicks.size(), 1);
        // The signal's first argument is the index of the clicked column.
        QCOMPARE(clicks[0][0].toInt(), 1);
    }

    void dropsGoToTheOwnersHooks()
    {
        // The handlers as a drag over the grid calls them.
        struct Grid : DBGrid {
            using DBGrid::dragMoveEvent;
            using DBGrid::dropEvent;
        } grid;
        grid.setColumns(twoColumns());
        grid.setDataLink(m_link);
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QMimeData mime;
        mime.setText(QStringLiteral("x"));
        const QPoint at = grid.visualRect(grid.model()->index(1, 0)).center();
        // No hook is set yet, so the drag must be refused by default.
        QDragMoveEvent refused(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        grid.dragMoveEvent(&refused);
        QVERIFY(!refused.isAccepted());

        QList<int> rows;
        // The hook's result decides whether the drag is accepted; here any row will do, but not a
        // place outside the rows.
        grid.onDragOver = [&](QDropEvent *, int row) { return row >= 0; };
        grid.onDragDrop = [&](QDropEvent *, int row) { rows << row; };
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        grid.dragMoveEvent(&move);
        QVERIFY(move.isAccepted());
        // The position lies in the middle of row 1, and that row number must arrive at the drop
        // hook.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        grid.dropEvent(&drop);
        QCOMPARE(rows, QList<int>{1});
    }

    void layoutSavesAndLoadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Test.GRD"));
        m_grid->setColumnWidth(0, 200);
        m_grid->horizontalHeader()->moveSection(1, 0);
        m_grid->column(0).readOnly = true;
        QVERIFY(m_grid->saveLayout(path));
        // Puts the original order and widths back, so what is checked after loading can come only
        // from the file.
        m_grid->setColumns(twoColumns());
        QVERIFY(m_grid->loadLayout(path));
        QCOMPARE(m_grid->columns().size(), 2);
        QCOMPARE(m_grid->columns()[0].fieldName, QStringLiteral("AMOUNT"));
        QCOMPARE(m_grid->columns()[1].fieldName, QStringLiteral("NAME"));
        // The width belongs to the field, not to the position: NAME keeps its 200 after changing
        // places with AMOUNT.
        QCOMPARE(m_grid->columns()[1].width, 200);
        QCOMPARE(m_grid->columnWidth(1), 200);
        // What the form set in code stays the form's.
        QVERIFY(!m_grid->columns()[1].readOnly);

        QFile junk(path);
        // WriteOnly truncates the file, so nothing of the saved layout remains; closing it flushes
        // the text before the load.
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a layout");
        junk.close();
        QVERIFY(!m_grid->loadLayout(path));
        // A failed load leaves the columns as the previous load arranged them, with AMOUNT first.
        QCOMPARE(m_grid->columns()[0].fieldName, QStringLiteral("AMOUNT"));
    }
};

QTEST_MAIN(TestDBGrid)
#include "test_dbgrid.moc"
