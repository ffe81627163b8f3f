/*
 * Callers fill up to four string grids and the text around them, and a modal form lays these out
 * as pages on screen, on a printer or in a PDF file. PrepareContents first closes the gaps left by
 * empty grids; then RenderTables makes the same walk over title, blocks and grids whether the aim
 * is to count, paint or print, and only canvas, geometry and page range differ. Painting, page
 * turning and the warning about wide columns share the page count and the wide flag that the
 * latest preview walk left behind. Text and spreadsheet exports read the grids directly, without
 * page layout.
 */
#include "documents/WdtPrint.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QKeySequence>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "core/DimGrid.h"
#include "core/RealUtil.h"
#include "core/StpUtil.h"
#include "core/utility.h"
#include "documents/Colprint.h"
#include "documents/InText.h"
#include "documents/Mrgsetup.h"
#include "documents/TextGrid.h"
#include "documents/ToExcel.h"
#include "platform/office/Workbook.h"
#include "platform/print/PrintCanvas.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"
#include "platform/ui/SaveFileName.h"
#include "platform/ui/StringGrid.h"

namespace {

const char *const kGridNames[4] = {"NFirst", "NSecond", "NThird", "NFourth"};
const char *const kBlockNames[5] = {"NFirstStr", "NSecondStr", "NThirdStr", "NFourthStr",
                                    "NFiveStr"};
const char *const kBlockCaptions[5] = {
    "Печат на текста преди таблиците", "Печат на текста след първа таблица",
    "Печат на текста след втора таблица", "Печат на текста след трета таблица",
    "Печат на текста след четвърта таблица"};
// Percentages of the zoom menu. Each one also gives its item the name "N" plus the number, and
// ShowPreview looks for "N100", so 100 has to stay in the list.
const int kScales[10] = {100, 90, 80, 75, 70, 60, 50, 40, 30, 25};

int dpiOfScreen()
{
    return ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : 96;
}

// The application font is the base, and the stored record is applied over it only when it names a
// font. The size and colour helpers below have fallbacks of their own for the same unset record.
QFont printerQFont()
{
    FontInfo f;
    f.font = QApplication::font();
    if (!PrinterFont.Name.isEmpty())
        ApplyFontRecord(PrinterFont, f);
    return f.font;
}

int printerFontSize()
{
    return PrinterFont.Size > 0 ? PrinterFont.Size : qMax(1, fontPointSize(QApplication::font()));
}

QColor printerFontColor()
{
    return PrinterFont.Name.isEmpty() ? QColor(Qt::black) : colorFromCode(PrinterFont.Color);
}

double lineSpacing()
{
    return PageMargins.LineSpacing > 0 ? PageMargins.LineSpacing : 1.0;
}

// Sums the characters of all cells, so a grid that has rows and columns but only empty texts gives
// 0 and counts as empty. A single space is enough to make it count as filled.
int gridTextLength(const StringGrid &g)
{
    int n = 0;
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < g.colCount(); ++c)
            n += int(g.cell(c, r).size());
    return n;
}

// Moves the lines over and leaves the source empty. A blank line goes between them only when both
// sides have text: {"a"} and {"b", "c"} become {"a", "", "b", "c"}, while an empty target simply
// takes the source lines.
void appendBlock(QStringList &to, QStringList &from)
{
    if (!to.isEmpty() && !from.isEmpty())
        to << QString();
    to << from;
    from.clear();
}

} // namespace

void CopyStringGrid(const StringGrid &from, StringGrid &to)
{
    // The size is set before the cells so that every write below falls inside the target.
    to.setColCount(from.colCount());
    to.setRowCount(from.rowCount());
    for (int r = 0; r < from.rowCount(); ++r)
        for (int c = 0; c < from.colCount(); ++c)
            to.setCell(c, r, from.cell(c, r));
}

