#include <QApplication>

#include "ration/MainDjb.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelta2004"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelta2004"));

    TDAJBIFORM window;
    DAJBIFORM = &window;
    if (!window.FormCreate())
        return 1;
    window.showMaximized();
    return app.exec();
}
