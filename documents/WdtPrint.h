#pragma once

// The print preview through which every list of the program is previewed,
// printed, sent to an RTF text or to a spreadsheet.
//
// The one call a list needs (a StringGrid whose row 0 holds the headers,
// filled by hand or by DBGridToStringGrid of core/utility.h):
//
//     PreviewTable(QStringLiteral("ПОКАЗАТЕЛИ"), grid, colAlign, colPrint);
//
// or from rows of texts (row 0 the headers), as a model class holds them:
//
//     PreviewTable(QStringLiteral("ЦЕНИ"), QList<QStringList>{{"Суровина", "Цена"},
//                                                            {"Царевица", "0.35"}},
//                  {1, 4}, {1, 1});
//
// or straight from the list's data grid:
//
//     PreviewDBGrid(QStringLiteral("ПОКАЗАТЕЛИ"), PkztDBGrid);
//
// Per column, colAlign: 1 left, 2 right, 3 centred, 4 number aligned on the
// decimal sign; colPrint: 1 always, 0 only when a data cell is not empty,
// 255 (-1) never. PrintMode::Print prints at once (print dialog) without
// showing the preview.
//
// Lists with more than one table, or text before and after them, fill the
// form themselves:
//
//     TWidthPrintForm form(parent);
//     CopyStringGrid(myGrid, *form.FirstGrid);          // or DBGridToStringGrid
//     form.ColAlign[0] = ...; form.ColPrint[0] = ...;   // index 0 = first grid
//     form.Title = form.Footer = QStringLiteral("...");
//     form.GridCaption[0] = QStringLiteral("...");      // names its column menu item
//     form.TextBlock[0] << QStringLiteral("...");       // before the first grid
//     form.TextBlock[1] << QStringLiteral("...");       // after the first grid
//     form.ShowPreview();      // modal preview, or: form.PrintAllPages();
//
// The page holds the title, then block 1, grid 1, block 2, grid 2, block 3,
// grid 3, block 4, grid 4, block 5; empty grids and blocks are left out.

#include <QDialog>
#include <QStringList>

#include <array>

#include "core/DclDjb.h"
#include "documents/PrnGrid.h"
#include "platform/print/CurrentPrinter.h"
#include "platform/print/PrintCanvas.h"

class DBGrid;
class QAction;
class QMenu;
class QPainter;
class QPrinter;
class QScrollArea;
class StringGrid;

enum class PrintMode { Preview = 1, Print = 2 };

// Previews (or prints) one table under a title; the footer repeats the title.
// gridCaption, when given, offers the column choice in the preview's menu.
void PreviewTable(const QString &title, const StringGrid &grid, const ArManyYesCols &colAlign,
                  const ArManyYesCols &colPrint, PrintMode mode = PrintMode::Preview,
                  const QString &gridCaption = QString(), QWidget *parent = nullptr);
void PreviewTable(const QString &title, const QList<QStringList> &rows,
                  const ArManyYesCols &colAlign, const ArManyYesCols &colPrint,
                  PrintMode mode = PrintMode::Preview, const QString &gridCaption = QString(),
                  QWidget *parent = nullptr);
// The same for the rows of a data grid (every row; or the rows whose
// filterField is true or not empty). False when there was no row to print.
bool PreviewDBGrid(const QString &title, DBGrid *grid, const QString &filterField = QString(),
                   PrintMode mode = PrintMode::Preview, QWidget *parent = nullptr);

// Copies size and cells of one string grid into another.
void CopyStringGrid(const StringGrid &from, StringGrid &to);

class TWidthPrintForm;

// The page of the preview: draws the current page at the chosen zoom.
class TPreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewBox(TWidthPrintForm *form, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TWidthPrintForm *m_form;
};

class TWidthPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TWidthPrintForm(QWidget *parent = nullptr);
    ~TWidthPrintForm() override;

    // ---- Filled by the caller -------------------------------------------------
    StringGrid *FirstGrid;
    StringGrid *SecondGrid;
    StringGrid *ThirdGrid;
    StringGrid *FourthGrid;
    QString Title;                         // first line, bold, 1.2 x the font size; empty: none
    QString Footer;                        // printed with the page number on every page
    std::array<QString, 4> GridCaption;    // index 0 = first grid
    std::array<QStringList, 5> TextBlock;  // block 1 before grid 1, block k+1 after grid k
    std::array<ArManyYesCols, 4> ColAlign; // per grid and column
    std::array<ArManyYesCols, 4> ColPrint;

    // Mode 1: the modal preview.
    int ShowPreview();
    // Mode 2 (and the menu's "Печат"): printer check, print dialog, printing.
    void PrintAllPages();
    // "PDF файл": every page (up to 1000) into a PDF file that the user
    // names in a file dialog; false when cancelled or not written (the error
    // shown). The preview's "Печат" comes here when no printer is installed.
    bool PdfFileClick();

    // ---- Kept by the window ---------------------------------------------------
    std::array<int, 4> GridTextLen{};
    // The grid is printed (its column item's check mark).
    std::array<bool, 4> GridPrinted{};
    int CurPage = 1;
    int PageCount = 0;
    int PreviewScale = 100;
    bool KeepLayout() const;
    StringGrid *grid(int k) const; // k = 0..3

    // Prepares the contents as the show does: counts the grids, drops the
    // empty ones (the later ones move up), sets the menu items.
    virtual void PrepareContents();
    // Lays the contents out on a canvas: the walk over title, blocks and grids.
    virtual void RenderTables(PrintCanvas &canvas, const TPageGeometry &geometry, bool preview,
                              int scale, int &page, int from, int to, bool &wide);
    // Counts the pages on the preview page and keeps the current page in range.
    void ClampPage();
    // Prints pages from..to on the printer; returns the pages of the layout.
    int PrintPages(int from, int to, QPrinter &printer);
    // Prints every page (up to 1000) into a PDF file without a dialog.
    bool PrintToPdf(const QString &fileName);
    // The page geometry of the preview page of the given size.
    TPageGeometry PreviewGeometry(int boxWidth, int boxHeight) const;
    // Draws the current page of the preview.
    void RenderPreview(QPainter &painter, int boxWidth, int boxHeight);
    void ResizePreview();
    void ChooseColumns(int k);
    void SetPreviewScale(QAction *item);
    void NextPage();
    void PriorPage();
    virtual void TextExport();
    // Writes the workbook; false (with the error shown) when it could not.
    virtual bool ExcelExport();
    // The workbook is written here before it is opened: a new file of the
    // user's export folder; empty, with the reason, when none can be made.
    QString ExcelFileName(QString *error) const;

    TPreviewBox *PaintBox1;
    QScrollArea *PreviewArea;
    QAction *NPgPriv, *NPgNext, *NMargSpc, *NFont, *NPrinter, *NPatern;
    std::array<QAction *, 4> NGrid{};  // NFirst .. NFourth
    std::array<QAction *, 5> NBlock{}; // NFirstStr .. NFiveStr
    QAction *NPrint, *NPdfFile, *NTxtFile, *NToExcel, *NExit;
    QMenu *NScale;
    QList<QAction *> ScaleItems; // N100 .. N25

protected:
    void redraw(bool clamp);
    void wideMessage();

private:
    void buildMenu();
    void afterPrinterChange(const PrinterState &before);
    bool m_prepared = false;
    // Cell widths measured by earlier walks; the grids do not change while
    // the window is open, and the key holds font and zoom.
    TextWidthCache m_widths;
    bool m_wide = false;
};
