#include "ingredients/FullCeni.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "core/DclDjb.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/TypedSearch.h"

namespace {

// A price that changed on its day, told apart from the others however the
// cell is drawn.
constexpr int ChangedRole = Qt::UserRole + 1;

// The table of the window: column 0 the names, then one column per day; the
// headers are the day titles. Marked names and days are drawn as fixed
// cells, a price cell marked on both sides in silver, a changed price in red.
class FullCeniView : public QAbstractTableModel {
public:
    explicit FullCeniView(FullCeniModel &model, QObject *parent)
        : QAbstractTableModel(parent), m(model)
    {
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // The texts and marks changed, the size did not.
    void update()
    {
        if (rowCount() == 0)
            return;
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    int rowCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : int(m.Rows.size());
    }
    int columnCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : int(m.Days.size()) + 1;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // The row titles are the handles by which rows are dragged.
        if (o != Qt::Horizontal)
            return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
        const bool marked = section > 0 && m.DayMarks.at(section - 1);
        if (role == Qt::DisplayRole)
            return section == 0 ? QString() : Ceni::DayText(m.Days.at(section - 1));
        if (role == Qt::ForegroundRole && marked)
            return QColor(Qt::blue);
        if (role == Qt::FontRole && marked) {
            // The header draws a title in this font as it stands: the
            // window's font made bold, not the application's.
            QFont f = static_cast<const QWidget *>(QObject::parent())->font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        const auto &r = m.Rows.at(i.row());
        const int day = i.column() - 1;
        if (role == Qt::DisplayRole)
            return day < 0 ? r.Name : m.CellText(i.row(), day);
        if (role == Qt::TextAlignmentRole && day >= 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        const bool both = day >= 0 && r.Mark && m.DayMarks.at(day);
        const bool changed = day >= 0 && m.Changed(i.row(), day);
        if (role == ChangedRole)
            return changed;
        const bool name = day < 0 && r.Mark;
        if (role == Qt::BackgroundRole) {
            if (name)
                return QColor(Qt::lightGray);
            if (both)
                return QColor(192, 192, 192);
        }
        if (role == Qt::ForegroundRole) {
            if (changed)
                return QColor(Qt::red);
            if (name || both)
                return QColor(Qt::blue);
        }
        if (role == Qt::FontRole && (changed || name || both)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    }

private:
    FullCeniModel &m;
};

// A changed price stays told apart when its cell is selected: yellow on the
// selection instead of red.
class FullCeniDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(ChangedRole).toBool())
            option->palette.setColor(QPalette::HighlightedText, QColor(Qt::yellow));
    }
};

} // namespace

