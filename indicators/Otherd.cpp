/*
 * Converts one value between its working measure and another measure of the same kind. Prepare
 * takes the caller's ValueText and WorkDim and fills the fields; picking a measure rewrites the
 * typed field from ValueText, and leaving the typed field converts the other way, back into
 * ValueText. Both directions go through the ratio of the two measures' factors. The caller has to
 * set its fields before the dialog is shown and reads ValueText after an accepted close.
 */
#include "indicators/Otherd.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Measure.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/ui/CommandGuard.h"

namespace {

// Accepts either decimal sign and looks for the point first: "12,345" gives 6 - 2 - 1 = 3, and a
// text without a sign gives 0.
int decimalsAfterSign(const QString &t)
{
    int at = int(t.indexOf(u'.'));
    if (at < 0)
        at = int(t.indexOf(u','));
    return at < 0 ? 0 : int(t.size()) - at - 1;
}

} // namespace

TOthDimForm::TOthDimForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OthDimForm"));
    setWindowTitle(QStringLiteral("СТОЙНОСТ В ДРУГА МЯРКА"));
    auto *v = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    v->addWidget(Label1);
    auto *work = new QGridLayout;
    work->addWidget(new QLabel(QStringLiteral("Работи се с:"), this), 0, 0);
    work->addWidget(new QLabel(QStringLiteral("Мярка: "), this), 1, 0);
    work->addWidget(new QLabel(QStringLiteral("Първоначална стойност: "), this), 2, 0);
    work->addWidget(new QLabel(QStringLiteral("Нова стойност: "), this), 3, 0);
    DimWorking = new QLabel(this);
    DimWorking->setObjectName(QStringLiteral("DimWorking"));
    DimWorking->setStyleSheet(QStringLiteral("background: yellow"));
    OldWorking = new QLabel(this);
    OldWorking->setObjectName(QStringLiteral("OldWorking"));
    NewWorking = new QLabel(this);
    NewWorking->setObjectName(QStringLiteral("NewWorking"));
    NewWorking->setStyleSheet(QStringLiteral("background: yellow"));
    work->addWidget(DimWorking, 1, 1);
    work->addWidget(OldWorking, 2, 1);
    work->addWidget(NewWorking, 3, 1);
    v->addLayout(work);
    auto *other = new QGridLayout;
    other->addWidget(new QLabel(QStringLiteral("Другата мярка е:"), this), 0, 0);
    other->addWidget(new QLabel(QStringLiteral("Нова стойност в другата мярка:"), this), 1, 0);
    CDimOther = new QComboBox(this);
    CDimOther->setObjectName(QStringLiteral("CDimOther"));
    ENewOther = new QLineEdit(this);
    ENewOther->setObjectName(QStringLiteral("ENewOther"));
    other->addWidget(CDimOther, 0, 1);
    other->addWidget(ENewOther, 1, 1);
    v->addLayout(other);
    auto *buttons = new QHBoxLayout;
    BYes = new QPushButton(QStringLiteral("Да"), this);
    BYes->setObjectName(QStringLiteral("BYes"));
    BNo = new QPushButton(QStringLiteral("Отказ"), this);
    BNo->setObjectName(QStringLiteral("BNo"));
    buttons->addStretch();
    buttons->addWidget(BYes);
    buttons->addSpacing(15);
    buttons->addWidget(BNo);
    buttons->addStretch();
    v->addLayout(buttons);
    ConnectCommand(BYes, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BNo, &QPushButton::clicked, this, &QDialog::reject);
    connect(CDimOther, &QComboBox::currentIndexChanged, this, &TOthDimForm::CDimOtherChange);
    // Return emits returnPressed and then editingFinished. ENewOtherExit clears the modified flag,
    // so the second signal does not convert the same text again.
    connect(ENewOther, &QLineEdit::returnPressed, this, &TOthDimForm::ENewOtherExit);
    connect(ENewOther, &QLineEdit::editingFinished, this, [this] {
        if (ENewOther->isModified())
            ENewOtherExit();
    });
}

void TOthDimForm::showEvent(QShowEvent *event)
{
    // Prepare sets the flag itself, so showing the dialog again keeps what was typed.
    if (!m_prepared)
        Prepare();
    QDialog::showEvent(event);
}

