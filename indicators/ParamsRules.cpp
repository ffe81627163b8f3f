/*
 * Enforces what may be stored, deleted and moved among the norm parameters and their units. The
 * rules hang on the two tables' events: the before-events judge a change, the after-events carry
 * out what follows from it. ParamNames and DimNames mirror the stored rows for the duplicate
 * checks, so Open has to fill them before a row is edited, and the after-events keep them in step.
 * A refusal shows a message or asks a question and then throws db::Abort, which PostPending and
 * SetUnit turn into a quiet return. CloseForm ends the work by rebuilding the global FormulaParams
 * from the stored rows.
 */
#include "indicators/ParamsRules.h"

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/IZP.h"
#include "core/StrUtil.h"
#include "core/TableUtil.h"
#include "indicators/CatalogOrder.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/ui/Dialogs.h"

using db::Field;
using db::Table;

namespace {

const QString FCode = QStringLiteral("PARAM_CODE");
const QString FOrder = QStringLiteral("PARAM_ORDER");
const QString FName = QStringLiteral("PARAM_NAME");
const QString FOzn = QStringLiteral("PARAM_OZN");
const QString FDim = QStringLiteral("PARAM_DIM");

// Takes the Latin letters and the Cyrillic range from А (U+0410) to я (U+044F). A letter outside
// these ranges, such as ѝ (U+045D), does not count.
bool isLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0410 && u <= 0x044F);
}

// Prefers the data module's database and falls back to the current session, so the catalogues can
// also be built while DM is null.
std::shared_ptr<db::Session> sessionOf()
{
    return DM ? DM->database() : db::Session::current();
}

} // namespace

// Decides character by character while the designation changes. That the first one must be a
// letter is checked in BeforePost, so "1a" can be typed but not stored.
bool TParamsCatalog::DesignationChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || u == '_' || isLetter(c);
}

// Only builds the table and attaches the rules; Open loads the data. The handlers capture this, so
// the object must stay where it is, which the deleted copy operations in the header ensure.
TParamsCatalog::TParamsCatalog()
{
    db::TableDef def = StoredTableDef(QStringLiteral("DPARAM"));
    def.fields << db::calcField(QStringLiteral("PARAM_CalcDIM"), db::FieldType::String, 20);
    m_table = std::make_unique<Table>(def);
    m_table->setObjectName(QStringLiteral("ParamTable"));
    m_table->setSession(sessionOf());
    Table &t = *m_table;
    // The order of the current row has to be noted before the insert, because afterwards the new
    // row is the current one. 0 stands for an empty table, and -1 means that no new row waits for
    // a place.
    t.beforeInsert = [this](Table &x) {
        InsertOrder = x.isEmpty() ? 0 : x.field(FOrder).asInteger();
    };
    // If the row at order 7 was current and the new row lies past the stored ones, InsertOrder
    // becomes 8. A row begun in the middle keeps the 7 and pushes the old seventh row down in
    // AfterPost.
    t.afterInsert = [this](Table &x) {
        // A row begun below the last one stands after it.
        if (InsertOrder > 0 && x.currentIndex() >= x.recordCount())
            ++InsertOrder;
    };
    // AfterPost places a row whenever InsertOrder is not negative, so a cancelled insert must not
    // leave its position behind for the next ordinary edit.
    t.afterCancel = [this](Table &) { InsertOrder = -1; };
    t.beforePost = [this](Table &x) { BeforePost(x); };
    t.afterPost = [this](Table &x) { AfterPost(x); };
    t.beforeDelete = [this](Table &x) { BeforeDelete(x); };
    t.afterDelete = [this](Table &x) { AfterDelete(x); };
    // The unit's name comes from the list in memory, so calculating a row reads no other table.
    t.onCalcFields = [this](Table &x) {
        x.field(QStringLiteral("PARAM_CalcDIM")).setAsString(UnitName(x.field(FDim).value()));
    };
    // Drops the characters DesignationChar refuses and cuts the rest to six: "ab-12 cde" becomes
    // "ab12cd". Writing the field back can raise this event again, and m_filtering ends that
    // second call at once.
    t.field(FOzn).onChange = [this](Field &f) {
        if (m_filtering)
            return;
        QString kept;
        for (QChar c : f.asString())
            if (DesignationChar(c))
                kept += c;
        kept = kept.left(6);
        if (kept != f.asString()) {
            m_filtering = true;
            f.setAsString(kept);
            m_filtering = false;
        }
    };
}

