/*
 * Decides which indicators may be offered for the open ration and writes the choice into the
 * session's working tables. The calls share the RationSession reached through m_compose, and
 * accepts and ChooseReference depend on the current row of RcPkztTable. Adding an indicator reads
 * the catalogue and the norm first, posts the new row and its formula terms in one transaction,
 * then recalculates and sets the balancing marks. DjbChanged tells the rest of the program that
 * the ration was altered.
 */
#include "ration/RationChooser.h"

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "ration/RationCompose.h"
#include "ration/RationDpnd.h"
#include "ration/RationSession.h"

namespace {

// Takes the data module's session when there is one, otherwise the current one. The result can be
// null, which AddObservedIndicator checks before it goes on.
std::shared_ptr<db::Session> database()
{
    return DM ? DM->database() : db::Session::current();
}

// Asks with its own query instead of locating in RcPkztTable, so the current row that the callers
// work on does not move.
bool inRation(qint32 code)
{
    const auto s = database();
    db::Statement q(s.get(),
                    QStringLiteral("SELECT 1 FROM TDRcpkzt WHERE RCPKZT_CODE = ? LIMIT 1"));
    q.bind(1, code);
    return q.step();
}

} // namespace

RationChooser::RationChooser(RationCompose &compose) : m_compose(compose) {}

// Any mode other than Reference is handled as adding. For a reference, with current indicator 12
// counted relative to 5, both 12 and 5 are refused and every other code present in the ration is
// accepted.
bool RationChooser::accepts(quint8 mode, qint32 c)
{
    RationSession &s = m_compose.session();
    if (mode != Reference)
        return !inRation(c);
    db::Table &pk = s.RcPkztTable;
    if (!pk.active() || pk.isEmpty())
        return false;
    const qint32 k = pk.field(QStringLiteral("RCPKZT_CODE")).asInteger();
    const db::Field &toward = pk.field(QStringLiteral("RCPKZT_TOWARD"));
    // A null RCPKZT_TOWARD stands for the dry matter, so SuhoCode is then the reference already in
    // force. Without a data module 0 takes its place.
    const qint32 ref = toward.isNull() ? (DM ? DM->SuhoCode : 0) : toward.asInteger();
    return c != k && c != ref && inRation(c);
}

bool RationChooser::ChooseReference(qint32 c)
{
    RationSession &s = m_compose.session();
    // A concentrate gets no reference: RCPKZT_TOWARD is left as it was.
    if (s.DjbKind == RationSession::Concentrate) {
        s.DjbChanged = true;
        return false;
    }
    db::Table &pk = s.RcPkztTable;
    if (!pk.active() || pk.isEmpty())
        return false;
    const qint32 k = pk.field(QStringLiteral("RCPKZT_CODE")).asInteger();
    pk.edit();
    // These choices are stored as null, not as a code, which matches how accepts reads an empty
    // RCPKZT_TOWARD.
    if (DM && (c == DM->SuhoCode || c == DM->WlagaCode || c == k))
        pk.field(QStringLiteral("RCPKZT_TOWARD")).clear();
    else
        pk.field(QStringLiteral("RCPKZT_TOWARD")).setValue(c);
    pk.post();
    pk.refresh();
    s.DjbChanged = true;
    return true;
}

