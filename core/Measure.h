#pragma once

// Units of measure: every nutritive value and limit is held in a measure per
// kilogram of feed, referred to by its code (the index into Measures). A value
// converts from measure A to measure B of the same kind as
// value x B.Factor / A.Factor; measures of different kinds never convert.

#include <QString>

#include <functional>

#include "core/DclDjb.h"

class TStringList;

struct TMeasureRec {
    ShortString Name;
    quint8 Kind = 0; // 1..7, index into MeasureKindNames
    double Factor = 0.0;
    // value x AmountFactor x kilograms of feed = the amount in the amount unit
    double AmountFactor = 0.0;
    // Plausible range, in force only when |RangeMax| > 2 |RangeMin|.
    double RangeMin = 0.0;
    double RangeMax = 0.0;
};

// The unit of an amount (value x kilograms of feed).
struct TAmountUnitRec {
    ShortString Name;
    quint8 Kind = 0;
    double Factor = 0.0;
};

constexpr int MaxMeasures = 20;

// Indexed 1..20 (entry 0 unused); the amount unit of measure i is AmountUnits[i].
extern TMeasureRec Measures[MaxMeasures + 1];
extern TAmountUnitRec AmountUnits[MaxMeasures + 1];
// The number of measures in use: 13.
extern quint8 MeasureCount;
// Indexed 1..10 (entry 0 unused); seven are used.
extern QString MeasureKindNames[11];

// Fills the kind names and the language-dependent measure names.
void SetMeasureKindNames();

// The measure whose name is name (1..MeasureCount), 0 when none.
int MeasureByName(const QString &name);

// The editors' mask of a precision: 2 gives "0,01" (locale's separator),
// 0 and -1 give "1", -3 gives "100".
QString PrecisionMask(int prec);
// Back from a mask: "0,01" gives 2, "1" gives -1, anything else 0.
qint8 MaskToPrecision(const QString &mask);

// The precision a value of precision Prec keeps after conversion from
// OldMeasure to NewMeasure; UseMeasures takes kinds and factors from
// Measures, otherwise from AmountUnits.
qint8 NewPrec(int prec, int oldMeasure, int newMeasure, bool useMeasures);

// True when the typed value S may be stored in Measure (messages shown).
bool CheckMeasureValue(const QString &s, int measure, int prec, bool allowNegative,
                       const QString &indicatorName);

// Warns when Measure1 and Measure2 are of different kinds (Mismatch true). An
// empty IndicatorName is looked up by its code through indicatorNameOf, which
// reads PKZT_NAME of the indicator table and leaves its row and order as they
// were.
void WarnMeasureKindMismatch(int measure1, int measure2, const QString &indicatorName, int code,
                             const std::function<QString(int)> &indicatorNameOf,
                             const QString &text1, const QString &text2, bool &mismatch);

// The warning for an indicator row read from the norms whose measure is of
// another kind than the catalogue's (Mismatch true): the norm's side first
// ("норма"), the catalogue's second ("показатели"), the same text for every
// reader of the norms.
void WarnNormMeasureKindMismatch(int normMeasure, int catalogueMeasure,
                                 const QString &indicatorName, int code, bool &mismatch);

// The amount factor of the indicator column of Code: columnList runs parallel
// to the grid's columns (code texts with TNaDiPrec objects); the first
// fixedCols columns are fixed. 0.01 when the code has no data column.
double ColumnAmountFactor(int code, int fixedCols, const TStringList &columnList);