void PreviewTable(const QString &title, const StringGrid &grid, const ArManyYesCols &colAlign,
                  const ArManyYesCols &colPrint, PrintMode mode, const QString &gridCaption,
                  QWidget *parent)
{
    TWidthPrintForm form(parent);
    CopyStringGrid(grid, *form.FirstGrid);
    form.ColAlign[0] = colAlign;
    form.ColPrint[0] = colPrint;
    form.Title = title;
    form.Footer = title;
    form.GridCaption[0] = gridCaption;
    // Neither branch needs a call to PrepareContents here: ShowPreview does it itself, and
    // PrintAllPages does it when it has not been done yet.
    if (mode == PrintMode::Print)
        form.PrintAllPages();
    else
        form.ShowPreview();
}

void PreviewTable(const QString &title, const QList<QStringList> &rows,
                  const ArManyYesCols &colAlign, const ArManyYesCols &colPrint, PrintMode mode,
                  const QString &gridCaption, QWidget *parent)
{
    StringGrid grid;
    int cols = 0;
    // The longest row decides the width: rows of 2, 4 and 3 texts give 4 columns, and the missing
    // cells of the shorter rows are not written.
    for (const QStringList &r : rows)
        cols = qMax(cols, int(r.size()));
    grid.setColCount(cols);
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid.setCell(c, r, rows[r][c]);
    PreviewTable(title, grid, colAlign, colPrint, mode, gridCaption, parent);
}

bool PreviewDBGrid(const QString &title, DBGrid *grid, const QString &filterField, PrintMode mode,
                   QWidget *parent)
{
    TWidthPrintForm form(parent);
    // Fills the first grid and its two column arrays in one call. The return comes before any
    // window opens; a later true means only that there were rows, not that the user went on to
    // print.
    if (!DBGridToStringGrid(grid, form.FirstGrid, filterField, form.ColAlign[0], form.ColPrint[0]))
        return false;
    form.Title = title;
    form.Footer = title;
    if (mode == PrintMode::Print)
        form.PrintAllPages();
    else
        form.ShowPreview();
    return true;
}

// ---------------------------------------------------------------------------

TPreviewBox::TPreviewBox(TWidthPrintForm *form, QWidget *parent) : QWidget(parent), m_form(form)
{
    setObjectName(QStringLiteral("PaintBox1"));
    // Qt does not erase the background of such a widget, so RenderPreview must paint the whole
    // box, including the strip outside the page.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_form->RenderPreview(painter, width(), height());
}

// ---------------------------------------------------------------------------

TWidthPrintForm::TWidthPrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WidthPrintForm"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGrid **grids[4] = {&FirstGrid, &SecondGrid, &ThirdGrid, &FourthGrid};
    const char *names[4] = {"FirstGrid", "SecondGrid", "ThirdGrid", "FourthGrid"};
    // The grids are hidden children that serve only as storage. They start at size 0 x 0, so a
    // grid that the caller leaves alone counts as empty.
    for (int k = 0; k < 4; ++k) {
        *grids[k] = new StringGrid(this);
        (*grids[k])->setObjectName(QString::fromLatin1(names[k]));
        (*grids[k])->hide();
        (*grids[k])->setColCount(0);
        (*grids[k])->setRowCount(0);
    }
    PreviewArea = new QScrollArea(this);
    PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
    PreviewArea->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it and the paint box inside it. The scroll area does not resize it by default;
    // ResizePreview does that.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("PreviewHolder"));
    PaintBox1 = new TPreviewBox(this, holder);
    PreviewArea->setWidget(holder);
    layout->addWidget(PreviewArea);
    // Needs the layout created above, since the menu bar is attached to it.
    buildMenu();
    // The print font is the font of the page; empty grids and blocks.
    setFont(printerQFont());
}

TWidthPrintForm::~TWidthPrintForm() = default;

