// The main window's side of the ration's indicator grid: its popups, its
// double clicks and keys, its colours, and the post, cancel and delete events
// of the indicator table. The rules are the grid's model's
// (ration/RationPkztGrid.h) and the grid rules' (ration/RationGridRules.h);
// these handlers show their results and take the window's locks.

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidgetItem>

#include "balancing/Sufficiency.h"
#include "core/DMu.h"
#include "core/Measure.h"
#include "core/OperFunc.h"
#include "core/RealUtil.h"
#include "norms/RationNorms.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationGridRules.h"
#include "ration/RationPkztGrid.h"
#include "ration/RationRounding.h"
#include "ration/RationSession.h"

namespace {

// Keys of the indicator grid ("+" and "-" in the precision column, Esc
// ending a move, F2 in a tolerance column).
class PkztKeyFilter : public QObject {
public:
    // The window is the filter's QObject parent, so Qt destroys the filter together with it and
    // m_window cannot outlive the window it points to.
    explicit PkztKeyFilter(TDAJBIFORM *window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The row remembered by onDrawCell is dropped before painting starts. Since -1 equals no
        // row number, the first cell that needs colours reads its row afresh. The event itself is
        // passed on, so the paint goes ahead.
        if (event->type() == QEvent::Paint)
            m_window->m_pkztLookRow = -1;
        // Both halves of a keystroke are forwarded because RcPkztDBGridKey handles Esc, "+" and
        // "-" on the press but F2 on the release. A true result swallows the key before the grid
        // sees it.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (m_window->RcPkztDBGridKey(k->key(), k->text(), event->type() == QEvent::KeyRelease))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TDAJBIFORM *m_window;
};

// Default yields an invalid QColor, so a caller must test for Default first and keep the cell's
// own colour, as onDrawCell does.
QColor colourOf(PkztColour c)
{
    switch (c) {
    case PkztColour::Red:
        return Qt::red;
    case PkztColour::Blue:
        return Qt::blue;
    case PkztColour::Aqua:
        return Qt::cyan;
    case PkztColour::Green:
        return QColor(0, 128, 0);
    case PkztColour::Silver:
        return QColor(192, 192, 192);
    case PkztColour::Fuchsia:
        return Qt::magenta;
    case PkztColour::Default:
        break;
    }
    return {};
}

// What the colours of a row depend on.
PkztRowLook rowLookOf(DataLink *l, int row)
{
    // Values are fetched by row number through the link, because a paint covers rows other than
    // the table's current one.
    auto value = [&](const char *f) { return l->value(row, QString::fromLatin1(f)); };
    auto real = [&](const char *f) -> std::optional<double> {
        // Null is kept apart from zero: a tolerance that was not entered gives nullopt, while an
        // entered 0 gives 0.0.
        const QVariant v = value(f);
        return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
    };
    PkztRowLook r;
    r.code = value("RCPKZT_CODE").toInt();
    r.out = value("RCPKZT_CalcOUT").toInt();
    // These two flags ask whether there is any text, so a null and an empty string both count as
    // absent. The calculated bounds below are tested for null instead, so a bound of 0 still
    // counts as present.
    r.fmin = !value("RCPKZT_CalcFMIN").toString().isEmpty();
    r.fmax = !value("RCPKZT_CalcFMAX").toString().isEmpty();
    r.calcMin = !value("RCPKZT_CalcMIN").isNull();
    r.calcMax = !value("RCPKZT_CalcMAX").isNull();
    r.minus = real("RCPKZT_MINUS");
    r.plus = real("RCPKZT_PLUS");
    r.yesMinus = value("RCPKZT_YESMINUS").toBool();
    r.yesPlus = value("RCPKZT_YESPLUS").toBool();
    return r;
}

} // namespace

// Creates the three menus that ChoosePkztPopup picks from, so it has to run before that method can
// return one. The item names are also lookup keys: pkztItemOffered and FullPopupPopup find the
// actions by them, so a name changed here must change there too.
void TDAJBIFORM::buildFullPopup()
{
    // The popup of every column but the precision and the unit.
    FullPopup = new QMenu(RcPkztDBGrid);
    FullPopup->setObjectName(QStringLiteral("FullPopup"));
    QMenu *edit = addSubmenu(FullPopup, QStringLiteral("NEdit"), QStringLiteral("Редакция"));
    addGridItem(edit, RcPkztDBGrid, "NEditMin", QStringLiteral("Минимум"),
                QKeySequence(Qt::CTRL | Qt::Key_I), &TDAJBIFORM::NEditMinClick);
    addGridItem(edit, RcPkztDBGrid, "NEditMax", QStringLiteral("Максимум"),
                QKeySequence(Qt::CTRL | Qt::Key_A), &TDAJBIFORM::NEditMaxClick);
    addGridItem(edit, RcPkztDBGrid, "NMinusProc", QStringLiteral("- %"), {},
                &TDAJBIFORM::NMinusProcClick);
    addGridItem(edit, RcPkztDBGrid, "NPlusProc", QStringLiteral("+ %"), {},
                &TDAJBIFORM::NPlusProcClick);
    addGridItem(FullPopup, RcPkztDBGrid, "NExtMin", QStringLiteral("Разширен минимум"),
                QKeySequence(Qt::CTRL | Qt::Key_E), nullptr);
    addGridItem(FullPopup, RcPkztDBGrid, "NExtMax", QStringLiteral("Разширен максимум"),
                QKeySequence(Qt::CTRL | Qt::Key_G), nullptr);
    FullPopup->addSeparator();
    addGridItem(FullPopup, RcPkztDBGrid, "NToward", QStringLiteral("Отчитане спрямо ..."), {},
                nullptr);
    addGridItem(FullPopup, RcPkztDBGrid, "NNoToward", QStringLiteral("Без относително отчитане"),
                {}, nullptr);
    FullPopup->addSeparator();
    addGridItem(FullPopup, RcPkztDBGrid, "NRepNorm",
                QStringLiteral("Възстановяване на ограниченията от нормата"), {},
                &TDAJBIFORM::NRepNormClick);
    addGridItem(FullPopup, RcPkztDBGrid, "NOnePkztActual",
                QStringLiteral("Актуализация на нормата"), {}, &TDAJBIFORM::NOnePkztActualClick);
    FullPopup->addSeparator();
    addGridItem(FullPopup, RcPkztDBGrid, "NCut", QStringLiteral("Преместване (Cut)"),
                QKeySequence(Qt::CTRL | Qt::Key_R), &TDAJBIFORM::NCutClick);
    addGridItem(FullPopup, RcPkztDBGrid, "NPaste", QStringLiteral("Поставяне (Paste)"),
                QKeySequence(Qt::CTRL | Qt::Key_Q), &TDAJBIFORM::NPasteClick);
    FullPopup->addSeparator();
    addGridItem(FullPopup, RcPkztDBGrid, "NDelete", QStringLiteral("Изтриване"),
                QKeySequence(Qt::CTRL | Qt::Key_Delete), &TDAJBIFORM::NDeleteClick);
    FullPopup->addSeparator();
    addGridItem(FullPopup, RcPkztDBGrid, "NParOpFu", QStringLiteral("Параметри, операции, функции"),
                {}, &TDAJBIFORM::NParOpFuClick);
    // Qt ignores setChecked on an action that is not checkable, so without this the check marks
    // set in FullPopupPopup would not appear.
    for (const char *name : {"NExtMin", "NExtMax"})
        item(QString::fromLatin1(name))->setCheckable(true);

    // The precision column's popup.
    PlusMinus = new QMenu(RcPkztDBGrid);
    PlusMinus->setObjectName(QStringLiteral("PlusMinus"));
    addGridItem(PlusMinus, RcPkztDBGrid, "NPlus", QStringLiteral("Нарастване (+)"), {},
                &TDAJBIFORM::NPlusClick);
    addGridItem(PlusMinus, RcPkztDBGrid, "NMinus", QStringLiteral("Намаляне  (-)"), {},
                &TDAJBIFORM::NMinusClick);
    // The unit column's popup, one item per unit.
    PkztDim = new QMenu(RcPkztDBGrid);
    PkztDim->setObjectName(QStringLiteral("PkztDim"));
    // PkztDim must exist by now, because BuildUnitMenu clears and refills it.
    BuildUnitMenu();

    // With the custom policy Qt only emits a signal, and the lambda decides. A null choice shows
    // nothing; otherwise the item states are refreshed before the menu opens, so it reflects the
    // current row.
    RcPkztDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RcPkztDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = ChoosePkztPopup();
        if (!menu)
            return;
        if (menu == FullPopup)
            FullPopupPopup();
        else if (menu == PkztDim)
            PkztDimPopup();
        // For a scroll area the requested position is in viewport coordinates, so the viewport and
        // not the grid does the mapping.
        menu->popup(RcPkztDBGrid->viewport()->mapToGlobal(pos));
    });
    // The column number is looked up by field name at each click, so the test does not depend on
    // where the column stands.
    connect(RcPkztDBGrid, &DBGrid::titleClicked, this, [this](int column) {
        if (column == RcPkztDBGrid->columnIndex(QStringLiteral("RCPKZT_DOST")))
            guarded(QStringLiteral("DostTitleClick"), [this] { DostTitleClick(); });
    });
}

