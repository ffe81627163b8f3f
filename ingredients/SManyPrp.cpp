#include "ingredients/SManyPrp.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

#include "core/Measure.h"
#include "documents/WdtPrint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringGrid.h"

namespace {

class SPropView : public QAbstractTableModel {
public:
    SPropView(SManyPrpModel &m, QObject *parent) : QAbstractTableModel(parent), m(m) {}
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
        return p.isValid() ? 0 : 7;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        static const char *const titles[] = {
            "№", "Суровина", "Вид", "Гарант.ВМЕ", "По подразбиране във", "Точност", "Точн.в конц."};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < 7)
            return QString::fromUtf8(titles[s]);
        return QVariant();
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        const auto &r = m.Rows[i.row()];
        auto mask = [](const std::optional<int> &p) { return p ? PrecisionMask(*p) : QString(); };
        switch (i.column()) {
        case 0:
            return r.Order;
        case 1:
            return r.Name;
        case 2:
            return SManyPrpModel::VidText(r.Vid);
        case 3:
            return r.Me ? QStringLiteral("X") : QString();
        case 4:
            return SManyPrpModel::EachText(r.Each);
        case 5:
            return mask(r.Prec);
        default:
            return mask(r.KPrec);
        }
    }

private:
    SManyPrpModel &m;
};

} // namespace

TSManyPrpForm::TSManyPrpForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SManyPrpForm"));
    setWindowTitle(QStringLiteral("ХАРАКТЕРИСТИКИ НА СУРОВИНИТЕ"));
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto add = [this](QMenu *menu, const char *name, const QString &caption, auto slot) {
        QAction *a = menu ? menu->addAction(caption) : MainMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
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

    // The row commands of the grid's popups, with their shortcuts.
    auto row = [this](const char *name, const QString &caption, const QString &keys,
                      std::function<void(int)> f) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!keys.isEmpty())
            a->setShortcut(QKeySequence(keys));
        connect(a, &QAction::triggered, this, [this, f] {
            if (CurrentRow() >= 0) {
                f(CurrentRow());
                changed();
            }
        });
        addAction(a);
    };
    row("PObem", QStringLiteral("Обемист фураж"), {}, [this](int r) { m_model.SetKind(r, 3); });
    row("PKonc", QStringLiteral("Концентриран фураж"), {},
        [this](int r) { m_model.SetKind(r, 4); });
    row("PMid", QStringLiteral("Междинен фураж"), {}, [this](int r) { m_model.SetKind(r, 5); });
    row("POther", QStringLiteral("Друг"), {}, [this](int r) { m_model.SetKind(r, 0); });
    row("NDefault", QStringLiteral("Да се включва във всяка нова дажба"), QStringLiteral("Ctrl+W"),
        [this](int r) { m_model.ToggleDefault(r); });
    row("NOsnDefault", QStringLiteral("Да се включва във всяка основна нова дажба"),
        QStringLiteral("Ctrl+O"), [this](int r) { m_model.ToggleOsnDefault(r); });
    row("NKncDefault", QStringLiteral("Да се включва всеки нов концентрат"),
        QStringLiteral("Ctrl+K"), [this](int r) { m_model.ToggleKncDefault(r); });
    row("NNo", QStringLiteral("Не се включва"), {}, [this](int r) { m_model.NoDefault(r); });
    row("NPlus", QStringLiteral("Нарастване (+)"), {}, [this](int r) {
        if (CurrentCol() >= 5)
            m_model.PrecPlus(r, CurrentCol() == 6);
    });
    row("NMinus", QStringLiteral("Намаляне  (-)"), {}, [this](int r) {
        if (CurrentCol() >= 5)
            m_model.PrecMinus(r, CurrentCol() == 6);
    });
    row("NPrecAll", QStringLiteral("Всички с тази точност"), {}, [this](int r) {
        if (CurrentCol() >= 5)
            m_model.PrecAll(r, CurrentCol() == 6);
    });

    SPropDBGrid = new QTableView(this);
    SPropDBGrid->setObjectName(QStringLiteral("SPropDBGrid"));
    SPropDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SPropDBGrid->verticalHeader()->hide();
    auto *view = new SPropView(m_model, this);
    m_view = view;
    SPropDBGrid->setModel(view);
    connect(SPropDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.column() == 3) {
            m_model.ToggleMe(i.row());
            changed();
        }
    });

    auto *notes = new QSplitter(Qt::Horizontal, this);
    notes->setObjectName(QStringLiteral("NotePanel"));
    InfoDBMemo = new QPlainTextEdit(notes);
    InfoDBMemo->setObjectName(QStringLiteral("InfoDBMemo"));
    InfoDBMemo->setReadOnly(true);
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
    main->addWidget(split);
    connect(NoteDBMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (m_noteRow >= 0)
            m_model.Modified = true;
    });
}

