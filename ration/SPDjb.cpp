/*
 * Shows the nutrient matrix of the ration in a grid, ingredients down and indicators across, and
 * lets the user edit, sort, search and print it. A change is made in the shared RationMatrix
 * first, and refresh then rewrites the whole grid from it. m_editCol and m_editRow mark the cell
 * under edit, 0 for none; startEdit sets them, and finishEdit or cancelEdit clears them. In
 * between, menus, find panel and closing are blocked. The delegate paints the cells and asks the
 * form whether the typed text was refused.
 */
#include "ration/SPDjb.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "ingredients/HrStoinLocal.h"
#include "platform/ui/CellEditorKeys.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/StringGrid.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixSort.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Indexed directly by the ingredient's Vid, 1 to 5. The empty entry 0 makes index and value agree,
// and SPPopupPopup checks the range before reading.
const QString FeedKinds[] = {QString(),
                             QStringLiteral("Суровина - основна дажба"),
                             QStringLiteral("Суровина - концентрат"),
                             QStringLiteral("Обемист фураж"),
                             QStringLiteral("Концентриран фураж"),
                             QStringLiteral("Обемист/конц. фураж")};

// The laid-out texts of the cells: a screen of the matrix holds hundreds of
// cells and many repeat, so each text is shaped once, not at every paint.
class CellTexts {
public:
    // The reference points into the hash and holds only until the next call, which may insert or
    // clear. Callers draw with it at once.
    const QStaticText &get(const QString &text, const QFont &font)
    {
        // Prepared texts fit one font only, so another font empties the cache. The size limit
        // bounds memory: with 20000 entries one more is still added, and the call after that
        // starts afresh.
        if (font != m_font || m_texts.size() > 20000) {
            m_texts.clear();
            m_font = font;
        }
        auto it = m_texts.find(text);
        if (it == m_texts.end()) {
            QStaticText st(text);
            // Left to guess, QStaticText would treat a name that looks like markup as rich text.
            st.setTextFormat(Qt::PlainText);
            st.prepare(QTransform(), font);
            it = m_texts.insert(text, st);
        }
        return *it;
    }

private:
    QFont m_font;
    QHash<QString, QStaticText> m_texts;
};

// A cell's text on one line from the left of the rect, centred vertically,
// clipped to the rect only when it does not fit.
void drawCellText(QPainter *p, const QRect &r, const QString &text, const QFontMetrics &fm,
                  CellTexts &texts)
{
    if (text.isEmpty())
        return;
    const QStaticText &st = texts.get(text, p->font());
    // drawStaticText takes the top left corner, so the centred baseline is found first and the
    // ascent taken off again. With a height of 20, ascent 12 and descent 4, the baseline lies at
    // (20 + 12 - 4) / 2 = 14 and the text starts at 2, leaving 2 pixels above and below its 16.
    const QPoint at(r.left(),
                    r.top() + (r.height() + fm.ascent() - fm.descent()) / 2 - fm.ascent());
    if (st.size().width() <= r.width()) {
        p->drawStaticText(at, st);
        return;
    }
    // Saving and restoring the painter confines the clip to this text; otherwise the cells painted
    // next would be clipped to this rectangle.
    p->save();
    p->setClipRect(r);
    p->drawStaticText(at, st);
    p->restore();
}

// Cells of indicators that are not in the ration are drawn on silver, their
// text 2 pixels from the left and centred vertically.
class MatrixCellDelegate : public QStyledItemDelegate {
public:
    // Whether the last text taken from the editor was refused.
    std::function<bool()> refused;

