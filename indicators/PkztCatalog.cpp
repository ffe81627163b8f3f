/*
 * Keeps the indicator catalogue consistent while rows are added, edited, deleted, moved or given
 * another measure. The rules sit on the events of m_table; commands open an edit, post it and take
 * db::Abort as a refusal. CodeList owns the names and designations, m_twins reaches the same
 * objects by code, and m_termsByCode and m_formulaCache supply the calculated formula texts, so
 * they have to follow each change of rows or terms. Open fills them while CalcOn is off. Deleting
 * an indicator also clears it from formulas, norms and rations, and a change of measure converts
 * the stored coefficients under a journal file.
 */
#include "indicators/PkztCatalog.h"

#include <QFile>

#include <algorithm>

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "core/DMuServices.h"
#include "core/DMuTableState.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/StrUtil.h"
#include "core/TableUtil.h"
#include "core/utility.h"
#include "indicators/CatalogOrder.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"

using db::Field;
using db::Table;

// When set, it is called during ApplyUnitChange: with 1 after the journal is written, 2 after each
// converted term, 3 after the commit and 4 after the journal is removed.
std::function<void(int)> TPkztCatalog::UnitChangeProbe;

namespace {

// The field name contains a blank and has to be written exactly so wherever the column is named.
const QString FCode = QStringLiteral("PKZT_CODE ID");
const QString FOrder = QStringLiteral("PKZT_ORDER");
const QString FName = QStringLiteral("PKZT_NAME");
const QString FOzn = QStringLiteral("PKZT_OZN");
const QString FDim = QStringLiteral("PKZT_DIM");
const QString FDDim = QStringLiteral("PKZT_DDIM");
const QString FPrec = QStringLiteral("PKZT_PREC");
const QString FZero = QStringLiteral("PKZT_ZERO");
const QString FMe = QStringLiteral("PKZT_ME");
const QString FToward = QStringLiteral("PKZT_TOWARD");

void probe(int step)
{
    if (TPkztCatalog::UnitChangeProbe)
        TPkztCatalog::UnitChangeProbe(step);
}

// Has to hold before Measures or AmountUnits is indexed. Numbers start at 1, which leaves 0 free
// to mean no measure.
bool validMeasure(int m)
{
    return m >= 1 && m <= MeasureCount;
}

} // namespace

bool TPkztCatalog::DesignationLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0410 && u <= 0x044F);
}

// Codes 33 to 39 are the signs from the exclamation mark to the apostrophe. The underscore, which
// parameters may use, is not accepted here.
bool TPkztCatalog::DesignationChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 33 && u <= 39) || (u >= '0' && u <= '9') || DesignationLetter(c);
}

TPkztCatalog::TPkztCatalog()
{
    // The calculated columns exist only in this table's definition; CalcFields fills them and they
    // are not part of the stored definition.
    db::TableDef def = StoredTableDef(QStringLiteral("DPkzt"));
    def.fields << db::calcField(QStringLiteral("PKZT_CalcDIM"), db::FieldType::String, 15)
               << db::calcField(QStringLiteral("PKZT_CalcVID"), db::FieldType::String, 15)
               << db::calcField(QStringLiteral("PKZT_CalcDDIM"), db::FieldType::String, 15)
               << db::calcField(QStringLiteral("PKZT_CalcPREC"), db::FieldType::String, 8)
               << db::calcField(QStringLiteral("PKZT_CalcTOWARD"), db::FieldType::String, 15)
               << db::calcField(QStringLiteral("PKZT_CalcDPND"), db::FieldType::String, 255);
    m_table = std::make_unique<Table>(def);
    m_table->setObjectName(QStringLiteral("PokazTable"));
    m_terms = std::make_unique<Table>(StoredTableDef(QStringLiteral("DPDPND")));
    m_terms->setObjectName(QStringLiteral("PDpndTable"));
    // A second view of the same catalogue with its own cursor, so a list of candidates can be
    // filtered without moving the main table.
    m_candidates = std::make_unique<Table>(StoredTableDef(QStringLiteral("DPkzt")));
    m_candidates->setObjectName(QStringLiteral("PListTable"));
    m_candidates->setIndexFieldNames(FOrder);
    // Without a CandidateFilter all rows pass.
    m_candidates->onFilterRecord = [this](Table &x) {
        return !CandidateFilter || CandidateFilter(x.field(FCode).asInteger());
    };
    if (DM) {
        m_table->setSession(DM->database());
        m_terms->setSession(DM->database());
        m_candidates->setSession(DM->database());
    }
    Bind();
}

TPkztCatalog::~TPkztCatalog()
{
    try {
        Close();
    } catch (...) {
    }
}

void TPkztCatalog::Bind()
{
    Table &t = *m_table;
    t.beforeInsert = [this](Table &x) { BeforeInsert(x); };
    t.afterInsert = [this](Table &x) { AfterInsert(x); };
    t.afterCancel = [this](Table &x) { AfterCancel(x); };
    // An edit begun while a new row still waits for its name keeps the catalogue commands off. An
    // ordinary edit leaves them as they are.
    t.afterEdit = [this](Table &) {
        if (NameEditPending && DisableCatalogCommands)
            DisableCatalogCommands();
    };
    t.beforePost = [this](Table &x) { BeforePost(x); };
    t.afterPost = [this](Table &x) { AfterPost(x); };
    t.beforeDelete = [this](Table &x) { BeforeDelete(x); };
    t.afterDelete = [this](Table &x) { AfterDelete(x); };
    t.onCalcFields = [this](Table &x) { CalcFields(x); };
    t.field(FOzn).onChange = [this](Field &f) { FilterDesignation(f); };
}

void TPkztCatalog::Open()
{
    // The formula and reference columns need the twins and the terms, which are ready only after
    // BuildCodeList and ReloadTerms. Until then calculation stays off.
    CalcOn = false;
    m_terms->setIndexFieldNames(QStringLiteral("PDPND_ORDER"));
    m_terms->open();
    m_sortField = FOrder;
    m_table->setIndexFieldNames(FOrder);
    m_table->open();
    // Reads the rows of m_table, so the table has to be open by now.
    BuildCodeList();
    ReloadTerms();
    CutCode = -1;
    CutGroup.clear();
    InsertPosition = -1;
    NameEditPending = false;
    Marking = false;
    CalcOn = true;
    m_table->first();
}

void TPkztCatalog::Close()
{
    if (m_table->active())
        m_table->close();
    if (m_terms->active())
        m_terms->close();
    if (m_candidates->active())
        m_candidates->close();
    // m_twins only borrows the objects of CodeList, so it is emptied before they are freed. The
    // other way round it would hold dangling pointers.
    m_twins.clear();
    CodeList.freeObjectsAndClear();
}

