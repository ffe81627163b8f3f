#include "documents/Mrgsetup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "core/StpUtil.h"
#include "platform/ui/CommandGuard.h"

namespace {
QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("nnnnnnnn")) + 8);
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace

TPageForm::TPageForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PageForm"));
    setWindowTitle(QStringLiteral("Оформяне на страница за печат"));
    setProperty("HelpContext", 115);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *margins = new QGridLayout;
    margins->addWidget(new QLabel(QStringLiteral("ПОЛЕТА (mm)"), this), 0, 0, 1, 2);
    EUMarg = edit(this, "EUMarg");
    EDMarg = edit(this, "EDMarg");
    ELMarg = edit(this, "ELMarg");
    ERMarg = edit(this, "ERMarg");
    const QList<QPair<QString, QLineEdit *>> rows{{QStringLiteral("Горе:"), EUMarg},
                                                  {QStringLiteral("Долу:"), EDMarg},
                                                  {QStringLiteral("Ляво:"), ELMarg},
                                                  {QStringLiteral("Дясно"), ERMarg}};
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = new QLabel(rows[i].first, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(rows[i].second);
        margins->addWidget(label, i + 1, 0);
        margins->addWidget(rows[i].second, i + 1, 1);
    }
    top->addLayout(margins);
    auto *buttons = new QVBoxLayout;
    BCurrent = button(this, "BCurrent", QStringLiteral("Текущо"));
    BSave = button(this, "BSave", QStringLiteral("Запис"));
    BYes = button(this, "BYes", QStringLiteral("Да"));
    BCancel = button(this, "BCancel", QStringLiteral("Отказ"));
    BYes->hide();
    for (QPushButton *b : {BCurrent, BYes, BSave, BCancel})
        buttons->addWidget(b);
    buttons->addStretch();
    top->addLayout(buttons);
    outer->addLayout(top);
    auto *spacing = new QHBoxLayout;
    spacing->addWidget(new QLabel(QStringLiteral("Разстояние между съседни редове:"), this));
    ELineSpace = edit(this, "ELineSpace");
    spacing->addWidget(ELineSpace);
    spacing->addWidget(new QLabel(QStringLiteral("спрямо големината на буквите"), this));
    outer->addLayout(spacing);
    // The spacing field comes first, as the dialog opens in it.
    setTabOrder(ELineSpace, EUMarg);
    setTabOrder(EUMarg, EDMarg);
    setTabOrder(EDMarg, ELMarg);
    setTabOrder(ELMarg, ERMarg);

    TopMargin = PageMargins.Top;
    BottomMargin = PageMargins.Bottom;
    LeftMargin = PageMargins.Left;
    RightMargin = PageMargins.Right;
    LineSpacing = PageMargins.LineSpacing;
    ShowValues();

    // Leaving a field checks it; the members change only when a button reads
    // the fields.
    auto onExit = [this](QLineEdit *e, int prec, double min, double max) {
        connect(e, &QLineEdit::editingFinished, this, [=, this] {
            if (!e->isModified())
                return;
            double value = 0.0;
            ValuesOk = checkField(e, value, prec, min, max);
            e->setModified(false);
        });
    };
    onExit(EUMarg, 1, 0, 80);
    onExit(EDMarg, 1, 0, 80);
    onExit(ELMarg, 1, 0, 80);
    onExit(ERMarg, 1, 0, 80);
    onExit(ELineSpace, 2, 1, 5);
    ConnectCommand(BCurrent, &QPushButton::clicked, this, &TPageForm::BCurrentClick);
    ConnectCommand(BSave, &QPushButton::clicked, this, &TPageForm::BSaveClick);
    ConnectCommand(BYes, &QPushButton::clicked, this, &TPageForm::BYesClick);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPageForm::ShowValues()
{
    EUMarg->setText(RealToText(0, 1, false, TopMargin));
    EDMarg->setText(RealToText(0, 1, false, BottomMargin));
    ELMarg->setText(RealToText(0, 1, false, LeftMargin));
    ERMarg->setText(RealToText(0, 1, false, RightMargin));
    // Shown at the two decimals at which it is accepted.
    ELineSpace->setText(RealToText(0, 2, true, LineSpacing));
}

void TPageForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ELineSpace->setFocus();
}

bool TPageForm::checkField(QLineEdit *e, double &value, int prec, double min, double max)
{
    bool ok = false;
    double v = value;
    ReadEditReal(e, v, prec, min, max, ok, 3);
    if (ok)
        value = v;
    return ok;
}

bool TPageForm::ReadPageEdits()
{
    double top = TopMargin, bottom = BottomMargin, left = LeftMargin, right = RightMargin,
           spacing = LineSpacing;
    // The fields in the tab order; the first refused one keeps the focus.
    ValuesOk = checkField(ELineSpace, spacing, 2, 1, 5) && checkField(EUMarg, top, 1, 0, 80) &&
               checkField(EDMarg, bottom, 1, 0, 80) && checkField(ELMarg, left, 1, 0, 80) &&
               checkField(ERMarg, right, 1, 0, 80);
    if (ValuesOk) {
        TopMargin = top;
        BottomMargin = bottom;
        LeftMargin = left;
        RightMargin = right;
        LineSpacing = spacing;
    }
    return ValuesOk;
}

void TPageForm::ApplyPageSetup()
{
    PageMargins.Top = TopMargin;
    PageMargins.Bottom = BottomMargin;
    PageMargins.Left = LeftMargin;
    PageMargins.Right = RightMargin;
    PageMargins.LineSpacing = LineSpacing;
}

void TPageForm::BCurrentClick()
{
    if (!ReadPageEdits())
        return;
    ApplyPageSetup();
    done(ResultYes);
}

void TPageForm::BSaveClick()
{
    if (!ReadPageEdits())
        return;
    ApplyPageSetup();
    SaveMargins();
    done(QDialog::Accepted);
}

void TPageForm::BYesClick()
{
    if (!ReadPageEdits())
        return;
    done(ResultYes);
}

void TPageForm::done(int result)
{
    if (result != QDialog::Rejected && !ValuesOk)
        return;
    QDialog::done(result);
}
