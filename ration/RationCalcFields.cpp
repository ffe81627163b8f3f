// The calculated fields of the ration's working tables: what the grids show
// beside the stored fields (names from the catalogues, shares of quantity and
// cost, limits after their tolerances, status codes for the colours). How
// much is computed follows SrvnCalcMode, PkztCalcMode and ParamCalcOn.

#include "ration/RationSession.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/ParamCalcFields.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/db/Session.h"

#include <algorithm>

namespace {

bool hasValue(const db::Field &f)
{
    return !f.isNull();
}

// Null while the data module does not exist; the callers then leave the calculated fields as they
// are.
std::shared_ptr<db::Session> catalogue()
{
    return DM ? DM->database() : nullptr;
}

// A value of a TDpnd text; false when it does not convert.
bool textValue(const QString &text, double &v)
{
    if (text.trimmed().isEmpty())
        return false;
    bool ok = false;
    QString t = text.trimmed();
    t.replace(LocaleDecimalSeparator, QLatin1Char('.'));
    v = t.toDouble(&ok);
    return ok;
}

} // namespace

// Fills the fields in stages: catalogue data, then the marks from the row's own limits, then
// everything that needs a quantity. An early return leaves the fields of the later stages
// unwritten.
void RationSession::RcSrvnTableCalcFields(db::Table &t)
{
    if (SrvnCalcMode == CalcNone || !DM || !DM->SrvnTable.active())
        return;
    const auto s = catalogue();
    if (!s)
        return;
    const qint32 code = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
    db::Statement q(s.get(), QStringLiteral("SELECT SRVN_NAME, SRVN_PREC, SRVN_KPREC, SRVN_VID, "
                                            "SRVN_ME FROM DSrvn WHERE SRVN_CODE = ?"));
    q.bind(1, code);
    // Stands when the catalogue has no row for the code, since the comparisons below need a
    // precision in any case.
    int prec = 6;
    if (q.step()) {
        t.field(QStringLiteral("RCSRVN_CalcNAME")).setValue(q.text(0));
        // A concentrate uses SRVN_KPREC, every other kind SRVN_PREC.
        const int p = int(DjbKind == Concentrate ? q.int64(2) : q.int64(1));
        // Zero counts as not set and becomes 6; other values are held between -1 and 6, so 3 stays
        // 3, 8 becomes 6 and -4 becomes -1.
        prec = std::clamp(p == 0 ? 6 : p, -1, 6);
        t.field(QStringLiteral("RCSRVN_CalcPREC")).setValue(prec);
        t.field(QStringLiteral("RCSRVN_CalcVID")).setValue(q.value(3));
        t.field(QStringLiteral("RCSRVN_CalcME")).setValue(q.int64(4) != 0);
    }
    if (SrvnCalcMode == CalcCatalogue)
        return;
    const int fixed = t.field(QStringLiteral("RCSRVN_FIXED")).asInteger();
    t.field(QStringLiteral("RCSRVN_CalcFIXED"))
        .setValue(fixed == 0   ? QString()
                  : fixed == 1 ? QStringLiteral("*")
                               : QStringLiteral("X"));
    const bool conc = DjbKind == Concentrate;
    // From here on lo and hi mean the concentrate's limits or the ordinary ones, depending on the
    // kind.
    const db::Field &lo =
        t.field(conc ? QStringLiteral("RCSRVN_KMIN") : QStringLiteral("RCSRVN_MIN"));
    const db::Field &hi =
        t.field(conc ? QStringLiteral("RCSRVN_KMAX") : QStringLiteral("RCSRVN_MAX"));
    // The lower mark needs a limit above zero, because a minimum of 0 restricts nothing; the upper
    // mark below only needs a limit to be present, so a maximum of 0 counts.
    t.field(QStringLiteral("RCSRVN_CalcBMIN"))
        .setValue(t.field(QStringLiteral("RCSRVN_BALMIN")).asBoolean() && hasValue(lo) &&
                  RealCompare(prec, lo.asFloat(), 0.0) == 1);
    t.field(QStringLiteral("RCSRVN_CalcBMAX"))
        .setValue(t.field(QStringLiteral("RCSRVN_BALMAX")).asBoolean() && hasValue(hi));

    // Without a quantity above zero there are no shares and no limit check, so the remaining
    // fields are not written.
    const db::Field &kol = t.field(QStringLiteral("RCSRVN_KOLICH"));
    if (!hasValue(kol) || RealCompare(CalcPrecision, kol.asFloat(), 0.0) != 1)
        return;
    const double q0 = kol.asFloat();
    // The dry matter of the quantity, in kg, when the matrix gives it.
    std::optional<double> suKg;
    if (m_matrix && DM->SuhoCode > 0) {
        // Row and column numbers count from 1 here; anything lower means that the matrix lacks the
        // entry, and suKg then stays empty.
        const int c = m_matrix->colOf(DM->SuhoCode);
        const int r = m_matrix->rowOf(code);
        if (c > 0 && r > 0) {
            const int dim = m_matrix->column(c).Dim;
            // A measure number outside the table gives factor 0, so the dry matter becomes 0
            // rather than missing. With a factor of 0.01, a quantity of 20 and a matrix value of
            // 88 give 20 * 0.01 * 88 = 17.6.
            const double factor = dim >= 1 && dim <= MaxMeasures ? Measures[dim].AmountFactor : 0;
            suKg = q0 * factor * m_matrix->value(c, r);
        }
    }
    // Outside its limits: like is compared with like, the quantity with the
    // limits of the quantity (a concentrate's shares as %), its dry matter
    // with the dry-matter limits; an empty lower or dry-matter limit is no
    // limit, an empty upper limit of the quantity stands at 1000 (kg).
    const double scale = conc ? 100.0 : 1.0;
    // A concentrate's limit of 0.05 is scaled to 5 before it is compared with the quantity. The
    // default of 1000 is not scaled.
    const double upper = hasValue(hi) ? hi.asFloat() * scale : 1000.0;
    // RealCompare() returns 255 when the first value is the smaller and 1 when it is the greater,
    // so values equal at this precision are within the limits.
    bool out = (hasValue(lo) && RealCompare(prec, q0, lo.asFloat() * scale) == 255) ||
               RealCompare(prec, q0, upper) == 1;
    if (!conc && suKg) {
        const db::Field &minSu = t.field(QStringLiteral("RCSRVN_MINSU"));
        const db::Field &maxSu = t.field(QStringLiteral("RCSRVN_MAXSU"));
        out = out || (hasValue(minSu) && RealCompare(prec, *suKg, minSu.asFloat()) == 255) ||
              (hasValue(maxSu) && RealCompare(prec, *suKg, maxSu.asFloat()) == 1);
    }
    // Written in both cases, so a row that is back within its limits loses its mark.
    t.field(QStringLiteral("RCSRVN_CalcOUT")).setValue(out ? QStringLiteral("!") : QString());
    // The share of the total in %, for every kind.
    if (RealCompare(CalcPrecision, DjbTotalKol, 0.0) == 1)
        t.field(QStringLiteral("RCSRVN_CalcPROKOL"))
            .setValue(RoundReal(2, q0 * 100.0 / DjbTotalKol));
    // Needs both a price and a total cost above zero at two decimals, which also keeps the divisor
    // from being zero. A quantity of 25, a price of 400 and a total of 50 give 25 * 0.1 * 400 / 50
    // = 20.
    const db::Field &cena = t.field(QStringLiteral("RCSRVN_CENA"));
    if (hasValue(cena) && RealCompare(2, cena.asFloat(), 0.0) == 1 &&
        RealCompare(2, DjbTotalCena, 0.0) == 1)
        t.field(QStringLiteral("RCSRVN_CalcPROCENA"))
            .setValue(RoundReal(2, q0 * 0.1 * cena.asFloat() / DjbTotalCena));
    // The same product as suKg above, but shown only when the ration's own dry matter is above
    // zero at three decimals.
    if (RealCompare(3, DjbDryMatter, 0.0) == 1 && m_matrix && DM->SuhoCode > 0) {
        const int c = m_matrix->colOf(DM->SuhoCode);
        const int r = m_matrix->rowOf(code);
        if (c > 0 && r > 0) {
            const int dim = m_matrix->column(c).Dim;
            const double factor = dim >= 1 && dim <= MaxMeasures ? Measures[dim].AmountFactor : 0;
            t.field(QStringLiteral("RCSRVN_CalcSU")).setValue(q0 * factor * m_matrix->value(c, r));
        }
    }
}

