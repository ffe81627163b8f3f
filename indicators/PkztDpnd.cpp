/*
 * Edits one indicator's dependency formula in a scratch table and writes it back as a whole. Open
 * copies the stored terms from the catalogue into the work table and puts a filter on the
 * candidate view. Each change is a post to the work table, whose after-post event rebuilds the
 * formula text and undoes a change that makes it too long. Save brings the stored rows in line
 * with the work table in one transaction, then reloads the catalogue's terms; Cancel writes
 * nothing. Both end in CloseEditor, which releases the candidate filter and the catalogue
 * commands. Code 0 is the free term throughout, so "no term marked" is -1.
 */
#include "indicators/PkztDpnd.h"

#include <QSet>

#include <algorithm>

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "indicators/PkztCatalog.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

using db::Field;
using db::Table;

namespace {

const QString FCode = QStringLiteral("DPND_CODE");
const QString FOrder = QStringLiteral("DPND_ORDER");
const QString FDim = QStringLiteral("DPND_DIM");
const QString FKoef = QStringLiteral("DPND_KOEF");
const QString TooLong = QStringLiteral("Прекалено дълга формула.");

db::TableDef workTableDef()
{
    db::TableDef def;
    def.name = QStringLiteral("TDpnd");
    def.fields = {db::integerField(FCode), db::integerField(FOrder), db::smallIntField(FDim),
                  db::floatField(FKoef)};
    def.indexes = {db::IndexDef{QStringLiteral("DPND_ORDER"), {FOrder}, false}};
    return def;
}

// The term table ships with the database like every other working table.
const db::SchemaDeclaration declared{{workTableDef()}};

// An invalid value becomes an empty text, which stands for "no coefficient" in the formula, in
// SavedKoefText and when the coefficient is restored. A stored zero is a different case and goes
// through RealToShortText.
QString koefText(const QVariant &v)
{
    return v.isValid() ? RealToShortText(v.toDouble()) : QString();
}

} // namespace

TPkztDpndEditor::TPkztDpndEditor(TPkztCatalog &catalog) : m_catalog(catalog)
{
    db::TableDef def = workTableDef();
    // The calculated columns are added to this instance's definition only; the declared schema
    // keeps the four stored fields.
    def.fields << db::calcField(QStringLiteral("DPND_CalcNAME"), db::FieldType::String, 50)
               << db::calcField(QStringLiteral("DPND_CalcOZN"), db::FieldType::String, 10)
               << db::calcField(QStringLiteral("DPND_CalcDIM"), db::FieldType::String, 15);
    m_work = std::make_unique<Table>(def);
    m_work->setObjectName(QStringLiteral("DpndTable"));
    if (DM)
        m_work->setSession(DM->database());
    // Row positions must follow the term order: the formula, AppendTerm and Renumber all take the
    // n-th row as the n-th term.
    m_work->setIndexFieldNames(FOrder);
    // Only the editor itself appends terms.
    m_work->beforeInsert = [this](Table &) {
        if (!TermAppendAllowed)
            throw db::Abort();
    };
    // The insert state is noted before the post because AfterPost needs it to choose between
    // deleting the new row and restoring an old coefficient, and by then the state has changed.
    m_work->beforePost = [this](Table &t) { m_inserting = t.state() == Table::State::Insert; };
    // Keeps the coefficient as it was before the edit, for AfterPost to fall back on. The
    // restoring edit is skipped, as it would overwrite the saved text with the refused value.
    m_work->afterEdit = [this](Table &t) {
        if (!RestoringKoef)
            SavedKoefText = koefText(t.field(FKoef).value());
    };
    m_work->afterPost = [this](Table &t) { AfterPost(t); };
    m_work->onCalcFields = [this](Table &t) { CalcFields(t); };
}

TPkztDpndEditor::~TPkztDpndEditor()
{
    // An exception leaving a destructor would end the program, so a failing close is swallowed.
    try {
        if (m_work->active())
            m_work->close();
    } catch (...) {
    }
}

