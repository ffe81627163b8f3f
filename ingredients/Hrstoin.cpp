/*
 * Runs the dialog in which the nutritional values of a record are viewed, typed, reordered,
 * printed and tied together by dependency terms. The rows and their rules sit in THrStoinModel; a
 * thin table model reads them for the grid, and the model's signals make the form redraw. A typed
 * value goes from the cell's delegate through setData to the model, and a refused text comes back
 * into an editor for correction. A similar path, with its own delegate and grid, serves the
 * coefficients of the terms. Navigators reach both grids through link objects that call back into
 * the form. After a change of editing, cutting, marking or panel state EnableEditMenus has to run,
 * since it derives from Locked() which commands are open.
 */
#include "ingredients/Hrstoin.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "documents/Mrgsetup.h"
#include "documents/WdtPrint.h"
#include "indicators/Otherd.h"
#include "indicators/OthrDpnd.h"
#include "indicators/PkztNew.h"
#include "ingredients/ColumnLayout.h"
#include "ingredients/HrStCard.h"
#include "platform/db/Session.h"
#include "platform/print/CurrentPrinter.h"
#include "platform/ui/CellEditEnding.h"
#include "platform/ui/CellEditorKeys.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/ViewRowsLink.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FontInfo.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TypedSearch.h"

namespace {

const QString SelectActual = QStringLiteral("Посочете актуалните стойности");

// The action is owned by the menu and appended to it, so the order of the calls is the order on
// screen. The object name is set here because onCommand reads it when the command is connected.
QAction *newAction(QWidget *menu, const QString &name, const QString &text,
                   const QKeySequence &key = QKeySequence())
{
    auto *a = new QAction(text, menu);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    menu->addAction(a);
    return a;
}

// Connects a command (a menu or popup item, a button) through the command
// guard, which shows an error that leaves it.
template <typename Sender, typename Signal, typename Body>
void onCommand(QObject *context, Sender *sender, Signal signal, Body body)
{
    // The name is copied at connection time: the sender must have its object name before it comes
    // here, and a later rename does not reach the guard.
    const QString name = sender->objectName();
    QObject::connect(sender, signal, context,
                     [sender, name, body] { RunControlCommand(sender, name, body); });
}

// Creates the menu without placing it. A submenu of the menu bar still has to be added there by
// the caller; a popup stays unattached and is shown with popup().
QMenu *addMenu(QWidget *parent, const QString &name, const QString &title)
{
    auto *m = new QMenu(title, parent);
    m->setObjectName(name);
    return m;
}

// A QTableWidgetItem is editable by default, so the flag is taken away unless the caller asks to
// keep it. This is what holds the user to the one editable column of the update and term tables.
QTableWidgetItem *textItem(const QString &text, bool editable = false)
{
    auto *it = new QTableWidgetItem(text);
    if (!editable)
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    return it;
}

// Every column shown; one that was hidden and whose width is below 10 pixels or above 30 % of the
// screen takes the width of its title plus 10.
void showAllColumns(QTableView *grid)
{
    QHeaderView *h = grid->horizontalHeader();
    const QScreen *screen = grid->screen();
    // Without a screen the width is taken as 1024, which puts the upper limit at 1024 * 3 / 10 =
    // 307 pixels.
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    for (int c = 0; c < h->count(); ++c) {
        if (!h->isSectionHidden(c))
            continue;
        // The section is shown before it is measured, because Qt reports a size of 0 for a hidden
        // section; once shown it has its former width back.
        h->setSectionHidden(c, false);
        const int w = h->sectionSize(c);
        // On a screen 1920 wide the limit is 576: a column that comes back 600 wide is cut to its
        // title, one of 400 keeps its width.
        if (w < 10 || w > screenWidth * 3 / 10)
            h->resizeSection(c, grid->fontMetrics().horizontalAdvance(
                                    grid->model()->headerData(c, Qt::Horizontal).toString()) +
                                    10);
    }
}

// The position in the list is the column number of the value grid, so the order must follow the
// titles in THrStGridModel::headerData. The same names are used for loading and saving the layout;
// a change to one of them affects how a layout saved earlier is matched.
const QStringList ValueFields{"SRPKZT_ORDER", "SRPKZT_CalcNAME", "SRPKZT_CalcOZN", "SRPKZT_CalcDIM",
                              "SRPKZT_STOIN", "SRPKZT_CalcPREC", "SRPKZT_CalcDPND"};
// In the column order of the terms' grid: name, designation, coefficient, measure. The coefficient
// is column 2, a number used directly in several places below.
const QStringList TermFields{"DPND_CalcNAME", "DPND_CalcOZN", "DPND_KOEF", "DPND_CalcDIM"};
// In the column order of the candidate list built in buildDpndPanel: number, name, designation.
const QStringList ListFields{"PKZT_ORDER", "PKZT_NAME", "PKZT_OZN"};

// The editor of a value cell: while it is open the value is being typed and
// the menus are locked. Enter, Tab and leaving the editor post the typed
// value here, before the editor closes: a value that is not posted (refused
// by the entry rules, cancelled, or not confirmed) keeps its editor open with
// the typed text for correction, also while a message box has the focus.
class HrStValueDelegate : public QStyledItemDelegate {
public:
    HrStValueDelegate(THrStoinForm *form, QObject *parent)
        : QStyledItemDelegate(parent), m_form(form)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (w) {
            // Kept as a persistent index, so that post() still finds the cell if the rows shift
            // while the editor is open.
            m_index = index;
            Refused = false;
            // The form stores the editor before the view goes on with it. From here
            // ValueEditOpen() is true, which makes EnableEditMenus repaint the grid and not reset
            // it; a reset would close the editor just created.
            m_form->valueEditorOpened(w);
        }
        return w;
    }

    // The form is told while the pointer is still valid. It compares the pointer with the editor
    // it holds, so the late end of an older editor does not clear a newer one.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        m_form->valueEditorClosed(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // Reached when the view commits an editor by itself. Texts ended by a key or by loss of focus
    // go through post() and do not depend on this path.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        // The view's own commits (a move of its current cell): a refused
        // text is given back in a new editor.
        if (m_committing)
            return;
        auto *line = qobject_cast<QLineEdit *>(editor);
        const QString text = line ? line->text() : QString();
        // A text refused a moment ago, with nothing typed since, has had its
        // message: it goes back into an editor without a second one.
        if (Refused || !model->setData(index, text, Qt::EditRole))
            m_form->refuseValueText(index, text);
    }

    // Posts the editor's text; false when it was not posted (the editor
    // stays open).
    bool post(QWidget *editor) const
    {
        // A message box raised by the model during a post takes the focus from the editor, and
        // that could start a second post of the same text. The flag turns the nested one away.
        if (m_committing)
            return false;
        auto *line = qobject_cast<QLineEdit *>(editor);
        QAbstractItemModel *model = const_cast<QAbstractItemModel *>(m_index.model());
        // With no line editor or no valid cell there is nothing to write. True lets the caller
        // close the editor; false would hold the user in it for ever.
        if (!line || !model || !m_index.isValid())
            return true;
        // The flag spans just the setData call. Inside it setModelData returns at once and the
        // FocusOut branch of eventFilter ignores the lost focus.
        m_committing = true;
        const bool ok = model->setData(m_index, line->text(), Qt::EditRole);
        m_committing = false;
        // Remembered for the next click or view commit, which then gives the text back without
        // asking the model, and so without showing the same message again.
        Refused = !ok;
        if (!ok && line)
            line->setFocus();
        return ok;
    }

protected:
    // Takes over Enter, Tab and loss of focus from QStyledItemDelegate, whose own handling commits
    // the data and closes the editor whatever the model answers. Here the editor is closed only
    // after post() has succeeded.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (!editor)
            return QStyledItemDelegate::eventFilter(object, event);
        if (event->type() == QEvent::KeyPress) {
            // A key press means the text may change, so the earlier refusal no longer counts and
            // the next post asks the model again.
            Refused = false;
            // EditEndingKey gives the hint with which the view goes on after closing, or nothing
            // for a key that does not end the editing; such a key is left to the base class.
            const auto hint = EditEndingKey(event);
            if (!hint)
                return QStyledItemDelegate::eventFilter(object, event);
            if (post(editor))
                emit closeEditor(editor, *hint);
            // The key is swallowed after a refusal too. If it went on to the base class, that
            // would commit and close the editor with the refused text.
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            // A message box of the post itself, or another window that takes
            // the focus, is no leaving of the editor.
            const QWidget *modal = QApplication::activeModalWidget();
            // Three cases in which the focus is gone but the typing has not ended: a post is
            // running, the whole window is inactive, or a modal window other than the editor's own
            // is up. The event is swallowed so that the base class does not commit.
            if (m_committing || !editor->isActiveWindow() ||
                (modal && modal != editor->window()))
                return true;
            // The grid takes the focus itself on its way to another cell (a
            // key that moves its cursor): the move takes the text, once.
            if (QApplication::focusWidget() == m_form->PkztDBGrid)
                return true;
            // Walks from the newly focused widget up through its parents. If the editor is found
            // on the way, the focus went to a part of the editor itself and nothing is posted.
            QWidget *w = QApplication::focusWidget();
            while (w) {
                if (w == editor)
                    return false;
                w = w->parentWidget();
            }
            // The editor was really left: its text is posted, and it closes on success. After a
            // refusal the focus is returned from a zero timer, because the change of focus is
            // still in progress here; the editor is the timer's context, so nothing runs once it
            // is gone.
            if (post(editor))
                emit closeEditor(editor, NoHint);
            else
                QTimer::singleShot(0, editor, [editor] { editor->setFocus(); });
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

public:
    // The last post of the open editor's text was refused, and nothing was
    // typed since.
    mutable bool Refused = false;

private:
    THrStoinForm *m_form;
    // Mutable because createEditor is const in Qt's interface, yet has to record which cell the
    // editor belongs to.
    mutable QPersistentModelIndex m_index;
    // True while post() is inside the model's setData; it guards against posting the same text
    // twice.
    mutable bool m_committing = false;
};

// The value grid: the value being typed is taken before any other control
// of the window acts (a button, a menu command, a shortcut, a command set off
// from code), as in every grid of the program. The grid's own cells and the
// navigator of its values take it themselves.
class HrStValueGrid : public QTableView, public PendingCellEdit {
public:
    HrStValueGrid(THrStoinForm *form, QWidget *parent) : QTableView(parent), m_form(form)
    {
        CellEditEnding::install();
    }
    // Counts as pending also between a refusal and the reopening of the editor, when no editor
    // widget exists. endPendingCellEdit answers false in that gap, so the command that asked is
    // held back.
    bool hasPendingCellEdit() const override { return m_form->ValueEditOpen(); }
    bool endPendingCellEdit() override { return m_form->PostSrvnValueEdit(); }
    // Tells which controls may act without the typed value being taken for them first. A missing
    // actor, as with a command set off from code, gets false.
    bool handlesOwnEnding(const QWidget *actor) const override
    {
        if (!actor)
            return false;
        // The header is a child of the grid and would pass the isAncestorOf test below, so it has
        // to be ruled out first.
        if (actor == horizontalHeader() || horizontalHeader()->isAncestorOf(actor))
            return false;
        return actor == this || isAncestorOf(actor) || actor == m_form->HranDBNavigator ||
               m_form->HranDBNavigator->isAncestorOf(actor);
    }

private:
    THrStoinForm *m_form;
};

