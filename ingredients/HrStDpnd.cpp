/*
 * Edits the formula by which one indicator of an ingredient depends on others, on a working copy
 * of its terms. Open fills the copy, the editing methods change it and rebuild the formula text,
 * and Save hands the terms to the model, while Cancel drops them. CutTermCode is -1 except between
 * CutTerm and PasteTerm or CancelTermMove; in between, adding, deleting and coefficient changes
 * are refused. A term with code 0 is the free term, a plain number without an indicator.
 */
#include "ingredients/HrStDpnd.h"

#include <QSet>

#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "ingredients/HrStoinModel.h"
#include "platform/ui/Dialogs.h"

namespace {

const QString TooLong = QStringLiteral("Прекалено дълга формула.");

} // namespace

THrStDpndEditor::THrStDpndEditor(THrStoinModel &model) : m_model(model) {}

bool THrStDpndEditor::Open(int row)
{
    THrStoinModel &m = m_model;
    // One formula is edited at a time, and only while the model has no edit, move or shown update
    // of its own under way.
    if (m_open || !m.Editable || m.Blocked || m.EditMode != -1 || row < 0 || row >= m.RowCount() ||
        m.MovePending() || m.UpdateShown())
        return false;
    const THrStRow &r = m.Row(row);
    m_code = r.Code;
    CutTermCode = -1;
    FormulaLimit = 240;
    m_work.clear();
    const HrStRowKind kind = m.KindOf(r.Code);
    m_editable = kind == HrStRowKind::Other;
    if (m_editable) {
        for (const THrStTerm &t : m.TermsOf(r.Code))
            m_work << THrStWorkTerm{t.OCode, t.Order, t.ODim, t.Koef};
    } else {
        // Moisture and dry matter have a fixed formula, 100 minus the partner: with dry matter 88
        // the moisture is 12. The two terms are built here for showing, and m_editable stays
        // false, so Save writes nothing for them.
        const qint32 partner = kind == HrStRowKind::Moisture ? m.SuhoCode() : m.WlagaCode();
        m_work << THrStWorkTerm{0, 1, r.Dim, 100.0} << THrStWorkTerm{partner, 2, r.Dim, -1.0};
    }
    m_heading = QStringLiteral("    Зависимост на ") + m.NameOf(row).toUpper() +
                QStringLiteral(" [") + m.DimNameOf(row) + QStringLiteral("] ") +
                QStringLiteral(" от");
    m_ldpnd = m.OznOf(row) + QStringLiteral(" = ");
    m_formula = m.DpndTextOf(row);
    m_open = true;
    return true;
}

QString THrStDpndEditor::TermName(int i) const
{
    const qint32 c = m_work.at(i).Code;
    if (c < 1)
        return FreeTermName;
    const THrStIndicator *ind = m_model.Indicator(c);
    return ind ? ind->Name : QString();
}

QString THrStDpndEditor::TermOzn(int i) const
{
    const qint32 c = m_work.at(i).Code;
    const THrStIndicator *ind = c > 0 ? m_model.Indicator(c) : nullptr;
    return ind ? ind->Ozn : QString();
}

QString THrStDpndEditor::TermDimName(int i) const
{
    const THrStWorkTerm &t = m_work.at(i);
    // Measures is read from index 1 to MaxMeasures inclusive; a dimension outside that range, like
    // the 0 of a free term, gives an empty name.
    if (t.Code < 1 || t.Dim < 1 || t.Dim > MaxMeasures)
        return QString();
    return Measures[t.Dim].Name;
}

bool THrStDpndEditor::Candidate(qint32 code) const
{
    if (code == m_code || code == m_model.WlagaCode())
        return false;
    for (const THrStWorkTerm &t : m_work) {
        if (t.Code == code)
            return false;
        // Dry matter is not offered beside a moisture term, as each follows from the other. The
        // test for a code above 0 keeps a free term from being taken for moisture.
        if (code == m_model.SuhoCode() && t.Code == m_model.WlagaCode() && t.Code > 0)
            return false;
    }
    return true;
}

QList<qint32> THrStDpndEditor::Candidates() const
{
    QList<qint32> r;
    if (!m_open || !m_editable)
        return r;
    for (const THrStIndicator &ind : m_model.Catalogue())
        if (Candidate(ind.Code))
            r << ind.Code;
    return r;
}

