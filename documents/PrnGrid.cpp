/*
 * Lays out text and tables on a canvas by moving one TPrintWalk through the document, which holds
 * the pen position, page number and range that every function here reads or changes. Text goes
 * through PrintTitle, PrintTextItem and NewLine, while PrintGrid hands a table to a GridPrinter
 * that measures the columns, splits them into strips and prints these row by row. Positions
 * advance on pages that are not drawn too, so a counting walk breaks pages where a drawing walk
 * does. Call begin first, with Canvas and Geometry set, because all measures come from the
 * canvas's current font.
 */
#include "documents/PrnGrid.h"

#include <cmath>

#include "platform/print/PrintCanvas.h"
#include "platform/ui/StringGrid.h"

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

void TPrintWalk::begin()
{
    X = Geometry.Left;
    Y = Geometry.Top;
    Page = 1;
    Draw = PageInRange(Page, From, To);
}

// With NormalSize 10, factor 1.2 and Scale 150 the preview gets 10 * 1.2 * 150 / 100 = 18, the
// printer 12.
int TPrintWalk::size(double factor) const
{
    return Preview ? RoundHalfEven(NormalSize * factor * Scale / 100.0)
                   : RoundHalfEven(NormalSize * factor);
}

// Follows whatever font the canvas holds now, so set the font before asking for a step or a break.
int TPrintWalk::textStep() const
{
    return RoundHalfEven(Canvas->fontHeight() * LineSpacing);
}

bool PageInRange(int page, int from, int to)
{
    // This must come before the next test: 0..0 draws nothing, whereas a negative or reversed
    // range, such as 3..0, draws every page.
    if (from == 0 && to == 0)
        return false;
    if (from < 0 || to < 0 || to < from)
        return true;
    return from <= page && page <= to;
}

void StartNewPage(TPrintWalk &walk)
{
    // Taken before Page moves on. With the range 2..3, going from 1 to 2 asks for no sheet because
    // nothing is on the first one yet, 2 to 3 asks for one, and 3 to 4 for none. X is left as it
    // is, so callers reset it themselves.
    const bool wasDrawn = PageInRange(walk.Page, walk.From, walk.To);
    ++walk.Page;
    walk.Draw = PageInRange(walk.Page, walk.From, walk.To);
    if (!walk.Preview && wasDrawn && walk.Draw)
        walk.Canvas->newPage();
    walk.Y = walk.Geometry.Top;
}

// Can run in the middle of a text line or table, so it puts back the size and weight it found; the
// callers' measures depend on them. The engine draws it only from breakPage, so the last page gets
// a footer only by a direct call.
void PrintFooter(TPrintWalk &walk)
{
    PrintCanvas &c = *walk.Canvas;
    const TPageGeometry &g = walk.Geometry;
    const bool bold = c.bold();
    const int size = c.fontSize();
    c.setBold(false);
    c.setFontSize(walk.size(0.8));
    const QString number = QString::number(walk.Page);
    const int nx = g.PageWidth - g.Right - c.textWidth(number) - 2;
    const int y = g.PageHeight - c.fontHeight() - 2;
    QString text = walk.Footer.left(255);
    // The text may take 80% of the space between the left margin and the page number. It is
    // shortened one character at a time until it fits, and left out if nothing remains.
    const int room = RoundHalfEven((nx - g.Left) * 0.8);
    while (!text.isEmpty() && c.textWidth(text) > room)
        text.chop(1);
    if (!text.isEmpty())
        c.drawText(g.Left, y, text);
    c.drawText(nx, y, number);
    c.setFontSize(size);
    c.setBold(bold);
}