void TWidthPrintForm::buildMenu()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    layout()->setMenuBar(bar);
    // The action belongs to the menu when one is given and otherwise sits directly on the bar, so
    // exactly one of the first two arguments is expected to be non-null.
    auto action = [](QMenu *menu, QMenuBar *b, const char *name, const QString &caption) {
        QWidget *owner = menu ? static_cast<QWidget *>(menu) : b;
        auto *a = new QAction(caption, owner);
        owner->addAction(a);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    NPgPriv = action(nullptr, bar, "NPgPriv", QStringLiteral("Предишна страница"));
    NPgPriv->setShortcut(QKeySequence(Qt::Key_PageUp));
    NPgNext = action(nullptr, bar, "NPgNext", QStringLiteral("Следваща страница"));
    NPgNext->setShortcut(QKeySequence(Qt::Key_PageDown));
    QMenu *setup = bar->addMenu(QStringLiteral("Настройки на печата"));
    setup->setObjectName(QStringLiteral("NPrnSetup"));
    setup->menuAction()->setObjectName(QStringLiteral("NPrnSetup"));
    NMargSpc = action(setup, nullptr, "NMargSpc", QStringLiteral("Страница"));
    NFont = action(setup, nullptr, "NFont", QStringLiteral("Шрифт"));
    NPrinter = action(setup, nullptr, "NPrinter", QStringLiteral("Принтер"));
    setup->addSeparator();
    NPatern = action(setup, nullptr, "NPatern",
                     QStringLiteral("Запазване на разположението при широка таблица"));
    NPatern->setCheckable(true);
    setup->addSeparator();
    for (int k = 0; k < 4; ++k) {
        NGrid[k] = action(setup, nullptr, kGridNames[k], QString());
        NGrid[k]->setCheckable(true);
        NGrid[k]->setVisible(false);
        // Bound to triggered, which only a user's choice emits. The setChecked calls in
        // PrepareContents and ChooseColumns therefore do not open the column dialog again.
        ConnectCommand(NGrid[k], &QAction::triggered, this, [this, k] { ChooseColumns(k); });
    }
    setup->addSeparator();
    for (int k = 0; k < 5; ++k) {
        NBlock[k] = action(setup, nullptr, kBlockNames[k], QString::fromUtf8(kBlockCaptions[k]));
        NBlock[k]->setCheckable(true);
        NBlock[k]->setVisible(false);
        // Bound to toggled, which also fires when code changes the mark; PrepareContents blocks
        // the signal for that reason.
        connect(NBlock[k], &QAction::toggled, this, [this] { redraw(true); });
    }
    NPrint = action(nullptr, bar, "NPrint", QStringLiteral("Печат"));
    NPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    NPdfFile = action(nullptr, bar, "NPdfFile", QStringLiteral("PDF файл"));
    NTxtFile = action(nullptr, bar, "NTxtFile", QStringLiteral("RTF файл"));
    NToExcel = action(nullptr, bar, "NToExcel",
                      ToExcelCaption.isEmpty() ? QStringLiteral("EXCEL файл") : ToExcelCaption);
    NScale = bar->addMenu(QStringLiteral("Мащаб"));
    NScale->setObjectName(QStringLiteral("NScale"));
    NScale->menuAction()->setObjectName(QStringLiteral("NScale"));
    for (int s : kScales) {
        // SetPreviewScale reads the percentage back from this caption, so the number must remain
        // its only run of digits.
        QAction *a = NScale->addAction((s < 100 ? QStringLiteral("  ") : QString()) +
                                       QString::number(s) + QStringLiteral(" %"));
        a->setObjectName(QStringLiteral("N%1").arg(s));
        a->setCheckable(true);
        a->setChecked(s == 100);
        ConnectCommand(a, &QAction::triggered, this, [this, a] { SetPreviewScale(a); });
        ScaleItems << a;
    }
    NExit = action(nullptr, bar, "NExit", QStringLiteral("Изход"));

    ConnectCommand(NPgPriv, &QAction::triggered, this, &TWidthPrintForm::PriorPage);
    ConnectCommand(NPgNext, &QAction::triggered, this, &TWidthPrintForm::NextPage);
    connect(NPatern, &QAction::toggled, this, [this] { redraw(true); });
    ConnectCommand(NMargSpc, &QAction::triggered, this, [this] {
        TPageForm page(this);
        if (Modal::run(&page) != QDialog::Rejected) {
            // The recount must come before the message, because it refreshes the flag that
            // wideMessage tests.
            redraw(true);
            wideMessage();
        }
    });
    ConnectCommand(NFont, &QAction::triggered, this, [this] {
        QFontDialog dialog(printerQFont(), this);
        dialog.setObjectName(QStringLiteral("PrinterFontDialog"));
        if (Modal::run(&dialog) == QDialog::Accepted) {
            FontInfo info;
            info.font = dialog.currentFont();
            // The font dialog yields no colour, so the recorded one is carried over, or 0 when no
            // font has been recorded yet.
            info.color = PrinterFont.Name.isEmpty() ? 0 : PrinterFont.Color;
            FontToRecord(info, PrinterFont);
            setFont(printerQFont());
            redraw(true);
            wideMessage();
        }
        // Runs after a cancelled dialog too. ShowPreview makes the same test when the window
        // opens, so the two have to stay in step.
        NScale->setEnabled(PrinterFont.Name.text().toUpper() != QLatin1String("SYSTEM"));
    });
    ConnectCommand(NPrinter, &QAction::triggered, this, [this] {
        // A copy taken before the dialog, so that afterPrinterChange can tell whether anything
        // really changed.
        const PrinterState before = CurrentPrinterState();
        RunPrinterSetup(this);
        afterPrinterChange(before);
    });
    ConnectCommand(NPrint, &QAction::triggered, this, [this] {
        // With no printer installed the preview still prints: into a PDF file.
        if (!PrinterPresent) {
            PdfFileClick();
            return;
        }
        // The print dialog works on the shared current printer and may change its settings, so the
        // preview is compared here just as after the printer setup.
        const PrinterState before = CurrentPrinterState();
        PrintAllPages();
        afterPrinterChange(before);
    });
    ConnectCommand(NPdfFile, &QAction::triggered, this, &TWidthPrintForm::PdfFileClick);
    ConnectCommand(NTxtFile, &QAction::triggered, this, &TWidthPrintForm::TextExport);
    ConnectCommand(NToExcel, &QAction::triggered, this, &TWidthPrintForm::ExcelExport);
    ConnectCommand(NExit, &QAction::triggered, this, &QDialog::reject);
}

