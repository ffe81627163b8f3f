/*
 * Two dialogs, each showing one catalogue in a grid with a navigator: the parameters, with their
 * units, sorting and moves by cut and paste, and the list of units, which the first dialog opens.
 * The rules for moving and closing the parameters sit in TParamsCatalog; the forms turn clicks and
 * keys into calls on the catalogues and then refresh the link or the controls. Handlers that
 * change the state of a move call UpdateMoveControls afterwards. Closing goes through done(),
 * which can refuse, and the destructors detach the grids because the catalogues are destroyed
 * before the child widgets.
 */
#include "indicators/Params.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DclDjb.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TableDataLink.h"

using db::Table;

namespace {

// The object name is the key by which CutPastePopupPopup finds the action again. The shortcut is
// limited to the widget that holds the action and its children, so it takes effect in the grid
// once the actions are added there.
QAction *item(QMenu *menu, const QString &name, const QString &caption,
              const QKeySequence &shortcut = QKeySequence())
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return a;
}

} // namespace

// m_params has to be declared ahead of OznChanged in the class: members are initialized in the
// order of declaration, and the initializer of OznChanged reads through m_params.
TParamsForm::TParamsForm(QWidget *parent)
    : QDialog(parent), m_params(std::make_unique<TParamsCatalog>()),
      OznChanged(m_params->OznChanged)
{
    setObjectName(QStringLiteral("ParamsForm"));
    setWindowTitle(QStringLiteral("ПАРАМЕТРИ, ОПРЕДЕЛЯЩИ НОРМИТЕ"));
    auto *h = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    CutPanel = new QWidget(this);
    CutPanel->setObjectName(QStringLiteral("CutPanel"));
    auto *cutLayout = new QHBoxLayout(CutPanel);
    auto *cutButton = new QToolButton(CutPanel);
    cutButton->setObjectName(QStringLiteral("CutSpeedButton"));
    cutButton->setText(QStringLiteral("Преместване (Cut)"));
    cutLayout->addWidget(cutButton);
    cutLayout->addStretch();
    // Hidden until a group is being marked; UpdateMoveControls shows it.
    CutPanel->hide();
    left->addWidget(CutPanel);
    ParamDBGrid = new DBGrid(this);
    ParamDBGrid->setObjectName(QStringLiteral("ParamDBGrid"));
    left->addWidget(ParamDBGrid, 1);
    ParamDBNavi = new DBNavigator(this);
    ParamDBNavi->setObjectName(QStringLiteral("ParamDBNavi"));
    ParamDBNavi->setButtonVisible(DBNavigator::Refresh, false);
    left->addWidget(ParamDBNavi);
    h->addLayout(left, 1);
    auto *side = new QVBoxLayout;
    // Each button made here also goes into m_sideButtons, the list that UpdateMoveControls
    // disables while a move is pending.
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        side->addWidget(b);
        m_sideButtons << b;
        return b;
    };
    BDims = button("BDims", QStringLiteral("Мерки"));
    QPushButton *preview = button("BPreview", QStringLiteral("PrintPreview"));
    QPushButton *print = button("BPrint", QStringLiteral("Печат"));
    QPushButton *closeButton = button("BClose", QStringLiteral("Затвори"));
    side->addStretch();
    h->addLayout(side);

    TParamsCatalog &p = *m_params;
    p.Open();
    m_link = new TableDataLink(&p.ParamTable(), this);
    // PARAM_NAME is at index 1, the index at which lockMassName below sets the read-only flag.
    // PARAM_CalcDIM is tested by name in PopupForColumn and in the title click.
    ParamDBGrid->setColumns(
        {GridColumn(QStringLiteral("PARAM_ORDER"), QStringLiteral("№"), 40),
         GridColumn(QStringLiteral("PARAM_NAME"), QStringLiteral("Параметър"), 260, false),
         GridColumn(QStringLiteral("PARAM_OZN"), QStringLiteral("Озн."), 70, false),
         GridColumn(QStringLiteral("PARAM_CalcDIM"), QStringLiteral("Мярка"), 90)});
    ParamDBGrid->setDataLink(m_link);
    ParamDBNavi->setDataLink(m_link);
    // Applied once the columns exist. The destructor saves the layout under the same name.
    LoadGridLayout(ParamDBGrid, GridLayoutPath(QStringLiteral("PARAM")));

    CutPastePopup = new QMenu(this);
    CutPastePopup->setObjectName(QStringLiteral("CutPastePopup"));
    ConnectCommand(item(CutPastePopup, QStringLiteral("NCut"), QStringLiteral("Преместване (Cut)"),
                        QKeySequence(Qt::CTRL | Qt::Key_R)),
                   &QAction::triggered, this, &TParamsForm::NCutClick);
    ConnectCommand(item(CutPastePopup, QStringLiteral("NPaste"),
                        QStringLiteral("Поставяне (Paste)"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
                   &QAction::triggered, this, &TParamsForm::NPasteClick);
    ConnectCommand(item(CutPastePopup, QStringLiteral("NMulti"),
                        QStringLiteral("Маркиране на група"), QKeySequence(Qt::CTRL | Qt::Key_G)),
                   &QAction::triggered, this, &TParamsForm::NMultiClick);
    connect(CutPastePopup, &QMenu::aboutToShow, this, &TParamsForm::CutPastePopupPopup);
    // The grid owns the same actions as the menu, so their shortcuts work without the menu being
    // open.
    ParamDBGrid->addActions(CutPastePopup->actions());
    DimPopup = new QMenu(this);
    DimPopup->setObjectName(QStringLiteral("DimPopup"));
    BuildDimPopup();
    ParamDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ParamDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu depends on the column of the current cell, not on the position of the click; a
        // null menu means that none is shown.
        if (QMenu *m = PopupForColumn(ParamDBGrid->currentIndex().column()))
            m->exec(ParamDBGrid->viewport()->mapToGlobal(pos));
    });
    connect(ParamDBGrid, &DBGrid::titleClicked, this, &TParamsForm::ParamDBGridTitleClick);
    ConnectCommand(cutButton, &QToolButton::clicked, this, &TParamsForm::CutSpeedButtonClick);
    ConnectCommand(BDims, &QPushButton::clicked, this, &TParamsForm::BDimsClick);
    ConnectCommand(preview, &QPushButton::clicked, this, [this] { PrintParams(1); });
    ConnectCommand(print, &QPushButton::clicked, this, [this] { PrintParams(2); });
    // Goes through done() like Escape and the window's close button, so the same conditions for
    // closing hold for the three of them.
    ConnectCommand(closeButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Lets eventFilter see Escape before the grid does.
    ParamDBGrid->installEventFilter(this);
    // Leaving the grid posts the pending row. Opening its own cell editor,
    // a message box or a popup is no leaving.
    connect(ParamDBGrid, &DBGrid::exited, this, &TParamsForm::ParamDBGridExit);
    // The live-weight parameter's name cannot be typed into; every other
    // row's can, a new row's too (an insert starts no move to another row,
    // only a change of the table's state).
    const auto lockMassName = [this] {
        const bool mass = m_params->CurrentIsMass();
        // The columns are announced as changed just when the flag really flips, not on every move
        // between rows.
        if (ParamDBGrid->columns().size() > 1 && ParamDBGrid->columns().at(1).readOnly != mass) {
            ParamDBGrid->column(1).readOnly = mass;
            ParamDBGrid->columnsChanged();
        }
    };
    connect(&p.ParamTable(), &Table::currentChanged, this, lockMassName);
    connect(&p.ParamTable(), &Table::stateChanged, this, lockMassName);
    resize(640, 420);
}

