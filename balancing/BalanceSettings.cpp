/*
 * Changes which indicator limits take part in the balancing, the extended limits and the reference
 * indicators, all in the session's indicator table. The commands that walk the table share one
 * pattern: a Frozen guard, then a transaction, then an edit and post per row, then the commit. The
 * guard is declared before the transaction, so the transaction object is gone before the tables
 * are thawed. Commands on the current row edit it directly without a guard, and ToggleExtLimit and
 * RightLimits finish with the estimate, which takes a freeze of its own.
 */
#include "balancing/BalanceSettings.h"

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "ration/RationSession.h"

#include <cmath>
#include <limits>

using db::Field;
using db::Table;

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

bool present(const Field &f)
{
    return !f.isNull();
}

bool textPresent(const Field &f)
{
    // A text of blanks alone counts as no formula.
    return !f.isNull() && !f.asString().trimmed().isEmpty();
}

// Freezes the indicator table (and, when asked, the ingredient table) for a
// command and thaws them at its end, also when an error ends it; a row left
// in edit by the error is cancelled first.
class Frozen {
public:
    Frozen(RationCompose &compose, quint8 mode, bool srvnToo = false)
        : m_compose(compose), m_srvnToo(srvnToo)
    {
        // The ingredient table is frozen first and thawed last, the reverse order of the
        // destructor.
        if (m_srvnToo)
            m_compose.FreezeSrvn(m_srvn, RationSession::CalcAll);
        m_compose.FreezePkzt(m_pkzt, mode);
    }
    ~Frozen()
    {
        Table &t = m_compose.session().RcPkztTable;
        // Nothing may leave this destructor: an exception thrown while another error unwinds would
        // end the program. Each step therefore has its own try, and a failure in one does not skip
        // the next.
        try {
            if (t.state() == Table::State::Edit || t.state() == Table::State::Insert)
                t.cancel();
        } catch (...) {
        }
        try {
            m_compose.ThawPkzt(m_pkzt);
        } catch (...) {
            // When the thaw fails, the controls are at least switched on again, so the grid does
            // not stay dead.
            t.enableControls();
        }
        if (m_srvnToo) {
            try {
                m_compose.ThawSrvn(m_srvn);
            } catch (...) {
                m_compose.session().RcSrvnTable.enableControls();
            }
        }
    }
    // A copy would thaw the same tables a second time.
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;

private:
    RationCompose &m_compose;
    bool m_srvnToo;
    // Filled or used by the freeze calls and handed back to the matching thaw.
    qint32 m_pkzt = 0;
    qint32 m_srvn = 0;
};

} // namespace

qint32 SolverPrecisionFromText(const QString &text, qint32 fallback)
{
    double value = 0.0;
    bool ok = false;
    // Min = Max > 0: the number may not be negative.
    ReadRealSilent(text, value, 1, 1, 1, ok);
    if (!ok || !std::isfinite(value))
        return fallback;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value); // halves to the even neighbour
    // Checked before the cast, because converting a double outside the range of qint32 is
    // undefined.
    if (rounded > double(std::numeric_limits<qint32>::max()))
        return fallback;
    return qint32(rounded);
}

bool IsMainIndicator(quint8 kind, bool full, bool osn, bool knc)
{
    switch (kind) {
    case RationSession::FullRation:
        return full || (osn && knc);
    case RationSession::BaseRation:
        return osn;
    case RationSession::Concentrate:
        return knc;
    // An unknown kind has no main indicators, so every norm row counts as secondary.
    default:
        return false;
    }
}

BalanceSettings::BalanceSettings(RationSession &session, RationHost host,
                                 std::function<void()> estimate)
    : s(session), m_compose(session, std::move(host)), m_estimate(std::move(estimate))
{
}

bool BalanceSettings::hasFMin() const
{
    return textPresent(s.RcPkztTable.field(S("RCPKZT_CalcFMIN")));
}

bool BalanceSettings::hasFMax() const
{
    return textPresent(s.RcPkztTable.field(S("RCPKZT_CalcFMAX")));
}

void BalanceSettings::runEstimate()
{
    // Without an estimate the tables are not even frozen.
    if (!m_estimate)
        return;
    Frozen frozen(m_compose, RationSession::CalcAll);
    m_estimate();
}