    // Enter and Tab take the typed text; a refused one keeps its editor open
    // for correction, with the focus.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Keys that do not end an edit, and a delegate whose refused callback is not set, go to
        // the base class.
        auto *editor = qobject_cast<QWidget *>(object);
        const auto hint = EditEndingKey(event);
        if (editor && hint && refused) {
            // The view takes the text while this signal is being handled, and finishEdit sets
            // m_cellRefused during it. That is why refused() may be asked on the very next line
            // and not earlier.
            Q_EMIT commitData(editor);
            if (refused()) {
                editor->setFocus();
                return true;
            }
            // The text has been taken already, so the event stops here; passing it on would let
            // the base class commit a second time.
            Q_EMIT closeEditor(editor, *hint);
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    // The matrix is not owned and must outlive the delegate.
    MatrixCellDelegate(RationMatrix *matrix, QObject *parent)
        : QStyledItemDelegate(parent), m_matrix(matrix)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int c = index.column();
        const int r = index.row();
        // drawCellText measures and caches with the painter's font, so it has to be set before any
        // text is drawn.
        painter->setFont(option.font);
        if (c == 0 || r == 0) {
            // The fixed cells take the window's colour.
            painter->fillRect(option.rect, QColor(0, 255, 128));
            painter->setPen(QColor(0, 160, 80));
            // A one-pixel pen draws the right and bottom edges just outside the given rectangle;
            // shrinking it by one keeps the frame within the cell.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->setPen(Qt::black);
            drawCellText(painter, option.rect.adjusted(2, 0, -2, 0),
                         index.data(Qt::DisplayRole).toString(), option.fontMetrics, m_texts);
            return;
        }
        // The grid can be larger than the matrix, since refresh keeps at least two columns even
        // when there is no data. The bounds are tested before column(c), so the Mark of a column
        // that does not exist is never read.
        if (c >= 1 && r >= 1 && c <= m_matrix->dataColCount() && r <= m_matrix->dataRowCount() &&
            m_matrix->column(c).Mark < 0) {
            painter->fillRect(option.rect, QColor(192, 192, 192));
            painter->setPen(option.palette.text().color());
            drawCellText(painter, option.rect.adjusted(2, 0, 0, 0),
                         index.data(Qt::DisplayRole).toString(), option.fontMetrics, m_texts);
            if (option.state & QStyle::State_HasFocus) {
                painter->setPen(Qt::DotLine);
                painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            }
            return;
        }
        // The data cells are drawn here too: the style's item drawing lays
        // every text out again and keeps a screen of cells from painting in time.
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
                          selected ? option.palette.highlight() : option.palette.base());
        painter->setPen(selected ? option.palette.highlightedText().color()
                                 : option.palette.text().color());
        drawCellText(painter, option.rect.adjusted(2, 0, -2, 0),
                     index.data(Qt::DisplayRole).toString(), option.fontMetrics, m_texts);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(Qt::DotLine);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
    }

private:
    RationMatrix *m_matrix;
    // Painting is const but fills the cache, hence mutable.
    mutable CellTexts m_texts;
};

} // namespace

// Ties a control's signal to a handler run through RunControlCommand under the name of the control
// plus Click, for instance NSortFirstClick. The object name is read when the signal fires, so it
// must be set by then.
template <class Sender, class Signal, class Handler>
void TSPDjbForm::onCommand(Sender *sender, Signal signal, Handler handler)
{
    connect(sender, signal, this, [sender, handler] {
        RunControlCommand(sender, sender->objectName() + QStringLiteral("Click"), handler);
    });
}

