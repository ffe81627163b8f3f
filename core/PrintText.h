#pragma once

// The text of a real field in printed tables, text lines and workbooks: at the
// precision the value has in its row (an indicator's values at the
// indicator's precision, an ingredient's amounts at the ingredient's
// precision), prices at the currency's precision, and any other real at the
// calculation precision without trailing zeros. Every routine that copies a
// table's numbers into a printed table goes through here, so that a printed
// number never shows more than its field means.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Decimals of prices and of the ration's value.
inline constexpr int CurrencyPrecision = 2;

// Reads another field of the same row; an invalid or null value when the row
// has no such field or it is empty.
using PrintRowReader = std::function<QVariant(const QString &fieldName)>;

// The precision at which the real field is printed; none when the field has
// no precision of its own (printed at the calculation precision, trailing
// zeros dropped).
std::optional<int> PrintPrecision(const QString &fieldName, const PrintRowReader &row);

// The printed text of the value of a real field, with the grids' decimal
// sign.
QString PrintedRealText(const QString &fieldName, double value, const PrintRowReader &row);

// A component's amount in the lists of what a base ration or concentrate is
// made of, as they are shown and printed: at the raw material's precision (an
// empty or 0 precision counts as 6, as in the ration; kept within -1..6),
// trailing zeros dropped, with the grids' decimal sign.
QString ComponentAmountText(int prec, double value);
