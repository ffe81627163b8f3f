/*
 * Lets the user divide a full ration into a base part and a concentrate, then save or print the
 * result. The split object holds the figures. The grid and the navigator work on them through one
 * shared data link, while the menu commands change the split directly and then refresh the labels
 * and the link. A row in edit blocks the row commands, saving and closing until it is posted or
 * cancelled. Save, cancel and closing the window all end in done(), which asks about unsaved
 * changes.
 */
#include "ration/OsnKnc.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringGrid.h"
#include "ration/RationSplit.h"
#include "ration/SplitDataLink.h"

namespace {

// One name serves loading in the constructor, the existence test in fitColumns() and saving in the
// destructor. With another name, layouts already saved would no longer be found.
const QString kLayoutFile = QStringLiteral("ROK");

// Gaps between the controls of a line and between the lines of the top
// panel.
constexpr int kLineGap = 5;
constexpr int kRowGap = 8;

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(false);
    return l;
}

} // namespace

// The split is kept by reference, so it must outlive the form. The link is created before the body
// runs because the grid and the navigator are attached to it here.
TOsnKncForm::TOsnKncForm(RationSplit &split, const QString &djbName, int nameLength,
                         QWidget *parent)
    : QDialog(parent), m_split(split), m_link(std::make_unique<SplitDataLink>(split))
{
    setObjectName(QStringLiteral("OsnKncForm"));
    setWindowTitle(QStringLiteral("Основна дажба/концентрат от пълна дажба"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    // The object names given to addAction() are the keys item() searches for, so
    // setCommandsEnabled() and popupShown() depend on their exact spelling.
    addAction(bar, "NAuto", QStringLiteral("Автоматично разпределяне"), &TOsnKncForm::autoSplitAll);
    addAction(bar, "NNoOsn", QStringLiteral("Без основна дажба"), &TOsnKncForm::noBase);
    addAction(bar, "NNoKnc", QStringLiteral("Без концентрат"), &TOsnKncForm::noConcentrate);
    addAction(bar, "NPrintPreview", QStringLiteral("PrintPreview"), &TOsnKncForm::printPreview);
    addAction(bar, "NPrint", QStringLiteral("Печат"), &TOsnKncForm::print);

    // The top panel: two halves of the same width, each a title, a name
    // field and a line with the total.
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(kLineGap, kLineGap, kLineGap, kLineGap);
    top->setSpacing(kRowGap);
    // Builds one half and stores its widgets in the form's pointers through the reference
    // parameters. It returns the total line so that the caller can extend it: the base half only
    // adds a stretch, the concentrate half also gets the LSaveFor figure.
    auto half = [&](const char *panelName, const QString &title, QLineEdit *&edit,
                    const char *editName, QLabel *&total, const char *totalName,
                    const QString &unit, QWidget *&panel) {
        panel = new QWidget(TopPanel);
        panel->setObjectName(QString::fromLatin1(panelName));
        auto *box = new QVBoxLayout(panel);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(kLineGap);
        box->addWidget(label(title, panel));
        edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(editName));
        // Typed names keep to the same limit that is passed to proposeName() below.
        edit->setMaxLength(nameLength);
        box->addWidget(edit);
        auto *line = new QHBoxLayout;
        line->setSpacing(kLineGap);
        line->addWidget(label(QStringLiteral("Общо:"), panel));
        total = label(QString(), panel);
        total->setObjectName(QString::fromLatin1(totalName));
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(total);
        line->addWidget(label(unit, panel));
        box->addLayout(line);
        // Equal stretch shares the spare width evenly; the equal minimum widths come later from
        // fitWindow().
        top->addWidget(panel, 1);
        return line;
    };
    half("OsnPanel", QStringLiteral("Основна дажба"), EOName, "EOName", LOTotal, "LOTotal",
         QStringLiteral("kg"), m_osnHalf)
        ->addStretch();
    QHBoxLayout *k = half("KncPanel", QStringLiteral("Концентрат"), EKName, "EKName", LKTotal,
                          "LKTotal", QStringLiteral("Kg"), m_kncHalf);
    k->addSpacing(kRowGap);
    k->addWidget(label(QStringLiteral("Запис за: "), m_kncHalf));
    LSaveFor = label(QString(), m_kncHalf);
    LSaveFor->setObjectName(QStringLiteral("LSaveFor"));
    LSaveFor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    k->addWidget(LSaveFor);
    k->addWidget(label(QStringLiteral("Kg"), m_kncHalf));
    k->addStretch();
    layout->addWidget(TopPanel);

    OKGrid = new DBGrid(this);
    OKGrid->setObjectName(QStringLiteral("OKGrid"));
    // The rows come from the split, so none are added here; the navigator hides its Insert button
    // for the same reason.
    OKGrid->setUserInsertAllowed(false);
    // The user types only into OK_OKOL and OK_KKOL; the other five columns carry the trailing
    // true. The field names are also what fitColumns() passes to the link to get the cell texts.
    OKGrid->setColumns({
        DBGridColumn(QStringLiteral("OK_CalcNAME"), QStringLiteral("Суровина"), 64, {},
                     Qt::AlignLeft | Qt::AlignVCenter, {}, true),
        DBGridColumn(QStringLiteral("OK_FULLKOL"), QStringLiteral("Кол.[kg]"), 64, {},
                     Qt::AlignLeft | Qt::AlignVCenter, {}, true),
        DBGridColumn(QStringLiteral("OK_OKOL"), QStringLiteral("Осн.дажба [kg]")),
        DBGridColumn(QStringLiteral("OK_KKOL"), QStringLiteral("Конц.[kg]")),
        DBGridColumn(QStringLiteral("OK_KG"), QStringLiteral("В 1 kg конц."), 64, {},
                     Qt::AlignLeft | Qt::AlignVCenter, {}, true),
        DBGridColumn(QStringLiteral("OK_CalcKPROC"), QStringLiteral("% в конц."), 64, {},
                     Qt::AlignLeft | Qt::AlignVCenter, {}, true),
        DBGridColumn(QStringLiteral("OK_CalcKOL"), QStringLiteral("Ост.[kg]"), 64, {},
                     Qt::AlignLeft | Qt::AlignVCenter, {}, true),
    });
    OKGrid->setDataLink(m_link.get());
    layout->addWidget(OKGrid, 1);

    OKPopup = new QMenu(this);
    OKPopup->setObjectName(QStringLiteral("OKPopup"));
    addAction(OKPopup, "NWholeOsn", QStringLiteral("Цялото количество - в основната дажба"),
              &TOsnKncForm::wholeToBase)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addAction(OKPopup, "NWholeKnc", QStringLiteral("Цялото количество - в концентрата"),
              &TOsnKncForm::wholeToConcentrate)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    OKPopup->addSeparator();
    addAction(OKPopup, "NRestOsn", QStringLiteral("Остатъка - в основната дажба"),
              &TOsnKncForm::restToBase)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    addAction(OKPopup, "NRestKnc", QStringLiteral("Остатъка - в концентрата"),
              &TOsnKncForm::restToConcentrate)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    OKPopup->addSeparator();
    addAction(OKPopup, "NAutoRow", QStringLiteral("Автоматично разпределяне"),
              &TOsnKncForm::autoSplitRow)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The actions belong to the popup but are attached to the grid as well, so that their
    // shortcuts work while the popup is closed.
    for (QAction *a : OKPopup->actions())
        OKGrid->addAction(a);
    OKGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OKGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The popup is no part of a row being edited.
        if (editing())
            return;
        // The enabled states depend on the current row, so they must be set before the menu opens.
        popupShown();
        // A scroll area reports the requested point in viewport coordinates, so mapping it through
        // the grid itself would shift the menu by the headers.
        OKPopup->popup(OKGrid->viewport()->mapToGlobal(p));
    });

    // The bottom panel: the navigator 10 pixels from the left, "Запис" 30
    // pixels after it and "Отказ" 15 after "Запис", both as wide as the
    // wider of them, all centred vertically.
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(10, kLineGap, kLineGap, kLineGap);
    bottom->setSpacing(0);
    OKDBNavi = new DBNavigator(BottomPanel);
    OKDBNavi->setObjectName(QStringLiteral("OKDBNavi"));
    // Walking over all the button numbers sets each button explicitly, so exactly Insert, Delete
    // and Refresh end up hidden.
    for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
        const auto button = DBNavigator::Button(b);
        OKDBNavi->setButtonVisible(button, button != DBNavigator::Insert &&
                                               button != DBNavigator::Delete &&
                                               button != DBNavigator::Refresh);
    }
    OKDBNavi->setDataLink(m_link.get());
    BSave = new QPushButton(QStringLiteral("Запис"), BottomPanel);
    BSave->setObjectName(QStringLiteral("BSave"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), BottomPanel);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    for (QPushButton *b : {BSave, BCancel}) {
        // Enter in a cell editor posts its row; it never presses a button.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    bottom->addWidget(OKDBNavi, 0, Qt::AlignVCenter);
    bottom->addSpacing(30);
    bottom->addWidget(BSave, 0, Qt::AlignVCenter);
    bottom->addSpacing(15);
    bottom->addWidget(BCancel, 0, Qt::AlignVCenter);
    bottom->addStretch();
    layout->addWidget(BottomPanel);
    ConnectCommand(BSave, &QPushButton::clicked, this, &TOsnKncForm::BSaveClick);
    // reject() calls done(), so cancelling also meets the edit check and the save question.
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Editing a row: the commands that change rows or close wait for its
    // post or cancel. Enter, another column of the row and leaving the grid
    // post it; a refused post keeps the focus in the grid.
    connect(OKGrid, &DBGrid::editStarted, this, [this] { setCommandsEnabled(false); });
    connect(OKGrid, &DBGrid::editEnded, this, [this] { setCommandsEnabled(true); });
    // Qt's standard delegates give SubmitModelCache for Enter and RevertModelCache for Escape.
    // Escape ends the row's edit only while nothing in the row was modified; otherwise the row
    // stays in edit with its earlier changes.
    connect(OKGrid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    OKGrid->postEdit();
                else if (hint == QAbstractItemDelegate::RevertModelCache && m_link->isEditing() &&
                         !m_link->isModified())
                    m_link->cancel();
            });
    // Only a move inside one row posts here: going from row 2, column 2 to row 2, column 3 does,
    // going on to row 3 does not. The validity tests skip moves from or to no cell, such as the
    // first selection.
    connect(OKGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (current.isValid() && previous.isValid() && current.row() == previous.row() &&
                    current.column() != previous.column() && m_link->isEditing())
                    OKGrid->postEdit();
            });
    connect(OKGrid, &DBGrid::exited, this, [this] {
        if (m_link->isEditing() && !OKGrid->postEdit())
            OKGrid->setFocus();
    });
    // Only the labels are refreshed, because the link made this change itself and need not be told
    // that the rows changed.
    connect(m_link.get(), &SplitDataLink::posted, this, &TOsnKncForm::showTotalLabels);

    // The first argument picks the part: 1 for the base ration, 2 for the concentrate.
    EOName->setText(split.proposeName(1, djbName, nameLength));
    EKName->setText(split.proposeName(2, djbName, nameLength));
    // Both totals start at nothing, at the split's precision.
    LOTotal->setText(m_split.totalText(0.0));
    LKTotal->setText(m_split.totalText(0.0));
    LSaveFor->setText(m_split.totalText(0.0));
    // The layout is loaded after setColumns(), as it applies to columns that must already exist.
    // fitColumns() later leaves the widths alone when this file is present.
    LoadGridLayout(OKGrid, GridLayoutPath(kLayoutFile));
}

