/*
 * Shows the source catalogue beside the own one on two pages and turns the user's choices into
 * marks that one save carries out. The marking commands change an ImportPage of the model and then
 * redraw both grids from it, so the page and not the grid holds the truth. The flag ind picks the
 * page: true for the Pk grids, false for the Sr grids. Row 0 of a grid holds titles, so grid row n
 * is list index n - 1. CatalogFolder has to be set before LoadCatalogs(). While a row is being
 * related, the rest of the window is locked.
 */
#include "maintenance/OtSilma.h"

#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/utility.h"
#include "maintenance/GridSearch.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/office/ParadoxTable.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString Caption = QStringLiteral("Копиране на показатели и суровини от СИЛМА2000");

// Returns the pointer with its own type, so that creating, naming and storing a widget fit into
// one expression.
template <typename T> T *named(T *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QAction *action(QWidget *owner, QMenu *menu, const QString &name, const QString &caption,
                const QKeySequence &shortcut = QKeySequence())
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(name);
    // The shortcut works only while the widget that carries the action, or a child of it, has the
    // focus. That lets both pages use the same keys without a clash; the caller also has to add
    // the action to that widget.
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    menu->addAction(a);
    return a;
}

StringGrid *makeGrid(const QString &name, int cols)
{
    auto *g = named(new StringGrid, name);
    g->setColCount(cols);
    // One title row and one empty data row to begin with; showPage() sets the real number of rows.
    // Column 0 is fixed and shows the mark.
    g->setRowCount(2);
    g->setFixedRows(1);
    g->setFixedCols(1);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // This policy makes the grid emit customContextMenuRequested, on which buildPage() opens the
    // popup menus.
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    return g;
}

// The colours of the import grids: fixed cells fuchsia (source) or green
// (target) with yellow bold text, the own columns of a target grid aqua.
class ImportCellDelegate : public QStyledItemDelegate {
public:
    // The grid is the delegate's parent, which deletes it, and also the place where the numbers of
    // fixed rows and columns are read. The own columns are given as grid column numbers.
    ImportCellDelegate(StringGrid *grid, bool target, QSet<int> ownColumns)
        : QStyledItemDelegate(grid), m_grid(grid), m_target(target), m_own(std::move(ownColumns))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option from the model first; called later it could overwrite
        // the colours and the font set below.
        QStyledItemDelegate::initStyleOption(option, index);
        const bool fixed =
            index.row() < m_grid->fixedRows() || index.column() < m_grid->fixedCols();
        if (fixed) {
            option->backgroundBrush =
                QBrush(m_target ? QColor(Qt::darkGreen) : QColor(Qt::magenta));
            option->palette.setColor(QPalette::Text, Qt::yellow);
            option->font.setBold(true);
            // measured as drawn: the bold titles take their own room
            option->fontMetrics = QFontMetrics(option->font);
        } else if (m_target && m_own.contains(index.column())) {
            option->backgroundBrush = QBrush(QColor(Qt::cyan));
            option->palette.setColor(QPalette::HighlightedText, Qt::yellow);
        }
    }

private:
    StringGrid *m_grid;
    bool m_target;
    QSet<int> m_own;
};

// The selected block of data rows of a grid (grid rows), or false.
bool selectedBlock(StringGrid *g, int &top, int &bottom)
{
    // An empty selection leaves bottom at -1, and the current row then serves as a block of one.
    top = INT_MAX;
    bottom = -1;
    // A selected row turns up once for each of its columns; the minimum and maximum absorb the
    // repeats. Rows 3 to 5 give top 3 and bottom 5.
    for (const QModelIndex &i : g->selectionModel()->selectedIndexes()) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
    }
    if (bottom < 0 && g->row() >= 0)
        top = bottom = g->row();
    // A block that reaches into the title row is refused. The two results may have been changed
    // even then, so they count only when true is returned.
    return top >= g->fixedRows() && bottom >= top && bottom < g->rowCount();
}

} // namespace