// The value table as the navigator sees it: the grid's current row, and the
// edit state of the value being typed.
class HrStValueLink : public DataLink {
public:
    // Needs a grid that already has its model: setModel is what creates the selection model
    // connected here. For that reason the form builds the link after the grid is set up.
    explicit HrStValueLink(THrStoinForm *form) : DataLink(form), m_form(form)
    {
        QTableView *grid = form->PkztDBGrid;
        QAbstractItemModel *m = grid->model();
        // A reset drops the current row and may change the number of rows, so the navigator has to
        // look at both again.
        connect(m, &QAbstractItemModel::modelReset, this, &DataLink::dataChanged);
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { Q_EMIT currentRowChanged(currentRow()); });
        connect(form, &THrStoinForm::valueEditChanged, this, &DataLink::stateChanged);
        // While the grid is disabled (the term editor or the update panel
        // holds the values) the navigator does not move it.
        attachView(grid);
        grid->installEventFilter(this);
    }
    // The grid is enabled and disabled from EnableEditMenus, showUpdatePanel and UpdateSaveClick.
    // Watching the event catches them without a signal from each place; the event itself is passed
    // on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            Q_EMIT viewsChanged();
        return DataLink::eventFilter(watched, event);
    }
    bool isOpen() const override { return true; }
    int rowCount() const override { return m_form->PkztDBGrid->model()->rowCount(); }
    int currentRow() const override { return m_form->CurrentRow(); }
    // An out-of-range row is answered with false here, since SetCurrentRow ignores it silently and
    // the navigator would take the move as done.
    bool moveTo(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        m_form->SetCurrentRow(row);
        return true;
    }
    // The state is derived from the open editor on every call and not stored, so it cannot drift
    // from the grid; valueEditChanged tells the navigator when to ask again.
    State state() const override { return m_form->ValueEditOpen() ? State::Edit : State::Browse; }
    // A value being typed is posted before the row moves.
    bool isModified() const override { return m_form->ValueEditOpen(); }
    bool controlsDisabled() const override { return false; }
    // Field access is answered with empty results, and insert and remove with false: through this
    // link the navigator can move, edit, post and cancel.
    FieldInfo fieldInfo(const QString &) const override { return {}; }
    QString displayText(int, const QString &) const override { return {}; }
    QVariant value(int, const QString &) const override { return {}; }
    QString editText(const QString &) const override { return {}; }
    // The error text parameter stays unfilled. The result says whether an editor is open, which is
    // false on a row whose value may not be edited.
    bool edit(QString *) override { return m_form->StartValueEdit(); }
    bool insert(bool, QString *) override { return false; }
    bool setFieldText(const QString &, const QString &, QString *) override { return false; }
    // The refusal is shown by the entry rules themselves.
    bool post(QString *) override { return m_form->PostSrvnValueEdit(); }
    void cancel() override { m_form->CancelValueEdit(); }
    bool remove(QString *) override { return false; }
    void refresh() override {}

private:
    THrStoinForm *m_form;
};

// Only moves a navigator may make through a list of the catalogue.
bool onlyMoves(DBNavigator::Button b)
{
    return b == DBNavigator::First || b == DBNavigator::Prior || b == DBNavigator::Next ||
           b == DBNavigator::Last;
}

// The editor of a term's coefficient reports itself to the form: while it is
// open the term is being edited.
class HrStTermDelegate : public QStyledItemDelegate {
public:
    HrStTermDelegate(THrStoinForm *form, QObject *parent)
        : QStyledItemDelegate(parent), m_form(form)
    {
    }

    // The index goes to the form with the editor, because PostSrvnTermEdit needs the cell the text
    // belongs to and not the one that is current by then.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (w)
            m_form->termEditorOpened(w, index);
        return w;
    }

    // Reports the closing before the widget is released. PostSrvnTermEdit and CancelSrvnTermEdit
    // rely on this, and check afterwards whether the report has come.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        m_form->termEditorClosed(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    THrStoinForm *m_form;
};

// The terms' grid. A coefficient still typed in it is taken through the
// editor's rules before another control of the window acts: a button, a
// navigator, a menu command, a shortcut.
class HrStTermGrid : public QTableWidget, public PendingCellEdit {
public:
    HrStTermGrid(THrStoinForm *form, int rows, int columns, QWidget *parent)
        : QTableWidget(rows, columns, parent), m_form(form)
    {
        CellEditEnding::install();
    }
    bool hasPendingCellEdit() const override { return m_form->TermKoefEditOpen(); }
    // False means that the coefficient was refused and its editor is open again, so the waiting
    // control must not act.
    bool endPendingCellEdit() override { return m_form->PostSrvnTermEdit(); }
    bool handlesOwnEnding(const QWidget *actor) const override
    {
        // The terms' own navigator takes the text itself when it posts or
        // moves, and drops it when it cancels.
        return CellEditEnding::gridHandlesOwnEnding(
            this, actor, [this](const DBNavigator *n) { return n == m_form->DpndDBNavi; });
    }

private:
    THrStoinForm *m_form;
};

// The terms of the working copy as their navigator sees them: the grid's
// current term, and the edit state of the coefficient being typed. A post
// or a cancel goes through the editor's rules, as the grid's own do.
class HrStTermLink : public DataLink {
public:
    // Takes the grid from the form at construction, so the form must have created DpndDBGrid by
    // then.
    explicit HrStTermLink(THrStoinForm *form) : DataLink(form), m_form(form)
    {
        QTableWidget *grid = form->DpndDBGrid;
        attachView(grid);
        connect(grid, &QTableWidget::currentCellChanged, this,
                [this] { Q_EMIT currentRowChanged(currentRow()); });
        connect(form, &THrStoinForm::termEditChanged, this, &DataLink::stateChanged);
        // showDpndEditor emits this both when the panel is drawn and when it is closed, so the row
        // count and the open state are read again in either case.
        connect(form, &THrStoinForm::dpndEditorShown, this, [this] {
            Q_EMIT dataChanged();
            Q_EMIT viewsChanged();
        });
    }
    bool isOpen() const override { return m_form->DpndEditor().IsOpen(); }
    int rowCount() const override { return m_form->DpndDBGrid->rowCount(); }
    // An empty table has no current term, whatever the grid still reports.
    int currentRow() const override
    {
        return rowCount() > 0 ? m_form->DpndDBGrid->currentRow() : -1;
    }
    bool moveTo(int row) override
    {
        QTableWidget *grid = m_form->DpndDBGrid;
        if (row < 0 || row >= grid->rowCount())
            return false;
        // The current column is -1 while no cell is current; max turns this into column 0 so that
        // a real cell is selected.
        grid->setCurrentCell(row, std::max(grid->currentColumn(), 0));
        return true;
    }
    State state() const override
    {
        return m_form->TermKoefEditOpen() ? State::Edit : State::Browse;
    }
    // A coefficient being typed is posted before the term is left.
    bool isModified() const override { return m_form->TermKoefEditOpen(); }
    bool controlsDisabled() const override { return false; }
    FieldInfo fieldInfo(const QString &) const override { return {}; }
    QString displayText(int, const QString &) const override { return {}; }
    QVariant value(int, const QString &) const override { return {}; }
    QString editText(const QString &) const override { return {}; }
    // As a double click: the coefficient opened for typing, where the rules
    // allow it.
    bool edit(QString *) override
    {
        // Shares the path of a double click, where StartKoefEdit may refuse. The answer is
        // therefore taken from the editor that did or did not open.
        m_form->DpndDBGridDblClick();
        return m_form->TermKoefEditOpen();
    }
    bool insert(bool, QString *) override { return false; }
    bool setFieldText(const QString &, const QString &, QString *) override { return false; }
    // The refusal is shown by the rules themselves.
    bool post(QString *) override { return m_form->PostSrvnTermEdit(); }
    void cancel() override { m_form->CancelSrvnTermEdit(); }
    bool remove(QString *) override { return false; }
    void refresh() override {}

private:
    THrStoinForm *m_form;
};


} // namespace

// ---- the value grid's model ----------------------------------------------------

THrStGridModel::THrStGridModel(THrStoinModel &model, QObject *parent)
    : QAbstractTableModel(parent), m_model(model)
{
}

// A table has no children: the count under a valid parent must be 0, as Qt expects of a flat
// model.
int THrStGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_model.RowCount();
}

int THrStGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant THrStGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // One title for each column in the order of the Col constants. The size is ColCount, so a new
    // column without a title here would leave a null pointer at the end.
    static const char *const titles[ColCount] = {
        "№",         "Показател за хранителна стойност", "Озн.", "Мярка", "Стойност", "Точност",
        "Зависимост"};
    return section >= 0 && section < ColCount ? QString::fromUtf8(titles[section]) : QVariant();
}

// Reads everything from THrStoinModel at the moment of painting. Nothing is cached, so a change in
// the model shows up after a dataChanged signal or a reset.
QVariant THrStGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_model.RowCount())
        return QVariant();
    const int r = index.row();
    const THrStRow &row = m_model.Row(r);
    // Display and edit roles give the same text. The editor therefore opens with what the cell
    // shows, and setData can tell an untouched text by comparing it.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case ColOrder:
            return row.Order;
        case ColName:
            return m_model.NameOf(r);
        case ColOzn:
            return m_model.OznOf(r);
        case ColDim:
            return m_model.DimNameOf(r);
        case ColValue:
            return m_model.ValueTextOf(r);
        case ColPrec:
            return m_model.PrecMaskOf(r);
        case ColDpnd:
            return m_model.DpndTextOf(r);
        default:
            return QVariant();
        }
    }
    // Three sources of marking: the Marked set of this class, the single row that was cut, and the
    // rows of a cut group. The comparison is by code, so a mark stays with its indicator when rows
    // change places.
    const bool marked = Marked.contains(row.Code) || m_model.CutCode == row.Code ||
                        m_model.CutList.contains(row.Code);
    const HrStRowKind kind = m_model.KindOf(row.Code);
    // In the dry matter view the value cells of rows with a kind other than Other stand out: all
    // of them bold, moisture in dark green and the rest in grey.
    const bool dmViewCell =
        m_model.View == ViewDryMatter && index.column() == ColValue && kind != HrStRowKind::Other;
    if (role == Qt::FontRole && (marked || dmViewCell)) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (role == Qt::ForegroundRole) {
        // Tested before the dry matter colours, so a cut row is magenta even where the view would
        // colour its value.
        if (marked)
            return QColor(Qt::magenta);
        if (dmViewCell)
            return kind == HrStRowKind::Moisture ? QColor(Qt::darkGreen) : QColor(Qt::gray);
    }
    if (role == Qt::TextAlignmentRole && (index.column() == ColValue || index.column() == ColOrder))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

// The editable flag is the single gate for typing: the grid's edit triggers and StartValueEdit
// both go by it. It is set for the value column alone, and there only where the model allows that
// row.
Qt::ItemFlags THrStGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColValue && m_model.CanEditValue(index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool THrStGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != ColValue)
        return false;
    // Leaving an untouched editor counts as posted without calling EnterValue, so it sets off no
    // entry rules. The spaces around the text are ignored: " 12 " equals a shown "12".
    if (value.toString().trimmed() == m_model.ValueTextOf(index.row()))
        return true; // nothing changed
    // Any outcome other than Posted becomes false. That is what the delegate takes as a refusal,
    // keeping the editor with its text.
    return m_model.EnterValue(index.row(), value.toString()) == EntryOutcome::Posted;
}

// Announces changed contents without a reset, so the current cell and an open editor survive. With
// no rows there is no valid corner index to announce, hence the test.
void THrStGridModel::refreshValues()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1));
}

// The rows live in THrStoinModel, so nothing happens between the two calls; they make the views
// drop what they hold. A reset also clears the current cell and closes an open editor, which is
// why callers save the row first.
void THrStGridModel::reload()
{
    beginResetModel();
    endResetModel();
}

// ---- the form ---------------------------------------------------------------------

