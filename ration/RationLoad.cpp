// Loading a ration into the working tables and the matrix: a stored full
// ration, base ration or concentrate, or a new one from the category's norms.

#include "ration/RationCompose.h"

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "ration/LocalHrSt.h"

#include <set>

using db::Field;
using db::Table;

namespace {

// Meant for the ASCII prefixes and field names in this code: fromLatin1 turns each byte into one
// character, so a Cyrillic literal passed through here would come out garbled. Those use
// QStringLiteral.
QString str(const char *s)
{
    return QString::fromLatin1(s);
}

// Cuts the text at the first line feed and drops one carriage return left before it, so
// "0.5\r\nnote" gives "0.5". A null memo and one that starts with a line break both give an empty
// string, which the callers take as "no formula stored".
QString memoFirstLine(const Field &f)
{
    if (f.isNull())
        return QString();
    const QString text = f.asString();
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? text : text.left(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// Copies a field's value when it has one.
void copyIfSet(Field &to, const Field &from)
{
    // A null source leaves the target untouched instead of writing null into it, so the new row
    // keeps what it had after the append.
    if (!from.isNull())
        to.setValue(from.value());
}

// A table restricted by a filter text while it is read; closed and
// unfiltered afterwards.
class FilteredRead {
public:
    // The table is closed first, so the filter and the order are in place when it opens, and the
    // cursor is left on the first matching row: callers loop straight away with eof() and next().
    // An empty order leaves the table's present index as it is.
    FilteredRead(Table &t, const QString &filter, const QString &order = QString()) : m_t(t)
    {
        m_t.close();
        m_t.setFilter(filter);
        m_t.setFiltered(true);
        if (!order.isEmpty())
            m_t.setIndexFieldNames(order);
        m_t.open();
        m_t.first();
    }
    // Runs on an exception too, so the filter of one ration does not stay on a shared table. The
    // table ends closed even if it was open before, so code that needs it afterwards has to open
    // it again.
    ~FilteredRead()
    {
        m_t.close();
        m_t.setFilter(QString());
        m_t.setFiltered(false);
    }
    // A copy would close the table and drop its filter when it was destroyed, while the original
    // was still being read.
    FilteredRead(const FilteredRead &) = delete;
    FilteredRead &operator=(const FilteredRead &) = delete;

private:
    Table &m_t;
};

// With the field NPKALL_ACODE and category 7 the text is NPKALL_ACODE='7'. The code is quoted
// although it is a number.
QString categoryFilter(const QString &field, qint32 animal)
{
    return field + QStringLiteral("='") + QString::number(animal) + QStringLiteral("'");
}

// A stored ration is found by category and code together. With the prefix RPALL_, category 7 and
// code 12 the text is (RPALL_ACODE='7') and (RPALL_RCODE='12'), so a table read through this must
// name its two key fields with these endings.
QString rationFilter(const QString &prefix, qint32 animal, qint32 code)
{
    return QStringLiteral("(") + prefix + QStringLiteral("ACODE='") + QString::number(animal) +
           QStringLiteral("') and (") + prefix + QStringLiteral("RCODE='") + QString::number(code) +
           QStringLiteral("')");
}

// The stored tables of one kind of ration with their field prefixes, so that readStored can be
// written once for the three kinds. A null pointer means that the kind does not store that part,
// and readStored skips the step. The tables belong to DM and are just pointed at.
struct StoredTables {
    Table *ind = nullptr;
    QString indP;
    Table *terms = nullptr;
    QString termsP;
    Table *params = nullptr;
    QString paramsP;
    Table *srvn = nullptr;
    QString srvnP;
    Table *comps = nullptr;
    Table *sums = nullptr;
    QString sumsP;
};

// A base ration has no components table, and a concentrate has indicators and ingredients alone. A
// kind that is neither full nor base is taken as a concentrate.
StoredTables storedTables(quint8 kind)
{
    StoredTables t;
    if (kind == RationSession::FullRation) {
        // The values are matched to the members by position, so a member added or moved in
        // StoredTables has to be added or moved in both of these lists as well.
        t = {&DM->RPAllTable,  str("RPALL_"),     &DM->RDpndTable, str("RDPND_"),
             &DM->RParamTable, str("RPARAM_"),    &DM->RSAllTable, str("RSALL_"),
             &DM->ROKAllTable, &DM->RSumAllTable, str("RSUMALL_")};
    } else if (kind == RationSession::BaseRation) {
        t = {&DM->OPallTable,  str("OPALL_"),     &DM->ODpndTable, str("ODPND_"),
             &DM->OParamTable, str("OPARAM_"),    &DM->OSAllTable, str("OSALL_"),
             nullptr,          &DM->OSumAllTable, str("OSUMALL_")};
    } else {
        t.ind = &DM->KPAllTable;
        t.indP = str("KPALL_");
        t.srvn = &DM->KSAllTable;
        t.srvnP = str("KSALL_");
    }
    return t;
}

} // namespace

// ---------------------------------------------------------------------------

RationCompose::RationCompose(RationSession &session, RationHost host)
    : s(session), m_host(std::move(host))
{
}

// Each load gets its own RationCompose and a host fresh from the factory, so no state passes from
// one load to the next except through the session. The lambda holds a copy of the factory and may
// outlive this call. Without a factory the host has no callbacks, which is why they are tested
// before use.
void RationCompose::installLoader(std::function<RationHost()> hostFactory)
{
    RationSession::setLoader([hostFactory](RationSession &session, quint8 kind, qint32 animal,
                                           qint32 code, bool keepIndicators, bool keepIngredients) {
        RationCompose c(session, hostFactory ? hostFactory() : RationHost{});
        c.LoadDjb(kind, animal, code, keepIndicators, keepIngredients);
    });
}

// Reads the indicator catalogue into a map for lookup by code and a list of codes in catalogue
// order. Both are rebuilt together, because addColumn looks up in the map what the loops take from
// the list. A table found open stays open, but its cursor ends past the last row.
void RationCompose::loadCatalogue()
{
    m_pkzt.clear();
    m_pkztOrder.clear();
    Table &p = DM->PokazTable;
    const bool wasOpen = p.active();
    const QString oldOrder = p.indexFieldNames();
    p.setIndexFieldNames(QStringLiteral("PKZT_ORDER"));
    if (!wasOpen)
        p.open();
    // The field references are taken once and then give the values of whichever row the cursor
    // stands on, so the loop does not look the names up again for each row.
    const Field &code = p.field(QStringLiteral("PKZT_CODE ID"));
    const Field &name = p.field(QStringLiteral("PKZT_NAME"));
    const Field &ozn = p.field(QStringLiteral("PKZT_OZN"));
    const Field &dim = p.field(QStringLiteral("PKZT_DIM"));
    const Field &prec = p.field(QStringLiteral("PKZT_PREC"));
    const Field &zero = p.field(QStringLiteral("PKZT_ZERO"));
    const Field &me = p.field(QStringLiteral("PKZT_ME"));
    const Field &order = p.field(QStringLiteral("PKZT_ORDER"));
    for (p.first(); !p.eof(); p.next()) {
        PkztInfo i;
        i.name = name.asString();
        i.ozn = ozn.asString();
        i.dim = dim.asInteger();
        i.prec = prec.asInteger();
        i.zero = zero.asBoolean();
        i.me = me.asBoolean();
        i.order = order.asInteger();
        m_pkzt.emplace(code.asInteger(), i);
        m_pkztOrder.push_back(code.asInteger());
    }
    if (!wasOpen)
        p.close();
}

// Null means that the indicator is no longer in the catalogue, and the loaders use this to leave
// its rows out. The pointer leads into m_pkzt and is good until the next loadCatalogue, which
// clears the map.
const RationCompose::PkztInfo *RationCompose::pkztInfo(qint32 code) const
{
    auto it = m_pkzt.find(code);
    return it == m_pkzt.end() ? nullptr : &it->second;
}

// Needs a code that loadCatalogue has read, since at() throws for an unknown one. The column takes
// its unit, precision and name from the catalogue and not from the ration's own indicator row,
// which may show another unit.
void RationCompose::addColumn(RationMatrix &m, qint32 code) const
{
    const PkztInfo &i = m_pkzt.at(code);
    auto col = std::make_unique<TNaDiPrec>();
    col->Name = i.name;
    col->Dim = quint8(i.dim);
    col->Prec = qint8(i.prec);
    // The catalogue flag has the opposite sense: an indicator with PKZT_ZERO set gives a column
    // with NonNeg off.
    col->NonNeg = !i.zero;
    col->IsMicro = i.me;
    // -1 stands for a column whose indicator is not in the ration. LoadDjb sets 0 on those that
    // have an indicator row.
    col->Mark = -1;
    m.addColumn(code, std::move(col), i.ozn);
}

// Starts the columns anew in catalogue order. The matrix must exist and loadCatalogue must have
// run before. LoadDjb does not call this when the ingredients are kept, since their values are in
// the matrix.
void RationCompose::buildColumns()
{
    RationMatrix &m = *s.matrix();
    m.clear();
    for (qint32 code : m_pkztOrder)
        addColumn(m, code);
}

// Brings an open ration up to date with indicators added to the catalogue after it was loaded.
// Columns already there are passed over, so their cells and marks stay. The result is the number
// of columns added, and 0 also when there is no matrix.
int RationCompose::AddCatalogueColumns()
{
    RationMatrix *m = s.matrix();
    if (!m)
        return 0;
    if (DM->PokazTable.active())
        DM->PokazTable.refresh();
    loadCatalogue();
    int added = 0;
    for (qint32 code : m_pkztOrder) {
        if (m->colOf(code) > 0)
            continue;
        addColumn(*m, code);
        ++added;
    }
    return added;
}

TStringList RationCompose::matrixColumns() const
{
    TStringList list;
    // A filler at index 0, so that an index in the list equals the matrix column number, which
    // starts at 1. The objects attached below are the matrix's own columns and are good just as
    // long as those exist.
    list.add(QStringLiteral("0"));
    const RationMatrix &m = *s.matrix();
    for (int c = 1; c <= m.dataColCount(); ++c)
        list.add(QString::number(m.colCode(c)), const_cast<TNaDiPrec *>(&m.column(c)));
    return list;
}

bool RationCompose::LoadDjb(quint8 kind, qint32 animalCode, qint32 code, bool keepIndicators,
                            bool keepIngredients)
{
    // True for a base ration as well. It separates the rations with tolerances, parameters,
    // formula terms and dry-matter limits from a concentrate, which has plain lower and upper
    // limits instead.
    const bool full = kind != RationSession::Concentrate;
    // The recalculation reads the kind and the category of the ration.
    s.DjbKind = kind;
    s.DjbAnimalCode = animalCode;
    s.ExactValues.clear();
    s.ExactMinBounds.clear();
    s.ExactMaxBounds.clear();
    // 1. The grids stay still while the tables fill; enabled again however
    // the loader ends.
    const QList<Table *> tables = {&s.RcSrvnTable, &s.RcPkztTable, &s.DParamTable,
                                   &s.RestrTable,  &s.RADpndTable, &s.ROsnKncTable};
    for (Table *t : tables)
        t->disableControls();
    // `enable` is declared after `tables` and so is destroyed before it, which keeps the
    // referenced list valid while the controls are switched on again, also on the early return
    // below.
    struct Enable {
        const QList<Table *> &t;
        ~Enable()
        {
            for (Table *x : t)
                x->enableControls();
        }
    } enable{tables};

    // 2. The layout of a new full ration.
    int layoutChoice = kind == RationSession::BaseRation    ? 2
                       : kind == RationSession::Concentrate ? 1
                                                            : 0;
    // Asked just for a new full ration that takes no ingredients over. No answer cancels the load
    // before the matrix and the working tables are touched. A negative answer keeps layout 0, and
    // an answer of 3 or more makes newRationSteps put in no standard ingredients.
    if (kind == RationSession::FullRation && code == 0 && !keepIngredients && m_host.askLayout) {
        const std::optional<int> chosen = m_host.askLayout();
        if (!chosen)
            return false;
        if (*chosen >= 0)
            layoutChoice = *chosen;
    }
    LayoutChoice = layoutChoice;
    if (m_host.showDefaultItems)
        m_host.showDefaultItems(kind);

    // 3-5. The matrix columns.
    s.DjbDryMatter = 0.0;
    // Has to come before the columns are built and before a row is read, because both go by the
    // catalogue held in memory.
    loadCatalogue();
    if (!s.matrix())
        s.createMatrix();
    // With the ingredients kept, the matrix holds their values and its columns must not be
    // rebuilt. The marks alone are reset, as the set of indicators may differ from the last load,
    // and they are set again further down.
    if (keepIngredients) {
        for (int c = 1; c <= s.matrix()->dataColCount(); ++c)
            s.matrix()->column(c).Mark = -1;
    } else {
        buildColumns();
    }
    s.matrix()->LocalValues = false;

    // 6-8.
    s.PkztCalcMode = RationSession::CalcNone;
    s.ParamCalcOn = false;
    s.RcPkztTable.close();
    s.RestrTable.close();
    // The parameters of the category are loaded before the ration is read, since readStored looks
    // for their rows and writes the ration's own values over them. With the indicators kept, the
    // parameters in place stay too.
    if (full) {
        s.DParamTable.setIndexFieldNames(QStringLiteral("DPARAM_ORDER"));
        s.DParamTable.open();
        if (!keepIndicators)
            LoadRationParams(animalCode);
    }
    s.RcPkztTable.setIndexFieldNames(QStringLiteral("RCPKZT_ORDER"));
    s.RcPkztTable.open();
    if (full) {
        s.RestrTable.setIndexFieldNames(QStringLiteral("RESTR_CODE"));
        s.RestrTable.open();
        s.RADpndTable.open();
    }

    // 9.
    if (code != 0)
        readStored(kind, animalCode, code);
    else
        newRationSteps(kind, animalCode, keepIndicators, keepIngredients, layoutChoice);

    // 10-13.
    s.RcSrvnTable.first();
    s.PkztCalcMode = RationSession::CalcNone;
    {
        const Field &c = s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE"));
        for (s.RcPkztTable.first(); !s.RcPkztTable.eof(); s.RcPkztTable.next()) {
            // colOf counts from 1 and gives no positive number for an indicator without a column.
            // Columns not reached by this loop keep the mark -1.
            const int col = s.matrix()->colOf(c.asInteger());
            if (col > 0)
                s.matrix()->column(col).Mark = 0;
        }
    }
    // Checked once the indicator rows are complete, because a row may refer to one further down.
    // It comes before CalcAll is set, so the walk runs with the calculation still off.
    CheckToward();
    s.PkztCalcMode = RationSession::CalcAll;
    s.RcPkztTable.refresh();

    // 14.
    if (full) {
        // checkBalancingFlags reads the calculated formula fields, so it has to follow the switch
        // to CalcAll, the refresh and this recalculation. Earlier those fields could be empty and
        // the flags would be cleared wrongly.
        RecalcFormulas();
        s.DParamTable.first();
        checkBalancingFlags(kind);
    }
    // 15. Also for a new ration whose standard ingredients came in with a
    // quantity (a norm minimum equal to its maximum fixes it).
    if (keepIngredients || code > 0 || anyQuantity()) {
        // The totals and the indicator values are worked out once here, for the complete set of
        // ingredients, with both tables frozen. The codes filled in by the two freezes are handed
        // back to the two thaws. A new ration without a quantity skips this, as newRationSteps has
        // set its totals to 0.
        qint32 srvn = 0, pkzt = 0;
        FreezeSrvn(srvn, RationSession::CalcNone);
        FreezePkzt(pkzt, RationSession::CalcCatalogue);
        CalcDjbTotals();
        CalcDjbPkzt();
        ThawSrvn(srvn);
        ThawPkzt(pkzt);
    }
    // The matrix holds rows of the ration's ingredients only: a row whose
    // ingredient has no row in the ration goes.
    if (RationMatrix *m = s.matrix(); m && m->dataRowCount() > 0) {
        std::set<qint32> held;
        for (const SrvnRow &r : readSrvnRows())
            held.insert(r.code);
        // The row number moves on just past a row that stays. After a deletion the next row takes
        // the same number: with rows A, X, B and no X in the ration, X goes at 2, B becomes 2 and
        // is tested next. The count is read again at each turn for the same reason.
        for (int r = 1; r <= m->dataRowCount();) {
            if (held.count(m->rowCode(r)))
                ++r;
            else
                DelSpRow(r);
        }
    }
    // 16-18.
    s.RcPkztTable.first();
    placeTotalsLine();
    // Set after the posts and recalculations above, so that nothing the load itself did counts as
    // a change by the user.
    s.DjbChanged = false;
    return true;
}

// An ingredient with no quantity and one whose quantity equals zero within CalcPrecision both
// count as having none. The search ends at the first real quantity.
bool RationCompose::anyQuantity()
{
    for (const SrvnRow &r : readSrvnRows())
        if (r.kol && !RealEqual(CalcPrecision, *r.kol, 0.0))
            return true;
    return false;
}

void RationCompose::checkBalancingFlags(quint8)
{
    // A balancing flag stays only where the row has the limit to balance.
    Table &t = s.RcPkztTable;
    Field &bmin = t.field(QStringLiteral("RCPKZT_BALMIN"));
    Field &bmax = t.field(QStringLiteral("RCPKZT_BALMAX"));
    const Field &plus = t.field(QStringLiteral("RCPKZT_PLUS"));
    // The limit's formula as the grid shows it: a term without a coefficient
    // makes none.
    const Field &fmin = t.field(QStringLiteral("RCPKZT_CalcFMIN"));
    const Field &fmax = t.field(QStringLiteral("RCPKZT_CalcFMAX"));
    for (t.first(); !t.eof(); t.next()) {
        const bool hasMin = !fmin.asString().trimmed().isEmpty();
        const bool hasMax = !fmax.asString().trimmed().isEmpty();
        // The flags can be taken away here but not given: a flag that is off stays off even where
        // the row has a limit.
        const bool keepMin = bmin.asBoolean() && hasMin;
        // The upper limit can also come from the lower one and "+ %". With a minimum formula, no
        // maximum formula and "+ %" of 10 the flag stays, and with "+ %" empty it goes. A "+ %"
        // without a minimum formula does not count.
        const bool keepMax = bmax.asBoolean() && (hasMax || (hasMin && !plus.isNull()));
        // Rows whose flags already fit are not edited, which spares them a post and what follows
        // from it.
        if (keepMin != bmin.asBoolean() || keepMax != bmax.asBoolean()) {
            t.edit();
            bmin.setAsBoolean(keepMin);
            bmax.setAsBoolean(keepMax);
            t.post();
        }
    }
}

void RationCompose::placeTotalsLine()
{
    // The remainder is emptied first, so an earlier one does not linger when no desired total is
    // set. With 20 desired and 18.5 in the ration it is 1.5, and it turns negative once the ration
    // exceeds the desired total.
    LOst.reset();
    if (m_host.desiredTotal) {
        if (const std::optional<double> desired = m_host.desiredTotal())
            LOst = RealToText(0, QuantityPrecision, true, *desired - s.DjbTotalKol);
    }
    LKol = RealToText(0, QuantityPrecision, true, s.DjbTotalKol) + QStringLiteral(" kg");
    LCena = RealToText(0, 2, true, s.DjbTotalCena) + QStringLiteral(" лв");
    if (m_host.totalsLine)
        m_host.totalsLine(LKol, LCena, LOst);
}

// Decides with which unit and precision a stored or norm row is shown. The row's own pair is the
// default and is also returned for an indicator missing from the catalogue. `side` is the text
// that names the row's origin in the warning.
void RationCompose::applyMeasure(qint32 code, int dim, int prec, const QString &side, int &outDim,
                                 int &outPrec, bool &mismatch)
{
    const PkztInfo *i = pkztInfo(code);
    outDim = dim;
    outPrec = prec;
    mismatch = false;
    if (!i)
        return;
    WarnMeasureKindMismatch(dim, i->dim, i->name, code, nullptr, side, QStringLiteral("показатели"),
                            mismatch);
    // Unit and precision are replaced together: the row's number of decimals was chosen for its
    // own unit and says nothing about the catalogue's.
    if (mismatch) {
        outDim = i->dim;
        outPrec = i->prec;
    }
}

// Adds the dry-matter indicator at the end when the ration lacks it. Nothing happens when no
// dry-matter code is set, when the catalogue does not have it, or when its row is there already,
// so the call can be repeated. It must follow the filling of the other indicators to get the last
// order number.
void RationCompose::appendDmRow()
{
    const qint32 suho = DM->SuhoCode;
    const PkztInfo *i = suho > 0 ? pkztInfo(suho) : nullptr;
    Table &t = s.RcPkztTable;
    if (!i || t.locate(QStringLiteral("RCPKZT_CODE"), suho))
        return;
    // The table is opened in RCPKZT_ORDER, so the last row has the highest number. After 12 the
    // new row gets 13, and in an empty table it gets 1.
    t.last();
    const int order = t.isEmpty() ? 1 : t.field(QStringLiteral("RCPKZT_ORDER")).asInteger() + 1;
    t.append();
    t.field(QStringLiteral("RCPKZT_CODE")).setAsInteger(suho);
    t.field(QStringLiteral("RCPKZT_ORDER")).setAsInteger(order);
    t.field(QStringLiteral("RCPKZT_DIM")).setAsInteger(i->dim);
    t.field(QStringLiteral("RCPKZT_PREC")).setAsInteger(i->prec);
    t.field(QStringLiteral("RCPKZT_YESMINUS")).setAsBoolean(false);
    t.field(QStringLiteral("RCPKZT_YESPLUS")).setAsBoolean(false);
    t.field(QStringLiteral("RCPKZT_PRINT")).setAsBoolean(true);
    t.post();
}

// Expects `src` open, filtered to one ration or category and standing on its first row, as
// FilteredRead leaves it, and the indicator rows already filled. `p` is the field prefix of the
// source, so the same code serves stored rations and norms.
void RationCompose::copyTerms(Table &src, const QString &p)
{
    // A term is kept only when both its ends are indicators of the ration.
    std::set<qint32> codes;
    {
        const Field &c = s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE"));
        for (s.RcPkztTable.first(); !s.RcPkztTable.eof(); s.RcPkztTable.next())
            codes.insert(c.asInteger());
    }
    Table &t = s.RADpndTable;
    const bool filtered = t.filtered();
    // The filter is lifted while terms of different indicators are added, and afterwards put back
    // as it was found.
    t.setFiltered(false);
    for (; !src.eof(); src.next()) {
        const qint32 d = src.field(p + QStringLiteral("DCODE")).asInteger();
        const qint32 o = src.field(p + QStringLiteral("OCODE")).asInteger();
        // An OCODE of 0 names no second indicator, so such a term depends on DCODE alone. With
        // indicators 3 and 5 in the ration, the terms 3-0 and 3-5 are kept and 3-8 is dropped.
        if (!codes.count(d) || (o != 0 && !codes.count(o)))
            continue;
        t.append();
        t.field(QStringLiteral("RADPND_ORDER"))
            .setValue(src.field(p + QStringLiteral("ORDER")).value());
        t.field(QStringLiteral("RADPND_DCODE")).setAsInteger(d);
        t.field(QStringLiteral("RADPND_OCODE")).setAsInteger(o);
        t.field(QStringLiteral("RADPND_DDIM"))
            .setValue(src.field(p + QStringLiteral("DDIM")).value());
        t.field(QStringLiteral("RADPND_ODIM"))
            .setValue(src.field(p + QStringLiteral("ODIM")).value());
        t.field(QStringLiteral("RADPND_MINMAX"))
            .setValue(src.field(p + QStringLiteral("MINMAX")).value());
        // The stored text is converted for display with the formula parameters. When nothing comes
        // out, the coefficient stays unset, and the term then adds nothing to the limit's formula
        // that checkBalancingFlags looks at.
        const QString stored = memoFirstLine(src.field(p + QStringLiteral("MKOEF")));
        QString shown;
        if (!stored.isEmpty())
            LoadConvert(stored, FormulaParams, shown);
        if (!shown.isEmpty())
            t.field(QStringLiteral("RADPND_MKOEF")).setAsString(shown);
        t.post();
    }
    t.setFiltered(filtered);
}

// Gives each dry-matter group an empty row first. The readers then look a group up and edit its
// row, so a group without stored limits still has a row, and limits of an unknown group find none
// and are passed over.
void RationCompose::addRestrRows()
{
    Table &t = s.RestrTable;
    for (qint8 group : DMRestrGroups) {
        t.append();
        t.field(QStringLiteral("RESTR_CODE")).setAsInteger(group);
        t.post();
    }
}

// Fills the working tables from a stored ration, in an order that matters: the indicators come
// first because the terms are checked against them, the dry-matter row is added before the terms
// so that they may refer to it, and the ration's own values come last because they replace what
// the ingredients brought into the matrix.
void RationCompose::readStored(quint8 kind, qint32 animal, qint32 code)
{
    const StoredTables st = storedTables(kind);
    const bool full = kind != RationSession::Concentrate;
    Table &pk = s.RcPkztTable;

    // a. Indicators; vanished ones are left out and the orders close up.
    {
        const QString &p = st.indP;
        FilteredRead r(*st.ind, rationFilter(p, animal, code), p + QStringLiteral("ORDER"));
        int order = 0;
        for (; !st.ind->eof(); st.ind->next()) {
            const qint32 pc = st.ind->field(p + QStringLiteral("PCODE")).asInteger();
            // The order number is raised just for rows that are added, so stored rows 1, 2, 3 with
            // the second gone from the catalogue become 1 and 2.
            if (!pkztInfo(pc))
                continue;
            int dim = 0, prec = 0;
            bool mismatch = false;
            applyMeasure(pc, st.ind->field(p + QStringLiteral("DIM")).asInteger(),
                         st.ind->field(p + QStringLiteral("PREC")).asInteger(),
                         QStringLiteral("дажба"), dim, prec, mismatch);
            pk.append();
            pk.field(QStringLiteral("RCPKZT_CODE")).setAsInteger(pc);
            pk.field(QStringLiteral("RCPKZT_ORDER")).setAsInteger(++order);
            pk.field(QStringLiteral("RCPKZT_DIM")).setAsInteger(dim);
            pk.field(QStringLiteral("RCPKZT_PREC")).setAsInteger(prec);
            if (full) {
                copyIfSet(pk.field(QStringLiteral("RCPKZT_MINUS")),
                          st.ind->field(p + QStringLiteral("MINUS")));
                copyIfSet(pk.field(QStringLiteral("RCPKZT_PLUS")),
                          st.ind->field(p + QStringLiteral("PLUS")));
                copyIfSet(pk.field(QStringLiteral("RCPKZT_TOWARD")),
                          st.ind->field(p + QStringLiteral("TOWARD")));
                pk.field(QStringLiteral("RCPKZT_YESMINUS"))
                    .setAsBoolean(st.ind->field(p + QStringLiteral("YESMINUS")).asBoolean());
                pk.field(QStringLiteral("RCPKZT_YESPLUS"))
                    .setAsBoolean(st.ind->field(p + QStringLiteral("YESPLUS")).asBoolean());
            } else {
                copyIfSet(pk.field(QStringLiteral("RCPKZT_KMIN")),
                          st.ind->field(p + QStringLiteral("KMIN")));
                copyIfSet(pk.field(QStringLiteral("RCPKZT_KMAX")),
                          st.ind->field(p + QStringLiteral("KMAX")));
            }
            pk.field(QStringLiteral("RCPKZT_BALMIN"))
                .setAsBoolean(st.ind->field(p + QStringLiteral("BALMIN")).asBoolean());
            pk.field(QStringLiteral("RCPKZT_BALMAX"))
                .setAsBoolean(st.ind->field(p + QStringLiteral("BALMAX")).asBoolean());
            pk.field(QStringLiteral("RCPKZT_PRINT"))
                .setAsBoolean(st.ind->field(p + QStringLiteral("PRINT")).asBoolean());
            pk.post();
        }
    }
    // b. Every ration observes dry matter.
    appendDmRow();
    // c. Parameter values.
    if (st.params) {
        const QString &p = st.paramsP;
        FilteredRead r(*st.params, rationFilter(p, animal, code));
        // Recalculation is held off while the values go in one by one, since a formula could
        // otherwise be worked out from a mix of category and ration values. LoadDjb runs
        // RecalcFormulas once they are all in.
        s.ParamRecalcOn = false;
        for (; !st.params->eof(); st.params->next()) {
            const Field &v = st.params->field(p + QStringLiteral("STOIN"));
            // A parameter stored without a value keeps the one LoadRationParams gave it.
            if (v.isNull())
                continue;
            if (!s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"),
                                      st.params->field(p + QStringLiteral("PCODE")).asInteger()))
                continue;
            s.DParamTable.edit();
            s.DParamTable.field(QStringLiteral("DPARAM_STOIN")).setAsFloat(v.asFloat());
            s.DParamTable.post();
        }
        s.ParamRecalcOn = true;
    }
    // d. Formula terms.
    if (st.terms) {
        FilteredRead r(*st.terms, rationFilter(st.termsP, animal, code),
                       st.termsP + QStringLiteral("ORDER"));
        copyTerms(*st.terms, st.termsP);
    }
    // e.
    s.PkztCalcMode = RationSession::CalcAll;
    if (kind == RationSession::BaseRation)
        s.ParamCalcOn = true;
    // The other kinds are handled later by checkBalancingFlags, which goes by their formulas. A
    // concentrate has fixed limits instead, so its flags are settled here from those fields.
    if (!full) {
        // A concentrate balances only the limits it has.
        const Field &kmin = pk.field(QStringLiteral("RCPKZT_KMIN"));
        const Field &kmax = pk.field(QStringLiteral("RCPKZT_KMAX"));
        for (pk.first(); !pk.eof(); pk.next()) {
            pk.edit();
            Field &bmin = pk.field(QStringLiteral("RCPKZT_BALMIN"));
            Field &bmax = pk.field(QStringLiteral("RCPKZT_BALMAX"));
            bmin.setAsBoolean(bmin.asBoolean() && !kmin.isNull());
            bmax.setAsBoolean(bmax.asBoolean() && !kmax.isNull());
            pk.post();
        }
    }
    // f. Ingredients.
    {
        // The tables that PutSrvnInRation works with are opened once for the whole loop and closed
        // after it, not for each ingredient.
        openPutTables(animal);
        const QString &p = st.srvnP;
        FilteredRead r(*st.srvn, rationFilter(p, animal, code), p + QStringLiteral("ORDER"));
        Table &sv = s.RcSrvnTable;
        Table &catalogue = DM->SrvnTable;
        const bool catOpen = catalogue.active();
        if (!catOpen)
            catalogue.open();
        int order = 0;
        auto f = [&](const char *name) -> const Field & {
            return st.srvn->field(p + QString::fromLatin1(name));
        };
        for (; !st.srvn->eof(); st.srvn->next()) {
            const qint32 sc = f("SCODE").asInteger();
            // An ingredient that has left the catalogue is dropped from the ration, and the orders
            // of the rest close up as with the indicators.
            if (!catalogue.locate(QStringLiteral("SRVN_CODE"), sc))
                continue;
            sv.append();
            sv.field(QStringLiteral("RCSRVN_CODE")).setAsInteger(sc);
            sv.field(QStringLiteral("RCSRVN_ORDER")).setAsInteger(++order);
            copyIfSet(sv.field(QStringLiteral("RCSRVN_KOLICH")), f("KOLICH"));
            copyIfSet(sv.field(QStringLiteral("RCSRVN_CENA")), f("CENA"));
            if (full) {
                copyIfSet(sv.field(QStringLiteral("RCSRVN_MIN")), f("MIN"));
                copyIfSet(sv.field(QStringLiteral("RCSRVN_MAX")), f("MAX"));
                copyIfSet(sv.field(QStringLiteral("RCSRVN_MINSU")), f("MINSU"));
                copyIfSet(sv.field(QStringLiteral("RCSRVN_MAXSU")), f("MAXSU"));
                if (kind == RationSession::FullRation) {
                    copyIfSet(sv.field(QStringLiteral("RCSRVN_SUOBM")), f("SUOBM"));
                    copyIfSet(sv.field(QStringLiteral("RCSRVN_SUKNC")), f("SUKNC"));
                }
                // Limit formulas go through the same conversion as the terms. An empty result
                // leaves the field unset.
                for (const char *side : {"FMIN", "FMAX"}) {
                    const QString stored = memoFirstLine(f(side));
                    QString shown;
                    if (!stored.isEmpty())
                        LoadConvert(stored, FormulaParams, shown);
                    if (!shown.isEmpty())
                        sv.field(QStringLiteral("RCSRVN_") + QString::fromLatin1(side))
                            .setAsString(shown);
                }
            } else {
                // The stored fields are called MIN and MAX for a concentrate too, but in the
                // working row they belong in KMIN and KMAX, not in RCSRVN_MIN and RCSRVN_MAX.
                copyIfSet(sv.field(QStringLiteral("RCSRVN_KMIN")), f("MIN"));
                copyIfSet(sv.field(QStringLiteral("RCSRVN_KMAX")), f("MAX"));
            }
            sv.field(QStringLiteral("RCSRVN_BALMIN")).setAsBoolean(f("BALMIN").asBoolean());
            sv.field(QStringLiteral("RCSRVN_BALMAX")).setAsBoolean(f("BALMAX").asBoolean());
            copyIfSet(sv.field(QStringLiteral("RCSRVN_FIXED")), f("FIXED"));
            sv.post();
            bool placed = false, formulaLimits = false;
            // The ingredient's row is already posted with its saved quantity, price and limits. In
            // DefaultSrvn the same call also puts in the row itself, which is why the switches
            // differ.
            PutSrvnInRation(kind, animal, sc, false, true, true, false, true, false, false, false,
                            1, placed, formulaLimits);
            if (m_host.markInRation)
                m_host.markInRation(sc);
        }
        if (!catOpen)
            catalogue.close();
        closePutTables();
    }
    // g. Components as they were saved.
    if (st.comps) {
        FilteredRead r(*st.comps, rationFilter(QStringLiteral("ROKALL_"), animal, code));
        Table &o = s.ROsnKncTable;
        for (; !st.comps->eof(); st.comps->next()) {
            o.append();
            o.field(QStringLiteral("ROSNKNC_SCODE"))
                .setValue(st.comps->field(QStringLiteral("ROKALL_SCODE")).value());
            o.field(QStringLiteral("ROSNKNC_OKCODE"))
                .setValue(st.comps->field(QStringLiteral("ROKALL_OKCODE")).value());
            o.field(QStringLiteral("ROSNKNC_KOMPCODE"))
                .setValue(st.comps->field(QStringLiteral("ROKALL_KOMPCODE")).value());
            copyIfSet(o.field(QStringLiteral("ROSNKNC_KOLICH")),
                      st.comps->field(QStringLiteral("ROKALL_KOLICH")));
            o.post();
        }
    }
    // h. Dry-matter limits.
    if (st.sums) {
        addRestrRows();
        const QString &p = st.sumsP;
        FilteredRead r(*st.sums, rationFilter(p, animal, code));
        for (; !st.sums->eof(); st.sums->next()) {
            if (!s.RestrTable.locate(QStringLiteral("RESTR_CODE"),
                                     st.sums->field(p + QStringLiteral("VIDCODE")).asInteger()))
                continue;
            s.RestrTable.edit();
            for (const char *side : {"MIN", "MAX"}) {
                const QString sd = QString::fromLatin1(side);
                const QString stored = memoFirstLine(st.sums->field(p + QStringLiteral("F") + sd));
                QString shown;
                if (!stored.isEmpty())
                    LoadConvert(stored, FormulaParams, shown);
                Field &fx = s.RestrTable.field(QStringLiteral("RESTR_F") + sd);
                Field &bx = s.RestrTable.field(QStringLiteral("RESTR_B") + sd);
                // A limit without a formula cannot be applied, so its flag goes off even if it was
                // stored as on. With a formula the stored flag is kept, so the user's choice to
                // leave a limit unused survives.
                if (shown.isEmpty()) {
                    fx.clear();
                    bx.setAsBoolean(false);
                } else {
                    fx.setAsString(shown);
                    bx.setAsBoolean(st.sums->field(p + QStringLiteral("B") + sd).asBoolean());
                }
            }
            s.RestrTable.post();
        }
    }
    // i. Values the ration keeps in its own files; files that are there but
    // cannot serve are said, since the catalogue's values stand in for them
    // and the next save would make those the ration's own. Files whose put in
    // place cannot be finished do not serve either: the ration opens with the
    // database's values, and the next opening tries again.
    const bool withCells = s.matrix()->dataColCount() > 0 && s.matrix()->dataRowCount() > 0;
    // An unfinished replacement of the files is completed before they are tested or read. Without
    // cells in the matrix there are no values to stand in for, so no warning is shown. On the
    // early return LocalValues stays false, as LoadDjb set it.
    if (!RecoverLocalHrSt(code, kind)) {
        if (withCells)
            Dialogs::warning(LocalHrStNotInPlace());
        return;
    }
    if (withCells && LocalHrStDamaged(code, kind))
        Dialogs::warning(LocalHrStUnreadable());
    // Has to follow the ingredients, because it fills cells of rows that PutSrvnInRation has put
    // into the matrix. LocalValues is set just when the reading succeeded.
    if (LoadLocalHrSt(*s.matrix(), code, kind))
        s.matrix()->LocalValues = true;
}

// Builds a new ration by what is kept. Without the old indicators they come from the category's
// norms. With them but without the ingredients, the values those gave are emptied. With both kept,
// the totals alone are reset. Standard ingredients are added at the end, when the indicators are
// in place.
void RationCompose::newRationSteps(quint8 kind, qint32 animal, bool keepIndicators,
                                   bool keepIngredients, int layoutChoice)
{
    s.DjbTotalKol = 0.0;
    s.DjbTotalCena = 0.0;
    Table &pk = s.RcPkztTable;
    if (!keepIndicators) {
        Table &n = DM->NPkAllTable;
        FilteredRead r(n, categoryFilter(QStringLiteral("NPKALL_ACODE"), animal),
                       QStringLiteral("NPKALL_ORDER"));
        auto f = [&](const char *name) -> const Field & {
            return n.field(QStringLiteral("NPKALL_") + QString::fromLatin1(name));
        };
        int order = 0;
        for (; !n.eof(); n.next()) {
            const qint32 pc = f("PCODE").asInteger();
            if (!pkztInfo(pc))
                continue;
            // Of the category's norms a concentrate takes just the indicators marked for it. The
            // skipped ones use up no order number.
            if (kind == RationSession::Concentrate && !f("KNC").asBoolean())
                continue;
            int dim = 0, prec = 0;
            bool mismatch = false;
            applyMeasure(pc, f("DIM").asInteger(), f("PREC").asInteger(), QStringLiteral("норма"),
                         dim, prec, mismatch);
            pk.append();
            pk.field(QStringLiteral("RCPKZT_CODE")).setAsInteger(pc);
            pk.field(QStringLiteral("RCPKZT_ORDER")).setAsInteger(++order);
            pk.field(QStringLiteral("RCPKZT_DIM")).setAsInteger(dim);
            if (kind == RationSession::Concentrate) {
                // One decimal more than the norm: a concentrate's values are
                // per kg of a mixture that is a part of the ration.
                const int np = f("PREC").asInteger();
                // A norm precision of 2 becomes 3. A precision of -1 becomes 1 and not 0, which
                // plain adding would give. After a unit mismatch the catalogue's precision is
                // taken as it is, without the extra decimal.
                pk.field(QStringLiteral("RCPKZT_PREC"))
                    .setAsInteger(mismatch ? prec : (np == -1 ? 1 : np + 1));
                copyIfSet(pk.field(QStringLiteral("RCPKZT_KMIN")), f("KMIN"));
                copyIfSet(pk.field(QStringLiteral("RCPKZT_KMAX")), f("KMAX"));
                // The norm's limits are plain values here, so the flags can follow them at once: a
                // limit that is present is balanced and a missing one is not.
                pk.field(QStringLiteral("RCPKZT_BALMIN")).setAsBoolean(!f("KMIN").isNull());
                pk.field(QStringLiteral("RCPKZT_BALMAX")).setAsBoolean(!f("KMAX").isNull());
                pk.field(QStringLiteral("RCPKZT_YESMINUS")).setAsBoolean(false);
                pk.field(QStringLiteral("RCPKZT_YESPLUS")).setAsBoolean(false);
            } else {
                pk.field(QStringLiteral("RCPKZT_PREC")).setAsInteger(prec);
                copyIfSet(pk.field(QStringLiteral("RCPKZT_MINUS")), f("MINUS"));
                copyIfSet(pk.field(QStringLiteral("RCPKZT_PLUS")), f("PLUS"));
                copyIfSet(pk.field(QStringLiteral("RCPKZT_TOWARD")), f("TOWARD"));
                // A "- %" from the norm is applied at once just for dry matter. For another
                // indicator it is copied and shown but left switched off, while "+ %" is switched
                // on wherever the norm has one. So a row with -5 and 10 starts with the plus
                // tolerance alone in use.
                pk.field(QStringLiteral("RCPKZT_YESMINUS"))
                    .setAsBoolean(pc == DM->SuhoCode && !f("MINUS").isNull());
                pk.field(QStringLiteral("RCPKZT_YESPLUS")).setAsBoolean(!f("PLUS").isNull());
                // An indicator marked OSN but neither FULL nor KNC is balanced in a base ration
                // and not in a full one. Both flags are set without looking at the limits, since
                // checkBalancingFlags later takes them from rows that have none.
                const bool bal =
                    kind == RationSession::FullRation
                        ? (f("FULL").asBoolean() || (f("OSN").asBoolean() && f("KNC").asBoolean()))
                        : f("OSN").asBoolean();
                pk.field(QStringLiteral("RCPKZT_BALMIN")).setAsBoolean(bal);
                pk.field(QStringLiteral("RCPKZT_BALMAX")).setAsBoolean(bal);
            }
            pk.field(QStringLiteral("RCPKZT_PRINT")).setAsBoolean(true);
            pk.post();
        }
        if (kind != RationSession::Concentrate) {
            {
                // Comes after the indicator rows are in, because copyTerms keeps just the terms
                // whose ends it finds there.
                FilteredRead t(DM->NDpndTable,
                               categoryFilter(QStringLiteral("NDPND_ACODE"), animal));
                copyTerms(DM->NDpndTable, QStringLiteral("NDPND_"));
            }
            appendDmRow();
            s.PkztCalcMode = RationSession::CalcAll;
            s.ParamCalcOn = true;
            addRestrRows();
            Table &sum = DM->NSumAllTable;
            FilteredRead t(sum, categoryFilter(QStringLiteral("NSUMALL_ACODE"), animal));
            for (; !sum.eof(); sum.next()) {
                if (!s.RestrTable.locate(QStringLiteral("RESTR_CODE"),
                                         sum.field(QStringLiteral("NSUMALL_VIDCODE")).asInteger()))
                    continue;
                s.RestrTable.edit();
                for (const char *side : {"MIN", "MAX"}) {
                    const QString sd = QString::fromLatin1(side);
                    const QString stored =
                        memoFirstLine(sum.field(QStringLiteral("NSUMALL_F") + sd));
                    QString shown;
                    if (!stored.isEmpty())
                        LoadConvert(stored, FormulaParams, shown);
                    Field &fx = s.RestrTable.field(QStringLiteral("RESTR_F") + sd);
                    if (shown.isEmpty())
                        fx.clear();
                    else
                        fx.setAsString(shown);
                    // The norm supplies no flag of its own here, so a limit is in use exactly when
                    // it has a formula. A stored ration keeps its saved flag instead.
                    s.RestrTable.field(QStringLiteral("RESTR_B") + sd)
                        .setAsBoolean(!shown.isEmpty());
                }
                s.RestrTable.post();
            }
        } else {
            s.PkztCalcMode = RationSession::CalcAll;
        }
    } else if (!keepIngredients) {
        // The old ingredients are gone: so are the values they gave, the
        // premixes' parts among them, and the dry matter per feed group.
        for (pk.first(); !pk.eof(); pk.next()) {
            pk.edit();
            pk.field(QStringLiteral("RCPKZT_STOIN")).clear();
            pk.field(QStringLiteral("RCPKZT_PRESTOIN")).clear();
            pk.post();
        }
        s.ExactValues.clear();
        Table &restr = s.RestrTable;
        // LoadDjb closes this table and opens it again for full and base rations alone, so for a
        // concentrate there is nothing to empty.
        if (restr.active()) {
            for (restr.first(); !restr.eof(); restr.next()) {
                restr.edit();
                restr.field(QStringLiteral("RESTR_KOLICH")).clear();
                restr.post();
            }
        }
        s.ParamCalcOn = true;
    }
    // Layouts from 3 up leave a new full ration without standard ingredients. The other two kinds
    // have a fixed layout and get theirs whenever the old ingredients are not kept.
    if (!keepIngredients && (kind != RationSession::FullRation || layoutChoice < 3))
        DefaultSrvn(kind, animal, layoutChoice);
}

// Puts the category's standard ingredients in from the nodes of the host's tree, as one unit:
// either the qualifying ones are added or an exception leaves the ration as before. Without a tree
// callback nothing is added. The indicators and the matrix columns must be ready.
void RationCompose::DefaultSrvn(quint8 kind, qint32 animal, int layoutChoice)
{
    if (!m_host.treeNodes)
        return;
    qint32 current = 0;
    FreezeSrvn(current, RationSession::CalcCatalogue);
    openPutTables(animal);
    // For a base ration or a concentrate the image and the vid both decide. For a full ration the
    // image alone does, by the layout. A node with image 13 and vid 1 is thus taken for a full
    // ration in layouts 0 and 2 but not for a base ration.
    auto qualifies = [&](const RationTreeNode &n) {
        const int im = n.image;
        if (kind == RationSession::BaseRation)
            return (im == 13 || im == 14) && n.vid != 1 && n.vid != 2;
        if (kind == RationSession::Concentrate)
            return (im == 9 || im == 14) && n.vid != 1 && n.vid != 2;
        switch (layoutChoice) {
        case 0:
            return im == 9 || im == 13 || im == 14;
        case 1:
            return im == 9 || im == 14;
        case 2:
            return im == 13 || im == 14;
        default:
            return false;
        }
    };
    // A refusal part-way leaves the ration as it was: the rows put in are
    // rolled back, the insert cancelled, the matrix without their rows and
    // the table following its grid again; the caller clears the marks.
    RationMatrix *m = s.matrix();
    // The matrix lives in memory and is not covered by the database transaction, so the codes it
    // held at the start are noted to tell its old rows from those added here.
    std::set<qint32> hadRows;
    if (m)
        for (int r = 1; r <= m->dataRowCount(); ++r)
            hadRows.insert(m->rowCode(r));
    db::Transaction transaction;
    try {
        for (const RationTreeNode &n : m_host.treeNodes()) {
            // An ingredient that is already in the ration is passed over, so one that appears at
            // several nodes of the tree is put in once.
            if (!qualifies(n) || srvnInRation(n.code))
                continue;
            bool placed = false, formulaLimits = false;
            PutSrvnInRation(kind, animal, n.code, true, true, true, true, true, true, true, true,
                            255, placed, formulaLimits);
            if (placed && m_host.markInRation)
                m_host.markInRation(n.code);
        }
        transaction.commit();
    } catch (...) {
        Table &sv = s.RcSrvnTable;
        // A row still being inserted or edited is not yet posted, so it is cancelled before the
        // rollback deals with the posted ones.
        if (sv.state() == Table::State::Insert || sv.state() == Table::State::Edit)
            sv.cancel();
        transaction.rollback();
        // Goes from the last row to the first, so a removal does not shift the rows still to be
        // tested.
        if (m)
            for (int r = m->dataRowCount(); r >= 1; --r)
                if (!hadRows.count(m->rowCode(r)))
                    m->removeRow(r);
        closePutTables();
        ThawSrvn(current);
        throw;
    }
    closePutTables();
    // On success the table stays on the last ingredient, so the thaw is given 0 and not the row
    // remembered at the start, which the failure path goes back to.
    s.RcSrvnTable.last();
    ThawSrvn(0);
}

// Removes a row of the matrix alone and leaves the ingredient table as it is. Rows count from 1,
// and a number out of range or a missing matrix is ignored.
void RationCompose::DelSpRow(int row)
{
    RationMatrix *m = s.matrix();
    if (m && row >= 1 && row <= m->dataRowCount())
        m->removeRow(row);
}

// Clears a TOWARD that points to an indicator the ration does not have, for instance one that left
// the catalogue. The codes are gathered in a first pass, because the indicator referred to may
// stand in a later row. A concentrate is skipped, as its rows are loaded without this field.
void RationCompose::CheckToward()
{
    Table &t = s.RcPkztTable;
    if (s.DjbKind == RationSession::Concentrate || t.isEmpty())
        return;
    std::set<qint32> codes;
    const Field &code = t.field(QStringLiteral("RCPKZT_CODE"));
    for (t.first(); !t.eof(); t.next())
        codes.insert(code.asInteger());
    Field &toward = t.field(QStringLiteral("RCPKZT_TOWARD"));
    for (t.first(); !t.eof(); t.next()) {
        if (toward.isNull())
            continue;
        const qint32 v = toward.asInteger();
        // Zero and negative codes are cleared as well. With indicators 3 and 5 in the ration, a
        // TOWARD of 5 stays and one of 8 is emptied.
        if (v > 0 && codes.count(v))
            continue;
        t.edit();
        toward.clear();
        t.post();
    }
}
