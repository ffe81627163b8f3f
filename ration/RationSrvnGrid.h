#pragma once

// The rules of the ration's ingredient grid that need no widget: which cells
// the user may type into, what a double click does, which popup items are
// offered, how a pending edit of a dry-matter formula is checked and ended,
// and how a cell is coloured. The window (MainDjbGrids.cpp) asks these and
// applies the answers to the grid.

#include <QString>
#include <QVariant>

#include <optional>

class RationCompose;
namespace db {
class Table;
}

// The columns whose typing marks the row (quantity, price, the limits and
// the dry-matter formulas).
bool SrvnTypedColumn(const QString &field);
// Whether editing goes on in the column of the current row (empty tables and
// a pending move never edit); a kg or dry-matter limit is not typed while a
// formula governs its side.
bool SrvnCellEditable(db::Table &t, const QString &field, bool movePending);

// What a double click (or "Фиксирано кол. [kg]") on a cell does.
enum class SrvnDblClick {
    Ignore,       // a move is pending or there are no rows
    Edit,         // editing on
    FormulaMin,   // editing on and a lower-formula edit starts
    FormulaMax,   // likewise the upper formula
    ToggleFixed,  // RCSRVN_FIXED 0 <-> 1
    ToggleBalMin, // RCSRVN_BALMIN, only with a lower limit
    ToggleBalMax, // RCSRVN_BALMAX, only with an upper limit
    FindInTree,   // select the ingredient in the tree
    Nothing       // editing off, nothing else
};
SrvnDblClick SrvnDblClickAction(db::Table &t, const QString &field, bool movePending);
// Runs a toggle of SrvnDblClickAction on the current row and posts it; false
// when nothing changed (a balancing mark without its limit).
bool ApplySrvnToggle(db::Table &t, quint8 kind, SrvnDblClick action);

// Which items of the ingredient grid's popup are enabled. While a move is
// pending only the paste is offered.
struct SrvnPopupEnabling {
    bool fixed = false, del = false, price = false, normLimits = false, normValues = false,
         formulaMin = false, formulaMax = false, writeNorm = false, info = false, cut = false,
         paste = false;
};
SrvnPopupEnabling SrvnPopupItems(bool movePending, bool editing, int rows);

// A pending edit of a dry-matter formula: the text the formula had when its
// edit began, or the idle mark when none is pending.
struct SrvnFormulaEdit {
    static QString idleMark() { return QString(QChar(0)); }
    QString FMinOldText = idleMark();
    QString FMaxOldText = idleMark();
    bool lower() const { return FMinOldText != idleMark(); }
    bool upper() const { return FMaxOldText != idleMark(); }
    bool pending() const { return lower() || upper(); }
    // Starts the edit of the current row's lower or upper formula.
    void begin(db::Table &t, bool lowerSide);
    void reset() { FMinOldText = FMaxOldText = idleMark(); }
};

// The check of the pending formula (the lower one first) before a post:
// empty when accepted, else the message and the formula's field.
struct SrvnFormulaRefusal {
    QString text;
    QString field;
};
SrvnFormulaRefusal CheckSrvnFormula(const db::Table &t, const SrvnFormulaEdit &edit);

// After the post of a formula edit of the current row: an edited formula of
// blanks only is emptied, the formulas are evaluated again and the edited
// sides are marked for the balancing.
void AfterSrvnFormulaPost(RationCompose &c, bool lowerEdited, bool upperEdited);

// How a cell of the ingredient grid is drawn.
enum class SrvnCellMark {
    Plain,
    Bold,
    Blue,
    Red,
    BlueBold,
    RedBold,
    Green,
    Aqua,
    AquaBold,
    Moving
};

// The values of a row that its colours depend on.
struct SrvnColourRow {
    std::optional<double> kol, min, max, minSu, maxSu;
    QString fmin, fmax;
    bool balMin = false, balMax = false;
};
// The mark of a cell of `field` in that row; `moving` is whether this row is
// the one being moved while a move is pending.
SrvnCellMark SrvnCellColour(const SrvnColourRow &row, const QString &field, bool focused,
                            bool movePending, bool moving);