THrStoinForm::THrStoinForm(QWidget *parent)
    : QDialog(parent), m_model(std::make_unique<THrStoinModel>()), SrvnCode(m_model->SrvnCode),
      CopyFromCode(m_model->CopyFromCode), EditMode(m_model->EditMode),
      SavedChanges(m_model->SavedChanges), m_dpnd(std::make_unique<THrStDpndEditor>(*m_model))
{
    setObjectName(QStringLiteral("HrStoinForm"));
    setWindowTitle(QStringLiteral("Хранителна стойност"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ApplyFontRecord(ScreenFont, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The menus come before setMenuBar, which needs MainMenu to exist. Their commands do nothing
    // until they are triggered, so the grids used by them may be created later.
    buildMenus();
    layout->setMenuBar(MainMenu);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    buildTopBar(top);
    layout->addWidget(top);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *centre = new QWidget(splitter);
    centre->setObjectName(QStringLiteral("CentrePanel"));
    auto *cl = new QVBoxLayout(centre);
    cl->setContentsMargins(0, 0, 0, 0);
    CutPanel = new QWidget(centre);
    CutPanel->setObjectName(QStringLiteral("CutPanel"));
    auto *cutLayout = new QHBoxLayout(CutPanel);
    CutSpeedButton = new QPushButton(QStringLiteral("Преместване (Cut)"), CutPanel);
    CutSpeedButton->setObjectName(QStringLiteral("CutSpeedButton"));
    QFont cutFont = CutSpeedButton->font();
    cutFont.setBold(true);
    CutSpeedButton->setFont(cutFont);
    CutSpeedButton->setStyleSheet(QStringLiteral("color: magenta"));
    cutLayout->addWidget(CutSpeedButton);
    cutLayout->addStretch(1);
    // Stays hidden until NMultiClick starts the marking of a group; EnableEditMenus then shows it
    // according to m_marking.
    CutPanel->hide();
    cl->addWidget(CutPanel);

    PkztDBGrid = new HrStValueGrid(this, centre);
    SwitchOffTypedSearch(PkztDBGrid);
    PkztDBGrid->setObjectName(QStringLiteral("PkztDBGrid"));
    // The grid is the parent of its model and of the delegate below, so the delete of the grid in
    // the destructor takes both with it.
    GridModel = new THrStGridModel(*m_model, PkztDBGrid);
    PkztDBGrid->setModel(GridModel);
    PkztDBGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    PkztDBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PkztDBGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    PkztDBGrid->verticalHeader()->hide();
    PkztDBGrid->horizontalHeader()->setStretchLastSection(true);
    PkztDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Two filters, because Qt sends key events to the view and mouse events to its viewport; the
    // form's eventFilter tells them apart by the watched object.
    PkztDBGrid->installEventFilter(this);
    PkztDBGrid->viewport()->installEventFilter(this);
    m_valueDelegate = new HrStValueDelegate(this, PkztDBGrid);
    // Set for the value column alone. The other cells are not editable and keep the default
    // delegate.
    PkztDBGrid->setItemDelegateForColumn(THrStGridModel::ColValue, m_valueDelegate);
    cl->addWidget(PkztDBGrid, 1);
    // The panel's navigator is linked to its own grid in there, so that grid is created inside the
    // same call before the link.
    buildDpndPanel();
    cl->addWidget(DpndPanel);
    buildUpdatePanel();
    splitter->addWidget(centre);
    // Adding the panel makes the splitter its parent. LayoutUpdatePanel depends on it when it
    // looks for the splitter through parentWidget().
    splitter->addWidget(UpdatePanel);
    splitter->setStretchFactor(0, 1);
    layout->addWidget(splitter, 1);
    // Comes after the value grid, because the popup's actions are added to that grid for their
    // shortcuts.
    buildPopups();

    // The link connects to the grid's model and selection model, so it can be built only now that
    // setModel has been called.
    HranDBNavigator->setDataLink(new HrStValueLink(this));

    connect(PkztDBGrid, &QWidget::customContextMenuRequested, this, &THrStoinForm::gridContextMenu);
    // The code is remembered, not the row number: UpdateSaveClick returns to this indicator after
    // the update, when it may stand in another row.
    connect(PkztDBGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            m_model->LastClickedCode = m_model->Row(i.row()).Code;
    });
    // A double click on the dependency column opens the term editor. The visibility of the menu
    // stands for the right to edit terms, as EnableEditMenus works it out, and a pending move or
    // marking keeps the click from being taken.
    connect(PkztDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid() && i.column() == THrStGridModel::ColDpnd && !m_model->MovePending() &&
            !m_marking && NDpnd->menuAction()->isVisible())
            NAddDpndClick();
    });
    onCommand(this, CutSpeedButton, &QPushButton::clicked, [this] { CutSpeedButtonClick(); });
    connect(m_model.get(), &THrStoinModel::rowsChanged, this, &THrStoinForm::showRows);
    connect(m_model.get(), &THrStoinModel::updateChanged, this, &THrStoinForm::showUpdatePanel);
    // The view can also change from inside the model, and the box has to follow. Signals are
    // blocked meanwhile, or setting the index would call CSuhoAllChange and send the same change
    // back to the model.
    connect(m_model.get(), &THrStoinModel::viewChanged, this, [this](int view) {
        const QSignalBlocker block(CSuhoAll);
        CSuhoAll->setCurrentIndex(view);
        GridModel->reload();
    });
    // A starting width for the dependency text; it is set before the layouts are loaded, so that a
    // saved width can replace it.
    PkztDBGrid->setColumnWidth(THrStGridModel::ColDpnd, 500);
    // The order matters: Prepare reads the results by position, 0 for the candidate list, 1 for
    // the terms and 2 for the values, to decide which grid still needs its columns fitted.
    m_savedLayouts = {loadColumnLayout(PListDBGrid, ListFields, QStringLiteral("HrStList.GRD"),
                                       ColumnVisibility::Keep),
                      loadColumnLayout(DpndDBGrid, TermFields, QStringLiteral("HrStDpnd.GRD"),
                                       ColumnVisibility::Keep),
                      loadColumnLayout(PkztDBGrid, ValueFields, QStringLiteral("HrSt.GRD"),
                                       ColumnVisibility::Keep)};
    // The size the window takes when the user leaves the maximized state set in the next line.
    resize(1000, 650);
    setWindowState(windowState() | Qt::WindowMaximized);
}

THrStoinForm::~THrStoinForm()
{
    // The layouts are read from the live grids, so they are saved before the value grid is deleted
    // below. File and field names are the same as in the constructor.
    saveColumnLayout(PListDBGrid, ListFields, QStringLiteral("HrStList.GRD"));
    saveColumnLayout(DpndDBGrid, TermFields, QStringLiteral("HrStDpnd.GRD"));
    saveColumnLayout(PkztDBGrid, ValueFields, QStringLiteral("HrSt.GRD"));
    // The value grid goes first: an editor of a value still open reports its
    // closing to the form, which must still be whole.
    delete PkztDBGrid;
    // Children destroyed later can still send events through the form's filter, which tests this
    // pointer for null before using it.
    PkztDBGrid = nullptr;
}

void THrStoinForm::buildMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    NSave = newAction(MainMenu, QStringLiteral("NSave"), QStringLiteral("Запис"),
                      QKeySequence(Qt::CTRL | Qt::Key_S));
    NPOrder = newAction(MainMenu, QStringLiteral("NPOrder"),
                        QStringLiteral("Наредба по основния списък"));
    NDpnd = addMenu(MainMenu, QStringLiteral("NDpnd"), QStringLiteral("Зависимости"));
    NAll =
        newAction(NDpnd, QStringLiteral("NAll"), QStringLiteral("Добавяне на всички стандартни"));
    NDel = newAction(NDpnd, QStringLiteral("NDel"), QStringLiteral("Изтриване на всички"));
    // The submenu gets its place in the bar by this call, not by its creation, so it stands
    // between the order and the find commands.
    MainMenu->addMenu(NDpnd);
    NFind = newAction(MainMenu, QStringLiteral("NFind"), QStringLiteral("Търсене"),
                      QKeySequence(Qt::CTRL | Qt::Key_F));
    NPrintSetup =
        addMenu(MainMenu, QStringLiteral("NPrintSetup"), QStringLiteral("Настройки на печата"));
    N5 = newAction(NPrintSetup, QStringLiteral("N5"), QStringLiteral("Страница"));
    N6 = newAction(NPrintSetup, QStringLiteral("N6"), QStringLiteral("Принтер"));
    N7 = newAction(NPrintSetup, QStringLiteral("N7"), QStringLiteral("Шрифт"));
    MainMenu->addMenu(NPrintSetup);
    PrintPreview1 =
        newAction(MainMenu, QStringLiteral("PrintPreview1"), QStringLiteral("Print Preview"));
    NPrint = newAction(MainMenu, QStringLiteral("NPrint"), QStringLiteral("Печат"),
                       QKeySequence(Qt::CTRL | Qt::Key_P));
    NPkztEdit = newAction(MainMenu, QStringLiteral("NPkztEdit"),
                          QStringLiteral("Редакция на покзателите в БД"));
    NExit = newAction(MainMenu, QStringLiteral("NExit"), QStringLiteral("Изход"));

    onCommand(this, NSave, &QAction::triggered, [this] { NSaveClick(); });
    onCommand(this, NPOrder, &QAction::triggered, [this] { NPOrderClick(); });
    // The model does the whole work of these two commands; the grid follows through the model's
    // signals.
    onCommand(this, NAll, &QAction::triggered, [this] { m_model->NAllClick(); });
    onCommand(this, NDel, &QAction::triggered, [this] { m_model->NDelClick(); });
    onCommand(this, NFind, &QAction::triggered, [this] { BSFindClick(); });
    onCommand(this, N5, &QAction::triggered, [this] {
        TPageForm page(this);
        Modal::run(&page);
    });
    onCommand(this, N6, &QAction::triggered, [this] { RunPrinterSetup(this); });
    onCommand(this, N7, &QAction::triggered, [this] { ChoosePrinterFont(this); });
    // The argument chooses the way out in PrintSrvnCard: 1 opens the preview, another value prints
    // at once.
    onCommand(this, PrintPreview1, &QAction::triggered, [this] { PrintSrvnCard(1); });
    onCommand(this, NPrint, &QAction::triggered, [this] { PrintSrvnCard(2); });
    onCommand(this, NPkztEdit, &QAction::triggered, [this] { NPkztEditClick(); });
    onCommand(this, NExit, &QAction::triggered, [this] { NExitClick(); });
}

void THrStoinForm::buildTopBar(QWidget *bar)
{
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(8, 8, 8, 8);
    HranDBNavigator = new DBNavigator(bar);
    HranDBNavigator->setObjectName(QStringLiteral("HranDBNavigator"));
    // The link behind this navigator refuses insert and delete and has an empty refresh, so their
    // buttons would do nothing.
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Refresh})
        HranDBNavigator->setButtonVisible(b, false);
    CSFind = new QComboBox(bar);
    CSFind->setObjectName(QStringLiteral("CSFind"));
    CSFind->setEditable(true);
    CSFind->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999999999999999")));
    HranDBNavigator->setFixedHeight(CSFind->sizeHint().height());
    FitNavigator(HranDBNavigator);
    l->addWidget(HranDBNavigator);
    l->addSpacing(25);
    BSFind = new QPushButton(QStringLiteral("Търси "), bar);
    BSFind->setObjectName(QStringLiteral("BSFind"));
    auto *label = new QLabel(QStringLiteral("Стойностите на показателите са"), bar);
    CSuhoAll = new QComboBox(bar);
    CSuhoAll->setObjectName(QStringLiteral("CSuhoAll"));
    // The position of an item is the view number passed to the model and set back by viewChanged,
    // so the order of the two texts must not change on its own.
    CSuhoAll->addItems(
        {QStringLiteral("При естествена влажност"), QStringLiteral("В сухото вещество")});
    l->addWidget(CSFind);
    l->addSpacing(10);
    l->addWidget(BSFind);
    l->addSpacing(25);
    l->addWidget(label);
    l->addSpacing(10);
    l->addWidget(CSuhoAll);
    l->addStretch(1);
    onCommand(this, BSFind, &QPushButton::clicked, [this] { BSFindClick(); });
    // Connected after the items are in: filling an empty box selects its first item and would
    // otherwise call CSuhoAllChange while the form is still being built.
    connect(CSuhoAll, &QComboBox::currentIndexChanged, this, &THrStoinForm::CSuhoAllChange);
}

