/*
 * Runs the dialog in which the indicators of nutritive value are listed, edited, reordered, given
 * measures, references and dependencies, and printed. The form holds widgets and states of
 * commands, while the rules live in the catalogue object and the dependency editor it owns; user
 * actions go to these, and links, callbacks and explicit refreshes bring the result back to the
 * grids. Two panels, one for choosing a reference and one for editing dependency terms, disable
 * the main grid while they are shown, so the current indicator stays put under them. A cut or a
 * marked group puts the catalogue out of its idle state, and most commands look at that state
 * before they act. Leaving the grid, searching in it and closing the form all post the pending row
 * first, and a refusal stops what was to follow.
 */
#include "indicators/PkztNew.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/StartUp.h"
#include "core/utility.h"
#include "documents/Mrgsetup.h"
#include "documents/WdtPrint.h"
#include "indicators/OthrDpnd.h"
#include "indicators/PkztDpnd.h"
#include "platform/db/DbError.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TableDataLink.h"

using db::Table;

namespace {

// The key column's name contains a space, so table lookups and searches must spell it exactly like
// this.
const QString FCode = QStringLiteral("PKZT_CODE ID");

// Draws a boolean field as a cross or as nothing; an invalid or null value converts to false and
// therefore leaves the cell blank too.
QString markText(const QVariant &v)
{
    return v.toBool() ? QStringLiteral("X") : QString();
}

// Shows the navigator's buttons in the list and hides the others.
void showButtons(DBNavigator *n, const QList<DBNavigator::Button> &shown)
{
    // The loop goes over the whole button range and sets both shown and hidden ones, so the
    // outcome does not depend on which buttons were visible before the call.
    for (int b = 0; b < DBNavigator::ButtonCount; ++b)
        n->setButtonVisible(DBNavigator::Button(b), shown.contains(DBNavigator::Button(b)));
}

// A list over the catalogue only moves through it: whatever button is
// pressed, no catalogue row is inserted, deleted, edited or posted by it.
bool onlyMoves(DBNavigator::Button b)
{
    return b == DBNavigator::First || b == DBNavigator::Prior || b == DBNavigator::Next ||
           b == DBNavigator::Last;
}

} // namespace

// The dependency editor receives a reference to the catalogue, and CatalogMode is initialised from
// it, so the catalogue has to be constructed first. C++ initialises members in the order of their
// declaration in the class, not in the order written here, so moving those declarations can break
// this.
TGreenPokazForm::TGreenPokazForm(QWidget *parent)
    : QDialog(parent), m_catalog(std::make_unique<TPkztCatalog>()),
      CatalogMode(m_catalog->CatalogMode), m_dpnd(std::make_unique<TPkztDpndEditor>(*m_catalog))
{
    setObjectName(QStringLiteral("GreenPokazForm"));
    setWindowTitle(QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНА СТОЙНОСТ НА СУРОВИНИ И ДАЖБИ"));
    TPkztCatalog &c = *m_catalog;
    // The catalogue reaches the widgets through these callbacks alone. They capture this form and
    // use widgets that are created further down, so nothing may trigger them before the building
    // is finished.
    c.EnableCatalogCommands = [this] { EnableCatalogCommands(); };
    c.DisableCatalogCommands = [this] { DisableCatalogCommands(); };
    // Puts the current cell on the name column and keeps the row. Without a current cell the row
    // is -1, and the max turns it into row 0. A missing column or a grid without a model leaves
    // the cell where it was.
    c.FocusNameColumn = [this] {
        const int col = PkztDBGrid->columnIndex(QStringLiteral("PKZT_NAME"));
        const QModelIndex current = PkztDBGrid->currentIndex();
        if (col >= 0 && PkztDBGrid->model())
            PkztDBGrid->setCurrentIndex(
                PkztDBGrid->model()->index(std::max(0, current.row()), col));
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The menus come before the grid because BuildGrid adds the actions of FullPopup to the grid,
    // and because the menu bar must exist for the next line.
    BuildMenus();
    layout->setMenuBar(m_menuBar);

    // The top bar: find and the navigator.
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto *topLayout = new QHBoxLayout(top);
    CFind = new QComboBox(top);
    CFind->setObjectName(QStringLiteral("CFind"));
    CFind->setEditable(true);
    // The box is sized from the font: room for 25 letters n, plus one CtrlHeightUnit on top.
    CFind->setMinimumWidth(25 * fontMetrics().horizontalAdvance(u'n') + CtrlHeightUnit);
    m_bsFind = new QToolButton(top);
    m_bsFind->setObjectName(QStringLiteral("BSFind"));
    m_bsFind->setText(QStringLiteral("Търси"));
    DBPkztNavi = new DBNavigator(top);
    DBPkztNavi->setObjectName(QStringLiteral("DBPkztNavi"));
    DBPkztNavi->setButtonVisible(DBNavigator::Refresh, false);
    topLayout->addWidget(CFind);
    topLayout->addSpacing(20);
    topLayout->addWidget(m_bsFind);
    topLayout->addSpacing(20);
    topLayout->addWidget(DBPkztNavi);
    topLayout->addStretch();
    layout->addWidget(top);
    ConnectCommand(m_bsFind, &QToolButton::clicked, this, &TGreenPokazForm::BSFindClick);

    // The cut panel of a group move.
    CutPanel = new QWidget(this);
    CutPanel->setObjectName(QStringLiteral("CutPanel"));
    auto *cutLayout = new QHBoxLayout(CutPanel);
    m_cutButton = new QToolButton(CutPanel);
    m_cutButton->setObjectName(QStringLiteral("CutSpeedButton"));
    m_cutButton->setText(QStringLiteral("Преместване (Cut)"));
    QFont bold = font();
    bold.setBold(true);
    m_cutButton->setFont(bold);
    m_cutButton->setStyleSheet(QStringLiteral("color: fuchsia"));
    cutLayout->addWidget(m_cutButton);
    cutLayout->addStretch();
    // The panel stays hidden until UpdateMoveControls finds the catalogue in marking mode.
    CutPanel->hide();
    layout->addWidget(CutPanel);
    ConnectCommand(m_cutButton, &QToolButton::clicked, this, &TGreenPokazForm::CutSpeedButtonClick);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("PkztSplitter"));
    layout->addWidget(m_splitter, 1);
    // The order of these calls matters. The grid needs the splitter, the find box, the navigator
    // and FullPopup from above, and the splitter places its panes in the order they are added, the
    // grid first and the reference panel to its right.
    BuildGrid();
    BuildReferencePanel();
    BuildMeasurePopups();
    BuildDependencyPanel();

    // The table is opened after the grid and the navigator have been linked to it, and the refresh
    // then brings its rows into them. The saved column layouts come after the columns are defined,
    // since loading them earlier would leave nothing to apply them to.
    c.Open();
    m_link->refresh();
    LoadGridLayout(PListDBGrid, GridLayoutPath(QStringLiteral("GPKZPPCH")));
    LoadGridLayout(PkztDBGrid, GridLayoutPath(QStringLiteral("GPKZT")));
    // Nothing has been edited yet, so closing starts out as allowed; later each attempt to post a
    // row sets this flag to its result.
    CloseAllowed = true;
    if (!ScreenFont.Name.isEmpty())
        ApplyFontRecord(ScreenFont, this);
    // As wide as the catalogue's columns need, as far as the screen leaves
    // room; never narrower than before.
    int width = std::max(1000, PkztDBGrid->columnsNeed());
    // The screen has the last word. A need of 1400 on a screen 1280 wide gives 1280, and a need of
    // 700 gives the floor of 1000 unless the screen is narrower still.
    if (const QScreen *s = screen())
        width = std::min(width, s->availableGeometry().width());
    resize(width, 600);
}

// Members such as the catalogue and the editor are destroyed before the base class deletes the
// child widgets, so the grids and navigators outlive the tables they show. That is why they are
// unlinked here first and the catalogue is closed last.
TGreenPokazForm::~TGreenPokazForm()
{
    // Set before anything else, because taking the form apart can move the focus, and the focus
    // handlers would otherwise try to post a row.
    m_closing = true;
    PkztDBGrid->removeEventFilter(this);
    SaveLayouts();
    PkztDBGrid->setDataLink(nullptr);
    DBPkztNavi->setDataLink(nullptr);
    PListDBGrid->setDataLink(nullptr);
    DpndDBGrid->setDataLink(nullptr);
    DListDBGrid->setDataLink(nullptr);
    DpndDBNavi->setDataLink(nullptr);
    DListDBNavi->setDataLink(nullptr);
    // An editor still open at this point is cancelled, so its unsaved terms are dropped, and this
    // happens while the catalogue it refers to is still open.
    if (m_dpnd->IsOpen())
        m_dpnd->Cancel();
    m_catalog->Close();
}

// Called from done() and again from the destructor. The flag makes the first call count, so column
// widths are taken while the form is still whole.
void TGreenPokazForm::SaveLayouts()
{
    // With no settings folder there is nowhere to write. The flag then stays unset, so a later
    // call can still save if the folder has been set by that time.
    if (m_layoutsSaved || SettingsFolder.isEmpty())
        return;
    m_layoutsSaved = true;
    PkztDBGrid->saveLayout(GridLayoutPath(QStringLiteral("GPKZT")));
    PListDBGrid->saveLayout(GridLayoutPath(QStringLiteral("GPKZPPCH")));
    DListDBGrid->saveLayout(GridLayoutPath(QStringLiteral("GPKZDPCH")));
    DpndDBGrid->saveLayout(GridLayoutPath(QStringLiteral("GPKZDP")));
}

// Creates a menu item whose object name is its identity: the popup handlers find items by that
// name, and the measure menus even read their number out of it.
QAction *TGreenPokazForm::item(QMenu *menu, const QString &name, const QString &caption,
                               const QKeySequence &shortcut)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // The shortcut works where the action has been added and the focus is in that widget or
        // its children. This keeps Ctrl+R and Ctrl+Q apart, which both FullPopup on the main grid
        // and DpndPopup on the term grid use.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return a;
}

