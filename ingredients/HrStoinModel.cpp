/*
 * Holds one ingredient's values as rows, the dependency terms between them and a calculation graph
 * built from both, and moves them between the database and the dialog. A load reads the catalogue,
 * then the rows, then the terms, and finishes by building the graph, which is rebuilt whenever
 * terms are replaced or converted. A typed value is checked, stored in its row, and then either
 * rescales the other values or opens a table of proposed dependent values. While that table is
 * open, editing, saving and closing are refused until UpdateSaveClick takes its figures into the
 * rows. EditMode -1 works on the stored ingredient, 0 is a local edit, and 1 marks a local edit as
 * accepted.
 */
#include "ingredients/HrStoinModel.h"

#include <QSet>

#include <algorithm>

#include "core/DMu.h"
#include "core/DMuServices.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

namespace {

const QString SelectActual = QStringLiteral("Посочете актуалните стойности");
const QString SaveQuestion = QStringLiteral("Запис на направените промени?");

// An empty optional becomes a null QVariant, so an unset value stays distinct from 0.
QVariant nullable(std::optional<double> v)
{
    return v ? QVariant(*v) : QVariant();
}
QVariant nullable(std::optional<int> v)
{
    return v ? QVariant(*v) : QVariant();
}

std::optional<double> optDouble(const db::Statement &q, int col)
{
    if (q.isNull(col))
        return std::nullopt;
    return q.value(col).toDouble();
}

int intOr0(const db::Statement &q, int col)
{
    return q.isNull(col) ? 0 : int(q.int64(col));
}

// Returns false for empty or unreadable text and then leaves value as it was. Callers that ignore
// the result therefore set a default first.
bool readText(const QString &text, double &value)
{
    if (text.isEmpty())
        return false;
    try {
        value = TextToReal(text);
        return true;
    } catch (const ConversionError &) {
        return false;
    }
}

db::Session *session()
{
    return DM ? DM->database().get() : nullptr;
}

bool srvnExists(qint32 code)
{
    db::Statement q(session(), QStringLiteral("SELECT SRVN_CODE FROM DSrvn WHERE SRVN_CODE = ?"));
    q.bind(1, code);
    return q.step();
}

} // namespace

const char *const HrStCycleText = "Зависимостите на показателите образуват затворен кръг!";

QString HrStValueText(std::optional<double> value)
{
    return value ? RealToDefaultText(*value) : QString();
}

THrStoinModel::THrStoinModel(QObject *parent) : QObject(parent) {}

THrStoinModel::~THrStoinModel() = default;

// Returns -1 when the indicator has no row. The position holds only until the rows are next
// sorted, moved or removed, which is why marks and terms keep codes instead.
int THrStoinModel::RowOf(qint32 code) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).Code == code)
            return i;
    return -1;
}

// Returns a sorted copy, so callers may edit it without touching the model. The stable sort keeps
// terms with equal Order in their held sequence.
QVector<THrStTerm> THrStoinModel::TermsOf(qint32 dcode) const
{
    QVector<THrStTerm> r;
    for (const THrStTerm &t : m_terms)
        if (t.DCode == dcode)
            r << t;
    std::stable_sort(r.begin(), r.end(),
                     [](const THrStTerm &a, const THrStTerm &b) { return a.Order < b.Order; });
    return r;
}

// Replaces the terms of one dependent indicator. The old terms are copied before they are erased,
// because the comparison that decides on Modified needs them. It goes position by position, so a
// changed order of terms counts as a change. DCode is overwritten with dcode, so the caller need
// not fill it in.
void THrStoinModel::SetTermsOf(qint32 dcode, const QVector<THrStTerm> &terms)
{
    const QVector<THrStTerm> before = TermsOf(dcode);
    m_terms.erase(std::remove_if(m_terms.begin(), m_terms.end(),
                                 [dcode](const THrStTerm &t) { return t.DCode == dcode; }),
                  m_terms.end());
    bool same = before.size() == terms.size();
    for (int i = 0; same && i < terms.size(); ++i) {
        const THrStTerm &a = before.at(i);
        const THrStTerm &b = terms.at(i);
        same = a.Order == b.Order && a.OCode == b.OCode && a.DDim == b.DDim && a.ODim == b.ODim &&
               a.Koef == b.Koef;
    }
    for (THrStTerm t : terms) {
        t.DCode = dcode;
        m_terms << t;
    }
    if (!same)
        Modified = true;
    BuildSrvnDpndOrder();
    emit rowsChanged();
}

// The pointer leads into m_catalogue and must not be kept across LoadCatalogue, which clears that
// list. It is null for a code the catalogue does not hold.
const THrStIndicator *THrStoinModel::Indicator(qint32 code) const
{
    const auto it = m_catIndex.constFind(code);
    return it == m_catIndex.constEnd() ? nullptr : &m_catalogue.at(*it);
}

// LoadCatalogue sets m_suho or m_wlaga to 0 when the indicator is missing. The test for a positive
// code keeps code 0, used for a free term, from matching them.
HrStRowKind THrStoinModel::KindOf(qint32 code) const
{
    if (code > 0 && code == m_suho)
        return HrStRowKind::DryMatter;
    if (code > 0 && code == m_wlaga)
        return HrStRowKind::Moisture;
    return HrStRowKind::Other;
}

QString THrStoinModel::NameOf(int row) const
{
    const THrStIndicator *i = Indicator(m_rows.at(row).Code);
    return i ? i->Name : QString();
}

QString THrStoinModel::OznOf(int row) const
{
    const THrStIndicator *i = Indicator(m_rows.at(row).Code);
    return i ? i->Ozn : QString();
}

QString THrStoinModel::DimNameOf(int row) const
{
    const int d = m_rows.at(row).Dim;
    return d >= 1 && d <= MaxMeasures ? Measures[d].Name.text() : QString();
}

QString THrStoinModel::PrecMaskOf(int row) const
{
    const auto &p = m_rows.at(row).Prec;
    return p ? PrecisionMask(*p) : QString();
}

bool THrStoinModel::ZeroOf(int row) const
{
    const THrStIndicator *i = Indicator(m_rows.at(row).Code);
    return i && i->Zero;
}

QString THrStoinModel::ValueTextOf(int row) const
{
    return HrStValueText(m_rows.at(row).Value);
}

// An unset precision counts as 0 in comparisons and rounding, while the row itself keeps it unset.
int THrStoinModel::precOf(int row) const
{
    return m_rows.at(row).Prec.value_or(0);
}

