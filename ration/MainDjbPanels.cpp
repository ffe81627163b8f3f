// The main window's side of the ration view's panels: the dependency editor
// (DpndPanel), the indicator chooser (AllPkztPanel and the dependency
// editor's list), the parameter panel's defaults and the formula palette.
// The rules are the models' (ration/RationPanels.h); these handlers show
// their results and take the window's locks.

#include "core/CutPasteUtility.h"
#include "core/DMu.h"
#include "core/OperFunc.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "indicators/Params.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <algorithm>

#include "platform/ui/CommandGuard.h"
#include "platform/ui/TreeView.h"

namespace {

// The cell is the current one of a grid that has the keyboard focus.
bool focusedCell(const DBGrid *grid, int row, int column)
{
    // A grid keeps its current cell after losing the focus, so both are tested. Without a current
    // cell the index is invalid, its row and column are -1, and no drawn cell matches.
    const QModelIndex cur = grid->currentIndex();
    return grid->hasFocus() && cur.row() == row && cur.column() == column;
}

} // namespace

// Builds the panel models' host, gives the models their callbacks, binds both indicator lists,
// makes the popups and connects the grids' signals and drawing. The handlers further down
// dereference Panels and look their actions up by name with item(), so this has to run before any
// of them. Session must exist already, because the host is built on it.
void TDAJBIFORM::connectPanels()
{
    Panels = std::make_shared<RationPanelsHost>(*Session);
    // The reference is for the set-up in this function. Callbacks that are kept afterwards capture
    // the window and go through the Panels member instead, as a captured local reference would
    // depend on this exact host object.
    RationPanelsHost &p = *Panels;
    auto lock = [this] { LockRationUi(); };
    auto unlock = [this] { UnlockRationUi(); };
    p.dpnd.lock = lock;
    p.dpnd.unlock = unlock;
    // An edit or a move in the parameter grid keeps that grid usable.
    p.params.lock = [this] { LockRationUi(false, false, true); };
    // The restriction model is given an unlock but no lock here: the lock for an edit in its grid
    // is taken by lockWhileEditing below, when the grid reports that the edit has started.
    p.params.unlock = unlock;
    p.restr.unlock = unlock;
    p.dpnd.termsChanged = [this] {
        if (Panels->PListTable.active())
            Panels->PListTable.refresh();
    };

    // The list of defining indicators rests while a term is typed into;
    // the row at rest gives it and "ДА" back.
    p.dpnd.termEditing = [this](bool editing) {
        // The list is switched both ways, but BSave is only ever switched on here. A disabled
        // BSave comes from NDpndCutClick, which turns it off while a term is being moved.
        if (OprPanel)
            OprPanel->setEnabled(!editing);
        if (!editing && BSave)
            BSave->setEnabled(true);
    };
    // This covers texts the model rebuilds by itself. Handlers that change terms call showFormula,
    // which also sets the two caption labels. The line is placed after the text is set, so that it
    // is laid out for the new text.
    p.dpnd.formulaShown = [this] {
        if (LForm)
            LForm->setText(Panels->dpnd.LForm);
        PlaceFormulaLine();
    };
    // The formula as text under the term grid.
    LForm = new QLabel(FormPanel);
    // FormPanel is the label's parent and so deletes it. If the panel's layout is not a box layout
    // the label still exists and takes its text, but no layout positions it.
    LForm->setObjectName(QStringLiteral("LForm"));
    if (auto *l = qobject_cast<QBoxLayout *>(FormPanel->layout()))
        l->addWidget(LForm);

    // The list of catalogue indicators of both choices.
    auto *list = new TableDataLink(&p.PListTable, this);
    list->setObjectName(QStringLiteral("PListSource"));
    const QList<DBGridColumn> cols{GridColumn("PKZT_ORDER", QStringLiteral("No"), 36),
                                   GridColumn("PKZT_NAME", QStringLiteral("Име"), 160),
                                   GridColumn("PKZT_OZN", QStringLiteral("Озн."), 50)};
    // Both grids and both navigators share one link to PListTable, so they show the same rows and
    // the same current row. A double click in either list therefore reads the chosen indicator
    // from the table itself and does not need to know which grid was used.
    for (DBGrid *g : {PListDBGrid, DListDBGrid}) {
        g->setColumns(cols);
        g->setDataLink(list);
        // the names whole, as far as the list's width leaves room
        g->setFitColumn(QStringLiteral("PKZT_NAME"));
    }
    AllPkztDBNavi->setDataLink(list);
    LioDBNavi->setDataLink(list);
    connect(PListDBGrid, &QTableView::doubleClicked, this, [this] {
        guarded(QStringLiteral("PListDBGridDblClick"), [this] { PListDBGridDblClick(); });
    });
    connect(DListDBGrid, &QTableView::doubleClicked, this, [this] {
        guarded(QStringLiteral("DListDBGridDblClick"), [this] { DListDBGridDblClick(); });
    });

    // The lists' popups: "Избор" (Ctrl+I) in the chooser, "Определящ
    // показател" in the dependency editor, each doing what a double click
    // does, enabled while the list has indicators.
    struct ListPopup {
        // One row of the table below: the grid, the object names of its popup and action, the
        // caption, an optional shortcut and the window method to run. Keeping both lists in one
        // table gives them the same connection and enabling rules.
        DBGrid *grid;
        const char *menu;
        const char *name;
        QString caption;
        QKeySequence key;
        void (TDAJBIFORM::*handler)();
    };
    for (const ListPopup &lp :
         {ListPopup{PListDBGrid, "ChoisePopup", "NIzbor", QStringLiteral("Избор"),
                    QKeySequence(Qt::CTRL | Qt::Key_I), &TDAJBIFORM::PListDBGridDblClick},
          ListPopup{DListDBGrid, "OprPopup", "NOprPkzt", QStringLiteral("Определящ показател"),
                    QKeySequence(), &TDAJBIFORM::DListDBGridDblClick}}) {
        auto *menu = new QMenu(lp.grid);
        menu->setObjectName(QString::fromLatin1(lp.menu));
        QAction *a = menu->addAction(lp.caption);
        a->setObjectName(QString::fromLatin1(lp.name));
        // A shortcut works only on a widget that holds the action, and being in a popup menu is
        // not enough, so the action is added to the grid too. The second list has an empty key
        // sequence and skips this step.
        if (!lp.key.isEmpty()) {
            a->setShortcut(lp.key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            lp.grid->addAction(a);
        }
        items.insert(a->objectName(), a);
        // The handler and the name are copied into locals because the lambda outlives the loop: lp
        // refers to an element of a temporary list that is gone once the loop ends.
        const auto handler = lp.handler;
        const QString name = QString::fromLatin1(lp.name);
        ConnectCommand(a, &QAction::triggered, this, [this, handler, name] {
            if (Panels->PListTable.active() && !Panels->PListTable.isEmpty())
                guarded(name + QStringLiteral("Click"), [this, handler] { (this->*handler)(); });
        });
        DBGrid *grid = lp.grid;
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, menu, a, grid](const QPoint &pos) {
                    a->setEnabled(Panels->PListTable.active() && !Panels->PListTable.isEmpty());
                    menu->popup(grid->viewport()->mapToGlobal(pos));
                });
    }

    // Esc in the list ends the choice of a reference indicator.
    auto *esc = new QAction(PListDBGrid);
    esc->setObjectName(QStringLiteral("PListEsc"));
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    // WidgetShortcut limits Esc to the moments when the list itself has the focus. OpenPkztList
    // gives it the focus in reference mode for that reason.
    esc->setShortcutContext(Qt::WidgetShortcut);
    PListDBGrid->addAction(esc);
    ConnectCommand(esc, &QAction::triggered, this, [this] {
        RationPanelsHost &h = *Panels;
        // In adding mode Esc does nothing here; that list is closed through ClosePkztList, which
        // also recalculates the ration.
        if (!h.listShown || h.mode != RationChooser::Reference)
            return;
        // The lock taken by OpenPkztList is given back once on this way out. The focus is moved
        // last, when the indicator grid is usable again, because a disabled widget does not accept
        // it.
        UnlockRationUi();
        h.listShown = false;
        h.closeList();
        AllPkztPanel->hide();
        Session->PkztListMode = 255;
        RcPkztDBGrid->setFocus();
    });

    onCommand(BSave, &QPushButton::clicked, &TDAJBIFORM::BSaveClick);
    onCommand(BCancel, &QPushButton::clicked, &TDAJBIFORM::BCancelClick);
    onCommand(BParamYes, &QPushButton::clicked, &TDAJBIFORM::BParamYesClick);
    onCommand(BDBEdit, &QPushButton::clicked, &TDAJBIFORM::BDBEditClick);
    onCommand(SBEdit, &QToolButton::clicked, &TDAJBIFORM::ClosePkztList);
    // The menu item is looked up by name and may be absent, in which case no command is connected.
    // The popup items made below are registered under their names in the same way, so item() finds
    // them later.
    if (QAction *a = item(QStringLiteral("NAddPkzt")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::NAddPkztClick);

    // The term grid's popup.
    DpndPopup = new QMenu(DpndDBGrid);
    DpndPopup->setObjectName(QStringLiteral("DpndPopup"));
    auto popupItem = [this](const char *name, const QString &caption, const QKeySequence &key,
                            void (TDAJBIFORM::*handler)()) {
        QAction *a = DpndPopup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        // The shortcut is bound to the term grid and its child widgets, so Ctrl+R and Ctrl+Q can
        // be given to the parameter grid as well: the grid with the focus decides which move is
        // meant.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        DpndDBGrid->addAction(a);
        items.insert(a->objectName(), a);
        onCommand(a, &QAction::triggered, handler);
    };
    popupItem("NFreeTerm", QStringLiteral("Свободен член или само параметрична зависимост"), {},
              &TDAJBIFORM::NFreeTermClick);
    popupItem("NDelTerm", QStringLiteral("Изтриване"), {}, &TDAJBIFORM::NDelTermClick);
    popupItem("NDpndCut", QStringLiteral("Преместване (Cut)"), QKeySequence(Qt::CTRL | Qt::Key_R),
              &TDAJBIFORM::NDpndCutClick);
    popupItem("NDpndPaste", QStringLiteral("Поставяне (Paste)"), QKeySequence(Qt::CTRL | Qt::Key_Q),
              &TDAJBIFORM::NDpndPasteClick);
    popupItem("NDpndOperFunc", QStringLiteral("Параметри, операции, функции"),
              QKeySequence(Qt::CTRL | Qt::Key_O), &TDAJBIFORM::NOperFuncClick);
    DpndDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DpndDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The states are worked out just before the popup is shown, since the number of terms, a
        // pending move or an open edit may have changed since the last time.
        DpndPopupPopup();
        DpndPopup->popup(DpndDBGrid->viewport()->mapToGlobal(pos));
    });
    // The parameter grid's popup and the marking of a group.
    CutPastePopup = new QMenu(ParamDBGrid);
    CutPastePopup->setObjectName(QStringLiteral("CutPastePopup"));
    // NEstim is passed with a null handler, unlike its neighbours. CutPastePopupPopup decides when
    // it can be chosen.
    addGridItem(CutPastePopup, ParamDBGrid, "NEstim", QStringLiteral("ОЦЕНКА НА ДОСТАТЪЧНОСТ"),
                QKeySequence(Qt::CTRL | Qt::Key_E), nullptr);
    CutPastePopup->addSeparator();
    addGridItem(CutPastePopup, ParamDBGrid, "PCut", QStringLiteral("Преместване (Cut)"),
                QKeySequence(Qt::CTRL | Qt::Key_R), &TDAJBIFORM::PCutClick);
    addGridItem(CutPastePopup, ParamDBGrid, "PPaste", QStringLiteral("Поставяне (Paste)"),
                QKeySequence(Qt::CTRL | Qt::Key_Q), &TDAJBIFORM::PPasteClick);
    addGridItem(CutPastePopup, ParamDBGrid, "PMulti", QStringLiteral("Маркиране на група"),
                QKeySequence(Qt::CTRL | Qt::Key_G), &TDAJBIFORM::PMultiClick);
    ParamDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ParamDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // No popup on an empty table, on a row being edited or while a group
        // is being marked.
        db::Table &t = Session->DParamTable;
        if (CutPanel->isVisible() || !t.active() || t.isEmpty() ||
            t.state() != db::Table::State::Browse)
            return;
        CutPastePopupPopup();
        CutPastePopup->popup(ParamDBGrid->viewport()->mapToGlobal(pos));
    });
    onCommand(CutSpeedButton, &QToolButton::clicked, &TDAJBIFORM::CutSpeedButtonClick);
    connect(ParamDBGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        guarded(QStringLiteral("ParamDBGridDblClick"), [&] { ParamDBGridDblClick(i.column()); });
    });

    buildFullPopup();

    // The restriction grid's popup.
    RestrPopup = new QMenu(RestrDBGrid);
    RestrPopup->setObjectName(QStringLiteral("RestrPopup"));
    addGridItem(RestrPopup, RestrDBGrid, "NRestrMin", QStringLiteral("Редакция минимум"), {},
                &TDAJBIFORM::NRestrMinClick);
    addGridItem(RestrPopup, RestrDBGrid, "NRestrMax", QStringLiteral("Редакция максимум"), {},
                &TDAJBIFORM::NRestrMaxClick);
    RestrPopup->addSeparator();
    addGridItem(RestrPopup, RestrDBGrid, "NSVRestr", QStringLiteral("Ограничения от БД"), {},
                &TDAJBIFORM::NSVRestrClick);
    RestrPopup->addSeparator();
    addGridItem(RestrPopup, RestrDBGrid, "NOneRestrUpdate",
                QStringLiteral("Актуализация на нормата"), {}, &TDAJBIFORM::NOneRestrUpdateClick);
    RestrDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RestrDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A formula being edited has no popup until it is posted or cancelled.
        const RationRestrPanel &r = Panels->restr;
        if (r.RestrFMinOldText != RationRestrPanel::idleMark() ||
            r.RestrFMaxOldText != RationRestrPanel::idleMark())
            return;
        RestrPopupPopup();
        RestrPopup->popup(RestrDBGrid->viewport()->mapToGlobal(pos));
    });
    connect(RestrDBGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        guarded(QStringLiteral("RestrDBGridDblClick"), [&] { RestrDBGridDblClick(i.column()); });
    });
    // An edit of a restriction or a parameter value locks the rest of the view.
    // The program's own edits of a row (a recalculation after a change of
    // the ingredients) pass the same way: a lock an edit took is given back
    // when the row's edit ends, whoever ended it.
    auto lockWhileEditing = [this](DBGrid *grid, bool paramGrid, bool restrGrid) {
        // The flag is shared by the two connections of one grid and lives as long as they do; a
        // plain local would be gone when this lambda returns. Each call makes its own flag, so the
        // two grids do not mix up their locks.
        auto took = std::make_shared<bool>(false);
        connect(grid, &DBGrid::editEnded, this, [this, took] {
            // Only a lock this grid's edit took is given back. The flag is cleared before
            // unlocking, so a second editEnded, or one raised while unlocking, does not unlock
            // again.
            if (*took) {
                *took = false;
                UnlockRationUi();
            }
        });
        connect(grid, &DBGrid::editStarted, this, [this, took, paramGrid, restrGrid] {
            // A lock that is already held belongs to someone else. Example: PMultiClick has locked
            // the view and an edit starts; took stays false, so the end of that edit leaves the
            // view locked for the marking.
            if (!m_rationUiLocked) {
                *took = true;
                LockRationUi(false, false, paramGrid, restrGrid);
            }
        });
    };
    // The last two arguments name the grid that stays usable while the rest is locked: the
    // restriction grid here, the parameter grid in the second call below.
    lockWhileEditing(RestrDBGrid, false, true);
    // A limit value typed into the row changes the ration when it is posted.
    connect(RestrDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this] {
        // The signal's own range is not used: whether a limit was typed is decided by the column
        // the current cell stands in at that moment.
        const int c = RestrDBGrid->currentIndex().column();
        if (c == RestrDBGrid->columnIndex(QStringLiteral("RESTR_MIN")) ||
            c == RestrDBGrid->columnIndex(QStringLiteral("RESTR_MAX")))
            Panels->restr.ValueTyped = true;
    });
    // Entering another column of the row posts it; leaving the grid posts it
    // or, refused, keeps the focus in the grid.
    connect(RestrDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // A reset of the grid's rows (invalid previous cell) is the
                // program's, not the user's move.
                if (!current.isValid() || !previous.isValid() || current.row() != previous.row() ||
                    current.column() == previous.column() || Session->RestrTable.controlsDisabled())
                    return;
                guarded(QStringLiteral("RestrDBGridColEnter"), [this] { RestrDBGridColEnter(); });
            });
    connect(RestrDBGrid, &DBGrid::exited, this,
            [this] { guarded(QStringLiteral("RestrDBGridExit"), [this] { RestrDBGridExit(); }); });
    lockWhileEditing(ParamDBGrid, true, false);
    // Qt calls slots in the order they were connected, so the lock from lockWhileEditing is in
    // place before a formula edit is begun here.
    connect(RestrDBGrid, &DBGrid::editStarted, this, [this] {
        // A formula typed after F2 is checked as one started by the popup.
        const int col = RestrDBGrid->currentIndex().column();
        RationRestrPanel &r = Panels->restr;
        // NRestrMinClick and NRestrMaxClick call BeginFormulaEdit before they open the cell, and
        // opening it raises editStarted. Without this test the edit would be begun a second time
        // and the text kept for comparison would be taken anew.
        if (r.RestrFMinOldText != RationRestrPanel::idleMark() ||
            r.RestrFMaxOldText != RationRestrPanel::idleMark())
            return;
        if (col == RestrDBGrid->columnIndex(QStringLiteral("RESTR_FMIN")))
            r.BeginFormulaEdit(true);
        else if (col == RestrDBGrid->columnIndex(QStringLiteral("RESTR_FMAX")))
            r.BeginFormulaEdit(false);
    });

    // Colours of the restriction and parameter grids.
    auto apply = [](const DBGrid *grid, PanelCellMark m, DBGridCellStyle &style) {
        // The mark comes from the models' rules and is only translated into colours and fonts
        // here. Plain leaves the style as it was handed in. There is no default branch, so a
        // compiler that warns about unhandled enumerators can point to a mark added later.
        switch (m) {
        case PanelCellMark::Blue:
            style.foreground = Qt::blue;
            break;
        case PanelCellMark::Red:
            style.foreground = Qt::red;
            break;
        case PanelCellMark::RedBold:
            style.foreground = Qt::red;
            style.font.setBold(true);
            break;
        case PanelCellMark::Green:
            style.foreground = Qt::darkGreen;
            break;
        case PanelCellMark::Bold:
            style.foreground = Qt::black;
            style.font.setBold(true);
            break;
        case PanelCellMark::Gray:
            style.foreground = Qt::gray;
            break;
        case PanelCellMark::Moving:
            style.foreground = Qt::magenta;
            style.font.setBold(true);
            break;
        case PanelCellMark::Aqua:
            style.foreground = Qt::cyan;
            break;
        case PanelCellMark::AquaBold:
            style.foreground = Qt::cyan;
            style.font.setBold(true);
            break;
        case PanelCellMark::White:
        case PanelCellMark::WhiteBold:
            // White is read on the selection's colour, also where the cell
            // is not drawn selected.
            style.foreground = Qt::white;
            // The background is taken from the palette of the grid being drawn, which is why the
            // grid is passed to this lambda.
            style.background = grid->palette().color(QPalette::Highlight);
            style.font.setBold(m == PanelCellMark::WhiteBold);
            break;
        case PanelCellMark::Plain:
            break;
        }
    };
    // Values are read through the data link for the row being drawn, not from the table's current
    // record, so painting does not move the table. The column is checked first because it is used
    // as an index into columns().
    RestrDBGrid->onDrawCell = [this, apply](int row, int column, DBGridCellStyle &style) {
        DataLink *l = RestrDBGrid->dataLink();
        if (!l || column < 0 || column >= RestrDBGrid->columns().size())
            return;
        const QString field = RestrDBGrid->columns().at(column).fieldName;
        apply(RestrDBGrid,
              RestrCellMark(l->value(row, QStringLiteral("RESTR_CalcOUT")).toInt(), field,
                            focusedCell(RestrDBGrid, row, column)),
              style);
    };
    ParamDBGrid->onDrawCell = [this, apply](int row, int column, DBGridCellStyle &style) {
        DataLink *l = ParamDBGrid->dataLink();
        if (!l)
            return;
        const RationParamsPanel &m = Panels->params;
        const QString code = l->value(row, QStringLiteral("DPARAM_PCODE")).toString();
        // A row counts as moving in three cases: it is the single cut row, its code is in the cut
        // group, or it is selected while CutPanel shows that a group is being marked. The test for
        // >= 0 comes first because an empty code turns into 0 and a negative ParamCutCode stands
        // for no cut row. isRowSelected needs the whole row selected, which SelectRows in
        // PMultiClick provides.
        const bool moving = (m.ParamCutCode >= 0 && code.toInt() == m.ParamCutCode) ||
                            m.ParamCutCodes.contains(code) ||
                            (CutPanel->isVisible() && ParamDBGrid->selectionModel() &&
                             ParamDBGrid->selectionModel()->isRowSelected(row, {}));
        apply(ParamDBGrid,
              ParamCellMark(l->value(row, QStringLiteral("DPARAM_NEED")).toBool(),
                            !l->value(row, QStringLiteral("DPARAM_STOIN")).isNull(), moving,
                            focusedCell(ParamDBGrid, row, column)),
              style);
    };

    // A coefficient typed into the term grid is posted as a coefficient edit.
    connect(DpndDBGrid, &DBGrid::editStarted, this, [this] { Panels->dpnd.DpndCoefEdit = true; });

    // Comes last because it watches the same grids and uses the models and callbacks set up above.
    connectPanelKeys();
}

