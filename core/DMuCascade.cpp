// The delete events of the data module: whoever deletes an ingredient, an
// animal category, a stored ration, base ration or concentrate, or an
// ingredient row of a stored full ration through the data module's table
// objects, the dependent rows and per-ration files go with it. The stored
// tables have no referential rules of their own; these events are them.
//
// Every delete runs with its events in one transaction of the table engine, so
// a failure anywhere in a cascade leaves the database as it was. The
// per-ration files are removed only once the header's delete is committed.

#include "core/DMu.h"

#include <QFile>
#include <QTimer>

#include "core/DMuServices.h"
#include "core/DMuTableState.h"
#include "core/DclDjb.h"
#include "core/TableUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/ui/Dialogs.h"

namespace {

QString codeText(qint32 code)
{
    return QString::number(code);
}

// The header table of each ration kind, with its code field.
struct HeaderOf {
    const char *table;
    const char *codeField;
};
// FlushLocalHrStDeletes picks its entry with the numeric value of RationKind, so the order here
// must match the enum. An entry out of place would look for the ration in another kind's table,
// and the answer decides whether its files are removed.
constexpr HeaderOf headerOf[3] = {
    {"DAllrcp", "ALLRCP_CODE"}, {"DAllOsn", "ALLOSN_CODE"}, {"DAllKnc", "ALLKNC_CODE"}};

} // namespace

// Ties the handlers to the table objects. The before handlers run while the row can still be read,
// so they clear dependent rows and note any link to a partner. The after handlers follow that link
// once the row itself is gone. Only ingredients, base rations and concentrates have such a
// partner, so only these three tables have an after handler.
void TDM::BindDeleteEvents()
{
    AllRcpTable.beforeDelete = [this](db::Table &t) { AllRcpTableBeforeDelete(t); };
    SrvnTable.beforeDelete = [this](db::Table &t) { SrvnTableBeforeDelete(t); };
    SrvnTable.afterDelete = [this](db::Table &t) { SrvnTableAfterDelete(t); };
    AnimalTable.beforeDelete = [this](db::Table &t) { AnimalTableBeforeDelete(t); };
    AllOsnTable.beforeDelete = [this](db::Table &t) { AllOsnTableBeforeDelete(t); };
    AllOsnTable.afterDelete = [this](db::Table &t) { AllOsnTableAfterDelete(t); };
    AllKncTable.beforeDelete = [this](db::Table &t) { AllKncTableBeforeDelete(t); };
    AllKncTable.afterDelete = [this](db::Table &t) { AllKncTableAfterDelete(t); };
    RSAllTable.beforeDelete = [this](db::Table &t) { RSAllTableBeforeDelete(t); };
}

// ---- Per-ration files -------------------------------------------------------

void TDM::QueueLocalHrStDelete(qint32 code, RationKind kind)
{
    // Nothing is removed here: the before events call this while the header still exists and its
    // delete may yet be undone. The code and kind are noted down because the row can no longer be
    // read when the files are dealt with.
    m_pendingLocalFiles.push_back({code, kind});
    // One timer serves however many rations are queued in a row, as when an animal category takes
    // many with it. The zero delay means the flush starts only after control is back in the event
    // loop, not inside the delete.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] { FlushLocalHrStDeletes(); });
    }
}

void TDM::FlushLocalHrStDeletes()
{
    // Lowered before the work starts, so a delete queued from now on can start a timer of its own.
    m_flushQueued = false;
    if (m_pendingLocalFiles.empty())
        return;
    const auto session = database();
    if (session && session->inTransaction()) {
        // The delete is not final yet: look again once it is.
        m_flushQueued = true;
        QTimer::singleShot(50, this, [this] { FlushLocalHrStDeletes(); });
        return;
    }
    // The list is taken over whole and the member emptied, so each queued ration is handled once
    // and later additions go to a fresh list.
    const auto pending = std::move(m_pendingLocalFiles);
    m_pendingLocalFiles.clear();
    for (const auto &p : pending) {
        // A header that is still there was not deleted after all (the
        // delete was undone): its files stay. Codes are never used twice.
        if (session) {
            // The header is looked up again by its code. Without a session this check is passed
            // over and the files are removed directly.
            const HeaderOf &h = headerOf[int(p.kind)];
            try {
                // Table and field names cannot be bound as parameters, so they are put into the
                // text as quoted identifiers. Only the code is bound.
                db::Statement st(session.get(),
                                 QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                     .arg(db::quoteIdentifier(QLatin1String(h.table)),
                                          db::quoteIdentifier(QLatin1String(h.codeField))));
                st.bind(1, p.code);
                if (st.step())
                    continue;
            } catch (const db::DbError &) {
                continue; // when in doubt the files stay
            }
        }
        for (const QString &path : FindLocalHrStFiles(DataFolder, p.code, p.kind))
            QFile::remove(path);
    }
}

