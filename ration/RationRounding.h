#pragma once

// Rounding the ration's quantities, removing the ingredients without a
// quantity, deleting one ingredient from the ration and moving an ingredient
// row to another place; without any widget. Messages go through Dialogs.

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class RationCompose;
namespace db {
class Table;
}

// One ingredient row as the rounding sees it, in working order.
struct RoundingRow {
    std::optional<double> kol; // RCSRVN_KOLICH; empty: no quantity
    bool fixed = false;        // RCSRVN_FIXED = 1
    std::optional<int> prec;   // RCSRVN_CalcPREC; empty: CalcPrecision
};

// No desired total; the quantities must add up to it; they must not exceed it.
enum class RoundingTarget { None, Match, Cap };

// The target of a desired total: Match when it is not above the current
// total (at QuantityPrecision), Cap when it is.
RoundingTarget RoundingTargetFor(double desired, double currentTotal);

// Rounds every quantity that is not fixed and not zero to its precision, then,
// while the sum misses the target, gives the largest quantity the difference.
// Returns 0, or the number of the error that ended the adjustment: 1 when no
// row can take the difference, 2 when a pass of the adjustment got nowhere.
// The quantities rounded and corrected so far stay in `rows`.
int RoundQuantities(std::vector<RoundingRow> &rows, RoundingTarget target, double desired);

// The text of a rounding error (1 or 2).
QString RoundingErrorText(int error);

// The rounding of the open ration: reads the rows of TDRcsrvn in working
// order, rounds them (RoundQuantities), writes the changed quantities and
// recomputes totals and indicators, all in one transaction; an error of the
// adjustment is shown. `desired` is the desired total when one is set.
// Nothing happens when the ration has no ingredient. DjbChanged is set.
void RoundRationQuantities(RationCompose &c, std::optional<double> desired);

// Removes the current ingredient row from the open ration: its matrix row,
// its component rows, the working row (the others are numbered 1, 2, ...
// again) and its mark in the tree (`unmark`, may be empty). True when the row
// had a dry-matter limit formula. Totals are not recomputed here.
bool DelSrvnFromDjb(RationCompose &c, const std::function<void(qint32)> &unmark = {});

// The two halves of DelSrvnFromDjb around the delete of the working row, for
// a delete the table starts itself (the navigator's delete button): before
// it the tree mark, the matrix row and the components go; after it the rows
// are numbered again and the ration is changed.
struct SrvnRemoval {
    qint32 code = 0;
    bool formula = false; // the row had a dry-matter limit formula
};
SrvnRemoval BeforeSrvnRemoval(RationCompose &c, const std::function<void(qint32)> &unmark = {});
void AfterSrvnRemoval(RationCompose &c);
// True while DelSrvnFromDjb deletes its row (the delete events then leave it alone).
bool InSrvnRemoval();

// Deletes the current ingredient from the ration and recomputes totals,
// indicators and, when it had a dry-matter formula, the formulas.
void DeleteSrvnAndRecalc(RationCompose &c, const std::function<void(qint32)> &unmark = {});

// Removes every ingredient whose quantity is empty or negative; a quantity of
// 0 stays. Recomputes once at the end. Returns the number of rows removed.
int RemoveEmptyQuantities(RationCompose &c, const std::function<void(qint32)> &unmark = {});

// Moves the ingredient of order `moved` just before the one of order
// `target` by renumbering RCSRVN_ORDER; nothing when they are the same row or
// the moved row is already just before the target. False when nothing moved.
bool MoveSrvnOrder(RationCompose &c, qint32 movedCode, qint32 targetCode);
// The same for the indicator rows (RCPKZT_ORDER).
bool MovePkztOrder(RationCompose &c, qint32 movedCode, qint32 targetCode);
// The renumbering of both: the rows of `t` (in the order of orderField) keyed
// by codeField; the moved row stays current. False when nothing moved.
bool MoveRowOrder(db::Table &t, const QString &codeField, const QString &orderField,
                  qint32 movedCode, qint32 targetCode);
