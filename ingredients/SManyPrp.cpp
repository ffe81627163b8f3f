/*
 * Shows the ingredient rows of m_model in a grid and lets the user change their kind, defaults,
 * precision and note through menus, shortcuts and keys, then save or print them. Commands change
 * m_model and call changed() to repaint, while a sort rebuilds the grid through refreshView(). The
 * note memo belongs to the row in m_noteRow, and takeNote() must store its text before the cursor
 * moves, the rows are reordered, or the data is saved or printed. m_resetting keeps the selection
 * handlers quiet while refreshView() restores the marks and the cursor. The model needs its rows
 * before FormShow() runs.
 */
#include "ingredients/SManyPrp.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "core/Measure.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "ingredients/ColumnLayout.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/ViewRowsLink.h"
#include "platform/ui/DataLink.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TypedSearch.h"

namespace {

// The fields the columns stand for, as the layout files name them.
const QStringList PropFields{"SPROP_ORDER",    "SPROP_NAME",     "SPROP_CalcVID",  "SPROP_ME",
                             "SPROP_CalcEACH", "SPROP_CalcPREC", "SPROP_CalcKPREC"};
// Same order as the columns of KompView: the name is column 0, the amount column 1.
const QStringList KompFields{"POSNKNC_CalcNAME", "POSNKNC_PREPKOL"};
const QString PropLayout = QStringLiteral("MPROP.GRD");
const QString KompLayout = QStringLiteral("MPROPDET.GRD");

// A read-only window on the form's model. It keeps a reference and no copy, so grid row i is
// always m.Rows[i]; a value change needs dataChanged, and a new order or number of rows needs
// reset().
class SPropView : public QAbstractTableModel {
public:
    SPropView(SManyPrpModel &m, QObject *parent) : QAbstractTableModel(parent), m(m) {}
    // Nothing stands between the two calls because the rows have already changed in the model by
    // then. The reset makes the grid drop its current cell and its selection, which is why
    // refreshView() puts both back.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &p = QModelIndex()) const override
    {
        // A valid parent is a cell, and cells of a flat table have no children.
        return p.isValid() ? 0 : int(m.Rows.size());
    }
    int columnCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : SManyPrpModel::ColumnCount;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        static const char *const titles[] = {
            "№", "Суровина", "Вид", "Гарант.ВМЕ", "По подразбиране във", "Точност", "Точн.в конц."};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 &&
            s < SManyPrpModel::ColumnCount)
            return QString::fromUtf8(titles[s]);
        return QVariant();
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        // No range check here: the index must come from the current row count, so the view has to
        // hear of a removed row before it paints again.
        const auto &r = m.Rows[i.row()];
        // An unset precision gives an empty cell, which keeps it apart from a precision that is
        // set to 0.
        auto mask = [](const std::optional<int> &p) { return p ? PrecisionMask(*p) : QString(); };
        switch (i.column()) {
        case SManyPrpModel::ColOrder:
            return r.Order;
        case SManyPrpModel::ColName:
            return r.Name;
        case SManyPrpModel::ColVid:
            return SManyPrpModel::VidText(r.Vid);
        case SManyPrpModel::ColMe:
            return r.Me ? QStringLiteral("X") : QString();
        case SManyPrpModel::ColEach:
            return SManyPrpModel::EachText(r.Each);
        case SManyPrpModel::ColPrec:
            return mask(r.Prec);
        // The column count leaves just the precision in concentrates for this branch; a column
        // added to the model would land here too until it gets its own case.
        default:
            return mask(r.KPrec);
        }
    }

private:
    SManyPrpModel &m;
};

// The components of the current row: "Компонент", "Кол.[кг]".
class KompView : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The list is replaced between the begin and end calls, so the grid never works with a row
    // count of the old list and data of the new one. The view holds its own list and does not
    // depend on the model's rows afterwards.
    void setRows(const QList<SManyPrpModel::Component> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : 2;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return s == 0 ? QStringLiteral("Компонент") : QStringLiteral("Кол.[кг]");
        return QVariant();
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role == Qt::TextAlignmentRole && i.column() == 1)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return QVariant();
        const auto &c = m_rows[i.row()];
        return i.column() == 0 ? c.Name : c.KolichText;
    }

