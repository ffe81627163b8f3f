#include "ingredients/SManyCn.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/ReadEdit.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringGrid.h"

// The cell editor of a new price stays open, with its text and its focus,
// while a message box or another window has the focus: the check's own
// message ends no edit, and the keys typed after it reach the editor again.
class PriceCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            auto *editor = qobject_cast<QWidget *>(object);
            const QWidget *now = QApplication::focusWidget();
            const QWidget *modal = QApplication::activeModalWidget();
            if (editor && (!now || now->window() != editor->window() ||
                           (modal && modal != editor->window())))
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

// The grid of the dialog: only the new-price column takes typing, and the
// cursor leaves a cell only when the dialog's check lets it. A text the check
// refuses never reaches its cell: the editor keeps it for correction and Esc
// gives the cell back its value.
class PriceGrid : public StringGrid {
public:
    explicit PriceGrid(QWidget *parent) : StringGrid(parent)
    {
        setItemDelegate(new PriceCellDelegate(this));
    }
    using StringGrid::edit;
    int EditCol = 1;
    // The dialog's check of a text for the current cell: true when it may be
    // taken; false when not, after its message when Tell is set.
    std::function<bool(const QString &text, bool tell)> MayTake;

    // The text the current cell is to take: the open editor's, else its own.
    QString pendingText() const
    {
        if (const auto *line = qobject_cast<QLineEdit *>(openEditor()))
            return line->text();
        return cell(currentIndex().column(), currentIndex().row());
    }
    // Takes the open editor's text into its cell; false (after the message,
    // the editor kept with its text and the focus) when it is refused.
    bool takeEditor()
    {
        return !openEditor() || mayLeave();
    }

    bool Editing() const { return state() == EditingState; }
    // The focus goes back to the refused cell's editor, opened again on the
    // cell's text when something closed it; nothing when the cursor has
    // moved on since.
    void HoldCell(const QPersistentModelIndex &at)
    {
        if (!at.isValid() || currentIndex() != at)
            return;
        if (!Editing()) {
            setFocus();
            edit(currentIndex());
            return;
        }
        if (QWidget *editor = openEditor())
            editor->setFocus();
    }
    // The cell editor while one is open.
    QWidget *openEditor() const
    {
        if (!Editing())
            return nullptr;
        for (QWidget *w : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->focusPolicy() != Qt::NoFocus)
                return w;
        return nullptr;
    }
    // Commits an open cell editor into its cell; a text the cell already
    // holds changes nothing (a save leaves nothing to ask about on closing).
    void commitEditor()
    {
        QWidget *editor = openEditor();
        if (!editor)
            return;
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && line->text() == cell(currentIndex().column(), currentIndex().row()))
            return;
        commitData(editor);
    }

protected:
    void commitData(QWidget *editor) override
    {
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && MayTake && !MayTake(line->text(), false))
            return;
        StringGrid::commitData(editor);
    }
    // Every ending of the edit but Esc (Enter, Tab, the focus leaving, the
    // cursor moving) goes through the check; a refused text keeps its editor.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (hint != QAbstractItemDelegate::RevertModelCache && line && MayTake &&
            !MayTake(line->text(), true))
            return;
        StringGrid::closeEditor(editor, hint);
    }
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        if (index.column() != EditCol)
            return false;
        return StringGrid::edit(index, trigger, event);
    }
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex next = StringGrid::moveCursor(action, modifiers);
        if (next.isValid() && next != currentIndex() && !mayLeave())
            return currentIndex();
        return next;
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid() && at != currentIndex() && !mayLeave()) {
            event->accept();
            return;
        }
        StringGrid::mousePressEvent(event);
    }

private:
    bool mayLeave()
    {
        if (MayTake && !MayTake(pendingText(), true))
            return false;
        commitEditor();
        return true;
    }
};