// m_link is destroyed right after this body, whereas Qt deletes the child widgets later, in the
// base class destructor. The layout is therefore saved and both users of the link are detached
// here, while everything still exists.
TOsnKncForm::~TOsnKncForm()
{
    if (!SettingsFolder.isEmpty())
        OKGrid->saveLayout(GridLayoutPath(kLayoutFile));
    // The rows go before the grid and the navigator: neither may read them,
    // nor tell this form of an edit, once they are gone.
    disconnect(OKGrid, nullptr, this, nullptr);
    // The delegate and the selection model are senders of their own, so disconnecting the grid
    // does not cover them.
    disconnect(OKGrid->itemDelegate(), nullptr, this, nullptr);
    disconnect(OKGrid->selectionModel(), nullptr, this, nullptr);
    OKGrid->setDataLink(nullptr);
    OKDBNavi->setDataLink(nullptr);
}

// The action is a child of owner and is deleted with it. It is returned so that the caller can
// chain a shortcut onto it.
QAction *TOsnKncForm::addAction(QWidget *owner, const char *name, const QString &caption,
                                void (TOsnKncForm::*handler)())
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    ConnectCommand(a, &QAction::triggered, this, handler);
    owner->addAction(a);
    return a;
}

// Searches the form's descendants at any depth, so it finds actions of the menu bar and of the
// popup alike. It returns null for an unknown name, and the callers in this class use the result
// directly, so they must pass names given to addAction().
QAction *TOsnKncForm::item(const QString &objectName) const
{
    for (QAction *a : findChildren<QAction *>())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

// Gives -1 both when the link has no current row and when its index lies beyond the split's rows;
// with an empty split, index 0 gives -1. Callers index rows() with the result, so they must test
// for -1 first.
int TOsnKncForm::currentRow() const
{
    const int r = m_link->currentRow();
    return r >= 0 && r < int(m_split.rows().size()) ? r : -1;
}

bool TOsnKncForm::editing() const
{
    return m_link->isEditing();
}

// Covers the commands that change the whole split or close the form. The popup's items are not
// listed, because the popup does not open during an edit and their handlers test for one
// themselves. Preview and print stay enabled.
void TOsnKncForm::setCommandsEnabled(bool on)
{
    for (const char *name : {"NAuto", "NNoOsn", "NNoKnc"})
        item(QString::fromLatin1(name))->setEnabled(on);
    BSave->setEnabled(on);
    BCancel->setEnabled(on);
}

// Fitting happens once, at the first show, so a size the user gives the window later survives
// hiding and showing it again. The font goes in first because both fitting steps measure text with
// it, and the columns come before the window because the window's width is summed from theirs.
void TOsnKncForm::showEvent(QShowEvent *event)
{
    if (!m_fitted) {
        if (!ScreenFont.Name.isEmpty())
            ApplyFontRecord(ScreenFont, this);
        fitColumns();
        fitWindow();
        m_fitted = true;
    }
    QDialog::showEvent(event);
}

void TOsnKncForm::fitColumns()
{
    // Rows as high as the font needs.
    OKGrid->verticalHeader()->setDefaultSectionSize(OKGrid->fontMetrics().height() + 6);
    // The user's saved layout stands; without one a column is as wide as its
    // title and its widest text need.
    if (!SettingsFolder.isEmpty() && QFileInfo::exists(GridLayoutPath(kLayoutFile)))
        return;
    // Twice the style's focus margin plus one, plus 4 more pixels: a style margin of 2 gives 2 *
    // (2 + 1) + 4 = 10.
    const int margin =
        2 * (OKGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, OKGrid) + 1) + 4;
    QHeaderView *header = OKGrid->horizontalHeader();
    // A column takes the largest of its title's width, its widest row text plus the margin and,
    // except for the first column with the names, the width of a sample figure. All rows are
    // measured, not just the visible ones.
    for (int c = 0; c < OKGrid->columns().size(); ++c) {
        DBGridColumn &col = OKGrid->column(c);
        const QFontMetrics fm(col.font ? *col.font : OKGrid->font());
        int w = header->sectionSizeHint(c);
        for (int r = 0; r < m_link->rowCount(); ++r)
            w = qMax(w, fm.horizontalAdvance(m_link->displayText(r, col.fieldName)) + margin);
        // Room for the figures the parts and shares can grow to.
        if (c > 0)
            w = qMax(w, fm.horizontalAdvance(QStringLiteral("000.000 %")) + margin);
        col.width = w;
    }
    // The widths were written straight into the column records, so the grid is told once, after
    // the loop.
    OKGrid->columnsChanged();
}