void BalanceSettings::SetMainSubBalance(int mode, qint32 animalCode)
{
    // Declared first and so destroyed last: the ration is marked changed after the thaw, on every
    // way out, including the return for an unknown mode.
    struct Changed {
        RationSession &s;
        ~Changed() { s.DjbChanged = true; }
    } changed{s};
    if (mode != MainOn && mode != SecondaryOn && mode != SecondaryOff)
        return;
    Frozen frozen(m_compose, RationSession::CalcAll, true);
    Table &n = DM->NPkAllTable;
    // Keeps the norm table's state, since the filter below replaces whatever the table was
    // showing.
    TableState keep(n, S("NPKALL_KEY"));
    n.close();
    n.setFilter(S("NPKALL_ACODE='") + QString::number(animalCode) + S("'"));
    n.setFiltered(true);
    n.open();

    Table &t = s.RcPkztTable;
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    db::Transaction transaction;
    for (n.first(); !n.eof(); n.next()) {
        const qint32 code = n.field(S("NPKALL_PCODE")).asInteger();
        const bool main = IsMainIndicator(s.DjbKind, n.field(S("NPKALL_FULL")).asBoolean(),
                                          n.field(S("NPKALL_OSN")).asBoolean(),
                                          n.field(S("NPKALL_KNC")).asBoolean());
        bool on = false;
        // MainOn touches main indicators alone and the other two modes secondary ones alone; the
        // rest keep their flags.
        if (mode == MainOn && main)
            on = true;
        else if (mode != MainOn && !main)
            on = mode == SecondaryOn;
        else
            continue;
        // The norms may list indicators this ration does not have.
        if (!t.locate(S("RCPKZT_CODE"), code))
            continue;
        t.edit();
        bool bmin = on, bmax = on;
        // Switching on sets each flag only where its limit exists, and clears it otherwise. A row
        // with a lower formula and a PLUS but no upper formula gets both, since its maximum can be
        // derived from the minimum.
        if (on) {
            if (concentrate) {
                bmin = present(t.field(S("RCPKZT_KMIN")));
                bmax = present(t.field(S("RCPKZT_KMAX")));
            } else {
                bmin = hasFMin();
                bmax = hasFMax() || (hasFMin() && present(t.field(S("RCPKZT_PLUS"))));
            }
        }
        t.field(S("RCPKZT_BALMIN")).setAsBoolean(bmin);
        t.field(S("RCPKZT_BALMAX")).setAsBoolean(bmax);
        t.post();
    }
    transaction.commit();
}

void BalanceSettings::NoMicroElements()
{
    Frozen frozen(m_compose, RationSession::CalcCatalogue);
    Table &t = s.RcPkztTable;
    db::Transaction transaction;
    for (t.first(); !t.eof(); t.next()) {
        if (!t.field(S("RCPKZT_CalcME")).asBoolean())
            continue;
        t.edit();
        t.field(S("RCPKZT_BALMIN")).setAsBoolean(false);
        t.field(S("RCPKZT_BALMAX")).setAsBoolean(false);
        t.post();
        // Set per row, so a ration without vitamins or micro-elements is not marked changed.
        s.DjbChanged = true;
    }
    transaction.commit();
}

void BalanceSettings::AllMicroElements()
{
    Frozen frozen(m_compose, RationSession::CalcAll);
    Table &t = s.RcPkztTable;
    const bool concentrate = s.DjbKind == RationSession::Concentrate;
    db::Transaction transaction;
    for (t.first(); !t.eof(); t.next()) {
        if (!t.field(S("RCPKZT_CalcME")).asBoolean())
            continue;
        bool minOn = false, maxOn = false;
        if (concentrate) {
            const Field &kmin = t.field(S("RCPKZT_KMIN"));
            const Field &prec = t.field(S("RCPKZT_PREC"));
            // A concentrate's minimum must be above zero unless the indicator may be negative. An
            // empty precision compares at 0 decimals.
            minOn = present(kmin) &&
                    (t.field(S("RCPKZT_CalcZERO")).asBoolean() ||
                     RealCompare(prec.isNull() ? 0 : prec.asInteger(), kmin.asFloat(), 0.0) == 1);
            maxOn = present(t.field(S("RCPKZT_KMAX")));
        } else {
            minOn = hasFMin();
            maxOn = hasFMax() || (hasFMin() && present(t.field(S("RCPKZT_PLUS"))));
        }
        // This command only switches flags on; a row without any limit is left as it is.
        if (!minOn && !maxOn)
            continue;
        t.edit();
        if (minOn)
            t.field(S("RCPKZT_BALMIN")).setAsBoolean(true);
        if (maxOn)
            t.field(S("RCPKZT_BALMAX")).setAsBoolean(true);
        t.post();
    }
    transaction.commit();
}