void TGreenPokazForm::BuildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("GreenPokazMenu"));
    m_nIns = m_menuBar->addAction(QStringLiteral("Нов показател"));
    m_nIns->setObjectName(QStringLiteral("NIns"));
    ConnectCommand(m_nIns, &QAction::triggered, this, &TGreenPokazForm::PInsClick);
    m_nPrint = m_menuBar->addAction(QStringLiteral("Печат"));
    m_nPrint->setObjectName(QStringLiteral("NPrint"));
    // Set directly and not through item(), so it keeps Qt's default context and works in the whole
    // window, not just in one grid.
    m_nPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    ConnectCommand(m_nPrint, &QAction::triggered, this, [this] { PrintCatalog(2); });
    m_printSetup = m_menuBar->addMenu(QStringLiteral("Настройки на печата"));
    m_printSetup->setObjectName(QStringLiteral("NPrintSetup"));
    ConnectCommand(item(m_printSetup, QStringLiteral("N3"), QStringLiteral("Страница")),
                   &QAction::triggered, this, [this] {
                       TPageForm page(this);
                       Modal::run(&page);
                   });
    ConnectCommand(item(m_printSetup, QStringLiteral("N5"), QStringLiteral("Принтер")),
                   &QAction::triggered, this, [this] { RunPrinterSetup(this); });
    ConnectCommand(item(m_printSetup, QStringLiteral("N6"), QStringLiteral("Шрифт")),
                   &QAction::triggered, this, [this] { ChoosePrinterFont(this); });
    m_preview = m_menuBar->addAction(QStringLiteral("Print Preview"));
    m_preview->setObjectName(QStringLiteral("PrintPreview1"));
    ConnectCommand(m_preview, &QAction::triggered, this, [this] { PrintCatalog(1); });
    m_exit = m_menuBar->addAction(QStringLiteral("Изход"));
    m_exit->setObjectName(QStringLiteral("NExit"));
    // Goes through close() and so through the same checks as the window's own close button.
    ConnectCommand(m_exit, &QAction::triggered, this, [this] { close(); });

    FullPopup = new QMenu(this);
    FullPopup->setObjectName(QStringLiteral("FullPopup"));
    ConnectCommand(item(FullPopup, QStringLiteral("NInsert"),
                        QStringLiteral("Вмъкване на нов показател"),
                        QKeySequence(Qt::CTRL | Qt::Key_Insert)),
                   &QAction::triggered, this, &TGreenPokazForm::PInsClick);
    ConnectCommand(
        item(FullPopup, QStringLiteral("NToward"), QStringLiteral("Отчитане спрямо ...")),
        &QAction::triggered, this, &TGreenPokazForm::NTowardClick);
    ConnectCommand(item(FullPopup, QStringLiteral("NDpnd"), QStringLiteral("Зависимости")),
                   &QAction::triggered, this, &TGreenPokazForm::OpenDependencyEditor);
    ConnectCommand(item(FullPopup, QStringLiteral("PDel"), QStringLiteral("Изтриване"),
                        QKeySequence(Qt::CTRL | Qt::Key_Delete)),
                   &QAction::triggered, this, &TGreenPokazForm::DeleteIndicator);
    QAction *zero =
        item(FullPopup, QStringLiteral("NZero"), QStringLiteral("Позволява отрицателни стойности"),
             QKeySequence(Qt::CTRL | Qt::Key_O));
    // Qt flips the check mark by itself on a click, whether or not the catalogue accepts the
    // change. FullPopupPopup sets it again from the field the next time the state is refreshed.
    zero->setCheckable(true);
    ConnectCommand(zero, &QAction::triggered, this, [this] { m_catalog->ToggleZero(); });
    QAction *me = item(FullPopup, QStringLiteral("NMe"), QStringLiteral("Микролемент"),
                       QKeySequence(Qt::CTRL | Qt::Key_E));
    me->setCheckable(true);
    ConnectCommand(me, &QAction::triggered, this, [this] { m_catalog->ToggleMe(); });
    ConnectCommand(
        item(FullPopup, QStringLiteral("NAllNorms"), QStringLiteral("Включване във всички норми")),
        &QAction::triggered, this, [this] { m_catalog->AddToAllNorms(); });
    NSinh = item(FullPopup, QStringLiteral("NSinh"),
                 QStringLiteral("Синхронизиране на тип показател и мярка"));
    ConnectCommand(NSinh, &QAction::triggered, this, [this] { m_catalog->SyncMeasures(); });
    // This item has no command. It is a line of information, and FullPopupPopup writes the current
    // indicator's code into its caption.
    item(FullPopup, QStringLiteral("NCode"), QStringLiteral("Код показател"));
    FullPopup->addSeparator();
    ConnectCommand(item(FullPopup, QStringLiteral("NCut"),
                        QStringLiteral("Преместване на показател (Cut)"),
                        QKeySequence(Qt::CTRL | Qt::Key_R)),
                   &QAction::triggered, this, &TGreenPokazForm::NCutClick);
    ConnectCommand(item(FullPopup, QStringLiteral("NPaste"),
                        QStringLiteral("Поставяне на показател (Paste)"),
                        QKeySequence(Qt::CTRL | Qt::Key_Q)),
                   &QAction::triggered, this, &TGreenPokazForm::NPasteClick);
    ConnectCommand(item(FullPopup, QStringLiteral("NMulti"), QStringLiteral("Маркиране на група"),
                        QKeySequence(Qt::CTRL | Qt::Key_G)),
                   &QAction::triggered, this, &TGreenPokazForm::NMultiClick);
    connect(FullPopup, &QMenu::aboutToShow, this, &TGreenPokazForm::FullPopupPopup);

    PlusMinus = new QMenu(this);
    PlusMinus->setObjectName(QStringLiteral("PlusMinus"));
    ConnectCommand(item(PlusMinus, QStringLiteral("NPlus"), QStringLiteral("Нарастване (+)")),
                   &QAction::triggered, this, [this] { m_catalog->PrecisionUp(); });
    ConnectCommand(item(PlusMinus, QStringLiteral("NMinus"), QStringLiteral("Намаляне  (-)")),
                   &QAction::triggered, this, [this] { m_catalog->PrecisionDown(); });
    connect(PlusMinus, &QMenu::aboutToShow, this, &TGreenPokazForm::PlusMinusPopup);
}

