/*
 * Keeps the table of measures and amount units, with the rules for rounding, checking and
 * comparing values given in them. The table is filled while static data is initialised, and codes
 * index it from 1. Factors relate measures of one kind and decide how many decimals survive a
 * conversion, whereas measures of different kinds lead to a warning. Value checks read a measure's
 * range and may ask the user to confirm, so they need a running user interface.
 */
#include "core/Measure.h"

#include <cmath>

#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/ui/Dialogs.h"

TMeasureRec Measures[MaxMeasures + 1];
TAmountUnitRec AmountUnits[MaxMeasures + 1];
quint8 MeasureCount = 0;
QString MeasureKindNames[11];

void SetMeasureKindNames()
{
    // Only the Bulgarian texts exist; every language index shows them.
    MeasureKindNames[1] = QStringLiteral("Тегловен");
    MeasureKindNames[2] = QStringLiteral("Енергиен");
    MeasureKindNames[3] = QStringLiteral("Киселинен");
    MeasureKindNames[4] = QStringLiteral("Друг");
    MeasureKindNames[5] = QStringLiteral("Енергиен KE");
    MeasureKindNames[6] = QStringLiteral("Витаминен");
    MeasureKindNames[7] = QStringLiteral("За ел.баланс");
    Measures[5].Name = QStringLiteral("хил.IU/kg");
    AmountUnits[5].Name = QStringLiteral("хил.IU");
    Measures[12].Name = QStringLiteral("ед./kg");
    AmountUnits[12].Name = QStringLiteral("ед.");
}

namespace {

// A null name leaves the name as it stands, which lets measures 5 and 12 keep the texts that
// SetMeasureKindNames has put there. One kind goes into both arrays, so a measure and its amount
// unit agree in kind.
void setMeasure(int code, const char *name, quint8 kind, double factor, double amountFactor,
                double rangeMin, double rangeMax, const char *unitName, double unitFactor)
{
    TMeasureRec &m = Measures[code];
    if (name)
        m.Name = QString::fromUtf8(name);
    m.Kind = kind;
    m.Factor = factor;
    m.AmountFactor = amountFactor;
    m.RangeMin = rangeMin;
    m.RangeMax = rangeMax;
    TAmountUnitRec &u = AmountUnits[code];
    if (unitName)
        u.Name = QString::fromUtf8(unitName);
    u.Kind = kind;
    u.Factor = unitFactor;
}

// The initialiser runs for its effect on the arrays; the bool just gives it a place to run. It has
// to stay below the arrays' definitions, since objects of one source file are initialised in the
// order of their definition.
const bool measuresInitialised = [] {
    SetMeasureKindNames();
    // Kcal per MJ, about 238.85: 10 MJ/kg x 238.85 / 1 is about 2388.5 Kcal/kg.
    const double kcal = 1.0 / 0.0041868;
    // Measures 5 and 12 take their language-dependent names above.
    setMeasure(1, "%", 1, 1, 0.01, 0, 100, "kg", 1);
    // With the factors 1 and 10, 15 % is 150 g/kg. In 200 kg of feed 15 x 0.01 x 200 gives 30 kg
    // and 150 x 1 x 200 gives 30000 g, the same amount by the unit factors 1 and 1000.
    setMeasure(2, "g/kg", 1, 10, 1, 0, 1000, "g", 1000);
    setMeasure(3, "mg/kg", 1, 10000, 1, 0, 1000000, "mg", 1000000);
    // A range of 1 to 1 stands for no range, as 1 is not greater than 2 x 1 in rangeInForce.
    setMeasure(4, "IU/kg", 6, 1000, 1, 1, 1, "IU", 1000);
    setMeasure(5, nullptr, 6, 1, 1, 1, 1, nullptr, 1);
    setMeasure(6, "g/100 g", 1, 1, 10, 0, 100, "g", 1000);
    setMeasure(7, "MJ/kg", 2, 1, 1, 1, 1, "MJ", 1);
    setMeasure(8, "Kcal/kg", 2, kcal, 1, 1, 1, "Kcal", kcal);
    setMeasure(9, "*H", 3, 1, 1, 1, 1, "*H", 1);
    setMeasure(10, "dpH", 3, 1, 1, 1, 1, "dpH", 1);
    setMeasure(11, "TIP/mg", 4, 1, 1000000, 1, 1, "TIP", 1);
    setMeasure(12, nullptr, 5, 1, 1, 1, 1, nullptr, 1);
    setMeasure(13, "mEq/kg", 7, 1, 1, 1, 1, "mEq", 1);
    MeasureCount = 13;
    return true;
}();

// The measure of a code; a code outside the table reads as an empty measure
// (no kind, no range) instead of reaching outside the arrays.
const TMeasureRec &measureOf(int code)
{
    // The empty measure has kind 0 and the range 0 to 0, so kindName gives an empty text for it
    // and rangeInForce is false.
    static const TMeasureRec none;
    return code >= 1 && code <= MaxMeasures ? Measures[code] : none;
}

const QString &kindName(int kind)
{
    static const QString none;
    return kind >= 1 && kind <= 10 ? MeasureKindNames[kind] : none;
}

bool rangeInForce(const TMeasureRec &m)
{
    return std::fabs(m.RangeMax) > 2.0 * std::fabs(m.RangeMin);
}

} // namespace

