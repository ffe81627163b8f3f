// The events of the ration's indicator and ingredient tables on the main
// window: a cell the user typed into in a grid marks its row, and a post of a
// marked row is checked by the grids' rules (RationGridRules) and followed by
// the recalculation it needs; a delete from the navigator removes the
// ingredient from the ration as the popup's delete does. The program's own
// posts (no typed cell, a calculation mode other than 0, or the grid
// disabled) pass unchecked.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTreeWidgetItem>

#include "balancing/Sufficiency.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/ReadEdit.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationGridRules.h"
#include "ration/RationRounding.h"
#include "ration/RationSession.h"
#include "ration/RationSrvnGrid.h"

namespace {

// The field of the grid's current column (the cell the user just typed into).
QString typedField(DBGrid *grid)
{
    // Without a valid current column the name is empty and matches none of the fields the callers
    // compare it with.
    const int c = grid->currentIndex().column();
    return c >= 0 && c < grid->model()->columnCount() ? grid->column(c).fieldName : QString();
}

} // namespace

void TDAJBIFORM::connectGridRules()
{
    // GridEdit must exist before the hooks can fire, since they use it without a test.
    // SrvnFormula, which the post hooks also need, is created further down the chain, by
    // connectSrvnGrid at the end of buildRcSrvnMenu.
    GridEdit = std::make_unique<RationGridEdit>();
    RationSession &s = *Session;
    s.RcSrvnTable.beforePost = [this](db::Table &t) { RcSrvnTableBeforePost(t); };
    s.RcSrvnTable.afterPost = [this](db::Table &t) { RcSrvnTableAfterPost(t); };
    s.RcSrvnTable.beforeDelete = [this](db::Table &t) { RcSrvnTableBeforeDelete(t); };
    s.RcSrvnTable.afterDelete = [this](db::Table &t) { RcSrvnTableAfterDelete(t); };
    s.RcPkztTable.beforePost = [this](db::Table &t) { RcPkztTableBeforePost(t); };
    s.RcPkztTable.afterPost = [this](db::Table &t) { RcPkztTableAfterPost(t); };
    buildRcSrvnMenu();
    // A text the user typed into a cell marks what the post will check.
    connect(RcSrvnDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this] {
        const QString f = typedField(RcSrvnDBGrid);
        SrvnTypedMarks &m = GridEdit->typed;
        // A mark is only ever raised here, so the marks add up over the cells of a row: a quantity
        // typed first and a minimum typed next leave both kolich and min set. They fall together,
        // after an accepted post or on a cancel.
        m.kolich = m.kolich || f == QLatin1String("RCSRVN_KOLICH");
        m.cena = m.cena || f == QLatin1String("RCSRVN_CENA");
        m.min = m.min || f == QLatin1String("RCSRVN_MIN") || f == QLatin1String("RCSRVN_KMIN");
        m.max = m.max || f == QLatin1String("RCSRVN_MAX") || f == QLatin1String("RCSRVN_KMAX");
        m.minSu = m.minSu || f == QLatin1String("RCSRVN_MINSU");
        m.maxSu = m.maxSu || f == QLatin1String("RCSRVN_MAXSU");
    });
    connect(RcPkztDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this] {
        const QString f = typedField(RcPkztDBGrid);
        // The two percent-like neighbours RCPKZT_KMIN and RCPKZT_KMAX raise only the general mark,
        // while a change in a column not named here raises none.
        if (f == QLatin1String("RCPKZT_MINUS"))
            GridEdit->MinusTyped = true;
        else if (f == QLatin1String("RCPKZT_PLUS"))
            GridEdit->PlusTyped = true;
        else if (f != QLatin1String("RCPKZT_KMIN") && f != QLatin1String("RCPKZT_KMAX"))
            return;
        GridEdit->PkztGridEdit = true;
    });
    // A cancelled edit leaves no mark behind.
    s.RcSrvnTable.afterCancel = [this](db::Table &) { GridEdit->typed = {}; };
    s.RcPkztTable.afterCancel = [this](db::Table &) {
        GridEdit->PkztGridEdit = GridEdit->MinusTyped = GridEdit->PlusTyped = false;
    };
}

