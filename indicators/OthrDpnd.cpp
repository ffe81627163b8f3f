/*
 * Converts a dependency coefficient between the working measures of two indicators and the
 * measures picked for them. LKoef holds the coefficient in the working measures and is the result;
 * EKoef shows it in the current ones. Picking a measure recomputes EKoef from LKoef, and leaving
 * EKoef recomputes LKoef from the typed text. The caller fills LDRab, LORab and LVhod, and hides
 * Panel2 when there is no determining indicator, before Prepare runs.
 */
#include "indicators/OthrDpnd.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Measure.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/ui/CommandGuard.h"

namespace {

double factorOf(const QComboBox *box)
{
    // A name that is not found gives factor 1, which leaves the value unchanged whether it
    // multiplies or divides.
    const int m = MeasureByName(box->currentText());
    return m > 0 ? Measures[m].Factor : 1.0;
}

// Fills a list with the measures of the working measure's kind.
void fillMeasures(QComboBox *box, const QString &working)
{
    box->clear();
    const int w = MeasureByName(working);
    // An unknown working measure leaves the list empty with no current index, and CDpndChange then
    // does nothing.
    if (w == 0)
        return;
    for (int m = 1; m <= MeasureCount; ++m)
        if (Measures[m].Kind == Measures[w].Kind)
            box->addItem(Measures[m].Name);
    box->setCurrentText(working);
}

// Counts by the locale's separator alone: where that is a comma, "12,50" gives 5 - 2 - 1 = 2 and a
// text without a comma gives 0.
int decimalsTyped(const QString &text)
{
    const QString t = text.trimmed();
    const int at = int(t.indexOf(LocaleDecimalSeparator));
    return at < 0 ? 0 : int(t.size()) - at - 1;
}

// Starts at 4 decimals and adds one while RealToText returns an empty text. A value such as
// 0.000003, which rounds to zero at 4 and at 5 decimals, appears at 6.
QString writeRising(double v)
{
    QString text;
    for (int prec = 4; prec <= 35 && text.isEmpty(); ++prec)
        text = RealToText(0, prec, true, v);
    return TrimTrailingZeros(text);
}

} // namespace

QString CoefficientToCurrent(double working, double curDep, double workDep, double workDet,
                             double curDet, bool useDeterminant)
{
    // The coefficient grows with the dependent measure's factor and shrinks with the determining
    // one's. For 0.5 with dependent factors 1 (working) and 1000 (current), and determining
    // factors 1 and 10: 0.5 * 1000 / 1 = 500, then 500 * 1 / 10 = 50.
    double v = working * curDep / workDep;
    if (useDeterminant)
        v = v * workDet / curDet;
    return writeRising(v);
}