StringGrid *TWidthPrintForm::grid(int k) const
{
    switch (k) {
    case 0:
        return FirstGrid;
    case 1:
        return SecondGrid;
    case 2:
        return ThirdGrid;
    default:
        return FourthGrid;
    }
}

bool TWidthPrintForm::KeepLayout() const
{
    return NPatern->isChecked();
}

// Rewrites the caller's grids, captions, column arrays and blocks in place, so afterwards index k
// means the k-th filled grid and no longer the slot that the caller filled.
void TWidthPrintForm::PrepareContents()
{
    for (int k = 0; k < 4; ++k)
        GridTextLen[k] = gridTextLength(*grid(k));
    // Empty grids leave their place to the later ones; the block after an
    // empty grid joins the block before it.
    for (int k = 3; k >= 0; --k) {
        // Going from last to first means that everything behind k is already packed, so one shift
        // per empty grid is enough. With grids A, empty, C, empty and blocks b0 to b4, step 3
        // joins b4 to b3, and step 1 joins b2 to b1 and moves C up: A, C with blocks b0, b1+b2,
        // b3+b4.
        if (GridTextLen[k] > 0)
            continue;
        // Must precede the shift, whose first pass overwrites block k + 1; its text would be lost
        // otherwise.
        appendBlock(TextBlock[k], TextBlock[k + 1]);
        if (k == 3) {
            GridCaption[3].clear();
            continue;
        }
        // Block j + 1 follows grid j, so it moves together with that grid. The highest index read
        // is block 4, when j is 2.
        for (int j = k; j < 3; ++j) {
            CopyStringGrid(*grid(j + 1), *grid(j));
            GridTextLen[j] = GridTextLen[j + 1];
            GridCaption[j] = GridCaption[j + 1];
            ColAlign[j] = ColAlign[j + 1];
            ColPrint[j] = ColPrint[j + 1];
            TextBlock[j + 1] = TextBlock[j + 2];
        }
        // The last slot has just been copied to the one before it. Without emptying it, the fourth
        // grid would appear twice.
        grid(3)->setColCount(0);
        grid(3)->setRowCount(0);
        GridTextLen[3] = 0;
        GridCaption[3].clear();
        ColAlign[3].clear();
        ColPrint[3].clear();
        TextBlock[4].clear();
    }
    bool anyGrid = false;
    for (int k = 0; k < 4; ++k) {
        const bool filled = GridTextLen[k] > 0;
        anyGrid = anyGrid || filled;
        // A filled grid without a caption gets no menu item but is still printed, since printing
        // goes by GridPrinted.
        NGrid[k]->setVisible(filled && !GridCaption[k].isEmpty());
        NGrid[k]->setText(QStringLiteral("Печат и видими/невидими колони на ") +
                          GridCaption[k].toUpper());
        GridPrinted[k] = filled;
        NGrid[k]->setChecked(filled);
    }
    for (int k = 0; k < 5; ++k) {
        // Keeps toggled from firing, which would recount the pages for each block while the
        // contents are still being set up.
        const QSignalBlocker block(NBlock[k]);
        NBlock[k]->setVisible(!TextBlock[k].isEmpty());
        NBlock[k]->setChecked(!TextBlock[k].isEmpty());
    }
    // With no grid left, all text has been joined into block 0. Its switch is hidden but stays
    // checked, and RenderTables tests the check mark, so the text is still printed.
    if (!anyGrid) {
        NPatern->setVisible(false);
        NBlock[0]->setVisible(false);
    }
    // Lets the print and PDF paths skip a second preparation, which would check every filled grid
    // and block again and undo the user's choices in the menu.
    m_prepared = true;
}