// Returning lets the post go on, and throwing db::Abort stops it with the row still in edit. A row
// with typed marks is judged by SrvnRowRefusal alone; the formula check below is reached only when
// no mark is set.
void TDAJBIFORM::RcSrvnTableBeforePost(db::Table &t)
{
    if (Session->SrvnCalcMode != RationSession::CalcAll || !RcSrvnDBGrid->isEnabled() ||
        !rationViewShown())
        return;
    // The flag is set by PostSrvnRow for the length of its own post. It takes away only the
    // message, not the refusal.
    const bool silent = m_srvnSilentPost;
    if (GridEdit->typed.any()) {
        const QVariant before = t.field(QStringLiteral("RCSRVN_KOLICH")).oldValue();
        // A quantity that was empty before the edit counts as 0.
        GridEdit->KolichBeforeEdit = before.isValid() && !before.isNull() ? before.toDouble() : 0.0;
        SrvnQuantityContext ctx;
        ctx.kolichBeforeEdit = GridEdit->KolichBeforeEdit;
        ctx.totalKol = Session->DjbTotalKol;
        // The total is handed over as a function, so the edit field is read only if the rule asks
        // for it. With the total not fixed, the function stays unset.
        if (CFullkol->isVisible() && CFullkol->isChecked())
            ctx.desiredTotal = [this]() -> std::optional<double> {
                double v = 0.0;
                bool ok = false;
                ReadEditReal(EFullKol, v, QuantityPrecision, 1, 1, ok, 0);
                return ok ? std::optional<double>(v) : std::nullopt;
            };
        // A refusal keeps the marks: the row stays in edit with what was typed.
        bool unreadable = false;
        const QString r = SrvnRowRefusal(t, Session->DjbKind, ctx, &unreadable);
        // An unreadable value ends in the abort without a message from here, even when the post is
        // not silent. Any other refusal brings its text.
        if (!unreadable && r.isEmpty())
            return;
        if (!unreadable && !silent)
            Dialogs::error(r);
        throw db::Abort();
    }
    // A formula being edited must parse and reduce to one value.
    const SrvnFormulaRefusal f = CheckSrvnFormula(t, *SrvnFormula);
    if (f.text.isEmpty())
        return;
    const int col = RcSrvnDBGrid->columnIndex(f.field);
    // The cell with the refused formula becomes the current one. The selection model's signals are
    // blocked because the column handler would otherwise run, switch the grid to read-only and try
    // to post the row again from inside this post. What the handler and the view would have done,
    // noting the column and repainting, is therefore done by hand.
    if (col >= 0 && RcSrvnDBGrid->currentIndex().column() != col) {
        const QSignalBlocker block(RcSrvnDBGrid->selectionModel());
        RcSrvnDBGrid->setCurrentIndex(
            RcSrvnDBGrid->model()->index(qMax(0, Session->RcSrvnTable.currentIndex()), col));
        m_srvnColumn = col;
        RcSrvnDBGrid->viewport()->update();
    }
    if (!silent)
        Dialogs::error(f.text);
    throw db::Abort();
}

void TDAJBIFORM::RcSrvnTableAfterPost(db::Table &)
{
    // The marks and both formula sides are copied first, because they are cleared before the
    // recalculation that depends on them.
    const SrvnTypedMarks m = GridEdit->typed;
    const bool lower = SrvnFormula->lower(), upper = SrvnFormula->upper();
    if (!m.any() && !lower && !upper) {
        // A cell opened and left as it was: the lock its editor took goes.
        if (m_srvnEditLocked) {
            m_srvnEditLocked = false;
            UnlockRationUi();
        }
        SetSrvnPopup(true);
        return;
    }
    // The marks go first: the recalculation's own posts pass as the program's.
    GridEdit->typed = {};
    SrvnFormula->reset();
    RationCompose c(*Session, composeHost());
    // One branch runs, in order of precedence: a typed quantity or price, then typed limits, then
    // a formula. With both a quantity and a minimum typed, only QuantityChanged is called.
    if (m.kolich || m.cena)
        c.QuantityChanged();
    else if (m.limits())
        c.CalcSrvnLimits(true, m.min, m.max, m.minSu, m.maxSu, false, true);
    else
        AfterSrvnFormulaPost(c, lower, upper);
    // The lock is released only after the recalculation has finished, and only if a cell edit took
    // it.
    if (m_srvnEditLocked) {
        m_srvnEditLocked = false;
        UnlockRationUi();
    }
    Session->DjbChanged = true;
    db::Table &t = Session->RcSrvnTable;
    // The ingredient table follows the posted row. The locate is left out when it already stands
    // on that code, which spares a needless move of its cursor.
    if (!t.isEmpty() && DM->SrvnTable.active()) {
        const qint32 code = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
        if (DM->SrvnTable.isEmpty() ||
            DM->SrvnTable.field(QStringLiteral("SRVN_CODE")).asInteger() != code)
            DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), code);
    }
    SetSrvnPopup(true);
    setSrvnEditing(false);
}

