#pragma once

// The linear programme of one balancing of the open ration: one column per
// ingredient whose amount is balanced, one row per ingredient bound, per
// indicator limit, for the desired total and for the dry-matter limits of
// roughage and concentrated feed, and one slack or surplus column per
// inequality row. Ingredients with a fixed amount are no columns; their part
// is moved to the right-hand sides.
//
// The ration is read through two record lists (TReceptSrvn, TReceptPkzt, keyed
// by the code as decimal text) and through TRationMatrixView, the ration
// matrix's look-up, so that programmes are built without a window.

#include "core/DclDjb.h"

#include <QString>

// One ingredient of the open ration.
class TReceptSrvn : public TObject {
public:
    double Min = 0.0;    // lower bound (kg; % for a concentrate)
    double Max = 1000.0; // upper bound, same unit; 1000 when not given
    double MinSu = 0.0;  // dry matter at the lower bound, kg
    double MaxSu = 1000.0;
    bool HasMin = false; // the lower bound takes part
    bool HasMax = false; // the upper bound takes part
    double Kolich = 0.0; // on input the current amount, on output the balanced one
    double Cena = 0.0;   // price per unit of amount: the column's cost
    // 1 fixed at Kolich; 0 free; 2 free, its lower bound counts as a mandatory
    // amount in the pre-checks.
    quint8 Fixed = 0;
    QString Name;
    quint8 Vid = 0;     // ingredient kind
    double SuObm = 0.0; // kg of roughage dry matter per kg, kinds 1 and 2
    double SuKnc = 0.0; // kg of concentrated-feed dry matter per kg, kinds 1 and 2
};

// One indicator limit of the open ration. The record owns its term lists and
// their TReal coefficients.
class TReceptPkzt : public TObject {
public:
    ~TReceptPkzt() override;
    double Min = 0.0;
    double Max = 0.0;
    // 0 no limit, 1 the constant Min (Max), 255 the linear formula MinTerms
    // (MaxTerms).
    quint8 MinKind = 0;
    quint8 MaxKind = 0;
    qint8 Prec = 1; // decimals at which the two constant limits are compared
    QString Name;
    // Terms of the limit formulas: the code of a determining indicator as text
    // ("0" for the free term) with its coefficient as a TReal.
    TStringList MinTerms;
    TStringList MaxTerms;
    quint8 Dim = 0;   // measure of the indicator's matrix column
    quint8 RcDim = 0; // measure of the ration's limits of this indicator
};

// Frees the records of a list of TReceptSrvn or TReceptPkzt and empties it.
void FreeReceptList(TStringList &list);

// What the balancing reads of the ration matrix.
class TRationMatrixView {
public:
    virtual ~TRationMatrixView() = default;
    // The cell of an ingredient's row and an indicator's column: without the
    // row or the column 0, both flags false and zero; a cell whose text holds
    // no digit 1 to 9 gives 0 and zero; otherwise the value, premix the row's
    // premix flag, micro the column's micro-element flag and zero whether the
    // value is 0 at the column's precision.
    virtual void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value,
                            bool &premix, bool &micro, bool &zero) const = 0;
    // Whether the indicator has a matrix column, and its measure.
    virtual bool ColumnDim(qint32 pkztCode, int &dim) const = 0;
    // The ingredient's name as the matrix's first column shows it.
    virtual QString RowTitle(qint32 srvnCode) const = 0;
    // Code of the dry-matter indicator (SuhoCode of the data module).
    virtual qint32 DryMatterCode() const = 0;
    // Factor of an amount in the ration's amount unit to kg of feed: 1, and
    // 0.01 for a concentrate, whose amounts are % of 1 kg of mixture.
    virtual double AmountScale() const { return 1.0; }
};

// The amount factor of the measure of the indicator's matrix column; 0.01 when
// it has no column.
double ColumnAmountFactor(const TRationMatrixView &grid, qint32 pkztCode);

// Unit factor F of an indicator record: its column's amount factor, converted
// to the unit of its limits when that differs, times the view's amount scale.
// F x value per kg x amount is the content in the unit of the limits.
double UnitFactor(const TRationMatrixView &grid, const TReceptPkzt &pkzt);

// v(ingredient, indicator): the value and its zero flag; under the premix rule
// a micro-element value of an ingredient that is no premix counts as zero.
double SpValue(const TRationMatrixView &grid, const QString &pkztCode, const QString &srvnCode,
               bool premixRule, bool *zero = nullptr);

// Fills the solver's arrays (LpRowCount, LpColCount, LpSrvnColCount,
// LpColSrvnCode, LpCost, LpMatrix, LpRhs) with the programme of the ration.
// fixedAmount and d (the dry-matter factor) come from CheckBalancingData.
// A row that cannot be met is refused with its message and ok False.
void BuildRationLp(const TRationMatrixView &grid, const TStringList &pkztList,
                   const TStringList &srvnList, int calcPrec, bool premixRule, bool hasTotal,
                   double total, const double &fixedAmount, bool oMinFlag, bool oMaxFlag,
                   double oMin, double oMax, bool kMinFlag, bool kMaxFlag, double kMin, double kMax,
                   double d, bool &ok);
