#include "norms/NormNew.h"

TNormForm::TNormForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NormForm"));
    resize(900, 600);
}
