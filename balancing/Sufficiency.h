#pragma once

// The sufficiency estimate of a norm parameter: for every indicator whose
// lower limit is a formula of the chosen parameter, the value of that
// parameter up to which the indicator's present value in the ration still
// meets the lower limit, written as text into RCPKZT_DOST.
//
// The search itself (SufficiencyFormula, SearchSufficiency,
// SufficiencyText) knows nothing of tables; EstimateSufficiency walks the
// working tables of the open ration.

#include "core/IZP.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class RationSession;

// One lower-limit formula of an indicator, tokenised and in postfix order
// once, evaluated for any value of the estimated parameter.
class SufficiencyFormula {
public:
    // Prepares the formula in display form. Every parameter but the estimated
    // one takes its value from values; false on a syntax error, a failed
    // conversion or a parameter missing from values.
    bool prepare(const QString &text, qint32 paramCode, const QHash<qint32, double> &values);
    // The limit at parameter value p; nothing when the evaluation fails.
    std::optional<double> norm(double p) const;

private:
    TItemArray m_postfix;
    QList<int> m_slots; // positions of the estimated parameter's tokens
};

// Outcome of one search.
struct SufficiencyResult {
    enum Kind { None, NotAtZero, Beyond, Crossing } kind = None;
    double value = 0.0; // the crossing; 10 x step for Beyond
};

// Most halvings of the fine search; a limit that jumps over the value (the
// comparison functions of the formula language) ends without an estimate.
inline constexpr int SufficiencyMaxHalvings = 200;

// The parameter value at which norm(P) meets the value v at precision prec:
// a coarse search over 0, step, ..., 10 x step, then halving between 0 and
// the first step where the norm is not met. A failed evaluation gives None.
SufficiencyResult SearchSufficiency(const std::function<std::optional<double>(double)> &norm,
                                    double v, int prec, double step);

// The text of RCPKZT_DOST for a result (empty for None), cut to 25
// characters; suffix is the unit name, a blank and the designation.
QString SufficiencyText(const SufficiencyResult &result, const QString &suffix);

// The estimate over the open ration for EstimParamCode: reads the parameter
// table (returning it to its current row), the limit terms and every
// indicator row, and writes RCPKZT_DOST. premixRule: CBalanceME is checked
// (a vitamin or micro-element is judged by its premix part). Runs while the
// indicator table is frozen with all its calculated fields on; leaves the
// indicator table's cursor where the walk ends. Nothing happens when
// EstimParamCode is not above 0 or is no parameter of the ration.
void EstimateSufficiency(RationSession &session, bool premixRule);

// True while EstimateSufficiency runs: the indicator table's after-post
// processing starts no estimate of its own then.
bool SufficiencyEstimateRunning();

// Whether the ration has a parameter row for EstimParamCode.
bool RationHasEstimParam(RationSession &session);

// Texts of the estimate and the desired total.
namespace SufficiencyTexts {
QString noParameter();
QString totalBelowQuantity();
} // namespace SufficiencyTexts
