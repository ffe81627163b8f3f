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
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/ModalForm.h"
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
#include "indicators/Params.h"
#include "indicators/PkztNew.h"
#include "ingredients/FullCeni.h"
#include "ingredients/Hrstoin.h"
#include "ingredients/SManyCn.h"
#include "ingredients/SManyPrp.h"
#include "ingredients/SrPk.h"
#include "ingredients/SrvnCeni.h"
#include "ration/OsnKnc.h"
#include "ration/SPDjb.h"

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
    MainClose,
    Down,
    Up,
    // A command the window shows while the edit is open: a push button, a
    // menu command, a navigator button.
    Command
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
                                        "close",       "main close", "Down",
                                        "Up",          "command"};
    return names[int(e)];
}


// A cell that takes typing, as the window's grid defines its columns: the
// grid, the column (a data grid's field name; for a grid of its own model a
// title, a title's start followed by "*", or "*" for every column of values),
// how the user starts typing into it, and the state of the row in which it
// does (empty: every row).
enum class Start {
    // A key typed, or F2 when typing alone does not open the editor.
    Typing,
    // A double click (or the column's own command) opens the editor.
    DoubleClick
};
struct Editable {
    QString grid;
    QString column;
    Start start = Start::Typing;
    // The row's state in which the cell takes typing, and its words.
    std::function<bool(QAbstractItemView *view, int row)> when = {};
    QString whenText = {};
    // A column of numbers whose cells may all be empty.
    bool numbers = false;
    // For a sub-editor over a working copy: the query that reads the typed
    // row's value where the sub-editor stores it when it closes.
    std::function<QString(QAbstractItemView *view, int row)> stored = {};
};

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
    // The cells of its grids that take typing; every other cell takes none.
    QList<Editable> edits = {};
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
        if (keyField < 0) {
            db::Bookmark b;
            b.key = id.key;
            b.valid = true;
            return {t->bookmarkValid(b) ? id.row : -1, col};
        }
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

// The commands a user can give in the window while an edit is open, in a
// stable order: its push buttons, the commands of its menu bars (with their
// submenus), the buttons of its navigators; each enabled and shown.
// Whether the user reaches a menu item through its menus: it and every menu
// title above it enabled.
bool reachableByMenu(QAction *a)
{
    if (!a->isEnabled() || !a->isVisible())
        return false;
    for (QObject *o : a->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(o)) {
            if (reachableByMenu(menu->menuAction()))
                return true;
        } else if (auto *bar = qobject_cast<QMenuBar *>(o)) {
            if (bar->isVisible() && bar->isEnabled())
                return true;
        }
    return false;
}

// The commands a user can give in the window while an edit is open, in a
// stable order: its push buttons, the commands of its menu bars (with their
// submenus; an item whose menus are disabled by its key), the buttons of its
// navigators; each enabled and shown. Beneath a modal form, also the menu
// titles and tool buttons of the main window, which the user may click.
QList<QObject *> userCommands(QWidget *window, QWidget *main)
{
    QList<QObject *> out;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->isEnabled() && b->isVisible() && b->window() == window &&
            !qobject_cast<QAbstractItemView *>(b->parentWidget()))
            out << b;
    std::function<void(QMenu *)> addMenu = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu())
                addMenu(a->menu());
            else if (reachableByMenu(a) || (a->isEnabled() && !a->shortcut().isEmpty()))
                out << a;
        }
    };
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        if (!bar->isVisible())
            continue;
        for (QAction *a : bar->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu())
                addMenu(a->menu());
            else if (reachableByMenu(a) || (a->isEnabled() && !a->shortcut().isEmpty()))
                out << a;
        }
    }
    for (DBNavigator *n : window->findChildren<DBNavigator *>())
        if (n->isVisible())
            for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
                QToolButton *t = n->button(DBNavigator::Button(b));
                if (t && t->isVisible() && t->isEnabled())
                    out << t;
            }
    if (main && main != window && main->isVisible()) {
        for (QMenuBar *bar : main->findChildren<QMenuBar *>())
            if (bar->isVisible())
                for (QAction *a : bar->actions())
                    if (!a->isSeparator() && a->isVisible() && a->isEnabled())
                        out << a;
        for (QToolBar *bar : main->findChildren<QToolBar *>())
            if (bar->isVisible())
                for (QToolButton *b : bar->findChildren<QToolButton *>())
                    if (b->isVisible() && b->isEnabled() && !b->objectName().isEmpty())
                        out << b;
    }
    return out;
}

QString commandName(QObject *o)
{
    QString text;
    if (auto *a = qobject_cast<QAction *>(o))
        text = a->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(o))
        text = b->text().isEmpty() ? b->toolTip() : b->text();
    if (auto *t = qobject_cast<QToolButton *>(o); t && t->parentWidget())
        return QStringLiteral("%1 %2").arg(t->parentWidget()->objectName(), text);
    return QStringLiteral("%1 \"%2\"").arg(o->objectName(), text);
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

void settle();

void doubleClickCell(QAbstractItemView *view, int row, int col)
{
    const QModelIndex at = view->model()->index(row, col);
    view->scrollTo(at);
    clickCell(view, row, col);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
    settle();
}

// The column titled Title, -1 when none.
int columnNamed(QAbstractItemView *view, const QString &title)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

// The first row whose cell in column col shows text, -1 when none.
int rowHolding(QAbstractItemView *view, int col, const QString &text)
{
    for (int r = 0; col >= 0 && r < view->model()->rowCount(); ++r)
        if (cellText(view, r, col) == text)
            return r;
    return -1;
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

// Lets what the last step posted run (deferred slots, a focus change) and
// waits until no message box stands open.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const bool boxesGone = QTest::qWaitFor(
        [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox *>(w) && w->isVisible())
                    return false;
            return true;
        },
        10000);
    if (!boxesGone)
        qWarning("a message box stays open");
    QCoreApplication::processEvents();
}

// The title of a column as the user reads it.
QString columnTitle(QAbstractItemView *view, int col)
{
    const QString h = view->model()->headerData(col, Qt::Horizontal).toString();
    if (!h.isEmpty() && h != QString::number(col + 1))
        return h;
    auto *g = qobject_cast<StringGrid *>(view);
    return g && g->fixedRows() > 0 ? g->cell(col, 0) : h;
}

// The cell of the list that the column of the grid is, or null.
const Editable *listedCell(const Window &w, QAbstractItemView *view, int col)
{
    DBGrid *g = dbGrid(view);
    const QString field = g ? g->columns().value(col).fieldName : QString();
    const QString title = columnTitle(view, col);
    for (const Editable &e : w.edits) {
        if (e.grid != view->objectName())
            continue;
        if (e.column == u"*")
            return &e;
        if (g && !field.isEmpty() && e.column == field)
            return &e;
        if (e.column.endsWith(QLatin1Char('*')) ? title.startsWith(e.column.chopped(1))
                                                : title == e.column)
            return &e;
    }
    return nullptr;
}

// The text of a field of the row at a view's index, as its table holds it.
QString fieldText(QAbstractItemView *view, int row, const QString &field)
{
    db::Table *t = tableOf(view);
    if (!t)
        return {};
    for (int i = 0; i < t->fieldCount(); ++i)
        if (t->field(i).fieldName() == field)
            return t->valueAt(row, i).toString();
    return {};
}

struct Net {
    ShippedCopy *data = nullptr;
    QStringList faults;
    int cases = 0;
    int skipped = 0;
    int serial = 0;
    // Why cases were left out, with their numbers.
    QMap<QString, int> skips;
    // The cells of no typing that were tried once (grid, column, new row).
    QSet<QString> probed;
    // The grids whose Insert gave no new row.
    QSet<QString> noInsert;

    // Set when the application was about to end (its last window closed).
    bool ending = false;
    // The number of commands the window offered in the last command case.
    int commandCount = 0;

    // Faults of a window's state rather than of a case, told once.
    QSet<QString> told;

