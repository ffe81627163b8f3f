/*
 * Shows the price history of one ingredient and takes a new price for a chosen day. The caller
 * sets SrvnCode and calls FillHistory, which loads the model and fills the grid; the first show
 * then runs FormShow, which takes the name and last price from that same model. Leaving the price
 * edit and pressing the save button both go through ECenaExit, which keeps m_price, m_readOk and
 * m_readText in step. Saving reaches the model only with a price that was read without error.
 */
#include "ingredients/SrvnCeni.h"

#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/StringGrid.h"

TSrvnCeniForm::TSrvnCeniForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SrvnCeniForm"));
    setWindowTitle(QStringLiteral("Цена"));
    ApplyFontRecord(ScreenFont, this);
    auto make = [this](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    LName = make(new QLabel(this), "LName");
    LActual = make(new QLabel(QStringLiteral("Актуализация на цената"), this), "LActual");
    DToday = make(new QDateEdit(this), "DToday");
    DToday->setCalendarPopup(true);
    DToday->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The day is chosen from the calendar; typing is suppressed.
    DToday->installEventFilter(this);
    ECena = make(new QLineEdit(this), "ECena");
    LLw = make(new QLabel(QStringLiteral("лв/тон"), this), "LLw");
    CeniGrid = make(new StringGrid(this), "CeniGrid");
    CeniGrid->setColCount(2);
    CeniGrid->setRowCount(2);
    CeniGrid->setFixedCols(0);
    CeniGrid->setFixedRows(1);
    LipsaPanel = make(new QLabel(QStringLiteral("ЛИПСВАТ ПРЕДИШНИ ЦЕНИ"), this), "LipsaPanel");
    LipsaPanel->setAlignment(Qt::AlignCenter);
    LipsaPanel->hide();
    BSave = make(new QPushButton(QStringLiteral("Запис"), this), "BSave");
    BCancel = make(new QPushButton(QStringLiteral("Отказ"), this), "BCancel");

    auto *line = new QHBoxLayout;
    line->addWidget(DToday);
    line->addSpacing(16);
    line->addWidget(ECena);
    line->addSpacing(8);
    line->addWidget(LLw);
    line->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BSave);
    buttons->addSpacing(24);
    buttons->addWidget(BCancel);
    buttons->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addWidget(LName);
    main->addSpacing(10);
    main->addWidget(LActual);
    main->addSpacing(8);
    main->addLayout(line);
    main->addSpacing(16);
    main->addWidget(CeniGrid, 1);
    main->addWidget(LipsaPanel);
    main->addLayout(buttons);

    connect(ECena, &QLineEdit::editingFinished, this, &TSrvnCeniForm::ECenaExit);
    ConnectCommand(BSave, &QPushButton::clicked, this, &TSrvnCeniForm::BSaveClick);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSrvnCeniForm::FillHistory()
{
    m_model.Load(SrvnCode);
    const auto &h = m_model.History;
    // Row 0 is the heading, so three prices need four rows. An empty history still gets two, which
    // leaves one row under the fixed one.
    CeniGrid->setRowCount(std::max(2, int(h.size()) + 1));
    CeniGrid->clearCells();
    CeniGrid->setCell(0, 0, QStringLiteral("Дата"));
    CeniGrid->setCell(1, 0, QStringLiteral("Цена (лв/т)"));
    for (int i = 0; i < h.size(); ++i) {
        CeniGrid->setCell(0, i + 1, Ceni::DayText(h[i].Date));
        CeniGrid->setCell(1, i + 1, Ceni::PriceText(h[i].Cena));
    }
    // Each day and price on one line: the columns fit their texts and the
    // dialog keeps room for the whole grid.
    int width = 0, height = 0;
    FitStringGrid(CeniGrid, width, height);
    // The fitted width covers the columns alone; the frame on both sides and the vertical scroll
    // bar are added so that they do not take room from the price column.
    CeniGrid->setMinimumWidth(width + 2 * CeniGrid->frameWidth() +
                              CeniGrid->verticalScrollBar()->sizeHint().width());
}

void TSrvnCeniForm::FormShow()
{
    LName->setText(m_model.Name);
    m_price = m_model.LastPrice;
    m_readOk = true;
    // Only a comparison result of 1 against zero puts the last price in the edit; otherwise it
    // starts empty.
    ECena->setText(RealCompare(2, m_price, 0.0) == 1 ? RealToText(0, 2, false, m_price)
                                                     : QString());
    // The text just set counts as read. Saving with the edit untouched therefore passes on m_price
    // as the model gave it, not the two decimals on display.
    m_readText = ECena->text();
    DToday->setDate(TodayDate);
    const bool empty = m_model.History.isEmpty();
    LipsaPanel->setVisible(empty);
    CeniGrid->setVisible(!empty);
}

void TSrvnCeniForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A second show of the same object keeps the typed price and the chosen day.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TSrvnCeniForm::ECenaExit()
{
    // Closing reads nothing; a text already read is not read (and a bad one
    // not reported) a second time.
    if (m_closing || ECena->text() == m_readText)
        return;
    // The read works on a copy: a refused text leaves m_price at the last good value.
    double v = m_price;
    bool ok = false;
    ReadEditReal(ECena, v, 2, 1.0, 1.0, ok, 0);
    m_readOk = ok;
    if (ok)
        m_price = v;
    // Taken after the read, so it matches what the edit holds by then. A refused text is
    // remembered too, and m_readOk stays false until the text changes.
    m_readText = ECena->text();
}

void TSrvnCeniForm::BSaveClick()
{
    // The price is read and checked before anything is written.
    ECenaExit();
    if (!m_readOk) {
        ECena->setFocus();
        return;
    }
    // A blank edit is told to the model by the flag, because m_price may still hold an earlier
    // number.
    const bool hasPrice = !ECena->text().trimmed().isEmpty();
    m_model.Save(hasPrice, m_price, DToday->date());
    // The base is called directly because m_readOk was checked above. If hiding the dialog ends
    // the edit once more, its text equals m_readText and nothing is read.
    QDialog::done(QDialog::Accepted);
}

void TSrvnCeniForm::done(int result)
{
    if (result == QDialog::Accepted && !m_readOk)
        return;
    // Hiding the dialog takes the focus from the price edit, which makes it emit editingFinished.
    // With the flag set, Esc over a half-typed price closes without a message about it. It is
    // reset afterwards so that the same object can be shown again.
    m_closing = true;
    QDialog::done(result);
    m_closing = false;
}

bool TSrvnCeniForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here for every key, not only digits. Mouse events still reach
    // the edit, so the calendar can be opened.
    if (watched == DToday && event->type() == QEvent::KeyPress)
        return true;
    return QDialog::eventFilter(watched, event);
}
