#include "ration/MainDjb.h"

TDAJBIFORM *DAJBIFORM = nullptr;

TDAJBIFORM::TDAJBIFORM(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("DAJBIFORM"));
    setWindowTitle(QStringLiteral("Zelta2004"));
    resize(1024, 720);
}

TDAJBIFORM::~TDAJBIFORM()
{
    if (DAJBIFORM == this)
        DAJBIFORM = nullptr;
}
