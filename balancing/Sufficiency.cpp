/*
 * Works out, for each indicator row of an open ration, up to which value of one chosen parameter
 * the lower limit stays below the indicator's present value, and stores the answer as text.
 * EstimateSufficiency first reads the parameter values and then the limit terms, since judging an
 * indicator row needs both. For a row that qualifies, the limit formula is turned into postfix
 * once, searched by repeated evaluation and the outcome formatted. A file-level flag marks the
 * whole run, so that posts made during it can be told from a user's.
 */
#include "balancing/Sufficiency.h"

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "ration/RationSession.h"

#include <algorithm>
#include <map>
#include <vector>

// Turns the text into postfix and freezes every other parameter to its number, so that later
// evaluations differ only in the slots listed in m_slots. After false the postfix may be half
// converted; norm is meant for a formula whose preparation returned true.
bool SufficiencyFormula::prepare(const QString &text, qint32 paramCode,
                                 const QHash<qint32, double> &values)
{
    m_postfix.clear();
    m_slots.clear();
    TItemArray infix;
    QString error;
    RightSyntax(text, infix, error, 255);
    if (!error.isEmpty())
        return false;
    bool fail = false;
    IPZ(infix, m_postfix, fail);
    if (fail)
        return false;
    for (int i = 0; i < m_postfix.size(); ++i) {
        TFormulaItem &item = m_postfix[i];
        if (item.Kind != FormulaKind::Parameter)
            continue;
        // Tested before the lookup because values may hold the estimated parameter too; looking it
        // up first would freeze it and the limit would no longer vary with p.
        if (item.Code == paramCode) {
            m_slots.append(i);
            continue;
        }
        const auto found = values.constFind(item.Code);
        if (found == values.constEnd())
            return false;
        item = TFormulaItem{FormulaKind::Number, *found, 0};
    }
    return true;
}

std::optional<double> SufficiencyFormula::norm(double p) const
{
    // Works on a copy, so the slots stay parameters and the same formula can be evaluated again
    // for another p.
    TItemArray postfix = m_postfix;
    for (int i : m_slots)
        postfix[i] = TFormulaItem{FormulaKind::Number, p, 0};
    double result = 0.0;
    // Starts as a failure status, so a result is handed out only if CalcIPZ reports Ok itself.
    int status = FormulaStatus::NotOneResult;
    CalcIPZ(postfix, result, status);
    if (status != FormulaStatus::Ok)
        return std::nullopt;
    return result;
}

// The coarse pass finds an upper bound, the halving narrows it. With step 200, a norm of P/100 and
// v = 6.5, the norm is 6 at 600 and 8 at 800, so hi = 800; the halving then tries 400, 600, 700
// and 650, where the norm equals 6.5 and the search ends.
SufficiencyResult SearchSufficiency(const std::function<std::optional<double>(double)> &norm,
                                    double v, int prec, double step)
{
    // The norm is met at P when it lies below the value at the indicator's
    // precision; an equal norm is not met.
    double hi = 0.0;
    bool crossed = false;
    for (int k = 0; k <= 10 && !crossed; ++k) {
        const double p = k * step;
        const std::optional<double> n = norm(p);
        if (!n)
            return {};
        // 255 means the norm is below v; equal and greater both end the coarse pass. At k = 0
        // there is no smaller value to search, hence the separate outcome.
        if (RealCompare(prec, *n, v) != 255) {
            if (k == 0)
                return {SufficiencyResult::NotAtZero, 0.0};
            hi = p;
            crossed = true;
        } else if (k == 10) {
            // Still met at the last step, so only a bound is known: 2000 for a step of 200.
            return {SufficiencyResult::Beyond, 10 * step};
        }
    }
    double lo = 0.0;
    for (int i = 0; i < SufficiencyMaxHalvings; ++i) {
        const double p = (lo + hi) * 0.5;
        const std::optional<double> n = norm(p);
        if (!n)
            return {};
        // Equality at prec decimals ends the search, not the width of the interval. A norm that
        // jumps from below v to above it never compares equal and runs through all the halvings to
        // None.
        switch (RealCompare(prec, *n, v)) {
        case 0:
            return {SufficiencyResult::Crossing, p};
        case 255:
            lo = p;
            break;
        default:
            hi = p;
            break;
        }
    }
    return {};
}