// Closing can throw, and an exception that leaves a destructor ends the program, so it stops here.
TParamsCatalog::~TParamsCatalog()
{
    try {
        Close();
    } catch (...) {
    }
}

// Reads through a table of its own, so no other cursor on the units moves. It has to run again
// after units were changed, because UnitName looks only at this list.
void TParamsCatalog::LoadUnits()
{
    m_units.clear();
    Table units(StoredTableDef(QStringLiteral("DPARDIM")));
    units.setSession(sessionOf());
    units.open();
    for (units.first(); !units.eof(); units.next())
        m_units.append({units.field(QStringLiteral("PARDIM_CODE")).asInteger(),
                        units.field(QStringLiteral("PARDIM_NAME")).asString()});
    units.close();
}

// A null or zero code means no unit. A code that is not in the list gives an empty text as well,
// so a lost unit shows as none.
QString TParamsCatalog::UnitName(const QVariant &code) const
{
    if (!code.isValid() || code.toInt() == 0)
        return QString();
    for (const auto &u : m_units)
        if (u.first == code.toInt())
            return u.second;
    return QString();
}

void TParamsCatalog::Open()
{
    // The units come first, because the calculated unit column looks names up as soon as rows of
    // the parameter table are calculated.
    LoadUnits();
    // The indicator designations are read once per opening and stored in upper case, the form in
    // which BeforePost looks them up.
    PkztOzns.clear();
    {
        Table pkzt(StoredTableDef(QStringLiteral("DPkzt")));
        pkzt.setSession(sessionOf());
        pkzt.open();
        for (pkzt.first(); !pkzt.eof(); pkzt.next())
            PkztOzns << pkzt.field(QStringLiteral("PKZT_OZN")).asString().toUpper();
        pkzt.close();
    }
    Table &t = *m_table;
    // m_sortField and the table's index must change together: SortedByOrder, and with it every
    // move, goes by m_sortField.
    m_sortField = FOrder;
    t.setIndexFieldNames(FOrder);
    t.open();
    ParamNames.freeObjectsAndClear();
    for (t.first(); !t.eof(); t.next()) {
        auto *twin = new TTwinName;
        twin->Name = t.field(FName).asString();
        twin->Ozn = t.field(FOzn).asString();
        ParamNames.add(QString::number(t.field(FCode).asInteger()), twin);
    }
    t.first();
    // Clears what an earlier opening may have left: a cut row, a marked group or a position
    // waiting for a new row.
    CutParamCode = -1;
    MarkedCodes.clear();
    Marking = false;
    InsertOrder = -1;
}

// Can be called again on a closed table, as the destructor does after an explicit Close.
void TParamsCatalog::Close()
{
    if (m_table->active())
        m_table->close();
    ParamNames.freeObjectsAndClear();
}

bool TParamsCatalog::Editing()
{
    return m_table->state() == Table::State::Edit || m_table->state() == Table::State::Insert;
}

bool TParamsCatalog::IsEmpty()
{
    return !m_table->active() || m_table->isEmpty();
}

qint32 TParamsCatalog::CurrentCode()
{
    return IsEmpty() ? 0 : m_table->field(FCode).asInteger();
}

// Goes by the name, ignoring case, or by the code in DM. The name alone finds the mass parameter
// while DM->MassCode is still 0.
bool TParamsCatalog::CurrentIsMass()
{
    if (IsEmpty())
        return false;
    return m_table->field(FName).asString().compare(MassName, Qt::CaseInsensitive) == 0 ||
           (DM && DM->MassCode > 0 && CurrentCode() == DM->MassCode);
}

// Moves need the rows sorted by order, so the sort stays fixed while one is going on. PostPending
// stands last in the test, so nothing is posted when a move refuses the sort anyway.
void TParamsCatalog::SortBy(const QString &fieldName)
{
    if (MovePending() || Marking || !PostPending())
        return;
    m_sortField = fieldName;
    m_table->setIndexFieldNames(fieldName);
}