// Ties the table's events, the grid's signals and the cell painting to the window. The delete
// hooks work as a pair: the first records the row while it still exists, the second uses the
// record once the row is gone.
void TDAJBIFORM::connectPkztGrid()
{
    RationSession &s = *Session;
    // The grid is read-only until an edit of a cell is started (a double
    // click, F2, a popup item).
    RcPkztDBGrid->setReadOnly(true);
    s.RcPkztTable.afterCancel = [this](db::Table &) {
        GridEdit->PkztGridEdit = GridEdit->MinusTyped = GridEdit->PlusTyped = false;
        EndPkztCellEdit();
    };
    // Every delete of an indicator row, also by the navigator, leaves the
    // rest of the ration consistent.
    s.RcPkztTable.beforeDelete = [this](db::Table &t) {
        // While a removal is in progress both hooks stand aside, so no record is taken here and
        // the clean-up below is not run for its deletes.
        if (InPkztRemoval())
            return;
        const PkztDeletedRow row = PkztRowBeforeDelete(t);
        DeletedPkztCode = row.code;
        DeletedPkztOrder = row.order;
    };
    s.RcPkztTable.afterDelete = [this](db::Table &) {
        if (InPkztRemoval() || DeletedPkztCode.isEmpty())
            return;
        // The record is copied and cleared before the clean-up, so it serves one delete only, even
        // if the clean-up throws or deletes something itself.
        const PkztDeletedRow row{DeletedPkztCode, DeletedPkztOrder};
        DeletedPkztCode.clear();
        PkztCleanUpAfterDelete(*Session, row);
    };
    // However the row's edit ended, the cell's edit switch goes off with it.
    connect(RcPkztDBGrid, &DBGrid::editEnded, this, [this] {
        // The Browse test matters: if a cell closes while the row is still being edited, the
        // window stays locked until the row is posted or cancelled.
        if (m_pkztEditLocked && Session->RcPkztTable.state() == db::Table::State::Browse)
            EndPkztCellEdit();
    });
    connect(RcPkztDBGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        guarded(QStringLiteral("RcPkztDBGridDblClick"), [&] { RcPkztDBGridDblClick(i.column()); });
    });
    connect(
        RcPkztDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current, const QModelIndex &previous) {
            // A column the user moved to along the row (the grid's
            // following of its table moves along a column).
            if (current.isValid() && previous.isValid() && current.row() == previous.row() &&
                current.column() != previous.column() && !Session->RcPkztTable.controlsDisabled())
                guarded(QStringLiteral("RcPkztDBGridColEnter"), [this] { RcPkztDBGridColEnter(); });
        });
    // One filter serves two widgets, since keys arrive at the grid while paint events of a scroll
    // area arrive at its viewport.
    auto *filter = new PkztKeyFilter(this);
    RcPkztDBGrid->installEventFilter(filter);
    // The user leaving the grid for another control runs PostPkztEdit; the
    // grid's own cell editor or a message box taking the focus does not.
    connect(RcPkztDBGrid, &DBGrid::exited, this, &TDAJBIFORM::RcPkztDBGridExit);
    // A paint reads every row's colour facts once.
    RcPkztDBGrid->viewport()->installEventFilter(filter);
    // The popup's items follow the current row, so that their shortcuts work
    // as the popup would offer them.
    if (DataLink *l = RcPkztDBGrid->dataLink()) {
        // Nothing is refreshed while controls are disabled, so a batch of table changes does not
        // recompute the items at each step.
        auto follow = [this] {
            if (Session->PkztCalcMode == RationSession::CalcAll &&
                !Session->RcPkztTable.controlsDisabled())
                FullPopupPopup();
        };
        connect(l, &DataLink::currentRowChanged, this, follow);
        connect(l, &DataLink::dataChanged, this, follow);
        connect(l, &DataLink::stateChanged, this, follow);
        for (auto signal :
             {&DataLink::dataChanged, &DataLink::stateChanged, &DataLink::currentValuesChanged})
            connect(l, signal, this, [this] { m_pkztLookRow = -1; });
        connect(l, &DataLink::currentRowChanged, this, [this] { m_pkztLookRow = -1; });
    }
    // Allocated before the callback is installed, because onDrawCell dereferences it without a
    // null test.
    m_pkztLook = std::make_shared<PkztRowLook>();
    RcPkztDBGrid->onDrawCell = [this](int row, int column, DBGridCellStyle &style) {
        DataLink *l = RcPkztDBGrid->dataLink();
        if (!l || column < 0 || column >= RcPkztDBGrid->columns().size())
            return;
        const QString &field = RcPkztDBGrid->columns().at(column).fieldName;
        // Only these columns take colours of their own, unless a row moves.
        static const QStringList coloured{
            QStringLiteral("RCPKZT_STOIN"),    QStringLiteral("RCPKZT_PRESTOIN"),
            QStringLiteral("RCPKZT_CalcMIN"),  QStringLiteral("RCPKZT_CalcMAX"),
            QStringLiteral("RCPKZT_KMIN"),     QStringLiteral("RCPKZT_KMAX"),
            QStringLiteral("RCPKZT_MINUS"),    QStringLiteral("RCPKZT_PLUS"),
            QStringLiteral("RCPKZT_CalcFMIN"), QStringLiteral("RCPKZT_CalcFMAX")};
        // PkztCutCode is negative when no row is being moved. During a move every column goes on
        // to PkztCellLookOf, because the move can affect the look of cells that otherwise have
        // none of their own.
        if (PkztCutCode < 0 && !coloured.contains(field))
            return;
        // The row's facts are read once and shared by its cells. If row 4 is painted with all ten
        // coloured columns, the first cell calls rowLookOf and the other nine reuse the result.
        if (m_pkztLookRow != row) {
            *m_pkztLook = rowLookOf(l, row);
            m_pkztLookRow = row;
        }
        const QModelIndex cur = RcPkztDBGrid->currentIndex();
        const bool focused = RcPkztDBGrid->hasFocus() && cur.row() == row && cur.column() == column;
        const PkztCellLook look = PkztCellLookOf(*m_pkztLook, field, focused, PkztCutCode);
        if (look.colour != PkztColour::Default)
            style.foreground = colourOf(look.colour);
        if (look.bold)
            style.font.setBold(true);
    };
}