namespace {

// Keys and focus of a panel's grid, seen before the grid handles them.
class GridWatch : public QObject {
public:
    // The filter is owned by its parent. Callers pass the watched widget itself as parent, so the
    // filter goes away together with it. Creating the object is not enough: it must also be given
    // to installEventFilter.
    GridWatch(QObject *parent, std::function<bool(QEvent *)> f) : QObject(parent), m_f(std::move(f))
    {
    }

protected:
    // The function's result decides what happens next: true stops the event before the grid sees
    // it, false lets the grid handle it as usual.
    bool eventFilter(QObject *, QEvent *event) override { return m_f(event); }

private:
    std::function<bool(QEvent *)> m_f;
};

// The type is tested before the cast, as only a key event may be treated as a QKeyEvent.
bool isEsc(QEvent *event)
{
    return event->type() == QEvent::KeyPress &&
           static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

// "Преглед и печат" of the palette: its three tables under "ФОРМУЛИ".
void PrintOperFunc(TOperFuncForm &palette)
{
    // Copies the palette's three grids into a print form and shows its preview. The parameter grid
    // is converted first; if that conversion reports failure, nothing is shown. The form is a
    // local object and ends with this call.
    TWidthPrintForm form(&palette);
    ArManyYesCols align, print;
    if (!DBGridToStringGrid(palette.ParamDBGrid, form.FirstGrid, QString(), align, print))
        return;
    form.ColAlign[0] = align;
    form.ColPrint[0] = print;
    CopyStringGrid(*palette.FuncGrid, *form.SecondGrid);
    // ColAlign and ColPrint are indexed by grid, 0 to 2. The parameter grid got its settings from
    // the conversion, while the other two get one value repeated for each column. The copy has to
    // come first, because the length is read from the target grid's colCount().
    form.ColAlign[1] = ArManyYesCols(form.SecondGrid->colCount(), 1);
    form.ColPrint[1] = ArManyYesCols(form.SecondGrid->colCount(), 0);
    CopyStringGrid(*palette.OperGrid, *form.ThirdGrid);
    form.ColAlign[2] = ArManyYesCols(form.ThirdGrid->colCount(), 3);
    form.ColPrint[2] = ArManyYesCols(form.ThirdGrid->colCount(), 0);
    form.Title = form.Footer = QStringLiteral("ФОРМУЛИ");
    form.ShowPreview();
}

} // namespace

// Adds what the ordinary signals do not cover: Esc during a move, a double click on empty space,
// and the rules for leaving a value cell or the parameter grid. It expects Panels to be set, so
// connectPanels calls it at its end.
void TDAJBIFORM::connectPanelKeys()
{
    // Esc in the term grid abandons a move of terms.
    DpndDBGrid->installEventFilter(new GridWatch(DpndDBGrid, [this](QEvent *event) {
        // DpndCutState is -1 while no term is being moved. Esc is then passed on, so that it can
        // still end an open cell editor in the grid.
        if (!isEsc(event) || Panels->dpnd.DpndCutState == -1)
            return false;
        guarded(QStringLiteral("DpndDBGridKeyPress"), [this] { DpndCancelMove(); });
        return true;
    }));
    // A double click on the term grid, on a row or on the empty grid, goes
    // to the coefficient; the view then opens the editor where it does.
    DpndDBGrid->viewport()->installEventFilter(
        new GridWatch(DpndDBGrid->viewport(), [this](QEvent *event) {
            // The viewport is watched because an item view gets its mouse events there, and its
            // doubleClicked signal is not sent for a click outside the rows. The filter returns
            // false afterwards, so the view still handles the double click with the coefficient
            // cell already current.
            if (event->type() == QEvent::MouseButtonDblClick)
                guarded(QStringLiteral("DpndDBGridDblClick"), [this] { DpndDBGridDblClick(); });
            return false;
        }));
    // The term being moved is drawn fuchsia and bold.
    DpndDBGrid->onDrawCell = [this](int row, int, DBGridCellStyle &style) {
        const RationDpndEditor &e = Panels->dpnd;
        DataLink *l = DpndDBGrid->dataLink();
        if (!l || e.DpndCutState == -1 ||
            l->value(row, QStringLiteral("LDPND_CODE")).toInt() != e.DpndCutState)
            return;
        style.foreground = Qt::magenta;
        style.font.setBold(true);
    };

    // Esc in the parameter grid ends a move of rows or the marking of a
    // group.
    ParamDBGrid->installEventFilter(new GridWatch(ParamDBGrid, [this](QEvent *event) {
        // Two states are ended here: a move that waits for its paste, and a marking that has not
        // become a move yet. In any other state Esc belongs to the grid.
        if (!isEsc(event) || (!Panels->params.movePending() && !CutPanel->isVisible()))
            return false;
        guarded(QStringLiteral("ParamDBGridKeyPress"), [this] { ParamCancelMove(); });
        return true;
    }));
    connect(ParamDBGrid, &QTableView::clicked, this, [this](const QModelIndex &i) {
        guarded(QStringLiteral("ParamDBGridCellClick"), [&] { ParamDBGridCellClick(i.column()); });
    });
    // Tab out of the value column ends its edit as a click on the other
    // cell does.
    connect(ParamDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // A move to another row is left alone, as is a reset, which leaves an invalid cell
                // on one side. The step is also skipped while the table's controls are disabled,
                // since the program is then moving the row, and while a cell editor is open, since
                // posting would cut the typing short.
                if (!current.isValid() || !previous.isValid() || current.row() != previous.row() ||
                    current.column() == previous.column() ||
                    Session->DParamTable.controlsDisabled() || ParamDBGrid->isCellEditing())
                    return;
                guarded(QStringLiteral("ParamDBGridCellClick"),
                        [&] { ParamDBGridCellClick(current.column()); });
            });
    connect(ParamDBGrid, &DBGrid::titleClicked, this, [this](int column) {
        guarded(QStringLiteral("ParamDBGridTitleClick"), [&] { ParamDBGridTitleClick(column); });
    });
    // Leaving the parameter grid posts the value being edited; a refused one
    // keeps the focus in the grid (and the ration locked) until it is mended.
    // Another window taking the focus (a message, a popup, the palette) is no
    // leaving.
    connect(ParamDBGrid, &DBGrid::exited, this,
            [this] { guarded(QStringLiteral("ParamDBGridExit"), [this] { ParamDBGridExit(); }); });