// ---- Full rations -----------------------------------------------------------

void TDM::AllRcpTableBeforeDelete(db::Table &table)
{
    // The code is read before any dependent table is touched, as both the file queue and the
    // filters below need it.
    const qint32 c = table.field(QStringLiteral("ALLRCP_CODE")).asInteger();
    QueueLocalHrStDelete(c, RationKind::Full);
    const QString cs = codeText(c);
    FilteredDelete(RDpndTable, QStringLiteral("RDPND_KEY"), QStringLiteral("RDPND_RCODE"), cs);
    FilteredDelete(RPAllTable, QStringLiteral("RPALL_KEY"), QStringLiteral("RPALL_RCODE"), cs);
    // The rows of this table have a delete event of their own, which clears the ROKAllTable rows
    // matching the ingredient. The last call of this method works by ration code alone and takes
    // whatever is left there.
    FilteredDelete(RSAllTable, QStringLiteral("RSALL_KEY"), QStringLiteral("RSALL_RCODE"), cs);
    FilteredDelete(RParamTable, QStringLiteral("RPARAM_KEY"), QStringLiteral("RPARAM_RCODE"), cs);
    FilteredDelete(RSumAllTable, QStringLiteral("RSUMALL_KEY"), QStringLiteral("RSUMALL_RCODE"),
                   cs);
    FilteredDelete(ROKAllTable, QStringLiteral("ROKALL_KEY"), QStringLiteral("ROKALL_RCODE"), cs);
}

// Clears the ROKAllTable rows that share the row's animal, ration and ingredient codes. With codes
// 3, 12 and 45 the filter reads (ROKALL_ACODE='3') and (ROKALL_RCODE='12') and
// (ROKALL_SCODE='45'), so the same ingredient in another ration is left alone.
void TDM::RSAllTableBeforeDelete(db::Table &table)
{
    const QString a = table.field(QStringLiteral("RSALL_ACODE")).asString();
    const QString r = table.field(QStringLiteral("RSALL_RCODE")).asString();
    const QString s = table.field(QStringLiteral("RSALL_SCODE")).asString();
    TableState keep(ROKAllTable, QStringLiteral("ROKALL_KEY"));
    ROKAllTable.setFilter(QStringLiteral("(ROKALL_ACODE='%1') and (ROKALL_RCODE='%2') and "
                                         "(ROKALL_SCODE='%3')")
                              .arg(a, r, s));
    ROKAllTable.setFiltered(true);
    keep.openWhenClosed();
    ROKAllTable.refresh();
    // Each pass deletes the first row of the filtered view, so the view shrinks until it is empty.
    // Stepping with next() instead could pass over rows, because a delete moves the cursor itself.
    while (!ROKAllTable.isEmpty()) {
        ROKAllTable.first();
        ROKAllTable.deleteRecord();
    }
}

// ---- Base rations and concentrates ------------------------------------------