// Goes through the rows by index and leaves the cursor alone. Each twin is entered in both
// containers, so a later change of the object shows in both.
void TPkztCatalog::BuildCodeList()
{
    m_twins.clear();
    CodeList.freeObjectsAndClear();
    Table &t = *m_table;
    const int code = t.field(FCode).index();
    const int name = t.field(FName).index();
    const int ozn = t.field(FOzn).index();
    const int n = t.recordCount();
    for (int i = 0; i < n; ++i) {
        const QVector<QVariant> row = t.rowAt(i);
        auto *twin = new TTwinName;
        twin->Name = row.value(name).toString();
        twin->Ozn = row.value(ozn).toString();
        const qint32 c = row.value(code).toInt();
        CodeList.add(QString::number(c), twin);
        m_twins.insert(c, twin);
    }
}

void TPkztCatalog::ReloadTerms()
{
    // Cached texts were built from the old terms, so the two go together.
    m_termsByCode.clear();
    m_formulaCache.clear();
    // One read of every stored term, grouped by the dependent indicator.
    Table all(StoredTableDef(QStringLiteral("DPDPND")));
    all.setSession(m_terms->session());
    all.setIndexFieldNames(QStringLiteral("PDPND_DCODE;PDPND_ORDER"));
    all.open();
    const int n = all.recordCount();
    const int key = all.field(QStringLiteral("PDPND_KEY")).index();
    const int order = all.field(QStringLiteral("PDPND_ORDER")).index();
    const int dcode = all.field(QStringLiteral("PDPND_DCODE")).index();
    const int ocode = all.field(QStringLiteral("PDPND_OCODE")).index();
    const int ddim = all.field(QStringLiteral("PDPND_DDIM")).index();
    const int odim = all.field(QStringLiteral("PDPND_ODIM")).index();
    const int koef = all.field(QStringLiteral("PDPND_KOEF")).index();
    for (int i = 0; i < n; ++i) {
        const QVector<QVariant> row = all.rowAt(i);
        TPkztTerm term;
        term.Key = row.value(key).toInt();
        term.Order = row.value(order).toInt();
        term.OCode = row.value(ocode).toInt();
        term.DDim = row.value(ddim).toInt();
        term.ODim = row.value(odim).toInt();
        // A missing coefficient is not the same as 0: FormulaText passes it on as an empty text.
        term.HasKoef = row.value(koef).isValid();
        term.Koef = row.value(koef).toDouble();
        m_termsByCode[row.value(dcode).toInt()].append(term);
    }
    all.close();
    // The working view may still show terms from before the change that led here.
    if (m_terms->active())
        m_terms->refresh();
}

// ---- look-ups -----------------------------------------------------------------

bool TPkztCatalog::IsEmpty()
{
    return !m_table->active() || m_table->isEmpty();
}

bool TPkztCatalog::Editing()
{
    return m_table->state() == Table::State::Edit || m_table->state() == Table::State::Insert;
}

bool TPkztCatalog::SortedByOrder() const
{
    return m_sortField == FOrder;
}

qint32 TPkztCatalog::CurrentCode()
{
    // An insert into an empty catalogue still has a pending row, so its field is read instead of
    // returning 0.
    if (IsEmpty() && m_table->state() != Table::State::Insert)
        return 0;
    return m_table->field(FCode).asInteger();
}

// Finds moisture and dry matter by name, ignoring case, which also works while DM does not know
// their codes yet.
bool TPkztCatalog::CurrentIsSpecialByName()
{
    if (!m_table->active())
        return false;
    const QString name = m_table->field(FName).asString().toUpper();
    return name == WlagaName.toUpper() || name == SuhoName.toUpper();
}

bool TPkztCatalog::IsSpecialCode(qint32 code) const
{
    // DM holds 0 for a code it does not know, so the test for a positive code keeps an unsaved row
    // from passing as special.
    return code > 0 && DM && (code == DM->WlagaCode || code == DM->SuhoCode);
}

// The pointer belongs to CodeList and is valid until the row is deleted or the list is rebuilt. It
// is null for an unknown code.
const TTwinName *TPkztCatalog::Twin(qint32 code) const
{
    return m_twins.value(code, nullptr);
}

// Builds the text of an indicator's formula once and keeps it until the cache is cleared. Terms
// with a designation and free terms are gathered apart and joined at the end with a semicolon.
QString TPkztCatalog::FormulaText(qint32 code)
{
    const auto cached = m_formulaCache.constFind(code);
    if (cached != m_formulaCache.constEnd())
        return *cached;
    QString formula;
    QString free;
    bool ok = true;
    // Each of the two special indicators is 100 minus the other, so the formula comes from the
    // partner's designation and stored terms are not consulted.
    if (IsSpecialCode(code)) {
        const qint32 other = code == DM->WlagaCode ? DM->SuhoCode : DM->WlagaCode;
        const TTwinName *twin = Twin(other);
        if (twin) {
            AppendDependencyTerm(QStringLiteral("100"), QString(), formula, free, 255, ok);
            if (ok)
                AppendDependencyTerm(QStringLiteral("-1"), twin->Ozn, formula, free, 255, ok);
        } else {
            ok = false;
        }
    } else {
        for (const TPkztTerm &term : m_termsByCode.value(code)) {
            QString designation;
            // A term without an operand code is a free number. A term whose operand is no longer
            // in the catalogue is left out.
            if (term.OCode >= 1) {
                const TTwinName *twin = Twin(term.OCode);
                if (!twin)
                    continue;
                designation = twin->Ozn;
            }
            const QString coef = term.HasKoef ? RealToShortText(term.Koef) : QString();
            AppendDependencyTerm(coef, designation, formula, free, 255, ok);
            if (!ok)
                break;
        }
    }
    QString text;
    // If a term could not be appended, the text stays empty, so a formula never shows cut off
    // halfway.
    if (ok) {
        text = formula;
        if (!formula.isEmpty() && !free.isEmpty())
            text += u';';
        text += free;
    }
    // An empty result is kept too, so a formula that cannot be shown is not rebuilt for each
    // calculated row.
    m_formulaCache.insert(code, text);
    return text;
}

// Without a reference of its own, or with one that is no longer in the catalogue, an indicator
// refers to dry matter. The special indicators themselves show none.
QString TPkztCatalog::ReferenceText(qint32 code, const QVariant &toward) const
{
    if (IsSpecialCode(code) || !DM)
        return QString();
    qint32 ref = toward.isValid() ? toward.toInt() : DM->SuhoCode;
    if (!Twin(ref))
        ref = DM->SuhoCode;
    const TTwinName *twin = Twin(ref);
    return twin ? twin->Ozn.text() : QString();
}