QString TPkztDpndEditor::NameOf(qint32 code) const
{
    if (code < 1)
        return FreeTermName;
    const TTwinName *twin = m_catalog.Twin(code);
    return twin ? twin->Name.text() : QString();
}

// A term whose code is not in the catalogue's code list gets no calculated text at all, not even
// its measure. The free term has a name but no designation, and its measure 0 lies outside
// 1..MeasureCount, so that column stays empty too.
void TPkztDpndEditor::CalcFields(Table &t)
{
    const qint32 code = t.field(FCode).asInteger();
    if (code < 1) {
        t.field(QStringLiteral("DPND_CalcNAME")).setAsString(FreeTermName);
    } else if (const TTwinName *twin = m_catalog.Twin(code)) {
        t.field(QStringLiteral("DPND_CalcNAME")).setAsString(twin->Name);
        t.field(QStringLiteral("DPND_CalcOZN")).setAsString(twin->Ozn);
    } else {
        return;
    }
    const Field &dim = t.field(FDim);
    if (!dim.isNull() && dim.asInteger() >= 1 && dim.asInteger() <= MeasureCount)
        t.field(QStringLiteral("DPND_CalcDIM")).setAsString(Measures[dim.asInteger()].Name);
}

QString TPkztDpndEditor::FormulaLine() const
{
    const TTwinName *twin = m_catalog.Twin(m_code);
    // Moisture and dry matter have no terms of their own: the catalogue's
    // text stands.
    return (twin ? twin->Ozn.text() : QString()) + QStringLiteral(" = ") +
           (m_editable ? m_formula : m_catalog.FormulaText(m_code));
}

// Reads the rows by index instead of using locate, so the current term stays current. That matters
// because the candidate filter and the Save loop call this for one code after another.
bool TPkztDpndEditor::WorkHas(qint32 code)
{
    const int codeIndex = m_work->field(FCode).index();
    const int n = m_work->recordCount();
    for (int i = 0; i < n; ++i)
        if (m_work->rowAt(i).value(codeIndex).toInt() == code)
            return true;
    return false;
}

// An indicator is offered unless it is the edited one or already a term. Moisture and dry matter
// exclude each other: once one is a term, the other is no longer offered. The answer depends on
// the work table, so the candidate view must be refreshed after a term is added or deleted.
bool TPkztDpndEditor::Candidate(qint32 code)
{
    if (code == m_code || WorkHas(code) || !DM)
        return false;
    // The test for a positive code is needed because WorkHas(0) would find the free term and
    // wrongly hide the indicator.
    if (code == DM->WlagaCode && DM->SuhoCode > 0 && WorkHas(DM->SuhoCode))
        return false;
    if (code == DM->SuhoCode && DM->WlagaCode > 0 && WorkHas(DM->WlagaCode))
        return false;
    return true;
}

bool TPkztDpndEditor::Open()
{
    TPkztCatalog &c = m_catalog;
    if (m_open || c.IsEmpty() || c.Editing())
        return false;
    m_code = c.CurrentCode();
    Table &t = *m_work;
    if (t.active())
        t.close();
    // Rows left in the scratch table by an earlier session must not mix with this indicator's
    // terms.
    t.emptyTable();
    t.open();
    FormulaLimit = 240;
    CutTermCode = -1;
    m_formula.clear();
    m_open = true;
    const QString name = c.PokazTable().field(QStringLiteral("PKZT_NAME")).asString();
    // Moisture and dry matter are recognised by name, ignoring case. For them the editor opens for
    // viewing: adding, deleting and coefficient changes are refused, and Save turns into Cancel.
    m_editable = name.toUpper() != WlagaName.toUpper() && name.toUpper() != SuhoName.toUpper();
    // The stored terms, in order; one that no longer fits is left out.
    for (const TPkztTerm &term : c.StoredTerms(m_code)) {
        // Loading takes the same append and post path as a user's addition, so AfterPost checks
        // the length after each term.
        AppendWorkRow();
        t.field(FCode).setAsInteger(term.OCode);
        t.field(FOrder).setAsInteger(term.Order);
        t.field(FDim).setAsInteger(term.ODim);
        // Without a stored coefficient the field stays null, which is kept distinct from a
        // coefficient of 0.
        if (term.HasKoef)
            t.field(FKoef).setAsFloat(term.Koef);
        t.post();
    }
    if (c.DisableCatalogCommands)
        c.DisableCatalogCommands();
    // Set only after the terms are loaded, since the filter asks the work table which codes are
    // already used.
    c.CandidateFilter = [this](qint32 code) { return Candidate(code); };
    Table &cand = c.Candidates();
    cand.setFiltered(true);
    if (!cand.active())
        cand.open();
    cand.refresh();
    const Field &dim = c.PokazTable().field(QStringLiteral("PKZT_DIM"));
    const int m = dim.asInteger();
    m_heading = QStringLiteral("    Зависимост на ") + name.toUpper() + QStringLiteral(" [") +
                (m >= 1 && m <= MeasureCount ? Measures[m].Name.text() : QString()) +
                QStringLiteral("] ") + QStringLiteral(" от");
    BuildFormulaText(240);
    t.first();
    if (Opened)
        Opened();
    return true;
}

