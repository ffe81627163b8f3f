#pragma once

// The rules of an ingredient's moisture and dry matter and of typed values,
// with no table and no widget: which typed value is refused, cancelled or
// questioned, how a loaded ingredient's dry matter is repaired and which view
// it opens in, how values follow a change of the dry matter, and what a
// switch between the as-fed view and the view per kg of dry matter does.
//
// Moisture and dry matter together carry the basis of all of an ingredient's
// values: a dry matter of 100 (at 1 decimal) means values per kg of dry
// matter, any other value means values as fed.

#include <QString>

#include <optional>

// The view of an ingredient's values (the items of CSuhoAll).
enum HrStView { ViewAsFed = 0, ViewDryMatter = 1 };

enum class HrStRowKind { DryMatter, Moisture, Other };

// ---- Typed values ------------------------------------------------------------

// What happens to a typed value before it is posted.
enum class EntryAction {
    Accept, // posted
    Refuse, // the post is refused with the text; the row stays in edit
    Cancel, // the text is shown, the post is cancelled
    Ask,    // Yes posts, No cancels the post
};

// One typed value with what its row tells about it.
struct EntryCase {
    HrStRowKind kind = HrStRowKind::Other;
    double value = 0.0;
    int prec = 0;               // the row's precision
    bool calcOn = true;         // the value table's calculated fields are on
    bool allowNegative = false; // the indicator's PKZT_ZERO
    int measure = 0;            // the row's measure code
};

struct EntryVerdict {
    EntryAction action = EntryAction::Accept;
    QString text;
    // The name of the rule that decided; empty when the value was accepted.
    QString rule;
};

// The entry rules in their order; the first that objects decides.
EntryVerdict CheckValueEntry(const EntryCase &c);

// ---- Loading -----------------------------------------------------------------

struct DmLoadVerdict {
    bool repair = false;  // the dry matter is to become dm and be saved
    double dm = 0.0;      // the dry matter after the check
    int view = ViewAsFed; // the view the ingredient opens in
};

// The check of a loaded ingredient whose moisture and dry-matter rows both
// exist (an empty value counts as 0).
DmLoadVerdict CheckDmOnLoad(std::optional<double> dm, std::optional<double> moisture);

// ---- Rescaling -----------------------------------------------------------------

// A value that is empty or 0 at its own precision is never rescaled.
bool RescalesValue(std::optional<double> value, int prec);
// value x numerator / denominator, rounded to one decimal more than the
// row's precision (to 1 decimal for whole units and coarser).
double RescaledValue(double value, double numerator, double denominator, int prec);

// What a switch of the view does.
struct DmSwitchPlan {
    bool refused = false; // the switch is refused with text
    QString text;
    bool convert = false; // the dry matter becomes target and values follow
    double target = 0.0;
};

// The switch to newView of values whose dry matter is dm (empty counts as 0);
// moisture is empty when the ingredient has no moisture row.
DmSwitchPlan PlanDmSwitch(std::optional<double> dm, std::optional<double> moisture, int newView);

// The text that refuses a switch to the view per kg of dry matter while the
// dry matter is empty or 0.
extern const char *const ZeroDmSwitchText;