void THrStoinForm::buildPopups()
{
    FullPopup = addMenu(this, QStringLiteral("FullPopup"), QString());
    NAddDpnd = newAction(FullPopup, QStringLiteral("NAddDpnd"), QStringLiteral("Зависимост"));
    FullPopup->addSeparator();
    NOtherDim = newAction(FullPopup, QStringLiteral("NOtherDim"),
                          QStringLiteral("Стойност в друга мерна единица"),
                          QKeySequence(Qt::CTRL | Qt::Key_M));
    // Listed in the popup without a command of its own.
    NOtherType = newAction(FullPopup, QStringLiteral("NOtherType"),
                           QStringLiteral("Мерна единица от друг тип"));
    FullPopup->addSeparator();
    NCut = newAction(FullPopup, QStringLiteral("NCut"),
                     QStringLiteral("Преместване на показател (Cut)"),
                     QKeySequence(Qt::CTRL | Qt::Key_R));
    NPaste = newAction(FullPopup, QStringLiteral("NPaste"),
                       QStringLiteral("Поставяне на показател (Paste)"),
                       QKeySequence(Qt::CTRL | Qt::Key_Q));
    NMulti = newAction(FullPopup, QStringLiteral("NMulti"), QStringLiteral("Маркиране на група"),
                       QKeySequence(Qt::CTRL | Qt::Key_G));
    FullPopup->addSeparator();
    NCode = newAction(FullPopup, QStringLiteral("NCode"), QStringLiteral("Код показател"));
    // The shortcuts work in the grid without opening the popup.
    for (QAction *a : {NOtherDim, NCut, NPaste, NMulti}) {
        // Ctrl+R and Ctrl+Q are also the keys of the cut and paste commands in the terms' grid.
        // Limiting each action to its own grid and the children of it lets the focus decide which
        // of the two runs; with window-wide shortcuts Qt would find them ambiguous.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        PkztDBGrid->addAction(a);
    }
    onCommand(this, NAddDpnd, &QAction::triggered, [this] { NAddDpndClick(); });
    onCommand(this, NOtherDim, &QAction::triggered, [this] { NOtherDimClick(); });
    onCommand(this, NCut, &QAction::triggered, [this] { NCutClick(); });
    onCommand(this, NPaste, &QAction::triggered, [this] { NPasteClick(); });
    onCommand(this, NMulti, &QAction::triggered, [this] { NMultiClick(); });

    PkztDim = addMenu(this, QStringLiteral("PkztDim"), QString());
    // Entries are made once for the measures that can be offered, counted from 1, and
    // gridContextMenu then shows those that suit the row. Skipped numbers leave gaps in the names:
    // P_5 is followed by P_7.
    for (int n = 1; n <= MeasureCount; ++n) {
        if (n == 6 || n == 9 || n == 10 || n == 11)
            continue;
        QAction *a = newAction(PkztDim, QStringLiteral("P_%1").arg(n), Measures[n].Name);
        // The measure number is kept on the action, so the context menu can match it with
        // MeasureChoices without reading the name.
        a->setData(n);
        onCommand(this, a, &QAction::triggered, [this, n] { ChangeValueMeasure(n); });
    }
    PlusMinus = addMenu(this, QStringLiteral("PlusMinus"), QString());
    NPlus = newAction(PlusMinus, QStringLiteral("NPlus"), QStringLiteral("Нарастване (+)"));
    NMinus = newAction(PlusMinus, QStringLiteral("NMinus"), QStringLiteral("Намаляне  (-)"));
    onCommand(this, NPlus, &QAction::triggered, [this] { NPlusClick(); });
    onCommand(this, NMinus, &QAction::triggered, [this] { NMinusClick(); });
}

void THrStoinForm::buildUpdatePanel()
{
    UpdatePanel = new QWidget(this);
    UpdatePanel->setObjectName(QStringLiteral("UpdatePanel"));
    UpdatePanel->setStyleSheet(QStringLiteral("#UpdatePanel { background: #FF8080; }"));
    auto *l = new QVBoxLayout(UpdatePanel);
    UpdateSrvn = new QLabel(UpdatePanel);
    UpdateSrvn->setObjectName(QStringLiteral("UpdateSrvn"));
    l->addWidget(UpdateSrvn);
    // The columns are fixed by number throughout: 0 name, 1 designation, 2 stored value, 3
    // calculated value, 4 actual value.
    UpdateGrid = new QTableWidget(0, 5, UpdatePanel);
    SwitchOffTypedSearch(UpdateGrid);
    UpdateGrid->setObjectName(QStringLiteral("UpdateGrid"));
    UpdateGrid->setHorizontalHeaderLabels(
        {QStringLiteral("ПОКАЗАТЕЛ ЗА ХРАНИТЕЛНА СТОЙНОСТ"), QStringLiteral("ОЗН."),
         QStringLiteral("ОТ БД"), QStringLiteral("ИЗЧИСЛЕНА"), QStringLiteral("АКТУАЛНА")});
    UpdateGrid->verticalHeader()->hide();
    // Starting widths; LayoutUpdatePanel replaces them when the panel opens with real texts.
    const int widths[5] = {200, 80, 90, 90, 90};
    for (int c = 0; c < 5; ++c)
        UpdateGrid->setColumnWidth(c, widths[c]);
    UpdateGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    l->addWidget(UpdateGrid, 1);
    auto *buttons = new QHBoxLayout;
    UpdateSave = new QPushButton(QStringLiteral("Запис"), UpdatePanel);
    UpdateSave->setObjectName(QStringLiteral("UpdateSave"));
    UpdateDB = new QPushButton(QStringLiteral("От БД"), UpdatePanel);
    UpdateDB->setObjectName(QStringLiteral("UpdateDB"));
    UpdateCalc = new QPushButton(QStringLiteral("Изчислени"), UpdatePanel);
    UpdateCalc->setObjectName(QStringLiteral("UpdateCalc"));
    buttons->addWidget(UpdateSave);
    buttons->addSpacing(50);
    buttons->addWidget(UpdateDB);
    buttons->addSpacing(20);
    buttons->addWidget(UpdateCalc);
    buttons->addStretch(1);
    l->addLayout(buttons);
    UpdatePanel->hide();

    UPopup = addMenu(this, QStringLiteral("UPopup"), QString());
    PIzch = newAction(UPopup, QStringLiteral("PIzch"), QStringLiteral("Изчислена"),
                      QKeySequence(Qt::CTRL | Qt::Key_I));
    PBd = newAction(UPopup, QStringLiteral("PBd"), QStringLiteral("От базата данни"),
                    QKeySequence(Qt::CTRL | Qt::Key_B));
    POth = newAction(UPopup, QStringLiteral("POth"), QStringLiteral("Друга"));
    // The shortcuts work in the update grid without opening the popup.
    for (QAction *a : {PIzch, PBd}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        UpdateGrid->addAction(a);
    }

    onCommand(this, UpdateSave, &QPushButton::clicked, [this] { UpdateSaveClick(); });
    onCommand(this, UpdateDB, &QPushButton::clicked, [this] { m_model->UpdateDBClick(); });
    onCommand(this, UpdateCalc, &QPushButton::clicked, [this] { m_model->UpdateCalcClick(); });
    onCommand(this, PIzch, &QAction::triggered,
              [this] { m_model->UseCalculated(UpdateGrid->currentRow()); });
    onCommand(this, PBd, &QAction::triggered,
              [this] { m_model->UseStored(UpdateGrid->currentRow()); });
    onCommand(this, POth, &QAction::triggered, [this] {
        const int r = UpdateGrid->currentRow();
        // Opens the actual value for typing. In a fixed first row that cell has no editable flag,
        // so no editor appears there.
        if (r >= 0)
            UpdateGrid->editItem(UpdateGrid->item(r, 4));
    });
    // The popup's commands act on the current row and not on the point clicked, so that row is
    // brought into view before the menu covers part of the table.
    connect(UpdateGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateGrid->scrollTo(UpdateGrid->currentIndex());
        UPopup->popup(UpdateGrid->viewport()->mapToGlobal(p));
    });
    // A double click on a stored or calculated value takes it as the actual one. A double click on
    // the actual value is left to the table, which opens its editor.
    connect(UpdateGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
        if (c == 2)
            m_model->UseStored(r);
        else if (c == 3)
            m_model->UseCalculated(r);
    });
    // The signal comes for edits of the user and also while showUpdatePanel fills the table; the
    // flag separates them, or the filling would write its own texts back to the model.
    connect(UpdateGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (m_fillingUpdate || it->column() != 4)
            return;
        const int r = it->row();
        // When the model refuses the text, the table is filled again from the model's rows, so the
        // cell does not go on showing a value that was not taken.
        if (!m_model->SetUpdateActual(r, it->text()))
            showUpdatePanel();
    });
}