private:
    QList<SManyPrpModel::Component> m_rows;
};

// Builds a navigator that can move through the rows but not edit them. The caller's moveTo
// receives the target row and decides what happens to the selection, since the two grids differ in
// that.
DBNavigator *rowNavigator(const char *name, QTableView *view, std::function<void(int)> moveTo,
                          QWidget *parent)
{
    auto *n = new DBNavigator(parent);
    n->setObjectName(QLatin1String(name));
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Edit, DBNavigator::Post,
                   DBNavigator::Cancel, DBNavigator::Refresh})
        n->setButtonVisible(b, false);
    n->setDataLink(new ViewRowsLink(view, std::move(moveTo)));
    return n;
}

} // namespace

// The order of the steps matters: the grid gets its model before its selection model is connected,
// the navigator is made after the grid it moves, and the column layouts are loaded last, when both
// headers have their sections.
TSManyPrpForm::TSManyPrpForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SManyPrpForm"));
    setWindowTitle(QStringLiteral("ХАРАКТЕРИСТИКИ НА СУРОВИНИТЕ"));
    // The property windows are yellow.
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    setPalette(yellow);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Makes a named command; with a null menu it goes straight on the menu bar. The slot runs
    // through RunCommand under the caption the action has when it is triggered.
    auto add = [this](QMenu *menu, const char *name, const QString &caption, auto slot) {
        QAction *a = menu ? menu->addAction(caption) : MainMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        ConnectCommand(a, &QAction::triggered, this, [a, slot] { RunCommand(a->text(), slot); });
        return a;
    };
    add(nullptr, "NSave", QStringLiteral("Запис"), [this] {
        NSaveClick();
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    QMenu *all = MainMenu->addMenu(QStringLiteral("Всички суровини са ..."));
    all->setObjectName(QStringLiteral("NTheyAre"));
    add(all, "NAllME", QStringLiteral("С гарантирани микроелементи"),
        [this] { m_model.SetMeAll(true), changed(); });
    add(all, "NAllNoMe", QStringLiteral("Без гарантирани микроелементи"),
        [this] { m_model.SetMeAll(false), changed(); });
    // The kind codes 3, 4, 5 and 0 are the same ones the row popup passes to SetKind. The comma
    // runs the model change first and the repaint second.
    add(all, "NObem", QStringLiteral("Обемисти фуражи"),
        [this] { m_model.SetKindAll(3), changed(); });
    add(all, "NKonc", QStringLiteral("Концентрирани фуражи"),
        [this] { m_model.SetKindAll(4), changed(); });
    add(all, "NMid", QStringLiteral("Междинни фуражи"),
        [this] { m_model.SetKindAll(5), changed(); });
    add(all, "NOther", QStringLiteral("Други"), [this] { m_model.SetKindAll(0), changed(); });
    add(all, "NNoAll", QStringLiteral("Не се включват автоматично"),
        [this] { m_model.NoDefaultAll(), changed(); });
    add(nullptr, "NPrint", QStringLiteral("Печат"), [this] { NPrintClick(); });
    add(nullptr, "PrintPreview1", QStringLiteral("Print Preview"),
        [this] { PrintPreview1Click(); });
    add(nullptr, "NExit", QStringLiteral("Изход"), [this] { NExitClick(); });

    // The grid's popups; their items also work by their shortcuts.
    auto popup = [this](const char *name) {
        auto *m = new QMenu(this);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    VidPopup = popup("VidPopup");
    EachPopup = popup("EachPopup");
    PlusMinusPopup = popup("PlusMinusPopup");
    // The check marks are worked out just before a popup opens, so moving the cursor or changing a
    // row need not keep them up to date.
    connect(VidPopup, &QMenu::aboutToShow, this, &TSManyPrpForm::VidPopupPopup);
    connect(EachPopup, &QMenu::aboutToShow, this, &TSManyPrpForm::EachPopupPopup);
    // The marks of one row's popup do not hold the shortcuts back on another.
    connect(EachPopup, &QMenu::aboutToHide, this, [this] {
        for (const char *name : {"NDefault", "NOsnDefault", "NKncDefault", "NNo"}) {
            QAction *a = findChild<QAction *>(QLatin1String(name));
            // Qt does not fire the shortcut of a disabled or hidden action, and EachPopupPopup()
            // may leave these four in either state, so both properties are restored.
            a->setEnabled(true);
            a->setVisible(true);
        }
    });
    // Makes a command for the current row: f gets the row index and the grid is repainted after
    // it. An empty grid has row -1 and the command does nothing.
    auto row = [this](QMenu *menu, const char *name, const QString &caption, const QString &keys,
                      std::function<void(int)> f) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!keys.isEmpty())
            a->setShortcut(QKeySequence(keys));
        ConnectCommand(a, &QAction::triggered, this, [this, a, f] {
            RunCommand(a->text(), [&] {
                if (CurrentRow() >= 0) {
                    f(CurrentRow());
                    changed();
                }
            });
        });
        // Adding the action to the dialog as well makes its shortcut work while the popup is
        // closed.
        addAction(a);
        return a;
    };
    // The order of the items is fixed: VidPopupPopup() checks them by position with the index from
    // KindItem(). The kind is copied into k because a C++17 lambda cannot capture a structured
    // binding by name.
    for (auto [name, caption, kind] :
         {std::tuple{"PObem", "Обемист фураж", 3}, std::tuple{"PKonc", "Концентриран фураж", 4},
          std::tuple{"PMid", "Междинен фураж", 5}, std::tuple{"POther", "Друг", 0}})
        row(VidPopup, name, QString::fromUtf8(caption), {}, [this, k = kind](int r) {
            m_model.SetKind(r, k);
        })->setCheckable(true);
    // The captions given here are those of the unset state; EachPopupPopup() replaces them to
    // match the row when the popup opens.
    row(EachPopup, "NDefault", SManyPrpModel::DefaultCaption(false), QStringLiteral("Ctrl+W"),
        [this](int r) { m_model.ToggleDefault(r); })
        ->setCheckable(true);
    row(EachPopup, "NOsnDefault", SManyPrpModel::OsnDefaultCaption(false), QStringLiteral("Ctrl+O"),
        [this](int r) { m_model.ToggleOsnDefault(r); })
        ->setCheckable(true);
    row(EachPopup, "NKncDefault", SManyPrpModel::KncDefaultCaption(false), QStringLiteral("Ctrl+K"),
        [this](int r) { m_model.ToggleKncDefault(r); })
        ->setCheckable(true);
    row(EachPopup, "NNo", QStringLiteral("Не се включва"), {}, [this](int r) {
        m_model.NoDefault(r);
    })->setCheckable(true);
    EachPopup->addSeparator();
    // A line of information with no command behind it. It stays hidden until EachPopupPopup() has
    // a caption for the current row.
    QAction *info = EachPopup->addAction(QString());
    info->setObjectName(QStringLiteral("PVid"));
    info->setVisible(false);
    // The two precision columns are the last ones, so one comparison admits both, and the second
    // argument tells which of them is meant. The test is needed because the "+" and "-" keys and
    // the menu share these actions, and the cursor may stand in another column.
    row(PlusMinusPopup, "NPlus", QStringLiteral("Нарастване (+)"), {}, [this](int r) {
        if (CurrentCol() >= SManyPrpModel::ColPrec)
            m_model.PrecPlus(r, CurrentCol() == SManyPrpModel::ColKPrec);
    });
    row(PlusMinusPopup, "NMinus", QStringLiteral("Намаляне  (-)"), {}, [this](int r) {
        if (CurrentCol() >= SManyPrpModel::ColPrec)
            m_model.PrecMinus(r, CurrentCol() == SManyPrpModel::ColKPrec);
    });
    row(PlusMinusPopup, "NPrecAll", QStringLiteral("Всички с тази точност"), {}, [this](int r) {
        if (CurrentCol() >= SManyPrpModel::ColPrec)
            m_model.PrecAll(r, CurrentCol() == SManyPrpModel::ColKPrec);
    });

    FOPanel = new QWidget(this);
    FOPanel->setObjectName(QStringLiteral("FOPanel"));
    auto *find = new QHBoxLayout(FOPanel);
    COFind = new QComboBox(FOPanel);
    COFind->setObjectName(QStringLiteral("COFind"));
    COFind->setEditable(true);
    COFind->setMinimumWidth(COFind->fontMetrics().horizontalAdvance(QStringLiteral("n")) * 8);
    // The filter lets the Find key work from the search box as well as from the grid.
    COFind->installEventFilter(this);
    auto *search = new QPushButton(QStringLiteral("Търси"), FOPanel);
    search->setObjectName(QStringLiteral("BOFind"));
    find->addWidget(COFind);
    find->addWidget(search);
    find->addStretch(1);
    ConnectCommand(search, &QPushButton::clicked, this,
                   [this] { RunCommand(QStringLiteral("BOFindClick"), [&] { BOFindClick(); }); });

    SPropDBGrid = new QTableView(this);
    SwitchOffTypedSearch(SPropDBGrid);
    SPropDBGrid->installEventFilter(this);
    SPropDBGrid->setObjectName(QStringLiteral("SPropDBGrid"));
    SPropDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Several rows may be selected; the commands for all rows still act on
    // every row.
    SPropDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SPropDBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SPropDBGrid->verticalHeader()->hide();
    SPropDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *view = new SPropView(m_model, this);
    m_view = view;
    // setModel() gives the grid a new selection model. The connections to selectionModel() further
    // down belong to that object, so setting another model later would lose them.
    SPropDBGrid->setModel(view);
    // The navigator moves the current row as the find does: marked rows stay
    // marked.
    SPropDBNavi = rowNavigator(
        "SPropDBNavi", SPropDBGrid,
        [this](int r) {
            // With no current cell CurrentCol() is -1, which would make an invalid index, so
            // column 0 is taken instead.
            SPropDBGrid->selectionModel()->setCurrentIndex(
                m_view->index(r, std::max(CurrentCol(), 0)),
                m_model.MarkedCount() > 0
                    ? QItemSelectionModel::NoUpdate
                    : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        },
        FOPanel);
    SPropDBNavi->setFixedHeight(COFind->sizeHint().height());
    FitNavigator(SPropDBNavi);
    // The navigator needs the grid and is therefore created after the search controls; position 0
    // puts it to the left of them.
    find->insertWidget(0, SPropDBNavi);
    find->insertSpacing(1, 28);
    // A title click orders the rows; it selects no column (that would mark
    // every row).
    SPropDBGrid->horizontalHeader()->setSectionsClickable(true);
    SPropDBGrid->horizontalHeader()->setSectionsMovable(true);
    // QTableView connects these header signals to its own column selection. The null slot removes
    // every connection of the signal to the grid, while sectionClicked stays free for the sort.
    QObject::disconnect(SPropDBGrid->horizontalHeader(), SIGNAL(sectionPressed(int)), SPropDBGrid,
                        nullptr);
    QObject::disconnect(SPropDBGrid->horizontalHeader(), SIGNAL(sectionEntered(int)), SPropDBGrid,
                        nullptr);
    connect(SPropDBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) {
                RunCommand(QStringLiteral("SPropDBGridTitleClick"),
                           [&] { SPropDBGridTitleClick(column); });
            });
    // Double-click toggles the value in the ColMe column; in the other columns it does nothing.
    connect(SPropDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.column() == SManyPrpModel::ColMe)
            RunCommand(QStringLiteral("SPropDBGridDblClick"), [&] {
                m_model.ToggleMe(i.row());
                changed();
            });
    });
    // The point arrives in viewport coordinates, hence the mapping through the viewport. The popup
    // is chosen by the current cell, and a cell without one shows no menu.
    connect(SPropDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (QMenu *m = CurrentPopup())
            m->popup(SPropDBGrid->viewport()->mapToGlobal(p));
    });
    // Turns the grid's selection into the model's marks. Selecting rows 2, 5 and 7 marks these
    // three; going back to a single row gives an empty list and clears the marks. During
    // refreshView() the selection is itself being rebuilt from the marks, so it must not be
    // written back.
    connect(SPropDBGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_resetting)
            return;
        QList<int> rows;
        for (const QModelIndex &i : SPropDBGrid->selectionModel()->selectedRows())
            rows << i.row();
        // One selected row is the current one, not a mark.
        m_model.SetMarked(rows.size() > 1 ? rows : QList<int>());
    });
    // Fires when the row changes, not on a move between columns, so the memo is not reloaded while
    // the cursor goes sideways.
    connect(SPropDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &) {
                if (!m_resetting)
                    SPropTableAfterScroll();
            });

    // The lower half has the read-only note and the components on the left and the user's own note
    // on the right. The left panel disappears when it has nothing to show.
    auto *notes = new QSplitter(Qt::Horizontal, this);
    notes->setObjectName(QStringLiteral("NotePanel"));
    ROnlyPanel = new QWidget(notes);
    ROnlyPanel->setObjectName(QStringLiteral("ROnlyPanel"));
    auto *ro = new QSplitter(Qt::Vertical, ROnlyPanel);
    auto *rl = new QVBoxLayout(ROnlyPanel);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(ro);
    InfoDBMemo = new QPlainTextEdit(ro);
    InfoDBMemo->setObjectName(QStringLiteral("InfoDBMemo"));
    InfoDBMemo->setReadOnly(true);
    POsnKncDBGrid = new QTableView(ro);
    SwitchOffTypedSearch(POsnKncDBGrid);
    POsnKncDBGrid->setObjectName(QStringLiteral("POsnKncDBGrid"));
    POsnKncDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    POsnKncDBGrid->verticalHeader()->hide();
    m_kompView = new KompView(this);
    POsnKncDBGrid->setModel(m_kompView);
    KompDBNavi = rowNavigator(
        "KompDBNavi", POsnKncDBGrid,
        [this](int r) {
            POsnKncDBGrid->setCurrentIndex(
                m_kompView->index(r, std::max(POsnKncDBGrid->currentIndex().column(), 0)));
        },
        ROnlyPanel);
    KompDBNavi->setFixedHeight(COFind->sizeHint().height());
    FitNavigator(KompDBNavi);
    rl->insertWidget(0, KompDBNavi, 0, Qt::AlignLeft);
    auto *editPanel = new QWidget(notes);
    editPanel->setObjectName(QStringLiteral("EditPanel"));
    auto *e = new QVBoxLayout(editPanel);
    e->addWidget(new QLabel(QStringLiteral("Потребителска забележка"), editPanel));
    NoteDBMemo = new QPlainTextEdit(editPanel);
    NoteDBMemo->setObjectName(QStringLiteral("NoteDBMemo"));
    e->addWidget(NoteDBMemo);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(SPropDBGrid);
    split->addWidget(notes);
    auto *main = new QVBoxLayout(this);
    main->setMenuBar(MainMenu);
    main->addWidget(FOPanel);
    main->addWidget(split);
    // setPlainText() raises this signal too. SPropTableAfterScroll() keeps m_noteRow at -1 while
    // it loads a note, so moving through the rows does not count as a change, but typing does.
    connect(NoteDBMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (m_noteRow >= 0)
            m_model.Modified = true;
    });
    loadColumnLayout(SPropDBGrid, PropFields, PropLayout, ColumnVisibility::Restore);
    loadColumnLayout(POsnKncDBGrid, KompFields, KompLayout, ColumnVisibility::Restore);
}