// Builds the formula text with AppendDependencyTerm, which fills the dependent part and the free
// part separately. Moisture and dry matter get a fixed formula, 100 and -1 times the partner,
// whatever terms are held for them. If a term no longer fits, the result is empty, so a cut-off
// formula is never shown as if it were complete.
QString THrStoinModel::DpndTextOf(int row) const
{
    const qint32 code = m_rows.at(row).Code;
    QString formula;
    QString free;
    bool ok = true;
    const HrStRowKind kind = KindOf(code);
    if (kind != HrStRowKind::Other) {
        const THrStIndicator *partner = Indicator(kind == HrStRowKind::Moisture ? m_suho : m_wlaga);
        if (!partner)
            return QString();
        AppendDependencyTerm(QStringLiteral("100"), QString(), formula, free, 255, ok);
        if (ok)
            AppendDependencyTerm(QStringLiteral("-1"), partner->Ozn, formula, free, 255, ok);
    } else {
        for (const THrStTerm &t : TermsOf(code)) {
            QString designation;
            // Code 0 is the free term and keeps an empty designation; a determining indicator
            // missing from the catalogue is skipped.
            if (t.OCode >= 1) {
                const THrStIndicator *det = Indicator(t.OCode);
                if (!det)
                    continue;
                designation = det->Ozn;
            }
            const QString coef = t.Koef ? RealToShortText(*t.Koef) : QString();
            AppendDependencyTerm(coef, designation, formula, free, 255, ok);
            if (!ok)
                break;
        }
    }
    if (!ok)
        return QString();
    QString text = formula;
    if (!formula.isEmpty() && !free.isEmpty())
        text += u';';
    return text + free;
}

// A number other than ViewDryMatter falls back to as fed. The signal goes out even when the view
// stays the same.
void THrStoinModel::setView(int view)
{
    View = view == ViewDryMatter ? ViewDryMatter : ViewAsFed;
    emit viewChanged(View);
}

void THrStoinModel::SortByPlace()
{
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const THrStRow &a, const THrStRow &b) { return a.Order < b.Order; });
}

// Closes gaps after a move, so places 1, 3, 4 become 1, 2, 3. Modified is raised only when a place
// really changes, so pasting without effect does not ask for a save.
void THrStoinModel::Renumber()
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Order != i + 1) {
            m_rows[i].Order = i + 1;
            Modified = true;
        }
}

void THrStoinModel::LoadCatalogue()
{
    m_catalogue.clear();
    m_catIndex.clear();
    if (!session())
        return;
    db::Statement q(session(),
                    QStringLiteral("SELECT \"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, "
                                   "PKZT_DIM, PKZT_PREC, PKZT_ZERO FROM DPkzt "
                                   "ORDER BY PKZT_ORDER, \"PKZT_CODE ID\""));
    while (q.step()) {
        THrStIndicator i;
        i.Code = qint32(q.int64(0));
        i.Order = intOr0(q, 1);
        i.Name = q.text(2);
        i.Ozn = q.text(3);
        i.Dim = intOr0(q, 4);
        if (!q.isNull(5))
            i.Prec = int(q.int64(5));
        i.Zero = !q.isNull(6) && q.int64(6) != 0;
        // The index stores positions in m_catalogue, so the two must be filled together and the
        // list must not be sorted afterwards.
        m_catIndex.insert(i.Code, int(m_catalogue.size()));
        m_catalogue << i;
    }
    if (DM && (DM->WlagaCode <= 0 || DM->SuhoCode <= 0))
        DM->WlagaAndSuho();
    m_wlaga = DM ? DM->WlagaCode : 0;
    m_suho = DM ? DM->SuhoCode : 0;
    // A code without a catalogue entry is treated as unknown, and KindOf then reports its row as
    // an ordinary one.
    if (!Indicator(m_wlaga))
        m_wlaga = 0;
    if (!Indicator(m_suho))
        m_suho = 0;
}

// Takes the caller's rows in place of stored ones, sorted by their Order but not renumbered.
// Modified is left alone, since handing over the rows is not an edit.
void THrStoinModel::SetLocalRows(const QVector<THrStRow> &rows, int view)
{
    m_rows = rows;
    SortByPlace();
    m_localRowsSet = true;
    setView(view);
}

// ---- loading and saving ----------------------------------------------------

void THrStoinModel::Show()
{
    SaveOk = true;
    Blocked = false;
    // Copying reads the rows under CopyFromCode and saves them under SrvnCode. The load ends by
    // clearing Modified, so it is set again here; otherwise the save would not record
    // SavedChanges. Blocked is checked besides the result because a cycle in the copied terms
    // still lets the load return true.
    if (CopyFromCode > 0) {
        if (LoadSrvnHrSt(CopyFromCode) && !Blocked) {
            Modified = true;
            SaveOk = SaveSrvnHrSt();
        } else {
            Blocked = true;
        }
    } else {
        LoadSrvnHrSt(SrvnCode);
    }
}

