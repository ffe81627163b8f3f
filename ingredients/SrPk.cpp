/*
 * Shows nutrient values in a grid, ingredients as rows and indicators as columns, and turns
 * clicks, keys and menu choices into calls on m_model. The model counts from 1, with row 0 and
 * column 0 for the titles, while Qt counts from 0; SrPkGridModel and the cursor methods convert.
 * TableMode 0 is the catalogue with marks, editing and saving, TableMode 1 the choice of
 * ingredients for a ration. A cell is edited in a line editor laid over the grid, from
 * StartCellEdit to FinishCellEdit or CancelCellEdit, with the menus locked meanwhile. FormShow
 * expects a filled model, and done() takes a pending edit before closing.
 */
#include "ingredients/SrPk.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "ingredients/Hrstoin.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TypedSearch.h"

namespace {

// Shared by the value selector and PrintGroupTable, so the printout names the basis of the values
// in the selector's words.
const QString AsFedText = QStringLiteral("При естествена влажност");
const QString DmText = QStringLiteral("В сухото вещество");
const QString GroupPrintTitle = QStringLiteral("СУРОВИНИ - ХРАНИТЕЛНА СТОЙНОСТ");
const QString MarkedText = QStringLiteral("Маркирани");

// Connects a command so that its body runs through RunControlCommand under the sender's object
// name. The name is read once, at this call, so it must be set before; item() and the button code
// do that.
template <typename Sender, typename Signal, typename Body>
void onCommand(QObject *context, Sender *sender, Signal signal, Body body)
{
    const QString name = sender->objectName();
    QObject::connect(sender, signal, context,
                     [sender, name, body] { RunControlCommand(sender, name, body); });
}

QAction *item(QMenu *menu, const char *name, const QString &text,
              const QKeySequence &key = QKeySequence())
{
    auto *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

QMenu *submenu(QWidget *parent, const char *name, const QString &title)
{
    auto *m = new QMenu(title, parent);
    m->setObjectName(QLatin1String(name));
    return m;
}

QColor activeCaption()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

} // namespace

// The data cells of the table (model rows and columns from 1) with the
// designations and names as the headers; the colours tell marks, the
// ration's ingredients and the moisture and dry-matter columns.
class SrPkGridModel : public QAbstractTableModel {
public:
    // Keeps a reference to the data and a pointer to the view, which supplies the font and the
    // selection. The data must stay valid for as long as the view can still ask for cells.
    SrPkGridModel(SrPkModel &m, QTableView *view, QObject *parent)
        : QAbstractTableModel(parent), m(m), view(view)
    {
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
        // Remembered as the size at the last reset; update() compares it with the data to choose
        // between a reset and a plain repaint.
        m_rows = m.DataRows();
        m_cols = m.DataCols();
    }
    // Texts, marks or the order changed: the current cell and the selection
    // stay while the size does.
    void update()
    {
        // An empty table goes to reset as well, because index(0, 0) would be invalid there and
        // dataChanged needs two valid corners.
        if (m_rows != m.DataRows() || m_cols != m.DataCols() || m_rows == 0 || m_cols == 0) {
            reset();
            return;
        }
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    }
    int rowCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : m.DataRows();
    }
    int columnCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : m.DataCols();
    }
    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        return QAbstractTableModel::flags(i) & ~Qt::ItemIsEditable;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        const bool horizontal = o == Qt::Horizontal;
        const int c = horizontal ? s + 1 : 0;
        const int r = horizontal ? 0 : s + 1;
        if (role == Qt::DisplayRole)
            return m.Cell(c, r);
        // Column titles show their marks just in the catalogue, row titles in both modes. Col and
        // Row are tested for null before Mark is read.
        const bool marked = horizontal ? m.Col(c) && m.Col(c)->Mark >= 0 && m.TableMode == 0
                                       : m.Row(r) && m.Row(r)->Mark >= 0;
        if (!marked)
            return QVariant();
        if (m.TableMode == 0 || horizontal) {
            if (role == Qt::ForegroundRole)
                return QColor(Qt::yellow);
            if (role == Qt::BackgroundRole)
                return QColor(Qt::magenta);
        } else if (role == Qt::ForegroundRole) {
            // In the ration, Mark 0 is an ingredient it already holds and gets white; a newly
            // chosen one gets yellow.
            return QColor(m.Row(r)->Mark == 0 ? Qt::white : Qt::yellow);
        } else if (role == Qt::BackgroundRole) {
            // White and yellow names read on the grid's fuchsia, not on the
            // style's light titles.
            return QColor(Qt::magenta);
        }
        if (role == Qt::FontRole) {
            QFont f = view->font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        const int c = i.column() + 1;
        const int r = i.row() + 1;
        if (role == Qt::DisplayRole)
            return m.Cell(c, r);
        if (role == Qt::ToolTipRole)
            return QVariant();
        const bool selected = view->selectionModel() && view->selectionModel()->isSelected(i);
        if (m.TableMode == 0) {
            // The code adds up independent facts: 2 when both row and column are marked, plus 10
            // for the WlagaCol column or 20 for the SuhoCol column in the dry-matter view. So 2
            // gives bold yellow on light gray, 12 bold blue on light gray, 22 bold red on light
            // gray, and 20 red without bold or ground. A 0 leaves the cell to the view's own look.
            int code = m.Col(c)->Mark >= 0 && m.Row(r)->Mark >= 0 ? 2 : 0;
            if (m.View == ViewDryMatter && c == m.WlagaCol())
                code += 10;
            else if (m.View == ViewDryMatter && c == m.SuhoCol())
                code += 20;
            if (code == 0)
                return QVariant();
            switch (role) {
            case Qt::ForegroundRole:
                return QColor(code >= 20 ? Qt::red : code >= 10 ? Qt::blue : Qt::yellow);
            case Qt::BackgroundRole:
                if (selected)
                    return activeCaption();
                return code % 10 == 2 ? QColor(Qt::lightGray) : QVariant();
            case Qt::FontRole: {
                QFont f = view->font();
                f.setBold(code != 20);
                return f;
            }
            default:
                return QVariant();
            }
        }
        // Ration mode.
        if (m.Col(c)->Mark < 0)
            return role == Qt::BackgroundRole ? QVariant(QColor(Qt::lightGray)) : QVariant();
        // Cells of indicators outside the ration have already returned with a gray ground. In the
        // others a row with Mark 0 is blue, a newly chosen one red, and an unmarked one stays
        // plain.
        const int mark = m.Row(r)->Mark;
        if (mark < 0)
            return QVariant();
        if (role == Qt::ForegroundRole)
            return QColor(mark == 0 ? Qt::blue : Qt::red);
        if (role == Qt::FontRole) {
            QFont f = view->font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    }

private:
    SrPkModel &m;
    QTableView *view;
    int m_rows = 0;
    int m_cols = 0;
};