TParamsForm::~TParamsForm()
{
    // Set first, so a loss of focus while the form is being torn down does not make
    // ParamDBGridExit post a row.
    m_closing = true;
    ParamDBGrid->removeEventFilter(this);
    if (!SettingsFolder.isEmpty())
        ParamDBGrid->saveLayout(GridLayoutPath(QStringLiteral("PARAM")));
    // The grid and the navigator are children, deleted by the base class after m_params is gone;
    // without this they would still be linked to its table.
    ParamDBGrid->setDataLink(nullptr);
    ParamDBNavi->setDataLink(nullptr);
    // A row still being edited at this point is dropped, not posted.
    if (m_params->Editing())
        m_params->ParamTable().cancel();
}

void TParamsForm::BuildDimPopup()
{
    // Built anew each time, since the units may have changed in the unit dialog; clearing also
    // removes the actions of the former units.
    DimPopup->clear();
    auto add = [this](qint32 code, const QString &name) {
        QAction *a = DimPopup->addAction(name);
        a->setObjectName(QStringLiteral("Dim_%1").arg(code));
        // The code is captured by value, because the loop variable it came from is gone by the
        // time the action is triggered.
        ConnectCommand(a, &QAction::triggered, this, [this, code] {
            m_params->SetUnit(code);
            m_link->refresh();
        });
    };
    for (const auto &u : m_params->Units())
        add(u.first, u.second);
    // Code 0 is the choice of no unit and is offered even when the list of units is empty.
    add(0, QStringLiteral("Без мярка"));
}

