/*
 * Turns the working tables of the open ration into two lists keyed by code, the indicator limits
 * and the ingredient bounds, and passes them to OptimizeDjb. BalanceDjb drives the run: it reads
 * the desired total, freezes the ration, builds the lists, optimises, writes amounts back on
 * success, thaws and reports. The optimiser works on the records in the lists, so they are freed
 * only after the write-back has read them. The calculation mode of the indicators is switched to
 * 255 for the run and set again before the thaw.
 */
#include "balancing/Balance.h"

#include "balancing/Optima.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"

#include <map>

namespace {

bool filled(const std::optional<double> &v)
{
    return v.has_value();
}

// Reads the terms of one side of a limit into the record: the kind, the
// constant or the formula terms, times the side's factor; in mode max from
// min the upper side from the same terms with the upper factor.
void readTerms(const TBalanceRation &ration, qint32 code, bool lower, TReceptPkzt &p, double factor,
               bool maxFromMin, double upperFactor)
{
    const QList<TBalanceTermRow> terms = ration.Terms(code, lower);
    // Kind 0 is no limit, 1 a constant and 255 a formula. A single term with OCode 0 is a constant
    // when it has a value; a single term with another OCode, or two or more terms, make a formula.
    quint8 kind = 0;
    if (terms.size() == 1)
        kind = terms[0].OCode != 0 ? 255 : filled(terms[0].Stoin) ? 1 : 0;
    else if (terms.size() >= 2)
        kind = 255;
    if (lower) {
        p.MinKind = kind;
        if (maxFromMin)
            p.MaxKind = kind;
    } else {
        p.MaxKind = kind;
    }
    if (kind == 255) {
        for (const TBalanceTermRow &t : terms) {
            if (!filled(t.Stoin))
                continue;
            // The free term goes in under the key "0" beside the other terms. Each side gets a
            // TReal of its own because the factors differ.
            const QString key = QString::number(t.OCode);
            (lower ? p.MinTerms : p.MaxTerms).add(key, new TReal(*t.Stoin * factor));
            if (lower && maxFromMin)
                p.MaxTerms.add(key, new TReal(*t.Stoin * upperFactor));
        }
    } else if (kind == 1) {
        const double stoin = *terms[0].Stoin;
        (lower ? p.Min : p.Max) = stoin * factor;
        if (lower && maxFromMin)
            p.Max = stoin * upperFactor;
    }
}

// Limits of a full or base ration; missing is set when a limit cannot be
// evaluated.
void FillPkztConstraint(const TBalanceRation &ration, const TBalancePkztRow &row, TReceptPkzt &p,
                        bool &missing)
{
    // A percentage counts only while its switch is on; otherwise the factor is 1. Minus = -10
    // gives 0.9, so a minimum of 50 becomes 45; Plus = 5 gives 1.05.
    const double minus = filled(row.Minus) && row.YesMinus ? *row.Minus : 0.0;
    const double plus = filled(row.Plus) && row.YesPlus ? *row.Plus : 0.0;
    const double lowerFactor = 1 + minus / 100;
    const double upperFactor = 1 + plus / 100;
    const bool hasMin = filled(row.CalcMin);
    const bool hasFMin = !row.CalcFMin.isEmpty();
    const bool hasMax = filled(row.CalcMax);
    const bool hasFMax = !row.CalcFMax.isEmpty();

    bool readLower = false, readUpper = false, maxFromMin = false;
    if (row.BalMin) {
        // A lower limit needs both its value and its formula text. With just one of them it is
        // left out and reported as missing; with neither there is simply no limit and no warning.
        if (hasMin && hasFMin)
            readLower = true;
        else if (hasMin != hasFMin)
            missing = true;
    }
    if (row.BalMax) {
        // Without an upper formula, a filled Plus lets the maximum be derived from the lower
        // formula. With a minimum of 50 and Plus = 5 switched on, the maximum becomes 52.5.
        if (hasMax) {
            if (hasFMax)
                readUpper = true;
            else if (filled(row.Plus) && hasFMin)
                maxFromMin = true;
            else
                missing = true;
        } else if (hasFMax || (filled(row.Plus) && hasFMin)) {
            missing = true;
        }
    }
    // The upper limit of mode max from min is built only with the lower one.
    if (readLower)
        readTerms(ration, row.Code, true, p, lowerFactor, maxFromMin, upperFactor);
    if (readUpper)
        readTerms(ration, row.Code, false, p, upperFactor, false, upperFactor);
}

// Limits of a concentrate: the constants RCPKZT_KMIN and RCPKZT_KMAX.
void FillKncPkztConstraint(const TBalancePkztRow &row, TReceptPkzt &p)
{
    // A zero minimum says nothing about an indicator that cannot be negative, so it is dropped
    // unless CalcZero is set.
    if (row.BalMin && filled(row.KMin) && (row.CalcZero || !RealEqual(row.Prec, *row.KMin, 0.0))) {
        p.MinKind = 1;
        p.Min = *row.KMin;
    }
    if (row.BalMax && filled(row.KMax)) {
        p.MaxKind = 1;
        p.Max = *row.KMax;
    }
}

} // namespace

