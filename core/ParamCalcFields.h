#pragma once

// The looked-up columns of a row of parameters (DPARAM_PCODE): the
// parameter's name, symbol and unit from the catalogue's DPARAM and DPARDIM.

#include <QtGlobal>

#include "platform/db/Session.h"
#include "platform/db/Table.h"

// Fills DPARAM_CalcNAME (70 characters), DPARAM_CalcOZN (6) and
// DPARAM_CalcDIM (DimLength characters; all of it when DimLength is
// negative, empty when the parameter has no unit) of the table's current row.
// Leaves them untouched when the catalogue has no such parameter.
void FillParamCalcFields(db::Session &catalogue, db::Table &t, qsizetype dimLength);