    // The palette's "Преглед и печат" goes through the generic preview.
    if (!TOperFuncForm::printer)
        TOperFuncForm::printer = [](TOperFuncForm &palette) { PrintOperFunc(palette); };
}

// Gives up the move begun by NDpndCutClick and switches back on what that method switched off, the
// list of indicators and BSave.
void TDAJBIFORM::DpndCancelMove()
{
    RationDpndEditor &e = Panels->dpnd;
    CutPasteGrid grid = GridCutPaste(&e.terms(), DpndDBGrid, DpndDBNavi);
    // The move took no lock of its own: the editor keeps the window's.
    CancelCutRows(grid, e.DpndCutState, nullptr, {});
    OprPanel->setEnabled(true);
    BSave->setEnabled(true);
    // The moving mark is decided while drawing, so the grid must be painted again for the colour
    // to go.
    DpndDBGrid->viewport()->update();
}

// Ends both a pending move and a marking; Esc and CutSpeedButtonClick come here. The lock taken by
// PMultiClick is not given back in this method: that is left to the params model, which got the
// unlock callback in connectPanels.
void TDAJBIFORM::ParamCancelMove()
{
    CutPasteGrid grid = GridCutPaste(&Session->DParamTable, ParamDBGrid, ParamDBNavi, CutPanel);
    Panels->params.CancelMove(grid);
    NaviPanel->setEnabled(true);
    ParamDBGrid->viewport()->update();
}

