// The preview window: what the show prepares, paging and zoom, the column
// choice, printing to PDF (the page count of the file), the text and
// spreadsheet exports, and a picture of the indicator list's preview.

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/ModalForm.h"
#include "common/TableFixture.h"
#include "common/UserCommands.h"
#include "common/ZipReader.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "documents/Colprint.h"
#include "documents/InText.h"
#include "documents/ToExcel.h"
#include "documents/WdtPrint.h"
#include "platform/db/Session.h"
#include "platform/office/Workbook.h"
#include "platform/print/CurrentPrinter.h"
#include "platform/print/PrintCanvas.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/SaveFileName.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"

namespace {

// Sizes the grid from the first row and copies the texts in. Cells are addressed column first,
// then row. A row shorter than the first is padded with empty texts, because QStringList::value
// returns a null string past the end; cells beyond the first row's width are left out.
void fill(StringGrid &g, const QList<QStringList> &rows)
{
    const int cols = rows.isEmpty() ? 0 : int(rows[0].size());
    g.setColCount(cols);
    g.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            g.setCell(c, r, rows[r].value(c));
}

// One header row and n data rows, so numberedRows(200) fills 201 grid rows. The last column reads
// as a number (7.25 in data row 7), which suits the alignment code 4 given to it by the tests.
QList<QStringList> numberedRows(int n)
{
    QList<QStringList> rows{{"Показател", "Означение", "Стойност"}};
    for (int i = 1; i <= n; ++i)
        rows << QStringList{QStringLiteral("Показател %1").arg(i), QStringLiteral("P%1").arg(i),
                            QStringLiteral("%1.25").arg(i)};
    return rows;
}

// Counts the page objects in the raw bytes of the file, without a PDF library. A file that cannot
// be opened gives -1, which equals no real page count, so a comparison with the layout fails.
int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    // The lookahead (?!s) leaves out the /Type /Pages nodes of the page tree; without it a
    // one-page file would count as 2 or more. Latin-1 turns each byte into one character, so the
    // binary streams between the objects do no harm.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(pdf).count(page));
}

// The print dialog of the next PrintAllPages prints into a PDF file.
Modal::Handler printInto(const QString &file, int from = 0, int to = 0, bool *asked = nullptr)
{
    // Captured by value, so the handler can outlive this call with its own copy of the file name.
    // The flag behind the asked pointer stays with the caller and must live as long as the
    // handler.
    return [=](QDialog *d) {
        auto *pd = qobject_cast<QPrintDialog *>(d);
        // Any other dialog is cancelled, and asked stays untouched, so a caller can tell whether
        // the print dialog really came up.
        if (!pd)
            return int(QDialog::Rejected);
        if (asked)
            *asked = true;
        // Set on the dialog's own printer before accepting, as a user's choice would be; the
        // printing that follows picks up the format, the file and the range from there.
        pd->printer()->setOutputFormat(QPrinter::PdfFormat);
        pd->printer()->setOutputFileName(file);
        pd->printer()->setPrintRange(from > 0 ? QPrinter::PageRange : QPrinter::AllPages);
        if (from > 0)
            pd->printer()->setFromTo(from, to);
        return int(QDialog::Accepted);
    };
}

} // namespace

// Drives the preview form, the text window and the column dialog through their own actions, with
// no user present. A Modal::ScopedHandler answers the dialogs by type and a DialogScript answers
// and records the message boxes. Layout is checked on a RecordingCanvas or by counting the pages
// of a PDF. The printer, its font and the printer-present flag are global to the program, so a
// test that changes the font or the page layout puts it back, while init() restores the flag.
class TestPreview : public QObject {
    Q_OBJECT
private slots:
    // Fixes the global settings that the layout depends on, so that page counts and widths do not
    // follow the machine's own screen, font or locale.
    void initTestCase()
    {
        ScreenPixelsPerInch = 96;
        PrinterFont.Name = QStringLiteral("DejaVu Sans");
        PrinterFont.Size = 10;
        PrinterFont.Color = 0;
        PageMargins = {15, 15, 20, 10, 1.2};
        LocaleDecimalSeparator = QLatin1Char('.');
        // exported workbooks go to the test's own cache folder
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        m_opened.clear();
        // Stands in for the desktop: an exported workbook is noted and reported as opened, and no
        // application starts.
        office::setOpenHandler([this](const QString &f) {
            m_opened << f;
            return true;
        });
    }
    // Runs before each test function and each data row. Tests that set PrinterPresent to false
    // rely on this and do not restore it themselves.
    void init() { PrinterPresent = true; }

