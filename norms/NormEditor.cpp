/*
 * Loads the norm of one animal category from the stored tables into work tables, supplies their
 * calculated fields and writes the edited result back. Create empties and opens the work tables,
 * FillNormSrvn then adds the ingredient rows, and LoadForShow or LoadNorms fills in the norm, so
 * the three have to run in this order. SaveNorms first posts rows still in edit and then writes
 * the four parts in one transaction. NormPkztList, the codes of the indicators in the norm, is
 * shared by loading, display and saving to tell whether a reference to another indicator holds.
 * The CalcOn flags silence the calculated fields during bulk passes, and AllowInsert is up only
 * while the code itself appends a row.
 */
#include "norms/NormEditor.h"

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/StrUtil.h"
#include "core/utility.h"
#include "norms/NormWorkTables.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "ration/RationWorkTables.h"

#include <QSet>

using db::Field;
using db::Table;

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// A stored table filtered on its category field, open for the scope and closed
// and unfiltered afterwards, also when an error ends the scope.
class CategoryScope {
public:
    // The table is closed before the filter is set, so that opening it reads the rows through the
    // new filter. For category 7 and NPKALL_ACODE the filter is NPKALL_ACODE='7'. The save methods
    // rely on it: they locate by indicator, ingredient or parameter code alone and expect rows of
    // this category.
    CategoryScope(Table &t, const QString &field, int category) : m_t(t)
    {
        m_t.close();
        m_t.setFilter(field + QStringLiteral("='") + QString::number(category) +
                      QStringLiteral("'"));
        m_t.setFiltered(true);
        m_t.open();
    }
    ~CategoryScope()
    {
        m_t.close();
        m_t.setFiltered(false);
        m_t.setFilter(QString());
    }
    // A copy would close the table and drop its filter at the end of its own life, while the first
    // scope is still reading from it.
    CategoryScope(const CategoryScope &) = delete;
    CategoryScope &operator=(const CategoryScope &) = delete;

private:
    Table &m_t;
};