void BalanceSettings::SetAllExtLimits(int mode)
{
    if (mode != 1 && mode != 2)
        return;
    {
        Frozen frozen(m_compose, RationSession::CalcAll);
        Table &t = s.RcPkztTable;
        db::Transaction transaction;
        for (t.first(); !t.eof(); t.next()) {
            const bool fmin = hasFMin(), fmax = hasFMax();
            t.edit();
            if (mode == 1) {
                const Field &minus = t.field(S("RCPKZT_MINUS"));
                // RealCompare gives 255 for less, so the percentage must be negative: -10 is
                // switched on, 0 or 10 is not.
                if (present(minus) && fmin && RealCompare(3, minus.asFloat(), 0.0) == 255)
                    t.field(S("RCPKZT_YESMINUS")).setAsBoolean(true);
            } else {
                const Field &plus = t.field(S("RCPKZT_PLUS"));
                // Either formula will do, because a maximum may also be derived from the lower
                // one.
                if (present(plus) && (fmin || fmax) && RealCompare(3, plus.asFloat(), 0.0) == 1)
                    t.field(S("RCPKZT_YESPLUS")).setAsBoolean(true);
            }
            t.post();
        }
        transaction.commit();
        s.DjbChanged = true;
    }
}

void BalanceSettings::ToggleExtLimit(bool minimum)
{
    Table &t = s.RcPkztTable;
    if (!t.active() || t.isEmpty())
        return;
    Field &yes = t.field(minimum ? S("RCPKZT_YESMINUS") : S("RCPKZT_YESPLUS"));
    const Field &pct = t.field(minimum ? S("RCPKZT_MINUS") : S("RCPKZT_PLUS"));
    const bool wasSet = yes.asBoolean();
    const bool fmin = hasFMin(), fmax = hasFMax();
    t.edit();
    // Stays true even when the percentage has the wrong sign or the formula is absent: the flag is
    // then unchanged, yet the ration is marked and the estimate runs. Only an empty percentage
    // ends quietly.
    bool reported = true;
    if (wasSet) {
        yes.setAsBoolean(false);
    } else if (!present(pct)) {
        reported = false;
    } else if (minimum ? RealCompare(3, pct.asFloat(), 0.0) == 255 && fmin
                       : RealCompare(3, pct.asFloat(), 0.0) == 1 && (fmin || fmax)) {
        yes.setAsBoolean(true);
    }
    t.post();
    if (!reported)
        return;
    s.DjbChanged = true;
    runEstimate();
}

void BalanceSettings::RightLimits()
{
    {
        // The block ends this freeze before runEstimate starts its own with CalcAll; no calculated
        // field is read in the loop.
        Frozen frozen(m_compose, RationSession::CalcNone);
        Table &t = s.RcPkztTable;
        db::Transaction transaction;
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            t.field(S("RCPKZT_YESMINUS")).setAsBoolean(false);
            t.field(S("RCPKZT_YESPLUS")).setAsBoolean(false);
            t.post();
        }
        transaction.commit();
        s.DjbChanged = true;
    }
    runEstimate();
}

void BalanceSettings::ChooseToward(qint32 chosen)
{
    Table &t = s.RcPkztTable;
    if (s.DjbKind != RationSession::Concentrate && t.active() && !t.isEmpty()) {
        const qint32 own = t.field(S("RCPKZT_CODE")).asInteger();
        t.edit();
        Field &toward = t.field(S("RCPKZT_TOWARD"));
        // Dry matter is the default reference, so it is stored as an empty field.
        if (chosen == own || (DM && (chosen == DM->SuhoCode || chosen == DM->WlagaCode)))
            toward.clear();
        else
            toward.setAsInteger(chosen);
        t.post();
    }
    s.DjbChanged = true;
}

bool BalanceSettings::TowardOffered(qint32 candidate) const
{
    Table &t = s.RcPkztTable;
    if (!t.active() || t.isEmpty())
        return false;
    const Field &toward = t.field(S("RCPKZT_TOWARD"));
    // An empty reference stands for dry matter, which is therefore not offered again.
    const qint32 present = toward.isNull() ? (DM ? DM->SuhoCode : 0) : toward.asInteger();
    if (candidate == t.field(S("RCPKZT_CODE")).asInteger() || candidate == present)
        return false;
    // The search moves the current row, so the place is marked and the controls are switched off
    // until it is restored.
    db::Bookmark mark = t.bookmark();
    t.disableControls();
    const bool found = t.locate(S("RCPKZT_CODE"), candidate);
    if (mark && t.bookmarkValid(mark))
        t.gotoBookmark(mark);
    t.enableControls();
    return found;
}

void BalanceSettings::ClearToward()
{
    Table &t = s.RcPkztTable;
    if (s.DjbKind == RationSession::Concentrate || !t.active() || t.isEmpty())
        return;
    t.edit();
    t.field(S("RCPKZT_TOWARD")).clear();
    t.post();
}