// Reached by a click and also by a change of column within a row. While a move is pending or a
// group is being marked, a click serves to pick rows and must not post anything.
void TDAJBIFORM::ParamDBGridCellClick(int column)
{
    db::Table &t = Session->DParamTable;
    if (!t.active() || Panels->params.movePending() || CutPanel->isVisible())
        return;
    // Only the value is typed into; a click elsewhere ends a pending edit.
    if (column == ParamDBGrid->columnIndex(QStringLiteral("DPARAM_STOIN")))
        return;
    // The result of the post is not looked at here. A value that is refused leaves the row in
    // edit, and ParamDBGridExit tries again when the grid is left.
    if (t.state() != db::Table::State::Browse)
        ParamDBGrid->postEdit();
}

// Puts the parameters in order after a click on the title of the name column. It does nothing
// unless a ration is open, the table is in browse state and no move is pending, because reordering
// rows under an edit or a move would disturb both.
void TDAJBIFORM::ParamDBGridTitleClick(int column)
{
    if (column != ParamDBGrid->columnIndex(QStringLiteral("DPARAM_CalcNAME")) ||
        !Session->rationOpen() || !Session->DParamTable.active() ||
        Session->DParamTable.state() != db::Table::State::Browse || Panels->params.movePending())
        return;
    // The new order is written as one transaction, and the commit is reached only if
    // OrderNeededParams returns without an exception.
    db::Transaction tx;
    RationCompose(*Session, composeHost()).OrderNeededParams();
    tx.commit();
}

