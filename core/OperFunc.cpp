/*
 * Shows a palette window with the norm parameters, functions and operations that a formula may
 * use, and puts a double-clicked parameter or function name into the line edit the user last
 * worked in. Functions and operations come from fixed text lists, while parameters come from the
 * TDParam table, with names added as calculated fields. The window follows the application's focus
 * to know its target edit, and closing it just hides it. Showing it through showPalette first
 * fills an empty parameter table from the catalogue and then refreshes the grid. The palette still
 * works without a database, with an empty parameter list.
 */
#include "core/OperFunc.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/GloUtil.h"
#include "core/ParamCalcFields.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

TOperFuncForm *OperFuncForm = nullptr;
// Shared by all instances and looked up when the print command runs, so it may be set after a
// window was built; while it is empty the command does nothing.
std::function<void(TOperFuncForm &)> TOperFuncForm::printer;

// Each row holds name, syntax and description. The rows follow the function numbers of
// FormulaFunc, so below the title row EXP stands in grid row 1 and EL in row 11. fillTextGrids
// reads exactly three texts from a row.
const QList<QStringList> &OperFuncFunctions()
{
    static const QList<QStringList> rows{
        {QStringLiteral("EXP"), QStringLiteral("EXP(a)"), QStringLiteral("Експонента")},
        {QStringLiteral("ABS"), QStringLiteral("ABS(a)"), QStringLiteral("Абсолютна стойност")},
        {QStringLiteral("LN"), QStringLiteral("LN(a)"), QStringLiteral("Натурален логаритъм")},
        {QStringLiteral("LG"), QStringLiteral("LG(a)"), QStringLiteral("Десетичен логаритъм")},
        {QStringLiteral("LOG"), QStringLiteral("LOG(A|B)"),
         QStringLiteral("Логаритъм от B при основа A")},
        {QStringLiteral("UN"), QStringLiteral("UN(A)"),
         QStringLiteral("UN(A)=1   при A>0,  UN(A)=0   при A<=0")},
        {QStringLiteral("EQ"), QStringLiteral("EQ(A|B)"),
         QStringLiteral("EQ(A|B)=1 при A=B,  EQ(A|B)=0 при A<>B")},
        {QStringLiteral("GR"), QStringLiteral("GR(A|B)"),
         QStringLiteral("GR(A|B)=1 при A>B,  GR(A|B)=0 при A<=B")},
        {QStringLiteral("LS"), QStringLiteral("LS(A|B)"),
         QStringLiteral("LS(A|B)=1 при A<B,  LS(A|B)=0 при A>=B")},
        {QStringLiteral("EG"), QStringLiteral("EG(A|B)"),
         QStringLiteral("EG(A|B)=1 при A>=B, EG(A|B)=0 при A<B")},
        {QStringLiteral("EL"), QStringLiteral("EL(A|B)"),
         QStringLiteral("EL(A|B)=1 при A<=B, EL(A|B)=0 при A>B")},
    };
    return rows;
}

// Each row holds four texts: sign, syntax, priority and description. The priority runs from 1 for
// ^ to 3 for + and -, in step with the order of the token kinds Power, MulDiv and AddSub.
const QList<QStringList> &OperFuncOperations()
{
    static const QList<QStringList> rows{
        {QStringLiteral("+"), QStringLiteral("a+b"), QStringLiteral("3"),
         QStringLiteral("Събиране")},
        {QStringLiteral("-"), QStringLiteral("a-b"), QStringLiteral("3"),
         QStringLiteral("Изваждане")},
        {QStringLiteral("*"), QStringLiteral("a*b"), QStringLiteral("2"),
         QStringLiteral("Умножение")},
        {QStringLiteral("/"), QStringLiteral("a/b"), QStringLiteral("2"),
         QStringLiteral("Деление")},
        {QStringLiteral("^"), QStringLiteral("a^b"), QStringLiteral("1"),
         QStringLiteral("Повдигане на степен (a на степен b)")},
    };
    return rows;
}

