#pragma once

// The prices of the open ration's ingredients taken from the dated prices
// valid at a day ("Цени от дата ...", "Цена от дата ...").

#include <QDate>

class RationCompose;

// The current row of TDRcsrvn takes the price valid at the day, rounded to 2
// decimals; a price that is not above 0 clears RCSRVN_CENA. The row is posted.
void SetCenaAtDate(RationCompose &compose, const QDate &day);

// Every ingredient of the ration (AllRows) or the current one takes the price
// valid at the day, in one transaction; then the totals are recomputed and
// the ration is marked changed. Nothing happens when the ration has no row.
void CeniDataToRation(RationCompose &compose, const QDate &day, bool allRows);
