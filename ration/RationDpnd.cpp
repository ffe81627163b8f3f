/*
 * Edits one side of an indicator's limits as rows of a scratch table and writes them back in a
 * single transaction. Opening copies the matching terms in order; from then on handlers on that
 * table check each typed coefficient, rebuild the shown formula and undo a coefficient that makes
 * it too long. DpndCoefEdit tells those handlers whether a post carries a typed coefficient or is
 * the editor's own. Several steps read the scratch rows by SQL, so they see posted values only.
 * Saving replaces the stored terms, adjusts the indicator's tolerances and then recalculates the
 * ration.
 */
#include "ration/RationDpnd.h"

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/StrUtil.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

#include <QSet>

namespace {

// Takes the connection from DM when DM exists, otherwise the session's current one. The result can
// be null; pkztNames, DependsOn and CoefficientValue answer early in that case.
std::shared_ptr<db::Session> database()
{
    return DM ? DM->database() : db::Session::current();
}

// found tells a code without a row apart from a row whose texts are empty.
struct PkztNames {
    QString name, ozn;
    int dim = 0;
    bool found = false;
};

PkztNames pkztNames(qint32 code)
{
    PkztNames r;
    const auto s = database();
    if (!s)
        return r;
    db::Statement q(s.get(), QStringLiteral("SELECT PKZT_NAME, PKZT_OZN, PKZT_DIM FROM DPkzt "
                                            "WHERE \"PKZT_CODE ID\" = ?"));
    q.bind(1, code);
    if (q.step()) {
        r.name = q.text(0);
        r.ozn = q.text(1);
        // A null dimension becomes 0, which calcFields treats as having no unit to show.
        r.dim = q.isNull(2) ? 0 : int(q.int64(2));
        r.found = true;
    }
    return r;
}

// Asks by SQL, so no table cursor moves while the chooser tests one code after another.
bool inRation(RationSession &s, qint32 code)
{
    const auto db = database();
    db::Statement q(db.get(),
                    QStringLiteral("SELECT 1 FROM TDRcpkzt WHERE RCPKZT_CODE = ? LIMIT 1"));
    q.bind(1, code);
    Q_UNUSED(s);
    return q.step();
}

const QString F_CODE = QStringLiteral("LDPND_CODE");
const QString F_ORDER = QStringLiteral("LDPND_ORDER");
const QString F_DIM = QStringLiteral("LDPND_DIM");
const QString F_SKOEF = QStringLiteral("LDPND_SKOEF");
const QString F_RKOEF = QStringLiteral("LDPND_RKOEF");

} // namespace

bool DependsOn(qint32 start, qint32 target)
{
    // Breadth first over the terms; each indicator is taken once, so a loop
    // in the stored terms ends the walk.
    const auto s = database();
    // Without a database no term can be followed, so only the trivial case is true.
    if (!s)
        return start == target;
    QList<qint32> list{start};
    QSet<qint32> seen{start};
    // The list grows inside the loop, hence the index and the fresh size() on each pass. If 7 is
    // defined by 9 and 9 by 7, a search from 7 for 5 fills the list with 7 and 9, then returns
    // false.
    for (int i = 0; i < list.size(); ++i) {
        const qint32 code = list.at(i);
        if (code == target)
            return true;
        // Code 0 is the free term, which is no indicator and leads nowhere.
        db::Statement terms(s.get(), QStringLiteral("SELECT RADPND_OCODE FROM TDRADPND WHERE "
                                                    "RADPND_DCODE = ? AND RADPND_OCODE > 0"));
        terms.bind(1, code);
        while (terms.step()) {
            const qint32 next = qint32(terms.int64(0));
            if (!seen.contains(next)) {
                seen.insert(next);
                list.append(next);
            }
        }
    }
    return false;
}

QString FormulaError(const QString &text)
{
    if (text.isEmpty())
        return {};
    TItemArray infix;
    QString error;
    // A syntax error comes with its own message, which is passed on unchanged; the two later steps
    // report only a flag, so they share one general text.
    RightSyntax(text, infix, error, 255);
    if (!error.isEmpty())
        return error;
    TItemArray postfix;
    bool fail = false;
    IPZ(infix, postfix, fail);
    // The postfix form is checked only when the conversion produced one.
    if (!fail)
        CheckIPZ(postfix, fail);
    return fail ? RationDpndEditor::badFormula() : QString();
}

