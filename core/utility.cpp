/*
 * Gathers the helpers that windows and printouts share: message texts, small text conversions,
 * formula building, font records, and searching, sizing and copying grids. Fonts pass through
 * FontInfo: the widget forms of the font functions read a widget into it and hand over to the form
 * that does the work. The grid functions read data through the grid's link by row position, so the
 * table's current row moves only when a search finds its text. Several functions depend on globals
 * set elsewhere, among them SettingsFolder, PrinterFont, PrinterPresent and ScreenPixelsPerInch.
 */
#include "core/utility.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/DclDjb.h"
#include "core/PrintText.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/print/CurrentPrinter.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"

QString MsgOutOfMeasureRange;
QString MsgAttention;
QString MsgKindMismatch;
QString MsgCatalogueMeasureKept;
QString MsgNoValuesChanged;
QString MsgPreviewOnly;
QString MsgInvalidValueFor;
QString MsgNoPrinter;

void SetUtilityMessages()
{
    // Only the Bulgarian texts exist; every language index shows them.
    MsgOutOfMeasureRange = QStringLiteral("Стойност извън границите на мярката?");
    MsgAttention = QStringLiteral("ВНИМАНИЕ!");
    MsgKindMismatch = QStringLiteral("Несъответствие в типа на показател");
    MsgCatalogueMeasureKept = QStringLiteral("Приема се мярката в ПОКАЗАТЕЛИТЕ");
    MsgNoValuesChanged = QStringLiteral("без да се променят никакви стойности");
    MsgPreviewOnly = QStringLiteral("Не позволява отпечатване, само PrintPreview");
    MsgInvalidValueFor = QStringLiteral("Недопустима стойност за");
    MsgNoPrinter = QStringLiteral("Няма инсталиран принтер!");
}

namespace {
// Gives the messages their texts while the statics are initialised, before main runs. It has to
// stay below the message strings, because the objects of one file are initialised from top to
// bottom.
const bool utilityInitialised = [] {
    SetUtilityMessages();
    return true;
}();
} // namespace

bool PrinterReady()
{
    if (PrinterPresent)
        return true;
    Dialogs::error(MsgNoPrinter + u'\n' + MsgPreviewOnly);
    return false;
}

QString DateRecToText(const TDateRec &date)
{
    // A month outside 1 to 12 gives an empty name instead of reading past the names. Day 5, month
    // 0, year 2004 becomes "05  2004", with both blanks kept.
    const QString month = date.Month >= 1 && date.Month <= 12 ? MonthNames[date.Month] : QString();
    return QStringLiteral("%1 %2 %3").arg(date.Day, 2, 10, QChar(u'0')).arg(month).arg(date.Year);
}

QString CodeFileName(qint32 code)
{
    // The unsigned cast keeps negative codes at eight digits: 255 gives "000000FF" and -1 gives
    // "FFFFFFFF".
    return QStringLiteral("%1").arg(quint32(code), 8, 16, QChar(u'0')).toUpper();
}

bool MemoHasText(const QString &memo)
{
    // Blanks and line ends do not count as text, but a tab does.
    for (const QChar c : memo)
        if (c != u' ' && c != u'\r' && c != u'\n')
            return true;
    return false;
}

namespace {
// A sign after the first character and outside parentheses.
bool hasInnerSign(const QString &coef)
{
    // Finds coefficients that are sums and need parentheses before a multiplication. "2+3" is one;
    // "-5" is not, as its sign comes first, and neither is "(2+3)", whose sign lies at depth 1.
    int depth = 0;
    for (qsizetype i = 0; i < coef.size(); ++i) {
        const QChar c = coef.at(i);
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (i > 0 && depth == 0 && (c == u'+' || c == u'-'))
            return true;
    }
    return false;
}
} // namespace