// The form works on the caller's matrix and keeps only the pointer, so the matrix must outlive it.
// The grid gets its contents in showEvent, not here.
TSPDjbForm::TSPDjbForm(QWidget *parent, RationMatrix *matrix) : QDialog(parent), m_matrix(matrix)
{
    setObjectName(QStringLiteral("SPDjbForm"));
    setWindowTitle(QStringLiteral("ХРАНИТЕЛНА СТОЙНОСТ НА СУРОВИНИТЕ"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 128));
    setPalette(pal);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    NExit = MainMenu->addAction(QStringLiteral("Изход"));
    NExit->setObjectName(QStringLiteral("NExit"));
    ConnectCommand(NExit, &QAction::triggered, this, [this] { done(QDialog::Accepted); });
    // Sets the object name together with the caption, because onCommand builds the command's name
    // from it.
    auto menuItem = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    NSortSrvn = MainMenu->addMenu(QStringLiteral("Сортиране на суровините"));
    NSortSrvn->setObjectName(QStringLiteral("NSortSrvn"));
    NSortFirst = menuItem(NSortSrvn, "NSortFirst", QStringLiteral("По първи показател"));
    NSortTwo = menuItem(NSortSrvn, "NSortTwo", QStringLiteral("По първите два показателя"));
    NSortOrder = menuItem(NSortSrvn, "NSortOrder", QStringLiteral("По реда в дажбата"));
    NSortSrvn->addSeparator();
    NDescending = menuItem(NSortSrvn, "NDescending", QStringLiteral("Низходящо"));
    NAscending = menuItem(NSortSrvn, "NAscending", QStringLiteral("Възходящо"));
    // The two direction items are independent check boxes, not an exclusive group.
    // SortDirectionClick keeps one of them checked, starting from descending.
    NDescending->setCheckable(true);
    NAscending->setCheckable(true);
    NDescending->setChecked(true);
    onCommand(NSortFirst, &QAction::triggered, [this] { SortSrvn(1); });
    onCommand(NSortTwo, &QAction::triggered, [this] { SortSrvn(2); });
    onCommand(NSortOrder, &QAction::triggered, [this] { SortSrvn(0); });
    onCommand(NDescending, &QAction::triggered, [this] { SortDirectionClick(NDescending); });
    onCommand(NAscending, &QAction::triggered, [this] { SortDirectionClick(NAscending); });
    NSortPkzt = MainMenu->addMenu(QStringLiteral("Сортиране на показателите"));
    NSortPkzt->setObjectName(QStringLiteral("NSortPkzt"));
    NPkztOrder = menuItem(NSortPkzt, "NPkztOrder", QStringLiteral("По реда в дажбата"));
    NPkztInRation = menuItem(NSortPkzt, "NPkztInRation", QStringLiteral("В дажбата"));
    onCommand(NPkztOrder, &QAction::triggered, [this] { SortPkztByOrder(); });
    onCommand(NPkztInRation, &QAction::triggered, [this] { SortPkztInRation(); });
    NPrint = MainMenu->addAction(QStringLiteral("Печат"));
    NPrint->setObjectName(QStringLiteral("NPrint"));
    NPrintPreview = MainMenu->addAction(QStringLiteral("PrintPreview"));
    NPrintPreview->setObjectName(QStringLiteral("NPrintPreview"));
    onCommand(NPrint, &QAction::triggered, [this] { PrintMatrix(false); });
    onCommand(NPrintPreview, &QAction::triggered, [this] { PrintMatrix(true); });
    layout->setMenuBar(MainMenu);

    auto *find = new QFrame(this);
    find->setObjectName(QStringLiteral("FindPanel"));
    FindPanel = find;
    auto *fl = new QHBoxLayout(find);
    fl->setContentsMargins(8, 4, 8, 4);
    fl->setSpacing(8);
    auto *values = new QLabel(QStringLiteral("Стойности"), find);
    CSuhoAll = new QComboBox(find);
    CSuhoAll->setObjectName(QStringLiteral("CSuhoAll"));
    CSuhoAll->addItems(
        {QStringLiteral("При естествена влажност"), QStringLiteral("В сухото вещество")});
    // The index is set before the signal is connected, so building the form does not run
    // CSuhoAllChange. view() and setView() rely on this order of the items: 0 natural moisture, 1
    // dry matter.
    CSuhoAll->setCurrentIndex(0);
    connect(CSuhoAll, &QComboBox::currentIndexChanged, this, &TSPDjbForm::CSuhoAllChange);
    fl->addWidget(values);
    fl->addWidget(CSuhoAll);
    EditLabel =
        new QLabel(QStringLiteral("  Отчита се САМО ЗАВИСИМОСТТА ОТ СУХОТО ВЕЩЕСТВО!  "), find);
    EditLabel->setObjectName(QStringLiteral("EditLabel"));
    EditLabel->setStyleSheet(QStringLiteral("background: red; color: yellow; font-weight: bold;"));
    // The warning takes the room the find panel has: shown while a cell is
    // edited, it never widens the window past the screen's share it was
    // given (the whole text is its tooltip).
    EditLabel->setMinimumWidth(1);
    EditLabel->setToolTip(EditLabel->text().trimmed());
    EditLabel->hide();
    fl->addWidget(EditLabel);
    fl->addStretch(1);
    CFind = new QComboBox(find);
    CFind->setObjectName(QStringLiteral("CFind"));
    CFind->setEditable(true);
    // The combo box adds nothing on its own; rememberFindText keeps the history, newest first and
    // without repeats.
    CFind->setInsertPolicy(QComboBox::NoInsert);
    CFind->setMinimumContentsLength(20);
    BFindSrvn = new QPushButton(QStringLiteral("Суровина"), find);
    BFindSrvn->setObjectName(QStringLiteral("BFindSrvn"));
    BFindPkzt = new QPushButton(QStringLiteral("Показател"), find);
    BFindPkzt->setObjectName(QStringLiteral("BFindPkzt"));
    onCommand(BFindSrvn, &QPushButton::clicked, [this] { FindSrvnClick(); });
    onCommand(BFindPkzt, &QPushButton::clicked, [this] { FindPkztClick(); });
    fl->addWidget(new QLabel(QStringLiteral("Търси"), find));
    fl->addWidget(CFind);
    fl->addWidget(BFindSrvn);
    fl->addWidget(BFindPkzt);
    layout->addWidget(find);

    SPGrid = new StringGrid(this);
    SPGrid->setObjectName(QStringLiteral("SPGrid"));
    SPGrid->setFixedRows(1);
    SPGrid->setFixedCols(1);
    SPGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // No user action opens an editor by itself. Edits go through startEdit, which first asks
    // whether the cell may be changed.
    SPGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the form see Enter and F2 before the grid does.
    SPGrid->installEventFilter(this);
    auto *cells = new MatrixCellDelegate(m_matrix, SPGrid);
    cells->refused = [this] { return m_cellRefused; };
    SPGrid->setItemDelegate(cells);
    // Esc in the cell editor ends the edit with the cell as it was.
    connect(cells, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                // Other hints close the editor after its text has gone through finishEdit, so only
                // a revert has to end the edit here.
                if (hint == QAbstractItemDelegate::RevertModelCache)
                    cancelEdit();
            });
    layout->addWidget(SPGrid, 1);
    // The form and StringGrid name a cell by column and then row, while QModelIndex puts the row
    // first.
    connect(SPGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { startEdit(i.column(), i.row()); });
    // The coordinates sent with the signal are ignored; finishEdit uses the cell that startEdit
    // recorded.
    connect(SPGrid, &StringGrid::cellEdited, this,
            [this](int, int, const QString &text) { finishEdit(text); });

    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    layout->addWidget(Panel1);

    SPPopup = new QMenu(this);
    SPPopup->setObjectName(QStringLiteral("SPPopup"));
    NPkzt = info(QStringLiteral("NPkzt"), QStringLiteral("Показател"));
    NOzn = info(QStringLiteral("NOzn"), QStringLiteral("Означение"));
    NMicro = info(QStringLiteral("NMicro"), QStringLiteral("Микроелемент"));
    NDim = info(QStringLiteral("NDim"), QStringLiteral("Мярка"));
    NOtherDim = SPPopup->addMenu(QStringLiteral("Избор на друга мярка"));
    NOtherDim->setObjectName(QStringLiteral("NOtherDim"));
    NInRation = info(QStringLiteral("NInRation"), QStringLiteral("В дажбата"));
    SPPopup->addSeparator();
    NAsFed = info(QStringLiteral("NAsFed"), QStringLiteral("Съдържание при естествена влажност:"));
    SPPopup->addSeparator();
    NSrvn = info(QStringLiteral("NSrvn"), QStringLiteral("Суровина"));
    NPremix = info(QStringLiteral("NPremix"),
                   QStringLiteral("Витамини и микроелементи само от премикси"));
    NVid = info(QStringLiteral("NVid"), QStringLiteral("Вид"));
    SPPopup->addSeparator();
    NEditHrSt = info(QStringLiteral("NEditHrSt"),
                     QStringLiteral("Редакция  на хранителната стойност на суровината"));
    NEditHrSt->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    // Added to the form too, so that Ctrl+E works without opening the menu.
    addAction(NEditHrSt);
    ConnectCommand(NEditHrSt, &QAction::triggered, this, &TSPDjbForm::NEditHrStClick);
    // Units 6, 9, 10 and 11 are not offered. Each remaining action carries its number in its
    // object name, P_3 for unit 3, and SPPopupPopup reads it back from there.
    for (int n = 1; n <= MeasureCount; ++n) {
        if (n == 6 || n == 9 || n == 10 || n == 11)
            continue;
        QAction *a = NOtherDim->addAction(Measures[n].Name);
        a->setObjectName(QStringLiteral("P_") + QString::number(n));
        ConnectCommand(a, &QAction::triggered, this, [this, n] { chooseUnit(n); });
    }
    SPGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SPGrid, &QWidget::customContextMenuRequested, this, &TSPDjbForm::popup);

    // Moving a row or a column moves its entry of the matrix.
    SPGrid->verticalHeader()->setSectionsMovable(true);
    SPGrid->horizontalHeader()->setSectionsMovable(true);
    connect(SPGrid->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { rowMoved(from, to); });
    connect(SPGrid->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { colMoved(from, to); });

    // The window takes 80 percent of the primary screen each way: 1920 by 1080 gives 1536 by 864.
    // Without a screen the default size stays.
    if (QScreen *s = QGuiApplication::primaryScreen())
        resize(qRound(0.8 * s->geometry().width()), qRound(0.8 * s->geometry().height()));
    hide();
}