void THrStoinForm::buildDpndPanel()
{
    DpndPanel = new QWidget(this);
    DpndPanel->setObjectName(QStringLiteral("DpndPanel"));
    auto *l = new QVBoxLayout(DpndPanel);
    auto *caption = new QHBoxLayout;
    LZavisimost = new QLabel(DpndPanel);
    LZavisimost->setObjectName(QStringLiteral("LZavisimost"));
    BSave = new QPushButton(QStringLiteral("Запис"), DpndPanel);
    BSave->setObjectName(QStringLiteral("BSave"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), DpndPanel);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    // The terms' navigator moves through them and posts or cancels a
    // coefficient; it neither inserts nor deletes a term of its own.
    DpndDBNavi = new DBNavigator(DpndPanel);
    DpndDBNavi->setObjectName(QStringLiteral("DpndDBNavi"));
    // The terms' link answers insert and remove with false and has nothing to refresh, so those
    // buttons are taken off.
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Refresh})
        DpndDBNavi->setButtonVisible(b, false);
    // The height comes from the save button, which therefore has to be created before the
    // navigators.
    DpndDBNavi->setFixedHeight(BSave->sizeHint().height());
    FitNavigator(DpndDBNavi);
    caption->addWidget(LZavisimost);
    caption->addSpacing(16);
    caption->addWidget(DpndDBNavi);
    caption->addSpacing(48);
    caption->addWidget(BSave);
    caption->addSpacing(32);
    caption->addWidget(BCancel);
    caption->addStretch(1);
    l->addLayout(caption);
    auto *body = new QHBoxLayout;
    DpndDBGrid = new HrStTermGrid(this, 0, 4, DpndPanel);
    // One delegate serves the whole table, but an editor can open only on an item whose flag
    // allows it, and showDpndEditor gives that flag to the coefficient alone.
    DpndDBGrid->setItemDelegate(new HrStTermDelegate(this, DpndDBGrid));
    SwitchOffTypedSearch(DpndDBGrid);
    DpndDBGrid->setObjectName(QStringLiteral("DpndDBGrid"));
    DpndDBGrid->setHorizontalHeaderLabels({QStringLiteral("Опр.показател"), QStringLiteral("Озн."),
                                           QStringLiteral("Коеф."), QStringLiteral("Мярка")});
    DpndDBGrid->verticalHeader()->hide();
    DpndDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    body->addWidget(DpndDBGrid, 65);
    PListPanel = new QWidget(DpndPanel);
    PListPanel->setObjectName(QStringLiteral("PListPanel"));
    auto *pl = new QVBoxLayout(PListPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *listCaption = new QHBoxLayout;
    listCaption->addWidget(new QLabel(QStringLiteral("Избор определящи показатели"), PListPanel));
    // The candidates' navigator only moves through the list.
    PListDBNavi = new DBNavigator(PListPanel);
    PListDBNavi->setObjectName(QStringLiteral("PListDBNavi"));
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Edit, DBNavigator::Post,
                   DBNavigator::Cancel, DBNavigator::Refresh})
        PListDBNavi->setButtonVisible(b, false);
    // Hiding buttons concerns the mouse; this check turns away a button code other than the four
    // moves however it was set off.
    PListDBNavi->beforeAction = onlyMoves;
    PListDBNavi->setFixedHeight(BSave->sizeHint().height());
    FitNavigator(PListDBNavi);
    listCaption->addSpacing(16);
    listCaption->addWidget(PListDBNavi);
    listCaption->addStretch(1);
    pl->addLayout(listCaption);
    auto *findBar = new QHBoxLayout;
    COFind = new QComboBox(PListPanel);
    COFind->setObjectName(QStringLiteral("COFind"));
    COFind->setEditable(true);
    BOFind = new QPushButton(QStringLiteral("Търси"), PListPanel);
    BOFind->setObjectName(QStringLiteral("BOFind"));
    findBar->addWidget(COFind, 1);
    findBar->addWidget(BOFind);
    pl->addLayout(findBar);
    PListDBGrid = new QTableWidget(0, 3, PListPanel);
    SwitchOffTypedSearch(PListDBGrid);
    PListDBGrid->setObjectName(QStringLiteral("PListDBGrid"));
    PListDBGrid->setHorizontalHeaderLabels(
        {QStringLiteral("No"), QStringLiteral("Име"), QStringLiteral("Озн.")});
    PListDBGrid->verticalHeader()->hide();
    PListDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PListDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pl->addWidget(PListDBGrid, 1);
    body->addWidget(PListPanel, 35);
    l->addLayout(body, 1);
    auto *formula = new QHBoxLayout;
    LDpnd = new QLabel(DpndPanel);
    LDpnd->setObjectName(QStringLiteral("LDpnd"));
    LForm = new QLabel(DpndPanel);
    LForm->setObjectName(QStringLiteral("LForm"));
    formula->addWidget(LDpnd);
    formula->addWidget(LForm, 1);
    l->addLayout(formula);
    DpndPanel->hide();

    // Placed after the creation of DpndDBGrid, which the link reads in its constructor.
    DpndDBNavi->setDataLink(new HrStTermLink(this));
    // The candidate list: rows to move through while the editor is open,
    // none to change.
    auto *list = new ViewRowsLink(
        PListDBGrid,
        [this](int r) { PListDBGrid->setCurrentCell(r, std::max(PListDBGrid->currentColumn(), 0)); },
        [this] { return DpndEditor().IsOpen() && DpndEditor().Editable(); });
    // The link's open state is computed from the term editor and does not announce itself, so it
    // has to be told to look again after each redraw.
    connect(this, &THrStoinForm::dpndEditorShown, list, &ViewRowsLink::openChanged);
    PListDBNavi->setDataLink(list);
    // A delete from the navigator is the popup's, with its question and its
    // renumbering; no term is inserted from it.
    DpndDBNavi->beforeAction = [this](DBNavigator::Button b) {
        if (b == DBNavigator::Delete) {
            RunCommand(QStringLiteral("NDDelete"), [this] { NDDeleteClick(); });
            // False stops the navigator's own delete, as NDDeleteClick has already done the work.
            return false;
        }
        return b != DBNavigator::Insert && b != DBNavigator::Refresh;
    };

    DpndPopup = addMenu(this, QStringLiteral("DpndPopup"), QString());
    NFreeTerm = newAction(DpndPopup, QStringLiteral("NFreeTerm"), QStringLiteral("Свободен член"));
    NOther = newAction(DpndPopup, QStringLiteral("NOther"),
                       QStringLiteral("Стойност в друга мерна единица"));
    NDDelete = newAction(DpndPopup, QStringLiteral("NDDelete"), QStringLiteral("Изтриване"));
    NDCut = newAction(DpndPopup, QStringLiteral("NDCut"), QStringLiteral("Преместване (Cut)"),
                      QKeySequence(Qt::CTRL | Qt::Key_R));
    NDPaste = newAction(DpndPopup, QStringLiteral("NDPaste"), QStringLiteral("Поставяне (Paste)"),
                        QKeySequence(Qt::CTRL | Qt::Key_Q));

    onCommand(this, BSave, &QPushButton::clicked, [this] { BSaveClick(); });
    onCommand(this, BCancel, &QPushButton::clicked, [this] { BCancelClick(); });
    connect(PListDBGrid, &QTableWidget::cellDoubleClicked, this, [this] { PListDBGridDblClick(); });
    // The candidate list's popup adds the candidate as a double click does.
    PListPopup = addMenu(this, QStringLiteral("PListPopup"), QString());
    NOpr = newAction(PListPopup, QStringLiteral("NOpr"), QStringLiteral("Определящ показател"));
    onCommand(this, NOpr, &QAction::triggered, [this] { PListDBGridDblClick(); });
    PListDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PListDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The popup opens on an empty list too, with its command switched off, since there would
        // be no candidate to add.
        NOpr->setEnabled(PListDBGrid->rowCount() > 0);
        PListPopup->popup(PListDBGrid->viewport()->mapToGlobal(p));
    });
    // Ctrl+F in the find box or in the list searches as "Търси" does.
    COFind->installEventFilter(this);
    COFind->lineEdit()->installEventFilter(this);
    PListDBGrid->installEventFilter(this);
    onCommand(this, NFreeTerm, &QAction::triggered, [this] { NFreeTermClick(); });
    onCommand(this, NOther, &QAction::triggered, [this] { NOtherClick(); });
    onCommand(this, NDDelete, &QAction::triggered, [this] { NDDeleteClick(); });
    onCommand(this, NDCut, &QAction::triggered, [this] { NDCutClick(); });
    onCommand(this, NDPaste, &QAction::triggered, [this] { NDPasteClick(); });
    // Searches the candidates by a part of the name or designation, ignoring case, and wraps past
    // the end. An empty text or an empty list ends it without a message.
    onCommand(this, BOFind, &QPushButton::clicked, [this] {
        const QString text = COFind->currentText().trimmed().toUpper();
        if (text.isEmpty() || PListDBGrid->rowCount() == 0)
            return;
        const int n = PListDBGrid->rowCount();
        const int start = PListDBGrid->currentRow();
        for (int k = 1; k <= n; ++k) {
            // Starts after the current row and comes to it last. With 5 rows and row 3 current the
            // order is 4, 0, 1, 2, 3; with no current row (-1) it is 0 to 4.
            const int r = (start + k) % n;
            if (PListDBGrid->item(r, 1)->text().toUpper().contains(text) ||
                PListDBGrid->item(r, 2)->text().toUpper().contains(text)) {
                PListDBGrid->setCurrentCell(r, 1);
                PListDBGrid->setFocus();
                return;
            }
        }
        Dialogs::information(QStringLiteral("Текстът ") + COFind->currentText() +
                             QStringLiteral(" липсва."));
    });
    // Moving a term works from the grid by its keys as from the popup.
    for (QAction *a : {NDCut, NDPaste}) {
        // The keys are the same as those for moving a row in the value grid, so they must stay
        // bound to this table.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        DpndDBGrid->addAction(a);
    }
    DpndDBGrid->installEventFilter(this);
    DpndDBGrid->viewport()->installEventFilter(this);
    connect(DpndDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The items are switched on or off just before the menu appears, since the number of terms
        // and a pending cut may have changed.
        DpndPopupPopup();
        DpndPopup->popup(DpndDBGrid->viewport()->mapToGlobal(p));
    });
    // The flag keeps the filling in showDpndEditor from being taken for typing. Row and text are
    // read first, because the redraw replaces the items of the table and with them the one passed
    // in.
    connect(DpndDBGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (m_fillingDpnd || it->column() != 2)
            return;
        m_dpnd->SetKoefText(it->row(), it->text());
        // Redrawn whatever the editor answered: the cell then shows the coefficient as the working
        // copy holds it, and the formula follows.
        showDpndEditor();
    });
}

// While a term is cut, pasting is the one command left open. Moving needs at least two terms: with
// one, both cut and paste are off. It also runs from showDpndEditor, because a disabled action
// ignores its shortcut and the keys must follow the state as the menu does.
void THrStoinForm::DpndPopupPopup()
{
    const THrStDpndEditor &e = *m_dpnd;
    const bool marked = e.CutTermCode != -1;
    const int n = int(e.Work().size());
    NFreeTerm->setEnabled(!marked && e.Editable() && !e.HasFreeTerm());
    NOther->setEnabled(!marked && e.Editable());
    NDDelete->setEnabled(!marked && e.Editable() && n > 0);
    NDCut->setEnabled(!marked && n > 1);
    NDPaste->setEnabled(marked && n > 1);
}

// Common entry for a double click, F2 and the navigator's edit button. StartKoefEdit decides
// whether typing is allowed and in which row; a negative answer ends it.
void THrStoinForm::DpndDBGridDblClick()
{
    const int i = m_dpnd->StartKoefEdit(DpndDBGrid->currentRow());
    if (i < 0)
        return;
    // The redraw replaces the table's items, so the item to edit is looked up after it.
    showDpndEditor();
    DpndDBGrid->setCurrentCell(i, 2);
    DpndDBGrid->setFocus();
    if (QTableWidgetItem *it = DpndDBGrid->item(i, 2))
        DpndDBGrid->editItem(it);
}

void THrStoinForm::termEditorOpened(QWidget *editor, const QModelIndex &index)
{
    // From now on TermKoefEditOpen and the navigator's state can report an edit. The cell is
    // stored as well, because the current cell may be another one when the text is posted.
    m_termEditor = editor;
    m_termEditIndex = index;
    emit termEditChanged();
}

void THrStoinForm::termEditorClosed(QWidget *editor)
{
    // An editor that is destroyed after a new one has opened must not clear the new one.
    if (m_termEditor != editor)
        return;
    m_termEditor = nullptr;
    emit termEditChanged();
}

// Takes a coefficient that is still being typed. True means that nothing is left open, including
// the case where nothing was typed; false means a refusal with the editor open again on the same
// text, and the caller has to stop.
bool THrStoinForm::PostSrvnTermEdit()
{
    QWidget *editor = m_termEditor;
    if (!editor)
        return true;
    auto *line = qobject_cast<QLineEdit *>(editor);
    const QString text = line ? line->text() : QString();
    // Text, row and column are collected before the editor closes, because afterwards neither the
    // widget nor its place can be relied on.
    const int row = m_termEditIndex.isValid() ? m_termEditIndex.row() : DpndDBGrid->currentRow();
    const int column = m_termEditIndex.isValid() ? m_termEditIndex.column() : 2;
    // The editor closes without writing its cell: the editor's rules take
    // the text, and the grid shows what they made of it.
    emit DpndDBGrid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    // Closing normally reports itself through the delegate's destroyEditor. If that has not
    // happened, the form is told here, so that no closed editor counts as open.
    if (m_termEditor == editor)
        termEditorClosed(editor);
    const bool ok = m_dpnd->SetKoefText(row, text);
    showDpndEditor();
    if (ok)
        return true;
    // Refused: the typed text goes back into the cell's editor.
    if (QTableWidgetItem *it = DpndDBGrid->item(row, column)) {
        // The redraw put the stored coefficient back into the cell, so the new editor opens with
        // that one and the typed text has to be set over it.
        DpndDBGrid->setCurrentCell(row, column);
        DpndDBGrid->setFocus();
        DpndDBGrid->editItem(it);
        // editItem opens the editor at once and the delegate has already reported it, so
        // m_termEditor is the new one here. It is null if no editor could be opened.
        if (auto *again = qobject_cast<QLineEdit *>(m_termEditor.data())) {
            again->setText(text);
            again->setFocus();
        }
    }
    return false;
}

// The typed text is dropped and not sent to the term editor; the redraw then shows the coefficient
// from the working copy.
void THrStoinForm::CancelSrvnTermEdit()
{
    if (QWidget *editor = m_termEditor) {
        emit DpndDBGrid->itemDelegate()->closeEditor(editor,
                                                     QAbstractItemDelegate::RevertModelCache);
        if (m_termEditor == editor)
            termEditorClosed(editor);
    }
    showDpndEditor();
}

void THrStoinForm::SetLocalRows(const QVector<THrStRow> &rows, int view)
{
    m_model->SetLocalRows(rows, view);
}

// Returns -1 when no cell is current, for example right after a reset of the grid. SetCurrentRow
// ignores that value, so the two can be used as a save and restore pair.
int THrStoinForm::CurrentRow() const
{
    const QModelIndex i = PkztDBGrid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void THrStoinForm::SetCurrentRow(int row)
{
    if (row < 0 || row >= GridModel->rowCount())
        return;
    // Keeps the column the user is in. After a reset there is no current cell, and the cursor goes
    // to the value column.
    const int col = PkztDBGrid->currentIndex().isValid() ? PkztDBGrid->currentIndex().column()
                                                         : int(THrStGridModel::ColValue);
    PkztDBGrid->setCurrentIndex(GridModel->index(row, col));
}

// The loading is tied to the first showing, but Prepare can also be called before it, and the flag
// in there makes the second call empty.
void THrStoinForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Prepare();
}

void THrStoinForm::Prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    ApplyFontRecord(ScreenFont, this);
    // Loads the model before the grid is reset: reload() makes the views read the rows, so the
    // other order would show the old ones.
    RunCommand(objectName(), [this] { m_model->Show(); });
    GridModel->reload();
    showAllColumns(PkztDBGrid);
    // titles whole, and the indicators' names on one line, where no saved
    // layout keeps the widths the user left
    if (!m_savedLayouts[2])
        FitGridColumns(PkztDBGrid, {THrStGridModel::ColName});
    if (!m_savedLayouts[0])
        FitGridColumns(PListDBGrid);
    if (!m_savedLayouts[1])
        FitGridColumns(DpndDBGrid);
    // The reset above left no current row, and the commands that work on a row would do nothing
    // until one is set.
    SetCurrentRow(0);
    CSFind->clear();
    COFind->clear();
    // The first activation.
    ++ActivateCount;
    // Looks up the kind of the record only in this mode, when the model is not blocked and a
    // database is open; otherwise the check is left out and Editable stays as the model set it.
    if (EditMode == -1 && !m_model->Blocked && DM && DM->database()) {
        db::Statement q(DM->database().get(),
                        QStringLiteral("SELECT SRVN_VID FROM DSrvn WHERE SRVN_CODE = ?"));
        q.bind(1, SrvnCode);
        // A missing record and a NULL both become 0, which stands for no restriction. The kinds 1
        // and 2 make the form read-only below, with a message saying that such a raw material is
        // not edited directly.
        const int vid = q.step() && !q.isNull(0) ? int(q.int64(0)) : 0;
        if (vid == 1 || vid == 2) {
            Dialogs::information(
                QStringLiteral("Суровина - ") +
                (vid == 1 ? QStringLiteral("основна дажба") : QStringLiteral("концентрат")) +
                QStringLiteral(". \nХранителната стойност не се редактира директно."));
            m_model->Editable = false;
        }
    }
    // Comes last, because it reads the Editable flag that the check above may have cleared.
    EnableEditMenus();
}