void TPkztCatalog::CalcFields(Table &t)
{
    // Bulk work switches this off so that rows are not calculated from half-updated data.
    if (!CalcOn)
        return;
    const Field &prec = t.field(FPrec);
    if (!prec.isNull())
        t.field(QStringLiteral("PKZT_CalcPREC")).setAsString(PrecisionMask(prec.asInteger()));
    const Field &dim = t.field(FDim);
    // Checked before indexing, so a stored number outside the table of measures leaves the columns
    // empty.
    if (!dim.isNull() && validMeasure(dim.asInteger())) {
        const TMeasureRec &m = Measures[dim.asInteger()];
        t.field(QStringLiteral("PKZT_CalcDIM")).setAsString(m.Name);
        // MeasureKindNames is indexed by kind, and only 1 to 10 are taken.
        if (m.Kind >= 1 && m.Kind <= 10)
            t.field(QStringLiteral("PKZT_CalcVID")).setAsString(MeasureKindNames[m.Kind]);
    }
    const Field &ddim = t.field(FDDim);
    if (!ddim.isNull() && validMeasure(ddim.asInteger()))
        t.field(QStringLiteral("PKZT_CalcDDIM")).setAsString(AmountUnits[ddim.asInteger()].Name);
    // A new row that has no code yet can have neither a reference nor a formula.
    const Field &codeField = t.field(FCode);
    if (codeField.isNull())
        return;
    const qint32 code = codeField.asInteger();
    t.field(QStringLiteral("PKZT_CalcTOWARD"))
        .setAsString(ReferenceText(code, t.field(FToward).value()));
    t.field(QStringLiteral("PKZT_CalcDPND")).setAsString(FormulaText(code));
}

// Works as the filter for parameters does, with ten characters kept: "ab_12" becomes "ab12".
// m_filtering stops the change event that the correction itself can raise.
void TPkztCatalog::FilterDesignation(Field &f)
{
    if (m_filtering)
        return;
    const QString typed = f.asString();
    QString kept;
    for (QChar c : typed)
        if (DesignationChar(c))
            kept += c;
    kept = kept.left(10);
    if (kept != typed) {
        m_filtering = true;
        f.setAsString(kept);
        m_filtering = false;
    }
}

// ---- the record rules ------------------------------------------------------------

void TPkztCatalog::BeforePost(Table &t)
{
    const bool inserting = t.state() == Table::State::Insert;
    Field &nameField = t.field(FName);
    const QString name = nameField.asString();
    const QString ozn = t.field(FOzn).asString();
    // Rewriting orders and clearing lost references post rows the user did not type, so the checks
    // are skipped for them. The protection of the special names further down still applies.
    if (!m_orderWrite) {
        if (CompactBlanks(name).isEmpty()) {
            Dialogs::error(QStringLiteral("Липсва име."));
            throw db::Abort();
        }
        const QString compactOzn = CompactBlanks(ozn);
        if (compactOzn.isEmpty()) {
            Dialogs::error(QStringLiteral("Липсва означение."));
            throw db::Abort();
        }
        // -1 stands for a row without a stored code, which has no twin of its own to skip.
        const qint32 own = inserting || t.field(FCode).isNull() ? -1 : t.field(FCode).asInteger();
        bool sameName = false;
        bool sameOzn = false;
        for (auto it = m_twins.constBegin(); it != m_twins.constEnd(); ++it) {
            if (it.key() == own)
                continue;
            sameName = sameName || SameCompactText(name, it.value()->Name);
            sameOzn = sameOzn || SameCompactText(ozn, it.value()->Ozn);
        }
        // Unlike an empty name or designation, these faults are collected, so the user sees all of
        // them in one message.
        QStringList lines;
        if (sameName)
            lines << QStringLiteral("Повтарящо се име.");
        // Relies on the refusal of an empty designation above.
        if (!DesignationLetter(compactOzn.at(0)))
            lines << QStringLiteral("Първият символ на означението трябва да е буква.");
        // Parameters, functions and indicators are all named in formulas, so a designation may
        // belong to only one of them.
        if (FindFormulaParam(FormulaParams, compactOzn.toUpper()))
            lines << QStringLiteral("Означението на показателя дублира означение на параметър.");
        if (FormulaFuncIndex(compactOzn) >= 0)
            lines << QStringLiteral("Означението на показателя дублира функция.");
        if (sameOzn)
            lines << QStringLiteral("Повтарящо се означение.");
        if (!lines.isEmpty()) {
            Dialogs::error(lines.join(QLatin1Char('\n')));
            throw db::Abort();
        }
    }
    // Moisture and dry matter keep their names.
    if (!inserting && DM) {
        const qint32 code = t.field(FCode).asInteger();
        // A changed name is put back without a message. A new row is exempt, since its code cannot
        // be one of the two yet.
        if (code > 0 && code == DM->WlagaCode) {
            if (name.compare(WlagaName, Qt::CaseInsensitive) != 0)
                nameField.setAsString(WlagaName);
        } else if (code > 0 && code == DM->SuhoCode) {
            if (name.compare(SuhoName, Qt::CaseInsensitive) != 0)
                nameField.setAsString(SuhoName);
        }
    }
}

// Brings the memory copies in line with the stored row, and places the row last, when its code and
// twin are known.
void TPkztCatalog::AfterPost(Table &t)
{
    const qint32 code = t.field(FCode).asInteger();
    const QString name = t.field(FName).asString();
    // Set only by an insert, so the commands come back on, and DM learns a special code, when a
    // new row is stored and not on later edits.
    if (NameEditPending) {
        NameEditPending = false;
        if (EnableCatalogCommands)
            EnableCatalogCommands();
        if (DM) {
            // Each special code is taken from the first new row that bears the name, and only
            // while DM has none.
            if (DM->WlagaCode == 0 && name.compare(WlagaName, Qt::CaseInsensitive) == 0)
                DM->WlagaCode = code;
            else if (DM->SuhoCode == 0 && name.compare(SuhoName, Qt::CaseInsensitive) == 0)
                DM->SuhoCode = code;
        }
    }
    const QString key = QString::number(code);
    const int i = CodeList.indexOf(key);
    if (i < 0) {
        auto *twin = new TTwinName;
        twin->Name = name;
        twin->Ozn = t.field(FOzn).asString();
        CodeList.add(key, twin);
        m_twins.insert(code, twin);
    } else if (auto *twin = dynamic_cast<TTwinName *>(CodeList.object(i))) {
        twin->Name = name;
        twin->Ozn = t.field(FOzn).asString();
    } else {
        Dialogs::error(QStringLiteral("Error #1 in GrPkzt. Contact to QUELB"));
    }
    // Designations show in other rows' formulas and references.
    m_formulaCache.clear();
    const int p = InsertPosition;
    if (p >= 0) {
        // Cleared first, so a post that happens while orders are written does not place the row a
        // second time.
        InsertPosition = -1;
        PlaceNewRow(p);
    }
}