TSPDjbForm::~TSPDjbForm() = default;

// The key columns are looked up anew at each call, because sorting and dragging change column
// positions and a stored result would go stale. Without a data module the result is a default
// MatrixKeyColumns.
MatrixKeyColumns TSPDjbForm::keys() const
{
    return DM ? MatrixKeyColumnsOf(*m_matrix, DM->SuhoCode, DM->WlagaCode) : MatrixKeyColumns{};
}

// Anything but item 1, including no selection, counts as natural moisture.
int TSPDjbForm::view() const
{
    return CSuhoAll->currentIndex() == 1 ? MatrixDryMatter : MatrixAsFed;
}

// Goes through the combo box, so an actual change of index also runs CSuhoAllChange and converts
// the matrix; setting the view already chosen does nothing.
void TSPDjbForm::setView(int v)
{
    CSuhoAll->setCurrentIndex(v == MatrixDryMatter ? 1 : 0);
}

void TSPDjbForm::refresh()
{
    // While this is set, finishEdit ignores cellEdited, so cells written here are not taken for
    // user input.
    m_refreshing = true;
    const RationMatrix &m = *m_matrix;
    // The first column is fixed for the names, and at least one more is kept beside it even for an
    // empty matrix.
    SPGrid->setColCount(m.colCount() < 2 ? 2 : m.colCount());
    SPGrid->setRowCount(m.gridRowCount());
    SPGrid->clearCells();
    // Row 0 and column 0 hold the titles, so data starts at 1 and a grid position is also the
    // matrix position.
    for (int c = 1; c <= m.dataColCount(); ++c)
        SPGrid->setCell(c, 0, m.colTitle(c));
    for (int r = 1; r <= m.dataRowCount(); ++r) {
        SPGrid->setCell(0, r, m.rowTitle(r));
        for (int c = 1; c <= m.dataColCount(); ++c)
            SPGrid->setCell(c, r, m.text(c, r));
    }
    Panel1->setText(m.statusText());
    m_refreshing = false;
}

