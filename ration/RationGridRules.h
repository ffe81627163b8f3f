#pragma once

// The edit rules of the ration's indicator and ingredient grids, without the
// grids: what the user typed is checked before a post (in a fixed order, the
// first failing rule gives the message), and the tolerance flags follow the
// typed tolerances after a post. The window keeps the typed marks (set by the
// key releases in the grid) in a RationGridEdit and runs these rules from the
// tables' before- and after-post events.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace db {
class Table;
}

// ---- indicator grid

// The refusal of the typed tolerances of an indicator row, empty when
// accepted. An empty "- %" counts as -10 and an empty "+ %" as 10 here.
QString PkztToleranceRefusal(const QVariant &minus, const QVariant &plus);

// After a post of a typed indicator row: a concentrate's balancing marks go
// with an empty limit; a full or base ration's application flags of "- %" and
// "+ %" are cleared without a tolerance and set when one was typed.
void ApplyPkztTypedFlags(db::Table &t, quint8 kind, bool minusTyped, bool plusTyped);

// ---- ingredient grid

// Which cells of the ingredient row the user typed into during its edit.
struct SrvnTypedMarks {
    bool kolich = false, cena = false, min = false, max = false, minSu = false, maxSu = false;
    bool any() const { return kolich || cena || min || max || minSu || maxSu; }
    bool limits() const { return min || max || minSu || maxSu; }
};

// What the check of the quantity against a desired total needs.
struct SrvnQuantityContext {
    // The desired total while "Желано количество" is visible and checked;
    // read only when the quantity grew.
    std::function<std::optional<double>()> desiredTotal;
    double kolichBeforeEdit = 0.0;
    double totalKol = 0.0; // DjbTotalKol before the edit
};

// The refusal of a typed ingredient row (the current row of `t`, a working
// row of TDRcsrvn), empty when accepted. The rules run in this order: the
// desired total, the quantity, the price, then the limits of the kind.
// `desiredUnreadable` is set when the desired total could not be read (its
// reading has shown its own message; the post is refused).
QString SrvnRowRefusal(const db::Table &t, quint8 kind, const SrvnQuantityContext &ctx,
                       bool *desiredUnreadable = nullptr);

// The state of an edit in the two grids between its start and its post.
class RationGridEdit {
public:
    // Indicator grid: the edit was started by the grid's own edit switch;
    // a key was released in "- %" or "+ %".
    bool PkztGridEdit = false;
    bool MinusTyped = false;
    bool PlusTyped = false;
    // Ingredient grid.
    SrvnTypedMarks typed;
    double KolichBeforeEdit = 0.0;

    // Before a user's post of an indicator row: throws db::Abort after the
    // message when the tolerances are refused.
    void pkztBeforePost(db::Table &t) const;
    // After a post of an indicator row; false when the edit was not the
    // grid's (nothing was done).
    bool pkztAfterPost(db::Table &t, quint8 kind);
    // Before a user's post of an ingredient row with typed marks: throws
    // db::Abort after the message when the row is refused.
    void srvnBeforePost(db::Table &t, quint8 kind, const SrvnQuantityContext &ctx) const;
};