QString PrecisionMask(int prec)
{
    if (prec > 0)
        return QStringLiteral("0") + LocaleDecimalSeparator + QString(prec - 1, u'0') +
               QStringLiteral("1");
    if (prec >= -1)
        return QStringLiteral("1");
    return QStringLiteral("1") + QString(-prec - 1, u'0');
}

qint8 MaskToPrecision(const QString &mask)
{
    if (mask.isEmpty())
        return 0;
    // Precisions 0 and -1 share the mask "1", so 0 comes back as -1; "100", written for -3, comes
    // back as 0.
    if (mask == u"1")
        return -1;
    if (!mask.startsWith(u'0') || mask.size() <= 2 || mask.at(1) != LocaleDecimalSeparator ||
        !mask.endsWith(u'1'))
        return 0;
    for (qsizetype i = 2; i < mask.size() - 1; ++i)
        if (mask.at(i) != u'0')
            return 0;
    const qsizetype decimals = mask.size() - 2;
    // A count above 127 does not fit qint8 and is treated like a malformed mask.
    return decimals > 127 ? qint8(0) : qint8(decimals);
}

qint8 NewPrec(int prec, int oldMeasure, int newMeasure, bool useMeasures)
{
    if (newMeasure < 1 || newMeasure > MeasureCount) {
        Dialogs::error(QStringLiteral("NewPrec error in Utility"));
        return 3;
    }
    const bool oldInTable = oldMeasure >= 1 && oldMeasure <= MeasureCount;
    auto kindOf = [useMeasures](int m) {
        return useMeasures ? Measures[m].Kind : AmountUnits[m].Kind;
    };
    auto factorOf = [useMeasures](int m) {
        return useMeasures ? Measures[m].Factor : AmountUnits[m].Factor;
    };
    // Whole units (0) give 3 and an unknown old measure keeps the precision;
    // measures of different kinds then keep it as well, 0 included, which
    // leaves whole units of another kind to the factors below.
    int r;
    if (prec == 0)
        r = 3;
    else if (!oldInTable)
        r = prec;
    else
        r = 0;
    if (oldInTable && kindOf(oldMeasure) != kindOf(newMeasure))
        r = prec;
    // A non-zero r is final and is held within -1 to 9; r = 0 leaves the decision to the factors.
    if (r < -1)
        return -1;
    if (r > 9)
        return 9;
    if (r != 0)
        return qint8(r);

    // From % to g/kg with precision 2, x starts at 10, one step brings it to 1 and n to 1. Back
    // from g/kg with precision 1, x starts at 0.1, one step brings it to 1 and n to 2.
    int n = prec;
    // An old measure outside the table does not get this far: r is then 3 or the non-zero prec, so
    // the index is within the table.
    const double oldFactor = factorOf(oldMeasure);
    const double newFactor = factorOf(newMeasure);
    double x = newFactor / oldFactor;
    if (newFactor > oldFactor) {
        while (std::nearbyint(x) > 1.0 && n > 0) {
            x *= 0.1;
            --n;
        }
        // The result is -1 rather than 0, because a 0 passed in again for measures of one kind
        // would turn into 3.
        if (n == 0)
            n = -1;
    } else {
        while (std::nearbyint(x) == 0.0 && n < 9) {
            x *= 10.0;
            ++n;
        }
        if (n == 0)
            n = 1;
    }
    return qint8(n);
}