QString SufficiencyText(const SufficiencyResult &result, const QString &suffix)
{
    QString text;
    switch (result.kind) {
    case SufficiencyResult::None:
        return {};
    case SufficiencyResult::NotAtZero:
        text = QStringLiteral("0 ") + suffix;
        break;
    case SufficiencyResult::Beyond:
        // Fifteen significant digits keep large bounds out of exponent notation, which the default
        // of six would give from a million up.
        text = QStringLiteral("над ") + QString::number(RoundReal(0, result.value), 'g', 15) +
               QLatin1Char(' ') + suffix;
        break;
    case SufficiencyResult::Crossing:
        text = RealToText(0, 1, false, result.value) + QLatin1Char(' ') + suffix;
        break;
    }
    return text.left(25);
}

namespace {

std::optional<double> number(const db::Field &f)
{
    // Keeps null apart from zero: an indicator without a value gets no estimate, while parameter
    // values fall back to 0 where they are read.
    if (f.isNull())
        return std::nullopt;
    return f.asFloat();
}

// F is a plain number: only digits, signs and the decimal sign.
bool plainNumber(const QString &f)
{
    // An empty text passes as well, so the caller tests for emptiness itself.
    for (QChar c : f)
        if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-') &&
            c != LocaleDecimalSeparator)
            return false;
    return true;
}

// One addend of a lower limit; ocode is 0 when the addend refers to no other indicator.
struct Term {
    qint32 order;
    qint32 ocode;
    QString koef;
};

} // namespace

// Walks the table with its controls disabled and then returns to the row it started from, so the
// search does not show.
bool RationHasEstimParam(RationSession &session)
{
    db::Table &t = session.DParamTable;
    if (EstimParamCode <= 0 || !t.active())
        return false;
    const db::Bookmark mark = t.bookmark();
    bool found = false;
    const db::Field &code = t.field(QStringLiteral("DPARAM_PCODE"));
    t.disableControls();
    for (t.first(); !t.eof() && !found; t.next())
        found = code.asInteger() == EstimParamCode;
    if (mark && t.bookmarkValid(mark))
        t.gotoBookmark(mark);
    t.enableControls();
    return found;
}

namespace {
bool estimateRunning = false;
}

bool SufficiencyEstimateRunning()
{
    return estimateRunning;
}