// Rebuilds the whole text from the rows in term order. The free term's text is collected apart and
// placed last, after a semicolon if there are other terms: "X" and "Y" give "X;Y", while either
// one alone stands without it. On overflow m_formula keeps its previous value, so a caller that
// undoes the change must build again. A closed table gives an empty formula.
bool TPkztDpndEditor::BuildFormulaText(int limit)
{
    Table &t = *m_work;
    QString formula;
    QString free;
    bool ok = true;
    const int codeIndex = t.field(FCode).index();
    const int koefIndex = t.field(FKoef).index();
    const int n = t.active() ? t.recordCount() : 0;
    for (int i = 0; i < n && ok; ++i) {
        const QVector<QVariant> row = t.rowAt(i);
        const qint32 code = row.value(codeIndex).toInt();
        QString designation;
        if (code >= 1) {
            const TTwinName *twin = m_catalog.Twin(code);
            designation = twin ? twin->Ozn.text() : QString();
        }
        AppendDependencyTerm(koefText(row.value(koefIndex)), designation, formula, free, limit, ok);
    }
    if (!ok) {
        Dialogs::error(TooLong);
        return false;
    }
    m_formula = formula;
    if (!formula.isEmpty() && !free.isEmpty())
        m_formula += u';';
    m_formula += free;
    return true;
}

// Runs after every post to the work table and keeps the formula within FormulaLimit less five
// characters, so 235 for a limit of 240. When it no longer fits, a newly inserted term is deleted,
// and an edited one gets its former coefficient back.
void TPkztDpndEditor::AfterPost(Table &t)
{
    if (BuildFormulaText(FormulaLimit - 5))
        return;
    if (m_inserting) {
        t.deleteRecord();
        BuildFormulaText(FormulaLimit);
        return;
    }
    // The restoring edit and post fire the same events again. The flag protects SavedKoefText
    // during that edit, and the nested AfterPost rebuilds the formula with the old coefficient. It
    // is lowered on failure too, or later edits would no longer save their old value.
    RestoringKoef = true;
    try {
        t.edit();
        if (SavedKoefText.isEmpty())
            t.field(FKoef).clear();
        else
            t.field(FKoef).setAsFloat(TextToReal(SavedKoefText));
        t.post();
    } catch (...) {
        RestoringKoef = false;
        throw;
    }
    RestoringKoef = false;
}

void TPkztDpndEditor::AppendWorkRow()
{
    Table &t = *m_work;
    // The table's before-insert aborts unless this flag is up, so it is raised for the append
    // alone and lowered even when the append throws.
    TermAppendAllowed = true;
    try {
        t.append();
    } catch (...) {
        TermAppendAllowed = false;
        throw;
    }
    TermAppendAllowed = false;
}

