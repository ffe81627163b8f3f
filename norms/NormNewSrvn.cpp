// The norm editor window: the raw-material page's pop-up menus and edits, the
// two views of both pages, the catalogue order and the print of the norms.

#include "norms/NormNew.h"

#include "core/DclDjb.h"
#include "core/utility.h"
#include "documents/Mrgsetup.h"
#include "documents/WdtPrint.h"
#include "platform/db/Table.h"
#include "platform/print/CurrentPrinter.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

QString fieldAt(DBGrid *g, int column)
{
    return column >= 0 && column < g->columns().size() ? g->columns()[column].fieldName : QString();
}

} // namespace

void TNormForm::buildSrvnCommands()
{
    NormEditor &n = *m_norms;
    auto barItem = [](QMenuBar *bar, QAction *before, const char *name, const QString &caption) {
        auto *a = new QAction(caption, bar);
        a->setObjectName(S(name));
        bar->insertAction(before, a);
        return a;
    };
    if (auto *a = MainPkztMenu->findChild<QAction *>(S("NAsDB")))
        ConnectCommand(a, &QAction::triggered, this, &TNormForm::NAsDBClick);
    ConnectCommand(NDeved, &QAction::triggered, this, &TNormForm::NDevedClick);
    ConnectCommand(NKonc, &QAction::triggered, this, &TNormForm::NKoncClick);
    ConnectCommand(NSDeved, &QAction::triggered, this, &TNormForm::NSDevedClick);
    ConnectCommand(NSKonc, &QAction::triggered, this, &TNormForm::NSKoncClick);
    ConnectCommand(barItem(MainPkztMenu, NPExit, "PrintPreview1", QStringLiteral("Print Preview")),
                   &QAction::triggered, this, [this] { PrintNorms(1); });
    auto *print = barItem(MainPkztMenu, NPExit, "NPPrint", QStringLiteral("Печат"));
    print->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    ConnectCommand(print, &QAction::triggered, this, [this] { PrintNorms(2); });
    ConnectCommand(barItem(MainSrvnMenu, NSExit, "NSPrint", QStringLiteral("Печат")),
                   &QAction::triggered, this, [this] { PrintNorms(2); });
    // "Настройки на печата" on both menus, sharing their handlers.
    auto setup = [this](QMenuBar *bar, QAction *before, const char *menuName, const char *page,
                        const char *printer, const char *font) {
        auto *m = new QMenu(QStringLiteral("Настройки на печата"), bar);
        m->menuAction()->setObjectName(S(menuName));
        bar->insertMenu(before, m);
        item(m, page, QStringLiteral("Страница"), &TNormForm::NPPageClick);
        item(m, printer, QStringLiteral("Принтер"), &TNormForm::NPPrinterClick);
        item(m, font, QStringLiteral("Шрифт"), &TNormForm::NPFontClick);
    };
    setup(MainPkztMenu, NPExit, "NPPrintSetup", "NPPage", "NPPrinter", "NPFont");
    setup(MainSrvnMenu, NSExit, "NSPrintSetup", "NSPage", "NSPrinter", "NSFont");
    ConnectCommand(barItem(MainSrvnMenu, NSExit, "NSPrintPreview", QStringLiteral("PrintPreview")),
                   &QAction::triggered, this, [this] { PrintNorms(1); });

    // The raw-material grid's pop-up menu; its items' states follow the row.
    NormSPopup = new QMenu(this);
    NormSPopup->setObjectName(S("NormSPopup"));
    item(NormSPopup, "NSFormMin", QStringLiteral("Редакция формула минимум"),
         &TNormForm::NSFormMinClick);
    item(NormSPopup, "NSFormMax", QStringLiteral("Редакция формула максимум"),
         &TNormForm::NSFormMaxClick);
    NNoPrep =
        item(NormSPopup, "NNoPrep", QStringLiteral("Не се препоръчва"), &TNormForm::NNoPrepClick);
    NNoPrep->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    NNoPrep->setCheckable(true);
    QAction *cut =
        item(NormSPopup, "NSCut", QStringLiteral("Преместване (Cut)"), &TNormForm::NSCutClick);
    cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    QAction *paste =
        item(NormSPopup, "NSPaste", QStringLiteral("Поставяне (Paste)"), &TNormForm::NSPasteClick);
    paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // The items' keys act in the raw-material grid.
    for (QAction *a : {NNoPrep, cut, paste}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        SrvnDBGrid->addAction(a);
    }
    connect(NormSPopup, &QMenu::aboutToShow, this, [this, cut, paste] {
        NormEditor &e = *m_norms;
        bool enabled = false;
        NNoPrep->setChecked(e.NoPrepChecked(&enabled));
        NNoPrep->setEnabled(enabled);
        const bool moving = e.SrvnCutCode != -1;
        cut->setEnabled(!moving && e.NrSrvnTable.state() == db::Table::State::Browse &&
                        e.NrSrvnTable.recordCount() > 1);
        paste->setEnabled(moving);
    });
    for (auto signal : {&db::Table::currentChanged, &db::Table::dataReset})
        connect(&n.NrSrvnTable, signal, NormSPopup, [this] {
            if (m_norms->NrSrvnTable.active() && !m_norms->NrSrvnTable.isEmpty())
                Q_EMIT NormSPopup->aboutToShow();
        });
    // The row being moved stands out in fuchsia bold.
    SrvnDBGrid->onDrawCell = [this](int row, int, DBGridCellStyle &style) {
        NormEditor &e = *m_norms;
        if (e.SrvnCutCode == -1)
            return;
        db::Table &t = e.NrSrvnTable;
        if (t.valueAt(row, t.field(S("NRSRVN_CODE")).index()).toInt() == e.SrvnCutCode) {
            style.foreground = QColor(Qt::magenta);
            style.font.setBold(true);
        }
    };
    SrvnDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SrvnDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (!SrvnDBGrid->isCellEditing() && !m_norms->NrSrvnTable.isEmpty())
            NormSPopup->exec(SrvnDBGrid->viewport()->mapToGlobal(p));
    });
    // A typed limit sets its column's edit flag; a typed formula starts its edit.
    // A value typed into a limit or formula cell starts the row's edit step:
    // the page stays locked with only the grid enabled until the post or
    // the cancel.
    connect(SrvnDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this, &n] {
        const QString f = fieldAt(SrvnDBGrid, SrvnDBGrid->currentIndex().column());
        if (f == S("NRSRVN_FMIN") && n.OldFMin == NormEditor::NoFormulaEdit)
            n.BeginSrvnFormula(true);
        else if (f == S("NRSRVN_FMAX") && n.OldFMax == NormEditor::NoFormulaEdit)
            n.BeginSrvnFormula(false);
        else
            n.MarkSrvnEdited(f);
        const bool edited = n.NrSrvnTable.state() == db::Table::State::Edit;
        if (edited && n.SrvnCutCode == -1 && !m_srvnStep && f.startsWith(S("NRSRVN_")) &&
            f != S("NRSRVN_ORDER") && f != S("NRSRVN_CalcNAME")) {
            m_srvnStep = true;
            LockSrvnPage(false, false, false, true, false);
        }
    });
    // The grid posts a pending edit of the row on its own when the user moves
    // to another column of the row, leaves the grid or enters the find box; a
    // refusal is not reported there, the row stays in edit and the grid
    // keeps the focus.
    connect(SrvnDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, &n](const QModelIndex &now, const QModelIndex &before) {
                if (!now.isValid() || !before.isValid() || now.row() != before.row() ||
                    now.column() == before.column() ||
                    n.NrSrvnTable.state() != db::Table::State::Edit)
                    return;
                n.PostNormSrvnRow();
                UpdateSrvnGridEditing();
            });
    connect(qApp, &QApplication::focusChanged, this, [this, &n](QWidget *old, QWidget *now) {
        if (!now || now->window() != window() || n.NrSrvnTable.state() != db::Table::State::Edit)
            return;
        const auto inGrid = [this](QWidget *w) {
            return w && (w == SrvnDBGrid || SrvnDBGrid->isAncestorOf(w));
        };
        QWidget *find = findChild<QWidget *>(S("CFind"));
        const bool toFind = find && (now == find || find->isAncestorOf(now));
        if (inGrid(now) || (!inGrid(old) && !toFind))
            return;
        if (!n.PostNormSrvnRow() && inGrid(old))
            SrvnDBGrid->setFocus();
    });
    // A double click on a formula column begins its edit; the grid then opens
    // the cell's editor on it.
    connect(SrvnDBGrid, &QAbstractItemView::doubleClicked, this, [this, &n](const QModelIndex &i) {
        const QString f = fieldAt(SrvnDBGrid, i.column());
        if ((f == S("NRSRVN_FMIN") || f == S("NRSRVN_FMAX")) && n.SrvnCutCode == -1)
            n.BeginSrvnFormula(f == S("NRSRVN_FMIN"));
        UpdateSrvnGridEditing();
    });
    UpdateSrvnGridEditing();

    // Moving to another column of the group limit grid posts its pending edit
    // the same way; an invalid formula keeps the row in edit, silently.
    connect(RestrDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [&n](const QModelIndex &now, const QModelIndex &before) {
                if (now.isValid() && before.isValid() && now.row() == before.row() &&
                    now.column() != before.column() &&
                    n.NRestrTable.state() == db::Table::State::Edit)
                    n.PostNormRestrRow();
            });

    RestrPopup = new QMenu(this);
    RestrPopup->setObjectName(S("RestrPopup"));
    item(RestrPopup, "NRestrMin", QStringLiteral("Редакция минимум"), &TNormForm::NRestrMinClick);
    item(RestrPopup, "NRestrMax", QStringLiteral("Редакция максимум"), &TNormForm::NRestrMaxClick);
    RestrDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RestrDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (!RestrDBGrid->isCellEditing())
            RestrPopup->exec(RestrDBGrid->viewport()->mapToGlobal(p));
    });
    connect(RestrDBGrid->model(), &QAbstractItemModel::dataChanged, this, [this, &n] {
        const QString f = fieldAt(RestrDBGrid, RestrDBGrid->currentIndex().column());
        if (f == S("NRESTR_FMIN") && n.OldRestrFMin == NormEditor::NoFormulaEdit)
            n.BeginRestrFormula(true);
        else if (f == S("NRESTR_FMAX") && n.OldRestrFMax == NormEditor::NoFormulaEdit)
            n.BeginRestrFormula(false);
        if (n.NRestrTable.state() == db::Table::State::Edit && !m_restrStep) {
            m_restrStep = true;
            LockSrvnPage(false, true, false, false, false);
        }
    });
    RestrDBGrid->column(0).readOnly = true;
    RestrDBGrid->columnsChanged();
}

