#pragma once

// The printer that printouts go to for the whole run: the printer setup
// dialogs change it, the previews measure their page with it.

#include <QString>

class QPrinter;
class QWidget;

QPrinter &CurrentPrinter();
// The printer setup dialog on the current printer; false when cancelled.
bool RunPrinterSetup(QWidget *parent);

// A page's size and the printer it is printed on, to tell whether a printer
// setup changed the printed pages.
struct PrinterState {
    int orientation = 0;
    QString printerName;
    int pageWidth = 0;
    int pageHeight = 0;
    bool operator==(const PrinterState &) const = default;
};
PrinterState CurrentPrinterState();
