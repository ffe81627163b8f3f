#include "indicators/Params.h"

TParamsForm::TParamsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParamsForm"));
    setWindowTitle(QStringLiteral("Параметри"));
    resize(600, 400);
}

void TParamsForm::done(int result)
{
    // Nothing is edited here yet, so no designation changes.
    OznChanged = false;
    QDialog::done(result);
}