// Works from the inside out: label widths, then the halves, then the window. It must follow
// fitColumns(), since it reads the final column widths.
void TOsnKncForm::fitWindow()
{
    // The totals keep room for a figure of four digits before the decimals.
    const QString figure = QStringLiteral("000") + m_split.totalText(0.0);
    for (QLabel *l : {LOTotal, LKTotal, LSaveFor})
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(figure));

    // Each half as wide as the widest line of either, and at least its
    // field's left edge plus six widths of "w".
    int half = 0;
    for (QWidget *panel : {m_osnHalf, m_kncHalf}) {
        // Without this the size hint could still be the one from before the labels got their
        // minimum widths.
        panel->layout()->activate();
        half = qMax(half, panel->minimumSizeHint().width());
        half = qMax(half, panel->fontMetrics().horizontalAdvance(QLatin1Char('w')) * 6);
    }
    for (QWidget *panel : {m_osnHalf, m_kncHalf})
        panel->setMinimumWidth(half);
    const QMargins topMargins = TopPanel->layout()->contentsMargins();
    // With halves of 200 pixels this gives 2 * 200 + 8 + 5 + 5 = 418.
    const int topWidth =
        2 * half + TopPanel->layout()->spacing() + topMargins.left() + topMargins.right();

    // The grid shows all its columns side by side.
    int columns = 2 * OKGrid->frameWidth() + OKGrid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < OKGrid->columns().size(); ++c)
        if (!OKGrid->isColumnHidden(c))
            columns += OKGrid->columnWidth(c);

    layout()->activate();
    const QSize least = minimumSizeHint();
    // Falls back to the primary screen, and with no screen at all to an area of 1024 by 768.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int w = std::max({least.width(), topWidth, columns});
    // Rows of the grid: all of them, at least five, as far as the screen goes.
    const int rowHeight = OKGrid->verticalHeader()->defaultSectionSize();
    // Counts between 5 and 20 stand as they are: 2 rows give room for 5, 12 for 12 and 50 for 20.
    const int rows = qBound(5, m_link->rowCount(), 20);
    const int gridHeight = OKGrid->horizontalHeader()->sizeHint().height() + rows * rowHeight +
                           2 * OKGrid->frameWidth() +
                           OKGrid->horizontalScrollBar()->sizeHint().height();
    // Replaces the grid's own minimum height within the window's minimum by the wanted one: 300 in
    // all, 80 for the grid and 250 wanted give 300 - 80 + 250 = 470.
    int h = least.height() - OKGrid->minimumSizeHint().height() + gridHeight;
    // The screen's limits are applied last, so they win over the content and even over the minimum
    // size hint.
    w = qMin(w, room.width());
    h = qMin(qMax(h, least.height()), room.height());
    resize(w, h);
}

