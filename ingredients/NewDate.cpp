/*
 * Builds a small dialog that picks one day, starting from TodayDate, and ends as accepted or
 * rejected through its two buttons. Its size is fixed, and is worked out again when the title or
 * font changes, so a caller may set the caption after construction. The caller reads the day from
 * CnrDate.
 */
#include "ingredients/NewDate.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QPushButton>

#include "core/DclDjb.h"
#include "core/GloUtil.h"

#include "platform/ui/CommandGuard.h"
#include <algorithm>

TNewDateForm::TNewDateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewDateForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CnrDate = new QDateEdit(TodayDate, this);
    CnrDate->setObjectName(QStringLiteral("CnrDate"));
    CnrDate->setCalendarPopup(true);
    CnrDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The day is chosen from the calendar; typing is suppressed.
    CnrDate->installEventFilter(this);
    BYes = new QPushButton(QStringLiteral("Да"), this);
    BYes->setObjectName(QStringLiteral("BYes"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(8);
    grid->addWidget(CnrDate, 0, 0, 1, 2);
    grid->addWidget(BYes, 1, 0, Qt::AlignLeft);
    grid->addWidget(BCancel, 1, 1, Qt::AlignRight);
    fitToCaption();
    ConnectCommand(BYes, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewDateForm::fitToCaption()
{
    // The controls' size, and as wide as the title bar needs to show the
    // caption ("Ценоразпис от дата") whole.
    const QSize hint = layout()->sizeHint();
    // The larger width wins: a layout 180 wide under a caption needing 240 gives 240.
    setFixedSize(std::max(hint.width(), CaptionBarWidth(this)), hint.height());
}

void TNewDateForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange)
        fitToCaption();
}

bool TNewDateForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the key press here, so neither digits nor arrow keys reach the date
    // field.
    if (watched == CnrDate && event->type() == QEvent::KeyPress)
        return true;
    return QDialog::eventFilter(watched, event);
}