namespace {

// The palette's own object on the norm editor's parameter table.
db::TableDef paramDef()
{
    using db::FieldType;
    db::TableDef d;
    d.name = QStringLiteral("TDParam");
    auto field = [](const char *name, FieldType type, int size = 0, bool calculated = false) {
        db::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.size = size;
        f.calculated = calculated;
        return f;
    };
    // The last three fields are calculated: they are not columns of the stored table but get their
    // texts from calcFields. Their names are repeated in the grid columns and in
    // ParamDBGridDblClick, so a renamed field has to change there too.
    d.fields = {field("DPARAM_ORDER", FieldType::Integer),
                field("DPARAM_PCODE", FieldType::Integer),
                field("DPARAM_STOIN", FieldType::Float),
                field("DPARAM_CalcNAME", FieldType::String, 70, true),
                field("DPARAM_CalcOZN", FieldType::String, 6, true),
                field("DPARAM_CalcDIM", FieldType::String, 20, true)};
    return d;
}

QLabel *heading(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

} // namespace

// Builds the widgets first, then the table, and connects the signals last. The calculation handler
// and the index are set before the table opens, so rows are not read without them. A failed
// opening leaves the table inactive, which the other methods test before they use it.
TOperFuncForm::TOperFuncForm(QWidget *parent) : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("OperFuncForm"));
    setWindowTitle(QStringLiteral("Параметри, операции, функции"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::yellow);
        setPalette(pal);
        setAutoFillBackground(true);
    }
    NPrint = menuBar()->addAction(QStringLiteral("Преглед и печат"));
    NPrint->setObjectName(QStringLiteral("NPrint"));
    NExit = menuBar()->addAction(QStringLiteral("Изход"));
    NExit->setObjectName(QStringLiteral("NExit"));
    // Hides the window as closeEvent does, so the target edit and the grid's state last until the
    // next show.
    ConnectCommand(NExit, &QAction::triggered, this, &QWidget::hide);
    ConnectCommand(NPrint, &QAction::triggered, this, [this] {
        if (printer)
            printer(*this);
    });

    // A QSplitter takes in widgets created with it as parent, in the order of their creation. The
    // three panels therefore need no addWidget call, and changing the order of the blocks below
    // changes their order on screen.
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("OperFuncSplitter"));
    setCentralWidget(split);

    auto *params = new QWidget(split);
    params->setObjectName(QStringLiteral("ParamPanel"));
    auto *pl = new QVBoxLayout(params);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *head = new QFrame(params);
    head->setObjectName(QStringLiteral("ParamHeadPanel"));
    ParamHead = head;
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 5, 0, 5);
    hl->setSpacing(0);
    ParamDBNavi = new DBNavigator(head);
    ParamDBNavi->setObjectName(QStringLiteral("ParamDBNavi"));
    // Just the four moving buttons stay visible, so the navigator offers no way to insert, change
    // or delete rows.
    for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
        const auto btn = DBNavigator::Button(b);
        ParamDBNavi->setButtonVisible(
            btn, btn == DBNavigator::Button::First || btn == DBNavigator::Button::Prior ||
                     btn == DBNavigator::Button::Next || btn == DBNavigator::Button::Last);
    }
    LParam = new QLabel(QStringLiteral("ПАРАМЕТРИ, ОПРЕДЕЛЯЩИ НОРМИТЕ"), head);
    LParam->setObjectName(QStringLiteral("LParam"));
    hl->addWidget(ParamDBNavi, 0, Qt::AlignVCenter);
    hl->addSpacing(10);
    hl->addWidget(LParam, 1, Qt::AlignVCenter);
    ParamDBGrid = new DBGrid(params);
    ParamDBGrid->setObjectName(QStringLiteral("ParamDBGrid"));
    pl->addWidget(head);
    pl->addWidget(ParamDBGrid, 1);

    auto *funcs = new QWidget(split);
    auto *fl = new QVBoxLayout(funcs);
    fl->setContentsMargins(0, 0, 0, 0);
    // The heading is kept in a member because layoutPalette later sets its height to that of the
    // parameter heading.
    fl->addWidget((FuncHead = heading(QStringLiteral("ФУНКЦИИ"), funcs, "FuncHeadPanel")));
    FuncGrid = new StringGrid(funcs);
    FuncGrid->setObjectName(QStringLiteral("FuncGrid"));
    fl->addWidget(FuncGrid, 1);

    auto *opers = new QWidget(split);
    auto *ol = new QVBoxLayout(opers);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->addWidget((OperHead = heading(QStringLiteral("ОПЕРАЦИИ"), opers, "OperHeadPanel")));
    OperGrid = new StringGrid(opers);
    OperGrid->setObjectName(QStringLiteral("OperGrid"));
    ol->addWidget(OperGrid, 1);

    // Yellow titles through the palettes, olive on the splitter handles
    // alone: a style sheet on the splitter or the grids would keep the
    // screen font from reaching the panels.
    for (QTableView *g : std::initializer_list<QTableView *>{ParamDBGrid, FuncGrid, OperGrid})
        for (QHeaderView *h : {g->horizontalHeader(), g->verticalHeader()}) {
            QPalette pal = h->palette();
            pal.setColor(QPalette::Button, Qt::yellow);
            h->setPalette(pal);
        }
    // Handle 0 of a QSplitter is always hidden, so the visible ones start at 1; three panels have
    // handles 1 and 2.
    for (int i = 1; i < split->count(); ++i)
        split->handle(i)->setStyleSheet(QStringLiteral("background-color: olive;"));

    // The parameter table: the catalogue's names by code.
    m_table = std::make_unique<db::Table>(paramDef());
    m_table->setObjectName(QStringLiteral("DParamTable"));
    m_table->onCalcFields = [this](db::Table &t) { calcFields(t); };
    ParamDBGrid->setColumns({GridColumn("DPARAM_CalcNAME", QStringLiteral("Параметър"), 160),
                             GridColumn("DPARAM_CalcOZN", QStringLiteral("Озн."), 50),
                             GridColumn("DPARAM_CalcDIM", QStringLiteral("Мярка"), 60)});
    m_table->setIndexFieldNames(QStringLiteral("DPARAM_ORDER"));
    try {
        // The session has to be set before exists() and open() can reach the database. Without a
        // data module or database both are skipped and the table stays closed.
        if (DM && DM->database()) {
            m_table->setSession(DM->database());
            if (m_table->exists())
                m_table->open();
        }
    } catch (const db::DbError &) {
        // Without the table the palette still lists functions and operations.
    }
    m_link = new TableDataLink(m_table.get(), this);
    ParamDBGrid->setDataLink(m_link);
    ParamDBNavi->setDataLink(m_link);
    // The layout is loaded after setColumns, so that there are columns to apply it to. The name
    // OPERFUNC must match the one the destructor saves under.
    if (!SettingsFolder.isEmpty())
        LoadGridLayout(ParamDBGrid, GridLayoutPath(QStringLiteral("OPERFUNC")));
    fillTextGrids();

    connect(FuncGrid, &QTableView::doubleClicked, this,
            [this](const QModelIndex &i) { FuncGridDblClick(i.row()); });
    connect(ParamDBGrid, &QTableView::doubleClicked, this, [this] { ParamDBGridDblClick(); });
    // The formula edit that names go into: the last line edit with the focus
    // outside the palette.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus moving to a grid, or out of the application (now is null), is no line edit and
        // leaves the target as it was; this is what lets a double click in the palette reach the
        // formula. Line edits inside the palette, such as a cell editor, are passed over.
        if (auto *e = qobject_cast<QLineEdit *>(now); e && e->window() != this)
            m_target = e;
    });
    resize(560, 520);
}