void BuildPkztConstraints(const TBalanceRation &ration, TStringList &list)
{
    // Shared by all rows, so that many incomplete limits still lead to one warning after the loop.
    bool missing = false;
    for (const TBalancePkztRow &row : ration.PkztRows()) {
        int dim = 0;
        // An indicator without a matrix column has no values: it is left out,
        // the others still take part.
        if (!ration.ColumnDim(row.Code, dim))
            continue;
        auto *p = new TReceptPkzt;
        p->Name = row.Name;
        // One decimal more than the row's own precision, and 1 for a negative one: 2 becomes 3, -1
        // becomes 1.
        p->Prec = static_cast<qint8>(row.Prec < 0 ? 1 : row.Prec + 1);
        p->Dim = static_cast<quint8>(dim);
        p->RcDim = static_cast<quint8>(row.Dim);
        if (ration.Kind() < 2)
            FillPkztConstraint(ration, row, *p, missing);
        else
            FillKncPkztConstraint(row, *p);
        list.add(QString::number(row.Code), p);
    }
    if (missing)
        Dialogs::warning(QStringLiteral("Ограниченията, за които липсват параметри\n"
                                        "няма да се отчитат при балансирането."));
}

void BuildSrvnBounds(const TBalanceRation &ration, TStringList &list)
{
    QStringList equalBounds;
    const bool concentrate = ration.Kind() == 2;
    for (const TBalanceSrvnRow &row : ration.SrvnRows()) {
        auto *s = new TReceptSrvn;
        s->Fixed = row.Fixed;
        s->Vid = row.Vid;
        s->Kolich = row.Kolich.value_or(0.0);
        s->Cena = row.Cena.value_or(0.0);
        if (row.Vid == 1 || row.Vid == 2) {
            s->SuObm = row.SuObm.value_or(0.0);
            s->SuKnc = row.SuKnc.value_or(0.0);
        }
        s->Name = row.Name;
        // A concentrate's bounds are shares of the mixture; its amounts are %.
        const bool hasMin = concentrate ? row.KMin.has_value() : row.Min.has_value();
        const bool hasMax = concentrate ? row.KMax.has_value() : row.Max.has_value();
        // Shares become per cent here, so 0.25 is 25 and compares directly with the amounts of a
        // concentrate.
        const double min = concentrate ? row.KMin.value_or(0.0) * 100 : row.Min.value_or(0.0);
        const double max = concentrate ? row.KMax.value_or(0.0) * 100 : row.Max.value_or(0.0);
        if (hasMin && row.BalMin) {
            s->Min = min;
            if (!concentrate) {
                if (row.MinSu)
                    s->MinSu = *row.MinSu;
                else
                    Dialogs::error(QStringLiteral("Error in MinSu."));
            }
            // RealCompare gives 1 for greater, so a minimum that is zero at CalcPrecision is
            // stored but does not count as a bound.
            s->HasMin = RealCompare(CalcPrecision, s->Min, 0.0) == 1;
        }
        if (hasMax && row.BalMax) {
            s->Max = max;
            if (!concentrate) {
                if (row.MaxSu)
                    s->MaxSu = *row.MaxSu;
                else
                    Dialogs::error(QStringLiteral("Error in MaxSu."));
            }
            s->HasMax = RealCompare(CalcPrecision, s->Max, 0.0) == 1;
        }
        // An ingredient already fixed keeps its own amount, whatever its bounds say.
        if (s->Fixed != 1) {
            // Bounds that meet leave one possible amount: 2.5 and 2.5 fix the ingredient at 2.5.
            if (hasMin && hasMax && row.BalMin && row.BalMax &&
                RealEqual(CalcPrecision, min, max)) {
                s->Fixed = 1;
                s->Kolich = min;
                equalBounds << row.Name;
            }
            // A zero maximum does not set HasMax above, so the ingredient is held out of the
            // mixture by fixing it at 0. This test needs no minimum.
            if (hasMax && row.BalMax && RealEqual(CalcPrecision, max, 0.0)) {
                s->Fixed = 1;
                s->Kolich = 0.0;
            }
        }
        list.add(QString::number(row.Code), s);
    }
    if (!equalBounds.isEmpty())
        Dialogs::information(QStringLiteral("Суровините\n") + equalBounds.join(QLatin1Char('\n')) +
                             QStringLiteral("\nса с равни граници за балансиране.\n"
                                            "Считат се за фиксирани."));
}