// Writes value only on success, so a caller's variable keeps its content whenever the result is
// false.
bool CoefficientValue(const QString &text, double &value)
{
    if (text.trimmed().isEmpty())
        return false;
    TItemArray infix;
    QString error;
    RightSyntax(text, infix, error, 255);
    if (!error.isEmpty())
        return false;
    const auto s = database();
    if (!s)
        return false;
    // Parameters are replaced in place by plain numbers before the conversion, so the calculation
    // needs no lookup. One parameter without a row or with a null value makes the whole text count
    // as not computable.
    for (TFormulaItem &item : infix) {
        if (item.Kind != FormulaKind::Parameter)
            continue;
        db::Statement q(s.get(), QStringLiteral("SELECT DPARAM_STOIN FROM TDRParam WHERE "
                                                "DPARAM_PCODE = ? LIMIT 1"));
        q.bind(1, item.Code);
        if (!q.step() || q.isNull(0))
            return false;
        item = TFormulaItem{FormulaKind::Number, q.value(0).toDouble(), 0};
    }
    TItemArray postfix;
    bool fail = false;
    IPZ(infix, postfix, fail);
    if (fail)
        return false;
    double result = 0;
    int status = -1;
    CalcIPZ(postfix, result, status);
    if (status != FormulaStatus::Ok)
        return false;
    value = result;
    return true;
}

// ---------------------------------------------------------------------------

RationDpndEditor::RationDpndEditor(RationCompose &compose) : c(compose), s(compose.session())
{
    // The handlers capture this while the table belongs to the session, so they must be taken off
    // again when the editor goes.
    db::Table &t = s.LDpndTable;
    t.onCalcFields = [this](db::Table &tt) { calcFields(tt); };
    t.beforePost = [this](db::Table &tt) { beforePost(tt); };
    t.afterPost = [this](db::Table &tt) { afterPost(tt); };
    // A row cannot enter edit while a move is pending; the abort stops it before any state
    // changes.
    t.beforeEdit = [this](db::Table &tt) {
        if (DpndCutState != -1)
            throw db::Abort();
        // Keeps the text to return to if the new one makes the formula too long. During that
        // return the field holds the rejected text, so DpndRevert stops it from overwriting the
        // good one; the flag serves for one edit only.
        if (!DpndRevert)
            DpndOldCoef = tt.field(F_SKOEF).asString();
        DpndRevert = false;
        if (termEditing)
            termEditing(true);
    };
    // A dropped edit must not leave the flag set, or the next post would be taken for a typed
    // coefficient.
    t.afterCancel = [this](db::Table &) {
        DpndCoefEdit = false;
        termAtRest();
    };
}

void RationDpndEditor::termAtRest()
{
    // The row is back at rest, whoever posted it; a pending move keeps the
    // list and "ДА" resting until it ends.
    if (termEditing && DpndCutState == -1 && s.LDpndTable.state() == db::Table::State::Browse)
        termEditing(false);
}

// Without this the session's table would call into a destroyed editor on its next post or edit.
RationDpndEditor::~RationDpndEditor()
{
    db::Table &t = s.LDpndTable;
    t.onCalcFields = nullptr;
    t.beforePost = nullptr;
    t.afterPost = nullptr;
    t.beforeEdit = nullptr;
    t.afterCancel = nullptr;
}

db::Table &RationDpndEditor::terms()
{
    return s.LDpndTable;
}

QString RationDpndEditor::tooLong()
{
    return QStringLiteral("Прекалено дълга формула.");
}
QString RationDpndEditor::postOrCancel()
{
    return QStringLiteral("Запишете или откажете промените.");
}
QString RationDpndEditor::fillCoefficients()
{
    return QStringLiteral("Попълнете всички коефициенти!");
}
QString RationDpndEditor::badFormula()
{
    return QStringLiteral("Неправилна формула");
}
// dependent is the indicator being edited and defining the one refused, in the order AddDefining
// passes them.
QString RationDpndEditor::loopMessage(const QString &dependent, const QString &defining)
{
    return dependent.toUpper() + QStringLiteral(" не може да зависи от ") + defining.toUpper() +
           QStringLiteral(" защото е налице обратната зависимост!");
}
QString RationDpndEditor::deleteQuestion(const QString &name)
{
    return QStringLiteral("Изтриване на\n") + name.toUpper() +
           QStringLiteral("\nот определящите показатели?");
}