void TDAJBIFORM::RcSrvnTableBeforeDelete(db::Table &)
{
    // The flag is cleared first and set last. A delete that belongs to a running removal, or a
    // failure in the preparation, thus leaves it false, and RcSrvnTableAfterDelete then does
    // nothing.
    m_srvnNaviDelete = false;
    if (InSrvnRemoval() || !rationViewShown() || Session->SrvnCalcMode != RationSession::CalcAll)
        return;
    RationCompose c(*Session, composeHost());
    // Whether a formula is affected has to be found out while the row still exists, so the answer
    // is kept for the step after the delete.
    m_srvnDeleteFormula =
        BeforeSrvnRemoval(c, [this](qint32 code) { UnmarkSrvnInTree(code); }).formula;
    m_srvnNaviDelete = true;
}

void TDAJBIFORM::RcSrvnTableAfterDelete(db::Table &)
{
    if (!m_srvnNaviDelete)
        return;
    // The flag goes down before the follow-up work, so one delete is followed up once.
    m_srvnNaviDelete = false;
    RationCompose c(*Session, composeHost());
    AfterSrvnRemoval(c);
    c.QuantityChanged();
    if (m_srvnDeleteFormula)
        c.RecalcFormulas();
}

// ---------------------------------------------------------------------------
// The ingredient grid's popup

void TDAJBIFORM::buildRcSrvnMenu()
{
    RcSrvnMenu = new QMenu(RcSrvnDBGrid);
    RcSrvnMenu->setObjectName(QStringLiteral("RcSrvnMenu"));
    struct Item {
        const char *name;
        QString caption;
        QKeySequence key;
        void (TDAJBIFORM::*handler)();
        bool separatorAfter;
    };
    // The order of this array is the order of the menu. The names are the keys by which
    // RcSrvnMenuPopup finds the items again, so a renamed or removed entry has to change there as
    // well.
    const Item menu[] = {
        {"FSPMenu", QStringLiteral("Фиксирано кол. [kg]"), QKeySequence(Qt::CTRL | Qt::Key_W),
         &TDAJBIFORM::FSPMenuClick, true},
        {"DSPMenu", QStringLiteral("Изтриване"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
         &TDAJBIFORM::DSPMenuClick, true},
        {"CPMenu", QStringLiteral("Цена от дата ..."), {}, &TDAJBIFORM::CPMenuClick, false},
        {"OPMenu", QStringLiteral("Ограничения от БД"), {}, &TDAJBIFORM::OPMenuClick, false},
        {"NOneHrStDB",
         QStringLiteral("Хранителна стойност от базата данни"),
         {},
         &TDAJBIFORM::NOneHrStDBClick,
         true},
        {"NSFrmMin",
         QStringLiteral("Редакция формула минимум"),
         {},
         &TDAJBIFORM::NSFrmMinClick,
         false},
        {"NSFMax", QStringLiteral("Редакция формула максимум"), {}, &TDAJBIFORM::NSFMaxClick, true},
        {"NOneSrvnActual",
         QStringLiteral("Актуализиране на ограниченията в нормата"),
         {},
         &TDAJBIFORM::NOneSrvnActualClick,
         true},
        {"DopMenu", QStringLiteral("Допълнителна информация"), {}, &TDAJBIFORM::DopMenuClick, true},
        {"RSrvnCut", QStringLiteral("Преместване (Cut)"), QKeySequence(Qt::CTRL | Qt::Key_R),
         &TDAJBIFORM::RSrvnCutClick, false},
        {"RSrvnPaste", QStringLiteral("Поставяне (Paste)"), QKeySequence(Qt::CTRL | Qt::Key_Q),
         &TDAJBIFORM::RSrvnPasteClick, false}};
    for (const Item &i : menu) {
        QAction *a = addItem(RcSrvnMenu, QString::fromLatin1(i.name), i.caption, i.key);
        onCommand(a, &QAction::triggered, i.handler);
        // Adding the action to the grid too makes its key work with the menu closed. The context
        // limits the key to moments when the grid or one of its children, such as a cell editor,
        // has the focus.
        if (!i.key.isEmpty()) {
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            RcSrvnDBGrid->addAction(a);
        }
        if (i.separatorAfter)
            RcSrvnMenu->addSeparator();
    }
    RcSrvnDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RcSrvnDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The items are brought up to date right before the menu opens, since the row's state may
        // have changed since the last refresh.
        RcSrvnMenuPopup();
        RcSrvnMenu->popup(RcSrvnDBGrid->viewport()->mapToGlobal(pos));
    });
    connectSrvnGrid();
}