// Since closing just hides the window, the grid layout is saved here and not at each close.
TOperFuncForm::~TOperFuncForm()
{
    if (!SettingsFolder.isEmpty())
        ParamDBGrid->saveLayout(GridLayoutPath(QStringLiteral("OPERFUNC")));
    // The grid and navigator are child widgets, deleted by the base class after the members,
    // m_table among them, are gone. They are detached first so that they do not refer to a
    // destroyed table.
    ParamDBGrid->setDataLink(nullptr);
    ParamDBNavi->setDataLink(nullptr);
    m_table->close();
    // The global pointer is cleared only if it points to this window, so destroying another
    // instance leaves it alone.
    if (OperFuncForm == this)
        OperFuncForm = nullptr;
}

// Runs as the table's handler for calculated fields. Without a data module or database the names,
// designations and units are left unfilled.
void TOperFuncForm::calcFields(db::Table &t)
{
    if (!DM)
        return;
    const auto s = DM->database();
    if (!s)
        return;
    FillParamCalcFields(*s, t, 20);
}

// Row 0 holds the titles and column 0 is a narrow fixed margin, so each text moves one place right
// and down: funcs.at(0).at(0), "EXP", goes to column 1, row 1. setCell takes the column before the
// row. FuncGridDblClick relies on the names standing in column 1.
void TOperFuncForm::fillTextGrids()
{
    const auto &funcs = OperFuncFunctions();
    FuncGrid->setColCount(4);
    FuncGrid->setRowCount(int(funcs.size()) + 1);
    FuncGrid->setFixedRows(1);
    FuncGrid->setFixedCols(1);
    const QStringList fh{QStringLiteral("Функция"), QStringLiteral("Синтаксис"),
                         QStringLiteral("Описание")};
    for (int c = 0; c < 3; ++c)
        FuncGrid->setCell(c + 1, 0, fh.at(c));
    for (int r = 0; r < funcs.size(); ++r)
        for (int c = 0; c < 3; ++c)
            FuncGrid->setCell(c + 1, r + 1, funcs.at(r).at(c));

    const auto &opers = OperFuncOperations();
    OperGrid->setColCount(5);
    OperGrid->setRowCount(int(opers.size()) + 1);
    OperGrid->setFixedRows(1);
    OperGrid->setFixedCols(1);
    const QStringList oh{QStringLiteral("Операция"), QStringLiteral("Синтаксис"),
                         QStringLiteral("Приоритет"), QStringLiteral("Описание")};
    for (int c = 0; c < 4; ++c)
        OperGrid->setCell(c + 1, 0, oh.at(c));
    for (int r = 0; r < opers.size(); ++r)
        for (int c = 0; c < 4; ++c)
            OperGrid->setCell(c + 1, r + 1, opers.at(r).at(c));
}

