/*
 * Writes grids and text lines into a worksheet cell by cell and opens the finished workbook.
 * GridToExcel picks the columns, then asks ExcelNumber whether each text is a number; numbers get
 * a format from ExcelNumberFormat, other texts pass through ExcelSafeText. Both export functions
 * report the last row they used, so a caller can place the next block below it.
 */
#include "documents/ToExcel.h"

#include <QApplication>
#include <QDir>

#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/office/Workbook.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FontInfo.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/StringGrid.h"

int ExcelColumnLimit = 256;

namespace {

QString printFontName()
{
    return PrinterFont.Name.isEmpty() ? QApplication::font().family() : PrinterFont.Name.text();
}

// The result is at least 1 whatever the application font reports.
int printFontSize()
{
    return PrinterFont.Size > 0 ? PrinterFont.Size : qMax(1, fontPointSize(QApplication::font()));
}

// Number columns (4) go right, since a cell has no alignment on the separator.
int excelAlign(int colAlign)
{
    switch (colAlign) {
    case 2:
    case 4:
        return office::AlignRight;
    case 3:
        return office::AlignCenter;
    default:
        return office::AlignLeft;
    }
}

} // namespace

QString ExcelSafeText(const QString &text)
{
    QString r = text;
    r.replace(QLatin1Char('-'), QChar(0x2013));
    return r;
}

QString ExcelColumnName(int column)
{
    QString name;
    while (column > 0) {
        // The letters have no zero, hence the column - 1 in both steps: 28 gives B, then 27 / 26 =
        // 1 gives A, so "AB"; 52 gives "AZ".
        const int d = (column - 1) % 26;
        name.prepend(QChar(u'A' + d));
        column = (column - 1) / 26;
    }
    return name;
}

QString ExcelCellName(int row, int column)
{
    return ExcelColumnName(column) + QString::number(row);
}

bool ExcelNumber(const QString &text, double &value)
{
    if (text.isEmpty())
        return false;
    QString s = text;
    // A point is exchanged only when the system's separator is absent from the text: with a
    // decimal comma "12.5" is read as "12,5".
    if (LocaleDecimalSeparator != u'.' && !s.contains(LocaleDecimalSeparator))
        s.replace(QLatin1Char('.'), LocaleDecimalSeparator);
    bool ok = false;
    double v = 0.0;
    // Any number: the lower bound above the upper one.
    ReadRealSilent(s, v, 6, 1.0, 0.0, ok);
    // On failure the caller's value stays untouched.
    if (ok)
        value = v;
    return ok;
}

QString ExcelNumberFormat(const QString &text)
{
    const QString s = text.trimmed();
    if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return QString();
    qsizetype sep = s.lastIndexOf(LocaleDecimalSeparator);
    if (sep < 0)
        sep = s.lastIndexOf(QLatin1Char('.'));
    int decimals = 0;
    // Counting stops at the first character that is no digit. "12,50" with a decimal comma has two
    // decimals and gives "0.00"; the format itself is always written with a point.
    if (sep >= 0)
        for (qsizetype i = sep + 1; i < s.size() && s.at(i).isDigit(); ++i)
            ++decimals;
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
}

void GridToExcel(office::Worksheet &sheet, int startRow, int startColumn, int &lastRow,
                 int &lastColumn, const StringGrid &grid, ArManyYesCols &colAlign,
                 ArManyYesCols &colPrint)
{
    const int cols = grid.colCount();
    const int rows = grid.rowCount();
    while (colPrint.size() < cols)
        colPrint.append(0);
    while (colAlign.size() < cols)
        colAlign.append(1);
    // Set before any return, so a call that writes nothing still reports start - 1.
    lastRow = startRow - 1;
    lastColumn = startColumn - 1;
    if (cols == 0 || rows == 0)
        return;
    QList<int> shown;
    for (int c = 0; c < cols; ++c) {
        if (colPrint[c] != 0 && colPrint[c] != 1)
            continue;
        bool filled = false;
        for (int r = 1; r < rows && !filled; ++r)
            filled = !grid.cell(c, r).isEmpty();
        // A table of headers only keeps its columns: its header line is
        // what it has to show.
        if (!filled && rows > 1)
            continue;
        shown << c;
    }
    if (startRow < 1 || startColumn < 1 || startColumn > ExcelColumnLimit)
        return;
    // Columns past the limit are left out: starting at 250 with a limit of 256, ten shown columns
    // are cut to seven.
    const int written = qMin(int(shown.size()), ExcelColumnLimit - startColumn + 1);
    lastRow = startRow - 1 + rows;
    lastColumn = startColumn - 1 + written;
    const QString fontName = printFontName();
    const int fontSize = printFontSize();
    for (int i = 0; i < written; ++i) {
        const int c = shown[i];
        const int col = startColumn + i;
        const int align = excelAlign(colAlign[c]);
        for (int r = 0; r < rows; ++r) {
            const int row = startRow + r;
            const QString text = grid.cell(c, r);
            double number = 0.0;
            if (!text.isEmpty()) {
                // The number test must see the original text, because ExcelSafeText would turn a
                // minus sign into a dash.
                if (ExcelNumber(text, number)) {
                    sheet.setNumber(row, col, number);
                    sheet.setNumberFormat(row, col, ExcelNumberFormat(text));
                } else
                    sheet.setText(row, col, ExcelSafeText(text));
            }
            sheet.setAlign(row, col, align);
            sheet.setFont(row, col, fontName, fontSize);
        }
        // Only ever widens, so tables placed below one another keep the widest column. A grid
        // width of 100 asks for 13.57.
        sheet.setColumnWidth(col, qMax(sheet.columnWidth(col), grid.colWidth(c) * 0.1357));
    }
}

void LinesToExcel(office::Worksheet &sheet, int startRow, int startColumn, const QStringList &lines,
                  int &lastRow)
{
    // Already correct for the early return; the real last row replaces it after the loop.
    lastRow = startRow - 1;
    if (lines.isEmpty() || startRow < 1 || startColumn < 1 || startColumn > ExcelColumnLimit)
        return;
    const QString fontName = printFontName();
    const int fontSize = printFontSize();
    for (int i = 0; i < lines.size(); ++i) {
        const int row = startRow + i;
        sheet.setText(row, startColumn, ExcelSafeText(lines[i]));
        sheet.setAlign(row, startColumn, office::AlignLeft);
        sheet.setFont(row, startColumn, fontName, fontSize);
    }
    lastRow = startRow + int(lines.size()) - 1;
}

QString WorkbookNotOpenedText(const QString &fileName)
{
    return QStringLiteral("Файлът е записан в\n") + QDir::toNativeSeparators(fileName) +
           QStringLiteral("\nно не може да бъде отворен: няма програма за електронни таблици.");
}

// False means only that no application opened the workbook; the message is shown here, so the
// caller need not report it again.
bool OpenWrittenWorkbook(const QString &fileName)
{
    if (office::openDocument(fileName))
        return true;
    Hourglass::suspend();
    Dialogs::information(WorkbookNotOpenedText(fileName));
    return false;
}