void TSPDjbForm::showEvent(QShowEvent *event)
{
    const RationMatrix &m = *m_matrix;
    // Changed is cleared at each showing, so what it says afterwards concerns this showing only.
    m_matrix->Changed = false;
    const bool cells = m.dataColCount() >= 1 && m.dataRowCount() >= 1;
    NSortFirst->setVisible(cells);
    NSortTwo->setVisible(cells);
    // The font is applied before fitMinimumSizes, which takes its row heights and column widths
    // from the grid.
    ApplyFontRecord(ScreenFont, this);
    SPGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    NPkztInRation->setText(QStringLiteral("В дажбата"));
    refresh();
    // A sort needs two rows (columns) to put in order.
    const bool rows = SPGrid->rowCount() - SPGrid->fixedRows() >= 2;
    for (QAction *a : {NSortFirst, NSortTwo, NSortOrder})
        a->setEnabled(rows);
    const bool cols = m.dataColCount() >= 2;
    NPkztOrder->setEnabled(cols);
    NPkztInRation->setEnabled(cols);
    fitMinimumSizes();
    QDialog::showEvent(event);
}

// Called after refresh, because the column widths are fitted to the cell texts.
void TSPDjbForm::fitMinimumSizes()
{
    int w = 0, h = 0;
    FitStringGrid(SPGrid, w, h);
    // Five rows of the grid, the find panel and as much again below them;
    // the names and the first two indicators side by side.
    const int gridHeight = 5 * SPGrid->defaultRowHeight();
    SPGrid->setMinimumHeight(gridHeight);
    // Brings the child geometry up to date before the height of the find panel is read.
    if (layout())
        layout()->activate();
    // Before the first layout the panel's height may still be too small; its size hint then serves
    // as the lower limit.
    const int findHeight = std::max(FindPanel->height(), FindPanel->sizeHint().height());
    // With rows of 24 and a find panel of 40 this gives 5 * 24 + 2 * 40 = 200.
    setMinimumHeight(gridHeight + 2 * findHeight);
    // Six grid line widths are added to the columns. With widths 150, 60 and 60 and lines of 1 the
    // minimum is 276. A grid with fewer than three columns counts those it has.
    int width = 6 * SPGrid->gridLineWidth();
    for (int c = 0; c <= 2 && c < SPGrid->colCount(); ++c)
        width += SPGrid->colWidth(c);
    SPGrid->setMinimumWidth(width);
}

// The combo box has changed already, so view() is the target view. The grid is rewritten and its
// columns refitted only when SwitchMatrixView reports success.
void TSPDjbForm::CSuhoAllChange()
{
    if (SwitchMatrixView(*m_matrix, view(), keys())) {
        refresh();
        int w = 0, h = 0;
        FitStringGrid(SPGrid, w, h);
    }
}

// Returns false, leaving everything as it was, when another cell is under edit or the matrix does
// not let this one be changed in the current view.
bool TSPDjbForm::startEdit(int col, int row)
{
    if (editing() || !MayEditMatrixCell(*m_matrix, col, row, view(), keys()))
        return false;
    m_editCol = col;
    m_editRow = row;
    // The text before the edit is kept for AcceptMatrixCell, which receives it along with the new
    // one.
    EditOldText = m_matrix->text(col, row);
    setEditingUi(true);
    // The grid is editable only from here until finishEdit or cancelEdit, and must be so before
    // edit() is called.
    SPGrid->setEditable(true);
    SPGrid->setCurrentCell(col, row);
    SPGrid->edit(SPGrid->model()->index(row, col));
    return true;
}

// Returns false only for a refused text. With no edit running, or while refresh is filling cells,
// there is nothing to refuse and the answer is true.
bool TSPDjbForm::finishEdit(const QString &text)
{
    // Cleared first, so that the delegate reads the verdict on this text and not on an earlier
    // one.
    m_cellRefused = false;
    if (!editing() || m_refreshing)
        return true;
    // A refusal leaves m_editCol and m_editRow set, so the form stays in editing mode with its
    // menus locked until the text is corrected or the edit cancelled.
    if (!AcceptMatrixCell(*m_matrix, m_editCol, m_editRow, text, EditOldText, view(), keys())) {
        m_cellRefused = true;
        // The editor opens again on the cell with the refused text, once the
        // one that took it has closed.
        const QPersistentModelIndex at(SPGrid->model()->index(m_editRow, m_editCol));
        // A zero timer waits until the view has finished with the closing editor. With this as
        // context the call is dropped if the form goes first, and the persistent index and
        // editing() are tested again because the edit may have ended meanwhile.
        QTimer::singleShot(0, this, [this, at, text] {
            if (!editing() || !at.isValid())
                return;
            // Enter and Tab keep a refused editor open, while other ways of ending an edit may
            // close it. A visible line edit shows that nothing needs reopening.
            for (auto *line : SPGrid->viewport()->findChildren<QLineEdit *>())
                if (line->isVisible())
                    return; // the editor stayed open
            SPGrid->setCurrentIndex(at);
            SPGrid->edit(at);
            // The new editor is a different widget and starts with the cell's stored text, so it
            // is looked up and given the refused text for correction.
            for (auto *line : SPGrid->viewport()->findChildren<QLineEdit *>())
                if (line->isVisible()) {
                    line->setText(text);
                    line->setFocus();
                }
        });
        return false;
    }
    // The editing state ends before refresh, which rewrites all cells and not just this one, so an
    // effect on other cells shows as well.
    m_editCol = m_editRow = 0;
    SPGrid->setEditable(false);
    setEditingUi(false);
    refresh();
    return true;
}