// Runs at each show and each activation, so it must give the same result when repeated. The font
// is applied first because the fits and heights below are measured with it.
void TOperFuncForm::layoutPalette()
{
    if (!ScreenFont.Name.isEmpty())
        ApplyFontRecord(ScreenFont, this);
    int w = 0, h = 0;
    FitStringGrid(FuncGrid, w, h);
    FitStringGrid(OperGrid, w, h);
    // The description gets four times the width that the name column has after the fit, for
    // example 240 for 60. The two margin columns are then set to 15.
    FuncGrid->setColWidth(3, 4 * FuncGrid->colWidth(1));
    FuncGrid->setColWidth(0, 15);
    OperGrid->setColWidth(0, 15);
    // The navigator at the left margin and the label 10 pixels on, both
    // centred in the taller of the two, 5 pixels from the top; the other
    // headings as high as this one.
    const QFontMetrics fm(font());
    ParamDBNavi->setFixedHeight(TextHeightAg(fm) + 9);
    FitNavigator(ParamDBNavi);
    const int c = std::max(ParamDBNavi->height(), LParam->sizeHint().height());
    // The 10 pixels are the layout's margins of 5 above and below. With a navigator 26 high and a
    // label of 18, c is 26 and the three headings become 36 high.
    ParamHead->setFixedHeight(c + 10);
    FuncHead->setFixedHeight(ParamHead->height());
    OperHead->setFixedHeight(ParamHead->height());
}

void TOperFuncForm::centreOnScreen()
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    // The frame includes the title bar, and the available area leaves out taskbars. A frame of 560
    // x 520 in an area of 1920 x 1040 at 0,0 goes to 680,260.
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
}