// True also when nothing was pending. Only db::Abort, the refusal of a rule, becomes false; a
// database error travels on to the caller.
bool TParamsCatalog::PostPending()
{
    if (!Editing())
        return true;
    try {
        m_table->post();
    } catch (const db::Abort &) {
        return false;
    }
    return true;
}

// Runs the checks one after another and stops at the first refusal, so the user sees one message
// per attempt.
void TParamsCatalog::BeforePost(Table &t)
{
    // While orders are rewritten only positions change, so names and designations need no new
    // check.
    if (m_orderWrite)
        return;
    auto refuse = [](const QString &text) {
        Dialogs::error(text);
        throw db::Abort();
    };
    Field &nameField = t.field(FName);
    const QString name = CompactBlanks(nameField.asString());
    const QString ozn = CompactBlanks(t.field(FOzn).asString());
    if (name.isEmpty())
        refuse(QStringLiteral("Липсва параметър"));
    if (ozn.isEmpty())
        refuse(QStringLiteral("Липсва означение"));
    // at(0) relies on the check for an empty designation above.
    if (!isLetter(ozn.at(0)))
        refuse(QStringLiteral("Първият символ на означението трябва да е буква"));
    const bool inserting = t.state() == Table::State::Insert;
    // An edited row has to skip its own entry in ParamNames, or it would count as its own
    // duplicate. A new row has no entry yet and takes -1.
    const qint32 own = inserting ? -1 : t.field(FCode).asInteger();
    // A changed name of the mass parameter is put back without a refusal. The comparison below
    // reads the field again, so it sees the restored name and not what was typed.
    if (!inserting && DM && own > 0 && own == DM->MassCode &&
        nameField.asString().compare(MassName, Qt::CaseInsensitive) != 0)
        nameField.setAsString(MassName);
    for (int i = 0; i < ParamNames.count(); ++i) {
        if (ParamNames.string(i).toInt() == own)
            continue;
        const auto *twin = dynamic_cast<const TTwinName *>(ParamNames.object(i));
        // A clash in either the name or the designation is enough to refuse the row.
        if (twin &&
            (SameCompactText(nameField.asString(), twin->Name) || SameCompactText(ozn, twin->Ozn)))
            refuse(QStringLiteral("Повтарящ се параметър или означение"));
    }
    if (PkztOzns.contains(ozn.toUpper()))
        refuse(QStringLiteral("Означението на параметъра\nдублира означение на показател"));
    if (FormulaFuncIndex(ozn) >= 0)
        refuse(QStringLiteral("Означението на параметъра\nдублира функция"));
}

// Runs after the row is stored: it notes a new mass parameter, brings the twin up to date and then
// gives a new row its place.
void TParamsCatalog::AfterPost(Table &t)
{
    const qint32 code = t.field(FCode).asInteger();
    const QString name = t.field(FName).asString();
    // While no mass code is known, the first stored row with the mass name supplies it. From then
    // on BeforePost protects the name of that code.
    if (DM && DM->MassCode == 0 && name.compare(MassName, Qt::CaseInsensitive) == 0)
        DM->MassCode = code;
    const int i = ParamNames.indexOf(QString::number(code));
    if (i < 0) {
        auto *twin = new TTwinName;
        twin->Name = name;
        twin->Ozn = t.field(FOzn).asString();
        ParamNames.add(QString::number(code), twin);
    } else if (auto *twin = dynamic_cast<TTwinName *>(ParamNames.object(i))) {
        twin->Name = name;
        twin->Ozn = t.field(FOzn).asString();
    } else {
        Dialogs::error(QStringLiteral("Error #1 in Params. Contact to QUELB"));
    }
    const int p = InsertOrder;
    if (p < 0)
        return;
    // Cleared before the orders are written, so a post made during that writing cannot start the
    // placing again.
    InsertOrder = -1;
    QHash<qint32, int> orders;
    // The insert began without a numbered row to stand at, as in an empty table, so the new row
    // becomes number 1.
    if (p == 0) {
        orders.insert(code, 1);
    } else {
        const int codeIndex = t.field(FCode).index();
        const int orderIndex = t.field(FOrder).index();
        const int n = t.recordCount();
        for (int r = 0; r < n; ++r) {
            // With p = 3 and orders 1, 2, 3, 4 the last two become 4 and 5, which frees 3 for the
            // new row. Rows without an order are passed over.
            const QVector<QVariant> row = t.rowAt(r);
            if (row.value(orderIndex).isValid() && row.value(orderIndex).toInt() >= p)
                orders.insert(row.value(codeIndex).toInt(), row.value(orderIndex).toInt() + 1);
        }
        // Entered last, so the new row ends at p even if the loop has listed it.
        orders.insert(code, p);
    }
    WriteOrders(orders);
}