// No refresh is needed: the matrix is written only when finishEdit accepts a text, so it still has
// the old value.
void TSPDjbForm::cancelEdit()
{
    if (!editing())
        return;
    m_editCol = m_editRow = 0;
    SPGrid->setEditable(false);
    setEditingUi(false);
    SPGrid->setFocus();
}

// The find panel's children are switched one by one because disabling the panel itself would also
// grey the warning. Direct children are enough, as their inner widgets follow them.
void TSPDjbForm::setEditingUi(bool on)
{
    EditLabel->setVisible(on);
    for (QAction *a : MainMenu->actions())
        a->setEnabled(!on);
    // The find panel rests while a cell is edited; the warning in it shows.
    for (QWidget *w : FindPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != EditLabel)
            w->setEnabled(!on);
}

// Applies to the grid's current column. The two key columns keep their unit; the menu hides the
// choice for them, and the check here holds the rule for any other caller.
void TSPDjbForm::chooseUnit(int dim)
{
    const int col = SPGrid->col();
    if (editing() || col < 1 || col > m_matrix->dataColCount())
        return;
    const MatrixKeyColumns k = keys();
    if (col == k.suho || col == k.wlaga)
        return;
    if (ChangeMatrixColumnUnit(*m_matrix, col, dim))
        refresh();
}

void TSPDjbForm::NEditHrStClick()
{
    const int row = SPGrid->row();
    if (editing() || row < 1 || row > m_matrix->dataRowCount() || m_matrix->dataColCount() == 0)
        return;
    Dialogs::information(QStringLiteral("ВНИМАНИЕ!\nРедакцията на хранителната стойност\nНЯМА да "
                                        "се отрази\nв базата данни."));
    // The dialog works on this list, so cancelling it leaves the matrix untouched.
    QList<LocalHrStRow> rows = LocalHrStRows(*m_matrix, row);
    // The dialog can end in a different view from the form's. Both views go to ApplyLocalHrSt, so
    // that the values can be brought from one to the other.
    int dialogView = view();
    const bool accepted =
        EditLocalHrSt(this, m_matrix->rowCode(row),
                      QStringLiteral("Хранителна стойност на ") + m_matrix->rowTitle(row).toUpper(),
                      view(), rows, dialogView);
    // Created after the dialog has closed, so the wait cursor covers only the applying; it ends
    // with the function.
    Hourglass busy;
    if (accepted && DM &&
        ApplyLocalHrSt(*m_matrix, row, rows, dialogView, view(), keys(), DM->SuhoCode,
                       DM->WlagaCode))
        refresh();
}

// The header's own move is undone and the matrix entry moved instead, otherwise the drag would
// count twice, once on screen and once in the data. Dragging row 3 to 1 arrives as from 3, to 1:
// moveSection(1, 3) puts the header back and moveRow(3, 1) changes the matrix.
void TSPDjbForm::rowMoved(int from, int to)
{
    QHeaderView *h = SPGrid->verticalHeader();
    // Without the block, moving the section back would emit sectionMoved and call this method
    // again.
    const QSignalBlocker block(h);
    h->moveSection(to, from); // the grid keeps its logical order
    // A drag from or onto the title row, or past the last data row, is only undone.
    if (from >= 1 && to >= 1 && from <= m_matrix->dataRowCount() &&
        to <= m_matrix->dataRowCount()) {
        m_matrix->moveRow(from, to);
        refresh();
    }
}

// The same exchange as in rowMoved, for indicators. The key columns may change places here, and
// keys() finds them again at the next call.
void TSPDjbForm::colMoved(int from, int to)
{
    QHeaderView *h = SPGrid->horizontalHeader();
    const QSignalBlocker block(h);
    h->moveSection(to, from);
    if (from >= 1 && to >= 1 && from <= m_matrix->dataColCount() &&
        to <= m_matrix->dataColCount()) {
        m_matrix->moveColumn(from, to);
        refresh();
    }
}

// Creates an entry of the context menu. Entries that are not connected to a handler afterwards
// merely show text about the current cell.
QAction *TSPDjbForm::info(const QString &name, const QString &text)
{
    QAction *a = SPPopup->addAction(text);
    a->setObjectName(name);
    return a;
}