// The common test for being in the middle of something: a value being typed, a cut waiting for its
// paste, a group being marked, or the term editor open. The update panel is not part of it, so
// searching and printing test UpdateShown() themselves.
bool THrStoinForm::Locked() const
{
    return ValueEditOpen() || m_model->MovePending() || m_marking || m_dpnd->IsOpen();
}

bool THrStoinForm::ValueEditOpen() const
{
    // The second part covers the short time after a refusal when the old editor is gone and the
    // new one has not opened yet. Without it the menus would unlock in between.
    return m_valueEditor || m_reopenPending;
}

// Opens the value of the current row as a double click would. True if an editor is open at the
// end, including one that was open before; false with no row, a disabled grid or a value that may
// not be edited.
bool THrStoinForm::StartValueEdit()
{
    if (ValueEditOpen())
        return true;
    const int row = CurrentRow();
    if (row < 0 || !PkztDBGrid->isEnabled())
        return false;
    const QModelIndex at = GridModel->index(row, THrStGridModel::ColValue);
    if (!(GridModel->flags(at) & Qt::ItemIsEditable))
        return false;
    PkztDBGrid->setCurrentIndex(at);
    PkztDBGrid->setFocus();
    PkztDBGrid->edit(at);
    // edit() creates the editor at once and the delegate reports it, so the answer is already
    // known here.
    return ValueEditOpen();
}

bool THrStoinForm::PostSrvnValueEdit()
{
    // A refused text is waiting to be put back into an editor. Nothing can be posted now, and true
    // would let the caller go on and lose it.
    if (m_reopenPending && !m_valueEditor)
        return false;
    if (!m_valueEditor)
        return true;
    QWidget *editor = m_valueEditor;
    if (!static_cast<HrStValueDelegate *>(m_valueDelegate)->post(editor))
        return false; // the editor stays open with the typed text
    // The post may have led to the closing of this editor already; it is closed here only if the
    // form still holds the same one.
    if (m_valueEditor == editor)
        emit m_valueDelegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void THrStoinForm::CancelValueEdit()
{
    m_reopenPending = false;
    if (m_valueEditor)
        emit m_valueDelegate->closeEditor(m_valueEditor, QAbstractItemDelegate::RevertModelCache);
    // The report of the closing updates the menus from a timer, so they are also set here for a
    // caller that goes on at once.
    EnableEditMenus();
}

void THrStoinForm::valueEditorOpened(QWidget *editor)
{
    // Stored before EnableEditMenus, which would otherwise find no open value and reset the grid
    // under the new editor.
    m_valueEditor = editor;
    EnableEditMenus();
    emit valueEditChanged();
}

void THrStoinForm::valueEditorClosed(QWidget *editor)
{
    if (m_valueEditor != editor)
        return;
    m_valueEditor = nullptr;
    // Deferred: the editor closes inside the view's own handling of a key or
    // a click, and the menus follow once that has ended.
    QTimer::singleShot(0, this, [this] {
        // Another editor may have opened before the timer ran, as when the user goes from cell to
        // cell. In that case the menus stay locked and nothing is announced.
        if (!ValueEditOpen()) {
            EnableEditMenus();
            emit valueEditChanged();
        }
    });
}

void THrStoinForm::refuseValueText(const QModelIndex &index, const QString &text)
{
    // The refused editor may be closing (Enter, Tab, a click elsewhere): an
    // editor is opened again on the cell with the text the user typed.
    m_valueRefused = true;
    // Holds ValueEditOpen() true until the timer has run, so the form counts as locked although
    // the editor may already be closing.
    m_reopenPending = true;
    // A persistent index follows its cell if rows are inserted or moved before the timer runs, and
    // becomes invalid after a reset; isValid() is tested for this.
    const QPersistentModelIndex at(index);
    QTimer::singleShot(0, this, [this, at, text] {
        m_reopenPending = false;
        // If an editor is open by then, no second one is created; the text is put into it.
        if (m_valueEditor) {
            if (auto *line = qobject_cast<QLineEdit *>(m_valueEditor.data()))
                line->setText(text);
            return;
        }
        // The grid may have been disabled by a panel in the meantime, and a cell that is gone
        // cannot be edited; both cases fall through to the end.
        if (at.isValid() && PkztDBGrid->isEnabled()) {
            PkztDBGrid->setCurrentIndex(at);
            PkztDBGrid->setFocus();
            PkztDBGrid->edit(at);
        }
        // With an editor open again it gets the refused text in place of the stored value. Without
        // one the text is given up and the menus are unlocked, or the form would stay locked.
        if (auto *line = qobject_cast<QLineEdit *>(m_valueEditor.data()))
            line->setText(text);
        else
            EnableEditMenus();
        emit valueEditChanged();
    });
}

// Sets every command and the grid from the present state, and so has to be called after each
// change of that state. It also reloads the grid, since the editable flags and the marks of cut
// rows depend on the same state.
void THrStoinForm::EnableEditMenus()
{
    const bool free = !Locked();
    // Blocked and Editable are separate: Blocked alone closes saving, while the terms and the
    // choice of view need both to allow it.
    const bool editable = !m_model->Blocked;
    for (QAction *a : {N5, N6, N7, PrintPreview1, NPrint, NExit, NPOrder, NPkztEdit})
        a->setEnabled(free);
    // The menu itself, not only its items: it is locked with the others.
    NPrintSetup->setEnabled(free);
    // Finding needs more than one indicator to choose from.
    NFind->setEnabled(free && m_model->Catalogue().size() > 1);
    NSave->setEnabled(free && editable);
    NDpnd->setEnabled(free && editable);
    BSFind->setEnabled(free);
    CSFind->setEnabled(free);
    CSuhoAll->setEnabled(free && editable && m_model->Editable);
    // Terms can be edited in this one mode only. The visibility set from it is also what the
    // grid's double click handler asks.
    const bool terms = EditMode == -1 && m_model->Editable && editable;
    NDpnd->menuAction()->setVisible(terms);
    NAddDpnd->setVisible(terms);
    // The cut button is the way to finish marking a group, so it is on screen exactly as long as
    // the marking lasts.
    CutPanel->setVisible(m_marking);
    // Both panels work on the same values, so the grid is closed while either is up. Its navigator
    // follows by the EnabledChange event.
    PkztDBGrid->setEnabled(!m_model->UpdateShown() && !m_dpnd->IsOpen());
    // A reset would close the editor of the value being typed.
    if (ValueEditOpen()) {
        PkztDBGrid->viewport()->update();
    } else {
        // The reload clears the current cell, so the row is saved and set again; the cursor lands
        // in the value column.
        const int row = CurrentRow();
        GridModel->reload();
        SetCurrentRow(row);
    }
}

void THrStoinForm::showRows()
{
    // While a typed value is posted its editor stays with the view until
    // the view closes it: the values are drawn again without a reset (a
    // value's post never changes the rows).
    if (m_valueEditor) {
        // New texts are painted in place, the dependent values included, and the open editor is
        // not touched.
        GridModel->refreshValues();
        return;
    }
    const int row = CurrentRow();
    GridModel->reload();
    SetCurrentRow(row);
}

void THrStoinForm::showUpdatePanel()
{
    const THrStoinModel &m = *m_model;
    // Filling sets off itemChanged for the actual values; the flag keeps them from being read as
    // typed ones.
    m_fillingUpdate = true;
    const auto &rows = m.UpdateRows();
    UpdateGrid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const THrStUpdateRow &r = rows.at(i);
        // The first row can be fixed by the model. Its actual value then gets no editable flag,
        // while the other rows stay open for typing.
        const bool fixed = i == 0 && m.UpdateFirstFixed();
        UpdateGrid->setItem(i, 0, textItem(r.Name));
        UpdateGrid->item(i, 0)->setData(Qt::UserRole, r.Code);
        UpdateGrid->setItem(i, 1, textItem(r.Ozn));
        UpdateGrid->setItem(i, 2, textItem(r.Stored));
        UpdateGrid->setItem(i, 3, textItem(r.Calc));
        UpdateGrid->setItem(i, 4, textItem(r.Actual, !fixed));
    }
    m_fillingUpdate = false;
    UpdateSrvn->setText(QStringLiteral("Нови стойности на зависимите показатели"));
    // Worked out before setVisible changes the answer. The columns are measured only at the
    // opening, so widths the user sets later survive the next refresh.
    const bool opening = m.UpdateShown() && !UpdatePanel->isVisible();
    UpdatePanel->setVisible(m.UpdateShown());
    if (opening)
        LayoutUpdatePanel();
    PkztDBGrid->setEnabled(!m.UpdateShown() && !m_dpnd->IsOpen());
}

// Sizes the columns, the buttons and finally the splitter, so that the panel is as wide as its
// texts need but takes at most nine tenths of the form.
void THrStoinForm::LayoutUpdatePanel()
{
    // Each column as wide as its widest text, the title's included, with the
    // width of an "н" to spare.
    QFont bold = UpdateGrid->font();
    // The cells are measured in bold although they are drawn in the normal font, which leaves some
    // room to spare.
    bold.setBold(true);
    const QFontMetrics cells(bold);
    const QFontMetrics titles(UpdateGrid->horizontalHeader()->font());
    const int en = cells.horizontalAdvance(QChar(0x043D));
    const int line = UpdateGrid->showGrid() ? 1 : 0;
    QList<int> widths;
    for (int c = 0; c < UpdateGrid->columnCount(); ++c) {
        int widest = 0;
        if (const QTableWidgetItem *title = UpdateGrid->horizontalHeaderItem(c))
            widest = titles.horizontalAdvance(title->text()) +
                     2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, UpdateGrid);
        for (int r = 0; r < UpdateGrid->rowCount(); ++r)
            if (const QTableWidgetItem *it = UpdateGrid->item(r, c))
                widest = std::max(widest, cells.horizontalAdvance(it->text()) + 1);
        widths << widest + en;
    }
    // The lambda reads widths anew at each call, so it follows the narrowing below. With columns
    // of 100, 40, 60, 60 and 50, a grid line of 1 and a frame of 1 it gives 1 + 5 + 2 + 310 + 5 =
    // 323.
    const auto gridWidth = [&] {
        int w = line + 5 + 2 * UpdateGrid->frameWidth();
        for (int x : widths)
            w += x + line;
        return w;
    };
    // The buttons share the widest caption, with room around it.
    const QFontMetrics fm(UpdatePanel->font());
    int buttonWidth = 0;
    for (QPushButton *b : {UpdateSave, UpdateDB, UpdateCalc})
        buttonWidth = std::max(buttonWidth, b->fontMetrics().horizontalAdvance(b->text()) + 8);
    const int buttonHeight = fm.height() + 8;
    for (QPushButton *b : {UpdateSave, UpdateDB, UpdateCalc})
        b->setMinimumSize(std::max(buttonWidth, b->sizeHint().width()),
                          std::max(buttonHeight, b->sizeHint().height()));
    const QMargins margins = UpdatePanel->layout()->contentsMargins();
    // The upper limit for the panel: a form 1000 pixels wide leaves it 900.
    const int room = qRound(0.9 * width());
    const auto panelWidth = [&] {
        return margins.left() + gridWidth() + CtrlHeightUnit + margins.right() + 5;
    };
    if (panelWidth() > room && widths.size() > 3) {
        // The two value columns alike, then every column but the last
        // narrowed round after round until the panel fits.
        widths[2] = widths[3] = std::max(widths[2], widths[3]);
        bool narrowed = true;
        // Ends when the panel fits or when a round has narrowed nothing. The second condition is
        // needed because the columns have a lower limit and the panel may still be too wide when
        // they reach it.
        while (panelWidth() > room && narrowed) {
            narrowed = false;
            for (int c = 0; c <= 3; ++c) {
                // Each round takes a tenth: 200 becomes 180, then 162. A result of 19 or less is
                // not used, so 22 still becomes 20, but 20 would become 18 and stays.
                const int less = qRound(widths[c] * 0.9);
                if (less > 19) {
                    widths[c] = less;
                    narrowed = true;
                }
            }
        }
    }
    for (int c = 0; c < widths.size(); ++c)
        UpdateGrid->setColumnWidth(c, widths[c]);
    // If narrowing was not enough, the panel is held to the limit and the table scrolls inside it.
    const int panel = std::min(panelWidth(), room);
    if (auto *splitter = qobject_cast<QSplitter *>(UpdatePanel->parentWidget())) {
        const int total = splitter->width() - splitter->handleWidth();
        // The sizes follow the order in the splitter, the centre first and the panel second. With
        // 990 pixels to share and a panel of 400 the centre gets 590.
        splitter->setSizes({std::max(0, total - panel), panel});
    }
}