// Flags set for the scope and put back at its end.
class FlagScope {
public:
    // The old value is taken before the new one is set. After an early restore the destructor
    // writes the same old value once more, so a change made to the flag in between is lost.
    FlagScope(bool &flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagScope() { restore(); }
    // The flag as it was, before the scope ends.
    void restore() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

// The controls of a table disabled for the scope.
class ControlsOff {
public:
    // The destructor does the enabling, so the controls come back on an exception too. For
    // NrSrvnTable this also holds back SrvnScrolled, whose handler tests controlsDisabled.
    explicit ControlsOff(Table &t) : m_t(t) { m_t.disableControls(); }
    ~ControlsOff() { m_t.enableControls(); }

private:
    Table &m_t;
};

// Insert counts as well as Edit: in both states a row is pending that has to be ended by a post or
// a cancel.
bool isEditing(Table &t)
{
    return t.state() == Table::State::Edit || t.state() == Table::State::Insert;
}

// The first line of a memo.
QString firstLine(const QString &memo)
{
    // Without a line feed the whole memo is the line. With one, "a+b\r\nnote" is cut to "a+b\r",
    // and the carriage return is then chopped off.
    const qsizetype nl = memo.indexOf(QLatin1Char('\n'));
    QString line = nl < 0 ? memo : memo.left(nl);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// A stored formula (first line of the memo) in display form; NULL when none.
QVariant displayFormula(const Field &memo)
{
    // A NULL memo, an empty first line and a conversion without result all give an invalid
    // QVariant, so the caller needs no test of its own before setting the field.
    if (memo.isNull())
        return QVariant();
    const QString line = firstLine(memo.asString());
    if (line.isEmpty())
        return QVariant();
    QString shown;
    LoadConvert(line, FormulaParams, shown);
    return shown.isEmpty() ? QVariant() : QVariant(shown);
}

// A formula in display form as one line of stored form; NULL when empty.
QVariant storedFormula(const QVariant &text, bool blanksAreEmpty)
{
    // With blanksAreEmpty a text of blanks counts as no formula. The ingredient formulas are saved
    // that way; the general restrictions and the term coefficients pass false, so such a text goes
    // on to SaveConvert.
    const QString s = text.toString();
    if (s.isEmpty() || (blanksAreEmpty && RemoveBlanks(s).isEmpty()))
        return QVariant();
    QString stored;
    // A formula that cannot be converted ends the save with an error that names it. As SaveNorms
    // calls this inside its transaction, the commit is then not reached.
    if (!SaveConvert(s, FormulaParams, stored))
        throw db::DbError(QStringLiteral("Неправилна формула: ") + s);
    return stored.isEmpty() ? QVariant() : QVariant(stored);
}

// Sets a field only when its value differs, so that an unchanged row is
// written back as it was.
void put(Field &f, const QVariant &v)
{
    // Validity is compared before the values, so that no value and a value of 0 count as different
    // and the change between them is written.
    const QVariant old = f.value();
    if (old.isValid() != v.isValid() || (v.isValid() && old != v))
        f.setValue(v);
}

// Gives an invalid QVariant for a NULL field whatever value() returns for it, so that NULL is
// copied as NULL and does not turn into a zero or an empty text.
QVariant given(const Field &f)
{
    return f.isNull() ? QVariant() : f.value();
}

} // namespace

// Appends one row, filled by the callback, with AllowInsert up for just that long. The flag is set
// to false afterwards and not put back to its former value, so calls must not be nested: the inner
// one would end the permission of the outer one.
void NormEditor::appending(Table &t, const std::function<void()> &fill)
{
    AllowInsert = true;
    try {
        t.append();
        fill();
        t.post();
    } catch (...) {
        AllowInsert = false;
        // The append itself may have failed, and then there is no pending row to cancel. A row
        // that was begun is dropped, so that the table does not stay in insert state.
        if (isEditing(t))
            t.cancel();
        throw;
    }
    AllowInsert = false;
}

NormEditor::NormEditor()
{
    auto declare = [](Table &t, const db::TableDef &def, const char *name) {
        t.setTableDef(def);
        t.setObjectName(S(name));
    };
    declare(NrPkztTable, NormWorkTableDef(S(NormTables::Pkzt)), "NrPkztTable");
    declare(NADpndTable, NormWorkTableDef(S(NormTables::ADpnd)), "NADpndTable");
    // This one takes its structure from the ration's work tables, unlike its neighbours, so a
    // change of that definition reaches the norm editor too.
    declare(LDpndTable, RationWorkTableDef(S(RationTables::LDpnd)), "LDpndTable");
    declare(DParamTable, NormWorkTableDef(S(NormTables::Param)), "DParamTable");
    declare(NrSrvnTable, NormWorkTableDef(S(NormTables::Srvn)), "NrSrvnTable");
    declare(NRestrTable, NormWorkTableDef(S(NormTables::Restr)), "NRestrTable");
    declare(NOsnKncTable, NormWorkTableDef(S(NormTables::OsnKnc)), "NOsnKncTable");
    declare(SNoteTable, NormWorkTableDef(S(NormTables::SNote)), "SNoteTable");
    // The structure is copied from the catalogue table, which exists only with DM; without it
    // PListTable stays without a definition.
    if (DM)
        declare(PListTable, DM->PokazTable.tableDef(), "PListTable");

    // The handlers hold this and the grids below hold the addresses of the member tables, so the
    // editor has to stay at one address while they are in use.
    NrPkztTable.onCalcFields = [this](Table &t) { calcPkzt(t); };
    DParamTable.onCalcFields = [this](Table &t) { calcParam(t); };
    LDpndTable.onCalcFields = [this](Table &t) { calcLDpnd(t); };
    NrSrvnTable.onCalcFields = [this](Table &t) { calcSrvn(t); };
    NRestrTable.onCalcFields = [this](Table &t) { calcRestr(t); };
    NOsnKncTable.onCalcFields = [this](Table &t) {
        if (NormComponentsCalcOn)
            t.field(S("NOSNKNC_CalcNAME"))
                .setAsString(m_srvnNames.value(t.field(S("NOSNKNC_KOMPCODE")).asInteger()));
    };
    NrPkztTable.beforePost = [this](Table &t) { ValidatePkztRow(t); };
    LDpndTable.beforePost = [this](Table &t) { coefficientBeforePost(t); };
    LDpndTable.afterPost = [this](Table &t) { coefficientAfterPost(t); };

    // The terms follow the current indicator while the filter is on.
    NADpndTable.onFilterRecord = [this](Table &t) {
        return NrPkztTable.active() && !NrPkztTable.isEmpty() &&
               t.field(S("NADPND_DCODE")).asInteger() ==
                   NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    };
    // The filter of NADpndTable compares with the current indicator row, so a move to another
    // indicator has to refresh the terms. With NrPkztCalcOn off or the filter off nothing is
    // refreshed, which spares the bulk passes a refresh for each row.
    NrPkztTable.afterScroll = [this](Table &) {
        if (NrPkztCalcOn && NADpndTable.active() && NADpndTable.filtered())
            NADpndTable.refresh();
    };
    // The information panel follows the current raw material, not during bulk work.
    NrSrvnTable.afterScroll = [this](Table &t) {
        if (SrvnScrolled && NOsnKncTable.active() && SNoteTable.active() && !t.controlsDisabled())
            SrvnScrolled();
    };
    auto changed = [this](Table &) { NormChanged = true; };
    // The indicator table needs its own handler, because the end of an edit must also clear
    // PkztGridEditing. A cancel clears it as well but does not count as a change of the norm.
    NrPkztTable.afterPost = [this](Table &) {
        NormChanged = true;
        PkztGridEditing = false;
    };
    NrPkztTable.afterCancel = [this](Table &) { PkztGridEditing = false; };
    NADpndTable.afterPost = changed;
    NrSrvnTable.beforePost = [this](Table &t) { srvnBeforePost(t); };
    NrSrvnTable.afterPost = [this](Table &t) { srvnAfterPost(t); };
    NrSrvnTable.afterCancel = [this](Table &t) { srvnAfterCancel(t); };
    NRestrTable.beforePost = [this](Table &t) { restrBeforePost(t); };
    NRestrTable.afterPost = [this](Table &t) { restrAfterPost(t); };
    NRestrTable.afterCancel = [this](Table &t) { restrAfterCancel(t); };
    DParamTable.afterPost = changed;
    PkztGrid.table = &NrPkztTable;
    DpndGrid.table = &LDpndTable;
    ParamGrid.table = &DParamTable;
    SrvnGrid.table = &NrSrvnTable;
}

NormEditor::~NormEditor()
{
    // NormPkztList holds bare pointers to objects owned by m_twins. Emptying it here means that no
    // entry is left pointing to an object already destroyed, whichever member goes first.
    NormPkztList.clear();
}

// Reads the catalogues into hashes by code, so that the calculated fields take names, signs and
// units from memory. A later change in the catalogue is not seen until the next call, which Create
// makes.
void NormEditor::RefreshCatalogue()
{
    m_indicators.clear();
    m_params.clear();
    m_paramUnits.clear();
    m_srvnNames.clear();
    auto session = db::Session::current();
    {
        // The first column has a blank in its name, so it must stay in double quotes to be read as
        // one identifier.
        db::Statement st(
            session.get(),
            QStringLiteral("SELECT \"PKZT_CODE ID\", PKZT_NAME, PKZT_OZN, PKZT_DIM, "
                           "PKZT_DDIM, PKZT_PREC, PKZT_TOWARD, PKZT_ORDER FROM DPkzt"));
        while (st.step()) {
            Indicator i;
            i.name = st.text(1);
            i.ozn = st.text(2);
            i.dim = st.value(3).toInt();
            i.ddim = st.value(4).toInt();
            i.prec = st.value(5).toInt();
            // A NULL reference is kept as an invalid QVariant, so that it stays distinct from code
            // 0.
            i.toward = st.isNull(6) ? QVariant() : QVariant(st.value(6).toInt());
            i.order = st.value(7).toInt();
            m_indicators.insert(int(st.int64(0)), i);
        }
    }
    {
        // The left join keeps a parameter whose unit is not in DPARDIM; with an inner join it
        // would vanish from m_params, and LoadNormParams would skip its stored value.
        db::Statement st(
            session.get(),
            QStringLiteral("SELECT PARAM_CODE, PARAM_NAME, PARAM_OZN, PARDIM_NAME "
                           "FROM DPARAM LEFT JOIN DPARDIM ON PARDIM_CODE = PARAM_DIM"));
        while (st.step()) {
            m_params.insert(int(st.int64(0)), {st.text(1), st.text(2)});
            m_paramUnits.insert(int(st.int64(0)), st.text(3));
        }
    }
    {
        db::Statement st(session.get(),
                         QStringLiteral("SELECT SRVN_CODE, SRVN_NAME, SRVN_PREC, SRVN_OKCODE, "
                                        "SRVN_VID FROM DSrvn"));
        while (st.step()) {
            const int code = int(st.int64(0));
            m_srvnNames.insert(code, st.text(1));
            m_srvnPrec.insert(code, st.value(2).toInt());
            m_srvnOk.insert(code, st.value(3).toInt());
            m_srvnVid.insert(code, st.value(4).toInt());
        }
    }
}

// The pointer leads into m_indicators and holds only until RefreshCatalogue refills it. It is null
// for a code that is not in the catalogue, for instance one that an old norm still names, so
// callers have to test it.
const NormEditor::Indicator *NormEditor::indicator(int code) const
{
    const auto it = m_indicators.constFind(code);
    return it == m_indicators.constEnd() ? nullptr : &it.value();
}

// Brings the editor to its empty state with the work tables open. Whatever was in them is lost, so
// FillNormSrvn has to be called after it and not before. DParamTable is not emptied here because
// LoadNormParams does that itself on each load.
void NormEditor::Create()
{
    RefreshCatalogue();
    for (Table *t : {&NrPkztTable, &NrSrvnTable, &NRestrTable, &NADpndTable, &LDpndTable,
                     &SNoteTable, &NOsnKncTable}) {
        t->close();
        t->emptyTable();
    }
    NrPkztTable.setIndexFieldNames(S("NRPKZT_ORDER"));
    NADpndTable.setIndexFieldNames(S("NADPND_ORDER"));
    NrSrvnTable.setIndexFieldNames(S("NRSRVN_ORDER"));
    LDpndTable.setIndexFieldNames(S("LDPND_ORDER"));
    DParamTable.setIndexFieldNames(S("DPARAM_ORDER"));
    PListTable.setIndexFieldNames(S("PKZT_ORDER"));
    // The terms filter is on from the start, so only terms of the current indicator are seen. Code
    // that needs all terms has to switch it off with setTermsFilter.
    NADpndTable.setFiltered(true);
    SNoteTable.setFiltered(false);
    NOsnKncTable.setFiltered(false);
    NormComponentsCalcOn = false;
    for (Table *t :
         {&NrPkztTable, &NrSrvnTable, &NRestrTable, &NADpndTable, &SNoteTable, &NOsnKncTable})
        t->open();
    AllowInsert = false;
    NormView = 0;
    PkztCutCode = DpndCutCode = ParamCutCode = SrvnCutCode = -1;
    ParamGroupList.clear();
}

// Adds one row for each code, numbered 1, 2, 3 in the order given, and a row of texts for the
// ingredients that have any. It expects the emptied tables that Create leaves: the numbers start
// at 1 each time and no existing row is looked for.
void NormEditor::FillNormSrvn(const QList<int> &srvnCodes)
{
    FlagScope calc(NrSrvnCalcOn, false);
    ControlsOff off(NrSrvnTable), notesOff(SNoteTable);
    db::Transaction tx;
    auto session = db::Session::current();
    int order = 0;
    for (int code : srvnCodes) {
        ++order;
        appending(NrSrvnTable, [&] {
            NrSrvnTable.field(S("NRSRVN_CODE")).setAsInteger(code);
            NrSrvnTable.field(S("NRSRVN_ORDER")).setAsInteger(order);
        });
        db::Statement st(
            session.get(),
            QStringLiteral("SELECT SRVN_EDIT, SRVN_READ FROM DSrvn WHERE SRVN_CODE = ?"));
        st.bind(1, code);
        // An ingredient without either text gets no row in SNoteTable, so a code missing there
        // means that there is nothing to show.
        if (st.step() && (!st.isNull(0) || !st.isNull(1))) {
            const QVariant edit = st.value(0), read = st.value(1);
            appending(SNoteTable, [&] {
                SNoteTable.field(S("SNOTE_CODE")).setAsInteger(code);
                SNoteTable.field(S("SNOTE_EDIT")).setValue(edit);
                SNoteTable.field(S("SNOTE_READ")).setValue(read);
            });
        }
    }
    tx.commit();
    NrSrvnTable.first();
}

namespace {

// Each group's members by their order, a group's raw materials where the
// group stands.
void appendRawMaterials(db::Session &session, int owner, QList<int> &codes, int depth)
{
    // Stops the recursion if the owners should form a ring. Levels 0 to 64 are read; a group lying
    // deeper adds nothing to the list.
    if (depth > 64)
        return;
    // The members are read to the end and the statement is released before going deeper, so no
    // more than one query is open at a time, however deep the tree is.
    QList<QPair<int, bool>> members;
    {
        db::Statement st(&session, QStringLiteral("SELECT SRVN_CODE, SRVN_SRVN FROM DSrvn WHERE "
                                                  "SRVN_OWNER = ? ORDER BY SRVN_ORDER, SRVN_CODE"));
        st.bind(1, owner);
        while (st.step())
            members << qMakePair(int(st.int64(0)), st.value(1).toBool());
    }
    // A raw material adds its code, a group adds its members in its place: raw material 5, a group
    // with 2 and 3, then raw material 6 give 5, 2, 3, 6. A group that is its own owner is passed
    // over, as it would lead back to itself.
    for (const auto &[code, rawMaterial] : members) {
        if (rawMaterial)
            codes << code;
        else if (code != owner)
            appendRawMaterials(session, code, codes, depth + 1);
    }
}

} // namespace

QList<int> NormEditor::RawMaterialsInTreeOrder()
{
    // The walk starts at owner 0, the top of the tree. Without a session the list comes back
    // empty.
    QList<int> codes;
    if (auto session = db::Session::current())
        appendRawMaterials(*session, 0, codes, 0);
    return codes;
}

void NormEditor::Close()
{
    for (Table *t : {&NrPkztTable, &NrSrvnTable, &NRestrTable, &NADpndTable, &SNoteTable,
                     &NOsnKncTable, &DParamTable, &LDpndTable, &PListTable})
        t->close();
}

// ---- calculated fields ------------------------------------------------------

QString NormEditor::boundText(int code, bool minimum)
{
    // Builds the text of one bound of an indicator from its terms, in their order. The terms are
    // read with a query and not through NADpndTable, so that the filter and the current row of
    // that table stay as they are while a calculated field is being worked out.
    db::Statement st(db::Session::current().get(),
                     QStringLiteral("SELECT NADPND_OCODE, NADPND_MKOEF, NADPND_MINMAX FROM "
                                    "TDNADPND WHERE NADPND_DCODE = ? ORDER BY NADPND_ORDER"));
    st.bind(1, code);
    QString text, scratch;
    while (st.step()) {
        if (st.value(2).toBool() != minimum)
            continue;
        const int ocode = st.value(0).toInt();
        const QString coef = st.text(1);
        if (coef.isEmpty())
            continue;
        QString ozn;
        // Code 0 is the free term, which goes in without an indicator sign. A term of an indicator
        // missing from the catalogue is left out, since it has no sign to show.
        if (ocode > 0) {
            const Indicator *i = indicator(ocode);
            if (!i)
                continue;
            ozn = i->ozn;
        }
        // Each term is tried on a copy of the text. If it cannot be added, the text stays as it
        // was before this term, with no half-written piece, and the following terms are still
        // tried.
        QString attempt = text;
        bool ok = false;
        AppendDependencyTerm(coef, ozn, attempt, scratch, 255, ok);
        if (ok)
            text = attempt;
    }
    return text;
}

// Works out the display fields of an indicator row. With the flag off it returns at once, which
// matters in bulk passes: each full run makes two queries for the bounds and relies on
// NormPkztList being complete.
void NormEditor::calcPkzt(Table &t)
{
    if (!NrPkztCalcOn)
        return;
    const int code = t.field(S("NRPKZT_CODE")).asInteger();
    const Indicator *i = indicator(code);
    if (!i) {
        t.field(S("NRPKZT_CalcNAME")).clear();
        t.field(S("NRPKZT_CalcOZN")).clear();
        return;
    }
    t.field(S("NRPKZT_CalcNAME")).setAsString(i->name);
    t.field(S("NRPKZT_CalcOZN")).setAsString(i->ozn);
    if (!t.field(S("NRPKZT_PREC")).isNull())
        t.field(S("NRPKZT_CalcPREC"))
            .setAsString(PrecisionMask(t.field(S("NRPKZT_PREC")).asInteger()));
    const int dim = t.field(S("NRPKZT_DIM")).asInteger();
    // The unit is an index into AmountUnits, so it is checked against 1 to MaxMeasures before use;
    // with any other value no unit text is set.
    if (!t.field(S("NRPKZT_DIM")).isNull() && dim >= 1 && dim <= MaxMeasures)
        t.field(S("NRPKZT_CalcDIM")).setAsString(AmountUnits[dim].Name);
    t.field(S("NRPKZT_CalcMIN")).setAsString(boundText(code, true));
    t.field(S("NRPKZT_CalcMAX")).setAsString(boundText(code, false));
    QString toward;
    // SuhoCode and WlagaCode show no reference indicator. For the others a missing reference, or
    // one that is not in the norm, falls back to dry matter: with 12 in NRPKZT_TOWARD and no
    // indicator 12 in the norm, the sign of dry matter is shown.
    if (code != DM->SuhoCode && code != DM->WlagaCode) {
        int ref = t.field(S("NRPKZT_TOWARD")).asInteger();
        if (t.field(S("NRPKZT_TOWARD")).isNull() || !inNorm(ref))
            ref = DM->SuhoCode;
        // The sign comes from the list entry of the norm and not from the catalogue, so it stays
        // empty if the reference is not in the list, dry matter included.
        const int at = NormPkztList.indexOf(QString::number(ref));
        if (at >= 0)
            if (auto *twin = dynamic_cast<TTwinName *>(NormPkztList.object(at)))
                toward = twin->Ozn;
    }
    t.field(S("NRPKZT_CalcTOWARD")).setAsString(toward);
}

void NormEditor::calcParam(Table &t)
{
    if (!DParamCalcOn)
        return;
    const int code = t.field(S("DPARAM_PCODE")).asInteger();
    // A parameter that is not in the loaded catalogue leaves the name, sign and unit unset.
    const auto it = m_params.constFind(code);
    if (it == m_params.constEnd())
        return;
    t.field(S("DPARAM_CalcNAME")).setAsString(it->first);
    t.field(S("DPARAM_CalcOZN")).setAsString(it->second);
    t.field(S("DPARAM_CalcDIM")).setAsString(m_paramUnits.value(code));
}

// Code 0 is the free term: it gets a fixed name and neither sign nor unit, as it belongs to no
// indicator. This handler has no flag of its own and runs in bulk passes too.
void NormEditor::calcLDpnd(Table &t)
{
    const int code = t.field(S("LDPND_CODE")).asInteger();
    if (code == 0) {
        t.field(S("LDPND_CalcNAME")).setAsString(FreeTermName);
    } else if (const Indicator *i = indicator(code)) {
        t.field(S("LDPND_CalcNAME")).setAsString(i->name);
        t.field(S("LDPND_CalcOZN")).setAsString(i->ozn);
        const int dim = t.field(S("LDPND_DIM")).asInteger();
        if (dim > 0 && dim <= MaxMeasures)
            t.field(S("LDPND_CalcDIM")).setAsString(AmountUnits[dim].Name);
    }
}

void NormEditor::calcSrvn(Table &t)
{
    if (!NrSrvnCalcOn)
        return;
    // For an ingredient missing from the catalogue the lookups give an empty name and zeros, so
    // the row itself stays usable.
    const int code = t.field(S("NRSRVN_CODE")).asInteger();
    t.field(S("NRSRVN_CalcNAME")).setAsString(m_srvnNames.value(code));
    t.field(S("NRSRVN_CalcPREC")).setAsInteger(m_srvnPrec.value(code));
    t.field(S("NRSRVN_CalcOKCODE")).setAsInteger(m_srvnOk.value(code));
    t.field(S("NRSRVN_CalcVID")).setAsInteger(m_srvnVid.value(code));
}

void NormEditor::calcRestr(Table &t)
{
    const int code = t.field(S("NRESTR_CODE")).asInteger();
    // Groups 3 and 4 are the ones that have a name here; a group added to DMRestrGroups would show
    // an empty name until it gets a case of its own.
    t.field(S("NRESTR_CalcNAME"))
        .setAsString(code == 3   ? QStringLiteral("обем. фуражи")
                     : code == 4 ? QStringLiteral("конц. фуражи")
                                 : QString());
}

// ---- the list of the norm's indicators ---------------------------------------

bool NormEditor::inNorm(int code) const
{
    // The list keeps the codes as text, so the number is turned into text for the search: 15 is
    // looked for as "15".
    return NormPkztList.indexOf(QString::number(code)) >= 0;
}

// Adds an indicator unless its code is already there, so each code is in the list once and
// removing one entry is enough to take an indicator out of the norm.
void NormEditor::appendPkztEntry(int code, const QString &ozn)
{
    if (inNorm(code))
        return;
    auto twin = std::make_unique<TTwinName>();
    twin->Ozn = ozn;
    NormPkztList.add(QString::number(code), twin.get());
    // The list has only the bare address, and m_twins keeps the object alive. Moving the pointer
    // does not move the object, so the address given to the list stays good.
    m_twins.push_back(std::move(twin));
}

// Takes the code out of the list. The object behind it stays in m_twins until the list is next
// built anew, so it is not freed twice or too early. A code that is not there gives a message and
// no exception.
void NormEditor::removePkztEntry(int code)
{
    const int at = NormPkztList.indexOf(QString::number(code));
    if (at < 0) {
        Dialogs::error(QStringLiteral("Error #3 in NormNew. Contact to QUELB"));
        return;
    }
    if (!NormPkztList.object(at))
        Dialogs::error(QStringLiteral("Error #2 in NormNew. Contact to QUELB"));
    NormPkztList.remove(at);
}

void NormEditor::rebuildPkztList()
{
    // The list is emptied before its objects are freed, so it never points to freed ones.
    NormPkztList.clear();
    m_twins.clear();
    // The calculated fields look into the very list that is being filled here, so they are kept
    // off until it is complete.
    FlagScope calc(NrPkztCalcOn, false);
    for (NrPkztTable.first(); !NrPkztTable.eof(); NrPkztTable.next()) {
        const int code = NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
        const Indicator *i = indicator(code);
        appendPkztEntry(code, i ? i->ozn : QString());
    }
}

// ---- load ----------------------------------------------------------------------

void NormEditor::LoadNorms(int category, int copySource, bool copyPkzt, bool copySrvn,
                           bool copyRestr, bool copyParams)
{
    Hourglass hourglass;
    // Decides for each part which category it is read from. With source 7, category 4 and only
    // copyPkzt set, the indicators and their terms come from 7 and the other parts from 4. A
    // source below 1 means a plain load: source equals category, and the flags make no difference.
    const int source = copySource >= 1 ? copySource : category;
    auto from = [&](bool copied) { return source == category || copied ? source : category; };
    db::Transaction tx;
    // The flags go on again further down, each one when the rows its fields depend on are in
    // place.
    NrPkztCalcOn = false;
    NrSrvnCalcOn = false;
    ControlsOff pkztOff(NrPkztTable), termsOff(NADpndTable), srvnOff(NrSrvnTable),
        restrOff(NRestrTable);

    // Indicator norms.
    const int pkztFrom = from(copyPkzt);
    {
        Table &n = DM->NPkAllTable;
        CategoryScope scope(n, S("NPKALL_ACODE"), pkztFrom);
        for (n.first(); !n.eof(); n.next()) {
            const int code = n.field(S("NPKALL_PCODE")).asInteger();
            const Indicator *i = indicator(code);
            // An indicator that is no longer in the catalogue is left out of the loaded norm; the
            // next save then deletes its stored row as well.
            if (!i)
                continue;
            bool mismatch = false;
            WarnNormMeasureKindMismatch(n.field(S("NPKALL_DIM")).asInteger(), i->dim, i->name, code,
                                        mismatch);
            appending(NrPkztTable, [&] {
                Table &w = NrPkztTable;
                w.field(S("NRPKZT_CODE")).setAsInteger(code);
                w.field(S("NRPKZT_ORDER")).setValue(given(n.field(S("NPKALL_ORDER"))));
                // When the stored unit is of another kind than the catalogue's, unit and precision
                // are both taken from the catalogue, since a precision chosen for the other unit
                // would not fit. Otherwise the norm keeps its own pair.
                if (mismatch) {
                    w.field(S("NRPKZT_DIM")).setAsInteger(i->dim);
                    w.field(S("NRPKZT_PREC")).setAsInteger(i->prec);
                } else {
                    w.field(S("NRPKZT_DIM")).setValue(given(n.field(S("NPKALL_DIM"))));
                    w.field(S("NRPKZT_PREC")).setValue(given(n.field(S("NPKALL_PREC"))));
                }
                for (const char *f : {"MINUS", "PLUS", "TOWARD", "KMIN", "KMAX"})
                    w.field(S("NRPKZT_") + S(f)).setValue(given(n.field(S("NPKALL_") + S(f))));
                for (const char *f : {"OSN", "KNC", "FULL"})
                    w.field(S("NRPKZT_") + S(f))
                        .setAsBoolean(n.field(S("NPKALL_") + S(f)).asBoolean());
            });
        }
    }
    // Dry matter is always present.
    if (const Indicator *dm = indicator(DM->SuhoCode);
        dm && !NrPkztTable.locate(S("NRPKZT_CODE"), DM->SuhoCode)) {
        // The added row goes to the end, after the largest order in use; with no rows at all it
        // gets 1.
        int last = 0;
        for (NrPkztTable.first(); !NrPkztTable.eof(); NrPkztTable.next())
            last = std::max(last, NrPkztTable.field(S("NRPKZT_ORDER")).asInteger());
        appending(NrPkztTable, [&] {
            NrPkztTable.field(S("NRPKZT_CODE")).setAsInteger(DM->SuhoCode);
            NrPkztTable.field(S("NRPKZT_ORDER")).setAsInteger(last + 1);
            NrPkztTable.field(S("NRPKZT_DIM")).setAsInteger(dm->dim);
            NrPkztTable.field(S("NRPKZT_PREC")).setAsInteger(dm->prec);
            for (const char *f : {"OSN", "KNC", "FULL"})
                NrPkztTable.field(S("NRPKZT_") + S(f)).setAsBoolean(false);
        });
    }
    // The list has to be ready before the terms are read, because a term is kept only if its
    // indicators are found in it.
    rebuildPkztList();
    // Formula terms of the indicators in the norm.
    {
        Table &d = DM->NDpndTable;
        CategoryScope scope(d, S("NDPND_ACODE"), pkztFrom);
        // With the filter on, only terms of the current indicator would be visible, while terms of
        // all indicators are added and renumbered here.
        setTermsFilter(false);
        for (d.first(); !d.eof(); d.next()) {
            const int dcode = d.field(S("NDPND_DCODE")).asInteger();
            const int ocode = d.field(S("NDPND_OCODE")).asInteger();
            // Both indicators of a term have to be in the norm. Code 0 as the determining one is
            // the free term and needs no indicator.
            if (!inNorm(dcode) || (ocode != 0 && !inNorm(ocode)))
                continue;
            const QVariant coef = displayFormula(d.field(S("NDPND_MKOEF")));
            appending(NADpndTable, [&] {
                Table &w = NADpndTable;
                for (const char *f : {"ORDER", "DCODE", "DDIM", "ODIM", "MINMAX"})
                    w.field(S("NADPND_") + S(f)).setValue(given(d.field(S("NDPND_") + S(f))));
                w.field(S("NADPND_OCODE")).setAsInteger(ocode);
                w.field(S("NADPND_MKOEF")).setValue(coef);
            });
        }
    }
    // Renumbering: indicators 1..n, the terms of each indicator 1..m.
    {
        // The codes are collected in their order first and the table is then sorted by code.
        // Writing new orders while it is sorted by them would move rows under the loop. Orders 2,
        // 5, 9 become 1, 2, 3, and a row that already has the right number is not touched.
        QList<int> codes;
        for (NrPkztTable.first(); !NrPkztTable.eof(); NrPkztTable.next())
            codes << NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
        NrPkztTable.setIndexFieldNames(S("NRPKZT_CODE"));
        for (int i = 0; i < codes.size(); ++i) {
            NrPkztTable.locate(S("NRPKZT_CODE"), codes[i]);
            if (NrPkztTable.field(S("NRPKZT_ORDER")).asInteger() != i + 1) {
                NrPkztTable.edit();
                NrPkztTable.field(S("NRPKZT_ORDER")).setAsInteger(i + 1);
                NrPkztTable.post();
            }
        }
        NrPkztTable.setIndexFieldNames(S("NRPKZT_ORDER"));
        renumberTerms();
        // The list is built again from the collected codes, so that its entries follow the final
        // order of the indicators.
        NormPkztList.clear();
        m_twins.clear();
        for (int code : codes) {
            const Indicator *i = indicator(code);
            appendPkztEntry(code, i ? i->ozn : QString());
        }
    }
    // The filter and the calculated fields return only now that indicators, terms and list agree,
    // since calcPkzt reads all three.
    setTermsFilter(true);
    NrPkztCalcOn = true;
    NrPkztTable.first();
    DParamCalcOn = true;
    LoadNormParams(from(copyParams));

    // Raw-material restrictions and notes.
    {
        const int srvnFrom = from(copySrvn);
        Table &s = DM->NSrAllTable;
        Table &z = DM->NormZblTable;
        CategoryScope sScope(s, S("NSRALL_ACODE"), srvnFrom);
        CategoryScope zScope(z, S("NORMZBL_ACODE"), srvnFrom);
        // Notes and row positions are put into hashes by ingredient code, so the pass over the
        // ingredients can go straight to its row. The bookmarks are used only inside this block,
        // while the stored table stays open.
        QHash<int, QString> notes;
        for (z.first(); !z.eof(); z.next())
            notes.insert(z.field(S("NORMZBL_SCODE")).asInteger(),
                         z.field(S("NORMZBL_NOTE")).asString());
        QHash<int, db::Bookmark> rows;
        for (s.first(); !s.eof(); s.next())
            rows.insert(s.field(S("NSRALL_SCODE")).asInteger(), s.bookmark());
        NrSrvnTable.setIndexFieldNames(S("NRSRVN_ORDER"));
        for (NrSrvnTable.first(); !NrSrvnTable.eof(); NrSrvnTable.next()) {
            const int code = NrSrvnTable.field(S("NRSRVN_CODE")).asInteger();
            const auto it = rows.constFind(code);
            // An ingredient without a stored limits row keeps its empty work row, and a note is
            // not looked for either. This fits saveSrvn, which writes a limits row for each
            // ingredient that has a note.
            if (it == rows.constEnd())
                continue;
            s.gotoBookmark(it.value());
            NrSrvnTable.edit();
            for (const char *f : {"MINSU", "MAXSU", "MIN", "MAX", "KMIN", "KMAX"})
                NrSrvnTable.field(S("NRSRVN_") + S(f))
                    .setValue(given(s.field(S("NSRALL_") + S(f))));
            NrSrvnTable.field(S("NRSRVN_FMIN")).setValue(displayFormula(s.field(S("NSRALL_FMIN"))));
            NrSrvnTable.field(S("NRSRVN_FMAX")).setValue(displayFormula(s.field(S("NSRALL_FMAX"))));
            const auto note = notes.constFind(code);
            NrSrvnTable.field(S("NRSRVN_NOTE"))
                .setValue(note == notes.constEnd() || note->isEmpty() ? QVariant()
                                                                      : QVariant(note.value()));
            NrSrvnTable.post();
            // A row stored with limits in both bases keeps one basis per side.
            auto has = [this](const char *f) { return !NrSrvnTable.field(S(f)).isNull(); };
            // The first two arguments ask for MIN and MAX only where the SU limit of the same side
            // is absent. A row with both MIN and MINSU thus passes false for MIN and true for
            // MINSU, and the SU limit takes precedence.
            ReconcileSrvnLimits(has("NRSRVN_MIN") && !has("NRSRVN_MINSU"),
                                has("NRSRVN_MAX") && !has("NRSRVN_MAXSU"), has("NRSRVN_MINSU"),
                                has("NRSRVN_MAXSU"), false);
        }
        NrSrvnCalcOn = true;
    }
    // General restrictions.
    {
        // Each group gets a row even if nothing is stored for it, so that there is something to
        // edit. Stored rows of other groups find no match below and are passed over.
        for (qint8 group : DMRestrGroups)
            appending(NRestrTable,
                      [&] { NRestrTable.field(S("NRESTR_CODE")).setAsInteger(group); });
        Table &g = DM->NSumAllTable;
        CategoryScope scope(g, S("NSUMALL_ACODE"), from(copyRestr));
        for (g.first(); !g.eof(); g.next()) {
            if (!NRestrTable.locate(S("NRESTR_CODE"), g.field(S("NSUMALL_VIDCODE")).asInteger()))
                continue;
            // A stored bound counts only if it compares as greater than 0; otherwise the side is
            // left without a bound. saveRestr applies the same test on the way back.
            auto bound = [&](const char *f) {
                const Field &v = g.field(S(f));
                return !v.isNull() && RealCompare(2, v.asFloat(), 0) == 1 ? v.value() : QVariant();
            };
            NRestrTable.edit();
            NRestrTable.field(S("NRESTR_MIN")).setValue(bound("NSUMALL_MINSUW"));
            NRestrTable.field(S("NRESTR_MAX")).setValue(bound("NSUMALL_MAXSUW"));
            NRestrTable.field(S("NRESTR_FMIN"))
                .setValue(displayFormula(g.field(S("NSUMALL_FMIN"))));
            NRestrTable.field(S("NRESTR_FMAX"))
                .setValue(displayFormula(g.field(S("NSUMALL_FMAX"))));
            NRestrTable.post();
        }
    }
    MarkNeededNormParams();
    FillNormComponents();
    // References to indicators outside the norm.
    {
        // Clearing such a reference changes nothing in what is shown, as calcPkzt falls back to
        // dry matter for a NULL one too. It does make the row say what is in force.
        FlagScope calc(NrPkztCalcOn, false);
        for (NrPkztTable.first(); !NrPkztTable.eof(); NrPkztTable.next()) {
            const Field &toward = NrPkztTable.field(S("NRPKZT_TOWARD"));
            if (toward.asInteger() > 0 && !inNorm(toward.asInteger())) {
                NrPkztTable.edit();
                NrPkztTable.field(S("NRPKZT_TOWARD")).clear();
                NrPkztTable.post();
            }
        }
    }
    tx.commit();
    // The rows were written with their calculated fields silenced, so they are read again now that
    // the flags are on.
    for (Table *t : {&NrPkztTable, &NrSrvnTable, &NRestrTable, &DParamTable}) {
        t->refresh();
        t->first();
    }
    FilterSrvnInfo();
    // The posts made while loading set the flag through the table handlers, but they are no change
    // by the user. It is therefore cleared last.
    NormChanged = false;
}

// Fills DParamTable anew: first the parameters stored for the category, with their order and
// value, then the rest of the catalogue without a value. A parameter thus appears once and can be
// given a value even if the norm had none for it.
void NormEditor::LoadNormParams(int category)
{
    Table &n = DM->NParamTable;
    const bool wasOn = DParamCalcOn;
    DParamCalcOn = false;
    ControlsOff off(DParamTable);
    // Turns the calculated fields on at each way out of the method, an error included.
    struct Restore {
        NormEditor *e;
        bool on;
        ~Restore()
        {
            e->DParamCalcOn = true;
            (void)on;
        }
    } restore{this, wasOn};
    DParamTable.close();
    DParamTable.emptyTable();
    DParamTable.setIndexFieldNames(S("DPARAM_ORDER"));
    DParamTable.open();
    db::Transaction tx;
    {
        CategoryScope scope(n, S("NPARAM_ACODE"), category);
        n.setIndexFieldNames(S("NPARAM_ORDER"));
        for (n.first(); !n.eof(); n.next()) {
            const int code = n.field(S("NPARAM_PCODE")).asInteger();
            // Skips a parameter that is not in the catalogue, and a second stored row of one
            // already taken; the first row in NPARAM_ORDER wins.
            if (!m_params.contains(code) || DParamTable.locate(S("DPARAM_PCODE"), code))
                continue;
            appending(DParamTable, [&] {
                DParamTable.field(S("DPARAM_PCODE")).setAsInteger(code);
                DParamTable.field(S("DPARAM_ORDER")).setValue(given(n.field(S("NPARAM_ORDER"))));
                DParamTable.field(S("DPARAM_STOIN")).setValue(given(n.field(S("NPARAM_STOIN"))));
                DParamTable.field(S("DPARAM_NEED")).setAsBoolean(false);
            });
        }
    }
    int last = 0;
    // The table is sorted by DPARAM_ORDER, so its last row has the largest number and the added
    // parameters go on from there: after 4 come 5 and 6. With no stored ones the numbering starts
    // at 1.
    if (!DParamTable.isEmpty()) {
        DParamTable.last();
        last = DParamTable.field(S("DPARAM_ORDER")).asInteger();
    }
    db::Statement st(db::Session::current().get(),
                     QStringLiteral("SELECT PARAM_CODE FROM DPARAM ORDER BY PARAM_ORDER"));
    QList<int> all;
    while (st.step())
        all << int(st.int64(0));
    for (int code : all) {
        if (DParamTable.locate(S("DPARAM_PCODE"), code))
            continue;
        appending(DParamTable, [&] {
            DParamTable.field(S("DPARAM_PCODE")).setAsInteger(code);
            DParamTable.field(S("DPARAM_ORDER")).setAsInteger(++last);
            DParamTable.field(S("DPARAM_NEED")).setAsBoolean(false);
        });
    }
    tx.commit();
    DParamTable.first();
}

// Loads the norm of AnimalCode for editing. For a copy, the mixed norm is also saved at once under
// AnimalCode, so the copied parts are stored before the user changes anything, and closing without
// a save does not undo them.
void NormEditor::LoadForShow()
{
    if (CopyFromAnimal > 0) {
        LoadNorms(AnimalCode, CopyFromAnimal, CopyPkzt, CopySrvn, CopyRestr, CopyParams);
        SaveNorms();
    } else {
        LoadNorms(AnimalCode, 0, false, false, false, false);
    }
    NormChanged = false;
}

void NormEditor::renumberTerms()
{
    // The terms of each indicator, minimum and maximum together, 1..m.
    const bool wasFiltered = NADpndTable.filtered();
    // All terms have to be visible here, not just those of the current indicator. The former
    // filter state is put back at the end.
    setTermsFilter(false);
    QHash<int, int> next;
    QList<QPair<int, int>> changes; // key, order
    for (NADpndTable.first(); !NADpndTable.eof(); NADpndTable.next()) {
        const int d = NADpndTable.field(S("NADPND_DCODE")).asInteger();
        // The counter of an indicator starts at 0, so terms belonging to indicators 3, 3, 5, 3 get
        // the numbers 1, 2, 1, 3.
        const int order = ++next[d];
        if (NADpndTable.field(S("NADPND_ORDER")).asInteger() != order)
            changes << qMakePair(NADpndTable.field(S("NADPND_KEY")).asInteger(), order);
    }
    // The changes were only noted during the pass and are written now by key. While the table is
    // sorted by NADPND_ORDER, writing a new order could move the row and make the loop miss or
    // repeat others.
    NADpndTable.setIndexFieldNames(S("NADPND_KEY"));
    for (const auto &[key, order] : changes) {
        NADpndTable.locate(S("NADPND_KEY"), key);
        NADpndTable.edit();
        NADpndTable.field(S("NADPND_ORDER")).setAsInteger(order);
        NADpndTable.post();
    }
    NADpndTable.setIndexFieldNames(S("NADPND_ORDER"));
    setTermsFilter(wasFiltered);
}

// Does nothing if the filter already stands as asked, which spares the table a needless change.
void NormEditor::setTermsFilter(bool on)
{
    if (NADpndTable.filtered() != on)
        NADpndTable.setFiltered(on);
}

// ---- save ----------------------------------------------------------------------

void NormEditor::SaveNorms()
{
    Hourglass hourglass;
    // A row still in edit goes in with the checks of its post, from whichever
    // page the save was started; a refusal (its message shown) stops the
    // save before anything is written, the row staying in edit.
    if (isEditing(NrPkztTable)) {
        FlagScope calc(NrPkztCalcOn, true);
        NrPkztTable.post();
    }
    if (isEditing(NrSrvnTable)) {
        FlagScope calc(NrSrvnCalcOn, true);
        NrSrvnTable.post();
    }
    // No flag is raised here, because calcRestr runs without one.
    if (isEditing(NRestrTable))
        NRestrTable.post();
    if (isEditing(DParamTable)) {
        FlagScope calc(DParamCalcOn, true);
        DParamTable.post();
    }
    // One transaction covers the four parts, so that an error in a later one, such as a formula
    // that cannot be converted, does not leave the earlier ones committed alone. The flag below is
    // cleared only after the commit.
    db::Transaction tx;
    saveSrvn();
    saveRestr();
    savePkzt();
    saveParams();
    tx.commit();
    NormChanged = false;
}

// Writes the limits and notes under AnimalCode, which is the target also after a copy. An
// ingredient that has something to keep is updated or appended; one that has nothing loses its
// stored rows, so the stored tables do not fill up with empty ones.
void NormEditor::saveSrvn()
{
    ControlsOff off(NrSrvnTable);
    FlagScope calc(NrSrvnCalcOn, false);
    const db::Bookmark here = NrSrvnTable.bookmark();
    Table &s = DM->NSrAllTable;
    Table &z = DM->NormZblTable;
    CategoryScope sScope(s, S("NSRALL_ACODE"), AnimalCode);
    CategoryScope zScope(z, S("NORMZBL_ACODE"), AnimalCode);
    QHash<int, QString> notes;
    for (NrSrvnTable.first(); !NrSrvnTable.eof(); NrSrvnTable.next())
        notes.insert(NrSrvnTable.field(S("NRSRVN_CODE")).asInteger(),
                     NrSrvnTable.field(S("NRSRVN_NOTE")).asString());
    // The loop steps on only when nothing was deleted, as after a deletion the following row is
    // expected to be current. A note of an ingredient that is not in the work table finds no text
    // in the hash and is deleted too.
    for (z.first(); !z.eof();) {
        if (!MemoHasText(notes.value(z.field(S("NORMZBL_SCODE")).asInteger())))
            z.deleteRecord();
        else
            z.next();
    }
    for (NrSrvnTable.first(); !NrSrvnTable.eof(); NrSrvnTable.next()) {
        Table &w = NrSrvnTable;
        const int code = w.field(S("NRSRVN_CODE")).asInteger();
        const QString note = w.field(S("NRSRVN_NOTE")).asString();
        bool worth = MemoHasText(note);
        for (const char *f : {"MAXSU", "MAX", "KMAX", "FMIN", "FMAX"})
            worth = worth || !w.field(S("NRSRVN_") + S(f)).isNull();
        // A minimum of 0 limits nothing and is not worth a row. A maximum of 0 does limit the
        // ingredient, so in the loop above any maximum that is not NULL counts.
        for (const char *f : {"MINSU", "MIN", "KMIN"}) {
            const Field &v = w.field(S("NRSRVN_") + S(f));
            worth = worth || (!v.isNull() && !RealEqual(6, v.asFloat(), 0));
        }
        // Looked up before the decision, because both branches need it: to choose between edit and
        // append, or to know whether there is a row to delete.
        const bool stored = s.locate(S("NSRALL_SCODE"), code);
        if (worth) {
            if (stored) {
                s.edit();
            } else {
                s.append();
                s.field(S("NSRALL_ACODE")).setAsInteger(AnimalCode);
                s.field(S("NSRALL_SCODE")).setAsInteger(code);
            }
            put(s.field(S("NSRALL_ORDER")), given(w.field(S("NRSRVN_ORDER"))));
            for (const char *f : {"MINSU", "MAXSU", "MIN", "MAX", "KMIN", "KMAX"})
                put(s.field(S("NSRALL_") + S(f)), given(w.field(S("NRSRVN_") + S(f))));
            put(s.field(S("NSRALL_FMIN")), storedFormula(w.field(S("NRSRVN_FMIN")).value(), true));
            put(s.field(S("NSRALL_FMAX")), storedFormula(w.field(S("NRSRVN_FMAX")).value(), true));
            s.post();
            if (MemoHasText(note)) {
                if (z.locate(S("NORMZBL_SCODE"), code)) {
                    z.edit();
                } else {
                    z.append();
                    z.field(S("NORMZBL_ACODE")).setAsInteger(AnimalCode);
                    z.field(S("NORMZBL_SCODE")).setAsInteger(code);
                }
                put(z.field(S("NORMZBL_NOTE")), note);
                z.post();
            }
        } else {
            if (stored)
                s.deleteRecord();
            if (z.locate(S("NORMZBL_SCODE"), code))
                z.deleteRecord();
        }
    }
    // Back on the user's row with its calculated fields computed again.
    calc.restore();
    // There may be no row to return to, for example when the table was empty at the start, so the
    // bookmark is tested before use.
    if (here && NrSrvnTable.bookmarkValid(here))
        NrSrvnTable.gotoBookmark(here);
}

// Writes one stored row for each restriction group, also when its bounds and formulas are all
// empty. A cleared restriction is thus overwritten with NULLs and needs no deletion, unlike the
// ingredient limits.
void NormEditor::saveRestr()
{
    ControlsOff off(NRestrTable);
    const db::Bookmark here = NRestrTable.bookmark();
    Table &g = DM->NSumAllTable;
    CategoryScope scope(g, S("NSUMALL_ACODE"), AnimalCode);
    for (NRestrTable.first(); !NRestrTable.eof(); NRestrTable.next()) {
        Table &w = NRestrTable;
        const int group = w.field(S("NRESTR_CODE")).asInteger();
        if (g.locate(S("NSUMALL_VIDCODE"), group)) {
            g.edit();
        } else {
            g.append();
            g.field(S("NSUMALL_VIDCODE")).setAsInteger(group);
            g.field(S("NSUMALL_ACODE")).setAsInteger(AnimalCode);
        }
        auto bound = [&](const char *f) {
            const Field &v = w.field(S(f));
            return !v.isNull() && RealCompare(2, v.asFloat(), 0) == 1 ? v.value() : QVariant();
        };
        put(g.field(S("NSUMALL_MINSUW")), bound("NRESTR_MIN"));
        put(g.field(S("NSUMALL_MAXSUW")), bound("NRESTR_MAX"));
        put(g.field(S("NSUMALL_FMIN")), storedFormula(w.field(S("NRESTR_FMIN")).value(), false));
        put(g.field(S("NSUMALL_FMAX")), storedFormula(w.field(S("NRESTR_FMAX")).value(), false));
        g.post();
    }
    if (here && NRestrTable.bookmarkValid(here))
        NRestrTable.gotoBookmark(here);
}

// Works in a fixed order: stored indicators that left the norm are deleted first, then surplus
// terms, and then each indicator is written, followed by its own terms, because these need the key
// of the indicator's row.
void NormEditor::savePkzt()
{
    ControlsOff off(NrPkztTable), termsOff(NADpndTable);
    FlagScope calc(NrPkztCalcOn, false);
    const db::Bookmark here = NrPkztTable.bookmark();
    Table &n = DM->NPkAllTable;
    Table &d = DM->NDpndTable;
    CategoryScope nScope(n, S("NPKALL_ACODE"), AnimalCode);
    CategoryScope dScope(d, S("NDPND_ACODE"), AnimalCode);
    for (n.first(); !n.eof();) {
        if (!NrPkztTable.locate(S("NRPKZT_CODE"), n.field(S("NPKALL_PCODE")).asInteger()))
            n.deleteRecord();
        else
            n.next();
    }
    // The terms by their triple (indicator, determining indicator, bound).
    using Triple = std::tuple<int, int, bool>;
    // The part of a term that can change while its triple, and so its stored row, stays the same.
    struct Term {
        int order, ddim, odim;
        QVariant coef;
    };
    QMap<Triple, Term> terms;
    QMap<int, QList<Triple>> termsOf;
    // The terms of all indicators are gathered, so the filter on the current one has to be off
    // during this pass.
    setTermsFilter(false);
    for (NADpndTable.first(); !NADpndTable.eof(); NADpndTable.next()) {
        const Table &w = NADpndTable;
        const Triple t{w.field(S("NADPND_DCODE")).asInteger(),
                       w.field(S("NADPND_OCODE")).asInteger(),
                       w.field(S("NADPND_MINMAX")).asBoolean()};
        terms.insert(
            t, Term{w.field(S("NADPND_ORDER")).asInteger(), w.field(S("NADPND_DDIM")).asInteger(),
                    w.field(S("NADPND_ODIM")).asInteger(), w.field(S("NADPND_MKOEF")).value()});
        termsOf[std::get<0>(t)] << t;
    }
    setTermsFilter(true);
    // Stored terms are matched by their triple, so a term that remains is edited in its own row. A
    // row whose triple is gone from the norm, or that repeats one already met, is dropped.
    QMap<Triple, db::Bookmark> storedTerms;
    QList<db::Bookmark> dropped;
    for (d.first(); !d.eof(); d.next()) {
        const Triple t{d.field(S("NDPND_DCODE")).asInteger(), d.field(S("NDPND_OCODE")).asInteger(),
                       d.field(S("NDPND_MINMAX")).asBoolean()};
        if (!terms.contains(t) || storedTerms.contains(t))
            dropped << d.bookmark();
        else
            storedTerms.insert(t, d.bookmark());
    }
    // Deleting waits until the pass is over, because a deletion inside it would shift the current
    // row and the loop could skip one.
    for (const db::Bookmark &b : dropped) {
        d.gotoBookmark(b);
        d.deleteRecord();
    }
    for (NrPkztTable.first(); !NrPkztTable.eof(); NrPkztTable.next()) {
        const Table &w = NrPkztTable;
        const int code = w.field(S("NRPKZT_CODE")).asInteger();
        if (n.locate(S("NPKALL_PCODE"), code)) {
            n.edit();
        } else {
            n.append();
            n.field(S("NPKALL_ACODE")).setAsInteger(AnimalCode);
            n.field(S("NPKALL_PCODE")).setAsInteger(code);
        }
        for (const char *f : {"ORDER", "DIM", "PREC", "MINUS", "PLUS", "KMIN", "KMAX"})
            put(n.field(S("NPKALL_") + S(f)), given(w.field(S("NRPKZT_") + S(f))));
        const Field &toward = w.field(S("NRPKZT_TOWARD"));
        // A reference outside the norm is stored as NULL, the form in which LoadNorms and calcPkzt
        // expect it; the indicator may have been removed since the reference was chosen.
        put(n.field(S("NPKALL_TOWARD")),
            toward.isNull() || !inNorm(toward.asInteger()) ? QVariant() : toward.value());
        for (const char *f : {"OSN", "KNC", "FULL"})
            put(n.field(S("NPKALL_") + S(f)), w.field(S("NRPKZT_") + S(f)).asBoolean());
        n.post();
        // The key is read after the post, so that it is there for a row just appended as well.
        const int key = n.field(S("NPKALL_KEY")).asInteger();
        QList<Triple> own = termsOf.value(code);
        // The map sorts the triples by their codes, so the terms are put back into the order the
        // user gave them before they are written.
        std::sort(own.begin(), own.end(), [&](const Triple &a, const Triple &b) {
            return terms[a].order < terms[b].order;
        });
        for (const Triple &t : own) {
            const Term &term = terms[t];
            const auto at = storedTerms.constFind(t);
            if (at != storedTerms.constEnd()) {
                d.gotoBookmark(at.value());
                d.edit();
            } else {
                d.append();
                d.field(S("NDPND_ACODE")).setAsInteger(AnimalCode);
                d.field(S("NDPND_DCODE")).setAsInteger(code);
                d.field(S("NDPND_OCODE")).setAsInteger(std::get<1>(t));
                d.field(S("NDPND_MINMAX")).setAsBoolean(std::get<2>(t));
            }
            // The link is set for existing terms too, so that they point to the right row even if
            // their indicator's row was appended just now.
            put(d.field(S("NDPND_NCODE")), key);
            put(d.field(S("NDPND_ORDER")), term.order);
            put(d.field(S("NDPND_DDIM")), term.ddim);
            put(d.field(S("NDPND_ODIM")), term.odim);
            put(d.field(S("NDPND_MKOEF")), storedFormula(term.coef, false));
            d.post();
        }
    }
    // Back on the user's row with its calculated fields computed again.
    calc.restore();
    if (here && NrPkztTable.bookmarkValid(here))
        NrPkztTable.gotoBookmark(here);
}

// Stores only parameters that have a value. One whose value was cleared loses its row; at the next
// load LoadNormParams takes it from the catalogue again and puts it after the stored ones.
void NormEditor::saveParams()
{
    ControlsOff off(DParamTable);
    FlagScope calc(DParamCalcOn, false);
    const db::Bookmark here = DParamTable.bookmark();
    Table &n = DM->NParamTable;
    CategoryScope scope(n, S("NPARAM_ACODE"), AnimalCode);
    QHash<int, QPair<int, double>> values;
    for (DParamTable.first(); !DParamTable.eof(); DParamTable.next())
        if (!DParamTable.field(S("DPARAM_STOIN")).isNull())
            values.insert(DParamTable.field(S("DPARAM_PCODE")).asInteger(),
                          {DParamTable.field(S("DPARAM_ORDER")).asInteger(),
                           DParamTable.field(S("DPARAM_STOIN")).asFloat()});
    // The first stored row of each code is kept. With stored codes 3, 3, 8 and a value only for 3,
    // the second 3 and the 8 are dropped.
    QSet<int> seen;
    QList<db::Bookmark> dropped;
    for (n.first(); !n.eof(); n.next()) {
        const int code = n.field(S("NPARAM_PCODE")).asInteger();
        if (!values.contains(code) || seen.contains(code))
            dropped << n.bookmark();
        else
            seen.insert(code);
    }
    // The rows were only noted in the pass above, because deleting there would move the position
    // the loop goes by.
    for (const db::Bookmark &b : dropped) {
        n.gotoBookmark(b);
        n.deleteRecord();
    }
    for (DParamTable.first(); !DParamTable.eof(); DParamTable.next()) {
        const int code = DParamTable.field(S("DPARAM_PCODE")).asInteger();
        if (!values.contains(code))
            continue;
        // After the deletions there is at most one stored row for a code, so locate finds the one
        // to change and no outdated double remains beside it.
        if (n.locate(S("NPARAM_PCODE"), code)) {
            n.edit();
        } else {
            n.append();
            n.field(S("NPARAM_ACODE")).setAsInteger(AnimalCode);
            n.field(S("NPARAM_PCODE")).setAsInteger(code);
        }
        put(n.field(S("NPARAM_ORDER")), given(DParamTable.field(S("DPARAM_ORDER"))));
        put(n.field(S("NPARAM_STOIN")), given(DParamTable.field(S("DPARAM_STOIN"))));
        n.post();
    }
    // Back on the user's row with its calculated fields computed again.
    calc.restore();
    if (here && DParamTable.bookmarkValid(here))
        DParamTable.gotoBookmark(here);
}