// Loads the ingredient given by code, which is the source and not SrvnCode when copying. False
// means that the ingredient does not exist. Missing moisture or dry matter and cyclic terms are
// reported, yet the load still returns true. Outside EditMode -1 the rows already held are kept,
// and only the catalogue and the terms are read.
bool THrStoinModel::LoadSrvnHrSt(qint32 code)
{
    LoadCatalogue();
    m_terms.clear();
    m_updateShown = false;
    m_updateRows.clear();
    const bool copying = EditMode == -1 && CopyFromCode > 0 && code == CopyFromCode;
    // Reading rows and terms and deleting unusable records share one transaction, so leaving early
    // on an unknown ingredient commits nothing.
    db::Transaction tx(DM->database());
    if (EditMode == -1) {
        if (!srvnExists(code)) {
            Dialogs::error(QStringLiteral("Error ##1 in HrStoin"));
            return false;
        }
        m_rows.clear();
        QList<qint64> duplicates;
        int maxPlace = 0;
        {
            db::Statement q(session(),
                            QStringLiteral("SELECT HRST_KEY, HRST_PKZT, HRST_ORDER, HRST_DIM, "
                                           "HRST_PREC, HRST_STOIN FROM DHrSt WHERE HRST_SRVN = ? "
                                           "ORDER BY HRST_KEY"));
            q.bind(1, code);
            QSet<qint32> seen;
            while (q.step()) {
                const qint32 pkzt = intOr0(q, 1);
                // Records come in key order, so the first one for an indicator wins. Later
                // repeats, and records whose indicator has left the catalogue, are noted here and
                // deleted after the query is finished.
                if (!Indicator(pkzt) || seen.contains(pkzt)) {
                    duplicates << q.int64(0);
                    continue;
                }
                seen.insert(pkzt);
                THrStRow r;
                r.Code = pkzt;
                // Place 0 marks a record without a usable place; it gets one below, after the
                // highest place in use is known.
                r.Order = intOr0(q, 2) < 1 ? 0 : intOr0(q, 2);
                r.Dim = intOr0(q, 3);
                if (!q.isNull(4))
                    r.Prec = int(q.int64(4));
                r.Value = optDouble(q, 5);
                maxPlace = std::max(maxPlace, r.Order);
                m_rows << r;
            }
        }
        // Indicators without a place go behind those that have one, in catalogue order. With three
        // records at places 1 to 3, base is 3 and an indicator of catalogue order 5 gets 8. The
        // renumbering below then closes the gaps.
        const int base = std::max(maxPlace, int(m_rows.size()));
        QHash<qint32, int> at;
        for (int i = 0; i < m_rows.size(); ++i)
            at.insert(m_rows.at(i).Code, i);
        for (const THrStIndicator &ind : std::as_const(m_catalogue)) {
            const auto it = at.constFind(ind.Code);
            if (it != at.constEnd()) {
                if (m_rows[*it].Order < 1)
                    m_rows[*it].Order = base + ind.Order;
            } else {
                // An indicator with no stored value still gets a row, with the catalogue's measure
                // and precision and an empty value, so the user can fill it in.
                THrStRow r;
                r.Code = ind.Code;
                r.Order = base + ind.Order;
                r.Dim = ind.Dim;
                r.Prec = ind.Prec;
                m_rows << r;
            }
        }
        SortByPlace();
        for (int i = 0; i < m_rows.size(); ++i)
            m_rows[i].Order = i + 1;
        for (qint64 key : std::as_const(duplicates)) {
            db::Statement d(session(), QStringLiteral("DELETE FROM DHrSt WHERE HRST_KEY = ?"));
            d.bind(1, key);
            d.exec();
        }
    }
    SortByPlace();

    // The ingredient's own terms whose indicators all have rows.
    {
        // The rows must be complete before this point, because a term is kept or deleted by
        // whether its indicators have rows. A free term, with OCode 0, needs a row only for its
        // dependent.
        QSet<qint32> codes;
        for (const THrStRow &r : std::as_const(m_rows))
            codes.insert(r.Code);
        QList<qint64> stale;
        db::Statement q(session(), QStringLiteral("SELECT SDPND_KEY, SDPND_ORDER, SDPND_DCODE, "
                                                  "SDPND_OCODE, SDPND_DDIM, SDPND_ODIM, "
                                                  "SDPND_KOEF FROM DSDPND WHERE SDPND_SCODE = ? "
                                                  "ORDER BY SDPND_ORDER, SDPND_KEY"));
        q.bind(1, code);
        while (q.step()) {
            THrStTerm t;
            t.Order = intOr0(q, 1);
            t.DCode = intOr0(q, 2);
            t.OCode = intOr0(q, 3);
            t.DDim = intOr0(q, 4);
            t.ODim = intOr0(q, 5);
            t.Koef = optDouble(q, 6);
            if (!codes.contains(t.DCode) || (t.OCode != 0 && !codes.contains(t.OCode))) {
                stale << q.int64(0);
                continue;
            }
            m_terms << t;
        }
        for (qint64 key : std::as_const(stale)) {
            db::Statement d(session(), QStringLiteral("DELETE FROM DSDPND WHERE SDPND_KEY = ?"));
            d.bind(1, key);
            d.exec();
        }
    }
    tx.commit();

    // Terms copied from another ingredient hold for the source's measures at
    // the time they were made: they are re-expressed for the rows' measures,
    // and a term whose measures changed their kind is left out.
    if (copying) {
        QVector<THrStTerm> kept;
        for (THrStTerm t : std::as_const(m_terms)) {
            // This lookup cannot fail, since terms whose dependent has no row were left out above.
            // For a free term oi is -1 and both determining measures are passed as 0.
            const int di = RowOf(t.DCode);
            const int oi = t.OCode > 0 ? RowOf(t.OCode) : -1;
            const int ddim = m_rows.at(di).Dim;
            const int odim = oi >= 0 ? m_rows.at(oi).Dim : 0;
            if (t.Koef && (ddim != t.DDim || (oi >= 0 && odim != t.ODim))) {
                double k = *t.Koef;
                bool kindsAgree = true;
                quint8 status = KoefUnchanged;
                ConvertDpndKoef(k, t.DDim, ddim, oi >= 0 ? t.ODim : 0, odim, kindsAgree, status);
                if (!kindsAgree)
                    continue;
                // A vanished coefficient empties the field but keeps the term, so the dependency
                // itself survives the copy.
                if (status == KoefConverted)
                    t.Koef = k;
                else if (status == KoefVanished)
                    t.Koef.reset();
            }
            t.DDim = ddim;
            if (oi >= 0)
                t.ODim = odim;
            kept << t;
        }
        m_terms = kept;
    }

    // Moisture and dry matter.
    const int di = RowOf(m_suho);
    const int wi = RowOf(m_wlaga);
    // Without both rows there is no basis to check, so the values are shown as fed.
    if (m_suho <= 0 || m_wlaga <= 0 || di < 0 || wi < 0) {
        setView(ViewAsFed);
        Dialogs::error(QStringLiteral("There is not moisture or dry matter in HrStoin"));
    } else {
        const DmLoadVerdict v = CheckDmOnLoad(m_rows.at(di).Value, m_rows.at(wi).Value);
        // The repair saves at once when EditMode is -1, and a local edit changes just the row. The
        // terms must already be loaded here: SaveSrvnHrSt deletes stored terms that m_terms does
        // not hold. Modified is raised first so that the save records SavedChanges.
        if (v.repair) {
            m_rows[di].Value = v.dm;
            Modified = true;
            setView(ViewAsFed);
            if (EditMode == -1 && !SaveSrvnHrSt())
                Dialogs::error(QStringLiteral("Error CanContinue in HrStoin"));
        } else {
            setView(v.view);
        }
    }

    // The graph copies the row values, so it is built after the dry matter has been repaired. A
    // cycle blocks a copy from being saved; when the ingredient's own terms are loaded it is only
    // reported.
    const bool acyclic = BuildSrvnDpndOrder();
    if (!acyclic && copying)
        Blocked = true;
    // Adjustments made while loading do not count as the user's edits, so closing right away asks
    // nothing.
    Modified = false;
    emit rowsChanged();
    emit updateChanged();
    return true;
}