void AppendDependencyTerm(const QString &coef, const QString &designation, QString &formula,
                          QString &freeTerms, int limit, bool &ok)
{
    // A term with a coefficient goes into the formula, one without goes into the list of free
    // terms. A part that would pass the limit is not added and ok becomes false. The last check
    // can also turn ok false after the part has been added, so false does not mean that both texts
    // are unchanged.
    ok = true;
    if (!coef.isEmpty()) {
        QString d = coef;
        if (!designation.isEmpty()) {
            // A coefficient of one is not written out: "-1" with "B" gives "-B", and "1" gives
            // "B". Others are multiplied, so "2+3" with "B" gives "(2+3)*B".
            if (d == u"+1")
                d = QStringLiteral("+");
            else if (d == u"-1")
                d = QStringLiteral("-");
            else if (d == u"1")
                d.clear();
            else {
                if (hasInnerSign(d))
                    d = u'(' + d + u')';
                d += u'*';
            }
            d += designation;
        }
        // The sign is looked for after the parentheses are set: "-2+3" has become "(-2+3)*B" and
        // needs a joining plus. A first term drops its leading plus, so "2*A" followed by "+3"
        // with "B" reads "2*A+3*B".
        const bool signed_ = d.startsWith(u'+') || d.startsWith(u'-');
        if (!formula.isEmpty() && !signed_)
            d.prepend(u'+');
        else if (formula.isEmpty() && d.startsWith(u'+'))
            d.remove(0, 1);
        if (d.size() + formula.size() > limit)
            ok = false;
        else
            formula += d;
    } else {
        // Free terms are joined by semicolons, and FreeTermName stands in for a missing
        // designation.
        QString d = designation.isEmpty() ? FreeTermName : designation;
        if (!freeTerms.isEmpty())
            d.prepend(u';');
        if (d.size() + freeTerms.size() > limit)
            ok = false;
        else
            freeTerms += d;
    }
    if (ok) {
        // Both texts must also fit together, with three characters counted for a separator when
        // neither is empty. The sum must stay below the limit: at limit 20, lengths 10 and 7 make
        // 20 and fail, while 10 and 6 make 19 and pass.
        const qsizetype joined = formula.size() +
                                 (!formula.isEmpty() && !freeTerms.isEmpty() ? 3 : 0) +
                                 freeTerms.size();
        ok = joined < limit;
    }
}

// ---- Font records and settings ---------------------------------------------

void FontToRecord(const FontInfo &Font, TFontRec &Rec)
{
    Rec.Name = Font.font.family();
    Rec.Size = fontPointSize(Font.font);
    Rec.Color = Font.color;
    Rec.Style = fontStyleBits(Font.font);
    Rec.Pitch = Font.pitch;
    // The font's own charset is not taken over; records made here carry the default one.
    Rec.Charset = DefaultCharset;
}

void FontToRecord(const QWidget *Widget, TFontRec &Rec)
{
    FontToRecord(widgetFont(Widget), Rec);
}

void ApplyFontRecord(const TFontRec &Rec, FontInfo &Font)
{
    // A record without a name keeps the family the desktop gives: an empty
    // family would leave the choice of the face to each text's script, so
    // that texts are measured in one face and drawn in another.
    if (!Rec.Name.isEmpty())
        Font.font.setFamily(Rec.Name);
    // Qt accepts only point sizes above 0, so a record without a size leaves the present one.
    if (Rec.Size > 0)
        Font.font.setPointSize(Rec.Size);
    Font.color = Rec.Color;
    setFontStyleBits(Font.font, Rec.Style);
    Font.pitch = Rec.Pitch;
    // Any other pitch value leaves the font's fixed-pitch setting as it was.
    if (Rec.Pitch == FontPitchFixed)
        Font.font.setFixedPitch(true);
    else if (Rec.Pitch == FontPitchVariable)
        Font.font.setFixedPitch(false);
    Font.charset = DefaultCharset;
}

void ApplyFontRecord(const TFontRec &Rec, QWidget *Widget)
{
    if (!Widget)
        return;
    // Starting from the widget's present font lets a record without a name or size keep the
    // widget's own values.
    FontInfo f = widgetFont(Widget);
    ApplyFontRecord(Rec, f);
    applyWidgetFont(Widget, f);
}

bool ChoosePrinterFont(QWidget *parent)
{
    FontInfo start;
    // The dialog opens on the current printer font. Cancelling leaves PrinterFont as it was;
    // accepting changes it in memory only, and writing it to its file is up to the caller.
    ApplyFontRecord(PrinterFont, start);
    QFontDialog dialog(start.font, parent);
    dialog.setObjectName(QStringLiteral("PrinterFontDialog"));
    if (Modal::run(&dialog) != QDialog::Accepted)
        return false;
    FontInfo chosen;
    chosen.font = dialog.currentFont();
    // The dialog chooses no colour, so the old one is carried over; otherwise the new record would
    // get FontInfo's initial colour.
    chosen.color = PrinterFont.Color;
    FontToRecord(chosen, PrinterFont);
    return true;
}

