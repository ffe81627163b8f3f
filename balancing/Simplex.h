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