void TDAJBIFORM::ParamDBGridExit()
{
    db::Table &t = Session->DParamTable;
    if (!t.active() || t.state() == db::Table::State::Browse)
        return;
    if (!ParamDBGrid->postEdit())
        ParamDBGrid->setFocus();
}

// Replaces the palette. The old one is deleted in any case, so shown = false just removes it. With
// true a new one is created but stays hidden until NOperFuncClick asks for it.
void TDAJBIFORM::CreateOperFuncForm(bool shown)
{
    FreeOperFuncForm();
    if (!shown)
        return;
    // The palette is a help only: a ration opens without it when it cannot
    // be created.
    try {
        OperFuncForm = new TOperFuncForm(this);
        OperFuncForm->hide();
    } catch (const std::exception &) {
        OperFuncForm = nullptr;
    }
}

void TDAJBIFORM::FreeOperFuncForm()
{
    // Deleting a null pointer does nothing, so no test is needed. The pointer is cleared because
    // NOperFuncClick takes a null one as the sign to create a new palette.
    delete OperFuncForm;
    OperFuncForm = nullptr;
}

// ---------------------------------------------------------------------------
// Dependency editor

namespace {

// Copies the three texts the model has built into the window's labels. It does not rebuild them:
// after a change of terms the caller needs ShowDpndFormula, or a model method that does the same,
// first.
void showFormula(TDAJBIFORM &w)
{
    RationDpndEditor &e = w.panels()->dpnd;
    w.LDpndUp->setText(e.LDpndUp);
    w.LDpnd->setText(e.LDpnd);
    w.LForm->setText(e.LForm);
    w.PlaceFormulaLine();
}

} // namespace

// Opens the editor for one side of the current indicator; the side is handed to the model
// unchanged. A concentrate has no dependency editor, so the call returns at once for it. While the
// editor is open, the indicator grid and the chooser panel are disabled so that the current
// indicator cannot change under it.
void TDAJBIFORM::OpenDpndEditor(int side)
{
    if (!Session->rationOpen() || Session->DjbKind == RationSession::Concentrate)
        return;
    RationPanelsHost &p = *Panels;
    RcPkztDBGrid->setEnabled(false);
    DpndPanel->show();
    AllPkztPanel->setEnabled(false);
    p.dpndShown = true;
    // The panel, the flag and the disabled neighbours are set before the model is asked. If it
    // declines, all four are put back, and the list of indicators has not been opened yet.
    if (!p.dpnd.OpenDpndEditor(side)) {
        p.dpndShown = false;
        DpndPanel->hide();
        RcPkztDBGrid->setEnabled(true);
        AllPkztPanel->setEnabled(true);
        return;
    }
    p.openList();
    showFormula(*this);
    // the caption names the indicator: the strip and the list beside it are
    // laid out again for it
    ResizingDjbForm();
    SplitRationView();
    // Cancelling the editor in the middle of a move can leave these two disabled, so each opening
    // starts with them switched on.
    OprPanel->setEnabled(true);
    BSave->setEnabled(true);
}