quint8 CompareFonts(const FontInfo &A, const FontInfo &B)
{
    // The tens tell of a different family, size or style, the units of a different colour or
    // charset. The results are therefore 0, 1, 10 or 11, however many properties differ within a
    // group.
    quint8 r = 0;
    if (A.font.family() != B.font.family() || fontPointSize(A.font) != fontPointSize(B.font) ||
        fontStyleBits(A.font) != fontStyleBits(B.font))
        r += 10;
    if (A.color != B.color || A.charset != B.charset)
        r += 1;
    return r;
}

quint8 CompareFonts(const QWidget *A, const QWidget *B)
{
    return CompareFonts(widgetFont(A), widgetFont(B));
}

quint8 CompareFontToRecord(const FontInfo &Font, const TFontRec &Rec)
{
    // Uses the same scale as CompareFonts. Pitch takes no part in either comparison.
    quint8 r = 0;
    if (Font.font.family() != Rec.Name.text() || fontPointSize(Font.font) != Rec.Size ||
        fontStyleBits(Font.font) != Rec.Style)
        r += 10;
    if (Font.color != Rec.Color || Font.charset != Rec.Charset)
        r += 1;
    return r;
}

quint8 CompareFontToRecord(const QWidget *Widget, const TFontRec &Rec)
{
    return CompareFontToRecord(widgetFont(Widget), Rec);
}

QStringList ClearSettingsPatterns()
{
    // The document settings end in .DDS and match none of these, so they outlive a clearing.
    return {QStringLiteral("*.STP"), QStringLiteral("*.GRD"), QStringLiteral("*.RLG"),
            QStringLiteral("*.CLM"), QStringLiteral("*.CAR")};
}

void ClearSettings()
{
    // QDir takes an empty path as the working directory, and the files there would be deleted
    // instead.
    if (SettingsFolder.isEmpty())
        return;
    const QDir dir(SettingsFolder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &pattern : ClearSettingsPatterns()) {
        // The converted pattern has to match the whole file name. Ignoring case also finds
        // "margins.stp" on file systems that tell upper from lower case.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        for (const QFileInfo &fi : files)
            if (re.match(fi.fileName()).hasMatch())
                QFile::remove(fi.absoluteFilePath());
    }
}

// ---- Grid helpers ------------------------------------------------------------

void RememberSearchText(QComboBox *Combo)
{
    if (!Combo)
        return;
    const QString text = Combo->currentText();
    // Texts that differ only in case count as one entry, and the spelling entered first stays. An
    // empty text is entered like any other.
    const QString upper = text.toUpper();
    for (int i = 0; i < Combo->count(); ++i)
        if (Combo->itemText(i).toUpper() == upper)
            return;
    Combo->insertItem(0, text);
    // Sets the typed text again so that it is still the one shown after the insertion.
    if (Combo->isEditable())
        Combo->setEditText(text);
}

void FindTextInStringGrid(StringGrid *Grid, QComboBox *Combo)
{
    if (!Grid || !Combo)
        return;
    RememberSearchText(Combo);
    const QString text = Combo->currentText();
    const int first = Grid->fixedRows();
    const int rows = Grid->rowCount();
    if (rows > first && !text.isEmpty()) {
        const QString upper = text.toUpper();
        // The grid's row may lie outside the data rows; the bounds make it a valid start for the
        // modulo below. They need at least one data row, which the condition above ensures.
        const int current = qBound(first, Grid->row(), rows - 1);
        const int n = rows - first;
        for (int k = 1; k <= n; ++k) {
            // The search begins below the current row, wraps at the end and tries the current row
            // last. With first 1, five rows and current row 3, the order is 4, 1, 2, 3, so
            // repeating a search goes on to the next match.
            const int r = first + (current - first + k) % n;
            if (Grid->cell(0, r).toUpper().contains(upper)) {
                // The user's column is kept, unless it is a fixed one, which cannot be the current
                // cell; then the first free column is taken.
                const int col = Grid->col() >= Grid->fixedCols() ? Grid->col() : Grid->fixedCols();
                Grid->setCurrentCell(qMin(col, Grid->colCount() - 1), r);
                Grid->setFocus();
                return;
            }
        }
        Dialogs::warning(QStringLiteral("Текстът ") + text + QStringLiteral(" ") +
                         QStringLiteral("липсва!"));
        return;
    }
    // An empty search text just moves the focus to the grid. A text searched in a grid without
    // data rows does nothing more and shows no message.
    if (text.isEmpty())
        Grid->setFocus();
}

