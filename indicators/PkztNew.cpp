#include "indicators/PkztNew.h"

#include <QAction>
#include <QMenuBar>
#include <QVBoxLayout>

TGreenPokazForm::TGreenPokazForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GreenPokazForm"));
    setWindowTitle(QStringLiteral("Показатели"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("GreenPokazMenu"));
    NSinh = bar->addAction(QStringLiteral("Синхронизация"));
    NSinh->setObjectName(QStringLiteral("NSinh"));
    layout->setMenuBar(bar);
    resize(800, 600);
}