// ---------------------------------------------------------------------------
// Choosing the popup, the column entered, editing a cell

QString TDAJBIFORM::pkztField(int column) const
{
    // A column out of range gives an empty name. With no current cell the column is -1, and the
    // empty name then matches none of the field comparisons in the callers.
    return column >= 0 && column < RcPkztDBGrid->columns().size()
               ? RcPkztDBGrid->columns().at(column).fieldName
               : QString();
}

// The order of the tests decides the result: an open cell edit beats everything below it, then an
// empty table, then a move, and only then the column. The choice is also kept in m_pkztPopup.
QMenu *TDAJBIFORM::ChoosePkztPopup()
{
    // With the grid disabled or the mode not CalcAll, the previous choice is returned unchanged
    // rather than worked out again.
    if (!RcPkztDBGrid->isEnabled() || Session->PkztCalcMode != RationSession::CalcAll)
        return m_pkztPopup;
    // A cell being edited offers no popup until its post or cancel.
    if (m_pkztEditLocked)
        return m_pkztPopup = nullptr;
    db::Table &t = Session->RcPkztTable;
    if (!t.active() || t.isEmpty())
        return m_pkztPopup = nullptr;
    // A move offers FullPopup in whatever column the user stands, since that menu holds the paste
    // item.
    if (PkztCutCode >= 0)
        return m_pkztPopup = FullPopup;
    const QString f = pkztField(RcPkztDBGrid->currentIndex().column());
    m_pkztPopup = f == u"RCPKZT_CalcPREC"  ? PlusMinus
                  : f == u"RCPKZT_CalcDIM" ? PkztDim
                                           : FullPopup;
    return m_pkztPopup;
}