int TWidthPrintForm::ShowPreview()
{
    PrepareContents();
    PreviewScale = 100;
    for (QAction *a : ScaleItems)
        a->setChecked(a->objectName() == QLatin1String("N100"));
    NScale->setEnabled(PrinterFont.Name.text().toUpper() != QLatin1String("SYSTEM"));
    CurPage = 1;
    // The box gets its size first because ClampPage measures the page from it; the message comes
    // last because it depends on the result of that count.
    ResizePreview();
    ClampPage();
    wideMessage();
    setWindowState(windowState() | Qt::WindowMaximized);
    return Modal::run(this);
}

// The whole document is walked each time, whatever the page range, because where a page starts
// depends on everything before it. On return, page holds the page where the walk ended and wide
// tells whether some printed grid reported a too wide column.
void TWidthPrintForm::RenderTables(PrintCanvas &canvas, const TPageGeometry &geometry, bool preview,
                                   int scale, int &page, int from, int to, bool &wide)
{
    TPrintWalk w;
    w.Canvas = &canvas;
    w.Geometry = geometry;
    w.Preview = preview;
    w.Scale = scale;
    w.From = from;
    w.To = to;
    w.Footer = Footer;
    w.NormalSize = printerFontSize();
    w.LineSpacing = lineSpacing();
    w.DecimalSeparator = LocaleDecimalSeparator;
    w.begin();
    canvas.setFontSize(w.size());
    canvas.setBold(false);
    wide = false;
    if (!Title.isEmpty()) {
        PrintTitle(w, Title.left(255), true, 0);
        NewLine(w);
    }
    // There is one block more than there are grids, hence the k < 4 test below. Blocks go by their
    // check marks and grids by GridPrinted.
    for (int k = 0; k < 5; ++k) {
        if (!TextBlock[k].isEmpty() && NBlock[k]->isChecked()) {
            NewLine(w);
            for (const QString &line : TextBlock[k]) {
                PrintTextItem(w, line.left(255), false, 0);
                NewLine(w);
            }
        }
        if (k < 4 && GridTextLen[k] > 0 && GridPrinted[k]) {
            NewLine(w);
            w.X = w.Geometry.Left;
            const TGridResult r =
                PrintGrid(w, *grid(k), ColAlign[k], ColPrint[k], 0, false, KeepLayout());
            if (!r.WideColumnNote.isEmpty())
                wide = true;
        }
    }
    // The walk ends partway down a page, so the footer of that last page is printed here, provided
    // the page is in the requested range.
    if (PageInRange(w.Page, from, to))
        PrintFooter(w);
    page = w.Page;
}

