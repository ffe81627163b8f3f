/*
 * Defines the shared counts and arrays of the linear programme, zero or empty at start.
 */
#include "balancing/DclSimpl.h"

int LpRowCount = 0;
int LpColCount = 0;
int LpSrvnColCount = 0;
int LpSolCount = 0;

realmatrix LpMatrix;
RealArrayParam LpRhs;
RealArrayParam LpCost;
RealArrayParam LpRedCost;
LongArrayParam LpColSrvnCode;
realmatrix LpSolArchive;
Intmatrix LpBasisArchive;
