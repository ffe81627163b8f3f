/*
 * Walks the open ration's ingredient table to build the document's model of composites and
 * details, and puts together the header texts. FillDocumentModel and DocQuantityText both move the
 * current row of RcSrvnTable, so each walks inside a block holding a WalkScope, which notes the
 * state of the tables and puts it back when the block ends. Work that needs no walk, such as
 * merging components into the details or formatting the total, comes after that block. The other
 * functions touch no table.
 */
#include "documents/DocPrepare.h"

#include "core/DMu.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "documents/OKDetail.h"
#include "ration/RationSession.h"

#include <algorithm>
#include <optional>

namespace {

// Puts the tables the walk moves back as they were, on every exit.
class WalkScope {
public:
    WalkScope(RationSession &s, TDM &dm) : m_s(s), m_dm(dm)
    {
        db::Table &cat = m_dm.SrvnTable;
        if (cat.active() && !cat.isEmpty())
            m_catalogueCode = cat.field(QStringLiteral("SRVN_CODE")).asInteger();
        db::Table &t = m_s.RcSrvnTable;
        // Code 0 stands for no current row, the table being closed or empty; the destructor then
        // goes to the first row instead of searching.
        m_srvnCode =
            t.active() && !t.isEmpty() ? t.field(QStringLiteral("RCSRVN_CODE")).asInteger() : 0;
        m_mode = m_s.SrvnCalcMode;
        m_s.SrvnCalcMode = RationSession::CalcAll;
        t.disableControls();
        db::Table &k = m_s.ROsnKncTable;
        m_filter = k.filter();
        m_filtered = k.filtered();
    }
    ~WalkScope()
    {
        // Each table has its own try block, so that a failure with one does not keep the others
        // from being restored, and because an exception leaving a destructor would end the
        // program. The filter is off while its text is replaced; the old on or off state comes
        // back last.
        db::Table &k = m_s.ROsnKncTable;
        try {
            k.setFiltered(false);
            k.setFilter(m_filter);
            k.setFiltered(m_filtered);
            if (k.active())
                k.refresh();
        } catch (...) {
        }
        db::Table &cat = m_dm.SrvnTable;
        try {
            if (cat.active() && m_catalogueCode > 0)
                cat.locate(QStringLiteral("SRVN_CODE"), m_catalogueCode);
        } catch (...) {
        }
        db::Table &t = m_s.RcSrvnTable;
        // The mode goes back before the row is looked up, and the controls are enabled last, when
        // the table already stands on its old row. If that row is not found, the first one is
        // taken.
        m_s.SrvnCalcMode = m_mode;
        try {
            if (t.active() &&
                (m_srvnCode < 1 || !t.locate(QStringLiteral("RCSRVN_CODE"), m_srvnCode)))
                t.first();
        } catch (...) {
        }
        t.enableControls();
    }

private:
    RationSession &m_s;
    TDM &m_dm;
    qint32 m_catalogueCode = 0;
    qint32 m_srvnCode = 0;
    quint8 m_mode = RationSession::CalcAll;
    QString m_filter;
    bool m_filtered = false;
};

} // namespace

