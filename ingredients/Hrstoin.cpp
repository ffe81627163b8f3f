#include "ingredients/Hrstoin.h"

#include <QComboBox>
#include <QVBoxLayout>

THrStoinForm::THrStoinForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HrStoinForm"));
    auto *layout = new QVBoxLayout(this);
    CSuhoAll = new QComboBox(this);
    CSuhoAll->setObjectName(QStringLiteral("CSuhoAll"));
    layout->addWidget(CSuhoAll);
    layout->addStretch(1);
    resize(700, 500);
}