// Everything but the page size is scaled by the zoom; the box already has its zoomed size. At 96
// dpi, 50 % and a 10 point font, h is 13 (13.33 rounded), the footer zone 13 * 0.5 * 2.4 = 15.6,
// so 16, and a 20 mm margin 37.8, so 38 pixels.
TPageGeometry TWidthPrintForm::PreviewGeometry(int boxWidth, int boxHeight) const
{
    const double c = PreviewScale / 100.0;
    const int dpi = dpiOfScreen();
    const int h = RoundHalfEven(printerFontSize() * dpi / 72.0);
    TPageGeometry g;
    g.FooterZone = RoundHalfEven(h * c * 2.4);
    g.CellGap = RoundHalfEven(c * dpi / 25.4);
    g.LineStep = RoundHalfEven(h * c * lineSpacing());
    auto mm = [&](double v) { return RoundHalfEven(c * v * dpi / 25.4); };
    g.Left = mm(PageMargins.Left);
    g.Right = mm(PageMargins.Right);
    g.Top = mm(PageMargins.Top);
    g.Bottom = mm(PageMargins.Bottom);
    // The page is 20 pixels smaller than the box each way, which leaves a strip in the window
    // colour to its right and below.
    g.PageWidth = boxWidth - 20;
    g.PageHeight = boxHeight - 20;
    return g;
}

// Must use the same geometry, font and scale as RenderPreview, or the count would not match the
// pages painted. If 5 was the current page and the layout now has 3, the current page becomes 3.
void TWidthPrintForm::ClampPage()
{
    // Measured as the page draws it; nothing is drawn.
    PainterCanvas counter(nullptr, dpiOfScreen());
    // Shared with RenderPreview, so widths measured while counting serve the painting as well.
    counter.setWidthCache(&m_widths);
    counter.setFont(printerQFont(), printerFontColor());
    bool wide = false;
    int pages = 1;
    RenderTables(counter, PreviewGeometry(PaintBox1->width(), PaintBox1->height()), true,
                 PreviewScale, pages, 0, 0, wide);
    PageCount = pages;
    m_wide = wide;
    if (CurPage > PageCount)
        CurPage = PageCount;
    if (CurPage < 1)
        CurPage = 1;
}