// Save() tells whether the editor was closed. On false it stays open with its panel, list and
// disabled neighbours unchanged, so the user can correct the terms and try again.
void TDAJBIFORM::BSaveClick()
{
    RationPanelsHost &p = *Panels;
    if (!p.dpnd.isOpen())
        return;
    bool closed = false;
    try {
        closed = p.dpnd.Save();
    } catch (...) {
        // An exception can come after the model has already closed its editor. The window must
        // then be brought back in step, or the indicator grid would stay disabled beside an editor
        // that no longer exists. If the model is still open, the panel stays. The exception is
        // passed on in both cases, for the caller to report.
        closed = !p.dpnd.isOpen();
        if (closed) {
            p.dpndShown = false;
            p.closeList();
            DpndPanel->hide();
            RcPkztDBGrid->setEnabled(true);
            AllPkztPanel->setEnabled(true);
        }
        throw;
    }
    if (!closed)
        return;
    p.dpndShown = false;
    p.closeList();
    DpndPanel->hide();
    SplitRationView();
    RcPkztDBGrid->setEnabled(true);
    AllPkztPanel->setEnabled(true);
    // The focus is set after the grid has been enabled, because Qt ignores setFocus on a disabled
    // widget.
    RcPkztDBGrid->setFocus();
}

// Unlike BSaveClick, this has no test for an open editor and no refusal: whatever the model does
// in Cancel(), the panel is hidden and the neighbours are enabled again.
void TDAJBIFORM::BCancelClick()
{
    RationPanelsHost &p = *Panels;
    p.dpnd.Cancel();
    p.dpndShown = false;
    p.closeList();
    DpndPanel->hide();
    SplitRationView();
    RcPkztDBGrid->setEnabled(true);
    AllPkztPanel->setEnabled(true);
}

void TDAJBIFORM::DListDBGridDblClick()
{
    RationPanelsHost &p = *Panels;
    if (!p.dpnd.isOpen() || !p.PListTable.active() || p.PListTable.isEmpty())
        return;
    const qint32 c = p.PListTable.field(QStringLiteral("PKZT_CODE ID")).asInteger();
    p.dpnd.AddDefining(c);
    // The formula is rebuilt with the limit already in use, so adding a term does not change how
    // much of it is shown. The labels are filled afterwards from the rebuilt texts.
    p.dpnd.ShowDpndFormula(p.dpnd.DpndFormulaLimit);
    showFormula(*this);
}

// The model decides whether the double click means anything; on false neither the formula nor the
// current cell changes.
void TDAJBIFORM::DpndDBGridDblClick()
{
    RationDpndEditor &e = Panels->dpnd;
    if (!e.TermsDoubleClicked())
        return;
    showFormula(*this);
    const int col = DpndDBGrid->columnIndex(QStringLiteral("LDPND_SKOEF"));
    DataLink *l = DpndDBGrid->dataLink();
    if (col >= 0 && l && l->isOpen() && l->rowCount() > 0) {
        // A link without a current row gives a negative number, which max() turns into row 0,
        // valid here because rowCount() was found to be above zero. The current cell is set only
        // when it differs, to avoid a needless change of cell.
        const QModelIndex at = DpndDBGrid->model()->index(std::max(0, l->currentRow()), col);
        if (at != DpndDBGrid->currentIndex())
            DpndDBGrid->setCurrentIndex(at);
    }
}

// Sets the enabled state of the term popup's items. A closed table counts as 0 rows. Moving needs
// at least two terms: with one, deletion is possible but Cut is not, and with two and no edit or
// move pending both are. Paste is the opposite of Cut, as it needs a pending move.
void TDAJBIFORM::DpndPopupPopup()
{
    RationDpndEditor &e = Panels->dpnd;
    db::Table &t = e.terms();
    const bool moving = e.DpndCutState != -1;
    const bool editing = t.active() && t.state() != db::Table::State::Browse;
    const int rows = t.active() ? t.recordCount() : 0;
    item(QStringLiteral("NFreeTerm"))->setEnabled(e.isOpen() && e.freeTermAllowed());
    item(QStringLiteral("NDelTerm"))->setEnabled(!moving && rows > 0);
    item(QStringLiteral("NDpndCut"))->setEnabled(!moving && rows >= 2 && !editing);
    item(QStringLiteral("NDpndPaste"))->setEnabled(moving && rows >= 2);
    item(QStringLiteral("NDpndOperFunc"))->setEnabled(!moving);
}

// AddFreeTerm and DeleteTerm return whether something was changed; the labels are refreshed only
// then.
void TDAJBIFORM::NFreeTermClick()
{
    if (Panels->dpnd.AddFreeTerm())
        showFormula(*this);
}

void TDAJBIFORM::NDelTermClick()
{
    if (Panels->dpnd.DeleteTerm())
        showFormula(*this);
}

void TDAJBIFORM::NDpndCutClick()
{
    RationDpndEditor &e = Panels->dpnd;
    // A term still being edited is posted first, so that the move starts from stored rows. If the
    // row is refused, no move is begun.
    if (!e.PostDpndRow())
        return;
    CutPasteGrid grid = GridCutPaste(&e.terms(), DpndDBGrid, DpndDBNavi);
    // The editor holds the window's lock; the move takes and gives back none.
    if (StartCutRows(grid, QStringLiteral("LDPND_ORDER"), QStringLiteral("LDPND_CODE"), {}, nullptr,
                     e.DpndCutState)) {
        // Until the move is pasted or given up, no indicator can be added as a term and the
        // dependency cannot be saved half reordered. BCancel stays enabled as a way out.
        OprPanel->setEnabled(false);
        BSave->setEnabled(false);
    }
}

void TDAJBIFORM::NDpndPasteClick()
{
    RationDpndEditor &e = Panels->dpnd;
    CutPasteGrid grid = GridCutPaste(&e.terms(), DpndDBGrid, DpndDBNavi);
    PasteCutRows(grid, QStringLiteral("LDPND_ORDER"), QStringLiteral("LDPND_CODE"), {}, nullptr,
                 e.DpndCutState);
    // The terms now stand in another order, so the formula text is built again before it is shown.
    e.ShowDpndFormula(e.DpndFormulaLimit);
    showFormula(*this);
    OprPanel->setEnabled(true);
    BSave->setEnabled(true);
}

void TDAJBIFORM::NOperFuncClick()
{
    // The palette may be missing, because CreateOperFuncForm accepts a failed creation silently.
    // Here the user asked for it, so a failure is not caught and reaches the caller.
    if (!OperFuncForm)
        OperFuncForm = new TOperFuncForm(this);
    OperFuncForm->showPalette();
}

// ---------------------------------------------------------------------------
// Indicator chooser

void TDAJBIFORM::OpenPkztList(quint8 mode)
{
    // Opens the list of catalogue indicators in one of two modes, reference or adding.
    // PListDBGridDblClick and the Esc action branch on the mode stored in the host.
    if (!Session->rationOpen())
        return;
    RationPanelsHost &p = *Panels;
    p.mode = mode;
    Session->PkztListMode = mode;
    p.listShown = true;
    AllPkztPanel->show();
    // This lock outlives the method. It is given back once by whichever way closes the list: Esc
    // or a choice in reference mode, or ClosePkztList.
    LockRationUi();
    p.openList();
    LNabl->setText(mode == RationChooser::Reference ? QStringLiteral("Отчита се относно")
                                                    : QStringLiteral("Наблюдавани показатели"));
    if (mode == RationChooser::Reference)
        PListDBGrid->setFocus();
}