// Brings the stored rows and terms of SrvnCode in line with the model in one transaction: known
// records are updated, new ones inserted, repeated or dropped ones deleted. It is refused while
// dependent values await a decision or the model is blocked. On a database error the commit is not
// reached and Modified stays set, so the save can be tried again.
bool THrStoinModel::SaveSrvnHrSt()
{
    if (m_updateShown) {
        Dialogs::error(SelectActual);
        return false;
    }
    if (Blocked)
        return false;
    if (!srvnExists(SrvnCode)) {
        Dialogs::error(QStringLiteral("Error ##2 в HrStoin"));
        return false;
    }
    try {
        db::Transaction tx(DM->database());
        // Maps each indicator to the key of its first stored record; further records of the same
        // indicator go to extra and are deleted.
        QHash<qint32, qint64> keys;
        QList<qint64> extra;
        {
            db::Statement q(session(), QStringLiteral("SELECT HRST_KEY, HRST_PKZT FROM DHrSt "
                                                      "WHERE HRST_SRVN = ? ORDER BY HRST_KEY"));
            q.bind(1, SrvnCode);
            while (q.step()) {
                const qint32 pkzt = intOr0(q, 1);
                if (keys.contains(pkzt))
                    extra << q.int64(0);
                else
                    keys.insert(pkzt, q.int64(0));
            }
        }
        for (const THrStRow &r : std::as_const(m_rows)) {
            const auto key = keys.constFind(r.Code);
            // A row whose indicator has left the catalogue is not written, and its stored record
            // is deleted.
            if (!Indicator(r.Code)) {
                if (key != keys.constEnd())
                    extra << *key;
                continue;
            }
            if (key != keys.constEnd()) {
                db::Statement u(session(),
                                QStringLiteral("UPDATE DHrSt SET HRST_ORDER = ?, HRST_DIM = ?, "
                                               "HRST_PREC = ?, HRST_STOIN = ? WHERE HRST_KEY = ?"));
                // A measure of 0 means none and is stored as NULL, which the load turns back into
                // 0.
                u.bindAll({r.Order, r.Dim > 0 ? QVariant(r.Dim) : QVariant(), nullable(r.Prec),
                           nullable(r.Value), *key});
                u.exec();
            } else {
                db::Statement i(
                    session(),
                    QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, "
                                   "HRST_DIM, HRST_PREC, HRST_STOIN) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"));
                i.bindAll({SrvnCode, r.Code, r.Order, r.Dim > 0 ? QVariant(r.Dim) : QVariant(),
                           nullable(r.Prec), nullable(r.Value)});
                i.exec();
            }
        }
        for (qint64 key : std::as_const(extra)) {
            db::Statement d(session(), QStringLiteral("DELETE FROM DHrSt WHERE HRST_KEY = ?"));
            d.bind(1, key);
            d.exec();
        }

        // The terms: one stored row per pair of dependent and determining
        // indicator.
        QHash<QPair<qint32, qint32>, qint64> termKeys;
        QList<qint64> dropped;
        {
            db::Statement q(session(), QStringLiteral("SELECT SDPND_KEY, SDPND_DCODE, SDPND_OCODE "
                                                      "FROM DSDPND WHERE SDPND_SCODE = ? "
                                                      "ORDER BY SDPND_KEY"));
            q.bind(1, SrvnCode);
            while (q.step()) {
                const QPair<qint32, qint32> pair{intOr0(q, 1), intOr0(q, 2)};
                if (termKeys.contains(pair))
                    dropped << q.int64(0);
                else
                    termKeys.insert(pair, q.int64(0));
            }
        }
        QSet<QPair<qint32, qint32>> pairs;
        for (const THrStTerm &t : std::as_const(m_terms))
            pairs.insert({t.DCode, t.OCode});
        // Stored terms whose pair is no longer in the model are deleted. Taking them out of
        // termKeys as well leaves there just the records that can be updated.
        for (auto it = termKeys.begin(); it != termKeys.end();) {
            if (!pairs.contains(it.key())) {
                dropped << it.value();
                it = termKeys.erase(it);
            } else {
                ++it;
            }
        }
        for (qint64 key : std::as_const(dropped)) {
            db::Statement d(session(), QStringLiteral("DELETE FROM DSDPND WHERE SDPND_KEY = ?"));
            d.bind(1, key);
            d.exec();
        }
        for (const THrStTerm &t : std::as_const(m_terms)) {
            const auto key = termKeys.constFind({t.DCode, t.OCode});
            if (key != termKeys.constEnd()) {
                db::Statement u(
                    session(),
                    QStringLiteral("UPDATE DSDPND SET SDPND_ORDER = ?, SDPND_DDIM = ?, "
                                   "SDPND_ODIM = ?, SDPND_KOEF = ? WHERE SDPND_KEY = ?"));
                u.bindAll({t.Order, t.DDim, t.ODim, nullable(t.Koef), *key});
                u.exec();
            } else {
                db::Statement i(session(),
                                QStringLiteral("INSERT INTO DSDPND (SDPND_SCODE, SDPND_ORDER, "
                                               "SDPND_DCODE, SDPND_OCODE, SDPND_DDIM, SDPND_ODIM, "
                                               "SDPND_KOEF) VALUES (?, ?, ?, ?, ?, ?, ?)"));
                i.bindAll({SrvnCode, t.Order, t.DCode, t.OCode, t.DDim, t.ODim, nullable(t.Koef)});
                i.exec();
                // Noting the new pair keeps a second term of the same pair from being inserted, so
                // there stays one stored record per pair.
                termKeys.insert({t.DCode, t.OCode}, 0);
            }
        }
        tx.commit();
    } catch (const db::DbError &e) {
        Dialogs::error(db::FailureText(e.message()));
        return false;
    }
    // This must run before Modified is cleared. SavedChanges stays set from then on, so a later
    // save without edits does not hide that something was written.
    if (!SavedChanges && Modified)
        SavedChanges = true;
    Modified = false;
    return true;
}

// ---- closing ----------------------------------------------------------------

THrStoinModel::CloseAnswer THrStoinModel::FormClose(bool locked)
{
    // Answers whether the dialog may close. A locked dialog or open dependent values keep it open
    // without asking about saving.
    if (locked)
        return CloseAnswer::Stay;
    if (m_updateShown) {
        Dialogs::error(SelectActual);
        return CloseAnswer::Stay;
    }
    // Yes saves a stored ingredient at once, and a failed save keeps the dialog open through
    // SaveOk. For a local edit, Yes only sets EditMode to 1, which tells the caller to take the
    // rows. No closes and drops the edits; another answer returns to the dialog.
    if (Modified && !Blocked && (EditMode == -1 || EditMode == 0)) {
        switch (Dialogs::yesNoCancel(SaveQuestion)) {
        case Dialogs::Answer::Yes:
            if (EditMode == -1)
                SaveOk = SaveSrvnHrSt();
            else
                EditMode = 1;
            break;
        case Dialogs::Answer::No:
            return CloseAnswer::Close;
        default:
            return CloseAnswer::Stay;
        }
    }
    return SaveOk ? CloseAnswer::Close : CloseAnswer::Stay;
}

bool THrStoinModel::NSaveClick()
{
    if (Blocked)
        return false;
    // In database mode the result is false whether or not the save succeeded. True is returned
    // just for an accepted local edit, after EditMode has become 1.
    if (EditMode == -1) {
        SaveSrvnHrSt();
        return false;
    }
    if (m_updateShown) {
        Dialogs::error(SelectActual);
        return false;
    }
    EditMode = 1;
    return true;
}

// ---- typed values ---------------------------------------------------------------

bool THrStoinModel::CanEditValue(int row) const
{
    // Open dependent values were computed from the current rows, so editing a row under them would
    // make them outdated. A pending move locks the values too.
    if (!Editable || Blocked || MovePending() || m_updateShown || row < 0 || row >= m_rows.size())
        return false;
    // Per kg of dry matter the dry matter is 100 by definition.
    return !(View == ViewDryMatter && KindOf(m_rows.at(row).Code) == HrStRowKind::DryMatter);
}