void TSManyPrpForm::FormShow()
{
    static_cast<SPropView *>(m_view)->reset();
    connect(SPropDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) {
                takeNote();
                m_noteRow = -1;
                const int r = now.row();
                if (r < 0 || r >= m_model.Rows.size())
                    return;
                InfoDBMemo->setPlainText(m_model.Rows[r].ReadNote.join(u'\n'));
                NoteDBMemo->setPlainText(m_model.Rows[r].EditNote.join(u'\n'));
                m_noteRow = r;
            });
    if (!m_model.Rows.isEmpty())
        SPropDBGrid->setCurrentIndex(m_view->index(0, 1));
    m_model.Modified = false;
}

int TSManyPrpForm::CurrentRow() const
{
    const QModelIndex i = SPropDBGrid->currentIndex();
    return i.isValid() ? i.row() : (m_model.Rows.isEmpty() ? -1 : 0);
}

int TSManyPrpForm::CurrentCol() const
{
    return SPropDBGrid->currentIndex().column();
}

void TSManyPrpForm::changed()
{
    const QModelIndex keep = SPropDBGrid->currentIndex();
    emit m_view->dataChanged(m_view->index(0, 0), m_view->index(int(m_model.Rows.size()) - 1, 6));
    SPropDBGrid->setCurrentIndex(keep);
}

void TSManyPrpForm::takeNote()
{
    if (m_noteRow < 0 || m_noteRow >= m_model.Rows.size())
        return;
    const QString text = NoteDBMemo->toPlainText();
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\n');
    if (lines != m_model.Rows[m_noteRow].EditNote) {
        m_model.Rows[m_noteRow].EditNote = lines;
        m_model.Modified = true;
    }
}

void TSManyPrpForm::NSaveClick()
{
    takeNote();
    m_model.Save();
}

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

void TSManyPrpForm::print(bool preview)
{
    takeNote();
    QList<QStringList> rows;
    QStringList titles;
    for (int c = 0; c < 7; ++c)
        titles << m_view->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    rows << titles;
    QStringList notes;
    for (int r = 0; r < m_model.Rows.size(); ++r) {
        QStringList line;
        for (int c = 0; c < 7; ++c)
            line << m_view->index(r, c).data().toString();
        rows << line;
        const auto &row = m_model.Rows[r];
        if (row.ReadNote.isEmpty() && row.EditNote.isEmpty())
            continue;
        const QString vid = SManyPrpModel::VidText(row.Vid);
        notes << QString()
              << (vid.isEmpty() ? QString() : vid + QStringLiteral(" ")) + row.Name.toUpper();
        notes << row.ReadNote << row.EditNote;
    }
    TWidthPrintForm form(this);
    form.FirstGrid->setColCount(7);
    form.FirstGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 7; ++c)
            form.FirstGrid->setCell(c, r, rows[r][c]);
    form.ColAlign[0] = ArManyYesCols{4, 1, 1, 3, 1, 4, 4};
    form.ColPrint[0] = ArManyYesCols{1, 1, 1, 1, 1, 1, 1};
    form.Title = windowTitle().toUpper();
    form.Footer = windowTitle();
    form.GridCaption[0] = QStringLiteral("ХАРАКТЕРИСТИКИ");
    if (!notes.isEmpty())
        form.TextBlock[1] = QStringList{QStringLiteral("ЗАБЕЛЕЖКИ")} + notes;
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