void TDAJBIFORM::NAddPkztClick()
{
    OpenPkztList(RationChooser::Adding);
}

// In reference mode one double click makes the choice and closes the list. In adding mode the list
// stays open, so several indicators can be added one after another until ClosePkztList ends it.
void TDAJBIFORM::PListDBGridDblClick()
{
    RationPanelsHost &p = *Panels;
    if (!p.listShown || !p.PListTable.active() || p.PListTable.isEmpty())
        return;
    // The code is read first, because in reference mode the list is closed before the choice is
    // carried out and its current row can then no longer be asked.
    const qint32 c = p.PListTable.field(QStringLiteral("PKZT_CODE ID")).asInteger();
    if (p.mode == RationChooser::Reference) {
        UnlockRationUi();
        AllPkztPanel->hide();
        p.listShown = false;
        p.closeList();
        p.chooser.ChooseReference(c);
        Session->PkztListMode = 255;
        RcPkztDBGrid->setFocus();
        return;
    }
    // The indicator is added for the animal selected in the tree. With no current node, or with
    // one that carries no data, the animal of the open ration is used.
    QTreeWidgetItem *node = AnimalTree->currentItem();
    const qint32 animal =
        node && TreeView::hasNodeData(node) ? animalCode(node) : Session->DjbAnimalCode;
    p.chooser.AddObservedIndicator(animal, c);
    p.PListTable.refresh();
}

// Closes the list and brings the ration up to date. The lock is given back first, and the
// recalculation is done once for all the added indicators instead of after every double click.
void TDAJBIFORM::ClosePkztList()
{
    RationPanelsHost &p = *Panels;
    AllPkztPanel->hide();
    p.listShown = false;
    p.closeList();
    UnlockRationUi();
    if (Session->rationOpen()) {
        // The indicators just added get their values at once.
        RationCompose c(*Session, composeHost());
        // Formulas are recalculated before the quantities, and the check comes last, so that it
        // sees the final values. For a concentrate the formula step is left out.
        if (Session->DjbKind != RationSession::Concentrate)
            c.RecalcFormulas();
        c.QuantityChanged();
        c.CheckToward();
    }
    // The work goes on in the indicator grid.
    RcPkztDBGrid->setFocus();
    Session->PkztListMode = 255;
}

// ---------------------------------------------------------------------------
// Parameters

void TDAJBIFORM::BParamYesClick()
{
    if (!Session->rationOpen())
        return;
    Panels->params.StoreDefaults(Session->DjbAnimalCode);
}

// Sets the states of the parameter popup. Cut and marking share one condition: at least two rows,
// no pending move, no edit and no marking in progress. Multi-selection mode is the sign of a
// marking, as PMultiClick switches it on.
void TDAJBIFORM::CutPastePopupPopup()
{
    RationParamsPanel &m = Panels->params;
    db::Table &t = Session->DParamTable;
    const bool editing = t.active() && t.state() != db::Table::State::Browse;
    const bool multi = ParamDBGrid->selectionMode() == QAbstractItemView::MultiSelection;
    const bool two = t.active() && t.recordCount() >= 2;
    const bool free = two && !m.movePending() && !editing && !multi;
    item(QStringLiteral("PCut"))->setEnabled(free);
    item(QStringLiteral("PMulti"))->setEnabled(free);
    // With no current row this is an empty string. Paste is refused when the current row belongs
    // to the cut group: with codes 5 and 7 cut, it is disabled on row 7 and enabled on row 9.
    const QString current =
        t.active() && !t.isEmpty() ? t.field(QStringLiteral("DPARAM_PCODE")).asString() : QString();
    item(QStringLiteral("PPaste"))
        ->setEnabled(two && m.movePending() && !multi && !m.ParamCutCodes.contains(current));
    // The estimate needs a needed parameter with a non-zero value.
    bool estim = false;
    // The order of the tests matters: the fields are read only once the table is known to be open
    // and not empty, and the value is converted only after the null test, so an unset value does
    // not pass for zero.
    if (t.active() && !t.isEmpty() && !editing && !multi && !m.movePending()) {
        const db::Field &value = t.field(QStringLiteral("DPARAM_STOIN"));
        estim = t.field(QStringLiteral("DPARAM_NEED")).asBoolean() && !value.isNull() &&
                !RealEqual(3, value.asFloat(), 0.0);
    }
    item(QStringLiteral("NEstim"))->setEnabled(estim);
}

void TDAJBIFORM::PCutClick()
{
    CutPasteGrid grid = GridCutPaste(&Session->DParamTable, ParamDBGrid, ParamDBNavi, CutPanel);
    Panels->params.Cut(grid);
}

void TDAJBIFORM::PPasteClick()
{
    CutPasteGrid grid = GridCutPaste(&Session->DParamTable, ParamDBGrid, ParamDBNavi, CutPanel);
    Panels->params.Paste(grid);
    // Cutting a marked group starts with PMultiClick, which disables this panel, so it is enabled
    // again once the paste is done.
    NaviPanel->setEnabled(true);
}

void TDAJBIFORM::PMultiClick()
{
    db::Table &t = Session->DParamTable;
    if (Panels->params.movePending() || t.recordCount() < 2)
        return;
    // A pending edit is posted before anything else is changed. If the post throws, the grid is
    // still in its usual mode, nothing is locked and CutPanel has not been shown.
    if (t.state() != db::Table::State::Browse)
        t.post();
    NaviPanel->setEnabled(false);
    // Whole rows are selected, because the drawing code and the later cut work with rows. In
    // multi-selection mode each click adds or removes a row without a modifier key.
    ParamDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ParamDBGrid->setSelectionMode(QAbstractItemView::MultiSelection);
    CutPanel->show();
    LockRationUi(false, false, true);
}

void TDAJBIFORM::CutSpeedButtonClick()
{
    if (ParamDBGrid->selectionMode() != QAbstractItemView::MultiSelection)
        return;
    // The marked rows are taken from the grid's selection, so they must be read while it is still
    // in multi-selection mode; the test above makes sure of that.
    CutPasteGrid grid = GridCutPaste(&Session->DParamTable, ParamDBGrid, ParamDBNavi, CutPanel);
    // Nothing marked to move: marking ends as Esc ends it, or the view would
    // stay locked with no move to paste or cancel.
    if (grid.markedRows().isEmpty() || !Panels->params.Cut(grid))
        ParamCancelMove();
}

void TDAJBIFORM::ParamDBGridDblClick(int column)
{
    if (ParamDBGrid->columnIndex(QStringLiteral("DPARAM_DEFAULT")) == column)
        Panels->params.ToggleDefault();
}