void TDAJBIFORM::RcSrvnMenuPopup()
{
    db::Table &t = Session->RcSrvnTable;
    const bool editing =
        t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert;
    // A closed table counts as 0 rows, so its record count is not asked for.
    const SrvnPopupEnabling e =
        SrvnPopupItems(SrvnCutCode >= 0, editing, t.active() ? t.recordCount() : 0);
    const std::pair<const char *, bool> states[] = {
        {"FSPMenu", e.fixed},         {"DSPMenu", e.del},
        {"CPMenu", e.price},          {"OPMenu", e.normLimits},
        {"NOneHrStDB", e.normValues}, {"NSFrmMin", e.formulaMin},
        {"NSFMax", e.formulaMax},     {"NOneSrvnActual", e.writeNorm},
        {"DopMenu", e.info},          {"RSrvnCut", e.cut},
        {"RSrvnPaste", e.paste}};
    // The action found is used without a null test, so each name above must be one that
    // buildRcSrvnMenu has created.
    for (const auto &[name, on] : states)
        item(QString::fromLatin1(name))->setEnabled(on);
}

// True means that no edit is pending any more, either because there was none or because the post
// went through. False means a refused post or a row waiting for its paste, and the callers here
// stop on it.
bool TDAJBIFORM::PostSrvnRow(bool told)
{
    if (SrvnCutCode >= 0)
        return false;
    db::Table &t = Session->RcSrvnTable;
    if (t.state() != db::Table::State::Edit && t.state() != db::Table::State::Insert)
        return true;
    // Unless told, the refusal is silent: the grid keeps the focus and the
    // edit. A cell still being typed in goes into the row first.
    const QScopedValueRollback<bool> silent(m_srvnSilentPost, !told);
    bool posted = false;
    // With an edit open in the grid, the post goes through the grid, which reports the outcome as
    // a result. A direct post reports a refusal by db::Abort, turned into false here, while other
    // exceptions pass on to the caller.
    if (RcSrvnDBGrid->dataLink() && RcSrvnDBGrid->dataLink()->isEditing()) {
        posted = RcSrvnDBGrid->postEdit();
    } else {
        try {
            t.post();
            posted = true;
        } catch (const db::Abort &) {
        }
    }
    if (!posted)
        RcSrvnDBGrid->setFocus();
    return posted;
}

void TDAJBIFORM::DSPMenuClick()
{
    db::Table &t = Session->RcSrvnTable;
    // PostSrvnRow stands last because it has an effect: the row is posted only once the other
    // conditions allow a delete. The question to the user thus concerns a settled row.
    if (!rationViewShown() || !t.active() || t.isEmpty() || !PostSrvnRow())
        return;
    const QString name = t.field(QStringLiteral("RCSRVN_CalcNAME")).asString().toUpper();
    if (!Dialogs::confirm(QStringLiteral("Изтриване на суровината\n") + name +
                          QStringLiteral("\nот дажбата?")))
        return;
    RationCompose c(*Session, composeHost());
    DeleteSrvnAndRecalc(c, [this](qint32 code) { UnmarkSrvnInTree(code); });
}

void TDAJBIFORM::RSrvnCutClick()
{
    db::Table &t = Session->RcSrvnTable;
    // A move needs two rows at least and the grid sorted by RCSRVN_ORDER, since under another
    // sorting the place of the paste would say nothing about that order.
    if (!rationViewShown() || !t.active() || t.recordCount() < 2 ||
        t.indexFieldNames() != QLatin1String("RCSRVN_ORDER") || !PostSrvnRow())
        return;
    LockRationUi(true);
    // Cutting moves nothing yet and only remembers the code. A value of 0 or more is the sign of a
    // waiting row that the other methods test: PostSrvnRow refuses, F2 is ignored and the cells
    // are coloured for the move. A paste or Escape sets it back to -1.
    SrvnCutCode = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
    // While the row waits for its paste, the navigator only moves.
    SrvnDBNavi->setMoving(true);
    setSrvnEditing(false);
    RcSrvnMenuPopup();
    RcSrvnDBGrid->viewport()->update();
}

void TDAJBIFORM::RSrvnPasteClick()
{
    if (SrvnCutCode < 0)
        return;
    const qint32 moved = SrvnCutCode;
    // Both ways out run this, so the cut, the navigator's mode and the lock taken by RSrvnCutClick
    // end together whether the move succeeds or fails.
    auto end = [this] {
        SrvnCutCode = -1;
        SrvnDBNavi->setMoving(false);
        UnlockRationUi();
        RcSrvnMenuPopup();
        RcSrvnDBGrid->viewport()->update();
    };
    db::Table &t = Session->RcSrvnTable;
    try {
        // If the sorting has changed since the cut, or the table is empty, no row moves, but the
        // cut still ends.
        if (t.indexFieldNames() == QLatin1String("RCSRVN_ORDER") && !t.isEmpty()) {
            const qint32 target = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
            RationCompose c(*Session);
            MoveSrvnOrder(c, moved, target);
        }
    } catch (...) {
        // The cursor returns to the cut ingredient before the error goes on, since the move may
        // have left it on another row.
        t.locate(QStringLiteral("RCSRVN_CODE"), moved);
        end();
        throw;
    }
    end();
}