// Parses the text, checks it, stores it and then lets other values follow. Refused leaves the
// value as it was and covers unreadable text and a broken range of moisture or dry matter.
// Cancelled means that a negative value was rejected or a question was answered with No. Empty
// text clears the value without passing the rules.
EntryOutcome THrStoinModel::EnterValue(int row, const QString &typed)
{
    if (!CanEditValue(row))
        return EntryOutcome::Refused;
    const QString text = typed.trimmed();
    // Taken before the row changes, because rescaling and the graph both compare the old text with
    // the new.
    const QString oldText = ValueTextOf(row);
    std::optional<double> value;
    if (!text.isEmpty()) {
        double x = 0.0;
        bool ok = false;
        ReadReal(text, x, precOf(row), 1.0, -1.0, ok);
        if (!ok)
            return EntryOutcome::Refused;
        value = x;
    }
    ValueEditing = true;
    RecalcPending = true;
    THrStRow &r = m_rows[row];
    if (value) {
        EntryCase c;
        c.kind = KindOf(r.Code);
        c.value = *value;
        c.prec = precOf(row);
        c.allowNegative = ZeroOf(row);
        c.measure = r.Dim;
        const EntryVerdict verdict = CheckValueEntry(c);
        bool posted = true;
        switch (verdict.action) {
        case EntryAction::Accept:
            break;
        case EntryAction::Refuse:
        case EntryAction::Cancel:
            Dialogs::error(verdict.text);
            posted = false;
            break;
        case EntryAction::Ask:
            posted = Dialogs::confirm(verdict.text);
            break;
        }
        // Both flags are reset on this path, as no later step will run to clear them.
        if (!posted) {
            ValueEditing = false;
            RecalcPending = false;
            return verdict.action == EntryAction::Refuse ? EntryOutcome::Refused
                                                         : EntryOutcome::Cancelled;
        }
    }
    r.Value = value;
    Modified = true;
    ValueEditing = false;
    const QString newText = ValueTextOf(row);
    // Moisture and dry matter change the basis of the other values and go to RescaleByDm. Other
    // indicators affect only those that depend on them through terms. An emptied value takes the
    // same path.
    if (KindOf(r.Code) != HrStRowKind::Other)
        RescaleByDm(oldText, newText, row);
    else if (RecalcPending)
        ShowDependentChanges(QString::number(r.Code), oldText, newText, false);
    emit rowsChanged();
    return EntryOutcome::Posted;
}

// Stores the value without checks, rescaling or dependent values, so a caller that needs those
// must see to them itself.
void THrStoinModel::SetValue(int row, std::optional<double> value)
{
    m_rows[row].Value = value;
    Modified = true;
    emit rowsChanged();
}

// Runs after the edited row already holds its new value, so the old one is known just from
// oldText. Mode 0 changes nothing further, 1 corrects only the partner, and 2 also rescales the
// other values. If either text is empty, both numbers stay 0, compare as equal, and no question is
// asked.
void THrStoinModel::RescaleByDm(const QString &oldText, const QString &newText, int editedRow)
{
    double oldDm = 0.0;
    double newDm = 0.0;
    const bool both = !oldText.isEmpty() && !newText.isEmpty();
    if (both) {
        readText(oldText, oldDm);
        readText(newText, newDm);
    }
    int mode = 0;
    if (View != ViewDryMatter && !RealEqual(precOf(editedRow), newDm, oldDm))
        mode = Dialogs::confirm(QStringLiteral("Преизчисление на останалите показатели\n"
                                               "пропорционално на сухото вещество?"))
                   ? 2
                   : 1;
    // As fed, moisture and dry matter always add up to 100: a value typed
    // into an empty row sets its partner too. Left alone, the dry matter of
    // 100 that an empty ingredient opens with would mark every value as given
    // per kg of dry matter at the next opening. Nothing else is rescaled: the
    // values were typed as fed.
    if (View != ViewDryMatter && !both && !newText.isEmpty()) {
        // Typing moisture 12 into an empty row sets dry matter to 88.
        double typed = 0.0;
        readText(newText, typed);
        const bool moisture = KindOf(m_rows.at(editedRow).Code) == HrStRowKind::Moisture;
        const int partner = RowOf(moisture ? m_suho : m_wlaga);
        if (partner >= 0)
            m_rows[partner].Value = 100.0 - typed;
    }
    bool dmDeterminant = false;
    if (mode != 0) {
        if (KindOf(m_rows.at(editedRow).Code) == HrStRowKind::Moisture) {
            // Until here newDm held the typed moisture. Moisture going from 12 to 10 gives a new
            // dry matter of 90, and the old 88 is read from its row before being overwritten.
            newDm = 100.0 - newDm;
            const int di = RowOf(m_suho);
            if (di >= 0) {
                oldDm = m_rows.at(di).Value.value_or(0.0);
                m_rows[di].Value = newDm;
            } else {
                oldDm = 0.0;
            }
        } else {
            // When dry matter itself was typed, oldDm is already right and the moisture row just
            // takes the rest up to 100.
            newDm = m_rows.at(editedRow).Value.value_or(0.0);
            const int wi = RowOf(m_wlaga);
            if (wi >= 0)
                m_rows[wi].Value = 100.0 - newDm;
        }
        // Dependents of the dry matter are looked for only when the user kept the other values.
        // After a proportional change they have already followed.
        if (mode == 1)
            for (const THrStTerm &t : std::as_const(m_terms))
                if (t.OCode == m_suho && t.Koef) {
                    dmDeterminant = true;
                    break;
                }
        // An old dry matter of 0 cannot be divided by, so the values then stay. Otherwise a value
        // of 8.8 going from 88 to 90 becomes 8.8 x 90 / 88 = 9.0.
        if (mode == 2 && !RealEqual(1, oldDm, 0.0))
            for (int i = 0; i < m_rows.size(); ++i) {
                THrStRow &r = m_rows[i];
                if (KindOf(r.Code) != HrStRowKind::Other || !RescalesValue(r.Value, precOf(i)))
                    continue;
                r.Value = RescaledValue(*r.Value, newDm, oldDm, precOf(i));
            }
    }
    // The dry matter is passed as the changed indicator even when moisture was typed, because the
    // terms found above refer to it.
    if (dmDeterminant)
        ShowDependentChanges(QString::number(m_suho), RealToText(0, 2, false, oldDm),
                             RealToText(0, 2, false, newDm), false);
    else
        RecalcPending = false;
    emit rowsChanged();
}

// Switches the view and converts the values as PlanDmSwitch directs. Without rows, or without a
// dry-matter row, there is nothing to convert and just the view changes.
bool THrStoinModel::CSuhoAllChange(int newView)
{
    if (m_rows.isEmpty()) {
        setView(newView);
        return true;
    }
    const int di = RowOf(m_suho);
    if (di < 0) {
        setView(newView);
        return true;
    }
    const int wi = RowOf(m_wlaga);
    const DmSwitchPlan plan =
        PlanDmSwitch(m_rows.at(di).Value, wi >= 0 ? m_rows.at(wi).Value : std::nullopt, newView);
    if (plan.refused) {
        Dialogs::error(plan.text);
        // The view has not changed; sending it again lets a selector that already shows the new
        // choice go back.
        emit viewChanged(View);
        return false;
    }
    if (plan.convert) {
        // The old dry matter is read before its row takes the target, since it is the divisor.
        // From 88 to 100, a value of 8.8 becomes 10. The moisture row is left at 12, and that is
        // what later allows the way back: 100 - 12 = 88, and 10 becomes 8.8 again.
        const double d = m_rows.at(di).Value.value_or(0.0);
        m_rows[di].Value = plan.target;
        for (int i = 0; i < m_rows.size(); ++i) {
            THrStRow &r = m_rows[i];
            if (KindOf(r.Code) != HrStRowKind::Other || !RescalesValue(r.Value, precOf(i)))
                continue;
            r.Value = RescaledValue(*r.Value, plan.target, d, precOf(i));
        }
    }
    setView(newView);
    Modified = true;
    emit rowsChanged();
    return true;
}

// ---- dependent values -----------------------------------------------------------

bool THrStoinModel::BuildSrvnDpndOrder()
{
    // Same as rebuildOrderQuietly, with the cycle reported to the user. Callers that have already
    // shown the message use the quiet one.
    if (!rebuildOrderQuietly()) {
        Dialogs::error(QString::fromUtf8(HrStCycleText));
        return false;
    }
    return true;
}