void TOperFuncForm::showEvent(QShowEvent *event)
{
    layoutPalette();
    // Centred on the screen when it first shows; later shows keep the place
    // the user gave it.
    if (!m_placed) {
        m_placed = true;
        centreOnScreen();
    }
    QMainWindow::showEvent(event);
}

bool TOperFuncForm::event(QEvent *event)
{
    // Each activation takes the screen font and lays the palette out again.
    if (event->type() == QEvent::WindowActivate)
        layoutPalette();
    // The base class still gets the event, as it handles activation and the other events itself.
    return QMainWindow::event(event);
}

void TOperFuncForm::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; the editor frees it.
    event->ignore();
    hide();
}

// The refresh has to follow the filling, because the rows are written by SQL past the open table
// and would not show otherwise. It also brings in changes made elsewhere since the last show.
void TOperFuncForm::showPalette()
{
    if (m_table->active()) {
        fillFromCatalogueWhenEmpty();
        m_table->refresh();
    }
    show();
    // show() does nothing for a window that is already visible; raising and activating bring it to
    // the front in that case too.
    raise();
    activateWindow();
}

void TOperFuncForm::fillFromCatalogueWhenEmpty()
{
    // The table is the norm editor's: it holds the parameters once the norm
    // editor has run on this database. A database that never had it run, or
    // one restored from an archive made before, holds none, and the list
    // would be empty while the catalogue has parameters. It then takes every
    // parameter of the catalogue in its order, without values, as the norm
    // editor fills it for a category without parameter values; the norm
    // editor empties and refills it whenever it opens.
    const auto session = DM ? DM->database() : nullptr;
    // Expects an open table, which showPalette has checked.
    if (!session || !m_table->isEmpty())
        return;
    try {
        // ROW_NUMBER gives gapless numbers even where PARAM_ORDER repeats: orders 5, 5, 9 with
        // codes 12, 3, 7 are stored as codes 3, 12, 7 numbered 1, 2, 3. The NOT EXISTS test
        // repeats the emptiness check inside the statement, so rows that the table object has not
        // yet seen are not doubled.
        session->execute(QStringLiteral(
            "INSERT INTO TDParam (DPARAM_ORDER, DPARAM_PCODE, DPARAM_NEED) "
            "SELECT ROW_NUMBER() OVER (ORDER BY PARAM_ORDER, PARAM_CODE), PARAM_CODE, 0 "
            "FROM DPARAM WHERE NOT EXISTS (SELECT 1 FROM TDParam)"));
    } catch (const db::DbError &) {
        // A database that cannot be written shows the list as it is.
    }
}

// Names the target directly, which holds until another line edit outside the palette gets the
// focus.
void TOperFuncForm::setTarget(QLineEdit *edit)
{
    m_target = edit;
}

// Returns false and changes nothing when there is no target, the text is empty or the edit is
// read-only. The formula itself is not checked here.
bool TOperFuncForm::insertIntoFormula(const QString &text)
{
    if (!m_target || text.isEmpty() || m_target->isReadOnly())
        return false;
    // QLineEdit::insert puts the text at the cursor and replaces a selection: with "A" selected in
    // "2*A", inserting "LN" gives "2*LN".
    m_target->insert(text);
    return true;
}

void TOperFuncForm::FuncGridDblClick(int row)
{
    // Leaves out the title row and a row outside the grid.
    if (row < FuncGrid->fixedRows() || row >= FuncGrid->rowCount())
        return;
    // Inserts the bare name, "LOG" and not "LOG(A|B)", so the user types the brackets and
    // arguments. Without a target the double click has no effect.
    insertIntoFormula(FuncGrid->cell(1, row));
}

// Takes the table's current row, not the clicked index, so it relies on the grid moving the table
// to the clicked row. The designation is the form in which FindFormulaParam looks parameters up;
// if it was left unfilled, insertIntoFormula declines the empty text.
void TOperFuncForm::ParamDBGridDblClick()
{
    if (!m_table->active() || m_table->isEmpty())
        return;
    insertIntoFormula(m_table->field(QStringLiteral("DPARAM_CalcOZN")).asString());
}