void TSPDjbForm::SPPopupPopup()
{
    const int col = SPGrid->col();
    const int row = SPGrid->row();
    const MatrixKeyColumns k = keys();
    const RationMatrix &m = *m_matrix;
    const bool dataCol = col >= 1 && col <= m.dataColCount();
    const bool dataRow = row >= 1 && row <= m.dataRowCount();
    // Everything is hidden first and then shown as it applies, so nothing remains from the cell
    // the menu described before.
    for (QAction *a : {NPkzt, NOzn, NMicro, NDim, NInRation, NAsFed, NSrvn, NPremix, NVid})
        a->setVisible(false);
    if (dataCol) {
        const TNaDiPrec &c = m.column(col);
        NPkzt->setText(QStringLiteral("Показател") + QStringLiteral(": ") + c.Name.text());
        NOzn->setText(QStringLiteral("Означение: ") + m.colTitle(col));
        const int dim = c.Dim;
        NDim->setText(QStringLiteral("Мярка") + QStringLiteral(": ") +
                      (dim >= 1 && dim <= MaxMeasures ? Measures[dim].Name.text() : QString()));
        NPkzt->setVisible(true);
        NOzn->setVisible(true);
        NDim->setVisible(true);
        NMicro->setVisible(c.IsMicro);
        // Mark below 0 is the same test by which the delegate paints a column silver, so the entry
        // is missing exactly for the silver columns.
        NInRation->setVisible(c.Mark >= 0);
        NInRation->setChecked(false);
        // The clamp keeps the lookup inside the table for a unit out of range. Only units of the
        // same Kind as the column's present one can then be chosen.
        const quint8 kind = Measures[std::clamp(dim, 0, MaxMeasures)].Kind;
        for (QAction *a : NOtherDim->actions()) {
            // Drops the P_ in front, so P_3 gives 3.
            const int n = a->objectName().mid(2).toInt();
            a->setEnabled(n >= 1 && n <= MaxMeasures && Measures[n].Kind == kind);
        }
    }
    NOtherDim->menuAction()->setVisible(dataCol && col != k.suho && col != k.wlaga);
    NOtherDim->menuAction()->setEnabled(!editing());
    if (dataCol && dataRow) {
        // Taken from the numeric value of the matrix, not from the cell's text, and shown with the
        // column's own precision.
        NAsFed->setText(QStringLiteral("Съдържание при естествена влажност: ") +
                        RealToText(0, m.column(col).Prec, false, m.value(col, row)));
        NAsFed->setVisible(true);
    }
    if (dataRow) {
        const TIntShort &r = m.row(row);
        NSrvn->setText(QStringLiteral("Суровина: ") + m.rowTitle(row));
        NSrvn->setVisible(true);
        NPremix->setVisible(r.IsMe);
        // FeedKinds has texts for 1 to 5; any other value leaves the entry hidden.
        if (r.Vid >= 1 && r.Vid <= 5) {
            NVid->setText(FeedKinds[r.Vid]);
            NVid->setVisible(true);
        }
    }
    NEditHrSt->setVisible(m.dataColCount() > 0 && m.dataRowCount() > 0);
    NEditHrSt->setEnabled(!editing());
}

// The menu describes the current cell, which may have been scrolled out of sight, so it is brought
// into view first.
void TSPDjbForm::popup(const QPoint &pos)
{
    SPGrid->scrollTo(SPGrid->currentIndex());
    SPPopupPopup();
    SPPopup->popup(SPGrid->viewport()->mapToGlobal(pos));
}