// With p = 2 and orders 1, 2, 3 the old rows end at 1, 3, 4 and the new one takes 2. With p = 0
// there was no numbered row to stand at, and the new row becomes number 1.
void TPkztCatalog::PlaceNewRow(int p)
{
    Table &t = *m_table;
    const qint32 code = t.field(FCode).asInteger();
    if (p == 0) {
        QHash<qint32, int> orders;
        orders.insert(code, 1);
        WriteOrders(orders);
        return;
    }
    // The new row, whose order is still empty, takes p; the rows from p on
    // move down by one.
    QHash<qint32, int> orders;
    const int codeIndex = t.field(FCode).index();
    const int orderIndex = t.field(FOrder).index();
    const int n = t.recordCount();
    for (int i = 0; i < n; ++i) {
        const QVector<QVariant> row = t.rowAt(i);
        const QVariant order = row.value(orderIndex);
        if (!order.isValid())
            orders.insert(row.value(codeIndex).toInt(), p);
        else if (order.toInt() >= p)
            orders.insert(row.value(codeIndex).toInt(), order.toInt() + 1);
    }
    // Repeated after the loop, so the row ends at p whether or not its order was still empty
    // there.
    orders.insert(code, p);
    WriteOrders(orders);
}

// Orders are written through here, which hands over m_sortField and m_orderWrite; while that flag
// is set BeforePost does not check rows.
void TPkztCatalog::WriteOrders(const QHash<qint32, int> &orders)
{
    WriteCatalogOrders(*m_table, FCode, FOrder, m_sortField, m_orderWrite, orders);
}

void TPkztCatalog::BeforeInsert(Table &t)
{
    // Has to be read before the insert, while the row the user stood on is still current. 0 marks
    // an empty catalogue.
    InsertPosition = t.isEmpty() ? 0 : t.field(FOrder).asInteger();
}

void TPkztCatalog::AfterInsert(Table &t)
{
    // The preset measures and precision already meet three of the conditions NewIndicator sets for
    // a complete row, so only name and designation are left to type.
    t.field(FDim).setAsInteger(1);
    t.field(FDDim).setAsInteger(1);
    t.field(FPrec).setAsInteger(3);
    // A row appended after the last one (the grid's Down key) stands after
    // the row that was current.
    if (InsertPosition > 0 && t.currentIndex() >= t.recordCount())
        ++InsertPosition;
    // Lasts until the row is posted or cancelled, and the catalogue commands stay disabled for
    // that time.
    NameEditPending = true;
    if (DisableCatalogCommands)
        DisableCatalogCommands();
    if (FocusNameColumn)
        FocusNameColumn();
}

// Runs for a cancelled edit as well as a cancelled insert, and in both cases no position or name
// may stay pending.
void TPkztCatalog::AfterCancel(Table &)
{
    InsertPosition = -1;
    NameEditPending = false;
    if (EnableCatalogCommands)
        EnableCatalogCommands();
}

// The special indicators are protected by code and by name, because either may be known without
// the other. Outside catalogue mode, or during a move, nothing may be deleted.
bool TPkztCatalog::MayDelete()
{
    if (!CatalogMode || !Idle() || IsEmpty())
        return false;
    return !IsSpecialCode(CurrentCode()) && !CurrentIsSpecialByName();
}

void TPkztCatalog::BeforeDelete(Table &t)
{
    // Every delete of a catalogue row obeys the delete command's rules.
    if (!MayDelete())
        throw db::Abort();
    // AfterDelete needs both values when the row is gone. An empty code marks a row that was never
    // given one, for which no other table has to be searched.
    DeletedCode = t.field(FCode).isNull() ? QString() : QString::number(t.field(FCode).asInteger());
    DeletedOrder = t.field(FOrder).asInteger();
}

// Removes an indicator from both containers. The entry in m_twins has to go together with the
// object it points to.
void TPkztCatalog::DropCode(qint32 code)
{
    const int i = CodeList.indexOf(QString::number(code));
    if (i < 0) {
        Dialogs::error(QStringLiteral("Error #3 in GrPkzt. Contact to QUELB"));
        return;
    }
    if (!CodeList.object(i))
        Dialogs::error(QStringLiteral("Error #2 in GrPkzt. Contact to QUELB"));
    delete CodeList.object(i);
    CodeList.remove(i);
    m_twins.remove(code);
}

// Empties one reference column in the rows that name the code and keeps the rows themselves, where
// AfterDelete removes whole rows through FilteredDelete.
void TPkztCatalog::ClearReferences(Table &table, const QString &keyField, const QString &field,
                                   qint32 code)
{
    TableState keep(table, keyField);
    keep.openWhenClosed();
    table.checkBrowseMode();
    table.setFilter(field + QStringLiteral("='") + QString::number(code) + u'\'');
    table.setFiltered(true);
    table.refresh();
    // The filter is on the very column being cleared, so the loop takes the first row until the
    // view is empty. Stepping on with next would skip rows.
    Field &ref = table.field(field);
    // A cleared row leaves the filtered view.
    while (!table.isEmpty()) {
        table.first();
        table.edit();
        ref.clear();
        table.post();
        table.refresh();
    }
}