void TGreenPokazForm::BuildGrid()
{
    TPkztCatalog &c = *m_catalog;
    // The grid and the top navigator share this one link, so both follow the same current row.
    m_link = new TableDataLink(&c.PokazTable(), this);
    auto *left = new QWidget(m_splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PkztDBGrid = new DBGrid(left);
    PkztDBGrid->setObjectName(QStringLiteral("PkztDBGrid"));
    leftLayout->addWidget(PkztDBGrid);
    m_splitter->addWidget(left);
    // Elsewhere columns are looked up by field name, so users' layouts do not disturb the
    // commands. The four lines after this list use positions instead: counting from 0, 7 is
    // PKZT_ZERO and 8 is PKZT_ME, and inserting a column before them means changing those numbers.
    QList<DBGridColumn> cols{
        GridColumn(QStringLiteral("PKZT_ORDER"), QStringLiteral("No"), 40),
        GridColumn(QStringLiteral("PKZT_NAME"), QStringLiteral("ПОКАЗАТЕЛ"), 220, false),
        GridColumn(QStringLiteral("PKZT_OZN"), QStringLiteral("ОЗН."), 70, false),
        GridColumn(QStringLiteral("PKZT_CalcDIM"), QStringLiteral("Мярка в суровините"), 110),
        GridColumn(QStringLiteral("PKZT_CalcDDIM"), QStringLiteral("Мярка в дажбите"), 100),
        GridColumn(QStringLiteral("PKZT_CalcVID"), QStringLiteral("ВИД"), 80),
        GridColumn(QStringLiteral("PKZT_CalcPREC"), QStringLiteral("ТОЧНОСТ"), 70),
        GridColumn(QStringLiteral("PKZT_ZERO"), QStringLiteral("-"), 30),
        GridColumn(QStringLiteral("PKZT_ME"), QStringLiteral("ВМЕ"), 40),
        GridColumn(QStringLiteral("PKZT_CalcDPND"), QStringLiteral("Зависимост"), 300),
        GridColumn(QStringLiteral("PKZT_CalcTOWARD"), QStringLiteral("Отч.спр."), 70)};
    cols[7].displayFormat = markText;
    cols[8].displayFormat = markText;
    cols[7].alignment = Qt::AlignCenter;
    cols[8].alignment = Qt::AlignCenter;
    PkztDBGrid->setColumns(cols);
    // Titles and names whole: no column narrower than its title, the names
    // as wide as the longest needs.
    PkztDBGrid->setTitlesWhole(true);
    PkztDBGrid->setFitColumn(QStringLiteral("PKZT_NAME"));
    PkztDBGrid->setDataLink(m_link);
    PkztDBGrid->setReadOnly(true);
    DBPkztNavi->setDataLink(m_link);
    // The navigator's delete is the catalogue's delete: its question, its
    // rules and its cascade.
    DBPkztNavi->beforeAction = [this](DBNavigator::Button b) {
        if (b == DBNavigator::Delete) {
            DeleteIndicator();
            return false;
        }
        // Inserting takes the same path as the menu command, so it is refused during a pending
        // move and makes the grid writable first. Returning false tells the navigator to leave out
        // its own action.
        if (b == DBNavigator::Insert) {
            PInsClick();
            return false;
        }
        return true;
    };
    // Paints the rows that take part in a move. In the idle state nothing is marked, so the
    // function leaves at once and the row's code is not looked up for every cell.
    PkztDBGrid->onDrawCell = [this](int row, int, DBGridCellStyle &style) {
        TPkztCatalog &cat = *m_catalog;
        if (cat.Idle())
            return;
        const qint32 code = RowCode(row);
        // RowCode gives 0 where there is no code, and the test for a positive code keeps such a
        // row from matching a cut code by accident.
        bool marked = code > 0 && (code == cat.CutCode || cat.InCutGroup(code));
        // While marking is going on the group has not been handed to the catalogue yet, so the
        // grid's own selection tells which rows belong to it.
        if (cat.Marking && PkztDBGrid->selectionModel())
            marked = marked || PkztDBGrid->selectionModel()->isRowSelected(row, QModelIndex());
        if (marked) {
            style.foreground = QColor(Qt::magenta);
            style.font.setBold(true);
        }
    };
    PkztDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PkztDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu is chosen by the current cell's column, not by the position of the click.
        // PopupForColumn returns null when there is no row to act on, and then no menu appears.
        if (QMenu *menu = PopupForColumn(PkztDBGrid->currentIndex().column()))
            menu->exec(PkztDBGrid->viewport()->mapToGlobal(pos));
    });
    connect(PkztDBGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { PkztDBGridCellClick(index.column()); });
    connect(PkztDBGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { PkztDBGridDblClick(index.column()); });
    connect(PkztDBGrid, &DBGrid::titleClicked, this, &TGreenPokazForm::PkztDBGridTitleClick);
    // Keys reach PkztDBGridKeyPress through this filter before the grid handles them itself.
    PkztDBGrid->installEventFilter(this);
    // Leaving the grid posts the pending row. Opening its own cell editor,
    // a message box or a popup is no leaving.
    connect(PkztDBGrid, &DBGrid::exited, this, &TGreenPokazForm::PkztDBGridExit);
    CFind->installEventFilter(this);
    // The popup's shortcuts work while the grid has the focus.
    PkztDBGrid->addActions(FullPopup->actions());
}

// Builds the pane from which the indicator's reference is chosen. It stays hidden, with its table
// possibly closed, until NTowardClick fills and shows it.
void TGreenPokazForm::BuildReferencePanel()
{
    TPkztCatalog &c = *m_catalog;
    AllPkztPanel = new QWidget(m_splitter);
    AllPkztPanel->setObjectName(QStringLiteral("AllPkztPanel"));
    auto *v = new QVBoxLayout(AllPkztPanel);
    auto *bar = new QHBoxLayout;
    auto *sbEdit = new QToolButton(AllPkztPanel);
    sbEdit->setObjectName(QStringLiteral("SBEdit"));
    sbEdit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    auto *label = new QLabel(QStringLiteral("Отчитане спрямо ... (ESC - отказ)"), AllPkztPanel);
    auto *navi = new DBNavigator(AllPkztPanel);
    navi->setObjectName(QStringLiteral("PListNavi"));
    showButtons(navi, {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next,
                       DBNavigator::Last});
    navi->beforeAction = onlyMoves;
    bar->addWidget(sbEdit);
    bar->addSpacing(24);
    bar->addWidget(label);
    bar->addSpacing(16);
    bar->addWidget(navi);
    bar->addStretch();
    v->addLayout(bar);
    auto *find = new QHBoxLayout;
    CPFind = new QComboBox(AllPkztPanel);
    CPFind->setObjectName(QStringLiteral("CPFind"));
    CPFind->setEditable(true);
    auto *bpFind = new QToolButton(AllPkztPanel);
    bpFind->setObjectName(QStringLiteral("BPFind"));
    bpFind->setText(QStringLiteral("Търси"));
    find->addWidget(CPFind, 1);
    find->addWidget(bpFind);
    v->addLayout(find);
    PListDBGrid = new DBGrid(AllPkztPanel);
    PListDBGrid->setObjectName(QStringLiteral("PListDBGrid"));
    // This link and the one of the candidate list in the dependency panel look at the same table.
    // A filter or a closed state left behind by one panel would therefore show up in the other.
    m_candidateLink = new TableDataLink(&c.Candidates(), this);
    PListDBGrid->setColumns({GridColumn(QStringLiteral("PKZT_ORDER"), QStringLiteral("No"), 40),
                             GridColumn(QStringLiteral("PKZT_NAME"), QStringLiteral("Име"), 200),
                             GridColumn(QStringLiteral("PKZT_OZN"), QStringLiteral("Озн."), 70)});
    PListDBGrid->setDataLink(m_candidateLink);
    PListDBGrid->setReadOnly(true);
    PListDBGrid->setUserInsertAllowed(false);
    navi->setDataLink(m_candidateLink);
    v->addWidget(PListDBGrid, 1);
    m_splitter->addWidget(AllPkztPanel);
    AllPkztPanel->hide();
    // The panel's frame offers the program setup.
    auto *setup = new QMenu(AllPkztPanel);
    setup->setObjectName(QStringLiteral("PopupSetup"));
    ConnectCommand(item(setup, QStringLiteral("NSetups"), QStringLiteral("Настройки")),
                   &QAction::triggered, this, [this] {
                       // A cancelled setup dialog, or a font record without a name, leaves the
                       // present fonts as they are.
                       if (ShowSetupDialog() && !ScreenFont.Name.isEmpty())
                           ApplyFontRecord(ScreenFont, this);
                   });
    AllPkztPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AllPkztPanel, &QWidget::customContextMenuRequested, this,
            [this, setup](const QPoint &pos) { setup->exec(AllPkztPanel->mapToGlobal(pos)); });
    ConnectCommand(sbEdit, &QToolButton::clicked, this, &TGreenPokazForm::SBEditClick);
    ConnectCommand(bpFind, &QToolButton::clicked, this, &TGreenPokazForm::BPFindClick);
    connect(PListDBGrid, &QAbstractItemView::doubleClicked, this,
            &TGreenPokazForm::PListDBGridDblClick);
    PListDBGrid->installEventFilter(this);
    CPFind->installEventFilter(this);
}