// Places the term at the end: the table is sorted by order, so the last row holds the highest
// number. With orders 1, 2, 3 the new term gets 4; in an empty table it gets 1. AfterPost may
// delete the row again if the formula becomes too long.
void TPkztDpndEditor::AppendTerm(qint32 code, int dim)
{
    Table &t = *m_work;
    int order = 1;
    if (!t.isEmpty()) {
        t.last();
        order = t.field(FOrder).asInteger() + 1;
    }
    AppendWorkRow();
    t.field(FCode).setAsInteger(code);
    t.field(FOrder).setAsInteger(order);
    t.field(FDim).setAsInteger(dim);
    t.post();
}

// Tells whether one indicator depends on another, directly or through others. The queue grows
// while it is being walked, and each code enters it once.
bool TPkztDpndEditor::Reaches(qint32 from, qint32 target) const
{
    // Breadth first over the stored terms; a visited set ends the walk even
    // on terms that form a cycle.
    QList<qint32> queue{from};
    QSet<qint32> visited{from};
    for (int i = 0; i < queue.size(); ++i) {
        const qint32 code = queue.at(i);
        if (code == target)
            return true;
        for (const TPkztTerm &term : m_catalog.StoredTerms(code))
            if (term.OCode > 0 && !visited.contains(term.OCode)) {
                visited.insert(term.OCode);
                queue.append(term.OCode);
            }
    }
    return false;
}

bool TPkztDpndEditor::AddDeterminant()
{
    if (!m_open || !m_editable || CutTermCode != -1)
        return false;
    Table &cand = m_catalog.Candidates();
    if (!cand.active() || cand.isEmpty())
        return false;
    const qint32 code = cand.field(QStringLiteral("PKZT_CODE ID")).asInteger();
    // Refuses a term that would close a circle. If A already depends on B and B is being edited,
    // the walk from candidate A reaches B, so A is rejected. The stored terms are enough for this,
    // as the unsaved changes concern only what the edited indicator itself depends on.
    if (Reaches(code, m_code)) {
        Dialogs::error(NameOf(m_code).toUpper() + QStringLiteral(" не може да зависи от ") +
                       NameOf(code).toUpper() +
                       QStringLiteral(" защото е налице обратната зависимост!"));
        return false;
    }
    const QString ozn = cand.field(QStringLiteral("PKZT_OZN")).asString();
    // A first check on the designation alone, before a row is created: 8 characters added to 232
    // make 240 and pass, added to 233 they are refused. The coefficient is still empty here, and
    // AfterPost checks the complete text.
    if (ozn.size() + m_formula.size() >= 241) {
        Dialogs::error(TooLong);
        return false;
    }
    AppendTerm(code, cand.field(QStringLiteral("PKZT_DIM")).asInteger());
    cand.refresh();
    return true;
}

bool TPkztDpndEditor::HasFreeTerm()
{
    return m_work->active() && WorkHas(0);
}

bool TPkztDpndEditor::AddFreeTerm()
{
    // At most one free term is allowed. Together with the candidate filter this keeps codes unique
    // in the work table, which PasteTerm and Save rely on when they find rows by code.
    if (!m_open || !m_editable || HasFreeTerm())
        return false;
    if (m_formula.size() + FreeTermName.size() > FormulaLimit) {
        Dialogs::error(TooLong);
        return false;
    }
    AppendTerm(0, 0);
    BuildFormulaText(240);
    return true;
}

bool TPkztDpndEditor::SetKoefText(const QString &text)
{
    Table &t = *m_work;
    if (!m_open || !m_editable || t.isEmpty())
        return false;
    double v = 0.0;
    const QString trimmed = text.trimmed();
    // The text is converted before the row is touched, so an unreadable number leaves the term as
    // it was. An empty text is valid and clears the coefficient, whereas "0" stores a zero.
    if (!trimmed.isEmpty()) {
        try {
            v = TextToReal(trimmed);
        } catch (const ConversionError &e) {
            Dialogs::error(e.text());
            return false;
        }
    }
    // A row already being edited is not put into edit again, so the saved coefficient remains the
    // one from before that edit began.
    if (t.state() == Table::State::Browse)
        t.edit();
    if (trimmed.isEmpty())
        t.field(FKoef).clear();
    else
        t.field(FKoef).setAsFloat(v);
    return PostTermEdit();
}

