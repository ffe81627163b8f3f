#include "ingredients/FullCeni.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

#include "documents/WdtPrint.h"
#include "platform/ui/Hourglass.h"

namespace {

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
        if (o != Qt::Horizontal)
            return QVariant();
        const bool marked = section > 0 && m.DayMarks[section - 1];
        if (role == Qt::DisplayRole)
            return section == 0 ? QString() : Ceni::DayText(m.Days[section - 1]);
        if (role == Qt::ForegroundRole && marked)
            return QColor(Qt::blue);
        if (role == Qt::FontRole && marked) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        const auto &r = m.Rows[i.row()];
        const int day = i.column() - 1;
        if (role == Qt::DisplayRole)
            return day < 0 ? r.Name : m.CellText(i.row(), day);
        if (role == Qt::TextAlignmentRole && day >= 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        const bool both = day >= 0 && r.Mark && m.DayMarks[day];
        const bool changed = day >= 0 && m.Changed(i.row(), day);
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

} // namespace

TFullCeniForm::TFullCeniForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FullCeniForm"));
    setWindowTitle(QStringLiteral("Разгънат ценоразпис"));
    if (const QScreen *s = QGuiApplication::primaryScreen())
        resize(s->availableGeometry().size() * 0.8);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto add = [this](QMenu *menu, const char *name, const QString &caption, auto slot) {
        QAction *a = menu ? menu->addAction(caption) : MainMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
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
    SrvnButton = new QPushButton(QStringLiteral("Суровина"), this);
    SrvnButton->setObjectName(QStringLiteral("SrvnButton"));
    connect(SrvnButton, &QPushButton::clicked, this, &TFullCeniForm::SrvnButtonClick);
    SrPkGrid = new QTableView(this);
    SrPkGrid->setObjectName(QStringLiteral("SrPkGrid"));
    SrPkGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SrPkGrid->verticalHeader()->hide();
    SrPkGrid->horizontalHeader()->setSectionsMovable(true);
    auto *view = new FullCeniView(m_model, this);
    m_view = view;
    SrPkGrid->setModel(view);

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

void TFullCeniForm::FillTable()
{
    m_model.Fill();
    if (QMenu *sort = MainMenu->findChild<QMenu *>(QStringLiteral("NSort")))
        sort->setEnabled(m_model.Rows.size() > 1);
    refresh();
}

void TFullCeniForm::refresh()
{
    static_cast<FullCeniView *>(m_view)->reset();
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

void TFullCeniForm::SrvnButtonClick()
{
    const QString text = CFind->currentText().trimmed();
    if (text.isEmpty() || m_model.Rows.isEmpty())
        return;
    if (CFind->findText(text) < 0)
        CFind->insertItem(0, text);
    const int n = int(m_model.Rows.size());
    const int start = SrPkGrid->currentIndex().isValid() ? SrPkGrid->currentIndex().row() : -1;
    for (int k = 1; k <= n; ++k) {
        const int r = (start + k) % n;
        if (m_model.Rows[r].Name.contains(text, Qt::CaseInsensitive)) {
            SrPkGrid->setCurrentIndex(m_view->index(r, 0));
            return;
        }
    }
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