// Fills both measure menus from the same numbers, the names coming from one table for raw
// materials and from another for rations. Both tables are read from index 1 upwards.
void TGreenPokazForm::BuildMeasurePopups()
{
    PkztDim = new QMenu(this);
    PkztDim->setObjectName(QStringLiteral("PkztDim"));
    DjbDim = new QMenu(this);
    DjbDim->setObjectName(QStringLiteral("DjbDim"));
    for (int n = 1; n <= MeasureCount; ++n) {
        // These numbers get no item in either menu, so the menu positions do not match the measure
        // numbers and the number must be taken from the item's name.
        if (n == 6 || n == 9 || n == 10 || n == 11)
            continue;
        QAction *p = item(PkztDim, QStringLiteral("P_%1").arg(n), Measures[n].Name);
        ConnectCommand(p, &QAction::triggered, this, [this, p] {
            // The expression removes every character that is not a digit, so P_3 becomes 3 and
            // that is the measure passed on. An object name with other digits in it would give a
            // wrong number.
            m_catalog->ChangeIndicatorMeasure(
                p->objectName().remove(QRegularExpression(QStringLiteral("\\D"))).toInt());
        });
        QAction *d = item(DjbDim, QStringLiteral("D_%1").arg(n), AmountUnits[n].Name);
        ConnectCommand(d, &QAction::triggered, this, [this, d] {
            m_catalog->ChangeIndicatorRationMeasure(
                d->objectName().remove(QRegularExpression(QStringLiteral("\\D"))).toInt());
        });
    }
    connect(PkztDim, &QMenu::aboutToShow, this, &TGreenPokazForm::PkztDimPopup);
    connect(DjbDim, &QMenu::aboutToShow, this, &TGreenPokazForm::DjbDimPopup);
}

// ---- state of the commands ---------------------------------------------------------

void TGreenPokazForm::EnableCatalogCommands()
{
    for (QAction *a : {m_nIns, m_nPrint, m_preview, m_exit})
        a->setEnabled(true);
    m_printSetup->setEnabled(true);
    CFind->setEnabled(true);
    m_bsFind->setEnabled(true);
    UpdateMoveControls();
}

// Blocking the exit item does more than grey it out: FormClose reads its state and refuses to
// close the form while it is disabled. Whoever calls this must see to it that
// EnableCatalogCommands follows.
void TGreenPokazForm::DisableCatalogCommands()
{
    for (QAction *a : {m_nIns, m_nPrint, m_preview, m_exit})
        a->setEnabled(false);
    m_printSetup->setEnabled(false);
    CFind->setEnabled(false);
    m_bsFind->setEnabled(false);
    UpdateMoveControls();
}

// Brings the navigator, the cut panel and the grid's selection into line with the catalogue's move
// state. It has no notification of its own, so each command that starts, changes or ends a move
// calls it afterwards.
void TGreenPokazForm::UpdateMoveControls()
{
    TPkztCatalog &c = *m_catalog;
    const bool idle = c.Idle();
    // While a move is pending (a row cut or a group marked) the navigator
    // shows its moves alone.
    DBPkztNavi->setMoving(!idle);
    CutPanel->setVisible(c.Marking);
    // Marking needs whole rows and several of them; otherwise a single cell is selected, which the
    // column-dependent commands rely on.
    PkztDBGrid->setSelectionBehavior(c.Marking ? QAbstractItemView::SelectRows
                                               : QAbstractItemView::SelectItems);
    PkztDBGrid->setSelectionMode(c.Marking ? QAbstractItemView::MultiSelection
                                           : QAbstractItemView::SingleSelection);
    // Removes the rows left selected by an ended marking. Clearing only the selection keeps the
    // current cell, so the user's place in the grid is not lost.
    if (!c.Marking && PkztDBGrid->selectionModel())
        PkztDBGrid->selectionModel()->clearSelection();
    // The grid is locked here but not unlocked when the move ends. The next click on a cell or a
    // new indicator makes it writable again.
    if (!idle)
        PkztDBGrid->setReadOnly(true);
    PkztDBGrid->viewport()->update();
}

// Returns an empty name for a column out of range, including the -1 of an invalid index. Since an
// empty name equals none of the fields compared by the callers, they fall through without a check
// of their own.
QString TGreenPokazForm::ColumnField(int column) const
{
    if (column < 0 || column >= PkztDBGrid->columns().size())
        return QString();
    return PkztDBGrid->columns().at(column).fieldName;
}

// Reads the code of any grid row, not just of the current one. A closed table and a null value
// both give 0, which callers treat as no indicator.
qint32 TGreenPokazForm::RowCode(int row)
{
    Table &t = m_catalog->PokazTable();
    if (!t.active())
        return 0;
    return t.valueAt(row, t.field(FCode).index()).toInt();
}

// Picks the menu that fits the column and refreshes its items. It returns null for an empty
// catalogue, except while a new row is being inserted, since that row needs its commands although
// it is not stored yet.
QMenu *TGreenPokazForm::PopupForColumn(int column)
{
    TPkztCatalog &c = *m_catalog;
    QMenu *menu = nullptr;
    if (!c.IsEmpty() || c.PokazTable().state() == Table::State::Insert) {
        const QString field = ColumnField(column);
        // The order of the tests sets the rules: precision can be changed for a special indicator
        // too, while in the measure columns such an indicator gets the general menu and so no
        // choice of measure.
        if (field == QLatin1String("PKZT_CalcPREC"))
            menu = PlusMinus;
        else if (c.CurrentIsSpecialByName())
            menu = FullPopup;
        else if (field == QLatin1String("PKZT_CalcDIM"))
            menu = PkztDim;
        else if (field == QLatin1String("PKZT_CalcDDIM"))
            menu = DjbDim;
        else
            menu = FullPopup;
    }
    // The items are already up to date when the caller gets the menu. Showing it runs the same
    // handler again through aboutToShow, which does no harm, since it just sets states from the
    // current row.
    if (menu == FullPopup)
        FullPopupPopup();
    else if (menu == PlusMinus)
        PlusMinusPopup();
    else if (menu == PkztDim)
        PkztDimPopup();
    else if (menu == DjbDim)
        DjbDimPopup();
    return menu;
}

// Sets every state from the catalogue as it is now. Because the menu's actions also serve as
// shortcuts of the grid, an item disabled here has its key disabled as well.
void TGreenPokazForm::FullPopupPopup()
{
    TPkztCatalog &c = *m_catalog;
    Table &t = c.PokazTable();
    // The lookup result is used without a test for null, so the names below must match the object
    // names given in BuildMenus letter for letter.
    auto a = [this](const char *name) {
        return FullPopup->findChild<QAction *>(QString::fromLatin1(name));
    };
    const bool idle = c.Idle();
    const bool editing = c.Editing();
    const bool hasRows = !c.IsEmpty();
    const bool special = c.CurrentIsSpecialByName();
    const bool inserting = t.state() == Table::State::Insert;
    QAction *del = a("PDel");
    // A row still being inserted can be deleted in either mode. Outside catalogue mode, with no
    // insertion under way, the item is hidden and disabled, and Ctrl+Delete does nothing.
    del->setVisible(c.CatalogMode || inserting);
    del->setEnabled(idle && del->isVisible() && (inserting || (hasRows && !special)));
    // Base condition for commands on a stored row: no move pending, no edit open, and a row
    // present. The loop below narrows it further for special indicators, which keep just the
    // dependency item.
    const bool dpnd = idle && !editing && hasRows;
    a("NDpnd")->setEnabled(dpnd);
    for (const char *n : {"NZero", "NMe", "NToward"})
        a(n)->setEnabled(dpnd && !special);
    a("NToward")->setVisible(hasRows);
    // The test for rows comes first in the expression, so the field is not read when there is no
    // current record.
    a("NZero")->setChecked(hasRows && t.field(QStringLiteral("PKZT_ZERO")).asBoolean());
    a("NMe")->setChecked(hasRows && t.field(QStringLiteral("PKZT_ME")).asBoolean());
    a("NInsert")->setEnabled(idle && !editing);
    a("NAllNorms")->setEnabled(idle && !editing && hasRows);
    a("NCode")->setText(hasRows ? QStringLiteral("Код показател: ") +
                                      QString::number(t.field(FCode).asInteger())
                                : QStringLiteral("Код показател"));
    a("NCut")->setEnabled(c.MayCut());
    a("NMulti")->setEnabled(c.MayCut());
    a("NPaste")->setEnabled(c.MayPaste());
}