// True also when nothing was pending. Only an abort raised by the table's events counts as a
// refusal; other errors pass on to the caller.
bool TPkztDpndEditor::PostTermEdit()
{
    Table &t = *m_work;
    if (t.active() && (t.state() == Table::State::Edit || t.state() == Table::State::Insert)) {
        try {
            t.post();
        } catch (const db::Abort &) {
            return false;
        }
    }
    return true;
}

// Closes the gaps left by a deletion so that orders run from 1 without holes. Orders 1, 3, 4
// become 1, 2, 3: working from the front, each lowered number still lies above the one before it,
// so the rows keep their places. Rows already right are not posted, and the current position is
// restored at the end.
void TPkztDpndEditor::Renumber()
{
    Table &t = *m_work;
    const qint32 current = t.isEmpty() ? -1 : t.recNo();
    const int orderIndex = t.field(FOrder).index();
    const int n = t.recordCount();
    for (int i = 0; i < n; ++i) {
        if (t.rowAt(i).value(orderIndex).toInt() == i + 1)
            continue;
        t.setRecNo(i + 1);
        t.edit();
        t.field(FOrder).setAsInteger(i + 1);
        t.post();
    }
    if (current > 0)
        t.setRecNo(std::min<int>(current, t.recordCount()));
}

void TPkztDpndEditor::DeleteTerm()
{
    Table &t = *m_work;
    if (!m_open || !m_editable || CutTermCode != -1 || !t.active() || t.isEmpty())
        return;
    const qint32 code = t.field(FCode).asInteger();
    const QString text = QStringLiteral("Изтриване на") + u'\n' + NameOf(code).toUpper() + u'\n' +
                         QStringLiteral("от определящите показатели?");
    if (!Dialogs::confirm(text))
        return;
    t.deleteRecord();
    Renumber();
    // The deleted indicator, and the partner of a deleted moisture or dry matter term, may be
    // offered again.
    m_catalog.Candidates().refresh();
    BuildFormulaText(240);
}

bool TPkztDpndEditor::CutTerm()
{
    Table &t = *m_work;
    // Moving needs at least two terms, and a pending edit has to be posted first because pasting
    // edits and posts rows itself.
    if (!m_open || CutTermCode != -1 || !t.active() || t.recordCount() < 2 || !PostTermEdit())
        return false;
    CutTermCode = t.field(FCode).asInteger();
    return true;
}

void TPkztDpndEditor::CancelTermMove()
{
    CutTermCode = -1;
}

void TPkztDpndEditor::PasteTerm()
{
    Table &t = *m_work;
    if (CutTermCode == -1 || !t.active() || t.isEmpty())
        return;
    const qint32 target = t.field(FCode).asInteger();
    if (target == CutTermCode) {
        CancelTermMove();
        return;
    }
    // The terms in their order, the marked one moved before the target.
    const int codeIndex = t.field(FCode).index();
    const int n = t.recordCount();
    QList<qint32> codes;
    for (int i = 0; i < n; ++i)
        codes << t.rowAt(i).value(codeIndex).toInt();
    // The marked code is removed before the target's index is taken, so the index fits the
    // shortened list. With codes 5, 7, 9, moving 5 before 9 gives 7, 9, then index 1, and so 7, 5,
    // 9.
    codes.removeAll(CutTermCode);
    codes.insert(int(codes.indexOf(target)), CutTermCode);
    for (int i = 0; i < codes.size(); ++i) {
        // Each new order can re-sort the table at once, so rows are found by code and not by
        // position.
        t.locate(FCode, codes.at(i));
        if (t.field(FOrder).asInteger() == i + 1)
            continue;
        t.edit();
        t.field(FOrder).setAsInteger(i + 1);
        t.post();
    }
    t.locate(FCode, CutTermCode);
    BuildFormulaText(240);
    CutTermCode = -1;
}