namespace {

// Alignment 0 falls to the default and keeps the current x. The width must be measured in the font
// the text will be drawn with.
int alignedX(const TPrintWalk &walk, int alignment, int width, int current)
{
    const TPageGeometry &g = walk.Geometry;
    switch (alignment) {
    case 1:
        return g.Left;
    case 2:
        return g.PageWidth - g.Right - width;
    case 3:
        return g.Left + RoundHalfEven((g.PageWidth - g.Left - g.Right - width) * 0.5);
    default:
        return current;
    }
}

// Text stops above the bottom margin and the footer zone added together, table rows above the
// larger of the two. With PageHeight 1000, Bottom 50 and FooterZone 40 the limits are 910 and 950.
bool textBreakDue(const TPrintWalk &walk)
{
    const TPageGeometry &g = walk.Geometry;
    return walk.Y + walk.textStep() > g.PageHeight - g.Bottom - g.FooterZone;
}

bool tableBreakDue(const TPrintWalk &walk)
{
    const TPageGeometry &g = walk.Geometry;
    return walk.Y + g.LineStep > g.PageHeight - qMax(g.Bottom, g.FooterZone);
}

// Ends the page (its footer when drawn) and starts the next one.
void breakPage(TPrintWalk &walk)
{
    // The footer has to be drawn before StartNewPage, which changes both the page number and the
    // canvas's sheet.
    if (PageInRange(walk.Page, walk.From, walk.To))
        PrintFooter(walk);
    StartNewPage(walk);
}

// The cast lets an entry count as 255 even where the element type is signed and holds it as -1. A
// column beyond the end of the array is not excluded.
bool never(const ArManyYesCols &colPrint, int c)
{
    return c < colPrint.size() && (colPrint[c] == -1 || quint8(colPrint[c]) == 255);
}

} // namespace

void PrintTitle(TPrintWalk &walk, const QString &text, bool bold, int alignment)
{
    PrintCanvas &c = *walk.Canvas;
    const int size = c.fontSize();
    const bool wasBold = c.bold();
    // Size and weight are set before the width is measured for the alignment, and restored
    // afterwards, unlike in PrintTextItem, which leaves its font on the canvas.
    c.setFontSize(walk.size(1.2));
    c.setBold(bold);
    const int x = alignedX(walk, alignment == 0 ? 1 : alignment, c.textWidth(text), walk.X);
    if (PageInRange(walk.Page, walk.From, walk.To))
        c.drawText(x, walk.Y, text);
    c.setFontSize(size);
    c.setBold(wasBold);
}

void PrintTextItem(TPrintWalk &walk, const QString &item, bool bold, int alignment)
{
    PrintCanvas &c = *walk.Canvas;
    const TPageGeometry &g = walk.Geometry;
    const QString text = item.left(255);
    c.setFontSize(walk.size());
    c.setBold(bold);
    const int width = c.textWidth(text);
    if (alignment == 0) {
        // An item wraps only when something already stands before it. One that is wider than the
        // whole line therefore stays at the left margin instead of moving down to a line where it
        // would not fit either.
        if (walk.X > g.Left && walk.X + width > g.PageWidth - g.Right) {
            walk.X = g.Left;
            if (textBreakDue(walk))
                breakPage(walk);
            else
                walk.Y += walk.textStep();
        }
    } else {
        walk.X = alignedX(walk, alignment, width, walk.X);
    }
    if (PageInRange(walk.Page, walk.From, walk.To))
        c.drawText(walk.X, walk.Y, text);
    // The blank is measured together with the text, so the next item with alignment 0 starts one
    // space further on. The margin test above leaves that blank out.
    walk.X += c.textWidth(text + QLatin1Char(' '));
}

// The step comes from the font of the last item printed. X is reset in both cases, since a page
// break moves only Y.
void NewLine(TPrintWalk &walk)
{
    if (textBreakDue(walk))
        breakPage(walk);
    else
        walk.Y += walk.textStep();
    walk.X = walk.Geometry.Left;
}