// Takes the indicator out of the memory lists, closes the gap in the order and then removes its
// traces from the other tables. Terms are reloaded only at the end, when the stored ones are gone.
void TPkztCatalog::AfterDelete(Table &t)
{
    const QString code = DeletedCode;
    t.disableControls();
    if (!code.isEmpty())
        DropCode(code.toInt());
    InsertPosition = -1;
    if (!code.isEmpty() && DeletedOrder != 0)
        Renumber();
    // The row that is now current is remembered, because the refresh below may lose the place.
    const qint32 current = t.isEmpty() ? 0 : t.field(FCode).asInteger();
    if (!code.isEmpty() && DM) {
        // An indicator can stand on either side of a formula term, so the term tables are searched
        // once for the dependent code and once for the operand.
        FilteredDelete(DM->PDpndTable, QStringLiteral("PDPND_KEY"), QStringLiteral("PDPND_DCODE"),
                       code);
        FilteredDelete(DM->PDpndTable, QStringLiteral("PDPND_KEY"), QStringLiteral("PDPND_OCODE"),
                       code);
        // Rows that referred to the deleted indicator stay and fall back to dry matter, as
        // ReferenceText does for an empty reference.
        ClearReferences(DM->PokazTable, FCode, FToward, code.toInt());
        FilteredDelete(DM->HrStTable, QStringLiteral("HRST_KEY"), QStringLiteral("HRST_PKZT"),
                       code);
        FilteredDelete(DM->SDpndTable, QStringLiteral("SDPND_KEY"), QStringLiteral("SDPND_DCODE"),
                       code);
        FilteredDelete(DM->SDpndTable, QStringLiteral("SDPND_KEY"), QStringLiteral("SDPND_OCODE"),
                       code);
        FilteredDelete(DM->NPkAllTable, QStringLiteral("NPKALL_KEY"),
                       QStringLiteral("NPKALL_PCODE"), code);
        FilteredDelete(DM->NDpndTable, QStringLiteral("NDPND_KEY"), QStringLiteral("NDPND_DCODE"),
                       code);
        FilteredDelete(DM->NDpndTable, QStringLiteral("NDPND_KEY"), QStringLiteral("NDPND_OCODE"),
                       code);
        ClearReferences(DM->NPkAllTable, QStringLiteral("NPKALL_KEY"),
                        QStringLiteral("NPKALL_TOWARD"), code.toInt());
        FilteredDelete(DM->RPAllTable, QStringLiteral("RPALL_KEY"), QStringLiteral("RPALL_PCODE"),
                       code);
        FilteredDelete(DM->RDpndTable, QStringLiteral("RDPND_KEY"), QStringLiteral("RDPND_DCODE"),
                       code);
        FilteredDelete(DM->RDpndTable, QStringLiteral("RDPND_KEY"), QStringLiteral("RDPND_OCODE"),
                       code);
        ClearReferences(DM->RPAllTable, QStringLiteral("RPALL_KEY"), QStringLiteral("RPALL_TOWARD"),
                        code.toInt());
    }
    // References were cleared through DM->PokazTable, a different table object, so this one has to
    // read its rows again.
    t.refresh();
    if (current > 0)
        t.locate(FCode, current);
    ReloadTerms();
    t.enableControls();
    DeletedCode.clear();
}

void TPkztCatalog::Renumber()
{
    // The rows close up in the catalogue's own order, whatever column the
    // window is sorted by: the k-th row by PKZT_ORDER gets order k.
    const QList<QPair<qint32, int>> rows = RowsInOrder();
    QHash<qint32, int> orders;
    // With orders 1, 2, 4, 5 left after a delete, the last two rows become 3 and 4. Earlier gaps
    // close as well.
    for (int i = 0; i < rows.size(); ++i)
        orders.insert(rows.at(i).first, i + 1);
    WriteOrders(orders);
}

// ---- commands ---------------------------------------------------------------------

bool TPkztCatalog::NewIndicator()
{
    Table &t = *m_table;
    if (Editing() || !Idle())
        return false;
    // A new row may be started only from a complete one, so an unfinished indicator has to be
    // filled in first.
    if (!t.isEmpty()) {
        const bool complete = !CompactBlanks(t.field(FName).asString()).isEmpty() &&
                              !CompactBlanks(t.field(FOzn).asString()).isEmpty() &&
                              !t.field(FDim).isNull() && !t.field(FDDim).isNull() &&
                              !t.field(FPrec).isNull();
        if (!complete) {
            Dialogs::error(QStringLiteral("Липсват достатъчно данни за показателя"));
            return false;
        }
    }
    t.insert();
    if (t.state() == Table::State::Insert) {
        NameEditPending = true;
        if (DisableCatalogCommands)
            DisableCatalogCommands();
        return true;
    }
    return false;
}

void TPkztCatalog::DeleteIndicator()
{
    Table &t = *m_table;
    // A pending new row is not stored yet, so dropping it needs no question and no clean-up.
    if (t.state() == Table::State::Insert) {
        t.cancel();
        return;
    }
    // Asked here so that no question appears for a row that may not go; BeforeDelete applies the
    // same rule again to deletes that come from elsewhere.
    if (!MayDelete())
        return;
    const QString text = QStringLiteral("Сигурни ли сте, че искате да изтриете показателя") +
                         u'\n' + t.field(FName).asString().toUpper() + QStringLiteral(" ?") +
                         u'\n' +
                         QStringLiteral("Той ще се изтрие от суровините, от нормите и от дажбите.");
    if (Dialogs::show(Dialogs::Kind::Confirmation, text) != Dialogs::Answer::Yes)
        return;
    Hourglass hourglass;
    t.deleteRecord();
}

// Runs one change on the current row. A pending edit takes the change in and stays open; otherwise
// the row is edited and posted at once. False means that there was no row or that a rule refused
// it.
bool TPkztCatalog::WriteCurrent(const std::function<void(Table &)> &set)
{
    Table &t = *m_table;
    if (!t.active() || (t.isEmpty() && !Editing()))
        return false;
    const bool wasEditing = Editing();
    if (!wasEditing)
        t.edit();
    set(t);
    if (!wasEditing) {
        try {
            t.post();
        } catch (const db::Abort &) {
            return false;
        }
    }
    return true;
}

void TPkztCatalog::Toggle(const QString &fieldName)
{
    WriteCurrent([&](Table &t) {
        Field &f = t.field(fieldName);
        f.setAsBoolean(!f.asBoolean());
    });
}

void TPkztCatalog::ToggleZero()
{
    Toggle(FZero);
}

void TPkztCatalog::ToggleMe()
{
    Toggle(FMe);
}

// Precision has no 0: up from -1 gives 1, and down from 1 gives -1, which is also the lowest
// value. An empty field starts at 1 going up and at -1 going down; 127 is the top.
void TPkztCatalog::SetPrecision(bool up)
{
    WriteCurrent([&](Table &t) {
        Field &f = t.field(FPrec);
        int p;
        if (up) {
            p = f.isNull() ? 1 : f.asInteger() + 1;
            if (p < -1)
                p = -1;
            if (p == 0)
                p = 1;
            p = std::min(p, 127);
        } else {
            p = f.isNull() ? -1 : f.asInteger() - 1;
            if (p < 1)
                p = -1;
        }
        f.setAsInteger(p);
    });
}

void TPkztCatalog::PrecisionUp()
{
    SetPrecision(true);
}

void TPkztCatalog::PrecisionDown()
{
    SetPrecision(false);
}

// False has two causes, a move in progress or a refused post, so a caller that must tell them
// apart has to look at Editing as well.
bool TPkztCatalog::PostIndicatorEdit()
{
    if (Marking || MovePending())
        return false;
    if (!Editing())
        return true;
    try {
        m_table->post();
    } catch (const db::Abort &) {
        return false;
    }
    return true;
}