bool CheckMeasureValue(const QString &s, int measure, int prec, bool allowNegative,
                       const QString &indicatorName)
{
    if (s.isEmpty())
        return true;
    const TMeasureRec &m = measureOf(measure);
    double lo = m.RangeMin;
    const double hi = m.RangeMax;
    // With negative values allowed, a range of 0 to 100 becomes -100 to 100.
    if (allowNegative && std::fabs(hi) > 2.0 * std::fabs(lo))
        lo = -hi;
    double value = 0.0;
    bool ok = false;
    if (allowNegative)
        ReadReal(s, value, prec, 1, -1, ok);
    else
        ReadReal(s, value, prec, 1, 1, ok);
    if (!ok)
        return false;
    if (indicatorName.toUpper() == WlagaName) {
        // Unlike the range below, this limit cannot be confirmed away: 0 passes, and 100 is
        // refused because the value must compare as less (255) than 100.
        if (RealCompare(prec, value, 0.0) == 255 || RealCompare(prec, value, 100.0) != 255) {
            Dialogs::error(MsgInvalidValueFor + u' ' + WlagaName + u'!');
            return false;
        }
    }
    // The test takes the measure's own bounds, not lo: after lo has become -hi, 100 > 2 x 100
    // would fail and the range would drop out.
    if (rangeInForce(m) &&
        (RealCompare(prec, value, lo) == 255 || RealCompare(prec, value, hi) == 1)) {
        if (!Dialogs::confirm(MsgOutOfMeasureRange))
            return false;
    }
    return true;
}

void WarnMeasureKindMismatch(int measure1, int measure2, const QString &indicatorName, int code,
                             const std::function<QString(int)> &indicatorNameOf,
                             const QString &text1, const QString &text2, bool &mismatch)
{
    const TMeasureRec &first = measureOf(measure1);
    const TMeasureRec &second = measureOf(measure2);
    // A code outside the table counts as kind 0, so it mismatches a measure in use, but two such
    // codes do not mismatch each other.
    mismatch = measure1 != measure2 && first.Kind != second.Kind;
    if (!mismatch)
        return;
    QString name = indicatorName;
    // The lookup runs just for a mismatch without a given name. WarnNormMeasureKindMismatch passes
    // an empty function, so there an empty name stays blank in the message.
    if (name.isEmpty() && indicatorNameOf)
        name = indicatorNameOf(code);
    const QString nl = QStringLiteral("\n");
    const QString text = MsgAttention + nl + nl + MsgKindMismatch + nl + name.toUpper() + nl + nl +
                         QStringLiteral("  ") + text1 + QStringLiteral(" => ") +
                         kindName(first.Kind) + nl + nl + QStringLiteral("  ") + text2 +
                         QStringLiteral(" => ") + kindName(second.Kind) + nl + nl +
                         MsgCatalogueMeasureKept + nl + MsgNoValuesChanged + nl;
    Dialogs::warning(ShortText(text));
}

void WarnNormMeasureKindMismatch(int normMeasure, int catalogueMeasure,
                                 const QString &indicatorName, int code, bool &mismatch)
{
    WarnMeasureKindMismatch(normMeasure, catalogueMeasure, indicatorName, code, {},
                            QStringLiteral("норма"), QStringLiteral("показатели"), mismatch);
}

double ColumnAmountFactor(int code, int fixedCols, const TStringList &columnList)
{
    const int col = columnList.indexOf(QString::number(code));
    if (col >= fixedCols && col >= 0) {
        // A column whose object is not a TNaDiPrec, or whose Dim lies outside 1..MeasureCount,
        // falls through to 0.01, the amount factor of %.
        if (const auto *column = dynamic_cast<const TNaDiPrec *>(columnList.object(col))) {
            const int dim = column->Dim;
            if (dim >= 1 && dim <= MeasureCount)
                return Measures[dim].AmountFactor;
        }
    }
    return 0.01;
}

int MeasureByName(const QString &name)
{
    // The search runs over measure names, which differ from one another; amount unit names would
    // not do, as "g" belongs to both 2 and 6.
    for (int m = 1; m <= MeasureCount; ++m)
        if (Measures[m].Name.text() == name)
            return m;
    return 0;
}