// The child widgets are deleted later, in the base class destructor, so the grids still exist
// here. The column layouts are saved whether or not the data was.
TSManyPrpForm::~TSManyPrpForm()
{
    saveColumnLayout(SPropDBGrid, PropFields, PropLayout);
    saveColumnLayout(POsnKncDBGrid, KompFields, KompLayout);
}

// Call after the model has its rows. The components are filled first because refreshView() already
// shows those of the current row.
void TSManyPrpForm::FormShow()
{
    m_model.FillComponents();
    refreshView();
    if (!m_model.Rows.isEmpty())
        GoTo(0, SManyPrpModel::ColName);
    SPropTableAfterScroll();
    // Comes last, so that nothing done while filling the form leads to the save question on
    // closing.
    m_model.Modified = false;
}

// Rebuilds the grid after the rows were reordered. The caller stores the memo first, because its
// text is not taken here.
void TSManyPrpForm::refreshView()
{
    const int code = CurrentRow() >= 0 ? m_model.Rows[CurrentRow()].Code : 0;
    const int column = std::max(CurrentCol(), 0);
    // Until the flag is cleared, neither the marks nor the note panels follow the selection, which
    // is incomplete between the reset and the last step.
    m_resetting = true;
    static_cast<SPropView *>(m_view)->reset();
    // The marks stay on their ingredients.
    QItemSelection marks;
    for (int r = 0; r < m_model.Rows.size(); ++r)
        if (m_model.IsMarked(r))
            marks.select(m_view->index(r, 0), m_view->index(r, SManyPrpModel::ColumnCount - 1));
    SPropDBGrid->selectionModel()->select(marks, QItemSelectionModel::ClearAndSelect);
    const int row = m_model.RowOfCode(code);
    // NoUpdate moves the cursor without touching the selection that was just rebuilt from the
    // marks.
    if (row >= 0)
        SPropDBGrid->selectionModel()->setCurrentIndex(m_view->index(row, column),
                                                       QItemSelectionModel::NoUpdate);
    m_resetting = false;
    // The old index may now stand for another ingredient. Without this, takeNote() inside the next
    // call would write the memo's text to that one.
    m_noteRow = -1;
    // Called directly because the row-change handler was held back during the rebuild.
    SPropTableAfterScroll();
}