bool TSPDjbForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SPGrid && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // While a cell is edited the keys pass on. Otherwise F2 and both Enter keys are consumed
        // here even when startEdit refuses the cell, so the grid does not act on them too.
        if (!editing() &&
            (k->key() == Qt::Key_F2 || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            startEdit(SPGrid->col(), SPGrid->row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and the exit command all lead here, so this one check covers every one of
// them.
void TSPDjbForm::done(int result)
{
    // Closing is refused while a cell is edited.
    if (editing())
        return;
    QDialog::done(result);
}

// ---------------------------------------------------------------------------
// Find, sort and print

void TSPDjbForm::rememberFindText()
{
    const QString text = CFind->currentText();
    if (text.isEmpty())
        return;
    // A text already in the list, in whatever case, is neither added again nor moved to the top.
    for (int i = 0; i < CFind->count(); ++i)
        if (CFind->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return;
    CFind->insertItem(0, text);
    // Selecting the new first entry keeps the searched text in the edit field, where the callers
    // read it next.
    CFind->setCurrentIndex(0);
}

// The search gets the current row as its starting point, and a negative result means no match. An
// empty text only returns the focus to the grid.
void TSPDjbForm::FindSrvnClick()
{
    rememberFindText();
    const QString text = CFind->currentText();
    if (m_matrix->dataRowCount() < 1)
        return;
    if (!text.isEmpty()) {
        const int row = FindMatrixRow(*m_matrix, text, SPGrid->currentIndex().row());
        if (row < 0) {
            Dialogs::warning(QStringLiteral("Текстът ") + text + QStringLiteral(" липсва!"));
            return;
        }
        // The column is kept, but raised to 1 when the current cell is in the title column or
        // there is none.
        SPGrid->setCurrentCell(std::max(1, SPGrid->currentIndex().column()), row);
    }
    SPGrid->setFocus();
}

// The counterpart of FindSrvnClick across the columns: the row is kept, and raised to 1 if it was
// the title row or none.
void TSPDjbForm::FindPkztClick()
{
    rememberFindText();
    const QString text = CFind->currentText();
    if (m_matrix->dataColCount() < 1)
        return;
    if (!text.isEmpty()) {
        const int col = FindMatrixColumn(*m_matrix, text, SPGrid->currentIndex().column());
        if (col < 0) {
            Dialogs::warning(QStringLiteral("Текстът ") + text + QStringLiteral(" липсва!"));
            return;
        }
        SPGrid->setCurrentCell(col, std::max(1, SPGrid->currentIndex().row()));
    }
    SPGrid->setFocus();
}

// 1 sorts by the first indicator, 2 through SortMatrixRowsByRatio, and anything else returns to
// the ration's order, which takes no direction. The first two depend on the leading columns, so
// they may be refused with a message before anything moves.
void TSPDjbForm::SortSrvn(int by)
{
    if (by > 0 && MatrixSortRefused(*m_matrix, by, view(), keys())) {
        Dialogs::error(MatrixSortRefusedText());
        return;
    }
    Hourglass wait;
    const SortDirection dir =
        NAscending->isChecked() ? SortDirection::Ascending : SortDirection::Descending;
    if (by == 1)
        SortMatrixRowsByFirst(*m_matrix, dir);
    else if (by == 2)
        SortMatrixRowsByRatio(*m_matrix, dir);
    else
        SortMatrixRowsByOrder(*m_matrix);
    refresh();
}

// Starting from descending, a click on ascending checks it and this method unchecks the other. A
// click on descending while it is checked unchecks it and checks ascending, so clicking the active
// direction reverses it.
void TSPDjbForm::SortDirectionClick(QAction *chosen)
{
    // A checkable item has toggled itself already; the other follows, and the
    // chosen one ends checked when both ended alike.
    QAction *other = chosen == NDescending ? NAscending : NDescending;
    other->setChecked(!other->isChecked());
    // Both can end alike only if they were alike before the click; the chosen one then wins.
    if (chosen->isChecked() == other->isChecked()) {
        chosen->setChecked(true);
        other->setChecked(false);
    }
}

// Column sorts do not pass through MatrixSortRefused, since they compare no cell values with a
// chosen direction.
void TSPDjbForm::SortPkztByOrder()
{
    Hourglass wait;
    SortMatrixColumnsByOrder(*m_matrix);
    refresh();
}

// Orders the columns by the Mark that also decides which of them are painted silver.
void TSPDjbForm::SortPkztInRation()
{
    Hourglass wait;
    SortMatrixColumnsByMark(*m_matrix);
    refresh();
}

// Copies the matrix as text into the grid of a print form, so the printout has the order, units
// and view now on screen.
void TSPDjbForm::PrintMatrix(bool preview)
{
    const QList<QStringList> rows = MatrixPrintRows(*m_matrix);
    TWidthPrintForm form(this);
    StringGrid &g = *form.FirstGrid;
    // The first row sets the number of columns. With no rows one column is kept, so the settings
    // below still have an entry.
    const int cols = rows.isEmpty() ? 1 : int(rows.first().size());
    g.setColCount(cols);
    g.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            g.setCell(c, r, rows[r][c]);
    ArManyYesCols align, print;
    for (int c = 0; c < cols; ++c) {
        // Both lists need one entry per column; the names in column 0 are aligned differently from
        // the values.
        align << qint8(c == 0 ? 1 : 4);
        print << qint8(1);
    }
    form.ColAlign[0] = align;
    form.ColPrint[0] = print;
    form.Title = form.Footer = QStringLiteral("СУРОВИНИ - ХРАНИТЕЛНА СТОЙНОСТ");
    QString inRation = QStringLiteral("в дажба");
    if (!DjbName.isEmpty())
        inRation += QLatin1Char(' ') + DjbName;
    TDateRec date;
    // Without a valid ration date the default TDateRec goes to DateRecToText.
    if (DjbDate.isValid())
        date = TDateRec{quint16(DjbDate.day()), quint16(DjbDate.month()), quint16(DjbDate.year())};
    // The form's tool tip is printed after the word for, so whatever the caller sets as tool tip
    // appears on paper. The last line names the moisture basis of the values.
    form.TextBlock[0] << inRation << QStringLiteral("за ") + toolTip()
                      << QStringLiteral("от дата ") + DateRecToText(date)
                      << CSuhoAll->currentText();
    if (preview)
        form.ShowPreview();
    else
        form.PrintAllPages();
}