void TDM::AllOsnTableBeforeDelete(db::Table &table)
{
    // Besides clearing the dependent rows, this handler must leave the link to the partner
    // ingredient in DelOsnCode and DelOsnSrvn, the only way AllOsnTableAfterDelete learns of it.
    const qint32 c = table.field(QStringLiteral("ALLOSN_CODE")).asInteger();
    QueueLocalHrStDelete(c, RationKind::Base);
    const QString cs = codeText(c);
    FilteredDelete(ODpndTable, QStringLiteral("ODPND_KEY"), QStringLiteral("ODPND_RCODE"), cs);
    FilteredDelete(OPallTable, QStringLiteral("OPALL_KEY"), QStringLiteral("OPALL_RCODE"), cs);
    FilteredDelete(OSAllTable, QStringLiteral("OSALL_KEY"), QStringLiteral("OSALL_RCODE"), cs);
    FilteredDelete(OParamTable, QStringLiteral("OPARAM_KEY"), QStringLiteral("OPARAM_RCODE"), cs);
    FilteredDelete(OSumAllTable, QStringLiteral("OSUMALL_KEY"), QStringLiteral("OSUMALL_RCODE"),
                   cs);
    // Both are zeroed first, so a header without a link cannot pass on values left by an earlier
    // delete that never reached its after event.
    DelOsnCode = 0;
    DelOsnSrvn = 0;
    const db::Field &srvn = table.field(QStringLiteral("ALLOSN_SRVN"));
    // A null, zero or negative link means that no ingredient stands for this base ration, and the
    // after event then does nothing.
    if (!srvn.isNull() && srvn.asInteger() > 0) {
        DelOsnCode = c;
        DelOsnSrvn = srvn.asInteger();
    }
}

// Works like the base ration's handler with its own pair of members, DelKncCode and DelKncSrvn. A
// concentrate has two dependent tables to clear where a base ration has five.
void TDM::AllKncTableBeforeDelete(db::Table &table)
{
    const qint32 c = table.field(QStringLiteral("ALLKNC_CODE")).asInteger();
    QueueLocalHrStDelete(c, RationKind::Concentrate);
    const QString cs = codeText(c);
    FilteredDelete(KPAllTable, QStringLiteral("KPALL_KEY"), QStringLiteral("KPALL_RCODE"), cs);
    FilteredDelete(KSAllTable, QStringLiteral("KSALL_KEY"), QStringLiteral("KSALL_RCODE"), cs);
    DelKncCode = 0;
    DelKncSrvn = 0;
    const db::Field &srvn = table.field(QStringLiteral("ALLKNC_SRVN"));
    if (!srvn.isNull() && srvn.asInteger() > 0) {
        DelKncCode = c;
        DelKncSrvn = srvn.asInteger();
    }
}

// The ingredient that stood for a deleted base ration (vid 1) or concentrate
// (vid 2) goes too, without a question.
void TDM::DeletePartnerIngredient(qint32 srvnCode, qint32 headerCode, int vid)
{
    TableState keep(SrvnTable, QStringLiteral("SRVN_CODE"));
    keep.openAllRows();
    // The ingredient may be gone already, when the cascade began with its own delete. The search
    // then fails, and this is what stops the two sides from deleting each other in circles.
    if (SrvnTable.locate(QStringLiteral("SRVN_CODE"), srvnCode)) {
        const db::Field &ok = SrvnTable.field(QStringLiteral("SRVN_OKCODE"));
        const db::Field &kind = SrvnTable.field(QStringLiteral("SRVN_VID"));
        // The link must hold from the ingredient's side as well. If base ration 7 names ingredient
        // 120, that ingredient goes only when its SRVN_OKCODE is 7, its SRVN_VID is 1 and
        // SRVN_SRVN is true. Otherwise it stands for something else and stays.
        if (!ok.isNull() && !kind.isNull() && ok.asInteger() == headerCode &&
            kind.asInteger() == vid && SrvnTable.field(QStringLiteral("SRVN_SRVN")).asBoolean())
            SrvnTable.deleteRecord();
    }
}

// The two members are copied and zeroed before the partner is touched, because deleting it runs
// further events and no old value may survive into a later delete. The ingredient's own after
// event then finds no header and ends without a question.
void TDM::AllOsnTableAfterDelete(db::Table &)
{
    const qint32 srvn = DelOsnSrvn;
    const qint32 code = DelOsnCode;
    DelOsnSrvn = 0;
    DelOsnCode = 0;
    if (srvn && code)
        DeletePartnerIngredient(srvn, code, 1);
}

// The same steps as for a base ration, with vid 2 as the kind the ingredient must carry.
void TDM::AllKncTableAfterDelete(db::Table &)
{
    const qint32 srvn = DelKncSrvn;
    const qint32 code = DelKncCode;
    DelKncSrvn = 0;
    DelKncCode = 0;
    if (srvn && code)
        DeletePartnerIngredient(srvn, code, 2);
}