void TParamsCatalog::WriteOrders(const QHash<qint32, int> &orders)
{
    WriteCatalogOrders(*m_table, FCode, FOrder, m_sortField, m_orderWrite, orders);
}

// Looks for the code between its two marks. Searching for "#1$" does not hit "#12$", so parameter
// 1 is not taken as used where only 12 is.
bool TParamsCatalog::ParameterUsed(qint32 code)
{
    const QString marker = u'#' + QString::number(code) + u'$';
    // BeforeDelete knows of a use only through this list. A further column that stores formulas
    // has to be added here, or its parameters could be deleted while in use.
    const QList<QPair<const char *, QStringList>> places = {
        {"DNDPND", {"NDPND_MKOEF"}},
        {"DRDpnd", {"RDPND_MKOEF"}},
        {"DODpnd", {"ODPND_MKOEF"}},
        {"DNSumAll", {"NSUMALL_FMIN", "NSUMALL_FMAX"}},
        {"DRSumAll", {"RSUMALL_FMIN", "RSUMALL_FMAX"}},
        {"DOSumAll", {"OSUMALL_FMIN", "OSUMALL_FMAX"}},
        {"DNSrAll", {"NSRALL_FMIN", "NSRALL_FMAX"}},
        {"DRSAll", {"RSALL_FMIN", "RSALL_FMAX"}},
        {"DOSAll", {"OSALL_FMIN", "OSALL_FMAX"}},
    };
    const std::shared_ptr<db::Session> session = sessionOf();
    for (const auto &place : places) {
        const db::TableDef &def = StoredTableDef(QString::fromLatin1(place.first));
        for (const QString &field : place.second) {
            if (!def.field(field))
                continue;
            // The first line of the stored formula holds the marker.
            const QString column = db::quoteIdentifier(field);
            // A formula without a line feed is searched whole, otherwise only the part before the
            // first one. A null formula makes the condition null and selects nothing. Column names
            // cannot be bound, so they are quoted into the text, while the marker is bound.
            db::Statement st(
                session.get(),
                QStringLiteral("SELECT 1 FROM %1 WHERE instr(CASE WHEN instr(%2, char(10)) > 0 "
                               "THEN substr(%2, 1, instr(%2, char(10)) - 1) ELSE %2 END, ?) > 0 "
                               "LIMIT 1")
                    .arg(db::quoteIdentifier(def.name), column));
            st.bind(1, marker);
            if (st.step())
                return true;
        }
    }
    return false;
}

void TParamsCatalog::BeforeDelete(Table &t)
{
    // A cut or marked row must not disappear while its code waits to be pasted.
    if (!Idle())
        throw db::Abort();
    const qint32 code = t.field(FCode).asInteger();
    // Use is checked before the question, so the user is not asked about a row that cannot go.
    if (ParameterUsed(code)) {
        Dialogs::error(
            QStringLiteral("Параметърът участва в норми или в дажби.\nНе може да се трие"));
        throw db::Abort();
    }
    if (!Dialogs::confirm(QStringLiteral("Изтриване на параметъра\n") + t.field(FName).asString() +
                          QStringLiteral(" ?")))
        throw db::Abort();
    // After the delete another row is current, so AfterDelete depends on the code and the order
    // noted here.
    DeletedCode = QString::number(code);
    DeletedOrder = t.field(FOrder).asInteger();
}