// ---------------------------------------------------------------------------
// The ingredient grid: edit mode per column, typed cells, double clicks,
// formula edits, colours and the note panel

namespace {

// Hands the grid's keys and its focus coming in to the window.
class SrvnGridEvents : public QObject {
public:
    // The grid is the parent, so the filter lives as long as the grid and is deleted with it.
    SrvnGridEvents(TDAJBIFORM *w, DBGrid *grid) : QObject(grid), m_w(w), m_grid(grid) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_grid)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            // Escape is swallowed only when it ended a waiting cut. Otherwise it goes on to the
            // grid and keeps its usual meaning there.
            return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
                   m_w->RcSrvnDBGridEsc();
        case QEvent::KeyRelease:
            // A key held down sends repeated releases, and only the real one is passed on.
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                m_w->RcSrvnDBGridKeyUp(static_cast<QKeyEvent *>(event)->key());
            return false;
        case QEvent::FocusIn:
            m_w->RcSrvnDBGridEnter();
            return false;
        default:
            return false;
        }
    }

private:
    TDAJBIFORM *m_w;
    DBGrid *m_grid;
};

QColor colourOf(SrvnCellMark m)
{
    switch (m) {
    case SrvnCellMark::Blue:
    case SrvnCellMark::BlueBold:
        return Qt::blue;
    case SrvnCellMark::Red:
    case SrvnCellMark::RedBold:
        return Qt::red;
    case SrvnCellMark::Green:
        return Qt::darkGreen;
    case SrvnCellMark::Aqua:
    case SrvnCellMark::AquaBold:
        return Qt::cyan;
    case SrvnCellMark::Moving:
        return Qt::magenta;
    case SrvnCellMark::Plain:
    case SrvnCellMark::Bold:
        break;
    }
    // Plain and Bold have no colour of their own and get an invalid QColor. The drawing code
    // leaves a Plain cell before asking, so there this result reaches only Bold.
    return {};
}

// An empty field gives no value instead of 0, so the colour rules can tell a missing limit from a
// limit of zero.
std::optional<double> numberAt(DataLink *l, int row, const char *field)
{
    const QVariant v = l->value(row, QString::fromLatin1(field));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

} // namespace