// Fills the display fields of one term row. Code 0 gets a fixed caption and no short name; a code
// that is not found leaves both name fields unset.
void RationDpndEditor::calcFields(db::Table &t)
{
    const qint32 code = t.field(F_CODE).asInteger();
    const int dim = t.field(F_DIM).isNull() ? 0 : t.field(F_DIM).asInteger();
    if (code == 0) {
        t.field(QStringLiteral("LDPND_CalcNAME")).setValue(QStringLiteral("Свободен член"));
    } else {
        const PkztNames n = pkztNames(code);
        if (n.found) {
            t.field(QStringLiteral("LDPND_CalcNAME")).setValue(n.name.left(50));
            t.field(QStringLiteral("LDPND_CalcOZN")).setValue(n.ozn.left(15));
        }
    }
    // The range test guards the index into AmountUnits; 0, which also stands for null, shows no
    // unit.
    if (dim >= 1 && dim <= MaxMeasures)
        t.field(QStringLiteral("LDPND_CalcDIM")).setValue(AmountUnits[dim].Name.text().left(15));
    // An empty or not computable coefficient leaves the value field unset instead of showing 0.
    double v = 0;
    if (CoefficientValue(t.field(F_SKOEF).asString(), v))
        t.field(QStringLiteral("LDPND_CalcKOEF")).setValue(v);
}

// MAX over no rows gives one row holding null, so an empty table answers 0 and the first term gets
// order 1. With orders 1, 2 and 5 the next term gets 6.
int RationDpndEditor::lastOrder()
{
    const auto db = database();
    db::Statement q(db.get(), QStringLiteral("SELECT MAX(LDPND_ORDER) FROM TDRDpnd"));
    return q.step() && !q.isNull(0) ? int(q.int64(0)) : 0;
}

bool RationDpndEditor::OpenDpndEditor(int side)
{
    // Stored terms are copied with the coefficient check off, since they were not typed now. The
    // earlier setting returns after the load, whether it succeeds or throws.
    const bool savedCoefEdit = DpndCoefEdit;
    DpndCoefEdit = false;
    db::Table &pk = s.RcPkztTable;
    if (!pk.active() || pk.isEmpty())
        return false;
    // Only 1 means the minimum; any other side edits the maximum.
    DpndEditMin = side == 1;
    try {
        m_code = pk.field(QStringLiteral("RCPKZT_CODE")).asInteger();
        m_open = true;
        if (lock)
            lock();
        DpndCutState = -1;
        db::Table &t = s.LDpndTable;
        // The copy starts empty and is indexed by order. Save and renumber rely on this index to
        // walk the terms in sequence.
        t.close();
        t.emptyTable();
        t.setIndexFieldNames(F_ORDER);
        t.open();
        DpndFormulaLimit = 240;
        DpndRevert = false;
        // The terms of the current indicator on the edited side.
        {
            db::Transaction tr(database());
            s.followCurrentIndicator();
            db::Table &a = s.RADpndTable;
            for (a.first(); !a.eof(); a.next()) {
                // Minimum and maximum terms share one table, so each row is tested for both code
                // and side. Save uses the same test to choose what it deletes.
                if (a.field(QStringLiteral("RADPND_DCODE")).asInteger() != m_code ||
                    a.field(QStringLiteral("RADPND_MINMAX")).asBoolean() != DpndEditMin)
                    continue;
                t.append();
                t.field(F_CODE).setValue(a.field(QStringLiteral("RADPND_OCODE")).asInteger());
                t.field(F_ORDER).setValue(a.field(QStringLiteral("RADPND_ORDER")).asInteger());
                t.field(F_DIM).setValue(a.field(QStringLiteral("RADPND_ODIM")).value());
                // A null coefficient stays null in the copy, where Save looks for it.
                if (!a.field(QStringLiteral("RADPND_MKOEF")).isNull())
                    t.field(F_SKOEF).setValue(a.field(QStringLiteral("RADPND_MKOEF")).asString());
                t.post();
            }
            tr.commit();
        }
        t.first();
        // The wording depends on the limits: a minimum formula with no maximum formula but with a
        // value in RCPKZT_PLUS describes the value itself, not just the minimum.
        const QString fmax = pk.field(QStringLiteral("RCPKZT_CalcFMAX")).asString();
        QString w;
        if (!DpndEditMin)
            w = QStringLiteral("максимума");
        else if (fmax.isEmpty() && !pk.field(QStringLiteral("RCPKZT_PLUS")).isNull())
            w = QStringLiteral("стойността");
        else
            w = QStringLiteral("минимума");
        LDpnd = pk.field(QStringLiteral("RCPKZT_CalcOZN")).asString() + QStringLiteral(" = ");
        // Each copied post has already rebuilt LForm through afterPost; the indicator's ready text
        // now replaces that.
        LForm = DpndEditMin ? pk.field(QStringLiteral("RCPKZT_CalcFMIN")).asString() : fmax;
        LDpndUp = QStringLiteral("Зависимост на ") + w + QStringLiteral(" на ") +
                  pk.field(QStringLiteral("RCPKZT_CalcNAME")).asString().toUpper() +
                  QStringLiteral(" [") + pk.field(QStringLiteral("RCPKZT_CalcDIM")).asString() +
                  QStringLiteral("] ") + QStringLiteral(" от");
        if (termsChanged)
            termsChanged();
    } catch (...) {
        // Cancel empties the copy and calls unlock, so the window does not stay locked. The error
        // then goes on to the caller; a false result only means there was no current indicator
        // row.
        Cancel();
        DpndCoefEdit = savedCoefEdit;
        throw;
    }
    DpndCoefEdit = savedCoefEdit;
    return true;
}