void TParamsCatalog::AfterDelete(Table &t)
{
    const int i = ParamNames.indexOf(DeletedCode);
    if (i < 0) {
        Dialogs::error(QStringLiteral("Error #3 in Params. Contact to QUELB"));
    } else {
        if (!ParamNames.object(i))
            Dialogs::error(QStringLiteral("Error #2 in Params. Contact to QUELB"));
        // remove takes only the entry from the list, so the twin is deleted first.
        delete ParamNames.object(i);
        ParamNames.remove(i);
    }
    QHash<qint32, int> orders;
    const int codeIndex = t.field(FCode).index();
    const int orderIndex = t.field(FOrder).index();
    const int n = t.recordCount();
    for (int r = 0; r < n; ++r) {
        const QVector<QVariant> row = t.rowAt(r);
        const int o = row.value(orderIndex).toInt();
        // Closes the gap: with order 3 deleted from 1 to 5, 4 becomes 3 and 5 becomes 4. A deleted
        // row without a place (0) shifts nothing.
        if (o > DeletedOrder && DeletedOrder > 0)
            orders.insert(row.value(codeIndex).toInt(), o - 1);
    }
    WriteOrders(orders);
    // Its values go from the norms and from every kind of stored ration.
    if (DM) {
        FilteredDelete(DM->NParamTable, QStringLiteral("NPARAM_KEY"),
                       QStringLiteral("NPARAM_PCODE"), DeletedCode);
        FilteredDelete(DM->RParamTable, QStringLiteral("RPARAM_KEY"),
                       QStringLiteral("RPARAM_PCODE"), DeletedCode);
        FilteredDelete(DM->OParamTable, QStringLiteral("OPARAM_KEY"),
                       QStringLiteral("OPARAM_PCODE"), DeletedCode);
    }
    DeletedCode.clear();
}

// A choice made during an edit joins it and is stored with the row; otherwise the row is edited
// and posted at once. The mass parameter's unit cannot be changed here.
void TParamsCatalog::SetUnit(qint32 unitCode)
{
    if (IsEmpty() || CurrentIsMass())
        return;
    Table &t = *m_table;
    const qint32 now = t.field(FDim).asInteger();
    if (now == unitCode)
        return;
    const bool wasEditing = Editing();
    if (!wasEditing)
        t.edit();
    t.field(FDim).setAsInteger(unitCode);
    if (!wasEditing) {
        try {
            // BeforePost has shown its message by the time Abort arrives, so there is nothing left
            // to report.
            t.post();
        } catch (const db::Abort &) {
        }
    }
}

// A move rewrites PARAM_ORDER, so it is offered only while the rows stand in that order, there is
// a second row and nothing else is pending.
bool TParamsCatalog::MayCut()
{
    return SortedByOrder() && m_table->active() && m_table->recordCount() > 1 && !MovePending() &&
           !Editing() && !Marking;
}

// A row of the marked group cannot be the target of that same group.
bool TParamsCatalog::MayPaste()
{
    return SortedByOrder() && m_table->active() && m_table->recordCount() > 1 && MovePending() &&
           !Marking && !InGroup(CurrentCode());
}

// Only remembers the code. The table stays unchanged until Paste, so giving up the move costs
// nothing.
bool TParamsCatalog::Cut()
{
    if (!MayCut() || !PostPending())
        return false;
    CutParamCode = CurrentCode();
    return true;
}

bool TParamsCatalog::StartMarking()
{
    if (!MayCut() || !PostPending())
        return false;
    Marking = true;
    return true;
}

// The group is built in the table's row order, not in the order of marking, so the moved rows keep
// their sequence. Codes the table does not hold drop out.
void TParamsCatalog::TakeGroup(const QList<qint32> &codes)
{
    if (!Marking)
        return;
    Marking = false;
    MarkedCodes.clear();
    Table &t = *m_table;
    const int codeIndex = t.field(FCode).index();
    const int n = t.recordCount();
    for (int r = 0; r < n; ++r) {
        const qint32 c = t.rowAt(r).value(codeIndex).toInt();
        if (codes.contains(c))
            MarkedCodes << QString::number(c);
    }
}