void TWidthPrintForm::RenderPreview(QPainter &painter, int boxWidth, int boxHeight)
{
    const TPageGeometry g = PreviewGeometry(boxWidth, boxHeight);
    painter.fillRect(0, 0, boxWidth, boxHeight, palette().color(QPalette::Window));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(0, 0, g.PageWidth, g.PageHeight);
    PainterCanvas canvas(&painter, dpiOfScreen());
    canvas.setWidthCache(&m_widths);
    canvas.setFont(printerQFont(), printerFontColor());
    int pages = 1;
    bool wide = false;
    // The range is just the current page; the pages before it are walked but not drawn. Each paint
    // also renews the page count, which NextPage uses as its limit.
    RenderTables(canvas, g, true, PreviewScale, pages, CurPage, CurPage, wide);
    PageCount = pages;
    m_wide = wide;
    // Width 0 is a cosmetic pen, one pixel wide at any scale. It frames the area inside the
    // margins, on screen only.
    painter.setPen(QPen(Qt::blue, 0, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        QRect(QPoint(g.Left, g.Top), QPoint(g.PageWidth - g.Right, g.PageHeight - g.Bottom)));
}

void TWidthPrintForm::ResizePreview()
{
    SizePreviewBox(PaintBox1, PreviewScale);
    // right() and bottom() are the last pixel inside the box, so adding 21 leaves 20 pixels around
    // it: a box 800 wide at x = 0 has right() 799 and gives a holder 820 wide.
    PaintBox1->parentWidget()->resize(PaintBox1->geometry().right() + 21,
                                      PaintBox1->geometry().bottom() + 21);
    PaintBox1->update();
}

void TWidthPrintForm::redraw(bool clamp)
{
    if (clamp)
        ClampPage();
    PaintBox1->update();
}

void TWidthPrintForm::wideMessage()
{
    if (m_wide)
        Dialogs::information(QStringLiteral("В някоя таблица има колони, по-широки от страница,") +
                             QLatin1Char('\n') + QStringLiteral("които ще се отпечатат отделно."));
}

// An unchanged printer leaves the current page where it was. Otherwise the paper may differ, so
// the box is resized before the pages are counted on it.
void TWidthPrintForm::afterPrinterChange(const PrinterState &before)
{
    if (CurrentPrinterState() == before)
        return;
    CurPage = 1;
    ResizePreview();
    ClampPage();
    wideMessage();
}

void TWidthPrintForm::SetPreviewScale(QAction *item)
{
    // Checking by hand keeps exactly one mark and restores it when the user clicks the item
    // already chosen, which Qt has just unchecked.
    for (QAction *a : ScaleItems)
        a->setChecked(a == item);
    QString digits = item->text();
    while (!digits.isEmpty() && !digits.back().isDigit())
        digits.chop(1);
    while (!digits.isEmpty() && !digits.front().isDigit())
        digits.remove(0, 1);
    // toInt gives 0 for a caption without digits; the lower limit keeps the zoom from reaching 0.
    // "  75 %" is trimmed to "75".
    PreviewScale = qMax(1, digits.toInt());
    ResizePreview();
}

// Turning a page does not alter the layout, so a repaint is enough and no recount is made. On the
// first page nothing happens, as on the last one in NextPage.
void TWidthPrintForm::PriorPage()
{
    if (CurPage > 1) {
        --CurPage;
        PaintBox1->update();
    }
}

void TWidthPrintForm::NextPage()
{
    if (CurPage < PageCount) {
        ++CurPage;
        PaintBox1->update();
    }
}

void TWidthPrintForm::ChooseColumns(int k)
{
    bool printTable = GridPrinted[k];
    ::ChooseColumns(*grid(k), ColPrint[k], printTable, GridCaption[k], this);
    GridPrinted[k] = printTable;
    // the item's own toggle on the click gives way to the dialog's answer
    NGrid[k]->setChecked(printTable);
    redraw(true);
}

// A range of 0 to 0 only measures: no painter is started and the canvas gets none. The result
// counts the pages of the whole layout, even when fewer were printed, and is 0 only when the
// painter could not start.
int TWidthPrintForm::PrintPages(int from, int to, QPrinter &printer)
{
    const bool document = from != 0 || to != 0;
    QPainter painter;
    if (document && !painter.begin(&printer))
        return 0;
    const int d = printer.resolution();
    PainterCanvas canvas(document ? &painter : nullptr, d, &printer);
    canvas.setFont(printerQFont(), printerFontColor());
    // The same formulas as in PreviewGeometry without the zoom, at the printer's resolution. A 10
    // point font at 600 dpi gives h = 83 and a footer zone of 199 dots.
    const int h = RoundHalfEven(printerFontSize() * d / 72.0);
    TPageGeometry g;
    g.FooterZone = RoundHalfEven(h * 2.4);
    g.CellGap = RoundHalfEven(d / 25.4);
    g.LineStep = RoundHalfEven(h * lineSpacing());
    auto mm = [&](double v) { return RoundHalfEven(d * v / 25.4); };
    g.Left = mm(PageMargins.Left);
    g.Right = mm(PageMargins.Right);
    g.Top = mm(PageMargins.Top);
    g.Bottom = mm(PageMargins.Bottom);
    // At exactly the screen's resolution the page is taken as a fixed 204 x 280 mm, which at 96
    // dpi is 771 x 1058 pixels. Other resolutions use the printable area of the chosen paper.
    if (d == ScreenPixelsPerInch) {
        g.PageWidth = RoundHalfEven(d * 204 / 25.4);
        g.PageHeight = RoundHalfEven(d * 280 / 25.4);
    } else {
        const QRect page = printer.pageLayout().paintRectPixels(d);
        g.PageWidth = page.width();
        g.PageHeight = page.height();
    }
    int pages = 1;
    bool wide = false;
    RenderTables(canvas, g, false, 100, pages, from, to, wide);
    if (document)
        painter.end();
    return pages;
}

void TWidthPrintForm::PrintAllPages()
{
    if (!PrinterReady())
        return;
    // Reached from the open preview, the contents are already prepared and the user's choices
    // stay; called directly, they are prepared here.
    if (!m_prepared)
        PrepareContents();
    // A reference to the shared printer, so what the user picks in the dialog stays in force after
    // this call.
    QPrinter &printer = CurrentPrinter();
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    dialog.setMinMax(1, 1000);
    dialog.setFromTo(1, 1000);
    if (Modal::run(&dialog) != QDialog::Accepted)
        return;
    // The full range stands unless the user asked for pages. An end before the start is raised to
    // it, so 5 to 3 prints page 5 alone.
    int from = 1, to = 1000;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        to = qMin(qMax(printer.toPage(), from), 1000);
    }
    Hourglass busy;
    PrintPages(from, to, printer);
}

