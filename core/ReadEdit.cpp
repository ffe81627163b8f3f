/*
 * Parses typed text into a real number, tests it against the rule the two bounds encode and, for
 * an edit, writes the accepted number back as text. One internal routine does the parsing and
 * testing for both public readers, which differ only in whether a refusal shows a message. The
 * edit reader builds on the reader with messages and reformats only after success.
 */
#include "core/ReadEdit.h"

#include <QLineEdit>

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/db/Numbers.h"
#include "platform/ui/Dialogs.h"

namespace {

void readReal(const QString &s, double &value, int prec, double min, double max, bool &ok,
              bool showMessages)
{
    auto refuse = [showMessages](const QString &text) {
        if (showMessages)
            Dialogs::error(text);
    };
    // Cleared first so that each early return counts as a refusal. Empty text skips parsing but
    // not the bounds: with bounds 1 and 10 it is refused, as 0 is below 1.
    ok = false;
    double number = 0.0;
    if (!s.isEmpty()) {
        QString typed = s;
        const qsizetype sep = typed.indexOf(LocaleDecimalSeparator);
        if (sep >= 0)
            typed[sep] = u'.';
        if (!ParseRealText(typed, u'.', false, number)) {
            refuse(QStringLiteral("Неправилно въведено реално число"));
            return;
        }
        if (db::NumberTooLarge(number)) {
            refuse(QStringLiteral("Числото е твърде голямо !"));
            return;
        }
    }
    // RealCompare gives 255 for less, 0 for equal and 1 for greater. A result of 1 matches neither
    // branch below, so any number passes.
    const int bounds = RealCompare(prec, min, max);
    bool holds = true;
    if (bounds == 255) {
        // Compared at prec, yet the number is stored unrounded: with prec 2 and max 10, 10.004
        // passes and value becomes 10.004.
        holds = RealCompare(prec, number, min) != 255 && RealCompare(prec, number, max) != 1;
        if (!holds)
            refuse(QStringLiteral("Числото трябва да е между ") + RealToText(0, prec, false, min) +
                   QStringLiteral(" и ") + RealToText(0, prec, false, max) + QStringLiteral(" !"));
    } else if (bounds == 0) {
        const int sign = RealCompare(prec, min, 0.0);
        if (sign == 255) {
            holds = RealCompare(prec, number, 0.0) != 1;
            if (!holds)
                refuse(QStringLiteral("Числото трябва да е по-малко или равно на 0 !"));
        } else if (sign == 1) {
            holds = RealCompare(prec, number, 0.0) != 255;
            if (!holds)
                refuse(QStringLiteral("Числото трябва да е по-голямо или равно на 0 !"));
        }
    }
    if (!holds)
        return;
    value = number;
    ok = true;
    // The parser accepts "." under any locale, so 1.5 typed where the separator is a comma gets
    // this far and is refused with value already 1.5.
    if (LocaleDecimalSeparator != u'.' && s.contains(u'.')) {
        refuse(QStringLiteral("Неправилен десетичен знак"));
        ok = false;
    }
}

} // namespace

void ReadReal(const QString &s, double &value, int prec, double min, double max, bool &ok)
{
    readReal(s, value, prec, min, max, ok, true);
}

void ReadRealSilent(const QString &s, double &value, int prec, double min, double max, bool &ok)
{
    readReal(s, value, prec, min, max, ok, false);
}

void ReadEditReal(QLineEdit *edit, double &value, int prec, double min, double max, bool &ok,
                  int mode)
{
    const QString s = ShortText(edit->text());
    ReadReal(s, value, prec, min, max, ok);
    if (!ok) {
        edit->setFocus();
        return;
    }
    switch (mode) {
    case 0:
        if (!s.isEmpty())
            edit->setText(RealToText(0, prec, false, value));
        break;
    case 1:
        edit->setText(RealEqual(prec, value, 0.0) ? QString() : RealToText(0, prec, false, value));
        break;
    case 2:
        edit->setText(RealToText(0, prec, true, value));
        break;
    default:
        edit->setText(RealToText(0, prec, false, value));
        break;
    }
}
