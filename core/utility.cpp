#include "core/utility.h"

#include "core/DclDjb.h"
#include "platform/ui/Dialogs.h"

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