// Draws the whole term panel from the term editor's working copy. The commands on terms change
// that copy and then call this, so the table is never the source of the data.
void THrStoinForm::showDpndEditor()
{
    const THrStDpndEditor &e = *m_dpnd;
    DpndPanel->setVisible(e.IsOpen());
    // After the editor has closed there is nothing to draw, but the navigators still have to learn
    // that their rows are no longer open.
    if (!e.IsOpen()) {
        emit dpndEditorShown();
        return;
    }
    // Setting the items below emits itemChanged for the coefficient column; the flag stops it from
    // being read as typing and from starting this redraw again.
    m_fillingDpnd = true;
    LZavisimost->setText(e.Heading());
    LDpnd->setText(e.LDpnd());
    LForm->setText(e.Formula());
    DpndDBGrid->setRowCount(int(e.Work().size()));
    for (int i = 0; i < e.Work().size(); ++i) {
        const THrStWorkTerm &t = e.Work().at(i);
        DpndDBGrid->setItem(i, 0, textItem(e.TermName(i)));
        DpndDBGrid->setItem(i, 1, textItem(e.TermOzn(i)));
        // A term without a coefficient shows an empty cell and not a zero. Typing is allowed only
        // in an editable panel with no term cut, so a move cannot be mixed with a change.
        DpndDBGrid->setItem(i, 2,
                            textItem(t.Koef ? RealToDefaultText(*t.Koef) : QString(),
                                     e.Editable() && e.CutTermCode == -1));
        DpndDBGrid->setItem(i, 3, textItem(e.TermDimName(i)));
        // The cut term is drawn bold in magenta, as cut rows are in the value grid. The second
        // test matters because -1 means that nothing is cut.
        if (t.Code == e.CutTermCode && e.CutTermCode != -1)
            for (int c = 0; c < 4; ++c) {
                QFont f = DpndDBGrid->font();
                f.setBold(true);
                DpndDBGrid->item(i, c)->setFont(f);
                DpndDBGrid->item(i, c)->setForeground(QColor(Qt::magenta));
            }
    }
    const QList<qint32> candidates = e.Candidates();
    PListDBGrid->setRowCount(int(candidates.size()));
    for (int i = 0; i < candidates.size(); ++i) {
        const THrStIndicator *ind = m_model->Indicator(candidates.at(i));
        PListDBGrid->setItem(i, 0, textItem(QString::number(ind->Order)));
        // The code travels with the row in the first cell; PListDBGridDblClick reads it there,
        // since the row number means nothing to the term editor.
        PListDBGrid->item(i, 0)->setData(Qt::UserRole, ind->Code);
        PListDBGrid->setItem(i, 1, textItem(ind->Name));
        PListDBGrid->setItem(i, 2, textItem(ind->Ozn));
    }
    // As in a table, a term and a candidate are current while there are any.
    if (DpndDBGrid->rowCount() > 0 && DpndDBGrid->currentRow() < 0)
        DpndDBGrid->setCurrentCell(0, 2);
    if (PListDBGrid->rowCount() > 0 && PListDBGrid->currentRow() < 0)
        PListDBGrid->setCurrentCell(0, 1);
    m_fillingDpnd = false;
    // The candidates' names whole: their column widens to the longest one
    // listed (a saved width is kept when it is wider).
    FitGridColumns(PListDBGrid, {1});
    // For reading alone the candidates are hidden. During a cut they are visible but disabled, so
    // no term can be added before the move has ended.
    PListPanel->setVisible(e.Editable());
    PListPanel->setEnabled(e.CutTermCode == -1);
    BSave->setEnabled(e.Editable());
    DpndPopupPopup();
    // Sent last, when both tables and their current rows are set, because the links read them as
    // soon as they hear of it.
    emit dpndEditorShown();
}

// ---- commands -----------------------------------------------------------------------

void THrStoinForm::NSaveClick()
{
    if (Locked())
        return;
    // done() is the form's own: in mode 1 it closes at once after a successful save, while in
    // other modes it still goes through tryClose and the question in there.
    if (m_model->NSaveClick())
        done(QDialog::Accepted);
}

void THrStoinForm::NExitClick()
{
    // Goes by the state of the menu item, which EnableEditMenus switches off while the form is
    // locked.
    if (NExit->isEnabled())
        tryClose();
}

// The one place where closing is decided. It returns false when the form has to stay open: a typed
// value was refused, or the model's FormClose answered Stay.
bool THrStoinForm::tryClose()
{
    if (m_closing)
        return true;
    // A value still being typed is posted first; a refused one keeps the
    // form open with the text in its editor.
    if (!PostSrvnValueEdit())
        return false;
    if (m_model->FormClose(Locked()) == THrStoinModel::CloseAnswer::Stay)
        return false;
    // Set before QDialog::done, so that a further done() or closeEvent() set off by the closing
    // goes through and does not ask again.
    m_closing = true;
    QDialog::done(EditMode == 1 ? QDialog::Accepted : QDialog::Rejected);
    return true;
}

// accept(), reject() and the Escape key of QDialog all come through here, so they cannot get round
// tryClose. The direct way is for a closing already decided and for an accepted result in mode 1.
void THrStoinForm::done(int result)
{
    if (m_closing || (EditMode == 1 && result == QDialog::Accepted)) {
        m_closing = true;
        QDialog::done(result);
        return;
    }
    tryClose();
}

// The window's own close button. Ignoring the event keeps the form open when tryClose says no.
void THrStoinForm::closeEvent(QCloseEvent *event)
{
    if (m_closing || tryClose())
        event->accept();
    else
        event->ignore();
}

void THrStoinForm::CSuhoAllChange(int item)
{
    // The change of view makes the model signal, and the handler resets the grid, so the row is
    // kept over the call and set again.
    const int row = CurrentRow();
    m_model->CSuhoAllChange(item);
    SetCurrentRow(row);
}

// Finds the next indicator whose name or designation contains the text, ignoring case, and goes
// round past the end of the table. While the update panel waits for its values the search is
// refused with a message.
void THrStoinForm::BSFindClick()
{
    if (m_model->UpdateShown()) {
        Dialogs::error(SelectActual);
        return;
    }
    const QString text = CSFind->currentText();
    if (text.isEmpty())
        return;
    // Searched texts are kept in the list of the box, the newest first. The comparison ignores
    // case, so the same word in capitals is not added again.
    if (CSFind->findText(text, Qt::MatchFixedString) < 0)
        CSFind->insertItem(0, text);
    const int n = m_model->RowCount();
    if (n < 2)
        return;
    const int start = std::max(CurrentRow(), 0);
    const QString wanted = text.toUpper();
    for (int k = 1; k <= n; ++k) {
        // With 10 rows and row 7 current the order is 8, 9, 0 and so on up to 7. The current row
        // comes last, so a repeated search moves on to the next match.
        const int r = (start + k) % n;
        if (m_model->NameOf(r).toUpper().contains(wanted) ||
            m_model->OznOf(r).toUpper().contains(wanted)) {
            SetCurrentRow(r);
            PkztDBGrid->setFocus();
            return;
        }
    }
    Dialogs::information(QStringLiteral("Текстът ") + text + QStringLiteral(" липсва."));
}

// Chooses the popup by the column clicked: precision has plus and minus, measure has the list of
// units, and the rest, with the measure cell of a special row, has the full menu.
void THrStoinForm::gridContextMenu(const QPoint &pos)
{
    const QModelIndex index = PkztDBGrid->indexAt(pos);
    if (!index.isValid() || m_model->RowCount() == 0)
        return;
    SetCurrentRow(index.row());
    // SetCurrentRow keeps the former column; this moves the cursor to the clicked cell. The popup
    // commands read the current row, so it must be right before a menu opens.
    PkztDBGrid->setCurrentIndex(index);
    const int row = index.row();
    const qint32 code = m_model->Row(row).Code;
    const QPoint global = PkztDBGrid->viewport()->mapToGlobal(pos);
    if (index.column() == THrStGridModel::ColPrec) {
        if (!Locked() && m_model->Editable && !m_model->Blocked)
            PlusMinus->popup(global);
        return;
    }
    const bool special = m_model->IsSpecial(code);
    if (!special && index.column() == THrStGridModel::ColDim) {
        if (Locked() || !m_model->Editable || m_model->Blocked)
            return;
        const QList<int> choices = m_model->MeasureChoices(row);
        // The menu holds one entry for each measure that can be offered, and those that do not
        // suit this row are hidden on each opening.
        for (QAction *a : PkztDim->actions())
            a->setVisible(choices.contains(a->data().toInt()));
        m_model->MarkModified();
        PkztDim->popup(global);
        return;
    }
    // The state depends on the clicked row and column and on a pending move, so it is set again
    // each time before the menu is shown.
    FullPopupPopup(row, index.column());
    FullPopup->popup(global);
}

void THrStoinForm::FullPopupPopup(int row, int column)
{
    const qint32 code = m_model->Row(row).Code;
    const bool special = m_model->IsSpecial(code);
    const bool several = m_marking;
    const bool pending = m_model->MovePending();
    const bool rows = m_model->RowCount() > 1;
    // A cut needs a second row to move past and no other move or marking under way.
    NCut->setEnabled(rows && !pending && !several && m_model->CutList.isEmpty());
    NMulti->setEnabled(rows && !pending && !several);
    // A group cannot be pasted onto one of its own rows, so the command is off there.
    NPaste->setEnabled(rows && pending && !several && !m_model->CutList.contains(code));
    if (pending || several) {
        NAddDpnd->setEnabled(false);
        NOtherDim->setEnabled(false);
    } else {
        // Special rows have no terms. On the value column the command is off as well, so it is
        // offered from the other cells of an ordinary row.
        NAddDpnd->setEnabled(!special && column != THrStGridModel::ColValue && m_model->Editable &&
                             !m_model->Blocked);
        NOtherDim->setEnabled(!special && m_model->CanEditValue(row));
    }
    NCode->setText(QStringLiteral("Код показател ") + QString::number(code));
}

void THrStoinForm::NOtherDimClick()
{
    // The checks of the popup are made again, because Ctrl+M runs the command without opening it.
    const int row = CurrentRow();
    if (row < 0 || m_model->IsSpecial(m_model->Row(row).Code) || !m_model->CanEditValue(row))
        return;
    const THrStRow &r = m_model->Row(row);
    TOthDimForm form(this);
    form.Label1->setText(m_model->NameOf(row));
    form.PkztName = m_model->NameOf(row);
    form.ValueText = m_model->ValueTextOf(row);
    form.WorkDim = qint8(r.Dim);
    // A row with no precision set is passed on as 0.
    form.Prec = qint8(r.Prec.value_or(0));
    form.AllowNegative = m_model->ZeroOf(row);
    if (Modal::run(&form) != QDialog::Accepted)
        return;
    const QString text = form.ValueText.text().trimmed();
    // An emptied field leaves v without a value, and SetValue is then called with none. A text
    // that is not a number ends the command and leaves the row as it was.
    std::optional<double> v;
    if (!text.isEmpty()) {
        try {
            v = TextToReal(text);
        } catch (const ConversionError &) {
            return;
        }
    }
    m_model->SetValue(row, v);
}

void THrStoinForm::NAddDpndClick()
{
    const int row = CurrentRow();
    // Open() is reached only when the form is not locked. If it refuses the row, the panel stays
    // closed and nothing is redrawn.
    if (Locked() || !m_dpnd->Open(row))
        return;
    // The panel is drawn first; EnableEditMenus then finds the editor open, locks the commands and
    // disables the value grid.
    showDpndEditor();
    EnableEditMenus();
}