// Moves the note panels to the current row. Going from row 2 to row 5, the memo is first stored in
// row 2, m_noteRow becomes -1 while the texts of row 5 are loaded, and then it becomes 5.
void TSManyPrpForm::SPropTableAfterScroll()
{
    takeNote();
    m_noteRow = -1;
    const int r = CurrentRow();
    // With no row to show, m_noteRow stays -1, so whatever is in the memo is not stored anywhere.
    if (r < 0 || r >= m_model.Rows.size()) {
        static_cast<KompView *>(m_kompView)->setRows({});
        ROnlyPanel->hide();
        return;
    }
    const auto &row = m_model.Rows[r];
    const auto components = m_model.ComponentsOf(r);
    static_cast<KompView *>(m_kompView)->setRows(components);
    InfoDBMemo->setPlainText(row.ReadNote.join(u'\n'));
    InfoDBMemo->setVisible(!row.ReadNote.isEmpty());
    POsnKncDBGrid->setVisible(!components.isEmpty());
    // The note and the components hide separately when empty, and the panel around them hides when
    // both are.
    ROnlyPanel->setVisible(!row.ReadNote.isEmpty() || !components.isEmpty());
    NoteDBMemo->setPlainText(row.EditNote.join(u'\n'));
    // Set after the memo is loaded; set earlier, the loading itself would mark the model as
    // modified.
    m_noteRow = r;
}