// Returns null when there is no row to act on, or while a group is being marked, when a click
// serves the selection. A new row in an empty table counts as a row, because the catalogue is then
// editing.
QMenu *TParamsForm::PopupForColumn(int column)
{
    TParamsCatalog &p = *m_params;
    if ((p.IsEmpty() && !p.Editing()) || p.Marking)
        return nullptr;
    const bool unitColumn = column >= 0 && column < ParamDBGrid->columns().size() &&
                            ParamDBGrid->columns().at(column).fieldName == u"PARAM_CalcDIM";
    // The live-weight row offers no choice of unit; a click in its unit column gets the cut and
    // paste menu instead.
    if (unitColumn && !p.CurrentIsMass())
        return DimPopup;
    // Sets the state of the items before the menu is returned, so it is right for a caller that
    // reads the menu without opening it.
    CutPastePopupPopup();
    return CutPastePopup;
}

void TParamsForm::CutPastePopupPopup()
{
    TParamsCatalog &p = *m_params;
    // The names must be those given to item() in the constructor, since findChild returns null for
    // any other.
    auto a = [this](const char *name) {
        return CutPastePopup->findChild<QAction *>(QString::fromLatin1(name));
    };
    a("NCut")->setEnabled(p.MayCut());
    a("NMulti")->setEnabled(p.MayCut());
    a("NPaste")->setEnabled(p.MayPaste());
}

// Brings the controls in line with the catalogue's state. It keeps no state of its own, so it can
// be called after each step of a move, whether the step succeeded or not.
void TParamsForm::UpdateMoveControls()
{
    TParamsCatalog &p = *m_params;
    const bool idle = p.Idle();
    // While a move is pending the navigator shows its moves alone, and rests.
    ParamDBNavi->setMoving(!idle);
    ParamDBNavi->setEnabled(idle);
    for (QPushButton *b : m_sideButtons)
        b->setEnabled(idle);
    CutPanel->setVisible(p.Marking);
    // While marking, a click picks a whole row and adds it to the group. CutSpeedButtonClick
    // relies on this, since selectedRows returns just the rows selected across all columns.
    ParamDBGrid->setSelectionBehavior(p.Marking ? QAbstractItemView::SelectRows
                                                : QAbstractItemView::SelectItems);
    ParamDBGrid->setSelectionMode(p.Marking ? QAbstractItemView::MultiSelection
                                            : QAbstractItemView::SingleSelection);
    ParamDBGrid->viewport()->update();
}

void TParamsForm::BDimsClick()
{
    {
        // The inner block destroys the unit dialog, and with it its catalogue and any edit left
        // open, before the units are read again below.
        TPardimForm dims(this);
        Modal::run(&dims);
    }
    m_params->LoadUnits();
    // Follows LoadUnits, as the menu is filled from the list loaded there; the grid is refreshed
    // last so that renamed units show in the rows.
    BuildDimPopup();
    m_link->refresh();
}

void TParamsForm::NCutClick()
{
    m_params->Cut();
    UpdateMoveControls();
}