// ---- Ingredients --------------------------------------------------------------

void TDM::SrvnTableBeforeDelete(db::Table &table)
{
    const qint32 s = table.field(QStringLiteral("SRVN_CODE")).asInteger();
    const db::Field &ok = table.field(QStringLiteral("SRVN_OKCODE"));
    // The three members carry the ingredient's identity and link over to SrvnTableAfterDelete. A
    // null SRVN_OKCODE gives 0 for both the header code and the vid, and the after event takes 0
    // as having no partner.
    DelSrvnCode = s;
    DelSrvnOkCode = ok.isNull() ? 0 : ok.asInteger();
    DelSrvnVid = ok.isNull() ? 0 : table.field(QStringLiteral("SRVN_VID")).asInteger();
    const QString cs = codeText(s);
    FilteredDelete(HrStTable, QStringLiteral("HRST_KEY"), QStringLiteral("HRST_SRVN"), cs);
    FilteredDelete(SDpndTable, QStringLiteral("SDPND_KEY"), QStringLiteral("SDPND_SCODE"), cs);
    FilteredDelete(NSrAllTable, QStringLiteral("NSRALL_KEY"), QStringLiteral("NSRALL_SCODE"), cs);
    FilteredDelete(NormZblTable, QStringLiteral("NORMZBL_KEY"), QStringLiteral("NORMZBL_SCODE"),
                   cs);
    FilteredDelete(CeniTable, QStringLiteral("CENI_KEY"), QStringLiteral("CENI_SCODE"), cs);
    FilteredDelete(RSAllTable, QStringLiteral("RSALL_KEY"), QStringLiteral("RSALL_SCODE"), cs);
}

// The base ration (vid 1) or concentrate (vid 2) that a deleted ingredient
// stood for: deleted after a Yes, unlinked after a No.
void TDM::DeleteOrUnlinkPartnerHeader(db::Table &headers, const QString &prefix,
                                      const QString &question, qint32 headerCode, qint32 srvnCode)
{
    // The prefix selects the fields, so ALLOSN gives ALLOSN_CODE and ALLOSN_SRVN and one routine
    // serves both header tables.
    const QString codeField = prefix + QStringLiteral("_CODE");
    const QString srvnField = prefix + QStringLiteral("_SRVN");
    TableState keep(headers, codeField);
    keep.holdControls();
    keep.openAllRows();
    // No header is found when the delete began with the header and came here through its partner
    // ingredient. The cascade ends at this point.
    if (!headers.locate(codeField, headerCode))
        return;
    const db::Field &link = headers.field(srvnField);
    // A header that names another ingredient, or none, is neither deleted nor changed.
    if (link.isNull() || link.asInteger() != srvnCode)
        return;
    // An answer collected by AskPartnerQuestions is used if there is one. Only without it does the
    // dialog open here, in the middle of the delete.
    const auto asked = m_partnerAnswers.constFind(srvnCode);
    const bool yes =
        asked != m_partnerAnswers.cend()
            ? *asked
            : Dialogs::confirm(question +
                               headers.field(prefix + QStringLiteral("_NAME")).asString() +
                               QStringLiteral(" ?"));
    // An answer counts for one delete only and is dropped as soon as it has been read.
    m_partnerAnswers.remove(srvnCode);
    if (yes) {
        // This runs the header's own events, so its dependent rows and files go too. They find the
        // ingredient already deleted and stop there.
        headers.deleteRecord();
    } else {
        headers.edit();
        // The link becomes null, so a later delete of this header looks for no partner ingredient.
        headers.field(srvnField).clear();
        headers.post();
    }
}