void TPkztCatalog::SortBy(const QString &fieldName)
{
    // A single cut row fixes the sort. A marked group does not, but Paste gives the move up if the
    // rows are not sorted by order by then.
    if (CutCode != -1)
        return;
    if (fieldName != FOrder && fieldName != FName && fieldName != FOzn)
        return;
    // During marking PostIndicatorEdit returns false with nothing pending; only a row that is
    // still being edited stops the sort.
    if (!PostIndicatorEdit() && Editing())
        return;
    m_sortField = fieldName;
    m_table->setIndexFieldNames(fieldName);
}

// ---- reordering ---------------------------------------------------------------------

bool TPkztCatalog::MayCut()
{
    // A move changes PKZT_ORDER, so the rows must be shown in that order, and there must be
    // another row to move to.
    return SortedByOrder() && m_table->active() && m_table->recordCount() > 1 && !MovePending() &&
           !Editing() && !Marking;
}

bool TPkztCatalog::MayPaste()
{
    return SortedByOrder() && m_table->active() && m_table->recordCount() > 1 && MovePending() &&
           !Marking && !InCutGroup(CurrentCode());
}

// Remembers the code and switches the catalogue commands off until EndMove. No order is written
// before Paste.
bool TPkztCatalog::Cut()
{
    if (Editing() || !SortedByOrder() || Marking || MovePending() || IsEmpty())
        return false;
    if (!PostIndicatorEdit())
        return false;
    if (DisableCatalogCommands)
        DisableCatalogCommands();
    CutCode = CurrentCode();
    return true;
}

bool TPkztCatalog::StartMarking()
{
    if (Editing() || !SortedByOrder() || Marking || MovePending() || IsEmpty())
        return false;
    if (DisableCatalogCommands)
        DisableCatalogCommands();
    Marking = true;
    return true;
}

// Independent of the column the window is sorted by, which Renumber and TakeGroup rely on.
QList<QPair<qint32, int>> TPkztCatalog::RowsInOrder()
{
    return CatalogRowsInOrder(*m_table, FCode, FOrder);
}

// Takes the marked codes in catalogue order, so the group keeps its sequence when pasted. If none
// of them is in the catalogue, the move ends and the commands come back on.
void TPkztCatalog::TakeGroup(const QList<qint32> &codes)
{
    if (!Marking || IsEmpty())
        return;
    CutGroup.clear();
    for (const auto &row : RowsInOrder())
        if (codes.contains(row.first))
            CutGroup << QString::number(row.first);
    Marking = false;
    if (CutGroup.isEmpty())
        EndMove();
}

// Every way out of a move passes here, so the commands disabled by Cut or StartMarking are enabled
// again.
void TPkztCatalog::EndMove()
{
    CutCode = -1;
    CutGroup.clear();
    Marking = false;
    if (EnableCatalogCommands)
        EnableCatalogCommands();
}

void TPkztCatalog::CancelMove()
{
    EndMove();
}

void TPkztCatalog::Paste()
{
    if (!MovePending() || Editing() || IsEmpty())
        return;
    const qint32 target = CurrentCode();
    // A target inside the moved rows, or a sort other than by order, gives no meaningful place, so
    // the move is dropped.
    if (!SortedByOrder() || target == CutCode || InCutGroup(target)) {
        CancelMove();
        return;
    }
    const QList<QPair<qint32, int>> rows = RowsInOrder();
    QList<qint32> moving;
    if (CutCode != -1) {
        moving << CutCode;
    } else {
        for (const QString &c : CutGroup)
            moving << c.toInt();
    }
    // Codes no longer in the catalogue move nothing.
    QList<qint32> present;
    const QHash<qint32, int> orders = CatalogPastedOrders(rows, moving, target, present);
    if (present.isEmpty()) {
        CancelMove();
        return;
    }
    WriteOrders(orders);
    // Leaves the user on the last of the moved rows.
    m_table->locate(FCode, present.last());
    EndMove();
}

// ---- reference, norms, synchronisation -----------------------------------------------

bool TPkztCatalog::ReferenceCandidate(qint32 code)
{
    if (IsEmpty())
        return false;
    const qint32 current = CurrentCode();
    const Field &toward = m_table->field(FToward);
    // An empty reference means dry matter, so dry matter counts as the present reference and is
    // not offered again.
    const qint32 reference = toward.isNull() ? (DM ? DM->SuhoCode : 0) : toward.asInteger();
    return code != current && code != reference;
}

// Stores the chosen reference for the current row. The commands are enabled first, so they are on
// again whichever way the method ends.
void TPkztCatalog::ChooseReference(qint32 code)
{
    if (EnableCatalogCommands)
        EnableCatalogCommands();
    if (IsEmpty())
        return;
    const qint32 current = CurrentCode();
    Table &t = *m_table;
    if (!Editing())
        t.edit();
    // Choosing the indicator itself or a special one leaves the field empty, which ReferenceText
    // shows as dry matter.
    if (code == current || IsSpecialCode(code))
        t.field(FToward).clear();
    else
        t.field(FToward).setAsInteger(code);
    try {
        t.post();
    } catch (const db::Abort &) {
        return;
    }
    t.refresh();
}

// Empties references to indicators that are no longer in the catalogue, in one transaction, so
// either all of them are cleared or none.
void TPkztCatalog::ClearLostReferences()
{
    if (EnableCatalogCommands)
        EnableCatalogCommands();
    Table &t = *m_table;
    if (IsEmpty())
        return;
    const qint32 current = CurrentCode();
    CalcOn = false;
    t.disableControls();
    const bool wasWriting = m_orderWrite;
    // The rows are posted only to clear one field, so m_orderWrite keeps BeforePost from refusing
    // them for an old fault in a name or designation.
    m_orderWrite = true;
    try {
        db::Transaction transaction(t.session());
        const int towardIndex = t.field(FToward).index();
        const int n = t.recordCount();
        for (int i = 0; i < n; ++i) {
            const QVariant ref = t.rowAt(i).value(towardIndex);
            // An empty reference, one that is not positive and one with a known twin stay as they
            // are.
            if (!ref.isValid() || ref.toInt() <= 0 || Twin(ref.toInt()))
                continue;
            // rowAt counts from 0 and setRecNo from 1.
            t.setRecNo(i + 1);
            t.edit();
            t.field(FToward).clear();
            t.post();
        }
        transaction.commit();
    } catch (...) {
        // The flags and the display have to be put back before the error goes on, or later posts
        // would skip the checks and calculated columns would stay empty.
        m_orderWrite = wasWriting;
        CalcOn = true;
        t.enableControls();
        throw;
    }
    m_orderWrite = wasWriting;
    t.locate(FCode, current);
    CalcOn = true;
    t.refresh();
    t.enableControls();
}