// Builds the text from posted rows by SQL, so the current row does not move and an unposted edit
// is not included. When it does not fit, LForm keeps its former text.
bool RationDpndEditor::ShowDpndFormula(int limit)
{
    db::Table &t = s.LDpndTable;
    if (t.isEmpty()) {
        LForm.clear();
        if (formulaShown)
            formulaShown();
        return true;
    }
    const auto db = database();
    db::Statement q(db.get(), QStringLiteral("SELECT d.LDPND_SKOEF, d.LDPND_CODE, p.PKZT_OZN FROM "
                                             "TDRDpnd d LEFT JOIN DPkzt p ON p.\"PKZT_CODE ID\" = "
                                             "d.LDPND_CODE ORDER BY d.LDPND_ORDER"));
    QString formula, free;
    bool ok = true;
    while (ok && q.step()) {
        // The free term has no short name, so it is passed with an empty one. The left join still
        // returns its row, although no indicator has code 0.
        const QString ozn = q.int64(1) == 0 ? QString() : q.text(2);
        AppendDependencyTerm(q.text(0), ozn, formula, free, limit, ok);
    }
    if (!ok) {
        Dialogs::error(tooLong());
        return false;
    }
    // The separator appears only between two non-empty parts: "a" and "b" give "a;b", while "b"
    // alone stays "b".
    LForm = formula;
    if (!formula.isEmpty() && !free.isEmpty())
        LForm += QLatin1Char(';');
    LForm += free;
    if (formulaShown)
        formulaShown();
    return true;
}

// Only posts flagged as coefficient edits are checked. New rows and renumbering post with the flag
// off, which lets a new term exist before its coefficient is typed.
void RationDpndEditor::beforePost(db::Table &t)
{
    if (!DpndCoefEdit)
        return;
    const QString text = t.field(F_SKOEF).asString();
    // A text of blanks is stored as empty after the post.
    if (RemoveBlanks(text).isEmpty())
        return;
    const QString error = FormulaError(text);
    if (!error.isEmpty()) {
        DpndErrorText = error.left(255);
        Dialogs::error(error);
        // The abort stops the post and leaves the row in edit, so the text can be corrected;
        // PostDpndRow turns it into false.
        throw db::Abort();
    }
}

void RationDpndEditor::afterPost(db::Table &t)
{
    afterCoefficientPost(t);
    termAtRest();
}

void RationDpndEditor::afterCoefficientPost(db::Table &t)
{
    // Runs after every post, so LForm also follows added and renumbered rows. With a limit of 240
    // the text must fit in 235.
    const bool fits = ShowDpndFormula(DpndFormulaLimit - 5);
    if (!DpndCoefEdit)
        return;
    // Cleared before the posts below, because they come back through this method and must stop at
    // the test above.
    DpndCoefEdit = false;
    const QString text = t.field(F_SKOEF).asString();
    if (fits) {
        if (!text.isEmpty() && RemoveBlanks(text).isEmpty()) {
            t.edit();
            t.field(F_SKOEF).clear();
            t.post();
        }
    } else {
        // Puts back the text remembered in beforeEdit; the flag has to be set before edit() for
        // that text to survive.
        DpndRevert = true;
        t.edit();
        // An earlier empty coefficient returns as null, not as an empty string.
        t.field(F_SKOEF).setValue(DpndOldCoef.isEmpty() ? QVariant() : QVariant(DpndOldCoef));
        t.post();
        ShowDpndFormula(DpndFormulaLimit - 5);
    }
}