// Tells whether from already depends on target, directly or through others. With 9 depending on 4
// and 4 on 7, Reaches(9, 7) visits 9, 4, 7 and returns true. The stored terms suffice although the
// edited ones are in m_work: the search ends on arriving at the edited indicator and never needs
// its own terms.
bool THrStDpndEditor::Reaches(qint32 from, qint32 target) const
{
    // Breadth first over the ingredient's terms, each indicator expanded once.
    QList<qint32> work{from};
    QSet<qint32> seen{from};
    const QVector<THrStTerm> &terms = m_model.Terms();
    // The list grows while it is walked, hence the index. The seen set makes the walk end even if
    // the stored terms form a circle.
    for (int k = 0; k < work.size(); ++k) {
        const qint32 c = work.at(k);
        if (c == target)
            return true;
        for (const THrStTerm &t : terms)
            if (t.DCode == c && t.OCode > 0 && !seen.contains(t.OCode)) {
                seen.insert(t.OCode);
                work << t.OCode;
            }
    }
    return false;
}

// Composes the text from the working terms. The free term is gathered apart and put last after a
// semicolon, whatever its place in the list. m_formula is replaced only when every term fitted, so
// after a failure it still holds the previous text.
bool THrStDpndEditor::BuildFormulaText(int limit)
{
    if (m_work.isEmpty()) {
        m_formula.clear();
        return true;
    }
    QString formula;
    QString free;
    bool ok = true;
    for (int i = 0; i < m_work.size() && ok; ++i) {
        const THrStWorkTerm &t = m_work.at(i);
        AppendDependencyTerm(t.Koef ? RealToShortText(*t.Koef) : QString(), TermOzn(i), formula,
                             free, limit, ok);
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

bool THrStDpndEditor::AddDeterminant(qint32 code)
{
    if (!m_open || !m_editable || CutTermCode != -1 || !Candidate(code))
        return false;
    const THrStIndicator *ind = m_model.Indicator(code);
    if (!ind)
        return false;
    // Asked from the new determinant towards the edited indicator: if it already depends on that
    // one, adding it would close a circle.
    if (Reaches(code, m_code)) {
        const THrStIndicator *row = m_model.Indicator(m_code);
        Dialogs::error((row ? row->Name.toUpper() : QString()) +
                       QStringLiteral(" не може да зависи от ") + ind->Name.toUpper() +
                       QStringLiteral(" защото е налице обратната зависимост!"));
        return false;
    }
    // A first check on the symbol alone: with 230 characters in the formula a symbol of 11 is
    // refused, one of 10 goes on to the rebuild, which applies the stricter limit of 235.
    if (ind->Ozn.size() + m_formula.size() > 240) {
        Dialogs::error(TooLong);
        return false;
    }
    const int last = m_work.isEmpty() ? 0 : m_work.last().Order;
    m_work << THrStWorkTerm{code, last + 1, ind->Dim, std::nullopt};
    if (!BuildFormulaText(FormulaLimit - 5)) {
        // The term is taken out again and the text rebuilt with the full 240, so that a formula
        // already longer than 235 can be restored.
        m_work.removeLast();
        BuildFormulaText(FormulaLimit);
        return false;
    }
    return true;
}

bool THrStDpndEditor::HasFreeTerm() const
{
    for (const THrStWorkTerm &t : m_work)
        if (t.Code == 0)
            return true;
    return false;
}

bool THrStDpndEditor::AddFreeTerm()
{
    if (!m_open || !m_editable || CutTermCode != -1 || HasFreeTerm())
        return false;
    if (m_formula.size() + FreeTermName.size() > FormulaLimit) {
        Dialogs::error(TooLong);
        return false;
    }
    const int last = m_work.isEmpty() ? 0 : m_work.last().Order;
    m_work << THrStWorkTerm{0, last + 1, 0, std::nullopt};
    return BuildFormulaText(240);
}

int THrStDpndEditor::StartKoefEdit(int i)
{
    if (!m_open || !m_editable || CutTermCode != -1)
        return -1;
    // With no terms there is nothing to put a coefficient on, so a free term is created first. An
    // index out of range falls back to the first term; -1 means that editing is refused.
    if (m_work.isEmpty()) {
        m_work << THrStWorkTerm{0, 1, 0, std::nullopt};
        BuildFormulaText(240);
        return 0;
    }
    return i >= 0 && i < m_work.size() ? i : 0;
}

bool THrStDpndEditor::SetKoef(int i, std::optional<double> koef)
{
    if (!m_open || !m_editable || CutTermCode != -1 || i < 0 || i >= m_work.size())
        return false;
    // The old coefficient is kept because the new one must be in m_work before its length can be
    // tried.
    const std::optional<double> saved = m_work.at(i).Koef;
    m_work[i].Koef = koef;
    if (!BuildFormulaText(FormulaLimit - 5)) {
        m_work[i].Koef = saved;
        BuildFormulaText(FormulaLimit);
        return false;
    }
    return true;
}

bool THrStDpndEditor::SetKoefText(int i, const QString &text)
{
    const QString t = text.trimmed();
    // An empty text removes the coefficient, whereas a text that does not read as a number leaves
    // it unchanged.
    if (t.isEmpty())
        return SetKoef(i, std::nullopt);
    double k = 0.0;
    bool ok = false;
    ReadReal(t, k, 9, 1.0, -1.0, ok);
    if (!ok)
        return false;
    return SetKoef(i, k);
}

// Keeps Order equal to the place in the list, from 1. The adding methods take the last term's
// Order plus one and count on this after a deletion or a move.
void THrStDpndEditor::Renumber()
{
    for (int i = 0; i < m_work.size(); ++i)
        m_work[i].Order = i + 1;
}

bool THrStDpndEditor::DeleteTerm(int i)
{
    if (!m_open || !m_editable || CutTermCode != -1 || i < 0 || i >= m_work.size())
        return false;
    if (!Dialogs::confirm(QStringLiteral("Изтриване на\n") + TermName(i).toUpper() +
                          QStringLiteral("\nот определящите показатели?")))
        return false;
    m_work.remove(i);
    Renumber();
    BuildFormulaText(240);
    return true;
}

bool THrStDpndEditor::CutTerm(int i)
{
    if (!m_open || CutTermCode != -1 || m_work.size() < 2 || i < 0 || i >= m_work.size())
        return false;
    // Only the code is remembered; the term stays in its place until PasteTerm, so giving up the
    // move needs no restoring.
    CutTermCode = m_work.at(i).Code;
    return true;
}

void THrStDpndEditor::CancelTermMove()
{
    CutTermCode = -1;
}

// Puts the cut term before the target and returns its index afterwards, or -1 when no term has the
// cut code. The cut ends here even when nothing is moved.
int THrStDpndEditor::PasteTerm(int target)
{
    int c = -1;
    for (int k = 0; k < m_work.size(); ++k)
        if (m_work.at(k).Code == CutTermCode)
            c = k;
    CutTermCode = -1;
    if (c < 0 || target < 0 || target >= m_work.size() || c == target)
        return c;
    // The term already stands right before the target.
    if (c + 1 == target)
        return c;
    const THrStWorkTerm cut = m_work.at(c);
    m_work.remove(c);
    // Removing the term shifts the later ones left by one. From A B C D, A pasted on C (index 2)
    // goes in at 1 and gives B A C D; D pasted on B goes in at 1 and gives A D B C.
    const int at = target > c ? target - 1 : target;
    m_work.insert(at, cut);
    Renumber();
    BuildFormulaText(240);
    return at;
}

void THrStDpndEditor::Save()
{
    if (!m_open || !m_editable)
        return;
    const int row = m_model.RowOf(m_code);
    const int rowDim = row >= 0 ? m_model.Row(row).Dim : 0;
    QVector<THrStTerm> terms;
    for (const THrStWorkTerm &w : std::as_const(m_work)) {
        THrStTerm t;
        t.Order = w.Order;
        t.DCode = m_code;
        t.OCode = w.Code;
        t.DDim = rowDim;
        t.ODim = w.Dim;
        // A coefficient whose short text is empty is stored as none, which is also how the formula
        // shows it.
        if (w.Koef && !RealToShortText(*w.Koef).isEmpty())
            t.Koef = w.Koef;
        terms << t;
    }
    m_open = false;
    CutTermCode = -1;
    // The new terms must be in the model before the dependent changes are shown, since those
    // follow from them.
    m_model.SetTermsOf(m_code, terms);
    m_model.ShowDependentChanges(QString::number(m_code), QString(), QString(), true);
    m_work.clear();
}

void THrStDpndEditor::Cancel()
{
    m_open = false;
    CutTermCode = -1;
    m_work.clear();
}