// Adds the current indicator to the norms of each marked animal category that lacks it. Categories
// that have it are left alone, so a second run adds nothing.
void TPkztCatalog::AddToAllNorms()
{
    if (IsEmpty() || !DM)
        return;
    Table &t = *m_table;
    const qint32 code = CurrentCode();
    const QVariant ddim = t.field(FDDim).value();
    const QVariant prec = t.field(FPrec).value();
    const QVariant toward = t.field(FToward).value();
    Hourglass hourglass;
    Table &animals = DM->AnimalTable;
    Table &norms = DM->NPkAllTable;
    TableState keepAnimals(animals, QStringLiteral("ANIMAL_CODE"));
    TableState keepNorms(norms, QStringLiteral("NPKALL_KEY"));
    keepAnimals.holdControls();
    keepAnimals.openAllRows();
    const QString oldOrder = norms.indexFieldNames();
    keepNorms.openWhenClosed();
    norms.checkBrowseMode();
    norms.setIndexFieldNames(QStringLiteral("NPKALL_ORDER"));
    // One transaction spans all categories, so a failure cannot leave the indicator in only some
    // of them.
    db::Transaction transaction(norms.session());
    const Field &pcode = norms.field(QStringLiteral("NPKALL_PCODE"));
    for (animals.first(); !animals.eof(); animals.next()) {
        // Rows without this mark get no norms.
        if (!animals.field(QStringLiteral("ANIMAL_ANML")).asBoolean())
            continue;
        const qint32 category = animals.field(QStringLiteral("ANIMAL_CODE")).asInteger();
        norms.setFilter(QStringLiteral("NPKALL_ACODE='%1'").arg(category));
        norms.setFiltered(true);
        norms.refresh();
        bool has = false;
        for (norms.first(); !norms.eof(); norms.next())
            if (pcode.asInteger() == code) {
                has = true;
                break;
            }
        if (has)
            continue;
        int order = 1;
        const int count = norms.recordCount();
        if (count > 0) {
            norms.last();
            // The new row goes to the end of its category. With 4 rows and a last order of 6 it
            // gets 7; with 4 rows and a last order of 2 it gets 5.
            order = std::max(count, norms.field(QStringLiteral("NPKALL_ORDER")).asInteger()) + 1;
        }
        norms.append();
        norms.field(QStringLiteral("NPKALL_ACODE")).setAsInteger(category);
        norms.field(QStringLiteral("NPKALL_ORDER")).setAsInteger(order);
        norms.field(QStringLiteral("NPKALL_PCODE")).setAsInteger(code);
        norms.field(QStringLiteral("NPKALL_DIM")).setValue(ddim);
        norms.field(QStringLiteral("NPKALL_PREC")).setValue(prec);
        // An empty reference is left empty and not written as a value.
        if (toward.isValid())
            norms.field(QStringLiteral("NPKALL_TOWARD")).setValue(toward);
        norms.post();
    }
    transaction.commit();
    norms.setIndexFieldNames(oldOrder);
}

void TPkztCatalog::SyncMeasures()
{
    if (IsEmpty() || !DM)
        return;
    const Field &dim = m_table->field(FDim);
    if (dim.isNull())
        return;
    DM->SyncPkztDimAll(CurrentCode(), dim.asInteger());
}

// ---- unit change ----------------------------------------------------------------------

bool TPkztCatalog::MeasureEnabled(int measure)
{
    if (!validMeasure(measure))
        return false;
    // In catalogue mode every valid measure may be chosen, even of another kind; elsewhere the
    // kind has to stay the same.
    const Field &dim = m_table->field(FDim);
    if (dim.isNull() || CatalogMode || !validMeasure(dim.asInteger()))
        return true;
    return Measures[measure].Kind == Measures[dim.asInteger()].Kind;
}

bool TPkztCatalog::RationMeasureEnabled(int measure)
{
    if (!validMeasure(measure))
        return false;
    // The ration measure has to be of the indicator's kind in every mode, since only then can one
    // be converted to the other.
    const Field &dim = m_table->field(FDim);
    if (dim.isNull() || !validMeasure(dim.asInteger()))
        return true;
    return AmountUnits[measure].Kind == Measures[dim.asInteger()].Kind;
}

// Gives the indicator a new measure and converts its formula terms to match. The row is stored
// first and the terms afterwards, so the row is put back if the second step fails.
void TPkztCatalog::ChangeIndicatorMeasure(int n)
{
    Table &t = *m_table;
    if (!t.active() || (t.isEmpty() && !Editing()) || !validMeasure(n) || !MeasureEnabled(n))
        return;
    const Field &dimField = t.field(FDim);
    const int oldMeasure = dimField.isNull() ? 0 : dimField.asInteger();
    if (n == oldMeasure)
        return;
    const bool kindChanged =
        validMeasure(oldMeasure) && Measures[n].Kind != Measures[oldMeasure].Kind;
    // Another kind cannot be converted by a factor, so the user is asked first.
    if (kindChanged) {
        if (Dialogs::show(Dialogs::Kind::Confirmation,
                          QStringLiteral("Смяна на типа на показателя?")) != Dialogs::Answer::Yes)
            return;
    }
    const int oldPrec = t.field(FPrec).asInteger();
    double factor = 1.0;
    bool factorDiffers = false;
    if (!kindChanged && validMeasure(oldMeasure)) {
        factorDiffers = !RealEqual(3, Measures[n].Factor, Measures[oldMeasure].Factor);
        // The factor is new over old: from a measure with factor 1 to one with factor 1000 it is
        // 1000.
        if (factorDiffers)
            factor = Measures[n].Factor / Measures[oldMeasure].Factor;
    }
    auto setMeasure = [&](Table &x) {
        x.field(FDim).setAsInteger(n);
        // With a new kind the old ration measure no longer fits and follows the new one. Within a
        // kind it stays, and the precision is adapted to the new size of the numbers.
        if (kindChanged || !validMeasure(oldMeasure))
            x.field(FDDim).setAsInteger(n);
        else
            x.field(FPrec).setAsInteger(NewPrec(oldPrec, oldMeasure, n, true));
    };
    // A new row has no terms: the measure joins the pending insert.
    if (t.state() == Table::State::Insert) {
        setMeasure(t);
        return;
    }
    // A pending edit is posted first, so that a later cancel cannot leave the
    // terms converted for a measure the row does not hold.
    if (!PostIndicatorEdit())
        return;
    // Read after the pending edit is stored, so restoreRow returns to exactly the values the terms
    // belong to.
    const QVariant oldDim = t.field(FDim).value();
    const QVariant oldDDim = t.field(FDDim).value();
    const QVariant oldPrecValue = t.field(FPrec).value();
    t.edit();
    setMeasure(t);
    try {
        t.post();
    } catch (const db::Abort &) {
        t.cancel();
        return;
    }
    const qint32 code = CurrentCode();
    // The row goes back to the measure its terms still hold; false when it
    // could not be written.
    auto restoreRow = [&]() -> bool {
        // Can run while another error is being handled, so it reports its own failure as false and
        // throws nothing.
        try {
            if (!t.locate(FCode, code))
                return false;
            t.edit();
            t.field(FDim).setValue(oldDim);
            t.field(FDDim).setValue(oldDDim);
            t.field(FPrec).setValue(oldPrecValue);
            t.post();
            return true;
        } catch (...) {
            if (Editing())
                t.cancel();
            return false;
        }
    };
    bool applied = false;
    try {
        applied = ApplyUnitChange(code, n, kindChanged, factorDiffers, !kindChanged, factor);
    } catch (...) {
        // The conversion rolled back: no term holds the new measure. The row
        // is put back with it, and then the journal, which would convert the
        // terms at the next start to a measure the row no longer holds, goes.
        // When the row cannot be put back the journal stays and describes
        // the change the row holds. Either way the catalogue and its terms
        // are read again, so that a second change starts from what is stored.
        if (restoreRow())
            QFile::remove(UnitChangeFilePath());
        ReadBackAfterFailure(code);
        throw;
    }
    // Not applied means that the journal could not be written and no term was touched, so the row
    // returns to its old measure.
    if (!applied)
        restoreRow();
    t.refresh();
}