void TParamsCatalog::EndMove()
{
    CutParamCode = -1;
    MarkedCodes.clear();
    Marking = false;
}

void TParamsCatalog::CancelMove()
{
    EndMove();
}

void TParamsCatalog::Paste()
{
    if (!MovePending() || IsEmpty() || !PostPending())
        return;
    const qint32 target = CurrentCode();
    // Pasting onto the cut row or into the group gives the move up and writes nothing.
    if (!SortedByOrder() || target == CutParamCode || InGroup(target)) {
        CancelMove();
        return;
    }
    Table &t = *m_table;
    const QList<QPair<qint32, int>> rows = CatalogRowsInOrder(t, FCode, FOrder);
    QList<qint32> moving;
    // Either one row was cut or a group was marked; a cut row takes precedence.
    if (CutParamCode != -1)
        moving << CutParamCode;
    else
        for (const QString &c : MarkedCodes)
            moving << c.toInt();
    QList<qint32> present;
    WriteOrders(CatalogPastedOrders(rows, moving, target, present));
    if (!present.isEmpty())
        t.locate(FCode, present.last());
    EndMove();
}

// Has to succeed before the form may close. On success it merges the stored parameters into
// FormulaParams and reports through OznChanged whether a known designation changed.
bool TParamsCatalog::CloseForm()
{
    if (Editing()) {
        // The pending row is posted; the user closes again.
        PostPending();
        return false;
    }
    if (!Idle())
        return false;
    // The copy must be taken before FormulaParams is replaced at the end.
    if (KeepOldParams)
        OldFormulaParams = FormulaParams;
    OznChanged = false;
    Table all(StoredTableDef(QStringLiteral("DPARAM")));
    all.setSession(sessionOf());
    all.setIndexFieldNames(FOrder);
    all.open();
    struct Row {
        QString ozn;
        QString unit;
    };
    QHash<qint32, Row> rows;
    QList<qint32> inOrder;
    for (all.first(); !all.eof(); all.next()) {
        const qint32 code = all.field(FCode).asInteger();
        rows.insert(code, {all.field(FOzn).asString(), UnitName(all.field(FDim).value())});
        inOrder << code;
    }
    all.close();
    TFormulaParamList updated;
    QSet<qint32> listed;
    // Walking the old list keeps its entries in their places, and parameters that are no longer
    // stored fall out.
    for (const auto &entry : FormulaParams) {
        const auto it = rows.constFind(entry.second.Code);
        if (it == rows.constEnd())
            continue;
        // A change of case alone does not count as a new designation, though the new spelling is
        // taken over below.
        if (entry.first.compare(it->ozn, Qt::CaseInsensitive) != 0)
            OznChanged = true;
        TCodeName object{entry.second.Code, it->unit};
        updated.append({it->ozn, object});
        listed.insert(entry.second.Code);
    }
    // With no designation changed the former list has no use, so it is emptied even if
    // KeepOldParams filled it above.
    if (!OznChanged)
        OldFormulaParams.clear();
    // Parameters added since the list was built follow at its end, in catalogue order. They do not
    // set OznChanged.
    for (qint32 code : inOrder)
        if (!listed.contains(code))
            AppendFormulaParam(updated, rows.value(code).ozn, code, rows.value(code).unit);
    FormulaParams = updated;
    return true;
}

// ---- units --------------------------------------------------------------------------

TPardimCatalog::TPardimCatalog()
{
    // Units are sorted by name and have no order numbers, so their events only check rows, keep
    // DimNames and clean up after a delete.
    m_table = std::make_unique<Table>(StoredTableDef(QStringLiteral("DPARDIM")));
    m_table->setObjectName(QStringLiteral("PardimTable"));
    m_table->setSession(sessionOf());
    m_table->setIndexFieldNames(QStringLiteral("PARDIM_NAME"));
    Table &t = *m_table;
    t.beforePost = [this](Table &x) { BeforePost(x); };
    t.afterPost = [this](Table &x) { AfterPost(x); };
    t.beforeDelete = [this](Table &x) { BeforeDelete(x); };
    t.afterDelete = [this](Table &x) { AfterDelete(x); };
}

