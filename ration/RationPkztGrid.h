#pragma once

// The rules of the ration's indicator grid, without the grid: the steps of a
// row's precision, the change of a row's unit, the removal of an indicator
// from the ration with what it leaves behind, which popup items a row offers,
// what a double click on a column does, and how a cell is coloured. The main
// window (MainDjbPkztGrid.cpp) asks these and shows the results.

#include <QHash>
#include <QString>

#include <optional>

class RationCompose;
class RationSession;
namespace db {
class Table;
}

// ---- precision

// "Нарастване (+)" and "Намаляне  (-)": the precision steps through -1, 1,
// 2, 3 ... and never reaches 0 or below -1. An empty precision gives 1 (up)
// or -1 (down). Up stops at PkztMaxPrecision decimals.
constexpr int PkztMaxPrecision = 9;
int PkztPrecisionUp(std::optional<int> prec);
int PkztPrecisionDown(std::optional<int> prec);
// Steps the current row's precision and posts it; the ration is changed.
void StepPkztPrecision(RationSession &s, bool up);

// ---- the current row as the popups and the double click see it

struct PkztRowFacts {
    bool rows = false;       // the table has rows
    bool cutPending = false; // a row is cut for moving
    bool concentrate = false;
    bool dryMatter = false; // the current row is the dry-matter indicator
    bool fmin = false, fmax = false;
    std::optional<double> minus, plus, kmin, kmax;
    bool yesMinus = false, yesPlus = false;
    bool balMin = false, balMax = false;
    bool toward = false;
};
PkztRowFacts PkztRowFactsOf(RationSession &s, qint32 cutCode);

// What the popup sets on one item; an empty part leaves the item as it is.
struct PkztItemState {
    std::optional<bool> visible, enabled, checked;
};
// The states of the indicator popup's items by object name.
QHash<QString, PkztItemState> FullPopupStates(const PkztRowFacts &f);

// ---- double click

enum class PkztDblClick { Nothing, Edit, DpndMin, DpndMax, BalMin, BalMax, Print, Toward };
PkztDblClick PkztDblClickAction(const QString &field, const PkztRowFacts &f);
// The new value of a balancing mark toggled by a double click (min: БMin),
// empty when the toggle is refused.
std::optional<bool> PkztBalanceToggle(bool min, const PkztRowFacts &f);
// Toggles a balancing mark or the print mark of the current row and posts
// it; false when refused. The ration is changed.
bool TogglePkztMark(RationSession &s, PkztDblClick what, const PkztRowFacts &f);

// ---- unit

// Whether measure `to` is offered for a row in measure `from` (same kind of
// amount unit).
bool PkztUnitOffered(int from, int to);
// The measures of the unit menu: 1..MeasureCount but 6, 9, 10 and 11.
QList<int> PkztUnitMenuMeasures();
// Changes the current row's unit to measure n with the question (a
// concentrate: whether the limits follow) or the warning (a full or base
// ration: the formulas are not converted). Values follow the factor of the
// amount units, the precision follows NewPrec; a full or base ration's
// graphs and limit terms take the new measure and the bounds are computed
// again. False when nothing changed (same measure or another kind).
bool ChangePkztUnit(RationCompose &c, int n);
QString PkztUnitQuestion();
QString PkztUnitWarning();

// ---- removal

// The row being deleted, taken before its delete.
struct PkztDeletedRow {
    QString code; // empty: no delete under way
    qint32 order = 0;
};
PkztDeletedRow PkztRowBeforeDelete(db::Table &t);
// After the delete of an indicator row: its matrix column leaves the ration,
// the rows behind it move up one place, the rows counted relative to it
// lose their reference, and the current row stays current.
void PkztCleanUpAfterDelete(RationSession &s, const PkztDeletedRow &row);
// True while DeletePkzt deletes its row (the table's delete events then
// leave the clean-up to it).
bool InPkztRemoval();

// Whether the indicator is a term of another indicator's limit formula.
bool PkztDefinesOthers(RationSession &s, qint32 code);
// The question before the delete of the current row.
QString PkztDeleteQuestion(const QString &name, bool defining);
// Deletes the current indicator from the ration: a full or base ration's
// terms of its formulas and the terms it defines first, then the row and its
// clean-up, then the formulas are computed again; one transaction. The
// ration is changed.
void DeletePkzt(RationCompose &c);

// ---- colours

enum class PkztColour { Default, Red, Blue, Aqua, Green, Silver, Fuchsia };
struct PkztCellLook {
    PkztColour colour = PkztColour::Default;
    bool bold = false;
};
// One row as the colouring sees it.
struct PkztRowLook {
    qint32 code = 0;
    int out = 0; // RCPKZT_CalcOUT
    bool fmin = false, fmax = false;
    bool calcMin = false, calcMax = false; // the limits have a value
    std::optional<double> minus, plus;
    bool yesMinus = false, yesPlus = false;
};
PkztCellLook PkztCellLookOf(const PkztRowLook &r, const QString &field, bool focused,
                            qint32 cutCode);
