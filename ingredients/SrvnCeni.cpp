#include "ingredients/SrvnCeni.h"

TSrvnCeniForm::TSrvnCeniForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SrvnCeniForm"));
    setWindowTitle(QStringLiteral("Редакция на цени"));
    resize(600, 400);
}