TOtSilmaForm::TOtSilmaForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OtSilmaForm"));
    setWindowTitle(Caption);
    QPalette green = palette();
    green.setColor(QPalette::Window, QColor(0, 128, 0));
    setPalette(green);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes before setMenuBar() because it creates MainMenu.
    buildMenus();
    layout->setMenuBar(MainMenu);

    FindPanel = named(new QWidget, QStringLiteral("FindPanel"));
    auto *findLayout = new QHBoxLayout(FindPanel);
    findLayout->setContentsMargins(0, 0, 0, 0);
    SoPanel = named(new QWidget, QStringLiteral("SoPanel"));
    TaPanel = named(new QWidget, QStringLiteral("TaPanel"));
    ESoFind = named(new QLineEdit(SoPanel), QStringLiteral("ESoFind"));
    BSoFind = named(new QPushButton(QStringLiteral("Търси"), SoPanel), QStringLiteral("BSoFind"));
    ETaFind = named(new QLineEdit(TaPanel), QStringLiteral("ETaFind"));
    BTaFind = named(new QPushButton(QStringLiteral("Търси"), TaPanel), QStringLiteral("BTaFind"));
    findLayout->addWidget(SoPanel);
    findLayout->addWidget(TaPanel, 1);
    layout->addWidget(FindPanel);
    ConnectCommand(BSoFind, &QPushButton::clicked, this, &TOtSilmaForm::BSoFindClick);
    ConnectCommand(BTaFind, &QPushButton::clicked, this, &TOtSilmaForm::BTaFindClick);

    ArhPages = named(new QTabWidget, QStringLiteral("ArhPages"));
    ArhPages->setTabPosition(QTabWidget::South);
    // The page for true is added first and so gets tab index 0; the find commands and
    // ArhPagesChange() take index 0 to mean ind.
    buildPage(true);
    buildPage(false);
    layout->addWidget(ArhPages, 1);
    // Connected only now because adding the first tab already changes the current index, and the
    // handler needs the splitters and grids of the finished pages.
    connect(ArhPages, &QTabWidget::currentChanged, this, [this] { ArhPagesChange(); });

    BtnPanel = named(new QWidget, QStringLiteral("BtnPanel"));
    auto *buttons = new QHBoxLayout(BtnPanel);
    BAct = named(new QPushButton(QStringLiteral("ЗАПИС")), QStringLiteral("BAct"));
    BOtkaz = named(new QPushButton(QStringLiteral("Отказ")), QStringLiteral("BOtkaz"));
    buttons->addStretch();
    buttons->addWidget(BAct);
    buttons->addSpacing(50);
    buttons->addWidget(BOtkaz);
    buttons->addStretch();
    layout->addWidget(BtnPanel);
    ConnectCommand(BAct, &QPushButton::clicked, this, &TOtSilmaForm::BActClick);
    // reject() ends in the overridden done(), so this button asks for confirmation before the
    // window closes.
    ConnectCommand(BOtkaz, &QPushButton::clicked, this, &QDialog::reject);

    StatusBar1 = named(new QStatusBar, QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);
    ArhPages->setCurrentIndex(0);
}

void TOtSilmaForm::buildMenus()
{
    MainMenu = named(new QMenuBar(this), QStringLiteral("MainMenu"));
    // Keeps the menu bar inside the window, where the layout has placed it, on platforms that
    // would move it to the screen's edge.
    MainMenu->setNativeMenuBar(false);
    // Hands the menu back for filling and stores its action in item; those actions are what
    // EnableImportMenus() and DisableImportMenus() switch.
    auto submenu = [this](const QString &name, const QString &caption, QAction *&item) {
        QMenu *m = MainMenu->addMenu(caption);
        m->setObjectName(name + QStringLiteral("Menu"));
        item = m->menuAction();
        item->setObjectName(name);
        return m;
    };
    QMenu *m = submenu(QStringLiteral("YesAdd"), QStringLiteral("Добавяне на всички ..."), YesAdd);
    AddPkzt = action(this, m, QStringLiteral("AddPkzt"), QStringLiteral("Показатели"));
    AddSrvn = action(this, m, QStringLiteral("AddSrvn"), QStringLiteral("Суровини"));
    m = submenu(QStringLiteral("YesOvr"), QStringLiteral("Обновяване на всички..."), YesOvr);
    OvrPkzt = action(this, m, QStringLiteral("OvrPkzt"), QStringLiteral("Показатели"));
    OvrSrvn = action(this, m, QStringLiteral("OvrSrvn"), QStringLiteral("Суровини"));
    m = submenu(QStringLiteral("NoAdd"), QStringLiteral("Отказ от добавяне на ..."), NoAdd);
    NoAddPkzt = action(this, m, QStringLiteral("NoAddPkzt"), QStringLiteral("Показатели"));
    NoAddSrvn = action(this, m, QStringLiteral("NoAddSrvn"), QStringLiteral("Суровини"));
    m = submenu(QStringLiteral("NoOvr"), QStringLiteral("Отказ от обновяване на ..."), NoOvr);
    NoOvrPkzt = action(this, m, QStringLiteral("NoOvrPkzt"), QStringLiteral("Показатели"));
    NoOvrSrvn = action(this, m, QStringLiteral("NoOvrSrvn"), QStringLiteral("Суровини"));
    // One round wires the four commands of a page. The lambdas copy ind, so each keeps the page it
    // was made for.
    for (bool ind : {true, false}) {
        ConnectCommand(ind ? AddPkzt : AddSrvn, &QAction::triggered, this,
                       [this, ind] { AddAllClick(ind); });
        ConnectCommand(ind ? OvrPkzt : OvrSrvn, &QAction::triggered, this,
                       [this, ind] { OvrAllClick(ind); });
        ConnectCommand(ind ? NoAddPkzt : NoAddSrvn, &QAction::triggered, this,
                       [this, ind] { DelAllClick(ind); });
        ConnectCommand(ind ? NoOvrPkzt : NoOvrSrvn, &QAction::triggered, this,
                       [this, ind] { NotOvrAllClick(ind); });
    }
}