bool RationDpndEditor::SetCoefficient(const QString &text)
{
    db::Table &t = s.LDpndTable;
    if (t.isEmpty() || DpndCutState != -1)
        return false;
    // A row already in edit is left in it, so the text remembered when that edit began still
    // holds.
    if (t.state() == db::Table::State::Browse)
        t.edit();
    t.field(F_SKOEF).setValue(text);
    return PostDpndRow();
}

// Nothing pending counts as success. The flag is set right before the post, so beforePost checks
// the text and afterPost may undo it.
bool RationDpndEditor::PostDpndRow()
{
    db::Table &t = s.LDpndTable;
    if (t.state() != db::Table::State::Edit && t.state() != db::Table::State::Insert)
        return true;
    DpndCoefEdit = true;
    try {
        // Only a refusal becomes false; other database errors reach the caller.
        t.post();
    } catch (const db::Abort &) {
        return false;
    }
    return true;
}

// Accepts an indicator of the ration that is neither the edited one nor already listed. This keeps
// each code single among the terms, which renumber needs to find rows by code.
bool RationDpndEditor::listAccepts(qint32 code)
{
    if (code == m_code || !inRation(s, code))
        return false;
    const auto db = database();
    db::Statement q(db.get(), QStringLiteral("SELECT 1 FROM TDRDpnd WHERE LDPND_CODE = ? LIMIT 1"));
    q.bind(1, code);
    return !q.step();
}

bool RationDpndEditor::AddDefining(qint32 code)
{
    if (!m_open || !listAccepts(code))
        return false;
    // The walk starts at the candidate: if it already reaches the edited indicator, adding it
    // would close a loop. When 9 depends on 7 and 7 is being edited, 9 is refused.
    if (DependsOn(code, m_code)) {
        Dialogs::error(loopMessage(pkztNames(m_code).name, pkztNames(code).name));
        return false;
    }
    const PkztNames n = pkztNames(code);
    // A rough check ahead of the coefficient: a name of 5 characters with a formula of 235 passes,
    // with 236 it is refused.
    if (n.ozn.size() + LForm.size() > 240) {
        Dialogs::error(tooLong());
        return false;
    }
    db::Table &t = s.LDpndTable;
    const int order = lastOrder() + 1;
    t.append();
    t.field(F_CODE).setValue(code);
    t.field(F_ORDER).setValue(order);
    t.field(F_DIM).setValue(n.dim);
    // The new row has no coefficient yet, so it must not be posted as a coefficient edit.
    DpndCoefEdit = false;
    t.post();
    if (termsChanged)
        termsChanged();
    return true;
}

// At most one free term may exist, and none is added during a move or while a row is being edited.
bool RationDpndEditor::freeTermAllowed()
{
    db::Table &t = s.LDpndTable;
    if (DpndCutState != -1 || t.state() != db::Table::State::Browse)
        return false;
    const auto db = database();
    db::Statement q(db.get(), QStringLiteral("SELECT 1 FROM TDRDpnd WHERE LDPND_CODE = 0"));
    return !q.step();
}

bool RationDpndEditor::AddFreeTerm()
{
    if (!m_open || !freeTermAllowed())
        return false;
    db::Table &t = s.LDpndTable;
    const int order = lastOrder() + 1;
    t.append();
    t.field(F_CODE).setValue(0);
    t.field(F_ORDER).setValue(order);
    t.field(F_DIM).setValue(0);
    DpndCoefEdit = false;
    t.post();
    ShowDpndFormula(DpndFormulaLimit);
    return true;
}

bool RationDpndEditor::TermsDoubleClicked()
{
    if (!m_open || DpndCutState != -1)
        return false;
    db::Table &t = s.LDpndTable;
    if (t.active() && t.isEmpty())
        AddFreeTerm();
    // The answer concerns selecting the column, not whether a term was added.
    return true;
}