TOthDpndDimForm::TOthDpndDimForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OthDpndDimForm"));
    setWindowTitle(QStringLiteral("КОЕФИЦИЕНТ В ДРУГИ МЕРНИ ЕДИНИЦИ"));
    auto *v = new QVBoxLayout(this);
    auto label = [this](const QString &name, const QString &text, QWidget *parent) {
        auto *l = new QLabel(text, parent);
        if (!name.isEmpty())
            l->setObjectName(name);
        return l;
    };
    auto *dep = new QWidget(this);
    auto *dg = new QGridLayout(dep);
    Label6 = label(QStringLiteral("Label6"), QStringLiteral("ЗАВИСИМ ПОКАЗАТЕЛ"), dep);
    dg->addWidget(Label6, 0, 0, 1, 2);
    dg->addWidget(label(QString(), QStringLiteral("Мерки"), dep), 1, 0);
    dg->addWidget(label(QString(), QStringLiteral("Работна:"), dep), 2, 0);
    LDRab = label(QStringLiteral("LDRab"), QString(), dep);
    dg->addWidget(LDRab, 2, 1);
    dg->addWidget(label(QString(), QStringLiteral("Текуща:"), dep), 3, 0);
    CDpnd = new QComboBox(dep);
    CDpnd->setObjectName(QStringLiteral("CDpnd"));
    dg->addWidget(CDpnd, 3, 1);
    v->addWidget(dep);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *og = new QGridLayout(Panel2);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("ОПРЕДЕЛЯЩ ПОКАЗАТЕЛ"), Panel2);
    og->addWidget(Label4, 0, 0, 1, 2);
    og->addWidget(label(QString(), QStringLiteral("Мерки"), Panel2), 1, 0);
    og->addWidget(label(QString(), QStringLiteral("Работна:"), Panel2), 2, 0);
    LORab = label(QStringLiteral("LORab"), QString(), Panel2);
    og->addWidget(LORab, 2, 1);
    og->addWidget(label(QString(), QStringLiteral("Текуща:"), Panel2), 3, 0);
    COpr = new QComboBox(Panel2);
    COpr->setObjectName(QStringLiteral("COpr"));
    og->addWidget(COpr, 3, 1);
    v->addWidget(Panel2);

    auto *koef = new QWidget(this);
    auto *kg = new QGridLayout(koef);
    kg->addWidget(label(QString(), QStringLiteral("КОЕФИЦИЕНТ"), koef), 0, 0, 1, 2);
    kg->addWidget(label(QString(), QStringLiteral("Стойности"), koef), 1, 0);
    kg->addWidget(label(QString(), QStringLiteral("Първоначална:"), koef), 2, 0);
    LVhod = label(QStringLiteral("LVhod"), QString(), koef);
    kg->addWidget(LVhod, 2, 1);
    kg->addWidget(label(QString(), QStringLiteral("Работна:"), koef), 3, 0);
    LKoef = label(QStringLiteral("LKoef"), QString(), koef);
    kg->addWidget(LKoef, 3, 1);
    kg->addWidget(label(QString(), QStringLiteral("Текуща:"), koef), 4, 0);
    EKoef = new QLineEdit(koef);
    EKoef->setObjectName(QStringLiteral("EKoef"));
    kg->addWidget(EKoef, 4, 1);
    v->addWidget(koef);

    auto *buttons = new QHBoxLayout;
    BSave = new QPushButton(QStringLiteral("Да"), this);
    BSave->setObjectName(QStringLiteral("BSave"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    buttons->addStretch();
    buttons->addWidget(BSave);
    buttons->addSpacing(15);
    buttons->addWidget(BCancel);
    buttons->addStretch();
    v->addLayout(buttons);
    ConnectCommand(BSave, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both lists share one handler, since each new coefficient is computed from the two choices
    // together.
    connect(CDpnd, &QComboBox::currentIndexChanged, this, &TOthDpndDimForm::CDpndChange);
    connect(COpr, &QComboBox::currentIndexChanged, this, &TOthDpndDimForm::CDpndChange);
    connect(EKoef, &QLineEdit::editingFinished, this, [this] {
        // Text set by the program is not marked as modified, so passing through the field without
        // typing leaves LKoef at its value.
        if (EKoef->isModified())
            EKoefExit();
    });
}

void TOthDpndDimForm::showEvent(QShowEvent *event)
{
    // A caller may run Prepare before the show; the flag then keeps it from running a second time.
    if (!m_prepared)
        Prepare();
    QDialog::showEvent(event);
}

void TOthDpndDimForm::Prepare()
{
    m_prepared = true;
    // The lists are filled before LKoef gets its value, so a change signal at this point would
    // convert whatever text LKoef held before.
    const QSignalBlocker b1(CDpnd);
    const QSignalBlocker b2(COpr);
    fillMeasures(CDpnd, LDRab->text());
    // isHidden tells whether the panel itself was hidden. isVisible would also be false merely
    // because the dialog is not on screen yet.
    if (!Panel2->isHidden())
        fillMeasures(COpr, LORab->text());
    double v = 0.0;
    bool ok = true;
    // LVhod is the input. If it is no number it is cleared, and the empty text goes on into EKoef
    // and LKoef.
    ReadReal(LVhod->text(), v, 6, 1, -1, ok);
    if (!ok)
        LVhod->clear();
    EKoef->setText(LVhod->text());
    LKoef->setText(LVhod->text());
}

// Starts from LKoef each time, so picking several measures in turn does not add up rounding from
// the texts shown in between. With no coefficient there is nothing to convert.
void TOthDpndDimForm::CDpndChange()
{
    if (LKoef->text().isEmpty() || CDpnd->currentIndex() < 0)
        return;
    // The determining pair takes part when its panel is in use and its measure differs from the
    // working one; otherwise both of its factors are passed as 1 and ignored.
    const bool det = !Panel2->isHidden() && COpr->currentText() != LORab->text();
    EKoef->setText(CoefficientToCurrent(TextToReal(LKoef->text()), factorOf(CDpnd),
                                        Measures[MeasureByName(LDRab->text())].Factor,
                                        det ? Measures[MeasureByName(LORab->text())].Factor : 1.0,
                                        det ? factorOf(COpr) : 1.0, det));
}

bool TOthDpndDimForm::EKoefExit()
{
    const QString typed = EKoef->text().trimmed();
    const int d = decimalsTyped(typed);
    double v = 0.0;
    bool ok = true;
    ReadReal(typed, v, d, 1, -1, ok);
    // A refused text stays marked as modified, so done() checks it again and does not close over
    // it.
    if (!ok) {
        EKoef->setFocus();
        return false;
    }
    EKoef->setModified(false);
    // Zero at the typed number of decimals counts as no coefficient: the result is cleared, and
    // the call still succeeds.
    if (RealEqual(d, v, 0.0)) {
        LKoef->clear();
        return true;
    }
    EKoef->setText(NormalizeRealText(typed));
    const bool depDiffers = CDpnd->currentText() != LDRab->text();
    const bool detDiffers = !Panel2->isHidden() && COpr->currentText() != LORab->text();
    // With both measures equal to the working ones the text is copied, which keeps the decimals as
    // typed and avoids a pass through writeRising.
    if (!depDiffers && !detDiffers) {
        LKoef->setText(EKoef->text());
        return true;
    }
    // The reverse of CoefficientToCurrent, with each ratio turned over: 50 * 10 / 1 = 500 for the
    // determining pair, then 500 * 1 / 1000 = 0.5 for the dependent one.
    if (detDiffers)
        v = v * factorOf(COpr) / Measures[MeasureByName(LORab->text())].Factor;
    if (depDiffers)
        v = v * Measures[MeasureByName(LDRab->text())].Factor / factorOf(CDpnd);
    LKoef->setText(writeRising(v));
    return true;
}

void TOthDpndDimForm::done(int result)
{
    // A value typed and confirmed at once is converted before the close.
    if (result == QDialog::Accepted && EKoef->isModified() && !EKoefExit())
        return;
    QDialog::done(result);
}