TSManyCnForm::TSManyCnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SManyCnForm"));
    setWindowTitle(QStringLiteral("Цени"));
    ApplyFontRecord(ScreenFont, this);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto add = [this](const char *name, const QString &caption, auto slot) {
        QAction *a = MainMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        ConnectCommand(a, &QAction::triggered, this, slot);
        return a;
    };
    add("NSave", QStringLiteral("Запис"), [this] {
        NSaveClick();
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    add("NPrint", QStringLiteral("Печат"), [this] { NPrintClick(); });
    add("PrintPreview1", QStringLiteral("Print Preview"), [this] { PrintPreview1Click(); });
    add("NExit", QStringLiteral("Изход"), [this] { NExitClick(); });

    COFind = new QComboBox(this);
    COFind->setObjectName(QStringLiteral("COFind"));
    COFind->setEditable(true);
    COFind->setMinimumWidth(6 * CtrlHeightUnit);
    // Ctrl+F in the box searches as "Търси" does.
    COFind->installEventFilter(this);
    COFind->lineEdit()->installEventFilter(this);
    BOFind = new QPushButton(QStringLiteral("Търси"), this);
    BOFind->setObjectName(QStringLiteral("BOFind"));
    ConnectCommand(BOFind, &QPushButton::clicked, this, &TSManyCnForm::BOFindClick);
    auto *grid = new PriceGrid(this);
    grid->MayTake = [this](const QString &text, bool tell) { return checkText(text, tell); };
    CeniGrid = grid;
    CeniGrid->setObjectName(QStringLiteral("CeniGrid"));
    CeniGrid->setFixedRows(1);
    CeniGrid->setFixedCols(1);

    auto *bar = new QHBoxLayout;
    bar->addWidget(COFind);
    bar->addSpacing(7);
    bar->addWidget(BOFind);
    bar->addStretch();
    auto *main = new QVBoxLayout(this);
    main->setMenuBar(MainMenu);
    main->addLayout(bar);
    main->addWidget(CeniGrid, 1);

    connect(CeniGrid->model(), &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_filling)
            m_changed = true;
    });
    // A click anywhere in a row goes to its new-price cell.
    connect(CeniGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        if (i.column() != newPriceCol())
            CeniGrid->setCurrentIndex(CeniGrid->model()->index(i.row(), newPriceCol()));
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const bool wasIn = old && (old == CeniGrid || CeniGrid->isAncestorOf(old));
        const bool isIn = now && (now == CeniGrid || CeniGrid->isAncestorOf(now));
        if (!isIn && now && now->window() == this && wasIn &&
            !checkText(static_cast<PriceGrid *>(CeniGrid)->pendingText(), true))
            CeniGrid->setFocus();
    });
}