int MmToPixels(double Millimetres)
{
    // An inch has 25.4 millimetres: at 96 pixels per inch, 10 mm are 37.8 and become 38 pixels.
    return int(std::lround(Millimetres / 25.4 * ScreenPixelsPerInch));
}

void SizePreviewBox(QWidget *Box, int ScalePercent)
{
    if (!Box)
        return;
    const double x = ScalePercent * 0.01;
    int w, h;
    if (!PrinterPresent) {
        // Without a printer the box takes the shape of an A4 sheet, 210 by 297 mm. At 100 percent
        // and 96 pixels per inch that is 794 by 1123, plus the 20 extra pixels of height that both
        // branches add.
        w = int(std::lround(x * ScreenPixelsPerInch * 210 / 25.4));
        h = int(std::lround(x * ScreenPixelsPerInch * 297 / 25.4)) + 20;
    } else {
        // The page of the printer that the printouts go to, as its setup left it.
        QPrinter &printer = CurrentPrinter();
        QFont font = Box->font();
        font.setPointSize(48);
        const QString probe = QStringLiteral("ABCg");
        // The same text measured on both devices gives the ratio that turns printer pixels into
        // box pixels. A page 4960 pixels wide, with a probe of 600 on the printer and 100 in the
        // box, comes to 827.
        const QFontMetrics onBox(font, Box);
        const QFontMetrics onPrinter(font, &printer);
        const double w1 = onBox.horizontalAdvance(probe), h1 = onBox.height();
        const double w2 = onPrinter.horizontalAdvance(probe), h2 = onPrinter.height();
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        // A probe that measures nothing on the printer gives 0 here instead of a division by zero.
        w = w2 > 0 ? int(std::lround(x * page.width() * w1 / w2)) : 0;
        h = (h2 > 0 ? int(std::lround(x * page.height() * h1 / h2)) : 0) + 20;
    }
    Box->setGeometry(20, 20, w, h);
}

QString GridLayoutPath(const QString &Name)
{
    return QDir(SettingsFolder).filePath(Name + QStringLiteral(".GRD"));
}

bool LoadGridLayout(DBGrid *Grid, const QString &FileName)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return LoadGridLayout(Grid, FileName, screen ? screen->geometry().width() : 1024);
}

bool LoadGridLayout(DBGrid *Grid, const QString &FileName, int ScreenWidth)
{
    if (!Grid)
        return false;
    // The layout to fall back on is held in memory (a fallback file could
    // fail to be written and then restore nothing).
    const QList<DBGridColumn> before = Grid->currentColumns();
    const DataLink *link = Grid->dataLink();
    struct Check {
        QString field;
        int dataType;
        bool calculated;
    };
    // The field types are noted before the file is loaded, since loading replaces the grid's
    // columns.
    QList<Check> checks;
    for (const DBGridColumn &c : before) {
        const DataLink::FieldInfo f = link ? link->fieldInfo(c.fieldName) : DataLink::FieldInfo{};
        checks.append({c.fieldName, f.dataType, f.calculated});
    }
    bool fits = false;
    if (!FileName.isEmpty() && QFileInfo::exists(FileName) && Grid->loadLayout(FileName)) {
        const QList<DBGridColumn> &loaded = Grid->columns();
        // The layout fits when it has as many columns as before and each earlier field is found in
        // it with the same type. Order is not compared, so a layout with moved columns is
        // accepted. A column whose field does not exist in the link makes the layout fail.
        fits = loaded.size() == checks.size();
        for (int i = 0; fits && i < checks.size(); ++i) {
            bool found = false;
            for (const DBGridColumn &c : loaded) {
                if (c.fieldName.compare(checks[i].field, Qt::CaseInsensitive) != 0)
                    continue;
                const DataLink::FieldInfo f =
                    link ? link->fieldInfo(c.fieldName) : DataLink::FieldInfo{};
                if (f.exists && f.dataType == checks[i].dataType &&
                    f.calculated == checks[i].calculated) {
                    found = true;
                    break;
                }
            }
            fits = found;
        }
    }
    // A layout that does not fit is dropped as a whole, never mixed with the earlier columns. The
    // width limit holds either way: on a screen 1024 wide no column exceeds 410.
    QList<DBGridColumn> columns = fits ? Grid->columns() : before;
    const int maxWidth = int(std::lround(0.4 * ScreenWidth));
    for (DBGridColumn &c : columns)
        c.width = qMin(c.width, maxWidth);
    Grid->setColumns(columns);
    if (!SettingsFolder.isEmpty())
        QFile::remove(QDir(SettingsFolder).filePath(QString::fromLatin1(GridFallbackFileName)));
    return fits;
}