    // Grids 1 and 3 filled, grid 2 empty: grid 3 moves up to the second place
    // with its arrays and caption, block 3 joins block 2 after an empty line.
    void emptyGridsMoveUp()
    {
        TWidthPrintForm form;
        fill(*form.FirstGrid, {{"A"}, {"a"}});
        fill(*form.ThirdGrid, {{"C", "D"}, {"c", "d"}});
        // One entry per grid place, four in all. The third differs from the first in length and
        // content, so the checks below can tell that it was moved together with its grid.
        form.ColAlign = {ArManyYesCols{1}, {}, ArManyYesCols{3, 2}, {}};
        form.ColPrint = {ArManyYesCols{1}, {}, ArManyYesCols{1, 0}, {}};
        form.GridCaption = {QStringLiteral("първа"), QStringLiteral("втора"),
                            QStringLiteral("трета"), QString()};
        form.TextBlock[1] << QStringLiteral("block 2");
        form.TextBlock[2] << QStringLiteral("block 3");
        form.TextBlock[3] << QStringLiteral("block 4");
        form.TextBlock[4] << QStringLiteral("block 5");
        // Rearranges the form's own members in place: from here on index 1 of the arrays, captions
        // and grids means what was the third grid.
        form.PrepareContents();
        QCOMPARE(form.SecondGrid->cell(1, 1), QStringLiteral("d"));
        QCOMPARE(form.ColAlign[1], (ArManyYesCols{3, 2}));
        QCOMPARE(form.ColPrint[1], (ArManyYesCols{1, 0}));
        QCOMPARE(form.GridCaption[1], QStringLiteral("трета"));
        QCOMPARE(form.TextBlock[1], (QStringList{"block 2", "", "block 3"}));
        // grid 4 was empty too: block 5 joined block 4
        QCOMPARE(form.TextBlock[2], (QStringList{"block 4", "", "block 5"}));
        QVERIFY(form.TextBlock[3].isEmpty());
        QVERIFY(form.TextBlock[4].isEmpty());
        // The place the third grid left behind counts as empty, so its text is not laid out a
        // second time.
        QCOMPARE(form.GridTextLen[2], 0);
        QVERIFY(form.NGrid[0]->isVisible());
        // The menu text is built after the move and carries the caption in capitals, so the second
        // item names the third grid's content.
        QCOMPARE(form.NGrid[1]->text(), QStringLiteral("Печат и видими/невидими колони на ТРЕТА"));
        QVERIFY(!form.NGrid[2]->isVisible());
        QVERIFY(form.NBlock[1]->isChecked());
        QVERIFY(!form.NBlock[0]->isVisible());

        // Records the drawing calls in place of painting, so the order on the page can be read
        // back as a list of texts.
        RecordingCanvas canvas(96);
        canvas.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        int page = 1;
        bool wide = false;
        // Draws the pages from 1 to 1. page and wide are variables because the layout reports back
        // through them: how far the pages ran, and whether a column was wider than a page.
        form.RenderTables(canvas, form.PreviewGeometry(800, 1100), true, 100, page, 1, 1, wide);
        const QStringList texts = canvas.texts();
        QVERIFY(texts.indexOf("a") < texts.indexOf("block 2"));
        QVERIFY(texts.indexOf("block 3") < texts.indexOf("c"));
        QVERIFY(texts.indexOf("c") < texts.indexOf("block 4"));
        QVERIFY(texts.indexOf("block 4") < texts.indexOf("block 5"));
        // Exactly once: a block that joined another must also be gone from its old place, or it
        // would be printed twice.
        QCOMPARE(texts.count("block 5"), 1);
    }

    // Only text: the layout keeps title and blocks; the keep-layout item and
    // block 1's item are hidden; a grid without caption has no column item.
    void noGridsAndNoCaption()
    {
        TWidthPrintForm form;
        form.Title = QStringLiteral("Заглавие");
        form.TextBlock[0] << QStringLiteral("only text");
        form.PrepareContents();
        QVERIFY(!form.NPatern->isVisible());
        QVERIFY(!form.NBlock[0]->isVisible());
        RecordingCanvas canvas(96);
        canvas.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        int page = 1;
        bool wide = false;
        form.RenderTables(canvas, form.PreviewGeometry(800, 1100), true, 100, page, 1, 1, wide);
        QCOMPARE(canvas.texts().mid(0, 2), (QStringList{"Заглавие", "only text"}));

        // The opposite case: there is a grid, so the keep-layout item shows, but with no caption
        // there is nothing to name its column item by.
        TWidthPrintForm other;
        fill(*other.FirstGrid, {{"A"}, {"a"}});
        other.PrepareContents();
        QVERIFY(!other.NGrid[0]->isVisible());
        QVERIFY(other.NPatern->isVisible());
    }

    // Paging stays within 1..PageCount; the zoom comes from the item's caption;
    // the print font "System" disables the zoom.
    void pagingAndZoom()
    {
        DialogScript script;
        TWidthPrintForm form;
        fill(*form.FirstGrid, numberedRows(200));
        form.ColAlign[0] = {1, 1, 4};
        form.ColPrint[0] = {1, 1, 1};
        // Cancels the preview as soon as it opens. ShowPreview has then laid out the pages and
        // returned, and the form can be driven by its actions without a running dialog.
        Modal::ScopedHandler modal([](QDialog *) { return int(QDialog::Rejected); });
        form.ShowPreview();
        QVERIFY(form.PageCount > 2);
        QCOMPARE(form.CurPage, 1);
        form.NPgPriv->trigger();
        QCOMPARE(form.CurPage, 1);
        // Three steps more than there are pages, to run against the upper end.
        for (int i = 0; i < form.PageCount + 3; ++i)
            form.NPgNext->trigger();
        QCOMPARE(form.CurPage, form.PageCount);
        const int width100 = form.PaintBox1->width();
        form.findChild<QAction *>(QStringLiteral("N50"))->trigger();
        QCOMPARE(form.PreviewScale, 50);
        // Halving a width and rounding it loses up to a pixel, which doubling makes larger: 801 at
        // 50% is 400 or 401, and twice that is 800 or 802. Hence the tolerance of 2.
        QVERIFY(qAbs(form.PaintBox1->width() * 2 - width100) <= 2);
        QVERIFY(form.findChild<QAction *>(QStringLiteral("N50"))->isChecked());
        QVERIFY(!form.findChild<QAction *>(QStringLiteral("N100"))->isChecked());
        QVERIFY(form.NScale->isEnabled());

        // PrinterFont is global; without the copy the later tests would lay out their pages with
        // the System font.
        const TFontRec keep = PrinterFont;
        PrinterFont.Name = QStringLiteral("System");
        TWidthPrintForm system;
        fill(*system.FirstGrid, {{"A"}, {"a"}});
        system.ShowPreview();
        QVERIFY(!system.NScale->isEnabled());
        PrinterFont = keep;
    }