void THrStoinForm::BSaveClick()
{
    if (!m_dpnd->IsOpen() || !m_dpnd->Editable())
        return;
    // The code is taken before the saving and turned into a row number afterwards, so the cursor
    // returns to the same indicator even if its row or the grid's contents changed.
    const qint32 code = m_dpnd->RowCode();
    m_dpnd->Save();
    showDpndEditor();
    EnableEditMenus();
    SetCurrentRow(m_model->RowOf(code));
}

void THrStoinForm::BCancelClick()
{
    m_dpnd->Cancel();
    showDpndEditor();
    EnableEditMenus();
}

void THrStoinForm::PListDBGridDblClick()
{
    const int r = PListDBGrid->currentRow();
    // The list may be empty or have no current row; without an item there is no code to read.
    if (r < 0 || !PListDBGrid->item(r, 0))
        return;
    m_dpnd->AddDeterminant(PListDBGrid->item(r, 0)->data(Qt::UserRole).toInt());
    showDpndEditor();
}

void THrStoinForm::NFreeTermClick()
{
    m_dpnd->AddFreeTerm();
    showDpndEditor();
}

void THrStoinForm::NOtherClick()
{
    THrStDpndEditor &e = *m_dpnd;
    const int i = DpndDBGrid->currentRow();
    // The row of the dependent indicator is found again by its code; with no such row there is no
    // name or measure to show, and the command ends.
    const int row = m_model->RowOf(e.RowCode());
    if (!e.IsOpen() || !e.Editable() || row < 0)
        return;
    TOthDpndDimForm form(this);
    form.Label6->setText(DependentIndicatorLabel + QStringLiteral(" ") +
                         m_model->NameOf(row).toUpper());
    form.LDRab->setText(m_model->DimNameOf(row));
    // With no term chosen the dialog is shown without the part for a term, and its result is not
    // used.
    if (i < 0 || i >= e.Work().size()) {
        form.Panel2->hide();
        Modal::run(&form);
        return;
    }
    const THrStWorkTerm &t = e.Work().at(i);
    form.Label4->setText(DefiningIndicatorLabel + QStringLiteral(" ") + e.TermName(i).toUpper());
    // A term whose code is below 1 has no designation and measure shown, and the second part of
    // the dialog is hidden for it.
    if (t.Code < 1) {
        form.Panel2->hide();
    } else {
        form.Label4->setText(form.Label4->text() + QStringLiteral(" (") + e.TermOzn(i).toUpper() +
                             QStringLiteral(")"));
        form.LORab->setText(e.TermDimName(i));
    }
    form.LVhod->setText(t.Koef ? RealToDefaultText(*t.Koef) : QString());
    if (Modal::run(&form) == QDialog::Accepted) {
        // The result goes in as text by the same rules as a typed coefficient.
        e.SetKoefText(i, form.LKoef->text());
        showDpndEditor();
    }
}

void THrStoinForm::NDDeleteClick()
{
    m_dpnd->DeleteTerm(DpndDBGrid->currentRow());
    showDpndEditor();
}

void THrStoinForm::NDCutClick()
{
    // A coefficient being typed is taken first; a refused one stops the cut.
    if (!PostSrvnTermEdit())
        return;
    // Read after the post above, because posting redraws the table and could move the current row.
    m_dpnd->CutTerm(DpndDBGrid->currentRow());
    showDpndEditor();
}

void THrStoinForm::NDPasteClick()
{
    // The cut term goes to the current row. The answer is the place where it now stands, and a
    // negative one leaves the cursor alone.
    const int at = m_dpnd->PasteTerm(DpndDBGrid->currentRow());
    showDpndEditor();
    if (at >= 0)
        DpndDBGrid->setCurrentCell(at, 2);
}

void THrStoinForm::NCutClick()
{
    if (m_marking)
        return;
    // The menus need updating only if the model accepted the cut; from then on MovePending() locks
    // the other commands until a paste or Escape.
    if (m_model->NCutClick(CurrentRow()))
        EnableEditMenus();
}

void THrStoinForm::NMultiClick()
{
    if (m_marking || m_model->MovePending() || m_model->RowCount() < 2)
        return;
    // The marking is a state of the form, not of the model: nothing is cut until the button is
    // pressed. Whole rows are selected meanwhile, and the old selection is cleared so that it does
    // not join the group.
    m_marking = true;
    PkztDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PkztDBGrid->setSelectionMode(QAbstractItemView::MultiSelection);
    PkztDBGrid->clearSelection();
    EnableEditMenus();
}

void THrStoinForm::CutSpeedButtonClick()
{
    if (!m_marking)
        return;
    QList<int> rows;
    for (const QModelIndex &i : PkztDBGrid->selectionModel()->selectedRows())
        rows << i.row();
    // selectedRows() gives the rows in the order of the selection, not of the table. Sorted, a
    // group clicked as 7, 2, 5 is cut as 2, 5, 7 and keeps its order.
    std::sort(rows.begin(), rows.end());
    QList<qint32> codes;
    // The row numbers become codes before the selection mode changes and the model starts the
    // move.
    for (int r : rows)
        codes << m_model->Row(r).Code;
    // The marking ends here and the grid returns to single cells, while the move goes on: after
    // CutGroup the group waits in the model for its paste.
    m_marking = false;
    PkztDBGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    PkztDBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model->CutGroup(codes);
    EnableEditMenus();
}

void THrStoinForm::NPasteClick()
{
    if (!m_model->MovePending())
        return;
    // Remembered before the paste: the moved row, or the last one of a group, so 15 for a group of
    // 12 and 15. The cursor is set on it afterwards.
    const qint32 moved = m_model->CutCode != -1       ? m_model->CutCode
                         : m_model->CutList.isEmpty() ? 0
                                                      : m_model->CutList.last();
    m_model->NPasteClick(CurrentRow());
    EnableEditMenus();
    SetCurrentRow(m_model->RowOf(moved));
}

// Escape in the grid ends either stage, the marking or the waiting cut, so both the form's state
// and the model's are cleared whichever was active.
void THrStoinForm::CancelMove()
{
    m_marking = false;
    PkztDBGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    PkztDBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model->CancelMove();
    EnableEditMenus();
}

void THrStoinForm::NPlusClick()
{
    // The plus key in the grid and the popup both come here, hence the test of the row and the
    // lock at this point.
    const int row = CurrentRow();
    if (row >= 0 && !Locked())
        m_model->NPlusClick(row);
}

void THrStoinForm::NMinusClick()
{
    const int row = CurrentRow();
    if (row >= 0 && !Locked())
        m_model->NMinusClick(row);
}

void THrStoinForm::ChangeValueMeasure(int measure)
{
    const int row = CurrentRow();
    if (row >= 0 && !Locked())
        m_model->ChangeValueMeasure(row, measure);
}

void THrStoinForm::NPOrderClick()
{
    if (Locked())
        return;
    const int row = CurrentRow();
    // The new order changes the row numbers, so the cursor is brought back by the code of its
    // indicator; with no current row 0 is used.
    const qint32 code = row >= 0 ? m_model->Row(row).Code : 0;
    m_model->NPOrderClick();
    SetCurrentRow(m_model->RowOf(code));
}

void THrStoinForm::NPkztEditClick()
{
    // The block ends the life of the catalogue form before the new indicators are read.
    if (Locked())
        return;
    {
        TGreenPokazForm catalogue(this);
        catalogue.CatalogMode = false;
        if (catalogue.NSinh)
            catalogue.NSinh->setEnabled(false);
        Modal::run(&catalogue);
    }
    // The number of rows before and after tells whether anything was appended; if so, the last row
    // becomes current and the user sees the addition.
    const int before = m_model->RowCount();
    m_model->AppendNewIndicators();
    if (m_model->RowCount() > before)
        SetCurrentRow(m_model->RowCount() - 1);
}

void THrStoinForm::UpdateSaveClick()
{
    // When the model does not accept the actual values, the panel stays and the focus goes back to
    // its table.
    if (!m_model->UpdateSaveClick()) {
        UpdateGrid->setFocus();
        return;
    }
    EnableEditMenus();
    // The values are settled, so the grid is opened again and the cursor returns to the indicator
    // the user last clicked.
    PkztDBGrid->setEnabled(true);
    SetCurrentRow(m_model->RowOf(m_model->LastClickedCode));
    PkztDBGrid->setFocus();
}

void THrStoinForm::PrintSrvnCard(int mode)
{
    if (m_model->UpdateShown()) {
        Dialogs::error(SelectActual);
        return;
    }
    if (m_model->RowCount() < 2)
        return;
    TWidthPrintForm preview(this);
    StringGrid &g = *preview.FirstGrid;
    g.setColCount(THrStGridModel::ColCount);
    // One row more than the table has, for the titles in row 0; the values therefore go to r + 1.
    g.setRowCount(m_model->RowCount() + 1);
    preview.ColPrint[0] = ArManyYesCols(THrStGridModel::ColCount, 1);
    preview.ColAlign[0] = ArManyYesCols(THrStGridModel::ColCount, 1);
    for (int c = 0; c < THrStGridModel::ColCount; ++c) {
        QString title = GridModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // An empty title is replaced with a space.
        g.setCell(c, 0, title.isEmpty() ? QStringLiteral(" ") : title);
        preview.ColAlign[0][c] = c == THrStGridModel::ColValue ? 4 : c == 0 ? 2 : 1;
    }
    for (int r = 0; r < m_model->RowCount(); ++r)
        for (int c = 0; c < THrStGridModel::ColCount; ++c)
            g.setCell(c, r + 1, GridModel->index(r, c).data().toString());
    const THrStCard card = SrvnCardTexts(SrvnCode, m_model->View);
    preview.Title = card.Title;
    preview.Footer = card.Title;
    preview.GridCaption[0] = QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНА СТОЙНОСТ");
    preview.TextBlock[0] = card.Before;
    preview.TextBlock[3] = card.After;
    if (mode == 1)
        preview.ShowPreview();
    else
        preview.PrintAllPages();
}

// Collects the keys and clicks that the grids and the find box would handle differently on their
// own. True means that the event is used up; the rest goes on to QDialog.
bool THrStoinForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == COFind || watched == COFind->lineEdit() || watched == PListDBGrid)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            // Pressing the button in code takes the same guarded path as a mouse click. The event
            // is used up, so Ctrl+F does not also reach the find command of the menu.
            BOFind->click();
            return true;
        }
    }
    // A click elsewhere in the grid while a value is typed: the value goes in
    // first; a refused one keeps its editor and the click does nothing.
    if (PkztDBGrid && watched == PkztDBGrid->viewport() && m_valueEditor &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto *delegate = static_cast<HrStValueDelegate *>(m_valueDelegate);
        // A text refused a moment ago is not posted again, so the click brings no second message;
        // the focus just returns to the editor.
        if (delegate->Refused || !PostSrvnValueEdit()) {
            if (m_valueEditor)
                m_valueEditor->setFocus();
            return true;
        }
    }
    if (DpndDBGrid && m_dpnd->IsOpen()) {
        // The table's own double click would open an editor directly. Taking the event lets
        // StartKoefEdit decide first, also when the click was on another column.
        if (watched == DpndDBGrid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            DpndDBGridDblClick();
            return true;
        }
        // Keys reach the grid itself only while no coefficient is typed.
        if (watched == DpndDBGrid && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
                DpndDBGridDblClick();
                return true;
            }
            // Escape gives up the cut term and is used up, or it would go on to the dialog and
            // start closing the form.
            if (key->key() == Qt::Key_Escape && m_dpnd->CutTermCode != -1) {
                m_dpnd->CancelTermMove();
                showDpndEditor();
                return true;
            }
        }
    }
    if (watched == PkztDBGrid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex i = PkztDBGrid->currentIndex();
        // As with a cut term, Escape ends the move or the marking and must not reach the dialog,
        // where it means closing.
        if (key->key() == Qt::Key_Escape && (m_model->MovePending() || m_marking)) {
            CancelMove();
            return true;
        }
        if (i.isValid() && i.column() == THrStGridModel::ColPrec && !Locked() &&
            m_model->Editable && !m_model->Blocked) {
            // Compared by the text and not by the key code, so the main keys and the number pad
            // both work on any keyboard layout.
            if (key->text() == QLatin1String("+")) {
                NPlusClick();
                return true;
            }
            if (key->text() == QLatin1String("-")) {
                NMinusClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