// Precision can be lowered while it is above 0 or still null; at exactly 0 the item is disabled.
// PkztDBGridKeyPress applies the same condition to the minus key, so the two need to be changed
// together.
void TGreenPokazForm::PlusMinusPopup()
{
    const db::Field &prec = m_catalog->PokazTable().field(QStringLiteral("PKZT_PREC"));
    PlusMinus->findChild<QAction *>(QStringLiteral("NMinus"))
        ->setEnabled(prec.isNull() || prec.asInteger() > 0);
}

// Asks the catalogue about each measure by the number in the item's name, since which measures are
// allowed may differ from one indicator to the next.
void TGreenPokazForm::PkztDimPopup()
{
    for (QAction *a : PkztDim->actions())
        a->setEnabled(m_catalog->MeasureEnabled(
            a->objectName().remove(QRegularExpression(QStringLiteral("\\D"))).toInt()));
}

void TGreenPokazForm::DjbDimPopup()
{
    for (QAction *a : DjbDim->actions())
        a->setEnabled(m_catalog->RationMeasureEnabled(
            a->objectName().remove(QRegularExpression(QStringLiteral("\\D"))).toInt()));
}

// ---- commands ---------------------------------------------------------------------------

void TGreenPokazForm::PInsClick()
{
    if (!m_catalog->Idle())
        return;
    // The grid must be writable before the new row appears, or its name could not be typed.
    PkztDBGrid->setReadOnly(false);
    m_catalog->NewIndicator();
}

void TGreenPokazForm::DeleteIndicator()
{
    // The catalogue asks and decides; this form learns the outcome from its state. If an edit is
    // still open afterwards, the refresh is left out so the row being edited is not disturbed.
    m_catalog->DeleteIndicator();
    if (!m_catalog->Editing())
        m_link->refresh();
}

void TGreenPokazForm::NCutClick()
{
    if (m_catalog->Cut())
        UpdateMoveControls();
}

void TGreenPokazForm::NMultiClick()
{
    if (m_catalog->StartMarking())
        UpdateMoveControls();
}

void TGreenPokazForm::CutSpeedButtonClick()
{
    TPkztCatalog &c = *m_catalog;
    if (!c.Marking)
        return;
    // The codes are collected before TakeGroup and UpdateMoveControls, because the latter clears
    // the grid's selection once marking is over. With no row selected an empty list is passed, and
    // the catalogue decides what that means.
    QList<qint32> codes;
    if (PkztDBGrid->selectionModel())
        for (const QModelIndex &i : PkztDBGrid->selectionModel()->selectedRows())
            codes << RowCode(i.row());
    c.TakeGroup(codes);
    UpdateMoveControls();
}

void TGreenPokazForm::NPasteClick()
{
    // Controls and rows are refreshed whatever the outcome: a paste that succeeds changes the
    // order of rows, and one that fails may leave the move pending.
    m_catalog->Paste();
    UpdateMoveControls();
    m_link->refresh();
}

void TGreenPokazForm::CancelMove()
{
    m_catalog->CancelMove();
    UpdateMoveControls();
}

// Opens the reference panel for the current indicator. Nothing happens with an empty catalogue, an
// open edit or a pending move, as the choice is written to a settled current row.
void TGreenPokazForm::NTowardClick()
{
    TPkztCatalog &c = *m_catalog;
    if (c.IsEmpty() || c.Editing() || !c.Idle())
        return;
    DisableCatalogCommands();
    // The filter is installed before filtering is switched on and the table opened, so no
    // unsuitable row is shown. It holds a reference to the catalogue, which the form owns, and
    // CloseReferencePanel removes it.
    c.CandidateFilter = [&c](qint32 code) { return c.ReferenceCandidate(code); };
    Table &cand = c.Candidates();
    cand.setFiltered(true);
    if (!cand.active())
        cand.open();
    // The refresh is needed even for a table that was open already, since the set of candidates
    // depends on which indicator is current.
    cand.refresh();
    m_candidateLink->refresh();
    AllPkztPanel->show();
    // With the main grid disabled the current indicator cannot change while a reference for it is
    // being chosen.
    PkztDBGrid->setEnabled(false);
    PListDBGrid->setFocus();
}

// Undoes what NTowardClick set up, in particular the filter on the shared candidate table. It is
// the common end of a choice, of Esc in the list and of the close button.
void TGreenPokazForm::CloseReferencePanel()
{
    TPkztCatalog &c = *m_catalog;
    if (c.Candidates().active())
        c.Candidates().close();
    c.Candidates().setFiltered(false);
    c.CandidateFilter = nullptr;
    AllPkztPanel->hide();
    // The grid is enabled before it gets the focus, because Qt does not give focus to a disabled
    // widget.
    PkztDBGrid->setEnabled(true);
    PkztDBGrid->setFocus();
    EnableCatalogCommands();
    m_link->refresh();
}

void TGreenPokazForm::PListDBGridDblClick()
{
    TPkztCatalog &c = *m_catalog;
    Table &cand = c.Candidates();
    // Enter in the list arrives here as well as a double click, so an empty or closed list has to
    // be ruled out before a code is read.
    if (!AllPkztPanel->isVisible() || !cand.active() || cand.isEmpty())
        return;
    // The code is read first, as closing the panel also closes the table it comes from.
    const qint32 chosen = cand.field(FCode).asInteger();
    c.ChooseReference(chosen);
    CloseReferencePanel();
}

// Closes the panel without choosing anything and then lets the catalogue clear references that are
// lost; the last refresh shows rows changed by that step.
void TGreenPokazForm::SBEditClick()
{
    CloseReferencePanel();
    m_catalog->ClearLostReferences();
    m_link->refresh();
}

void TGreenPokazForm::BSFindClick()
{
    // The search moves to another row, so the row being edited has to be posted first. If that is
    // refused the search is dropped and the user stays where the error is.
    if (!m_catalog->PostIndicatorEdit())
        return;
    FindTextInGrid(CFind, PkztDBGrid, {QStringLiteral("PKZT_NAME"), QStringLiteral("PKZT_OZN")},
                   FCode);
}

// Nothing has to be posted here, since the candidate list is read-only.
void TGreenPokazForm::BPFindClick()
{
    FindTextInGrid(CPFind, PListDBGrid, {QStringLiteral("PKZT_NAME"), QStringLiteral("PKZT_OZN")},
                   FCode);
}

// Copies the grid as it stands on the screen into the print form, then shows a preview for mode 1
// and prints all pages for any other value. If the copy fails, nothing is shown or printed.
void TGreenPokazForm::PrintCatalog(int mode)
{
    TWidthPrintForm form(this);
    ArManyYesCols align;
    ArManyYesCols print;
    if (!DBGridToStringGrid(PkztDBGrid, form.FirstGrid, QString(), align, print))
        return;
    form.ColAlign[0] = align;
    form.ColPrint[0] = print;
    form.Title = QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНА СТОЙНОСТ НА СУРОВИНИ И ДАЖБИ");
    form.Footer = form.Title;
    form.GridCaption[0] = QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНА СТОЙНОСТ");
    if (mode == 1)
        form.ShowPreview();
    else
        form.PrintAllPages();
}

// A click decides whether the grid may be typed in. With no move pending and at least one row it
// is unlocked, and a click on a name or short-mark cell also announces to the catalogue that a
// name edit may follow.
void TGreenPokazForm::PkztDBGridCellClick(int column)
{
    TPkztCatalog &c = *m_catalog;
    if (c.Idle() && !c.IsEmpty()) {
        PkztDBGrid->setReadOnly(false);
        const QString field = ColumnField(column);
        // The name of a special indicator does not announce an edit, whereas its PKZT_OZN cell
        // does.
        const bool nameCell =
            field == QLatin1String("PKZT_NAME") && !c.IsSpecialCode(c.CurrentCode());
        if (!c.Editing() && (nameCell || field == QLatin1String("PKZT_OZN")))
            c.NameEditPending = true;
    } else if (!c.Editing()) {
        PkztDBGrid->setReadOnly(true);
    }
}

