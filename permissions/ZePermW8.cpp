#include <QApplication>

#include "permissions/ZeUsrPermW8.h"

// ZePermW8: grants a group of the machine's users write access to the data
// root of Zelta2004, so that every user can work with the one database.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZePermW8"));
    TForm1 form;
    Form1 = &form;
    form.show();
    const int rc = QApplication::exec();
    Form1 = nullptr;
    return rc;
}