void TDAJBIFORM::RcPkztDBGridColEnter()
{
    // Leaving a column ends the cell's edit switch.
    db::Table &t = Session->RcPkztTable;
    // Without an edit in progress nothing needs posting, and the method only makes the grid
    // read-only again.
    const bool editing = t.active() && t.state() != db::Table::State::Browse;
    // The grid could offer its popups here (enabled, computing, a row, no move).
    const bool offers = RcPkztDBGrid->isEnabled() &&
                        Session->PkztCalcMode == RationSession::CalcAll && editing &&
                        PkztCutCode < 0;
    if (offers && !RcPkztDBGrid->isCellEditing()) {
        // The row is posted when its tolerances pass; a refusal waits for
        // the grid's own post, which shows it.
        if (PkztToleranceRefusal(t.field(QStringLiteral("RCPKZT_MINUS")).value(),
                                 t.field(QStringLiteral("RCPKZT_PLUS")).value())
                .isEmpty()) {
            GridEdit->PkztGridEdit = true;
            RcPkztDBGrid->postEdit();
        }
    }
    // While a cell editor is still open the grid stays writable, so that the editor can finish.
    if (!RcPkztDBGrid->isCellEditing())
        RcPkztDBGrid->setReadOnly(true);
}

// Opens one cell of the current row for typing and locks the rest of the window meanwhile.
// EndPkztCellEdit is the counterpart that releases the lock, reached through a post, a cancel, the
// editEnded signal or the failed opening below.
void TDAJBIFORM::StartPkztCellEdit(const QString &field)
{
    const int column = RcPkztDBGrid->columnIndex(field);
    db::Table &t = Session->RcPkztTable;
    if (column < 0 || !t.active() || t.isEmpty())
        return;
    // With no current cell the row is -1, which max turns into row 0.
    const int row = std::max(0, RcPkztDBGrid->currentIndex().row());
    // Moving to another column of the same row fires RcPkztDBGridColEnter, which sets the grid
    // read-only. The cell must therefore be selected first and the grid made writable only
    // afterwards, or the editor would not open.
    RcPkztDBGrid->setCurrentIndex(RcPkztDBGrid->model()->index(row, column));
    GridEdit->PkztGridEdit = true;
    // The lock is taken only if this edit does not hold it yet, so starting a second cell does not
    // need a second unlock.
    if (!m_pkztEditLocked) {
        LockRationUi(false, true);
        m_pkztEditLocked = true;
    }
    m_pkztPopup = nullptr;
    RcPkztDBGrid->setReadOnly(false);
    // The cast selects the base view's edit(index), whatever edit overloads the grid class itself
    // declares.
    static_cast<QAbstractItemView *>(RcPkztDBGrid)->edit(RcPkztDBGrid->currentIndex());
    // A cell that did not open leaves nothing locked.
    if (!RcPkztDBGrid->isCellEditing() && t.state() == db::Table::State::Browse) {
        GridEdit->PkztGridEdit = false;
        EndPkztCellEdit();
    }
}