void TPkztDpndEditor::Save()
{
    if (!m_open)
        return;
    if (!m_editable) {
        Cancel();
        return;
    }
    if (!PostTermEdit())
        return;
    TPkztCatalog &c = m_catalog;
    Table &work = *m_work;
    Table stored(StoredTableDef(QStringLiteral("DPDPND")));
    stored.setSession(work.session());
    // Limits the deletions and the look-up by code below to this indicator's own terms; other
    // indicators may contain the same determining code.
    stored.setFilter(QStringLiteral("PDPND_DCODE='%1'").arg(m_code));
    stored.setFiltered(true);
    const int dim = c.PokazTable().field(QStringLiteral("PKZT_DIM")).asInteger();
    {
        db::Transaction transaction(work.session());
        stored.open();
        // Terms no longer in the working copy go.
        for (stored.first(); !stored.eof();) {
            // Advances only past a kept row: after a deletion the next row has become the current
            // one.
            if (WorkHas(stored.field(QStringLiteral("PDPND_OCODE")).asInteger()))
                stored.next();
            else
                stored.deleteRecord();
        }
        const int n = work.recordCount();
        const int codeIndex = work.field(FCode).index();
        const int orderIndex = work.field(FOrder).index();
        const int dimIndex = work.field(FDim).index();
        const int koefIndex = work.field(FKoef).index();
        for (int i = 0; i < n; ++i) {
            const QVector<QVariant> row = work.rowAt(i);
            const qint32 code = row.value(codeIndex).toInt();
            // Terms that already exist are updated in place. Only a new row gets its two codes,
            // which identify the term.
            if (stored.locate(QStringLiteral("PDPND_OCODE"), code)) {
                stored.edit();
            } else {
                stored.append();
                stored.field(QStringLiteral("PDPND_DCODE")).setAsInteger(m_code);
                stored.field(QStringLiteral("PDPND_OCODE")).setAsInteger(code);
            }
            // Every term records the indicator's measure as it is in the catalogue now, replacing
            // what was stored before.
            stored.field(QStringLiteral("PDPND_DDIM")).setAsInteger(dim);
            stored.field(QStringLiteral("PDPND_ODIM")).setValue(row.value(dimIndex));
            stored.field(QStringLiteral("PDPND_ORDER")).setValue(row.value(orderIndex));
            const QVariant koef = row.value(koefIndex);
            // A coefficient that would display as an empty text is stored as null, so the stored
            // term matches the formula shown.
            if (!koef.isValid() || RealToShortText(koef.toDouble()).isEmpty())
                stored.field(QStringLiteral("PDPND_KOEF")).clear();
            else
                stored.field(QStringLiteral("PDPND_KOEF")).setAsFloat(koef.toDouble());
            stored.post();
        }
        transaction.commit();
    }
    stored.close();
    // Must follow the commit and precede the catalogue post below, whose formula column is built
    // from the reloaded terms.
    c.ReloadTerms();
    CloseEditor();
    // The catalogue's rules and its formula column run again.
    Table &p = c.PokazTable();
    if (p.locate(QStringLiteral("PKZT_CODE ID"), m_code)) {
        // An edit without changes is enough to fire the table's events. If they abort the post,
        // the edit is cancelled so the catalogue row does not stay in edit state.
        p.edit();
        try {
            p.post();
        } catch (const db::Abort &) {
            p.cancel();
        }
    }
}

void TPkztDpndEditor::Cancel()
{
    if (!m_open)
        return;
    if (m_work->active() && m_work->state() != Table::State::Browse)
        m_work->cancel();
    CloseEditor();
}

// Shared end of Save and Cancel. The work table is emptied here, so anything to be kept must be
// written before. m_code survives, and Save still uses it afterwards to find the catalogue row.
void TPkztDpndEditor::CloseEditor()
{
    TPkztCatalog &c = m_catalog;
    if (c.Candidates().active())
        c.Candidates().close();
    c.Candidates().setFiltered(false);
    // The filter function holds a pointer to this editor, so it is dropped once the view no longer
    // filters.
    c.CandidateFilter = nullptr;
    if (m_work->active())
        m_work->close();
    m_work->emptyTable();
    m_open = false;
    CutTermCode = -1;
    if (c.EnableCatalogCommands)
        c.EnableCatalogCommands();
    if (Closed)
        Closed();
}