// Runs the parameter catalogue over tables the ration is using. The dialog may close, reorder or
// move them, so their open state, current rows and the unit table's index are noted first and
// restored afterwards. The parameter model then takes over the changes, and the palette is
// rebuilt.
void TDAJBIFORM::BDBEditClick()
{
    RationSession &s = *Session;
    if (!s.rationOpen() || !DM)
        return;
    db::Table &dim = DM->PardimTable;
    db::Table &par = DM->ParamTable;
    db::Table &t = s.DParamTable;
    // Gives 0 for a closed or empty table. restore() below looks up only codes above 0, so in that
    // case no row is searched for.
    auto current = [](db::Table &table, const char *field) {
        return table.active() && !table.isEmpty()
                   ? table.field(QString::fromLatin1(field)).asInteger()
                   : 0;
    };
    const bool dimOpen = dim.active(), parOpen = par.active();
    const qint32 dimCode = current(dim, "PARDIM_CODE");
    const qint32 parCode = current(par, "PARAM_CODE");
    const qint32 rowCode = current(t, "DPARAM_PCODE");
    const QString dimIndex = dim.indexFieldNames();
    // The grid is detached and the calculation switched off while the dialog works on the tables.
    // Both are switched on again here only when the dialog throws; on every later path
    // AfterParamCatalogue is called, and it gets the row to return to.
    t.disableControls();
    s.ParamCalcOn = false;
    bool oznChanged = false;
    try {
        TParamsForm form(this);
        // Without its delete button the catalogue keeps the former
        // designations for the ration's formulas.
        form.ParamDBNavi->setButtonVisible(DBNavigator::Delete, false);
        Modal::run(&form);
        // The flag is copied out because the form is destroyed at the end of this block, before
        // the tables are restored.
        oznChanged = form.OznChanged;
    } catch (...) {
        s.ParamCalcOn = true;
        t.enableControls();
        throw;
    }
    Hourglass busy;
    auto restore = [](db::Table &table, bool open, const char *field, qint32 code) {
        // A table that was closed before the dialog is left alone. One that was open is reopened
        // if the dialog closed it, and then set back on its former row when there was one.
        if (open && !table.active())
            table.open();
        if (open && code > 0)
            table.locate(QString::fromLatin1(field), code);
    };
    try {
        // The index is put back before the row is located, so that the row is found in the order
        // the window had before. It is set only when it differs.
        if (dimOpen && dim.indexFieldNames() != dimIndex)
            dim.setIndexFieldNames(dimIndex);
        restore(dim, dimOpen, "PARDIM_CODE", dimCode);
        restore(par, parOpen, "PARAM_CODE", parCode);
    } catch (...) {
        // When restoring fails the model is still told that the dialog is over, but with false in
        // place of oznChanged; then the error is passed on.
        Panels->params.AfterParamCatalogue(false, rowCode);
        throw;
    }
    Panels->params.AfterParamCatalogue(oznChanged, rowCode);
    // A new palette, hidden, shows the catalogue as it is now.
    CreateOperFuncForm(s.DjbKind != RationSession::Concentrate);
}

// The three editing commands and the update need a current restriction. The update is hidden for a
// concentrate, not just disabled.
void TDAJBIFORM::RestrPopupPopup()
{
    const bool rows = Session->RestrTable.active() && !Session->RestrTable.isEmpty();
    item(QStringLiteral("NRestrMin"))->setEnabled(rows);
    item(QStringLiteral("NRestrMax"))->setEnabled(rows);
    item(QStringLiteral("NSVRestr"))->setEnabled(rows);
    QAction *update = item(QStringLiteral("NOneRestrUpdate"));
    update->setVisible(Session->DjbKind != RationSession::Concentrate);
    update->setEnabled(rows);
}

void TDAJBIFORM::NRestrMinClick()
{
    // The formula edit is begun before the cell is opened, because opening it raises editStarted,
    // whose handler skips an edit that has already begun. True stands for the minimum, false for
    // the maximum, here and in ToggleBalance.
    Panels->restr.BeginFormulaEdit(true);
    RestrDBGrid->setCurrentIndex(
        RestrDBGrid->model()->index(std::max(0, RestrDBGrid->currentIndex().row()),
                                    RestrDBGrid->columnIndex(QStringLiteral("RESTR_FMIN"))));
    // The cast selects QAbstractItemView's public edit() with one argument, whatever DBGrid
    // declares under the same name. The row above is at least 0, so a grid without a current cell
    // starts on its first row.
    static_cast<QAbstractItemView *>(RestrDBGrid)->edit(RestrDBGrid->currentIndex());
}

void TDAJBIFORM::NRestrMaxClick()
{
    Panels->restr.BeginFormulaEdit(false);
    RestrDBGrid->setCurrentIndex(
        RestrDBGrid->model()->index(std::max(0, RestrDBGrid->currentIndex().row()),
                                    RestrDBGrid->columnIndex(QStringLiteral("RESTR_FMAX"))));
    static_cast<QAbstractItemView *>(RestrDBGrid)->edit(RestrDBGrid->currentIndex());
}

// Returns true when the table is closed, has nothing to post or has accepted the row. On false the
// row was refused and is still in edit, the focus is back in the grid, and a caller should not go
// on with work that relies on the stored limits.
bool TDAJBIFORM::PostRestrEdit()
{
    db::Table &t = Session->RestrTable;
    if (!t.active() || t.state() == db::Table::State::Browse)
        return true;
    if (!RestrDBGrid->postEdit()) {
        RestrDBGrid->setFocus();
        return false;
    }
    return true;
}

void TDAJBIFORM::RestrDBGridColEnter()
{
    db::Table &t = Session->RestrTable;
    // An open cell editor means the user is still typing, so the row is not posted under it.
    if (!t.active() || t.state() == db::Table::State::Browse || RestrDBGrid->isCellEditing())
        return;
    // A refused formula keeps the row in edit; its message comes when the
    // user leaves the grid.
    RationRestrPanel &r = Panels->restr;
    // The former value is kept and put back on every way out, also when the post throws, so a
    // caller that had already set the silence does not lose it.
    const bool silent = r.SilentPost;
    r.SilentPost = true;
    try {
        // db::Abort is the refusal itself and is dropped on purpose, leaving the row in edit. Any
        // other exception is a real failure and is passed on after the flag is put back.
        t.post();
    } catch (const db::Abort &) {
    } catch (...) {
        r.SilentPost = silent;
        throw;
    }
    r.SilentPost = silent;
}

void TDAJBIFORM::RestrDBGridExit()
{
    PostRestrEdit();
}

// Double clicks on the two balance columns switch them at once, those on the formula columns open
// the formula for editing, and the remaining columns do nothing here.
void TDAJBIFORM::RestrDBGridDblClick(int column)
{
    if (column == RestrDBGrid->columnIndex(QStringLiteral("RESTR_BMIN")))
        Panels->restr.ToggleBalance(true);
    else if (column == RestrDBGrid->columnIndex(QStringLiteral("RESTR_BMAX")))
        Panels->restr.ToggleBalance(false);
    else if (column == RestrDBGrid->columnIndex(QStringLiteral("RESTR_FMIN")))
        NRestrMinClick();
    else if (column == RestrDBGrid->columnIndex(QStringLiteral("RESTR_FMAX")))
        NRestrMaxClick();
}
