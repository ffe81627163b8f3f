/*
 * Feeds the balancing from the ration open in the editor and writes the balanced amounts back.
 * Table rows are copied into plain lists, cell look-ups go to the session's matrix, and questions
 * about the window go to the host's functions. Reading moves the cursors of the live tables, so
 * Freeze and Thaw are meant to enclose a balancing: they keep the current rows, silence the grids
 * and start a new term cache. With no matrix, table or host function at hand, the look-ups give
 * empty, zero or false answers.
 */
#include "balancing/SessionBalance.h"

#include "core/DMu.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

namespace {

// Keeps an empty field apart from a stored 0, so a limit that was not entered does not turn into a
// limit of 0.
std::optional<double> number(const db::Table &t, const char *name)
{
    const db::Field &f = t.field(QString::fromLatin1(name));
    if (f.isNull())
        return std::nullopt;
    return f.asFloat();
}

bool flag(const db::Table &t, const char *name)
{
    const db::Field &f = t.field(QString::fromLatin1(name));
    return !f.isNull() && f.asBoolean();
}

qint32 integer(const db::Table &t, const char *name)
{
    const db::Field &f = t.field(QString::fromLatin1(name));
    return f.isNull() ? 0 : f.asInteger();
}

QString text(const db::Table &t, const char *name)
{
    return t.field(QString::fromLatin1(name)).asString();
}

} // namespace

SessionBalanceRation::SessionBalanceRation(RationSession &session, TBalanceHost host)
    : m_session(session), m_host(std::move(host))
{
}

void SessionBalanceRation::GetSpValue(const QString &pkztCode, const QString &srvnCode,
                                      double &value, bool &premix, bool &micro, bool &zero) const
{
    value = 0.0;
    premix = micro = false;
    zero = true;
    if (const RationMatrix *m = m_session.matrix())
        m->GetSpValue(pkztCode, srvnCode, value, premix, micro, zero);
}

// dim is left untouched when the result is false, so callers must test the result first, as
// ColumnAmountFactor does.
bool SessionBalanceRation::ColumnDim(qint32 pkztCode, int &dim) const
{
    const RationMatrix *m = m_session.matrix();
    const int col = m ? m->colOf(pkztCode) : -1;
    if (col < 1)
        return false;
    dim = m->column(col).Dim;
    return true;
}

// A missing matrix gives row -1, so m is not dereferenced when it is null.
QString SessionBalanceRation::RowTitle(qint32 srvnCode) const
{
    const RationMatrix *m = m_session.matrix();
    const int row = m ? m->rowOf(srvnCode) : -1;
    return row < 1 ? QString() : m->rowTitle(row);
}

qint32 SessionBalanceRation::DryMatterCode() const
{
    return DM ? DM->SuhoCode : 0;
}

// Amounts of a concentrate are percentages: 25 becomes 25 * 0.01 = 0.25 kg. UnitFactor multiplies
// this scale into its factor.
double SessionBalanceRation::AmountScale() const
{
    return m_session.DjbKind == RationSession::Concentrate ? 0.01 : 1.0;
}

quint8 SessionBalanceRation::Kind() const
{
    return m_session.DjbKind;
}

// Walks the live table and leaves its cursor at the end; the row that was current comes back
// through the bookmark taken in Freeze.
QList<TBalanceSrvnRow> SessionBalanceRation::SrvnRows() const
{
    QList<TBalanceSrvnRow> rows;
    db::Table &t = m_session.RcSrvnTable;
    if (!t.active())
        return rows;
    for (t.first(); !t.eof(); t.next()) {
        TBalanceSrvnRow r;
        r.Code = integer(t, "RCSRVN_CODE");
        r.Fixed = static_cast<quint8>(integer(t, "RCSRVN_FIXED"));
        r.Vid = static_cast<quint8>(integer(t, "RCSRVN_CalcVID"));
        r.Name = text(t, "RCSRVN_CalcNAME");
        r.Kolich = number(t, "RCSRVN_KOLICH");
        r.Cena = number(t, "RCSRVN_CENA");
        r.Min = number(t, "RCSRVN_MIN");
        r.Max = number(t, "RCSRVN_MAX");
        r.BalMin = flag(t, "RCSRVN_BALMIN");
        r.BalMax = flag(t, "RCSRVN_BALMAX");
        r.MinSu = number(t, "RCSRVN_MINSU");
        r.MaxSu = number(t, "RCSRVN_MAXSU");
        r.KMin = number(t, "RCSRVN_KMIN");
        r.KMax = number(t, "RCSRVN_KMAX");
        r.SuObm = number(t, "RCSRVN_SUOBM");
        r.SuKnc = number(t, "RCSRVN_SUKNC");
        rows << r;
    }
    return rows;
}

