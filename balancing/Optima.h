#pragma once

#include <vector>

// The optimisation run of a balancing: pre-checks that balancing can succeed
// at all, the linear programme, the simplex run, the choice of the cheapest
// usable solution and its amounts in the ingredient records. Every reason to
// stop is shown to the user in one message.

#include "balancing/RationLp.h"

#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <optional>

// The balancing's message table, 35 texts (index 0 to 34); filled at start-up.
extern QString OptimaMessages[35];

// Fills OptimaMessages (the Bulgarian texts; every language index shows them).
void SetOptimaMessages();

// Largest miss of a row by a solution, per unit of the row's scale
// (max(1, |right-hand side|)), with which a balancing still counts as met.
constexpr double BalancedRowTolerance = 1e-6;

// The rows of the programme of the last run of OptimizeDjb that reached the
// solver, over the ingredient codes of its columns: what the amounts written
// back must still meet. Empty when the last run stopped before the solver.
struct TBalancedRows {
    struct Row {
        std::vector<double> coef; // one per column
        double rhs = 0.0;
        int sense = 0; // +1 at most rhs, -1 at least rhs, 0 equal to rhs
    };
    std::vector<qint32> codes; // ingredient code of each column
    std::vector<Row> rows;

    bool empty() const { return codes.empty(); }
    // Largest miss of a row by the amounts (a code not given counts as 0),
    // per unit of the row's scale; an amount below 0 counts as a miss too.
    double largestMiss(const std::map<qint32, double> &amounts) const;
};
extern TBalancedRows LastBalancedRows;

// The amounts of the ingredient records as the balancing writes them back:
// rounded at calcPrec; when that leaves a row of rows missed by more than
// BalancedRowTolerance and the amounts themselves meet it, rounded at the
// fewest further decimals that keep every row met, or not rounded at all.
// An amount that is 0 at its rounding is nullopt (the field is cleared). The
// fixed ingredients keep their amounts at calcPrec.
QList<QPair<qint32, std::optional<double>>>
BalancedAmountsToWrite(const TStringList &srvnList, const TBalancedRows &rows, int calcPrec);

// Results of OptimizeDjb.
enum : quint8 {
    OptimaBalanced = 0,
    OptimaApproximate = 1,
    OptimaNothingToBalance = 246,
    OptimaRefused = 254,
};

// The pre-checks; fixedAmount (the sum of the fixed amounts) and d (the
// dry-matter factor) are for BuildRationLp. ok False: a refusal was shown.
void CheckBalancingData(const TRationMatrixView &grid, const TStringList &pkztList,
                        const TStringList &srvnList, int calcPrec, bool premixRule, bool hasTotal,
                        double total, double &fixedAmount, bool oMinFlag, bool oMaxFlag,
                        double oMin, double oMax, bool kMinFlag, bool kMaxFlag, double kMin,
                        double kMax, double &d, bool &ok);

// Applies the cheapest of the solver's archived solutions to the records of
// the ingredient columns (the others free get 0, the fixed keep theirs); of
// equal costs the later entry. Returns the entry's number. With usable given
// (indexed by entry number), only the entries it marks are candidates; when it
// marks none, every entry is.
int ChooseArchivedSolution(TStringList &srvnList, const std::vector<char> *usable = nullptr);

// The whole run. result: 0 balanced, 1 approximate, 246 nothing to balance,
// 254 refused; solverStatus that of SolveSimplex. On results 0 and 1 the
// ingredient records hold the new amounts in Kolich.
void OptimizeDjb(bool premixRule, const TRationMatrixView &grid, TStringList &pkztList,
                 TStringList &srvnList, int calcPrec, bool hasTotal, double total, bool oMinFlag,
                 bool oMaxFlag, double oMin, double oMax, bool kMinFlag, bool kMaxFlag, double kMin,
                 double kMax, quint8 &result, quint8 &solverStatus);