void TDAJBIFORM::connectSrvnGrid()
{
    // The formula edit is created before the hooks and handlers below, which use it without a
    // test.
    SrvnFormula = std::make_shared<SrvnFormulaEdit>();
    RationSession &s = *Session;
    s.RcSrvnTable.beforeCancel = [this](db::Table &t) { RcSrvnTableBeforeCancel(t); };
    s.RcSrvnTable.beforeScroll = [this](db::Table &t) { RcSrvnTableBeforeScroll(t); };
    s.RcSrvnTable.afterScroll = [this](db::Table &t) { RcSrvnTableAfterScroll(t); };
    setSrvnEditing(false);
    RcSrvnDBGrid->installEventFilter(new SrvnGridEvents(this, RcSrvnDBGrid));
    // The user leaving the grid for another control; the grid's own cell
    // editor, a popup or a message box is no leaving.
    connect(RcSrvnDBGrid, &DBGrid::exited, this, &TDAJBIFORM::RcSrvnDBGridExit);
    // Typing into a cell of the row locks the rest of the editor until the
    // row's edit ends, and the popup goes.
    connect(RcSrvnDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this] {
        // The model also reports changes that no user typed. Only those made while the grid's link
        // is editing and the current column is a typed one count. During a cut the editor is
        // already locked by RSrvnCutClick.
        if (SrvnCutCode >= 0 || !RcSrvnDBGrid->dataLink() ||
            !RcSrvnDBGrid->dataLink()->isEditing() || !SrvnTypedColumn(typedField(RcSrvnDBGrid)))
            return;
        // The flag pairs one lock with one unlock. A second changed cell in the same row, or an
        // editor that already locked on opening, does not lock again.
        if (!m_srvnEditLocked) {
            m_srvnEditLocked = true;
            LockRationUi(true);
        }
        SetSrvnPopup(false);
    });
    // A cell editor opening on the row locks the editor at once, as the
    // other grids do: the ration cannot be left while a value is being typed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The signal comes for every focus change in the application, so the conditions narrow it
        // to a widget inside the grid getting the focus while a cell is being edited. A null
        // widget means that the focus left the application.
        if (!now || now == RcSrvnDBGrid || !RcSrvnDBGrid->isAncestorOf(now) ||
            !RcSrvnDBGrid->isCellEditing() || SrvnCutCode >= 0 || m_srvnEditLocked ||
            !RcSrvnDBGrid->dataLink() || !RcSrvnDBGrid->dataLink()->isEditing())
            return;
        m_srvnEditLocked = true;
        LockRationUi(true);
        SetSrvnPopup(false);
    });
    connect(RcSrvnDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // A move to another row within the same column is no column entry. The guard flag
                // stops the handler from entering itself, because the work below may post the row
                // and a refused post may move the current cell.
                if (!current.isValid() || current.column() == m_srvnColumn || m_srvnColumnChanging)
                    return;
                const QScopedValueRollback<bool> guard(m_srvnColumnChanging, true);
                // The column is noted before the insert test, so the user's next move is compared
                // with where the grid really stands.
                m_srvnColumn = current.column();
                // The grid following the program's own append is no column entry.
                if (ProgramInserting || Session->RcSrvnTable.state() == db::Table::State::Insert)
                    return;
                // Leaving the column; then entering the new one. A formula
                // edit that never reached the row ends with its column.
                setSrvnEditing(false);
                // In an edit or insert state the formula is kept, because RcSrvnDBGridColEnter
                // below posts the row and RcSrvnTableBeforePost still has to check it.
                if (Session->RcSrvnTable.state() == db::Table::State::Browse)
                    SrvnFormula->reset();
                SetSrvnPopup(true);
                guarded(QStringLiteral("RcSrvnDBGridColEnter"), [this] { RcSrvnDBGridColEnter(); });
            });
    connect(RcSrvnDBGrid, &QTableView::doubleClicked, this, [this] {
        guarded(QStringLiteral("RcSrvnDBGridDblClick"), [this] { RcSrvnDBGridDblClick(); });
    });
    RcSrvnDBGrid->onDrawCell = [this](int row, int column, DBGridCellStyle &style) {
        DataLink *l = RcSrvnDBGrid->dataLink();
        // A repaint can come while the table is closed or has fewer rows than the view asks for,
        // so the position is tested before any value is read.
        if (!l || !l->isOpen() || column < 0 || column >= RcSrvnDBGrid->columns().size() ||
            row >= l->rowCount())
            return;
        SrvnColourRow r;
        r.kol = numberAt(l, row, "RCSRVN_KOLICH");
        r.min = numberAt(l, row, "RCSRVN_MIN");
        r.max = numberAt(l, row, "RCSRVN_MAX");
        r.minSu = numberAt(l, row, "RCSRVN_MINSU");
        r.maxSu = numberAt(l, row, "RCSRVN_MAXSU");
        r.fmin = l->value(row, QStringLiteral("RCSRVN_FMIN")).toString();
        r.fmax = l->value(row, QStringLiteral("RCSRVN_FMAX")).toString();
        r.balMin = l->value(row, QStringLiteral("RCSRVN_BALMIN")).toBool();
        r.balMax = l->value(row, QStringLiteral("RCSRVN_BALMAX")).toBool();
        const bool moving =
            SrvnCutCode >= 0 && l->value(row, QStringLiteral("RCSRVN_CODE")).toInt() == SrvnCutCode;
        const QModelIndex cur = RcSrvnDBGrid->currentIndex();
        // Only the current cell of a grid that has the focus counts as focused; after the focus
        // leaves, the cell is coloured like the others.
        const bool focused = RcSrvnDBGrid->hasFocus() && cur.row() == row && cur.column() == column;
        const SrvnCellMark m = SrvnCellColour(r, RcSrvnDBGrid->columns().at(column).fieldName,
                                              focused, SrvnCutCode >= 0, moving);
        // A plain cell returns with its style untouched, so the grid's default colours remain.
        if (m == SrvnCellMark::Plain)
            return;
        style.foreground = colourOf(m);
        if (m == SrvnCellMark::Bold || m == SrvnCellMark::BlueBold || m == SrvnCellMark::RedBold ||
            m == SrvnCellMark::AquaBold || m == SrvnCellMark::Moving)
            style.font.setBold(true);
    };
}

// The switch holds for the whole grid, not for one column. That is why it is turned off on each
// change of row or column and decided anew for the cell entered.
void TDAJBIFORM::setSrvnEditing(bool on)
{
    RcSrvnDBGrid->setReadOnly(!on);
}

