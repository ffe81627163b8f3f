#include "platform/print/CurrentPrinter.h"

#include <QPrintDialog>
#include <QPrinter>

#include "platform/ui/Modal.h"

QPrinter &CurrentPrinter()
{
    // Kept to the end of the process: a printer outliving the application
    // object must not be torn down after it.
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

PrinterState CurrentPrinterState()
{
    QPrinter &p = CurrentPrinter();
    const QRect page = p.pageLayout().paintRectPixels(p.resolution());
    return {int(p.pageLayout().orientation()), p.printerName(), page.width(), page.height()};
}

bool RunPrinterSetup(QWidget *parent)
{
    QPrintDialog dialog(&CurrentPrinter(), parent);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.setWindowTitle(QStringLiteral("Принтер"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    return Modal::run(&dialog) == QDialog::Accepted;
}
