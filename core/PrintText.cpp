/*
 * Turns real values into printed text at the precision their field calls for. The field name is
 * sought first among the fields bound to a precision in their own row, then among the shares, then
 * by the price suffix; the reader passed in fetches the row's precision. A value without a
 * precision is written at the calculation precision and loses its trailing zeros. Both text
 * routines finish by putting in the grids' decimal sign.
 */
#include "core/PrintText.h"

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"

#include <algorithm>

namespace {

// Fields whose values are amounts of their row's indicator or ingredient, with
// the field of the row that holds its precision.
struct RowPrecision {
    const char *precisionField;
    std::initializer_list<const char *> fields;
};

const RowPrecision RowPrecisions[] = {
    {"RCPKZT_PREC",
     {"RCPKZT_STOIN", "RCPKZT_PRESTOIN", "RCPKZT_CalcMIN", "RCPKZT_CalcMAX", "RCPKZT_KMIN",
      "RCPKZT_KMAX", "RCPKZT_CalcETALON"}},
    {"RCSRVN_CalcPREC",
     {"RCSRVN_KOLICH", "RCSRVN_MIN", "RCSRVN_MAX", "RCSRVN_MINSU", "RCSRVN_MAXSU",
      "RCSRVN_CalcSU"}},
    {"NRPKZT_PREC", {"NRPKZT_KMIN", "NRPKZT_KMAX"}},
    {"NRSRVN_CalcPREC", {"NRSRVN_MIN", "NRSRVN_MAX", "NRSRVN_MINSU", "NRSRVN_MAXSU"}},
};

// Shares of the ration's total quantity and value, computed at two decimals.
const char *const CurrencyShares[] = {"RCSRVN_CalcPROKOL", "RCSRVN_CalcPROCENA"};

bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<int> PrintPrecision(const QString &fieldName, const PrintRowReader &row)
{
    for (const RowPrecision &r : RowPrecisions) {
        for (const char *f : r.fields) {
            if (!same(fieldName, f))
                continue;
            // The reader may be empty. A listed field whose precision is missing or no number ends
            // the search here, without trying the later rules.
            const QVariant p = row ? row(QString::fromLatin1(r.precisionField)) : QVariant();
            if (!p.isValid() || p.isNull())
                return std::nullopt;
            bool ok = false;
            const int prec = p.toInt(&ok);
            if (!ok)
                return std::nullopt;
            return prec;
        }
    }
    for (const char *f : CurrencyShares)
        if (same(fieldName, f))
            return CurrencyPrecision;
    // Prices: every *_CENA field.
    if (fieldName.endsWith(QLatin1String("_CENA"), Qt::CaseInsensitive))
        return CurrencyPrecision;
    return std::nullopt;
}

namespace {

// The text with the decimal sign the grids show.
QString withGridDecimalSign(QString s)
{
    if (LocaleDecimalSeparator != db::Field::decimalSeparator())
        s.replace(LocaleDecimalSeparator, db::Field::decimalSeparator());
    return s;
}

} // namespace

QString PrintedRealText(const QString &fieldName, double value, const PrintRowReader &row)
{
    // With a precision of its own a value keeps its zeros: 2.5 at two decimals is printed with 50
    // after the sign, otherwise with 5.
    if (const std::optional<int> prec = PrintPrecision(fieldName, row))
        return withGridDecimalSign(RealToText(0, *prec, false, value));
    return withGridDecimalSign(TrimTrailingZeros(RealToText(0, CalcPrecision, false, value)));
}

QString ComponentAmountText(int prec, double value)
{
    // The 0 is replaced before the limits apply: 0 gives 6, 8 gives 6 and -3 gives -1.
    const int p = std::clamp(prec == 0 ? 6 : prec, -1, 6);
    return withGridDecimalSign(TrimTrailingZeros(RealToText(0, p, false, value)));
}