// Builds the graph anew from rows and terms and returns false when it cannot be ordered because of
// a cycle. Each row gets a node, even without terms, so that it can be found as a determining
// indicator. The code written as text is the key, and "0" stands for the free term.
bool THrStoinModel::rebuildOrderQuietly()
{
    m_order.Clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        TDpnd *item = m_order.Add(QString::number(m_rows.at(i).Code));
        item->Stored = ValueTextOf(i);
        item->Prec = precOf(i);
    }
    QVector<THrStTerm> sorted = m_terms;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const THrStTerm &a, const THrStTerm &b) { return a.Order < b.Order; });
    for (const THrStTerm &t : std::as_const(sorted)) {
        TDpnd *item = m_order.Find(QString::number(t.DCode));
        if (!item)
            continue;
        const QString o = QString::number(t.OCode);
        // A determining indicator counts once per dependent, and the term with the lowest Order
        // wins.
        if (item->IndexOf(o) >= 0)
            continue;
        item->Add(o, t.Koef);
    }
    return m_order.OrderByDeterminants();
}

// Lets the graph compute what follows from a change of code and, if there is a result, fills the
// table in which the user picks the actual values. The rows are not touched until UpdateSaveClick.
void THrStoinModel::ShowDependentChanges(const QString &code, const QString &oldText,
                                         const QString &newText, bool all)
{
    RecalcPending = false;
    // The graph computes from the values as they stand now.
    for (int i = 0; i < m_rows.size(); ++i)
        if (TDpnd *item = m_order.Find(QString::number(m_rows.at(i).Code))) {
            // Values may have been set or rescaled since the graph was built. Results of an
            // earlier calculation are cleared so that they cannot mix with the new ones.
            item->Stored = ValueTextOf(i);
            item->Calc.clear();
            item->New.clear();
        }
    if (m_order.RecalcDependents(code, oldText, newText, all)) {
        const QVector<TDpndUpdateRow> rows = m_order.UpdateRows(code, all);
        m_updateRows.clear();
        for (const TDpndUpdateRow &u : rows) {
            THrStUpdateRow r;
            r.Code = u.Code.toInt();
            if (const THrStIndicator *ind = Indicator(r.Code)) {
                r.Name = ind->Name;
                r.Ozn = ind->Ozn;
            }
            r.Stored = u.Stored;
            r.Calc = u.Calc;
            r.Actual = u.Shown;
            m_updateRows << r;
        }
        // With a single changed indicator the first row is fixed: the bulk buttons and the check
        // for negative values pass over it. A table of one row has no fixed row.
        m_updateFirstFixed = !all && m_updateRows.size() > 1;
        m_updateShown = !m_updateRows.isEmpty();
        emit updateChanged();
    } else if (!all) {
        // Nothing depends on the change, so just this node takes the new text.
        if (TDpnd *item = m_order.Find(code)) {
            item->Stored = newText;
            item->Calc.clear();
            item->New.clear();
        }
    }
}

// Called after the actual value of row r has changed; recomputes the rows below it that depend on
// it. It works downwards, so a row recomputed here feeds the ones after it. The warning appears
// unless r is the last row, as values typed further down may be replaced. A row with code 0 ends
// the pass.
void THrStoinModel::RecalcUpdateRows(int r)
{
    if (r < 0 || r >= m_updateRows.size())
        return;
    if (r != m_updateRows.size() - 1)
        Dialogs::warning(
            QStringLiteral("ВНИМАНИЕ! След смяната на стойността евентуално ще се преизчислят\n"
                           "стойностите на показателите по-долу в графата ИЗЧИСЛЕНИ! !"));
    const qint32 c = m_updateRows.at(r).Code;
    if (c == 0)
        return;
    const QString cText = QString::number(c);
    for (int i = r + 1; i < m_updateRows.size(); ++i) {
        const qint32 ci = m_updateRows.at(i).Code;
        if (ci == 0)
            break;
        const QString ciText = QString::number(ci);
        const TDpnd *item = m_order.Find(ciText);
        // Rows that do not depend on the changed indicator keep the actual value the user may have
        // chosen.
        if (!item || !m_order.HasDeterminant(ciText, cText))
            continue;
        double sum = 0.0;
        bool has = false;
        const int p = item->Prec;
        double x = 0.0;
        readText(m_updateRows.at(i).Stored, x);
        for (const TDpndTerm &t : item->Terms()) {
            const double k = t.Koef.value_or(0.0);
            // The free term is added as it stands. On its own it makes a result only if it is not
            // 0 at 5 decimals.
            if (t.CodeValue == 0) {
                if (!RealEqual(5, k, 0.0))
                    has = true;
                if (has)
                    sum += k;
                continue;
            }
            const TDpnd *det = m_order.Find(t.Code);
            if (!det)
                continue;
            int j = -1;
            // Just the rows above are searched, since their actual values are already settled. A
            // determining indicator not found there takes its value from the graph.
            for (int q = 0; q < i; ++q)
                if (m_updateRows.at(q).Code == t.CodeValue) {
                    j = q;
                    break;
                }
            double v = 0.0;
            bool hasV = false;
            double s = 0.0;
            bool hasS = false;
            if (j >= 0) {
                hasV = readText(m_updateRows.at(j).Actual, v);
                hasS = readText(m_updateRows.at(j).Stored, s);
            } else {
                DpndValue(det, v, hasV);
                hasS = readText(det->Stored, s);
            }
            if (!hasV)
                continue;
            // With a coefficient of 0.5 and a determining value of 12, this term adds 6.
            if (!RealEqual(5, k, 0.0)) {
                has = true;
                sum += k * v;
            } else if (item->Count() == 1 && hasS && !RealEqual(det->Prec, s, 0.0) &&
                       !RealEqual(det->Prec, v, s) && !m_updateRows.at(i).Stored.isEmpty()) {
                // Without a coefficient, a sole determining indicator moves the value in
                // proportion: stored 20 with a change from 10 to 12 gives 20 x 12 / 10 = 24. The
                // conditions above rule out division by 0 and skip an unchanged determining value
                // or an empty stored one.
                has = true;
                sum = x * v / s;
            }
        }
        // If no term gave a usable number, the actual value stays as it was instead of becoming 0.
        if (has)
            m_updateRows[i].Actual = RealToText(0, p, false, sum);
    }
    emit updateChanged();
}

// Takes a typed actual value into the table and recomputes the rows below. False means the text
// was not accepted and the old value stays. Unchanged text is accepted without recomputing, so
// merely leaving a cell does not overwrite choices further down.
bool THrStoinModel::SetUpdateActual(int r, const QString &text)
{
    if (r < 0 || r >= m_updateRows.size())
        return false;
    if (text == m_updateRows.at(r).Actual)
        return true;
    const qint32 code = m_updateRows.at(r).Code;
    if (code == 0)
        return true;
    const TDpnd *item = m_order.Find(QString::number(code));
    const int prec = item ? item->Prec : 1;
    const THrStIndicator *ind = Indicator(code);
    const bool allowNegative = ind && ind->Zero;
    double v = 0.0;
    bool ok = false;
    ReadReal(text, v, prec, 1.0, allowNegative ? -1.0 : 1.0, ok);
    if (!ok)
        return false;
    m_updateRows[r].Actual = NormalizeRealText(text.trimmed());
    RecalcUpdateRows(r);
    Modified = true;
    emit updateChanged();
    return true;
}