// Collects the answers before the delete starts, so that no dialog has to wait for the user inside
// it. The checks repeat those of the delete events, and an ingredient for which no question would
// arise gets no entry.
void TDM::AskPartnerQuestions(const QList<qint32> &srvnCodes)
{
    m_partnerAnswers.clear();
    const auto session = database();
    if (!session)
        return;
    for (qint32 code : srvnCodes) {
        db::Statement row(
            session.get(),
            QStringLiteral("SELECT SRVN_OKCODE, SRVN_VID FROM DSrvn WHERE SRVN_CODE = ?"));
        row.bind(1, code);
        if (!row.step() || row.isNull(0) || row.isNull(1))
            continue;
        const qint32 okCode = qint32(row.int64(0));
        const int vid = int(row.int64(1));
        if (okCode == 0 || (vid != 1 && vid != 2))
            continue;
        const QString prefix = vid == 1 ? QStringLiteral("ALLOSN") : QStringLiteral("ALLKNC");
        const db::Table &headers = vid == 1 ? AllOsnTable : AllKncTable;
        db::Statement header(session.get(),
                             QStringLiteral("SELECT %1_NAME, %1_SRVN FROM %2 WHERE %1_CODE = ?")
                                 .arg(prefix, db::quoteIdentifier(headers.tableName())));
        header.bind(1, okCode);
        // The header must exist and point back to this ingredient, the same condition
        // DeleteOrUnlinkPartnerHeader applies later.
        if (!header.step() || header.isNull(1) || header.int64(1) != code)
            continue;
        const QString question = vid == 1 ? QStringLiteral("Изтриване на основната дажба ")
                                          : QStringLiteral("Изтриване на концентрата ");
        // A No is stored as false and so differs from a missing entry, which would make the delete
        // event ask again.
        m_partnerAnswers.insert(code,
                                Dialogs::confirm(question + header.text(0) + QStringLiteral(" ?")));
    }
}

// Copies and zeroes the members first, since the partner's delete can lead to further deletes.
// Only vid 1 and vid 2 lead to a header table; with another value nothing more happens.
void TDM::SrvnTableAfterDelete(db::Table &)
{
    const qint32 code = DelSrvnCode;
    const qint32 okCode = DelSrvnOkCode;
    const qint32 vid = DelSrvnVid;
    DelSrvnCode = 0;
    DelSrvnOkCode = 0;
    DelSrvnVid = 0;
    if (!code || !okCode || !vid)
        return;
    if (vid == 1)
        DeleteOrUnlinkPartnerHeader(AllOsnTable, QStringLiteral("ALLOSN"),
                                    QStringLiteral("Изтриване на основната дажба "), okCode, code);
    else if (vid == 2)
        DeleteOrUnlinkPartnerHeader(AllKncTable, QStringLiteral("ALLKNC"),
                                    QStringLiteral("Изтриване на концентрата "), okCode, code);
}

// ---- Animal categories ----------------------------------------------------------

void TDM::AnimalTableBeforeDelete(db::Table &table)
{
    const QString a = codeText(table.field(QStringLiteral("ANIMAL_CODE")).asInteger());
    // The rations of the category go first, through the table objects whose events look after the
    // dependent rows, the files and any partner ingredient.
    FilteredDelete(AllRcpTable, QStringLiteral("ALLRCP_CODE"), QStringLiteral("ALLRCP_ANMCODE"), a);
    FilteredDelete(AllOsnTable, QStringLiteral("ALLOSN_CODE"), QStringLiteral("ALLOSN_ANMCODE"), a);
    FilteredDelete(AllKncTable, QStringLiteral("ALLKNC_CODE"), QStringLiteral("ALLKNC_ANMCODE"), a);
    FilteredDelete(NDpndTable, QStringLiteral("NDPND_KEY"), QStringLiteral("NDPND_ACODE"), a);
    FilteredDelete(NPkAllTable, QStringLiteral("NPKALL_KEY"), QStringLiteral("NPKALL_ACODE"), a);
    FilteredDelete(NSrAllTable, QStringLiteral("NSRALL_KEY"), QStringLiteral("NSRALL_ACODE"), a);
    FilteredDelete(NParamTable, QStringLiteral("NPARAM_KEY"), QStringLiteral("NPARAM_ACODE"), a);
    FilteredDelete(NSumAllTable, QStringLiteral("NSUMALL_KEY"), QStringLiteral("NSUMALL_ACODE"), a);
    // The two sum tables hold a category code in each row. Rows for this category under a ration
    // of another category are therefore removed here, although that ration stays.
    FilteredDelete(RSumAllTable, QStringLiteral("RSUMALL_KEY"), QStringLiteral("RSUMALL_ACODE"), a);
    FilteredDelete(OSumAllTable, QStringLiteral("OSUMALL_KEY"), QStringLiteral("OSUMALL_ACODE"), a);
}