void TOthDimForm::Prepare()
{
    m_prepared = true;
    ValueOk = true;
    double v = 0.0;
    bool ok = true;
    ReadReal(ValueText, v, 6, 1, -1, ok);
    // A text that is no number is dropped, and the dialog starts with empty values.
    if (!ok)
        ValueText = QString();
    ENewOther->setText(ValueText);
    NewWorking->setText(ValueText);
    OldWorking->setText(ValueText);
    // Filling the list changes its current index; unblocked, that would run CDimOtherChange for a
    // measure nobody picked.
    const QSignalBlocker block(CDimOther);
    CDimOther->clear();
    if (WorkDim >= 1 && WorkDim <= MeasureCount) {
        for (int m = 1; m <= MeasureCount; ++m)
            if (Measures[m].Kind == Measures[WorkDim].Kind)
                CDimOther->addItem(Measures[m].Name);
        CDimOther->setCurrentText(Measures[WorkDim].Name);
        DimWorking->setText(Measures[WorkDim].Name);
    }
    OtherDim = WorkDim;
}

// Converts from ValueText, which holds the working value, and not from the text on screen. With
// factors 1 for the working measure and 1000 for the other, 2.5 becomes 2.5 * 1000 / 1 = 2500.
void TOthDimForm::CDimOtherChange()
{
    OtherDim = MeasureByName(CDimOther->currentText());
    if (ValueText.isEmpty() || OtherDim == 0)
        return;
    if (OtherDim != WorkDim) {
        const double v = TextToReal(ValueText);
        ENewOther->setText(TrimTrailingZeros(
            RealToText(0, 5, true, v * Measures[OtherDim].Factor / Measures[WorkDim].Factor)));
    } else {
        ENewOther->setText(ValueText);
    }
    // The text was set by the program, so leaving the field must not convert it back.
    ENewOther->setModified(false);
}

void TOthDimForm::ENewOtherExit()
{
    ValueOk = true;
    const QString typed = ENewOther->text().trimmed();
    ValueText = typed;
    // Counted on the text as typed, before it is normalized; the check, the reading and the
    // comparison with zero below use this number.
    const int d = decimalsAfterSign(typed);
    ENewOther->setText(NormalizeRealText(typed));
    // Cleared ahead of the check, so a loss of focus during the check starts no second one.
    ENewOther->setModified(false);
    // CDimOtherChange leaves 0 here for a name it does not find; the working measure then stands
    // in, which keeps the index into Measures within range.
    if (OtherDim < 1 || OtherDim > MeasureCount)
        OtherDim = WorkDim;
    ValueOk = CheckMeasureValue(ENewOther->text(), OtherDim, d, AllowNegative, PkztName);
    if (!ValueOk) {
        ENewOther->setFocus();
        return;
    }
    double v = 0.0;
    bool ok = true;
    ReadReal(ENewOther->text(), v, d, 1, -1, ok);
    if (RealEqual(d, v, 0.0)) {
        NewWorking->clear();
    } else if (OtherDim == WorkDim) {
        NewWorking->setText(ENewOther->text());
        ValueText = ENewOther->text();
    } else {
        // The reverse of CDimOtherChange: with the same factors, 2500 * 1 / 1000 = 2.5, written at
        // the row's precision.
        ValueText =
            RealToText(0, Prec, true, v * Measures[WorkDim].Factor / Measures[OtherDim].Factor);
        NewWorking->setText(ValueText);
    }
}

// An empty field is accepted and returns an empty ValueText. Otherwise the field is checked once
// more, and a refused value keeps the dialog open because QDialog::done is not reached.
void TOthDimForm::done(int result)
{
    if (result == QDialog::Accepted) {
        if (ENewOther->text().trimmed().isEmpty()) {
            ValueText = QString();
        } else {
            ENewOtherExit();
            if (!ValueOk)
                return;
            double v = 0.0;
            bool ok = true;
            // Read again with up to 35 decimals and written with Prec decimals. This also brings a
            // value typed in the working measure to the row's precision, which ENewOtherExit
            // passes on as typed.
            ReadRealSilent(ENewOther->text(), v, 35, 1, -1, ok);
            ValueText =
                RealToText(0, Prec, true, v * Measures[WorkDim].Factor / Measures[OtherDim].Factor);
        }
    }
    QDialog::done(result);
}