    void fault(const QString &where, const QString &what) { faults << where + QStringLiteral(": ") + what; }
    void faultOnce(const QString &window, const QString &where, const QString &what)
    {
        if (told.contains(window + what))
            return;
        told.insert(window + what);
        fault(where, what);
    }
    // A navigator with an enabled button whose grid is disabled: the user
    // can move or post a table that its grid does not let him see change.
    void liveNavigators(const QString &where, QWidget *window)
    {
        const QList<DBGrid *> grids = window->findChildren<DBGrid *>();
        for (DBNavigator *n : window->findChildren<DBNavigator *>()) {
            if (!n->isVisible() || !n->dataLink())
                continue;
            QStringList live;
            for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
                QToolButton *t = n->button(DBNavigator::Button(b));
                if (t && t->isVisible() && t->isEnabled() && n->isEnabled())
                    live << t->toolTip();
            }
            if (live.isEmpty())
                continue;
            for (DBGrid *g : grids)
                if (g->dataLink() == n->dataLink() && g->isVisible() && !g->isEnabled()) {
                    faultOnce(window->objectName(), where,
                              QStringLiteral("%1 is live while its grid %2 is disabled")
                                  .arg(n->objectName(), g->objectName()));
                    break;
                }
        }
    }
    // The buttons each navigator shows, as its window defines it: by the
    // window's class and the navigator's name.
    static const QMap<QString, QList<DBNavigator::Button>> &navigatorButtons()
    {
        using B = DBNavigator::Button;
        const QList<B> browse{B::First, B::Prior, B::Next, B::Last};
        const QList<B> all9 = browse + QList<B>{B::Insert, B::Delete, B::Edit, B::Post, B::Cancel};
        const QList<B> edits = browse + QList<B>{B::Edit, B::Post, B::Cancel};
        static const QMap<QString, QList<B>> table = {
            {QStringLiteral("TGreenPokazForm/DBPkztNavi"), all9},
            {QStringLiteral("TGreenPokazForm/DpndDBNavi"), edits},
            {QStringLiteral("TGreenPokazForm/DListDBNavi"), browse},
            {QStringLiteral("TGreenPokazForm/PListNavi"), browse},
            {QStringLiteral("THrStoinForm/HranDBNavigator"), edits},
            {QStringLiteral("THrStoinForm/DpndDBNavi"), edits},
            {QStringLiteral("THrStoinForm/PListDBNavi"), browse},
            {QStringLiteral("TParamsForm/ParamDBNavi"), all9},
            {QStringLiteral("TPardimForm/PardimDBNavi"), all9},
            {QStringLiteral("TNormForm/NormDBNavi"), edits},
            {QStringLiteral("TNormForm/SrvnDBNavi"), edits},
            {QStringLiteral("TNormForm/RestrDBNavi"), {B::Edit, B::Post, B::Cancel}},
            {QStringLiteral("TNormForm/DpndDBNavi"), edits},
            {QStringLiteral("TNormForm/ParamDBNavi"), edits},
            {QStringLiteral("TNormForm/IzborDBNavi"), browse},
            {QStringLiteral("TOsnKncForm/OKDBNavi"), edits},
            {QStringLiteral("TSManyPrpForm/KompDBNavi"), browse},
            {QStringLiteral("TDAJBIFORM/SrvnDBNavi"),
             browse + QList<B>{B::Delete, B::Edit, B::Post, B::Cancel}},
            {QStringLiteral("TDAJBIFORM/PkztDBNavi"), browse + QList<B>{B::Cancel}},
            {QStringLiteral("TDAJBIFORM/DpndDBNavi"), edits},
            {QStringLiteral("TDAJBIFORM/ParamDBNavi"), edits},
            {QStringLiteral("TDAJBIFORM/RestrDBNavi"), {B::Edit, B::Post, B::Cancel}},
            {QStringLiteral("TDAJBIFORM/LioDBNavi"), browse},
            {QStringLiteral("TDAJBIFORM/AllPkztDBNavi"), browse},
            {QStringLiteral("TSManyPrpForm/SPropDBNavi"), browse},
        };
        return table;
    }
    // The navigators of the window show their buttons and no others.
    QStringList untabled;
    // Moving: the navigators whose grid has a move pending; they show the
    // moves of their set alone (first, prior, next, last).
    void navigatorSets(const QString &where, QWidget *window, const QStringList &moving = {})
    {
        static const char *const names[] = {"first", "prior",  "next", "last",   "insert",
                                            "delete", "edit", "post", "cancel", "refresh"};
        for (DBNavigator *n : window->findChildren<DBNavigator *>()) {
            if (!n->isVisible())
                continue;
            const QString key = QLatin1String(window->metaObject()->className()) +
                                QLatin1Char('/') + n->objectName();
            if (!navigatorButtons().contains(key)) {
                if (!untabled.contains(key))
                    untabled << key;
                continue;
            }
            QList<DBNavigator::Button> want = navigatorButtons().value(key);
            if (moving.contains(n->objectName()))
                want.removeIf([](DBNavigator::Button b) { return b > DBNavigator::Last; });
            QStringList extra, missing;
            for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
                const bool shown = n->isButtonVisible(DBNavigator::Button(b));
                if (shown && !want.contains(DBNavigator::Button(b)))
                    extra << QLatin1String(names[b]);
                if (!shown && want.contains(DBNavigator::Button(b)))
                    missing << QLatin1String(names[b]);
            }
            if (!extra.isEmpty())
                faultOnce(window->objectName(), where,
                          QStringLiteral("%1 shows %2 besides its buttons")
                              .arg(n->objectName(), extra.join(QStringLiteral(", "))));
            if (!missing.isEmpty())
                faultOnce(window->objectName(), where,
                          QStringLiteral("%1 lacks %2").arg(n->objectName(),
                                                            missing.join(QStringLiteral(", "))));
        }
    }
    // The commands of the main window within the user's reach while a state
    // holds them: a menu item whose menus are all enabled, a tool button, an
    // item whose key reaches it where the focus is. The keys are pressed;
    // one that reaches its item is caught before the item runs. Under a
    // modal form the main window takes no click.
    void reachableCommands(const QString &where, QWidget *main)
    {
        QStringList reach;
        QList<QAction *> keyed;
        const bool blocked = QApplication::activeModalWidget() &&
                             QApplication::activeModalWidget() != main;
        std::function<void(QAction *, bool)> walk = [&](QAction *a, bool open) {
            if (a->isSeparator() || !a->isVisible())
                return;
            open = open && a->isEnabled();
            if (a->menu()) {
                for (QAction *b : a->menu()->actions())
                    walk(b, open);
                return;
            }
            if (open && !blocked)
                reach << QStringLiteral("\"%1\" (%2)").arg(a->text(), a->objectName());
            if (a->isEnabled() && !a->shortcut().isEmpty())
                keyed << a;
        };
        for (QMenuBar *bar : main->findChildren<QMenuBar *>())
            if (bar->isVisible())
                for (QAction *a : bar->actions())
                    walk(a, bar->isEnabled());
        if (!blocked)
            for (QToolBar *bar : main->findChildren<QToolBar *>())
                if (bar->isVisible())
                    for (QToolButton *b : bar->findChildren<QToolButton *>())
                        if (b->isVisible() && b->isEnabled() && !b->objectName().isEmpty())
                            reach << QStringLiteral("the tool button %1").arg(b->objectName());
        // A key reaches its item when the item receives its shortcut event.
        struct Catcher : QObject {
            bool hit = false;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() != QEvent::Shortcut)
                    return false;
                hit = true;
                return true;
            }
        };
        for (QAction *a : keyed) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                break;
            Catcher catcher;
            a->installEventFilter(&catcher);
            const QKeyCombination k = a->shortcut()[0];
            QTest::keyClick(focus, k.key(), k.keyboardModifiers());
            a->removeEventFilter(&catcher);
            if (catcher.hit)
                reach << QStringLiteral("\"%1\" (%2) by its key %3")
                             .arg(a->text(), a->objectName(),
                                  a->shortcut().toString(QKeySequence::NativeText));
        }
        for (const QString &r : reach)
            fault(where, QStringLiteral("the main window's command %1 is within reach").arg(r));
    }
    // Messages at a step that brings none.
    void unexpected(const QString &where, const QList<Dialogs::Shown> &shown, const char *step)
    {
        for (const Dialogs::Shown &m : shown)
            fault(where, QStringLiteral("%1 brought the message \"%2\"")
                             .arg(QLatin1String(step), m.text.left(80)));
    }
    void skip(const char *why) { skip(QString::fromUtf8(why)); }
    void skip(const QString &why)
    {
        ++skipped;
        ++skips[why];
        if (qEnvironmentVariableIsSet("ZELTA_NET_TRACE"))
            qInfo("  skipped: %s", qPrintable(why));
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
                 Value v, End e, int command = -1)
    {
        QString where = QStringLiteral("%1 / %2 / %3 %4 / %5 / %6")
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
        ending = false;
        const QString cellKey = QStringLiteral("%1|%2|%3").arg(view->objectName()).arg(col).arg(newRow);
        const Editable *listed = listedCell(w, view, col);
        // A cell of no typing is tried once: a key, then F2, open no editor.
        if (!listed && probed.contains(cellKey)) {
            skip("the cell takes no typing (tried once)");
            return;
        }
        if (newRow && noInsert.contains(view->objectName())) {
            skip("the grid makes no new row");
            return;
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
        auto skipCase = [&](const QString &why) {
            skip(why);
            if (!inserted)
                return;
            if (QLineEdit *ed = openEditor(view))
                QTest::keyClick(ed, Qt::Key_Escape);
            DBGrid *g = dbGrid(view);
            if (g && g->dataLink() && g->dataLink()->isEditing())
                g->cancelEdit();
            settle();
            Dialogs::takeShown();
        };
        // Held by guards: a command may be rebuilt (deleted) while the case runs.
        QList<QPointer<QObject>> commands;
        for (QObject *o : enabledCommands(window))
            commands << o;
        // An existing row is the last one: the first rows of a catalogue are
        // often the program's own (moisture, dry matter, live weight), whose
        // names it keeps.
        int row = newRow ? firstRow(view) : m->rowCount() - 1;
        if (newRow) {
            clickCell(view, row, col);
            QTest::keyClick(view, Qt::Key_Insert);
            settle();
            if (m->rowCount() <= rowsBefore || !dbGrid(view)) {
                noInsert.insert(view->objectName());
                skip("the grid makes no new row");
                if (m->rowCount() > rowsBefore)
                    QTest::keyClick(view, Qt::Key_Escape);
                settle();
                Dialogs::takeShown();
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
        settle();
        unexpected(where, Dialogs::takeShown(), "the click on the cell");
        // A listed cell that takes typing only in some rows: in another row
        // it is a cell of no typing.
        if (listed && listed->when && !listed->when(view, row)) {
            if (probed.contains(cellKey + QStringLiteral("|state"))) {
                skipCase(QStringLiteral("the row's state: ") + listed->whenText);
                return;
            }
            probed.insert(cellKey + QStringLiteral("|state"));
            listed = nullptr;
        }
        if (!listed)
            probed.insert(cellKey);
        const QModelIndex at = m->index(row, col);
        // A cell whose column starts typing by a double click gets one.
        QLineEdit *line = nullptr;
        if (listed && listed->start == Start::DoubleClick) {
            const QRect r = view->visualRect(at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
            settle();
            unexpected(where, Dialogs::takeShown(), "the double click on the cell");
            line = openEditor(view);
        }
        const QString old = cellText(view, row, col);
        DBGrid *grid = dbGrid(view);
        // A column of numbers: its cell holds one, or another row's does.
        bool numeric = number(old).has_value() || (listed && listed->numbers);
        for (int r = firstRow(view); !numeric && r < m->rowCount(); ++r)
            numeric = number(cellText(view, r, col)).has_value();
        if (grid && grid->dataLink())
            numeric = grid->dataLink()->fieldInfo(grid->columns().value(col).fieldName).isNumber;
        const QString typed = textFor(v, numeric);
        if (typed.isEmpty()) {
            if (QLineEdit *ed = openEditor(view))
                QTest::keyClick(ed, Qt::Key_Escape);
            skipCase("a text column has no refused text");
            return;
        }
        const QStringList before = snapshot(view);
        const CellId id = identify(view, row, col);
        const QString storedQuery =
            listed && listed->stored ? listed->stored(view, row) : QString();

        // The first key opens the editor, as it does for a user; a grid
        // that does not edit on typing opens it with F2, and the typing
        // replaces the old text.
        QString rest = typed.mid(1);
        if (line) {
            line->selectAll();
            rest = typed;
        } else {
            QTest::keyClick(view, typed.at(0).toLatin1());
            settle();
            line = openEditor(view);
            // A key typed into a browsing cell lands in it or nowhere: the
            // cursor stays (no search by typed keys moves it).
            if (!line && view->currentIndex().isValid() && view->currentIndex() != at) {
                fault(where, QStringLiteral("the typed \"%1\" moved the cursor to row %2, "
                                            "column %3")
                                 .arg(typed.at(0))
                                 .arg(view->currentIndex().row())
                                 .arg(view->currentIndex().column()));
                clickCell(view, row, col);
                settle();
            }
        }
        if (!line) {
            rest = typed;
            QTest::keyClick(view, Qt::Key_F2);
            if (listed)
                (void)QTest::qWaitFor([&] { return openEditor(view) != nullptr; }, 1000);
            else
                settle();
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
            // A cell that takes no typing: the keys change no cell and
            // leave no lock. A cell that takes typing and opened no editor
            // is a fault.
            if (listed) {
                fault(where, QStringLiteral("no editor opened on a cell that takes typing"));
                skipCase("a listed cell opened no editor (a fault)");
            } else {
                skipCase("the cell takes no typing");
            }
            unexpected(where, Dialogs::takeShown(), "typing into a cell of no typing");
            if (QLineEdit *ed = openEditor(view))
                QTest::keyClick(ed, Qt::Key_Escape);
            const auto [nr, nc] = locate(view, id);
            if (nr >= 0 && nc >= 0 && cellText(view, nr, nc) != old &&
                sameValue(cellText(view, nr, nc), typed))
                fault(where, QStringLiteral("a cell that takes no typing shows what was typed"));
            const QSet<QObject *> now = enabledCommands(window);
            for (QObject *o : commands)
                if (o && !now.contains(o))
                    fault(where, QStringLiteral("typing left %1 disabled").arg(o->objectName()));
            return;
        }
        if (!listed) {
            // An editor on a cell that takes no typing: what it takes would
            // be stored where the user cannot change it.
            fault(where, QStringLiteral("an editor opened on a cell that takes no typing"));
            QTest::keyClick(line, Qt::Key_Escape);
            if (grid && grid->dataLink() && grid->dataLink()->isEditing())
                QTest::keyClick(view, Qt::Key_Escape);
            settle();
            Dialogs::takeShown();
            skip("an unlisted cell opened an editor (a fault)");
            return;
        }
        ++cases;
        QTest::keyClicks(line, rest);
        const QString inEditor = line->text();

        QPointer<QWidget> alive(window);
        bool closed = false;
        // The ending drops the edit (Esc, a cancel button).
        bool cancels = e == End::Esc;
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
            settle();
            if (grid)
                grid->setColumns(columnsBefore);
            else
                dragged.header->moveSection(dragged.to, dragged.from);
            settle();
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
        case End::Down:
        case End::Up: {
            // The row below or above: the key moves there once the value is
            // taken (a grid of one row goes nowhere).
            const int r = e == End::Down ? row + 1 : row - 1;
            if (r < firstRow(view) || r >= m->rowCount())
                return abandon();
            QTest::keyClick(line, e == End::Down ? Qt::Key_Down : Qt::Key_Up);
            break;
        }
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
            settle();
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
        case End::Command: {
            QWidget *main = data ? data->window() : nullptr;
            const QList<QObject *> offered = userCommands(window, main);
            commandCount = int(offered.size());
            if (command >= offered.size())
                return abandon();
            QObject *o = offered.at(command);
            where += QStringLiteral(" ") + commandName(o);
            if (trace)
                qInfo("       %s", qPrintable(commandName(o)));
            // A navigator's cancel, or a button "Отказ", drops the edit as Esc
            // does.
            if (auto *nav = qobject_cast<DBNavigator *>(o->parent()))
                cancels = nav->button(DBNavigator::Cancel) == o;
            if (auto *b = qobject_cast<QPushButton *>(o))
                cancels = b->text() == QStringLiteral("Отказ");
            // A navigator is never live while its grid is disabled.
            liveNavigators(where, window);
            auto *action = qobject_cast<QAction *>(o);
            auto *control = qobject_cast<QWidget *>(o);
            QMenuBar *bar = nullptr;
            for (QObject *x : action ? action->associatedObjects() : QObjectList())
                if (auto *b = qobject_cast<QMenuBar *>(x))
                    bar = b;
            if ((bar && bar->window() != window) || (control && control->window() != window)) {
                // The main window beneath the modal form: clicked through the
                // window system, as the user clicks it; the form's modality
                // decides whether it reaches the command.
                QWidget *at = bar ? static_cast<QWidget *>(bar) : control;
                const QPoint p = bar ? bar->actionGeometry(action).center() : control->rect().center();
                QWidget *top = at->window();
                QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at->mapTo(top, p));
                settle();
                if (QWidget *popup = QApplication::activePopupWidget()) {
                    fault(where, QStringLiteral("the main window's menu opened beneath the form"));
                    popup->close();
                }
            } else if (action && !reachableByMenu(action)) {
                // An item whose menus are disabled: its key, where the focus is.
                // A key the editor takes itself (Ctrl+Z undoes the typing)
                // is no command.
                const QKeyCombination k = action->shortcut()[0];
                QWidget *focus = QApplication::focusWidget();
                if (!focus)
                    return abandon();
                QKeyEvent override(QEvent::ShortcutOverride, k.key(), k.keyboardModifiers());
                override.ignore();
                QApplication::sendEvent(focus, &override);
                if (override.isAccepted())
                    return abandon();
                QTest::keyClick(focus, k.key(), k.keyboardModifiers());
            } else if (action) {
                action->trigger();
            } else {
                QTest::mouseClick(static_cast<QAbstractButton *>(o), Qt::LeftButton);
            }
            break;
        }
        }
        if (e == End::Command) {
            settle();
            closed = alive && !window->isVisible();
        }
        settle();
        // Whatever state the ending left (a row still in edit, a sub-editor
        // or a list a command opened), no navigator is live while its grid
        // is disabled; an ending other than a command leaves no move pending,
        // so each navigator shows its own buttons.
        if (alive && window->isVisible()) {
            liveNavigators(where, window);
            if (e != End::Command)
                navigatorSets(where, window);
        }
        const auto shown = Dialogs::takeShown();
        // Each message once.
        for (int i = 1; i < shown.size(); ++i)
            for (int j = 0; j < i; ++j)
                if (shown.at(i).text == shown.at(j).text) {
                    fault(where, QStringLiteral("the message \"%1\" came twice")
                                     .arg(shown.at(i).text.left(60)));
                    i = shown.size();
                    break;
                }
        if (ending && e != End::MainClose)
            fault(where, QStringLiteral("the application ends"));
        ending = false;
        const bool asked = std::any_of(shown.begin(), shown.end(), [](const Dialogs::Shown &s) {
            return s.kind == Dialogs::Kind::Confirmation || s.kind == Dialogs::Kind::YesNoCancel;
        });
        const bool message = !shown.isEmpty();
        if (trace)
            qInfo("       typed \"%s\", %d message(s)%s", qPrintable(inEditor.left(20)),
                  int(shown.size()),
                  shown.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + shown.first().text.left(50)));
        if (!alive) {
            fault(where, QStringLiteral("the window was destroyed"));
            return;
        }
        // Gone: the window closed, or the sub-editor the grid belongs to.
        const bool gone = (closed && !window->isVisible()) || !view->isVisible();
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

        if (cancels && gone) {
            // Cancelled and closed: nothing typed is kept, by the user's word.
        } else if (cancels) {
            if (message)
                fault(where, QStringLiteral("the cancel brought a message: ") + shown.first().text);
            if (!newRow && r >= 0 && now != old)
                fault(where, QStringLiteral("the cancel left \"%1\" for \"%2\"").arg(now, old));
        } else if (gone) {
            // Closed: the typed value was kept or the user was asked.
            const bool kept = storedQuery.isEmpty()
                                  ? keptInDatabase(view, id, inEditor)
                                  : sameValue(data->sql(storedQuery).toString(), inEditor);
            if (!asked && !kept)
                fault(where, QStringLiteral("closed without a question; \"%1\" is not stored")
                                 .arg(inEditor.left(20)));
        } else if (still) {
            // Still being typed: only after a refusal (of the value, or of a
            // close the window does not allow now), with the typed text.
            if (!message && e != End::HeaderDrag && e != End::Command && !closed)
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
        } else if (v == Value::Refused && numeric && !message) {
            // Text that is no number, shown in a column of numbers.
            fault(where, QStringLiteral("\"%1\" is taken into a column of numbers with no message")
                             .arg(inEditor.left(20)));
        } else if ((e == End::OtherRow || e == End::Down || e == End::Up) && !message &&
                   !keptInDatabase(view, id, inEditor)) {
            fault(where, QStringLiteral("the row was left, \"%1\" is not in the database")
                             .arg(inEditor.left(20)));
        }
        // What the user does next with text left in its editor: after a
        // refusal he corrects it and ends the edit the same way; after a
        // command that left it he confirms it with Enter. He types where the
        // focus is, once the window is active again.
        const bool correct = still && !gone && v != Value::Valid &&
                             (e == End::Enter || e == End::Tab || e == End::Down ||
                              e == End::Up || e == End::OtherRow || e == End::OtherColumn);
        const bool confirm = still && !gone && e == End::Command && !message;
        if (correct || confirm) {
            activate(window);
            // A command's button took the focus: the user clicks back into
            // the editor that holds his text.
            if (confirm && QApplication::focusWidget() != still && still->isVisible())
                QTest::mouseClick(still, Qt::LeftButton, {}, QPoint(still->width() - 4, 4));
            QWidget *focus = QApplication::focusWidget();
            const QString valid = textFor(Value::Valid, numeric);
            if (focus != still) {
                fault(where, QStringLiteral("the editor holding the text has not the focus (%1 has)")
                                 .arg(focus ? QLatin1String(focus->metaObject()->className())
                                            : QStringLiteral("nothing")));
            } else if (correct) {
                QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(focus, valid);
                if (e == End::OtherRow || e == End::OtherColumn) {
                    const int rr = e == End::OtherRow ? (row == firstRow(view) ? row + 1 : row - 1)
                                                      : row;
                    const int cc = e == End::OtherColumn ? otherColumn(view, col) : col;
                    clickCell(view, rr, cc);
                } else {
                    QTest::keyClick(focus, e == End::Enter  ? Qt::Key_Return
                                           : e == End::Tab  ? Qt::Key_Tab
                                           : e == End::Down ? Qt::Key_Down
                                                            : Qt::Key_Up);
                }
            } else {
                QTest::keyClick(focus, Qt::Key_Return);
            }
            settle();
            const auto again = Dialogs::takeShown();
            const QString want = correct ? valid : inEditor;
            auto [r2, c2] = locate(view, id);
            if (newRow && r2 >= 0 && c2 >= 0 && !sameValue(cellText(view, r2, c2), want))
                for (int i = 0; i < m->rowCount(); ++i)
                    if (sameValue(cellText(view, i, c2), want))
                        r2 = i;
            const QString shownNow = r2 >= 0 && c2 >= 0 ? cellText(view, r2, c2) : QString();
            // Refused again with a message, the text still in its editor:
            // the user is told.
            QLineEdit *open = openEditor(view);
            const bool toldAndKept = !again.isEmpty() && open && open->text() == want;
            if (focus == still && view->isVisible() && !toldAndKept && !sameValue(shownNow, want))
                fault(where, QStringLiteral("%1 \"%2\" is not taken: the cell shows \"%3\"%4")
                                 .arg(correct ? QStringLiteral("the corrected")
                                              : QStringLiteral("after the command, the confirmed"),
                                      want.left(20), shownNow.left(20),
                                      again.isEmpty() ? QString()
                                                      : QStringLiteral(" (") +
                                                            again.first().text.left(60) +
                                                            QStringLiteral(")")));
        }
        // No other row took the value.
        if (!gone && !cancels && !newRow) {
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
        settle();
        if (openEditor(view)) {
            fault(where, QStringLiteral("Esc does not end the edit"));
            return;
        }
        Dialogs::takeShown();
        // (A command may leave its own mode on: a chooser, another view.)
        const QSet<QObject *> after = enabledCommands(window);
        for (QObject *o : commands)
            if (o && e != End::Command && !after.contains(o))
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
        // The first column of each grid that takes typing.
        QList<QPair<QString, int>> firstListed;
        TDAJBIFORM *main = data->window();
        w.open(main, [&](QWidget *window) {
            activate(window);
            // As opened (idle, or a sub-editor or a list open).
            liveNavigators(w.name + QStringLiteral(" / as opened"), window);
            navigatorSets(w.name + QStringLiteral(" / as opened"), window);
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
                for (int c : shown)
                    if (listedCell(w, view, c)) {
                        firstListed << qMakePair(g, c);
                        break;
                    }
                // A grid of many columns of one kind (one per indicator or
                // ingredient) is tried on a few of them, the first and last
                // among them; a column that takes typing by its own name is
                // always tried.
                const int most = 8;
                if (shown.size() > most) {
                    QList<int> few;
                    for (int i = 0; i < most; ++i)
                        few << shown.at(i * (shown.size() - 1) / (most - 1));
                    for (int c : shown) {
                        const Editable *e = listedCell(w, view, c);
                        if (!few.contains(c) && e && e->column != u"*")
                            few << c;
                    }
                    std::sort(few.begin(), few.end());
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
                                      End::Down, End::Up, End::Esc, End::HeaderDrag,
                                      End::Navigator}) {
                            if (!window->isVisible())
                                return;
                            runCase(w, window, view, newRow, c, v, e);
                        }
            }
        });
        // The commands the window shows while an edit is open, on the first
        // listed column of each grid, as many per opening as leave the
        // window up.
        for (const auto &[g, c] : firstListed) {
            int k = 0;
            commandCount = 1;
            const int most = 80;
            while (k < commandCount && k < most) {
                const int from = k;
                w.open(main, [&](QWidget *window) {
                    activate(window);
                    auto *view = window->findChild<QAbstractItemView *>(g);
                    const Editable *cell = view ? listedCell(w, view, c) : nullptr;
                    while (view && view->isVisible() && window->isVisible() && k < commandCount) {
                        if (!cell || (cell->when && !cell->when(view, view->model()->rowCount() - 1))) {
                            k = commandCount;
                            break;
                        }
                        runCase(w, window, view, false, c, Value::Valid, End::Command, k++);
                    }
                });
                if (!main->isVisible())
                    main->show();
                if (k == from)
                    break;
            }
        }
        // The closing cases, one opening each, on the first column that
        // takes typing of each grid.
        for (End e : {End::Exit, End::Close, End::MainClose}) {
            for (const auto &[g, c] : firstListed) {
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

// The forms the net opened and works in; any other modal window that comes up
// (a preview, a printer dialog, a sub-form a command opens) is closed by the
// net's watch and noted.
QList<QPointer<QWidget>> &netForms()
{
    static QList<QPointer<QWidget>> forms;
    return forms;
}
// While a command of the net opens its form, the watch leaves new windows be.
bool &netOpening()
{
    static bool opening = false;
    return opening;
}

// Runs the case in a form the net opened: the form is known to the watch
// while the case runs, and a form the case left open is left without
// keeping anything.
void runInForm(QDialog *d, const std::function<void(QWidget *)> &inside)
{
    netOpening() = false;
    netForms() << d;
    inside(d);
    netForms().removeAll(d);
    netForms().removeAll(nullptr);
    if (d->isVisible()) {
        Dialogs::setAnswerer([](Dialogs::Kind k, const QString &) {
            return k == Dialogs::Kind::Confirmation || k == Dialogs::Kind::YesNoCancel
                       ? Dialogs::Answer::No
                       : Dialogs::Answer::Ok;
        });
        d->close();
        if (d->isVisible())
            d->reject();
        if (d->isVisible())
            qInfo("%s refused to close (its own rule)", d->metaObject()->className());
        Dialogs::setAnswerer(keepEverything);
    }
    // The question of that leaving belongs to no case.
    settle();
    Dialogs::takeShown();
}

// Opens a modal window of the program by a command of the main window on a
// tree's node, in its real modal loop.
template <class Form>
Opener byCommand(const char *tree, QString node, const char *command)
{
    return [=](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
        if (tree) {
            auto *t = w->findChild<QTreeWidget *>(QString::fromLatin1(tree));
            if (!t || !SelectTreeNode(t, node)) {
                QTest::qFail(qPrintable(QStringLiteral("no node ") + node), __FILE__, __LINE__);
                return;
            }
        }
        QAction *item = w->item(QString::fromLatin1(command));
        if (!item || !item->isEnabled()) {
            QTest::qFail(qPrintable(QStringLiteral("the command %1 is not offered")
                                        .arg(QLatin1String(command))),
                         __FILE__, __LINE__);
            return;
        }
        netOpening() = true;
        const bool ran = RunInModalForm<Form>([item] { item->trigger(); },
                                              [&](Form *f) { runInForm(f, inside); });
        netOpening() = false;
        if (!ran)
            QTest::qFail(qPrintable(QStringLiteral("%1 opened no %2")
                                        .arg(QLatin1String(command),
                                             QLatin1String(Form::staticMetaObject.className()))),
                         __FILE__, __LINE__);
    };
}

// Opens Outer, then from it the window Form by its button, modal.
template <class Form>
Opener within(Opener outer, const char *button)
{
    return [=](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
        outer(w, [&](QWidget *window) {
            auto *b = window->findChild<QAbstractButton *>(QString::fromLatin1(button));
            if (!b || !b->isEnabled() || !b->isVisible()) {
                QTest::qFail(qPrintable(QStringLiteral("no button ") + QLatin1String(button)),
                             __FILE__, __LINE__);
                return;
            }
            netOpening() = true;
            const bool ran =
                RunInModalForm<Form>([b] { QTest::mouseClick(b, Qt::LeftButton); },
                                     [&](Form *f) { runInForm(f, inside); });
            netOpening() = false;
            if (!ran)
                QTest::qFail(qPrintable(QStringLiteral("%1 opened no form").arg(QLatin1String(button))),
                             __FILE__, __LINE__);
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
            settle();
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
            // The chooser, modal, opens the category's sample ration, which
            // it shows as the current one.
            QAction *item = w->item(QStringLiteral("NFullDajba"));
            netOpening() = true;
            RunInModalForm<TRcChoiseForm>([item] { item->trigger(); }, [](TRcChoiseForm *f) {
                netOpening() = false;
                QTest::mouseClick(f->BIzbor, Qt::LeftButton);
            });
            netOpening() = false;
        }
        if (!w->rationViewShown()) {
            QTest::qFail("the sample ration did not open", __FILE__, __LINE__);
            return;
        }
        if (step)
            step(w);
        settle();
        inside(w);
    };
}

// A state of the navigator table: reached by a step in a window of the net
// (the window's name), with the navigators whose grid has a move pending.
struct NavState {
    QString name;
    QString window;
    std::function<void(QWidget *)> enter;
    QStringList moving;
    // The window holds its commands: every state but idle.
    bool held = true;
};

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
        // The watch: a modal window that no step of the net opened (a
        // preview, a printer dialog, a sub-form of a command) is closed.
        QStringList strays;
        QTimer watch;
        watch.setInterval(50);
        connect(&watch, &QTimer::timeout, this, [&strays] {
            if (netOpening())
                return;
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || qobject_cast<QMessageBox *>(d))
                return;
            for (const QPointer<QWidget> &f : netForms())
                if (f == d)
                    return;
            strays << QString::fromLatin1(d->metaObject()->className());
            d->reject();
        });
        watch.start();
        const QMetaObject::Connection lastClosed = connect(
            qApp, &QGuiApplication::lastWindowClosed, this, [&net] { net.ending = true; });
        QElapsedTimer clock;
        clock.start();
        net.runWindow(all().at(window));
        disconnect(lastClosed);
        qInfo("%s: %d cases run, %d skipped, %lld ms", qPrintable(all().at(window).name),
              net.cases, net.skipped, clock.elapsed());
        for (auto it = net.skips.cbegin(); it != net.skips.cend(); ++it)
            qInfo("  skipped %d: %s", it.value(), qPrintable(it.key()));
        if (!net.untabled.isEmpty())
            qInfo("  navigators whose buttons are not tabled: %s",
                  qPrintable(net.untabled.join(QStringLiteral(", "))));
        watch.stop();
        strays.removeDuplicates();
        if (!strays.isEmpty())
            qInfo("  windows that commands opened, closed by the net: %s",
                  qPrintable(strays.join(QStringLiteral(", "))));
        for (const QString &f : net.faults)
            qWarning("%s", qPrintable(f));
        QVERIFY2(net.faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 faults, listed above").arg(net.faults.size())));
    }

    // The navigators and the main window's commands in each state of a
    // window: idle, a row in edit, a sub-editor or a list open, a move
    // pending. In each, no navigator is live while its grid is disabled,
    // each navigator shows its tabled buttons (while its grid's move is
    // pending, the moves among them alone), and while the window holds its
    // commands (any state but idle) no command of the main window is within
    // the user's reach: neither through its menu nor by its key.
    void navigatorStates_data()
    {
        QTest::addColumn<int>("state");
        for (int i = 0; i < int(states().size()); ++i)
            QTest::newRow(qPrintable(states().at(i).name)) << i;
    }

    void navigatorStates()
    {
        QFETCH(int, state);
        const NavState &s = states().at(state);
        ShippedCopy data(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(data.ok());
        Net net;
        net.data = &data;
        const Window *w = nullptr;
        for (const Window &x : all())
            if (x.name == s.window)
                w = &x;
        QVERIFY(w);
        TDAJBIFORM *main = data.window();
        bool reached = false;
        w->open(main, [&](QWidget *window) {
            activate(window);
            if (s.enter)
                s.enter(window);
            settle();
            if (QTest::currentTestFailed())
                return;
            reached = true;
            net.unexpected(s.name, Dialogs::takeShown(), "the step into the state");
            if (qEnvironmentVariableIsSet("ZELTA_NET_TRACE"))
                for (DBNavigator *n : window->findChildren<DBNavigator *>()) {
                    QStringList b;
                    for (int i = 0; i < DBNavigator::ButtonCount; ++i)
                        if (n->isButtonVisible(DBNavigator::Button(i)))
                            b << QStringLiteral("%1%2").arg(i).arg(
                                     n->button(DBNavigator::Button(i))->isEnabled() ? "+" : "-");
                    QStringList g;
                    for (DBGrid *x : window->findChildren<DBGrid *>())
                        if (x->dataLink() == n->dataLink())
                            g << QStringLiteral("%1:%2%3").arg(x->objectName()).arg(x->isEnabled()).arg(x->isVisible());
                    qInfo("  %s vis=%d en=%d [%s] %s", qPrintable(n->objectName()), n->isVisible(),
                          n->isEnabled(), qPrintable(b.join(' ')), qPrintable(g.join(' ')));
                }
            net.liveNavigators(s.name, window);
            net.navigatorSets(s.name, window, s.moving);
            if (s.held)
                net.reachableCommands(s.name, main);
            // Out of the state: Esc where the focus is, as a user leaves it.
            for (int i = 0; i < 3; ++i)
                if (QWidget *f = QApplication::focusWidget())
                    QTest::keyClick(f, Qt::Key_Escape);
            settle();
            Dialogs::takeShown();
        });
        QVERIFY2(reached, "the state was not reached");
        for (const QString &f : net.faults)
            qWarning("%s", qPrintable(f));
        QVERIFY2(net.faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 faults, listed above").arg(net.faults.size())));
    }

private:
    static const QList<Window> &all()
    {
        const QString cows = QStringLiteral("Лактиращи крави 650 кг");
        const QString roughage = QStringLiteral("ОБЕМИСТИ ФУРАЖИ");
        const QString hay = QStringLiteral("Люцерново сено");
        auto norms = [cows] {
            return byCommand<TNormForm>("AnimalTree", cows, "NNorm");
        };
        // The cells of the grids that take typing, as each window defines
        // its columns.
        auto typing = [](const char *grid, const char *column) {
            return Editable{QLatin1String(grid), QString::fromUtf8(column)};
        };
        auto doubleClick = [](const char *grid, const char *column) {
            return Editable{QLatin1String(grid), QString::fromUtf8(column), Start::DoubleClick};
        };
        auto prices = [](Editable e) {
            e.numbers = true;
            return e;
        };
        auto onlyWhen = [](Editable e, QStringList filled, bool filledMeansEditable,
                           const char *words) {
            e.when = [filled, filledMeansEditable](QAbstractItemView *view, int row) {
                bool any = false;
                for (const QString &f : filled)
                    any = any || !fieldText(view, row, f).trimmed().isEmpty();
                return filledMeansEditable ? any : !any;
            };
            e.whenText = QString::fromUtf8(words);
            return e;
        };
        static const QList<Window> list = {
            {QStringLiteral("indicators"), byCommand<TGreenPokazForm>(nullptr, {}, "NDBPkzt"),
             {QStringLiteral("PkztDBGrid")}, QStringLiteral("NExit"), false,
             {typing("PkztDBGrid", "PKZT_NAME"), typing("PkztDBGrid", "PKZT_OZN")}},
            {QStringLiteral("indicators, dependency editor"),
             then(byCommand<TGreenPokazForm>(nullptr, {}, "NDBPkzt"),
                  [](QWidget *w) {
                      // "Зависимост" of НЕЛ opened by a double click, and СЕ
                      // added as a term by a double click in the list.
                      auto *grid = w->findChild<QAbstractItemView *>(QStringLiteral("PkztDBGrid"));
                      const int ozn = columnNamed(grid, QStringLiteral("ОЗН."));
                      const int dpnd = columnNamed(grid, QStringLiteral("Зависимост"));
                      const int row = rowHolding(grid, ozn, QStringLiteral("НЕЛ"));
                      if (ozn < 0 || dpnd < 0 || row < 0) {
                          QTest::qFail("no \"Зависимост\" of НЕЛ", __FILE__, __LINE__);
                          return;
                      }
                      doubleClickCell(grid, row, dpnd);
                      auto *list = w->findChild<QAbstractItemView *>(QStringLiteral("DListDBGrid"));
                      if (!list || !list->isVisible()) {
                          QTest::qFail("the dependency editor did not open", __FILE__, __LINE__);
                          return;
                      }
                      for (int c = 0; c < list->model()->columnCount(); ++c)
                          if (const int r = rowHolding(list, c, QStringLiteral("СЕ")); r >= 0) {
                              doubleClickCell(list, r, c);
                              return;
                          }
                      // A case before stored it: СЕ is a term already.
                      auto *terms = w->findChild<QAbstractItemView *>(QStringLiteral("DpndDBGrid"));
                      if (!terms || rowHolding(terms, columnNamed(terms, QStringLiteral("ОЗН.")),
                                               QStringLiteral("СЕ")) < 0)
                          QTest::qFail("no СЕ in the list or the terms", __FILE__, __LINE__);
                  }),
             {QStringLiteral("DpndDBGrid")}, QString(), false,
             {[&doubleClick] {
                 // The terms are stored in the catalogue's formulas when the
                 // editor saves.
                 Editable e = doubleClick("DpndDBGrid", "DPND_KOEF");
                 e.stored = [](QAbstractItemView *view, int row) {
                     return QStringLiteral(
                                "SELECT PDPND_KOEF FROM DPDPND WHERE PDPND_DCODE = (SELECT "
                                "\"PKZT_CODE ID\" FROM DPkzt WHERE PKZT_OZN = 'НЕЛ') AND "
                                "PDPND_OCODE = %1")
                         .arg(fieldText(view, row, QStringLiteral("DPND_CODE")).toInt());
                 };
                 return e;
             }()}},
            {QStringLiteral("parameters"), byCommand<TParamsForm>(nullptr, {}, "NParams"),
             {QStringLiteral("ParamDBGrid")}, QStringLiteral("BClose"), false,
             {typing("ParamDBGrid", "PARAM_NAME"), typing("ParamDBGrid", "PARAM_OZN")}},
            {QStringLiteral("units of parameters"),
             within<TPardimForm>(byCommand<TParamsForm>(nullptr, {}, "NParams"), "BDims"),
             {QStringLiteral("PardimDBGrid")}, QStringLiteral("BClose"), false,
             {typing("PardimDBGrid", "*")}},
            {QStringLiteral("nutritive values"),
             byCommand<THrStoinForm>("SrvnTree", hay, "NHrSt"), {QStringLiteral("PkztDBGrid")},
             QStringLiteral("NExit"), false, {typing("PkztDBGrid", "Стойност")}},
            {QStringLiteral("group nutritive values"),
             byCommand<TSrPkForm>("SrvnTree", roughage, "NHrSt"), {QStringLiteral("SrPkGrid")},
             QStringLiteral("NExit"), false, {typing("SrPkGrid", "*")}},
            {QStringLiteral("group properties"),
             byCommand<TSManyPrpForm>("SrvnTree", roughage, "NProperties"),
             {QStringLiteral("SPropDBGrid")}, QString()},
            {QStringLiteral("price history"), byCommand<TSrvnCeniForm>("SrvnTree", hay, "NPrice"),
             {QStringLiteral("CeniGrid")}, QStringLiteral("BCancel")},
            {QStringLiteral("prices of many"),
             byCommand<TSManyCnForm>("SrvnTree", roughage, "NPrice"), {QStringLiteral("CeniGrid")},
             QString(), false, {prices(typing("CeniGrid", "Цена на *"))}},
            {QStringLiteral("expanded price list"),
             byCommand<TFullCeniForm>("SrvnTree", roughage, "NFullCeno"),
             {QStringLiteral("SrPkGrid")}, QString()},
            {QStringLiteral("norms, indicators"), norms(),
             {QStringLiteral("PkztDBGrid"), QStringLiteral("ParamDBGrid")}, QString(), false,
             {onlyWhen(doubleClick("PkztDBGrid", "NRPKZT_MINUS"), {QStringLiteral("NRPKZT_CalcMIN")},
                       true, "a minimum is given"),
              onlyWhen(doubleClick("PkztDBGrid", "NRPKZT_PLUS"),
                       {QStringLiteral("NRPKZT_CalcMIN"), QStringLiteral("NRPKZT_CalcMAX")}, true,
                       "a minimum or a maximum is given"),
              doubleClick("PkztDBGrid", "NRPKZT_KMIN"), doubleClick("PkztDBGrid", "NRPKZT_KMAX"),
              typing("ParamDBGrid", "DPARAM_STOIN")}},
            {QStringLiteral("norms, raw materials"),
             then(norms(),
                  [](QWidget *w) {
                      auto *tabs = w->findChild<QTabBar *>(QStringLiteral("TabSet1"));
                      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                  }),
             {QStringLiteral("SrvnDBGrid"), QStringLiteral("RestrDBGrid")}, QString(), false,
             {typing("SrvnDBGrid", "NRSRVN_KMIN"), typing("SrvnDBGrid", "NRSRVN_KMAX"),
              onlyWhen(typing("SrvnDBGrid", "NRSRVN_MIN"), {QStringLiteral("NRSRVN_FMIN")}, false,
                       "no minimum formula"),
              onlyWhen(typing("SrvnDBGrid", "NRSRVN_MINSU"), {QStringLiteral("NRSRVN_FMIN")},
                       false, "no minimum formula"),
              onlyWhen(typing("SrvnDBGrid", "NRSRVN_MAX"), {QStringLiteral("NRSRVN_FMAX")}, false,
                       "no maximum formula"),
              onlyWhen(typing("SrvnDBGrid", "NRSRVN_MAXSU"), {QStringLiteral("NRSRVN_FMAX")},
                       false, "no maximum formula"),
              doubleClick("SrvnDBGrid", "NRSRVN_FMIN"), doubleClick("SrvnDBGrid", "NRSRVN_FMAX"),
              doubleClick("RestrDBGrid", "NRESTR_FMIN"),
              doubleClick("RestrDBGrid", "NRESTR_FMAX")}},
            {QStringLiteral("norms, formula"),
             then(norms(),
                  [](QWidget *w) {
                      // The user's command on the current indicator.
                      QAction *a = w->findChild<QAction *>(QStringLiteral("NEditMin"));
                      if (!a || !a->isEnabled())
                          QTest::qFail("\"Норма минимум\" is not offered", __FILE__, __LINE__);
                      else
                          a->trigger();
                  }),
             {QStringLiteral("DpndDBGrid")}, QString(), false,
             {doubleClick("DpndDBGrid", "LDPND_SKOEF")}},
            {QStringLiteral("ration"), ration({}),
             {QStringLiteral("RcSrvnDBGrid"), QStringLiteral("RcPkztDBGrid"),
              QStringLiteral("ParamDBGrid"), QStringLiteral("RestrDBGrid")},
             QString(), true,
             {typing("RcSrvnDBGrid", "RCSRVN_KOLICH"), typing("RcSrvnDBGrid", "RCSRVN_CENA"),
              typing("RcSrvnDBGrid", "RCSRVN_KMIN"), typing("RcSrvnDBGrid", "RCSRVN_KMAX"),
              onlyWhen(typing("RcSrvnDBGrid", "RCSRVN_MIN"), {QStringLiteral("RCSRVN_FMIN")},
                       false, "no minimum formula"),
              onlyWhen(typing("RcSrvnDBGrid", "RCSRVN_MINSU"), {QStringLiteral("RCSRVN_FMIN")},
                       false, "no minimum formula"),
              onlyWhen(typing("RcSrvnDBGrid", "RCSRVN_MAX"), {QStringLiteral("RCSRVN_FMAX")},
                       false, "no maximum formula"),
              onlyWhen(typing("RcSrvnDBGrid", "RCSRVN_MAXSU"), {QStringLiteral("RCSRVN_FMAX")},
                       false, "no maximum formula"),
              doubleClick("RcSrvnDBGrid", "RCSRVN_FMIN"), doubleClick("RcSrvnDBGrid", "RCSRVN_FMAX"),
              onlyWhen(doubleClick("RcPkztDBGrid", "RCPKZT_MINUS"),
                       {QStringLiteral("RCPKZT_CalcFMIN")}, true, "a minimum formula"),
              onlyWhen(doubleClick("RcPkztDBGrid", "RCPKZT_PLUS"),
                       {QStringLiteral("RCPKZT_CalcFMIN"), QStringLiteral("RCPKZT_CalcFMAX")}, true,
                       "a minimum or a maximum formula"),
              doubleClick("RcPkztDBGrid", "RCPKZT_KMIN"), doubleClick("RcPkztDBGrid", "RCPKZT_KMAX"),
              typing("ParamDBGrid", "DPARAM_STOIN"), doubleClick("RestrDBGrid", "RESTR_FMIN"),
              doubleClick("RestrDBGrid", "RESTR_FMAX"), typing("RestrDBGrid", "RESTR_MIN"),
              typing("RestrDBGrid", "RESTR_MAX")}},
            {QStringLiteral("ration, dependency editor"),
             ration([](TDAJBIFORM *w) {
                 // The first indicator whose maximum has terms, by the user's
                 // command on its row.
                 QAction *edit = nullptr;
                 for (QAction *a : w->findChildren<QAction *>(QStringLiteral("NEditMax")))
                     edit = a;
                 for (int r = 0; edit && r < w->RcPkztDBGrid->model()->rowCount(); ++r) {
                     clickCell(w->RcPkztDBGrid, r, 1);
                     settle();
                     if (!edit->isEnabled())
                         continue;
                     edit->trigger();
                     settle();
                     if (w->DpndDBGrid->isVisible() && w->DpndDBGrid->model()->rowCount() > 0)
                         return;
                     if (w->DpndDBGrid->isVisible())
                         QTest::mouseClick(w->BCancel, Qt::LeftButton);
                     settle();
                 }
                 QTest::qFail("no indicator's maximum has terms", __FILE__, __LINE__);
             }),
             {QStringLiteral("DpndDBGrid")}, QString(), true,
             {doubleClick("DpndDBGrid", "LDPND_SKOEF")}},
            {QStringLiteral("ration, indicator chooser"),
             ration([](TDAJBIFORM *w) {
                 QAction *add = w->item(QStringLiteral("NAddPkzt"));
                 if (!add || !add->isEnabled())
                     QTest::qFail("\"Добавяне\" is not offered", __FILE__, __LINE__);
                 else
                     add->trigger();
             }),
             {QStringLiteral("PListDBGrid")}, QString(), true},
            {QStringLiteral("ration, matrix"),
             [](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
                 ration({})(w, [&](QWidget *) {
                     byCommand<TSPDjbForm>(nullptr, {}, "NDjbHrSt")(w, inside);
                 });
             },
             {QStringLiteral("SPGrid")}, QStringLiteral("NExit"), false, {typing("SPGrid", "*")}},
            {QStringLiteral("ration, split"),
             [](TDAJBIFORM *w, const std::function<void(QWidget *)> &inside) {
                 ration({})(w, [&](QWidget *) {
                     byCommand<TOsnKncForm>(nullptr, {}, "NOsnKnc")(w, inside);
                 });
             },
             {QStringLiteral("OKGrid")}, QStringLiteral("BCancel"), false,
             {typing("OKGrid", "OK_OKOL"), typing("OKGrid", "OK_KKOL")}},
        };
        return list;
    }

    // The states of the navigator table, each reached by the user's steps in
    // a window of the net.
    static const QList<NavState> &states()
    {
        // A cell of a grid typed into as a user types (a double click first
        // where the column opens its editor so), Enter pressed when asked.
        auto typed = [](const char *grid, const char *field, const char *text, bool dbl,
                        bool enter) {
            return [=](QWidget *w) {
                auto *g = w->findChild<DBGrid *>(QLatin1String(grid));
                const int col = g ? g->columnIndex(QLatin1String(field)) : -1;
                if (!g || col < 0 || g->model()->rowCount() == 0) {
                    QTest::qFail(qPrintable(QStringLiteral("no cell %1 in %2")
                                                .arg(QLatin1String(field), QLatin1String(grid))),
                                 __FILE__, __LINE__);
                    return;
                }
                const int row = g->model()->rowCount() - 1;
                const QString t = QString::fromUtf8(text);
                QLineEdit *line = nullptr;
                if (dbl) {
                    doubleClickCell(g, row, col);
                    line = openEditor(g);
                    if (line)
                        line->selectAll();
                } else {
                    // The first key opens the editor; a grid that does not
                    // edit on typing opens it with F2.
                    clickCell(g, row, col);
                    settle();
                    QTest::keyClick(g, t.at(0).toLatin1());
                    settle();
                    line = openEditor(g);
                    if (line) {
                        QTest::keyClicks(line, t.mid(1));
                    } else {
                        QTest::keyClick(g, Qt::Key_F2);
                        (void)QTest::qWaitFor([&] { return openEditor(g) != nullptr; }, 1000);
                        line = openEditor(g);
                        if (line) {
                            line->selectAll();
                            QTest::keyClicks(line, t);
                        }
                    }
                }
                if (!line) {
                    QTest::qFail(qPrintable(QStringLiteral("no editor on %1").arg(QLatin1String(field))),
                                 __FILE__, __LINE__);
                    return;
                }
                if (dbl)
                    QTest::keyClicks(line, t);
                if (enter)
                    QTest::keyClick(line, Qt::Key_Return);
                settle();
            };
        };
        // The move of a grid's row started by its key (Ctrl+R, "Преместване
        // (Cut)"), on the grid's first row.
        auto cut = [](const char *grid) {
            return [=](QWidget *w) {
                auto *g = w->findChild<DBGrid *>(QLatin1String(grid));
                if (!g || g->model()->rowCount() < 2) {
                    QTest::qFail(qPrintable(QStringLiteral("no rows to move in %1").arg(QLatin1String(grid))),
                                 __FILE__, __LINE__);
                    return;
                }
                activate(w);
                clickCell(g, 0, otherColumn(g, -1));
                settle();
                QTest::keyClick(g, Qt::Key_R, Qt::ControlModifier);
                settle();
            };
        };
        static const QList<NavState> list = {
            {QStringLiteral("ration, idle"), QStringLiteral("ration"), {}, {}, false},
            {QStringLiteral("ration, an ingredient row in edit"), QStringLiteral("ration"),
             typed("RcSrvnDBGrid", "RCSRVN_KOLICH", "3", false, true), {}},
            {QStringLiteral("ration, a quantity being typed"), QStringLiteral("ration"),
             typed("RcSrvnDBGrid", "RCSRVN_KOLICH", "3", false, false), {}},
            {QStringLiteral("ration, a parameter row in edit"), QStringLiteral("ration"),
             typed("ParamDBGrid", "DPARAM_STOIN", "2", false, true), {}},
            {QStringLiteral("ration, a restriction row in edit"), QStringLiteral("ration"),
             typed("RestrDBGrid", "RESTR_MIN", "2", false, true), {}},
            {QStringLiteral("ration, the dependency editor"),
             QStringLiteral("ration, dependency editor"), {}, {}},
            {QStringLiteral("ration, a coefficient being typed"),
             QStringLiteral("ration, dependency editor"),
             typed("DpndDBGrid", "LDPND_SKOEF", "0.7", true, false), {}},
            {QStringLiteral("ration, a coefficient row in edit"),
             QStringLiteral("ration, dependency editor"),
             typed("DpndDBGrid", "LDPND_SKOEF", "0.7", true, true), {}},
            {QStringLiteral("ration, an ingredient's minimum formula"), QStringLiteral("ration"),
             [](QWidget *w) {
                 auto *g = w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid"));
                 doubleClickCell(g, 0, g->columnIndex(QStringLiteral("RCSRVN_FMIN")));
             },
             {}},
            {QStringLiteral("ration, a restriction's minimum formula"), QStringLiteral("ration"),
             [](QWidget *w) {
                 auto *g = w->findChild<DBGrid *>(QStringLiteral("RestrDBGrid"));
                 doubleClickCell(g, 0, g->columnIndex(QStringLiteral("RESTR_FMIN")));
             },
             {}},
            {QStringLiteral("ration, the indicator chooser"),
             QStringLiteral("ration, indicator chooser"), {}, {}},
            {QStringLiteral("ration, an ingredient move pending"), QStringLiteral("ration"),
             cut("RcSrvnDBGrid"), {QStringLiteral("SrvnDBNavi")}},
            {QStringLiteral("ration, an indicator move pending"), QStringLiteral("ration"),
             cut("RcPkztDBGrid"), {QStringLiteral("PkztDBNavi")}},
            {QStringLiteral("ration, a parameter move pending"), QStringLiteral("ration"),
             cut("ParamDBGrid"), {QStringLiteral("ParamDBNavi")}},
            {QStringLiteral("ration, a term move pending"),
             QStringLiteral("ration, dependency editor"),
             [cut](QWidget *w) {
                 // A second term, from the list by a double click, to move
                 // the first one before or after.
                 auto *terms = w->findChild<DBGrid *>(QStringLiteral("DpndDBGrid"));
                 auto *list = w->findChild<DBGrid *>(QStringLiteral("DListDBGrid"));
                 for (int r = 0; terms && list && terms->model()->rowCount() < 2 &&
                                 r < list->model()->rowCount();
                      ++r) {
                     doubleClickCell(list, r, 1);
                     settle();
                     Dialogs::takeShown();
                 }
                 cut("DpndDBGrid")(w);
             },
             {QStringLiteral("DpndDBNavi")}},
            {QStringLiteral("indicators, idle"), QStringLiteral("indicators"), {}, {}, false},
            {QStringLiteral("indicators, a row in edit"), QStringLiteral("indicators"),
             typed("PkztDBGrid", "PKZT_NAME", "Net", false, true), {}},
            {QStringLiteral("indicators, the dependency editor"),
             QStringLiteral("indicators, dependency editor"), {}, {}},
            {QStringLiteral("indicators, a coefficient being typed"),
             QStringLiteral("indicators, dependency editor"),
             typed("DpndDBGrid", "DPND_KOEF", "0.7", true, false), {}},
            {QStringLiteral("indicators, an indicator move pending"), QStringLiteral("indicators"),
             cut("PkztDBGrid"), {QStringLiteral("DBPkztNavi")}},
            {QStringLiteral("parameters, a parameter move pending"), QStringLiteral("parameters"),
             cut("ParamDBGrid"), {QStringLiteral("ParamDBNavi")}},
            {QStringLiteral("norms, the formula editor"), QStringLiteral("norms, formula"), {}, {}},
            {QStringLiteral("norms, an indicator move pending"), QStringLiteral("norms, indicators"),
             cut("PkztDBGrid"), {QStringLiteral("NormDBNavi")}},
            {QStringLiteral("norms, a parameter row in edit"), QStringLiteral("norms, indicators"),
             typed("ParamDBGrid", "DPARAM_STOIN", "2", false, true), {}},
        };
        return list;
    }
};

QTEST_MAIN(TestTypingNet)
#include "test_typingnet.moc"