quint8 BalanceDjb(TBalanceRation &ration)
{
    // Held in an optional so that it can be ended before the closing message; an early return ends
    // it too.
    std::optional<Hourglass> hourglass;
    hourglass.emplace();
    double total = 0.0;
    const bool hasTotal = ration.DesiredTotalTakesPart();
    // A refused total leaves before Freeze, while there is nothing yet to thaw, free or restore.
    if (hasTotal && !ration.ReadDesiredTotal(total))
        return 255;

    ration.Freeze();
    TStringList pkztList;
    TStringList srvnList;
    BuildPkztConstraints(ration, pkztList);
    BuildSrvnBounds(ration, srvnList);
    // Kept so that a run without a usable result can put the mode back.
    const quint8 calcMode = ration.PkztCalcMode();
    ration.SetPkztCalcMode(255);

    bool oMinFlag = false, oMaxFlag = false, kMinFlag = false, kMaxFlag = false;
    double oMin = 0, oMax = 0, kMin = 0, kMax = 0;
    if (ration.Kind() < 2) {
        // With no limit table open all four flags stay false, and the optimiser gets no dry-matter
        // limits.
        if (const auto restr = ration.RestrRows()) {
            for (const TBalanceRestrRow &row : *restr) {
                if (row.Code != 3 && row.Code != 4)
                    continue;
                const bool roughage = row.Code == 3;
                // A limit takes part only when it is both switched on and filled in. If a code
                // occurs twice, the later row overrides the earlier one.
                if (row.BMin && row.Min) {
                    (roughage ? oMinFlag : kMinFlag) = true;
                    (roughage ? oMin : kMin) = *row.Min;
                }
                if (row.BMax && row.Max) {
                    (roughage ? oMaxFlag : kMaxFlag) = true;
                    (roughage ? oMax : kMax) = *row.Max;
                }
            }
        }
    }

    quint8 result = 0, status = 0;
    OptimizeDjb(ration.PremixRule(), ration, pkztList, srvnList, CalcPrecision, hasTotal, total,
                oMinFlag, oMaxFlag, oMin, oMax, kMinFlag, kMaxFlag, kMin, kMax, result, status);

    // Any other result leaves the ingredient amounts in the ration untouched.
    if (result == OptimaBalanced || result == OptimaApproximate) {
        ration.WriteQuantities(BalancedAmountsToWrite(srvnList, LastBalancedRows, CalcPrecision));
        // A success only for the amounts as they now stand in the ration.
        if (result == OptimaBalanced && !LastBalancedRows.empty()) {
            // The rows are read again after the write, with an empty amount as 0, and the balanced
            // rows are checked against these amounts. A miss above BalancedRowTolerance lowers the
            // result to approximate; one equal to it still passes.
            std::map<qint32, double> written;
            for (const TBalanceSrvnRow &row : ration.SrvnRows())
                written[row.Code] = row.Kolich.value_or(0.0);
            if (LastBalancedRows.largestMiss(written) > BalancedRowTolerance)
                result = OptimaApproximate;
        }
        // The mode leaves 255 before the recalculation, so the indicator values are not computed
        // in the run's mode.
        ration.SetPkztCalcMode(1);
        ration.Recalculate();
    } else {
        ration.SetPkztCalcMode(calcMode);
    }
    ration.Thaw();
    FreeReceptList(pkztList);
    FreeReceptList(srvnList);

    hourglass.reset();
    if (result == OptimaBalanced)
        Dialogs::information(QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ"));
    else if (result == OptimaApproximate)
        Dialogs::information(QStringLiteral("ПРИБЛИЗИТЕЛНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ"));
    return result;
}
