// The norm editor's information panel of the raw-material page: the
// components of the raw materials that stand for a stored base ration or
// concentrate, the general notes filtered to the current raw material, and
// what the panel shows for it.

#include "norms/NormEditor.h"

#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"

using db::Table;

namespace {

// Meant for plain object, table and field names. The Cyrillic captions go through QStringLiteral,
// because fromLatin1 would read their bytes one by one as Latin-1 characters.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// Raw-material kinds that stand for a stored base ration or concentrate.
constexpr int StoredBaseRation = 1;
constexpr int StoredConcentrate = 2;

} // namespace

// Appends one NOsnKncTable row for each usable ingredient of the stored recipes behind the norm's
// raw materials. It only appends, so it expects the table to hold no rows of an earlier fill.
void NormEditor::FillNormComponents()
{
    NormComponentsCalcOn = false;
    Table &k = NOsnKncTable;
    // The stored ingredients are read without moving the catalogue's tables,
    // so that their filters and current rows stay as they were.
    auto session = db::Session::current();
    const QString osn = QStringLiteral("SELECT OSALL_SCODE, OSALL_KOLICH FROM DOSAll WHERE "
                                       "OSALL_RCODE = ? ORDER BY OSALL_KEY");
    const QString knc = QStringLiteral("SELECT KSALL_SCODE, KSALL_KOLICH FROM DKSAll WHERE "
                                       "KSALL_RCODE = ? ORDER BY KSALL_KEY");
    {
        // The commit is the last step of this block, so an exception in the loop leaves before
        // reaching it.
        db::Transaction tx;
        k.disableControls();
        NrSrvnTable.disableControls();
        // The destructor turns the controls of both tables on again however the block is left, by
        // an exception too.
        struct Enable {
            Table &a, &b;
            ~Enable()
            {
                a.enableControls();
                b.enableControls();
            }
        } enable{k, NrSrvnTable};
        const bool wasFiltered = k.filtered();
        k.setFiltered(false);
        for (NrSrvnTable.first(); !NrSrvnTable.eof(); NrSrvnTable.next()) {
            const int code = NrSrvnTable.field(S("NRSRVN_CODE")).asInteger();
            // A code missing from either map gives 0, which fails the test below, so such a raw
            // material is skipped.
            const int ok = m_srvnOk.value(code);
            const int vid = m_srvnVid.value(code);
            if (ok <= 0 || (vid != StoredBaseRation && vid != StoredConcentrate))
                continue;
            // The ingredients are gathered first, so that the SELECT statement is gone before the
            // appends begin.
            QList<QPair<int, double>> parts;
            {
                db::Statement st(session.get(), vid == StoredBaseRation ? osn : knc);
                st.bind(1, ok);
                while (st.step()) {
                    if (st.isNull(1))
                        continue;
                    const double q = st.value(1).toDouble();
                    const int part = int(st.int64(0));
                    // An ingredient counts only when RealCompare finds its quantity above 0 and
                    // m_srvnNames knows its code; other rows are dropped silently.
                    if (RealCompare(6, q, 0) == 1 && m_srvnNames.contains(part))
                        parts << qMakePair(part, q);
                }
            }
            for (const auto &[part, q] : parts)
                appending(k, [&] {
                    k.field(S("NOSNKNC_SCODE")).setAsInteger(code);
                    k.field(S("NOSNKNC_KOMPCODE")).setAsInteger(part);
                    k.field(S("NOSNKNC_PREPKOL")).setAsFloat(q);
                });
        }
        k.setFiltered(wasFiltered);
        tx.commit();
    }
    // The loop above ended past the last row, so the cursor is put back on a real one before
    // FilterSrvnInfo reads the current code.
    NrSrvnTable.first();
    NormComponentsCalcOn = true;
    FilterSrvnInfo();
    NrSrvnTable.refresh();
}

// Narrows components and notes to the current raw material. With the raw-material table closed or
// empty the code is 0, so both filters ask for code 0.
void NormEditor::FilterSrvnInfo()
{
    if (!NOsnKncTable.active() || !SNoteTable.active())
        return;
    const int code = NrSrvnTable.active() && !NrSrvnTable.isEmpty()
                         ? NrSrvnTable.field(S("NRSRVN_CODE")).asInteger()
                         : 0;
    const QString n = QString::number(code);
    NOsnKncTable.setFilter(S("NOSNKNC_SCODE=") + n);
    NOsnKncTable.setFiltered(true);
    SNoteTable.setFilter(S("SNOTE_CODE=") + n);
    SNoteTable.setFiltered(true);
    NOsnKncTable.refresh();
    SNoteTable.refresh();
}

// A kind outside 1 to 5 gives an empty text; that includes the 0 read from m_srvnVid for an
// unknown code.
QString NormEditor::SrvnKindText(int vid)
{
    switch (vid) {
    case 1:
        return QStringLiteral("Суровина - основна дажба");
    case 2:
        return QStringLiteral("Суровина - концентрат");
    case 3:
        return QStringLiteral("Обемист фураж");
    case 4:
        return QStringLiteral("Концентриран фураж");
    case 5:
        return QStringLiteral("Междинен фураж");
    default:
        return QString();
    }
}

// Sets the filters again first, so that the two isEmpty() tests speak of the current raw material.
// With either table closed the result keeps its defaults.
NormEditor::SrvnInfo NormEditor::CurrentSrvnInfo()
{
    SrvnInfo i;
    FilterSrvnInfo();
    if (!NOsnKncTable.active() || !SNoteTable.active())
        return i;
    if (NrSrvnTable.active() && !NrSrvnTable.isEmpty())
        i.kind = SrvnKindText(m_srvnVid.value(NrSrvnTable.field(S("NRSRVN_CODE")).asInteger()));
    if (!SNoteTable.isEmpty()) {
        i.generalText = SNoteTable.field(S("SNOTE_EDIT")).asString();
        i.infoText = SNoteTable.field(S("SNOTE_READ")).asString();
        i.generalNote = !i.generalText.isEmpty();
        i.info = !i.infoText.isEmpty();
    }
    i.components = !NOsnKncTable.isEmpty();
    return i;
}