// Builds the sheet of one page with its splitter, grids, menus and connections. The two pages
// differ in names, in the number of columns and in the update options, which only the raw
// materials have.
void TOtSilmaForm::buildPage(bool ind)
{
    QWidget *sheet =
        named(new QWidget, ind ? QStringLiteral("PkztSheet") : QStringLiteral("SrvnSheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(0, 0, 0, 0);
    if (!ind) {
        ObnPanel = named(new QWidget, QStringLiteral("ObnPanel"));
        auto *h = new QHBoxLayout(ObnPanel);
        LObn = named(new QLabel(QStringLiteral("Обновяване на")), QStringLiteral("LObn"));
        LHran = named(new QLabel(QStringLiteral("Хранителна стойност")), QStringLiteral("LHran"));
        CIme = named(new QCheckBox(QStringLiteral("Име")), QStringLiteral("CIme"));
        CCena = named(new QCheckBox(QStringLiteral("Цена")), QStringLiteral("CCena"));
        CIme->setChecked(true);
        CCena->setChecked(true);
        // The yellow options on the window's green, not on the page's pale
        // pane.
        ObnPanel->setAutoFillBackground(true);
        QPalette panel = ObnPanel->palette();
        panel.setColor(QPalette::Window, QColor(0, 128, 0));
        ObnPanel->setPalette(panel);
        for (QWidget *w : {static_cast<QWidget *>(LObn), static_cast<QWidget *>(LHran),
                           static_cast<QWidget *>(CIme), static_cast<QWidget *>(CCena)})
            h->addWidget(w);
        h->addStretch();
        v->addWidget(ObnPanel);
    }
    QSplitter *splitter = named(new QSplitter(Qt::Horizontal),
                                ind ? QStringLiteral("Splitter1") : QStringLiteral("Splitter2"));
    // For ind the source columns are mark, name and measure, and the target has two more for the
    // related name and measure. Without ind the measures fall away, which leaves 2 and 3 columns.
    StringGrid *source =
        makeGrid(ind ? QStringLiteral("SoPkGrid") : QStringLiteral("SoSrGrid"), ind ? 3 : 2);
    StringGrid *target =
        makeGrid(ind ? QStringLiteral("TaPkGrid") : QStringLiteral("TaSrGrid"), ind ? 5 : 3);
    // Several source rows can be added at once, but the target commands work on one current row,
    // so only one can be selected.
    target->setSelectionMode(QAbstractItemView::SingleSelection);
    source->setItemDelegate(new ImportCellDelegate(source, false, {}));
    target->setItemDelegate(
        new ImportCellDelegate(target, true, ind ? QSet<int>{1, 2} : QSet<int>{1}));
    splitter->addWidget(source);
    splitter->addWidget(target);
    splitter->setStretchFactor(1, 1);
    v->addWidget(splitter, 1);
    ArhPages->addTab(sheet, ind ? QStringLiteral("Показатели") : QStringLiteral("Суровини"));
    // The find panel above the source grid follows its width, so it is measured again whenever the
    // splitter moves.
    connect(splitter, &QSplitter::splitterMoved, this, [this] { ArhPagesChange(); });

    QMenu *sp = new QMenu(this);
    QMenu *tp = new QMenu(this);
    sp->setObjectName(ind ? QStringLiteral("SoPkPopup") : QStringLiteral("SoSrPopup"));
    tp->setObjectName(ind ? QStringLiteral("TaPkPopup") : QStringLiteral("TaSrPopup"));
    const QString p = ind ? QStringLiteral("P") : QStringLiteral("S");
    QAction *add = action(source, sp, p + QStringLiteral("Add"), QStringLiteral("Добавяне"),
                          QKeySequence(Qt::CTRL | Qt::Key_Insert));
    QAction *ovr = action(target, tp, p + QStringLiteral("Ovr"), QStringLiteral("Обновяване"),
                          QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction *notOvr =
        action(target, tp, p + QStringLiteral("NotOvr"), QStringLiteral("Отказ от обновяване"),
               QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    QAction *del =
        action(target, tp, p + QStringLiteral("Del"), QStringLiteral("Отказ от добавяне"),
               QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QAction *rel =
        action(target, tp, p + QStringLiteral("Rel"), QStringLiteral("Съответства на ..."));
    QAction *notRel =
        action(target, tp, p + QStringLiteral("NotRel"), QStringLiteral("Не съответства"));
    // The actions belong to the grids as well as to the menus, because their shortcuts are bound
    // to the focus of the grid.
    source->addAction(add);
    for (QAction *a : {ovr, notOvr, del, rel, notRel})
        target->addAction(a);
    ConnectCommand(add, &QAction::triggered, this, [this, ind] { SourceDblClick(ind); });
    ConnectCommand(ovr, &QAction::triggered, this, [this, ind] { OvrClick(ind); });
    ConnectCommand(notOvr, &QAction::triggered, this, [this, ind] { NotOvrClick(ind); });
    ConnectCommand(del, &QAction::triggered, this, [this, ind] { DelClick(ind); });
    ConnectCommand(rel, &QAction::triggered, this, [this, ind] { RelClick(ind); });
    ConnectCommand(notRel, &QAction::triggered, this, [this, ind] { NotRelClick(ind); });
    connect(source, &QWidget::customContextMenuRequested, this,
            [this, ind, sp, source](const QPoint &at) {
                // The enabled states are worked out just before the menu opens, from what the page
                // holds at that moment.
                SourcePopupPopup(ind);
                sp->popup(source->viewport()->mapToGlobal(at));
            });
    connect(target, &QWidget::customContextMenuRequested, this,
            [this, ind, tp, target](const QPoint &at) {
                // While a row is being related a click on the target means a choice, so no menu
                // opens.
                if (page(ind).relating())
                    return;
                TargetPopupPopup(ind);
                tp->popup(target->viewport()->mapToGlobal(at));
            });
    connect(source, &QAbstractItemView::doubleClicked, this, [this, ind] { SourceDblClick(ind); });
    // Reports row changes only; moving sideways within a row does not reach the page.
    connect(source->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, ind](const QModelIndex &now) { sourceMoved(ind, now.row()); });
    connect(target->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, ind](const QModelIndex &now) { targetMoved(ind, now.row()); });
    // Lets eventFilter() see the Escape key before the dialog does.
    target->installEventFilter(this);

    // The handlers connected above reach the grids and actions through these members, so nothing
    // that sets them off belongs before this block.
    if (ind) {
        PkztSheet = sheet;
        Splitter1 = splitter;
        SoPkGrid = source;
        TaPkGrid = target;
        SoPkPopup = sp;
        TaPkPopup = tp;
        PAdd = add;
        POvr = ovr;
        PNotOvr = notOvr;
        PDel = del;
        PRel = rel;
        PNotRel = notRel;
    } else {
        SrvnSheet = sheet;
        Splitter2 = splitter;
        SoSrGrid = source;
        TaSrGrid = target;
        SoSrPopup = sp;
        TaSrPopup = tp;
        SAdd = add;
        SOvr = ovr;
        SNotOvr = notOvr;
        SDel = del;
        SRel = rel;
        SNotRel = notRel;
    }
}

// Loads the model and shows both pages, also after a failure, so that the grids match whatever the
// model holds. The caller may call it a second time for another attempt.
bool TOtSilmaForm::LoadCatalogs()
{
    Model.CatalogFolder = CatalogFolder;
    const bool ok = Model.LoadCatalogs();
    const QStringList refused = Model.TakeRefused();
    // Refused rows are reported only after a successful load. The message names at most 20: with
    // 25 of them it shows 20 lines and "...", with exactly 20 no dots.
    if (ok && !refused.isEmpty())
        Dialogs::warning(
            QStringLiteral("Редовете на СИЛМА2000 с непозната мярка не се копират:\n") +
            refused.mid(0, 20).join(QLatin1Char('\n')) +
            (refused.size() > 20 ? QStringLiteral("\n...") : QString()));
    showPage(true);
    showPage(false);
    // A page whose source is not enabled loses its source grid and its four whole-page commands;
    // the other page is unaffected.
    for (bool ind : {true, false}) {
        const bool on = page(ind).SourceEnabled;
        sourceGrid(ind)->setEnabled(on);
        for (QAction *a : ind ? QList<QAction *>{AddPkzt, OvrPkzt, NoAddPkzt, NoOvrPkzt}
                              : QList<QAction *>{AddSrvn, OvrSrvn, NoAddSrvn, NoOvrSrvn})
            a->setEnabled(on);
    }
    return ok;
}

// Rebuilds both grids of a page from the model, titles included. It is called after each change of
// the page, so text put into a grid elsewhere would be lost.
void TOtSilmaForm::showPage(bool ind)
{
    const ImportPage &p = page(ind);
    StringGrid *so = sourceGrid(ind);
    StringGrid *ta = targetGrid(ind);
    // Changing row counts can move the current cell, which emits currentRowChanged. Without the
    // flag sourceMoved() and targetMoved() would take that for a move by the user and change the
    // page during the redraw.
    m_syncing = true;
    // The extra row is the title row; an empty list leaves nothing but that row.
    so->setRowCount(int(p.Source.size()) + 1);
    ta->setRowCount(int(p.Target.size()) + 1);
    if (ind) {
        so->setCell(1, 0, QStringLiteral("Показатели СИЛМА2000"));
        so->setCell(2, 0, QStringLiteral("Мярка"));
        ta->setCell(1, 0, QStringLiteral("Показатели дажби"));
        ta->setCell(2, 0, QStringLiteral("Мярка"));
        ta->setCell(3, 0, QStringLiteral("Показатели СИЛМА2000"));
        ta->setCell(4, 0, QStringLiteral("Мярка СИЛМА2000"));
    } else {
        so->setCell(1, 0, QStringLiteral("Суровини СИЛМА2000"));
        ta->setCell(1, 0, QStringLiteral("Суровини дажби"));
        ta->setCell(2, 0, QStringLiteral("Суровини СИЛМА2000"));
    }
    for (int i = 0; i < p.Source.size(); ++i) {
        const ImportSourceRow &s = p.Source[i];
        so->setCell(0, i + 1, s.mark ? QStringLiteral("X") : QString());
        so->setCell(1, i + 1, s.name);
        // The code travels with the name cell as its object, so the text shown stays free of it.
        so->setObject(1, i + 1, s.link.Code);
        if (ind)
            so->setCell(2, i + 1, s.measure);
    }
    for (int i = 0; i < p.Target.size(); ++i) {
        const ImportTargetRow &t = p.Target[i];
        ta->setCell(0, i + 1, t.mark ? QStringLiteral("X") : QString());
        ta->setCell(1, i + 1, t.ownName);
        // A row without an own entry stores an empty variant, which cannot be mistaken for a code.
        // The related column does the same.
        ta->setObject(1, i + 1, t.hasOwn() ? QVariant(t.own.Code) : QVariant());
        // The related name stands after the own columns: column 3 where there is a measure, column
        // 2 where there is none.
        const int rel = ind ? 3 : 2;
        if (ind)
            ta->setCell(2, i + 1, t.ownMeasure);
        ta->setCell(rel, i + 1, t.relName);
        ta->setObject(rel, i + 1, t.related() ? QVariant(t.rel.Code) : QVariant());
        if (ind)
            ta->setCell(4, i + 1, t.relMeasure);
    }
    // The flag is a plain bool and not a counter. showCurrent() sets and clears it itself, so it
    // is called after the rebuild and not within it.
    m_syncing = false;
    showCurrent(ind);
}

// Moves the current cells of both grids to the rows the page holds, with index 4 becoming grid row
// 5. Column 0 is avoided because it is the fixed mark column.
void TOtSilmaForm::showCurrent(bool ind)
{
    const ImportPage &p = page(ind);
    m_syncing = true;
    StringGrid *so = sourceGrid(ind);
    StringGrid *ta = targetGrid(ind);
    so->setCurrentCell(std::max(so->col(), 1), p.SourceRow + 1);
    ta->setCurrentCell(std::max(ta->col(), 1), p.TargetRow + 1);
    m_syncing = false;
}

void TOtSilmaForm::sourceMoved(bool ind, int gridRow)
{
    // A row below 1 is the title row or no row at all, and neither stands for an entry of the
    // page.
    if (m_syncing || gridRow < 1)
        return;
    page(ind).selectSource(gridRow - 1);
    // Both grids are set again from the page, so they show the rows it holds as current after the
    // selection.
    showCurrent(ind);
}

// A move in the target grid has two meanings: normally it selects a row, but while relating it is
// the answer to which row the entry corresponds to.
void TOtSilmaForm::targetMoved(bool ind, int gridRow)
{
    if (m_syncing || gridRow < 1)
        return;
    ImportPage &p = page(ind);
    if (p.relating()) {
        // A refused row only beeps and puts the cursor back. Relating goes on until a row is
        // accepted or Escape is pressed.
        if (!p.relateTo(gridRow - 1)) {
            QApplication::beep();
            showCurrent(ind);
            return;
        }
        // The controls are released before the redraw, so the page is shown in its normal state
        // again.
        endRelate(ind);
        showPage(ind);
        return;
    }
    p.selectTarget(gridRow - 1);
    showCurrent(ind);
}

int TOtSilmaForm::SoPkGridRow() const
{
    return SoPkGrid->row();
}
int TOtSilmaForm::SoSrGridRow() const
{
    return SoSrGrid->row();
}
int TOtSilmaForm::TaPkGridRow() const
{
    return TaPkGrid->row();
}
int TOtSilmaForm::TaSrGridRow() const
{
    return TaSrGrid->row();
}

// Serves the double click and the add command alike and takes the whole selected block: grid rows
// 3 to 5 become indexes 2 to 4.
void TOtSilmaForm::SourceDblClick(bool ind)
{
    int top, bottom;
    if (!sourceGrid(ind)->isEnabled() || !selectedBlock(sourceGrid(ind), top, bottom))
        return;
    page(ind).addRows(top - 1, bottom - 1);
    showPage(ind);
}

void TOtSilmaForm::AddAllClick(bool ind)
{
    page(ind).addAll();
    showPage(ind);
}

void TOtSilmaForm::SourcePopupPopup(bool ind)
{
    int top, bottom;
    // With no usable block the command keeps the state it had.
    if (selectedBlock(sourceGrid(ind), top, bottom))
        (ind ? PAdd : SAdd)->setEnabled(page(ind).blockAddable(top - 1, bottom - 1));
}

// Asks the page which commands its present state allows, so the rules stay in the model and the
// menu only reflects them.
void TOtSilmaForm::TargetPopupPopup(bool ind)
{
    const ImportPage &p = page(ind);
    (ind ? POvr : SOvr)->setEnabled(p.canUpdate());
    (ind ? PNotOvr : SNotOvr)->setEnabled(p.canUnmark());
    (ind ? PDel : SDel)->setEnabled(p.canCancelAdd());
    (ind ? PRel : SRel)->setEnabled(p.canRelate());
    (ind ? PNotRel : SNotRel)->setEnabled(p.canUndoRelate());
}

// No row is passed here or in the other single-row commands, because targetMoved() has already
// handed the current one to the page.
void TOtSilmaForm::OvrClick(bool ind)
{
    page(ind).markUpdate();
    showPage(ind);
}

void TOtSilmaForm::OvrAllClick(bool ind)
{
    page(ind).markAllUpdate();
    showPage(ind);
}

void TOtSilmaForm::NotOvrClick(bool ind)
{
    page(ind).unmark();
    showPage(ind);
}

void TOtSilmaForm::NotOvrAllClick(bool ind)
{
    page(ind).unmarkAll();
    showPage(ind);
}

void TOtSilmaForm::DelClick(bool ind)
{
    page(ind).cancelAdd();
    showPage(ind);
}

void TOtSilmaForm::DelAllClick(bool ind)
{
    page(ind).cancelAllAdds();
    showPage(ind);
}

// Starts relating and locks the window around the target grid. Three ways lead out, all through
// endRelate(): an accepted row in targetMoved(), Escape, and the closing of the window.
void TOtSilmaForm::RelClick(bool ind)
{
    ImportPage &p = page(ind);
    // Checked again here because endRelate() enables all target actions without asking the page.
    if (!p.canRelate())
        return;
    p.beginRelate();
    targetGrid(ind)->setContextMenuPolicy(Qt::NoContextMenu);
    // Disabling the actions also silences their shortcuts, which would otherwise still work while
    // a row is being chosen.
    for (QAction *a : targetGrid(ind)->actions())
        a->setEnabled(false);
    DisableImportMenus();
    // Override cursors form a stack, so this one needs exactly one restore, which endRelate()
    // does.
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
    BtnPanel->setEnabled(false);
    sourceGrid(ind)->setEnabled(false);
    // Hiding the other tab keeps the page being related the current one.
    for (int i = 0; i < ArhPages->count(); ++i)
        ArhPages->setTabVisible(i, i == ArhPages->currentIndex());
}

// Undoes the locks of RelClick(). Escape calls it even when nothing is being related, so each step
// has to do no harm in the normal state; a step added to RelClick() needs its counterpart here.
void TOtSilmaForm::endRelate(bool ind)
{
    page(ind).leaveRelate();
    targetGrid(ind)->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QAction *a : targetGrid(ind)->actions())
        a->setEnabled(true);
    EnableImportMenus();
    // Only the pointing hand is taken off, so another override cursor, or none at all, is left as
    // it is.
    if (QApplication::overrideCursor() &&
        QApplication::overrideCursor()->shape() == Qt::PointingHandCursor)
        QApplication::restoreOverrideCursor();
    BtnPanel->setEnabled(true);
    // Goes back to what the page allows and not simply to enabled, since its source may have been
    // disabled by the load.
    sourceGrid(ind)->setEnabled(page(ind).SourceEnabled);
    ShowAllPageTabs();
}

void TOtSilmaForm::TargetKeyEscape(bool ind)
{
    // Only a broken-off choice needs a redraw; otherwise the page has not changed.
    if (page(ind).relating()) {
        endRelate(ind);
        showPage(ind);
    } else {
        endRelate(ind);
    }
}

void TOtSilmaForm::NotRelClick(bool ind)
{
    page(ind).undoRelate();
    showPage(ind);
}

void TOtSilmaForm::ShowAllPageTabs()
{
    for (int i = 0; i < ArhPages->count(); ++i)
        ArhPages->setTabVisible(i, true);
}

// Switches the four submenus only. The commands inside keep the state LoadCatalogs() gave them, so
// a page without a source stays disabled.
void TOtSilmaForm::EnableImportMenus()
{
    for (QAction *a : {YesAdd, YesOvr, NoAdd, NoOvr})
        a->setEnabled(true);
}

void TOtSilmaForm::DisableImportMenus()
{
    for (QAction *a : {YesAdd, YesOvr, NoAdd, NoOvr})
        a->setEnabled(false);
}

void TOtSilmaForm::ArhPagesChange()
{
    const bool ind = ArhPages->currentIndex() == 0;
    QSplitter *s = ind ? Splitter1 : Splitter2;
    // The boundary between the find panels lies over the middle of the splitter handle: a grid 300
    // wide and a handle of 6 give 303.
    SoPanel->setFixedWidth(sourceGrid(ind)->width() + s->handleWidth() / 2);
    // Column 1 holds the names in all four grids: the source's in the source grids, the own ones
    // in the target grids.
    SearchColumns = {1};
}

// Searches the source grid of the page that is open, and a miss is reported.
void TOtSilmaForm::BSoFindClick()
{
    SearchText = ESoFind->text();
    FindInGrid(SearchText, sourceGrid(ArhPages->currentIndex() == 0), SearchColumns, true);
}

void TOtSilmaForm::BTaFindClick()
{
    SearchText = ETaFind->text();
    FindInGrid(SearchText, targetGrid(ArhPages->currentIndex() == 0), SearchColumns, true);
}

void TOtSilmaForm::BActClick()
{
    // The two options have to reach the model before Save() is called.
    Model.CIme = CIme->isChecked();
    Model.CCena = CCena->isChecked();
    QString failure;
    {
        // The block ends the hourglass before a message is shown, so the failure is only noted
        // inside it and reported afterwards.
        Hourglass hourglass;
        try {
            // The caller reads Saved once the window has been accepted. An exception leaves it as
            // it was and keeps the window open.
            Saved = Model.Save(NodeTexts);
        } catch (const db::DbError &e) {
            failure = db::FailureText(e.message());
        } catch (const office::ParadoxError &e) {
            failure = e.message();
        }
    }
    EnableImportMenus();
    if (!failure.isEmpty()) {
        // Nothing was written: the window stays open for another try or a
        // cancel.
        Dialogs::error(QStringLiteral("Error in BActClick\n\n") + failure);
        return;
    }
    // These values are reported after the save and do not undo it; the list is cut to 20 lines as
    // in LoadCatalogs().
    const QStringList refused = Model.TakeRefused();
    if (!refused.isEmpty())
        Dialogs::warning(
            QStringLiteral("Стойностите от СИЛМА2000 с непозната мярка не са копирани:\n") +
            refused.mid(0, 20).join(QLatin1Char('\n')) +
            (refused.size() > 20 ? QStringLiteral("\n...") : QString()));
    // Calls the base class directly. There is no relating left to end, because the button panel is
    // disabled while it lasts.
    QDialog::done(QDialog::Accepted);
}

bool TOtSilmaForm::ConfirmCancelImport()
{
    return Dialogs::confirm(QStringLiteral("ОТКАЗ ОТ ") + Caption.toUpper() + QStringLiteral(" ?"));
}

// Cancelling and closing the window both arrive here. Returning without the base call keeps the
// dialog open when the user answers no.
void TOtSilmaForm::done(int result)
{
    if (result != QDialog::Accepted && !ConfirmCancelImport())
        return;
    // Ends relating on either page, so the override cursor, which belongs to the whole
    // application, does not outlive the window.
    for (bool ind : {true, false})
        if (page(ind).relating())
            endRelate(ind);
    QDialog::done(result);
}

// Measures columns and panels with the current fonts, so it has to run after the font is applied
// and the cells are filled.
void TOtSilmaForm::LayoutImportForm()
{
    int w = 0, h = 0;
    for (StringGrid *g : {SoPkGrid, TaPkGrid, SoSrGrid, TaSrGrid}) {
        FitStringGrid(g, w, h);
        // Set after the fitting so that this width stands; it gives the single "X" of a mark some
        // room.
        g->setColWidth(0, QFontMetrics(g->font()).horizontalAdvance(QStringLiteral("XX")) + 4);
    }
    // The related columns as wide as the source's, and never narrower than
    // their own titles and texts as they are drawn (bold titles).
    TaPkGrid->setColWidth(3, std::max(TaPkGrid->colWidth(3), SoPkGrid->colWidth(1)));
    TaPkGrid->setColWidth(4, std::max(TaPkGrid->colWidth(4), SoPkGrid->colWidth(2)));
    TaSrGrid->setColWidth(2, std::max(TaSrGrid->colWidth(2), SoSrGrid->colWidth(1)));
    // Comes before the minimum width below, which is taken from the place and size of the find
    // button.
    LayoutFindPanel(SoPanel);
    LayoutFindPanel(TaPanel);
    // The source's find panel takes its width from the source grid, so the grid may not become
    // narrower than the button's right edge: a button at 200 with width 60 gives 265.
    const int minWidth =
        std::max(BSoFind->x() + BSoFind->width() + 5, BSoFind->x() + BSoFind->width() / 2);
    for (StringGrid *g : {SoPkGrid, TaPkGrid, SoSrGrid, TaSrGrid})
        g->setMinimumWidth(minWidth);
}

void TOtSilmaForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The order matters from here on: the font decides the column widths, and the width of the
    // source grid decides that of the find panel.
    ApplyFontRecord(ScreenFont, this);
    StatusBar1->showMessage(QStringLiteral("Каталог на СИЛМА2000: ") + CatalogFolder);
    // These four get their own style after the font, to stand out in bold yellow on the green
    // panel.
    for (QWidget *w : {static_cast<QWidget *>(LObn), static_cast<QWidget *>(LHran),
                       static_cast<QWidget *>(CIme), static_cast<QWidget *>(CCena)})
        w->setStyleSheet(QStringLiteral("color: yellow; font-weight: bold;"));
    EnableImportMenus();
    LayoutImportForm();
    ArhPagesChange();
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TOtSilmaForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}

bool TOtSilmaForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        (watched == TaPkGrid || watched == TaSrGrid)) {
        // Which grid sent the key tells the page. Returning true swallows Escape, which would
        // otherwise reach the dialog and bring up the question about cancelling the import.
        TargetKeyEscape(watched == TaPkGrid);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