void THrStoinModel::UpdateCalcClick()
{
    // The calculated column is taken over as a whole, without recomputing row by row, and a fixed
    // first row keeps its value.
    for (int i = m_updateFirstFixed ? 1 : 0; i < m_updateRows.size(); ++i)
        m_updateRows[i].Actual = m_updateRows.at(i).Calc;
    emit updateChanged();
}

void THrStoinModel::UpdateDBClick()
{
    // Counterpart of UpdateCalcClick: goes back to the stored values, again sparing a fixed first
    // row.
    for (int i = m_updateFirstFixed ? 1 : 0; i < m_updateRows.size(); ++i)
        m_updateRows[i].Actual = m_updateRows.at(i).Stored;
    emit updateChanged();
}

// Takes the calculated value for one row. Unlike the bulk button it recomputes the rows below,
// because they may have been based on the value being replaced.
void THrStoinModel::UseCalculated(int r)
{
    if (r < 0 || r >= m_updateRows.size() || m_updateRows.at(r).Actual == m_updateRows.at(r).Calc)
        return;
    m_updateRows[r].Actual = m_updateRows.at(r).Calc;
    RecalcUpdateRows(r);
    Modified = true;
}

// Returns one row to its stored value and recomputes the rows below it, as UseCalculated does.
void THrStoinModel::UseStored(int r)
{
    if (r < 0 || r >= m_updateRows.size() || m_updateRows.at(r).Actual == m_updateRows.at(r).Stored)
        return;
    m_updateRows[r].Actual = m_updateRows.at(r).Stored;
    RecalcUpdateRows(r);
    Modified = true;
}

// Accepts the table in two passes. The first looks for forbidden negative values and the second
// writes, so a refusal leaves the rows unchanged and the table open.
bool THrStoinModel::UpdateSaveClick()
{
    for (int i = m_updateFirstFixed ? 1 : 0; i < m_updateRows.size(); ++i) {
        const THrStUpdateRow &u = m_updateRows.at(i);
        const int vi = RowOf(u.Code);
        const THrStIndicator *ind = Indicator(u.Code);
        double v = 0.0;
        // Indicators that allow negative values are not checked, and neither are empty or
        // unreadable texts.
        if (vi < 0 || !ind || ind->Zero || !readText(u.Actual, v))
            continue;
        // Compared one decimal finer than the row shows; 255 is RealCompare's result for
        // "smaller".
        if (RealCompare(precOf(vi) + 1, v, 0.0) == 255) {
            Dialogs::error(QStringLiteral("Има недопустими актуални стойности < 0"));
            return false;
        }
    }
    for (const THrStUpdateRow &u : std::as_const(m_updateRows)) {
        const int vi = RowOf(u.Code);
        if (u.Code == 0 || vi < 0)
            continue;
        double v = 0.0;
        // An empty or unreadable actual value clears the row. A fixed first row is written here
        // too, although the check passes over it.
        m_rows[vi].Value = readText(u.Actual, v) ? std::optional<double>(v) : std::nullopt;
        Modified = true;
        // The graph node takes the accepted text as its stored value, so the next calculation
        // starts from it.
        if (TDpnd *item = m_order.Find(QString::number(u.Code))) {
            item->Stored = u.Actual;
            item->Calc.clear();
            item->New.clear();
        }
    }
    m_updateShown = false;
    m_updateRows.clear();
    emit updateChanged();
    emit rowsChanged();
    return true;
}

// Replaces all of the ingredient's terms with the standard ones, converted to the measures its
// rows use.
void THrStoinModel::NAllClick()
{
    // Standard terms that form a cycle are refused as a whole: the
    // ingredient's own terms stay, and nothing new is left to save.
    const QVector<THrStTerm> before = m_terms;
    const bool wasModified = Modified;
    m_terms.clear();
    db::Statement q(session(),
                    QStringLiteral("SELECT PDPND_ORDER, PDPND_DCODE, PDPND_OCODE, PDPND_DDIM, "
                                   "PDPND_ODIM, PDPND_KOEF FROM DPDPND "
                                   "ORDER BY PDPND_DCODE, PDPND_ORDER, PDPND_KEY"));
    while (q.step()) {
        const qint32 d = intOr0(q, 1);
        const qint32 o = intOr0(q, 2);
        // Moisture and dry matter follow their fixed formula, so standard terms for them are not
        // taken.
        if (KindOf(d) != HrStRowKind::Other)
            continue;
        const int di = RowOf(d);
        if (di < 0)
            continue;
        const int oi = o != 0 ? RowOf(o) : -1;
        if (o != 0 && oi < 0)
            continue;
        THrStTerm t;
        t.Order = intOr0(q, 0);
        t.DCode = d;
        t.OCode = o;
        t.DDim = m_rows.at(di).Dim;
        t.ODim = oi >= 0 ? m_rows.at(oi).Dim : 0;
        if (!q.isNull(5)) {
            double k = q.value(5).toDouble();
            bool kindsAgree = true;
            quint8 status = KoefUnchanged;
            ConvertDpndKoef(k, intOr0(q, 3), t.DDim, oi >= 0 ? intOr0(q, 4) : 0, t.ODim, kindsAgree,
                            status);
            // A term whose measures are of another kind cannot be converted and is left out. One
            // whose coefficient vanishes is kept without it.
            if (!kindsAgree)
                continue;
            if (status != KoefVanished)
                t.Koef = k;
        }
        m_terms << t;
    }
    if (!BuildSrvnDpndOrder()) {
        m_terms = before;
        // The failed attempt has already filled the graph with the rejected terms, so it is
        // rebuilt from the old ones, without a second message.
        rebuildOrderQuietly();
        Modified = wasModified;
        emit rowsChanged();
        return;
    }
    Modified = true;
    emit rowsChanged();
}

// Removes the terms in memory; the stored ones go at the next save. It is refused while dependent
// values are open, because they were calculated from these terms.
void THrStoinModel::NDelClick()
{
    if (m_updateShown) {
        Dialogs::error(SelectActual);
        return;
    }
    m_terms.clear();
    BuildSrvnDpndOrder();
    Modified = true;
    emit rowsChanged();
}

// ---- grid editing ---------------------------------------------------------------

bool THrStoinModel::NCutClick(int row)
{
    // Marks the row by its code and moves nothing yet; NPasteClick looks the code up again, so the
    // mark does not depend on the row's position.
    if (MovePending() || row < 0 || row >= m_rows.size())
        return false;
    CutCode = m_rows.at(row).Code;
    emit rowsChanged();
    return true;
}

void THrStoinModel::CutGroup(const QList<qint32> &codes)
{
    // Replaces an earlier group. Codes without a row are left out because NPasteClick looks up
    // each one's row unchecked, and repeats would duplicate a row.
    CutList.clear();
    for (qint32 c : codes)
        if (RowOf(c) >= 0 && !CutList.contains(c))
            CutList << c;
    emit rowsChanged();
}