// One edit can end through several events, for example a post that reaches both
// RcPkztTableAfterPost and editEnded. The flag makes repeated calls harmless: only the first one
// unlocks.
void TDAJBIFORM::EndPkztCellEdit()
{
    if (!RcPkztDBGrid->isCellEditing())
        RcPkztDBGrid->setReadOnly(true);
    if (m_pkztEditLocked) {
        m_pkztEditLocked = false;
        UnlockRationUi();
    }
    // The popup is chosen after the flag is cleared, because ChoosePkztPopup returns null as long
    // as the flag is set.
    ChoosePkztPopup();
}

void TDAJBIFORM::RcPkztDBGridExit()
{
    // The focus going to the grid's own cell editor, a popup or a message
    // does not leave the grid.
    QWidget *to = QApplication::focusWidget();
    // m_pkztExiting stops re-entry: a post that moves the focus could emit the exit signal again
    // while the first post is still running.
    if (m_pkztExiting || (to && RcPkztDBGrid->isAncestorOf(to)) ||
        QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    db::Table &t = Session->RcPkztTable;
    if (!t.active() || t.state() == db::Table::State::Browse)
        return;
    m_pkztExiting = true;
    guarded(QStringLiteral("RcPkztDBGridExit"), [this] { PostPkztEdit(); });
    m_pkztExiting = false;
}

// True means that no edit is pending and the caller may go on, either because there was nothing to
// post or because the post succeeded. False means a move is in progress or the post was refused;
// after a refusal the focus returns to the grid.
bool TDAJBIFORM::PostPkztEdit()
{
    if (PkztCutCode >= 0)
        return false;
    db::Table &t = Session->RcPkztTable;
    if (!t.active() || t.state() == db::Table::State::Browse)
        return true;
    if (!RcPkztDBGrid->postEdit()) {
        RcPkztDBGrid->setFocus();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Double click and keys

void TDAJBIFORM::RcPkztDBGridDblClick(int column)
{
    // The row's facts are taken before any post, and the chosen action rests on them.
    const PkztRowFacts f = PkztRowFactsOf(*Session, PkztCutCode);
    const QString field = pkztField(column);
    switch (PkztDblClickAction(field, f)) {
    case PkztDblClick::Edit:
        StartPkztCellEdit(field);
        break;
    case PkztDblClick::DpndMin:
        // The argument picks the bound: 1 opens the minimum and 0 the maximum, as in NEditMinClick
        // and NEditMaxClick.
        if (PostPkztEdit())
            OpenDpndEditor(1);
        break;
    case PkztDblClick::DpndMax:
        if (PostPkztEdit())
            OpenDpndEditor(0);
        break;
    case PkztDblClick::BalMin:
    case PkztDblClick::BalMax:
    case PkztDblClick::Print:
        // The three marks share this branch, so the action is passed along to tell TogglePkztMark
        // which one to change.
        if (PostPkztEdit())
            TogglePkztMark(*Session, PkztDblClickAction(field, f), f);
        break;
    case PkztDblClick::Toward:
        NTowardClick();
        break;
    case PkztDblClick::Nothing:
        break;
    }
}

bool TDAJBIFORM::RcPkztDBGridKey(int key, const QString &text, bool released)
{
    const QString field = pkztField(RcPkztDBGrid->currentIndex().column());
    if (!released) {
        // Esc is taken only during a move. Otherwise it falls through to the grid, which keeps its
        // usual handling of the key.
        if (key == Qt::Key_Escape && PkztCutCode >= 0) {
            guarded(QStringLiteral("RcPkztDBGridKeyDown"), [this] { EndPkztMove(); });
            return true;
        }
        // The typed text is compared rather than the key code, so the signs work from the main
        // keys and the numeric pad alike.
        if (PkztCutCode < 0 && field == u"RCPKZT_CalcPREC" && (text == u"+" || text == u"-")) {
            const bool up = text == u"+";
            guarded(QStringLiteral("RcPkztDBGridKeyDown"),
                    [this, up] { StepPkztPrecision(*Session, up); });
            return true;
        }
        return false;
    }
    // A writable grid means a cell edit has already been started, so F2 acts only while the grid
    // is read-only.
    if (key == Qt::Key_F2 && PkztCutCode < 0 &&
        (field == u"RCPKZT_MINUS" || field == u"RCPKZT_PLUS") && RcPkztDBGrid->isReadOnly()) {
        guarded(QStringLiteral("RcPkztDBGridKeyUp"), [this, field] { StartPkztCellEdit(field); });
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The popups' items

bool TDAJBIFORM::pkztItemOffered(const char *name)
{
    // The states are recomputed first, because a shortcut can trigger an item without the menu
    // having been opened for the current row. An item that cannot be found counts as not offered.
    FullPopupPopup();
    QAction *a = item(QString::fromLatin1(name));
    return a && a->isVisible() && a->isEnabled();
}

// A concentrate's minimum is typed straight into the grid. For other kinds the pending row is
// posted first and the editor opens only if that succeeds.
void TDAJBIFORM::NEditMinClick()
{
    if (!pkztItemOffered("NEdit"))
        return;
    if (Session->DjbKind == RationSession::Concentrate)
        StartPkztCellEdit(QStringLiteral("RCPKZT_KMIN"));
    else if (PostPkztEdit())
        OpenDpndEditor(1);
}

void TDAJBIFORM::NEditMaxClick()
{
    if (!pkztItemOffered("NEdit"))
        return;
    if (Session->DjbKind == RationSession::Concentrate)
        StartPkztCellEdit(QStringLiteral("RCPKZT_KMAX"));
    else if (PostPkztEdit())
        OpenDpndEditor(0);
}

void TDAJBIFORM::NMinusProcClick()
{
    // Both names are tested because hiding or disabling a submenu's entry does not change the
    // visible and enabled flags of the actions inside it.
    if (pkztItemOffered("NEdit") && pkztItemOffered("NMinusProc"))
        StartPkztCellEdit(QStringLiteral("RCPKZT_MINUS"));
}

void TDAJBIFORM::NPlusProcClick()
{
    if (pkztItemOffered("NEdit") && pkztItemOffered("NPlusProc"))
        StartPkztCellEdit(QStringLiteral("RCPKZT_PLUS"));
}

// The tree's selection may have moved away from the ration's animal, so the node's text is used
// only when its code matches the ration's. Otherwise the name is empty.
QString TDAJBIFORM::rationCategoryName() const
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    return node && TreeView::hasNodeData(node) && animalCode(node) == Session->DjbAnimalCode
               ? node->text(0)
               : QString();
}

void TDAJBIFORM::NRepNormClick()
{
    if (!Session->rationOpen() || !pkztItemOffered("NRepNorm"))
        return;
    GridEdit->PkztGridEdit = GridEdit->MinusTyped = GridEdit->PlusTyped = false;
    RationCompose c(*Session, composeHost());
    RationNorms(c, Session->DjbAnimalCode, rationCategoryName()).RepNorm();
}

void TDAJBIFORM::NOnePkztActualClick()
{
    // The post comes last in the condition, so an item that is not offered leaves the pending edit
    // untouched.
    if (!Session->rationOpen() || !pkztItemOffered("NOnePkztActual") || !PostPkztEdit())
        return;
    RationCompose c(*Session, composeHost());
    RationNorms(c, Session->DjbAnimalCode, rationCategoryName()).WritePkzt();
}

// Starts a move, which lasts over several user actions until NPasteClick or Esc ends it through
// EndPkztMove. It requires the table to be sorted by RCPKZT_ORDER, since the paste changes the
// position in that order.
void TDAJBIFORM::NCutClick()
{
    db::Table &t = Session->RcPkztTable;
    if (!pkztItemOffered("NCut") || t.indexFieldNames() != QLatin1String("RCPKZT_ORDER") ||
        !PostPkztEdit())
        return;
    LockRationUi(false, true);
    // From here on a code of 0 or more signals the move to the popups, keys, painting and
    // PostPkztEdit, which refuses until the move ends.
    PkztCutCode = t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
    // While the row waits for its paste, the navigator only moves.
    PkztDBNavi->setMoving(true);
    m_pkztPopup = FullPopup;
    FullPopupPopup();
    RcPkztDBGrid->viewport()->update();
}

void TDAJBIFORM::EndPkztMove()
{
    // Only a move in progress holds the lock taken in NCutClick, so returning here keeps the locks
    // and unlocks paired.
    if (PkztCutCode < 0)
        return;
    // Cleared before the calls below, because both popup methods read it to decide what to offer.
    PkztCutCode = -1;
    PkztDBNavi->setMoving(false);
    UnlockRationUi();
    ChoosePkztPopup();
    FullPopupPopup();
    RcPkztDBGrid->viewport()->update();
}

// Places the cut row relative to the current one. With code 7 cut and the cursor on code 12,
// MovePkztOrder gets 7 and 12, and the cursor then returns to 7. Pasting on the cut row itself
// changes nothing and just ends the move.
void TDAJBIFORM::NPasteClick()
{
    if (PkztCutCode < 0)
        return;
    const qint32 moved = PkztCutCode;
    db::Table &t = Session->RcPkztTable;
    try {
        if (t.indexFieldNames() == QLatin1String("RCPKZT_ORDER") && !t.isEmpty()) {
            const qint32 target = t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
            if (target != moved) {
                RationCompose c(*Session);
                // Every disable needs its enable, so the inner catch restores the controls before
                // rethrowing to the outer one.
                t.disableControls();
                try {
                    MovePkztOrder(c, moved, target);
                } catch (...) {
                    t.enableControls();
                    throw;
                }
                // The moved row is found before the controls come back, so the grid reappears
                // already standing on it.
                t.locate(QStringLiteral("RCPKZT_CODE"), moved);
                t.enableControls();
            }
        }
    } catch (...) {
        // A failed move also returns to the cut row and ends the move, or the window would stay
        // locked. The error then goes on to the caller.
        t.locate(QStringLiteral("RCPKZT_CODE"), moved);
        EndPkztMove();
        throw;
    }
    EndPkztMove();
}

void TDAJBIFORM::NDeleteClick()
{
    db::Table &t = Session->RcPkztTable;
    if (!rationViewShown() || !pkztItemOffered("NDelete") || !PostPkztEdit())
        return;
    // Read after the post in the condition above, so the code comes from the stored row.
    const qint32 code = t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
    // For a concentrate the check is skipped and the question is asked in its plain form. For
    // other kinds the wording depends on whether other indicators rely on this one.
    const bool defining =
        Session->DjbKind != RationSession::Concentrate && PkztDefinesOthers(*Session, code);
    if (!Dialogs::confirm(
            PkztDeleteQuestion(t.field(QStringLiteral("RCPKZT_CalcNAME")).asString(), defining)))
        return;
    RationCompose c(*Session, composeHost());
    DeletePkzt(c);
    ChoosePkztPopup();
}

void TDAJBIFORM::NParOpFuClick()
{
    NOperFuncClick();
}

void TDAJBIFORM::NPlusClick()
{
    // The pending row is posted before the step, and a refused post leaves the precision as it
    // was.
    if (PkztCutCode < 0 && PostPkztEdit())
        StepPkztPrecision(*Session, true);
}

void TDAJBIFORM::NMinusClick()
{
    if (PkztCutCode < 0 && PostPkztEdit())
        StepPkztPrecision(*Session, false);
}

// ---------------------------------------------------------------------------
// The unit menu

void TDAJBIFORM::BuildUnitMenu()
{
    // clear() deletes the actions the menu owns, so their entries must leave the lookup first or
    // it would keep dangling pointers.
    for (QAction *a : PkztDim->actions())
        items.remove(a->objectName());
    PkztDim->clear();
    for (int m : PkztUnitMenuMeasures()) {
        QAction *a = PkztDim->addAction(AmountUnits[m].Name);
        // The name carries the measure's number: measure 5 becomes "P_5", and the readers below
        // skip two characters to get 5 back.
        a->setObjectName(QStringLiteral("P_") + QString::number(m));
        items.insert(a->objectName(), a);
        onCommand(a, &QAction::triggered, [this, a] { ChangePkztUnit(a); });
    }
}

void TDAJBIFORM::PkztDimPopup()
{
    db::Table &t = Session->RcPkztTable;
    // Without a row the unit is taken as 0, and the items are still filtered by it.
    const int d =
        t.active() && !t.isEmpty() ? t.field(QStringLiteral("RCPKZT_DIM")).asInteger() : 0;
    for (QAction *a : PkztDim->actions())
        a->setVisible(PkztUnitOffered(d, a->objectName().mid(2).toInt()));
}

// Does the window's checks and the post, then hands over to the free function of the same name.
// The leading :: is needed there, since the plain name would find this member.
void TDAJBIFORM::ChangePkztUnit(QAction *unitItem)
{
    if (!unitItem || !Session->rationOpen() || PkztCutCode >= 0 || !PostPkztEdit())
        return;
    RationCompose c(*Session, composeHost());
    ::ChangePkztUnit(c, unitItem->objectName().mid(2).toInt());
}

// Each state has three optional parts, and one that is not set leaves the action as it was. An
// entry with only enabled = false greys the item without touching its visibility or check mark.
void TDAJBIFORM::FullPopupPopup()
{
    const QHash<QString, PkztItemState> states =
        FullPopupStates(PkztRowFactsOf(*Session, PkztCutCode));
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        QAction *a = item(it.key());
        if (!a)
            continue;
        if (it->visible)
            a->setVisible(*it->visible);
        if (it->enabled)
            a->setEnabled(*it->enabled);
        if (it->checked)
            a->setChecked(*it->checked);
    }
}

// The grid's rules apply only to posts made while the user can work in it. With the mode not
// CalcAll, the grid disabled or the ration view hidden, the row is posted without them.
void TDAJBIFORM::RcPkztTableBeforePost(db::Table &t)
{
    if (Session->PkztCalcMode != RationSession::CalcAll || !RcPkztDBGrid->isEnabled() ||
        !rationViewShown())
        return;
    GridEdit->pkztBeforePost(t);
}

// When pkztAfterPost returns false, nothing more happens here: no unlock, no changed mark, no new
// estimate. Otherwise the cell's lock is released before the estimate starts, and a post made
// while an estimate is running does not start another.
void TDAJBIFORM::RcPkztTableAfterPost(db::Table &t)
{
    if (!GridEdit->pkztAfterPost(t, Session->DjbKind))
        return;
    EndPkztCellEdit();
    Session->DjbChanged = true;
    // A changed tolerance of a full or base ration changes the bounds the
    // estimate is measured against.
    if (Session->DjbKind != RationSession::Concentrate && !SufficiencyEstimateRunning())
        EstimateFrozen();
}
