#pragma once

// Tables and text lines of the previews written into a worksheet from a given
// cell downwards. Rows and columns count from 1; a column is written in the
// sheet's A1 name (1 A, 26 Z, 27 AA, 256 IV).

#include <QStringList>

#include "core/DclDjb.h"

class StringGrid;
namespace office {
class Worksheet;
}

// The highest worksheet column the exports use.
extern int ExcelColumnLimit;

// Every "-" replaced by an en dash, so that the spreadsheet never reads a
// text such as "12-15" as a date or a sum.
QString ExcelSafeText(const QString &text);
// The letters of a column number (1 A .. 26 Z, 27 AA); empty below 1.
QString ExcelColumnName(int column);
// The A1 name of a cell.
QString ExcelCellName(int row, int column);
// True when a cell's text reads as a number (the system's decimal separator
// or a point); the number in value.
bool ExcelNumber(const QString &text, double &value);
// The number format that shows a number cell with as many decimals as its
// text: "0", "0.00" ...; empty (the spreadsheet's own) for a text in
// exponent notation.
QString ExcelNumberFormat(const QString &text);

// Writes the grid's shown columns (ColPrint 0 or 1, and not all data cells
// empty) from the start cell: numbers as numbers, other texts as text,
// alignment per column, widths widened to the grid's, the print font. The
// arrays are lengthened to the column count (ColPrint 0, ColAlign 1). Last
// row and column: start - 1 when nothing was written.
void GridToExcel(office::Worksheet &sheet, int startRow, int startColumn, int &lastRow,
                 int &lastColumn, const StringGrid &grid, ArManyYesCols &colAlign,
                 ArManyYesCols &colPrint);
// Writes each line as text into the start column, downwards, left-aligned in
// the print font; last row: start row - 1 when nothing was written.
void LinesToExcel(office::Worksheet &sheet, int startRow, int startColumn, const QStringList &lines,
                  int &lastRow);

// The message that tells where a written workbook is when no application
// opens it.
QString WorkbookNotOpenedText(const QString &fileName);
// Opens a written workbook with the desktop's application; when none opens
// it, says where the file was written. True when it was opened.
bool OpenWrittenWorkbook(const QString &fileName);