// An unknown column passes an empty field name on to the rule, and the waiting cut is passed along
// so that the rule can take it into account.
void TDAJBIFORM::SetSrvnEditOptions()
{
    const int c = RcSrvnDBGrid->currentIndex().column();
    const QString field = c >= 0 && c < RcSrvnDBGrid->columns().size()
                              ? RcSrvnDBGrid->column(c).fieldName
                              : QString();
    setSrvnEditing(SrvnCellEditable(Session->RcSrvnTable, field, SrvnCutCode >= 0));
}

void TDAJBIFORM::SetSrvnPopup(bool attach)
{
    db::Table &t = Session->RcSrvnTable;
    // A request to attach is not enough: the table must also be open and hold a row, or the popup
    // stays off.
    RcSrvnDBGrid->setContextMenuPolicy(attach && t.active() && !t.isEmpty() ? Qt::CustomContextMenu
                                                                            : Qt::NoContextMenu);
    // The items' shortcuts follow the same state as the popup.
    RcSrvnMenuPopup();
}

void TDAJBIFORM::RcSrvnDBGridColEnter()
{
    // A pending edit of the row is posted first; a refusal keeps it as it is.
    if (!PostSrvnRow())
        return;
    SetSrvnEditOptions();
}

void TDAJBIFORM::ShowSrvnNote()
{
    db::Table &t = Session->RcSrvnTable;
    const bool shown =
        t.active() && !t.isEmpty() && !t.field(QStringLiteral("RCSRVN_NOTE")).asString().isEmpty();
    if (shown)
        DBZabMemo->setPlainText(t.field(QStringLiteral("RCSRVN_NOTE")).asString());
    // Without a note only the panel is hidden. The memo keeps its old text, which is replaced
    // before the panel is shown again.
    ZabPanel->setVisible(shown);
}

void TDAJBIFORM::RcSrvnDBGridEnter()
{
    if (Session->rationOpen() && Session->SrvnCalcMode == RationSession::CalcAll)
        ShowSrvnNote();
}

void TDAJBIFORM::RcSrvnDBGridExit()
{
    if (!Session->rationOpen())
        return;
    guarded(QStringLiteral("RcSrvnDBGridExit"), [this] {
        // The user is held in the grid by a refused value: say why.
        if (!PostSrvnRow(true))
            return;
        ZabPanel->hide();
        SetSrvnPopup(true);
    });
}

void TDAJBIFORM::RcSrvnTableBeforeCancel(db::Table &)
{
    // The end of an edit without a post: no marks, no formula edit, the
    // editor unlocked, the popup back.
    GridEdit->typed = {};
    SrvnFormula->reset();
    // Only a lock taken by a cell edit is released here. The one belonging to a cut has its own
    // end in the paste or in Escape.
    if (m_srvnEditLocked) {
        m_srvnEditLocked = false;
        UnlockRationUi();
    }
    SetSrvnPopup(true);
}

void TDAJBIFORM::RcSrvnTableBeforeScroll(db::Table &t)
{
    setSrvnEditing(false);
    // A formula edit that never reached the row ends with it.
    if (t.state() == db::Table::State::Browse)
        SrvnFormula->reset();
}

void TDAJBIFORM::RcSrvnTableAfterScroll(db::Table &t)
{
    // Passes of the program over the rows, with the controls disabled or another calculation mode
    // set, must not make the note panel and the popup follow each row.
    if (Session->SrvnCalcMode != RationSession::CalcAll || t.controlsDisabled())
        return;
    // The popup stays away while a row waits for its paste, while an edit holds the lock and while
    // a formula edit is pending.
    SetSrvnPopup(SrvnCutCode < 0 && !m_srvnEditLocked && !SrvnFormula->pending());
    ShowSrvnNote();
}

void TDAJBIFORM::RcSrvnDBGridKeyUp(int key)
{
    // F2 has work to do only while the grid is read-only; once editing is allowed, the key is left
    // to the grid.
    if (key != Qt::Key_F2 || SrvnCutCode >= 0 || !RcSrvnDBGrid->isReadOnly())
        return;
    const QModelIndex cur = RcSrvnDBGrid->currentIndex();
    if (!cur.isValid())
        return;
    const QString field = RcSrvnDBGrid->column(cur.column()).fieldName;
    if (!SrvnTypedColumn(field) || Session->RcSrvnTable.isEmpty())
        return;
    // F2 opens also a limit that a formula governs; on a formula it starts
    // the formula's edit.
    if (field == QLatin1String("RCSRVN_FMIN") || field == QLatin1String("RCSRVN_FMAX"))
        RcSrvnDBGridDblClick();
    // Editing is allowed explicitly, whatever the double-click handler decided, because the view
    // would not open an editor on a read-only grid.
    setSrvnEditing(true);
    // The cast selects the public one-argument edit of QAbstractItemView, even if the derived grid
    // declares other functions under that name.
    static_cast<QAbstractItemView *>(RcSrvnDBGrid)->edit(cur);
}

