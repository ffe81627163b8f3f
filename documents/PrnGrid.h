#pragma once

// The print engine: lays out titles, running text and tables (string grids
// whose row 0 holds the headers) on a PrintCanvas, page by page.
//
// Nothing is stored: a caller walks through its whole document every time it
// needs a page, and only the pages in the walk's range from..to are drawn; the
// same walk counts the pages (from = to = 0 draws nothing). Per table column:
//   ColAlign 1 left, 2 right, 3 centred, 4 number aligned on the decimal sign;
//   ColPrint 1 always, 0 only when a data cell is not empty, 255 (-1) never.
// A table wider than the page is cut into strips (the key column repeated on
// each); a column wider than any page is printed after its table as a
// two-column table (key, column) with its texts wrapped.

#include <QString>
#include <QStringList>

#include "core/DclDjb.h"

class PrintCanvas;
class StringGrid;

// Page measures in device pixels of the canvas.
struct TPageGeometry {
    int CellGap = 0;  // free space on each side of a cell's text
    int LineStep = 0; // height of a table row (PrintGrid sets it)
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
    int PageWidth = 0;
    int PageHeight = 0;
    int FooterZone = 0; // kept free at the foot of the page
};

// One walk through a document: where it draws, what it draws and where the
// pen stands.
struct TPrintWalk {
    PrintCanvas *Canvas = nullptr;
    TPageGeometry Geometry;
    bool Preview = false;
    int Scale = 100; // zoom percentage of the preview
    int From = 0;    // page range of the walk
    int To = 0;
    QString Footer;      // printed with the page number on every page
    int NormalSize = 10; // the print font's size in points
    double LineSpacing = 1.0;
    QChar DecimalSeparator = QLatin1Char('.');

    int X = 0;
    int Y = 0;
    int Page = 1;
    bool Draw = false; // the current page is drawn (inside the table steps)

    // Starts at the top-left of page 1.
    void begin();
    // A size in points at factor x the normal size, scaled in preview.
    int size(double factor = 1.0) const;
    // The line step of running text at the canvas's current font.
    int textStep() const;
};

// Rounds to the nearest integer, halves to even.
int RoundHalfEven(double value);

bool PageInRange(int page, int from, int to);
// Moves to the next page; a printer starts a new sheet when both pages are drawn.
void StartNewPage(TPrintWalk &walk);
void PrintFooter(TPrintWalk &walk);
// One line at 1.2 x the normal size; y does not move. Alignment 0 or 1 at the
// left margin, 2 ending at the right margin, 3 centred.
void PrintTitle(TPrintWalk &walk, const QString &text, bool bold, int alignment);
// One item of running text (at most 255 characters); alignment 0 continues
// the line, wrapping to the next one when the item would pass the margin.
void PrintTextItem(TPrintWalk &walk, const QString &text, bool bold, int alignment);
void NewLine(TPrintWalk &walk);

struct TGridResult {
    int RightEdge = 0;
    int BottomY = 0;
    // Not empty when the table had columns wider than the page.
    QString WideColumnNote;
};

// Draws one table at the walk's position; afterwards y stands one text line
// below it.
TGridResult PrintGrid(TPrintWalk &walk, const StringGrid &grid, const ArManyYesCols &colAlign,
                      const ArManyYesCols &colPrint, int keyColumn, bool bold, bool keepLayout);

// Cuts a text into pieces no wider than room: after the last blank or one of
// ")*+-/|" where there is one at position 2 or later, else hard.
QStringList WrapPieces(const PrintCanvas &canvas, const QString &text, int room);