// Builds the widgets once; what depends on the mode is set later in FormShow. buildPanels and
// buildMenus must run before the layout, which takes the widgets they create.
TSrPkForm::TSrPkForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SrPkForm"));
    setWindowTitle(QStringLiteral("ХРАНИТЕЛНА СТОЙНОСТ НА СУРОВИНИТЕ"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::magenta);
    setPalette(pal);

    SrPkGrid = new QTableView(this);
    SwitchOffTypedSearch(SrPkGrid);
    SrPkGrid->setObjectName(QStringLiteral("SrPkGrid"));
    m_grid = new SrPkGridModel(m_model, SrPkGrid, this);
    SrPkGrid->setModel(m_grid);
    SrPkGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SrPkGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SrPkGrid->horizontalHeader()->setSectionsMovable(true);
    SrPkGrid->verticalHeader()->setSectionsMovable(true);
    SrPkGrid->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The grid is watched for keys and its viewport for presses, because a scroll area gets its
    // mouse events on the viewport.
    SrPkGrid->installEventFilter(this);
    SrPkGrid->viewport()->installEventFilter(this);
    // A press on a row or column title ends the edit first: a drag then
    // moves committed values, and a refused text keeps the titles still.
    SrPkGrid->horizontalHeader()->viewport()->installEventFilter(this);
    SrPkGrid->verticalHeader()->viewport()->installEventFilter(this);
    // A changed row height or column width shifts the cells, so an open editor has to follow.
    for (QHeaderView *h : {SrPkGrid->horizontalHeader(), SrPkGrid->verticalHeader()})
        connect(h, &QHeaderView::sectionResized, this, &TSrPkForm::placeEditor);
    SrPkGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SrPkGrid->horizontalHeader(), &QHeaderView::sectionMoved, this, &TSrPkForm::colMoved);
    connect(SrPkGrid->verticalHeader(), &QHeaderView::sectionMoved, this, &TSrPkForm::rowMoved);
    connect(SrPkGrid, &QTableView::doubleClicked, this,
            [this] { RunCommand(QStringLiteral("SrPkGrid"), [this] { SrPkGridDblClick(); }); });
    connect(&m_model, &SrPkModel::cellsChanged, this, &TSrPkForm::refresh);

    buildPanels();
    buildMenus();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(FindPanel);
    layout->addWidget(SrPkGrid, 1);
    layout->addWidget(ButtonPanel);

    if (QScreen *screen = QApplication::primaryScreen()) {
        // 80 percent of the usable screen area: 1920 by 1040 gives 1536 by 832.
        const QSize s = screen->availableGeometry().size();
        resize(int(std::lround(s.width() * 0.8)), int(std::lround(s.height() * 0.8)));
    }
    ApplyFontRecord(ScreenFont, this);
    EditLabel->hide();
}

TSrPkForm::~TSrPkForm()
{
    // The grid reads the table's model until it is gone; the model is a
    // member and dies before the children. Its events are no longer watched.
    m_destroying = true;
    // The view goes first, since it still uses m_grid; m_grid follows while m_model is alive.
    // Deleting a child takes it off its parent's list, so the base class does not delete it a
    // second time.
    delete SrPkGrid;
    delete m_grid;
}

