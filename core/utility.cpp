#include "core/utility.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QWidget>
#include <cmath>

#include "core/DclDjb.h"
#include "platform/ui/Dialogs.h"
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
    const QString month = date.Month >= 1 && date.Month <= 12 ? MonthNames[date.Month] : QString();
    return QStringLiteral("%1 %2 %3").arg(date.Day, 2, 10, QChar(u'0')).arg(month).arg(date.Year);
}

QString CodeFileName(qint32 code)
{
    return QStringLiteral("%1").arg(quint32(code), 8, 16, QChar(u'0')).toUpper();
}

bool MemoHasText(const QString &memo)
{
    for (const QChar c : memo)
        if (c != u' ' && c != u'\r' && c != u'\n')
            return true;
    return false;
}

namespace {
// A sign after the first character and outside parentheses.
bool hasInnerSign(const QString &coef)
{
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
    ok = true;
    if (!coef.isEmpty()) {
        QString d = coef;
        if (!designation.isEmpty()) {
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
        QString d = designation.isEmpty() ? FreeTermName : designation;
        if (!freeTerms.isEmpty())
            d.prepend(u';');
        if (d.size() + freeTerms.size() > limit)
            ok = false;
        else
            freeTerms += d;
    }
    if (ok) {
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
    Rec.Charset = DefaultCharset;
}

void FontToRecord(const QWidget *Widget, TFontRec &Rec)
{
    FontToRecord(widgetFont(Widget), Rec);
}

void ApplyFontRecord(const TFontRec &Rec, FontInfo &Font)
{
    Font.font.setFamily(Rec.Name);
    if (Rec.Size > 0)
        Font.font.setPointSize(Rec.Size);
    Font.color = Rec.Color;
    setFontStyleBits(Font.font, Rec.Style);
    Font.pitch = Rec.Pitch;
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
    FontInfo f = widgetFont(Widget);
    ApplyFontRecord(Rec, f);
    applyWidgetFont(Widget, f);
}

quint8 CompareFonts(const FontInfo &A, const FontInfo &B)
{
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
    return {QStringLiteral("*.STP"), QStringLiteral("*.GRD"), QStringLiteral("*.RLG"),
            QStringLiteral("*.CLM"), QStringLiteral("*.CAR")};
}

void ClearSettings()
{
    if (SettingsFolder.isEmpty())
        return;
    const QDir dir(SettingsFolder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &pattern : ClearSettingsPatterns()) {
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
    const QString upper = text.toUpper();
    for (int i = 0; i < Combo->count(); ++i)
        if (Combo->itemText(i).toUpper() == upper)
            return;
    Combo->insertItem(0, text);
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
        const int current = qBound(first, Grid->row(), rows - 1);
        const int n = rows - first;
        for (int k = 1; k <= n; ++k) {
            const int r = first + (current - first + k) % n;
            if (Grid->cell(0, r).toUpper().contains(upper)) {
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
    if (text.isEmpty())
        Grid->setFocus();
}

int MmToPixels(double Millimetres)
{
    return int(std::lround(Millimetres / 25.4 * ScreenPixelsPerInch));
}

void SizePreviewBox(QWidget *Box, int ScalePercent)
{
    if (!Box)
        return;
    const double x = ScalePercent * 0.01;
    int w, h;
    if (!PrinterPresent) {
        w = int(std::lround(x * ScreenPixelsPerInch * 210 / 25.4));
        h = int(std::lround(x * ScreenPixelsPerInch * 297 / 25.4)) + 20;
    } else {
        QPrinter printer(QPrinter::HighResolution);
        QFont font = Box->font();
        font.setPointSize(48);
        const QString probe = QStringLiteral("ABCg");
        const QFontMetrics onBox(font, Box);
        const QFontMetrics onPrinter(font, &printer);
        const double w1 = onBox.horizontalAdvance(probe), h1 = onBox.height();
        const double w2 = onPrinter.horizontalAdvance(probe), h2 = onPrinter.height();
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        w = w2 > 0 ? int(std::lround(x * page.width() * w1 / w2)) : 0;
        h = (h2 > 0 ? int(std::lround(x * page.height() * h1 / h2)) : 0) + 20;
    }
    Box->setGeometry(20, 20, w, h);
}
