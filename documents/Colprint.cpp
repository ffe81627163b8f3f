/*
 * Lets the user pick which grid columns are printed, and whether the table is printed at all,
 * through a modal dialog with one three-state box per column. ChooseColumns copies the caller's
 * flags and header texts into the form, ShowColumns turns them into boxes, and TakeStates reads
 * the boxes back when the dialog is accepted. ColStates carries the flags between these steps, so
 * it and Headers must be filled before ShowColumns runs. On cancel the caller's existing choices
 * stay as they were.
 */
#include "documents/Colprint.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/utility.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"

namespace {
// Maps 1 to checked and 0 to partially checked; every other value becomes unchecked, so a flag of
// 2 would come back from valueOf as -1.
Qt::CheckState stateOf(qint8 v)
{
    if (v == 1)
        return Qt::Checked;
    if (v == 0)
        return Qt::PartiallyChecked;
    return Qt::Unchecked;
}

qint8 valueOf(Qt::CheckState s)
{
    switch (s) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 0;
    default:
        return -1;
    }
}
} // namespace

TColPrintForm::TColPrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ColPrintForm"));
    setWindowTitle(QStringLiteral("Колони"));
    setProperty("HelpContext", 1050);
    ColStates = ArManyYesCols(MaxColumns, 1);
    auto *outer = new QVBoxLayout(this);
    CYesPri = new QCheckBox(QStringLiteral("Печат на таблицата"), this);
    CYesPri->setObjectName(QStringLiteral("CYesPri"));
    outer->addWidget(CYesPri);
    Label1 = new QLabel(QStringLiteral("ПЕЧАТ НА КОЛОНА:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    outer->addWidget(Label1);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("Panel1"));
    // All MaxColumns boxes are created hidden and outside the grid layout; ShowColumns places the
    // ones that are needed.
    for (int k = 0; k < MaxColumns; ++k) {
        CheckBox[k] = new QCheckBox(this);
        CheckBox[k]->setObjectName(QStringLiteral("CheckBox%1").arg(k + 1));
        CheckBox[k]->setTristate(true);
        CheckBox[k]->setVisible(false);
    }
    outer->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    BSave = new QPushButton(QStringLiteral("Запис"), this);
    BSave->setObjectName(QStringLiteral("BSave"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    buttons->addStretch();
    buttons->addWidget(BSave);
    buttons->addWidget(BCancel);
    buttons->addStretch();
    outer->addLayout(buttons);
    ConnectCommand(BSave, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CYesPri, &QCheckBox::toggled, this, [this](bool on) {
        for (int k = 0; k < MaxColumns; ++k)
            CheckBox[k]->setEnabled(on);
    });
}

void TColPrintForm::ShowColumns()
{
    auto *grid = findChild<QGridLayout *>(QStringLiteral("Panel1"));
    const int n = qMin(int(Headers.size()), int(MaxColumns));
    // Rounds up so the left column takes the odd box: with n = 5, d is 3, so boxes 0-2 go left and
    // 3-4 go right in rows 0-1.
    const int d = (n + 1) / 2;
    for (int k = 0; k < MaxColumns; ++k) {
        QCheckBox *box = CheckBox[k];
        const bool shown = k < n;
        box->setVisible(shown);
        if (!shown)
            continue;
        box->setText(Headers[k]);
        box->setCheckState(stateOf(k < ColStates.size() ? ColStates[k] : 1));
        // Set here as well because toggled fires only when the table box changes state.
        box->setEnabled(CYesPri->isChecked());
        if (grid)
            grid->addWidget(box, k < d ? k : k - d, k < d ? 0 : 1);
    }
    adjustSize();
}

void TColPrintForm::TakeStates()
{
    while (ColStates.size() < MaxColumns)
        ColStates.append(1);
    // Hidden boxes are read too and, never having been checked, give -1; callers should use only
    // the entries of shown columns.
    for (int k = 0; k < MaxColumns; ++k)
        ColStates[k] = valueOf(CheckBox[k]->checkState());
}

void TColPrintForm::done(int result)
{
    if (result == QDialog::Accepted)
        TakeStates();
    QDialog::done(result);
}

void ChooseColumns(const StringGrid &grid, ArManyYesCols &colPrint, bool &printTable,
                   const QString &gridCaption, QWidget *parent)
{
    TColPrintForm form(parent);
    form.setWindowTitle(form.windowTitle() + QLatin1Char(' ') + gridCaption.toUpper());
    const int n = grid.colCount();
    // Missing flags default to 1, and this padding remains in the caller's list even after a
    // cancel.
    while (colPrint.size() < n)
        colPrint.append(1);
    for (int c = 0; c < n; ++c) {
        form.Headers << grid.cell(c, 0);
        if (c < TColPrintForm::MaxColumns)
            form.ColStates[c] = colPrint[c];
    }
    form.CYesPri->setChecked(printTable);
    form.ShowColumns();
    if (Modal::run(&form) != QDialog::Accepted)
        return;
    form.TakeStates();
    // Columns past MaxColumns have no box, so their flags are left untouched.
    for (int c = 0; c < qMin(n, int(TColPrintForm::MaxColumns)); ++c)
        colPrint[c] = form.ColStates[c];
    printTable = form.CYesPri->isChecked();
}