void TNormForm::SetNormSrvnGridTitles()
{
    const QString d = QString(SuhoOzn);
    const QList<QPair<const char *, QString>> titles{
        {"NRSRVN_MINSU", QStringLiteral("Min ") + d + QStringLiteral("[kg]")},
        {"NRSRVN_MAXSU", QStringLiteral("Max ") + d + QStringLiteral("[kg]")},
        {"NRSRVN_FMIN", QStringLiteral("Min ") + d + QStringLiteral("-f")},
        {"NRSRVN_FMAX", QStringLiteral("Max ") + d + QStringLiteral("-f")}};
    for (const auto &[field, title] : titles) {
        const int c = SrvnDBGrid->columnIndex(S(field));
        if (c >= 0)
            SrvnDBGrid->column(c).title = title;
    }
    SrvnDBGrid->columnsChanged();
}

void TNormForm::NSFormMinClick()
{
    const int c = SrvnDBGrid->columnIndex(S("NRSRVN_FMIN"));
    if (c >= 0)
        SrvnDBGrid->setCurrentIndex(
            SrvnDBGrid->model()->index(std::max(0, SrvnDBGrid->currentIndex().row()), c));
    m_norms->BeginSrvnFormula(true);
    UpdateSrvnGridEditing();
    static_cast<QAbstractItemView *>(SrvnDBGrid)->edit(SrvnDBGrid->currentIndex());
}

