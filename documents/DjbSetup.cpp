#include "documents/DjbSetup.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/StartUp.h"
#include "core/StpUtil.h"
#include "core/utility.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"

namespace {

QDoubleSpinBox *spin(QWidget *parent, const QString &name, double lo, double hi, int decimals)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    return s;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

FontInfo fontOf(const TFontRec &rec, const QFont &base)
{
    FontInfo f;
    f.font = base;
    ApplyFontRecord(rec, f);
    return f;
}

} // namespace

TPageForm::TPageForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PageForm"));
    setWindowTitle(QStringLiteral("Оформяне на страница за печат"));
    auto *grid = new QGridLayout(this);
    ETop = spin(this, QStringLiteral("ETop"), 0, 80, 1);
    EBottom = spin(this, QStringLiteral("EBottom"), 0, 80, 1);
    ELeft = spin(this, QStringLiteral("ELeft"), 0, 80, 1);
    ERight = spin(this, QStringLiteral("ERight"), 0, 80, 1);
    ESpacing = spin(this, QStringLiteral("ESpacing"), 1, 5, 2);
    const QList<QPair<QString, QDoubleSpinBox *>> rows{{QStringLiteral("Горно поле [mm]"), ETop},
                                                       {QStringLiteral("Долно поле [mm]"), EBottom},
                                                       {QStringLiteral("Ляво поле [mm]"), ELeft},
                                                       {QStringLiteral("Дясно поле [mm]"), ERight},
                                                       {QStringLiteral("Междуредие"), ESpacing}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    auto *buttons = new QHBoxLayout;
    BCurrent = button(this, QStringLiteral("BCurrent"), QStringLiteral("Текущо"));
    BSave = button(this, QStringLiteral("BSave"), QStringLiteral("Запис"));
    BYes = button(this, QStringLiteral("BYes"), QStringLiteral("Да"));
    BCancel = button(this, QStringLiteral("BCancel"), QStringLiteral("Отказ"));
    for (QPushButton *b : {BCurrent, BSave, BYes, BCancel})
        buttons->addWidget(b);
    grid->addLayout(buttons, int(rows.size()), 0, 1, 2);

    Margins = PageMargins;
    if (Margins.LineSpacing < 1)
        Margins.LineSpacing = 1.2;
    ETop->setValue(Margins.Top);
    EBottom->setValue(Margins.Bottom);
    ELeft->setValue(Margins.Left);
    ERight->setValue(Margins.Right);
    ESpacing->setValue(Margins.LineSpacing);
    Margins = PageMargins;

    connect(BYes, &QPushButton::clicked, this, [this] {
        take();
        accept();
    });
    connect(BCurrent, &QPushButton::clicked, this, [this] {
        take();
        ApplyPageSetup();
        accept();
    });
    connect(BSave, &QPushButton::clicked, this, [this] {
        take();
        ApplyPageSetup();
        SaveMargins();
        accept();
    });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPageForm::take()
{
    Margins.Top = ETop->value();
    Margins.Bottom = EBottom->value();
    Margins.Left = ELeft->value();
    Margins.Right = ERight->value();
    Margins.LineSpacing = ESpacing->value();
}

void TPageForm::ApplyPageSetup()
{
    PageMargins = Margins;
}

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
    WorkScreenFont = ScreenFont;
    WorkPrinterFont = PrinterFont;

    connect(BRegSet, &QToolButton::clicked, this, [this] {
        EVal->setText(LocaleCurrencySymbol);
        CheckCurrency();
    });
    connect(EVal, &QLineEdit::editingFinished, this, [this] { CurrencyOk = true; });
    connect(BPage, &QPushButton::clicked, this, [this] {
        if (m_page)
            Modal::run(m_page);
    });
    connect(BFontScreen, &QPushButton::clicked, this, [this] {
        bool ok = false;
        QFont f = QFontDialog::getFont(&ok, fontOf(WorkScreenFont, font()).font, this);
        if (ok) {
            f.setPointSize(LimitFontSize(f.pointSize()));
            FontInfo info = fontOf(WorkScreenFont, font());
            info.font = f;
            FontToRecord(info, WorkScreenFont);
            applyWidgetFont(this, info);
        }
    });
    connect(BFontPrint, &QPushButton::clicked, this, [this] {
        bool ok = false;
        QFont f = QFontDialog::getFont(&ok, fontOf(PrinterFont, font()).font, this);
        if (ok) {
            f.setPointSize(LimitFontSize(f.pointSize()));
            FontInfo info = fontOf(PrinterFont, font());
            info.font = f;
            FontToRecord(info, WorkPrinterFont);
        }
    });
    connect(BPrint, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        Modal::run(&dialog);
    });
    connect(BCurrent, &QPushButton::clicked, this, &TDjbSetupForm::BCurrentClick);
    connect(BSave, &QPushButton::clicked, this, &TDjbSetupForm::BSaveClick);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDjbSetupForm::showEvent(QShowEvent *event)
{
    WorkScreenFont = ScreenFont;
    WorkPrinterFont = PrinterFont;
    if (!WorkScreenFont.Name.isEmpty())
        ApplyFontRecord(WorkScreenFont, this);
    CurrencyOk = true;
    EVal->setText(CurrencyName);
    QDialog::showEvent(event);
}

bool TDjbSetupForm::CheckCurrency()
{
    const QString text = EVal->text();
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
    if (!CheckCurrency())
        return false;
    TodayDate = TodayDateTime->date();
    CurrencyName = EVal->text();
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
    SaveSetup();
    done(QDialog::Accepted);
}

bool ShowSetupDialog()
{
    std::unique_ptr<TPageForm> page;
    std::unique_ptr<TDjbSetupForm> setup;
    try {
        page = std::make_unique<TPageForm>();
        setup = std::make_unique<TDjbSetupForm>(page.get());
    } catch (const std::exception &) {
        return false;
    }
    page->BCurrent->hide();
    page->BSave->hide();
    page->BYes->show();
    const int r = Modal::run(setup.get());
    return r == QDialog::Accepted || r == TDjbSetupForm::ResultYes;
}