void RationDpndEditor::renumber()
{
    db::Table &t = s.LDpndTable;
    // Remembers the current term by code, since its order may change. Codes of terms are not
    // negative, so -1 can mark an empty table.
    const qint32 key = t.isEmpty() ? -1 : t.field(F_CODE).asInteger();
    db::Transaction tr(database());
    // The rows in their order: read the codes first, then number them.
    QList<qint32> codes;
    // Writing the order field moves rows within the index, so changing them during this walk could
    // skip or repeat some.
    for (t.first(); !t.eof(); t.next())
        codes << t.field(F_CODE).asInteger();
    int n = 0;
    for (qint32 code : codes) {
        ++n;
        // Rows already in place are not posted. Orders 1, 3, 4 become 1, 2, 3 with two posts.
        if (!t.locate(F_CODE, code) || t.field(F_ORDER).asInteger() == n)
            continue;
        t.edit();
        t.field(F_ORDER).setValue(n);
        DpndCoefEdit = false;
        t.post();
    }
    tr.commit();
    if (key >= 0)
        t.locate(F_CODE, key);
}

bool RationDpndEditor::DeleteTerm()
{
    db::Table &t = s.LDpndTable;
    if (!m_open || DpndCutState != -1 || t.isEmpty())
        return false;
    if (!Dialogs::confirm(deleteQuestion(t.field(QStringLiteral("LDPND_CalcNAME")).asString())))
        return false;
    t.deleteRecord();
    // The removed indicator may be offered again, so the list is told before the formula is
    // rebuilt and the gap in the order closed.
    if (termsChanged)
        termsChanged();
    ShowDpndFormula(DpndFormulaLimit);
    renumber();
    return true;
}

// A pending edit is cancelled first, so that closing cannot meet a half-typed row. Resetting the
// move state lets the next opening edit rows again.
void RationDpndEditor::closeTables()
{
    db::Table &t = s.LDpndTable;
    if (t.active() &&
        (t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert))
        t.cancel();
    t.close();
    t.emptyTable();
    m_open = false;
    DpndCutState = -1;
}