void TNormForm::NSFormMaxClick()
{
    const int c = SrvnDBGrid->columnIndex(S("NRSRVN_FMAX"));
    if (c >= 0)
        SrvnDBGrid->setCurrentIndex(
            SrvnDBGrid->model()->index(std::max(0, SrvnDBGrid->currentIndex().row()), c));
    m_norms->BeginSrvnFormula(false);
    UpdateSrvnGridEditing();
    static_cast<QAbstractItemView *>(SrvnDBGrid)->edit(SrvnDBGrid->currentIndex());
}

void TNormForm::NSCutClick()
{
    // A value still in its cell editor goes in first, with its checks.
    if (!SrvnDBGrid->postEdit())
        return;
    if (m_norms->SrvnCut())
        UpdateSrvnGridEditing();
    SrvnDBGrid->viewport()->update();
}

void TNormForm::NSPasteClick()
{
    m_norms->SrvnPaste();
    UpdateSrvnGridEditing();
    SrvnDBGrid->viewport()->update();
}

void TNormForm::NNoPrepClick()
{
    // Not while a row is being edited: the value typed stays in its editor.
    if (SrvnDBGrid->isCellEditing() || m_norms->NrSrvnTable.state() != db::Table::State::Browse)
        return;
    m_norms->NNoPrepClick();
    NNoPrep->setChecked(true);
}

