#pragma once

// The balancing of the open ration: its working tables and controls read into
// the records of the linear programme, the optimisation run, the balanced
// amounts written back and the ration recalculated, the outcome reported.
//
// The ration is reached through TBalanceRation: the rows of the working tables
// as plain records, the matrix look-up, the controls the balancing reads and
// the steps it asks of the editor (freeze, write-back, recalculation). The
// editor's adapter implements it over the session's tables and the window.

#include "balancing/RationLp.h"

#include <QList>
#include <QString>

#include <optional>

// One row of the ingredient working table (TDRcsrvn), as the balancing reads
// it; an empty field is no value.
struct TBalanceSrvnRow {
    qint32 Code = 0;              // RCSRVN_CODE
    quint8 Fixed = 0;             // RCSRVN_FIXED
    quint8 Vid = 0;               // RCSRVN_CalcVID
    QString Name;                 // RCSRVN_CalcNAME
    std::optional<double> Kolich; // RCSRVN_KOLICH
    std::optional<double> Cena;   // RCSRVN_CENA
    std::optional<double> Min;    // RCSRVN_MIN
    std::optional<double> Max;    // RCSRVN_MAX
    bool BalMin = false;          // RCSRVN_BALMIN
    bool BalMax = false;          // RCSRVN_BALMAX
    std::optional<double> MinSu;  // RCSRVN_MINSU
    std::optional<double> MaxSu;  // RCSRVN_MAXSU
    std::optional<double> KMin;   // RCSRVN_KMIN, a share 0..1 of the mixture
    std::optional<double> KMax;   // RCSRVN_KMAX
    std::optional<double> SuObm;  // RCSRVN_SUOBM
    std::optional<double> SuKnc;  // RCSRVN_SUKNC
};

// One row of the indicator working table (TDRcpkzt).
struct TBalancePkztRow {
    qint32 Code = 0;               // RCPKZT_CODE
    QString Name;                  // RCPKZT_CalcNAME
    int Prec = 0;                  // RCPKZT_PREC
    int Dim = 0;                   // RCPKZT_DIM
    bool BalMin = false;           // RCPKZT_BALMIN
    bool BalMax = false;           // RCPKZT_BALMAX
    std::optional<double> Minus;   // RCPKZT_MINUS
    std::optional<double> Plus;    // RCPKZT_PLUS
    bool YesMinus = false;         // RCPKZT_YESMINUS
    bool YesPlus = false;          // RCPKZT_YESPLUS
    std::optional<double> CalcMin; // RCPKZT_CalcMIN
    std::optional<double> CalcMax; // RCPKZT_CalcMAX
    QString CalcFMin;              // RCPKZT_CalcFMIN
    QString CalcFMax;              // RCPKZT_CalcFMAX
    std::optional<double> KMin;    // RCPKZT_KMIN
    std::optional<double> KMax;    // RCPKZT_KMAX
    bool CalcZero = false;         // RCPKZT_CalcZERO: the indicator may be negative
};

// One term of a limit formula (TDRADPND).
struct TBalanceTermRow {
    qint32 OCode = 0;            // RADPND_OCODE, 0 for the free term
    std::optional<double> Stoin; // RADPND_STOIN
};

// One dry-matter limit row (TDRESTR).
struct TBalanceRestrRow {
    int Code = 0; // RESTR_CODE: 3 roughage, 4 concentrated feed
    bool BMin = false;
    std::optional<double> Min;
    bool BMax = false;
    std::optional<double> Max;
};

class TBalanceRation : public TRationMatrixView {
public:
    // DjbKind: 0 full ration, 1 base ration, 2 concentrate.
    virtual quint8 Kind() const = 0;
    virtual QList<TBalanceSrvnRow> SrvnRows() const = 0;
    virtual QList<TBalancePkztRow> PkztRows() const = 0;
    // The terms of the lower (minMax true) or upper limit of an indicator.
    virtual QList<TBalanceTermRow> Terms(qint32 pkztCode, bool minMax) const = 0;
    // The dry-matter limits; nullopt when TDRESTR is not open.
    virtual std::optional<QList<TBalanceRestrRow>> RestrRows() const = 0;

    // Desired total: false when it takes no part (CFullkol or EFullKol hidden,
    // or CFullkol unchecked). Otherwise read reads EFullKol at
    // QuantityPrecision, not negative; false when the text is refused (the
    // reader has shown its message).
    virtual bool DesiredTotalTakesPart() const = 0;
    virtual bool ReadDesiredTotal(double &total) = 0;
    // CBalanceME: vitamins and micro-elements only from premixes.
    virtual bool PremixRule() const = 0;

    // FreezeSrvn and FreezePkzt; ThawSrvn and ThawPkzt.
    virtual void Freeze() = 0;
    virtual void Thaw() = 0;
    virtual quint8 PkztCalcMode() const = 0;
    virtual void SetPkztCalcMode(quint8 mode) = 0;
    // Writes RCSRVN_KOLICH of every row given (nullopt: cleared), in one
    // transaction.
    virtual void WriteQuantities(const QList<QPair<qint32, std::optional<double>>> &amounts) = 0;
    // Refreshes TDRcpkzt and recomputes the ration's totals and indicator
    // values (CalcDjbTotals(0), CalcDjbPkzt).
    virtual void Recalculate() = 0;
};

// One TReceptPkzt per indicator row, keyed by its code; an indicator without a
// matrix column is left out. Warns once when some limit lacks parameters.
void BuildPkztConstraints(const TBalanceRation &ration, TStringList &list);
// One TReceptSrvn per ingredient row, keyed by its code. Names the ingredients
// whose equal bounds fix them.
void BuildSrvnBounds(const TBalanceRation &ration, TStringList &list);

// The whole balancing of the open ration; returns the result of OptimizeDjb, or
// 255 when the desired total was refused.
quint8 BalanceDjb(TBalanceRation &ration);