void TParamsForm::NMultiClick()
{
    m_params->StartMarking();
    UpdateMoveControls();
}

void TParamsForm::CutSpeedButtonClick()
{
    // Codes are collected, not row numbers, so the group stays identified by its records when rows
    // change place.
    QList<qint32> codes;
    Table &t = m_params->ParamTable();
    if (ParamDBGrid->selectionModel())
        for (const QModelIndex &i : ParamDBGrid->selectionModel()->selectedRows())
            codes << t.valueAt(i.row(), t.field(QStringLiteral("PARAM_CODE")).index()).toInt();
    m_params->TakeGroup(codes);
    UpdateMoveControls();
}

void TParamsForm::NPasteClick()
{
    m_params->Paste();
    // The controls are updated even if the paste changed nothing: they follow the catalogue's
    // state, which may still be a pending move.
    UpdateMoveControls();
    m_link->refresh();
}

namespace {

// The grid as shown, in the generic preview (mode 1) or printed (mode 2).
void printGrid(QWidget *parent, DBGrid *grid, const QString &title, const QString &caption,
               int mode)
{
    TWidthPrintForm form(parent);
    ArManyYesCols align;
    ArManyYesCols print;
    // When the grid gives nothing to print, no preview opens and nothing goes to the printer.
    if (!DBGridToStringGrid(grid, form.FirstGrid, QString(), align, print))
        return;
    // The generic form holds several grids; the one filled here is the first, so its alignment,
    // print flags and caption go to index 0.
    form.ColAlign[0] = align;
    form.ColPrint[0] = print;
    form.Title = title;
    form.Footer = title;
    form.GridCaption[0] = caption;
    // Mode 1 opens the preview, and any other value prints, so callers pass 1 or 2.
    if (mode == 1)
        form.ShowPreview();
    else
        form.PrintAllPages();
}

} // namespace

void TParamsForm::PrintParams(int mode)
{
    const QString title = QStringLiteral("ПАРАМЕТРИ, ОПРЕДЕЛЯЩИ НОРМИТЕ");
    printGrid(this, ParamDBGrid, title, title, mode);
}

// A click on the unit title is ignored, so the rows keep their present sort; the other columns
// sort by their field.
void TParamsForm::ParamDBGridTitleClick(int column)
{
    if (column < 0 || column >= ParamDBGrid->columns().size())
        return;
    const QString field = ParamDBGrid->columns().at(column).fieldName;
    if (field == u"PARAM_CalcDIM")
        return;
    m_params->SortBy(field);
    m_link->refresh();
}

