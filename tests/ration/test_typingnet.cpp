// The typing net: on a copy of the shipped database, every editable grid of
// every window is typed into as a user types, on a real X display, and every
// edit is ended in every way a user ends it. Each case types a valid value, a
// refused one or a text of 300 characters into an existing or a new row, then
// ends the edit with Enter, Tab, a click on another column or another row,
// Esc, a drag of a title, the navigator's post, the window's own exit, its
// close or the main window's close. After each one:
// - the program is alive and the window gives back every command it had;
// - a value taken stands in the row and column it was typed in (and in the
//   database once its row is left), and in no other row;
// - a refused value brings a message and stays to be corrected;
// - Esc leaves the old value;
// - a close with a value pending asks the save question or keeps the value.
// Messages appear as real boxes that take the focus; questions are answered
// Yes, so that whatever is kept can be looked for in the database.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/RationWindowSteps.h"
#include "common/ShippedCopy.h"
#include "core/DclDjb.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"
#include "norms/NormNew.h"

namespace {

enum class Value { Valid, Refused, Long };
enum class End {
    Enter,
    Tab,
    OtherColumn,
    OtherRow,
    Esc,
    HeaderDrag,
    Navigator,
    Exit,
    Close,
    MainClose
};

const char *valueName(Value v)
{
    switch (v) {
    case Value::Valid:
        return "valid";
    case Value::Refused:
        return "refused";
    default:
        return "long";
    }
}

const char *endName(End e)
{
    static const char *const names[] = {"Enter",       "Tab",       "other column", "other row",
                                        "Esc",         "title drag", "navigator",   "exit",
                                        "close",       "main close"};
    return names[int(e)];
}


// A window of the net: how the program opens it, with the grids to type into.
// Open runs the command that shows the window and calls Inside with it while
// it is up (for a modal window, inside its run).
using Opener = std::function<void(TDAJBIFORM *w, const std::function<void(QWidget *)> &inside)>;
struct Window {
    QString name;
    Opener open;
    QStringList grids;
    // The window's own exit: a button or an action; empty when it has none.
    QString exit;
    // The window is the main window (the ration view): its close is the
    // main window's.
    bool mainWindow = false;
};

// ---- the cells --------------------------------------------------------------

QString cellText(QAbstractItemView *view, int row, int col)
{
    return view->model()->index(row, col).data(Qt::DisplayRole).toString();
}

std::optional<double> number(QString text)
{
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// A shown text is the typed one: equal numbers, the same text, or the start
// of a long text cut at the field's size.
bool sameValue(const QString &shown, const QString &typed)
{
    const auto a = number(shown), b = number(typed);
    if (a && b)
        return qAbs(*a - *b) <= 1e-6 * qMax(1.0, qAbs(*b));
    if (shown == typed)
        return true;
    return typed.size() > 40 && !shown.isEmpty() && typed.startsWith(shown);
}

DBGrid *dbGrid(QAbstractItemView *view)
{
    return qobject_cast<DBGrid *>(view);
}

db::Table *tableOf(QAbstractItemView *view)
{
    DBGrid *g = dbGrid(view);
    auto *link = g ? qobject_cast<TableDataLink *>(g->dataLink()) : nullptr;
    return link ? link->table() : nullptr;
}

// Where a typed cell is found again after the rows or titles moved: its
// table row's key in a data grid, otherwise its row and column titles.
struct CellId {
    qint64 key = -1;
    QString field;
    QString rowLabel, colLabel;
    int row = -1, col = -1;
};

QString rowLabelOf(QAbstractItemView *view, int row, int editedCol)
{
    const QString header = view->model()->headerData(row, Qt::Vertical).toString();
    if (!header.isEmpty() && header != QString::number(row + 1))
        return header;
    return editedCol == 0 ? QString() : cellText(view, row, 0);
}

QString colLabelOf(QAbstractItemView *view, int col, int editedRow)
{
    const QString header = view->model()->headerData(col, Qt::Horizontal).toString();
    if (!header.isEmpty() && header != QString::number(col + 1))
        return header;
    return editedRow == 0 ? QString() : cellText(view, 0, col);
}

CellId identify(QAbstractItemView *view, int row, int col)
{
    CellId id;
    id.row = row;
    id.col = col;
    if (db::Table *t = tableOf(view)) {
        if (t->state() != db::Table::State::Insert) {
            if (const db::Bookmark b = t->bookmark())
                id.key = b.key;
        }
        id.field = dbGrid(view)->columns().value(col).fieldName;
        return id;
    }
    id.rowLabel = rowLabelOf(view, row, col);
    id.colLabel = colLabelOf(view, col, row);
    return id;
}

// The cell now: row and column, or -1 when it is gone.
QPair<int, int> locate(QAbstractItemView *view, const CellId &id)
{
    QAbstractItemModel *m = view->model();
    // A data grid over a table finds it by key; one over other rows (the
    // split's) by its titles, as a string grid.
    if (DBGrid *g = dbGrid(view); g && tableOf(view)) {
        const int col = g->columnIndex(id.field);
        db::Table *t = tableOf(view);
        if (id.key < 0 || !t)
            return {g->dataLink() ? g->dataLink()->currentRow() : -1, col};
        int keyField = -1;
        for (int i = 0; i < t->fieldCount(); ++i)
            if (t->field(i).dataType() == db::FieldType::AutoInc)
                keyField = i;
        if (keyField < 0)
            return {id.row, col};
        for (int r = 0; r < m->rowCount(); ++r)
            if (t->valueAt(r, keyField).toLongLong() == id.key)
                return {r, col};
        return {-1, col};
    }
    auto find = [&](const QString &label, bool rows) {
        const int n = rows ? m->rowCount() : m->columnCount();
        const int fallback = rows ? id.row : id.col;
        if (label.isEmpty())
            return fallback;
        int found = -1;
        for (int i = 0; i < n; ++i) {
            const QString l =
                rows ? rowLabelOf(view, i, id.col) : colLabelOf(view, i, id.row);
            if (l == label) {
                if (found >= 0)
                    return fallback; // titles that repeat tell nothing
                found = i;
            }
        }
        return found;
    };
    return {find(id.rowLabel, true), find(id.colLabel, false)};
}

QStringList snapshot(QAbstractItemView *view)
{
    QStringList out;
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->index(r, c).data(Qt::DisplayRole).toString();
    return out;
}

// What a lock takes from a window and must give back: the items of its menu
// bars, its push buttons and its grids. (Tool buttons and navigators follow
// the current row and node, not the locks.)
QSet<QObject *> enabledCommands(QWidget *window)
{
    QSet<QObject *> out;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (QAction *a : bar->actions())
            if (a->isEnabled() && a->isVisible() && !a->isSeparator())
                out.insert(a);
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->isEnabled() && b->isVisible() && !b->objectName().isEmpty())
            out.insert(b);
    for (QAbstractItemView *v : window->findChildren<QAbstractItemView *>())
        if (v->isEnabled() && v->isVisible() && !v->objectName().isEmpty())
            out.insert(v);
    return out;
}

QLineEdit *openEditor(QAbstractItemView *view)
{
    // A cell editor is a line edit on the grid's viewport.
    for (QLineEdit *line : view->viewport()->findChildren<QLineEdit *>())
        if (line->isVisible())
            return line;
    return nullptr;
}

void activate(QWidget *window)
{
    if (!window->isActiveWindow() && !ShowActive(window, 2000))
        qWarning("window %s did not become active", qPrintable(window->objectName()));
}

void clickCell(QAbstractItemView *view, int row, int col)
{
    const QModelIndex at = view->model()->index(row, col);
    view->scrollTo(at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
}

// Another visible column of the grid than col, -1 when there is none.
int otherColumn(QAbstractItemView *view, int col)
{
    auto *table = qobject_cast<QTableView *>(view);
    const int n = view->model()->columnCount();
    for (int c = 0; c < n; ++c)
        if (c != col && !(table && table->isColumnHidden(c)))
            return c;
    return -1;
}

// The first row and column that hold values rather than titles.
int firstRow(QAbstractItemView *view)
{
    auto *g = qobject_cast<StringGrid *>(view);
    return g ? g->fixedRows() : 0;
}
int firstCol(QAbstractItemView *view)
{
    auto *g = qobject_cast<StringGrid *>(view);
    return g ? g->fixedCols() : 0;
}

// ---- the net ----------------------------------------------------------------

struct Net {
    ShippedCopy *data = nullptr;
    QStringList faults;
    int cases = 0;
    int skipped = 0;
    int serial = 0;

    void fault(const QString &where, const QString &what) { faults << where + QStringLiteral(": ") + what; }
    void skip(const char *why)
    {
        ++skipped;
        if (qEnvironmentVariableIsSet("ZELTA_NET_TRACE"))
            qInfo("  skipped: %s", why);
    }

    // The text a case types into a cell of a number or of a text.
    QString textFor(Value v, bool numeric)
    {
        switch (v) {
        case Value::Valid:
            return numeric ? QStringLiteral("2") : QStringLiteral("Net%1").arg(++serial);
        case Value::Refused:
            return numeric ? QStringLiteral("abc") : QString();
        default:
            return QString(300, QLatin1Char(numeric ? '7' : 'x'));
        }
    }

    // One case on an open window.
    void runCase(const Window &w, QWidget *window, QAbstractItemView *view, bool newRow, int col,
                 Value v, End e)
    {
        const QString where = QStringLiteral("%1 / %2 / %3 %4 / %5 / %6")
                                  .arg(w.name, view->objectName(),
                                       newRow ? QStringLiteral("new row") : QStringLiteral("row"),
                                       view->model()->headerData(col, Qt::Horizontal).toString(),
                                       QLatin1String(valueName(v)), QLatin1String(endName(e)));
        static const bool trace = qEnvironmentVariableIsSet("ZELTA_NET_TRACE");
        static QElapsedTimer clock;
        if (trace) {
            if (!clock.isValid())
                clock.start();
            qInfo("%6lld %s", clock.elapsed(), qPrintable(where));
        }
        activate(window);
        view->setFocus(Qt::MouseFocusReason);
        QAbstractItemModel *m = view->model();
        if (m->rowCount() <= firstRow(view) && !newRow) {
            skip("empty grid");
            return;
        }
        const int rowsBefore = m->rowCount();
        // A case left out after its new row was inserted takes the row back.
        bool inserted = false;
        auto skipCase = [&](const char *why) {
            skip(why);
            if (!inserted)
                return;
            if (QLineEdit *ed = openEditor(view))
                QTest::keyClick(ed, Qt::Key_Escape);
            DBGrid *g = dbGrid(view);
            if (g && g->dataLink() && g->dataLink()->isEditing())
                g->cancelEdit();
            Dialogs::takeShown();
        };
        const QSet<QObject *> commands = enabledCommands(window);
        // An existing row is the last one: the first rows of a catalogue are
        // often the program's own (moisture, dry matter, live weight), whose
        // names it keeps.
        int row = newRow ? firstRow(view) : m->rowCount() - 1;
        if (newRow) {
            clickCell(view, row, col);
            QTest::keyClick(view, Qt::Key_Insert);
            QTest::qWait(10);
            if (m->rowCount() <= rowsBefore || !dbGrid(view)) {
                skip("no new row");
                if (m->rowCount() > rowsBefore)
                    QTest::keyClick(view, Qt::Key_Escape);
                return;
            }
            row = dbGrid(view)->dataLink()->currentRow();
            inserted = true;
            // The new row may put the cursor on its first column: the user
            // clicks the cell to type in.
            clickCell(view, row, col);
        } else {
            clickCell(view, row, col);
        }
        Dialogs::takeShown();
        const QModelIndex at = m->index(row, col);
        // A data grid says which cells take typing; a grid of its own model
        // is tried.
        if (dbGrid(view) && !(m->flags(at) & Qt::ItemIsEditable)) {
            skipCase("not editable");
            return;
        }
        const QString old = cellText(view, row, col);
        DBGrid *grid = dbGrid(view);
        bool numeric = number(old).has_value();
        if (grid && grid->dataLink())
            numeric = grid->dataLink()->fieldInfo(grid->columns().value(col).fieldName).isNumber;
        const QString typed = textFor(v, numeric);
        if (typed.isEmpty()) {
            skipCase("no text");
            return;
        }
        const QStringList before = snapshot(view);
        const CellId id = identify(view, row, col);

        // The first key opens the editor, as it does for a user; a grid
        // that does not edit on typing opens it with F2, and the typing
        // replaces the old text.
        QTest::keyClick(view, typed.at(0).toLatin1());
        QLineEdit *line = openEditor(view);
        QString rest = typed.mid(1);
        if (!line) {
            rest = typed;
            QTest::keyClick(view, Qt::Key_F2);
            QTest::qWait(5);
            line = openEditor(view);
            if (line)
                line->selectAll();
        }
        // An editor opened on another cell (a grid that edits one column
        // only) is not this cell's.
        if (line && view->indexAt(line->geometry().topLeft() + QPoint(3, 3)) != at) {
            QTest::keyClick(line, Qt::Key_Escape);
            line = nullptr;
        }
        if (!line) {
            // A grid whose cells take no typing: the keys change no cell and
            // leave no lock.
            skipCase("no editor opened");
            Dialogs::takeShown();
            if (QLineEdit *ed = openEditor(view))
                QTest::keyClick(ed, Qt::Key_Escape);
            const QStringList after = snapshot(view);
            for (int i = 0; i < after.size() && i < before.size(); ++i)
                if (after.at(i) != before.at(i) && sameValue(after.at(i), typed)) {
                    fault(where, QStringLiteral("a cell that takes no typing shows what was typed"));
                    break;
                }
            const QSet<QObject *> now = enabledCommands(window);
            for (QObject *o : commands)
                if (!now.contains(o))
                    fault(where, QStringLiteral("typing left %1 disabled").arg(o->objectName()));
            return;
        }
        ++cases;
        QTest::keyClicks(line, rest);
        const QString inEditor = line->text();

        QPointer<QWidget> alive(window);
        bool closed = false;
        // A title dragged by the case, moved back when it ends so that the
        // next case finds the columns where they were.
        struct {
            QPointer<QHeaderView> header;
            int from = -1, to = -1;
        } dragged;
        const QList<DBGridColumn> columnsBefore = grid ? grid->columns() : QList<DBGridColumn>();
        auto restoreTitles = [&] {
            if (!dragged.header)
                return;
            QTest::qWait(5);
            if (grid)
                grid->setColumns(columnsBefore);
            else
                dragged.header->moveSection(dragged.to, dragged.from);
            QTest::qWait(5);
        };
        // An ending this grid or window does not have: the edit is undone
        // and the case not counted.
        auto abandon = [&] {
            --cases;
            if (QLineEdit *ed = openEditor(view))
                QTest::keyClick(ed, Qt::Key_Escape);
            if (grid && grid->dataLink() && grid->dataLink()->isEditing())
                QTest::keyClick(view, Qt::Key_Escape);
            Dialogs::takeShown();
        };
        switch (e) {
        case End::Enter:
            QTest::keyClick(line, Qt::Key_Return);
            break;
        case End::Tab:
            QTest::keyClick(line, Qt::Key_Tab);
            break;
        case End::OtherColumn: {
            const int c = otherColumn(view, col);
            if (c < 0)
                return abandon();
            clickCell(view, row, c);
            break;
        }
        case End::OtherRow: {
            const int r = row == firstRow(view) ? row + 1 : row - 1;
            if (r >= m->rowCount())
                return abandon();
            clickCell(view, r, col);
            break;
        }
        case End::Esc:
            QTest::keyClick(line, Qt::Key_Escape);
            break;
        case End::HeaderDrag: {
            QHeaderView *h = static_cast<QTableView *>(view)->horizontalHeader();
            QHeaderView *vh = static_cast<QTableView *>(view)->verticalHeader();
            if (h->sectionsMovable() && h->count() > 1) {
                dragged = {h, h->visualIndex(col), h->visualIndex(col) == 0 ? 1 : 0};
            } else if (vh->sectionsMovable() && vh->count() > 1) {
                dragged = {vh, vh->visualIndex(row), vh->visualIndex(row) == 0 ? 1 : 0};
            } else {
                return abandon();
            }
            dragged.header->moveSection(dragged.from, dragged.to);
            QTest::qWait(10);
            if (openEditor(view))
                QTest::keyClick(openEditor(view), Qt::Key_Return);
            break;
        }
        case End::Navigator: {
            DBNavigator *nav = nullptr;
            for (DBNavigator *n : window->findChildren<DBNavigator *>())
                if (grid && n->dataLink() == grid->dataLink() && n->isVisible())
                    nav = n;
            if (!nav)
                return abandon();
            QTest::mouseClick(nav->button(DBNavigator::Post), Qt::LeftButton);
            break;
        }
        case End::Exit: {
            bool done = false;
            if (auto *b = window->findChild<QAbstractButton *>(w.exit)) {
                if (!b->isVisible())
                    return abandon();
                QTest::mouseClick(b, Qt::LeftButton);
                done = true;
            } else if (auto *a = window->findChild<QAction *>(w.exit)) {
                a->trigger();
                done = true;
            }
            if (!done)
                return abandon();
            closed = true;
            break;
        }
        case End::Close:
            if (w.mainWindow)
                return abandon();
            window->close();
            closed = true;
            break;
        case End::MainClose:
            if (!w.mainWindow)
                return abandon();
            window->close();
            closed = true;
            break;
        }
        QTest::qWait(20);
        const auto shown = Dialogs::takeShown();
        const bool asked = std::any_of(shown.begin(), shown.end(), [](const Dialogs::Shown &s) {
            return s.kind == Dialogs::Kind::Confirmation || s.kind == Dialogs::Kind::YesNoCancel;
        });
        const bool message = !shown.isEmpty();
        if (!alive) {
            fault(where, QStringLiteral("the window was destroyed"));
            return;
        }
        const bool gone = closed && !window->isVisible();
        auto [r, c] = locate(view, id);
        if (newRow && !gone && r >= 0 && c >= 0 && !sameValue(cellText(view, r, c), inEditor)) {
            // A new row is found by what was typed into it: a post may have
            // put it in its place in the order.
            for (int i = 0; i < m->rowCount(); ++i)
                if (sameValue(cellText(view, i, c), inEditor))
                    r = i;
        }
        const QString now = r >= 0 && c >= 0 ? cellText(view, r, c) : QString();
        // An editor open on the typed cell (Tab opens the next cell's).
        QLineEdit *still = openEditor(view);
        if (still && view->indexAt(still->geometry().topLeft() + QPoint(3, 3)) != m->index(r, c))
            still = nullptr;

        if (e == End::Esc) {
            if (message)
                fault(where, QStringLiteral("Esc brought a message: ") + shown.first().text);
            if (!newRow && r >= 0 && now != old)
                fault(where, QStringLiteral("Esc left \"%1\" for \"%2\"").arg(now, old));
        } else if (gone) {
            // Closed: the typed value was kept or the user was asked.
            if (!asked && !keptInDatabase(view, id, inEditor))
                fault(where, QStringLiteral("closed without a question; \"%1\" is not stored")
                                 .arg(inEditor.left(20)));
        } else if (still) {
            // Still being typed: only after a refusal (of the value, or of a
            // close the window does not allow now), with the typed text.
            if (!message && e != End::HeaderDrag && !closed)
                fault(where, QStringLiteral("the edit stays open with no message"));
            if (still->text() != inEditor)
                fault(where, QStringLiteral("the editor holds \"%1\" for \"%2\"")
                                 .arg(still->text().left(20), inEditor.left(20)));
        } else if (r < 0) {
            if (!message)
                fault(where, QStringLiteral("the row is gone with no message"));
        } else if (!sameValue(now, inEditor)) {
            fault(where, message ? QStringLiteral("refused (%1) and the typed \"%2\" is lost: the "
                                                  "cell shows \"%3\"")
                                       .arg(shown.first().text.left(60), inEditor.left(20),
                                            now.left(20))
                                 : QStringLiteral("\"%1\" typed, \"%2\" shown, no message")
                                       .arg(inEditor.left(20), now.left(20)));
        } else if (e == End::OtherRow && !message && !keptInDatabase(view, id, inEditor)) {
            fault(where, QStringLiteral("the row was left, \"%1\" is not in the database")
                             .arg(inEditor.left(20)));
        }
        // No other row took the value.
        if (!gone && e != End::Esc && !newRow) {
            const QStringList after = snapshot(view);
            const int cols = m->columnCount();
            for (int i = 0; i < after.size() && i < before.size(); ++i) {
                const int rr = i / cols, cc = i % cols;
                if (rr == r || after.at(i) == before.at(i))
                    continue;
                if (sameValue(after.at(i), inEditor) && !sameValue(before.at(i), inEditor) &&
                    !number(inEditor)) {
                    fault(where, QStringLiteral("the value landed in row %1, column %2")
                                     .arg(rr)
                                     .arg(cc));
                    break;
                }
            }
        }
        if (gone)
            return;
        restoreTitles();
        // Back to rest: the edit undone, and every command given back.
        if (QLineEdit *ed = openEditor(view))
            QTest::keyClick(ed, Qt::Key_Escape);
        if (grid && grid->dataLink() && grid->dataLink()->isEditing())
            QTest::keyClick(view, Qt::Key_Escape);
        QTest::qWait(10);
        if (openEditor(view)) {
            fault(where, QStringLiteral("Esc does not end the edit"));
            return;
        }
        Dialogs::takeShown();
        const QSet<QObject *> after = enabledCommands(window);
        for (QObject *o : commands)
            if (!after.contains(o))
                fault(where, QStringLiteral("%1 stays disabled")
                                 .arg(o->objectName().isEmpty()
                                          ? static_cast<QAction *>(o)->text()
                                          : o->objectName()));
    }

    // The value typed into a data grid's cell is in its table's row.
    bool keptInDatabase(QAbstractItemView *view, const CellId &id, const QString &typed)
    {
        db::Table *t = tableOf(view);
        if (!t)
            return true; // a grid of its own model: the window's close is judged alone
        qint64 key = id.key;
        if (key < 0) {
            // A new row: it is somewhere in its table with what was typed.
            db::Statement st(DM->database().get(), QStringLiteral("SELECT \"%1\" FROM \"%2\"")
                                                       .arg(id.field, t->tableName()));
            while (st.step())
                if (sameValue(st.value(0).toString(), typed))
                    return true;
            return false;
        }
        const QVariant v = data->sql(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE rowid = ?")
                                         .arg(id.field, t->tableName()),
                                     {key});
        return sameValue(v.toString(), typed);
    }

    // Every case of a window. The cases that close the window open it anew.
    void runWindow(const Window &w)
    {
        QList<QPair<QString, int>> targets; // grid, column
        QList<QString> newRowGrids;
        TDAJBIFORM *main = data->window();
        w.open(main, [&](QWidget *window) {
            activate(window);
            for (const QString &g : w.grids) {
                auto *view = window->findChild<QAbstractItemView *>(g);
                if (!view || !view->isVisible()) {
                    fault(w.name, QStringLiteral("no grid %1 shown").arg(g));
                    continue;
                }
                auto *table = qobject_cast<QTableView *>(view);
                QList<int> shown;
                for (int c = firstCol(view); c < view->model()->columnCount(); ++c)
                    if (!(table && table->isColumnHidden(c)))
                        shown << c;
                // A grid of many columns of one kind (one per indicator or
                // ingredient) is tried on a few of them, the first and last
                // among them.
                const int most = 8;
                if (shown.size() > most) {
                    QList<int> few;
                    for (int i = 0; i < most; ++i)
                        few << shown.at(i * (shown.size() - 1) / (most - 1));
                    shown = few;
                }
                // ZELTA_NET_COLUMN names the one column to try, to look into a case.
                const QString only = qEnvironmentVariable("ZELTA_NET_COLUMN");
                for (int c : shown)
                    if (only.isEmpty() ||
                        view->model()->headerData(c, Qt::Horizontal).toString() == only)
                        targets << qMakePair(g, c);
            }
            for (const auto &[g, c] : targets) {
                auto *view = window->findChild<QAbstractItemView *>(g);
                for (bool newRow : {false, true})
                    for (Value v : {Value::Valid, Value::Refused, Value::Long})
                        for (End e : {End::Enter, End::Tab, End::OtherColumn, End::OtherRow,
                                      End::Esc, End::HeaderDrag, End::Navigator}) {
                            if (!window->isVisible())
                                return;
                            runCase(w, window, view, newRow, c, v, e);
                        }
            }
        });
        // The closing cases, one opening each, on the first column that
        // takes typing of each grid.
        for (End e : {End::Exit, End::Close, End::MainClose}) {
            for (const auto &[g, c] : targets) {
                if (e == End::MainClose && !w.mainWindow)
                    continue;
                w.open(main, [&](QWidget *window) {
                    activate(window);
                    if (auto *view = window->findChild<QAbstractItemView *>(g))
                        runCase(w, window, view, false, c, Value::Valid, e);
                });
                if (!main->isVisible())
                    main->show();
            }
        }
    }
};

Dialogs::Answer keepEverything(Dialogs::Kind kind, const QString &)
{
    return kind == Dialogs::Kind::Confirmation || kind == Dialogs::Kind::YesNoCancel
               ? Dialogs::Answer::Yes
               : Dialogs::Answer::Ok;
}

// Opens a modal window of the program by a command on a tree's node.
std::function<void(TDAJBIFORM *, const std::function<void(QWidget *)> &)>
byCommand(const char *tree, QString node, const char *command, const char *windowClass)
{
    return [=](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
        if (tree) {
            auto *t = w->findChild<QTreeWidget *>(QString::fromLatin1(tree));
            if (!t || !SelectTreeNode(t, node)) {
                QTest::qFail(qPrintable(QStringLiteral("no node ") + node), __FILE__, __LINE__);
                return;
            }
        }
        Modal::ScopedHandler handler([&](QDialog *d) {
            if (!d->inherits(windowClass))
                return int(QDialog::Rejected);
            inside(d);
            if (d->isVisible()) {
                // The case left it open: leave without keeping anything.
                Dialogs::setAnswerer([](Dialogs::Kind k, const QString &) {
                    return k == Dialogs::Kind::Confirmation || k == Dialogs::Kind::YesNoCancel
                               ? Dialogs::Answer::No
                               : Dialogs::Answer::Ok;
                });
                d->close();
                if (d->isVisible())
                    d->reject();
                Dialogs::setAnswerer(keepEverything);
            }
            return d->result();
        });
        w->item(QString::fromLatin1(command))->trigger();
    };
}


// Opens Outer, then from it the window of WindowClass by its button.
Opener within(Opener outer, const char *button, const char *windowClass)
{
    return [=](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
        outer(w, [&](QWidget *window) {
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (!d->inherits(windowClass))
                    return int(QDialog::Rejected);
                inside(d);
                if (d->isVisible())
                    d->reject();
                return d->result();
            });
            if (auto *b = window->findChild<QAbstractButton *>(QString::fromLatin1(button)))
                b->click();
        });
    };
}