// The double click acts by column: two columns toggle their mark, and two open a panel. The panels
// work on a stored row, so an open edit is reported to the user instead of being posted silently.
void TGreenPokazForm::PkztDBGridDblClick(int column)
{
    TPkztCatalog &c = *m_catalog;
    if (c.IsEmpty())
        return;
    const QString field = ColumnField(column);
    if (field == QLatin1String("PKZT_ZERO")) {
        c.ToggleZero();
    } else if (field == QLatin1String("PKZT_ME")) {
        c.ToggleMe();
    } else if (field == QLatin1String("PKZT_CalcDPND") ||
               field == QLatin1String("PKZT_CalcTOWARD")) {
        if (c.Editing()) {
            Dialogs::error(QStringLiteral("Първо запишете текущите промени."));
            return;
        }
        if (field == QLatin1String("PKZT_CalcTOWARD"))
            NTowardClick();
        else
            OpenDependencyEditor();
    }
}

void TGreenPokazForm::PkztDBGridTitleClick(int column)
{
    const QString field = ColumnField(column);
    // Sorting is offered for these fields alone; a click on another title, such as a calculated
    // column, is ignored.
    if (field == QLatin1String("PKZT_ORDER") || field == QLatin1String("PKZT_NAME") ||
        field == QLatin1String("PKZT_OZN")) {
        m_catalog->SortBy(field);
        m_link->refresh();
    }
}

// Returns true when the key has been used up. False lets it go on to the grid, and so an Esc
// without a pending move keeps its ordinary effect.
bool TGreenPokazForm::PkztDBGridKeyPress(int key)
{
    TPkztCatalog &c = *m_catalog;
    if (key == Qt::Key_Escape && !c.Idle()) {
        CancelMove();
        return true;
    }
    // While a cell editor is open, plus and minus are text being typed and must not change the
    // precision.
    if (!c.Idle() || PkztDBGrid->isCellEditing())
        return false;
    if (ColumnField(PkztDBGrid->currentIndex().column()) != QLatin1String("PKZT_CalcPREC"))
        return false;
    if (key == Qt::Key_Plus) {
        c.PrecisionUp();
        return true;
    }
    if (key == Qt::Key_Minus) {
        const db::Field &prec = c.PokazTable().field(QStringLiteral("PKZT_PREC"));
        if (prec.isNull() || prec.asInteger() > 0)
            c.PrecisionDown();
        // The key counts as handled even at precision 0, where nothing is lowered, so that the
        // grid does not take the minus as the start of typing.
        return true;
    }
    return false;
}