bool TParamsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ParamDBGrid) {
        // Escape during a move gives up the move. Returning true consumes the key, which would
        // otherwise reach the dialog and close it; with no move pending the key takes its usual
        // way.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_params->Idle()) {
            m_params->CancelMove();
            UpdateMoveControls();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TParamsForm::ParamDBGridExit()
{
    if (m_closing)
        return;
    // The result is kept in PostOk, so other code can tell whether the last leaving of the grid
    // went through.
    PostOk = m_params->PostPending();
    // A refused row keeps the user in the grid to correct it.
    if (!PostOk)
        ParamDBGrid->setFocus(Qt::OtherFocusReason);
}

void TParamsForm::done(int result)
{
    // A caller that hid the delete button keeps the former designations.
    m_params->KeepOldParams = !ParamDBNavi->isButtonVisible(DBNavigator::Delete);
    // A text still in the cell editor goes into the row, which is posted; a
    // row pending at the close keeps the form open.
    if (ParamDBGrid->isCellEditing()) {
        // Committing the text is all this call does. The form stays open, and a further close gets
        // past this point once the cell editor is gone.
        ParamDBGrid->postEdit();
        return;
    }
    if (!m_params->CloseForm())
        return;
    // Set after CloseForm has agreed; were it set earlier, a refused close would leave the form
    // open with its posting on exit switched off.
    m_closing = true;
    QDialog::done(result);
}

// ---- units ----------------------------------------------------------------------

TPardimForm::TPardimForm(QWidget *parent)
    : QDialog(parent), m_dims(std::make_unique<TPardimCatalog>())
{
    setObjectName(QStringLiteral("PardimForm"));
    setWindowTitle(QStringLiteral("МЕРКИ НА ПАРАМЕТРИТЕ, ОПРЕДЕЛЯЩИ НОРМИТЕ"));
    auto *h = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    PardimDBGrid = new DBGrid(this);
    PardimDBGrid->setObjectName(QStringLiteral("PardimDBGrid"));
    left->addWidget(PardimDBGrid, 1);
    PardimDBNavi = new DBNavigator(this);
    PardimDBNavi->setObjectName(QStringLiteral("PardimDBNavi"));
    PardimDBNavi->setButtonVisible(DBNavigator::Refresh, false);
    left->addWidget(PardimDBNavi);
    h->addLayout(left, 1);
    auto *side = new QVBoxLayout;
    auto *preview = new QPushButton(QStringLiteral("PrintPreview"), this);
    preview->setObjectName(QStringLiteral("BPreview"));
    auto *print = new QPushButton(QStringLiteral("Печат"), this);
    print->setObjectName(QStringLiteral("BPrint"));
    auto *closeButton = new QPushButton(QStringLiteral("Затвори"), this);
    closeButton->setObjectName(QStringLiteral("BClose"));
    side->addWidget(preview);
    side->addWidget(print);
    side->addWidget(closeButton);
    side->addStretch();
    h->addLayout(side);
    m_dims->Open();
    // The grid and the navigator share one link, so moving in either moves the same current row.
    m_link = new TableDataLink(&m_dims->PardimTable(), this);
    DBGridColumn c;
    c.fieldName = QStringLiteral("PARDIM_NAME");
    c.title = QStringLiteral("МЕРКИ НА ПАРАМЕТРИТЕ");
    c.width = 200;
    c.alignment = Qt::AlignCenter;
    c.titleAlignment = Qt::AlignCenter;
    PardimDBGrid->setColumns({c});
    PardimDBGrid->setDataLink(m_link);
    PardimDBNavi->setDataLink(m_link);
    // The position in the list is the number of the navigator button, so the hints must follow the
    // order of DBNavigator::Button. A button that does not exist is skipped.
    const QStringList hints{"Първа мярка",    "Предишна мярка", "Следваща мярка",
                            "Последна мярка", "Добавяне",       "Изтриване",
                            "Редакция",       "Запис",          "Отказ"};
    for (int b = 0; b < hints.size(); ++b)
        if (QToolButton *button = PardimDBNavi->button(DBNavigator::Button(b)))
            button->setToolTip(hints.at(b));
    LoadGridLayout(PardimDBGrid, GridLayoutPath(QStringLiteral("PARDIM")));
    ConnectCommand(preview, &QPushButton::clicked, this, [this] { UnvisTask(1); });
    ConnectCommand(print, &QPushButton::clicked, this, [this] { UnvisTask(2); });
    ConnectCommand(closeButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    resize(360, 400);
}

TPardimForm::~TPardimForm()
{
    // With no settings folder there is nowhere to keep the layout, so it is not saved.
    if (!SettingsFolder.isEmpty())
        PardimDBGrid->saveLayout(GridLayoutPath(QStringLiteral("PARDIM")));
    // Detached before m_dims is destroyed, as the child widgets outlive it; a row still in edit is
    // then cancelled.
    PardimDBGrid->setDataLink(nullptr);
    PardimDBNavi->setDataLink(nullptr);
    if (m_dims->Editing())
        m_dims->PardimTable().cancel();
}

// Prints with an empty grid caption, since the single column's heading already names the list.
void TPardimForm::UnvisTask(int mode)
{
    printGrid(this, PardimDBGrid, QStringLiteral("МЕРКИ НА ПАРАМЕТРИТЕ, ОПРЕДЕЛЯЩИ НОРМИТЕ"),
              QString(), mode);
}

// A row being edited keeps the dialog open until it is posted or cancelled in the navigator;
// unlike TParamsForm, nothing is posted here on the user's behalf.
void TPardimForm::done(int result)
{
    if (m_dims->Editing())
        return;
    QDialog::done(result);
}