void EstimateSufficiency(RationSession &session, bool premixRule)
{
    // The estimate's own posts into the indicator table start no estimate.
    if (EstimParamCode <= 0 || estimateRunning)
        return;
    estimateRunning = true;
    // Clears the flag on every way out, early returns and exceptions included; left set, it would
    // block all later estimates.
    struct Reset {
        ~Reset() { estimateRunning = false; }
    } reset;
    db::Table &par = session.DParamTable;
    db::Table &pk = session.RcPkztTable;
    if (!par.active() || !pk.active())
        return;

    // 2-3. The step from the current parameter row; every parameter's value;
    // the suffix of the estimated one.
    QHash<qint32, double> values;
    QString suffix;
    bool found = false;
    double step = 200.0;
    {
        const db::Field &code = par.field(QStringLiteral("DPARAM_PCODE"));
        const db::Field &stoin = par.field(QStringLiteral("DPARAM_STOIN"));
        // Read before the walk below moves the cursor. A current value of 650 gives steps of 650
        // and a search up to 6500; null, small values and an empty table give 200.
        if (!par.isEmpty())
            step = std::max(200.0, number(stoin).value_or(0.0));
        const db::Bookmark mark = par.bookmark();
        par.disableControls();
        for (par.first(); !par.eof(); par.next()) {
            values.insert(code.asInteger(), number(stoin).value_or(0.0));
            if (code.asInteger() == EstimParamCode) {
                found = true;
                const QString dim = par.field(QStringLiteral("DPARAM_CalcDIM")).asString();
                suffix = (dim.isEmpty() ? QString() : dim + QLatin1Char(' ')) +
                         par.field(QStringLiteral("DPARAM_CalcOZN")).asString();
            }
        }
        if (mark && par.bookmarkValid(mark))
            par.gotoBookmark(mark);
        par.enableControls();
    }
    // 4.
    if (!found)
        return;

    // The lower-limit terms of every indicator, in their order; the term
    // table follows the current indicator through its record filter, which
    // is switched off meanwhile.
    std::map<qint32, std::vector<Term>> terms;
    if (db::Table &t = session.RADpndTable; t.active()) {
        const bool filtered = t.filtered();
        const db::Bookmark mark = t.bookmark();
        t.disableControls();
        t.setFiltered(false);
        const db::Field &d = t.field(QStringLiteral("RADPND_DCODE"));
        const db::Field &o = t.field(QStringLiteral("RADPND_OCODE"));
        const db::Field &mm = t.field(QStringLiteral("RADPND_MINMAX"));
        const db::Field &k = t.field(QStringLiteral("RADPND_MKOEF"));
        const db::Field &order = t.field(QStringLiteral("RADPND_ORDER"));
        for (t.first(); !t.eof(); t.next())
            if (mm.asBoolean())
                terms[d.asInteger()].push_back({order.isNull() ? 0 : order.asInteger(),
                                                o.isNull() ? 0 : o.asInteger(), k.asString()});
        // The filter goes back on before the bookmark is tried, so the cursor is restored within
        // the filtered rows.
        t.setFiltered(filtered);
        if (mark && t.bookmarkValid(mark))
            t.gotoBookmark(mark);
        t.enableControls();
        for (auto &[code, list] : terms)
            std::stable_sort(list.begin(), list.end(),
                             [](const Term &a, const Term &b) { return a.order < b.order; });
    }

    // Both delimiters belong to the match: for code 3 the marker #3$ is found neither in #13$ nor
    // in #31$.
    const QString marker = QLatin1Char('#') + QString::number(EstimParamCode) + QLatin1Char('$');
    const db::Field &code = pk.field(QStringLiteral("RCPKZT_CODE"));
    const db::Field &calcMin = pk.field(QStringLiteral("RCPKZT_CalcMIN"));
    const db::Field &stoin = pk.field(QStringLiteral("RCPKZT_STOIN"));
    const db::Field &prestoin = pk.field(QStringLiteral("RCPKZT_PRESTOIN"));
    const db::Field &me = pk.field(QStringLiteral("RCPKZT_CalcME"));
    const db::Field &precField = pk.field(QStringLiteral("RCPKZT_PREC"));
    db::Field &dost = pk.field(QStringLiteral("RCPKZT_DOST"));

    // Judges the row the cursor is on, through field references that follow it. An empty text
    // means no estimate, whatever the cause.
    auto estimate = [&]() -> QString {
        if (calcMin.isNull())
            return {};
        const std::optional<double> v =
            premixRule && me.asBoolean() ? number(prestoin) : number(stoin);
        if (!v)
            return {};
        // Only a limit made of a single term is estimated, because the search evaluates one
        // formula and adds nothing to it.
        const auto list = terms.find(code.asInteger());
        if (list == terms.end() || list->second.size() != 1)
            return {};
        const Term &term = list->second.front();
        const QString f = term.koef;
        if (term.ocode != 0 || f.trimmed().isEmpty() || plainNumber(f))
            return {};
        QString stored;
        // The stored form serves only to see whether the formula uses the estimated parameter; the
        // search is given the display form.
        if (!SaveConvert(f, FormulaParams, stored) || !stored.contains(marker))
            return {};
        SufficiencyFormula formula;
        if (!formula.prepare(f, EstimParamCode, values))
            return {};
        const int prec = precField.isNull() ? 0 : precField.asInteger();
        return SufficiencyText(
            SearchSufficiency([&formula](double p) { return formula.norm(p); }, *v, prec, step),
            suffix);
    };

    db::Transaction transaction;
    for (pk.first(); !pk.eof(); pk.next()) {
        const QString text = estimate();
        // Rows whose text would not change are skipped, which saves a post and the processing
        // behind it. Null and empty text count as the same.
        if (text.isEmpty() ? dost.isNull() || dost.asString().isEmpty() : dost.asString() == text)
            continue;
        pk.edit();
        // Removes a text left by an earlier estimate when the row no longer qualifies.
        if (text.isEmpty())
            dost.clear();
        else
            dost.setAsString(text);
        pk.post();
    }
    transaction.commit();
}