bool RationDpndEditor::Save()
{
    db::Table &t = s.LDpndTable;
    // A pending edit is not posted on the user's behalf; the editor stays open for the choice.
    if (t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert) {
        Dialogs::error(postOrCancel());
        return false;
    }
    {
        // A term passes when either coefficient field has a value. The block also ends the query
        // before the transaction begins.
        const auto db = database();
        db::Statement q(db.get(),
                        QStringLiteral("SELECT 1 FROM TDRDpnd WHERE LDPND_RKOEF IS NULL AND "
                                       "(LDPND_SKOEF IS NULL OR LDPND_SKOEF = '') LIMIT 1"));
        if (q.step()) {
            Dialogs::error(fillCoefficients());
            return false;
        }
    }
    db::Table &pk = s.RcPkztTable;
    db::Table &a = s.RADpndTable;
    // Off while terms and indicator are rewritten; both the failing and the normal path turn it on
    // again.
    s.ParamCalcOn = false;
    bool saved = false;
    try {
        db::Transaction tr(database());
        // followCurrentIndicator works from the current row, so the edited indicator must be
        // current first.
        if (!pk.locate(QStringLiteral("RCPKZT_CODE"), m_code))
            throw db::DbError(QStringLiteral("Error in BSaveClick"));
        s.followCurrentIndicator();
        // The old terms of the side, then the editor's rows in their order.
        for (a.first(); !a.eof();) {
            // Only the edited side is removed. The cursor steps on just for kept rows, as a
            // deletion already brings up the following one.
            if (a.field(QStringLiteral("RADPND_DCODE")).asInteger() == m_code &&
                a.field(QStringLiteral("RADPND_MINMAX")).asBoolean() == DpndEditMin)
                a.deleteRecord();
            else
                a.next();
        }
        const QVariant ddim = pk.field(QStringLiteral("RCPKZT_DIM")).value();
        int count = 0;
        for (t.first(); !t.eof(); t.next()) {
            a.append();
            a.field(QStringLiteral("RADPND_DCODE")).setValue(m_code);
            a.field(QStringLiteral("RADPND_OCODE")).setValue(t.field(F_CODE).asInteger());
            a.field(QStringLiteral("RADPND_MINMAX")).setValue(DpndEditMin);
            a.field(QStringLiteral("RADPND_DDIM")).setValue(ddim);
            a.field(QStringLiteral("RADPND_ODIM")).setValue(t.field(F_DIM).value());
            a.field(QStringLiteral("RADPND_ORDER")).setValue(t.field(F_ORDER).asInteger());
            a.field(QStringLiteral("RADPND_MKOEF")).setValue(t.field(F_SKOEF).value());
            a.post();
            ++count;
        }
        // The indicator's tolerances and balancing marks follow the formula.
        const bool hasMax = !pk.field(QStringLiteral("RCPKZT_CalcFMAX")).asString().isEmpty();
        pk.edit();
        auto set = [&](const char *f, const QVariant &v) {
            pk.field(QString::fromLatin1(f)).setValue(v);
        };
        // No terms means no formula on this side, so its tolerance, its flag and its balancing
        // mark are cleared together.
        if (count == 0) {
            if (!DpndEditMin) {
                set("RCPKZT_PLUS", QVariant());
                set("RCPKZT_YESPLUS", false);
                set("RCPKZT_BALMAX", false);
            } else {
                set("RCPKZT_MINUS", QVariant());
                set("RCPKZT_YESMINUS", false);
                set("RCPKZT_BALMIN", false);
                // With no maximum formula the upper tolerance rested on the minimum formula, so it
                // goes too.
                if (!hasMax) {
                    set("RCPKZT_PLUS", QVariant());
                    set("RCPKZT_YESPLUS", false);
                    set("RCPKZT_BALMAX", false);
                }
            }
        } else if (!DpndEditMin) {
            // A side with a formula needs a tolerance: null becomes 0, while a value already there
            // is kept.
            if (pk.field(QStringLiteral("RCPKZT_PLUS")).isNull())
                set("RCPKZT_PLUS", 0.0);
            set("RCPKZT_BALMAX", true);
        } else {
            if (pk.field(QStringLiteral("RCPKZT_MINUS")).isNull())
                set("RCPKZT_MINUS", 0.0);
            set("RCPKZT_BALMIN", true);
            // Here the minimum formula also serves as the upper limit. With RCPKZT_MINUS null,
            // RCPKZT_PLUS at 3 and no maximum formula, the lower tolerance becomes 0 and both
            // balancing marks are set.
            if (!hasMax && !pk.field(QStringLiteral("RCPKZT_PLUS")).isNull())
                set("RCPKZT_BALMAX", true);
        }
        pk.post();
        tr.commit();
        saved = true;
    } catch (...) {
        // The transaction is left without a commit. The editor closes and unlocks before the error
        // goes on, so the typed terms do not stay open for another try.
        s.ParamCalcOn = true;
        closeTables();
        if (unlock)
            unlock();
        throw;
    }
    s.ParamCalcOn = true;
    closeTables();
    if (unlock)
        unlock();
    {
        // The recalculation starts after the commit and with the scratch table closed, so it works
        // on the stored terms.
        RationCompose rc(s, c.host());
        rc.RecalcFormulas();
        // The sufficiency estimate follows the new limits.
        if (s.estimateSufficiency) {
            // current carries a value from the freeze to the thaw, so the two calls must stay
            // paired around the estimate.
            qint32 current = 0;
            rc.FreezePkzt(current, RationSession::CalcAll);
            s.estimateSufficiency(s);
            rc.ThawPkzt(current);
        }
    }
    s.PkztCalcMode = RationSession::CalcAll;
    // Makes the edited indicator current again, in case the recalculation moved the cursor.
    pk.locate(QStringLiteral("RCPKZT_CODE"), m_code);
    pk.refresh();
    if (afterChange)
        afterChange();
    if (saved)
        s.DjbChanged = true;
    return true;
}

// Also the clean-up of a failed opening, so it tests which tables are active instead of assuming a
// complete start.
void RationDpndEditor::Cancel()
{
    closeTables();
    db::Table &a = s.RADpndTable;
    if (a.active()) {
        a.setFilter(QString());
        a.refresh();
    }
    db::Table &pk = s.RcPkztTable;
    if (pk.active() && !pk.isEmpty() && pk.locate(QStringLiteral("RCPKZT_CODE"), m_code)) {
        pk.edit();
        pk.post();
    }
    DpndCutState = -1;
    if (unlock)
        unlock();
}
