// The recalculation of the open ration: formulas of the limit terms, of the
// dry-matter limits of the feed groups and of the ingredients; the two
// dependency graphs with the bound of every formula; the indicator values
// and the totals of quantity, cost and dry matter.

#include "ration/RationCompose.h"

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RclcHrSt.h"
#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <unordered_map>

using db::Field;
using db::Table;

namespace {

// Sets a float field, or clears it; true when the value changed.
bool setReal(Field &f, const std::optional<double> &v)
{
    // An empty optional stands for null. Clearing a field that is already null reports no change,
    // so callers can tell a real edit from a repeat.
    if (!v) {
        if (f.isNull())
            return false;
        f.clear();
        return true;
    }
    // The comparison is exact, with no tolerance, so a difference in the last bit counts as a
    // change and is written.
    if (!f.isNull() && f.asFloat() == *v)
        return false;
    f.setAsFloat(*v);
    return true;
}

std::optional<double> realOf(const Field &f)
{
    return f.isNull() ? std::nullopt : std::optional<double>(f.asFloat());
}

// The recalculation writes only the working tables, which are scratch: when
// it is a command of its own (no transaction around it) its commit need not
// wait for the disk. Inside another command's transaction it is part of that
// command's commit.
class ScratchTransaction {
public:
    ScratchTransaction() : m_session(db::Session::current())
    {
        m_outermost = m_session && !m_session->inTransaction();
        if (m_outermost)
            m_session->execute(QStringLiteral("PRAGMA synchronous=OFF"));
        if (m_session)
            m_transaction.emplace(m_session);
    }
    ~ScratchTransaction()
    {
        m_transaction.reset();
        if (m_outermost)
            m_session->execute(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    ScratchTransaction(const ScratchTransaction &) = delete;
    ScratchTransaction &operator=(const ScratchTransaction &) = delete;
    void commit()
    {
        if (m_transaction)
            m_transaction->commit();
    }

private:
    std::shared_ptr<db::Session> m_session;
    bool m_outermost = false;
    std::optional<db::Transaction> m_transaction;
};

// A recalculation that fails part way (an error of the engine, a value it
// cannot store) leaves no table held still and no calculation mode off: the
// grids show the working tables again with their names and looked-up values,
// on a row not left in edit. Tables are released in the reverse order they
// were held.
class RecalcRestore {
public:
    explicit RecalcRestore(RationSession &s) : m_s(s) {}
    RecalcRestore(const RecalcRestore &) = delete;
    RecalcRestore &operator=(const RecalcRestore &) = delete;
    // Call this right after the controls of the table were disabled, and release() right after
    // they were enabled, so that the destructor enables exactly the tables that are still held.
    void hold(Table &t) { m_held.push_back(&t); }
    void release(Table &t) { std::erase(m_held, &t); }
    void done() { m_done = true; }
    ~RecalcRestore()
    {
        if (m_done)
            return;
        // The modes are switched on before the tables are refreshed, so that the refreshed rows
        // are read with the calculated fields working again.
        m_s.SrvnCalcMode = RationSession::CalcAll;
        m_s.PkztCalcMode = RationSession::CalcAll;
        m_s.ParamCalcOn = true;
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
            Table &t = **it;
            // The destructor may run while another exception is unwinding, where a second one
            // leaving it would end the program. One table that cannot be refreshed must not keep
            // the rest frozen either, so enableControls stands outside the try block.
            try {
                if (t.active() && t.state() != Table::State::Browse)
                    t.cancel();
                if (t.active())
                    t.refresh();
            } catch (const std::exception &) {
                // the table shows what it holds; the error itself is on its way
            }
            t.enableControls();
        }
    }

private:
    RationSession &m_s;
    std::vector<Table *> m_held;
    bool m_done = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Formulas

std::optional<double> RationCompose::evaluate(const QString &formula)
{
    // An absent formula and one that cannot be computed give the same empty result. Callers that
    // must tell them apart test the text themselves, as CalcRestrFormulas and CalcSrvnFormulas do.
    if (formula.isEmpty())
        return std::nullopt;
    TItemArray infix;
    QString error;
    // The syntax error is not acted on at once: the items parsed are still walked, so that the
    // parameters among them are marked as needed. The error is tested after the loop.
    RightSyntax(formula, infix, error, 255);
    // Every parameter the formula names is needed, whatever else fails.
    bool missing = false;
    for (TFormulaItem &item : infix) {
        if (item.Kind != FormulaKind::Parameter)
            continue;
        // The pointer goes into the caller's map, so setting need here is what RecalcFormulas
        // later writes to DPARAM_NEED. Without a map (m_params null) a formula that names a
        // parameter has no value, while one made of numbers still computes.
        ParamValue *p = nullptr;
        if (m_params) {
            auto it = m_params->find(item.Code);
            if (it != m_params->end())
                p = &it->second;
        }
        // A parameter that is unknown or has no value makes the result empty, but the loop goes on
        // so that the parameters after it are marked too. With A unset and B set, A + B yields
        // nothing and both are marked as needed.
        if (!p || !p->value) {
            missing = true;
            if (p)
                p->need = true;
            continue;
        }
        p->need = true;
        // The parameter is replaced by its value as a plain number, so the conversion to postfix
        // and the calculation never have to look parameters up.
        item = TFormulaItem{FormulaKind::Number, *p->value, 0};
    }
    if (!error.isEmpty() || missing)
        return std::nullopt;
    TItemArray postfix;
    bool fail = false;
    IPZ(infix, postfix, fail);
    if (fail)
        return std::nullopt;
    double result = 0.0;
    int status = FormulaStatus::NotOneResult;
    CalcIPZ(postfix, result, status);
    if (status != FormulaStatus::Ok)
        return std::nullopt;
    return result;
}

// Computes the coefficient of each term the table currently shows, so RecalcFormulas lifts the
// filter first; otherwise the terms of other indicators would keep old coefficients. A term with
// an empty or failing formula loses its coefficient, and CalcDpndBounds then gives no bound for
// the indicator it belongs to.
void RationCompose::CalcDpndKoef()
{
    Table &t = s.RADpndTable;
    const Field &text = t.field(QStringLiteral("RADPND_MKOEF"));
    Field &value = t.field(QStringLiteral("RADPND_STOIN"));
    for (t.first(); !t.eof(); t.next()) {
        const std::optional<double> v = evaluate(text.isNull() ? QString() : text.asString());
        // Rows whose value stands are not edited, which spares a write and a post for each of
        // them.
        if (realOf(value) == v)
            continue;
        t.edit();
        setReal(value, v);
        t.post();
    }
}

void RationCompose::CalcRestrFormulas()
{
    Table &t = s.RestrTable;
    if (!t.active())
        return;
    for (t.first(); !t.eof(); t.next()) {
        // A side without a formula keeps its limit (one typed in kg); a side
        // with one takes its value, or none when it does not compute.
        bool changed = false;
        std::optional<double> limit[2];
        const char *const formula[2] = {"RESTR_FMIN", "RESTR_FMAX"};
        const char *const value[2] = {"RESTR_MIN", "RESTR_MAX"};
        // An empty limit alone is ambiguous: it may mean no formula or a formula that failed. This
        // flag separates the two, so that a failed formula clears its limit and a missing one
        // leaves it. If only RESTR_FMAX is given and yields 12 over a stored 10, the maximum
        // becomes 12 and the minimum is not touched.
        bool computed[2] = {false, false};
        for (int i = 0; i < 2; ++i) {
            const QString text = t.field(QLatin1String(formula[i])).asString();
            if (text.isEmpty())
                continue;
            computed[i] = true;
            limit[i] = evaluate(text);
            changed = changed || realOf(t.field(QLatin1String(value[i]))) != limit[i];
        }
        if (!changed)
            continue;
        t.edit();
        for (int i = 0; i < 2; ++i)
            if (computed[i])
                setReal(t.field(QLatin1String(value[i])), limit[i]);
        t.post();
    }
}

void RationCompose::CalcSrvnFormulas()
{
    Table &t = s.RcSrvnTable;
    for (t.first(); !t.eof(); t.next()) {
        // State 0 means the side has no formula, 1 that it has a value and 255 that its formula
        // did not compute.
        int state[2] = {0, 0};
        std::optional<double> value[2];
        const char *fields[2] = {"RCSRVN_FMIN", "RCSRVN_FMAX"};
        for (int i = 0; i < 2; ++i) {
            const QString text = t.field(QString::fromLatin1(fields[i])).asString();
            if (text.isEmpty())
                continue;
            value[i] = evaluate(text);
            state[i] = value[i] ? 1 : 255;
        }
        if (state[0] == 0 && state[1] == 0)
            continue;
        // The formula gives the dry-matter limit (MINSU or MAXSU). A failed one clears the
        // dry-matter limit and the kg limit together, so that no kg figure outlives the value it
        // came from.
        t.edit();
        const char *su[2] = {"RCSRVN_MINSU", "RCSRVN_MAXSU"};
        const char *kg[2] = {"RCSRVN_MIN", "RCSRVN_MAX"};
        for (int i = 0; i < 2; ++i) {
            if (state[i] == 255) {
                t.field(QString::fromLatin1(su[i])).clear();
                t.field(QString::fromLatin1(kg[i])).clear();
            } else if (state[i] == 1) {
                t.field(QString::fromLatin1(su[i])).setAsFloat(*value[i]);
            }
        }
        t.post();
        // The row is posted first because CalcSrvnLimits opens an edit of its own. It derives the
        // kg limit for the sides that got a value; with none it returns at once. The call is not
        // interactive, so a missing dry-matter content raises no dialog in the middle of the loop,
        // and equal limits may fix the quantity.
        CalcSrvnLimits(false, false, false, state[0] == 1, state[1] == 1, false, false);
    }
}

void RationCompose::RecalcFormulas()
{
    // All five tables must be open; with one closed nothing is changed, because the steps below
    // read and write them together.
    for (Table *t : {&s.RcPkztTable, &s.RestrTable, &s.DParamTable, &s.RADpndTable, &s.RcSrvnTable})
        if (!t->active())
            return;
    // Declared before the transaction and therefore destroyed after it: on a failure the
    // transaction ends first, and the tables are then refreshed from what it left.
    RecalcRestore restore(s);
    ScratchTransaction transaction;
    // 1-3.
    Table &pk = s.RcPkztTable;
    // The current row is remembered by its code, with 0 for an empty table. Where the code is not
    // found again at the end, the first row becomes current.
    const qint32 pkztCode = pk.isEmpty() ? 0 : pk.field(QStringLiteral("RCPKZT_CODE")).asInteger();
    pk.disableControls();
    restore.hold(pk);
    s.PkztCalcMode = RationSession::CalcNone;
    Table &terms = s.RADpndTable;
    const qint32 termKey =
        terms.isEmpty() ? 0 : terms.field(QStringLiteral("RADPND_KEY")).asInteger();
    // The filter limits the terms to the current indicator. It stays off until the coefficients
    // are computed and the graphs are built, since both need the terms of all indicators.
    terms.setFiltered(false);
    terms.refresh();
    Table &restr = s.RestrTable;
    const qint32 restrCode =
        restr.isEmpty() ? 0 : restr.field(QStringLiteral("RESTR_CODE")).asInteger();
    restr.disableControls();
    restore.hold(restr);
    Table &sv = s.RcSrvnTable;
    const qint32 srvnCode = sv.isEmpty() ? 0 : sv.field(QStringLiteral("RCSRVN_CODE")).asInteger();
    s.SrvnCalcMode = RationSession::CalcNone;
    sv.disableControls();
    restore.hold(sv);
    Table &par = s.DParamTable;
    const qint32 paramCode =
        par.isEmpty() ? 0 : par.field(QStringLiteral("DPARAM_PCODE")).asInteger();
    par.disableControls();
    restore.hold(par);
    s.ParamCalcOn = false;

    // 4. Parameter values, none needed yet.
    std::unordered_map<qint32, ParamValue> params;
    {
        const Field &code = par.field(QStringLiteral("DPARAM_PCODE"));
        const Field &value = par.field(QStringLiteral("DPARAM_STOIN"));
        // A parameter without a value is entered as well, so that evaluate can mark it as needed.
        // If a code occurs twice, the first row counts.
        for (par.first(); !par.eof(); par.next())
            params.emplace(code.asInteger(), ParamValue{realOf(value), false});
    }
    // The map is local, so the pointer is set just for the three calls below. They share it, and
    // the need marks are the union over all their formulas; that is why DPARAM_NEED is written
    // after the last of them.
    m_params = &params;
    // 5.
    CalcDpndKoef();
    CalcRestrFormulas();
    CalcSrvnFormulas();
    m_params = nullptr;
    {
        // ParamRecalcOn is held off while the need marks are posted and then put back to what it
        // was, not simply to true, since it may have been off on entry.
        const bool recalc = s.ParamRecalcOn;
        s.ParamRecalcOn = false;
        const Field &code = par.field(QStringLiteral("DPARAM_PCODE"));
        Field &need = par.field(QStringLiteral("DPARAM_NEED"));
        for (par.first(); !par.eof(); par.next()) {
            const bool n = params[code.asInteger()].need;
            // A null mark counts as different, so after this loop each row holds a definite true
            // or false.
            if (need.isNull() || need.asBoolean() != n) {
                par.edit();
                need.setAsBoolean(n);
                par.post();
            }
        }
        s.ParamRecalcOn = recalc;
    }
    // 6.
    s.ParamCalcOn = true;
    par.enableControls();
    // Released after the controls are enabled, so that a failure in a later step does not enable
    // this table a second time.
    restore.release(par);
    if (!par.locate(QStringLiteral("DPARAM_PCODE"), paramCode))
        par.first();
    s.SrvnCalcMode = RationSession::CalcAll;
    if (!sv.locate(QStringLiteral("RCSRVN_CODE"), srvnCode))
        sv.first();
    // The enabling shows the rows anew.
    sv.enableControls();
    restore.release(sv);
    if (!restr.locate(QStringLiteral("RESTR_CODE"), restrCode))
        restr.first();
    restr.enableControls();
    restore.release(restr);
    // 7. The graphs take every term while the term table is unfiltered;
    // then it follows the current indicator again.
    BuildDpndOrder();
    // The indicator is found again before the filter returns, because the term table follows the
    // current indicator. In the other order the terms of whichever row was last read would be
    // shown.
    if (!pk.locate(QStringLiteral("RCPKZT_CODE"), pkztCode))
        pk.first();
    terms.locate(QStringLiteral("RADPND_KEY"), termKey);
    terms.setFiltered(true);
    terms.refresh();
    {
        // One reading of the indicators for both graphs.
        std::unordered_map<qint32, PkztRow> rows;
        const Field &code = pk.field(QStringLiteral("RCPKZT_CODE"));
        const Field &prec = pk.field(QStringLiteral("RCPKZT_PREC"));
        const Field &value = pk.field(QStringLiteral("RCPKZT_STOIN"));
        for (pk.first(); !pk.eof(); pk.next())
            rows.emplace(code.asInteger(),
                         pkztRowOf(code.asInteger(), prec.asInteger(), realOf(value)));
        // With this pointer set, CalcDpndBounds skips its own pass over the table. It points to a
        // local map and is reset before the block ends.
        m_pkztRows = &rows;
        // The indicator values are put into the minimum graph only; the maximum graph gets just
        // its bounds.
        if (s.MinDpndOrder)
            CalcDpndBounds(*s.MinDpndOrder, true);
        if (s.MaxDpndOrder)
            CalcDpndBounds(*s.MaxDpndOrder, false);
        m_pkztRows = nullptr;
    }
    // 8.
    s.PkztCalcMode = RationSession::CalcAll;
    // Located a second time because reading the indicators left the cursor past the last row.
    if (!pk.locate(QStringLiteral("RCPKZT_CODE"), pkztCode))
        pk.first();
    pk.enableControls();
    transaction.commit();
    restore.done();
}

// ---------------------------------------------------------------------------
// Dependency graphs and bounds

void RationCompose::BuildDpndOrder()
{
    // The graphs are neither built nor computed for a concentrate; what they held before is left
    // as it is.
    if (s.DjbKind == RationSession::Concentrate || !s.MinDpndOrder || !s.MaxDpndOrder)
        return;
    if (m_pkzt.empty())
        loadCatalogue();
    TOrderDpnd &mn = *s.MinDpndOrder;
    TOrderDpnd &mx = *s.MaxDpndOrder;
    mn.Clear();
    mx.Clear();
    Table &pk = s.RcPkztTable;
    const Field &code = pk.field(QStringLiteral("RCPKZT_CODE"));
    const Field &dim = pk.field(QStringLiteral("RCPKZT_DIM"));
    const db::Bookmark b = pk.bookmark();
    // Both graphs get a node for each indicator of the ration, even one without terms. The Ozn and
    // Dim values are set on the node of the minimum graph only.
    for (pk.first(); !pk.eof(); pk.next()) {
        const QString key = QString::number(code.asInteger());
        TDpnd *item = mn.Add(key);
        if (const PkztInfo *i = pkztInfo(code.asInteger()))
            item->Ozn = i->ozn;
        item->Dim = dim.asInteger();
        mx.Add(key);
    }
    if (b && pk.bookmarkValid(b))
        pk.gotoBookmark(b);
    // The terms of every indicator of the ration, the first row of a
    // determining indicator winning.
    Table &t = s.RADpndTable;
    // The filter is lifted only if it is on and put back only in that case, so a caller that
    // already works unfiltered, as RecalcFormulas does, finds the table still unfiltered.
    const bool filtered = t.filtered();
    if (filtered) {
        t.setFiltered(false);
        t.refresh();
    }
    const Field &d = t.field(QStringLiteral("RADPND_DCODE"));
    const Field &o = t.field(QStringLiteral("RADPND_OCODE"));
    const Field &minmax = t.field(QStringLiteral("RADPND_MINMAX"));
    const Field &value = t.field(QStringLiteral("RADPND_STOIN"));
    for (t.first(); !t.eof(); t.next()) {
        // RADPND_MINMAX true places the term in the minimum graph, false in the maximum one. A
        // term whose indicator is not in the ration finds no node and is skipped.
        TDpnd *item = (minmax.asBoolean() ? mn : mx).Find(QString::number(d.asInteger()));
        if (!item)
            continue;
        const QString termKey = QString::number(o.asInteger());
        if (item->IndexOf(termKey) >= 0)
            continue;
        // A term without a coefficient is still added, with an empty value. Left out, it would let
        // the bound be computed as if the term did not exist.
        item->Add(termKey, realOf(value));
    }
    if (filtered) {
        t.setFiltered(true);
        t.refresh();
    }
    // A cycle keeps the order the rows have; the bounds then read the values
    // as they stand and never loop.
    (void)mn.OrderByDeterminants();
    (void)mx.OrderByDeterminants();
}

// The bound of an indicator is the sum of its terms, each a coefficient times the value of another
// indicator; a term whose code is not positive adds its coefficient as a constant. A coefficient
// 0.5 on an indicator of 20 plus a constant 3 gives 13. An indicator without terms has no bound,
// which is not the same as a bound of 0.
void RationCompose::CalcDpndBounds(TOrderDpnd &graph, bool withValues)
{
    if (s.DjbKind == RationSession::Concentrate)
        return;
    std::unordered_map<qint32, PkztRow> own;
    // Used when no caller has supplied the rows. The cursor is put back afterwards, so this pass
    // does not change the current indicator.
    if (!m_pkztRows) {
        Table &pk = s.RcPkztTable;
        const Field &code = pk.field(QStringLiteral("RCPKZT_CODE"));
        const Field &prec = pk.field(QStringLiteral("RCPKZT_PREC"));
        const Field &value = pk.field(QStringLiteral("RCPKZT_STOIN"));
        const db::Bookmark b = pk.bookmark();
        for (pk.first(); !pk.eof(); pk.next())
            own.emplace(code.asInteger(),
                        pkztRowOf(code.asInteger(), prec.asInteger(), realOf(value)));
        if (b && pk.bookmarkValid(b))
            pk.gotoBookmark(b);
    }
    const std::unordered_map<qint32, PkztRow> &rows = m_pkztRows ? *m_pkztRows : own;
    // The graph is recognised by its address: the session's minimum graph fills ExactMinBounds,
    // another one ExactMaxBounds.
    auto &exactBounds = &graph == s.MinDpndOrder.get() ? s.ExactMinBounds : s.ExactMaxBounds;
    exactBounds.clear();
    for (int i = 0; i < graph.Count(); ++i) {
        TDpnd *item = graph.Objects(i);
        auto it = rows.find(graph.Strings(i).toInt());
        if (it == rows.end())
            continue;
        const int p = it->second.prec;
        if (withValues)
            item->New = it->second.value ? RealToText(0, p, false, *it->second.value) : QString();
        double sum = 0.0;
        bool has = item->Count() > 0;
        for (const TDpndTerm &term : item->Terms()) {
            // One missing coefficient voids the whole bound, since a partial sum would look like a
            // valid limit.
            if (!term.Koef) {
                has = false;
                break;
            }
            if (term.CodeValue > 0) {
                auto o = rows.find(term.CodeValue);
                // A determining indicator that is not in the ration contributes nothing, but
                // unlike a missing coefficient it does not void the bound.
                if (o == rows.end())
                    continue;
                // The unrounded value is preferred so that rounding errors do not add up over the
                // terms; the stored value is next, and an indicator without a value counts as 0.
                sum += *term.Koef * o->second.exact.value_or(o->second.value.value_or(0.0));
            } else {
                sum += *term.Koef;
            }
        }
        // The text is rounded to the indicator's own precision for showing, while exactBounds
        // keeps the full sum for comparisons that must not depend on rounding.
        item->Stored = has ? RealToText(0, p, false, sum) : QString();
        if (has)
            exactBounds[graph.Strings(i).toInt()] = sum;
    }
}

RationCompose::PkztRow RationCompose::pkztRowOf(qint32 code, int prec,
                                                std::optional<double> value) const
{
    PkztRow row{prec, value, std::nullopt};
    // The value computed last stands while the stored one is its rounding.
    const auto it = s.ExactValues.find(code);
    // With precision 1 and an exact value of 12.34, a stored 12.3 is still that result and the
    // exact value is used. A stored 12.5 has been set since, so the exact value is dropped and the
    // stored one counts.
    if (value && it != s.ExactValues.end() && RoundReal(prec, it->second) == *value)
        row.exact = it->second;
    return row;
}

// ---------------------------------------------------------------------------
// Values and totals

double RationCompose::dmAmountFactor() const
{
    const RationMatrix *m = s.matrix();
    // Data columns are numbered from 1, hence the test for c above 0 below. Without a matrix, such
    // a column or a valid measure, the factor 0.01 reads the cell as a percentage: 86 becomes 0.86
    // per unit of quantity.
    const int c = m && DM->SuhoCode > 0 ? m->colOf(DM->SuhoCode) : -1;
    if (c > 0) {
        const int dim = m->column(c).Dim;
        if (dim >= 1 && dim <= MeasureCount)
            return Measures[dim].AmountFactor;
    }
    return 0.01;
}

double RationCompose::dmCell(qint32 srvnCode) const
{
    // Without a matrix the result is 0, which CalcSrvnLimits treats as dry matter unknown.
    double v = 0.0;
    bool isMe = false, isMicro = false, zero = true;
    if (s.matrix())
        s.matrix()->GetSpValue(QString::number(DM->SuhoCode), QString::number(srvnCode), v, isMe,
                               isMicro, zero);
    return v;
}

void RationCompose::CalcDjbPkzt()
{
    const RationMatrix *m = s.matrix();
    if (!m)
        return;
    ScratchTransaction transaction;
    // Reset first because it is set again only when the dry-matter indicator is met among the rows
    // below and has a matrix column.
    s.DjbDryMatter = 0.0;
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    // The ingredients with a quantity, by their matrix rows.
    struct Item {
        int row;
        double q;
        bool isMe;
    };
    std::vector<Item> items;
    {
        std::vector<SrvnRow> own;
        if (!m_srvnRows)
            own = readSrvnRows();
        // Uses the rows QuantityChanged has read, or reads its own. Ingredients without a
        // quantity, with one that is zero at CalcPrecision, or without a matrix row take no part.
        for (const SrvnRow &r : m_srvnRows ? *m_srvnRows : own) {
            if (!r.kol || RealEqual(CalcPrecision, *r.kol, 0.0))
                continue;
            const int row = m->rowOf(r.code);
            if (row < 1)
                continue;
            double q = *r.kol;
            // In a concentrate the quantities are percentages, so 25 enters the sums as 0.25.
            if (concentrate)
                q *= 0.01;
            items.push_back({row, q, m->row(row).IsMe});
        }
    }
    std::unordered_map<qint32, int> colOf;
    for (int c = 1; c <= m->dataColCount(); ++c)
        colOf.emplace(m->colCode(c), c);

    Table &pk = s.RcPkztTable;
    const Field &code = pk.field(QStringLiteral("RCPKZT_CODE"));
    const Field &dim = pk.field(QStringLiteral("RCPKZT_DIM"));
    const Field &prec = pk.field(QStringLiteral("RCPKZT_PREC"));
    Field &stoin = pk.field(QStringLiteral("RCPKZT_STOIN"));
    Field &prestoin = pk.field(QStringLiteral("RCPKZT_PRESTOIN"));
    Field &dost = pk.field(QStringLiteral("RCPKZT_DOST"));
    std::unordered_map<qint32, PkztRow> values;
    for (pk.first(); !pk.eof(); pk.next()) {
        auto it = colOf.find(code.asInteger());
        if (it == colOf.end()) {
            // An indicator without a matrix column cannot be computed and keeps its stored value.
            // It is still entered in the map, because the bounds of other indicators may depend on
            // it.
            values.emplace(code.asInteger(),
                           pkztRowOf(code.asInteger(), prec.asInteger(), realOf(stoin)));
            continue;
        }
        const int c = it->second;
        const TNaDiPrec &col = m->column(c);
        const int md = col.Dim;
        const double a = md >= 1 && md <= MaxMeasures ? Measures[md].AmountFactor : 0.0;
        double v = 0.0, p = 0.0;
        for (const Item &i : items) {
            const double cell = m->value(c, i.row);
            if (RealEqual(col.Prec, cell, 0.0))
                continue;
            const double term = a * cell * i.q;
            v += term;
            // p collects the part of a micro indicator that comes from ingredients marked IsMe; it
            // is stored apart in RCPKZT_PRESTOIN, while v holds the whole.
            if (i.isMe && col.IsMicro)
                p += term;
        }
        // The sum is in the unit of the matrix column, but the row may use another one. With a
        // factor of 1000 for the row's unit and 1 for the column's, 0.5 becomes 500. If either
        // unit is out of range the value is left unconverted.
        const int d = dim.asInteger();
        if (d != md && d >= 1 && d <= MaxMeasures && md >= 1 && md <= MaxMeasures &&
            AmountUnits[md].Factor != 0.0) {
            const double k = AmountUnits[d].Factor / AmountUnits[md].Factor;
            v *= k;
            p *= k;
        }
        const int rp = prec.asInteger();
        // Taken after the unit conversion and before the rounding, so that it can be compared with
        // the rounded value in the same unit.
        const double exact = v;
        v = RoundReal(rp, v);
        p = RoundReal(rp, p);
        const bool micro = col.IsMicro;
        // A micro indicator shows its part even when it is 0; for the others a part that rounds to
        // zero is stored as null.
        const std::optional<double> pre =
            micro || !RealEqual(rp, p, 0.0) ? std::optional<double>(p) : std::nullopt;
        // A filled RCPKZT_DOST also forces the edit, because it was estimated from the former
        // values and must be cleared even where the new ones are equal.
        if (realOf(stoin) != std::optional<double>(v) || realOf(prestoin) != pre ||
            !dost.isNull()) {
            pk.edit();
            setReal(stoin, v);
            setReal(prestoin, pre);
            dost.clear();
            pk.post();
        }
        values.emplace(code.asInteger(), PkztRow{rp, v, exact});
        // Kept in the session beyond this call, so that pkztRowOf can recover the unrounded value
        // when the bounds are computed later.
        s.ExactValues[code.asInteger()] = exact;
        if (code.asInteger() == DM->SuhoCode)
            s.DjbDryMatter = v;
    }
    if (!concentrate) {
        // The bounds are computed from the values just found, exact ones included, without reading
        // the table again. The calculation mode is restored before the estimate, since
        // QuantityChanged enters with it off.
        m_pkztRows = &values;
        if (s.MinDpndOrder)
            CalcDpndBounds(*s.MinDpndOrder, true);
        if (s.MaxDpndOrder)
            CalcDpndBounds(*s.MaxDpndOrder, false);
        m_pkztRows = nullptr;
        s.PkztCalcMode = RationSession::CalcAll;
        // The sufficiency estimate fills RCPKZT_DOST again where it can.
        if (s.estimateSufficiency)
            s.estimateSufficiency(s);
    }
    transaction.commit();
}

void RationCompose::CalcDjbTotals()
{
    ScratchTransaction transaction;
    s.DjbTotalKol = s.DjbTotalCena = s.DjbRoughageDM = s.DjbConcentratedDM = 0.0;
    const double f = dmAmountFactor();
    const RationMatrix *m = s.matrix();
    std::vector<SrvnRow> own;
    if (!m_srvnRows)
        own = readSrvnRows();
    for (const SrvnRow &r : m_srvnRows ? *m_srvnRows : own) {
        if (!r.kol || RealEqual(CalcPrecision, *r.kol, 0.0))
            continue;
        const double q = *r.kol;
        s.DjbTotalKol += q;
        // The price is applied per thousand units of quantity: 5 at a price of 12000 adds 60. A
        // missing price, or one that is zero at two decimals, adds no cost, but the quantity still
        // counts in the total.
        if (r.cena && !RealEqual(2, *r.cena, 0.0))
            s.DjbTotalCena += q * 0.001 * *r.cena;
        const int row = m ? m->rowOf(r.code) : -1;
        int vid = row > 0 ? m->row(row).Vid : 0;
        // An ingredient missing from the matrix gets its kind from the ingredient table instead;
        // this moves the cursor of that table.
        if (row < 1 && DM->SrvnTable.active() &&
            DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), r.code))
            vid = DM->SrvnTable.field(QStringLiteral("SRVN_VID")).asInteger();
        // Kinds 1 and 2 carry their own dry-matter figures and may add to both totals. Kinds 3 and
        // 4 add all their dry matter to one total, and kind 5 splits it evenly: quantity 10 with a
        // cell of 80 and factor 0.01 is 8, so 4 goes to each. Other kinds add none.
        switch (vid) {
        case 1:
        case 2:
            if (r.suobm)
                s.DjbRoughageDM += *r.suobm * q;
            if (r.suknc)
                s.DjbConcentratedDM += *r.suknc * q;
            break;
        case 3:
            s.DjbRoughageDM += f * dmCell(r.code) * q;
            break;
        case 4:
            s.DjbConcentratedDM += f * dmCell(r.code) * q;
            break;
        case 5: {
            const double half = f * dmCell(r.code) * 0.5 * q;
            s.DjbRoughageDM += half;
            s.DjbConcentratedDM += half;
            break;
        }
        default:
            break;
        }
    }
    placeTotalsLine();
    Table &r = s.RestrTable;
    if (r.active() && s.DjbKind != RationSession::Concentrate) {
        // The rows are matched by position, not by code: the first takes the roughage amount and
        // the second the concentrated one, so the order of this table matters. An amount not above
        // zero at QuantityPrecision is stored as null.
        r.first();
        for (double amount : {s.DjbRoughageDM, s.DjbConcentratedDM}) {
            if (r.eof())
                break;
            r.edit();
            setReal(r.field(QStringLiteral("RESTR_KOLICH")),
                    RealCompare(QuantityPrecision, amount, 0.0) == 1
                        ? std::optional<double>(RoundReal(QuantityPrecision, amount))
                        : std::nullopt);
            r.post();
            r.next();
        }
    }
    transaction.commit();
}

std::vector<RationCompose::SrvnRow> RationCompose::readSrvnRows()
{
    // Copies the rows in one pass and returns the cursor to where it was, so that the calculations
    // can work without moving in the ingredient table. A closed table gives an empty list.
    std::vector<SrvnRow> rows;
    Table &sv = s.RcSrvnTable;
    if (!sv.active())
        return rows;
    const Field &code = sv.field(QStringLiteral("RCSRVN_CODE"));
    const Field &kol = sv.field(QStringLiteral("RCSRVN_KOLICH"));
    const Field &cena = sv.field(QStringLiteral("RCSRVN_CENA"));
    const Field &suobm = sv.field(QStringLiteral("RCSRVN_SUOBM"));
    const Field &suknc = sv.field(QStringLiteral("RCSRVN_SUKNC"));
    const db::Bookmark b = sv.bookmark();
    for (sv.first(); !sv.eof(); sv.next())
        rows.push_back({code.asInteger(), realOf(kol), realOf(cena), realOf(suobm), realOf(suknc)});
    if (b && sv.bookmarkValid(b))
        sv.gotoBookmark(b);
    return rows;
}

void RationCompose::QuantityChanged()
{
    // Declared before the transaction, as in RecalcFormulas, so that a failure ends the
    // transaction before the tables are refreshed.
    RecalcRestore restore(s);
    ScratchTransaction transaction;
    qint32 srvn = 0, pkzt = 0;
    FreezeSrvn(srvn, RationSession::CalcNone);
    restore.hold(s.RcSrvnTable);
    // The values are computed from the matrix; the look-ups of the
    // indicators' calculated fields wait for the thaw.
    FreezePkzt(pkzt, RationSession::CalcNone);
    restore.hold(s.RcPkztTable);
    std::vector<SrvnRow> rows = readSrvnRows();
    m_srvnRows = &rows;
    // m_srvnRows points to a local vector, so it has to be reset on the failing path too; left
    // set, the next calculation would read freed memory.
    try {
        CalcDjbTotals();
        CalcDjbPkzt();
    } catch (...) {
        m_srvnRows = nullptr;
        throw;
    }
    m_srvnRows = nullptr;
    // From here the thaws enable the controls themselves. Left active, the guard would enable them
    // a second time if a thaw or the commit failed.
    restore.done();
    ThawSrvn(srvn);
    ThawPkzt(pkzt);
    transaction.commit();
}

// ---------------------------------------------------------------------------
// Limits of one ingredient

void RationCompose::CalcSrvnLimits(bool interactive, bool minChanged, bool maxChanged,
                                   bool minSuChanged, bool maxSuChanged, bool checkFixed,
                                   bool markBalanced)
{
    if (!minChanged && !maxChanged && !minSuChanged && !maxSuChanged)
        return;
    Table &t = s.RcSrvnTable;
    if (t.isEmpty())
        return;
    auto f = [&](const char *name) -> Field & {
        return t.field(QStringLiteral("RCSRVN_") + QString::fromLatin1(name));
    };
    // A concentrate has shares (KMIN, KMAX) instead of kg and dry-matter limits, so nothing is
    // converted. A side without a limit is marked as balanced in any case, one with a limit only
    // when it was changed and the caller asks for it.
    if (s.DjbKind == RationSession::Concentrate) {
        t.edit();
        if (f("KMIN").isNull() || (minChanged && markBalanced))
            f("BALMIN").setAsBoolean(true);
        if (f("KMAX").isNull() || (maxChanged && markBalanced))
            f("BALMAX").setAsBoolean(true);
        t.post();
        if (checkFixed && f("KOLICH").isNull() && !f("KMIN").isNull() && !f("KMAX").isNull() &&
            RealEqual(CalcPrecision, f("KMIN").asFloat(), f("KMAX").asFloat())) {
            // Limits are shares, the quantity is in %.
            const double share = f("KMIN").asFloat();
            // The value -1 means that no total is prescribed, in which case the quantity is set
            // without a check.
            double desired = -1.0;
            double sum = 0.0;
            if (m_host.fixedTotal) {
                if (const std::optional<double> d = m_host.fixedTotal())
                    desired = *d;
            }
            if (desired > -1.0) {
                const qint32 code = f("CODE").asInteger();
                // Adds up the quantities already given; the own row is still null and does not
                // count. The loop moves the cursor, so the row is located again before it is
                // edited.
                for (t.first(); !t.eof(); t.next())
                    if (!f("KOLICH").isNull())
                        sum += f("KOLICH").asFloat();
                t.locate(QStringLiteral("RCSRVN_CODE"), code);
            }
            // Equal shares of 0.15 give a quantity of 15. With 80 already given and a total of 100
            // it is set and marked fixed; with 90 given the sum of 105 would exceed the total, and
            // the quantity stays empty.
            if (desired == -1.0 || RealCompare(CalcPrecision, share * 100.0 + sum, desired) != 1) {
                t.edit();
                f("KOLICH").setAsFloat(share * 100.0);
                f("FIXED").setAsInteger(1);
                t.post();
            }
        }
        return;
    }

    const double sdm = dmCell(f("CODE").asInteger());
    const double af = dmAmountFactor();
    const bool dmOk = RealCompare(2, sdm, 0.0) == 1;
    t.edit();
    struct Side {
        bool kgChanged, suChanged;
        const char *kg, *su, *bal;
    };
    const Side sides[2] = {{minChanged, minSuChanged, "MIN", "MINSU", "BALMIN"},
                           {maxChanged, maxSuChanged, "MAX", "MAXSU", "BALMAX"}};
    bool reportNoDm = false;
    for (const Side &sd : sides) {
        if (!sd.kgChanged)
            continue;
        Field &kg = f(sd.kg);
        Field &su = f(sd.su);
        // A limit that is null or not above zero at two decimals counts as none: both forms are
        // cleared and the side is marked as balanced even when markBalanced is off.
        const bool ok = !kg.isNull() && RealCompare(2, kg.asFloat(), 0.0) == 1;
        if (!ok) {
            su.clear();
            kg.clear();
        } else if (!dmOk) {
            su.clear();
        } else {
            su.setAsFloat(RoundReal(3, kg.asFloat() * af * sdm));
        }
        if (markBalanced || !ok)
            f(sd.bal).setAsBoolean(true);
    }
    // This pass runs second, so if both forms of a side are flagged, it works from the dry-matter
    // limit the first pass has just written.
    for (const Side &sd : sides) {
        if (!sd.suChanged)
            continue;
        Field &kg = f(sd.kg);
        Field &su = f(sd.su);
        const bool ok = !su.isNull() && RealCompare(2, su.asFloat(), 0.0) == 1;
        if (!ok) {
            su.clear();
            kg.clear();
        } else if (!dmOk) {
            // A dry-matter limit cannot be turned into kg without a dry-matter content, so it is
            // withdrawn and the kg limit stays as it was. The message waits until the row is
            // posted, so that no dialog opens over a row in edit.
            su.clear();
            reportNoDm = interactive;
        } else {
            kg.setAsFloat(RoundReal(3, su.asFloat() * 100.0 / sdm));
        }
        if (markBalanced || !ok)
            f(sd.bal).setAsBoolean(true);
    }
    // Equal limits leave one possible quantity, which is filled in and marked fixed. A quantity
    // already present is not replaced, and in interactive use this step is skipped.
    if (!interactive && !f("MIN").isNull() && !f("MAX").isNull() && f("KOLICH").isNull() &&
        RealEqual(CalcPrecision, f("MIN").asFloat(), f("MAX").asFloat())) {
        f("KOLICH").setAsFloat(f("MIN").asFloat());
        f("FIXED").setAsInteger(1);
    }
    t.post();
    if (reportNoDm)
        Dialogs::error(ComposeTexts::noDryMatter());
}

// ---------------------------------------------------------------------------
// Brackets of bulk updates

namespace {

// A bulk update holds the grid still and remembers the current row by its
// code; the thaw shows the rows again on that row (or the first).
qint32 freezeTable(Table &t, const QString &codeField)
{
    // The code 0 stands for no row and makes thawTable go to the first one. The controls are
    // disabled even for a closed table, which matches the unconditional enabling in thawTable.
    const qint32 code = t.active() && !t.isEmpty() ? t.field(codeField).asInteger() : 0;
    t.disableControls();
    return code;
}

void thawTable(Table &t, const QString &codeField, qint32 code)
{
    if (t.active()) {
        // Refreshed before the row is located, so that the search runs on the new rows, and
        // enabled last, so that the grid does not follow these moves.
        t.refresh();
        if (code < 1 || !t.locate(codeField, code))
            t.first();
    }
    t.enableControls();
}

} // namespace

void RationCompose::FreezeSrvn(qint32 &code, quint8 mode)
{
    code = freezeTable(s.RcSrvnTable, QStringLiteral("RCSRVN_CODE"));
    // Set after the row code is read. The mode tells how much is calculated during the bulk
    // update; QuantityChanged passes CalcNone.
    s.SrvnCalcMode = mode;
}

void RationCompose::ThawSrvn(qint32 code)
{
    // The mode comes back before thawTable refreshes; in the other order the rows would be read
    // with calculation still off.
    s.SrvnCalcMode = RationSession::CalcAll;
    thawTable(s.RcSrvnTable, QStringLiteral("RCSRVN_CODE"), code);
}

void RationCompose::FreezePkzt(qint32 &code, quint8 mode)
{
    code = freezeTable(s.RcPkztTable, QStringLiteral("RCPKZT_CODE"));
    s.PkztCalcMode = mode;
}

void RationCompose::ThawPkzt(qint32 code)
{
    // Same order as for the ingredients: full calculation first, then the refresh that relies on
    // it.
    s.PkztCalcMode = RationSession::CalcAll;
    thawTable(s.RcPkztTable, QStringLiteral("RCPKZT_CODE"), code);
}

void RationCompose::FreezeParam(qint32 &code, bool on)
{
    code = freezeTable(s.DParamTable, QStringLiteral("DPARAM_PCODE"));
    // Parameters have a plain on/off switch instead of a mode; ThawParam turns it on whatever it
    // was before the freeze.
    s.ParamCalcOn = on;
}

void RationCompose::ThawParam(qint32 code)
{
    s.ParamCalcOn = true;
    thawTable(s.DParamTable, QStringLiteral("DPARAM_PCODE"), code);
}