void FillDocumentModel(RationSession &session, TDM &dm, TOsnKnc &model)
{
    db::Table &t = session.RcSrvnTable;
    db::Table &k = session.ROsnKncTable;
    db::Table &cat = dm.SrvnTable;
    if (!t.active())
        return;
    {
        WalkScope scope(session, dm);
        // Filtering is turned on once; the filter's text is set anew for each composite below.
        if (k.active())
            k.setFiltered(true);
        for (t.first(); !t.eof(); t.next()) {
            const qint32 code = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
            const int vid = t.field(QStringLiteral("RCSRVN_CalcVID")).asInteger();
            const qint8 prec = qint8(t.field(QStringLiteral("RCSRVN_CalcPREC")).asInteger());
            const QString name = t.field(QStringLiteral("RCSRVN_CalcNAME")).asString();
            const db::Field &kol = t.field(QStringLiteral("RCSRVN_KOLICH"));
            // A null quantity counts as not positive, and the comparison uses the ingredient's own
            // precision.
            const bool positive = !kol.isNull() && RealCompare(prec, kol.asFloat(), 0.0) == 1;
            if (!positive)
                continue;
            if (vid != 1 && vid != 2) {
                model.AddDetail(QString::number(code), name, kol.asFloat(), prec);
                continue;
            }
            // Should AddOne leave the count unchanged, last() would be an earlier composite or
            // none, so the count is checked before it is used. With the components table closed,
            // the composite stays in the model without components.
            const int before = model.count();
            model.AddOne(code, name, quint8(vid), kol.asFloat(), prec);
            if (model.count() == before || !k.active())
                continue;
            TOneOsnKnc &one = *model.last();
            k.setFilter(QStringLiteral("ROSNKNC_SCODE='%1'").arg(code));
            k.refresh();
            for (k.first(); !k.eof(); k.next()) {
                const qint32 comp = k.field(QStringLiteral("ROSNKNC_KOMPCODE")).asInteger();
                // Name and precision come from the catalogue, so a component it does not hold is
                // left out.
                if (!cat.locate(QStringLiteral("SRVN_CODE"), comp))
                    continue;
                const qint8 cprec = qint8(
                    cat.field(vid == 2 ? QStringLiteral("SRVN_KPREC") : QStringLiteral("SRVN_PREC"))
                        .asInteger());
                const double amount = k.field(QStringLiteral("ROSNKNC_KOLICH")).asFloat();
                if (RealCompare(cprec, amount, 0.0) == 1)
                    one.AddIngr(comp, cat.field(QStringLiteral("SRVN_NAME")).asString(), amount,
                                cprec);
            }
            if (one.count() > 0) {
                one.SumIngr();
                one.ScaleIngr();
            }
            // Tested after the scaling and not in an else, so a composite that is empty for either
            // reason goes. It is the last one added, hence count() - 1.
            if (one.count() == 0)
                model.Delete(model.count() - 1);
        }
    }
    model.IngrToDetail();
    if (model.count() == 0)
        model.Clear();
}

QString DocQuantityText(RationSession &session, TDM &dm)
{
    db::Table &t = session.RcSrvnTable;
    if (!t.active())
        return QString();
    // Unset means no ingredient had a quantity, which a plain 0 could not tell from precision 0.
    // Precisions 1, 3 and 2 give 3.
    std::optional<int> finest;
    {
        WalkScope scope(session, dm);
        for (t.first(); !t.eof(); t.next()) {
            const int prec = int(t.field(QStringLiteral("RCSRVN_CalcPREC")).asInteger());
            const db::Field &kol = t.field(QStringLiteral("RCSRVN_KOLICH"));
            if (!kol.isNull() && RealCompare(prec, kol.asFloat(), 0.0) == 1)
                finest = std::max(finest.value_or(prec), prec);
        }
    }
    if (!finest)
        return QString();
    return RealToText(0, *finest, true, session.DjbTotalKol) + QStringLiteral(" kg");
}

QStringList DocIndicatorFields()
{
    return {QStringLiteral("RCPKZT_ORDER"),     QStringLiteral("RCPKZT_CalcNAME"),
            QStringLiteral("RCPKZT_CalcOZN"),   QStringLiteral("RCPKZT_CalcDIM"),
            QStringLiteral("RCPKZT_STOIN"),     QStringLiteral("RCPKZT_CalcMIN"),
            QStringLiteral("RCPKZT_CalcMAX"),   QStringLiteral("RCPKZT_CalcREL"),
            QStringLiteral("RCPKZT_CalcTOWARD")};
}

// The top node shows only when it is the whole path: A, B, C gives "B/C", while A alone gives "A".
QString DocAnimalKindText(const QStringList &pathFromTop)
{
    if (pathFromTop.isEmpty())
        return QString();
    if (pathFromTop.size() == 1)
        return pathFromTop.first();
    QString text;
    for (int i = 1; i + 1 < pathFromTop.size(); ++i)
        text += pathFromTop[i] + QLatin1Char('/');
    return text + pathFromTop.last();
}

// Without a name the text starts with the date; the separator before the kind is written even when
// the kind is empty.
QString DocFooterText(const QString &name, const QDate &date, const QString &kind)
{
    QString text;
    if (!name.isEmpty())
        text = name + QStringLiteral(" / ");
    text +=
        DateRecToText(TDateRec{quint16(date.day()), quint16(date.month()), quint16(date.year())});
    return text + QStringLiteral(" / ") + kind;
}