void TPkztCatalog::ReadBackAfterFailure(qint32 code)
{
    // Best effort: the error that brought us here is the one the user sees.
    try {
        Table &terms = *m_terms;
        // A conversion that broke off can leave a term in edit, which has to be cancelled before
        // the table is read again.
        if (terms.state() != Table::State::Browse)
            terms.cancel();
        if (terms.active())
            terms.refresh();
        Table &t = *m_table;
        if (Editing())
            t.cancel();
        t.refresh();
        t.locate(FCode, code);
        ReloadTerms();
    } catch (...) {
    }
}

// Converts the stored terms of one indicator to its new measure. Journal, conversion, commit,
// reload and removal of the journal follow in this order, so an interruption before the last step
// leaves the journal on disk. False means that nothing was changed.
bool TPkztCatalog::ApplyUnitChange(qint32 code, int newMeasure, bool kindChanged,
                                   bool factorDiffers, bool sameKind, double factor)
{
    // Without a code no stored term can belong to the indicator, so there is nothing to convert.
    if (code <= 0)
        return true;
    Hourglass hourglass;
    const QString path = UnitChangeFilePath();
    TUnitChangeRec rec;
    rec.Code = code;
    rec.NewMeasure = quint8(newMeasure);
    rec.KindChanged = kindChanged ? 1 : 0;
    rec.SameKind = sameKind ? 1 : 0;
    // The journal must be complete before the first term changes. If it cannot be written, what
    // there is of it is removed, so a partial file does not remain as a journal.
    if (!WriteUnitChangeFile(path, rec)) {
        QFile::remove(path);
        Hourglass::suspend();
        Dialogs::error(QStringLiteral("Error in ApplyUnitChange: ") + path +
                       QStringLiteral(" cannot be written. Nothing was converted."));
        return false;
    }
    probe(1);
    Table &terms = *m_terms;
    m_table->disableControls();
    try {
        TableState keep(terms, QStringLiteral("PDPND_KEY"));
        keep.openWhenClosed();
        // Both passes over the terms, and the further updates when the kind changes, come before a
        // single commit, so formulas are not left half converted.
        db::Transaction transaction(terms.session());
        // Handles one side of the terms at a time: those where the indicator is the result and
        // those where it is the operand, each with its own measure column.
        auto convert = [&](const QString &codeField, const QString &dimField, bool dependent) {
            terms.setFilter(codeField + QStringLiteral("='") + QString::number(code) + u'\'');
            terms.setFiltered(true);
            terms.refresh();
            Field &dim = terms.field(dimField);
            Field &koef = terms.field(QStringLiteral("PDPND_KOEF"));
            for (terms.first(); !terms.eof(); terms.next()) {
                // A coefficient is valid for the measure its term is stored
                // with: it is re-expressed from that one (a term that an
                // interrupted change left behind is not converted from the
                // indicator's measure). A term without a measure of the kind
                // takes the indicator's.
                const int own = dim.isNull() ? 0 : dim.asInteger();
                bool differs = factorDiffers;
                double ratio = factor;
                // A term that already holds the new measure gets a ratio of 1 and keeps its
                // coefficient, so it is not converted twice.
                if (validMeasure(own) && validMeasure(newMeasure) &&
                    Measures[own].Kind == Measures[newMeasure].Kind) {
                    differs = !RealEqual(3, Measures[newMeasure].Factor, Measures[own].Factor);
                    ratio = Measures[newMeasure].Factor / Measures[own].Factor;
                }
                terms.edit();
                dim.setAsInteger(newMeasure);
                // When the kind changes, coefficients keep their numbers and only the measure is
                // rewritten.
                if (differs && !kindChanged && !koef.isNull()) {
                    // With a ratio of 1000 a coefficient of 0.5 becomes 500 where the indicator is
                    // the result and 0.0005 where it is the operand, since the result grows with
                    // the ratio and an operand has to be scaled back.
                    const double v = dependent ? koef.asFloat() * ratio : koef.asFloat() / ratio;
                    // A result that has no short text is stored as no coefficient.
                    if (RealToShortText(v).isEmpty())
                        koef.clear();
                    else
                        koef.setAsFloat(RoundSignificant(v));
                }
                terms.post();
                probe(2);
            }
        };
        convert(QStringLiteral("PDPND_DCODE"), QStringLiteral("PDPND_DDIM"), true);
        convert(QStringLiteral("PDPND_OCODE"), QStringLiteral("PDPND_ODIM"), false);
        if (kindChanged && DM)
            DM->SyncPkztDimAll(code, newMeasure);
        transaction.commit();
    } catch (...) {
        m_table->enableControls();
        // The journal stays: the caller decides whether it still describes
        // the change (the next start completes it).
        throw;
    }
    probe(3);
    m_table->enableControls();
    // Comes after the commit, so the formula texts are built from the converted terms.
    ReloadTerms();
    QFile::remove(path);
    probe(4);
    return true;
}

// Formula terms do not depend on the ration measure, so this is a plain write to the row without
// conversion or journal. Choosing the measure already set writes nothing.
void TPkztCatalog::ChangeIndicatorRationMeasure(int n)
{
    if (!validMeasure(n) || !RationMeasureEnabled(n))
        return;
    Table &t = *m_table;
    if (!t.active() || (t.isEmpty() && !Editing()))
        return;
    if (!t.field(FDDim).isNull() && t.field(FDDim).asInteger() == n)
        return;
    WriteCurrent([&](Table &x) { x.field(FDDim).setAsInteger(n); });
}