// The model decides by cell which popup fits; a null result means the cell has none.
QMenu *TSManyPrpForm::CurrentPopup() const
{
    switch (m_model.PopupFor(CurrentRow(), CurrentCol())) {
    case SManyPrpModel::Popup::Vid:
        return VidPopup;
    case SManyPrpModel::Popup::Each:
        return EachPopup;
    case SManyPrpModel::Popup::PlusMinus:
        return PlusMinusPopup;
    default:
        return nullptr;
    }
}

void TSManyPrpForm::VidPopupPopup()
{
    const int r = CurrentRow();
    if (r < 0)
        return;
    // Recomputed for every item because a checkable action flips its own mark when it is clicked.
    const int item = SManyPrpModel::KindItem(m_model.Rows[r].Vid);
    const QList<QAction *> items = VidPopup->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == item);
}

void TSManyPrpForm::EachPopupPopup()
{
    const int r = CurrentRow();
    if (r < 0)
        return;
    const auto c = SManyPrpModel::EachChecksOf(m_model.Rows[r]);
    // Shows one choice as the row has it. A checked item is disabled while the popup is open, so
    // the state in force cannot be picked again; an empty caption leaves the text as it is.
    auto set = [this, &c](const char *name, bool checked, const QString &caption) {
        auto *a = findChild<QAction *>(QLatin1String(name));
        a->setVisible(c.Shown);
        a->setChecked(checked);
        a->setEnabled(!checked);
        if (!caption.isEmpty())
            a->setText(caption);
    };
    set("NDefault", c.Default, SManyPrpModel::DefaultCaption(c.Default));
    set("NOsnDefault", c.Osn, SManyPrpModel::OsnDefaultCaption(c.Osn));
    set("NKncDefault", c.Knc, SManyPrpModel::KncDefaultCaption(c.Knc));
    set("NNo", c.No, QString());
    auto *info = findChild<QAction *>(QStringLiteral("PVid"));
    const QString linked = m_model.LinkedCaption(r);
    info->setText(linked);
    info->setVisible(!linked.isEmpty());
}