bool RationChooser::AddObservedIndicator(qint32 animalCode, qint32 c)
{
    RationSession &s = m_compose.session();
    const auto dbs = database();
    if (!dbs || inRation(c))
        return false;
    struct Cat {
        QString name;
        QVariant dim, ddim, prec, toward;
    } cat;
    {
        // The inner scope ends this statement before the table writes begin. Leaving here for an
        // unknown code needs no cleanup, because controls and calculation mode are still
        // untouched.
        db::Statement q(dbs.get(), QStringLiteral("SELECT PKZT_NAME, PKZT_DIM, PKZT_DDIM, "
                                                  "PKZT_PREC, PKZT_TOWARD FROM DPkzt WHERE "
                                                  "\"PKZT_CODE ID\" = ?"));
        q.bind(1, c);
        if (!q.step())
            return false;
        cat = {q.text(0), q.value(1), q.value(2), q.value(3), q.value(4)};
    }
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    db::Table &pk = s.RcPkztTable;
    pk.disableControls();
    s.PkztCalcMode = RationSession::CalcNone;
    bool added = false;
    // Runs on both the normal and the exception path, so that the controls and the calculation
    // mode are always restored. CalcAll comes first because the marks below are derived from the
    // RCPKZT_Calc fields.
    auto finish = [&] {
        s.PkztCalcMode = RationSession::CalcAll;
        if (added && pk.locate(QStringLiteral("RCPKZT_CODE"), c)) {
            // Balancing marks as the limits allow.
            pk.edit();
            if (concentrate) {
                pk.field(QStringLiteral("RCPKZT_BALMIN"))
                    .setValue(!pk.field(QStringLiteral("RCPKZT_KMIN")).isNull());
                pk.field(QStringLiteral("RCPKZT_BALMAX"))
                    .setValue(!pk.field(QStringLiteral("RCPKZT_KMAX")).isNull());
            } else {
                const bool fmin = !pk.field(QStringLiteral("RCPKZT_CalcFMIN")).asString().isEmpty();
                const bool fmax = !pk.field(QStringLiteral("RCPKZT_CalcFMAX")).asString().isEmpty();
                const bool plus = !pk.field(QStringLiteral("RCPKZT_PLUS")).isNull();
                pk.field(QStringLiteral("RCPKZT_BALMIN")).setValue(fmin);
                // This mark is only ever narrowed: off stays off. If it is on, it needs an upper
                // limit, or a lower limit together with a RCPKZT_PLUS value; a lower limit alone
                // turns it off.
                if (pk.field(QStringLiteral("RCPKZT_BALMAX")).asBoolean())
                    pk.field(QStringLiteral("RCPKZT_BALMAX")).setValue(fmax || (fmin && plus));
                else
                    pk.field(QStringLiteral("RCPKZT_BALMAX")).setValue(false);
            }
            pk.post();
        }
        pk.enableControls();
    };
    try {
        db::Transaction tr(dbs);
        pk.last();
        // The new row is numbered after the last row in the table's current order: 7 gives 8, and
        // an empty table or a null number gives 1.
        const int n = pk.isEmpty() || pk.field(QStringLiteral("RCPKZT_ORDER")).isNull()
                          ? 0
                          : pk.field(QStringLiteral("RCPKZT_ORDER")).asInteger();
        db::Statement norm(dbs.get(), QStringLiteral("SELECT NPKALL_DIM, NPKALL_PREC, "
                                                     "NPKALL_MINUS, NPKALL_PLUS, NPKALL_TOWARD, "
                                                     "NPKALL_KMIN, NPKALL_KMAX FROM DNPkAll WHERE "
                                                     "NPKALL_ACODE = ? AND NPKALL_PCODE = ?"));
        norm.bindAll({animalCode, c});
        const bool hasNorm = norm.step();
        pk.append();
        pk.field(QStringLiteral("RCPKZT_CODE")).setValue(c);
        pk.field(QStringLiteral("RCPKZT_ORDER")).setValue(n + 1);
        // Without a norm for this animal category the catalogue supplies measure and precision. A
        // null reference is not written, so the indicator counts relative to the dry matter.
        if (!hasNorm) {
            pk.field(QStringLiteral("RCPKZT_PREC")).setValue(cat.prec);
            pk.field(QStringLiteral("RCPKZT_DIM")).setValue(cat.ddim);
            if (!cat.toward.isNull())
                pk.field(QStringLiteral("RCPKZT_TOWARD")).setValue(cat.toward);
        } else {
            int dim = norm.value(0).toInt();
            int prec = norm.value(1).toInt();
            bool mismatch = false;
            WarnNormMeasureKindMismatch(dim, cat.dim.toInt(), cat.name, c, mismatch);
            // Measure and precision are replaced together, since a precision chosen for the norm's
            // measure would not suit the catalogue's.
            if (mismatch) {
                dim = cat.dim.toInt();
                prec = cat.prec.toInt();
            }
            pk.field(QStringLiteral("RCPKZT_DIM")).setValue(dim);
            // For a concentrate the precision goes up by one, except that a sum of zero becomes 1:
            // 2 gives 3, and -1 gives 1.
            if (concentrate) {
                pk.field(QStringLiteral("RCPKZT_KMIN")).setValue(norm.value(5));
                pk.field(QStringLiteral("RCPKZT_KMAX")).setValue(norm.value(6));
                // A concentrate's values are per 100 kg: one decimal more.
                prec = prec + 1 == 0 ? 1 : prec + 1;
            } else {
                // Each pair joins a target field to its column in the norm query. Null columns are
                // skipped, and finish later tests whether RCPKZT_PLUS is null.
                for (auto [f, col] : {std::pair{"RCPKZT_MINUS", 2}, std::pair{"RCPKZT_PLUS", 3},
                                      std::pair{"RCPKZT_TOWARD", 4}})
                    if (!norm.isNull(col))
                        pk.field(QString::fromLatin1(f)).setValue(norm.value(col));
            }
            pk.field(QStringLiteral("RCPKZT_PREC")).setValue(prec);
        }
        pk.field(QStringLiteral("RCPKZT_YESMINUS")).setValue(false);
        pk.field(QStringLiteral("RCPKZT_YESPLUS")).setValue(false);
        pk.field(QStringLiteral("RCPKZT_PRINT")).setValue(true);
        pk.post();
        // Set only after the post, so a failure before this point makes finish leave the balancing
        // marks alone.
        added = true;

        // The norm's limit formulas, without the terms that would close a
        // loop or whose defining indicator is not in the ration.
        bool anyTerm = false;
        if (hasNorm && !concentrate) {
            db::Statement terms(dbs.get(), QStringLiteral("SELECT NDPND_ORDER, NDPND_DCODE, "
                                                          "NDPND_OCODE, NDPND_DDIM, NDPND_ODIM, "
                                                          "NDPND_MINMAX, NDPND_MKOEF FROM DNDPND "
                                                          "WHERE NDPND_ACODE = ? AND NDPND_DCODE "
                                                          "= ? ORDER BY rowid"));
            terms.bindAll({animalCode, c});
            db::Table &a = s.RADpndTable;
            const QString oldFilter = a.filter();
            while (terms.step()) {
                // Set before the skip below, so recalculation follows even when every term is left
                // out.
                anyTerm = true;
                const qint32 ocode = qint32(terms.int64(2));
                // A term with code 0 names no other indicator and is kept. Adding 20 with a term
                // on 7 drops that term if 7 is absent from the ration or already depends on 20.
                if (ocode != 0 && (!inRation(ocode) || DependsOn(ocode, c)))
                    continue;
                QString coef;
                const QString memo = terms.text(6);
                // Only the first line of the memo is used, without its carriage return. If it is
                // empty, RADPND_MKOEF stays unset.
                const QString first =
                    memo.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
                if (!first.isEmpty())
                    LoadConvert(first, FormulaParams, coef);
                // Narrows the terms table to this indicator while its rows are appended; the
                // previous filter is put back after the loop.
                a.setFilter(QStringLiteral("RADPND_DCODE='%1'").arg(c));
                a.append();
                a.field(QStringLiteral("RADPND_ORDER")).setValue(terms.value(0));
                a.field(QStringLiteral("RADPND_DCODE")).setValue(c);
                a.field(QStringLiteral("RADPND_OCODE")).setValue(ocode);
                a.field(QStringLiteral("RADPND_DDIM")).setValue(terms.value(3));
                a.field(QStringLiteral("RADPND_ODIM")).setValue(terms.value(4));
                a.field(QStringLiteral("RADPND_MINMAX")).setValue(terms.int64(5) != 0);
                if (!coef.isEmpty())
                    a.field(QStringLiteral("RADPND_MKOEF")).setValue(coef);
                a.post();
            }
            a.setFilter(oldFilter);
            a.refresh();
        }
        tr.commit();
        if (anyTerm) {
            // The temporary composer shares this session and host, so its results land in the same
            // working tables. It runs after the commit, outside the transaction above.
            RationCompose(s, m_compose.host()).RecalcFormulas();
            s.DParamTable.first();
        }
        if (RationMatrix *m = s.matrix()) {
            const int col = m->colOf(c);
            // A column number of 0 or less is treated as no column for this indicator, and the
            // matrix is then left alone.
            if (col > 0)
                m->column(col).Mark = 0;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    s.DjbChanged = true;
    return true;
}
