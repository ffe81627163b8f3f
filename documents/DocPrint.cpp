/*
 * Turns the designer's choices into the printed document, a text export and an Excel sheet. Each
 * output reads the designer's controls directly, writes the header blocks first, then goes through
 * the sections in page order, skipping those that sectionPrinted refuses. rebuildColumns has to
 * run before a section's grid is written, because the writers take alignment and visibility from
 * ColAlign and ColPrint, not from the grid. The tables of composites and of details appear in the
 * printed form only, right after section 0. NDesignClick opens the designer, and ApplyDesignResult
 * stores, applies or discards what was chosen there.
 */
#include "documents/DocPrint.h"

#include "core/RealUtil.h"
#include "core/utility.h"
#include "documents/DocDsgn.h"
#include "documents/InText.h"
#include "documents/TextGrid.h"
#include "documents/ToExcel.h"
#include "platform/office/Workbook.h"
#include "platform/print/PrintCanvas.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FontInfo.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <cmath>

namespace {

// An empty list means no title block, and the callers then leave out its spacing too. Blank lines
// inside the text are kept: "a", an empty line and "b" give three entries.
QStringList titleLines(const TDocDsgnForm &d)
{
    const QString text = d.MTitle->toPlainText();
    if (!d.CTitle->isChecked() || text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

// The heading word is there in every case; the name is added only when it is filled in and its box
// is ticked.
QString nameLine(const TDocDsgnForm &d)
{
    if (!d.EDName->text().isEmpty() && d.CName->isChecked())
        return QStringLiteral("ДАЖБА: ") + d.EDName->text();
    return QStringLiteral("ДАЖБА");
}

QString dateText(const TDocDsgnForm &d)
{
    const QDate date = d.PDDate->date();
    return DateRecToText(
        TDateRec{quint16(date.day()), quint16(date.month()), quint16(date.year())});
}

QString kindWord(quint8 vid)
{
    switch (vid) {
    case 1:
        return QStringLiteral("Основна дажба");
    case 2:
        return QStringLiteral("Концентрат");
    default:
        return QString();
    }
}

// Falls back to the application font when no printer size is set. Qt reports a point size of -1
// for a font sized in pixels, so the result is held to at least 1.
int printerSize()
{
    return PrinterFont.Size > 0 ? PrinterFont.Size : qMax(1, QApplication::font().pointSize());
}

// An empty font name is taken as no printer font chosen, and its colour is then ignored in favour
// of black.
QColor printerColor()
{
    return PrinterFont.Name.isEmpty() ? QColor(Qt::black) : colorFromCode(PrinterFont.Color);
}

} // namespace

// Only section 1 has a different wording for the text export. Section 5 has no case of its own and
// is served by the default.
QString DocSectionHeading(int section, bool textExport)
{
    switch (section) {
    case 0:
        return QStringLiteral("СЪСТАВ");
    case 1:
        return textExport ? QStringLiteral("ГРУПОВИ ОГРАНИЧЕНИЯ ЗА СУРОВИНИТЕ")
                          : QStringLiteral("ГРУПОВИ ОГРАНИЧЕНИЯ НА СУРОВИНИТЕ");
    case 2:
        return QStringLiteral("ПАРАМЕТРИ, ОПРЕДЕЛЯЩИ НОРМИТЕ");
    case 3:
        return QStringLiteral("ХРАНИТЕЛНА СТОЙНОСТ НА ДАЖБАТА");
    case 4:
        return QStringLiteral("ХРАНИТЕЛНА СТОЙНОСТ - проектиране");
    default:
        return QStringLiteral("ХРАНИТЕЛНА СТОЙНОСТ НА ИЗПОЛЗУВАНИТЕ СУРОВИНИ");
    }
}

TDocPriForm::TDocPriForm(TDocDsgnForm *designer, QWidget *parent)
    : TWidthPrintForm(parent), m_designer(designer)
{
    setObjectName(QStringLiteral("DocPriForm"));
    // A hidden work grid that is refilled for each composite and then for the detail list, so its
    // contents last only until the next fill. The form owns it as its parent.
    OsnKncGrid = new StringGrid(this);
    OsnKncGrid->setObjectName(QStringLiteral("OsnKncGrid"));
    OsnKncGrid->setColCount(3);
    OsnKncGrid->setRowCount(1);
    OsnKncGrid->hide();
    // The designer holds the choices of layout, columns and text blocks.
    NPatern->setVisible(false);
    for (QAction *a : NGrid)
        a->setVisible(false);
    for (QAction *a : NBlock)
        a->setVisible(false);
    auto *bar = findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    NDesign = new QAction(QStringLiteral("Дизайн на документа"), this);
    NDesign->setObjectName(QStringLiteral("NDesign"));
    if (bar)
        bar->insertAction(NPrint, NDesign);
    ConnectCommand(NDesign, &QAction::triggered, this, &TDocPriForm::NDesignClick);
}

TDocPriForm::~TDocPriForm() = default;

// Repeats the hiding done in the constructor, so these entries are gone again if they were shown
// in between.
void TDocPriForm::PrepareContents()
{
    NPatern->setVisible(false);
    for (QAction *a : NGrid)
        a->setVisible(false);
    for (QAction *a : NBlock)
        a->setVisible(false);
}

// All three conditions count: a ticked box that is disabled, or one on a hidden tab, does not
// print its section.
bool TDocPriForm::sectionPrinted(int section) const
{
    const TDocDsgnForm::Section &s = m_designer->sections[size_t(section)];
    return m_designer->tabShown(section) && s.Print->isEnabled() && s.Print->isChecked();
}

// Fills both lists with one entry per grid column, so that the index is the column number. In the
// print list 1 means printed and 255 left out. Four columns with column 2 hidden give 255, 1, 255,
// 1 for sections 0 to 4.
void TDocPriForm::rebuildColumns(int section)
{
    const StringGrid &g = *m_designer->sections[size_t(section)].Grid;
    ArManyYesCols &align = ColAlign[size_t(section)];
    ArManyYesCols &print = ColPrint[size_t(section)];
    align.clear();
    print.clear();
    for (int c = 0; c < g.colCount(); ++c) {
        // Column 0 is never printed, whatever the section.
        if (c == 0) {
            align << 1;
            // Section 5 is not asked for a TStrBool: its columns from 1 on are all printed, with
            // fixed alignment codes.
            print << 255;
        } else if (section == 5) {
            align << (c == 1 ? 1 : 4);
            print << 1;
        } else {
            const TStrBool sb = SectionColumn(g, c);
            align << sb.Align;
            print << (sb.Visible ? 1 : 255);
        }
    }
}

void TDocPriForm::RenderTables(PrintCanvas &canvas, const TPageGeometry &geometry, bool preview,
                               int scale, int &page, int from, int to, bool &wide)
{
    wide = RenderRationDocument(canvas, geometry, preview, scale, page, from, to);
}

// Carries the position, page number and page range through the whole document in one TPrintWalk.
// Returns true when some table reported a wide column, and sets page to the page where the walk
// ended.
bool TDocPriForm::RenderRationDocument(PrintCanvas &canvas, const TPageGeometry &geometry,
                                       bool preview, int scale, int &page, int from, int to)
{
    const TDocDsgnForm &d = *m_designer;
    TPrintWalk w;
    w.Canvas = &canvas;
    w.Geometry = geometry;
    w.Preview = preview;
    w.Scale = scale;
    w.From = from;
    w.To = to;
    w.NormalSize = printerSize();
    w.LineSpacing = PageMargins.LineSpacing > 0 ? PageMargins.LineSpacing : 1.0;
    w.DecimalSeparator = LocaleDecimalSeparator;
    w.begin();
    canvas.setFontSize(w.size());
    canvas.setBold(false);
    bool wide = false;

    // Taken after the font size is set, since the gap under the title is half of this height: 14
    // gives 7.
    const int ag = canvas.fontHeight();
    const QStringList title = titleLines(d);
    if (!title.isEmpty()) {
        for (const QString &line : title) {
            PrintTextItem(w, line.left(255), false, 3);
            NewLine(w);
        }
        w.Y += RoundHalfEven(0.5 * ag);
        // Only the drawing depends on the page range. The position moves on in either case, so the
        // pages break at the same places whichever range is asked for. The two lines one unit
        // apart make one thicker rule, and the pen colour is put back afterwards.
        if (PageInRange(w.Page, from, to)) {
            const QColor pen = canvas.penColor();
            canvas.setPenColor(printerColor());
            for (int k = 0; k < 2; ++k)
                canvas.drawLine(w.Geometry.Left, w.Y + k, w.Geometry.PageWidth - w.Geometry.Right,
                                w.Y + k);
            canvas.setPenColor(pen);
        }
        NewLine(w);
    }
    // Set on every run, so that unticking the box also clears the text of an earlier run.
    Footer = d.CFoother->isChecked() ? d.EFoother->text() : QString();
    w.Footer = Footer;

    PrintTitle(w, nameLine(d).left(255), true, 1);
    NewLine(w);
    NewLine(w);
    if (!d.EVidAnimal->text().isEmpty() && d.CVidAnimal->isChecked()) {
        PrintTextItem(w, (QStringLiteral("Вид животни: ") + d.EVidAnimal->text()).left(255), false,
                      1);
        NewLine(w);
    }
    if (d.CDate->isChecked()) {
        PrintTextItem(w, QStringLiteral("Дата: ") + dateText(d) + QStringLiteral(" г."), false, 1);
        NewLine(w);
    }
    // Quantity and price share a line: no new line follows the quantity, only a gap four letters
    // wide. If the price is off, the line is ended by the NewLine before the first section.
    if (d.CKol->isChecked()) {
        PrintTextItem(w, d.CKol->text() + QStringLiteral(": ") + d.LDKol->text(), false, 0);
        w.X += canvas.textWidth(QStringLiteral("nnnn"));
    }
    if (d.CCena->isChecked()) {
        PrintTextItem(w, d.CCena->text() + QStringLiteral(": ") + d.LDCena->text(), false, 0);
        NewLine(w);
    }

    bool first = true;
    for (int s : d.pageOrder()) {
        const TDocDsgnForm::Section &sec = d.sections[size_t(s)];
        // A grid with fewer than two rows has nothing below its titles. It is skipped before first
        // is cleared, so the next section still counts as the first one.
        if (!sectionPrinted(s) || sec.Grid->rowCount() < 2)
            continue;
        rebuildColumns(s);
        // The first printed section stays under the header even if its new page box is ticked.
        if (first) {
            NewLine(w);
        } else if (sec.NewPage->isChecked()) {
            // The footer belongs to the page being left, so it is printed before the walk moves to
            // the new one.
            if (PageInRange(w.Page, from, to))
                PrintFooter(w);
            StartNewPage(w);
        } else {
            NewLine(w);
        }
        first = false;
        PrintTextItem(w, DocSectionHeading(s), false, 0);
        NewLine(w);
        if (s == 5) {
            PrintTextItem(w, d.LFullSuho->text(), false, 0);
            NewLine(w);
        }
        const bool keep = sec.Width->isChecked();
        w.X = w.Geometry.Left;
        // Column 1 repeats on the strips of a wide table, unless the user
        // hid it: a hidden column is never printed.
        const ArManyYesCols &print = ColPrint[size_t(s)];
        const int key = print.size() > 1 && print[1] == 1 ? 1 : -1;
        TGridResult r = PrintGrid(w, *sec.Grid, ColAlign[size_t(s)], print, key, false, keep);
        // Only ever set to true, so one wide table is enough to mark the whole document.
        if (!r.WideColumnNote.isEmpty())
            wide = true;
        // The composites and the details explain the ingredients of section 0, so the other
        // sections end here.
        if (s != 0)
            continue;
        // isHidden and not isVisible: a child of a dialog that is not on the screen is never
        // visible in Qt, while isHidden tells only whether the box itself was hidden.
        if (!d.COsnKnc->isHidden() && d.COsnKnc->isChecked()) {
            for (int i = 0; i < OsnKnc.count(); ++i) {
                OsnKnc.OsnKncToGrid(i, *OsnKncGrid);
                // The common heading comes before the row test, so it is not lost when the first
                // composite has no rows and is skipped.
                if (i == 0) {
                    NewLine(w);
                    PrintTextItem(w, QStringLiteral("Състав на основни дажби и концентрати"), false,
                                  1);
                    NewLine(w);
                    NewLine(w);
                }
                if (OsnKncGrid->rowCount() < 2)
                    continue;
                const TOneOsnKnc &one = OsnKnc.item(i);
                const QString kind = kindWord(one.Vid);
                if (!kind.isEmpty())
                    PrintTextItem(w, kind, false, 0);
                PrintTextItem(w, one.Name.left(255), true, 0);
                PrintTextItem(w,
                              QStringLiteral(" - ") + RealToText(0, one.Prec, true, one.Wanted) +
                                  QStringLiteral(" kg"),
                              false, 0);
                NewLine(w);
                w.X = w.Geometry.Left;
                // The work grid has its own fixed column lists, but follows the keep-layout choice
                // of section 0.
                r = PrintGrid(w, *OsnKncGrid, KncColAlign, KncColPrint, 1, false, keep);
                if (!r.WideColumnNote.isEmpty())
                    wide = true;
            }
        }
        if (!d.CFull->isHidden() && d.CFull->isChecked()) {
            // Overwrites the last composite's table, which has been printed by now.
            OsnKnc.DetailToGrid(*OsnKncGrid);
            if (OsnKncGrid->rowCount() > 1) {
                NewLine(w);
                PrintTextItem(w, QStringLiteral("Подробно по компоненти"), false, 1);
                NewLine(w);
                w.X = w.Geometry.Left;
                r = PrintGrid(w, *OsnKncGrid, KncColAlign, KncColPrint, 1, false, keep);
                if (!r.WideColumnNote.isEmpty())
                    wide = true;
            }
        }
    }
    // Page changes print the footer of the page they leave; the last page has no such change, so
    // its footer is printed here.
    if (PageInRange(w.Page, from, to))
        PrintFooter(w);
    page = w.Page;
    return wide;
}

// Header for the text and Excel outputs, one item per line; here quantity and price are not joined
// as they are in print. An empty line follows the title and another the name.
QStringList TDocPriForm::HeaderLines() const
{
    const TDocDsgnForm &d = *m_designer;
    QStringList lines;
    const QStringList title = titleLines(d);
    if (!title.isEmpty())
        lines << title << QString();
    lines << nameLine(d) << QString();
    if (!d.EVidAnimal->text().isEmpty() && d.CVidAnimal->isChecked())
        lines << QStringLiteral("Вид животни: ") + d.EVidAnimal->text();
    if (d.CDate->isChecked())
        lines << QStringLiteral("Дата: ") + dateText(d) + QStringLiteral(" г.");
    if (d.CKol->isChecked())
        lines << d.CKol->text() + QStringLiteral(": ") + d.LDKol->text();
    if (d.CCena->isChecked())
        lines << d.CCena->text() + QStringLiteral(": ") + d.LDCena->text();
    return lines;
}

// The heading is added for every section that passes sectionPrinted; the number of rows is not
// looked at here.
QStringList TDocPriForm::DocumentTextLines()
{
    QStringList lines = HeaderLines();
    for (int s : m_designer->pageOrder()) {
        if (!sectionPrinted(s))
            continue;
        rebuildColumns(s);
        lines << QString() << DocSectionHeading(s, true);
        GridToLines(*m_designer->sections[size_t(s)].Grid, ColPrint[size_t(s)], lines);
    }
    return lines;
}

void TDocPriForm::FillWorksheet(office::Worksheet &sheet)
{
    // row is the next free row, counted from 1. Lines wait in pending until a grid follows or the
    // sheet ends.
    int row = 1;
    QStringList pending = HeaderLines();
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        // Starts at the row before, so that row stays put if nothing gets written.
        int last = row - 1;
        LinesToExcel(sheet, row, 1, pending, last);
        row = last + 1;
        pending.clear();
    };
    for (int s : m_designer->pageOrder()) {
        if (!sectionPrinted(s))
            continue;
        rebuildColumns(s);
        pending << QString() << DocSectionHeading(s);
        flush();
        int lastRow = row - 1, lastCol = 0;
        GridToExcel(sheet, row, 1, lastRow, lastCol, *m_designer->sections[size_t(s)].Grid,
                    ColAlign[size_t(s)], ColPrint[size_t(s)]);
        // Leaves one row free. With four header lines, the blank line and the heading, at one row
        // each, the first grid starts at row 7; if it ends at row 11, the next block starts at row
        // 13.
        row = lastRow + 2;
    }
    // Writes the header when no section was printed; otherwise pending is already empty.
    flush();
}

void TDocPriForm::TextExport()
{
    TInTextForm text(this);
    text.NSetup->setVisible(true);
    // The lines must be in place before the modal run, which returns only when the window is
    // closed.
    text.SetLines(DocumentTextLines());
    Modal::run(&text);
}

bool TDocPriForm::ExcelExport()
{
    Hourglass busy;
    office::Worksheet sheet;
    FillWorksheet(sheet);
    QString error;
    const QString file =
        office::exportFileName(QStringLiteral("Дажба"), QStringLiteral("xlsx"), &error);
    // Without a file name the writing is not tried; both failures leave their text in error. The
    // busy cursor is suspended first, as the message waits for the user.
    if (file.isEmpty() || !office::writeWorkbook(sheet, file, &error)) {
        Hourglass::suspend();
        Dialogs::error(error);
        return false;
    }
    OpenWrittenWorkbook(file);
    return true;
}

void TDocPriForm::NDesignClick()
{
    ApplyDesignResult(Modal::run(m_designer));
}

// Any result other than these three changes nothing.
void TDocPriForm::ApplyDesignResult(int result)
{
    if (result == QDialog::Accepted || result == TDocDsgnForm::ForDocument) {
        // Only Accepted keeps the design. The switches are copied into the stored records before
        // SaveDesign, so that they are part of what is saved. ForDocument redraws from the
        // designer's controls alone, and a later Rejected puts the stored design back over those
        // choices.
        if (result == QDialog::Accepted) {
            m_designer->StoreSwitches();
            m_designer->SaveDesign();
        }
        redraw(true);
        wideMessage();
    } else if (result == QDialog::Rejected) {
        // No redraw here: the controls return to the stored design while the pages already drawn
        // stay.
        m_designer->RestoreStoredDesign();
    }
}