void TSManyPrpForm::SPropDBGridTitleClick(int column)
{
    // Must come before SortBy(): m_noteRow is an index into the old order. If the sort moved the
    // ingredient from row 2 to row 7, storing afterwards would put its note on whatever came to
    // row 2.
    takeNote();
    if (m_model.SortBy(column)) {
        m_noteRow = -1;
        refreshView();
    }
}

void TSManyPrpForm::BOFindClick()
{
    RememberSearchText(COFind);
    // With fewer than two rows there is no other row to go to, so not even the message is shown.
    if (m_model.Rows.size() < 2)
        return;
    const QString text = COFind->currentText();
    const int r = m_model.FindName(text, CurrentRow());
    if (r < 0) {
        Dialogs::information(QStringLiteral("Текстът ") + text + QStringLiteral(" липсва."));
        return;
    }
    // Marked rows stay marked.
    SPropDBGrid->selectionModel()->setCurrentIndex(m_view->index(r, std::max(CurrentCol(), 0)),
                                                   m_model.MarkedCount() > 0
                                                       ? QItemSelectionModel::NoUpdate
                                                       : QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    // Takes the focus out of the search box, so the arrow, "+" and "-" keys act on the found row.
    SPropDBGrid->setFocus();
}

bool TSManyPrpForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Uses the platform's standard Find key and consumes it, so the control with the focus does
    // not see it.
    if (key->matches(QKeySequence::Find)) {
        RunCommand(QStringLiteral("BOFindClick"), [&] { BOFindClick(); });
        return true;
    }
    // "+" and "-" on a precision column of the grid.
    if (watched == SPropDBGrid &&
        (key->text() == QLatin1String("+") || key->text() == QLatin1String("-"))) {
        // Triggers the menu action instead of calling the model, so the key gets the same
        // RunCommand wrapping and repaint as the menu item.
        if (CurrentCol() >= SManyPrpModel::ColPrec)
            findChild<QAction *>(key->text() == QLatin1String("+") ? QStringLiteral("NPlus")
                                                                   : QStringLiteral("NMinus"))
                ->trigger();
        // The two keys are consumed in the other columns as well, where they do nothing.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Without a current cell the first row counts as current; -1 therefore means that there are no
// rows.
int TSManyPrpForm::CurrentRow() const
{
    const QModelIndex i = SPropDBGrid->currentIndex();
    return i.isValid() ? i.row() : (m_model.Rows.isEmpty() ? -1 : 0);
}

// Gives -1 without a current cell, even when CurrentRow() falls back to 0. The precision commands
// then fail their column test and change nothing.
int TSManyPrpForm::CurrentCol() const
{
    return SPropDBGrid->currentIndex().column();
}

// Selects just the target row, so any marks are cleared through the selection handler.
void TSManyPrpForm::GoTo(int row, int column)
{
    SPropDBGrid->selectionModel()->setCurrentIndex(m_view->index(row, column),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

// Replaces the selection; the marks reach the model through the selectionChanged handler. A list
// of one row therefore selects it but marks nothing, and an empty list clears all marks.
void TSManyPrpForm::MarkRows(const QList<int> &rows)
{
    QItemSelection marks;
    for (int r : rows)
        marks.select(m_view->index(r, 0), m_view->index(r, SManyPrpModel::ColumnCount - 1));
    SPropDBGrid->selectionModel()->select(marks, QItemSelectionModel::ClearAndSelect);
}

// Repaints every cell, since the commands for all rows may touch any of them. It suits changed
// values only: added, removed or reordered rows need refreshView().
void TSManyPrpForm::changed()
{
    const QModelIndex keep = SPropDBGrid->currentIndex();
    emit m_view->dataChanged(m_view->index(0, 0), m_view->index(int(m_model.Rows.size()) - 1,
                                                                SManyPrpModel::ColumnCount - 1));
    SPropDBGrid->selectionModel()->setCurrentIndex(keep, QItemSelectionModel::NoUpdate);
}

void TSManyPrpForm::takeNote()
{
    if (m_noteRow < 0 || m_noteRow >= m_model.Rows.size())
        return;
    const QString text = NoteDBMemo->toPlainText();
    // The reverse of the join that loaded the memo: "a", a line break and "b" give two lines. An
    // empty text needs its own case, because splitting it would give a list with one empty line
    // instead of no lines.
    m_model.SetEditNote(m_noteRow, text.isEmpty() ? QStringList() : text.split(u'\n'));
}

void TSManyPrpForm::NSaveClick()
{
    // The note of the current row may still be only in the memo, so it is stored before the model
    // is saved.
    takeNote();
    m_model.Save();
}

// QDialog also brings Esc and the window's close button here. Cancel returns before the base call
// and the dialog stays open; Yes saves and closes; any other answer closes without saving.
void TSManyPrpForm::reject()
{
    takeNote();
    if (m_model.Modified) {
        switch (Dialogs::yesNoCancel(QStringLiteral("Запис на направените промени?"))) {
        case Dialogs::Answer::Cancel:
            return;
        case Dialogs::Answer::Yes:
            m_model.Save();
            break;
        default:
            break;
        }
    }
    QDialog::reject();
}

void TSManyPrpForm::FillPrint(TWidthPrintForm &form)
{
    takeNote();
    // The grid as it is shown: its columns in their order, hidden ones left out.
    static const int align[] = {4, 1, 1, 3, 1, 4, 4};
    QHeaderView *h = SPropDBGrid->horizontalHeader();
    QList<int> shown;
    // Goes through the positions on screen and notes the logical column at each. If column 1 was
    // dragged before column 0 and column 4 is hidden, the list is 1, 0, 2, 3, 5, 6.
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            shown << h->logicalIndex(v);
    form.FirstGrid->setColCount(int(shown.size()));
    // One row more than the data, because row 0 holds the titles and model row r goes to r + 1.
    form.FirstGrid->setRowCount(int(m_model.Rows.size()) + 1);
    // Both lists are filled by appending, so they start empty and end with one entry for each
    // printed column.
    form.ColAlign[0] = ArManyYesCols{};
    form.ColPrint[0] = ArManyYesCols{};
    for (int c = 0; c < shown.size(); ++c) {
        const int column = shown[c];
        form.FirstGrid->setCell(
            c, 0, m_view->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        for (int r = 0; r < m_model.Rows.size(); ++r)
            form.FirstGrid->setCell(c, r + 1, m_view->index(r, column).data().toString());
        // Indexed by the logical column, not by the printed position, so a dragged column keeps
        // its own alignment.
        form.ColAlign[0] << qint8(align[column]);
        form.ColPrint[0] << qint8(1);
    }
    form.Title = windowTitle().toUpper();
    form.Footer = windowTitle();
    form.GridCaption[0] = QStringLiteral("ХАРАКТЕРИСТИКИ");
    form.TextBlock[1] = m_model.PrintNotes();
}

void TSManyPrpForm::print(bool preview)
{
    // A new print form is filled for each call and destroyed on return, so nothing carries over
    // from an earlier print.
    TWidthPrintForm form(this);
    FillPrint(form);
    if (preview)
        form.ShowPreview();
    else
        form.PrintAllPages();
}

void TSManyPrpForm::NPrintClick()
{
    print(false);
}
void TSManyPrpForm::PrintPreview1Click()
{
    print(true);
}