void TSrPkForm::buildPanels()
{
    FindPanel = new QWidget(this);
    FindPanel->setObjectName(QStringLiteral("FindPanel"));
    auto *find = new QHBoxLayout(FindPanel);
    LFind = new QLabel(QStringLiteral("Търси"), FindPanel);
    LFind->setObjectName(QStringLiteral("LFind"));
    CFind = new QComboBox(FindPanel);
    CFind->setObjectName(QStringLiteral("CFind"));
    CFind->setEditable(true);
    // The box must not add typed text on its own; findLine does that and avoids duplicates.
    CFind->setInsertPolicy(QComboBox::NoInsert);
    SrvnButton = new QPushButton(QStringLiteral("Суровина"), FindPanel);
    SrvnButton->setObjectName(QStringLiteral("SrvnButton"));
    PkztButton = new QPushButton(QStringLiteral("Показател"), FindPanel);
    PkztButton->setObjectName(QStringLiteral("PkztButton"));
    LSuhoAll = new QLabel(QStringLiteral("Стойности"), FindPanel);
    LSuhoAll->setObjectName(QStringLiteral("LSuhoAll"));
    CSuhoAll = new QComboBox(FindPanel);
    CSuhoAll->setObjectName(QStringLiteral("CSuhoAll"));
    // The item order is a contract with m_model.CSuhoAllChange, which gets the bare index: 0 for
    // the first text, 1 for the second.
    CSuhoAll->addItems({AsFedText, DmText});
    // Set before the signal is connected, so that building the form does not count as a change of
    // view.
    CSuhoAll->setCurrentIndex(0);
    EditLabel = new QLabel(QStringLiteral("  Отчита се САМО ЗАВИСИМОСТТА ОТ СУХОТО ВЕЩЕСТВО!  "),
                           FindPanel);
    EditLabel->setObjectName(QStringLiteral("EditLabel"));
    EditLabel->setStyleSheet(
        QStringLiteral("QLabel { background: yellow; color: red; font-weight: bold; }"));
    find->addWidget(LFind);
    find->addWidget(CFind, 1);
    find->addWidget(SrvnButton);
    find->addWidget(PkztButton);
    find->addSpacing(48);
    find->addWidget(LSuhoAll);
    find->addWidget(CSuhoAll);
    find->addWidget(EditLabel);
    find->addStretch();
    onCommand(this, SrvnButton, &QPushButton::clicked, [this] { SrvnButtonClick(); });
    onCommand(this, PkztButton, &QPushButton::clicked, [this] { PkztButtonClick(); });
    connect(CSuhoAll, &QComboBox::currentIndexChanged, this, [this](int i) {
        RunCommand(QStringLiteral("CSuhoAll"), [this, i] { m_model.CSuhoAllChange(i); });
    });

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto *buttons = new QHBoxLayout(ButtonPanel);
    BAdd = new QPushButton(QStringLiteral("Добави"), ButtonPanel);
    BAdd->setObjectName(QStringLiteral("BAdd"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), ButtonPanel);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    // Push buttons in a dialog are auto-default, so Enter pressed elsewhere could trigger them.
    // Switched off, Enter in the find box does not close the form through one of these two.
    BAdd->setAutoDefault(false);
    BCancel->setAutoDefault(false);
    buttons->addWidget(BAdd);
    buttons->addStretch();
    buttons->addWidget(BCancel);
    ConnectCommand(BAdd, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSrPkForm::buildMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));

    NDpnd = submenu(this, "NDpnd", QStringLiteral("Зависимости"));
    NDSrvn =
        item(NDpnd, "NDSrvn", QStringLiteral("Стандартни зависимости за маркираните суровини"));
    NDSrvnPkzt =
        item(NDpnd, "NDSrvnPkzt",
             QStringLiteral("Стандартни зависимости за маркираните суровини и показатели"));
    MainMenu->addMenu(NDpnd);
    NSave = MainMenu->addAction(QStringLiteral("Запис"));
    NSave->setObjectName(QStringLiteral("NSave"));

    NSrvnSort = submenu(this, "NSrvnSort", QStringLiteral("Сортиране на суровините"));
    NSort = item(NSrvnSort, "NSort", QStringLiteral("По първи показател"));
    NDoubleSort = item(NSrvnSort, "NDoubleSort", QStringLiteral("По първите два показателя"));
    NSDBSort = item(NSrvnSort, "NSDBSort", QStringLiteral("По реда на базата данни"));
    NSRcpSort = item(NSrvnSort, "NSRcpSort", MarkedText);
    NSrvnSort->addSeparator();
    NNizh = item(NSrvnSort, "NNizh", QStringLiteral("Низходящо"));
    NVyzh = item(NSrvnSort, "NVyzh", QStringLiteral("Възходящо"));
    // The two items are not an exclusive group; the direction handler below keeps them opposite.
    NNizh->setCheckable(true);
    NVyzh->setCheckable(true);
    NNizh->setChecked(true);
    MainMenu->addMenu(NSrvnSort);
    NPkztSort = submenu(this, "NPkztSort", QStringLiteral("Сортиране на показателите"));
    NPDBSort = item(NPkztSort, "NPDBSort", QStringLiteral("По реда на базата данни"));
    NPRcpSort = item(NPkztSort, "NPRcpSort", MarkedText);
    MainMenu->addMenu(NPkztSort);

    NPrint = MainMenu->addAction(QStringLiteral("Печат"));
    NPrint->setObjectName(QStringLiteral("N1"));
    NMarks = submenu(this, "NMarks", QStringLiteral("Маркиране/отказ печат"));
    NSMark =
        item(NMarks, "NSMark", QStringLiteral("Суровини"), QKeySequence(QStringLiteral("Ctrl+W")));
    NPMark = item(NMarks, "NPMark", QStringLiteral("Показатели"),
                  QKeySequence(QStringLiteral("Ctrl+Z")));
    NAllSrvn = item(NMarks, "NAllSrvn", QStringLiteral("Всички суровини"));
    NNoSrvn = item(NMarks, "NNoSrvn", QStringLiteral("Никоя суровина"));
    NAllPkzt = item(NMarks, "NAllPkzt", QStringLiteral("Всички показатели"));
    NNoPkzt = item(NMarks, "NNoPkzt", QStringLiteral("Никой показател"));
    MainMenu->addMenu(NMarks);
    PrintPreview1 = MainMenu->addAction(QStringLiteral("PrintPreview"));
    PrintPreview1->setObjectName(QStringLiteral("PrintPreview1"));
    NWidth = submenu(this, "NWidth", QStringLiteral("Ширина на първа колона"));
    QAction *w100 = item(NWidth, "N1001", QStringLiteral("100%"));
    QAction *w75 = item(NWidth, "N751", QStringLiteral("75%"));
    QAction *w50 = item(NWidth, "N501", QStringLiteral("50%"));
    QAction *w25 = item(NWidth, "N251", QStringLiteral("25%"));
    QAction *w10 = item(NWidth, "N101", QStringLiteral("10%"));
    MainMenu->addMenu(NWidth);
    NMass = submenu(this, "NMass", QStringLiteral("Масови поправки"));
    NDel10 = item(NMass, "NDel10", QStringLiteral("Select/10"));
    NMul10 = item(NMass, "NMul10", QStringLiteral("Select*10"));
    MainMenu->addMenu(NMass);
    NExit = MainMenu->addAction(QStringLiteral("Изход"));
    NExit->setObjectName(QStringLiteral("NExit"));
    // The menu bar's items work while the grid has the focus.
    addActions({NSave, NPrint, PrintPreview1, NExit, NSMark, NPMark});

    onCommand(this, NDSrvn, &QAction::triggered, [this] { m_model.CopyStandardTerms(false); });
    onCommand(this, NDSrvnPkzt, &QAction::triggered, [this] { m_model.CopyStandardTerms(true); });
    onCommand(this, NSave, &QAction::triggered, [this] { NSaveClick(); });
    onCommand(this, NSort, &QAction::triggered, [this] { m_model.NSortClick(); });
    onCommand(this, NDoubleSort, &QAction::triggered, [this] { m_model.NDoubleSortClick(); });
    onCommand(this, NSDBSort, &QAction::triggered, [this] { m_model.NSDBSortClick(); });
    onCommand(this, NSRcpSort, &QAction::triggered, [this] { m_model.NSRcpSortClick(); });
    onCommand(this, NPDBSort, &QAction::triggered, [this] { m_model.NPDBSortClick(); });
    onCommand(this, NPRcpSort, &QAction::triggered, [this] { m_model.NPRcpSortClick(); });
    // Qt has already flipped the clicked item, and a click on the checked one would leave both
    // off. Both marks are therefore set again from the model's Descending.
    auto direction = [this](bool nizh) {
        nizh ? m_model.NNizhClick() : m_model.NVyzhClick();
        NNizh->setChecked(m_model.Descending);
        NVyzh->setChecked(!m_model.Descending);
    };
    onCommand(this, NNizh, &QAction::triggered, [direction] { direction(true); });
    onCommand(this, NVyzh, &QAction::triggered, [direction] { direction(false); });
    onCommand(this, NPrint, &QAction::triggered, [this] { PrintGroupTable(2); });
    onCommand(this, PrintPreview1, &QAction::triggered, [this] { PrintGroupTable(1); });
    // Selection() counts from 1 as the model does, ends included. The same handler serves the
    // menu, its shortcut and PopupMenu1, so they act alike on the whole selection.
    auto rows = [this] {
        const QRect s = Selection();
        m_model.ToggleRowMarks(s.top(), s.bottom());
    };
    auto cols = [this] {
        const QRect s = Selection();
        m_model.ToggleColMarks(s.left(), s.right());
    };
    onCommand(this, NSMark, &QAction::triggered, rows);
    onCommand(this, NPMark, &QAction::triggered, cols);
    // 0 marks and -1 unmarks: a Mark counts as set when it is not below 0.
    onCommand(this, NAllSrvn, &QAction::triggered, [this] { m_model.SetRowMarks(0); });
    onCommand(this, NNoSrvn, &QAction::triggered, [this] { m_model.SetRowMarks(-1); });
    onCommand(this, NAllPkzt, &QAction::triggered, [this] { m_model.SetColMarks(0); });
    onCommand(this, NNoPkzt, &QAction::triggered, [this] { m_model.SetColMarks(-1); });
    onCommand(this, w100, &QAction::triggered, [this] { SetFirstColWidth(1.0); });
    onCommand(this, w75, &QAction::triggered, [this] { SetFirstColWidth(0.75); });
    onCommand(this, w50, &QAction::triggered, [this] { SetFirstColWidth(0.5); });
    onCommand(this, w25, &QAction::triggered, [this] { SetFirstColWidth(0.25); });
    onCommand(this, w10, &QAction::triggered, [this] { SetFirstColWidth(0.1); });
    onCommand(this, NDel10, &QAction::triggered, [this] { Del10Click(false); });
    onCommand(this, NMul10, &QAction::triggered, [this] { Del10Click(true); });
    onCommand(this, NExit, &QAction::triggered, [this] { reject(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PPkzt = item(PopupMenu1, "PPkzt", QStringLiteral("Показател"));
    PDim = item(PopupMenu1, "PDim", QStringLiteral("Мярка"));
    POzn = item(PopupMenu1, "POzn", QStringLiteral("Означение: "));
    PSrvn = item(PopupMenu1, "PSrvn", QStringLiteral("Суровина: "));
    PMe = item(PopupMenu1, "PMe", QStringLiteral("Витамини и микроелементи само от премикси"));
    PVid = item(PopupMenu1, "PVid", QString());
    PopupMenu1->addSeparator();
    PPkMark = item(PopupMenu1, "PPkMark", QStringLiteral("Маркиране на показател"));
    PSrMark = item(PopupMenu1, "PSrMark", QStringLiteral("Маркиране на суровина"));
    PInclude = item(PopupMenu1, "PInclude", QStringLiteral("Включване на суровината в дажбата"),
                    QKeySequence(QStringLiteral("Ctrl+I")));
    NEdit = item(PopupMenu1, "NEdit",
                 QStringLiteral("Редакция  на хранителната стойност на суровината"),
                 QKeySequence(QStringLiteral("Ctrl+E")));
    PPkMark->setCheckable(true);
    PSrMark->setCheckable(true);
    PInclude->setCheckable(true);
    addActions({PInclude, NEdit});
    onCommand(this, PPkMark, &QAction::triggered, cols);
    onCommand(this, PSrMark, &QAction::triggered, rows);
    onCommand(this, PInclude, &QAction::triggered, [this] { m_model.ToggleChoice(CurRow()); });
    onCommand(this, NEdit, &QAction::triggered, [this] { NEditClick(); });
    // The popup describes the current cell, not the point p, so its items are filled just before
    // it is shown. p is in viewport coordinates, hence the mapping from the viewport.
    connect(SrPkGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopupMenu1Popup();
        PopupMenu1->popup(SrPkGrid->viewport()->mapToGlobal(p));
    });
}

// Hides or disables sorting that has nothing to order: with 5 rows and 1 column the sort by one
// indicator is offered, the double one is hidden, and the sorting of indicators is disabled.
void TSrPkForm::applyAvailability()
{
    NSort->setVisible(m_model.DataCols() >= 1 && m_model.DataRows() >= 2);
    NDoubleSort->setVisible(m_model.DataCols() >= 2 && m_model.DataRows() >= 2);
    NSrvnSort->menuAction()->setEnabled(m_model.DataRows() >= 2);
    NPkztSort->menuAction()->setEnabled(m_model.DataCols() >= 2);
}

// Run it after the model is filled and its TableMode set. The grid is reset before the measuring
// below, because the column widths, the width of the names and the first current cell depend on
// the new contents.
void TSrPkForm::FormShow()
{
    const bool catalogue = m_model.TableMode == 0;
    NSRcpSort->setText(MarkedText);
    NPRcpSort->setText(MarkedText);
    BAdd->setVisible(!catalogue);
    if (!catalogue)
        BAdd->setText(QStringLiteral("Добавяне на суровини"));
    BCancel->setText(catalogue ? QStringLiteral("Затвори") : QStringLiteral("Отказ"));
    // The mark and mass commands work on one rectangle from Selection(), so the catalogue allows
    // one contiguous block; in the ration a single cell is enough.
    SrPkGrid->setSelectionMode(catalogue ? QAbstractItemView::ContiguousSelection
                                         : QAbstractItemView::SingleSelection);
    NMarks->menuAction()->setVisible(catalogue);
    NSave->setVisible(catalogue);
    NDpnd->menuAction()->setVisible(catalogue);
    applyAvailability();
    m_grid->reset();
    SrPkGrid->resizeColumnsToContents();
    // The natural width of the names is kept as the 100 percent for SetFirstColWidth; the minimum
    // is lowered so that 10 percent can take effect.
    FirstColWidth = SrPkGrid->verticalHeader()->sizeHint().width();
    SrPkGrid->verticalHeader()->setMinimumWidth(0);
    if (m_model.DataRows() > 0 && m_model.DataCols() > 0)
        SetCurrentCell(1, 1);
}

void TSrPkForm::refresh()
{
    m_grid->update();
}

int TSrPkForm::CurCol() const
{
    // Counted from 1, or -1 without a current cell; callers such as findLine and Selection have to
    // allow for the -1.
    const QModelIndex i = SrPkGrid->currentIndex();
    return i.isValid() ? i.column() + 1 : -1;
}

int TSrPkForm::CurRow() const
{
    const QModelIndex i = SrPkGrid->currentIndex();
    return i.isValid() ? i.row() + 1 : -1;
}

void TSrPkForm::SetCurrentCell(int c, int r)
{
    SrPkGrid->setCurrentIndex(m_grid->index(r - 1, c - 1));
}

// The smallest rectangle, counted from 1, around the selected cells: columns 2 to 4 and rows 3 to
// 5 give left 2, right 4, top 3, bottom 5. With nothing selected the current cell stands in, and
// without one the rectangle is empty.
QRect TSrPkForm::Selection() const
{
    const QModelIndexList selected = SrPkGrid->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        if (CurRow() < 1)
            return QRect();
        return QRect(QPoint(CurCol(), CurRow()), QPoint(CurCol(), CurRow()));
    }
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    for (const QModelIndex &i : selected) {
        l = std::min(l, i.column() + 1);
        r = std::max(r, i.column() + 1);
        t = std::min(t, i.row() + 1);
        b = std::max(b, i.row() + 1);
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

// ---- moving rows and columns --------------------------------------------------------

// The header's move is taken back and the model moves the row with its list
// entry; the grid then shows the rows in the model's order.
void TSrPkForm::rowMoved(int, int oldVisual, int newVisual)
{
    // moveSection below emits sectionMoved again and would re-enter here; the flag stops that
    // inner call.
    if (m_moving)
        return;
    m_moving = true;
    // Putting the section back keeps visual and logical order equal, so grid row n remains model
    // row n + 1. Dragging the first row to third place gives oldVisual 0 and newVisual 2, thus
    // MoveRow(1, 3).
    SrPkGrid->verticalHeader()->moveSection(newVisual, oldVisual);
    m_moving = false;
    m_model.MoveRow(oldVisual + 1, newVisual + 1);
    refresh();
    placeEditor();
}

void TSrPkForm::colMoved(int, int oldVisual, int newVisual)
{
    // The same flag and the same undoing as in rowMoved, here for the indicators.
    if (m_moving)
        return;
    m_moving = true;
    SrPkGrid->horizontalHeader()->moveSection(newVisual, oldVisual);
    m_moving = false;
    m_model.MoveCol(oldVisual + 1, newVisual + 1);
    refresh();
    placeEditor();
}

// The cell editor stands over the cell of the edit, wherever that cell is.
void TSrPkForm::placeEditor()
{
    if (!m_editor || !m_model.Editing())
        return;
    // The place comes from the model's edit state and not from the current index, which need not
    // be the edited cell.
    const QModelIndex cell = m_grid->index(m_model.EditRow() - 1, m_model.EditCol() - 1);
    m_editor->setGeometry(SrPkGrid->visualRect(cell));
}

// ---- editing ---------------------------------------------------------------------

void TSrPkForm::LockTableMenus(bool lock)
{
    // These are the top entries of the bar, so whole submenus go with them. NEdit is handled
    // apart, since it sits in PopupMenu1 and has a shortcut of its own.
    for (QAction *a : MainMenu->actions())
        a->setEnabled(!lock);
    NEdit->setEnabled(!lock);
    FindPanel->setEnabled(!lock);
    // Unlocking has enabled the entries without distinction, so the sort menus that need two rows
    // or columns are judged anew.
    if (!lock)
        applyAvailability();
}

void TSrPkForm::StartCellEdit()
{
    // The model may refuse the cell, and then nothing is shown. Once it accepts, the editor, the
    // label and the menu lock belong together until FinishCellEdit or CancelCellEdit removes all
    // three.
    if (!m_model.StartCellEdit(CurCol(), CurRow()))
        return;
    const QRect cell = SrPkGrid->visualRect(SrPkGrid->currentIndex());
    // A child of the viewport, as visualRect gives viewport coordinates.
    m_editor = new QLineEdit(SrPkGrid->viewport());
    m_editor->setObjectName(QStringLiteral("SrPkEditor"));
    m_editor->setGeometry(cell);
    m_editor->setText(m_model.EditOldText);
    m_editor->installEventFilter(this);
    m_editor->show();
    m_editor->setFocus();
    m_editor->selectAll();
    EditLabel->show();
    LockTableMenus(true);
}

// True means that no edit holds the caller back, also when none was open. On false the model
// refused the text, and the editor stays, now with the model's EditText() and the focus.
bool TSrPkForm::FinishCellEdit()
{
    if (!m_model.Editing() || !m_editor)
        return true;
    // Read before the model ends the edit, to bring the cursor back to that cell afterwards.
    const int c = m_model.EditCol();
    const int r = m_model.EditRow();
    if (!m_model.FinishCellEdit(m_editor->text())) {
        m_editor->setText(m_model.EditText());
        m_editor->setFocus();
        return false;
    }
    m_editor->hide();
    // deleteLater, because this can run inside the filter for a key of the editor itself, which
    // must outlive that event. The pointer is cleared at once, so later events find no editor.
    m_editor->deleteLater();
    m_editor = nullptr;
    EditLabel->hide();
    LockTableMenus(false);
    SetCurrentCell(c, r);
    SrPkGrid->setFocus();
    return true;
}

bool TSrPkForm::eventFilter(QObject *watched, QEvent *event)
{
    if (m_destroying)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Consumed also when the text is refused; passed on, Enter could reach the dialog's
        // default button.
        if (watched == m_editor && enter) {
            RunCommand(QStringLiteral("SrPkGrid"), [this] { FinishCellEdit(); });
            return true;
        }
        // Escape gives up just the edit; not consumed, it could go on to the dialog and reject it.
        if (watched == m_editor && key->key() == Qt::Key_Escape) {
            CancelCellEdit();
            return true;
        }
        // Tab and the arrows up and down leave the cell: the value is taken
        // (or refused, with the editor kept) and the cursor goes on to the
        // next cell, the one before, or the row above or below.
        int moveKey = 0;
        if (key->key() == Qt::Key_Tab)
            moveKey = Qt::Key_Right;
        else if (key->key() == Qt::Key_Backtab)
            moveKey = Qt::Key_Left;
        else if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
            moveKey = key->key();
        if (watched == m_editor && moveKey != 0) {
            // Starts false, so the cursor moves only when FinishCellEdit really returned true.
            bool ok = false;
            RunCommand(QStringLiteral("SrPkGrid"), [this, &ok] { ok = FinishCellEdit(); });
            if (ok) {
                // The edit is over by now, so this key passes the filter and the grid moves as for
                // a real key press: Tab becomes Right, Backtab becomes Left, and Up and Down stay
                // themselves.
                QKeyEvent move(QEvent::KeyPress, moveKey, Qt::NoModifier);
                QCoreApplication::sendEvent(SrPkGrid, &move);
            }
            return true;
        }
        if (watched == SrPkGrid && !m_model.Editing() && (enter || key->key() == Qt::Key_F2)) {
            RunCommand(QStringLiteral("SrPkGrid"), [this] { StartCellEdit(); });
            return true;
        }
        if (watched == SrPkGrid && m_model.Editing())
            // The other cells cannot be reached while the edit is open.
            return true;
    }
    const bool press = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (press && m_model.Editing() &&
        (watched == SrPkGrid->viewport() || watched == SrPkGrid->horizontalHeader()->viewport() ||
         watched == SrPkGrid->verticalHeader()->viewport())) {
        // Leaving the cell ends the edit; a refused text keeps it open.
        bool ok = true;
        RunCommand(QStringLiteral("SrPkGrid"), [this, &ok] { ok = FinishCellEdit(); });
        // After an accepted value the press goes on to the clicked cell or title; after a refused
        // one it is swallowed, so the cursor cannot leave the cell.
        return !ok;
    }
    return QDialog::eventFilter(watched, event);
}

void TSrPkForm::SrPkGridDblClick()
{
    // In the ration a double click toggles the choice of the row; elsewhere it opens the cell for
    // editing, unless an edit is already open.
    if (m_model.TableMode == 1)
        m_model.ToggleChoice(CurRow());
    else if (!m_model.Editing())
        StartCellEdit();
}

// ---- commands --------------------------------------------------------------------

void TSrPkForm::NSaveClick()
{
    if (m_model.TableMode == 0)
        m_model.NSaveClick();
}

void TSrPkForm::Del10Click(bool multiply)
{
    m_model.Del10Click(Selection(), multiply);
}

void TSrPkForm::NEditClick()
{
    const int r = CurRow();
    TIntShort *row = m_model.Row(r);
    if (!row || m_model.Editing())
        return;
    // Mark 0 in ration mode is an ingredient the ration already holds, so its values are not
    // edited from here; a row not yet in it may go on.
    if (m_model.TableMode == 1 && row->Mark == 0) {
        Dialogs::error(
            QStringLiteral("Хранителната стойност на суровината се редактира в дажбата."));
        return;
    }
    THrStoinForm form(this);
    Dialogs::information(QStringLiteral("ВНИМАНИЕ!\nРедакцията на хранителната стойност\n"
                                        "щe се отрази\nв базата данни."));
    form.SrvnCode = m_model.RowCode(r);
    form.setWindowTitle(QStringLiteral("Хранителна стойност на ") + m_model.Cell(0, r).toUpper());
    Modal::run(&form);
    // Lives to the end of the method, so it covers the reload, which is needed only if the form
    // saved something.
    Hourglass wait;
    if (form.SavedChanges)
        m_model.ReloadSrvnRow(r);
}

void TSrPkForm::SrvnButtonClick()
{
    findLine(true);
}

void TSrPkForm::PkztButtonClick()
{
    findLine(false);
}

// The search of the find box over the ingredient rows (rows) or the indicator
// columns: the text joins the box's list, and the next row or column past the
// current one whose title holds it becomes current.
void TSrPkForm::findLine(bool rows)
{
    const QString text = CFind->currentText();
    // MatchFixedString compares whole texts without regard to case, so a search that differs from
    // an earlier one just in capitals is not listed twice.
    if (CFind->findText(text, Qt::MatchFixedString) < 0)
        CFind->insertItem(0, text);
    CFind->setCurrentText(text);
    if ((rows ? m_model.DataRows() : m_model.DataCols()) < 1)
        return;
    if (text.isEmpty()) {
        SrPkGrid->setFocus();
        return;
    }
    // Without a current cell the start is -1, and the model gets it as it is. The coordinate that
    // is not searched is raised to at least 1 below, so that the target is a real cell.
    const int found = rows ? m_model.FindRow(text, CurRow()) : m_model.FindCol(text, CurCol());
    if (found < 0) {
        Dialogs::warning(QStringLiteral("Текстът ") + text + QStringLiteral(" липсва!"));
        return;
    }
    if (rows)
        SetCurrentCell(std::max(1, CurCol()), found);
    else
        SetCurrentCell(found, std::max(1, CurRow()));
    SrPkGrid->setFocus();
}

void TSrPkForm::PopupMenu1Popup()
{
    const int c = CurCol();
    const int r = CurRow();
    const TNaDiPrec *col = m_model.Col(c);
    const TIntShort *row = m_model.Row(r);
    // Also brings back the items a previous call hid. Without a current cell they all go, and the
    // return below keeps col and row from being used while null.
    for (QAction *a : PopupMenu1->actions())
        a->setVisible(col && row);
    if (!col || !row)
        return;
    SrPkGrid->scrollTo(SrPkGrid->currentIndex());
    const int dim = col->Dim;
    PPkzt->setText(QStringLiteral("Показател: ") + col->Name);
    // Dim is used as an index into Measures only within 1 to MaxMeasures; outside it the label
    // stays without a unit.
    PDim->setText(QStringLiteral("Мярка: ") +
                  (dim >= 1 && dim <= MaxMeasures ? QString(Measures[dim].Name) : QString()));
    POzn->setText(QStringLiteral("Означение: ") + m_model.Cell(c, 0));
    PSrvn->setText(QStringLiteral("Суровина: ") + m_model.Cell(0, r));
    const bool catalogue = m_model.TableMode == 0;
    if (catalogue) {
        PPkMark->setText(QStringLiteral("Маркиране на показател"));
        PSrMark->setText(QStringLiteral("Маркиране на суровина"));
        PPkMark->setChecked(col->Mark >= 0);
        PSrMark->setChecked(row->Mark >= 0);
        PInclude->setVisible(false);
    } else {
        // In the ration the two mark items state a fact: they show when the indicator or the
        // ingredient belongs to the ration. PInclude is offered for the other rows and is checked
        // when Mark is 1.
        PPkMark->setChecked(false);
        PPkMark->setVisible(col->Mark >= 0);
        PPkMark->setText(QStringLiteral("Показателят е в дажбата"));
        PSrMark->setChecked(false);
        PSrMark->setVisible(row->Mark == 0);
        PSrMark->setText(QStringLiteral("Суровината е в дажбата"));
        PInclude->setVisible(row->Mark != 0);
        PInclude->setText(QStringLiteral("Нова суровина в дажбата"));
        PInclude->setChecked(row->Mark == 1);
    }
    const bool idle = !m_model.Editing();
    PPkMark->setEnabled(idle);
    PSrMark->setEnabled(idle);
    NEdit->setEnabled(idle);
    PMe->setVisible(row->IsMe);
    static const char *const kinds[] = {"",
                                        "Суровина - основна дажба",
                                        "Суровина - концентрат",
                                        "Обемист фураж",
                                        "Концентриран фураж",
                                        "Обемист/конц. фураж"};
    // Bounds the index into kinds, whose entry 0 is a filler; a row with another kind hides the
    // item.
    PVid->setVisible(row->Vid >= 1 && row->Vid <= 5);
    if (row->Vid >= 1 && row->Vid <= 5)
        PVid->setText(QString::fromUtf8(kinds[row->Vid]));
}

// Copies the rows from the model's PrintRows() into the print form; mode 1 shows the preview,
// another value prints at once. The first row sets the column count, and value(c) gives an empty
// text where a later row is shorter.
void TSrPkForm::PrintGroupTable(int mode)
{
    TWidthPrintForm form(this);
    const QList<QStringList> rows = m_model.PrintRows();
    const int cols = rows.isEmpty() ? 0 : int(rows.first().size());
    form.FirstGrid->setColCount(cols);
    form.FirstGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            form.FirstGrid->setCell(c, r, rows.at(r).value(c));
    form.ColAlign[0].clear();
    form.ColPrint[0].clear();
    // ColAlign and ColPrint get one entry per column, so they are cleared first and filled up to
    // the grid's column count.
    for (int c = 0; c < cols; ++c) {
        form.ColAlign[0] << qint8(c == 0 ? 1 : 4);
        form.ColPrint[0] << qint8(1);
    }
    form.Title = GroupPrintTitle;
    form.Footer = GroupPrintTitle;
    form.TextBlock[0] << toolTip() << (m_model.View == ViewDryMatter ? DmText : AsFedText);
    if (mode == 1)
        form.ShowPreview();
    else
        form.PrintAllPages();
}

void TSrPkForm::SetFirstColWidth(double share)
{
    QHeaderView *names = SrPkGrid->verticalHeader();
    // A share of the width measured in FormShow, not of the present one, so choosing 50% twice
    // does not halve it again: with 200 pixels both calls give 100.
    names->setFixedWidth(int(std::lround(FirstColWidth * share)));
}

// The counterpart of FinishCellEdit with the typed text dropped. The model leaves the edit state
// first; then the editor, the label and the lock go together, since a lock left behind would keep
// the menus disabled.
void TSrPkForm::CancelCellEdit()
{
    if (!m_model.Editing() || !m_editor)
        return;
    m_model.CancelCellEdit();
    m_editor->hide();
    m_editor->deleteLater();
    m_editor = nullptr;
    EditLabel->hide();
    LockTableMenus(false);
    SrPkGrid->setFocus();
}

// Accepting, rejecting and closing the window arrive here, so the checks hold for each of them.
// The order counts: the edit is ended before FormClose, so that FormClose already sees the last
// typed value.
void TSrPkForm::done(int result)
{
    // A value still being typed is taken first; refused, it keeps the form
    // open with its editor.
    bool taken = true;
    RunCommand(QStringLiteral("FormClose"), [this, &taken] { taken = FinishCellEdit(); });
    // Editing() is asked as well, for the case where the command ended before the value was taken.
    if (!taken || m_model.Editing())
        return;
    // A save that fails keeps the form open with its changes.
    bool close = false;
    RunCommand(QStringLiteral("FormClose"), [this, &close] { close = m_model.FormClose(); });
    if (close)
        QDialog::done(result);
}
