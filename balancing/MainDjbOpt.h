#pragma once

// The balancing command of the main window (F10, item MOpt): BalanceDjb on the
// ration open in the window. recalculate recomputes the ration's totals and
// indicator values after the write-back (CalcDjbTotals, CalcDjbPkzt).

#include <QtGlobal>

#include <functional>

class TDAJBIFORM;

// Balances the open ration and marks it changed, whatever the outcome;
// returns the result of BalanceDjb.
quint8 BalanceOpenRation(TDAJBIFORM &window, const std::function<void()> &recalculate);