bool TWidthPrintForm::PrintToPdf(const QString &fileName)
{
    if (!m_prepared)
        PrepareContents();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    // Paper and orientation come from the current printer, so the file follows the page that the
    // user has set up.
    printer.setPageSize(CurrentPrinter().pageLayout().pageSize());
    printer.setPageOrientation(CurrentPrinter().pageLayout().orientation());
    return PrintPages(1, 1000, printer) > 0;
}

bool TWidthPrintForm::PdfFileClick()
{
    const QString file = AskSaveFileName(this, QStringLiteral("PdfDialog"),
                                         QStringLiteral("PDF файл"),
                                         QStringLiteral("PDF (*.pdf);;Всички (*.*)"),
                                         QStringLiteral("pdf"));
    if (file.isEmpty())
        return false;
    bool written = false;
    {
        // The inner scope ends the hourglass before an error box can appear.
        Hourglass busy;
        written = PrintToPdf(file);
    }
    if (!written)
        Dialogs::error(QStringLiteral("Файлът не може да бъде създаден: ") + file);
    return written;
}

// Goes by contents and not by the check marks, so blocks and grids switched off for printing are
// included; only the column choice in ColPrint is passed on.
void TWidthPrintForm::TextExport()
{
    TInTextForm text(this);
    text.NSetup->setVisible(true);
    QStringList lines;
    lines << Title << QString();
    for (int k = 0; k < 5; ++k) {
        if (!TextBlock[k].isEmpty())
            lines << QString() << TextBlock[k];
        // Counted afresh instead of read from GridTextLen, which is filled only by
        // PrepareContents.
        if (k < 4 && gridTextLength(*grid(k)) > 0) {
            lines << QString();
            GridToLines(*grid(k), ColPrint[k], lines);
        }
    }
    text.SetLines(lines);
    Modal::run(&text);
}

QString TWidthPrintForm::ExcelFileName(QString *error) const
{
    return office::exportFileName(Title.isEmpty() ? QStringLiteral("Списък") : Title,
                                  QStringLiteral("xlsx"), error);
}

bool TWidthPrintForm::ExcelExport()
{
    Hourglass busy;
    office::Worksheet sheet;
    int last = 0;
    LinesToExcel(sheet, 1, 1, QStringList{Title}, last);
    // last carries the last row used from one part to the next, and each part starts two rows
    // further on, leaving one row blank. A title in row 1 and a block of three lines in rows 3 to
    // 5 put the next grid at row 7.
    for (int k = 0; k < 5; ++k) {
        if (!TextBlock[k].isEmpty())
            LinesToExcel(sheet, last + 2, 1, TextBlock[k], last);
        if (k < 4 && gridTextLength(*grid(k)) > 0) {
            int tw = 0, th = 0;
            // Called for its effect on the grid before the export; the two totals it returns are
            // not used.
            FitStringGrid(grid(k), tw, th);
            int lastCol = 0;
            GridToExcel(sheet, last + 2, 1, last, lastCol, *grid(k), ColAlign[k], ColPrint[k]);
        }
    }
    QString error;
    const QString file = ExcelFileName(&error);
    // Without a file name the write is not attempted. Either failure leaves its reason in error,
    // so one message serves both.
    if (file.isEmpty() || !office::writeWorkbook(sheet, file, &error)) {
        // The hourglass lives until the function returns, so it is suspended by hand before the
        // message box.
        Hourglass::suspend();
        Dialogs::error(error);
        return false;
    }
    OpenWrittenWorkbook(file);
    return true;
}