    // The preview's font command keeps the printer font's size as chosen,
    // small or large; the page is laid out again with it.
    void fontCommandKeepsTheChosenSize_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::newRow("4") << 4;
        QTest::newRow("40") << 40;
        // 400 does not fit into 8 bits, so this row would reveal a size that was narrowed or
        // clamped on its way from the dialog to the font.
        QTest::newRow("400") << 400;
    }
    void fontCommandKeepsTheChosenSize()
    {
        QFETCH(int, chosen);
        DialogScript script;
        const TFontRec keep = PrinterFont;
        TWidthPrintForm form;
        fill(*form.FirstGrid, {{"A", "B"}, {"a", "b"}, {"c", "d"}});
        {
            // The inner scope ends this handler once the preview has been cancelled; the font
            // dialog below needs one that accepts.
            Modal::ScopedHandler modal([](QDialog *) { return int(QDialog::Rejected); });
            form.ShowPreview();
        }
        Modal::ScopedHandler modal([chosen](QDialog *d) {
            auto *f = qobject_cast<QFontDialog *>(d);
            if (!f)
                return int(QDialog::Rejected);
            // Chosen in the dialog object itself, so the size takes the same path as one picked by
            // a user.
            f->setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), chosen));
            return int(QDialog::Accepted);
        });
        form.findChild<QAction *>(QStringLiteral("NFont"))->trigger();
        QCOMPARE(int(PrinterFont.Size), chosen);
        // The form's own font follows the printer font, not just the stored setting.
        QCOMPARE(form.font().pointSize(), chosen);
        PrinterFont = keep;
    }

    // The preview's page follows the printer's orientation.
    void pageFollowsThePrinter()
    {
        QPrinter &printer = CurrentPrinter();
        // The printer is shared by the program, so its layout is saved here and set again at the
        // end; otherwise the following tests would go on in landscape.
        const QPageLayout keep = printer.pageLayout();
        TWidthPrintForm form;
        fill(*form.FirstGrid, {{"A"}, {"a"}});
        printer.setPageOrientation(QPageLayout::Portrait);
        // Called by hand after each change, as turning the printer does not by itself resize a
        // preview that is not open.
        form.ResizePreview();
        QVERIFY(form.PaintBox1->height() > form.PaintBox1->width());
        printer.setPageOrientation(QPageLayout::Landscape);
        form.ResizePreview();
        QVERIFY(form.PaintBox1->height() < form.PaintBox1->width());
        printer.setPageLayout(keep);
    }

    // A printer setup that changes the page brings the preview back to page 1;
    // one that changes nothing keeps the page.
    void printerSetupBackToFirstPage()
    {
        DialogScript script;
        QPrinter &printer = CurrentPrinter();
        const QPageLayout keep = printer.pageLayout();
        // Starts from a known orientation, so that the switch to landscape below is certain to be
        // a change.
        printer.setPageOrientation(QPageLayout::Portrait);
        TWidthPrintForm form;
        fill(*form.FirstGrid, numberedRows(300));
        {
            Modal::ScopedHandler modal([](QDialog *) { return int(QDialog::Rejected); });
            form.ShowPreview();
        }
        // Two steps from page 1 to page 3; a page other than the first is needed to see whether
        // the setup resets it.
        form.NPgNext->trigger();
        form.NPgNext->trigger();
        QCOMPARE(form.CurPage, 3);
        {
            // A cancelled setup: nothing changes, so page 3 must survive.
            Modal::ScopedHandler modal([](QDialog *) { return int(QDialog::Rejected); });
            form.NPrinter->trigger();
        }
        QCOMPARE(form.CurPage, 3);
        {
            // Turns the page inside the dialog and accepts. The old page number may not exist in
            // the new layout, which is why the preview goes back to page 1.
            Modal::ScopedHandler modal([](QDialog *d) {
                if (auto *pd = qobject_cast<QPrintDialog *>(d))
                    pd->printer()->setPageOrientation(QPageLayout::Landscape);
                return int(QDialog::Accepted);
            });
            form.NPrinter->trigger();
        }
        QCOMPARE(form.CurPage, 1);
        QVERIFY(form.PaintBox1->width() > form.PaintBox1->height());
        printer.setPageLayout(keep);
    }

    // Printing to a PDF file: the page count of the file is the layout's on
    // that printer; a page range typed in the print dialog is kept; printing
    // without preview lays out the same pages.
    void printsToPdf_data()
    {
        QTest::addColumn<bool>("shownFirst");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("from the preview, all pages") << true << 0 << 0;
        QTest::newRow("without preview, all pages") << false << 0 << 0;
        QTest::newRow("page range 2..3 kept") << true << 2 << 3;
    }
    void printsToPdf()
    {
        QFETCH(bool, shownFirst);
        QFETCH(int, from);
        QFETCH(int, to);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        TWidthPrintForm form;
        fill(*form.FirstGrid, numberedRows(300));
        form.ColAlign[0] = {1, 1, 4};
        form.ColPrint[0] = {1, 1, 1};
        form.Title = form.Footer = QStringLiteral("ПОКАЗАТЕЛИ");
        // In the second row the form has never been shown, so the print command has to prepare the
        // contents itself.
        if (shownFirst) {
            Modal::ScopedHandler modal([](QDialog *) { return int(QDialog::Rejected); });
            form.ShowPreview();
        }
        bool asked = false;
        {
            Modal::ScopedHandler modal(printInto(pdf, from, to, &asked));
            form.NPrint->trigger();
        }
        QVERIFY(asked);
        // A second printer serves as the measure. It needs the same format, resolution mode and
        // page layout as the printed one, since the number of rows on a page depends on them. The
        // range 0, 0 stands for all pages.
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        probe.setPageLayout(CurrentPrinter().pageLayout());
        const int layoutPages = form.PrintPages(0, 0, probe);
        // With 5 pages or more, the range 2..3 is a true part of the list and cannot be mistaken
        // for a full printout.
        QVERIFY(layoutPages >= 5);
        // Both ends of a range are printed: 2..3 gives 3 - 2 + 1 = 2 pages.
        QCOMPARE(pdfPages(pdf), from > 0 ? to - from + 1 : layoutPages);
    }

    // A preview writes a PDF file that the user names: through "Печат" when
    // no printer is installed, through "PDF файл" beside the printers; the
    // pages are the printed ones.
    void pdfFileFromThePreview_data()
    {
        QTest::addColumn<bool>("printer");
        QTest::addColumn<QString>("item");
        QTest::newRow("no printer: Печат") << false << "NPrint";
        QTest::newRow("no printer: PDF файл") << false << "NPdfFile";
        QTest::newRow("printers: PDF файл") << true << "NPdfFile";
    }
    void pdfFileFromThePreview()
    {
        QFETCH(bool, printer);
        QFETCH(QString, item);
        PrinterPresent = printer;
        DialogScript script;
        QTemporaryDir dir;
        TWidthPrintForm form;
        fill(*form.FirstGrid, numberedRows(300));
        form.ColAlign[0] = {1, 1, 4};
        form.ColPrint[0] = {1, 1, 1};
        form.Title = form.Footer = QStringLiteral("ПОКАЗАТЕЛИ");
        QString caption;
        bool printDialog = false;
        // This handler is entered twice, one call inside the other. ShowPreview brings the preview
        // form first; the item triggered from there opens the file dialog, which comes back here
        // and is answered before the preview is cancelled.
        Modal::ScopedHandler modal([&](QDialog *d) {
            if (auto *f = qobject_cast<QFileDialog *>(d)) {
                caption = f->windowTitle();
                // Named without an extension; the file is looked for further down as списък.pdf,
                // so the command has to add it.
                f->selectFile(dir.filePath(QStringLiteral("списък")));
                return int(QDialog::Accepted);
            }
            if (auto *p = qobject_cast<TWidthPrintForm *>(d)) {
                p->findChild<QAction *>(item)->trigger();
                return int(QDialog::Rejected);
            }
            // Remembers a print dialog from any of the calls: a PDF file is written without asking
            // for a printer, even when one is installed.
            printDialog = printDialog || qobject_cast<QPrintDialog *>(d);
            return int(QDialog::Rejected);
        });
        form.ShowPreview();
        QVERIFY(!printDialog);
        QCOMPARE(caption, QStringLiteral("PDF файл"));
        // No answer was queued and no message came up, so the file was written silently.
        QCOMPARE(script.texts(), QStringList());
        const QString pdf = dir.filePath(QStringLiteral("списък.pdf"));
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        probe.setPageLayout(CurrentPrinter().pageLayout());
        QCOMPARE(pdfPages(pdf), form.PrintPages(0, 0, probe));
        QVERIFY(pdfPages(pdf) >= 5);
        QCOMPARE(form.findChild<QAction *>(QStringLiteral("NPdfFile"))->text(),
                 QStringLiteral("PDF файл"));
    }

    // A PDF that cannot be written says so.
    void pdfFileThatCannotBeWritten()
    {
        PrinterPresent = false;
        DialogScript script;
        // Queues one OK for the message expected below.
        script.ok();
        TWidthPrintForm form;
        fill(*form.FirstGrid, {{"A"}, {"a"}});
        Modal::ScopedHandler modal([&](QDialog *d) {
            if (auto *f = qobject_cast<QFileDialog *>(d)) {
                // The folder does not exist, so the file cannot be created whatever the rights of
                // the user running the test.
                f->selectFile(QStringLiteral("/nonexistent/folder/x.pdf"));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        QVERIFY(ShowActive(&form));
        QVERIFY(ChooseMenuItem(&form, QStringLiteral("NPdfFile")));
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1);
        // The message is checked at both ends: a fixed opening, then the path the user chose, so
        // it is clear which file failed.
        QVERIFY(texts[0].startsWith(QStringLiteral("Файлът не може да бъде създаден: ")));
        QVERIFY(texts[0].endsWith(QStringLiteral("/nonexistent/folder/x.pdf")));
    }

    // The one call of a list: its data grid printed without preview (the
    // rows in the table's order, numbers aligned) and previewed.
    void previewDBGrid()
    {
        // Each row is a name, a price and a mark. The objects are declared in the order table,
        // link, grid, and so are destroyed in reverse: the grid goes before the link it points to,
        // and the link before the table.
        TableFixture fx(
            {{QStringLiteral("Царевица"), 0.35, true}, {QStringLiteral("Ечемик"), 0.3, false}});
        TableDataLink link(fx.table.get());
        DBGrid grid;
        QList<DBGridColumn> cols;
        for (const char *f : {"SRVN_NAME", "SRVN_KOL"}) {
            DBGridColumn c;
            c.fieldName = QString::fromLatin1(f);
            c.title = QString::fromLatin1(f);
            cols.append(c);
        }
        grid.setColumns(cols);
        grid.setDataLink(&link);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("prices.pdf"));
        {
            Modal::ScopedHandler modal(printInto(pdf));
            // In Print mode the print dialog is the one to answer; the preview form, if it came,
            // would be cancelled by the handler and no file written.
            QVERIFY(PreviewDBGrid(QStringLiteral("ЦЕНИ"), &grid, QString(), PrintMode::Print));
        }
        QCOMPARE(pdfPages(pdf), 1);
        QStringList shown;
        ArManyYesCols align;
        Modal::ScopedHandler modal([&](QDialog *d) {
            if (auto *f = qobject_cast<TWidthPrintForm *>(d)) {
                // Row 0 holds the headers. Cell (0, 2) is the name in the second data row and cell
                // (1, 1) the price in the first, so the pair proves both the row order and the
                // column order.
                shown << f->Title << f->FirstGrid->cell(0, 2) << f->FirstGrid->cell(1, 1);
                align = f->ColAlign[0];
            }
            return int(QDialog::Rejected);
        });
        QVERIFY(PreviewDBGrid(QStringLiteral("ЦЕНИ"), &grid));
        QCOMPARE(shown, (QStringList{"ЦЕНИ", "Ечемик", "0.35"}));
        // The alignment comes from the fields: the text column gets 1 and the numeric column 4.
        QCOMPARE(align, (ArManyYesCols{1, 4}));
        // only the marked rows: none left out means nothing to print
        fx.table->first();
        fx.table->edit();
        // The first row was the one with the mark. Clearing it leaves no marked row, and the call
        // that prints just the marked ones returns false.
        fx.table->field(QStringLiteral("SRVN_EACH")).setAsBoolean(false);
        fx.table->post();
        QVERIFY(!PreviewDBGrid(QStringLiteral("ЦЕНИ"), &grid, QStringLiteral("SRVN_EACH")));
    }

    void previewRows()
    {
        QStringList seen;
        Modal::ScopedHandler modal([&](QDialog *d) {
            // Read while the form is being shown, since PreviewTable returns nothing to look at
            // afterwards. The footer repeats the title, and the column item is visible because a
            // caption was passed.
            if (auto *f = qobject_cast<TWidthPrintForm *>(d))
                seen << f->Title << f->Footer << f->FirstGrid->cell(1, 2)
                     << QString::number(f->FirstGrid->colCount())
                     << QString::number(f->NGrid[0]->isVisible());
            return int(QDialog::Rejected);
        });
        // The row Царевица has one cell for two columns; it must neither shift the row after it
        // nor change the column count.
        PreviewTable(QStringLiteral("ЦЕНИ"),
                     QList<QStringList>{{"Суровина", "Цена"}, {"Царевица"}, {"Ечемик", "0.30"}},
                     {1, 4}, {1, 1}, PrintMode::Preview, QStringLiteral("цени"));
        QCOMPARE(seen, (QStringList{"ЦЕНИ", "ЦЕНИ", "0.30", "2", "1"}));
    }

    // A layout of 1200 pages prints its first 1000: 999 new sheets.
    void printsAtMostThousandPages()
    {
        TWidthPrintForm form;
        fill(*form.FirstGrid, numberedRows(1200 * 3));
        form.PrepareContents();
        RecordingCanvas canvas(72);
        canvas.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        TPageGeometry g;
        // A tiny page: 40 pixels less 2 at the top and 10 for the footer leave 28 for rows. At 72
        // pixels per inch a 10 point font is about 10 pixels high, so no more than a few rows fit
        // and 3600 of them make well over a thousand pages.
        g.PageWidth = 600;
        g.PageHeight = 40;
        g.Left = g.Right = g.Top = 2;
        g.FooterZone = 10;
        int page = 1;
        bool wide = false;
        form.RenderTables(canvas, g, false, 100, page, 1, 1000, wide);
        // The layout runs to its end although drawing stops at page 1000; page therefore tells the
        // full length, not the printed one.
        QVERIFY(page >= 1200);
        // The first page is drawn on the sheet already there, so 1000 pages need 1000 - 1 new
        // ones.
        QCOMPARE(canvas.count(RecordingCanvas::Op::NewPage), 999);
    }

    // Past the dialog's 20 columns the states stay as they were.
    void columnDialogOffersTwentyColumns()
    {
        auto grid = std::make_unique<StringGrid>();
        QList<QStringList> rows{{}, {}};
        // Columns are named H1 to H22, two more than the dialog has boxes for.
        for (int c = 0; c < 22; ++c)
            rows[0] << QStringLiteral("H%1").arg(c + 1), rows[1] << QStringLiteral("v");
        fill(*grid, rows);
        ArManyYesCols print(22, 1);
        // The two columns past the limit get different states, 1 and 0, so a result that set both
        // alike would be noticed.
        print[21] = 0;
        bool printTable = true;
        Modal::ScopedHandler modal([](QDialog *d) {
            auto *c = qobject_cast<TColPrintForm *>(d);
            for (QCheckBox *b : c->CheckBox)
                b->setCheckState(Qt::Unchecked);
            return int(QDialog::Accepted);
        });
        ChooseColumns(*grid, print, printTable, QStringLiteral("x"));
        // -1 is the state of an unchecked column. The 20 offered ones changed from 1, the rest are
        // compared one by one.
        QCOMPARE(print.mid(0, 20), ArManyYesCols(20, -1));
        QCOMPARE(print[20], qint8(1));
        QCOMPARE(print[21], qint8(0));
    }

    void textWindowWithoutPrinter()
    {
        PrinterPresent = false;
        DialogScript script;
        script.ok();
        TInTextForm text;
        text.SetLines({"a	b"});
        text.NPrint->trigger();
        // One message and no print dialog; the text, with its tab, is still in the window.
        QCOMPARE(script.texts().size(), 1);
        QCOMPARE(text.Lines(), QStringList{"a\tb"});
    }

    // A file that cannot be written: the message, and the text stays.
    void textWindowSaveFails()
    {
        DialogScript script;
        script.ok();
        TInTextForm text;
        text.SetLines({"ред"});
        // SaveRtf reports the failure to its caller as well as to the user.
        QVERIFY(!text.SaveRtf(QStringLiteral("/nonexistent/folder/t.rtf")));
        QCOMPARE(script.texts().size(), 1);
        QCOMPARE(text.Lines(), QStringList{"ред"});
    }

    void noPrinterPrintsNothing()
    {
        PrinterPresent = false;
        DialogScript script;
        script.ok();
        TWidthPrintForm form;
        fill(*form.FirstGrid, {{"A"}, {"a"}});
        bool asked = false;
        // Waits for a print dialog that must not come: asked staying false shows that printing
        // stopped at the message, before a printer was chosen.
        Modal::ScopedHandler modal(printInto(QStringLiteral("/nonexistent/x.pdf"), 0, 0, &asked));
        form.PrintAllPages();
        QVERIFY(!asked);
        QCOMPARE(script.texts(), QStringList{"Няма инсталиран принтер!\nНе позволява отпечатване, "
                                             "само PrintPreview"});
    }

    // The column dialog: unchecking a column leaves it out of the printout;
    // unchecking the table leaves the table out.
    void chooseColumns()
    {
        DialogScript script;
        TWidthPrintForm form;
        fill(*form.FirstGrid, {{"A", "B", "C", "D", "E"}, {"a", "b", "c", "d", "e"}});
        form.ColAlign[0] = ArManyYesCols(5, 1);
        // The third column starts at 0, the middle one of the three states: 1 is shown checked, 0
        // partially checked and -1 unchecked.
        form.ColPrint[0] = {1, 1, 0, 1, 1};
        form.GridCaption[0] = QStringLiteral("букви");
        QStringList seen;
        bool fifthShown = false, sixthShown = true;
        Qt::CheckState third = Qt::Checked;
        Modal::ScopedHandler modal([&](QDialog *d) {
            auto *c = qobject_cast<TColPrintForm *>(d);
            // The preview form arrives here first and is cancelled; the column dialog follows when
            // the menu item is triggered.
            if (!c)
                return int(QDialog::Rejected);
            seen << c->windowTitle();
            // isVisibleTo asks whether the box would show together with the dialog. The dialog is
            // never put on the screen here, so isVisible would be false for both boxes.
            fifthShown = c->CheckBox[4]->isVisibleTo(c);
            sixthShown = c->CheckBox[5]->isVisibleTo(c);
            third = c->CheckBox[2]->checkState();
            c->CheckBox[1]->setCheckState(Qt::Unchecked);
            return int(QDialog::Accepted);
        });
        form.ShowPreview();
        form.NGrid[0]->trigger();
        QCOMPARE(seen, QStringList{"Колони БУКВИ"});
        QVERIFY(fifthShown && !sixthShown);
        QCOMPARE(third, Qt::PartiallyChecked);
        // Just the second column moved, from 1 to -1. The third came back as 0, so a partially
        // checked box is not turned into a plain yes or no.
        QCOMPARE(form.ColPrint[0], (ArManyYesCols{1, -1, 0, 1, 1}));
        QVERIFY(form.NGrid[0]->isChecked());
        RecordingCanvas canvas(96);
        canvas.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        int page = 1;
        bool wide = false;
        form.RenderTables(canvas, form.PreviewGeometry(800, 1100), true, 100, page, 1, 1, wide);
        QVERIFY(!canvas.texts().contains("B"));
        // State 0 still prints: column C is on the page, and B alone was left out.
        QVERIFY(canvas.texts().contains("C"));
    }

    void columnDialogKeepsStatesWhenTableIsNotPrinted()
    {
        TColPrintForm c;
        c.Headers = {"A", "B"};
        c.ColStates[0] = 0;
        // Set before ShowColumns, which reads it together with the headers and states to fill the
        // boxes. With the table not printed the boxes are disabled but still show their states.
        c.CYesPri->setChecked(false);
        c.ShowColumns();
        QVERIFY(!c.CheckBox[0]->isEnabled());
        QCOMPARE(c.CheckBox[0]->checkState(), Qt::PartiallyChecked);
        // Reads the boxes back into the states, disabled ones included, so the choice is there
        // again when the table is next printed.
        c.TakeStates();
        QCOMPARE(c.ColStates[0], qint8(0));
        QCOMPARE(c.ColStates[1], qint8(1));
    }

    void wideColumnsAreAnnounced()
    {
        DialogScript script;
        script.ok();
        TWidthPrintForm form;
        // 400 letters w in one cell make a column wider than a page in the preview's font, which
        // triggers the message.
        fill(*form.FirstGrid, {{"K", "Бележка"}, {"1", QString(400, QLatin1Char('w'))}});
        Modal::ScopedHandler modal([](QDialog *) { return int(QDialog::Rejected); });
        form.ShowPreview();
        QCOMPARE(script.texts(), QStringList{"В някоя таблица има колони, по-широки от страница,\n"
                                             "които ще се отпечатат отделно."});
    }

    // The text window receives the title, the blocks and the grids' lines in
    // page order; saved under a name without extension it writes name.rtf.
    void textExport()
    {
        QTemporaryDir dir;
        TWidthPrintForm form;
        form.Title = QStringLiteral("ЦЕНИ");
        // The price is left empty on purpose: in the exported text an empty cell appears as xxxx.
        fill(*form.FirstGrid, {{"Суровина", "Цена"}, {"Царевица", ""}});
        form.ColPrint[0] = {1, 1};
        form.TextBlock[0] << QStringLiteral("преди");
        form.TextBlock[1] << QStringLiteral("след");
        QStringList lines;
        // The text window opens modal; its "RTF файл" asks for the name.
        QVERIFY(RunInModalForm<TInTextForm>([&] { form.NTxtFile->trigger(); },
                                            [&](TInTextForm *t) {
                                                // Taken before the append below, so the list holds
                                                // what the export itself delivered.
                                                lines = t->Lines();
                                                t->RichEdit1->append(QStringLiteral("добавено"));
                                                // Answers the file dialog that the text window opens
                                                // while it is itself modal; when this inner handler
                                                // goes out of scope, the one for the window is in
                                                // charge again.
                                                Modal::ScopedHandler modal([&](QDialog *d) {
                                                    if (auto *f = qobject_cast<QFileDialog *>(d)) {
                                                        f->selectFile(
                                                            dir.filePath(QStringLiteral("цени")));
                                                        return int(QDialog::Accepted);
                                                    }
                                                    return int(QDialog::Rejected);
                                                });
                                                QVERIFY(ChooseMenuItem(t, QStringLiteral("NTxtFile")));
                                            }));
        // Two empty lines follow the title, and one stands between a block and a grid. Cells are
        // joined by a tab.
        QCOMPARE(lines, (QStringList{"ЦЕНИ", "", "", "преди", "", "Суровина\tЦена",
                                     "Царевица\txxxx", "", "след"}));
        // The name was given without an extension, so .rtf has been added. RTF writes Cyrillic
        // letters as decimal code points with a ? as substitute: д is 1076, о is 1086 and б is
        // 1073.
        QFile rtf(dir.filePath(QStringLiteral("цени.rtf")));
        QVERIFY(rtf.open(QIODevice::ReadOnly));
        const QByteArray content = rtf.readAll();
        QVERIFY(content.contains("\\tab "));
        // "добавено" typed in the window is saved as edited
        QVERIFY(content.contains("\\u1076?\\u1086?\\u1073?"));
        // The export works on text of its own: the form's grid keeps its content and can still be
        // previewed or printed.
        QCOMPARE(form.FirstGrid->cell(0, 1), QStringLiteral("Царевица"));
    }

    // The workbook: the title in A1, block 1 two rows below, the grid two
    // rows below that; written into the export folder and opened.
    void excelExport()
    {
        // The list is shared by the whole class; emptied here so that index 0 is this test's
        // workbook.
        m_opened.clear();
        TWidthPrintForm form;
        form.Title = QStringLiteral("ЦЕНИ");
        fill(*form.FirstGrid, {{"Суровина", "Цена"}, {"Царевица", "0.35"}});
        form.ColAlign[0] = {1, 4};
        form.ColPrint[0] = {1, 1};
        form.TextBlock[0] << QStringLiteral("от 01.03");
        form.NToExcel->trigger();
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened[0].startsWith(office::exportFolder()));
        QVERIFY(QFileInfo(m_opened[0]).fileName().startsWith(QStringLiteral("ЦЕНИ-")));
        // An xlsx workbook is a zip archive, so its parts can be read without a spreadsheet
        // program.
        const auto zip = readZip(m_opened[0]);
        const QByteArray sheet = zip.value(QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains("r=\"A1\""));
        QVERIFY(sheet.contains("r=\"A3\""));
        QVERIFY(sheet.contains("r=\"A5\""));
        // The grid starts in row 5 with its headers, so the first data row is row 6 and the price
        // stands in B6. Its value is written as the number 0.35 in the sheet itself, whereas texts
        // go to the shared strings.
        QVERIFY(sheet.contains("<c r=\"B6\" s=\"") && sheet.contains("<v>0.35</v>"));
        QVERIFY(zip.value(QStringLiteral("xl/sharedStrings.xml")).contains("Царевица"));
        QFile::remove(m_opened[0]);
    }

    // On a desktop where no application opens the workbook, the user is told
    // where it was written; the file is whole.
    void anUnopenedWorkbookSaysWhereItIs()
    {
        QStringList tried;
        // setOpenHandler returns the handler it replaces. The new one refers to a local list, so
        // it must not stay installed after this test.
        const auto previous = office::setOpenHandler([&](const QString &f) {
            tried << f;
            return false;
        });
        // A scope guard, because a failing QCOMPARE returns from the function at once and a plain
        // call at the end would be skipped.
        const auto restore = qScopeGuard([&] { office::setOpenHandler(previous); });
        DialogScript script;
        script.ok();
        TWidthPrintForm form;
        form.Title = QStringLiteral("ЦЕНИ");
        fill(*form.FirstGrid, {{"Суровина", "Цена"}, {"Царевица", "0.35"}});
        form.ColAlign[0] = {1, 4};
        form.ColPrint[0] = {1, 1};
        form.NToExcel->trigger();
        QCOMPARE(tried.size(), 1);
        const QStringList texts = script.texts();
        QCOMPARE(texts, QStringList{WorkbookNotOpenedText(tried[0])});
        // The path appears in the form the desktop uses, so that the user can find the file by it.
        QVERIFY(texts[0].contains(QDir::toNativeSeparators(tried[0])));
        QVERIFY(
            readZip(tried[0]).value(QStringLiteral("xl/sharedStrings.xml")).contains("Царевица"));
        QFile::remove(tried[0]);
    }

    // The save dialogs of PDF and RTF files never open in the current folder
    // (the folder chooser leaves it at the program's folder): first in the
    // user's documents folder, then in the folder last chosen for that kind
    // of file.
    void saveDialogsOpenWhereTheUserKeepsSuchFiles()
    {
        // Five separate folders under one temporary home. Each stands for a different answer the
        // dialog could give, so the wrong one can be told from the right one by its path.
        QTemporaryDir home;
        const QString documents = home.filePath(QStringLiteral("Документи"));
        const QString program = home.filePath(QStringLiteral("program"));
        const QString pdfs = home.filePath(QStringLiteral("pdf"));
        const QString rtfs = home.filePath(QStringLiteral("rtf"));
        const QString config = home.filePath(QStringLiteral("config"));
        for (const QString &f : {documents, program, pdfs, rtfs, config})
            QVERIFY(QDir().mkpath(f));
        // On Linux, Qt looks up the documents folder in this file inside the configuration folder,
        // so writing it moves the user's documents to the temporary home.
        QFile userDirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
        userDirs.close();
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QString oldCurrent = QDir::currentPath();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // Makes the program's folder the current one. It is not among the expected results, so a
        // dialog that falls back to the current folder is caught.
        QVERIFY(QDir::setCurrent(program));
        // Environment and current folder belong to the whole process; the guard puts them back
        // even when a check fails halfway.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", oldConfig);
            QDir::setCurrent(oldCurrent);
        });
        // Confirms that Qt has taken up the setting; without this a later mismatch could be blamed
        // on the dialogs.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
        // The last folders are remembered across forms, and earlier tests have saved files too;
        // they have to go before a first opening can be checked.
        ForgetSaveFileFolders();

        PrinterPresent = false;
        DialogScript script;
        TWidthPrintForm form;
        fill(*form.FirstGrid, {{"A"}, {"a"}});
        TInTextForm text;
        text.SetLines({QStringLiteral("ред")});
        QStringList opened;
        QString chosen;
        Modal::ScopedHandler modal([&](QDialog *d) {
            if (auto *f = qobject_cast<QFileDialog *>(d)) {
                // Noted before a file is selected, since selecting one may change the dialog's
                // folder.
                opened << f->directory().absolutePath();
                f->selectFile(QDir(chosen).filePath(QStringLiteral("файл")));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        QVERIFY(ShowActive(&form));
        QVERIFY(ShowActive(&text));
        // The first round finds no remembered folder and opens both dialogs in the documents. The
        // second opens pdf and rtf, which shows that the two kinds are remembered apart: one
        // common memory would give rtf for the second PDF.
        for (int round = 0; round < 2; ++round) {
            chosen = pdfs;
            QVERIFY(ShowActive(&form));
            QVERIFY(ChooseMenuItem(&form, QStringLiteral("NPdfFile")));
            chosen = rtfs;
            QVERIFY(ShowActive(&text));
            QVERIFY(ChooseMenuItem(&text, QStringLiteral("NTxtFile")));
        }
        QCOMPARE(opened, (QStringList{documents, documents, pdfs, rtfs}));
        QVERIFY(QFileInfo::exists(QDir(pdfs).filePath(QStringLiteral("файл.pdf"))));
        QVERIFY(QFileInfo::exists(QDir(rtfs).filePath(QStringLiteral("файл.rtf"))));
        QCOMPARE(script.texts(), QStringList());
        // The remembered folders disappear with the temporary home, so they must not reach the
        // next test.
        ForgetSaveFileFolders();
    }

    // The indicator list of the shipped database in the preview: the pages
    // count, and with ZELTA_SCREENSHOT set a picture of the first page.
    void indicatorListPreview()
    {
        const QString database =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../data/deved.sqlite");
        // The database is built separately; without it the test is skipped and does not count as
        // failed.
        if (!QFileInfo::exists(database))
            QSKIP("the shipped database is not built");
        auto session = db::Session::open(database);
        QList<QStringList> rows{{"№", "Показател", "Означение", "Точност", "Мин. 0", "МЕ"}};
        {
            // The inner block ends the statement as soon as the rows are read, while the session
            // stays open until the test returns.
            db::Statement st(session.get(),
                             QStringLiteral("SELECT PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_PREC, "
                                            "PKZT_ZERO, PKZT_ME FROM DPkzt ORDER BY PKZT_ORDER"));
            while (st.step())
                rows << QStringList{st.text(0),
                                    st.text(1),
                                    st.text(2),
                                    st.text(3),
                                    st.int64(4) ? QStringLiteral("да") : QString(),
                                    st.int64(5) ? QStringLiteral("да") : QString()};
        }
        QVERIFY(rows.size() > 10);
        TWidthPrintForm form;
        fill(*form.FirstGrid, rows);
        form.ColAlign[0] = {2, 1, 1, 2, 3, 3};
        form.ColPrint[0] = {1, 1, 1, 1, 0, 0};
        form.Title = form.Footer = QStringLiteral("ПОКАЗАТЕЛИ");
        form.GridCaption[0] = QStringLiteral("Показатели");
        const QString shot = qEnvironmentVariable("ZELTA_SCREENSHOT");
        Modal::ScopedHandler modal([&](QDialog *d) {
            // Normally the preview is cancelled unseen. For a picture it is really shown, and the
            // wait lets it be painted before it is grabbed.
            if (!shot.isEmpty()) {
                d->resize(900, 1000);
                d->show();
                QTest::qWait(300);
                d->grab().save(shot);
                QPrinter &p = CurrentPrinter();
                Q_UNUSED(p);
            }
            return int(QDialog::Rejected);
        });
        form.ShowPreview();
        QVERIFY(form.PageCount >= 1);
        QTemporaryDir dir;
        // The temporary folder is removed at the end, so with a screenshot wanted the PDF goes
        // beside the picture, where it can be looked at.
        const QString pdf = shot.isEmpty() ? dir.filePath(QStringLiteral("pkzt.pdf"))
                                           : QFileInfo(shot).path() + QStringLiteral("/pkzt.pdf");
        QVERIFY(form.PrintToPdf(pdf));
        QVERIFY(pdfPages(pdf) >= 1);
        if (!shot.isEmpty()) {
            // the printed page drawn at 100 pixels per inch, to look at
            QImage image(827, 1169, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            PainterCanvas canvas(&painter, 100);
            canvas.setFont(QFont(QStringLiteral("DejaVu Sans")));
            // The page in pixels at 100 per inch: 827 x 1169 is A4 (210 / 25.4 * 100 = 826.8). The
            // margins follow the same rule: 79 is 20 mm, 39 is 10 mm and 59 is 15 mm, the values
            // in PageMargins.
            TPageGeometry g;
            g.CellGap = 4;
            g.FooterZone = RoundHalfEven(14 * 2.4);
            g.Left = 79, g.Right = 39, g.Top = g.Bottom = 59;
            g.PageWidth = 827;
            g.PageHeight = 1169;
            int page = 1;
            bool wide = false;
            form.RenderTables(canvas, g, false, 100, page, 1, 1, wide);
            // The painter must release the image before it is saved, so that the drawing is
            // complete.
            painter.end();
            image.save(QFileInfo(shot).path() + QStringLiteral("/printed-page1.png"));
        }
    }

private:
    // Filled by the open handler from initTestCase with the path of each workbook handed over for
    // opening.
    QStringList m_opened;
    // A member, not a local, because the cache folder named in the environment has to exist for as
    // long as the tests run; it is deleted with the test object.
    QTemporaryDir m_cache;
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