// Moves the indicator table's cursor in the same way, so it too relies on the bookmark from
// Freeze.
QList<TBalancePkztRow> SessionBalanceRation::PkztRows() const
{
    QList<TBalancePkztRow> rows;
    db::Table &t = m_session.RcPkztTable;
    if (!t.active())
        return rows;
    for (t.first(); !t.eof(); t.next()) {
        TBalancePkztRow r;
        r.Code = integer(t, "RCPKZT_CODE");
        r.Name = text(t, "RCPKZT_CalcNAME");
        r.Prec = integer(t, "RCPKZT_PREC");
        r.Dim = integer(t, "RCPKZT_DIM");
        r.BalMin = flag(t, "RCPKZT_BALMIN");
        r.BalMax = flag(t, "RCPKZT_BALMAX");
        r.Minus = number(t, "RCPKZT_MINUS");
        r.Plus = number(t, "RCPKZT_PLUS");
        r.YesMinus = flag(t, "RCPKZT_YESMINUS");
        r.YesPlus = flag(t, "RCPKZT_YESPLUS");
        r.CalcMin = number(t, "RCPKZT_CalcMIN");
        r.CalcMax = number(t, "RCPKZT_CalcMAX");
        r.CalcFMin = text(t, "RCPKZT_CalcFMIN");
        r.CalcFMax = text(t, "RCPKZT_CalcFMAX");
        r.KMin = number(t, "RCPKZT_KMIN");
        r.KMax = number(t, "RCPKZT_KMAX");
        r.CalcZero = flag(t, "RCPKZT_CalcZERO");
        rows << r;
    }
    return rows;
}

// The first call reads the whole term table into a map keyed by indicator code and limit side, and
// later calls just look there. Changes to the table are not seen until Freeze resets the flag. An
// indicator without terms gives an empty list.
QList<TBalanceTermRow> SessionBalanceRation::Terms(qint32 pkztCode, bool minMax) const
{
    if (!m_termsRead) {
        // Set before the table is tested, so an inactive table is also remembered, as having no
        // terms.
        m_termsRead = true;
        m_terms.clear();
        db::Table &t = m_session.RADpndTable;
        if (t.active()) {
            // Every term row: the table follows the current indicator row
            // through its record filter, which is switched off meanwhile.
            const bool filtered = t.filtered();
            const db::Bookmark mark = t.bookmark();
            t.setFiltered(false);
            for (t.first(); !t.eof(); t.next())
                m_terms[{integer(t, "RADPND_DCODE"), flag(t, "RADPND_MINMAX")}].append(
                    {integer(t, "RADPND_OCODE"), number(t, "RADPND_STOIN")});
            // The filter is restored before the bookmark, so that the row is looked up in the same
            // filtered view it was taken from.
            t.setFiltered(filtered);
            if (mark && t.bookmarkValid(mark))
                t.gotoBookmark(mark);
        }
    }
    const auto found = m_terms.find({pkztCode, minMax});
    return found == m_terms.end() ? QList<TBalanceTermRow>() : found->second;
}

// No value means that the table is not open, which differs from an open table without rows.
std::optional<QList<TBalanceRestrRow>> SessionBalanceRation::RestrRows() const
{
    db::Table &t = m_session.RestrTable;
    if (!t.active())
        return std::nullopt;
    QList<TBalanceRestrRow> rows;
    for (t.first(); !t.eof(); t.next())
        rows << TBalanceRestrRow{integer(t, "RESTR_CODE"), flag(t, "RESTR_BMIN"),
                                 number(t, "RESTR_MIN"), flag(t, "RESTR_BMAX"),
                                 number(t, "RESTR_MAX")};
    return rows;
}