void THrStoinModel::CancelMove()
{
    CutCode = -1;
    CutList.clear();
    emit rowsChanged();
}

// Moves the marked rows in front of target. A target outside the list cancels the move, while a
// target inside the marked group is ignored and the marks stay.
void THrStoinModel::NPasteClick(int target)
{
    if (target < 0 || target >= m_rows.size()) {
        CancelMove();
        return;
    }
    const qint32 targetCode = m_rows.at(target).Code;
    if (!CutList.isEmpty()) {
        if (CutList.contains(targetCode))
            return;
        QVector<THrStRow> before, moved, after;
        for (qint32 c : std::as_const(CutList))
            moved << m_rows.at(RowOf(c));
        for (int i = 0; i < m_rows.size(); ++i) {
            if (CutList.contains(m_rows.at(i).Code))
                continue;
            (i < target ? before : after) << m_rows.at(i);
        }
        // The group keeps the order in which it was marked: with rows 1 2 3 4 5, marking 4 and 2
        // and pasting before 5 gives 1 3 4 2 5.
        m_rows = before + moved + after;
        Renumber();
    } else if (CutCode != -1) {
        const int c = RowOf(CutCode);
        // A row pasted onto itself or before its direct successor is already in place.
        if (c >= 0 && c != target && c + 1 != target) {
            const THrStRow cut = m_rows.at(c);
            m_rows.remove(c);
            // Removing the row shifts those behind it up by one. Moving index 1 before index 4
            // therefore inserts at 3, while a move upwards uses target as it is.
            m_rows.insert(target > c ? target - 1 : target, cut);
            Renumber();
        }
    }
    CancelMove();
}

QList<int> THrStoinModel::MeasureChoices(int row) const
{
    QList<int> r;
    const int m = m_rows.at(row).Dim;
    // A row without a known measure has no kind to match, so the list stays empty.
    if (m < 1 || m > MaxMeasures)
        return r;
    for (int n = 1; n <= MeasureCount; ++n) {
        if (n == 6 || n == 9 || n == 10 || n == 11)
            continue;
        if (Measures[n].Kind == Measures[m].Kind)
            r << n;
    }
    return r;
}

// Changes the row's measure and carries the value, the precision and the terms along. Measures
// outside the table and the current one are ignored.
void THrStoinModel::ChangeValueMeasure(int row, int n)
{
    THrStRow &r = m_rows[row];
    const int m = r.Dim;
    if (n == m || n < 1 || n > MeasureCount)
        return;
    const int p = precOf(row);
    if (r.Value && m >= 1 && m <= MeasureCount && Measures[m].Factor != 0.0) {
        // With factors 1 for the old measure and 0.1 for the new one, a value of 25 becomes 2.5. A
        // ratio that equals 1 at 3 decimals leaves the value exactly as it is.
        const double ratio = Measures[n].Factor / Measures[m].Factor;
        if (!RealEqual(3, ratio, 1.0))
            r.Value = *r.Value * ratio;
    }
    r.Dim = n;
    r.Prec = NewPrec(p, m, n, true);
    Modified = true;
    // The terms still carry the old measure in DDim and ODim, and the conversion starts from that.
    // Skipping this step would leave coefficients that belong to the former measure.
    ConvertSrvnTerms(r.Code, n);
    emit rowsChanged();
}

// Re-expresses the coefficients of the terms that involve c, as dependent or as determining
// indicator, for its new measure n. Each side is converted with the other held constant. Terms
// without a coefficient get the new measure as well, so that a later conversion starts from the
// right one.
void THrStoinModel::ConvertSrvnTerms(qint32 c, int n)
{
    for (THrStTerm &t : m_terms) {
        if (t.DCode == c) {
            if (t.Koef) {
                double k = *t.Koef;
                bool kindsAgree = true;
                quint8 status = KoefUnchanged;
                ConvertDpndKoef(k, t.DDim, n, 0, 0, kindsAgree, status);
                if (status == KoefConverted)
                    t.Koef = k;
                else if (status == KoefVanished)
                    t.Koef.reset();
            }
            t.DDim = n;
        }
        // The test for a positive code keeps free terms, whose OCode is 0, out of this.
        if (t.OCode == c && c > 0) {
            if (t.Koef) {
                double k = *t.Koef;
                bool kindsAgree = true;
                quint8 status = KoefUnchanged;
                ConvertDpndKoef(k, t.DDim, t.DDim, t.ODim, n, kindsAgree, status);
                if (status == KoefConverted)
                    t.Koef = k;
                else if (status == KoefVanished)
                    t.Koef.reset();
            }
            t.ODim = n;
        }
    }
    Modified = true;
    BuildSrvnDpndOrder();
}

// Raises the precision by one step and leaves out 0: an unset one becomes 1, -1 becomes 1, and 1
// becomes 2. A value below -2 goes straight to -1.
void THrStoinModel::NPlusClick(int row)
{
    THrStRow &r = m_rows[row];
    int p = r.Prec ? *r.Prec + 1 : 1;
    if (r.Prec) {
        if (p < -1)
            p = -1;
        if (p == 0)
            p = 1;
    }
    r.Prec = p;
    Modified = true;
    emit rowsChanged();
}

// Lowers the precision by one step, again without stopping at 0: 2 becomes 1, while 1 and an unset
// precision become -1, the lowest step.
void THrStoinModel::NMinusClick(int row)
{
    THrStRow &r = m_rows[row];
    int p = r.Prec ? *r.Prec - 1 : -1;
    if (p < 1)
        p = -1;
    r.Prec = p;
    Modified = true;
    emit rowsChanged();
}

// Puts the rows back into catalogue order and drops those whose indicator is gone. The places
// become the catalogue's own numbers and may have gaps. The graph is rebuilt because dropped rows
// must not keep a node.
void THrStoinModel::NPOrderClick()
{
    QVector<THrStRow> kept;
    for (THrStRow r : std::as_const(m_rows)) {
        const THrStIndicator *ind = Indicator(r.Code);
        if (!ind)
            continue;
        if (r.Order != ind->Order) {
            r.Order = ind->Order;
            Modified = true;
        }
        kept << r;
    }
    if (kept.size() != m_rows.size())
        Modified = true;
    m_rows = kept;
    SortByPlace();
    BuildSrvnDpndOrder();
    emit rowsChanged();
}

// Reloads the catalogue and gives each indicator that has no row yet an empty one at the end, in
// catalogue order. Existing rows keep their places and values. Places continue from the last row,
// which relies on the rows being sorted.
void THrStoinModel::AppendNewIndicators()
{
    LoadCatalogue();
    int last = m_rows.isEmpty() ? 0 : m_rows.last().Order;
    bool appended = false;
    for (const THrStIndicator &ind : std::as_const(m_catalogue)) {
        if (RowOf(ind.Code) >= 0)
            continue;
        THrStRow r;
        r.Code = ind.Code;
        r.Order = ++last;
        r.Dim = ind.Dim;
        r.Prec = ind.Prec;
        m_rows << r;
        appended = true;
    }
    if (appended) {
        // The new rows need nodes in the graph before they can take part in dependencies.
        BuildSrvnDpndOrder();
        Modified = true;
    }
    emit rowsChanged();
}
