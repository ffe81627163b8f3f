#pragma once

#include <vector>

// Least-cost solver of the balancing: a dense tableau simplex method with Big-M
// artificial columns, working on the arrays of DclSimpl.
//
// Expects LpRowCount, LpColCount, LpSrvnColCount, LpMatrix, LpRhs and LpCost
// filled. direction multiplies every reduced cost before the entering column is
// chosen (+1 least cost). zeroPrec is the number of decimals of the zero tests,
// costPrec that of the reduced-cost test.
//
// Leaves status 0 (optimal), 1 (pivot cap reached while a column could still
// enter), 2 (unbounded along an entering column) or 3 (an artificial column is
// still basic: no feasible basis reached); basis[j] is the basic column of row j
// (basis is sized to LpRowCount + 1). LpSolCount, LpSolArchive and
// LpBasisArchive hold the archived bases, the last one being the final basis;
// LpMatrix, LpRhs and LpRedCost hold the final tableau; LpColCount and LpCost
// include the artificial columns.
void SolveSimplex(int direction, int zeroPrec, int costPrec, int &status, std::vector<int> &basis);

// How the last run of SolveSimplex went: the method's rules as long as they make
// progress; past a repeated basis, the pivot cap, an artificial column left
// basic, values that the zero tests carried off a row by more than 1e-6 of its
// scale, or an optimum that a fresh computation of the reduced costs does not
// confirm, the run goes on from a tableau rebuilt from the programme (a
// phase one on the artificial columns, then the costs, with Bland's rule on
// stretches of degenerate pivots) up to 250 + 25 (rows + columns) pivots.
// Status 1 then means that bound, or a basis whose optimum the run could not
// confirm and whose values miss a row; status 3 that the artificial columns'
// least total is above 0.
struct SimplexRunReport {
    int pivots = 0;
    bool repeatedBasis = false;
    bool pivotCap = false;
    bool artificialLeft = false;
    bool valuesOffRow = false;
    bool notOptimal = false;
    // The run went on past the method's rules for one of the five reasons.
    bool continued() const
    {
        return repeatedBasis || pivotCap || artificialLeft || valuesOffRow || notOptimal;
    }
};
extern SimplexRunReport LastSimplexRun;