TFullCeniForm::TFullCeniForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FullCeniForm"));
    setWindowTitle(QStringLiteral("Разгънат ценоразпис"));
    ApplyFontRecord(ScreenFont, this);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        resize(s->availableGeometry().size() * 0.8);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto add = [this](QMenu *menu, const char *name, const QString &caption, auto slot) {
        QAction *a = menu ? menu->addAction(caption) : MainMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        ConnectCommand(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *sort = MainMenu->addMenu(QStringLiteral("Сортиране на суровините"));
    sort->setObjectName(QStringLiteral("NSort"));
    add(sort, "NSDBSort", QStringLiteral("По реда на базата данни"), [this] { NSDBSortClick(); });
    add(sort, "NSRcpSort", QStringLiteral("По азбучен ред"), [this] { NSRcpSortClick(); });
    add(nullptr, "N1", QStringLiteral("Печат"), [this] { N1Click(); });
    QMenu *mark = MainMenu->addMenu(QStringLiteral("Маркиране/отказ печат"));
    add(mark, "NSMark", QStringLiteral("Суровини"), [this] {
        NSMarkClick();
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    add(mark, "NPMark", QStringLiteral("Дата"), [this] {
        NPMarkClick();
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    add(mark, "NAllSrvn", QStringLiteral("Всички суровини"), [this] { NAllSrvnClick(); });
    add(mark, "NNoSrvn", QStringLiteral("Никоя суровина"), [this] { NNoSrvnClick(); });
    add(mark, "NAllPkzt", QStringLiteral("Всички дати"), [this] { NAllPkztClick(); });
    add(mark, "NNoPkzt", QStringLiteral("Никоя дата"), [this] { NNoPkztClick(); });
    add(nullptr, "PrintPreview1", QStringLiteral("PrintPreview"), [this] { PrintPreview1Click(); });
    add(nullptr, "NExit", QStringLiteral("Изход"), [this] { reject(); });

    auto *label = new QLabel(QStringLiteral("Търси"), this);
    CFind = new QComboBox(this);
    CFind->setObjectName(QStringLiteral("CFind"));
    CFind->setEditable(true);
    // Room for fifteen wide letters, the drop-down button beside them.
    CFind->setMinimumWidth(15 * CFind->fontMetrics().horizontalAdvance(QStringLiteral("Щ ")) +
                           CtrlHeightUnit);
    SrvnButton = new QPushButton(QStringLiteral("Суровина"), this);
    SrvnButton->setObjectName(QStringLiteral("SrvnButton"));
    ConnectCommand(SrvnButton, &QPushButton::clicked, this, &TFullCeniForm::SrvnButtonClick);
    CFind->installEventFilter(this);
    CFind->lineEdit()->installEventFilter(this);
    SrPkGrid = new QTableView(this);
    SwitchOffTypedSearch(SrPkGrid);
    SrPkGrid->setObjectName(QStringLiteral("SrPkGrid"));
    SrPkGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows and day columns may be dragged to another place; the model moves
    // the row (the day) with its marks, so that the grid's order is the
    // model's.
    SrPkGrid->verticalHeader()->setSectionsMovable(true);
    SrPkGrid->horizontalHeader()->setSectionsMovable(true);
    connect(SrPkGrid->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { sectionMoved(Qt::Vertical, from, to); });
    connect(SrPkGrid->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { sectionMoved(Qt::Horizontal, from, to); });
    SrPkGrid->installEventFilter(this);
    auto *view = new FullCeniView(m_model, this);
    m_view = view;
    SrPkGrid->setModel(view);
    SrPkGrid->setItemDelegate(new FullCeniDelegate(SrPkGrid));

    auto *bar = new QHBoxLayout;
    bar->addWidget(label);
    bar->addSpacing(8);
    bar->addWidget(CFind);
    bar->addSpacing(24);
    bar->addWidget(SrvnButton);
    bar->addStretch();
    auto *main = new QVBoxLayout(this);
    main->setMenuBar(MainMenu);
    main->addLayout(bar);
    main->addWidget(SrPkGrid, 1);
}

TFullCeniForm::~TFullCeniForm()
{
    // The grid reads the table until it is gone; the table is a member and
    // dies before the children.
    delete SrPkGrid;
}

void TFullCeniForm::FillTable()
{
    m_model.Fill();
    // The menu bar shows the submenu through its action.
    if (QMenu *sort = MainMenu->findChild<QMenu *>(QStringLiteral("NSort")))
        sort->menuAction()->setEnabled(m_model.Rows.size() > 1);
    refresh();
}

void TFullCeniForm::refresh()
{
    static_cast<FullCeniView *>(m_view)->reset();
    // the grid fits its contents: every day's title, name and price whole
    QList<int> columns;
    for (int c = 0; c < m_view->columnCount(); ++c)
        columns << c;
    FitGridColumns(SrPkGrid, columns);
}

void TFullCeniForm::NSDBSortClick()
{
    Hourglass wait;
    m_model.SortByOrder();
    refresh();
}

void TFullCeniForm::NSRcpSortClick()
{
    Hourglass wait;
    m_model.SortByName();
    refresh();
}

void TFullCeniForm::NSMarkClick()
{
    std::set<int> rows;
    for (const QModelIndex &i : SrPkGrid->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    if (rows.empty() && SrPkGrid->currentIndex().isValid())
        rows.insert(SrPkGrid->currentIndex().row());
    for (const int r : rows)
        m_model.Rows[r].Mark = !m_model.Rows[r].Mark;
    SrPkGrid->viewport()->update();
}

void TFullCeniForm::NPMarkClick()
{
    std::set<int> cols;
    for (const QModelIndex &i : SrPkGrid->selectionModel()->selectedIndexes())
        cols.insert(i.column());
    if (cols.empty() && SrPkGrid->currentIndex().isValid())
        cols.insert(SrPkGrid->currentIndex().column());
    // A selection that reaches into the name column marks nothing.
    if (cols.count(0))
        return;
    for (const int c : cols)
        m_model.DayMarks[c - 1] = !m_model.DayMarks[c - 1];
    refresh();
}

void TFullCeniForm::NAllSrvnClick()
{
    for (auto &r : m_model.Rows)
        r.Mark = true;
    SrPkGrid->viewport()->update();
}

void TFullCeniForm::NNoSrvnClick()
{
    for (auto &r : m_model.Rows)
        r.Mark = false;
    SrPkGrid->viewport()->update();
}

void TFullCeniForm::NAllPkztClick()
{
    m_model.DayMarks.fill(true);
    refresh();
}

void TFullCeniForm::NNoPkztClick()
{
    m_model.DayMarks.fill(false);
    refresh();
}

// The grid search of the name column: from the row after the current one,
// round past the last; the text joins the box's history, and a text found
// nowhere is said so.
void TFullCeniForm::SrvnButtonClick()
{
    RememberSearchText(CFind);
    const QString text = CFind->currentText();
    if (text.isEmpty() || m_model.Rows.isEmpty()) {
        SrPkGrid->setFocus();
        return;
    }
    const int n = int(m_model.Rows.size());
    const int start = SrPkGrid->currentIndex().isValid() ? SrPkGrid->currentIndex().row() : -1;
    for (int k = 1; k <= n; ++k) {
        const int r = (start + k) % n;
        if (m_model.Rows[r].Name.contains(text, Qt::CaseInsensitive)) {
            // The found cell alone is selected, whatever keys are held (the
            // Ctrl of Ctrl+F would add it to the selection).
            SrPkGrid->selectionModel()->setCurrentIndex(
                m_view->index(r, std::max(SrPkGrid->currentIndex().column(), 0)),
                QItemSelectionModel::ClearAndSelect);
            SrPkGrid->setFocus();
            return;
        }
    }
    Dialogs::warning(QStringLiteral("Текстът ") + text + QStringLiteral(" липсва!"));
}

void TFullCeniForm::sectionMoved(Qt::Orientation o, int from, int to)
{
    if (m_moving)
        return;
    QHeaderView *h = o == Qt::Vertical ? SrPkGrid->verticalHeader() : SrPkGrid->horizontalHeader();
    m_moving = true;
    h->moveSection(to, from);
    m_moving = false;
    if (o == Qt::Vertical)
        m_model.MoveRow(from, to);
    else if (from > 0 && to > 0)
        // The name column stays first.
        m_model.MoveDay(from - 1, to - 1);
    // Within the header's own move: the view is told of new texts only.
    static_cast<FullCeniView *>(m_view)->update();
}

bool TFullCeniForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == SrPkGrid || watched == CFind || watched == CFind->lineEdit())) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            RunCommand(QStringLiteral("SrvnButton"), [this] { SrvnButtonClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFullCeniForm::print(bool preview)
{
    const QList<QStringList> rows = m_model.PrintRows();
    ArManyYesCols align, printed;
    for (int c = 0; c < rows.first().size(); ++c) {
        align << qint8(c == 0 ? 1 : 4);
        printed << qint8(1);
    }
    PreviewTable(QStringLiteral("ЦЕНИ"), rows, align, printed,
                 preview ? PrintMode::Preview : PrintMode::Print, QString(), this);
}

void TFullCeniForm::N1Click()
{
    print(false);
}
void TFullCeniForm::PrintPreview1Click()
{
    print(true);
}