// A host function that was not supplied counts as the answer no; the same holds for the two
// methods below.
bool SessionBalanceRation::DesiredTotalTakesPart() const
{
    return m_host.desiredTotalTakesPart && m_host.desiredTotalTakesPart();
}

bool SessionBalanceRation::ReadDesiredTotal(double &total)
{
    return m_host.readDesiredTotal && m_host.readDesiredTotal(total);
}

bool SessionBalanceRation::PremixRule() const
{
    return m_host.premixRule && m_host.premixRule();
}

// Dropping the cached terms here makes each balancing read them afresh. An inactive table gets an
// empty bookmark, which Thaw skips.
void SessionBalanceRation::Freeze()
{
    // The current rows are remembered and the grids follow no row meanwhile.
    m_termsRead = false;
    db::Table &s = m_session.RcSrvnTable;
    db::Table &p = m_session.RcPkztTable;
    m_srvnMark = s.active() ? s.bookmark() : db::Bookmark();
    m_pkztMark = p.active() ? p.bookmark() : db::Bookmark();
    s.disableControls();
    p.disableControls();
    if (m_host.enableGrids)
        m_host.enableGrids(false);
    m_frozen = true;
}

// Does nothing unless Freeze came before, so a second call is harmless. The cursors go back before
// the controls are enabled, so that the grids do not follow the moves; a bookmark whose row is
// gone is ignored.
void SessionBalanceRation::Thaw()
{
    if (!m_frozen)
        return;
    m_frozen = false;
    db::Table &s = m_session.RcSrvnTable;
    db::Table &p = m_session.RcPkztTable;
    if (s.active() && m_srvnMark && s.bookmarkValid(m_srvnMark))
        s.gotoBookmark(m_srvnMark);
    if (p.active() && m_pkztMark && p.bookmarkValid(m_pkztMark))
        p.gotoBookmark(m_pkztMark);
    s.enableControls();
    p.enableControls();
    if (m_host.enableGrids)
        m_host.enableGrids(true);
}

quint8 SessionBalanceRation::PkztCalcMode() const
{
    return m_session.PkztCalcMode;
}

void SessionBalanceRation::SetPkztCalcMode(quint8 mode)
{
    m_session.PkztCalcMode = mode;
}

// Stores each amount in the row with its ingredient code, all under one commit. Codes without a
// row are skipped, and an amount without a value empties the field instead of writing 0.
void SessionBalanceRation::WriteQuantities(
    const QList<QPair<qint32, std::optional<double>>> &amounts)
{
    db::Table &t = m_session.RcSrvnTable;
    // The working tables are scratch: a write-back that is a command of its
    // own need not wait for the disk at its commit.
    const std::shared_ptr<db::Session> session = t.session();
    // SQLite does not allow the synchronous setting to change inside a transaction, so it is
    // touched only when none is open yet. Within an outer transaction the commit belongs to the
    // caller.
    const bool outermost = session && !session->inTransaction();
    if (outermost)
        session->execute(QStringLiteral("PRAGMA synchronous=OFF"));
    // Declared before the transaction and therefore destroyed after it, so FULL is set again once
    // the transaction object is gone, also when an exception leaves the function. Swapping the two
    // declarations would break this order.
    struct Restore {
        const std::shared_ptr<db::Session> &session;
        bool outermost;
        ~Restore()
        {
            if (outermost)
                session->execute(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    } restore{session, outermost};
    db::Transaction transaction(session);
    for (const auto &[code, amount] : amounts) {
        if (!t.locate(QStringLiteral("RCSRVN_CODE"), code))
            continue;
        t.edit();
        db::Field &f = t.field(QStringLiteral("RCSRVN_KOLICH"));
        if (amount)
            f.setAsFloat(*amount);
        else
            f.clear();
        t.post();
    }
    transaction.commit();
}

// The indicator table is refreshed before the host recomputes, so the recalculation starts from
// reloaded rows.
void SessionBalanceRation::Recalculate()
{
    if (m_session.RcPkztTable.active())
        m_session.RcPkztTable.refresh();
    if (m_host.recalculate)
        m_host.recalculate();
}
