/*
 * Builds the setup dialog, runs it and carries its edits over to the program's global settings.
 * Edits collect in the widgets and in two working font records; apply() moves them to the globals
 * in one step, and both closing buttons call it first. It starts with the currency check, so a
 * refused text leaves the dialog open and the globals as they were. ShowSetupDialog owns the page
 * dialog as a separate object, and its values are taken over in the same step. The printer choice
 * runs outside this path.
 */
#include "documents/DjbSetup.h"

#include <QDateEdit>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/StartUp.h"
#include "core/StpUtil.h"
#include "core/utility.h"
#include "platform/print/CurrentPrinter.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"

namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// base goes in first and the record is laid over it, so base supplies whatever the record leaves
// alone.
FontInfo fontOf(const TFontRec &rec, const QFont &base)
{
    FontInfo f;
    f.font = base;
    ApplyFontRecord(rec, f);
    return f;
}

} // namespace

// ---------------------------------------------------------------------------

TDjbSetupForm::TDjbSetupForm(TPageForm *pageForm, QWidget *parent)
    : QDialog(parent), m_page(pageForm)
{
    setObjectName(QStringLiteral("DjbSetupForm"));
    setWindowTitle(QStringLiteral("SETUP (НАСТРОЙКИ)"));
    setProperty("HelpContext", 100);
    auto *outer = new QHBoxLayout(this);
    auto *left = new QGridLayout;
    LToday = new QLabel(QStringLiteral("ДНЕС Е"), this);
    LToday->setObjectName(QStringLiteral("LToday"));
    TodayDateTime = new QDateEdit(this);
    TodayDateTime->setObjectName(QStringLiteral("TodayDateTime"));
    TodayDateTime->setCalendarPopup(true);
    TodayDateTime->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    // The months are named in Bulgarian whatever the system's language.
    TodayDateTime->setLocale(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    // An invalid TodayDate shows the system date instead; the global itself changes only in
    // apply().
    TodayDateTime->setDate(TodayDate.isValid() ? TodayDate : QDate::currentDate());
    LVal = new QLabel(QStringLiteral("Валута"), this);
    LVal->setObjectName(QStringLiteral("LVal"));
    EVal = new QLineEdit(this);
    EVal->setObjectName(QStringLiteral("EVal"));
    BRegSet = new QToolButton(this);
    BRegSet->setObjectName(QStringLiteral("BRegSet"));
    BRegSet->setText(QStringLiteral("Валута от Regional Settings"));
    BRegSet->setToolTip(QStringLiteral("Валута според Regional Settings"));
    left->addWidget(LToday, 0, 0);
    left->addWidget(TodayDateTime, 0, 1, 1, 2);
    left->addWidget(LVal, 1, 0);
    left->addWidget(EVal, 1, 1);
    left->addWidget(BRegSet, 1, 2);
    BPage = button(this, QStringLiteral("BPage"), QStringLiteral("Страница"));
    BFontScreen = button(this, QStringLiteral("BFontScreen"), QStringLiteral("Screen FONT"));
    BPrint = button(this, QStringLiteral("BPrint"), QStringLiteral("Принтер"));
    BFontPrint = button(this, QStringLiteral("BFontPrint"), QStringLiteral("Print FONT"));
    left->addWidget(BPage, 2, 0, 1, 1);
    left->addWidget(BFontScreen, 2, 1, 1, 2);
    left->addWidget(BPrint, 3, 0, 1, 1);
    left->addWidget(BFontPrint, 3, 1, 1, 2);
    outer->addLayout(left);
    auto *right = new QVBoxLayout;
    BCurrent = button(this, QStringLiteral("BCurrent"), QStringLiteral("Текущо установяване"));
    BSave = button(this, QStringLiteral("BSave"), QStringLiteral("Запис"));
    BCancel = button(this, QStringLiteral("BCancel"), QStringLiteral("Отказ"));
    for (QPushButton *b : {BCurrent, BSave, BCancel})
        right->addWidget(b);
    right->addStretch();
    outer->addLayout(right);

    EVal->setText(CurrencyName);
    // The font dialogs write to these copies, so a cancel has nothing to undo in the globals.
    WorkScreenFont = ScreenFont;
    WorkPrinterFont = PrinterFont;

    // The date is chosen in the calendar only: typed keys are not taken.
    TodayDateTime->installEventFilter(this);
    // Typed keys go to the line edit inside the date field, not to the date field itself, so the
    // filter must sit on both.
    if (QLineEdit *line = TodayDateTime->findChild<QLineEdit *>())
        line->installEventFilter(this);
    ConnectCommand(BRegSet, &QToolButton::clicked, this, &TDjbSetupForm::BRegSetClick);
    // Leaving the field (or Enter) checks a changed or not yet valid text.
    connect(EVal, &QLineEdit::editingFinished, this, [this] {
        // The flag is cleared before the check, so that an unchanged text is not checked again. A
        // refused text is still rechecked each time, because CurrencyOk stays false.
        if (EVal->isModified() || !CurrencyOk) {
            EVal->setModified(false);
            CheckCurrency();
        }
    });
    ConnectCommand(BPage, &QPushButton::clicked, this, &TDjbSetupForm::BPageClick);
    ConnectCommand(BFontScreen, &QPushButton::clicked, this, &TDjbSetupForm::BFontScreenClick);
    ConnectCommand(BFontPrint, &QPushButton::clicked, this, &TDjbSetupForm::BFontPrintClick);
    ConnectCommand(BPrint, &QPushButton::clicked, this, &TDjbSetupForm::BPrintClick);
    ConnectCommand(BCurrent, &QPushButton::clicked, this, &TDjbSetupForm::BCurrentClick);
    ConnectCommand(BSave, &QPushButton::clicked, this, &TDjbSetupForm::BSaveClick);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDjbSetupForm::showEvent(QShowEvent *event)
{
    // Showing the form again starts from the current settings, so font and currency edits of a
    // cancelled show are dropped.
    WorkScreenFont = ScreenFont;
    WorkPrinterFont = PrinterFont;
    // A record without a font name leaves the form in the font it already has.
    if (!WorkScreenFont.Name.isEmpty())
        ApplyFontRecord(WorkScreenFont, this);
    CurrencyOk = true;
    EVal->setText(CurrencyName);
    QDialog::showEvent(event);
}

bool TDjbSetupForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool opensCalendar =
            key->key() == Qt::Key_F4 ||
            (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
        const bool moves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                           key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
                           key->key() == Qt::Key_Enter;
        // Returning true ends the event here, so digits and plain arrows never reach the date
        // field. F4, Alt+Down, Tab, Escape and Enter pass on.
        if (!opensCalendar && !moves)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDjbSetupForm::BRegSetClick()
{
    // setText clears the modified flag, so editingFinished alone would skip this text; it is
    // checked at once.
    EVal->setText(LocaleCurrencySymbol);
    CheckCurrency();
}

void TDjbSetupForm::BPageClick()
{
    // The result is not looked at: the page dialog keeps its values until apply() calls
    // ApplyPageSetup.
    if (m_page)
        Modal::run(m_page);
}

void TDjbSetupForm::BFontScreenClick()
{
    QFontDialog dialog(fontOf(WorkScreenFont, font()).font, this);
    dialog.setObjectName(QStringLiteral("ScreenFontDialog"));
    if (Modal::run(&dialog) != QDialog::Accepted)
        return;
    FontInfo info = fontOf(WorkScreenFont, font());
    info.font = dialog.currentFont();
    // The size is limited before the font is recorded and applied, so the record and the form get
    // the same one.
    info.font.setPointSize(LimitFontSize(info.font.pointSize()));
    FontToRecord(info, WorkScreenFont);
    // The chosen font is seen at once, applied only with the buttons.
    applyWidgetFont(this, info);
}

void TDjbSetupForm::BFontPrintClick()
{
    QFontDialog dialog(fontOf(PrinterFont, font()).font, this);
    dialog.setObjectName(QStringLiteral("PrinterFontDialog"));
    if (Modal::run(&dialog) != QDialog::Accepted)
        return;
    FontInfo info = fontOf(PrinterFont, font());
    info.font = dialog.currentFont();
    // The print font is only recorded, as the form is not drawn with it.
    FontToRecord(info, WorkPrinterFont);
}

void TDjbSetupForm::BPrintClick()
{
    RunPrinterSetup(this);
}

bool TDjbSetupForm::CheckCurrency()
{
    const QString text = EVal->text();
    // 255 characters pass and 256 do not; a text of spaces alone counts as empty.
    CurrencyOk = text.size() < 256 && !text.trimmed().isEmpty();
    if (!CurrencyOk) {
        Dialogs::error(text.trimmed().isEmpty() ? QStringLiteral("Липсва валута")
                                                : QStringLiteral("До ") + QStringLiteral("255") +
                                                      QStringLiteral(" символа."));
        EVal->setFocus();
    }
    return CurrencyOk;
}

bool TDjbSetupForm::apply()
{
    // This must come before the first assignment, or a refused currency would leave the settings
    // half applied.
    if (!CheckCurrency())
        return false;
    TodayDate = TodayDateTime->date();
    // The check has already held the text to 255 characters, so this cut changes nothing.
    CurrencyName = EVal->text().left(255);
    if (m_page)
        m_page->ApplyPageSetup();
    PrinterFont = WorkPrinterFont;
    ScreenFont = WorkScreenFont;
    return true;
}

void TDjbSetupForm::BCurrentClick()
{
    if (apply())
        done(ResultYes);
}

void TDjbSetupForm::BSaveClick()
{
    if (!apply())
        return;
    // SaveSetup takes no arguments, so the values to be stored must already be in the globals:
    // apply() has to run first.
    SaveSetup();
    done(QDialog::Accepted);
}

bool ShowSetupDialog()
{
    // page is declared first and so destroyed last; setup holds a plain pointer to it.
    std::unique_ptr<TPageForm> page;
    std::unique_ptr<TDjbSetupForm> setup;
    try {
        page = std::make_unique<TPageForm>();
        setup = std::make_unique<TDjbSetupForm>(page.get());
    } catch (const std::exception &) {
        // A dialog that cannot be built gives the same answer as a cancel.
        return false;
    }
    // Within the setup the page dialog only confirms with BYes; applying and storing belong to the
    // setup dialog's own buttons.
    page->BCurrent->hide();
    page->BSave->hide();
    page->BYes->show();
    const int r = Modal::run(setup.get());
    return r == QDialog::Accepted || r == TDjbSetupForm::ResultYes;
}
