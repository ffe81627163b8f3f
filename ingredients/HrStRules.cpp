/*
 * Decides what may happen to moisture, dry matter and typed values, using nothing but the
 * arguments passed in. A typed value runs through a table of rules, each pairing a test of the row
 * with a test of the value, and the first objection gives the verdict. The load check and the view
 * switch return plans that the caller carries out, so nothing is changed here. Comparisons take a
 * number of decimals, which keeps rounding noise from deciding a case.
 */
#include "ingredients/HrStRules.h"

#include <cmath>

#include "core/Measure.h"
#include "core/RealUtil.h"

const char *const ZeroDmSwitchText = "Сухото вещество не може да е 0% !";

namespace {

// RealCompare reports "smaller" as 255, so a test for a negative result would miss it.
constexpr int Greater = 1;
constexpr int Smaller = 255;

bool dmOutOfRange(const EntryCase &c)
{
    return RealCompare(1, c.value, 0.0) != Greater || RealCompare(1, c.value, 100.0) == Greater;
}

bool moistureOutOfRange(const EntryCase &c)
{
    return RealCompare(1, c.value, 0.0) == Smaller || RealCompare(1, c.value, 100.0) != Smaller;
}

bool negativeNotAllowed(const EntryCase &c)
{
    return c.calcOn && !c.allowNegative && RealCompare(c.prec, c.value, 0.0) == Smaller;
}

bool beyondMeasure(const EntryCase &c)
{
    if (c.measure < 1 || c.measure > MaxMeasures)
        return false;
    const TMeasureRec &m = Measures[c.measure];
    // A maximum that is not above the minimum means the measure sets no limit.
    if (RealCompare(c.prec, m.RangeMax, m.RangeMin) != Greater)
        return false;
    return RealCompare(c.prec, std::fabs(c.value), std::fabs(m.RangeMax)) == Greater;
}

bool isDm(const EntryCase &c)
{
    return c.kind == HrStRowKind::DryMatter;
}
bool isMoisture(const EntryCase &c)
{
    return c.kind == HrStRowKind::Moisture;
}
bool anyRow(const EntryCase &)
{
    return true;
}

struct EntryRule {
    const char *name;
    bool (*applies)(const EntryCase &);
    bool (*offends)(const EntryCase &);
    EntryAction action;
    const char *text;
};

// In the order in which they are checked; a value that passes one rule goes
// on to the next.
const EntryRule EntryRules[] = {
    {"dry matter range", isDm, dmOutOfRange, EntryAction::Refuse,
     "Стойността на сухото вещество е\nпо-голяма от 0 и\nпо-малка или равна на 100%"},
    {"moisture range", isMoisture, moistureOutOfRange, EntryAction::Refuse,
     "Стойността на влагата е\nпо-голяма или равна на 0\nи по-малка от 100%"},
    {"negative", anyRow, negativeNotAllowed, EntryAction::Cancel,
     "Не се допускат стойности, по-малки от 0"},
    {"measure range", anyRow, beyondMeasure, EntryAction::Ask,
     "Стойност извън границата на мярката?"},
};

} // namespace

EntryVerdict CheckValueEntry(const EntryCase &c)
{
    for (const EntryRule &rule : EntryRules)
        if (rule.applies(c) && rule.offends(c))
            return {rule.action, QString::fromUtf8(rule.text), QString::fromLatin1(rule.name)};
    return {};
}

DmLoadVerdict CheckDmOnLoad(std::optional<double> dm, std::optional<double> moisture)
{
    const double d = dm.value_or(0.0);
    const double m = moisture.value_or(0.0);
    DmLoadVerdict v;
    v.dm = d;
    // Dry matter 80 with moisture 12 adds up to 92, so it is repaired to 100 - 12 = 88. A sum
    // above 100 is left as it stands.
    if (RealEqual(0, d, 0.0) || RealCompare(0, d + m, 100.0) == Smaller) {
        v.repair = true;
        v.dm = 100.0 - m;
        v.view = ViewAsFed;
    } else {
        v.view = RealEqual(1, d, 100.0) ? ViewDryMatter : ViewAsFed;
    }
    return v;
}

bool RescalesValue(std::optional<double> value, int prec)
{
    return value && !RealEqual(prec, *value, 0.0);
}

double RescaledValue(double value, double numerator, double denominator, int prec)
{
    // At precision 1, a value of 8 going from dry matter 88 to 100 gives 8 x 100 / 88 = 9.0909,
    // kept as 9.09.
    return RoundReal(prec > 0 ? prec + 1 : 1, value * numerator / denominator);
}

DmSwitchPlan PlanDmSwitch(std::optional<double> dm, std::optional<double> moisture, int newView)
{
    const double d = dm.value_or(0.0);
    DmSwitchPlan plan;
    if (RealEqual(1, d, 100.0)) {
        if (newView == ViewDryMatter) {
            plan.convert = true;
            plan.target = 100.0;
        } else if (moisture && !RealEqual(1, *moisture, 0.0)) {
            // With moisture 12 the way back to as fed aims at 88; without moisture the values are
            // the same in both views.
            plan.convert = true;
            plan.target = 100.0 - *moisture;
        }
    } else if (newView == ViewDryMatter) {
        // Values as fed are divided by their dry matter: without one the
        // switch cannot be made.
        if (RealEqual(1, d, 0.0)) {
            plan.refused = true;
            plan.text = QString::fromUtf8(ZeroDmSwitchText);
        } else {
            plan.convert = true;
            plan.target = 100.0;
        }
    }
    return plan;
}
