#include "ingredients/FullCeni.h"

TFullCeniForm::TFullCeniForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FullCeniForm"));
    setWindowTitle(QStringLiteral("Разгънат ценоразпис"));
    resize(700, 500);
}