// The order matters: the status reads the limits and the CalcME flag written earlier in the same
// call, and the relative values read CalcDIM. In catalogue mode only the name, symbol, flags and
// unit are filled.
void RationSession::RcPkztTableCalcFields(db::Table &t)
{
    if (PkztCalcMode == CalcNone || !DM || !DM->PokazTable.active())
        return;
    const auto s = catalogue();
    if (!s)
        return;
    const qint32 code = t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
    // Preset so that the field holds false rather than nothing when the catalogue lacks the code.
    t.field(QStringLiteral("RCPKZT_CalcZERO")).setValue(false);
    {
        db::Statement q(s.get(), QStringLiteral("SELECT PKZT_NAME, PKZT_OZN, PKZT_ZERO, PKZT_ME "
                                                "FROM DPkzt WHERE \"PKZT_CODE ID\" = ?"));
        q.bind(1, code);
        if (q.step()) {
            t.field(QStringLiteral("RCPKZT_CalcNAME")).setValue(q.text(0));
            t.field(QStringLiteral("RCPKZT_CalcOZN")).setValue(q.text(1));
            t.field(QStringLiteral("RCPKZT_CalcZERO")).setValue(q.int64(2) != 0);
            t.field(QStringLiteral("RCPKZT_CalcME")).setValue(q.int64(3) != 0);
        }
    }
    const db::Field &dimField = t.field(QStringLiteral("RCPKZT_DIM"));
    // An empty measure becomes 0, which lies outside the table, so no unit name is set.
    const int dim = dimField.isNull() ? 0 : dimField.asInteger();
    if (dim >= 1 && dim <= MaxMeasures)
        t.field(QStringLiteral("RCPKZT_CalcDIM")).setValue(AmountUnits[dim].Name.text());
    if (PkztCalcMode == CalcCatalogue)
        return;
    const db::Field &precField = t.field(QStringLiteral("RCPKZT_PREC"));
    // An empty precision rounds to whole numbers below, but sets no display mask.
    const int prec = precField.isNull() ? 0 : precField.asInteger();
    if (!precField.isNull())
        t.field(QStringLiteral("RCPKZT_CalcPREC")).setValue(PrecisionMask(prec));

    // Limit formula texts from the terms of the indicator.
    QString fmin, fmax, freeMin, freeMax;
    {
        // The left join keeps terms that name no indicator, and the ordering fixes the sequence in
        // which the terms appear in the text.
        db::Statement q(
            s.get(),
            QStringLiteral("SELECT a.RADPND_MKOEF, a.RADPND_OCODE, a.RADPND_MINMAX, "
                           "p.PKZT_OZN, p.\"PKZT_CODE ID\" FROM TDRADPND a LEFT JOIN DPkzt p "
                           "ON p.\"PKZT_CODE ID\" = a.RADPND_OCODE WHERE a.RADPND_DCODE = ? "
                           "ORDER BY a.RADPND_ORDER"));
        q.bind(1, code);
        bool minOk = true, maxOk = true;
        // Each text has its own flag; once it is false that text takes no more terms, and the loop
        // ends early when both are closed.
        while ((minOk || maxOk) && q.step()) {
            const QString coef = q.text(0);
            if (coef.trimmed().isEmpty())
                continue;
            // A term without an indicator code is a free one and has no symbol. A term whose code
            // is missing from the catalogue is skipped instead.
            const bool free = q.isNull(1) || q.int64(1) < 1;
            if (!free && q.isNull(4))
                continue;
            const QString ozn = free ? QString() : q.text(3);
            // A nonzero RADPND_MINMAX puts the term into the minimum, zero into the maximum.
            if (q.int64(2) != 0) {
                if (minOk)
                    AppendDependencyTerm(coef, ozn, fmin, freeMin, 255, minOk);
            } else if (maxOk) {
                AppendDependencyTerm(coef, ozn, fmax, freeMax, 255, maxOk);
            }
        }
    }
    // The separator appears only between two texts: "A" and "B" give "A ; B", while one of them
    // alone stays as it is.
    auto joined = [](const QString &f, const QString &free) {
        return free.isEmpty() ? f : f.isEmpty() ? free : f + QStringLiteral(" ; ") + free;
    };
    fmin = joined(fmin, freeMin);
    fmax = joined(fmax, freeMax);
    t.field(QStringLiteral("RCPKZT_CalcFMIN")).setValue(fmin);
    t.field(QStringLiteral("RCPKZT_CalcFMAX")).setValue(fmax);

    const QString key = QString::number(code);
    // A limit as computed from the unrounded values; only what is shown is
    // rounded.
    auto bound = [&](TOrderDpnd *graph, const QString &text, double &b) {
        // No formula text means no limit, whatever the graph may hold for this code.
        if (!graph || text.isEmpty())
            return false;
        const TDpnd *item = graph->Find(key);
        if (!item || !textValue(item->Stored, b))
            return false;
        const auto &exact = graph == MinDpndOrder.get() ? ExactMinBounds : ExactMaxBounds;
        const auto it = exact.find(code);
        // The exact value replaces the stored one only when both round to the same figure. At two
        // decimals a stored 12.35 gives way to 12.3468, whereas an exact 12.41 does not belong to
        // it and is ignored.
        if (it != exact.end() && RoundReal(prec, it->second) == RoundReal(prec, b))
            b = it->second;
        return true;
    };
    const db::Field &minus = t.field(QStringLiteral("RCPKZT_MINUS"));
    const db::Field &plus = t.field(QStringLiteral("RCPKZT_PLUS"));
    double bmin = 0, bmax = 0;
    bool hasMin = false;
    if (MinDpndOrder && MaxDpndOrder) {
        hasMin = bound(MinDpndOrder.get(), fmin, bmin);
        if (hasMin) {
            // The tolerance is a percentage used with its stored sign: -5 turns a limit of 200
            // into 0.95 * 200 = 190. Unless it is switched on and filled in, it counts as 0.
            const double tol =
                t.field(QStringLiteral("RCPKZT_YESMINUS")).asBoolean() && hasValue(minus)
                    ? minus.asFloat()
                    : 0.0;
            t.field(QStringLiteral("RCPKZT_CalcMIN"))
                .setValue(RoundReal(prec, (1 + tol / 100) * bmin));
        }
        if (!fmax.isEmpty()) {
            // When there is a maximum formula but no usable value for it, CalcMAX is not written,
            // and the minimum is not used in its place.
            if (bound(MaxDpndOrder.get(), fmax, bmax)) {
                const double tol =
                    t.field(QStringLiteral("RCPKZT_YESPLUS")).asBoolean() && hasValue(plus)
                        ? plus.asFloat()
                        : 0.0;
                t.field(QStringLiteral("RCPKZT_CalcMAX"))
                    .setValue(RoundReal(prec, (1 + tol / 100) * bmax));
            }
        } else if (hasMin && hasValue(plus)) {
            // Without a maximum formula the maximum is derived from the minimum before its own
            // tolerance: 200 with an active tolerance of 10 gives 220. A tolerance that is zero or
            // switched off gives 200, and an empty one gives no maximum.
            const bool widen = !RealEqual(3, plus.asFloat(), 0.0) &&
                               t.field(QStringLiteral("RCPKZT_YESPLUS")).asBoolean();
            t.field(QStringLiteral("RCPKZT_CalcMAX"))
                .setValue(RoundReal(prec, widen ? (1 + plus.asFloat() / 100) * bmin : bmin));
        }
    }

    // Status code of the value against the limits, for the colours.
    const db::Field &stoin = t.field(QStringLiteral("RCPKZT_STOIN"));
    const db::Field &pre = t.field(QStringLiteral("RCPKZT_PRESTOIN"));
    // A concentrate's limits are its constants.
    const bool constants = DjbKind == Concentrate;
    const db::Field &cmin =
        t.field(constants ? QStringLiteral("RCPKZT_KMIN") : QStringLiteral("RCPKZT_CalcMIN"));
    const db::Field &cmax =
        t.field(constants ? QStringLiteral("RCPKZT_KMAX") : QStringLiteral("RCPKZT_CalcMAX"));
    // A missing value is checked as 0, so it falls below any positive minimum.
    const double v = hasValue(stoin) ? stoin.asFloat() : 0.0;
    const bool balMin = t.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean();
    const bool balMax = t.field(QStringLiteral("RCPKZT_BALMAX")).asBoolean();
    const bool micro = t.field(QStringLiteral("RCPKZT_CalcME")).asBoolean();
    // Each decimal digit of the code reports one check: units for the minimum, tens for the
    // maximum, hundreds and thousands for the same two checks on RCPKZT_PRESTOIN. A digit is 1
    // when the limit is broken and 2 when that limit also has its BAL flag. A value below a
    // flagged minimum whose PRESTOIN exceeds an unflagged maximum gives 2 + 1000 = 1002.
    int status = 0;
    if (hasValue(cmin) && RealCompare(prec, cmin.asFloat(), v) == 1)
        status += balMin ? 2 : 1;
    if (hasValue(cmax) && RealCompare(prec, v, cmax.asFloat()) == 1)
        status += balMax ? 20 : 10;
    if (micro && hasValue(pre)) {
        if (hasValue(cmin) && RealCompare(prec, cmin.asFloat(), pre.asFloat()) == 1)
            status += balMin ? 200 : 100;
        if (hasValue(cmax) && RealCompare(prec, pre.asFloat(), cmax.asFloat()) == 1)
            status += balMax ? 2000 : 1000;
    }
    t.field(QStringLiteral("RCPKZT_CalcOUT")).setValue(status);

    // Value per kg of the ration.
    const bool valued = hasValue(stoin) && !RealEqual(prec, v, 0.0);
    // The quantity test guards the division. In measure 1 the ratio is shown as a percentage, so
    // 16 in a total of 100 gives 16 %; other measures show their own unit per kg.
    if (valued && !RealEqual(QuantityPrecision, DjbTotalKol, 0.0)) {
        const double r = v / DjbTotalKol;
        t.field(QStringLiteral("RCPKZT_CalcREL"))
            .setValue(dim == 1 ? RealToShortText(r * 100) + QStringLiteral(" %")
                               : RealToShortText(r) + QLatin1Char(' ') +
                                     t.field(QStringLiteral("RCPKZT_CalcDIM")).asString() +
                                     QStringLiteral("/kg"));
    }

    // Value relative to another indicator (the dry matter unless another is named).
    if (DjbKind == Concentrate || !MinDpndOrder || code == DM->SuhoCode || code == DM->WlagaCode)
        return;
    const db::Field &toward = t.field(QStringLiteral("RCPKZT_TOWARD"));
    const TDpnd *ref = nullptr;
    // A named indicator that is not in the graph falls back to the dry matter, and when that is
    // missing too the field is left unwritten.
    if (!toward.isNull())
        ref = MinDpndOrder->Find(QString::number(toward.asInteger()));
    if (!ref)
        ref = MinDpndOrder->Find(QString::number(DM->SuhoCode));
    if (!ref)
        return;
    QString number;
    double refValue = 0;
    if (valued && !RealEqual(QuantityPrecision, DjbTotalKol, 0.0) &&
        textValue(ref->New, refValue) && !RealEqual(6, refValue, 0.0)) {
        const double h = v / refValue;
        // In the same measure the ratio becomes a percentage: 8 against 40 gives 20 %. Different
        // measures give a quotient with both unit names.
        if (dim == ref->Dim)
            number = RealToShortText(h * 100) + QStringLiteral(" % ");
        else
            number = RealToShortText(h) + QLatin1Char(' ') +
                     t.field(QStringLiteral("RCPKZT_CalcDIM")).asString() + QLatin1Char('/') +
                     (ref->Dim >= 1 && ref->Dim <= MaxMeasures ? AmountUnits[ref->Dim].Name.text()
                                                               : QString()) +
                     QLatin1Char(' ');
    }
    // Without a usable value the number part is empty, and the text still names the indicator it
    // refers to.
    t.field(QStringLiteral("RCPKZT_CalcTOWARD"))
        .setValue(number + QStringLiteral("от") + QLatin1Char(' ') + ref->Ozn);
}

