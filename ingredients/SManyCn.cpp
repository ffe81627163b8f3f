#include "ingredients/SManyCn.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DclDjb.h"
#include "core/ReadEdit.h"
#include "core/utility.h"
#include "documents/WdtPrint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringGrid.h"

TSManyCnForm::TSManyCnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SManyCnForm"));
    setWindowTitle(QStringLiteral("Цени"));
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto add = [this](const char *name, const QString &caption, auto slot) {
        QAction *a = MainMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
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
    BOFind = new QPushButton(QStringLiteral("Търси"), this);
    BOFind->setObjectName(QStringLiteral("BOFind"));
    connect(BOFind, &QPushButton::clicked, this, &TSManyCnForm::BOFindClick);
    CeniGrid = new StringGrid(this);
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
    m_filling = false;
}

bool TSManyCnForm::takeEdits()
{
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