void TNormForm::NRestrMinClick()
{
    m_norms->BeginRestrFormula(true);
}

void TNormForm::NRestrMaxClick()
{
    m_norms->BeginRestrFormula(false);
}

void TNormForm::NAsDBClick()
{
    m_norms->NAsDBClick();
}

// Shows the given columns (onlyShown: and hides every other) and hides the
// hidden ones; a column that becomes visible with an unusable width gets the
// width of its title.
void TNormForm::showViewColumns(DBGrid *g, const QStringList &shown, const QStringList &hidden,
                                bool onlyShown)
{
    const int screenWidth = screen() ? screen()->geometry().width() : 1024;
    const QFontMetrics fm(font());
    for (int c = 0; c < g->columns().size(); ++c) {
        DBGridColumn &col = g->column(c);
        const bool wasVisible = col.visible;
        if (shown.contains(col.fieldName))
            col.visible = true;
        else if (hidden.contains(col.fieldName) || onlyShown)
            col.visible = false;
        if (col.visible && !wasVisible && (col.width <= 9 || col.width > qRound(screenWidth * 0.3)))
            col.width = fm.horizontalAdvance(col.title) + 10;
    }
    g->columnsChanged();
    if (m_shown)
        fitGridColumns(g);
}

void TNormForm::NDevedClick()
{
    NormEditor &n = *m_norms;
    n.NormView = 0;
    NKonc->setEnabled(true);
    NDeved->setEnabled(false);
    if (auto *a = MainPkztMenu->findChild<QAction *>(S("NEParamDB")))
        a->setVisible(true);
    ParamPanel->setVisible(true);
    if (auto *l = findChild<QLabel *>(S("LHeader")))
        l->setText(QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНОСТ НА ДАЖБИ"));
    showViewColumns(PkztDBGrid,
                    {S("NRPKZT_CalcMIN"), S("NRPKZT_CalcMAX"), S("NRPKZT_MINUS"), S("NRPKZT_PLUS"),
                     S("NRPKZT_CalcTYPE"), S("NRPKZT_CalcTOWARD")},
                    {S("NRPKZT_KMIN"), S("NRPKZT_KMAX")}, false);
}

void TNormForm::NKoncClick()
{
    NormEditor &n = *m_norms;
    // The parameter panel is hidden in this view: a value typed there goes in first.
    if (!ParamDBGrid->postEdit())
        return;
    n.NormView = 1;
    NKonc->setEnabled(false);
    NDeved->setEnabled(true);
    if (auto *a = MainPkztMenu->findChild<QAction *>(S("NEParamDB")))
        a->setVisible(false);
    ParamPanel->setVisible(false);
    if (auto *l = findChild<QLabel *>(S("LHeader")))
        l->setText(QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНОСТ НА КОНЦЕНТРАТИ"));
    QStringList all;
    for (const DBGridColumn &c : PkztDBGrid->columns())
        all << c.fieldName;
    const QStringList hidden{S("NRPKZT_CalcMIN"), S("NRPKZT_CalcMAX"),  S("NRPKZT_MINUS"),
                             S("NRPKZT_PLUS"),    S("NRPKZT_CalcTYPE"), S("NRPKZT_CalcTOWARD")};
    for (const QString &h : hidden)
        all.removeAll(h);
    showViewColumns(PkztDBGrid, all, hidden, false);
}

void TNormForm::NSDevedClick()
{
    NormEditor &n = *m_norms;
    n.NormView = 0;
    NSKonc->setEnabled(true);
    NSDeved->setEnabled(false);
    if (auto *a = MainSrvnMenu->findChild<QAction *>(S("NSEParamDB")))
        a->setVisible(true);
    if (auto *l = findChild<QLabel *>(S("LSHeader")))
        // The heading's last two letters are Latin.
        l->setText(QStringLiteral("СУРОВИНИ - ОГРАНИЧЕНИЯ В ДАЖБИTE"));
    showViewColumns(SrvnDBGrid,
                    {S("NRSRVN_ORDER"), S("NRSRVN_CalcNAME"), S("NRSRVN_CalcPREC"), S("NRSRVN_MIN"),
                     S("NRSRVN_MAX"), S("NRSRVN_MINSU"), S("NRSRVN_MAXSU"), S("NRSRVN_FMIN"),
                     S("NRSRVN_FMAX")},
                    {}, true);
    if (auto *r = findChild<QWidget *>(S("RestrPanel")))
        r->setVisible(true);
    ParamPanel->setVisible(true);
}

void TNormForm::NSKoncClick()
{
    NormEditor &n = *m_norms;
    if (RestrDBGrid->hasFocus() && n.NRestrTable.state() != db::Table::State::Browse) {
        if (!RestrDBGrid->postEdit())
            return;
        SrvnDBGrid->setFocus();
    }
    if (!ParamDBGrid->postEdit())
        return;
    n.NormView = 1;
    NSKonc->setEnabled(false);
    NSDeved->setEnabled(true);
    if (auto *a = MainSrvnMenu->findChild<QAction *>(S("NSEParamDB")))
        a->setVisible(false);
    if (auto *l = findChild<QLabel *>(S("LSHeader")))
        l->setText(QStringLiteral("СУРОВИНИ - ОГРАНИЧЕНИЯ ЗА СЪДЪРЖАНИЕ В 1 кг КОНЦЕНТРАТ"));
    showViewColumns(SrvnDBGrid,
                    {S("NRSRVN_ORDER"), S("NRSRVN_CalcNAME"), S("NRSRVN_CalcPREC"),
                     S("NRSRVN_KMIN"), S("NRSRVN_KMAX")},
                    {}, true);
    if (auto *r = findChild<QWidget *>(S("RestrPanel")))
        r->setVisible(false);
    ParamPanel->setVisible(false);
}

void TNormForm::NPPageClick()
{
    TPageForm page(this);
    Modal::run(&page);
}

void TNormForm::NPPrinterClick()
{
    RunPrinterSetup(this);
}

// The printer font: the dialog starts on it and a confirmed choice is kept.
void TNormForm::NPFontClick()
{
    ChoosePrinterFont(this);
}

void TNormForm::PrintNorms(int mode)
{
    // The print refreshes the tables it prints: a value still being typed
    // goes in first, with its checks.
    if (!PostPendingEdits())
        return;
    NormEditor &n = *m_norms;
    TWidthPrintForm form(this);
    const bool pkztOn = n.NrPkztCalcOn, srvnOn = n.NrSrvnCalcOn, paramOn = n.DParamCalcOn;
    n.NrPkztCalcOn = n.NrSrvnCalcOn = n.DParamCalcOn = true;
    for (db::Table *t : {&n.NrPkztTable, &n.NrSrvnTable, &n.DParamTable})
        if (t->active())
            t->refresh();
    struct Restore {
        NormEditor &n;
        bool p, s, d;
        ~Restore()
        {
            n.NrPkztCalcOn = p;
            n.NrSrvnCalcOn = s;
            n.DParamCalcOn = d;
        }
    } restore{n, pkztOn, srvnOn, paramOn};
    const bool rows = DBGridToStringGrid(PkztDBGrid, form.FirstGrid, QString(), form.ColAlign[0],
                                         form.ColPrint[0]) &&
                      DBGridToStringGrid(ParamDBGrid, form.SecondGrid, S("DPARAM_NEED"),
                                         form.ColAlign[1], form.ColPrint[1]) &&
                      DBGridToStringGrid(SrvnDBGrid, form.ThirdGrid, QString(), form.ColAlign[2],
                                         form.ColPrint[2]) &&
                      DBGridToStringGrid(RestrDBGrid, form.FourthGrid, QString(), form.ColAlign[3],
                                         form.ColPrint[3]);
    if (!rows)
        return;
    form.Title = n.PrintTitle();
    form.Footer = form.Title;
    const QString path = toolTip();
    if (path.compare(AnimalName, Qt::CaseInsensitive) != 0 && !path.isEmpty())
        form.TextBlock[0] << path;
    form.GridCaption = {QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНОСТ НА ДАЖБИТЕ"),
                        QStringLiteral("ПАРАМЕТРИ, ОПРЕДЕЛЯЩИ НОРМИТЕ"), QStringLiteral("СУРОВИНИ"),
                        QStringLiteral("ГРУПОВИ ОГРАНИЧЕНИЯ ЗА СУРОВИНИТЕ")};
    form.TextBlock[4] = n.PrintNotes();
    if (mode == 1)
        form.ShowPreview();
    else if (mode == 2)
        form.PrintAllPages();
}