// Only shows what the split has already summed up; nothing is calculated here.
void TOsnKncForm::showTotalLabels()
{
    LOTotal->setText(m_split.totalText(m_split.OsnTotal));
    LKTotal->setText(m_split.totalText(m_split.KncTotal));
    LSaveFor->setText(m_split.saveForText());
}

// For commands that changed the split without going through the link, which must be told so that
// the grid shows the new rows.
void TOsnKncForm::showTotals()
{
    showTotalLabels();
    m_link->rowsChanged();
}

// Sets the popup's items for the current row. The rest is compared with zero at the split's
// precision, so a smaller remainder counts as none, while a negative rest enables the items too.
// Without a current row vid is taken as 0, which turns all three items off.
void TOsnKncForm::popupShown()
{
    const int r = currentRow();
    const bool rest =
        r >= 0 && !RealEqual(m_split.KolPrec, m_split.rows()[size_t(r)].rest(m_split.KolPrec), 0.0);
    item(QStringLiteral("NRestOsn"))->setEnabled(rest);
    item(QStringLiteral("NRestKnc"))->setEnabled(rest);
    const int vid = r >= 0 ? m_split.rows()[size_t(r)].vid : 0;
    item(QStringLiteral("NAutoRow"))->setEnabled(vid >= 3 && vid <= 5);
}