// Opens the window, then takes a step in it before the typing.
Opener then(Opener open, std::function<void(QWidget *)> step)
{
    return [=](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
        open(w, [&](QWidget *window) {
            activate(window);
            step(window);
            QTest::qWait(10);
            inside(window);
        });
    };
}

// The sample ration of the 650 kg lactating cows open in the ration view
// (opened once), with a step taken in it before the typing.
Opener ration(std::function<void(TDAJBIFORM *)> step)
{
    return [=](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
        if (!w->rationViewShown()) {
            if (!SelectTreeNode(w->AnimalTree, QStringLiteral("Лактиращи крави 650 кг")))
                return;
            Modal::ScopedHandler handler([](QDialog *d) {
                return qobject_cast<TRcChoiseForm *>(d) ? int(QDialog::Accepted)
                                                        : int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NFullDajba"))->trigger();
        }
        if (!w->rationViewShown()) {
            QTest::qFail("the sample ration did not open", __FILE__, __LINE__);
            return;
        }
        if (step)
            step(w);
        QTest::qWait(10);
        inside(w);
    };
}

} // namespace

class TestTypingNet : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::setScripted(true);
        Dialogs::setRealBoxes(true);
        Dialogs::setAnswerer(keepEverything);
    }
    void cleanup()
    {
        Dialogs::setAnswerer({});
        Dialogs::setScripted(false);
    }

    void windows_data()
    {
        QTest::addColumn<int>("window");
        for (int i = 0; i < int(all().size()); ++i)
            QTest::newRow(qPrintable(all().at(i).name)) << i;
    }

    void windows()
    {
        QFETCH(int, window);
        ShippedCopy data(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(data.ok());
        Net net;
        net.data = &data;
        QElapsedTimer clock;
        clock.start();
        net.runWindow(all().at(window));
        qInfo("%s: %d cases, %d skipped, %lld ms", qPrintable(all().at(window).name),
              net.cases, net.skipped, clock.elapsed());
        for (const QString &f : net.faults)
            qWarning("%s", qPrintable(f));
        QVERIFY2(net.faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 faults, listed above").arg(net.faults.size())));
    }

private:
    static const QList<Window> &all()
    {
        static const QList<Window> list = {
            {QStringLiteral("indicators"), byCommand(nullptr, {}, "NDBPkzt", "TGreenPokazForm"),
             {QStringLiteral("PkztDBGrid")}, QStringLiteral("NExit")},
            {QStringLiteral("parameters"), byCommand(nullptr, {}, "NParams", "TParamsForm"),
             {QStringLiteral("ParamDBGrid")}, QStringLiteral("BClose")},
            {QStringLiteral("units of parameters"),
             within(byCommand(nullptr, {}, "NParams", "TParamsForm"), "BDims", "TPardimForm"),
             {QStringLiteral("PardimDBGrid")}, QStringLiteral("BClose")},
            {QStringLiteral("nutritive values"),
             byCommand("SrvnTree", QStringLiteral("Люцерново сено"), "NHrSt", "THrStoinForm"),
             {QStringLiteral("PkztDBGrid")}, QStringLiteral("NExit")},
            {QStringLiteral("group nutritive values"),
             byCommand("SrvnTree", QStringLiteral("ОБЕМИСТИ ФУРАЖИ"), "NHrSt", "TSrPkForm"),
             {QStringLiteral("SrPkGrid")}, QStringLiteral("NExit")},
            {QStringLiteral("group properties"),
             byCommand("SrvnTree", QStringLiteral("ОБЕМИСТИ ФУРАЖИ"), "NProperties",
                       "TSManyPrpForm"),
             {QStringLiteral("SPropDBGrid")}, QString()},
            {QStringLiteral("price history"),
             byCommand("SrvnTree", QStringLiteral("Люцерново сено"), "NPrice", "TSrvnCeniForm"),
             {QStringLiteral("CeniGrid")}, QStringLiteral("BCancel")},
            {QStringLiteral("prices of many"),
             byCommand("SrvnTree", QStringLiteral("ОБЕМИСТИ ФУРАЖИ"), "NPrice", "TSManyCnForm"),
             {QStringLiteral("CeniGrid")}, QString()},
            {QStringLiteral("expanded price list"),
             byCommand("SrvnTree", QStringLiteral("ОБЕМИСТИ ФУРАЖИ"), "NFullCeno",
                       "TFullCeniForm"),
             {QStringLiteral("SrPkGrid")}, QString()},
            {QStringLiteral("norms, indicators"),
             byCommand("AnimalTree", QStringLiteral("Лактиращи крави 650 кг"), "NNorm",
                       "TNormForm"),
             {QStringLiteral("PkztDBGrid"), QStringLiteral("ParamDBGrid")}, QString()},
            {QStringLiteral("norms, raw materials"),
             then(byCommand("AnimalTree", QStringLiteral("Лактиращи крави 650 кг"), "NNorm",
                            "TNormForm"),
                  [](QWidget *w) { w->findChild<QTabBar *>(QStringLiteral("TabSet1"))->setCurrentIndex(1); }),
             {QStringLiteral("SrvnDBGrid"), QStringLiteral("RestrDBGrid")}, QString()},
            {QStringLiteral("norms, formula"),
             then(byCommand("AnimalTree", QStringLiteral("Лактиращи крави 650 кг"), "NNorm",
                            "TNormForm"),
                  [](QWidget *w) { static_cast<TNormForm *>(w)->NEditMinClick(); }),
             {QStringLiteral("DpndDBGrid")}, QString()},
            {QStringLiteral("ration"), ration({}),
             {QStringLiteral("RcSrvnDBGrid"), QStringLiteral("RcPkztDBGrid"),
              QStringLiteral("ParamDBGrid"), QStringLiteral("RestrDBGrid")},
             QString(), true},
            {QStringLiteral("ration, dependency editor"),
             ration([](TDAJBIFORM *w) {
                 // The first indicator whose minimum has terms.
                 for (int r = 0; r < w->RcPkztDBGrid->model()->rowCount(); ++r) {
                     w->RcPkztDBGrid->goToRow(r);
                     w->OpenDpndEditor(0);
                     if (w->DpndDBGrid->isVisible() && w->DpndDBGrid->model()->rowCount() > 0)
                         return;
                     if (w->DpndDBGrid->isVisible())
                         w->BCancel->click();
                 }
             }),
             {QStringLiteral("DpndDBGrid")}, QString(), true},
            {QStringLiteral("ration, indicator chooser"),
             ration([](TDAJBIFORM *w) { w->NAddPkztClick(); }), {QStringLiteral("PListDBGrid")},
             QString(), true},
            {QStringLiteral("ration, matrix"),
             [](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
                 ration({})(w, [&](QWidget *) {
                     byCommand(nullptr, {}, "NDjbHrSt", "TSPDjbForm")(w, inside);
                 });
             },
             {QStringLiteral("SPGrid")}, QStringLiteral("NExit")},
            {QStringLiteral("ration, split"),
             [](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
                 ration({})(w, [&](QWidget *) {
                     byCommand(nullptr, {}, "NOsnKnc", "TOsnKncForm")(w, inside);
                 });
             },
             {QStringLiteral("OKGrid")}, QStringLiteral("BCancel")},
        };
        return list;
    }
};

QTEST_MAIN(TestTypingNet)
#include "test_typingnet.moc"
