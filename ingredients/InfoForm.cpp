/*
 * Lays out the information dialog and puts one TInfoData into it. The constructor creates all the
 * widgets without ingredient data; Fill then sets the texts and decides which parts are visible,
 * so it has to run before the dialog shows anything useful. Fill replaces everything it sets, so
 * it can be called again with other data. The dialog edits nothing: the caller learns from its
 * result code which button closed it.
 */
#include "ingredients/InfoForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "platform/ui/CommandGuard.h"
#include "platform/ui/StringGrid.h"

namespace {

// Returns the pointer it was given with its concrete type, so a widget can be created, named and
// assigned in one expression.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TInfoForm::TInfoForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("Допълнителна информация"));
    // The property windows are yellow.
    QPalette yellow = palette();
    // Only the Window role changes; the text areas paint with the Base role and keep their own
    // background.
    yellow.setColor(QPalette::Window, Qt::yellow);
    setPalette(yellow);
    auto *info = named(new QWidget(this), "InfoPanel");
    LName = named(new QLabel(info), "LName");
    LVid = named(new QLabel(info), "LVid");
    LME = named(new QLabel(QStringLiteral("С гарантирани витамини и микроелементи"), info), "LME");
    LPrec = named(new QLabel(info), "LPrec");
    LKol = named(new QLabel(info), "LKol");
    auto *left = new QVBoxLayout(info);
    left->addWidget(LName);
    left->addWidget(LVid);
    left->addWidget(LME);
    // The captures by reference are sound because the lambda runs only inside this constructor.
    auto line = [&](const QString &label, QLabel *value) {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(label, info));
        h->addSpacing(16);
        h->addWidget(value);
        h->addSpacing(8);
        h->addWidget(new QLabel(QStringLiteral("[kg]"), info));
        h->addStretch();
        left->addLayout(h);
    };
    line(QStringLiteral("Точност на отчитане:"), LPrec);
    line(QStringLiteral("Количество в дажбата:"), LKol);
    left->addStretch();

    // A child created with the splitter as its parent becomes a pane, so the order of creation is
    // the order from top to bottom: ReadMemo, IngrGrid, EditPanel.
    auto *notes = named(new QSplitter(Qt::Vertical, this), "NotePanel");
    NotePanel = notes;
    ReadMemo = named(new QPlainTextEdit(notes), "ReadMemo");
    ReadMemo->setReadOnly(true);
    IngrGrid = named(new StringGrid(notes), "IngrGrid");
    // Caption and memo share this parent so that Fill can hide both at once.
    auto *editPanel = named(new QWidget(notes), "EditPanel");
    auto *e = new QVBoxLayout(editPanel);
    e->addWidget(new QLabel(QStringLiteral("Потребителска забележка"), editPanel));
    EditMemo = named(new QPlainTextEdit(editPanel), "EditMemo");
    EditMemo->setReadOnly(true);
    e->addWidget(EditMemo);

    BSave = named(new QPushButton(QStringLiteral("Да"), this), "BSave");
    BEdit = named(new QPushButton(QStringLiteral("Редакция"), this), "BEdit");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BSave);
    buttons->addSpacing(24);
    buttons->addWidget(BEdit);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(info);
    top->addWidget(notes, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);
    ConnectCommand(BSave, &QPushButton::clicked, this, &QDialog::accept);
    // Retry (4) differs from Accepted (1) and Rejected (0), so the caller can tell this button
    // from BSave and from Escape.
    ConnectCommand(BEdit, &QPushButton::clicked, this, [this] { done(Retry); });
}

void TInfoForm::Fill(const TInfoData &info)
{
    LName->setText(info.Name);
    LVid->setText(info.VidLine);
    LVid->setVisible(!info.VidLine.isEmpty());
    LME->setVisible(info.Me);
    LPrec->setText(info.PrecMask);
    LKol->setText(info.Kol);
    ReadMemo->setPlainText(info.ReadNote.join(u'\n'));
    EditMemo->setPlainText(info.EditNote.join(u'\n'));
    IngrGrid->setFixedCols(0);
    IngrGrid->setFixedRows(0);
    IngrGrid->setColCount(4);
    // One row more than the components, for the titles: three components give four rows.
    IngrGrid->setRowCount(int(info.Components.size()) + 1);
    IngrGrid->clearCells();
    IngrGrid->setCell(1, 0, QStringLiteral("Компоненти"));
    IngrGrid->setCell(2, 0, QStringLiteral("В дажбата[kg]"));
    IngrGrid->setCell(3, 0, info.TotalTitle);
    for (int r = 0; r < info.Components.size(); ++r)
        for (int c = 0; c < 4; ++c)
            IngrGrid->setCell(c, r + 1, info.Components[r].value(c));
    const bool parts = !info.Components.isEmpty();
    // The title row is fixed only when component rows follow it; otherwise the count stays at the
    // 0 set above.
    if (parts)
        IngrGrid->setFixedRows(1);
    IngrGrid->setVisible(parts);
    ReadMemo->setVisible(!info.ReadNote.isEmpty());
    EditMemo->parentWidget()->setVisible(!info.EditNote.isEmpty());
    // With all three panes empty the whole splitter goes, leaving just the facts on the left.
    NotePanel->setVisible(parts || !info.ReadNote.isEmpty() || !info.EditNote.isEmpty());
}
