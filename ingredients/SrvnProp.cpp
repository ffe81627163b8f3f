#include "ingredients/SrvnProp.h"

TSrvnPropForm::TSrvnPropForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SrvnPropForm"));
    setWindowTitle(QStringLiteral("Характеристики"));
    resize(600, 400);
}