void ApplyGridFont(DBGrid *Grid, const QFont &Font, const QString &BoldFieldName)
{
    if (!Grid)
        return;
    QFont bold = Font;
    bold.setBold(true);
    // The columns are changed in place, and the grid is told once after the loop. The field to
    // show in bold is found without regard to case and gets a bold title too.
    for (int i = 0; i < Grid->columns().size(); ++i) {
        DBGridColumn &c = Grid->column(i);
        const bool isBold = !BoldFieldName.isEmpty() &&
                            c.fieldName.compare(BoldFieldName, Qt::CaseInsensitive) == 0;
        c.font = isBold ? bold : Font;
        c.titleFont = isBold ? bold : Font;
    }
    Grid->setFont(Font);
    Grid->columnsChanged();
}

void FitGridColumns(QTableView *Grid, const QList<int> &TextColumns)
{
    if (!Grid || !Grid->model())
        return;
    const QAbstractItemModel *m = Grid->model();
    QHeaderView *h = Grid->horizontalHeader();
    const QScreen *screen = Grid->screen() ? Grid->screen() : QGuiApplication::primaryScreen();
    // The cap limits only the width asked for by cell texts; a header that needs more still gets
    // it.
    const int cap = qRound(0.4 * (screen ? screen->geometry().width() : 1024));
    auto *db = qobject_cast<DBGrid *>(Grid);
    bool changed = false;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (Grid->isColumnHidden(c))
            continue;
        int need = h->sectionSizeHint(c);
        if (TextColumns.contains(c)) {
            // each cell as the grid's delegate draws it (its font, its margins)
            QStyleOptionViewItem option;
            option.initFrom(Grid);
            // initFrom leaves the item font at the application's: the grid
            // may draw in another (the screen font of its window).
            option.font = Grid->font();
            option.widget = Grid; // the grid's own style
            int widest = 0;
            for (int r = 0; r < m->rowCount(); ++r) {
                const QModelIndex i = m->index(r, c);
                if (const QAbstractItemDelegate *d = Grid->itemDelegateForIndex(i))
                    widest = std::max(widest, d->sizeHint(option, i).width());
            }
            // With a header of 80 and a cap of 410, a widest text of 120 asks for 121 and one of
            // 500 for 410. A table without rows leaves the header's width to decide.
            need = std::max(need, std::min(cap, widest + 1));
        }
        // Columns are only widened here; one that is already wide enough keeps its width.
        if (h->sectionSize(c) >= need)
            continue;
        // A DBGrid holds its widths in its own columns, so the new width goes there and takes
        // effect through one call after the loop. Other views are set directly.
        if (db && c < db->columns().size()) {
            db->column(c).width = need;
            changed = true;
        } else {
            Grid->setColumnWidth(c, need);
        }
    }
    if (changed)
        db->columnsChanged();
}

namespace {
// The text of a Boolean's display texts "true;false" for a value.
QString booleanText(const QString &displayValues, bool value)
{
    // "Yes;No" gives "Yes" for true and "No" for false; without a semicolon the text is empty.
    const qsizetype semi = displayValues.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return QString();
    return value ? displayValues.left(semi) : displayValues.mid(semi + 1);
}

bool isEmptyValue(const QVariant &v)
{
    // The number 0 is a value, not an empty one, so a row holding it passes the filter.
    return v.isNull() || !v.isValid() ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}
QString printedText(const DataLink &link, int row, const QString &field, double value)
{
    // The function passed along lets the formatting look up other fields of the same row; an
    // unknown name gives an invalid value.
    return PrintedRealText(field, value, [&link, row](const QString &name) {
        return link.fieldInfo(name).exists ? link.value(row, name) : QVariant();
    });
}
} // namespace

