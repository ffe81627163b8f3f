#include "indicators/Params.h"

#include "core/IZP.h"

TParamsForm::TParamsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParamsForm"));
    setWindowTitle(QStringLiteral("Параметри"));
    resize(600, 400);
}

void TParamsForm::done(int result)
{
    OldFormulaParams = FormulaParams;
    BuildFormulaParams();
    OldFormulaParams.clear();
    QDialog::done(result);
}
