#pragma once

// Shared services of the editors, the delete cascades and the print routines:
// the unit's messages, the printer test, date texts, record file names, memo
// test and the displayed text of a dependency formula.

#include <QString>

// The unit's message table, filled for LanguageIndex by SetUtilityMessages.
extern QString MsgOutOfMeasureRange;
extern QString MsgAttention;
extern QString MsgKindMismatch;
extern QString MsgCatalogueMeasureKept;
extern QString MsgNoValuesChanged;
extern QString MsgPreviewOnly;
extern QString MsgInvalidValueFor;
extern QString MsgNoPrinter;

void SetUtilityMessages();

// True when a printer can be used; otherwise says so and gives false.
bool PrinterReady();

struct TDateRec {
    quint16 Day = 0;
    quint16 Month = 0;
    quint16 Year = 0;
};

// "05 март 2004": two-digit day, month name, year.
QString DateRecToText(const TDateRec &date);

// The code in upper-case hexadecimal, left-padded with "0" to eight characters.
QString CodeFileName(qint32 code);

// True when some line of the memo text holds a character other than a blank.
bool MemoHasText(const QString &memo);

// Appends one term to a displayed dependency formula: a term with a
// coefficient to Formula ("2.5*CP-NDF"), a free term (empty Coef) to
// FreeTerms, separated by ";". Ok is false when the term did not fit Limit or
// when the joined text "Formula ; FreeTerms" no longer stays below Limit.
void AppendDependencyTerm(const QString &coef, const QString &designation, QString &formula,
                          QString &freeTerms, int limit, bool &ok);