bool DBGridToStringGrid(DBGrid *Grid, StringGrid *Strings, const QString &FilterField,
                        ArManyYesCols &ColAlign, ArManyYesCols &ColPrint)
{
    if (!Strings)
        return false;
    // Cleared before the checks, so a call that returns false leaves no text of an earlier copy
    // behind.
    Strings->clearCells();
    DataLink *link = Grid ? Grid->dataLink() : nullptr;
    if (!link || !link->isOpen() || Grid->columns().isEmpty())
        return false;
    const QList<DBGridColumn> columns = Grid->columns();
    const int n = int(columns.size());
    Strings->setRowCount(1);
    Strings->setColCount(n);
    ColAlign = ArManyYesCols(n, 0);
    ColPrint = ArManyYesCols(n, 1);
    QList<DataLink::FieldInfo> fields;
    for (int c = 0; c < n; ++c) {
        const DBGridColumn &col = columns[c];
        const DataLink::FieldInfo f = link->fieldInfo(col.fieldName);
        fields.append(f);
        Strings->setCell(c, 0, col.title.isEmpty() ? QStringLiteral(" ") : col.title);
        // The field's type goes before the column's alignment: 4 for reals, 2 for integers. Other
        // fields follow the alignment, with 2 for right, 3 for centred and 1 for the rest.
        if (f.exists && f.isReal)
            ColAlign[c] = 4;
        else if (f.exists && f.isInteger)
            ColAlign[c] = 2;
        else if (col.alignment & Qt::AlignRight)
            ColAlign[c] = 2;
        else if (col.alignment & Qt::AlignHCenter)
            ColAlign[c] = 3;
        else
            ColAlign[c] = 1;
    }
    const DataLink::FieldInfo filter =
        FilterField.isEmpty() ? DataLink::FieldInfo{} : link->fieldInfo(FilterField);
    // Rows are read by position: the table's current row never moves.
    QList<int> taken;
    const int rows = link->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (!FilterField.isEmpty()) {
            // A Boolean filter field keeps the rows where it is true, another one the rows where
            // it is not empty. A field unknown to the link drops each row, and the function
            // returns false.
            const QVariant v = filter.exists ? link->value(r, FilterField) : QVariant();
            if (filter.isBoolean ? !v.toBool() : isEmptyValue(v))
                continue;
        }
        taken.append(r);
    }
    if (taken.isEmpty()) {
        // The titles are already in row 0 and must go again when no row was taken.
        Strings->clearCells();
        return false;
    }
    Strings->setRowCount(1 + int(taken.size()));
    for (int i = 0; i < taken.size(); ++i) {
        const int r = taken[i];
        for (int c = 0; c < n; ++c) {
            const DataLink::FieldInfo &f = fields[c];
            if (!f.exists)
                continue;
            const QString &name = columns[c].fieldName;
            QString text;
            if (f.isBoolean) {
                text = booleanText(f.displayValues, link->value(r, name).toBool());
            } else if (f.isReal && !f.hasDisplayFormat) {
                // Printed at the precision the value has in its row.
                const QVariant v = link->value(r, name);
                // A null real leaves its cell empty; converting it would print a zero.
                if (v.isValid() && !v.isNull())
                    text = printedText(*link, r, name, v.toDouble());
            } else {
                text = link->displayText(r, name);
            }
            Strings->setCell(c, 1 + i, text);
        }
    }
    return true;
}

void FindTextInGrid(QComboBox *Combo, DBGrid *Grid, const QStringList &FieldNames,
                    const QString &KeyField)
{
    Q_UNUSED(KeyField) // rows are searched by position; the current row stays until found
    DataLink *link = Grid ? Grid->dataLink() : nullptr;
    // During an edit nothing happens at all, as moving to another row would disturb the record
    // being edited.
    if (!Combo || !link || link->isEditing())
        return;
    RememberSearchText(Combo);
    const int rows = link->isOpen() ? link->rowCount() : 0;
    if (rows < 2 || link->state() != DataLink::State::Browse)
        return;
    const QString text = Combo->currentText();
    const QString upper = text.toUpper();
    // A link without a current row may report a negative one; the search then starts from row 0.
    const int start = qMax(0, link->currentRow());
    QList<DataLink::FieldInfo> fields;
    for (const QString &f : FieldNames)
        fields.append(link->fieldInfo(f));
    for (int k = 1; k <= rows; ++k) {
        // Starts after the current row and comes to it last: with five rows and row 3 current, the
        // order is 4, 0, 1, 2, 3.
        const int r = (start + k) % rows;
        for (int i = 0; i < FieldNames.size(); ++i) {
            if (!fields[i].exists)
                continue;
            // The text is compared as displayed, not as stored. An empty search text is contained
            // in any text, so it leads to the next row.
            if (link->displayText(r, FieldNames[i]).toUpper().contains(upper)) {
                if (r != link->currentRow())
                    link->moveTo(r);
                Grid->setFocus();
                return;
            }
        }
    }
    Dialogs::information(QStringLiteral("Текстът ") + text + QStringLiteral(" липсва."));
}