bool TDAJBIFORM::RcSrvnDBGridEsc()
{
    // False tells the event filter that there was nothing to cancel. Otherwise the steps are those
    // that end a paste, and no row has to be put back, as the cut only remembered a code.
    if (SrvnCutCode < 0)
        return false;
    SrvnCutCode = -1;
    SrvnDBNavi->setMoving(false);
    UnlockRationUi();
    RcSrvnMenuPopup();
    RcSrvnDBGrid->viewport()->update();
    return true;
}

void TDAJBIFORM::FSPMenuClick()
{
    // The menu item acts as a double click on the current cell, so what it does depends on the
    // column the user stands in.
    RcSrvnDBGridDblClick();
}

void TDAJBIFORM::RcSrvnDBGridDblClick()
{
    db::Table &t = Session->RcSrvnTable;
    const QModelIndex cur = RcSrvnDBGrid->currentIndex();
    const QString field = cur.isValid() ? RcSrvnDBGrid->column(cur.column()).fieldName : QString();
    // The rule only names the action and this method carries it out: an edit opens the grid, a
    // search moves the tree, and the rest are toggles written into the row.
    const SrvnDblClick action = SrvnDblClickAction(t, field, SrvnCutCode >= 0);
    switch (action) {
    case SrvnDblClick::Ignore:
        return;
    case SrvnDblClick::FormulaMin:
    case SrvnDblClick::FormulaMax:
        // The formula edit must begin before the grid is opened for typing; the case then falls
        // through, because a formula cell is opened like any other.
        SrvnFormula->begin(t, action == SrvnDblClick::FormulaMin);
        [[fallthrough]];
    case SrvnDblClick::Edit:
        setSrvnEditing(true);
        SetSrvnPopup(false);
        return;
    default:
        break;
    }
    // What remains is not typing, so the grid goes back to read-only and the popup returns before
    // the action is carried out.
    setSrvnEditing(false);
    SetSrvnPopup(true);
    if (action == SrvnDblClick::FindInTree) {
        const qint32 code = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
        QTreeWidgetItem *top = SrvnTree->topLevelItemCount() ? SrvnTree->topLevelItem(0) : nullptr;
        // The test is wider than ingredientImage, as any icon other than 0 will do. The first node
        // with the code becomes current, and if none has it the selection stays where it was.
        for (QTreeWidgetItem *n = top ? SrvnTree->nextInTreeOrder(top) : nullptr; n;
             n = SrvnTree->nextInTreeOrder(n))
            if (TreeView::imageIndex(n) != 0 && hasSrvnRec(n) && srvnRec(n).Code == code) {
                SrvnTree->setCurrentItem(n);
                return;
            }
        return;
    }
    // The marks are read by the balancing when it runs: no recalculation.
    if (ApplySrvnToggle(t, Session->DjbKind, action))
        Session->DjbChanged = true;
}

void TDAJBIFORM::beginSrvnFormulaEdit(bool lower)
{
    db::Table &t = Session->RcSrvnTable;
    const int col = RcSrvnDBGrid->columnIndex(lower ? QStringLiteral("RCSRVN_FMIN")
                                                    : QStringLiteral("RCSRVN_FMAX"));
    // A hidden or absent formula column has no cell to open, so the request is dropped before the
    // current cell moves.
    if (SrvnCutCode >= 0 || !t.active() || t.isEmpty() || col < 0 ||
        RcSrvnDBGrid->isColumnHidden(col))
        return;
    const QModelIndex at = RcSrvnDBGrid->model()->index(qMax(0, t.currentIndex()), col);
    // Moving the current cell runs the column handler, which posts a pending edit, resets the
    // formula in browse state and makes the grid read-only. The formula edit and the editing
    // switch must therefore come after this line, or the handler would undo them.
    RcSrvnDBGrid->setCurrentIndex(at);
    if (RcSrvnDBGrid->currentIndex().column() != col)
        return; // a pending edit of the row was refused
    SrvnFormula->begin(t, lower);
    setSrvnEditing(true);
    SetSrvnPopup(false);
    static_cast<QAbstractItemView *>(RcSrvnDBGrid)->edit(at);
}

void TDAJBIFORM::NSFrmMinClick()
{
    beginSrvnFormulaEdit(true);
}

void TDAJBIFORM::NSFMaxClick()
{
    beginSrvnFormulaEdit(false);
}