QStringList WrapPieces(const PrintCanvas &canvas, const QString &text, int room)
{
    static const QString breaks = QStringLiteral(" )*+-/|");
    QStringList pieces;
    QString rest = text;
    if (rest.isEmpty())
        return {QString()};
    while (!rest.isEmpty()) {
        // The longest prefix that fits (widths grow with the length).
        int lo = 0, hi = int(rest.size());
        // Testing the whole rest first spares the search for texts that fit in one piece.
        if (canvas.textWidth(rest) <= room) {
            lo = hi;
        } else {
            while (lo < hi) {
                // Rounding up is needed for the search to end: with lo 4 and hi 5, rounding down
                // would give mid 4 again and again.
                const int mid = (lo + hi + 1) / 2;
                if (canvas.textWidth(rest.left(mid)) <= room)
                    lo = mid;
                else
                    hi = mid - 1;
            }
        }
        QString piece = rest.left(lo);
        if (!piece.isEmpty() && piece.size() < rest.size()) {
            // The break character stays at the end of its piece. If four characters of "ab cd"
            // fit, the prefix "ab c" is cut back to "ab " and "cd" follows. Index 0 is not tried,
            // so a leading blank does not become a piece of its own.
            for (qsizetype i = piece.size() - 1; i >= 1; --i)
                if (breaks.contains(piece[i])) {
                    piece = piece.left(i + 1);
                    break;
                }
        }
        // When not even one character fits, the whole rest becomes the last piece; an empty piece
        // would never shorten the rest and the loop would not end.
        if (piece.isEmpty())
            piece = rest;
        pieces << piece;
        rest = rest.mid(piece.size());
    }
    return pieces;
}

namespace {

// The measures and the drawing of one PrintGrid call.
class GridPrinter {
public:
    // Keeps references to the walk, the grid and both arrays, so all must outlive the printer. The
    // key column is copied because measure and run may drop it by setting it to -1.
    GridPrinter(TPrintWalk &walk, const StringGrid &grid, const ArManyYesCols &colAlign,
                const ArManyYesCols &colPrint, int keyColumn)
        : w(walk), c(*walk.Canvas), g(walk.Geometry), grid(grid), align(colAlign), print(colPrint),
          key(keyColumn)
    {
    }

    TGridResult run(bool bold, bool keepLayout);

private:
    // Columns beyond the end of the array are aligned left.
    int alignOf(int col) const { return col < align.size() ? align[col] : 1; }
    void measure();
    void printStrip(const QList<int> &cols, int left, int right);
    void printRow(int row, const QList<int> &cols, int left, int right);
    void columnLines(const QList<int> &cols, int left, int top, int bottom);
    void printWide(int col);
    void placeInCell(const QString &text, int alignment, int cx, int width, int y);