// Collects the keys and focus changes of the two grids and two find boxes. Qt sends
// ShortcutOverride to the focused widget before it looks for a matching shortcut, which leaves
// time to refresh the action states that the shortcut will meet.
bool TGreenPokazForm::eventFilter(QObject *watched, QEvent *event)
{
    // A shortcut of the popup acts on the state at its key, not on the state
    // the popup last showed (Ctrl+Q stayed disabled after Ctrl+R).
    if (event->type() == QEvent::ShortcutOverride && watched == PkztDBGrid)
        FullPopupPopup();
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrlF = key->key() == Qt::Key_F && (key->modifiers() & Qt::ControlModifier);
        if (watched == PkztDBGrid) {
            // In the grid Ctrl+F searches just from the browse state; with an edit open the key
            // goes on to the normal handling.
            if (ctrlF && m_catalog->PokazTable().state() == Table::State::Browse) {
                BSFindClick();
                return true;
            }
            if (PkztDBGridKeyPress(key->key()))
                return true;
        } else if (watched == CFind && ctrlF) {
            BSFindClick();
            return true;
        } else if (watched == CPFind && ctrlF) {
            BPFindClick();
            return true;
        } else if (watched == PListDBGrid) {
            if (key->key() == Qt::Key_Escape) {
                CloseReferencePanel();
                return true;
            }
            // Both the main Enter key and the one on the number pad choose the current candidate,
            // just as a double click does.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                PListDBGridDblClick();
                return true;
            }
            if (ctrlF) {
                BPFindClick();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusIn && watched == CFind && !m_closing) {
        // Entering the find combo posts a pending edit; the focus coming back
        // to it from a message box or a popup is no entering.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) {
            // If the row is refused, the focus goes back by a timer of zero length, that is, after
            // the present focus change has run its course. Setting it directly would interfere
            // with the change that is still being delivered.
            CloseAllowed = m_catalog->PostIndicatorEdit();
            // A refused row keeps the user in the grid to correct it.
            if (!CloseAllowed && m_catalog->Editing())
                QTimer::singleShot(0, PkztDBGrid, [this] { PkztDBGrid->setFocus(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Posts the pending row when the focus leaves the grid for good. During closing it does nothing,
// because FormClose has already dealt with the row.
void TGreenPokazForm::PkztDBGridExit()
{
    if (m_closing)
        return;
    // The find combo posts when it is entered (and sets CloseAllowed): one
    // attempt, one message.
    const QWidget *now = QApplication::focusWidget();
    // An editable combo box has a line edit inside it that can hold the focus, so the test also
    // accepts widgets within CFind.
    if (now && (now == CFind || CFind->isAncestorOf(now)))
        return;
    // The focus returns to the grid only if an edit is still open, as without one there would be
    // nothing there to correct.
    CloseAllowed = m_catalog->PostIndicatorEdit();
    if (!CloseAllowed && m_catalog->Editing())
        PkztDBGrid->setFocus(Qt::OtherFocusReason);
}

// Builds the panel that edits what an indicator is calculated from: its terms with their
// coefficients on the left, and the indicators that may be added on the right. The editor object
// holds the data and reports opening and closing through the callbacks set at the end.
void TGreenPokazForm::BuildDependencyPanel()
{
    TPkztCatalog &c = *m_catalog;
    TPkztDpndEditor &e = *m_dpnd;
    DpndPanel = new QWidget(this);
    DpndPanel->setObjectName(QStringLiteral("DpndPanel"));
    auto *v = new QVBoxLayout(DpndPanel);
    auto *bar = new QHBoxLayout;
    m_dpndHeading = new QLabel(DpndPanel);
    m_dpndHeading->setObjectName(QStringLiteral("LDpndHeading"));
    BSave = new QPushButton(QStringLiteral("Запис"), DpndPanel);
    BSave->setObjectName(QStringLiteral("BSave"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), DpndPanel);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    // The terms' navigator moves through them and posts or cancels a
    // coefficient; it neither inserts nor deletes a term of its own.
    DpndDBNavi = new DBNavigator(DpndPanel);
    DpndDBNavi->setObjectName(QStringLiteral("DpndDBNavi"));
    showButtons(DpndDBNavi, {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next,
                             DBNavigator::Last, DBNavigator::Edit, DBNavigator::Post,
                             DBNavigator::Cancel});
    bar->addSpacing(16);
    bar->addWidget(m_dpndHeading);
    bar->addSpacing(16);
    bar->addWidget(DpndDBNavi);
    bar->addSpacing(10);
    bar->addStretch();
    bar->addWidget(BSave);
    bar->addSpacing(10);
    bar->addWidget(BCancel);
    bar->addSpacing(10);
    v->addLayout(bar);
    m_dpndFormula = new QLabel(DpndPanel);
    m_dpndFormula->setObjectName(QStringLiteral("LDpndFormula"));
    v->addWidget(m_dpndFormula);
    auto *split = new QSplitter(Qt::Horizontal, DpndPanel);
    DpndDBGrid = new DBGrid(split);
    DpndDBGrid->setObjectName(QStringLiteral("DpndDBGrid"));
    m_dpndLink = new TableDataLink(&e.DpndTable(), this);
    QList<DBGridColumn> cols{
        GridColumn(QStringLiteral("DPND_CalcNAME"), QStringLiteral("ПОКАЗАТЕЛ"), 220),
        GridColumn(QStringLiteral("DPND_CalcOZN"), QStringLiteral("ОЗН."), 70),
        GridColumn(QStringLiteral("DPND_KOEF"), QStringLiteral("КОЕФИЦИЕНТ"), 100, false),
        GridColumn(QStringLiteral("DPND_CalcDIM"), QStringLiteral("МЯРКА"), 90)};
    DpndDBGrid->setColumns(cols);
    DpndDBGrid->setDataLink(m_dpndLink);
    // The term grid is locked by default. StartTermKoefEdit unlocks it for one coefficient, and
    // the editEnded handler locks it again.
    DpndDBGrid->setReadOnly(true);
    DpndDBGrid->setUserInsertAllowed(false);
    DpndDBNavi->setDataLink(m_dpndLink);
    // The navigator's edit opens the coefficient for typing as a double
    // click does; a post or a cancel runs the term rules of the working
    // table; a delete is the popup's, with its question and renumbering.
    DpndDBNavi->beforeAction = [this](DBNavigator::Button b) {
        // Insert and delete have no visible button here, yet they are still handled, so that a
        // request coming another way cannot bypass the term rules. Moves, posting and cancelling
        // pass through to the navigator.
        switch (b) {
        case DBNavigator::Edit:
            StartTermKoefEdit();
            return false;
        case DBNavigator::Delete:
            m_dpnd->DeleteTerm();
            ShowDependencyPanel(true);
            return false;
        case DBNavigator::Insert:
        case DBNavigator::Refresh:
            return false;
        default:
            return true;
        }
    };
    DListPanel = new QWidget(split);
    DListPanel->setObjectName(QStringLiteral("DListPanel"));
    auto *dl = new QVBoxLayout(DListPanel);
    auto *listBar = new QHBoxLayout;
    listBar->addSpacing(16);
    listBar->addWidget(new QLabel(QStringLiteral("Избор на определящи показатели"), DListPanel));
    // The candidates' navigator only moves through the catalogue.
    DListDBNavi = new DBNavigator(DListPanel);
    DListDBNavi->setObjectName(QStringLiteral("DListDBNavi"));
    showButtons(DListDBNavi, {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next,
                              DBNavigator::Last});
    DListDBNavi->beforeAction = onlyMoves;
    listBar->addSpacing(16);
    listBar->addWidget(DListDBNavi);
    listBar->addStretch();
    dl->addLayout(listBar);
    auto *find = new QHBoxLayout;
    COFind = new QComboBox(DListPanel);
    COFind->setObjectName(QStringLiteral("COFind"));
    COFind->setEditable(true);
    auto *boFind = new QToolButton(DListPanel);
    boFind->setObjectName(QStringLiteral("BOFind"));
    boFind->setText(QStringLiteral("Търси"));
    find->addWidget(COFind, 1);
    find->addWidget(boFind);
    dl->addLayout(find);
    DListDBGrid = new DBGrid(DListPanel);
    DListDBGrid->setObjectName(QStringLiteral("DListDBGrid"));
    // A separate link gives this list its own view of the candidates table that the reference
    // panel also uses.
    m_dlistLink = new TableDataLink(&c.Candidates(), this);
    DListDBGrid->setColumns({GridColumn(QStringLiteral("PKZT_ORDER"), QStringLiteral("No"), 40),
                             GridColumn(QStringLiteral("PKZT_NAME"), QStringLiteral("Име"), 200),
                             GridColumn(QStringLiteral("PKZT_OZN"), QStringLiteral("Озн."), 70)});
    DListDBGrid->setDataLink(m_dlistLink);
    DListDBGrid->setReadOnly(true);
    DListDBGrid->setUserInsertAllowed(false);
    DListDBNavi->setDataLink(m_dlistLink);
    dl->addWidget(DListDBGrid, 1);
    v->addWidget(split, 1);
    // The panel goes below the splitter in the form's main layout, which the constructor has
    // created by now.
    layout()->addWidget(DpndPanel);
    DpndPanel->hide();
    // Loaded after setColumns, because a stored layout can be applied only to existing columns.
    LoadGridLayout(DListDBGrid, GridLayoutPath(QStringLiteral("GPKZDPCH")));
    LoadGridLayout(DpndDBGrid, GridLayoutPath(QStringLiteral("GPKZDP")));

    DpndPopup = new QMenu(this);
    DpndPopup->setObjectName(QStringLiteral("DpndPopup"));
    // Like the other term commands below, this one ends with ShowDependencyPanel(true), which
    // serves as the refresh: it rebuilds heading, formula, lists and button states from the
    // editor.
    ConnectCommand(item(DpndPopup, QStringLiteral("NFreeTerm"), QStringLiteral("Свободен член")),
                   &QAction::triggered, this, [this] {
                       m_dpnd->AddFreeTerm();
                       ShowDependencyPanel(true);
                   });
    ConnectCommand(
        item(DpndPopup, QStringLiteral("NOther"), QStringLiteral("Стойност в друга мерна единица")),
        &QAction::triggered, this, &TGreenPokazForm::NOtherClick);
    ConnectCommand(item(DpndPopup, QStringLiteral("NDDelete"), QStringLiteral("Изтриване")),
                   &QAction::triggered, this, [this] {
                       m_dpnd->DeleteTerm();
                       ShowDependencyPanel(true);
                   });
    ConnectCommand(item(DpndPopup, QStringLiteral("NDCut"), QStringLiteral("Преместване (Cut)"),
                        QKeySequence(Qt::CTRL | Qt::Key_R)),
                   &QAction::triggered, this, [this] {
                       m_dpnd->CutTerm();
                       ShowDependencyPanel(true);
                   });
    ConnectCommand(item(DpndPopup, QStringLiteral("NDPaste"), QStringLiteral("Поставяне (Paste)"),
                        QKeySequence(Qt::CTRL | Qt::Key_Q)),
                   &QAction::triggered, this, [this] {
                       m_dpnd->PasteTerm();
                       ShowDependencyPanel(true);
                   });
    connect(DpndPopup, &QMenu::aboutToShow, this, &TGreenPokazForm::DpndPopupPopup);
    DpndDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DpndDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        DpndPopup->exec(DpndDBGrid->viewport()->mapToGlobal(pos));
    });
    // Makes the cut and paste shortcuts work when the focus is in the term grid.
    DpndDBGrid->addActions(DpndPopup->actions());
    connect(DListDBGrid, &QAbstractItemView::doubleClicked, this,
            &TGreenPokazForm::DListDBGridDblClick);
    ConnectCommand(boFind, &QToolButton::clicked, this, [this] {
        // An open coefficient is posted before the search, and a refused one stops it.
        if (m_dpnd->PostTermEdit())
            FindTextInGrid(COFind, DListDBGrid,
                           {QStringLiteral("PKZT_NAME"), QStringLiteral("PKZT_OZN")}, FCode);
    });
    // Neither button hides the panel itself; that is left to the editor's Closed callback, so a
    // save that does not go through can keep the panel open.
    ConnectCommand(BSave, &QPushButton::clicked, this, [this] { m_dpnd->Save(); });
    ConnectCommand(BCancel, &QPushButton::clicked, this, [this] { m_dpnd->Cancel(); });
    // Typed coefficients are posted through the editor's rules.
    connect(DpndDBGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { StartTermKoefEdit(i.row()); });
    // The formula line follows the terms as they change.
    // (once the command that changed them has rebuilt the formula).
    connect(m_dpndLink, &DataLink::dataChanged, this, [this] {
        // Whether the editor is open is asked when the timer fires and not when it is set, since
        // the same command may have closed it in between.
        QTimer::singleShot(0, this, [this] {
            if (m_dpnd->IsOpen())
                m_dpndFormula->setText(m_dpnd->FormulaLine());
        });
    });
    // Whatever way the edit ended, the grid is locked again, and the refresh also re-enables the
    // candidate list that editStarted had disabled.
    connect(DpndDBGrid, &DBGrid::editEnded, this, [this] {
        DpndDBGrid->setReadOnly(true);
        ShowDependencyPanel(true);
    });
    // While a term is being edited no determinant can be added; leaving the
    // term grid posts the edit, a refusal keeps the user in the grid.
    connect(DpndDBGrid, &DBGrid::editStarted, this, [this] { DListPanel->setEnabled(false); });
    // The check for visibility matters because hiding the panel also takes the focus away, and at
    // that point there is no edit left to enforce.
    connect(DpndDBGrid, &DBGrid::exited, this, [this] {
        if (!m_closing && DpndPanel->isVisible() && !m_dpnd->PostTermEdit())
            DpndDBGrid->setFocus(Qt::OtherFocusReason);
    });
    // Assigned last, as both callbacks use the widgets built above.
    e.Opened = [this] { ShowDependencyPanel(true); };
    e.Closed = [this] { ShowDependencyPanel(false); };
}

// Opens the coefficient cell of one term for typing. It is refused when the editor is closed or
// not editable, when there are no terms, and while a term is cut, which a CutTermCode other than
// -1 shows.
void TGreenPokazForm::StartTermKoefEdit(int row)
{
    TPkztDpndEditor &e = *m_dpnd;
    if (!e.IsOpen() || !e.Editable() || e.CutTermCode != -1 || e.DpndTable().isEmpty())
        return;
    // A negative row stands for the current term, which is how the navigator's edit button uses
    // it; a double click passes its own row.
    if (row < 0)
        row = m_dpndLink->currentRow();
    const QModelIndex cell =
        DpndDBGrid->model()->index(row, DpndDBGrid->columnIndex(QStringLiteral("DPND_KOEF")));
    // The index is invalid if the row is out of range or the column is not found, and the grid
    // then stays locked.
    if (!cell.isValid())
        return;
    // The grid is unlocked before edit() is called, because a read-only grid would not open an
    // editor. The cast selects the one-argument edit() of the Qt base class.
    DpndDBGrid->setReadOnly(false);
    DpndDBGrid->setFocus(Qt::OtherFocusReason);
    static_cast<QAbstractItemView *>(DpndDBGrid)->edit(cell);
}

// Shows or hides the dependency panel, and with true also refreshes one that is already showing.
// When hiding, the editor is not asked for texts, since it may have no terms open any more.
void TGreenPokazForm::ShowDependencyPanel(bool on)
{
    TPkztDpndEditor &e = *m_dpnd;
    if (on) {
        m_dpndHeading->setText(e.Heading());
        m_dpndFormula->setText(e.FormulaLine());
        DListPanel->setVisible(e.Editable());
        // No determinant can be added while a term is cut, so the list greys out until the term is
        // pasted.
        DListPanel->setEnabled(e.CutTermCode == -1);
        BSave->setEnabled(e.Editable());
        m_dpndLink->refresh();
        m_dlistLink->refresh();
    }
    DpndPanel->setVisible(on);
    // The main grid is disabled as long as the panel is up, which keeps the terms tied to the
    // indicator they were opened for. On hiding, the refresh brings the changed dependency into
    // the grid's column.
    PkztDBGrid->setEnabled(!on);
    if (!on)
        m_link->refresh();
}

void TGreenPokazForm::OpenDependencyEditor()
{
    TPkztCatalog &c = *m_catalog;
    // The terms belong to a stored indicator that is not being moved, so both conditions must
    // hold. The panel itself appears through the editor's Opened callback.
    if (!c.Idle() || c.Editing())
        return;
    m_dpnd->Open();
}

void TGreenPokazForm::DListDBGridDblClick()
{
    // If the editor rejects the indicator, nothing has changed and the panel needs no refresh.
    if (m_dpnd->AddDeterminant())
        ShowDependencyPanel(true);
}

void TGreenPokazForm::DpndPopupPopup()
{
    TPkztDpndEditor &e = *m_dpnd;
    Table &t = e.DpndTable();
    const bool none = e.CutTermCode == -1;
    // A closed table counts as one without terms, so its record count is not asked for.
    const int count = t.active() ? t.recordCount() : 0;
    auto a = [this](const char *name) {
        return DpndPopup->findChild<QAction *>(QString::fromLatin1(name));
    };
    a("NFreeTerm")->setEnabled(none && e.Editable() && !e.HasFreeTerm());
    a("NOther")->setEnabled(none && e.Editable());
    a("NDDelete")->setEnabled(none && e.Editable() && count > 0);
    // Moving needs another term to move to. With one term both items stay disabled; with two, cut
    // is enabled, and once a term is cut, paste takes its place.
    a("NDCut")->setEnabled(none && count > 1);
    a("NDPaste")->setEnabled(!none && count > 1);
}

// Lets the user work out a coefficient given in another unit and writes the result to the current
// term. An open edit is posted first, so that the dialog starts from the value last typed.
void TGreenPokazForm::NOtherClick()
{
    TPkztDpndEditor &e = *m_dpnd;
    TPkztCatalog &c = *m_catalog;
    if (!e.IsOpen() || !e.Editable() || !e.PostTermEdit())
        return;
    Table &t = e.DpndTable();
    const Table &p = c.PokazTable();
    TOthDpndDimForm form(this);
    form.Label6->setText(DependentIndicatorLabel + u' ' +
                         p.field(QStringLiteral("PKZT_NAME")).asString().toUpper());
    const int dim = p.field(QStringLiteral("PKZT_DIM")).asInteger();
    // The measure is an index into a table that is read from 1, so a value such as 0 leaves the
    // label as it was instead of reading outside the range.
    if (dim >= 1 && dim <= MeasureCount)
        form.LDRab->setText(Measures[dim].Name);
    const bool hasTerm = !t.isEmpty();
    // The code 0 covers two cases, no term at all and a free term. Both are shown under the free
    // term's name, and without the part of the dialog that describes a defining indicator.
    const qint32 code = hasTerm ? t.field(QStringLiteral("DPND_CODE")).asInteger() : 0;
    const TTwinName *twin = c.Twin(code);
    form.Label4->setText(DefiningIndicatorLabel + u' ' +
                         (code < 1 ? FreeTermName
                          : twin   ? twin->Name.text().toUpper()
                                   : QString()));
    if (code < 1) {
        form.Panel2->hide();
    } else {
        form.Label4->setText(form.Label4->text() + QStringLiteral(" (") +
                             (twin ? twin->Ozn.text().toUpper() : QString()) + u')');
        const int odim = t.field(QStringLiteral("DPND_DIM")).asInteger();
        if (odim >= 1 && odim <= MeasureCount)
            form.LORab->setText(Measures[odim].Name);
    }
    // A null coefficient is shown as empty text and not as 0, which keeps a value not yet entered
    // apart from a real zero.
    if (hasTerm)
        form.LVhod->setText(
            t.field(QStringLiteral("DPND_KOEF")).isNull()
                ? QString()
                : RealToDefaultText(t.field(QStringLiteral("DPND_KOEF")).asFloat()));
    // The result is taken over only if the dialog was accepted and there is a term to receive it.
    if (Modal::run(&form) == QDialog::Accepted && hasTerm)
        e.SetKoefText(form.LKoef->text());
    ShowDependencyPanel(true);
}

// Decides whether the form may close, and posts what is pending on the way. Both ways of closing
// ask it, so a rule added here holds for each.
bool TGreenPokazForm::FormClose()
{
    TPkztCatalog &c = *m_catalog;
    // The exit item is disabled while the catalogue commands are blocked, for instance with the
    // reference panel open, and the form then stays open.
    if (!m_exit->isEnabled())
        return false;
    // A text still in the cell editor goes into the row before it is posted.
    CloseAllowed =
        (!PkztDBGrid->isCellEditing() || PkztDBGrid->postEdit()) && c.PostIndicatorEdit();
    // A row cut or a group marked must be pasted or cancelled first; closing would otherwise drop
    // the move without a word.
    if (!CloseAllowed || c.MovePending())
        return false;
    // Reached only when the form is really going to close. The shared SuhoOzn takes over the
    // indicator's present Ozn, which may have been edited here; without a positive code or a
    // matching entry it keeps its old value.
    if (DM && DM->SuhoCode > 0)
        if (const TTwinName *twin = c.Twin(DM->SuhoCode))
            SuhoOzn = twin->Ozn;
    return true;
}

// Accepting, rejecting and Esc all end in done(), so the check here covers ways out that send no
// close event. A refusal simply returns and leaves the dialog running.
void TGreenPokazForm::done(int result)
{
    if (!FormClose())
        return;
    // From here on the focus handlers keep still, because hiding the dialog moves the focus and
    // would start another attempt to post.
    m_closing = true;
    SaveLayouts();
    QDialog::done(result);
}

// Handles the window's close button and close(). A refused event must be ignored explicitly, or Qt
// would close the window regardless.
void TGreenPokazForm::closeEvent(QCloseEvent *event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    m_closing = true;
    // For a visible dialog Qt's own handler calls reject(), which leads to done(). The layouts are
    // therefore saved there, and FormClose is asked a second time with nothing left to post.
    QDialog::closeEvent(event);
}
