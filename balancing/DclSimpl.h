#pragma once

#include <vector>

// The linear programme of one balancing and the results of its simplex run.
// Every array is used from index 1; element 0 of every dimension exists and is
// never used. Sizes are plain ints, so a programme of any size fits.

using RealArrayParam = std::vector<double>;
using realmatrix = std::vector<RealArrayParam>;
using Intmatrix = std::vector<std::vector<int>>;
using LongArrayParam = std::vector<int>;
using ByteArrayParam = std::vector<int>;

// Number of rows m.
extern int LpRowCount;
// Number of columns n: ingredient columns, then slack and surplus columns, and
// after a run the artificial columns the solver appended.
extern int LpColCount;
// Number of ingredient columns; they are columns 1..LpSrvnColCount.
extern int LpSrvnColCount;
// Number of archived solutions.
extern int LpSolCount;

// Constraint coefficients [0..m][0..n].
extern realmatrix LpMatrix;
// Right-hand sides [0..m]; during and after a run the value of each row's basic column.
extern RealArrayParam LpRhs;
// Cost of each column [0..n].
extern RealArrayParam LpCost;
// Reduced cost of each column [0..n].
extern RealArrayParam LpRedCost;
// Ingredient code of each ingredient column [0..LpSrvnColCount].
extern LongArrayParam LpColSrvnCode;
// For each archived basis [0..LpSolCount], a copy of LpRhs [0..m].
extern realmatrix LpSolArchive;
// For each archived basis [0..LpSolCount], the basic column of each row [0..m].
extern Intmatrix LpBasisArchive;