// Like the other four row commands, this tests for an edit and a current row itself, because a
// shortcut reaches it without the popup having been opened.
void TOsnKncForm::wholeToBase()
{
    if (!editing() && currentRow() >= 0) {
        m_split.wholeToBase(currentRow());
        showTotals();
    }
}

void TOsnKncForm::wholeToConcentrate()
{
    if (!editing() && currentRow() >= 0) {
        m_split.wholeToConcentrate(currentRow());
        showTotals();
    }
}

void TOsnKncForm::restToBase()
{
    if (!editing() && currentRow() >= 0) {
        m_split.restToBase(currentRow());
        showTotals();
    }
}

void TOsnKncForm::restToConcentrate()
{
    if (!editing() && currentRow() >= 0) {
        m_split.restToConcentrate(currentRow());
        showTotals();
    }
}

void TOsnKncForm::autoSplitRow()
{
    if (!editing() && currentRow() >= 0) {
        m_split.autoSplit(currentRow());
        showTotals();
    }
}

// The three commands for the whole split need no current row, only that no row is in edit.
void TOsnKncForm::autoSplitAll()
{
    if (editing())
        return;
    m_split.autoSplitAll();
    showTotals();
}

void TOsnKncForm::noBase()
{
    if (editing())
        return;
    m_split.noBase();
    showTotals();
}