bool TSManyCnForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == COFind || watched == COFind->lineEdit())) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            RunCommand(QStringLiteral("BOFind"), [this] { BOFindClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TSManyCnForm::checkText(const QString &text, bool tell)
{
    const int col = CeniGrid->col();
    const int row = CeniGrid->row();
    if (col != newPriceCol() || row < 1)
        return true;
    if (text == CeniGrid->cell(col, row))
        return true;
    double v = 0.0;
    bool ok = false;
    ReadRealSilent(text, v, 2, 1.0, 1.0, ok);
    if (ok)
        return true;
    // One ending of the edit tells its refusal once, however many of the
    // grid's steps (the focus leaving, the press, the cursor) check it.
    if (!tell || m_checking || (m_told && text == m_toldText))
        return false;
    m_checking = true;
    // ReadReal tells what is wrong with the text.
    ReadReal(text, v, 2, 1.0, 1.0, ok);
    m_checking = false;
    m_told = true;
    m_toldText = text;
    QTimer::singleShot(0, this, [this] { m_told = false; });
    // The cursor stays, with the typed text in the editor for correction.
    const QPersistentModelIndex at = CeniGrid->currentIndex();
    QTimer::singleShot(0, CeniGrid, [grid = static_cast<PriceGrid *>(CeniGrid), at] {
        grid->HoldCell(at);
    });
    return false;
}

void TSManyCnForm::FillPrices()
{
    m_model.FillPrices(TodayDate);
    showRows();
}

void TSManyCnForm::showRows()
{
    m_filling = true;
    const auto &rows = m_model.Rows;
    const int cols = m_model.HasPriceColumns ? 4 : 2;
    CeniGrid->setColCount(cols);
    CeniGrid->setRowCount(int(rows.size()) + 1);
    CeniGrid->clearCells();
    CeniGrid->setCell(0, 0, QStringLiteral("Суровинa"));
    if (m_model.HasPriceColumns) {
        CeniGrid->setCell(1, 0, QStringLiteral("Дата"));
        CeniGrid->setCell(2, 0, QStringLiteral("Цена (лв/т)"));
    }
    CeniGrid->setCell(cols - 1, 0, QStringLiteral("Цена на ") + Ceni::DayText(TodayDate));
    for (int i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        CeniGrid->setCell(0, i + 1, r.Name);
        CeniGrid->setObject(0, i + 1, r.Code);
        if (m_model.HasPriceColumns && r.LastDate.isValid()) {
            CeniGrid->setCell(1, i + 1, Ceni::DayText(r.LastDate));
            CeniGrid->setCell(2, i + 1, Ceni::PriceText(r.LastPrice));
        }
        CeniGrid->setCell(cols - 1, i + 1, r.NewText);
    }
    CeniGrid->setEditable(true);
    static_cast<PriceGrid *>(CeniGrid)->EditCol = cols - 1;
    m_filling = false;
    // The dialog opens wide enough for every column, the new prices included.
    int width = 0, height = 0;
    FitStringGrid(CeniGrid, width, height);
    const QMargins m = layout()->contentsMargins();
    const int frame = 2 * CeniGrid->frameWidth();
    QSize wanted(width + frame + CeniGrid->verticalScrollBar()->sizeHint().width() + m.left() +
                     m.right(),
                 std::max(this->height(), sizeHint().height()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size());
    resize(std::max(wanted.width(), this->width()), wanted.height());
}

bool TSManyCnForm::takeEdits()
{
    // A price still in the cell editor counts as typed; one that does not
    // read keeps its editor.
    if (!static_cast<PriceGrid *>(CeniGrid)->takeEditor())
        return false;
    const int col = newPriceCol();
    for (int i = 0; i < m_model.Rows.size(); ++i)
        m_model.Rows[i].NewText = CeniGrid->cell(col, i + 1);
    const int bad = m_model.FirstBadRow();
    if (bad < 0)
        return true;
    // ReadReal tells what is wrong with the text.
    double v = 0.0;
    bool ok = false;
    ReadReal(m_model.Rows[bad].NewText, v, 2, 1.0, 1.0, ok);
    CeniGrid->setCurrentIndex(CeniGrid->model()->index(bad + 1, col));
    CeniGrid->setFocus();
    return false;
}

bool TSManyCnForm::NSaveClick()
{
    if (!takeEdits())
        return false;
    int stored = 0;
    m_model.Save(TodayDate, stored);
    m_changed = false;
    return true;
}

void TSManyCnForm::print(bool preview)
{
    if (!takeEdits())
        return;
    TWidthPrintForm form(this);
    CopyStringGrid(*CeniGrid, *form.FirstGrid);
    ArManyYesCols align, printed;
    for (int c = 0; c < CeniGrid->colCount(); ++c) {
        align << qint8(c < 2 ? 1 : 4);
        printed << qint8(1);
    }
    form.ColAlign[0] = align;
    form.ColPrint[0] = printed;
    form.TextBlock[0] << QStringLiteral("Дата: ") + Ceni::DayText(TodayDate);
    form.Title = form.Footer = QStringLiteral("ЦЕНОРАЗПИС");
    form.GridCaption[0] = QStringLiteral("ЦЕНОРАЗПИС");
    if (preview)
        form.ShowPreview();
    else
        form.PrintAllPages();
}

void TSManyCnForm::NPrintClick()
{
    print(false);
}
void TSManyCnForm::PrintPreview1Click()
{
    print(true);
}

void TSManyCnForm::BOFindClick()
{
    FindTextInStringGrid(CeniGrid, COFind);
}

bool TSManyCnForm::closeAsked()
{
    if (!static_cast<PriceGrid *>(CeniGrid)->takeEditor())
        return false;
    if (!m_changed)
        return true;
    switch (Dialogs::yesNoCancel(QStringLiteral("Запис на направените промени?"))) {
    case Dialogs::Answer::Cancel:
        return false;
    case Dialogs::Answer::Yes:
        return NSaveClick();
    default:
        return true;
    }
}

void TSManyCnForm::NExitClick()
{
    reject();
}

void TSManyCnForm::reject()
{
    if (m_closing)
        return QDialog::reject();
    if (!closeAsked())
        return;
    m_closing = true;
    QDialog::reject();
    m_closing = false;
}

void TSManyCnForm::closeEvent(QCloseEvent *event)
{
    if (!closeAsked()) {
        event->ignore();
        return;
    }
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}