void RationSession::DParamTableCalcFields(db::Table &t)
{
    if (!ParamCalcOn || !DM || !DM->ParamTable.active())
        return;
    const auto s = catalogue();
    if (!s)
        return;
    FillParamCalcFields(*s, t, -1);
}

// Unlike the other handlers here, this one depends on no mode and does not use the catalogue, so
// it runs at every call.
void RationSession::RestrTableCalcFields(db::Table &t)
{
    const int group = t.field(QStringLiteral("RESTR_CODE")).asInteger();
    t.field(QStringLiteral("RESTR_CalcNAME"))
        .setValue(group == 3   ? QStringLiteral("обем. фуражи")
                  : group == 4 ? QStringLiteral("конц. фуражи")
                               : QString());
    const db::Field &kol = t.field(QStringLiteral("RESTR_KOLICH"));
    // An empty quantity counts as 0 and so breaks any positive lower limit.
    const double k = kol.isNull() ? 0.0 : kol.asFloat();
    // Gives one digit per limit: 0 for kept or absent, 1 for broken, 2 for broken with the balance
    // flag set, and 3 for a limit that has a formula but no value yet. Comparisons use three
    // decimals.
    auto digit = [&](const char *value, const char *formula, const char *bal, bool lower) {
        const db::Field &v = t.field(QString::fromLatin1(value));
        if (v.isNull())
            return t.field(QString::fromLatin1(formula)).asString().trimmed().isEmpty() ? 0 : 3;
        const bool out =
            lower ? RealCompare(3, v.asFloat(), k) == 1 : RealCompare(3, k, v.asFloat()) == 1;
        if (!out)
            return 0;
        return t.field(QString::fromLatin1(bal)).asBoolean() ? 2 : 1;
    };
    // The lower limit fills the units and the upper one the tens: a quantity of 5 under an
    // unflagged minimum of 6, with a maximum that has only a formula, gives 1 + 10 * 3 = 31.
    t.field(QStringLiteral("RESTR_CalcOUT"))
        .setValue(digit("RESTR_MIN", "RESTR_FMIN", "RESTR_BMIN", true) +
                  10 * digit("RESTR_MAX", "RESTR_FMAX", "RESTR_BMAX", false));
}