void TOsnKncForm::noConcentrate()
{
    if (editing())
        return;
    m_split.noConcentrate();
    showTotals();
}

void TOsnKncForm::printPreview()
{
    PrintSplit(1);
}

void TOsnKncForm::print()
{
    PrintSplit(2);
}

// Copies the grid into the print form, then builds the heading lines from the totals. Mode 1
// previews; any other value prints.
void TOsnKncForm::PrintSplit(int mode)
{
    TWidthPrintForm form(this);
    ArManyYesCols align, printed;
    // When the copy reports failure, printing ends here and this method adds no message.
    if (!DBGridToStringGrid(OKGrid, form.FirstGrid, QString(), align, printed))
        return;
    form.ColAlign[0] = align;
    form.ColPrint[0] = printed;
    const int prec = m_split.KolPrec;
    // A blank name is left out: "mix" gives "Основна дажба MIX количество: ", an empty field gives
    // "Основна дажба количество: ", each followed by the total and the unit.
    auto line = [&](const QString &what, const QString &name, double total) {
        QString text = what;
        if (!name.trimmed().isEmpty())
            text += name.toUpper() + QLatin1Char(' ');
        return text + QStringLiteral("количество: ") + RealToText(0, prec, false, total) +
               QStringLiteral(" kg");
    };
    QString title;
    QStringList lines;
    // RealCompare() returns 1 when the first value is the greater at the given precision, so a
    // part without a quantity gets neither a line nor a place in the title.
    if (RealCompare(prec, m_split.OsnTotal, 0.0) == 1) {
        title = QStringLiteral("ОСНОВНА ДАЖБА");
        lines << line(QStringLiteral("Основна дажба "), EOName->text(), m_split.OsnTotal);
    }
    // With both parts present, an empty string separates their lines and the title reads "ОСНОВНА
    // ДАЖБА и КОНЦЕНТРАТ".
    if (RealCompare(prec, m_split.KncTotal, 0.0) == 1) {
        if (!lines.isEmpty())
            lines << QString();
        title = title.isEmpty() ? QStringLiteral("КОНЦЕНТРАТ")
                                : title + QStringLiteral(" и ") + QStringLiteral("КОНЦЕНТРАТ");
        lines << line(QStringLiteral("Концентрат "), EKName->text(), m_split.KncTotal);
    }
    if (lines.isEmpty()) {
        Dialogs::error(QStringLiteral("Няма съставени нито основна дажба, нито концентрат."));
        return;
    }
    // The empty strings at both ends set the lines apart from what stands above and below them.
    form.TextBlock[0] << QString() << lines << QString();
    form.Title = form.Footer = title;
    if (mode == 1)
        form.ShowPreview();
    else
        form.PrintAllPages();
}

// False means that the form must stay open. It comes either from save() itself or from a database
// error, and only the error is reported here; other exceptions pass through.
bool TOsnKncForm::trySave()
{
    try {
        return m_split.save(EOName->text(), EKName->text());
    } catch (const db::DbError &e) {
        // Nothing of the split was stored.
        Dialogs::error(db::FailureText(e.message()));
        return false;
    }
}

// accept() goes on to done(), which asks its question if SplitChanged is still set after the save.
void TOsnKncForm::BSaveClick()
{
    if (editing())
        return;
    if (trySave())
        accept();
}

// accept() and reject() both arrive here, so returning early is what keeps the dialog open. Yes
// closes only after a successful save, No closes without saving, and any other answer returns to
// the form. The result code is passed on unchanged: cancelling and then answering Yes saves, but
// still closes as rejected.
void TOsnKncForm::done(int result)
{
    // A row in edit is posted or cancelled first.
    if (editing())
        return;
    if (m_split.SplitChanged) {
        switch (Dialogs::yesNoCancel(QStringLiteral("Запис на основна дажба и концентрат?"))) {
        case Dialogs::Answer::Yes:
            if (!trySave())
                return;
            break;
        case Dialogs::Answer::No:
            break;
        default:
            return;
        }
    }
    QDialog::done(result);
}