TPardimCatalog::~TPardimCatalog()
{
    try {
        Close();
    } catch (...) {
    }
}

void TPardimCatalog::Open()
{
    Table &t = *m_table;
    t.open();
    DimNames.freeObjectsAndClear();
    for (t.first(); !t.eof(); t.next()) {
        auto *name = new TName;
        name->Name = t.field(QStringLiteral("PARDIM_NAME")).asString();
        DimNames.add(QString::number(t.field(QStringLiteral("PARDIM_CODE")).asInteger()), name);
    }
    t.first();
}

void TPardimCatalog::Close()
{
    if (m_table->active())
        m_table->close();
    DimNames.freeObjectsAndClear();
}

bool TPardimCatalog::Editing()
{
    return m_table->state() == Table::State::Edit || m_table->state() == Table::State::Insert;
}

void TPardimCatalog::BeforePost(Table &t)
{
    const QString name = t.field(QStringLiteral("PARDIM_NAME")).asString();
    if (CompactBlanks(name).isEmpty()) {
        Dialogs::error(QStringLiteral("Липсва мярка"));
        throw db::Abort();
    }
    // As with parameters, -1 marks a new row that has no entry of its own to skip.
    const qint32 own =
        t.state() == Table::State::Insert ? -1 : t.field(QStringLiteral("PARDIM_CODE")).asInteger();
    for (int i = 0; i < DimNames.count(); ++i) {
        if (DimNames.string(i).toInt() == own)
            continue;
        const auto *n = dynamic_cast<const TName *>(DimNames.object(i));
        if (n && SameCompactText(name, n->Name)) {
            Dialogs::error(QStringLiteral("Повтаряща се мярка"));
            throw db::Abort();
        }
    }
}

// Adds a new unit to DimNames or renames the entry it has, so the next duplicate check compares
// with what is stored now.
void TPardimCatalog::AfterPost(Table &t)
{
    const QString code = QString::number(t.field(QStringLiteral("PARDIM_CODE")).asInteger());
    const QString name = t.field(QStringLiteral("PARDIM_NAME")).asString();
    const int i = DimNames.indexOf(code);
    if (i < 0) {
        auto *n = new TName;
        n->Name = name;
        DimNames.add(code, n);
    } else if (auto *n = dynamic_cast<TName *>(DimNames.object(i))) {
        n->Name = name;
    } else {
        Dialogs::error(QStringLiteral("Error #1 in ParDim. Contact to QUELB"));
    }
}

void TPardimCatalog::BeforeDelete(Table &t)
{
    // Noted while the row is still current, since AfterDelete no longer finds it there.
    DeletedDimCode = QString::number(t.field(QStringLiteral("PARDIM_CODE")).asInteger());
    if (!Dialogs::confirm(QStringLiteral("Изтриване на мярката?")))
        throw db::Abort();
}

void TPardimCatalog::AfterDelete(Table &)
{
    const int i = DimNames.indexOf(DeletedDimCode);
    if (i < 0) {
        Dialogs::error(QStringLiteral("Error #3 in ParDim. Contact to QUELB"));
    } else {
        if (!DimNames.object(i))
            Dialogs::error(QStringLiteral("Error #2 in ParDim. Contact to QUELB"));
        delete DimNames.object(i);
        DimNames.remove(i);
    }
    // The parameters of the unit are left without one.
    if (DM) {
        Table &params = DM->ParamTable;
        TableState keep(params, QStringLiteral("PARAM_CODE"));
        keep.openWhenClosed();
        params.checkBrowseMode();
        params.setFilter(QStringLiteral("PARAM_DIM='") + DeletedDimCode + u'\'');
        params.setFiltered(true);
        params.refresh();
        // A cleared row stops matching the filter, so after each refresh the next one is first.
        // The loop ends when no parameter names the deleted unit; every pass has to clear the
        // field for that.
        while (!params.isEmpty()) {
            params.first();
            params.edit();
            params.field(QStringLiteral("PARAM_DIM")).clear();
            params.post();
            params.refresh();
        }
    }
    DeletedDimCode.clear();
}