    TPrintWalk &w;
    PrintCanvas &c;
    TPageGeometry &g;
    const StringGrid &grid;
    const ArManyYesCols &align;
    const ArManyYesCols &print;
    int key;
    int cols = 0, rows = 0;
    // The widest text a column other than the key may have; run takes the key column's cell off it
    // after measuring.
    int room = 0;
    int sepWidth = 0;
    // Text widths by grid column, without the CellGap on each side; a cell is width + 2 * CellGap
    // wide.
    QList<int> width, intWidth, fracWidth;
    QList<bool> printed;
    QList<int> wide;
    TGridResult result;
};

// Finds the text width of each column and drops the columns and the key that do not qualify. Run
// must have set the font first, as every width depends on it.
void GridPrinter::measure()
{
    const QChar sep = w.DecimalSeparator;
    sepWidth = c.textWidth(QString(sep));
    room = g.PageWidth - g.Left - g.Right - 2 * g.CellGap;
    for (int col = 0; col < cols; ++col) {
        if (!printed[col])
            continue;
        int wd = 0;
        if (alignOf(col) == 4) {
            // Both sides of the separator are measured apart, because the widest of each may come
            // from different rows. With digits 6 wide and a separator of 3, "12.5" and "3.125"
            // need 12 + 3 + 18 = 33, although neither text is wider than 27.
            int iw = 0, fw = 0;
            for (int r = 1; r < rows; ++r) {
                const QString cell = grid.cell(col, r);
                if (cell.isEmpty())
                    continue;
                const qsizetype at = cell.indexOf(sep);
                if (at < 0) {
                    iw = qMax(iw, c.textWidth(cell));
                } else {
                    iw = qMax(iw, c.textWidth(cell.left(at)));
                    fw = qMax(fw, c.textWidth(cell.mid(at + 1)));
                }
            }
            intWidth[col] = iw;
            fracWidth[col] = fw;
            wd = fw > 0 ? iw + sepWidth + fw : iw;
        } else {
            for (int r = 1; r < rows; ++r) {
                const QString cell = grid.cell(col, r);
                if (!cell.isEmpty())
                    wd = qMax(wd, c.textWidth(cell));
            }
        }
        // Tested before the header is measured; otherwise a header text would make an empty column
        // look filled.
        const bool whenFilled = col < print.size() && print[col] == 0;
        if (whenFilled && wd == 0) {
            printed[col] = false;
            if (col == key)
                key = -1;
            continue;
        }
        wd = qMax(wd, c.textWidth(grid.cell(col, 0)));
        width[col] = wd;
        // A key wider than half the line is not repeated but treated as an ordinary column. With a
        // room of 490 the limit is 245.
        if (col == key && wd > RoundHalfEven(room * 0.5))
            key = -1;
    }
}

TGridResult GridPrinter::run(bool bold, bool keepLayout)
{
    c.setPenColor(c.fontColor());
    c.setFontSize(w.size());
    c.setBold(bold);
    g.LineStep = RoundHalfEven(c.fontHeight() * w.LineSpacing);
    cols = grid.colCount();
    rows = grid.rowCount();
    // Preset to the walk's position, so a table without data rows returns a valid result and
    // leaves the pen where it was.
    result.RightEdge = w.X;
    result.BottomY = w.Y;
    if (cols == 0 || rows <= 1)
        return result;
    printed = QList<bool>(cols, true);
    for (int col = 0; col < cols; ++col)
        if (never(print, col))
            printed[col] = false;
    if (key >= cols)
        key = -1;
    // A valid key is printed even if its ColPrint entry says never.
    if (key >= 0)
        printed[key] = true;
    width = intWidth = fracWidth = QList<int>(cols, 0);
    measure();
    // Now any column within room fits on a line beside the key. On a line of 500 with a gap of 5,
    // room starts at 490; a key 90 wide leaves 390, and 390 + 10 + 100 = 500.
    if (key >= 0)
        room -= width[key] + 2 * g.CellGap;
    for (int col = 0; col < cols; ++col)
        if (printed[col] && col != key && width[col] > room) {
            printed[col] = false;
            wide << col;
            result.WideColumnNote =
                (QStringLiteral("   ") + grid.cell(col, 0) + QStringLiteral("\r\n")).left(255);
        }

    // The row steps test Draw rather than the range, so it is brought up to date here.
    w.Draw = PageInRange(w.Page, w.From, w.To);
    const int tableTop = w.Y;
    int top = w.Y;
    const int line = g.PageWidth - g.Left - g.Right;
    QList<int> strip;
    int stripWidth = 0;
    // Prints the collected strip and sets where the next one starts: with keepLayout at the
    // table's own height on a new page, otherwise one row step below the last strip.
    auto close = [&](bool last) {
        if (strip.isEmpty())
            return;
        // A repeated key is put in first; sorting returns it to its place in grid order.
        std::sort(strip.begin(), strip.end());
        const int right = w.X + stripWidth;
        result.RightEdge = right;
        w.Y = top;
        printStrip(strip, w.X, right);
        if (last)
            return;
        if (keepLayout) {
            breakPage(w);
            top = tableTop;
        } else {
            top = result.BottomY + g.LineStep;
        }
    };
    for (int col = 0; col < cols; ++col) {
        // A key to the right of the current column may already have been placed on this strip, and
        // must not be added twice.
        if (!printed[col] || strip.contains(col))
            continue;
        const int need = width[col] + 2 * g.CellGap;
        // With three columns of 200 each on a line of 500 and the first as key, the strips are 0,
        // 1 and then 0, 2.
        if (stripWidth + need > line && !strip.isEmpty()) {
            close(false);
            strip.clear();
            stripWidth = 0;
            if (key >= 0 && key != col) {
                strip << key;
                stripWidth = width[key] + 2 * g.CellGap;
            }
        }
        strip << col;
        stripWidth += need;
    }
    close(true);
    for (int col : wide)
        printWide(col);
    wide.clear();
    w.Y = result.BottomY + w.textStep();
    c.setBold(bold);
    return result;
}

// Each row draws only its upper line, so the bottom line and the column lines are added when a
// page or the strip ends. A break before row 0 just moves the start to the next page; later breaks
// also repeat the header row there.
void GridPrinter::printStrip(const QList<int> &strip, int left, int right)
{
    int partTop = w.Y;
    for (int r = 0; r < rows; ++r) {
        if (tableBreakDue(w)) {
            // Draw must be tested before breakPage, which sets it for the new page.
            if (r > 0 && w.Draw) {
                c.drawLine(left, w.Y, right, w.Y);
                columnLines(strip, left, partTop, w.Y);
            }
            breakPage(w);
            partTop = w.Y;
            if (r > 0)
                printRow(0, strip, left, right);
        }
        printRow(r, strip, left, right);
    }
    result.BottomY = w.Y;
    if (w.Draw) {
        c.drawLine(left, w.Y, right, w.Y);
        columnLines(strip, left, partTop, w.Y);
    }
}

void GridPrinter::columnLines(const QList<int> &strip, int left, int top, int bottom)
{
    int x = left;
    c.drawLine(x, top, x, bottom);
    for (int col : strip) {
        x += width[col] + 2 * g.CellGap;
        c.drawLine(x, top, x, bottom);
    }
}

void GridPrinter::printRow(int row, const QList<int> &strip, int left, int right)
{
    // Y moves by the same step as for a drawn row, which keeps page counts equal.
    if (!w.Draw) {
        w.Y += g.LineStep;
        return;
    }
    c.drawLine(left, w.Y, right, w.Y);
    const int ty = w.Y + RoundHalfEven((g.LineStep - c.fontHeight()) * 0.5);
    w.Y += g.LineStep;
    int cx = left;
    const QChar sep = w.DecimalSeparator;
    for (int col : strip) {
        const QString text = grid.cell(col, row);
        const int wd = width[col];
        const int a = alignOf(col);
        if (!text.isEmpty()) {
            if (a == 1) {
                c.drawText(cx + g.CellGap, ty, text);
            } else if (a == 3) {
                c.drawText(cx + RoundHalfEven((wd + 2 * g.CellGap - c.textWidth(text)) * 0.5), ty,
                           text);
            } else if (a == 4 && row > 0 && fracWidth[col] > 0) {
                const qsizetype at = text.indexOf(sep);
                const QString ip = at < 0 ? text : text.left(at);
                // Every separator of the column lands on one x. With cx 100, gap 5 and intWidth
                // 12, an integer part 6 wide starts at 112 and one 12 wide at 106, and both end at
                // 118.
                const int ix = cx + g.CellGap + intWidth[col] - c.textWidth(ip) + 1;
                c.drawText(ix, ty, ip);
                if (at >= 0) {
                    const int sx = ix + c.textWidth(ip);
                    c.drawText(sx, ty, QString(sep));
                    c.drawText(sx + sepWidth, ty, text.mid(at + 1));
                }
            } else if (a == 2 || a == 4) {
                c.drawText(cx + g.CellGap + wd - c.textWidth(text), ty, text);
            }
        }
        cx += wd + 2 * g.CellGap;
    }
}

// Any alignment but 2 and 3 goes left, 4 included.
void GridPrinter::placeInCell(const QString &text, int alignment, int cx, int wd, int y)
{
    if (text.isEmpty())
        return;
    const int tw = c.textWidth(text);
    if (alignment == 2)
        c.drawText(cx + g.CellGap + wd - tw, y, text);
    else if (alignment == 3)
        c.drawText(cx + RoundHalfEven((wd + 2 * g.CellGap - tw) * 0.5), y, text);
    else
        c.drawText(cx + g.CellGap, y, text);
}

// Prints one over-wide column as a table of its own, with the key beside it if there is one. All
// cells are first cut into pieces, each taking one row step, so a long cell can run on over a page
// break.
void GridPrinter::printWide(int col)
{
    struct WidthRec {
        bool First;
        QString Key;
        QString Piece;
    };
    QList<WidthRec> recs;
    for (int r = 0; r < rows; ++r) {
        const QStringList pieces = WrapPieces(c, grid.cell(col, r), room);
        for (int i = 0; i < pieces.size(); ++i)
            recs.append({i == 0, i == 0 && key >= 0 ? grid.cell(key, r) : QString(), pieces[i]});
    }
    const int keyWidth = key >= 0 ? width[key] + 2 * g.CellGap : 0;
    const int left = w.X;
    const int keyRight = left + keyWidth;
    // Room already excludes the key's cell, so this comes out at the full line width: 390 + 10 +
    // 100 = 500.
    const int right = left + room + 2 * g.CellGap + keyWidth;
    result.RightEdge = right;
    w.Y += g.LineStep;
    int partTop = w.Y;
    auto frame = [&](int top, int bottom) {
        c.drawLine(left, top, left, bottom);
        if (key >= 0)
            c.drawLine(keyRight, top, keyRight, bottom);
        c.drawLine(right, top, right, bottom);
    };
    auto piece = [&](const WidthRec &rec) {
        if (!w.Draw) {
            w.Y += g.LineStep;
            return;
        }
        // A line is drawn only above the first piece, which keeps the pieces of one cell together
        // as one row.
        if (rec.First)
            c.drawLine(left, w.Y, right, w.Y);
        const int ty = w.Y + RoundHalfEven((g.LineStep - c.fontHeight()) * 0.5);
        w.Y += g.LineStep;
        int cx = left;
        if (key >= 0) {
            placeInCell(rec.Key, alignOf(key), cx, width[key], ty);
            cx += keyWidth;
        }
        placeInCell(rec.Piece, alignOf(col), cx, room, ty);
    };
    for (int i = 0; i < recs.size(); ++i) {
        if (tableBreakDue(w)) {
            if (i > 0 && w.Draw) {
                // The part is closed with a line only if a new row begins here; a cell that
                // continues on the next page stays open at the bottom.
                if (recs[i].First)
                    c.drawLine(left, w.Y, right, w.Y);
                frame(partTop, w.Y);
            }
            breakPage(w);
            partTop = w.Y;
            if (i > 0)
                piece(recs[0]);
        }
        piece(recs[i]);
    }
    result.BottomY = w.Y;
    if (w.Draw) {
        c.drawLine(left, w.Y, right, w.Y);
        frame(partTop, w.Y);
    }
    w.Y = result.BottomY + w.textStep();
}

} // namespace

TGridResult PrintGrid(TPrintWalk &walk, const StringGrid &grid, const ArManyYesCols &colAlign,
                      const ArManyYesCols &colPrint, int keyColumn, bool bold, bool keepLayout)
{
    // A new printer for each call, so no measures carry over from one table to the next.
    GridPrinter printer(walk, grid, colAlign, colPrint, keyColumn);
    return printer.run(bold, keepLayout);
}
